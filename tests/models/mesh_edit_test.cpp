/*
 * Checks the mesh-editing calls on small hand-built models: quad subdivision, vertex welding, UV
 * unsharing, face deletion, colour multipliers, displacement apply, texture painting, saving and
 * binding, and shadow-model loading. MeshEdit builds on SkinTest and appends faces through Face.
 * Textures adds an 8 x 8 texture to the model's state. ShadowModel writes a triangle to a
 * temporary KZP file and counts the model slots not yet marked for release. Each test fills lists
 * and counts directly, makes one call, then checks the indices and values it traces by hand.
 */
#include <cmath>
#include <cstring>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "models/kzp.h"
#include "models/model3_edit.h"
#include "skin_fixture.h"
#include "support/temp_folder.h"

namespace {

class MeshEdit : public SkinTest {
 protected:
  MODEL3_DATA* Model(int* id = nullptr) { return Ready(2, id); }
  // Each corner stores the same index in all four of its index slots, so one number chooses the
  // position, normal, colour and UV entry together.
  static void Face(MODEL3_DATA* m, std::vector<int> corners, int material = 0) {
    MODEL3_FACE f;
    f.CornerCount = static_cast<uint8_t>(corners.size());
    for (size_t c = 0; c < corners.size(); ++c)
      for (int k = 0; k < 4; ++k) f.Corner[c][k] = corners[c];
    f.Material = material;
    // Trimming to the live count first makes the new face land at index FaceCount, even when Faces
    // held entries beyond the count.
    m->Faces.resize(m->FaceCount);
    m->Faces.push_back(f);
    m->FaceCount = static_cast<int>(m->Faces.size());
  }
  // The quad (0,0,0)-(2,2,0) after a triangle; every list has an entry per corner, and corner k of
  // the quad has normal (k, 0, 0) and colour (k, k, k, 255).
  static void QuadAndTriangle(MODEL3_DATA* m) {
    m->Positions = {{5, 5, 5}, {6, 5, 5}, {5, 6, 5}, {0, 0, 0}, {2, 0, 0}, {2, 2, 0}, {0, 2, 0}};
    m->Uvs = {{0, 0}, {0, 0}, {0, 0}, {0, 0}, {1, 0}, {1, 1}, {0, 1}};
    m->Normals = {{0, 0, 1}, {0, 0, 1}, {0, 0, 1}, {0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}};
    m->Colors = {{9, 9, 9, 9},   {9, 9, 9, 9},   {9, 9, 9, 9},  {0, 0, 0, 255},
                 {1, 1, 1, 255}, {2, 2, 2, 255}, {3, 3, 3, 255}};
    // One zeroed skin weight per position, so the edit calls can copy weights for every entry.
    m->SkinWeights.assign(7, SKIN_WEIGHT{});
    m->PositionCount = m->UvCount = m->NormalCount = m->ColorCount = 7;
    // Face 0 is a material-0 triangle on entries 0 to 2, and face 1 is the material-1 quad on
    // entries 3 to 6.
    Face(m, {0, 1, 2});
    Face(m, {3, 4, 5, 6}, 1);
  }
  TempFolder folder_;
};

TEST_F(MeshEdit, AQuadBecomesFourUnitQuadsAroundItsCentre) {
  // The same checks run once without and once with face-normal recalculation.
  for (uint8_t recalculate : {0, 1}) {
    SCOPED_TRACE(static_cast<int>(recalculate));
    MODEL3_DATA* m = Model();
    QuadAndTriangle(m);
    ASSERT_TRUE(Model3_QuadSubdivide(m, recalculate));
    ASSERT_EQ(m->FaceCount, 5);
    EXPECT_EQ(m->Faces[0].CornerCount, 3) << "the triangle stays, first";
    EXPECT_EQ(m->Faces[0].Corner[2][KZ_Lib::CORNER_POSITION], 2);
    // Each of the four new quads gets four positions of its own, appended after the 7 that were
    // there: 7 + 4 * 4.
    EXPECT_EQ(m->PositionCount, 7 + 16);
    // Sub-quad k holds original corner k at its own corner k. Edge midpoints and the centre (1,1)
    // fill its other corners, in the quad's winding order.
    const float expected[4][4][2] = {{{0, 0}, {1, 0}, {1, 1}, {0, 1}},
                                     {{1, 0}, {2, 0}, {2, 1}, {1, 1}},
                                     {{1, 1}, {2, 1}, {2, 2}, {1, 2}},
                                     {{0, 1}, {1, 1}, {1, 2}, {0, 2}}};
    for (int k = 0; k < 4; ++k) {
      SCOPED_TRACE(k);
      const MODEL3_FACE& q = m->Faces[1 + k];
      EXPECT_EQ(q.CornerCount, 4);
      EXPECT_EQ(q.Material, 1);
      for (int c = 0; c < 4; ++c) {
        const FLOAT3 p = m->Positions[q.Corner[c][KZ_Lib::CORNER_POSITION]];
        EXPECT_EQ(p[0], expected[k][c][0]);
        EXPECT_EQ(p[1], expected[k][c][1]);
        EXPECT_EQ(p[2], 0.0f);
        const FLOAT2 uv = m->Uvs[q.Corner[c][KZ_Lib::CORNER_UV]];
        // The original UV square 0..1 spans positions 0..2, so each interpolated UV is half its
        // position. For example, the centre (1,1) gets UV (0.5, 0.5).
        EXPECT_EQ(uv[0], expected[k][c][0] * 0.5f);
        EXPECT_EQ(uv[1], expected[k][c][1] * 0.5f);
        // Normal and colour are not interpolated. Every corner of sub-quad k carries those of
        // original corner k, so sub-quad 2 has normal (2,0,0) at all four corners.
        EXPECT_EQ(m->Normals[q.Corner[c][KZ_Lib::CORNER_NORMAL]][0], static_cast<float>(k));
        EXPECT_EQ(m->Colors[q.Corner[c][KZ_Lib::CORNER_COLOR]][1], static_cast<float>(k));
      }
    }
    // The last sub-quad runs (0,1), (1,1), (1,2), (0,2), so its recalculated face normal is +z.
    if (recalculate) ExpectNear3(m->Faces[4].Normal, 0, 0, 1);
    // Clearing the table makes Model() in the next pass start from a fresh record.
    Model3_FreeAll();
  }
}

TEST_F(MeshEdit, SubdivisionStopsCleanlyAtTheVertexLimit) {
  MODEL3_DATA* m = Model();
  QuadAndTriangle(m);
  const int saved = VertexMax;
  // This is one short of the 23 positions the subdivision needs. VertexMax is global, so it is
  // restored right after the call.
  VertexMax = 7 + 15;
  EXPECT_FALSE(Model3_QuadSubdivide(m, 0));
  VertexMax = saved;
  EXPECT_TRUE(Logged("Model3_QuadSubdivide"));
  // The failed call leaves the model as it was, with no faces or positions added and the quad
  // still whole.
  EXPECT_EQ(m->FaceCount, 2);
  EXPECT_EQ(m->PositionCount, 7);
  EXPECT_EQ(m->Faces[1].CornerCount, 4);
  EXPECT_FALSE(Model3_QuadSubdivide(nullptr, 0));
}

TEST_F(MeshEdit, AWeldMergesEqualCorners) {
  MODEL3_DATA* m = Model();
  // Two triangles sharing an edge, each with its own copies of the shared corners.
  m->Positions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 0, 0}, {1, 1, 0}, {-0.0f, 1, 0}};
  // Duplicate positions carry different weights, which shows whose weight survives the weld.
  m->SkinWeights = {{1, 0, 1.0f, 0},  {1, 0, 0.5f, 0}, {1, 0, 0.25f, 0},
                    {1, 0, 0.75f, 0}, {0, 0, 1.0f, 0}, {1, 1, 0.1f, 0}};
  m->Colors = {{1, 2, 3, 4}, {1, 2, 3, 4}, {1, 2, 3, 4}, {1, 2, 3, 4}, {5, 6, 7, 8}, {1, 2, 3, 4}};
  m->Uvs = {{0, 0}, {1, 0}, {0, 1}, {1, 0}, {1, 1}, {0, 1}};
  m->PositionCount = m->ColorCount = m->UvCount = 6;
  Face(m, {0, 1, 2});
  Face(m, {3, 4, 5});
  // An index past the normal list shows that the weld leaves normal indices alone.
  m->Faces[1].Corner[0][KZ_Lib::CORNER_NORMAL] = 9;
  ASSERT_TRUE(Model3_VertexWeld(m));
  // Six positions fold to four, (0,0,0), (1,0,0), (0,1,0) and (1,1,0), because entries 3 and 5
  // repeat entries 1 and 2.
  EXPECT_EQ(m->PositionCount, 4);
  // Only two distinct colours exist, and UVs (0,0), (1,0), (0,1) and (1,1) give four entries.
  EXPECT_EQ(m->ColorCount, 2);
  EXPECT_EQ(m->UvCount, 4);
  // (1,1,0) is the fourth distinct position in order of first use, so it takes new index 3.
  const int second[3] = {1, 3, 2};  // (1,0,0) and (0,1,0) are the first triangle's entries
  for (int c = 0; c < 3; ++c) EXPECT_EQ(m->Faces[1].Corner[c][KZ_Lib::CORNER_POSITION], second[c]);
  EXPECT_EQ(m->SkinWeights[1].Weight, 0.5f) << "the first entry's skin weight stays with it";
  // New entry 3 came from old entry 4, whose weight is 1.0.
  EXPECT_EQ(m->SkinWeights[3].Weight, 1.0f);
  // Corner 1 of the second face named colour (5,6,7,8), the second distinct colour, so it becomes
  // index 1.
  EXPECT_EQ(m->Faces[1].Corner[1][KZ_Lib::CORNER_COLOR], 1);
  EXPECT_EQ(m->Faces[1].Corner[0][KZ_Lib::CORNER_NORMAL], 9) << "normal indices are kept";
  ASSERT_GE(m->AveragedNormals.size(), 4u);
  ExpectNear3(m->AveragedNormals[3].data(), 0, 0, 1);  // normals recalculated on the welded faces
  EXPECT_FALSE(Model3_VertexWeld(nullptr));
}

