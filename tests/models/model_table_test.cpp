/*
 * Checks the model slot table: allocation, release and collection, slot reuse with its state
 * object, the defaults of a new record, the capacity limit, full-capacity allocation, copies
 * between records, state resizing, the resize helpers and SLOT_TABLE itself. Model3_Release only
 * marks a slot. Model3_Collect frees marked records but keeps each slot's MODEL3_STATE, and the
 * next Model3_Alloc takes the freed slot back and resets that state. ModelTest's TearDown frees
 * every model, so each test's ids start at 0.
 */
#include <cstring>

#include "core/slot_table.h"
#include "models/model3_loop.h"
#include "support/model_fixture.h"

namespace {

class ModelTable : public ModelTest {};

TEST_F(ModelTable, CollectedMiddleSlotIsTakenNextWithItsStateResetNotRecreated) {
  ASSERT_EQ(Model3_Alloc(), 0);
  ASSERT_EQ(Model3_Alloc(), 1);
  ASSERT_EQ(Model3_Alloc(), 2);
  MODEL3_STATE* state = Model3_StateGet(1);
  ASSERT_NE(state, nullptr);
  // These state fields are set so that reusing the slot can be seen to reset them.
  state->Blend.Blending = 1;
  state->CapturePending = 1;
  state->CapturedPositions[3][1] = 7.0f;

  Model3_Release(1);
  // Collection frees the record but keeps the slot and its unsized state, so the count stays 3.
  Model3_Collect();
  EXPECT_EQ(Model3_Get(1), nullptr);
  EXPECT_EQ(Model3_StateGet(1), state) << "the state object stays for the slot's next model";
  EXPECT_EQ(state->Sized.load(), 0);
  EXPECT_EQ(Model3_Count(), 3);

  // The freed middle slot is taken, not a new slot 3.
  EXPECT_EQ(Model3_Alloc(), 1);
  EXPECT_EQ(Model3_StateGet(1), state);
  EXPECT_EQ(state->Blend.Blending, 0);
  EXPECT_EQ(state->CapturePending, 0);
  EXPECT_EQ(state->CapturedPositions[3][1], 0.0f);
  EXPECT_EQ(state->Sized.load(), 1);
  EXPECT_EQ(state->Ready.load(), 0);
  // The bone matrices follow the new record's BoneCount of 2.
  EXPECT_EQ(state->BoneMatrices.size(), 2u);
  EXPECT_EQ(Model3_Get(1)->ModelId, 1);
  EXPECT_EQ(Model3_Count(), 3);
}

TEST_F(ModelTable, SlotMarkedForReleaseIsNotReusedBeforeCollection) {
  const int a = Model3_Alloc();
  Model3_Release(a);
  // a is only marked, so it cannot be taken again before a collection.
  const int b = Model3_Alloc();
  EXPECT_NE(a, b);
  EXPECT_NE(Model3_Get(a), nullptr) << "the record stays valid until the next collection";
  Model3_Collect();
  EXPECT_EQ(Model3_Get(a), nullptr);
  EXPECT_NE(Model3_Get(b), nullptr);
}

TEST_F(ModelTable, GetOutsideTheTableGivesNull) {
  Model3_Alloc();
  EXPECT_EQ(Model3_Get(-1), nullptr);
  // Model3_Count() is one past the last valid id.
  EXPECT_EQ(Model3_Get(Model3_Count()), nullptr);
  EXPECT_FALSE(Model3_IsLoaded(-1));
  EXPECT_FALSE(Model3_IsReady(nullptr));
  // Slot 5 was never allocated, so the call gives 0.
  EXPECT_EQ(Model3_FillModeSet(5, 1), 0);
  EXPECT_FALSE(Model3_LightFlagSet(nullptr, 1));
}

TEST_F(ModelTable, NewModelDefaults) {
  const int id = Model3_Alloc();
  const MODEL3_DATA* m = Model3_Get(id);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->Version, 2020000);
  EXPECT_STREQ(m->File, "新規.KZP");
  EXPECT_EQ(std::string(m->Path), std::string(KZ.DataFolder) + "/新規.KZP");
  EXPECT_EQ(m->PositionCount + m->NormalCount + m->ColorCount + m->UvCount + m->FaceCount, 0);
  EXPECT_TRUE(m->Positions.empty()) << "lists are allocated by the loaders";
  EXPECT_EQ(m->InUse, 1);
  EXPECT_EQ(m->ModelId, id);
  EXPECT_EQ(m->Loaded.load(), 0);
  EXPECT_EQ(m->Visible, 1);
  EXPECT_EQ(m->ReleaseRequested.load(), 0);

