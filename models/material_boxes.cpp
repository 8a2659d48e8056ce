#include "models/material_boxes.h"

#include <algorithm>
#include <cstdint>

void Model3_MaterialBoxesGrow(const MODEL3_FACE* faces, size_t count, const FLOAT3* positions, int positionCount,
                              int materials, FLOAT3* min, FLOAT3* max) {
  const uint32_t np = static_cast<uint32_t>(std::max(positionCount, 0));
  const uint32_t nm = static_cast<uint32_t>(std::max(materials, 0));
  // The box of the material at hand is kept in locals while its faces follow one another (the
  // boxes could alias the positions, and would be stored back at every step).
  float lo[3] = {}, hi[3] = {};
  uint32_t current = nm;
  const auto keep = [&] {
    if (current >= nm) return;
    for (int k = 0; k < 3; ++k) {
      min[current][k] = lo[k];
      max[current][k] = hi[k];
    }
  };
  for (size_t f = 0; f < count; ++f) {
    const MODEL3_FACE& face = faces[f];
    const uint32_t material = static_cast<uint32_t>(face.Material);
    if (material >= nm) continue;
    if (material != current) {
      keep();
      current = material;
      for (int k = 0; k < 3; ++k) {
        lo[k] = min[current][k];
        hi[k] = max[current][k];
      }
    }
    const int corners = std::min<int>(face.CornerCount, KZ_Lib::MODEL3_CORNER_MAX);
    for (int c = 0; c < corners; ++c) {
      const uint32_t v = static_cast<uint32_t>(face.Corner[c][KZ_Lib::CORNER_POSITION]);
      if (v >= np) continue;
      for (int k = 0; k < 3; ++k) {
        lo[k] = std::min(lo[k], positions[v][k]);
        hi[k] = std::max(hi[k], positions[v][k]);
      }
    }
  }
  keep();
}