// Corners sharing one old entry weld to one new entry; a NaN equals nothing, so each corner naming
// it makes an entry of its own; an index past the list reads as a zero entry.
TEST_F(MeshEdit, AWeldOfSharedNanAndOutOfRangeIndices) {
  MODEL3_DATA* m = Model();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // Entry 3 repeats entry 1, and entry 2's NaN makes it unequal even to itself.
  m->Positions = {{0, 0, 0}, {1, 0, 0}, {nan, 0, 0}, {1, 0, 0}};
  m->SkinWeights = {{1, 0, 0.1f, 0}, {1, 0, 0.2f, 0}, {1, 0, 0.3f, 0}, {1, 0, 0.4f, 0}};
  m->Colors = {{1, 2, 3, 4}, {1, 2, 3, 4}, {1, 2, 3, 4}, {5, 6, 7, 8}};
  m->Uvs = {{0, 0}, {0, 1}, {0, 0}, {1, 1}};
  m->PositionCount = m->ColorCount = m->UvCount = 4;
  Face(m, {0, 1, 2});
  // The NaN entry is named again, so that corner must get its own new entry.
  Face(m, {2, 3, 0});
  // Index 7 lies past the four entries.
  Face(m, {1, 7, 0});
  ASSERT_TRUE(Model3_VertexWeld(m));
  EXPECT_EQ(m->PositionCount, 4);  // (0,0,0), (1,0,0), the NaN twice
  // Face 1's NaN corner becomes the new entry 3, and its old entry 3 equals (1,0,0), so it becomes
  // 1. Face 2's index 7 reads as (0,0,0), which becomes 0.
  const int positions[3][3] = {{0, 1, 2}, {3, 1, 0}, {1, 0, 0}};
  const int colors[3][3] = {{0, 0, 0}, {0, 1, 0}, {0, 2, 0}};  // index 7 reads as a zero colour
  for (int f = 0; f < 3; ++f)
    for (int c = 0; c < 3; ++c) {
      EXPECT_EQ(m->Faces[f].Corner[c][KZ_Lib::CORNER_POSITION], positions[f][c]) << f << " " << c;
      EXPECT_EQ(m->Faces[f].Corner[c][KZ_Lib::CORNER_COLOR], colors[f][c]) << f << " " << c;
    }
  // The zero colour read for index 7 is new, so it becomes a third entry beside (1,2,3,4) and
  // (5,6,7,8).
  EXPECT_EQ(m->ColorCount, 3);
  // The weight list follows the welded position count of 4.
  ASSERT_EQ(m->SkinWeights.size(), 4u);
  EXPECT_EQ(m->SkinWeights[3].Weight, 0.3f) << "the second NaN entry takes the weight of the entry it came from";
}