  ASSERT_EQ(m->MaterialCount, 1);
  ASSERT_EQ(m->Materials.size(), 1u);
  const MODEL3_MATERIAL& mat = m->Materials[0];
  EXPECT_STREQ(mat.Name, "グループ");
  for (float c : mat.Color) EXPECT_EQ(c, 255.0f);
  EXPECT_EQ(mat.Shading, 4);
  EXPECT_EQ(mat.KzpValue1, 4);
  EXPECT_EQ(mat.SpecularColor[0], 64);
  EXPECT_EQ(mat.ShadowCaster, 1);
  EXPECT_EQ(mat.AlphaRef, 1);
  EXPECT_EQ(mat.ZWrite, 1);
  EXPECT_EQ(mat.UvMapParam[2], 1.0f);
  EXPECT_EQ(mat.DisplaceScale, 1.0f);
  EXPECT_EQ(mat.Reflectivity, 1.0f);

  EXPECT_EQ(m->TextureCount, 1);
  EXPECT_EQ(m->Textures.size(), 1u);
  EXPECT_EQ(m->Textures[0].Used, 0);
  EXPECT_EQ(m->TextureScale, 1.0f);
  EXPECT_EQ(m->BoneCount, 2);
  EXPECT_STREQ(m->Bones[0].Name, "親ボーン");
  EXPECT_STREQ(m->Bones[1].Name, "ボーン_01");
  // Bones past BoneCount are still named and keyed, up to index 127.
  EXPECT_STREQ(m->Bones[127].Name, "ボーン_127");
  for (int b : {0, 1, 127}) {
    ASSERT_EQ(m->Bones[b].KeyLists.size(), 1u);
    EXPECT_EQ(m->Bones[b].KeyLists[0].KeyCount, 1);
    EXPECT_EQ(m->Bones[b].KeyLists[0].Keys[0].Rotation[3], 1.0f);
    EXPECT_EQ(m->Bones[b].Parent, 0);
    EXPECT_EQ(m->Bones[b].Scale[2], 1.0f);
  }
  ASSERT_EQ(m->MotionCount, 1);
  EXPECT_STREQ(m->Motions[0].Name, "モーション名");
  EXPECT_EQ(m->Motions[0].FrameCount, 60);
  EXPECT_EQ(m->Motions[0].Loop, 1);
  EXPECT_EQ(m->Motions[0].Next, -1);
  EXPECT_EQ(m->SubdivLevel, 4);
  EXPECT_EQ(m->KzmValues[2], 1);
  EXPECT_EQ(m->ShadowSize, -0.01f);
  EXPECT_EQ(m->ShadowParams[0], 1.0f);
  EXPECT_EQ(m->ShadowParams[2], 1.0f);
  EXPECT_EQ(m->SkinNormals, 1);
  EXPECT_EQ(m->DrawMode, 3);
  EXPECT_EQ(m->BuffersDirty, 1);
  EXPECT_EQ(m->ColorMul[3], 255.0f);
  EXPECT_EQ(m->FillMode, 2);
  EXPECT_EQ(m->NameCount, 1);
  EXPECT_STREQ(m->NameList[0], "なし");
  EXPECT_EQ(m->LightFlag, 1);
  EXPECT_EQ(m->ColorSource, 0);
  EXPECT_EQ(m->KzpFloat, 1.0f);
  EXPECT_EQ(m->CollisionRadius, 3.5f);
  EXPECT_EQ(m->Billboard, 0);
}

TEST_F(ModelTable, AllocationBeyondTheTableFailsWithALogLine) {
  // Every slot taken by one shared record (and state), then taken back without freeing them.
  auto& models = SysState.Model3Table;
  auto& states = SysState.Model3StateTable;
  // One record and one state fill every remaining slot, so Model3_Alloc finds none free.
  MODEL3_DATA* shared = Model3_Create();
  MODEL3_STATE* sharedState = Model3_StateCreate(0);
  while (models.Count() < models.Capacity()) {
    states.Append(sharedState);
    models.Append(shared);
  }
  EXPECT_EQ(Model3_Alloc(), -1);
  EXPECT_TRUE(Logged("*** Error *** Model3_Alloc"));
  EXPECT_EQ(Model3_Count(), models.Capacity());
  // Every slot holds the same pointers, so the tables are emptied first. The one record and state
  // are then freed a single time, and the state object is deleted after it is destroyed.
  models.Clear();
  states.Clear();
  Model3_Free(shared);
  Model3_StateDestroy(sharedState);
  delete sharedState;
}

