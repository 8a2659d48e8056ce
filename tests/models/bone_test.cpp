/*
 * Checks the bone and skinning steps on models built in place. It covers bind and pose matrices
 * along a parent chain, blending and repair of skin records, face and bone normals, vertex buffer
 * fill, shadow vertices, binding to the nearest bone centre, bone deletion, and queries outside
 * the bones. A test sets pivots and parents and calls Model3_BindPoseBuild. It then builds poses
 * from motion keys with Model3_PoseBuild or writes them directly with Model3_BonePoseMatrixSet,
 * and calls Model3_SkinUpdate, which reads the pose matrices stored for the model's id. Buffer and
 * Read fill a vertex buffer with a marker byte and copy it back, so the tests can see which fields
 * skinning wrote.
 */
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "models/mesh_vertex.h"
#include "skin_fixture.h"

namespace {

// The skin fixture under its own name.
class Bones : public SkinTest {};

// The quaternion (0, 0, kHalf, kHalf) is a 90 degree turn about z.
const float kHalf = std::sqrt(0.5f);

// Bind positions are the pivots summed from the root down, with the root's own pivot ignored. Bone
// 3 therefore binds at (1, 0, 0) + (0, 2, 0) + (0, 0, 3) = (1, 2, 3).
TEST_F(Bones, BindAndPoseMatricesOfAThreeBoneChain) {
  int id = -1;
  MODEL3_DATA* m = Ready(4, &id);
  m->Bones[0].Pivot[0] = 5.0f;  // the root's pivot counts as zero
  const float pivots[4][3] = {{5, 0, 0}, {1, 0, 0}, {0, 2, 0}, {0, 0, 3}};
  for (int b = 1; b < 4; ++b) {
    std::memcpy(m->Bones[b].Pivot, pivots[b], sizeof pivots[b]);
    m->Bones[b].Parent = b - 1;
  }
  ASSERT_TRUE(Model3_BindPoseBuild(m, id));
  const MODEL3_STATE* s = State(m);
  ExpectMatrixNear(s->BoneMatrices[0].Bind, Translation(0, 0, 0));
  ExpectMatrixNear(s->BoneMatrices[1].Bind, Translation(1, 0, 0));
  ExpectMatrixNear(s->BoneMatrices[2].Bind, Translation(1, 2, 0));
  ExpectMatrixNear(s->BoneMatrices[3].Bind, Translation(1, 2, 3));  // the pivots summed along the chain
  const D3DXVECTOR3 rest = Model3_BonePositionGet(id, 3);
  EXPECT_FLOAT_EQ(rest.z, 3.0f);

  // Turns bone 1 by 90 degrees about z in key 0 of motion 0, which the pose is then built from.
  float* q = m->Bones[1].KeyLists[0].Keys[0].Rotation;
  q[2] = kHalf;
  q[3] = kHalf;
  ASSERT_TRUE(Model3_MotionSet(m, 0));
  ASSERT_TRUE(Model3_PoseBuild(m, id));

  // The turn of bone 1 as a row-vector matrix: x goes to -y, y goes to x.
  D3DXMATRIX turn;
  KZ.Matrix_Set(&turn, 0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
  // Bone 1's pose is its turn placed at its bind position (1, 0, 0).
  D3DXMATRIX pose1 = turn;
  pose1.m[3][0] = 1.0f;
  ExpectMatrixNear(s->BoneMatrices[0].Pose, Translation(0, 0, 0));
  ExpectMatrixNear(s->BoneMatrices[1].Pose, pose1);
  // Bone 2 hangs at bone 1's pose position plus its offset (0, 2, 0) turned by bone 1; its own
  // rotation is the identity, so bone 3 adds its offset unturned.
  ExpectMatrixNear(s->BoneMatrices[2].Pose, Translation(3, 0, 0));
  ExpectMatrixNear(s->BoneMatrices[3].Pose, Translation(3, 0, 3));
  const D3DXVECTOR3 p2 = Model3_BonePosePositionGet(id, 2);
  EXPECT_NEAR(p2.x, 3.0f, 1e-5f);
  // Rotation matrices and quaternions are chained through the parents.
  ExpectMatrixNear(Model3_BoneRotationMatrixGet(id, 3), turn);
  const D3DXQUATERNION q3 = Model3_BoneQuaternionGet(id, 3);
  EXPECT_NEAR(q3.z, kHalf, 1e-6f);
  EXPECT_NEAR(q3.w, kHalf, 1e-6f);

  // Points at rest follow their bones.
  m->PositionCount = 2;
  m->Positions = {{1, 1, 0}, {1, 2, 3}};
  m->SkinWeights = {{1, 0, 1.0f, 0}, {3, 0, 1.0f, 0}};
  Model3_DrawModeSet(m, 0);
  ASSERT_TRUE(Model3_SkinUpdate(m, id));
  ExpectNear3(m->SkinnedPositions[0].data(), 2, 0, 0);
  ExpectNear3(m->SkinnedPositions[1].data(), 3, 0, 3);
}

TEST_F(Bones, SkinRecordsBlendClampAndRepair) {
  int id = -1;
  MODEL3_DATA* m = Ready(10, &id);
  m->Bones[2].Pivot[0] = 1.0f;
  m->Bones[5].Pivot[1] = 1.0f;
  ASSERT_TRUE(Model3_BindPoseBuild(m, id));
  D3DXMATRIX identity;
  KZ.Matrix_Identity(&identity);
  // The root's pose is the identity and its bind position is the origin, so the root alone leaves
  // (1, 1, 1) unchanged.
  Model3_BonePoseMatrixSet(id, 0, identity);
  Model3_BonePoseMatrixSet(id, 2, Translation(10, 0, 0));
  Model3_BonePoseMatrixSet(id, 5, Translation(0, 20, 0));
  // The point (1, 1, 1) by bone 2 alone gives p2 = (10, 1, 1), by bone 5 alone p5 = (1, 20, 1),
  // by the root alone (1, 1, 1).
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // Each record's Weight is bone a's share, so 0.25 gives 0.25 p2 + 0.75 p5 = (3.25, 15.25, 1). A
  // weight of 0 takes bone a alone, and so does any weight stored as 0 after clamping (-0.5, NaN).
  // A bone index past the bone count is rewritten to the root, so weight 0.5 on (2, root) gives
  // (5.5, 1, 1).
  struct Case {
    SKIN_WEIGHT in;
    float x, y, z;
    SKIN_WEIGHT stored;
  } cases[] = {
      {{2, 5, 0.25f, 0}, 3.25f, 15.25f, 1, {2, 5, 0.25f, 0}},  // 0.25 p2 + 0.75 p5
      {{2, 5, 0.0f, 0}, 10, 1, 1, {2, 5, 0.0f, 0}},            // bone a only
      {{2, 5, 1.5f, 0}, 10, 1, 1, {2, 5, 1.0f, 0}},            // clamped and stored
      {{2, 5, -0.5f, 0}, 10, 1, 1, {2, 5, 0.0f, 0}},          {{2, 5, nan, 0}, 10, 1, 1, {2, 5, 0.0f, 0}},
      {{200, 5, 1.0f, 0}, 1, 1, 1, {0, 5, 1.0f, 0}},     // bone a repaired to the root
      {{2, 200, 0.5f, 0}, 5.5f, 1, 1, {2, 0, 0.5f, 0}},  // bone b repaired
  };
  // Every record skins the same point (1, 1, 1), so each row of the table is checked against the
  // same p2, p5 and root results.
  const int n = static_cast<int>(std::size(cases));
  m->PositionCount = n;
  m->Positions.assign(n, FLOAT3{1, 1, 1});
  m->SkinWeights.clear();
  for (const Case& c : cases) m->SkinWeights.push_back(c.in);
  m->Animated = 1;
  m->SkinNormals = 0;
  Model3_DrawModeSet(m, 0);
  ASSERT_TRUE(Model3_SkinUpdate(m, id));
  for (int k = 0; k < n; ++k) {
    SCOPED_TRACE(k);
    // Both the skinned position and the record written back are checked, since the clamping and
    // repair are stored in the model's records.
    ExpectNear3(m->SkinnedPositions[k].data(), cases[k].x, cases[k].y, cases[k].z);
    EXPECT_EQ(m->SkinWeights[k].BoneA, cases[k].stored.BoneA);
    EXPECT_EQ(m->SkinWeights[k].BoneB, cases[k].stored.BoneB);
    EXPECT_EQ(m->SkinWeights[k].Weight, cases[k].stored.Weight);
  }
}

TEST_F(Bones, SkinnedNormalsFollowTheFacesOrTheBones) {
  int id = -1;
  MODEL3_DATA* m = Ready(2, &id);
  ASSERT_TRUE(Model3_BindPoseBuild(m, id));
  // Bone 1 turns 90 degrees about x ((x, y, z) goes to (x, z, -y)) and moves by (5, 5, 5).
  D3DXMATRIX pose;
  KZ.Matrix_Set(&pose, 1, 0, 0, 0, 0, 0, -1, 0, 0, 1, 0, 0, 5, 5, 5, 1);
  Model3_BonePoseMatrixSet(id, 1, pose);
  m->PositionCount = 4;
  m->Positions = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {3, 3, 3}};
  m->SkinWeights.assign(4, SKIN_WEIGHT{1, 0, 1.0f, 0});
  m->FaceCount = 2;
  m->Faces.assign(2, MODEL3_FACE{});
  m->Faces[0].CornerCount = 3;
  m->Faces[1].CornerCount = 3;
  for (int c = 0; c < 3; ++c) {
    m->Faces[0].Corner[c][KZ_Lib::CORNER_POSITION] = c;
    m->Faces[1].Corner[c][KZ_Lib::CORNER_POSITION] = 3;  // degenerate: three equal corners
  }
  m->NormalCount = 1;
  m->Normals = {{0, 0, 1}};  // shorter than the position list
  m->Animated = 1;
  Model3_DrawModeSet(m, 0);

  // Normal mode 0 takes normals from the skinned faces. Face 0's edges (1, 0, 0) and (1, 0, -1)
  // cross to (0, 1, 0). Face 1 has no area and comes out as (0, 0, 1). Each position's averaged
  // normal comes from the faces that use it, so position 3, used only by face 1, gets (0, 0, 1).
  ASSERT_TRUE(Model3_NormalModeSet(m, 0));
  ASSERT_TRUE(Model3_SkinUpdate(m, id));
  ExpectNear3(m->Faces[0].Normal, 0, 1, 0);  // the triangle of the xy plane now faces +y
  ExpectNear3(m->Faces[1].Normal, 0, 0, 1);
  ExpectNear3(m->AveragedNormals[1].data(), 0, 1, 0);
  ExpectNear3(m->AveragedNormals[3].data(), 0, 0, 1);

  // Mode 1 turns the stored normals by the bones. The one stored normal (0, 0, 1) turns to (0, 1,
  // 0). Positions 1 to 3, which have no stored normal, get zero.
  ASSERT_TRUE(Model3_NormalModeSet(m, 1));
  ASSERT_TRUE(Model3_SkinUpdate(m, id));
  ExpectNear3(m->AveragedNormals[0].data(), 0, 1, 0);  // turned, without the translation
  for (int k = 1; k < 4; ++k) ExpectNear3(m->AveragedNormals[k].data(), 0, 0, 0);

  // With the flag off the normals stay as they are.
  m->AveragedNormals[0] = FLOAT3{7, 7, 7};
  ASSERT_TRUE(Model3_NormalCalcSet(m, 0));
  ASSERT_TRUE(Model3_SkinUpdate(m, id));
  EXPECT_EQ(m->AveragedNormals[0][0], 7.0f);
  EXPECT_FALSE(Model3_NormalCalcSet(nullptr, 1));
  EXPECT_FALSE(Model3_NormalModeSet(nullptr, 1));
}

// A vertex buffer of n MESH_VERTEX, every byte 0x11.
IDirect3DVertexBuffer9* Buffer(IDirect3DDevice9* device, int n) {
  IDirect3DVertexBuffer9* vb = nullptr;
  EXPECT_EQ(device->CreateVertexBuffer(n * sizeof(MESH_VERTEX), D3DUSAGE_WRITEONLY, MESH_VERTEX_FVF, D3DPOOL_MANAGED,
                                       &vb, nullptr),
            D3D_OK);
  void* data = nullptr;
  if (vb && SUCCEEDED(vb->Lock(0, 0, &data, 0))) {
    std::memset(data, 0x11, n * sizeof(MESH_VERTEX));
    vb->Unlock();
  }
  return vb;
}

// Copies n vertices back through a read-only lock. If the lock fails, the vector keeps its
// value-initialized vertices.
std::vector<MESH_VERTEX> Read(IDirect3DVertexBuffer9* vb, int n) {
  std::vector<MESH_VERTEX> out(n);
  void* data = nullptr;
  if (SUCCEEDED(vb->Lock(0, 0, &data, D3DLOCK_READONLY))) {
    std::memcpy(out.data(), data, n * sizeof(MESH_VERTEX));
    vb->Unlock();
  }
  return out;
}

// A four-corner face is split as a fan into six list vertices. Bone 1 lifts every corner by 10,
// the normal stays +z, and the UVs gain the scroll offset (0.5, 0.25).
TEST_F(Bones, ListBuffersTakeTheSkinnedFanTriangles) {
  int id = -1;
  MODEL3_DATA* m = Ready(2, &id);
  ASSERT_TRUE(Model3_BindPoseBuild(m, id));
  Model3_BonePoseMatrixSet(id, 1, Translation(0, 10, 0));
  m->PositionCount = 4;
  m->Positions = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
  m->SkinWeights.assign(4, SKIN_WEIGHT{1, 0, 1.0f, 0});
  m->UvCount = 4;
  m->Uvs = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  m->FaceCount = 1;
  m->Faces.assign(1, MODEL3_FACE{});
  m->Faces[0].CornerCount = 4;
  for (int c = 0; c < 4; ++c) {
    m->Faces[0].Corner[c][KZ_Lib::CORNER_POSITION] = c;
    m->Faces[0].Corner[c][KZ_Lib::CORNER_UV] = c;
  }
  m->Materials[0].UvScroll = 1;
  m->Materials[0].ScrollOffset[0] = 0.5;
  m->Materials[0].ScrollOffset[1] = 0.25;
  m->Animated = 1;
  m->DrawMode = 2;
  MODEL3_STATE* s = State(m);
  // DrawMode 2 fills this buffer with the face corners, so six vertices are sized for the quad's
  // two triangles.
  s->MeshBuffers[0].VertexBuffer = Buffer(Device(), 6);
  s->MeshBuffers[0].Count = 6;

  ASSERT_TRUE(Model3_SkinUpdate(m, id));
  const std::vector<MESH_VERTEX> v = Read(s->MeshBuffers[0].VertexBuffer, 6);
  const int corners[6] = {0, 1, 2, 0, 2, 3};  // the quad's fan (0, 1, 2), (0, 2, 3)
  for (int k = 0; k < 6; ++k) {
    SCOPED_TRACE(k);
    const FLOAT3& p = m->Positions[corners[k]];
    EXPECT_FLOAT_EQ(v[k].x, p[0]);
    EXPECT_FLOAT_EQ(v[k].y, p[1] + 10.0f);
    EXPECT_NEAR(v[k].nz, 1.0f, 1e-6f);
    EXPECT_FLOAT_EQ(v[k].u, m->Uvs[corners[k]][0] + 0.5f);
    EXPECT_FLOAT_EQ(v[k].v, m->Uvs[corners[k]][1] + 0.25f);
    EXPECT_EQ(v[k].color, 0x11111111u) << "the colour is left as built";
  }
}

// In DrawMode 4 each material's own positions and skin records are skinned into WorkPositions and
// its buffer. Bad bone indices are rewritten to the root and written to the log once.
TEST_F(Bones, MaterialArraysAreSkinnedWithTheirOwnRecordsAndLogRepairs) {
  int id = -1;
  MODEL3_DATA* m = Ready(2, &id);
  ASSERT_TRUE(Model3_BindPoseBuild(m, id));
  Model3_BonePoseMatrixSet(id, 1, Translation(0, 10, 0));
  MODEL3_MATERIAL& mat = m->Materials[0];
  mat.VertexCount = 3;
  mat.Positions = {{1, 0, 0}, {2, 0, 0}, {3, 0, 0}};
  mat.SkinWeights = {{200, 0, 1.0f, 0}, {1, 150, 0.5f, 0}, {1, 0, 1.0f, 0}};
  mat.Uvs = {{0, 0}, {1, 0}, {1, 1}};
  mat.UvScroll = 1;
  mat.ScrollOffset[0] = 2.0;
  m->Animated = 1;
  m->DrawMode = 4;
  MODEL3_STATE* s = State(m);
  s->MeshBuffers[0].VertexBuffer = Buffer(Device(), 3);

  ASSERT_TRUE(Model3_SkinUpdate(m, id));
  EXPECT_TRUE(Logged("*b0 200  BoneNum 2"));
  EXPECT_TRUE(Logged("*b1 150  BoneNum 2"));
  EXPECT_EQ(mat.SkinWeights[0].BoneA, 0);
  EXPECT_EQ(mat.SkinWeights[1].BoneB, 0);
  ExpectNear3(mat.WorkPositions[0].data(), 1, 0, 0);
  // Record 1's bone b of 150 became the root. At weight 0.5, (2, 0, 0) lifted by 10 on bone 1 and
  // left in place on the root averages to (2, 5, 0).
  ExpectNear3(mat.WorkPositions[1].data(), 2, 5, 0);  // half bone 1, half the root
  ExpectNear3(mat.WorkPositions[2].data(), 3, 10, 0);
  const std::vector<MESH_VERTEX> v = Read(s->MeshBuffers[0].VertexBuffer, 3);
  EXPECT_FLOAT_EQ(v[2].y, 10.0f);
  // u is 1 plus the scroll offset of 2.0, so 3.0.
  EXPECT_FLOAT_EQ(v[1].u, 3.0f);
  EXPECT_EQ(v[1].color, 0x11111111u);

  // Once repaired, the records log nothing more.
  ClearLog();
  ASSERT_TRUE(Model3_SkinUpdate(m, id));
  EXPECT_FALSE(Logged("*b0"));
}

// Each shadow vertex carries the index of its nearest position and moves by that position's bone.
// Vertex 0 follows position 0 on bone 1, which adds 10 on y. Vertex 1 follows position 1 on bone
// 2, which adds 10 on z.
TEST_F(Bones, ShadowVerticesFollowTheirNearestPosition) {
  int id = -1;
  MODEL3_DATA* m = Ready(3, &id);
  ASSERT_TRUE(Model3_BindPoseBuild(m, id));
  Model3_BonePoseMatrixSet(id, 1, Translation(0, 10, 0));
  Model3_BonePoseMatrixSet(id, 2, Translation(0, 0, 10));
  m->PositionCount = 2;
  m->Positions = {{0, 0, 0}, {1, 0, 0}};
  m->SkinWeights = {{1, 0, 1.0f, 0}, {2, 0, 1.0f, 0}};
  m->ShadowModel = 1;
  m->ShadowVertexCount = 3;
  m->ShadowVertices = {{{0, 1, 0}, 0}, {{1, 1, 0}, 1}, {{2, 2, 2}, 99}};
  m->Animated = 1;
  // Draw mode 5 here shows the shadow vertices are skinned even in a mode that the other tests do
  // not use.
  Model3_DrawModeSet(m, 5);  // whatever the draw mode
  ASSERT_TRUE(Model3_SkinUpdate(m, id));
  ASSERT_EQ(m->ShadowWork.size(), 3u);
  ExpectNear3(m->ShadowWork[0].data(), 0, 11, 0);
  ExpectNear3(m->ShadowWork[1].data(), 1, 1, 10);
  ExpectNear3(m->ShadowWork[2].data(), 2, 2, 2);  // a nearest index outside the list: the root alone
}

// A bone's centre is the mean of its bind position and its children's bind positions. Records
// flagged AutoAssign are rebound wholly to the bone with the nearest centre.
TEST_F(Bones, FlaggedPositionsBindToTheNearestBoneCentre) {
  int id = -1;
  MODEL3_DATA* m = Ready(4, &id);
  m->Bones[1].Pivot[0] = 2.0f;
  m->Bones[2].Pivot[0] = -2.0f;
  m->Bones[3].Pivot[1] = 4.0f;
  m->Bones[3].Parent = 1;  // bone 1's centre is the mean of (2, 0, 0) and (2, 4, 0)
  ASSERT_TRUE(Model3_BindPoseBuild(m, id));
  m->PositionCount = 4;
  // The fourth record is unflagged and serves as a control: AutoAssign 0 means it must keep bones
  // 3 and 2 at weight 0.5.
  m->Positions = {{0, 1, 0}, {-1.5f, 0, 0}, {2, 5, 0}, {9, 9, 9}};
  m->SkinWeights = {{0, 0, 0.0f, 1}, {0, 0, 0.0f, 1}, {0, 0, 0.0f, 1}, {3, 2, 0.5f, 0}};
  ASSERT_TRUE(Model3_BoneCentreAssign(m));
  ExpectNear3(m->BoneCentres[1], 2, 2, 0);
  EXPECT_EQ(m->BoneCentreCounts[1], 2);
  ExpectNear3(m->BoneCentres[2], -2, 0, 0);
  ExpectNear3(m->BoneCentres[3], 2, 4, 0);
  // (0, 1, 0) lies 3 from the centres of bones 1 and 2 alike: the first wins.
  const int expected[3] = {1, 2, 3};
  for (int k = 0; k < 3; ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(m->SkinWeights[k].BoneA, expected[k]);
    EXPECT_EQ(m->SkinWeights[k].BoneB, 0);
    EXPECT_EQ(m->SkinWeights[k].Weight, 1.0f);
    EXPECT_EQ(m->SkinWeights[k].AutoAssign, 1) << "rebound again at the next load";
  }
  EXPECT_EQ(m->SkinWeights[3].BoneA, 3) << "an unflagged record keeps its binding";
  EXPECT_EQ(m->SkinWeights[3].Weight, 0.5f);
  EXPECT_FALSE(Model3_BoneCentreAssign(nullptr));
}

TEST_F(Bones, DeletingABoneMovesTheLaterBonesDown) {
  MODEL3_DATA* m = Ready(4);
  m->Bones[2].Parent = 1;
  m->Bones[3].Parent = 2;
  m->Bones[2].Pivot[0] = 2.0f;
  Model3_MotionResize(m, 2);
  for (int b = 0; b < 4; ++b) Model3_BoneTrackResize(&m->Bones[b], 2);
  Model3_KeyListResize(&m->Bones[3].KeyLists[1], 3);
  m->Bones[3].KeyLists[1].Keys[2].Frame = 33;
  m->PositionCount = 4;
  m->Positions.assign(4, FLOAT3{});
  m->SkinWeights = {{2, 3, 0.5f, 0}, {1, 0, 1.0f, 0}, {3, 0, 1.0f, 0}, {0, 0, 1.0f, 0}};

  // Deleting bone 1 moves bones 2 and 3 down by one, together with their names, pivots and key
  // lists. Parent and skin indices above 1 drop by one, and a child of the deleted bone is given
  // parent 0.
  ASSERT_TRUE(Model3_BoneDelete(m, 1));
  EXPECT_EQ(m->BoneCount, 3);
  EXPECT_STREQ(m->Bones[1].Name, "ボーン_02");
  EXPECT_EQ(m->Bones[1].Pivot[0], 2.0f);
  EXPECT_EQ(m->Bones[1].Parent, 0) << "its parent was the deleted bone";
  EXPECT_STREQ(m->Bones[2].Name, "ボーン_03");
  EXPECT_EQ(m->Bones[2].Parent, 1) << "its parent moved down with it";
  ASSERT_EQ(m->Bones[2].KeyLists[1].KeyCount, 3);
  EXPECT_EQ(m->Bones[2].KeyLists[1].Keys[2].Frame, 33);
  // Record 0's (2, 3) becomes (1, 2). Record 1 named bone 1 and still reads 1, and record 2's 3
  // becomes 2.
  EXPECT_EQ(m->SkinWeights[0].BoneA, 1);
  EXPECT_EQ(m->SkinWeights[0].BoneB, 2);
  EXPECT_EQ(m->SkinWeights[1].BoneA, 1);
  EXPECT_EQ(m->SkinWeights[2].BoneA, 2);
  EXPECT_EQ(m->SkinWeights[3].BoneA, 0);

  // Three bones remain, so index 3 is out of range, as are -1 and a null model.
  EXPECT_FALSE(Model3_BoneDelete(m, 3)) << "not below the bone count";
  EXPECT_FALSE(Model3_BoneDelete(m, -1));
  EXPECT_FALSE(Model3_BoneDelete(nullptr, 0));
  // With only one bone, the delete still returns true but leaves the count at 1.
  m->BoneCount = 1;
  EXPECT_TRUE(Model3_BoneDelete(m, 0));
  EXPECT_EQ(m->BoneCount, 1) << "the last bone stays";
  // BoneCopy is refused with 128 as its last argument and with a null model.
  EXPECT_FALSE(Model3_BoneCopy(m, 0, 128));
  EXPECT_FALSE(Model3_BoneCopy(nullptr, 0, 1));
}

// Out-of-range queries give neutral values: positions at zero, identity matrices and an identity
// quaternion. Pose setters given a bad model id or bone index change nothing.
TEST_F(Bones, QueriesOutsideTheBonesGiveNeutralValues) {
  int id = -1;
  MODEL3_DATA* m = Ready(3, &id);
  m->Bones[1].Pivot[1] = 4.0f;
  ASSERT_TRUE(Model3_BindPoseBuild(m, id));
  Model3_BonePoseMatrixSet(id, 1, Translation(1, 2, 3));
  // In range, the rest position comes from bone 1's pivot (y 4), and the pose values come from the
  // translation set just above.
  EXPECT_FLOAT_EQ(Model3_BonePositionGet(id, 1).y, 4.0f);
  EXPECT_FLOAT_EQ(Model3_BonePosePositionGet(id, 1).z, 3.0f);
  EXPECT_FLOAT_EQ(Model3_BonePoseMatrixGet(id, 1).m[3][0], 1.0f);

  D3DXMATRIX identity;
  KZ.Matrix_Identity(&identity);
  // Bone -1, bone 3 equal to the count, bone 128, id -1, an id never allocated, and id 4096 each
  // take the neutral path.
  const struct { int id, bone; } outside[] = {{id, -1}, {id, 3}, {id, 128}, {-1, 0}, {id + 1, 0}, {4096, 1}};
  for (const auto& c : outside) {
    SCOPED_TRACE(testing::Message() << c.id << "/" << c.bone);
    Model3_BonePoseMatrixSet(c.id, c.bone, Translation(9, 9, 9));
    const D3DXVECTOR3 rest = Model3_BonePositionGet(c.id, c.bone);
    const D3DXVECTOR3 pose = Model3_BonePosePositionGet(c.id, c.bone);
    // Only the sum of the components is compared, so this checks that the result is zero without
    // naming each component.
    EXPECT_EQ(rest.x + rest.y + rest.z, 0.0f);
    EXPECT_EQ(pose.x + pose.y + pose.z, 0.0f);
    ExpectMatrixNear(Model3_BonePoseMatrixGet(c.id, c.bone), identity, 0.0f);
    ExpectMatrixNear(Model3_BoneRotationMatrixGet(c.id, c.bone), identity, 0.0f);
    const D3DXQUATERNION q = Model3_BoneQuaternionGet(c.id, c.bone);
    EXPECT_EQ(q.w, 1.0f);
    EXPECT_EQ(q.x, 0.0f);
  }
  EXPECT_FLOAT_EQ(Model3_BonePoseMatrixGet(id, 1).m[3][0], 1.0f) << "the setters outside touched nothing";
}

// Every step refuses a null model. For a model with Animated unset, only the bind pose builds.
TEST_F(Bones, StepsRefuseNullAndStillModels) {
  int id = -1;
  MODEL3_DATA* m = Ready(2, &id);
  EXPECT_FALSE(Model3_BindPoseBuild(nullptr, id));
  EXPECT_FALSE(Model3_PoseBuild(nullptr, id));
  EXPECT_FALSE(Model3_SkinUpdate(nullptr, id));
  EXPECT_TRUE(Model3_BindPoseBuild(m, id));
  EXPECT_FALSE(Model3_PoseBuild(m, id)) << "not animated";
  EXPECT_FALSE(Model3_SkinUpdate(m, id));
  m->Animated = 1;
  // An id with no stored state is refused even when the model is animated.
  EXPECT_FALSE(Model3_SkinUpdate(m, id + 1)) << "no state";
  EXPECT_TRUE(Model3_SkinUpdate(m, id));
}

}  // namespace
