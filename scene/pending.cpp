// Entry points of this folder that other modules call before their own modules exist.
#include "scene/effect.h"
#include "scene/kzv_movie.h"
#include "scene/movie.h"

void MovieUpdate() {}

KZ_Lib::EFFECT_SYSTEM Effect;
void KZ_Lib::EFFECT_SYSTEM::InstanceAdvance(float) {}
void KZ_Lib::EFFECT_SYSTEM::ParticleUpdate(float) {}

// The movie object's record; nothing loads a movie until the movie module exists.
KZV_DATA::KZV_DATA() = default;
KZV_DATA::~KZV_DATA() = default;
