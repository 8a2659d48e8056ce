// The model store: model records, the model table and the services on them.
//
// A model is addressed by its id, the index of its slot in SysState.Model3Table; -1 means none.
// Slot i of SysState.Model3StateTable holds the model's run-time state (models/model3_state.h).
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <vector>

#include "core/byte_stream.h"

namespace KZ_Lib {

struct LIB_DATA_LOADER;  // core/loader_record.h

// Capacities of the model record. Files and callers that would exceed them are refused.
constexpr int MODEL3_BONE_MAX = 128;
constexpr int MODEL3_MATERIAL_MAX = 256;  // a motion holds one material track per material index
constexpr int MODEL3_TEXTURE_MAX = 256;   // texture numbers 0..255 (0 means none)
constexpr int MODEL3_TRACK_KEY_MAX = 16;  // keys of one material track
constexpr int MODEL3_CORNER_MAX = 4;
// Names are stored in files as at most 255 bytes of Shift-JIS; name fields hold the longest
// stored name converted to UTF-8 (core/byte_stream.h), so a load and save round trip loses nothing.
constexpr int MODEL3_NAME_STORED_MAX = SJIS_TEXT_STORED_MAX;
constexpr int MODEL3_NAME_MAX = SJIS_TEXT_FIELD_MAX;  // name fields, terminator included
// A model's folder: the data folder joined with a folder name a file stores.
constexpr int MODEL3_FOLDER_MAX = 1024;
constexpr int MODEL3_NAME_LIST_MAX = 100;
constexpr int MODEL3_MOTION_MAX = 256;  // motions of one model (each carries 256 material tracks)
constexpr int MODEL3_KEY_MAX = 16384;   // keys of one bone key list
constexpr int MODEL3_SLOT_MAX = 4096;   // slots of the model table (storage reserved up front)

// Corner index order inside MODEL3_FACE::Corner[k].
enum { CORNER_POSITION = 0, CORNER_NORMAL = 1, CORNER_COLOR = 2, CORNER_UV = 3 };

typedef std::array<float, 2> FLOAT2;
typedef std::array<float, 3> FLOAT3;
typedef std::array<float, 4> FLOAT4;

struct SKIN_WEIGHT {
  uint8_t BoneA = 0;
  uint8_t BoneB = 0;
  float Weight = 0.0f;  // weight of bone a; bone b takes 1 - weight
  uint8_t AutoAssign = 0;
};

struct MODEL3_FACE {
  uint8_t CornerCount = 0;    // 3 or 4 for polygons, 2 for a line
  int32_t Corner[4][4] = {};  // per corner: position, normal, colour, uv index
  int32_t Material = 0;
  float Normal[3] = {};
};

struct MODEL3_MATERIAL {
  char Name[MODEL3_NAME_MAX] = "グループ";
  int32_t TextureNo = 0;
  float Color[4] = {255.0f, 255.0f, 255.0f, 255.0f};
  int32_t Shading = 4;
  uint8_t UvMapKind = 0;  // 10: uvs taken from the file
  float UvMapParam[4] = {0.0f, 0.0f, 1.0f, 1.0f};
  int32_t DoubleSided = 0;
  int32_t KzpValue1 = 4;  // KzpValue1-3 and KzpFlag1-2: kept only so a KZP file saves as read
  int32_t Mirror = 0;
  int32_t Specular = 0;
  int32_t SpecularColor[3] = {64, 64, 64};
  uint8_t TextureOn = 0;
  int16_t BlendMode = 0;
  uint8_t ShadowCaster = 1;
  int16_t ShadowCasterExtra = 0;
  uint8_t Glow = 0;
  float KzpValue2 = 1.0f;
  uint8_t KzpFlag1 = 0;
  float KzpValue3 = 1.0f;
  uint8_t BumpFlag = 0;
  int16_t BumpTexture = 0;
  uint8_t DisplaceFlag = 0;
  int16_t DisplaceTexture = 0;
  float DisplaceScale = 1.0f;
  uint8_t ReflectFlag = 0;
  int16_t ReflectValue = 0;
  uint8_t KzpFlag2 = 0;
  float Reflectivity = 1.0f;
  uint8_t AlphaTest = 0;
  int16_t AlphaRef = 1;
  uint8_t ZWrite = 1;
  // De-duplicated vertices of this material (Model3_MaterialMeshBuild or a KZP file); every
  // array holds VertexCount entries, the face list FaceCount triangles over them.
  int32_t VertexCount = 0;
  std::vector<FLOAT3> Positions;
  std::vector<FLOAT3> Normals;
  std::vector<FLOAT4> Colors;
  std::vector<FLOAT2> Uvs;
  std::vector<SKIN_WEIGHT> SkinWeights;
  std::vector<MODEL3_FACE> Faces;
  int32_t FaceCount = 0;
  std::vector<FLOAT3> WorkPositions;  // skinned positions of the material's vertices
  std::vector<FLOAT3> WorkNormals;
  float Centre[3] = {};
  float BoundsMin[3] = {};
  float BoundsMax[3] = {};
  uint8_t UvScroll = 0;
  float ScrollSpeed[2] = {};  // per tick, in thousandths
  double ScrollOffset[2] = {};
};

struct MODEL3_TEXTURE {
  int32_t Used = 0;
  char Folder[256] = {};
  char File[MODEL3_NAME_MAX] = {};
  char Path[256 + MODEL3_NAME_MAX] = {};  // Folder, '\\', File
  int32_t Width = 0;
  int32_t Height = 0;
};

struct MOTION_KEY {
  int32_t Frame = 0;
  float Position[3] = {0.0f, 0.0f, 0.0f};
  float Rotation[4] = {0.0f, 0.0f, 0.0f, 1.0f};  // quaternion x, y, z, w
  float Scale[3] = {1.0f, 1.0f, 1.0f};
};

// Keys of one bone in one motion. Keys may hold more entries than KeyCount.
struct KEY_LIST {
  std::vector<MOTION_KEY> Keys;
  int32_t KeyCount = 0;
};

struct MODEL3_BONE {
  char Name[MODEL3_NAME_MAX] = {};
  int32_t Reserved0 = 0;  // Reserved0 and Reserved1: kept only for the file round trip
  float Pivot[3] = {};
  float Rotation[4] = {0.0f, 0.0f, 0.0f, 1.0f};
  float Scale[3] = {1.0f, 1.0f, 1.0f};
  int32_t Parent = 0;
  int32_t Reserved1[3] = {};
  std::vector<KEY_LIST> KeyLists;  // one per motion
  float KeyPosition[3] = {};
  float PosePosition[3] = {};
  float PoseRotation[4] = {0.0f, 0.0f, 0.0f, 1.0f};
  float PoseScale[3] = {1.0f, 1.0f, 1.0f};
  int32_t CurrentKey = 0;
  float KeyFactor = 0.0f;
};

struct MATERIAL_KEY {
  int32_t Frame = 0;
  int16_t Value = 0;
  int16_t TextureNo = 0;
  float Values[4] = {};
};

struct MATERIAL_TRACK {
  MATERIAL_KEY Keys[MODEL3_TRACK_KEY_MAX];
  int32_t KeyCount = 0;
  int32_t CurrentKey = 0;
  float Factor = 0.0f;
};

struct MODEL3_MOTION {
  char Name[MODEL3_NAME_MAX] = "モーション名";
  int32_t FrameCount = 60;
  uint8_t Loop = 1;
  int16_t Next = -1;
  MATERIAL_TRACK Tracks[MODEL3_MATERIAL_MAX];
};

struct SHADOW_VERTEX {
  float Position[3] = {};
  int32_t Nearest = 0;
};

struct SHADOW_FACE {
  uint8_t CornerCount = 0;
  int32_t Corner[4][4] = {};
};

struct MODEL3_DATA {
  int32_t Version = 0;
  // Folder holds the data folder joined with a folder name a file stores; File a stored name.
  char Folder[MODEL3_FOLDER_MAX] = {};
  char File[MODEL3_NAME_MAX] = {};
  char Path[MODEL3_FOLDER_MAX + MODEL3_NAME_MAX] = {};
  int32_t PositionCount = 0;
  int32_t NormalCount = 0;
  int32_t ColorCount = 0;
  int32_t UvCount = 0;
  // Vertex lists. An empty list has not been allocated; the lists may hold more entries than
  // their counts (a full-capacity record holds VertexMax entries each).
  std::vector<FLOAT3> Positions;
  std::vector<FLOAT3> Normals;
  std::vector<FLOAT4> Colors;  // red, green, blue, alpha, each 0-255
  std::vector<FLOAT2> Uvs;
  std::vector<SKIN_WEIGHT> SkinWeights;  // one per position
  std::vector<MODEL3_FACE> Faces;        // may hold more faces than FaceCount
  int32_t FaceCount = 0;
  std::vector<MODEL3_MATERIAL> Materials;
  int32_t MaterialCount = 0;
  std::vector<MODEL3_TEXTURE> Textures;  // entry 0 is never a real texture
  int16_t TextureCount = 0;
  int16_t TextureExtra = 0;
  float TextureScale = 0.0f;
  MODEL3_BONE Bones[MODEL3_BONE_MAX];
  int32_t BoneCount = 0;
  int16_t SubdivLevel = 0;
  float ColorMul[4] = {};
  int32_t NameCount = 0;
  char NameList[MODEL3_NAME_LIST_MAX][MODEL3_NAME_MAX] = {};
  int32_t LightFlag = 0;
  int32_t ColorSource = 0;  // 1: vertex colours from the colour list, 0: from the material
  // Kept only so a KZP file saves as it was read; nothing else reads them.
  int32_t KzpInt = 0;
  float KzpFloat = 0.0f;
  std::vector<MODEL3_MOTION> Motions;
  int32_t MotionCount = 0;
  int32_t KzmValues[3] = {};
  int32_t ShadowKind = 0;
  float ShadowSize = 0.0f;
  float ShadowParams[4] = {};
  int32_t ShadowModel = 0;
  int32_t ShadowVertexCount = 0;
  std::vector<SHADOW_VERTEX> ShadowVertices;
  int32_t ShadowFaceCount = 0;
  std::vector<SHADOW_FACE> ShadowFaces;
  std::vector<FLOAT3> ShadowWork;
  int32_t ModelId = -1;
  uint8_t InUse = 0;
  // Set last by a completed load (release ordering); read with acquire ordering.
  std::atomic<uint8_t> Loaded{0};
  // Set instead of Loaded when a load failed, so waiters stop waiting.
  std::atomic<uint8_t> LoadFailed{0};
  uint8_t Visible = 0;
  std::atomic<uint8_t> ReleaseRequested{0};
  int32_t SkinNormals = 0;
  int32_t NormalMode = 0;
  int32_t DrawMode = 0;
  int32_t BuffersDirty = 0;
  int32_t Animated = 0;
  float BoneCentres[MODEL3_BONE_MAX][3] = {};
  int32_t BoneCentreCounts[MODEL3_BONE_MAX] = {};
  std::vector<FLOAT3> SkinnedPositions;
  std::vector<FLOAT3> AveragedNormals;
  int32_t FillMode = 0;
  int32_t Frame = 0;
  float TickAccum = 0.0f;
  int32_t Motion = 0;
  uint8_t Looped = 0;
  float BoundsMin[3] = {};
  float BoundsMax[3] = {};
  float CollisionRadius = 0.0f;
  uint8_t Billboard = 0;
};

}  // namespace KZ_Lib

