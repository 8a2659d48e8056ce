// Cuts a simple polygon (convex or concave, planar or nearly so) into triangles.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "models/model3.h"

// Ear clipping in the plane of the polygon's (Newell) normal. The triangles index the corners
// and keep the polygon's winding; n corners give n - 2 triangles. A polygon may touch itself at
// a point it passes twice (a hole joined to the outline by a bridge whose ends are repeated);
// corners of no area (repeated points, straight runs) are cut away as triangles of no area. A
// polygon that has no ear left (self-intersecting) has its rest cut as a fan. budget, shared by
// the polygons of one file, bounds the work of a hostile file: each corner test (and each corner
// passed looking for an ear) takes one from it, and once it is spent the rest of the polygon and
// every later one are cut as fans. A polygon of n corners costs 1.6 to 2.5 n² tests: the whole
// budget ear-clips one of 4,400 corners or more. False when the budget ran out before the polygon
// was cut whole.
constexpr uint64_t LWO_TRIANGULATE_BUDGET = 50000000;
bool Lwo_Triangulate(const std::vector<FLOAT3>& corners, std::vector<std::array<int32_t, 3>>* triangles,
                     uint64_t* budget);