TEST_F(ModelTable, FullCapacityIsAParameterOfTheAllocation) {
  // With true, the lists are presized to VertexMax and PolygonMax while every count stays 0.
  const int full = Model3_Alloc(true);
  const int plain = Model3_Alloc();
  const MODEL3_DATA* m = Model3_Get(full);
  EXPECT_EQ(m->Positions.size(), static_cast<size_t>(VertexMax));
  EXPECT_EQ(m->AveragedNormals.size(), static_cast<size_t>(VertexMax));
  EXPECT_EQ(m->Faces.size(), static_cast<size_t>(PolygonMax));
  EXPECT_EQ(m->SkinWeights[VertexMax - 1].AutoAssign, 1);
  EXPECT_EQ(m->PositionCount, 0);
  EXPECT_TRUE(Model3_Get(plain)->Positions.empty()) << "the flag does not leak into the next allocation";
}

// A small programmatic model: three positions, one triangle, two motions.
void Fill(MODEL3_DATA* m) {
  m->PositionCount = 3;
  m->Positions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  m->SkinWeights.assign(3, SKIN_WEIGHT{});
  m->SkinWeights[2].BoneA = 1;
  m->NormalCount = 1;
  m->Normals = {{0, 0, 1}};
  m->UvCount = 3;
  m->Uvs = {{0, 0}, {1, 0}, {0, 1}};
  m->FaceCount = 1;
  m->Faces.resize(1);
  m->Faces[0].CornerCount = 3;
  // Slot 0 is the position index and slot 3 the UV index.
  for (int c = 0; c < 3; ++c) m->Faces[0].Corner[c][0] = m->Faces[0].Corner[c][3] = c;
  std::strcpy(m->Materials[0].Name, "copied");
  // The record gets two motions, two key lists on bone 1 and three keys in its second list, so the
  // copy has nested lists to carry over.
  Model3_MotionResize(m, 2);
  std::strcpy(m->Motions[1].Name, "run");
  Model3_BoneTrackResize(&m->Bones[1], 2);
  Model3_KeyListResize(&m->Bones[1].KeyLists[1], 3);
  m->Bones[1].KeyLists[1].Keys[2].Frame = 33;
  m->Bones[1].Parent = 0;
  m->Bones[1].Pivot[1] = 2.5f;
  // Shadow data is set so that the copy can be seen to leave it out.
  m->ShadowModel = 1;
  m->ShadowVertices.resize(4);
  m->ShadowVertexCount = 4;
}

TEST_F(ModelTable, CopyWithReallocationCopiesTheRecordButNotTheShadowModel) {
  const int a = Model3_Alloc(), b = Model3_Alloc();
  MODEL3_DATA* src = Model3_Get(a);
  MODEL3_DATA* dst = Model3_Get(b);
  Fill(src);
  Model3_Get(b)->ShadowModel = 1;
  // With the last argument 1, the copy resizes the target's lists to count + 1.
  ASSERT_TRUE(Model3_CopyById(a, b, 1));
  EXPECT_EQ(dst->PositionCount, 3);
  EXPECT_EQ(dst->Positions.size(), 4u) << "reallocated at count + 1";
  EXPECT_EQ(dst->Positions[1][0], 1.0f);
  EXPECT_EQ(dst->SkinWeights[2].BoneA, 1);
  EXPECT_EQ(dst->Faces[0].Corner[2][3], 2);
  EXPECT_STREQ(dst->Materials[0].Name, "copied");
  EXPECT_EQ(dst->MotionCount, 2);
  EXPECT_STREQ(dst->Motions[1].Name, "run");
  EXPECT_EQ(dst->Bones[1].KeyLists[1].KeyCount, 3);
  EXPECT_EQ(dst->Bones[1].KeyLists[1].Keys[2].Frame, 33);
  EXPECT_EQ(dst->Bones[1].Pivot[1], 2.5f);
  // The target's own ShadowModel of 1 is cleared, not kept.
  EXPECT_EQ(dst->ShadowModel, 0);
  EXPECT_TRUE(dst->ShadowVertices.empty());
  EXPECT_EQ(dst->ModelId, b) << "the copy keeps its own id";
}

TEST_F(ModelTable, CopyIntoAFullCapacityRecordKeepsItsLists) {
  const int a = Model3_Alloc(), work = Model3_Alloc(true);
  Fill(Model3_Get(a));
  // With 0, the copy writes into the target's existing full-capacity lists.
  ASSERT_TRUE(Model3_CopyById(a, work, 0));
  const MODEL3_DATA* w = Model3_Get(work);
  EXPECT_EQ(w->Positions.size(), static_cast<size_t>(VertexMax));
  EXPECT_EQ(w->PositionCount, 3);
  EXPECT_EQ(w->Positions[2][1], 1.0f);
}

