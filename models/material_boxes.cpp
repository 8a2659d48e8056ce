// The box routine: each material's box grown over the faces of a model, by MATERIAL_BOXES_GROWER.
#include "models/material_boxes.h"

#include <algorithm>

void Model3_MaterialBoxesGrow(const MODEL3_FACE* faces, size_t count, const FLOAT3* positions, int positionCount,
                              int materials, FLOAT3* min, FLOAT3* max) {
  MATERIAL_BOXES_GROWER boxes(positions, positionCount, materials, min, max);
  for (size_t f = 0; f < count; ++f)
    boxes.Face(faces[f].Material, std::min<int>(faces[f].CornerCount, KZ_Lib::MODEL3_CORNER_MAX), faces[f].Corner);
  boxes.Done();
}
