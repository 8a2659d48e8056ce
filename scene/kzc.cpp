// The scene record's life: new, free, load (read, then bring to life) and save.
#include "scene/kzc.h"

#include <text_convert.h>

#include <algorithm>
#include <vector>

#include "core/byte_stream.h"
#include "core/files.h"
#include "core/format_load.h"
#include "core/kz.h"
#include "core/log.h"
#include "models/chara_object.h"
#include "models/model3.h"
#include "scene/effect.h"
#include "scene/effect_files.h"
#include "scene/model_list.h"

KZC_SCENE* Scene = nullptr;

void KZC_SceneNew() {
  KZC_SceneFree();
  Scene = new KZC_SCENE();
}

void KZC_SceneFree() {
  if (!Scene) return;
  if (Scene->SubModelObjectId != -1) CharaObject_Release(Scene->SubModelObjectId);
  if (Scene->SubModelModelId != -1) Model3_Release(Scene->SubModelModelId);
  if (Scene->GroundModelId != -1) Model3_Release(Scene->GroundModelId);
  Scene->SubModelObjectId = Scene->SubModelModelId = Scene->GroundModelId = -1;
  for (const KZC_MODEL& m : Scene->Models)
    if (m.ModelId != -1) Model3_Release(m.ModelId);
  delete Scene;
  Scene = nullptr;
}

namespace {

// Reads the file into the new scene; false when it was refused (reported here or by the reader).
bool SceneRead(const char* path) {
  std::vector<uint8_t> bytes;
  if (!FormatLoad_Bytes(path, &bytes)) return false;
  int32_t version = 0;
  if (!FormatLoad_Version(bytes, 3, &version)) {
    KZ.Log_Print("*** Error *** KZC 読み込み失敗 %s : %s", path, BYTE_READER::kTruncated);
    return false;
  }
  Scene->Version = version;
  switch (version) {
    case 2002000: return KZC_Read2002000(path);
    case 2002010: return KZC_Read2002010(path);
    case 2020000: return KZC_Read2020000(path);
    case 2020100: return KZC_Read2020100(path);
    case 2021000: return KZC_Read2021000(path);
    default: break;
  }
  if (version <= 2001999)
    FormatLoad_TooOld("KZC", path);
  else if (version >= 2021001)
    FormatLoad_TooNew("KZC", path);
  else
    FormatLoad_Message("KZC形式のバージョン %d には対応していません。\n\n%s", version, path);
  return false;
}

// The data folder joined with a folder the scene names (into folderOut) and the file in it: false
// (logged) when either leads out of the data folder.
bool DataFileConfined(char* folderOut, size_t size, const char* folder, const char* file) {
  char joined[2048];
  return Path_DataJoinLogged(folderOut, size, KZ.DataFolder, folder, "KZC_Load") &&
         Path_DataJoinLogged(joined, sizeof joined, folderOut, file, "KZC_Load");
}

// A model file the scene names from the current folder: absolute names and names that climb out
// of it are refused.
int LoadHereConfined(const char* file) { return Path_DataNameHere(file, "KZC_Load") ? Model3_LoadWaitHere(file) : -1; }

void SubModelMake() {
  const int id = LoadHereConfined(Scene->SubModelFiles[0]);
  Scene->SubModelModelId = id;
  Scene->SubModelModel = Model3_Get(id);
  // A model still being read after the wait belongs to the loader thread until it is loaded.
  if (Scene->SubModelModel && Model3_IsLoaded(id)) Model3_DrawModeSet(Scene->SubModelModel, 3);
  const int object = CharaObject_Create();
  Scene->SubModelObjectId = object;
  Scene->SubModelObject = CharaObject_Get(object);
  if (Scene->SubModelObject) {
    Scene->SubModelObject->ModelId = id;
    Scene->SubModelObject->Collision = 0;
  }
}

void PlacementsMake() {
  const int models = std::min<int>(std::max(Scene->ModelCount, 0), static_cast<int>(Scene->Models.size()));
  const int placements = std::min<int>(std::max(Scene->PlacementCount, 0), static_cast<int>(Scene->Placements.size()));
  for (int i = 0; i < placements; ++i) {
    KZC_OBJECT& p = Scene->Placements[i];
    p.ObjectId = CharaObject_Create();
    KZ_Lib::CHARA_OBJECT* o = CharaObject_Get(p.ObjectId);
    if (!o) continue;
    // A placement naming no entry of the model list shows nothing.
    o->ModelId = p.ModelIndex >= 0 && p.ModelIndex < models ? Scene->Models[p.ModelIndex].ModelId : -1;
    if (!p.Shown) o->Visible = 0;
    CharaObject_PositionSet(o, p.Position);
    CharaObject_RotationSet(o, p.Rotation);
    CharaObject_ScaleSet(o, p.Scale);
  }
}

// The effect data of the placement's file: read by the first placement that names the file and
// shared by every later one, so a scene pays for each file once however often it places it.
int EffectDataOf(const KZC_EFFECT& e, EFFECT_FILE_IDS* loaded) {
  char folder[1024];
  if (!DataFileConfined(folder, sizeof folder, e.Folder, e.File)) return -1;
  const int id = Effect_DataOfFile(folder, e.File, loaded);
  if (EFFECT_DATA* data = Effect.DataGet(id)) data->Loop = 1;
  return id;
}

// One world-mode instance per effect placement; the enabled byte is not consulted and the scale
// is not copied.
void EffectsMake() {
  EFFECT_FILE_IDS loaded;
  for (KZC_EFFECT& e : Scene->Effects) {
    e.EffectInstanceId = Effect.InstanceCreate(1);
    if (EFFECT_INSTANCE* instance = Effect.InstanceGet(e.EffectInstanceId))
      for (int k = 0; k < 3; ++k) {
        instance->Position[k] = e.Position[k];
        instance->Rotation[k] = e.Rotation[k];
      }
    e.EffectDataId = EffectDataOf(e, &loaded);
    if (e.EffectDataId < 0) continue;
    // Taken again: the load may have grown the tables.
    if (EFFECT_INSTANCE* instance = Effect.InstanceGet(e.EffectInstanceId)) {
      instance->DataId = e.EffectDataId;
      Effect.InstanceBind(e.EffectInstanceId);
    }
  }
}

}  // namespace