TEST_F(MeshEdit, UnsharingGivesEveryCornerItsOwnUv) {
  MODEL3_DATA* m = Model();
  m->Positions = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
  m->Uvs = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  m->PositionCount = m->UvCount = 4;
  Face(m, {0, 1, 2, 3});
  // The triangle reuses positions and UVs 0, 2 and 3, so three UV entries are shared between
  // faces.
  Face(m, {0, 2, 3});
  // Dropping spare capacity makes the unshare grow the list rather than write into unused room.
  m->Uvs.shrink_to_fit();
  ASSERT_TRUE(Model3_UvUnshare(m));
  // Four quad corners plus three triangle corners give 7 entries.
  ASSERT_EQ(m->UvCount, 7);
  ASSERT_GE(m->Uvs.size(), 7u);
  // e counts corners across the faces in order. Corner e must get UV entry e, copied from the UV
  // it shared. Each UV here equals its position's x and y, so positions serve as the expected
  // values.
  for (int f = 0, e = 0; f < 2; ++f)
    for (int c = 0; c < m->Faces[f].CornerCount; ++c, ++e) {
      EXPECT_EQ(m->Faces[f].Corner[c][KZ_Lib::CORNER_UV], e);
      const int p = m->Faces[f].Corner[c][KZ_Lib::CORNER_POSITION];
      EXPECT_EQ(m->Uvs[e][0], m->Positions[p][0]);
      EXPECT_EQ(m->Uvs[e][1], m->Positions[p][1]);
    }
}

