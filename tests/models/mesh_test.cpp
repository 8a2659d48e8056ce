/*
 * Checks face and averaged normals, draw-mode and buffer-update rules, the per-material mesh
 * build, mirrored materials and EXACT_INDEX. The Mesh fixture allocates a model and keeps its id
 * for calls that need one. Its Face sets only position and UV indices. Linear rebuilds each
 * material's triangles and vertices by brute force, and the build test compares the library's
 * result with it entry by entry.
 */
#include <array>
#include <cmath>
#include <limits>
#include <vector>

#include "models/exact_index.h"
#include "models/model_mesh.h"
#include "support/model_fixture.h"

namespace {

class Mesh : public ModelTest {
 protected:
  MODEL3_DATA* NewModel() {
    id_ = Model3_Alloc();
    return Model3_Get(id_);
  }
  static void Face(MODEL3_DATA* m, std::vector<int> positions, int material, std::vector<int> uvs = {}) {
    MODEL3_FACE f;
    f.CornerCount = static_cast<uint8_t>(positions.size());
    for (size_t c = 0; c < positions.size(); ++c) {
      f.Corner[c][KZ_Lib::CORNER_POSITION] = positions[c];
      // With no UVs given, every corner names UV 0.
      f.Corner[c][KZ_Lib::CORNER_UV] = uvs.empty() ? 0 : uvs[c];
    }
    f.Material = material;
    m->Faces.push_back(f);
    m->FaceCount = static_cast<int>(m->Faces.size());
  }
  int id_ = -1;
};

TEST_F(Mesh, FaceNormalsAndAveragedNormals) {
  MODEL3_DATA* m = NewModel();
  m->Positions = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {5, 5, 5}};
  m->PositionCount = 4;
  Face(m, {0, 1, 2}, 0);
  Face(m, {3, 3, 3}, 0);  // degenerate
  Face(m, {0, 1}, 0);     // a line takes no normal
  // A preset value on the line shows that its normal is left alone.
  m->Faces[2].Normal[0] = 7.0f;
  Model3_NormalCalc(m);
  EXPECT_EQ(m->Faces[0].Normal[2], 1.0f);  // (P1 - P0) x (P2 - P1) = (1,0,0) x (0,1,0)
  // The degenerate face's cross product is zero, yet it ends with (0,0,1) rather than a zero
  // vector.
  EXPECT_EQ(m->Faces[1].Normal[0], 0.0f);
  EXPECT_EQ(m->Faces[1].Normal[2], 1.0f);
  EXPECT_EQ(m->Faces[2].Normal[0], 7.0f);
  ASSERT_GE(m->AveragedNormals.size(), 4u);
  // Position 1 is used only by face 0, and position 3 only by the degenerate face, so both average
  // to +z.
  EXPECT_NEAR(m->AveragedNormals[1][2], 1.0f, 1e-6);
  EXPECT_NEAR(m->AveragedNormals[3][2], 1.0f, 1e-6);
}

TEST_F(Mesh, DisplacedModelsShareEqualNormals) {
  MODEL3_DATA* m = NewModel();
  // In draw mode 8 the flat quad's corners all point at one shared normal entry, 0.
  Model3_DrawModeSet(m, 8);
  m->Positions = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
  m->PositionCount = 4;
  Face(m, {0, 1, 2, 3}, 0);
  Model3_NormalCalc(m);
  EXPECT_EQ(m->NormalCount, 1);
  for (int c = 0; c < 4; ++c) EXPECT_EQ(m->Faces[0].Corner[c][KZ_Lib::CORNER_NORMAL], 0);
  EXPECT_EQ(m->Normals[0][2], 1.0f);
}

TEST_F(Mesh, DrawModeSetAndTheToonFlag) {
  MODEL3_DATA* m = NewModel();
  // Clearing the flag shows the set marks the buffers dirty again.
  m->BuffersDirty = 0;
  EXPECT_TRUE(Model3_DrawModeSet(m, 3));
  EXPECT_EQ(m->DrawMode, 3);
  EXPECT_EQ(m->BuffersDirty, 1);
  // ToonFlag is global. While it is set, mode 3 becomes 2 and mode 5 stays. It is reset before the
  // test ends.
  ToonFlag = 1;
  Model3_DrawModeSet(m, 3);
  EXPECT_EQ(m->DrawMode, 2);
  Model3_DrawModeSet(m, 5);
  EXPECT_EQ(m->DrawMode, 5);
  ToonFlag = 0;
  EXPECT_FALSE(Model3_DrawModeSet(nullptr, 3));
}

