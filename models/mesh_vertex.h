// The vertex of the per-model vertex buffers (draw modes 2, 3 and 4).
#pragma once

#include <cstdint>

// 36 bytes, FVF 0x152: position, normal, diffuse colour (ARGB), one 2D texture coordinate.
struct MESH_VERTEX {
  float x, y, z;
  float nx, ny, nz;
  uint32_t color;
  float u, v;
};
static_assert(sizeof(MESH_VERTEX) == 36, "MESH_VERTEX is 36 bytes");

constexpr uint32_t MESH_VERTEX_FVF = 0x152;
