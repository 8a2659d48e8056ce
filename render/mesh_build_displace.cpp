// Draw mode 8: a subdivided copy of the model whose positions are pushed along the face normals
// by the blue channel of the displacement texture.
#include <algorithm>
#include <cmath>
#include <vector>

#include "core/kz.h"
#include "models/model3_edit.h"
#include "models/model_mesh.h"
#include "render/mesh_build_common.h"

using namespace MeshBuild;

namespace {

// Wrapped into 0..1 as adding 1 while below 0 and subtracting 1 while above 1 would; values that
// are not finite read as 0.
float Wrap(float t) {
  if (!std::isfinite(t)) return 0.0f;
  if (t < 0.0f) return t - std::floor(t);
  if (t > 1.0f) return t - std::ceil(t) + 1.0f;
  return t;
}

// The displacement texture of the model's first material, or null.
IDirect3DTexture9* DisplaceTexture(const MODEL3_DATA* m, const MODEL3_STATE* s) {
  if (MaterialTotal(m) < 1) return nullptr;
  const int n = m->Materials[0].DisplaceTexture;
  if (n < 0 || n >= static_cast<int>(s->Textures.size())) return nullptr;
  return s->Textures[static_cast<size_t>(n)];
}

}  // namespace

bool Model3_MeshBuildDisplace(int id) {
  Model3_MeshFreeDisplace(id);
  MODEL3_DATA* m;
  MODEL3_STATE* s;
  int32_t* holder = DisplaceSlot(id);
  if (!Target(id, &m, &s) || !holder) return false;

  IDirect3DTexture9* texture = DisplaceTexture(m, s);
  D3DSURFACE_DESC desc{};
  if (!texture || FAILED(texture->GetLevelDesc(0, &desc)) || desc.Width == 0 || desc.Height == 0) {
    KZ.Log_Print("Displacement用Tex == NULL");
    return false;
  }

  KZ.Model3AllocFull = 1;
  const int copyId = Model3_Alloc(true);
  KZ.Model3AllocFull = 0;
  MODEL3_DATA* copy = Model3_Get(copyId);
  if (!copy) return false;
  *holder = copyId;
  Model3_Copy(m, copy, 1);
  // The copy takes the model's colour list; the colour source, which says whether the corners
  // draw with it, is not part of a model copy.
  copy->ColorSource = m->ColorSource;
  copy->ModelId = copyId;
  copy->DrawMode = 0;
  copy->BuffersDirty = 0;
  for (int k = 0; k < m->SubdivLevel; ++k) Model3_QuadSubdivide(copy, 0);
  Model3_VertexWeld(copy);

  D3DLOCKED_RECT rect{};
  if (FAILED(texture->LockRect(0, &rect, nullptr, D3DLOCK_READONLY)) || !rect.pBits) {
    KZ.Log_Print("Displacement用Tex == NULL");
    return false;
  }
  const float scale = m->Materials[0].DisplaceScale * 0.001f;
  const int np = KZ_Lib::Clamped(copy->PositionCount, copy->Positions.size());
  const int nu = KZ_Lib::Clamped(copy->UvCount, copy->Uvs.size());
  const int width = static_cast<int>(desc.Width);
  const int height = static_cast<int>(desc.Height);
  std::vector<uint8_t> visited(static_cast<size_t>(np), 0);
  const int faces = FaceTotal(copy);
  for (int f = 0; f < faces; ++f) {
    const MODEL3_FACE& face = copy->Faces[f];
    const int corners = std::min<int>(face.CornerCount, KZ_Lib::MODEL3_CORNER_MAX);
    for (int k = 0; k < corners; ++k) {
      const int32_t p = face.Corner[k][KZ_Lib::CORNER_POSITION];
      const int32_t t = face.Corner[k][KZ_Lib::CORNER_UV];
      if (p < 0 || p >= np || visited[p] || t < 0 || t >= nu) continue;
      visited[p] = 1;
      FLOAT2& uv = copy->Uvs[t];
      uv[0] = Wrap(uv[0]);
      uv[1] = Wrap(uv[1]);
      const int row = std::clamp(static_cast<int>(std::floor(height * uv[1])), 0, height - 1);
      const int column = std::clamp(static_cast<int>(width * uv[0]) - 1, 0, width - 1);
      const uint8_t* texel = static_cast<const uint8_t*>(rect.pBits) + static_cast<size_t>(row) * rect.Pitch +
                             static_cast<size_t>(column) * 4;
      const float b = static_cast<float>(texel[0]);
      for (int j = 0; j < 3; ++j) copy->Positions[p][j] += face.Normal[j] * b * scale;
    }
  }
  texture->UnlockRect(0);
  Model3_NormalCalc(copy);
  if (MaterialTotal(copy) >= 1) copy->Materials[0].Shading = 4;
  return true;
}

void Model3_MeshFreeDisplace(int id) {
  if (Model3_MeshDisplaceId(id) < 0) return;
  int32_t* holder = DisplaceSlot(id);
  Model3_Release(*holder);
  *holder = -1;
}
