// Effect data records, their parts and frame tables, and the binding of an instance to its data.
#include <algorithm>
#include <cstring>

#include "core/kz.h"
#include "models/chara_object.h"
#include "scene/effect.h"

// Not in the ordered list of app/engine_objects.inc: with no constructor and no destructor it is
// constant-initialised, so it exists before the first object there is built and after the last is
// destroyed, as the shutdown in SysState's destructor needs. It holds no state: the effect tables
// are members of SysState.
KZ_Lib::EFFECT_SYSTEM Effect;

namespace KZ_Lib {

void EFFECT_PART::Reset() {
  Name[0] = '\0';
  Type = EFFECT_PART_SPRITE;
  std::memset(Folder, 0, sizeof Folder);
  std::memset(File, 0, sizeof File);
  std::memset(ReservedText, 0, sizeof ReservedText);
  KeyCount = 1;
  for (EFFECT_KEY& key : Keys) key = EFFECT_KEY{};
  Reserved3[0] = Reserved3[1] = Reserved3[2] = 1;
  FrameTable.clear();
  for (int i = 0; i < 3; ++i) Position[i] = SpareVector[i] = Rotation[i] = Scale[i] = Offset[i] = 0.0f;
  for (float& c : Color) c = 255.0f;
  for (float& s : Spare) s = 0.0f;
  Handle = -1;
}

int EFFECT_PART::KeyCountClamped() const { return std::clamp<int>(KeyCount, 0, EFFECT_KEY_MAX); }

EFFECT_KEY* EFFECT_PART::KeyGet(int k) { return k >= 0 && k < KeyCountClamped() ? &Keys[k] : nullptr; }

const EFFECT_KEY* EFFECT_PART::KeyGet(int k) const { return k >= 0 && k < KeyCountClamped() ? &Keys[k] : nullptr; }

void EFFECT_DATA::Reset() {
  Textures.clear();
  Models.clear();
  Parts.clear();
  Version = 2009110;
  Folder[0] = File[0] = Path[0] = '\0';
  Length = 60;
  Loop = 0;
  InUse = 0;
}

void EFFECT_DATA::Release() {
  std::vector<EFFECT_FILE>().swap(Textures);
  std::vector<EFFECT_FILE>().swap(Models);
  std::vector<EFFECT_PART>().swap(Parts);
}

int EFFECT_DATA::PartCreate() {
  Parts.emplace_back();
  const int index = static_cast<int>(Parts.size()) - 1;
  KZ.Log_Debug("Effect.Data.Parts.Create() ID:%d", index);
  return index;
}

void EFFECT_DATA::PartDelete(int index) {
  if (index < 0 || index >= PartCount()) return;
  Parts.erase(Parts.begin() + index);
  SysState.Particles->Clear();
}

EFFECT_PART* EFFECT_DATA::PartGet(int index) { return index >= 0 && index < PartCount() ? &Parts[index] : nullptr; }

void EFFECT_DATA::FrameTableBuild() {
  const int length = std::max(Length, 0);
  for (EFFECT_PART& part : Parts) {
    const int64_t first = part.Keys[0].Frame;
    part.FrameTable.clear();
    // A part without keys is never shown: its table would only cost memory.
    if (part.KeyCountClamped() == 0) {
      part.FrameTable.shrink_to_fit();
      continue;
    }
    part.FrameTable.reserve(static_cast<size_t>(length));
    for (int f = 0; f < length; ++f)
      part.FrameTable.push_back(first <= f && f <= first + length ? static_cast<int32_t>(f - first) : -1);
  }
}

int EFFECT_SYSTEM::DataCreate() {
  std::vector<EFFECT_DATA>& table = SysState.EffectData;
  int id = -1;
  for (size_t i = 0; i < table.size(); ++i)
    if (!table[i].InUse) {
      id = static_cast<int>(i);
      break;
    }
  if (id < 0) {
    table.emplace_back();
    id = static_cast<int>(table.size()) - 1;
  }
  table[id].Reset();
  table[id].InUse = 1;
  KZ.Log_Debug("Effect.DataCreate() ID:%d", id);
  return id;
}

void EFFECT_SYSTEM::DataRelease(int id) {
  if (EFFECT_DATA* data = DataGet(id)) data->InUse = 0;
}

void EFFECT_SYSTEM::DataReleaseAll() {
  for (EFFECT_DATA& data : SysState.EffectData) data.Release();
  SysState.EffectData.clear();
}

EFFECT_DATA* EFFECT_SYSTEM::DataGet(int id) {
  std::vector<EFFECT_DATA>& table = SysState.EffectData;
  return id >= 0 && static_cast<size_t>(id) < table.size() ? &table[id] : nullptr;
}

int EFFECT_SYSTEM::DataCount() { return static_cast<int>(SysState.EffectData.size()); }

void EFFECT_SYSTEM::InstanceBind(int id) {
  EFFECT_INSTANCE* instance = InstanceGet(id);
  if (!instance) return;
  EFFECT_DATA* data = DataGet(instance->DataId);
  if (!data) return;
  // Binding again gives back the objects of the previous binding first.
  instance->PartStatesResize(0);
  instance->PartStatesResize(data->PartCount());
  for (int p = 0; p < data->PartCount(); ++p) {
    EFFECT_PART& part = data->Parts[p];
    if (part.Type != EFFECT_PART_MODEL_OBJECT) continue;
    const int model = part.Keys[0].Model;
    part.Handle = model >= 0 && static_cast<size_t>(model) < data->Models.size() ? data->Models[model].Handle : -1;
    const int object = CharaObject_Create();
    KZ_Lib::CHARA_OBJECT* o = CharaObject_Get(object);
    if (!o) continue;
    // The object shows the part's model, never the model its own id happens to name.
    o->ModelId = part.Handle;
    o->EffectOwned = 1;
    instance->PartStates[p].ObjectId = object;
  }
  instance->Frame = 0;
  instance->Fraction = 0.0f;
}

}  // namespace KZ_Lib
