// What every importer's result must hold, whatever the input: counts inside their lists, every
// index of a face inside the list it indexes (an empty list named by index 0 alone), materials
// and textures inside their tables; and it saves as a KZP file that reads back.
#pragma once

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "models/kzp.h"
#include "models/model3.h"

// One of three records kept for the whole run (a model record is large: making one per input
// would be most of the work), reset as a new model.
inline MODEL3_DATA* ImportModel(int which) {
  static MODEL3_DATA* records[3] = {Model3_Create(), Model3_Create(), Model3_Create()};
  Model3_New(records[which]);
  return records[which];
}

inline void ImportCheck(bool ok) {
  if (!ok) std::abort();
}

inline void ImportCheckRecord(const MODEL3_DATA& m) {
  ImportCheck(m.PositionCount >= 0 && static_cast<size_t>(m.PositionCount) <= m.Positions.size());
  ImportCheck(static_cast<size_t>(m.PositionCount) <= m.SkinWeights.size() || m.PositionCount == 0);
  ImportCheck(m.NormalCount >= 0 && static_cast<size_t>(m.NormalCount) <= m.Normals.size());
  ImportCheck(m.ColorCount >= 0 && static_cast<size_t>(m.ColorCount) <= m.Colors.size());
  ImportCheck(m.UvCount >= 0 && static_cast<size_t>(m.UvCount) <= m.Uvs.size());
  ImportCheck(m.FaceCount >= 0 && static_cast<size_t>(m.FaceCount) <= m.Faces.size());
  ImportCheck(m.MaterialCount >= 1 && m.MaterialCount <= KZ_Lib::MODEL3_MATERIAL_MAX);
  ImportCheck(static_cast<size_t>(m.MaterialCount) <= m.Materials.size());
  ImportCheck(m.TextureCount >= 1 && static_cast<size_t>(m.TextureCount) <= m.Textures.size());
  ImportCheck(m.TextureCount <= KZ_Lib::MODEL3_TEXTURE_MAX);
  ImportCheck(m.FaceCount <= PolygonMax && m.PositionCount <= VertexMax);
  for (int f = 0; f < m.FaceCount; ++f) {
    const MODEL3_FACE& face = m.Faces[f];
    ImportCheck(face.CornerCount >= 2 && face.CornerCount <= 4);
    ImportCheck(face.Material >= 0 && face.Material < m.MaterialCount);
    for (int c = 0; c < face.CornerCount; ++c) {
      ImportCheck(face.Corner[c][0] >= 0 && face.Corner[c][0] < m.PositionCount);
      ImportCheck(face.Corner[c][1] >= 0 && face.Corner[c][1] < std::max(m.NormalCount, 1));
      ImportCheck(face.Corner[c][2] >= 0 && face.Corner[c][2] < m.ColorCount);
      ImportCheck(face.Corner[c][3] >= 0 && face.Corner[c][3] < std::max(m.UvCount, 1));
    }
  }
  for (int i = 0; i < m.MaterialCount; ++i)
    ImportCheck(m.Materials[i].TextureNo >= 0 && m.Materials[i].TextureNo < m.TextureCount);
}

// The model saves as a KZP file that reads back with its faces and materials.
inline void ImportCheckKzp(MODEL3_DATA* m) {
  std::vector<uint8_t> bytes;
  ImportCheck(KZP_WriteMemory(m, &bytes));
  MODEL3_DATA* back = ImportModel(2);
  ImportCheck(KZP_ReadMemory(back, KZP_VERSION_CURRENT, bytes.data(), bytes.size(), "fuzz.kzp"));
  ImportCheck(back->FaceCount == m->FaceCount && back->MaterialCount == m->MaterialCount);
}