TEST_F(Mesh, BufferUpdateRulesOfOldVersions) {
  MODEL3_DATA* m = NewModel();
  m->Positions = {{0, 0, 0}};
  m->PositionCount = 1;
  Model3_DrawModeSet(m, 5);
  // Nothing updates until the model is marked loaded.
  EXPECT_FALSE(Model3_BufferUpdate(m, id_)) << "not loaded";
  m->Loaded.store(1);
  // With version 2008000 the update turns mode 5 into 3 and clears BuffersDirty. With 2009000,
  // mode 5 stays.
  m->Version = 2008000;
  EXPECT_TRUE(Model3_BufferUpdate(m, id_));
  EXPECT_EQ(m->DrawMode, 3);
  EXPECT_EQ(m->BuffersDirty, 0);
  m->Version = 2009000;
  Model3_DrawModeSet(m, 5);
  EXPECT_TRUE(Model3_BufferUpdate(m, id_));
  EXPECT_EQ(m->DrawMode, 5);
}

// The per-material vertices the way the format defines them: every triangle corner compared with
// every vertex so far, the first equal one reused.
struct Reference {
  // Each vertex is 12 floats: position 3, normal 3, colour 4, UV 2. Faces index into this list.
  std::vector<std::array<float, 12>> vertices;
  std::vector<std::array<int, 3>> faces;
};

// Each face is fanned from corner 0 into triangles (0, k+1, k+2). Vertices compare with float ==,
// so -0 equals 0 and a NaN matches nothing.
Reference Linear(const MODEL3_DATA* m, int material) {
  Reference r;
  for (int f = 0; f < m->FaceCount; ++f) {
    const MODEL3_FACE& face = m->Faces[f];
    if (face.Material != material) continue;
    for (int k = 0; k + 2 < face.CornerCount; ++k) {
      std::array<int, 3> tri{};
      const int corners[3] = {0, k + 1, k + 2};
      for (int j = 0; j < 3; ++j) {
        // Corner slots 0 to 3 are read as position, normal, colour and UV indices.
        const int32_t* c = face.Corner[corners[j]];
        std::array<float, 12> v{};
        for (int a = 0; a < 3; ++a) v[a] = m->Positions[c[0]][a];
        for (int a = 0; a < 3; ++a) v[3 + a] = m->Normals[c[1]][a];
        for (int a = 0; a < 4; ++a) v[6 + a] = m->Colors[c[2]][a];
        for (int a = 0; a < 2; ++a) v[10 + a] = m->Uvs[c[3]][a];
        int found = -1;
        for (size_t i = 0; i < r.vertices.size() && found < 0; ++i) {
          bool equal = true;
          for (int a = 0; a < 12; ++a) equal = equal && r.vertices[i][a] == v[a];
          if (equal) found = static_cast<int>(i);
        }
        if (found < 0) {
          found = static_cast<int>(r.vertices.size());
          r.vertices.push_back(v);
        }
        tri[j] = found;
      }
      r.faces.push_back(tri);
    }
  }
  return r;
}

