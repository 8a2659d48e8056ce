// MAP2 tile maps. For now only the sixteen tile textures and the release at
// shutdown.
#pragma once

#include "render/image_table.h"

extern IMAGE_SLOT Map2Textures[16];

// Frees the map; Map2 becomes null.
void MAP2_Free();
