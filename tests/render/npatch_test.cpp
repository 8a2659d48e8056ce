// Curved point-normal triangles: the tables of every level, the grid of a flat and of a curved
// triangle, the draws of the triangle routine and of a shading-5 material, and the tessellated
// copy of model 0 with its capacity check.
#include "render/npatch.h"

#include <cmath>

#include "render/model_draw.h"
#include "support/model_recording.h"

namespace {

NPATCH_CORNER Corner(float x, float y, float z, float nx, float ny, float nz, float u = 0, float v = 0) {
  return NPATCH_CORNER{x, y, z, nx, ny, nz, 255, 128, 64, 255, 10, 20, 30, u, v};
}

class NPatchTables : public ::testing::Test {
 protected:
  void SetUp() override { NPatch_TablesInit(); }
};

TEST_F(NPatchTables, EveryLevelHoldsItsGridEntriesAndSmallTriangles) {
  for (int level = 1; level <= NPATCH_TABLE_LEVELS; ++level) {
    const NPATCH_TABLE* t = NPatch_Table(level);
    ASSERT_NE(t, nullptr) << level;
    EXPECT_EQ(t->Weights.size(), static_cast<size_t>((level + 2) * (level + 3) / 2 - 3));
    EXPECT_EQ(t->Indices.size(), static_cast<size_t>(3 * (level + 1) * (level + 1)));
    const int points = (level + 2) * (level + 3) / 2;
    for (uint16_t i : t->Indices) ASSERT_LT(i, points);
    for (const NPATCH_WEIGHT& w : t->Weights) {
      float sum = 0;
      for (float b : w.B) sum += b;
      EXPECT_NEAR(sum, 1.0f, 1e-5f);  // the Bernstein weights partition unity
    }
  }
  EXPECT_EQ(NPatch_Table(0), nullptr);
  EXPECT_EQ(NPatch_Table(13), nullptr);
}

TEST_F(NPatchTables, ASecondInitReturnsFalseAndKeepsTheFirstTables) {
  const NPATCH_WEIGHT* first = NPatch_Table(5)->Weights.data();
  EXPECT_FALSE(NPatch_TablesInit());
  EXPECT_EQ(NPatch_Table(5)->Weights.data(), first);
  NPatch_TablesFree();
  EXPECT_EQ(NPatch_Table(5), nullptr);
  EXPECT_TRUE(NPatch_TablesInit());
}

TEST_F(NPatchTables, AFlatTriangleStaysInItsPlaneAndCornersComeFirstMiddleAndLast) {
  // The plane y = 2 with every normal its face normal.
  const NPATCH_CORNER c[3] = {Corner(0, 2, 0, 0, 1, 0, 0, 0), Corner(0, 2, 3, 0, 1, 0, 1, 0),
                              Corner(3, 2, 0, 0, 1, 0, 0, 1)};
  NPATCH_POINT grid[45];
  const int n = NPatch_Grid(c, 4, grid);
  ASSERT_EQ(n, 21);
  for (int k = 0; k < n; ++k) EXPECT_NEAR(grid[k].Position[1], 2.0f, 1e-5f) << k;
  EXPECT_EQ(grid[0].Position[2], 0.0f);
  EXPECT_EQ(grid[5].Position[2], 3.0f);   // corner 1 closes row 0
  EXPECT_EQ(grid[20].Position[0], 3.0f);  // corner 2 is last
  // Texture coordinates and colours interpolate linearly.
  EXPECT_NEAR(grid[1].U, 0.2f, 1e-6f);
  EXPECT_NEAR(grid[1].Color[1], 128.0f, 1e-4f);
}

TEST_F(NPatchTables, NormalsBendingOutwardBulgeTheMiddleOutOfThePlane) {
  const NPATCH_CORNER c[3] = {Corner(1, 0, 0, 1, 0, 0), Corner(0, 1, 0, 0, 1, 0), Corner(0, 0, 1, 0, 0, 1)};
  NPATCH_POINT grid[45];
  ASSERT_EQ(NPatch_Grid(c, 1, grid), 6);
  // Grid point 1 lies between corners 0 and 1: pulled out along (1, 1, 0).
  EXPECT_GT(grid[1].Position[0] + grid[1].Position[1], 1.0f);
  EXPECT_NEAR(grid[1].Position[2], 0.0f, 1e-6f);
}

class NPatchCalls : public ModelCalls {
 protected:
  void SetUp() override {
    ModelCalls::SetUp();
    NPatch_TablesInit();
  }
  static size_t SingleTriangleDraws() {
    size_t n = 0;
    for (const D3D9Call& c : Calls("DrawPrimitiveUP"))
      if (c.args[0] == static_cast<double>(D3DPT_TRIANGLELIST) && c.args[1] == 1 && c.args[2] == sizeof(WORLD_VERTEX))
        ++n;
    return n;
  }
};

TEST_F(NPatchCalls, TheLevelIsClampedToOneThroughEight) {
  const NPATCH_CORNER a = Corner(0, 0, 0, 0, 0, -1), b = Corner(0, 1, 0, 0, 0, -1), c = Corner(1, 0, 0, 0, 0, -1);
  const struct {
    int level;
    size_t draws;
  } cases[] = {{-3, 4}, {0, 4}, {1, 4}, {2, 9}, {8, 81}, {20, 81}};
  for (const auto& k : cases) {
    D3D9_ClearRecordedCalls();
    NPatch_Triangle(a, b, c, k.level);
    EXPECT_EQ(SingleTriangleDraws(), k.draws) << k.level;
  }
  const std::vector<WORLD_VERTEX> v = Triangles();
  ASSERT_FALSE(v.empty());
  EXPECT_EQ(v[0].specular, 0x000A141Eu);  // corner 0's specular on every vertex
  EXPECT_EQ(v[0].diffuse, 0xFFFF8040u);
}

TEST_F(NPatchCalls, AShadingFiveMaterialDrawsEveryTriangleAsACurvedPatch) {
  int id;
  MODEL3_DATA* m = Quad(0, &id);
  m->Materials[0].Shading = 5;
  m->SubdivLevel = 2;
  const int o = Scene::Place(id, 0, 0, 0);
  DRAW_ITEM item;
  item.ObjectIndex = o;
  item.ModelId = id;
  item.MaterialIndex = 0;
  ModelRenderer.TrianglesDrawn = 0;
  D3D9_ClearRecordedCalls();
  Model3_MaterialDraw(item);
  EXPECT_EQ(SingleTriangleDraws(), 2u * 9u);  // two fan triangles at level 2
  EXPECT_EQ(ModelRenderer.TrianglesDrawn, 2);
}

TEST_F(NPatchCalls, TheModelCopyTessellatesModelZeroAndRefusesWhatPassesItsCapacity) {
  int id;
  MODEL3_DATA* m = Quad(0, &id);
  ASSERT_EQ(id, 0);
  m->SubdivLevel = 1;
  ASSERT_TRUE(NPatch_ModelBuild());
  EXPECT_EQ(Model3_Get(0)->FaceCount, 8);  // two triangles of four each
  EXPECT_EQ(Model3_Get(0)->Materials.size(), 1u);

  // Level 8 makes 243 positions per triangle: a model of many faces does not fit.
  MODEL3_DATA* big = Model3_Get(0);
  big->SubdivLevel = 8;
  const int faces = VertexMax / 200;
  for (int k = 0; k < faces; ++k) Scene::QuadAdd(big, Scene::QUAD{}, Scene::Uniform(255, 255, 255, 255));
  const int before = big->FaceCount;
  EXPECT_FALSE(NPatch_ModelBuild());
  EXPECT_EQ(Model3_Get(0)->FaceCount, before);
  EXPECT_TRUE(Logged("NPatch"));
  EXPECT_TRUE(NPatch_Ready());
}

}  // namespace
