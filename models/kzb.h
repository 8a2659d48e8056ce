// KZB 2D bone models: a mesh of 2D vertices in the 1280 by 720 frame, polygons of three or four
// corners gathered into textured groups, and up to 128 bones animated by keyframed motions; each
// vertex follows one bone or a blend of two. 32 slots. The record is plain data: its arrays are
// heap blocks (new[]) owned by the object and freed by KZB_Release. Main thread only.
#pragma once

#include <d3d9.h>
#include <d3dx9math.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/byte_stream.h"

constexpr int KZB_SLOT_MAX = 32;
constexpr int KZB_TEXTURE_MAX = 256;
constexpr int KZB_GROUP_MAX = 256;
constexpr int KZB_CORNER_MAX = 4;
constexpr int KZB_BONE_MAX = 128;
constexpr int KZB_MOTION_MAX = 100;
constexpr int KZB_NAME_MAX = KZ_Lib::SJIS_TEXT_FIELD_MAX;  // the longest stored name as UTF-8
constexpr int KZB_FULL_KEYS = 16;                          // keys per list of an object built with full capacities

struct KZB_SKIN {
  uint16_t BoneA;
  uint16_t BoneB;
  float WeightA;
  int32_t Flag;
};

struct KZB_CORNER {
  uint16_t Vertex;
  uint16_t Color;
  uint16_t TexCoord;
};

struct KZB_POLYGON {
  int32_t Enabled;  // drawn only when 1
  uint8_t CornerCount;
  KZB_CORNER Corners[KZB_CORNER_MAX];
  int32_t Group;
};

struct KZB_TEXTURE {
  int32_t Used;
  char File[KZB_NAME_MAX];
  int32_t Width;
  int32_t Height;
};

struct KZB_GROUP {
  char Name[KZB_NAME_MAX];
  int32_t TextureNo;  // into the slot's row of KZB_Textures
  float Color[4];     // RGBA 0-255
  int32_t Visible;    // non-zero: drawn
  // Texture-coordinate mapping of KZB_UVMake: mode, u and v offsets, u and v scales.
  uint8_t MapMode;
  float UOffset;
  float VOffset;
  float UScale;
  float VScale;
  int32_t Spare;  // kept and written
};

struct KZB_MOTION {
  int32_t InUse;
  int32_t Unused;
  char Name[KZB_NAME_MAX];
  int32_t FrameCount;
};

// One key of one bone (24 bytes, as in the file). Each bone has its own key frames.
struct KZB_KEY {
  int32_t Frame;
  float Position[2];  // offset from the rest position
  float Rotation;     // degrees
  float Scale[2];
};

struct KZB_KEY_LIST {
  int32_t KeyCount;
  KZB_KEY* Keys;
  int32_t Capacity;
};

struct KZB_BONE {
  char Name[KZB_NAME_MAX];
  float RestPosition[2];  // relative to the parent bone
  float RestRotation;     // degrees
  float RestScale[2];
  int32_t Parent;          // chained only when below the bone's own index
  KZB_KEY_LIST* KeyLists;  // one per motion, KeyListCapacity entries
  int32_t KeyListCapacity;
  // Output of KZB_BoneInterpolate and KZB_KeyFind.
  float Position[2];
  float Rotation;
  float Scale[2];
  int32_t Segment;
  float Fraction;
};

