// KZC scenes: the stage of the game. One record, behind the global pointer Scene, holds the
// ground model, fixed box and cylinder obstacles, a list of models with their collision shapes,
// placements of those models as objects, placements of effects, named trigger areas, and the
// bounds that keep characters inside.
//
// Files: every stored version is read (2002000, 2002010, 2020000, 2020100, 2021000); 2021000 is
// written. Little-endian, no padding; a string is an int32 length and that many Shift-JIS bytes
// (a length of 0 or less: none). Inside the record every text is UTF-8.
//
// Making a scene file (a tool): KZC_SceneNew(), fill *Scene (the counts beside the lists say how
// many entries are written: box, cylinder, model, placement and point counts; the effect list and
// every tag list are written whole; a new entry's tag list holds one empty tag), then
// KZC_Save(path). Slot entries 0..9 are always written. Texts are UTF-8, cut to their fields.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/byte_stream.h"

namespace KZ_Lib {

class CHARA_OBJECT;
struct MODEL3_DATA;

constexpr int32_t KZC_VERSION_CURRENT = 2021000;
constexpr int KZC_BOX_MAX = 100;
constexpr int KZC_CYLINDER_MAX = 100;
constexpr int KZC_SLOT_MAX = 10;                   // sub-model slots
constexpr int KZC_NAME_MAX = SJIS_TEXT_FIELD_MAX;  // text fields: the longest stored text as UTF-8
constexpr int KZC_GROUND_FACE_MAX = 256;           // entries of the ground polygon per object id

// Collision kinds of a model-list entry.
enum { KZC_COLLISION_NONE = 0, KZC_COLLISION_BOX = 1, KZC_COLLISION_CYLINDER = 2 };

// One free-text tag. The game reads the first tag of a model entry ("ENEMY"), of a placement
// ("MSG") and of a point ("MOVE", then the destination room and the start point).
struct KZC_TAG {
  char Text[KZC_NAME_MAX] = {};
};

// A box obstacle, turned about the vertical axis. Kind 1 is active, 0 none.
struct KZC_BOX {
  int32_t Kind = 0;
  float X = 0.0f, Y = 0.0f, Z = 0.0f;  // centre
  float Angle = 0.0f;                  // degrees about the vertical axis
  float HalfSize = 5.0f;
};

// A vertical cylinder obstacle. Kind 1 is active.
struct KZC_CYLINDER {
  int32_t Kind = 0;
  float X = 0.0f, Y = 0.0f, Z = 0.0f;  // centre
  float Radius = 5.0f;
};

// An entry of the model list, which placements name by index.
struct KZC_MODEL {
  char Folder[KZC_NAME_MAX] = {};  // relative to the data folder
  char File[KZC_NAME_MAX] = {};
  int32_t CollisionKind = KZC_COLLISION_NONE;
  float CollisionParam[3] = {};  // the first turns the box of a placement (degrees)
  float Size[3] = {5.0f, 5.0f, 5.0f};
  std::vector<KZC_TAG> Tags = std::vector<KZC_TAG>(1);
  int32_t ModelId = -1;  // set by KZC_Load; never stored
};

// A placement of a model-list entry as an object.
struct KZC_OBJECT {
  int32_t ModelIndex = 0;  // index into the model list
  uint8_t Shown = 1;       // 0: the object is made invisible
  float Position[3] = {};
  float Rotation[3] = {};  // degrees, in the object convention
  float Scale[3] = {1.0f, 1.0f, 1.0f};
  std::vector<KZC_TAG> Tags = std::vector<KZC_TAG>(1);
  int32_t ObjectId = -1;  // set by KZC_Load; never stored
};

// A placement of a KZE effect. The enabled byte and the scale are kept and stored, not used.
struct KZC_EFFECT {
  uint8_t Enabled = 1;
  float Position[3] = {};
  float Rotation[3] = {};
  float Scale[3] = {1.0f, 1.0f, 1.0f};
  char Folder[KZC_NAME_MAX] = {};  // relative to the data folder
  char File[KZC_NAME_MAX] = {};    // a KZE file
  // Set by KZC_Load; never stored. Placements that name the same file hold the same id: release
  // that record once for all of them (the stage clean-up releases every record).
  int32_t EffectDataId = -1;
  int32_t EffectInstanceId = -1;
};

// An axis-aligned trigger area.
struct KZC_POINT {
  uint8_t Enabled = 1;
  float Centre[3] = {};
  float HalfSize[3] = {10.0f, 10.0f, 10.0f};
  char Name[KZC_NAME_MAX] = {};
  std::vector<KZC_TAG> Tags = std::vector<KZC_TAG>(1);
};

// The scene record. A value-initialised record is the new scene.
struct KZC_SCENE {
  int32_t Version = KZC_VERSION_CURRENT;
  float BoundsMin[3] = {-100.0f, 0.0f, -100.0f};
  float BoundsMax[3] = {100.0f, 100.0f, 100.0f};
  KZC_BOX Boxes[KZC_BOX_MAX];
  int32_t BoxCount = 0;  // 0..100; the collision step reads every active slot
  KZC_CYLINDER Cylinders[KZC_CYLINDER_MAX];
  int32_t CylinderCount = 0;                // 0..100
  char GroundFile[KZC_NAME_MAX] = {};       // relative to the current folder at load time
  int32_t SubModelUsed[KZC_SLOT_MAX] = {};  // 1 when the slot holds a file
  char SubModelFiles[KZC_SLOT_MAX][KZC_NAME_MAX] = {};
  std::vector<KZC_MODEL> Models;
  int32_t ModelCount = 0;
  std::vector<KZC_OBJECT> Placements;
  int32_t PlacementCount = 0;
  std::vector<KZC_EFFECT> Effects;  // its size is the count
  std::vector<KZC_POINT> Points;
  int32_t PointCount = 0;
  int32_t Loaded = 0;  // 1 once KZC_Load brought the scene to life
  char Name[KZC_NAME_MAX] = "新規.KZC";
  CHARA_OBJECT* SubModelObject = nullptr;  // the object showing sub-model 0
  int32_t SubModelObjectId = -1;
  MODEL3_DATA* SubModelModel = nullptr;
  int32_t SubModelModelId = -1;
  int32_t GroundModelId = -1;
  // Written by the collision step: the highest ground corner it met for the last object it
  // processed, and per object id the ground polygon found under it (-1 none).
  float GroundTop = 0.0f;
  int32_t GroundFace[KZC_GROUND_FACE_MAX];