void KZC_Load(const char* path) {
  KZC_SceneNew();
  if (!path) return;
  if (!SceneRead(path)) {
    *Scene = KZC_SCENE();  // a refused file leaves the new empty scene
    return;
  }
  Utf8_CopyBounded(Scene->Name, sizeof Scene->Name, path);

  if (Scene->GroundFile[0]) Scene->GroundModelId = LoadHereConfined(Scene->GroundFile);
  if (Scene->SubModelUsed[0] == 1) SubModelMake();

  // Each listed model is a model of its own; a file listed again costs its model again, within the
  // budget, and the entries past it are named by the budget's one line.
  {
    MODEL_LIST_BUDGET budget("KZC_Load", path);
    const int models = std::min<int>(std::max(Scene->ModelCount, 0), static_cast<int>(Scene->Models.size()));
    for (int i = 0; i < models; ++i) {
      KZC_MODEL& m = Scene->Models[i];
      char folder[1024];
      bool refused = false;
      m.ModelId = DataFileConfined(folder, sizeof folder, m.Folder, m.File)
                      ? budget.Load(folder, m.File, false, &refused)
                      : -1;
      if (m.ModelId < 0 && !refused) KZ.Log_Print("*** Load Error *** %s/%s", folder[0] ? folder : m.Folder, m.File);
    }
  }
  PlacementsMake();
  EffectsMake();

  Scene->Loaded = 1;
  KZ.Time_Reset();
}