struct KZB_OBJECT {
  int32_t Version;
  char Name[KZB_NAME_MAX];  // the file's path after a load
  int32_t Slot;
  uint16_t VertexCount;
  uint16_t ColorCount;
  uint16_t TexCoordCount;
  float (*Vertices)[2];
  float (*Colors)[4];  // RGBA 0-255
  float (*TexCoords)[2];
  KZB_SKIN* Skins;  // one per vertex
  int32_t PolygonCount;
  KZB_POLYGON* Polygons;
  int32_t TextureCount;
  KZB_TEXTURE Textures[KZB_TEXTURE_MAX];
  int32_t GroupCount;
  KZB_GROUP Groups[KZB_GROUP_MAX];
  float ColorMul[4];
  int32_t MotionCount;
  KZB_MOTION Motions[KZB_MOTION_MAX];
  int32_t KeyListCount;  // key lists the reader gave each bone
  int32_t NameCount;
  char NameList[KZB_MOTION_MAX][32];
  // The four values kept with the file; the second is the per-corner colour flag.
  int32_t FileValue1;
  int32_t CornerColorFlag;  // 1: each corner takes its colour from the colour array
  int32_t FileValue3;
  float FileValue4;
  int32_t BoneCount;
  KZB_BONE Bones[KZB_BONE_MAX];
  float (*ScreenVertices)[2];  // one per vertex, written by KZB_Update
  int32_t DrawMode;            // 2 normal, 3 bone view
  int32_t Frame;
  float Tick;
  int32_t Motion;
  float Position[2];
  float Rotation;  // degrees; kept with the object, the screen draw uses the position alone
  float Scale[2];
  // Entries the arrays were allocated for.
  int32_t VertexCapacity;
  int32_t PolygonCapacity;
};

extern KZB_OBJECT* KZB_Table[KZB_SLOT_MAX];
extern IDirect3DTexture9* KZB_Textures[KZB_SLOT_MAX][KZB_TEXTURE_MAX];
// The animated and the rest matrix of every bone of every slot.
extern D3DXMATRIX KZB_PoseMatrices[KZB_SLOT_MAX][KZB_BONE_MAX];
extern D3DXMATRIX KZB_RestMatrices[KZB_SLOT_MAX][KZB_BONE_MAX];

// ---- Objects (kzb.cpp) ----
// A new object; built with full capacities (and the one-shot KZ.Model3AllocFull cleared) when
// that flag is set. The record comes from calloc: KZB_Free (or KZB_Release) frees it, not delete.
KZB_OBJECT* KZB_New();
// Releases the slot and stores a new object in it (not marked loaded).
KZB_OBJECT* KZB_Create(int slot);
// Frees an object with every array and every bone's key lists.
void KZB_Free(KZB_OBJECT* object);
// Frees the slot's object and clears the pointer and KZ.KZB_Loaded[slot].
void KZB_Release(int slot);
// Frees all 32 slots (shutdown).
void KZB_FreeAll();
int KZB_PositionSet(KZB_OBJECT* object, float x, float y);
int KZB_RotationSet(KZB_OBJECT* object, float degrees);
int KZB_RotationAdd(KZB_OBJECT* object, float degrees);
int KZB_ScaleSet(KZB_OBJECT* object, float x, float y);

// ---- Animation (kzb_anim.cpp) ----
// Per frame, from the main loop: pose and rest matrices and the skinned screen vertices of every
// loaded slot.
void KZB_Update();
// Per tick, from the animation step: one frame of the slot's motion (always looping).
void KZB_FrameAdvance(int slot);
void KZB_KeyFind(int slot);
void KZB_BoneInterpolate(int slot, int bone, int segment, float fraction);
D3DXVECTOR3 KZB_RestPointGet(int slot, int bone, float x, float y, float z);
D3DXVECTOR3 KZB_PosePointGet(int slot, int bone, float x, float y, float z);

// ---- Files (kzb_file.cpp) ----
// 1 when the file loaded into the slot, 0 on failure (an empty path, an unopenable file, a wrong
// tag or version, a refused body; the last leaves the slot empty).
int KZB_Load(int slot, const char* path);
// The readers of versions 2004000 and 2004020 (the same layout): a new object, or null with a log
// line for a file that does not open, breaks a capacity or ends early.
KZB_OBJECT* KZB_Read2004000(const char* path);
KZB_OBJECT* KZB_Read2004020(const char* path);
KZB_OBJECT* KZB_ReadMemory(const uint8_t* data, size_t size, const char* path);
// Writes version 2004000.
bool KZB_WriteMemory(KZB_OBJECT* object, std::vector<uint8_t>* out);
int KZB_Save(int slot, const char* path);