using KZ_Lib::FLOAT2;
using KZ_Lib::FLOAT3;
using KZ_Lib::FLOAT4;
using KZ_Lib::KEY_LIST;
using KZ_Lib::MATERIAL_KEY;
using KZ_Lib::MATERIAL_TRACK;
using KZ_Lib::MODEL3_BONE;
using KZ_Lib::MODEL3_DATA;
using KZ_Lib::MODEL3_FACE;
using KZ_Lib::MODEL3_MATERIAL;
using KZ_Lib::MODEL3_MOTION;
using KZ_Lib::MODEL3_TEXTURE;
using KZ_Lib::MOTION_KEY;
using KZ_Lib::SHADOW_FACE;
using KZ_Lib::SHADOW_VERTEX;
using KZ_Lib::SKIN_WEIGHT;

// ---- Model table (model3_table.cpp) ----
int Model3_Count();
MODEL3_DATA* Model3_Get(int id);
// Takes a slot under Model3Lock. With full set, the record's lists are allocated at full capacity
// (VertexMax entries, PolygonMax faces) for a working copy. -1 when the table is full.
int Model3_Alloc(bool full = false);
MODEL3_DATA* Model3_Create(bool full = false);
void Model3_New(MODEL3_DATA* model);
// True once the file of an id's model has been read (its loaded byte, set last by Model3_Load on
// whichever thread loaded it). The loaders and the waits use it.
bool Model3_IsLoaded(int id);
// True once the load of an id's model has ended, read or failed (or there is no such model): the
// loader thread writes the model until then.
bool Model3_LoadEnded(int id);
// True once the model is loaded, its state was sized by the load, and the main loop has marked it
// ready (Model3_ReadyMark, at the start of its first pass after the load); only ready models are
// advanced and posed. A loaded model is not ready before that pass.
bool Model3_IsReady(const MODEL3_DATA* model);
MODEL3_DATA* Model3_Release(int id);
void Model3_Free(MODEL3_DATA* model);
// Gives slot id back at once, under Model3Lock: frees its record, what its state holds and what
// the renderer built for it, and leaves the slot empty, so the next Model3_Alloc may take it.
// Only for a slot whose id no one else holds and no load is queued for (a slot taken for a load
// that then failed), and on the main thread, whose walks of the table take no lock; a model an
// owner names is released (Model3_Release) and collected later.
void Model3_SlotReturn(int id);
void Model3_FreeAll();
// Copies the record; lists of the destination that are too short are grown. False when either is
// null. The shadow model is not copied.
bool Model3_Copy(const MODEL3_DATA* src, MODEL3_DATA* dst, uint8_t reallocate);
bool Model3_CopyById(int srcId, int dstId, uint8_t reallocate);
bool Model3_MaterialCopy(int srcId, int srcMaterial, int dstId, int dstMaterial);
void Model3_MotionResize(MODEL3_DATA* model, int n);
void Model3_BoneTrackResize(MODEL3_BONE* bone, int n);
void Model3_KeyListResize(KEY_LIST* list, int n);
bool Model3_LightFlagSet(MODEL3_DATA* model, uint8_t value);
int Model3_FillModeSet(int id, int mode);
void Model3_Reserved1(int32_t a, int32_t b);
void Model3_Reserved2(int32_t a, int32_t b);
void Model3_Reserved3(int32_t a, int32_t b);
void Model3_Reserved4(int32_t a, int32_t b);
void Model3_Reserved5(int32_t a, int32_t b);
void Model3_Reserved6(int32_t a, int32_t b);
void Model3_Reserved7(int32_t a, int32_t b);
void Model3_Reserved8(int32_t a, int32_t b);
int Model3_Stub();

