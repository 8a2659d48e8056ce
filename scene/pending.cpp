// Entry points of this folder that other modules call before their own modules exist.
#include "scene/effect.h"
#include "scene/kze.h"
#include "scene/kzl_layout.h"
#include "scene/kzv_movie.h"
#include "scene/map2.h"
#include "scene/movie.h"

void MovieUpdate() {}

KZ_Lib::EFFECT_SYSTEM Effect;
void KZ_Lib::EFFECT_SYSTEM::InstanceAdvance(float) {}
void KZ_Lib::EFFECT_SYSTEM::ParticleUpdate(float) {}
void KZ_Lib::EFFECT_SYSTEM::DataReleaseAll() {}
void KZ_Lib::EFFECT_SYSTEM::InstanceDeleteAll() {}
// Stand-ins for the effect placements of scenes; the effect system's instances and KZE reader replace them.
int KZ_Lib::EFFECT_SYSTEM::InstanceCreate(int) { return -1; }
EFFECT_INSTANCE* KZ_Lib::EFFECT_SYSTEM::InstanceGet(int) { return nullptr; }
void KZ_Lib::EFFECT_SYSTEM::InstanceBind(int) {}
EFFECT_DATA* KZ_Lib::EFFECT_SYSTEM::DataGet(int) { return nullptr; }
int KZE_Load(const char*, const char*) { return -1; }

KZL_LAYOUT::KZL_LAYOUT() {}
KZL_LAYOUT::~KZL_LAYOUT() {}
void KZL_ClearAll() {}

KZV_DATA::KZV_DATA() {}
KZV_DATA::~KZV_DATA() {}

void MAP2_Free() {}
