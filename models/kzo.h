// KZO hierarchical objects: up to 32 parts, each a KZP model hung under a parent part at a pivot
// offset and animated by keyframed motions whose keys every part holds for itself. Sixteen slots.
//
// A slot's record and render block, once allocated by KZO_New or KZO_Load, stay for the rest of
// the run. KZ.KZO_PartLoaded[slot][part] is 1 while a part is present; [slot][0] = 1 marks the
// slot active (advanced, updated and drawn). KZ.KZO_PartModel[slot][part] is the part's model id.
// Main thread only.
#pragma once

#include <d3d9.h>
#include <d3dx9math.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/byte_stream.h"

constexpr int KZO_SLOT_MAX = 16;
constexpr int KZO_PART_MAX = 32;
constexpr int KZO_PART_TEXTURE_MAX = 256;
constexpr int KZO_MOTION_MAX = 100;
constexpr int KZO_KEY_MAX = 16;
constexpr int KZO_NAME_MAX = KZ_Lib::SJIS_TEXT_FIELD_MAX;  // the longest stored name as UTF-8
constexpr int32_t KZO_VERSION = 2010000;

// One key of one part: position, rotation (degrees) and scale. 36 bytes, as in the file.
struct KZO_KEY {
  float Position[3] = {0.0f, 0.0f, 0.0f};
  float Rotation[3] = {0.0f, 0.0f, 0.0f};
  float Scale[3] = {1.0f, 1.0f, 1.0f};
};

struct KZO_PART {
  // One key array per motion, KZO_KEY_MAX entries each (the capacity).
  std::vector<KZO_KEY> Keys[KZO_MOTION_MAX];
  // Parts 1 and up: the KZP file of the part's model; part 0: the KZO file's name.
  char Name[KZO_NAME_MAX] = {};
  int32_t Value = 0;   // stored after the parent index and written back; nothing reads it
  int32_t Parent = 0;  // chained only when below the part's own index
  // Output of KZO_PartInterpolate.
  float Position[3] = {};
  float Rotation[3] = {};
  float Scale[3] = {1.0f, 1.0f, 1.0f};
};

// A motion: all parts share its key count and key frames.
struct KZO_MOTION {
  int32_t InUse = 0;
  char Name[KZO_NAME_MAX] = {};
  int32_t FrameCount = 60;
  int32_t KeyCount = 1;
  int32_t KeyFrames[KZO_KEY_MAX] = {};  // ascending
};

struct KZO_OBJECT {
  int32_t Version = KZO_VERSION;
  int32_t PartCount = 0;              // parts 0 to count - 1 are in use; part 0 is the root, without model
  float Pivot[KZO_PART_MAX][3] = {};  // offset of each part from its parent
  KZO_PART Parts[KZO_PART_MAX];
  KZO_MOTION Motions[KZO_MOTION_MAX];
  int32_t MotionCount = 0;
  int32_t MotionCapacity = KZO_MOTION_MAX;
  char NameList[KZO_MOTION_MAX][32] = {};
  int32_t NameCount = 0;
  int32_t Slot = 0;
  int32_t Frame = 0;
  float Tick = 0.0f;
  int32_t Motion = 0;
  int32_t Segment = 0;
  float Fraction = 0.0f;  // 0 to 1 within the segment
  float Position[3] = {};
  float Rotation[3] = {};  // degrees, the object-rotation convention
  float Scale[3] = {1.0f, 1.0f, 1.0f};
};

// The render block of a slot: the part matrices that KZO_Update rebuilds and the part texture
// table (texture n of part j) that the part draw binds.
struct KZO_DRAW {
  int32_t Reserved = 0;
  D3DXMATRIX PartMatrices[KZO_PART_MAX] = {};  // animated part matrices
  D3DXMATRIX PivotMatrices[KZO_PART_MAX] = {};
  D3DXMATRIX Unused[KZO_PART_MAX] = {};
  IDirect3DTexture9* SpareTextures[2][KZO_PART_MAX][KZO_PART_TEXTURE_MAX] = {};
  IDirect3DTexture9* PartTextures[KZO_PART_MAX][KZO_PART_TEXTURE_MAX] = {};
};

// The slots; null until a slot is first initialised.
extern KZO_OBJECT* KZO_Table[KZO_SLOT_MAX];
extern KZO_DRAW* KZO_DrawTable[KZO_SLOT_MAX];

// What the renderer reads of an active slot: the object's position, rotation angles (degrees) and
// scale, and its part count (parts 1 to count - 1 carry models).
struct KZO_PLACEMENT {
  float Position[3] = {};
  float Rotation[3] = {};
  float Scale[3] = {1.0f, 1.0f, 1.0f};
  int PartCount = 0;
};
// False for a slot without an object.
bool KZO_PlacementGet(int slot, KZO_PLACEMENT* out);

// ---- Files (kzo_file.cpp) ----
// Resets the slot (KZO_New for every part), checks the version (the messages for a version too old
// or too new), reads the body, loads every present part's model and marks the slot active. False
// on an empty path, an unopenable or refused file or a wrong version.
bool KZO_Load(int slot, const char* path);
// Reads the file's body into the slot's record and part flags. False (with a log line, nothing
// written) when the file does not open or breaks a capacity or ends early.
bool KZO_ReadBody(int slot, const char* path);
// The same on bytes in memory; the record and flags are written only when the whole body reads.
bool KZO_ReadMemory(KZO_OBJECT* object, int partLoaded[KZO_PART_MAX], const uint8_t* data, size_t size,
                    const char* path);
// Writes version 2010000; the part flags decide which part entries are stored.
bool KZO_WriteMemory(KZO_OBJECT* object, const int partLoaded[KZO_PART_MAX], std::vector<uint8_t>* out);
bool KZO_Save(int slot, const char* path);

// ---- Slots and parts (kzo.cpp) ----
// Initialises one part of a slot, and the whole object when part is 0; allocates the record and
// render block when absent. Leaves the part count and the part flags as they were.
void KZO_New(int slot, int part);
// Loads a KZP file (in the current folder, waited for) as the model of a part, with its textures.
// False when the model did not load.
bool KZO_PartLoad(int slot, int part, const char* path);
void KZO_PartClear(int slot, int part);
bool KZO_PartCopy(KZO_OBJECT* object, int from, int to);
bool KZO_PartDelete(KZO_OBJECT* object, int part);
D3DXVECTOR3 KZO_PartPivotGet(int slot, int part);
D3DXVECTOR3 KZO_PartPositionGet(int slot, int part);
void KZO_DrawRelease(KZO_DRAW* block);

// ---- Animation (kzo_anim.cpp) ----
// Per frame, from the main loop: rebuilds the part matrices of every active slot.
void KZO_Update();
// Per tick, from the animation step: one frame of the slot's motion (always looping).
void KZO_FrameAdvance(int slot);
void KZO_KeyFind(int slot);
void KZO_PartInterpolate(int slot, int part, int segment, float fraction);
bool KZO_MotionSet(KZO_OBJECT* object, int motion);
bool KZO_PositionSet(KZO_OBJECT* object, float x, float y, float z);
bool KZO_PositionSetV(KZO_OBJECT* object, D3DXVECTOR3 v);
bool KZO_RotationSet(KZO_OBJECT* object, float x, float y, float z);
bool KZO_RotationSetV(KZO_OBJECT* object, D3DXVECTOR3 v);
bool KZO_RotationAdd(KZO_OBJECT* object, float x, float y, float z);
bool KZO_ScaleSet(KZO_OBJECT* object, float x, float y, float z);
bool KZO_ScaleSetV(KZO_OBJECT* object, D3DXVECTOR3 v);
