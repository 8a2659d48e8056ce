// Entry points of this folder that other modules call before their own modules exist.
#include "scene/effect.h"
#include "scene/kzc.h"
#include "scene/kzl_layout.h"
#include "scene/kzv_movie.h"
#include "scene/map2.h"
#include "scene/movie.h"

void MovieUpdate() {}
void Movie_ImagesDraw() {}

KZ_Lib::EFFECT_SYSTEM Effect;
void KZ_Lib::EFFECT_SYSTEM::InstanceAdvance(float) {}
void KZ_Lib::EFFECT_SYSTEM::ParticleUpdate(float) {}
void KZ_Lib::EFFECT_SYSTEM::DataReleaseAll() {}
void KZ_Lib::EFFECT_SYSTEM::InstancesPlace() {}
void KZ_Lib::EFFECT_SYSTEM::Draw3D() {}
void KZ_Lib::EFFECT_SYSTEM::Draw2D() {}
void KZ_Lib::EFFECT_SYSTEM::ParticleDraw() {}
void KZ_Lib::EFFECT_SYSTEM::InstanceDeleteAll() {}

KZL_LAYOUT::KZL_LAYOUT() {}
KZL_LAYOUT::~KZL_LAYOUT() {}
void KZL_ClearAll() {}

KZV_DATA::KZV_DATA() {}
KZV_DATA::~KZV_DATA() {}

void MAP2_Free() {}
void KZC_SceneFree() {}
