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

// 44 bytes, the layout of draw mode 5 (declared as FVF 0x1158 by its draw): position, the weight
// of bone a, four bone-index bytes (bone a, bone b, then zeros), normal, diffuse colour, texture
// coordinate.
struct SKIN_VERTEX {
  float x, y, z;
  float weight;
  uint8_t bones[4];
  float nx, ny, nz;
  uint32_t color;
  float u, v;
};
static_assert(sizeof(SKIN_VERTEX) == 44, "SKIN_VERTEX is 44 bytes");

constexpr uint32_t SKIN_VERTEX_FVF = 0x1158;
