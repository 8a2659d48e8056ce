// The per-model meshes of every draw mode, built on the recording device: fans, de-duplication,
// index widths, per-material numbering, the displaced copy and the skinning refreshes.
#include "models/model3_bone.h"
#include "render/mesh_tables.h"
#include "support/model_recording.h"

namespace {

using MeshBuild = ModelCalls;

// Reads the whole index buffer back and reports its format through the out parameter. The element
// count is the byte size divided by sizeof(T), so T must match that format: uint16_t for
// D3DFMT_INDEX16, otherwise the values come out paired or split.
template <class T>
std::vector<T> BufferRead(IDirect3DIndexBuffer9* b, D3DFORMAT* format) {
  D3DINDEXBUFFER_DESC desc{};
  b->GetDesc(&desc);
  *format = desc.Format;
  void* p = nullptr;
  // In D3D9, an offset and size of 0 lock the entire buffer. D3DLOCK_READONLY keeps the lock from
  // disturbing the buffer the draw code built.
  b->Lock(0, 0, &p, D3DLOCK_READONLY);
  std::vector<T> out(desc.Size / sizeof(T));
  std::memcpy(out.data(), p, out.size() * sizeof(T));
  b->Unlock();
  return out;
}

// Reads back the same way, assuming every vertex in the buffer has the layout and stride of
// MESH_VERTEX.
std::vector<MESH_VERTEX> VerticesRead(IDirect3DVertexBuffer9* b) {
  D3DVERTEXBUFFER_DESC desc{};
  b->GetDesc(&desc);
  void* p = nullptr;
  b->Lock(0, 0, &p, D3DLOCK_READONLY);
  std::vector<MESH_VERTEX> out(desc.Size / sizeof(MESH_VERTEX));
  std::memcpy(out.data(), p, out.size() * sizeof(MESH_VERTEX));
  b->Unlock();
  return out;
}

// A face of n corners over new positions 0..n-1 of the model (corner k at x = k).
void FaceAdd(MODEL3_DATA* m, int corners, int material = 0) {
  MODEL3_FACE face;
  face.CornerCount = static_cast<uint8_t>(corners);
  face.Material = material;
  for (int k = 0; k < corners; ++k) {
    // Every corner appends a fresh position, so no two corners of any faces added here ever share
    // a position. De-duplication therefore finds nothing to merge.
    const int i = m->PositionCount++;
    // y is the number of faces added before this one, which makes the faces distinct from each
    // other.
    m->Positions.push_back(FLOAT3{static_cast<float>(k), static_cast<float>(m->FaceCount), 0});
    m->Uvs.push_back(FLOAT2{0.1f * k, 0});
    m->SkinWeights.push_back(SKIN_WEIGHT{});
    // All four index slots of the corner, among them CORNER_POSITION, CORNER_NORMAL and CORNER_UV,
    // name entry i.
    for (int c = 0; c < 4; ++c) face.Corner[k][c] = i;
  }
  // One uv is pushed per position, so the uv count stays equal to the position count.
  m->UvCount = m->PositionCount;
  m->Faces.push_back(face);
  // The model keeps its counts beside its vectors, so FaceCount must be raised by hand with each
  // push.
  m->FaceCount += 1;
}

TEST_F(MeshBuild, AQuadFansIntoTwoTrianglesAndShortFacesIntoNothing) {
  int id;
  MODEL3_DATA* m = Scene::ModelNew(&id);
  FaceAdd(m, 4);
  FaceAdd(m, 1);
  FaceAdd(m, 2);
  // Faces of one and two corners yield no triangle in this mode, so only the quad contributes.
  Scene::Ready(m, id, 2);
  const MESH_BUFFER& b = Model3_StateGet(id)->MeshBuffers[0];
  // One quad fanned from corner 0 gives triangles (0, 1, 2) and (0, 2, 3), so 2 × 3 = 6 vertices.
  ASSERT_EQ(b.Count, 6);
  const std::vector<MESH_VERTEX> v = VerticesRead(b.VertexBuffer);
  const float xs[6] = {0, 1, 2, 0, 2, 3};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(v[i].x, xs[i]) << i;
}

TEST_F(MeshBuild, EqualPositionsAndUvsShareAVertexInModesThreeAndNine) {
  for (int mode : {3, 9}) {
    SCOPED_TRACE(mode);
    int id;
    MODEL3_DATA* m = Scene::ModelNew(&id);
    // Two triangles over the same three positions: the second one's corner 1 has another uv, its
    // corner 2 the same uv and another normal.
    m->Positions = {FLOAT3{0, 0, 0}, FLOAT3{1, 0, 0}, FLOAT3{0, 1, 0}};
    // Face f takes normal f, so the two faces differ in normal at every corner.
    m->Normals = {FLOAT3{0, 0, -1}, FLOAT3{0, 0, 1}};
    m->Uvs = {FLOAT2{0, 0}, FLOAT2{1, 0}, FLOAT2{0, 1}, FLOAT2{0.5f, 0.5f}};
    m->SkinWeights.assign(3, SKIN_WEIGHT{});
    m->PositionCount = 3, m->NormalCount = 2, m->UvCount = 4;
    for (int f = 0; f < 2; ++f) {
      MODEL3_FACE face;
      face.CornerCount = 3;
      for (int k = 0; k < 3; ++k) {
        face.Corner[k][KZ_Lib::CORNER_POSITION] = k;
        face.Corner[k][KZ_Lib::CORNER_NORMAL] = f;
        // Face 1 corner 1 takes uv 3, so it keys as (position 1, uv 3), unseen before, and becomes
        // vertex 3. Its corners 0 and 2 match vertices 0 and 2 on position and uv alone, which
        // gives indices 0, 1, 2, 0, 3, 2 and four vertices.
        face.Corner[k][KZ_Lib::CORNER_UV] = (f == 1 && k == 1) ? 3 : k;
      }
      m->Faces.push_back(face);
    }
    m->FaceCount = 2;
    Scene::Ready(m, id, mode);
    if (mode == 3) {
      const INDEXED_MATERIAL& im = Mesh_IndexedGet(id)->Materials[0];
      EXPECT_EQ(im.VertexCount, 4);
      EXPECT_EQ(im.TriangleCount, 2);
      // A shared vertex keeps the normal of the face that created it, here z = -1 from face 0.
      EXPECT_EQ(im.Normals[2][2], -1.0f) << "the first normal stays";
      D3DFORMAT format;
      EXPECT_EQ(BufferRead<uint16_t>(Model3_StateGet(id)->MeshBuffers[0].IndexBuffer, &format),
                (std::vector<uint16_t>{0, 1, 2, 0, 3, 2}));
    } else {
      const ARRAY_MATERIAL& am = Mesh_ArraysGet(id)->Materials[0];
      EXPECT_EQ(am.VertexCount, 4);
      EXPECT_EQ(am.Vertices[2].nz, -1.0f);
      EXPECT_EQ(am.Indices, (std::vector<int32_t>{0, 1, 2, 0, 3, 2}));
    }
    Model3_FreeAll();
  }
}

TEST_F(MeshBuild, IndexWidthFollowsTheFaceOrIndexCount) {
  struct Case {
    int mode;
    int faces;
    int corners;
    D3DFORMAT format;
  };
  // In mode 3 the width changes between 10000 and 10001 quads. In mode 4 it changes between 21845
  // and 21846 triangles, that is between 65535 and 65538 indices at three per triangle.
  for (Case c : {Case{3, 10000, 4, D3DFMT_INDEX16}, Case{3, 10001, 4, D3DFMT_INDEX32},
                 Case{4, 21845, 3, D3DFMT_INDEX16}, Case{4, 21846, 3, D3DFMT_INDEX32}}) {
    SCOPED_TRACE(testing::Message() << "mode " << c.mode << ", " << c.faces << " faces");
    int id;
    MODEL3_DATA* m = Scene::ModelNew(&id);
    for (int f = 0; f < c.faces; ++f) FaceAdd(m, c.corners);
    Scene::Ready(m, id, c.mode);
    const MESH_BUFFER& b = Model3_StateGet(id)->MeshBuffers[0];
    ASSERT_NE(b.IndexBuffer, nullptr);
    D3DINDEXBUFFER_DESC desc{};
    b.IndexBuffer->GetDesc(&desc);
    EXPECT_EQ(desc.Format, c.format);
    // Each face of c corners fans into c − 2 triangles of three indices, e.g. 10000 quads give
    // 10000 × 3 × 2 = 60000.
    EXPECT_EQ(b.Count, c.faces * 3 * (c.corners - 2));
    Model3_FreeAll();
  }
}

TEST_F(MeshBuild, EveryMaterialOfModeNineNumbersItsVerticesFromZero) {
  int id;
  MODEL3_DATA* m = Scene::ModelNew(&id);
  // The second face names material 1, so the model needs two materials.
  m->Materials.resize(2);
  FaceAdd(m, 3, 0);
  FaceAdd(m, 4, 1);
  Scene::Ready(m, id, 9);
  const ARRAY_MESH* mesh = Mesh_ArraysGet(id);
  ASSERT_NE(mesh, nullptr);
  ASSERT_EQ(mesh->Materials.size(), 2u);
  EXPECT_EQ(mesh->Materials[0].Indices, (std::vector<int32_t>{0, 1, 2}));
  // The quad's indices start again at 0 rather than at 3, after the triangle of material 0.
  EXPECT_EQ(mesh->Materials[1].Indices, (std::vector<int32_t>{0, 1, 2, 0, 2, 3}));
  EXPECT_EQ(mesh->Materials[1].VertexCount, 4);
}

TEST_F(MeshBuild, TooManyMaterialsForTheTablesFallBackToModeZero) {
  for (int mode : {1, 3, 9}) {
    SCOPED_TRACE(mode);
    int id;
    MODEL3_DATA* m = Scene::ModelNew(&id);
    // One more material than the tables hold, with the only face naming the last one.
    m->Materials.resize(MESH_MATERIAL_MAX + 1);
    FaceAdd(m, 3, MESH_MATERIAL_MAX);
    Scene::Ready(m, id, mode);
    // In modes 1, 3 and 9 alike, the model is left in mode 0 and no per-mode table is registered
    // for its id.
    EXPECT_EQ(m->DrawMode, 0);
    EXPECT_EQ(Mesh_SystemGet(id), nullptr);
    EXPECT_EQ(Mesh_IndexedGet(id), nullptr);
    EXPECT_EQ(Mesh_ArraysGet(id), nullptr);
    Model3_FreeAll();
  }
}

// A quad whose texture coordinates read texels of a 2 x 2 displacement texture.
class Displace : public MeshBuild {
 protected:
  MODEL3_DATA* Build(int* id, const std::vector<FLOAT2>& uvs, int textureNo) {
    MODEL3_DATA* m = Quad(0, id);
    // Level 0 keeps the copy at the quad's own four corners, so the corners checked below map
    // straight to the uvs passed in.
    m->SubdivLevel = 0;
    m->Uvs = uvs;
    m->Materials[0].DisplaceTexture = static_cast<int16_t>(textureNo);
    m->Materials[0].DisplaceScale = 1000.0f;  // one unit per step of blue
    MODEL3_STATE* s = Model3_StateGet(*id);
    // Slot 1 holds the displacement texture. Slot 0 stays null, which is why texture number 0
    // fails below.
    s->Textures.resize(2, nullptr);
    EXPECT_EQ(D3DDevice->CreateTexture(2, 2, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &s->Textures[1], nullptr), D3D_OK);
    D3DLOCKED_RECT r{};
    // Rows are stepped by r.Pitch, since the locked row stride can exceed 2 × 4 bytes. In
    // A8R8G8B8, the low byte of each 32-bit texel is blue.
    s->Textures[1]->LockRect(0, &r, nullptr, 0);
    // Blue 10, 20 on the top row, 30, 40 on the bottom row.
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 2; ++x)
        reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(r.pBits) + y * r.Pitch)[x] = 0xFF000000u |
                                                                                       (10 + 20 * y + 10 * x);
    s->Textures[1]->UnlockRect(0);
    // Setting mode 8 and then updating the buffers builds the displaced copy. If the texture
    // cannot be found, the build leaves the model in mode 0.
    Model3_DrawModeSet(m, 8);
    Model3_BufferUpdate(m, *id);
    return m;
  }
};

