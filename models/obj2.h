// Obj2 part animations: 2D cut-outs of up to 32 textures and 33 parts (part 0 is the root and is
// never drawn), each part a textured, coloured quad in its parent's space, animated by keyframed
// motions. Objects live in two parallel lists of SysState addressed by id (the position in both);
// removing one shifts the later ids down by one. Main thread only.
#pragma once

#include <d3d9.h>
#include <d3dx9math.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/byte_stream.h"

constexpr int OBJ2_TEXTURE_MAX = 32;
constexpr int OBJ2_PART_MAX = 33;
constexpr int OBJ2_MOTION_MAX = 100;                        // key lists per part
constexpr int OBJ2_KEY_MAX = 8;                             // keys per key list
constexpr int OBJ2_NAME_MAX = KZ_Lib::SJIS_TEXT_FIELD_MAX;  // the longest stored name as UTF-8

// One key (48 bytes, as in the file).
struct OBJ2_KEY {
  int32_t Frame = 0;
  int32_t Visible = 1;
  float X = 0.0f, Y = 0.0f;
  float Rotation = 0.0f;  // degrees
  float ScaleX = 1.0f, ScaleY = 1.0f;
  int32_t TextureNo = 0;
  int32_t Color[4] = {255, 255, 255, 255};  // RGBA 0-255
};
static_assert(sizeof(OBJ2_KEY) == 48, "keys are stored as they are in the file");

struct OBJ2_KEY_LIST {
  int32_t KeyCount = 1;
  std::array<OBJ2_KEY, OBJ2_KEY_MAX> Keys{};  // the capacity
};

// The part's current values (written by Obj2_PartInterpolate), then its key lists.
struct OBJ2_PART {
  int32_t Visible = 0;
  float X = 0.0f, Y = 0.0f;
  float Rotation = 0.0f;
  float ScaleX = 1.0f, ScaleY = 1.0f;
  int32_t TextureNo = 0;
  int32_t Color[4] = {255, 255, 255, 255};
  std::vector<OBJ2_KEY_LIST> KeyLists;  // one per motion, OBJ2_MOTION_MAX
  int32_t Segment = 0;
  float Fraction = 0.0f;
};

struct OBJ2_MOTION {
  char Name[OBJ2_NAME_MAX] = {};
  int32_t FrameCount = 60;
  uint8_t Loop = 1;
  int16_t Next = -1;
};

// The animation record.
struct OBJ2_DATA {
  int32_t Version = 0;
  char Folder[256] = {};
  char File[256] = {};
  char Path[512] = {};
  int32_t TextureCount = 0;
  char TextureNames[OBJ2_TEXTURE_MAX][OBJ2_NAME_MAX] = {};
  // The point of each texture, in texels from its top-left corner, on the part's origin.
  int32_t CentreX[OBJ2_TEXTURE_MAX] = {};
  int32_t CentreY[OBJ2_TEXTURE_MAX] = {};
  int32_t PartCount = 0;
  int32_t Parent[OBJ2_PART_MAX] = {};  // 0: directly in the object's space
  char PartNames[OBJ2_PART_MAX][OBJ2_NAME_MAX] = {};
  OBJ2_PART Parts[OBJ2_PART_MAX];
  std::vector<OBJ2_MOTION> Motions;
  int32_t NameCount = 0;
  char NameList[OBJ2_MOTION_MAX][32] = {};
  int32_t Id = 0;  // own id: the position in SysState.Obj2DataList
  uint8_t InUse = 0;
  uint8_t Visible = 0;
  int32_t Frame = 0;
  float Tick = 0.0f;
  int32_t Value = 0;  // set by Obj2_ValueSet, not read by the engine
  int32_t Reserved = 0;
  int32_t Motion = 0;
  float ScreenX = 0.0f, ScreenY = 0.0f;
};

struct OBJ2_TEXINFO {
  char Name[OBJ2_NAME_MAX] = {};
  int32_t Width = 32;  // 32 by 32 when no texture was created
  int32_t Height = 32;
};