  KZC_SCENE() {
    for (int32_t& f : GroundFace) f = -1;
  }
};

}  // namespace KZ_Lib

using KZ_Lib::KZC_BOX;
using KZ_Lib::KZC_CYLINDER;
using KZ_Lib::KZC_EFFECT;
using KZ_Lib::KZC_MODEL;
using KZ_Lib::KZC_OBJECT;
using KZ_Lib::KZC_POINT;
using KZ_Lib::KZC_SCENE;
using KZ_Lib::KZC_TAG;

// The current scene; null until the first scene is made.
extern KZC_SCENE* Scene;

// Frees the current scene, then makes a new empty one (not loaded) and stores it in Scene.
void KZC_SceneNew();
// When a scene exists: releases the sub-model object and asks the release of the sub-model, the
// ground model and every listed model; frees the record; Scene becomes null. The placement
// objects and the effects are the caller's (the stage clean-up releases them).
void KZC_SceneFree();

// Loads the scene file at path (relative to the current folder) into a new scene and brings it to
// life: the ground model and sub-model 0 are loaded and waited for, the listed models are queued to
// the loader thread, one object is made per placement and one effect instance per effect placement;
// then the scene is marked loaded. Effect placements that name the same KZE file (by the file it
// resolves to, however spelt) share the effect data read for the first of them, so a file placed
// many times is read, and held, once; each placement still plays an instance of its own. Each
// listed model is a model of its own (the game poses and animates the models of its "ENEMY"
// entries); an entry naming a file an earlier entry named costs that file's model again, and such
// repeats keep to the budget of scene/model_list.h: the entries past it get model id -1 and no
// slot, and one line names the scene file. So loading a scene file of at most 64 KB costs at most
// 128 MB and 2 s above the files it names, each of them counted once. A repeat waits for the file's
// first model to learn its cost. A file that does not open, a refused version, or a file that
// breaks its layout (truncated, counts past the capacities, negative counts, texts of more than 255
// stored bytes) leaves the new empty scene, not loaded, with a log line or a message box.
void KZC_Load(const char* path);

// The readers of the stored versions: each opens the file itself and reads it into Scene. True
// when it was read; a file that does not open gives false silently, a file that breaks the
// layout gives false with a log line and leaves Scene as it was.
bool KZC_Read2002000(const char* path);
bool KZC_Read2002010(const char* path);
bool KZC_Read2020000(const char* path);
bool KZC_Read2020100(const char* path);
bool KZC_Read2021000(const char* path);

// Reads the bytes of a file of the given version into the record; the record is changed only
// when the whole file was read. path only names the file in the log line. False (with a log
// line) for a version without a reader or bytes that break its layout.
bool KZC_ReadMemory(KZC_SCENE* scene, int32_t version, const uint8_t* data, size_t size, const char* path);

// The bytes of the record as a file of the current version; sets the record's version to it.
// Counts beyond their lists or capacities are written as what the lists hold.
void KZC_WriteMemory(KZC_SCENE* scene, std::vector<uint8_t>* bytes);

// Writes Scene as a file of the current version. False (with a log line) when there is no scene
// or the file cannot be created.
bool KZC_Save(const char* path);
