// The particle list: emission from the emitter parts of playing instances, the per-frame motion
// of every particle and its screen draw.
#include <algorithm>

#include "core/kz.h"
#include "render/image_table.h"
#include "render/model_renderer.h"
#include "scene/effect.h"
#include "scene/effect_internal.h"

namespace KZ_Lib {

namespace {

// v lands in [v - s, v + s) in steps of 0.001; a spread of 0 or less leaves it.
void Spread(float* v, float s) {
  // With v = 10 and s = 2 the result is 8 + RandF(4).
  if (s > 0.0f) *v = *v - s + KZ.RandF(2.0f * s);
}

// The emitter part a particle names and the key of its instance's state for that part, or null
// when the instance, the data, the part, the state or the key is missing.
const EFFECT_KEY* ParticleKey(const PARTICLE& p, EFFECT_INSTANCE** instanceOut, EFFECT_DATA** dataOut) {
  EFFECT_INSTANCE* instance = Effect.InstanceGet(p.InstanceId);
  EFFECT_DATA* data = Effect.DataGet(p.DataId);
  // A data set with no parts counts as missing.
  if (!instance || !data || data->Parts.empty()) return nullptr;
  const EFFECT_PART* part = data->PartGet(p.PartIndex);
  const EFFECT_PART_STATE* state = instance->PartStateGet(p.PartIndex);
  if (!part || !state) return nullptr;
  *instanceOut = instance;
  *dataOut = data;
  return part->KeyGet(state->Key);
}

// Life drops before any lookup, so a particle whose instance or data is gone still ages and dies;
// otherwise the current key's acceleration is added to each velocity, then each velocity to its
// value.
void Advance(PARTICLE& p) {
  p.Life -= 1;
  EFFECT_INSTANCE* instance = Effect.InstanceGet(p.InstanceId);
  EFFECT_DATA* data = Effect.DataGet(p.DataId);
  if (!instance || !data || !data->PartGet(p.PartIndex)) return;
  // An instance sized for fewer parts grows states (without objects) up to the particle's part.
  if (instance->PartStates.size() < static_cast<size_t>(p.PartIndex) + 1) instance->PartStatesResize(p.PartIndex + 1);
  const EFFECT_KEY* key = ParticleKey(p, &instance, &data);
  if (!key) return;
  // Velocity changes before value, so acceleration counts in the same frame: velocity 1 and
  // acceleration 0.5 move the value by 1.5.
  for (int c = 0; c < 4; ++c)
    for (int k = 0; k < 4; ++k) {
      p.Channels[c].Velocity[k] += key->Channels[c][PARTICLE_ACCELERATION][k];
      p.Channels[c].Value[k] += p.Channels[c].Velocity[k];
    }
}

}  // namespace

// Builds one particle from the key that its instance's state selects for this emitter part and
// appends it; a full list or any failed lookup adds nothing.
void PARTICLE_LIST::Emit(int instanceId, int dataId, int partIndex) {
  if (Items.size() >= static_cast<size_t>(PARTICLE_MAX)) return;
  EFFECT_INSTANCE* instance = Effect.InstanceGet(instanceId);
  EFFECT_DATA* data = Effect.DataGet(dataId);
  if (!instance || !data) return;
  EFFECT_PART* part = data->PartGet(partIndex);
  const EFFECT_PART_STATE* state = instance->PartStateGet(partIndex);
  if (!part || !state) return;
  const EFFECT_KEY* key = part->KeyGet(state->Key);
  if (!key) return;
  Effect.PartInterpolate(dataId, partIndex, state->Key, state->Factor);

  PARTICLE p;
  p.Alive = 1;
  p.Life = PARTICLE_LIFE;
  p.InstanceId = instanceId;
  p.DataId = dataId;
  p.PartIndex = partIndex;
  const auto& ch = key->Channels;

  PARTICLE_CHANNEL& pos = p.Channels[PARTICLE_POSITION];
  const float(&v0)[6][4] = ch[PARTICLE_POSITION];
  // x, y and z start at part plus instance position with the key's velocity; only x and y get
  // spread and offset, so z keeps its base value and unspread velocity.
  for (int k = 0; k < 3; ++k) {
    pos.Value[k] = part->Position[k] + instance->Position[k];
    pos.Velocity[k] = v0[PARTICLE_VELOCITY][k];
  }
  for (int k = 0; k < 2; ++k) {
    // The two spreads stack: spreads of 1 and then 2 on a velocity of 5 give a result in [2, 8).
    Spread(&pos.Velocity[k], v0[PARTICLE_VELOCITY_SPREAD][k]);
    Spread(&pos.Velocity[k], v0[PARTICLE_VELOCITY_SPREAD2][k]);
    pos.Value[k] += v0[PARTICLE_OFFSET][k];
    Spread(&pos.Value[k], v0[PARTICLE_OFFSET_SPREAD][k]);
  }

  // Only rotation component 2 is set; Draw passes it as the angle.
  PARTICLE_CHANNEL& rot = p.Channels[PARTICLE_ROTATION];
  const float(&v1)[6][4] = ch[PARTICLE_ROTATION];
  rot.Value[2] = part->Rotation[2] + instance->Rotation[2];
  rot.Velocity[2] = v1[PARTICLE_VELOCITY][2];
  Spread(&rot.Velocity[2], v1[PARTICLE_VELOCITY_SPREAD][2]);
  Spread(&rot.Velocity[2], v1[PARTICLE_VELOCITY_SPREAD2][2]);
  rot.Value[2] += v1[PARTICLE_OFFSET][2];
  Spread(&rot.Value[2], v1[PARTICLE_OFFSET_SPREAD][2]);

  PARTICLE_CHANNEL& scale = p.Channels[PARTICLE_SCALE];
  const float(&v2)[6][4] = ch[PARTICLE_SCALE];
  // Scale z is copied with no velocity; only x and y move and get the offset.
  for (int k = 0; k < 3; ++k) scale.Value[k] = part->Scale[k];
  for (int k = 0; k < 2; ++k) {
    scale.Velocity[k] = v2[PARTICLE_VELOCITY][k];
    Spread(&scale.Velocity[k], v2[PARTICLE_VELOCITY_SPREAD][k]);
    Spread(&scale.Velocity[k], v2[PARTICLE_VELOCITY_SPREAD2][k]);
    scale.Value[k] += v2[PARTICLE_OFFSET][k];
    Spread(&scale.Value[k], v2[PARTICLE_OFFSET_SPREAD][k]);
  }

  PARTICLE_CHANNEL& color = p.Channels[PARTICLE_COLOR];
  const float(&v3)[6][4] = ch[PARTICLE_COLOR];
  // All four color components get velocity, spread and offset; Draw clamps them to [0, 255].
  for (int k = 0; k < 4; ++k) {
    color.Value[k] = part->Color[k];
    color.Velocity[k] = v3[PARTICLE_VELOCITY][k];
    Spread(&color.Velocity[k], v3[PARTICLE_VELOCITY_SPREAD][k]);
    Spread(&color.Velocity[k], v3[PARTICLE_VELOCITY_SPREAD2][k]);
    color.Value[k] += v3[PARTICLE_OFFSET][k];
    Spread(&color.Value[k], v3[PARTICLE_OFFSET_SPREAD][k]);
  }
  Items.push_back(p);
}

// Advances the particles present at the start, lets each playing instance's emitters append new
// ones, then drops the advanced ones whose life fell below 1. New particles sit past LiveCount, so
// they are neither advanced, removed nor drawn until the next Update.
void PARTICLE_LIST::Update() {
  LiveCount = static_cast<int32_t>(Items.size());
  for (int i = 0; i < LiveCount; ++i) Advance(Items[i]);

  for (int i = 0; i < Effect.InstanceCount(); ++i) {
    EFFECT_INSTANCE& instance = SysState.EffectInstances[i];
    EFFECT_DATA* data = Effect.DataGet(instance.DataId);
    // An instance at or past its data's Length emits nothing.
    if (!data || data->Parts.empty() || instance.Frame >= data->Length) continue;
    for (int j = 0; j < data->PartCount(); ++j) {
      const EFFECT_PART& part = data->Parts[j];
      if (part.Type != EFFECT_PART_EMITTER) continue;
      // Emission may grow the particle array, never the instance table or its states.
      EFFECT_PART_STATE* state = instance.PartStateGet(j);
      if (!state) continue;
      const EFFECT_KEY* key = part.KeyGet(state->Key);
      if (!key || !key->Active) continue;
      // With EmitInterval 3 an emitter fires on every third update; an interval of 0 or 1 fires on
      // every update.
      state->EmitCounter += 1;
      if (state->EmitCounter < key->EmitInterval) continue;
      state->EmitCounter = 0;
      // Each firing is capped at PARTICLE_EMIT_MAX particles and stops at PARTICLE_MAX; a count of
      // 0 or less emits none.
      const int count = std::min<int>(key->EmitCount, PARTICLE_EMIT_MAX);
      for (int n = 0; n < count && Items.size() < static_cast<size_t>(PARTICLE_MAX); ++n) Emit(i, instance.DataId, j);
    }
  }

  // Removing the dead among the live ones in one pass keeps the order, as erasing each would.
  const auto live = Items.begin() + LiveCount;
  const auto kept = std::remove_if(Items.begin(), live, [](const PARTICLE& p) { return p.Life < 1; });
  LiveCount = static_cast<int32_t>(kept - Items.begin());
  // Erasing [kept, live) moves this frame's new particles down so they sit right after the
  // survivors.
  Items.erase(kept, live);
}

void PARTICLE_LIST::Draw() {
  // Draws only the particles that the last Update counted as live.
  const int live = std::min<int>(LiveCount, static_cast<int>(Items.size()));
  for (int i = 0; i < live; ++i) {
    PARTICLE& p = Items[i];
    EFFECT_INSTANCE* instance = nullptr;
    EFFECT_DATA* data = nullptr;
    const EFFECT_KEY* key = ParticleKey(p, &instance, &data);
    // A texture index outside the data's list, or a negative handle, skips the particle.
    if (!key || key->Texture < 0 || static_cast<size_t>(key->Texture) >= data->Textures.size()) continue;
    const int* handle = &data->Textures[key->Texture].Handle;
    if (*handle < 0) continue;
    float* scale = p.Channels[PARTICLE_SCALE].Value;
    // Scale and color are clamped in the particle itself, so later frames continue from the
    // clamped values.
    for (int k = 0; k < 3; ++k) scale[k] = std::max(scale[k], 0.0f);
    float* color = p.Channels[PARTICLE_COLOR].Value;
    for (int k = 0; k < 4; ++k) color[k] = std::clamp(color[k], 0.0f, 255.0f);
    int x = Effect_Trunc(p.Channels[PARTICLE_POSITION].Value[0]);
    int y = Effect_Trunc(p.Channels[PARTICLE_POSITION].Value[1]);
    // In mode 1 the position is an offset from the instance's screen point, and a point behind the
    // camera (z below 0) hides the particle; in other modes the position is already a screen
    // position.
    if (instance->Mode == 1) {
      D3DXVECTOR3 screen;
      KZ.Camera_WorldToScreen(&screen, instance->Position[0], instance->Position[1], instance->Position[2]);
      if (screen.z < 0.0f) continue;
      x += Effect_Trunc(screen.x);
      y += Effect_Trunc(screen.y);
    }
    Blend_ModeSet(key->Blend);
    Image_DrawEx(handle, x, y, p.Channels[PARTICLE_ROTATION].Value[2], scale[0], scale[1], Effect_Trunc(color[0]),
                 Effect_Trunc(color[1]), Effect_Trunc(color[2]), Effect_Trunc(color[3]));
    // Resetting to 0 after each draw keeps the key's blend from reaching later draws.
    Blend_ModeSet(0);
  }
}

void PARTICLE_LIST::Clear() {
  Items.clear();
  LiveCount = 0;
}

void PARTICLE_LIST::Erase(int index) {
  if (index < 0 || static_cast<size_t>(index) >= Items.size()) return;
  Items.erase(Items.begin() + index);
  // LiveCount drops only when a live particle is removed, so the boundary stays on the same
  // particle.
  if (index < LiveCount) --LiveCount;
}

// The frame time is ignored; each call is one step.
void EFFECT_SYSTEM::ParticleUpdate(float) { SysState.Particles->Update(); }
void EFFECT_SYSTEM::ParticleDraw() { SysState.Particles->Draw(); }
void EFFECT_SYSTEM::ParticleClear() { SysState.Particles->Clear(); }
void EFFECT_SYSTEM::ParticleErase(int index) { SysState.Particles->Erase(index); }

}  // namespace KZ_Lib

void ParticleList_Free() {
  SysState.Particles->Clear();
  // Swapping with an empty vector frees the storage that clear keeps.
  std::vector<PARTICLE>().swap(SysState.Particles->Items);
}
