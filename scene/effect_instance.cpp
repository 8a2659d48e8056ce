// Effect instances: the instance table, playback by frames, key spans and interpolation, and the
// screen draw of sprite and Obj2 parts.
#include <algorithm>
#include <cmath>

#include "core/kz.h"
#include "models/chara_object.h"
#include "models/obj2.h"
#include "render/draw2d.h"
#include "render/image_table.h"
#include "render/model_renderer.h"
#include "scene/effect.h"
#include "scene/effect_internal.h"
#include "scene/key_segment.h"

namespace KZ_Lib {

namespace {

// The source of instance handles; it only counts up, and 0 is skipped so that 0 can mean no
// instance.
uint32_t NextHandle = 0;

}  // namespace

void EFFECT_INSTANCE::KeyUpdate() {
  EFFECT_DATA* data = Effect.DataGet(DataId);
  if (!data) return;
  // A part appended after binding has no state and is skipped until the instance is bound again.
  const int parts = std::min(data->PartCount(), static_cast<int>(PartStates.size()));
  for (int p = 0; p < parts; ++p) {
    const EFFECT_PART& part = data->Parts[p];
    const int count = part.KeyCountClamped();
    if (count <= 0) continue;
    EFFECT_PART_STATE& state = PartStates[p];
    const KEY_SEGMENT segment = KeySegment_Find(part.Keys, count, Frame);
    state.Key = segment.Key;
    state.NextKey = segment.Next;
    state.Factor = segment.Factor;
  }
}

void EFFECT_INSTANCE::PartStatesResize(int count) {
  const size_t n = static_cast<size_t>(std::max(count, 0));
  // The objects of the dropped states are returned before resize discards their ids. Growing keeps
  // the existing states, and the new ones hold object id −1.
  for (size_t p = n; p < PartStates.size(); ++p) Effect_ObjectReturn(PartStates[p].ObjectId);
  PartStates.resize(n);
}

EFFECT_PART_STATE* EFFECT_INSTANCE::PartStateGet(int part) {
  return part >= 0 && static_cast<size_t>(part) < PartStates.size() ? &PartStates[part] : nullptr;
}

void EFFECT_INSTANCE::Release() {
  Active = 0;
  PartStatesResize(0);
  // resize(0) keeps the capacity, while the swap frees it.
  std::vector<EFFECT_PART_STATE>().swap(PartStates);
}

int EFFECT_SYSTEM::InstanceCreate(int mode) {
  EFFECT_INSTANCE instance;
  instance.DataId = 0;
  instance.Mode = mode;
  // After 2³²−1 creations the counter wraps, and 0 is stepped over.
  if (++NextHandle == 0) ++NextHandle;
  instance.Handle = NextHandle;
  // push_back may reallocate the table, so pointers from InstanceGet taken earlier must not be
  // used afterwards. The new instance has no part states until InstanceBind.
  SysState.EffectInstances.push_back(std::move(instance));
  return static_cast<int>(SysState.EffectInstances.size()) - 1;
}

void EFFECT_SYSTEM::InstanceDelete(int id) {
  std::vector<EFFECT_INSTANCE>& table = SysState.EffectInstances;
  if (id < 0 || static_cast<size_t>(id) >= table.size()) return;
  // Every particle, also those emitted in the last update: a particle of the removed instance
  // belongs to none from now on, so it never follows the instance that moves into its index.
  for (PARTICLE& p : SysState.Particles->Items) {
    // Example with instances 0..4, deleting 2: particles of 2 get −1, those of 3 and 4 become 2
    // and 3, and those of 0 and 1 stay.
    if (p.InstanceId == id)
      p.InstanceId = -1;
    else if (p.InstanceId > id)
      --p.InstanceId;
  }
  // Release runs before erase so the instance's objects are returned. Erase then moves later
  // instances down, which their handles still find.
  table[id].Release();
  table.erase(table.begin() + id);
}

void EFFECT_SYSTEM::InstanceDeleteAll() {
  for (EFFECT_INSTANCE& instance : SysState.EffectInstances) instance.Release();
  SysState.EffectInstances.clear();
  SysState.Particles->Clear();
}

EFFECT_INSTANCE* EFFECT_SYSTEM::InstanceGet(int id) {
  std::vector<EFFECT_INSTANCE>& table = SysState.EffectInstances;
  return id >= 0 && static_cast<size_t>(id) < table.size() ? &table[id] : nullptr;
}

int EFFECT_SYSTEM::InstanceCount() { return static_cast<int>(SysState.EffectInstances.size()); }

int EFFECT_SYSTEM::InstanceFind(uint32_t handle) {
  if (handle == 0) return -1;
  const std::vector<EFFECT_INSTANCE>& table = SysState.EffectInstances;
  for (size_t i = 0; i < table.size(); ++i)
    if (table[i].Handle == handle) return static_cast<int>(i);
  return -1;
}

void EFFECT_SYSTEM::InstanceAdvance(float step) {
  std::vector<EFFECT_INSTANCE>& table = SysState.EffectInstances;
  for (size_t i = 0; i < table.size();) {
    EFFECT_INSTANCE& instance = table[i];
    const EFFECT_DATA* data = DataGet(instance.DataId);
    if (!data) {
      ++i;
      continue;
    }
    // Example: fraction 0 with step 2.5 gives 2.5, so the frame gains 2 and the fraction becomes
    // 0.5.
    instance.Fraction += step;
    if (instance.Fraction >= 1.0f) {
      const float whole = std::floor(instance.Fraction);
      // The whole frames are capped at 1e6 so a huge step cannot overflow the int32 cast.
      instance.Frame += static_cast<int32_t>(std::min(whole, 1.0e6f));
      instance.Fraction -= whole;
    }
    if (instance.Frame < data->Length) {
      ++i;
      continue;
    }
    if (data->Loop) {
      // Example: frame 62 with length 60 loops to frame 2.
      instance.Frame -= data->Length;
      ++i;
      continue;
    }
    if (instance.Held) {
      // Ended, but its holder drives it: it waits at its last frame.
      instance.Frame = data->Length;
      ++i;
      continue;
    }
    const int id = static_cast<int>(i);
    bool named = false;
    // An ended instance stays while any particle still names its index, so those particles can
    // still find their instance.
    for (const PARTICLE& p : SysState.Particles->Items)
      if (p.InstanceId == id) {
        named = true;
        break;
      }
    if (named) {
      ++i;
      continue;
    }
    // The instance that moves into this index is advanced next.
    InstanceDelete(id);
  }
}

void EFFECT_SYSTEM::PartInterpolate(int dataId, int partIndex, int key, float factor) {
  EFFECT_DATA* data = DataGet(dataId);
  if (!data) return;
  EFFECT_PART* part = data->PartGet(partIndex);
  if (!part) return;
  const int count = part->KeyCountClamped();
  if (count <= 0) return;
  // The four keys are clamped at the ends. With 3 keys and key 2, before is 1 and next and after
  // are both 2.
  const int k = std::clamp(key, 0, count - 1);
  const int next = std::min(k + 1, count - 1);
  const int before = std::max(k - 1, 0);
  const int after = std::min(next + 1, count - 1);
  const EFFECT_KEY* keys[4] = {&part->Keys[before], &part->Keys[k], &part->Keys[next], &part->Keys[after]};
  for (int c = 0; c < 3; ++c) {
    float v[4];
    // The part's offset is added to every key position before the spline.
    for (int j = 0; j < 4; ++j) v[j] = keys[j]->Position[c] + part->Offset[c];
    // The results go into the shared part, so every instance playing this data overwrites them.
    // Callers interpolate right before using the values, as Draw2D does.
    part->Position[c] = KZ.Spline_CatmullRom(v[0], v[1], v[2], v[3], factor);
  }
  for (int c = 0; c < 3; ++c) {
    part->Rotation[c] = KZ.Spline_CatmullRom(keys[0]->Rotation[c], keys[1]->Rotation[c], keys[2]->Rotation[c],
                                             keys[3]->Rotation[c], factor);
    part->Scale[c] = KZ.Spline_CatmullRom(keys[0]->Scale[c], keys[1]->Scale[c], keys[2]->Scale[c], keys[3]->Scale[c],
                                          factor);
  }
  for (int c = 0; c < 4; ++c)
    part->Color[c] = KZ.Spline_CatmullRom(keys[0]->Color[c], keys[1]->Color[c], keys[2]->Color[c], keys[3]->Color[c],
                                          factor);
}

namespace {

// The frame-table entry of the instance frame, or -1 outside the table.
int FrameEntry(const EFFECT_PART& part, int frame) {
  if (frame < 0 || static_cast<size_t>(frame) >= part.FrameTable.size()) return -1;
  return part.FrameTable[frame];
}

void SpriteDraw(EFFECT_DATA& data, const EFFECT_INSTANCE& instance, const EFFECT_PART& part, const EFFECT_KEY& key) {
  // A texture index outside the effect's textures draws nothing.
  if (key.Texture < 0 || static_cast<size_t>(key.Texture) >= data.Textures.size()) return;
  const int* handle = &data.Textures[key.Texture].Handle;
  if (*handle < 0) return;
  // Also in world mode the raw position plus the instance position: sprites are screen parts.
  const int x = Effect_Trunc(part.Position[0] + instance.Position[0]);
  const int y = Effect_Trunc(part.Position[1] + instance.Position[1]);
  Blend_ModeSet(key.Blend);
  Image_DrawEx(handle, x, y, part.Rotation[2], part.Scale[0], part.Scale[1], Effect_Trunc(part.Color[0]),
               Effect_Trunc(part.Color[1]), Effect_Trunc(part.Color[2]), Effect_Trunc(part.Color[3]));
  // The blend mode goes back to 0 so that later draws are not affected by this key's mode.
  Blend_ModeSet(0);
}

void Obj2PartDraw(const EFFECT_INSTANCE& instance, const EFFECT_PART& part, const EFFECT_KEY& key, int entry) {
  OBJ2_DATA* object = Obj2_Get(part.Handle);
  if (!object) return;
  Obj2_FrameSet(object, entry);
  Obj2_Update(object);
  if (instance.Mode == 1) {
    D3DXVECTOR3 screen;
    KZ.Camera_WorldToScreen(&screen, instance.Position[0], instance.Position[1], instance.Position[2]);
    // In world mode the Obj2 is placed at the instance's projected screen point plus the part's
    // offset, shifted up and left by 32 pixels. The interpolated position is not used there.
    Obj2_PositionSetF(object, screen.x + part.Offset[0] - 32.0f, screen.y + part.Offset[1] - 32.0f);
  } else {
    Obj2_PositionSetF(object, part.Position[0] + instance.Position[0], part.Position[1] + instance.Position[1]);
  }
  Obj2_VisibleSet(object, 1);
  Blend_ModeSet(key.Blend);
  Obj2_Draw(object);
  Blend_ModeSet(0);
  // The object is hidden again after its draw.
  Obj2_VisibleSet(object, 0);
}

}  // namespace

void EFFECT_SYSTEM::Draw2D() {
  Effect_PartsVisit(*this, [this](EFFECT_INSTANCE& instance, EFFECT_DATA& data, int p) {
    EFFECT_PART& part = data.Parts[p];
    if (part.Type == EFFECT_PART_EMITTER) return;  // emitters draw through their particles
    const EFFECT_PART_STATE* state = instance.PartStateGet(p);
    if (!state) return;
    const EFFECT_KEY* key = part.KeyGet(state->Key);
    if (!key || !key->Active) return;
    // An Obj2 part with an active key is hidden before the frame test, so outside its span it
    // stays hidden.
    if (part.Type == EFFECT_PART_OBJ2) Obj2_VisibleSet(Obj2_Get(part.Handle), 0);
    const int entry = FrameEntry(part, instance.Frame);
    if (entry < 0) return;
    // The values are interpolated per part and per instance right before drawing, since another
    // instance may have overwritten them.
    PartInterpolate(instance.DataId, p, state->Key, state->Factor);
    if (part.Type == EFFECT_PART_SPRITE)
      SpriteDraw(data, instance, part, *key);
    else if (part.Type == EFFECT_PART_OBJ2)
      Obj2PartDraw(instance, part, *key, entry);
  });
}

void EFFECT_SYSTEM::Draw3D() {}

}  // namespace KZ_Lib

int Effect_Trunc(float v) {
  // NaN (the only value unequal to itself) gives 0, and values at or below −1e9 give −1e9. Values
  // above 1e9 give 1e9, and anything else is truncated toward zero, for example −2.7 gives −2.
  if (!(v > -1.0e9f)) return v != v ? 0 : -1000000000;
  if (v > 1.0e9f) return 1000000000;
  return static_cast<int>(v);
}

void Effect_ObjectReturn(int objectId) {
  KZ_Lib::CHARA_OBJECT* o = CharaObject_Get(objectId);
  // Only an object this system made and still owns: the list may have been emptied meanwhile.
  if (!o || !o->InUse || !o->EffectOwned) return;
  // Clearing EffectOwned as well means a second return of the same id passes the check above only
  // when the object was marked again.
  o->Visible = 0;
  o->InUse = 0;
  o->EffectOwned = 0;
}
