// Entry points of this folder that other modules call before their own modules exist.
#include "scene/effect.h"
#include "scene/kzc.h"
#include "scene/kzl_layout.h"
#include "scene/kzv_movie.h"
#include "scene/map2.h"
#include "scene/movie.h"

void MovieUpdate() {}

KZ_Lib::EFFECT_SYSTEM Effect;

KZL_LAYOUT::KZL_LAYOUT() {}
KZL_LAYOUT::~KZL_LAYOUT() {}
void KZL_ClearAll() {}

KZV_DATA::KZV_DATA() {}
KZV_DATA::~KZV_DATA() {}

void MAP2_Free() {}
void KZC_SceneFree() {}