// ---- Motions (motion.cpp) ----
bool Model3_MotionSet(MODEL3_DATA* model, int motion);
bool Model3_MotionSetBlend(MODEL3_DATA* model, int motion, float seconds);
bool Model3_MotionSetByName(MODEL3_DATA* model, const char* name);
bool Model3_MotionSetByNameBlend(MODEL3_DATA* model, const char* name, float seconds);
void Model3_MotionKeyFind(MODEL3_DATA* model);
void Model3_BoneInterpolate(MODEL3_DATA* model, int bone, int key, float factor);

// ---- Mesh services (model3_mesh.cpp) ----
bool Model3_DrawModeSet(MODEL3_DATA* model, int mode);
bool Model3_BufferUpdate(MODEL3_DATA* model, int id);
void Model3_NormalCalc(MODEL3_DATA* model);
void Model3_MaterialMeshBuild(MODEL3_DATA* model);
void Model3_FaceReserve(MODEL3_DATA* model, int n);

// ---- Loading (through the loader thread: lib_data_loader.cpp; on this thread: model3_load.cpp) ----
// Takes a new slot and queues "folder\file" for the loader thread; returns at once with the id
// (the model is not loaded yet), or -1 when no slot is free or the file does not exist (looked at
// before a slot is taken, so a refused request costs none). A refused file is logged as
// "<path> を開くことができませんでした。(<reason>)": "ファイルがありません" for a missing one, else
// what stands in its place (a folder, a FIFO, a socket, a device, a loop of symbolic links) or
// the system's text of the error.
int Model3_LoadAsync(const char* folder, const char* file);
// Model3_LoadAsync, then Model3_WaitLoaded: returns once the loader thread has read the file (or
// failed, or the wait timed out or was closed), with the id either way.
int Model3_LoadWait(const char* folder, const char* file);
// Model3_LoadWait from the current folder.
int Model3_LoadWaitHere(const char* file);
// Runs the window messages until the model is loaded or its load failed; gives up with a log line
// after about 600 idle passes, and at WM_QUIT (posted again for the main loop).
void Model3_WaitLoaded(int id);
// Returns once the loader thread has nothing queued or loading (before models are freed under it).
// Requests not yet started are dropped; the one the thread may be loading is waited for. A loader
// that does not run loads nothing: its queue is dropped whole. A paused loader is given a few
// seconds to finish the load it may be in.
void LibDataLoader_Drain(KZ_Lib::LIB_DATA_LOADER* loader);
// What a loaded (or failed) model holds: the bytes of its record, its lists and its state, and
// the processor time its load took. For a model whose load has not ended (or no model), 0.
int64_t Model3_Bytes(int id);
double Model3_LoadSeconds(int id);
// Stores folder, file and "folder\file" in the model record, then Model3_Load on this thread.
int Model3_LoadFile(int id, const char* folder, const char* file);
// Reads a file into the model id (a new slot for -1) on the calling thread, by its extension
// (KZP, DXF, LWO, MQO, MX, ROK, X), then the bounds, draw mode, bind pose and bone centres; sets
// the loaded byte last. The id, or -1 when the file is missing or cannot be read: a slot taken for
// -1 is then given back at once (Model3_SlotReturn); a slot the caller passed is marked failed
// and stays the caller's until it releases it.
int Model3_Load(int id, const char* path);