TEST_F(Displace, TexelsPushTheCopyAlongTheFaceNormalAndUvsWrap) {
  int id;
  // Corner 0's u of −0.25 lies outside 0..1 and must wrap.
  MODEL3_DATA* m = Build(&id, {FLOAT2{-0.25f, 0}, FLOAT2{1, 0}, FLOAT2{1, 1}, FLOAT2{0, 1}}, 1);
  ASSERT_EQ(m->DrawMode, 8);
  // The displaced copy is a model of its own, reached through the id that Model3_MeshDisplaceId
  // gives for the source.
  const MODEL3_DATA* copy = Model3_Get(Model3_MeshDisplaceId(id));
  ASSERT_NE(copy, nullptr);
  ASSERT_NE(copy, m);
  EXPECT_FLOAT_EQ(copy->Uvs[0][0], 0.75f);
  // Corner 0, uv (0.75, 0): column int(2 x 0.75) - 1 = 0, row 0: blue 10, pushed along (0, 0, -1).
  // Corner 2, uv (1, 1): row 2 lies past the texture and is clamped to the last row, column 1.
  float z[4];
  // Each corner's depth is read through its position index in the copy's first face.
  for (int k = 0; k < 4; ++k) z[k] = copy->Positions[copy->Faces[0].Corner[k][KZ_Lib::CORNER_POSITION]][2];
  // Blue 10 at a displace scale of 1000 is 10 units, pushed along (0, 0, −1) from z = 0.
  EXPECT_FLOAT_EQ(z[0], -10.0f);
  // Row clamped to 1 at column 1 reads blue 40, which gives −40.
  EXPECT_FLOAT_EQ(z[2], -40.0f);
  EXPECT_EQ(copy->Materials[0].Shading, 4);
}

