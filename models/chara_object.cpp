// Objects and the object list.
#include "models/chara_object.h"

#include <cstring>

#include "core/kz.h"
#include "models/model3.h"
#include "models/model3_state.h"

using KZ_Lib::CHARA_OBJECT;

// Holds one side block per object id, at the same index as the object in SysState.CharaObjectList.
// CharaObject_Create fills an entry when it appends an id, and CharaObject_FreeAll deletes every
// entry.
CHARA_OBJECT_EXT* CharaObjectExtTable[KZ_Lib::CHARA_OBJECT_MAX] = {};

namespace KZ_Lib {

// Every new object starts from the defaults of CharaObject_Init.
CHARA_OBJECT::CHARA_OBJECT() { CharaObject_Init(this); }

}  // namespace KZ_Lib

// Resets the object itself but not its side block. The quaternion becomes identity (x, y, z, w)
// and the matrix the 4x4 identity, as indices 0, 5, 10 and 15 are its diagonal.
void CharaObject_Init(CHARA_OBJECT* o) {
  if (!o) return;
  o->MovieOnly = 0;
  o->EffectOwned = 0;
  o->InUse = 0;
  o->OwnIndex = -1;
  o->ModelId = -1;
  o->Visible = 1;
  o->ScreenCull = 0;
  o->Culled = 0;
  for (int k = 0; k < 3; ++k) {
    o->Position[k] = 0.0f;
    o->Rotation[k] = 0.0f;
    o->Scale[k] = 1.0f;
    o->Velocity[k] = 0.0f;
  }
  o->Quaternion[0] = o->Quaternion[1] = o->Quaternion[2] = 0.0f;
  o->Quaternion[3] = 1.0f;
  o->FrameCounter = 0;
  o->Touched = 0;
  o->FloorPolygon = -1;
  o->WallPolygon = -1;
  o->FloorSlide = 0;
  o->Collision = 0;
  o->ParentObject = -1;
  o->ParentBone = -1;
  for (int i = 0; i < 16; ++i) o->Matrix[i] = (i % 5 == 0) ? 1.0f : 0.0f;
}

// The first allocated object not in use is reused. Only when none is free is a new one appended,
// up to CHARA_OBJECT_MAX. A reused id keeps its side block, including its rotation mode. The model
// id starts equal to the object id, so callers such as CreateWeaponItem set their own.
int CharaObject_Create() {
  auto& list = SysState.CharaObjectList;
  int id = -1;
  for (size_t i = 0; i < list.size(); ++i)
    if (list[i] && !list[i]->InUse) {
      id = static_cast<int>(i);
      break;
    }
  if (id < 0) {
    // The side-block table holds one entry per object id.
    if (list.size() >= static_cast<size_t>(KZ_Lib::CHARA_OBJECT_MAX)) {
      KZ.Log_Print("*** Error *** CharaObject_Create オブジェクト数が上限 %d に達しました", KZ_Lib::CHARA_OBJECT_MAX);
      return -1;
    }
    id = static_cast<int>(list.size());
    list.push_back(new CHARA_OBJECT());
    // Any block still held at this id is deleted first, so the entry ends up holding one new
    // block.
    delete CharaObjectExtTable[id];
    CharaObjectExtTable[id] = new CHARA_OBJECT_EXT();
  }
  CHARA_OBJECT* o = list[id];
  CharaObject_Init(o);
  o->InUse = 1;
  o->Visible = 1;
  o->OwnIndex = id;
  o->ModelId = id;
  return id;
}

// Returns objects whether or not they are in use; null only outside the list.
CHARA_OBJECT* CharaObject_Get(int id) {
  const auto& list = SysState.CharaObjectList;
  if (id < 0 || static_cast<size_t>(id) >= list.size()) return nullptr;
  return list[id];
}

CHARA_OBJECT_EXT* CharaObject_ExtGet(int id) {
  // Null when the id has no object or lies outside the table.
  if (id < 0 || id >= KZ_Lib::CHARA_OBJECT_MAX || !CharaObject_Get(id)) return nullptr;
  return CharaObjectExtTable[id];
}

int CharaObject_Count() { return static_cast<int>(SysState.CharaObjectList.size()); }

// The object stays in the list for reuse by CharaObject_Create, and CharaObject_Get still returns
// it; its model id is released with it.
void CharaObject_Release(int id) {
  CHARA_OBJECT* o = CharaObject_Get(id);
  if (!o) return;
  o->InUse = 0;
  Model3_Release(o->ModelId);
}

void CharaObject_Clear() {
  // The dropped objects and their side blocks are freed; ids start again at 0.
  CharaObject_FreeAll();
}

// Swapping with an empty vector frees the list's storage as well. Any object pointer kept from
// CharaObject_Get, such as WeaponItem::Object, must not be used afterwards.
void CharaObject_FreeAll() {
  auto& list = SysState.CharaObjectList;
  for (CHARA_OBJECT* o : list) delete o;
  std::vector<CHARA_OBJECT*>().swap(list);
  for (CHARA_OBJECT_EXT*& e : CharaObjectExtTable) {
    delete e;
    e = nullptr;
  }
}

namespace {

// An object not made by CharaObject_Create has OwnIndex -1 and so no side block; the rotation
// setters then change only the object.
CHARA_OBJECT_EXT* ExtOf(const CHARA_OBJECT* o) { return CharaObject_ExtGet(o->OwnIndex); }

}  // namespace

