// Entry points of this folder that other modules call before their own modules exist.
#include "scene/effect.h"
#include "scene/kze.h"
#include "scene/kzl_layout.h"
#include "scene/kzv_movie.h"
#include "scene/map2.h"
#include "scene/movie.h"

// Replaced by the KZV movie player.
void MovieUpdate() {}
void Movie_ImagesDraw() {}

// Not in the ordered list of core/engine_objects.inc: with no constructor and no destructor it is
// constant-initialised, so it exists before the first object there is built and after the last is
// destroyed, as the shutdown in SysState's destructor needs. The effect system that gives it
// state must keep it alive through that shutdown (constructed before SysState).
KZ_Lib::EFFECT_SYSTEM Effect;
// Replaced by the effect system: instances, particles and the effect data.
void KZ_Lib::EFFECT_SYSTEM::InstanceAdvance(float) {}
void KZ_Lib::EFFECT_SYSTEM::ParticleUpdate(float) {}
void KZ_Lib::EFFECT_SYSTEM::DataReleaseAll() {}
void KZ_Lib::EFFECT_SYSTEM::InstancesPlace() {}
void KZ_Lib::EFFECT_SYSTEM::Draw3D() {}
void KZ_Lib::EFFECT_SYSTEM::Draw2D() {}
void KZ_Lib::EFFECT_SYSTEM::ParticleDraw() {}
void KZ_Lib::EFFECT_SYSTEM::InstanceDeleteAll() {}
// Stand-ins for the effect placements of scenes; the effect system's instances and KZE reader replace them.
int KZ_Lib::EFFECT_SYSTEM::InstanceCreate(int) { return -1; }
EFFECT_INSTANCE* KZ_Lib::EFFECT_SYSTEM::InstanceGet(int) { return nullptr; }
void KZ_Lib::EFFECT_SYSTEM::InstanceBind(int) {}
EFFECT_DATA* KZ_Lib::EFFECT_SYSTEM::DataGet(int) { return nullptr; }
int KZE_Load(const char*, const char*) { return -1; }

// Replaced by the KZL layouts.
KZL_LAYOUT::KZL_LAYOUT() {}
KZL_LAYOUT::~KZL_LAYOUT() {}
void KZL_ClearAll() {}

// Replaced by the KZV movie loader.
KZV_DATA::KZV_DATA() {}
KZV_DATA::~KZV_DATA() {}

// Replaced by the MAP2 tile maps.
void MAP2_Free() {}
