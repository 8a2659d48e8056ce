// Each material's box over the positions its faces name, as a loaded model keeps it.
#pragma once

#include <cstddef>

#include "models/model3.h"

// The corners of an empty box: every coordinate of a model lies inside them.
constexpr float MATERIAL_BOX_EMPTY_MIN = 99999.0f;
constexpr float MATERIAL_BOX_EMPTY_MAX = -99999.0f;

// Grows the boxes min[i], max[i] of the materials 0 to materials - 1 by the corners of
// faces[0, count), face after face and corner after corner: a face of any other material is passed
// over, and so is a corner naming no entry of positions[0, positionCount). Each coordinate is
// taken as std::min and std::max take it: only when it is below (above) the box's, so a NaN never
// is, and of two equal values (0 and -0) the first stays.
void Model3_MaterialBoxesGrow(const MODEL3_FACE* faces, size_t count, const FLOAT3* positions, int positionCount,
                              int materials, FLOAT3* min, FLOAT3* max);