TEST_F(MeshEdit, FaceDeleteAndColourMultipliers) {
  MODEL3_DATA* m = Model();
  m->Positions = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}};
  m->PositionCount = 3;
  // Every corner of a face names the same position, so the first index tells the faces apart.
  Face(m, {0, 0, 0});
  Face(m, {1, 1, 1});
  Face(m, {2, 2, 2});
  // -1 and 3, which equals FaceCount, are both refused.
  for (int bad : {-1, 3}) EXPECT_FALSE(Model3_FaceDelete(m, bad));
  ASSERT_TRUE(Model3_FaceDelete(m, 0));
  EXPECT_EQ(m->FaceCount, 2);
  // Deleting face 0 shifts the later faces down with their order kept.
  EXPECT_EQ(m->Faces[0].Corner[0][0], 1);
  EXPECT_EQ(m->Faces[1].Corner[0][0], 2);
  EXPECT_FALSE(Model3_FaceDelete(nullptr, 0));

  // Each component is clamped to 0..255, so 300 becomes 255 and -5 becomes 0.
  ASSERT_TRUE(Model3_ColorSet(m, 300, -5, 128, 255));
  EXPECT_EQ(m->ColorMul[0], 255.0f);
  EXPECT_EQ(m->ColorMul[1], 0.0f);
  EXPECT_EQ(m->ColorMul[2], 128.0f);
  EXPECT_EQ(m->ColorMul[3], 255.0f);
  EXPECT_FALSE(Model3_ColorSet(nullptr, 1, 1, 1, 1));
}

