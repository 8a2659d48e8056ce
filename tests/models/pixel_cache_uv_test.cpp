#include <cmath>
#include <cstring>
#include <vector>

#include "models/kzb.h"
#include "models/pixel_cache.h"
#include "support/model_fixture.h"

namespace {

constexpr float kPi = 3.14159265f;

class UvMake : public ModelTest {
 protected:
  void TearDown() override {
    KZB_FreeAll();
    ModelTest::TearDown();
  }
  // A model of one material over the given positions, one uv entry per position, faces of the
  // given corner lists.
  MODEL3_DATA* Model(const std::vector<FLOAT3>& positions, const std::vector<std::vector<int>>& faces, int mode) {
    id_ = Model3_Alloc();
    MODEL3_DATA* m = Model3_Get(id_);
    m->Positions = positions;
    m->PositionCount = static_cast<int>(positions.size());
    m->Uvs.assign(positions.size(), FLOAT2{-7.0f, -7.0f});
    m->UvCount = m->PositionCount;
    for (const std::vector<int>& corners : faces) {
      MODEL3_FACE f;
      f.CornerCount = static_cast<uint8_t>(corners.size());
      for (size_t c = 0; c < corners.size(); ++c) f.Corner[c][0] = f.Corner[c][3] = corners[c];
      m->Faces.push_back(f);
    }
    m->FaceCount = static_cast<int>(faces.size());
    m->Materials.resize(1);
    m->MaterialCount = 1;
    m->Materials[0].UvMapKind = static_cast<uint8_t>(mode);
    return m;
  }
  // A point on the unit circle about the y axis at a turn fraction, at height y.
  static FLOAT3 At(float turn, float y) { return FLOAT3{std::cos(turn * 2 * kPi), y, std::sin(turn * 2 * kPi)}; }
  int id_ = -1;
};

TEST_F(UvMake, SphericalQuadAcrossTheSeamGetsContinuousU) {
  // Corners at turns 0.2 and 0.3: u = turn - 0.25 wrapped gives 0.95 and 0.05.
  MODEL3_DATA* m = Model({At(0.2f, 1), At(0.3f, 1), At(0.3f, -1), At(0.2f, -1)}, {{0, 1, 2, 3}}, 3);
  Model3_UVMake(id_, 0);
  EXPECT_NEAR(m->Uvs[0][0], 0.95f, 1e-4);
  EXPECT_NEAR(m->Uvs[1][0], 1.05f, 1e-4);
  EXPECT_NEAR(m->Uvs[2][0], 1.05f, 1e-4);
  EXPECT_NEAR(m->Uvs[3][0], 0.95f, 1e-4);
  // v runs from the top (0.25) to the bottom (0.75).
  EXPECT_NEAR(m->Uvs[0][1], 0.25f, 1e-5);
  EXPECT_NEAR(m->Uvs[2][1], 0.75f, 1e-5);
}

TEST_F(UvMake, PoleCornersTakeTheirNeighboursU) {
  // A triangle with its apex on the pole becomes a quad; the pole corners take the u of the
  // other corners.
  MODEL3_DATA* m = Model({FLOAT3{0, 1, 0}, At(0.5f, 0), At(0.6f, 0)}, {{0, 1, 2}}, 3);
  Model3_UVMake(id_, 0);
  EXPECT_EQ(m->Faces[0].CornerCount, 4);
  EXPECT_EQ(m->Faces[0].Corner[3][0], 0);
  EXPECT_NEAR(m->Uvs[1][0], 0.25f, 1e-4);
  EXPECT_NEAR(m->Uvs[2][0], 0.35f, 1e-4);
  EXPECT_NEAR(m->Uvs[0][0], 0.35f, 1e-4) << "the shared pole entry ends with the larger u";
  EXPECT_EQ(m->Uvs[0][1], 0.0f) << "above the centre: v 0";
}

// The three planar modes project on the planes XY, XZ and ZY of the box of the material's
// corners: x -1..1, y 0..4, z 10..18, with u offset 0.25, v offset 0.5 and u scale 2.
TEST_F(UvMake, PlanarModesProjectOnTheirPlanes) {
  const struct {
    int mode;
    float uv[4][2];
  } cases[] = {
      {0, {{0.0f, 3.5f}, {0.5f, 2.5f}, {0.5f, 2.5f}, {0.0f, 3.5f}}},
      {1, {{0.0f, 15.5f}, {0.5f, 15.5f}, {0.5f, 14.5f}, {0.0f, 14.5f}}},
      {2, {{14.0f, 3.5f}, {14.0f, 2.5f}, {14.5f, 2.5f}, {14.5f, 3.5f}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    MODEL3_DATA* m = Model({FLOAT3{-1, 0, 10}, FLOAT3{1, 4, 10}, FLOAT3{1, 4, 18}, FLOAT3{-1, 0, 18}}, {{0, 1, 2, 3}},
                           c.mode);
    m->Materials[0].UvMapParam[0] = 0.25f;
    m->Materials[0].UvMapParam[1] = 0.5f;
    m->Materials[0].UvMapParam[2] = 2.0f;
    Model3_UVMake(id_, 0);
    for (int k = 0; k < 4; ++k) {
      EXPECT_NEAR(m->Uvs[k][0], c.uv[k][0], 1e-5) << "corner " << k;
      EXPECT_NEAR(m->Uvs[k][1], c.uv[k][1], 1e-5) << "corner " << k;
    }
  }
}

TEST_F(UvMake, PlanarCylindricalAndCornerModes) {
  // Planar XY over a box of x -1..1 and y 0..4 (centre (0, 2)).
  MODEL3_DATA* m = Model({FLOAT3{-1, 0, 0}, FLOAT3{1, 0, 0}, FLOAT3{1, 4, 0}, FLOAT3{-1, 4, 0}}, {{0, 1, 2, 3}}, 0);
  m->Materials[0].UvMapParam[0] = 0.25f;  // u offset
  Model3_UVMake(id_, 0);
  EXPECT_NEAR(m->Uvs[0][0], -0.5f + 0.5f - 0.25f, 1e-5);
  EXPECT_NEAR(m->Uvs[2][0], 0.5f + 0.5f - 0.25f, 1e-5);
  EXPECT_NEAR(m->Uvs[0][1], 2.0f + 0.5f + 0.5f, 1e-5) << "v = cb - (b - cb) / hb / sv + 0.5 + ov";
  EXPECT_NEAR(m->Uvs[2][1], 2.0f - 0.5f + 0.5f, 1e-5);
  m->Materials[0].UvMapKind = 5;
  Model3_UVMake(id_, 0);
  const float expected[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  for (int c = 0; c < 4; ++c) EXPECT_EQ(m->Uvs[c], (FLOAT2{expected[c][0], expected[c][1]})) << c;
  m->Materials[0].UvMapKind = 6;  // no rule of its own: left as it is
  Model3_UVMake(id_, 0);
  EXPECT_EQ(m->Uvs[1], (FLOAT2{1, 0}));
  MODEL3_DATA* c = Model({At(0.5f, 2), At(0.5f, 0)}, {{0, 1, 1}}, 4);
  Model3_UVMake(id_, 0);
  EXPECT_NEAR(c->Uvs[0][0], 0.25f, 1e-4);
  EXPECT_NEAR(c->Uvs[0][1], 0.0f, 1e-5);
  EXPECT_NEAR(c->Uvs[1][1], 1.0f, 1e-5);
  Model3_UVMake(-1, 0);
  Model3_UVMake(id_, 3);
}

TEST_F(UvMake, KzbGroupPlanarAndCornerModes) {
  KZB_OBJECT* o = KZB_Create(0);
  float vertices[4][2] = {{100, 50}, {300, 50}, {300, 150}, {100, 150}};
  o->Vertices = new float[4][2];
  std::memcpy(o->Vertices, vertices, sizeof vertices);
  o->VertexCount = 4;
  o->TexCoords = new float[4][2]();
  o->TexCoordCount = 4;
  o->Polygons = new KZB_POLYGON[2]();
  o->PolygonCount = 2;
  o->Polygons[0].Enabled = 1;
  o->Polygons[0].CornerCount = 4;
  for (uint16_t c = 0; c < 4; ++c) o->Polygons[0].Corners[c] = KZB_CORNER{c, 0, c};
  o->Polygons[1] = o->Polygons[0];
  o->Polygons[1].Group = 1;  // another group: not counted, not written
  o->Vertices[0][0] = 100;
  o->Groups[0].UScale = o->Groups[0].VScale = 1.0f;
  o->Groups[0].VOffset = 0.5f;
  KZB_UVMake(0, 0);
  // Box centre (200, 100), extent 200 x 100.
  EXPECT_FLOAT_EQ(o->TexCoords[0][0], -0.5f + 200.0f + 0.5f);
  EXPECT_FLOAT_EQ(o->TexCoords[2][0], 0.5f + 200.0f + 0.5f);
  EXPECT_FLOAT_EQ(o->TexCoords[2][1], 0.5f + 100.0f + 0.5f + 0.5f);
  o->Groups[0].MapMode = 5;
  KZB_UVMake(0, 0);
  EXPECT_EQ(o->TexCoords[3][0], 0.0f);
  EXPECT_EQ(o->TexCoords[3][1], 1.0f);
  EXPECT_EQ(o->TexCoords[1][0], 1.0f);
  o->Groups[0].MapMode = 3;  // no rule of its own for a group
  o->TexCoords[1][0] = 9.0f;
  KZB_UVMake(0, 0);
  EXPECT_EQ(o->TexCoords[1][0], 9.0f);
  KZB_UVMake(0, 300);
  KZB_UVMake(40, 0);
}

}  // namespace