// The render record, at the same position in SysState.Obj2DrawList.
struct OBJ2_DRAW {
  uint8_t Flag = 0;
  uint8_t DeleteRequested = 0;  // set by Obj2_Delete; the main loop removes the object
  D3DXMATRIX World[OBJ2_PART_MAX] = {};
  D3DXMATRIX Local[OBJ2_PART_MAX] = {};
  int32_t Corners[OBJ2_PART_MAX][4][2] = {};  // the drawn quad of each part
  int32_t Origins[OBJ2_PART_MAX][2] = {};     // the origin of each drawn part
  OBJ2_TEXINFO* TexInfos[OBJ2_TEXTURE_MAX] = {};
  IDirect3DTexture9* Textures[OBJ2_TEXTURE_MAX] = {};
};

// ---- Objects (obj2.cpp) ----
// The first id whose record is not in use (its draw record cleared), else a new object at the end.
int Obj2_Create();
// A new record initialised by Obj2_New.
OBJ2_DATA* Obj2_DataCreate();
void Obj2_New(OBJ2_DATA* data);
// The data record of an id, or null outside the list.
OBJ2_DATA* Obj2_Get(int id);
// The draw record of an object id, or null.
OBJ2_DRAW* Obj2_DrawGet(int id);
int Obj2_Count();
// Sets the delete request of an existing object; the main loop removes it after the draw.
OBJ2_DRAW* Obj2_Delete(int id);
void Obj2_DeleteFirst8();
// The setters answer false for a null object.
bool Obj2_PositionSet(OBJ2_DATA* object, int x, int y);
bool Obj2_PositionSetF(OBJ2_DATA* object, float x, float y);
bool Obj2_VisibleSet(OBJ2_DATA* object, uint8_t visible);
bool Obj2_FrameSet(OBJ2_DATA* object, int frame);
bool Obj2_ValueSet(OBJ2_DATA* object, int value);
// Frees a data record with its motion list, key lists and keys.
void Obj2_DataFree(OBJ2_DATA* data);
// Frees a draw record with its texture infos and textures.
void Obj2_DrawFree(OBJ2_DRAW* draw);
void Obj2_TexInfoFree(OBJ2_DRAW* draw);
void Obj2_DrawClear(OBJ2_DRAW* draw);

// ---- Textures (obj2.cpp; the load is the renderer's, models/model_mesh.h) ----
void Obj2_TexCentreReset(int id, int number);
int Obj2_TexWidth(int id, int number);
int Obj2_TexHeight(int id, int number);
D3DXVECTOR2 Obj2_TexSizeMax(int id);

// ---- Animation and draw (obj2_anim.cpp) ----
void Obj2_KeyFind(int id);
void Obj2_PartInterpolate(int id, int part, int segment, float fraction);
// Interpolates one object's parts for its frame.
void Obj2_Update(OBJ2_DATA* object);
// Per frame: interpolates every object in use.
void Obj2_UpdateAll();
// Per tick, from the animation step: one frame of the object's motion (always looping).
void Obj2_FrameAdvance(int id);
void Obj2_PartMatrices(int id);
D3DXMATRIX Obj2_PartChain(int id, int part);

// ---- Files (obj2_file.cpp) ----
// The new id, or -1 on failure (an empty path included); a failed load leaves no object.
int Obj2_Load(const char* folder, const char* file);
// The readers of the three stored versions, into the record of an id. False (with a log line,
// the record unchanged) for a file that does not open, breaks a capacity or ends early.
bool Obj2_Read2003000(int id, const char* path);
bool Obj2_Read2004000(int id, const char* path);
bool Obj2_Read2004050(int id, const char* path);
bool Obj2_ReadMemory(OBJ2_DATA* data, int32_t version, const uint8_t* bytes, size_t size, const char* path);
// Writes version 2004050.
bool Obj2_WriteMemory(OBJ2_DATA* data, std::vector<uint8_t>* out);
bool Obj2_Save(OBJ2_DATA* object, const char* path);