namespace {

void TagsWrite(BYTE_WRITER& out, const std::vector<KZC_TAG>& tags) {
  out.I32(static_cast<int32_t>(tags.size()));
  for (const KZC_TAG& t : tags) out.SjisText(t.Text);
}

// The count field, limited to what the list holds.
template <class T>
int32_t Written(int32_t count, const std::vector<T>& list) {
  return std::min<int32_t>(std::max(count, 0), static_cast<int32_t>(list.size()));
}

}  // namespace

void KZC_WriteMemory(KZC_SCENE* s, std::vector<uint8_t>* bytes) {
  if (!s || !bytes) return;
  s->Version = KZ_Lib::KZC_VERSION_CURRENT;
  BYTE_WRITER out;
  out.Reserve(4096);
  out.Bytes("KZC", 3);
  out.I32(s->Version);
  out.F32Array(s->BoundsMin, 3);
  out.F32Array(s->BoundsMax, 3);
  const int32_t boxes = std::clamp(s->BoxCount, 0, KZ_Lib::KZC_BOX_MAX);
  out.I32(boxes);
  for (int i = 0; i < boxes; ++i) {
    const KZC_BOX& b = s->Boxes[i];
    out.I32(b.Kind);
    for (float v : {b.X, b.Y, b.Z, b.Angle, b.HalfSize}) out.F32(v);
  }
  const int32_t cylinders = std::clamp(s->CylinderCount, 0, KZ_Lib::KZC_CYLINDER_MAX);
  out.I32(cylinders);
  for (int i = 0; i < cylinders; ++i) {
    const KZC_CYLINDER& c = s->Cylinders[i];
    out.I32(c.Kind);
    for (float v : {c.X, c.Y, c.Z, c.Radius}) out.F32(v);
  }
  out.SjisText(s->GroundFile);
  out.I32(KZ_Lib::KZC_SLOT_MAX);
  for (int i = 0; i < KZ_Lib::KZC_SLOT_MAX; ++i) {
    out.I32(s->SubModelUsed[i]);
    if (s->SubModelUsed[i] == 1) out.SjisText(s->SubModelFiles[i]);
  }
  const int32_t models = Written(s->ModelCount, s->Models);
  out.I32(models);
  for (int i = 0; i < models; ++i) {
    const KZC_MODEL& m = s->Models[i];
    out.SjisText(m.Folder);
    out.SjisText(m.File);
    out.I32(m.CollisionKind);
    out.F32Array(m.CollisionParam, 3);
    out.F32Array(m.Size, 3);
    TagsWrite(out, m.Tags);
  }
  const int32_t placements = Written(s->PlacementCount, s->Placements);
  out.I32(placements);
  for (int i = 0; i < placements; ++i) {
    const KZC_OBJECT& p = s->Placements[i];
    out.I32(p.ModelIndex);
    out.U8(p.Shown);
    out.F32Array(p.Position, 3);
    out.F32Array(p.Rotation, 3);
    out.F32Array(p.Scale, 3);
    TagsWrite(out, p.Tags);
  }
  out.I32(static_cast<int32_t>(s->Effects.size()));
  for (const KZC_EFFECT& e : s->Effects) {
    out.U8(e.Enabled);
    out.F32Array(e.Position, 3);
    out.F32Array(e.Rotation, 3);
    out.F32Array(e.Scale, 3);
    out.SjisText(e.Folder);
    out.SjisText(e.File);
  }
  const int32_t points = Written(s->PointCount, s->Points);
  out.I32(points);
  for (int i = 0; i < points; ++i) {
    const KZC_POINT& p = s->Points[i];
    out.U8(p.Enabled);
    out.F32Array(p.Centre, 3);
    out.F32Array(p.HalfSize, 3);
    out.SjisText(p.Name);
    TagsWrite(out, p.Tags);
  }
  *bytes = out.Data();
}

bool KZC_Save(const char* path) {
  if (!Scene || !path) return false;
  std::vector<uint8_t> bytes;
  KZC_WriteMemory(Scene, &bytes);
  return ByteStream_SaveFile(path, bytes.data(), bytes.size());  // a failure logs its cause
}
