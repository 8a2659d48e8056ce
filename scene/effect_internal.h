// Helpers the effect sources share.
#pragma once

#include "core/kz.h"
#include "scene/effect.h"

// A float truncated to int the way a cast does, held inside ±1e9 (NaN gives 0), so values driven
// far off by velocities or data never overflow the conversion.
int Effect_Trunc(float v);

// Hides an object an instance's binding made and gives its slot back, keeping its model (the
// effect data owns the model). Nothing for an object the effect system does not own.
void Effect_ObjectReturn(int objectId);

// Brings each instance's key segments up to its frame, then calls visit(instance, data, p) for
// every part p of the instance's effect; an instance whose effect is missing is passed over.
template <class VISIT>
void Effect_PartsVisit(KZ_Lib::EFFECT_SYSTEM& system, VISIT visit) {
  for (int i = 0; i < system.InstanceCount(); ++i) {
    KZ_Lib::EFFECT_INSTANCE& instance = SysState.EffectInstances[i];
    instance.KeyUpdate();
    KZ_Lib::EFFECT_DATA* data = system.DataGet(instance.DataId);
    if (!data) continue;
    for (int p = 0; p < data->PartCount(); ++p) visit(instance, *data, p);
  }
}