TEST_F(Mesh, MaterialMeshBuildGivesTheFirstEqualVertexLikeALinearSearch) {
  MODEL3_DATA* m = NewModel();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  m->Positions = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {-0.0f, 0, 0}, {nan, 0, 0}, {2, 2, 2}};
  m->PositionCount = 7;
  m->Normals = {{0, 0, 1}, {0, 0, -1}};
  m->NormalCount = 2;
  m->Colors = {{255, 255, 255, 255}};
  m->ColorCount = 1;
  m->Uvs = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  m->UvCount = 4;
  m->SkinWeights.assign(7, SKIN_WEIGHT{});
  // Marking position 2 shows whether a built vertex takes the weight of its position.
  m->SkinWeights[2].BoneA = 5;
  m->Materials.resize(2);
  m->MaterialCount = 2;
  Face(m, {0, 1, 2, 3}, 0, {0, 1, 2, 3});  // a quad: two triangles sharing two corners
  Face(m, {4, 1, 2}, 0, {0, 1, 2});        // -0 equals +0: all three corners reused
  Face(m, {0, 1, 2}, 0, {3, 1, 2});        // same position, another uv: a new vertex
  Face(m, {5, 5, 6}, 0, {0, 0, 0});        // NaN equals nothing, not even itself
  Face(m, {6, 0, 1}, 1, {0, 0, 0});
  // Face 4's first corner uses the other normal, (0,0,-1).
  m->Faces[4].Corner[0][KZ_Lib::CORNER_NORMAL] = 1;
  Model3_MaterialMeshBuild(m);

  for (int c = 0; c < 2; ++c) {
    const Reference ref = Linear(m, c);
    const MODEL3_MATERIAL& mat = m->Materials[c];
    ASSERT_EQ(mat.VertexCount, static_cast<int>(ref.vertices.size())) << "material " << c;
    ASSERT_EQ(mat.FaceCount, static_cast<int>(ref.faces.size()));
    for (int f = 0; f < mat.FaceCount; ++f) {
      EXPECT_EQ(mat.Faces[f].CornerCount, 3);
      EXPECT_EQ(mat.Faces[f].Material, c);
      for (int j = 0; j < 3; ++j) EXPECT_EQ(mat.Faces[f].Corner[j][KZ_Lib::CORNER_POSITION], ref.faces[f][j]);
    }
    // There is one work position per built vertex.
    EXPECT_EQ(mat.WorkPositions.size(), ref.vertices.size());
  }
  EXPECT_EQ(m->Materials[0].VertexCount, 4 + 1 + 3) << "quad 4, new uv 1, three NaN corners";
  EXPECT_EQ(m->Materials[0].SkinWeights[2].BoneA, 5) << "a vertex takes its position's skin weight";
}

TEST_F(Mesh, MirroredMaterialsGetAReversedCopy) {
  MODEL3_DATA* m = NewModel();
  m->Positions = {{1, 0, 0}, {2, 0, 0}, {2, 1, 0}};
  m->PositionCount = 3;
  m->Normals = {{1, 0, 0}};
  m->NormalCount = 1;
  m->SkinWeights.assign(3, SKIN_WEIGHT{});
  m->SkinWeights[0].BoneA = 3;
  // Mirror on material 0 should append a reflected copy of its mesh.
  m->Materials[0].Mirror = 1;
  Face(m, {0, 1, 2}, 0);
  Model3_MaterialMeshBuild(m);
  const MODEL3_MATERIAL& mat = m->Materials[0];
  // Three vertices plus their three mirrored copies give 6, and one triangle plus its copy gives
  // 2.
  ASSERT_EQ(mat.VertexCount, 6);
  ASSERT_EQ(mat.FaceCount, 2);
  // The copy negates x of both position and normal, so (1,0,0) becomes -1.
  EXPECT_EQ(mat.Positions[3][0], -1.0f);
  EXPECT_EQ(mat.Normals[3][0], -1.0f);
  EXPECT_EQ(mat.SkinWeights[3].BoneA, 0) << "the mirrored copy has no skin weight";
  // The mirrored triangle lists its corners 5, 4, 3, undoing the winding flip that the reflection
  // causes.
  EXPECT_EQ(mat.Faces[1].Corner[0][0], 5);
  EXPECT_EQ(mat.Faces[1].Corner[1][0], 4);
  EXPECT_EQ(mat.Faces[1].Corner[2][0], 3);
}

TEST(ExactIndex, FirstInsertedValueStays) {
  KZ_Lib::EXACT_INDEX<2> index(1);
  // Keys 0..299 each come up more than once with later values, such as 299, then 599 and 899. Find
  // must return the first value stored.
  for (int i = 0; i < 1000; ++i) index.Insert({static_cast<float>(i % 300), 1.0f}, i);
  EXPECT_EQ(index.Find({299.0f, 1.0f}), 299);
  EXPECT_EQ(index.Find({0.0f, 1.0f}), 0);
  // -0 finds the entry stored under +0, and 300 was never inserted, so it gives -1.
  EXPECT_EQ(index.Find({-0.0f, 1.0f}), 0);
  EXPECT_EQ(index.Find({300.0f, 1.0f}), -1);
}

}  // namespace
