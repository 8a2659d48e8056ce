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
// polygon that has no ear left (self-intersecting) has its rest cut as a fan, and so is a polygon
// of more than 256 corners. budget, shared by the polygons of one file, bounds the work of a hostile file:
// each corner test takes one from it, and once it is spent the polygons are cut as fans.
constexpr uint64_t LWO_TRIANGULATE_BUDGET = 50000000;
void Lwo_Triangulate(const std::vector<FLOAT3>& corners, std::vector<std::array<int32_t, 3>>* triangles,
                     uint64_t* budget);
