// Texture loading. Stand-in until the texture issue: the start-up loads.
#pragma once

#include "render/image_table.h"

// The toon ramp's slot.
extern IMAGE_SLOT ToonTexture;

// Loads "%s\\System\\tex_null.bmp" of the data folder into the null texture of SysState; true in
// every case (a missing file is only logged).
bool Texture_NullLoad();
// Loads the toon ramp; false without a device or file.
bool Texture_ToonLoad();