TEST_F(ModelTable, CopiesHaveNoIdLimitAndRefuseMissingModels) {
  // Ids above 255 copy like any other: a working copy can land there.
  int last = -1;
  // This allocates ids 0 to 257.
  for (int i = 0; i < 258; ++i) last = Model3_Alloc();
  ASSERT_EQ(last, 257);
  Fill(Model3_Get(3));
  EXPECT_TRUE(Model3_CopyById(3, 257, 1));
  EXPECT_EQ(Model3_Get(257)->PositionCount, 3);
  // This copies material 0 of model 3 into material 0 of model 256.
  EXPECT_TRUE(Model3_MaterialCopy(3, 0, 256, 0));
  EXPECT_STREQ(Model3_Get(256)->Materials[0].Name, "copied");

  // Id 300 holds no model, so the copy is refused both ways and model 3 is unchanged.
  EXPECT_FALSE(Model3_CopyById(3, 300, 1));
  EXPECT_FALSE(Model3_CopyById(300, 3, 1));
  EXPECT_EQ(Model3_Get(3)->PositionCount, 3);
  // Model 3 has no material 5, so model 4 keeps its default name.
  EXPECT_FALSE(Model3_MaterialCopy(3, 5, 4, 0)) << "no material 5";
  EXPECT_STREQ(Model3_Get(4)->Materials[0].Name, "グループ");
}

TEST_F(ModelTable, StateFollowsItsModelsCounts) {
  const int id = Model3_Alloc();
  MODEL3_DATA* m = Model3_Get(id);
  MODEL3_STATE* s = Model3_StateGet(id);
  m->BoneCount = 17;
  m->MaterialCount = 3;
  m->Materials.resize(3);
  m->TextureCount = 4;
  m->Textures.resize(4);
  // The state's lists follow the model's counts: one bone matrix per bone, one mesh buffer per
  // material, and one texture and image info per texture.
  Model3_StateResize(s);
  EXPECT_EQ(s->BoneMatrices.size(), 17u);
  EXPECT_EQ(s->MeshBuffers.size(), 3u);
  EXPECT_EQ(s->Textures.size(), 4u);
  EXPECT_EQ(s->ImageInfos.size(), 4u);
  m->BoneCount = 5;  // a reload with fewer bones
  // A smaller BoneCount shrinks the matrices too.
  Model3_StateResize(s);
  EXPECT_EQ(s->BoneMatrices.size(), 5u);

  // A state whose slot holds no model stays unsized.
  Model3_Release(id);
  Model3_Collect();
  // With no model in the slot, the reset state cannot be sized.
  Model3_StateReset(s);
  Model3_StateResize(s);
  EXPECT_EQ(s->Sized.load(), 0);
}

TEST_F(ModelTable, ResizeHelpers) {
  MODEL3_BONE bone;
  // The track list only grows.
  Model3_BoneTrackResize(&bone, 3);
  EXPECT_EQ(bone.KeyLists.size(), 3u);
  Model3_BoneTrackResize(&bone, 1);
  EXPECT_EQ(bone.KeyLists.size(), 3u) << "never shrinks";
  KEY_LIST list;
  // New keys start with scale 1. Shrinking lowers KeyCount but keeps the storage.
  Model3_KeyListResize(&list, 4);
  EXPECT_EQ(list.KeyCount, 4);
  EXPECT_EQ(list.Keys[3].Scale[0], 1.0f);
  Model3_KeyListResize(&list, 2);
  EXPECT_EQ(list.KeyCount, 2);
  EXPECT_EQ(list.Keys.size(), 4u) << "the key array may be longer than the count";
}

TEST(SlotTable, AppendBeyondCapacityFailsAndCountIsPublished) {
  // A capacity of 2 makes the third Append return -1.
  KZ_Lib::SLOT_TABLE<int> table(2);
  int a = 1, b = 2, c = 3;
  EXPECT_EQ(table.Append(&a), 0);
  EXPECT_EQ(table.Append(&b), 1);
  EXPECT_EQ(table.Append(&c), -1);
  EXPECT_EQ(table.Count(), 2);
  EXPECT_EQ(table.Get(1), &b);
  EXPECT_EQ(table.Get(2), nullptr);
  // Setting slot 5, past the capacity, leaves nothing readable there.
  table.Set(5, &c);
  EXPECT_EQ(table.Get(5), nullptr);
  table.Clear();
  EXPECT_EQ(table.Count(), 0);
  EXPECT_EQ(table.Get(0), nullptr);
}

}  // namespace