TEST_F(Displace, AMissingOrOutOfRangeTextureFailsTheBuild) {
  // 0 is the null slot, 2 lies one past the two slots, and −1 and 300 are outside them altogether.
  for (int number : {0, 2, -1, 300}) {
    SCOPED_TRACE(number);
    int id;
    MODEL3_DATA* m = Build(&id, {FLOAT2{0, 0}, FLOAT2{1, 0}, FLOAT2{1, 1}, FLOAT2{0, 1}}, number);
    EXPECT_EQ(m->DrawMode, 0);
    EXPECT_TRUE(Logged("Displacement用Tex == NULL"));
    Model3_FreeAll();
  }
}

TEST_F(MeshBuild, TheModeOneRefreshTakesEachCornersOwnEntriesOrTheSkin) {
  int id;
  MODEL3_DATA* m = Scene::ModelNew(&id);
  // One triangle over positions 0..2 whose normals and uvs are entries 5..3 of longer lists.
  m->Positions = {FLOAT3{0, 0, 0}, FLOAT3{1, 0, 0}, FLOAT3{0, 1, 0}};
  m->SkinWeights.assign(3, SKIN_WEIGHT{});
  m->SkinnedPositions = {FLOAT3{5, 0, 0}, FLOAT3{6, 0, 0}, FLOAT3{7, 0, 0}};
  m->AveragedNormals = {FLOAT3{0, 1, 0}, FLOAT3{0, 1, 0}, FLOAT3{0, 1, 0}};
  for (int i = 0; i < 6; ++i) {
    m->Normals.push_back(FLOAT3{static_cast<float>(i), 0, 0});
    m->Uvs.push_back(FLOAT2{0, static_cast<float>(i)});
  }
  m->PositionCount = 3, m->NormalCount = 6, m->UvCount = 6;
  MODEL3_FACE face;
  face.CornerCount = 3;
  for (int k = 0; k < 3; ++k) {
    face.Corner[k][KZ_Lib::CORNER_POSITION] = k;
    face.Corner[k][KZ_Lib::CORNER_NORMAL] = 5 - k;
    face.Corner[k][KZ_Lib::CORNER_UV] = 5 - k;
  }
  m->Faces = {face};
  m->FaceCount = 1;
  Scene::Ready(m, id, 1);
  // Every uv here has u = 0, so with scrolling on, the refresh gives u = 0 + 0.5 = 0.5.
  m->Materials[0].UvScroll = 1;
  m->Materials[0].ScrollOffset[0] = 0.5;
  // Normals are taken from each corner's own normal index, 5 − k, not from its position index k.
  ASSERT_TRUE(Model3_MeshSystemNormals(id));
  ASSERT_TRUE(Model3_MeshSystemUVs(id));
  // v refers to the table's own vector, so the checks after the second round of refreshes read
  // what those refreshes wrote.
  const std::vector<SYSTEM_VERTEX>& v = Mesh_SystemGet(id)->Materials[0];
  ASSERT_EQ(v.size(), 3u);
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(v[k].Vertex.nx, 5.0f - k);
    EXPECT_EQ(v[k].Vertex.u, 0.5f);
    EXPECT_EQ(v[k].Vertex.v, 5.0f - k);
  }
  // With Animated set, positions come from SkinnedPositions and normals from AveragedNormals,
  // indexed by position: corner k gets x = 5 + k and ny = 1.
  m->Animated = 1;
  ASSERT_TRUE(Model3_MeshSystemPositions(id));
  ASSERT_TRUE(Model3_MeshSystemNormals(id));
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(v[k].Vertex.x, 5.0f + k);
    EXPECT_EQ(v[k].Vertex.ny, 1.0f);
  }
}

TEST_F(MeshBuild, RefreshesWithoutTheirDataReportFailure) {
  int id;
  // A mode-0 quad builds none of the per-mode tables, so every refresh has nothing to update and
  // reports false. So does an id of 4000 that names no model.
  Quad(0, &id);
  EXPECT_FALSE(Model3_MeshSystemPositions(id));
  EXPECT_FALSE(Model3_MeshIndexedPositions(id));
  EXPECT_FALSE(Model3_MeshArraysPositions(id));
  EXPECT_FALSE(Model3_MeshIndexedPositions(4000));
}

}  // namespace
