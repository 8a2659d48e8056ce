// The placement of model parts: every frame, before the objects are culled and drawn, each
// playing instance moves the objects of its model and model-object parts to their keyed place.
#include "core/kz.h"
#include "models/chara_object.h"
#include "models/model3.h"
#include "scene/effect.h"
#include "scene/effect_internal.h"

namespace KZ_Lib {

namespace {

// The model a key names among the effect's models, or nullptr when the index names none.
const EFFECT_FILE* KeyModel(const EFFECT_DATA& data, const EFFECT_KEY& key) {
  if (key.Model < 0 || static_cast<size_t>(key.Model) >= data.Models.size()) return nullptr;
  return &data.Models[key.Model];
}

void PartPlace(EFFECT_DATA& data, const EFFECT_INSTANCE& instance, EFFECT_PART& part, const EFFECT_KEY& key,
               int objectId) {
  MODEL3_DATA* model = Model3_Get(part.Handle);
  CHARA_OBJECT* object = CharaObject_Get(objectId);
  if (!model || !object) return;
  const EFFECT_FILE* shown = KeyModel(data, key);
  if (part.Type == EFFECT_PART_MODEL) {
    for (int i = 0; i < 3; ++i) {
      object->Position[i] = part.Position[i] + instance.Position[i];
      object->Rotation[i] = part.Rotation[i];
      object->Scale[i] = part.Scale[i];
    }
    if (shown) {
      object->ModelId = shown->Handle;
      model->Billboard = 1;
    }
    return;
  }
  model->Visible = 1;
  for (int i = 0; i < 3; ++i) {
    object->Position[i] = instance.Position[i] + part.Position[i];
    object->Rotation[i] = instance.Rotation[i] + part.Rotation[i];
    object->Scale[i] = part.Scale[i];
  }
  CharaObject_MatrixUpdate(objectId);
  if (shown) {
    object->ModelId = shown->Handle;
    model->Billboard = key.Billboard;
  }
}

}  // namespace

void EFFECT_SYSTEM::InstancesPlace() {
  Effect_PartsVisit(*this, [this](EFFECT_INSTANCE& instance, EFFECT_DATA& data, int p) {
    EFFECT_PART& part = data.Parts[p];
    if (part.Type != EFFECT_PART_MODEL && part.Type != EFFECT_PART_MODEL_OBJECT) return;
    // A part without a state (an instance never bound) moves nothing.
    const EFFECT_PART_STATE* state = instance.PartStateGet(p);
    if (!state) return;
    if (part.Type == EFFECT_PART_MODEL_OBJECT)
      if (MODEL3_DATA* model = Model3_Get(part.Handle)) model->Visible = 0;
    const EFFECT_KEY* key = part.KeyGet(state->Key);
    if (!key || !key->Active) return;
    if (instance.Frame < 0 || static_cast<size_t>(instance.Frame) >= part.FrameTable.size() ||
        part.FrameTable[instance.Frame] < 0)
      return;
    PartInterpolate(instance.DataId, p, state->Key, state->Factor);
    PartPlace(data, instance, part, *key, state->ObjectId);
  });
}

}  // namespace KZ_Lib