TEST_F(MeshEdit, DisplaceApplyWithoutADisplacedCopyChangesNothing) {
  int id = -1;
  MODEL3_DATA* m = Model(&id);
  // A model with no displaced copy must keep both its flag and its draw mode after the call.
  m->Materials[0].DisplaceFlag = 1;
  m->DrawMode = 8;
  Model3_DisplaceApply(id);
  EXPECT_EQ(m->Materials[0].DisplaceFlag, 1);
  EXPECT_EQ(m->DrawMode, 8);
  // -1 names no slot. The test only needs the call to return.
  Model3_DisplaceApply(-1);
}

class Textures : public MeshEdit {
 protected:
  // A model whose texture 1 is an 8 x 8 A8R8G8B8 texture of zeros.
  MODEL3_DATA* Textured(int* id) {
    MODEL3_DATA* m = Model(id);
    m->TextureCount = 2;
    m->Textures.resize(2);
    // The file name and folder set here are where Model3_TextureSave writes.
    std::strcpy(m->Textures[1].File, "paint.bmp");
    std::strcpy(m->Folder, folder_.path().c_str());
    MODEL3_STATE* s = State(m);
    // Sizing the state first gives it one texture slot per model texture, so slot 1 exists to be
    // filled.
    Model3_StateResize(s);
    EXPECT_EQ(Device()->CreateTexture(8, 8, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &s->Textures[1], nullptr), D3D_OK);
    return m;
  }
  // The 8 rows are copied one at a time, 32 bytes each, because the locked pitch can exceed a row.
  // If the lock fails, 64 zeros come back.
  static std::vector<uint32_t> Pixels(IDirect3DTexture9* t) {
    std::vector<uint32_t> out(64);
    D3DLOCKED_RECT r{};
    if (SUCCEEDED(t->LockRect(0, &r, nullptr, D3DLOCK_READONLY))) {
      for (int y = 0; y < 8; ++y) std::memcpy(&out[y * 8], static_cast<uint8_t*>(r.pBits) + y * r.Pitch, 32);
      t->UnlockRect(0);
    }
    return out;
  }
};

TEST_F(Textures, PaintingWrapsTheCoordinates) {
  int id = -1;
  MODEL3_DATA* m = Textured(&id);
  IDirect3DTexture9* t = State(m)->Textures[1];
  // A 2 x 2 square at u = -0.25, v = 0.5 lands at x = 8 * 0.75 - 1 .. 6, y = 3 .. 4.
  Model3_TexturePaint(m, 1, 2, -0.25f, 0.5f, 0x10, 0x20, 0x30);
  std::vector<uint32_t> p = Pixels(t);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) {
      const bool inside = (x == 5 || x == 6) && (y == 3 || y == 4);
      // A painted pixel holds alpha 0xFF, with the red, green and blue bytes below it.
      EXPECT_EQ(p[y * 8 + x], inside ? 0xFF102030u : 0u) << x << "," << y;
    }
  // Each of the next four calls has bad input and must leave the pixels as they are.
  std::vector<uint32_t> before = p;
  const float inf = std::numeric_limits<float>::infinity();
  Model3_TexturePaint(m, 1, 2, std::numeric_limits<float>::quiet_NaN(), 0.5f, 255, 255, 255);
  Model3_TexturePaint(m, 1, 2, 0.5f, inf, 255, 255, 255);
  Model3_TexturePaint(m, 2, 2, 0.5f, 0.5f, 255, 255, 255);  // no such texture
  Model3_TexturePaint(m, 1, 0, 0.5f, 0.5f, 255, 255, 255);
  EXPECT_EQ(Pixels(t), before);
  // A huge size with coordinates outside 0..1 still covers every pixel exactly once through
  // wrapping.
  Model3_TexturePaint(m, 1, 1 << 30, 3.0f, -7.0f, 1, 2, 3);  // far larger than the texture
  p = Pixels(t);
  for (uint32_t px : p) EXPECT_EQ(px, 0xFF010203u);
  Model3_TexturePaint(nullptr, 1, 2, 0.5f, 0.5f, 0, 0, 0);
}

