// Objects: each places one model in the world. Addressed by object id, the index in
// SysState.CharaObjectList; each has a side block in CharaObjectExtTable holding its world matrix.
#pragma once

#include <d3dx9.h>

#include <cstdint>

namespace KZ_Lib {

constexpr int CHARA_OBJECT_MAX = 256;

class CHARA_OBJECT final {
 public:
  CHARA_OBJECT();
  ~CHARA_OBJECT() {}
  virtual void Reserved1() {}
  virtual void Reserved2() {}

  int32_t MovieOnly;
  int32_t EffectOwned;
  uint8_t InUse;
  int32_t OwnIndex;
  int32_t ModelId;
  uint8_t Visible;
  uint8_t ScreenCull;
  uint8_t Culled;
  float Position[3];
  float Rotation[3];  // degrees: heading about Y, then about X, then about Z with its sign flipped
  float Quaternion[4];
  float Scale[3];
  int32_t FrameCounter;
  float Velocity[3];
  uint8_t Touched;
  int32_t FloorPolygon;
  int32_t WallPolygon;
  uint8_t FloorSlide;
  uint8_t Collision;
  int32_t ParentObject;
  int32_t ParentBone;
  float Matrix[16];
};

struct CHARA_OBJECT_EXT {
  uint8_t UseQuaternion = 0;  // 1: the quaternion gives the rotation, 0: the angles
  D3DXMATRIX World{};
};

}  // namespace KZ_Lib

using KZ_Lib::CHARA_OBJECT_EXT;

extern CHARA_OBJECT_EXT* CharaObjectExtTable[KZ_Lib::CHARA_OBJECT_MAX];

int CharaObject_Create();
KZ_Lib::CHARA_OBJECT* CharaObject_Get(int id);
CHARA_OBJECT_EXT* CharaObject_ExtGet(int id);  // the side block of an object id, or null
int CharaObject_Count();
void CharaObject_Release(int id);
void CharaObject_Clear();
// Shutdown: destroys every object and side block and empties the list.
void CharaObject_FreeAll();
void CharaObject_Init(KZ_Lib::CHARA_OBJECT* object);
bool CharaObject_VisibleSet(KZ_Lib::CHARA_OBJECT* object, uint8_t visible);
bool CharaObject_PositionSet(KZ_Lib::CHARA_OBJECT* object, const float position[3]);
bool CharaObject_PositionSetXYZ(KZ_Lib::CHARA_OBJECT* object, float x, float y, float z);
bool CharaObject_RotationSet(KZ_Lib::CHARA_OBJECT* object, const float rotation[3]);
bool CharaObject_RotationSetXYZ(KZ_Lib::CHARA_OBJECT* object, float x, float y, float z);
bool CharaObject_RotationAdd(KZ_Lib::CHARA_OBJECT* object, float x, float y, float z);
bool CharaObject_RotationAddXYZ(KZ_Lib::CHARA_OBJECT* object, float x, float y, float z);
bool CharaObject_QuaternionSet(KZ_Lib::CHARA_OBJECT* object, float x, float y, float z, float w);
bool CharaObject_ScaleSet(KZ_Lib::CHARA_OBJECT* object, const float scale[3]);
bool CharaObject_ScaleSetXYZ(KZ_Lib::CHARA_OBJECT* object, float x, float y, float z);
void CharaObject_MatrixUpdate(int id);
void CharaObject_ParentApply(int id);
