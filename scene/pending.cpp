// Entry points of this folder that other modules call before their own modules exist.
#include "scene/effect.h"
#include "scene/kzl_layout.h"
#include "scene/kzv_movie.h"
#include "scene/map2.h"
#include "scene/movie.h"

// Replaced by the KZV movie player.
void MovieUpdate() {}
void Movie_ImagesDraw() {}

// Not in the ordered list of core/engine_objects.inc: with no constructor and no destructor it is
// constant-initialised, so it exists before the first object there is built and after the last is
// destroyed, as the shutdown in SysState's destructor needs. It holds no state: the effect tables
// are members of SysState.
KZ_Lib::EFFECT_SYSTEM Effect;

// Replaced by the KZL layouts.
KZL_LAYOUT::KZL_LAYOUT() {}
KZL_LAYOUT::~KZL_LAYOUT() {}
void KZL_ClearAll() {}

// Replaced by the KZV movie loader.
KZV_DATA::KZV_DATA() {}
KZV_DATA::~KZV_DATA() {}
void MovieLoad(const char*) {}
void MovieClear() {
  if (!Movie.Loaded) return;
  Movie.State = 2;
  Movie.Loaded = 0;
}

// Replaced by the MAP2 tile maps.
void MAP2_Free() {}