TEST_F(Textures, SavingChecksTheTextureNumber) {
  int id = -1;
  Textured(&id);
  // Texture 0, texture 2 (one past the count of 2), -1 and 256 are all refused.
  for (int bad : {-1, 0, 2, 256}) EXPECT_EQ(Model3_TextureSave(id, bad), D3DERR_INVALIDCALL) << bad;
  // id + 1 names no model.
  EXPECT_EQ(Model3_TextureSave(id + 1, 1), D3DERR_INVALIDCALL);
  ASSERT_EQ(Model3_TextureSave(id, 1), D3D_OK);
  // The texture is written under its own file name in the model's folder, and a BMP file starts
  // with BM.
  std::ifstream in(folder_ / "paint.bmp", std::ios::binary);
  char magic[2] = {};
  in.read(magic, 2);
  EXPECT_EQ(std::string(magic, 2), "BM");
}

TEST_F(Textures, TextureSetBindsStageZero) {
  int id = -1;
  MODEL3_DATA* m = Textured(&id);
  // Only the SetTexture calls of the loop below should be counted.
  D3D9_ClearRecordedCalls();
  // Every number returns true, including numbers with no texture behind them.
  for (int number : {1, 0, 2, -1}) EXPECT_TRUE(Model3_TextureSet(m, number));
  std::vector<std::string> calls;
  for (const D3D9Call& c : D3D9_RecordedCalls())
    if (c.method == "SetTexture") calls.push_back(c.text);
  ASSERT_EQ(calls.size(), 4u);
  // Only number 1 binds a real texture. The numbers 0, 2 and -1 bind null to stage 0.
  EXPECT_NE(calls[0].find("tex"), std::string::npos) << calls[0];
  for (int k = 1; k < 4; ++k) EXPECT_EQ(calls[k], "SetTexture(0, null)");
  EXPECT_FALSE(Model3_TextureSet(nullptr, 1));
}

class ShadowModel : public MeshEdit {
 protected:
  // A KZP file holding a triangle near the corners of the model below.
  std::string ShadowFile() {
    // The shadow source is a separate slot, saved to the file and then marked for release.
    MODEL3_DATA* s = Model3_Get(Model3_Alloc());
    // These points lie near the receiver's (0,0,0), (4,0,0) and (0,4,0) but not on them.
    s->Positions = {{0.1f, 0, 0}, {4, 0.2f, 0}, {0, 3.9f, 0}};
    s->SkinWeights.assign(3, SKIN_WEIGHT{});
    s->Normals.assign(3, FLOAT3{0, 0, 1});
    s->Colors.assign(3, FLOAT4{255, 255, 255, 255});
    s->Uvs.assign(3, FLOAT2{});
    s->PositionCount = s->NormalCount = s->ColorCount = s->UvCount = 3;
    Face(s, {0, 1, 2});
    const std::string path = folder_ / "shadow.kzp";
    EXPECT_TRUE(KZP_Save(s, path.c_str()));
    Model3_Release(s->ModelId);
    return path;
  }
  // The receiver has positions only, which is all the nearest-position search reads here.
  MODEL3_DATA* Receiver() {
    MODEL3_DATA* m = Model();
    m->Positions = {{0, 4, 0}, {0, 0, 0}, {4, 0, 0}};
    m->SkinWeights.assign(3, SKIN_WEIGHT{});
    m->PositionCount = 3;
    return m;
  }
  // Slots taken by the shadow load are released (marked) whatever happened.
  static int Unreleased() {
    int n = 0;
    for (int i = 0; i < Model3_Count(); ++i) {
      const MODEL3_DATA* m = Model3_Get(i);
      // A slot counts while it holds a model not yet marked. A load that takes a slot and marks it
      // afterwards leaves the count unchanged.
      if (m && !m->ReleaseRequested.load()) ++n;
    }
    return n;
  }
};