bool CharaObject_VisibleSet(CHARA_OBJECT* o, uint8_t visible) {
  if (!o) return false;
  o->Visible = visible;
  return true;
}

bool CharaObject_PositionSet(CHARA_OBJECT* o, const float p[3]) {
  if (!o || !p) return false;
  std::memcpy(o->Position, p, sizeof o->Position);
  return true;
}

bool CharaObject_PositionSetXYZ(CHARA_OBJECT* o, float x, float y, float z) {
  const float p[3] = {x, y, z};
  return CharaObject_PositionSet(o, p);
}

bool CharaObject_RotationSet(CHARA_OBJECT* o, const float r[3]) {
  if (!o || !r) return false;
  std::memcpy(o->Rotation, r, sizeof o->Rotation);
  // The last rotation call picks the mode: the Euler setters clear UseQuaternion,
  // CharaObject_QuaternionSet sets it, and CharaObject_MatrixUpdate builds the world matrix from
  // that mode.
  if (CHARA_OBJECT_EXT* e = ExtOf(o)) e->UseQuaternion = 0;
  return true;
}

bool CharaObject_RotationSetXYZ(CHARA_OBJECT* o, float x, float y, float z) {
  const float r[3] = {x, y, z};
  return CharaObject_RotationSet(o, r);
}

bool CharaObject_RotationAdd(CHARA_OBJECT* o, float x, float y, float z) {
  if (!o) return false;
  o->Rotation[0] += x;
  o->Rotation[1] += y;
  o->Rotation[2] += z;
  if (CHARA_OBJECT_EXT* e = ExtOf(o)) e->UseQuaternion = 0;
  return true;
}

bool CharaObject_RotationAddXYZ(CHARA_OBJECT* o, float x, float y, float z) {
  return CharaObject_RotationAdd(o, x, y, z);
}

bool CharaObject_QuaternionSet(CHARA_OBJECT* o, float x, float y, float z, float w) {
  if (!o) return false;
  o->Quaternion[0] = x;
  o->Quaternion[1] = y;
  o->Quaternion[2] = z;
  o->Quaternion[3] = w;
  if (CHARA_OBJECT_EXT* e = ExtOf(o)) e->UseQuaternion = 1;
  return true;
}

bool CharaObject_ScaleSet(CHARA_OBJECT* o, const float s[3]) {
  if (!o || !s) return false;
  std::memcpy(o->Scale, s, sizeof o->Scale);
  return true;
}

bool CharaObject_ScaleSetXYZ(CHARA_OBJECT* o, float x, float y, float z) {
  const float s[3] = {x, y, z};
  return CharaObject_ScaleSet(o, s);
}

// Runs for every object at the start of Model3_PoseUpdate. The quaternion is normalised on a copy,
// so the stored one keeps its length.
void CharaObject_MatrixUpdate(int id) {
  CHARA_OBJECT* o = CharaObject_Get(id);
  CHARA_OBJECT_EXT* e = CharaObject_ExtGet(id);
  if (!o || !e) return;
  if (e->UseQuaternion) {
    D3DXQUATERNION q;
    q.x = o->Quaternion[0];
    q.y = o->Quaternion[1];
    q.z = o->Quaternion[2];
    q.w = o->Quaternion[3];
    KZ.Quat_Normalize(&q);
    KZ.Quat_WorldMatrix(&e->World, o->Position[0], o->Position[1], o->Position[2], q, o->Scale[0], o->Scale[1],
                        o->Scale[2]);
  } else {
    KZ.Matrix_World(&e->World, o->Position[0], o->Position[1], o->Position[2], o->Rotation[0], o->Rotation[1],
                    o->Rotation[2], o->Scale[0], o->Scale[1], o->Scale[2]);
  }
}

// Replaces the object's world matrix, so the object's own position, rotation and scale drop out.
// With row vectors, the product applies first a turn of 90 degrees about y, then -90 about x, then
// the parent bone's pose, then the parent's world. Model3_PoseUpdate calls this after every matrix
// update and pose of the frame.
void CharaObject_ParentApply(int id) {
  CHARA_OBJECT* o = CharaObject_Get(id);
  CHARA_OBJECT_EXT* e = CharaObject_ExtGet(id);
  if (!o || !e || o->ParentObject == -1) return;
  CHARA_OBJECT* parent = CharaObject_Get(o->ParentObject);
  CHARA_OBJECT_EXT* pe = CharaObject_ExtGet(o->ParentObject);
  if (!parent || !pe) return;
  // The parent's model must be ready and the bone one of its bones.
  const MODEL3_DATA* pm = Model3_Get(parent->ModelId);
  if (!Model3_IsReady(pm)) return;
  const MODEL3_STATE* s = Model3_StateGet(parent->ModelId);
  // The bone is checked against both the parent model's BoneCount and its state's matrices.
  if (!s || o->ParentBone < 0 || o->ParentBone >= pm->BoneCount ||
      o->ParentBone >= static_cast<int>(s->BoneMatrices.size()))
    return;
  D3DXMATRIX world, ry, rx;
  KZ.Matrix_Identity(&world);
  KZ.Matrix_RotationY(&ry, 90.0f);
  KZ.Matrix_RotationX(&rx, -90.0f);
  KZ.Matrix_Multiply(&world, world, ry);
  KZ.Matrix_Multiply(&world, world, rx);
  KZ.Matrix_Multiply(&world, world, s->BoneMatrices[o->ParentBone].Pose);
  KZ.Matrix_Multiply(&world, world, pe->World);
  e->World = world;
}
