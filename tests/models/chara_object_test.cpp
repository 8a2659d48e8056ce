/*
 * Tests the character-object list. Creation hands out ids up to 256 and reuses released slots, and
 * release marks an object unused and asks for its model's release. A recreated object is reset but
 * keeps its side block from CharaObject_ExtGet. The other tests cover the world matrix that
 * CharaObject_MatrixUpdate builds from Euler angles or a quaternion, scale and position, and the
 * way CharaObject_ParentApply attaches an object to a bone once the parent's model is ready. The
 * last test makes sure setters and id-based calls accept a null or unknown object.
 */
#include <cmath>
#include <cstring>

#include "models/model3_loop.h"
#include "support/model_fixture.h"

namespace {

class CharaObject : public ModelTest {};

// Maps the point (x, y, z) through m, translation included, so the tests can read both positions
// and axis directions off a world matrix.
D3DXVECTOR3 Transform(const D3DXMATRIX& m, float x, float y, float z) {
  D3DXVECTOR3 out;
  KZ.Vec3_TransformPoint(&out, x, y, z, m);
  return out;
}

TEST_F(CharaObject, ReleasedObjectIsReusedWithItsSideBlock) {
  const int model = Model3_Alloc();
  ASSERT_EQ(CharaObject_Create(), 0);
  ASSERT_EQ(CharaObject_Create(), 1);
  ASSERT_EQ(CharaObject_Create(), 2);
  KZ_Lib::CHARA_OBJECT* o = CharaObject_Get(1);
  o->ModelId = model;
  o->Position[0] = 9.0f;
  // Setting a quaternion turns on UseQuaternion in the side block, and that flag is checked after
  // reuse to show the block outlived the release.
  CharaObject_QuaternionSet(o, 0, 0, 0, 1);
  CharaObject_Release(1);
  EXPECT_EQ(o->InUse, 0);
  EXPECT_EQ(Model3_Get(model)->ReleaseRequested.load(), 1) << "the object's model is released with it";

  // Ids 0 and 2 are still held, so creation returns the released id 1 and the very same object,
  // with its position zeroed and its floor polygon and parent set to -1.
  ASSERT_EQ(CharaObject_Create(), 1);
  EXPECT_EQ(CharaObject_Get(1), o);
  EXPECT_EQ(o->ModelId, 1);
  EXPECT_EQ(o->OwnIndex, 1);
  EXPECT_EQ(o->Position[0], 0.0f);
  EXPECT_EQ(o->FloorPolygon, -1);
  EXPECT_EQ(o->ParentObject, -1);
  EXPECT_EQ(CharaObject_ExtGet(1)->UseQuaternion, 1) << "a reused object keeps its side block";
  // The count stays at 3 after reuse. Id 3 (past the three created) and id -1 both give null.
  EXPECT_EQ(CharaObject_Count(), 3);
  EXPECT_EQ(CharaObject_Get(3), nullptr);
  EXPECT_EQ(CharaObject_Get(-1), nullptr);
}

TEST_F(CharaObject, WorldMatrixFromAnglesAndQuaternion) {
  const int id = CharaObject_Create();
  KZ_Lib::CHARA_OBJECT* o = CharaObject_Get(id);
  // The reference points into the side block, so it stays valid and each MatrixUpdate rewrites
  // what it sees.
  const D3DXMATRIX& world = CharaObject_ExtGet(id)->World;

  // The first angle, 90, turns +z into +x.
  CharaObject_RotationSetXYZ(o, 90, 0, 0);
  CharaObject_MatrixUpdate(id);
  D3DXVECTOR3 v = Transform(world, 0, 0, 1);  // the heading turned 90 degrees about y
  EXPECT_NEAR(v.x, 1.0f, 1e-5);
  EXPECT_NEAR(v.y, 0.0f, 1e-5);
  EXPECT_NEAR(v.z, 0.0f, 1e-5);

  CharaObject_RotationSetXYZ(o, 0, 0, 30);
  CharaObject_PositionSetXYZ(o, 1, 2, 3);
  CharaObject_ScaleSetXYZ(o, 2, 2, 2);
  CharaObject_MatrixUpdate(id);
  // The third angle, 30, gives a -30 degree turn, and 57.29578 converts degrees to radians: (1, 0,
  // 0) scaled by 2 becomes (1.732, -1, 0), plus (1, 2, 3) gives (2.732, 1, 3).
  v = Transform(world, 1, 0, 0);  // turned -30 degrees about z, scaled, moved
  EXPECT_NEAR(v.x, 1.0f + 2.0f * std::cos(-30.0f / 57.29578f), 1e-4);
  EXPECT_NEAR(v.y, 2.0f + 2.0f * std::sin(-30.0f / 57.29578f), 1e-4);
  EXPECT_NEAR(v.z, 3.0f, 1e-5);

  // The quaternion whose matrix turns (0, 0, 1) into (1, 0, 0) as well, given at twice its length.
  const float h = std::sqrt(0.5f);
  CharaObject_ScaleSetXYZ(o, 1, 1, 1);
  CharaObject_PositionSetXYZ(o, 0, 0, 0);
  // h is about 0.7071, so this quaternion has length 2. Normalised it is (0, -0.707, 0, 0.707),
  // which must give the same +z to +x turn as the Euler case.
  CharaObject_QuaternionSet(o, 0, -2 * h, 0, 2 * h);  // normalised before use
  CharaObject_MatrixUpdate(id);
  v = Transform(world, 0, 0, 1);
  EXPECT_NEAR(v.x, 1.0f, 1e-5);
  EXPECT_NEAR(v.z, 0.0f, 1e-5);

  // Adding to the angles switches back to the Euler angles (0, 0, 30) + (0, 0, 0).
  CharaObject_RotationAdd(o, 0, 0, 0);
  // Adding angles clears UseQuaternion even when the addition is zero. The stored angles (0, 0,
  // 30) turn only about z, so (0, 0, 1) stays on z.
  EXPECT_EQ(CharaObject_ExtGet(id)->UseQuaternion, 0);
  CharaObject_MatrixUpdate(id);
  v = Transform(world, 0, 0, 1);
  EXPECT_NEAR(v.z, 1.0f, 1e-5);
}

TEST_F(CharaObject, TheListHoldsAtMost256Objects) {
  // 256 creations fill ids 0 to 255. The 257th returns -1 and logs under the function's name.
  for (int i = 0; i < 256; ++i) ASSERT_EQ(CharaObject_Create(), i);
  EXPECT_EQ(CharaObject_Create(), -1);
  EXPECT_TRUE(Logged("CharaObject_Create"));
  EXPECT_EQ(CharaObject_Count(), 256);
  CharaObject_Release(100);
  EXPECT_EQ(CharaObject_Create(), 100) << "a released object is still reused";
}

TEST_F(CharaObject, ClearFreesTheObjectsAndRestartsTheIds) {
  CharaObject_Create();
  CharaObject_Create();
  CharaObject_Clear();
  EXPECT_EQ(CharaObject_Count(), 0);
  // Clear also frees the side blocks. The next creation starts again at id 0 with a fresh block.
  EXPECT_EQ(CharaObjectExtTable[1], nullptr);
  EXPECT_EQ(CharaObject_Create(), 0);
  EXPECT_NE(CharaObject_ExtGet(0), nullptr);
}

TEST_F(CharaObject, AttachmentFollowsTheBoneOnlyOfAReadyParentModel) {
  const int model = Model3_Alloc();
  MODEL3_DATA* m = Model3_Get(model);
  // Four bones make 3 the last valid bone index, and its pose is a move of 5 up the y axis.
  m->BoneCount = 4;
  Model3_StateResize(Model3_StateGet(model));
  KZ.Matrix_Translation(&Model3_StateGet(model)->BoneMatrices[3].Pose, 0, 5, 0);

  const int parent = CharaObject_Create();
  const int child = CharaObject_Create();
  CharaObject_Get(parent)->ModelId = model;
  CharaObject_PositionSetXYZ(CharaObject_Get(parent), 10, 0, 0);
  CharaObject_MatrixUpdate(parent);
  KZ_Lib::CHARA_OBJECT* c = CharaObject_Get(child);
  c->ParentObject = parent;
  c->ParentBone = 3;
  CharaObject_PositionSetXYZ(c, 100, 100, 100);  // not used while attached
  CharaObject_MatrixUpdate(child);
  const D3DXMATRIX before = CharaObject_ExtGet(child)->World;

  // While the model is neither loaded nor marked ready, ParentApply leaves the child's world
  // matrix unchanged byte for byte.
  CharaObject_ParentApply(child);  // the parent's model is not ready yet
  EXPECT_EQ(std::memcmp(&before, &CharaObject_ExtGet(child)->World, sizeof before), 0);

  m->Loaded.store(1);
  Model3_ReadyMark();
  // Bone 4 is out of range for four bones, so this call also changes nothing.
  c->ParentBone = 4;  // not one of the model's 4 bones
  CharaObject_ParentApply(child);
  EXPECT_EQ(std::memcmp(&before, &CharaObject_ExtGet(child)->World, sizeof before), 0);

  c->ParentBone = 3;
  CharaObject_ParentApply(child);
  // RotationY(90) x RotationX(-90) x bone pose (up 5) x parent world (x + 10).
  const D3DXVECTOR3 origin = Transform(CharaObject_ExtGet(child)->World, 0, 0, 0);
  // The origin lands at (10, 5, 0): 10 along x from the parent and 5 up from the bone. The child's
  // own position (100, 100, 100) is ignored.
  EXPECT_NEAR(origin.x, 10.0f, 1e-5);
  EXPECT_NEAR(origin.y, 5.0f, 1e-5);
  EXPECT_NEAR(origin.z, 0.0f, 1e-5);
  D3DXMATRIX ry, rx, turn;
  KZ.Matrix_RotationY(&ry, 90);
  KZ.Matrix_RotationX(&rx, -90);
  KZ.Matrix_Multiply(&turn, ry, rx);
  const D3DXVECTOR3 axis = Transform(CharaObject_ExtGet(child)->World, 1, 0, 0);
  const D3DXVECTOR3 expected = Transform(turn, 1, 0, 0);
  // Subtracting the origin leaves only the rotation part, which is compared with RotationY(90)
  // times RotationX(-90).
  EXPECT_NEAR(axis.x - origin.x, expected.x, 1e-5);
  EXPECT_NEAR(axis.y - origin.y, expected.y, 1e-5);
  EXPECT_NEAR(axis.z - origin.z, expected.z, 1e-5);
}

TEST_F(CharaObject, SettersRefuseANullObject) {
  const float v[3] = {1, 2, 3};
  // Each setter returns false for a null object. Id 7 was never created, so MatrixUpdate,
  // ParentApply and Release must simply return.
  EXPECT_FALSE(CharaObject_VisibleSet(nullptr, 0));
  EXPECT_FALSE(CharaObject_PositionSet(nullptr, v));
  EXPECT_FALSE(CharaObject_RotationSet(nullptr, v));
  EXPECT_FALSE(CharaObject_RotationAddXYZ(nullptr, 1, 2, 3));
  EXPECT_FALSE(CharaObject_QuaternionSet(nullptr, 0, 0, 0, 1));
  EXPECT_FALSE(CharaObject_ScaleSet(nullptr, v));
  CharaObject_MatrixUpdate(7);
  CharaObject_ParentApply(7);
  CharaObject_Release(7);
}

}  // namespace