TEST_F(ShadowModel, LoadsWithTheNearestPositions) {
  const std::string path = ShadowFile();
  MODEL3_DATA* m = Receiver();
  const int before = Unreleased();
  ASSERT_TRUE(Model3_ShadowLoad(m, path.c_str()));
  EXPECT_EQ(Unreleased(), before);
  EXPECT_EQ(m->ShadowModel, 1);
  ASSERT_EQ(m->ShadowVertexCount, 3);
  // (0.1,0,0) is nearest receiver entry 1 (0,0,0), (4,0.2,0) is nearest entry 2 (4,0,0), and
  // (0,3.9,0) is nearest entry 0 (0,4,0).
  const int nearest[3] = {1, 2, 0};
  for (int k = 0; k < 3; ++k) EXPECT_EQ(m->ShadowVertices[k].Nearest, nearest[k]) << k;
  // Shadow vertices keep the file's positions, not the nearest receiver positions.
  EXPECT_EQ(m->ShadowVertices[1].Position[1], 0.2f);
  ASSERT_EQ(m->ShadowFaceCount, 1);
  EXPECT_EQ(m->ShadowFaces[0].CornerCount, 3);
  EXPECT_EQ(m->ShadowFaces[0].Corner[2][KZ_Lib::CORNER_POSITION], 2);
  // There is one work entry per shadow vertex.
  ASSERT_EQ(m->ShadowWork.size(), 3u);
  EXPECT_EQ(m->ShadowWork[2][1], 0.0f);

  // A second load replaces the first; a model without positions binds every vertex to 0.
  MODEL3_DATA* empty = Model();
  ASSERT_TRUE(Model3_ShadowLoad(empty, path.c_str()));
  // With no positions to search, every vertex falls back to index 0.
  for (int k = 0; k < 3; ++k) EXPECT_EQ(empty->ShadowVertices[k].Nearest, 0);
  ASSERT_TRUE(Model3_ShadowLoad(m, path.c_str()));
  // Three vertices, not six, show that the reload replaced the first load.
  EXPECT_EQ(m->ShadowVertexCount, 3);
}

TEST_F(ShadowModel, EveryFailureReleasesItsSlot) {
  const std::string good = ShadowFile();
  const char bytes[] = "KZP\xa0\xd2\x1e\x00garbage";  // version 2020000, then nothing readable
  // The bytes are written without the closing NUL of the literal.
  folder_.Write("broken.kzp", std::string(bytes, sizeof bytes - 1));
  const std::string broken = folder_ / "broken.kzp";
  const std::string missing = folder_ / "missing.kzp";
  MODEL3_DATA* m = Receiver();
  // box and log hold the expected message-box text and log fragment, or null when nothing is
  // checked.
  const struct {
    const char* name;
    MODEL3_DATA* model;
    std::string path;
    const char* box;
    const char* log;
  } cases[] = {
      {"empty path", m, "", "ファイル名が指定されていません。", nullptr},
      {"missing file", m, missing, nullptr, "を開くことができませんでした。"},
      {"null model", nullptr, good, "Model3 初期化されていません。", nullptr},
      {"unreadable file", m, broken, nullptr, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Clearing both per case means the checks see only this call's output.
    Boxes().clear();
    ClearLog();
    const int before = Unreleased();
    EXPECT_FALSE(Model3_ShadowLoad(c.model, c.path.c_str()));
    EXPECT_EQ(Unreleased(), before) << "the slot it took is released";
    if (c.box) {
      ASSERT_EQ(Boxes().size(), 1u);
      EXPECT_EQ(Boxes()[0], c.box);
    }
    if (c.log) {
      EXPECT_TRUE(Logged(c.log));
    }
    // The receiver never gains a shadow model from a failed load.
    EXPECT_EQ(m->ShadowModel, 0);
  }
}

}  // namespace
