// Fuzzes the KZP reader: any input either fails or gives a record whose lists hold their counts
// and whose indices stay inside their lists; the materials' boxes, found by the reader while it
// reads the faces and by the box routine over them, are the ones a plain walk over the faces
// gives; what was read writes and reads back.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "app/engine_objects.inc"
#include "models/kzp.h"
#include "models/material_boxes.h"
#include "models/model3_access.h"

namespace {

constexpr int32_t kVersions[] = {2004002, 2005000, 2006000, 2008000, 2009000, 2020000};

void Check(bool ok) {
  if (!ok) std::abort();
}

// One of two records kept for the whole run, made afresh in place for every input as
// Model3_Create makes one: a new allocation of a record (several hundred KB) was most of the
// work of an input, and a record only reset by Model3_New keeps lists that change what a read
// gives.
MODEL3_DATA* FreshModel(int which) {
  static MODEL3_DATA* records[2] = {Model3_Create(), Model3_Create()};
  MODEL3_DATA* m = records[which];
  m->~MODEL3_DATA();
  new (m) MODEL3_DATA();
  Model3_New(m);
  m->InUse = 1;
  return m;
}

void CheckRecord(const MODEL3_DATA& m) {
  Check(m.PositionCount >= 0 && static_cast<size_t>(m.PositionCount) <= m.Positions.size());
  Check(static_cast<size_t>(m.PositionCount) <= m.SkinWeights.size());
  Check(m.NormalCount >= 0 && static_cast<size_t>(m.NormalCount) <= m.Normals.size());
  Check(m.ColorCount >= 0 && static_cast<size_t>(m.ColorCount) <= m.Colors.size());
  Check(m.UvCount >= 0 && static_cast<size_t>(m.UvCount) <= m.Uvs.size());
  Check(m.FaceCount >= 0 && static_cast<size_t>(m.FaceCount) <= m.Faces.size());
  Check(m.MaterialCount >= 0 && m.MaterialCount <= KZ_Lib::MODEL3_MATERIAL_MAX);
  Check(static_cast<size_t>(m.MaterialCount) == m.Materials.size());
  Check(m.TextureCount >= 0 && static_cast<size_t>(m.TextureCount) == m.Textures.size());
  Check(m.BoneCount >= 0 && m.BoneCount <= KZ_Lib::MODEL3_BONE_MAX);
  Check(m.MotionCount >= 0 && static_cast<size_t>(m.MotionCount) <= m.Motions.size());
  for (int f = 0; f < m.FaceCount; ++f) {
    const MODEL3_FACE& face = m.Faces[f];
    Check(face.CornerCount <= 4);
    Check(face.Material >= 0 && face.Material < m.MaterialCount);
    for (int c = 0; c < face.CornerCount; ++c) Check(face.Corner[c][0] >= 0 && face.Corner[c][0] < m.PositionCount);
  }
  for (const MODEL3_MATERIAL& mat : m.Materials) {
    Check(static_cast<size_t>(mat.VertexCount) == mat.Positions.size() || mat.Positions.empty());
    for (int g = 0; g < mat.FaceCount; ++g)
      for (int c = 0; c < 3; ++c) Check(mat.Faces[g].Corner[c][0] >= 0 && mat.Faces[g].Corner[c][0] < mat.VertexCount);
  }
  for (int b = 0; b < m.BoneCount; ++b)
    for (const KEY_LIST& list : m.Bones[b].KeyLists)
      Check(list.KeyCount >= 0 && static_cast<size_t>(list.KeyCount) <= list.Keys.size());
}

// The materials' boxes by a plain walk: every corner of every face, in face order, by std::min
// and std::max. Model3_MaterialBoxesGrow over the faces, and the reader's boxes found while it read
// them when it has them, must be these bit for bit.
void CheckBounds(const MODEL3_DATA& m, const KZP_FACE_BOUNDS& bounds) {
  static FLOAT3 lo[KZ_Lib::MODEL3_MATERIAL_MAX], hi[KZ_Lib::MODEL3_MATERIAL_MAX];
  static FLOAT3 grownLo[KZ_Lib::MODEL3_MATERIAL_MAX], grownHi[KZ_Lib::MODEL3_MATERIAL_MAX];
  const int materials = static_cast<int>(m.Materials.size());
  for (int i = 0; i < materials; ++i)
    for (int k = 0; k < 3; ++k) {
      lo[i][k] = grownLo[i][k] = 99999.0f;
      hi[i][k] = grownHi[i][k] = -99999.0f;
    }
  const int np = KZ_Lib::Clamped(m.PositionCount, m.Positions.size());
  for (int f = 0; f < m.FaceCount; ++f) {
    const MODEL3_FACE& face = m.Faces[f];
    if (face.Material < 0 || face.Material >= materials) continue;
    for (int c = 0; c < std::min<int>(face.CornerCount, KZ_Lib::MODEL3_CORNER_MAX); ++c) {
      const int32_t p = face.Corner[c][KZ_Lib::CORNER_POSITION];
      if (p < 0 || p >= np) continue;
      for (int k = 0; k < 3; ++k) {
        lo[face.Material][k] = std::min(lo[face.Material][k], m.Positions[p][k]);
        hi[face.Material][k] = std::max(hi[face.Material][k], m.Positions[p][k]);
      }
    }
  }
  Model3_MaterialBoxesGrow(m.Faces.data(), static_cast<size_t>(m.FaceCount), m.Positions.data(), np, materials, grownLo,
                           grownHi);
  for (int i = 0; i < materials; ++i) {
    Check(std::memcmp(&lo[i], &grownLo[i], sizeof lo[i]) == 0 && std::memcmp(&hi[i], &grownHi[i], sizeof hi[i]) == 0);
    if (bounds.Whole)
      Check(std::memcmp(&lo[i], &bounds.Min[i], sizeof lo[i]) == 0 &&
            std::memcmp(&hi[i], &bounds.Max[i], sizeof hi[i]) == 0);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The version stored in the file when it has a reader, otherwise one chosen by the first byte,
  // so every reader sees every input.
  int32_t version = size > 0 ? kVersions[data[0] % 6] : 2020000;
  if (size >= 7) {
    const int32_t stored = static_cast<int32_t>(data[3] | (data[4] << 8) | (data[5] << 16) |
                                                (static_cast<uint32_t>(data[6]) << 24));
    for (int32_t v : kVersions)
      if (v == stored) version = stored;
  }
  MODEL3_DATA* m = FreshModel(0);
  static KZP_FACE_BOUNDS bounds;
  if (KZP_ReadMemory(m, version, data, size, "fuzz.kzp", &bounds)) {
    CheckRecord(*m);
    CheckBounds(*m, bounds);
    std::vector<uint8_t> written;
    Check(KZP_WriteMemory(m, &written));
    MODEL3_DATA* back = FreshModel(1);
    Check(KZP_ReadMemory(back, KZP_VERSION_CURRENT, written.data(), written.size(), "fuzz.kzp"));
    CheckRecord(*back);
    Check(back->FaceCount == m->FaceCount && back->MaterialCount == m->MaterialCount &&
          back->BoneCount == m->BoneCount);
  }
  return 0;
}
