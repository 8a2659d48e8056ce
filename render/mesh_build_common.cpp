// Helpers shared by the mesh builders.
#include "render/mesh_build_common.h"

#include "core/d3dapp.h"
#include "models/model3.h"

namespace MeshBuild {

using KZ_Lib::At;

// Each channel is truncated toward zero before the low 8 bits are kept, so multiplier 128 and
// value 255 give 128, and multiplier 255 and value 200 give 200; the result is laid out alpha,
// red, green, blue from the top byte down.
uint32_t ColorPack(const float multiplier[4], const float value[4]) {
  uint32_t c[4];
  for (int k = 0; k < 4; ++k) c[k] = static_cast<uint32_t>(static_cast<int>(multiplier[k] / 255.0f * value[k])) & 0xFF;
  return (c[3] << 24) | (c[0] << 16) | (c[1] << 8) | c[2];
}

FLOAT4 CornerColor(const MODEL3_DATA* m, const MODEL3_FACE& face, int corner) {
  // With colour source 1 the corner's own colour index picks from the model's colour list, which
  // At bounds by ColorCount; any other source uses the face's material colour.
  if (m->ColorSource == 1) return At(m->Colors, m->ColorCount, face.Corner[corner][KZ_Lib::CORNER_COLOR]);
  const int materials = MaterialTotal(m);
  // A face whose material index is outside the real material count gets an all-zero colour, which
  // ColorPack turns into 0.
  if (face.Material < 0 || face.Material >= materials) return FLOAT4{};
  const float* c = m->Materials[face.Material].Color;
  return FLOAT4{c[0], c[1], c[2], c[3]};
}

MESH_VERTEX CornerVertex(const MODEL3_DATA* m, const MODEL3_FACE& face, int corner) {
  const int32_t* k = face.Corner[corner];
  const FLOAT3 p = At(m->Positions, m->PositionCount, k[KZ_Lib::CORNER_POSITION]);
  const FLOAT3 n = At(m->Normals, m->NormalCount, k[KZ_Lib::CORNER_NORMAL]);
  const FLOAT2 uv = At(m->Uvs, m->UvCount, k[KZ_Lib::CORNER_UV]);
  const FLOAT4 col = CornerColor(m, face, corner);
  MESH_VERTEX v{};
  v.x = p[0], v.y = p[1], v.z = p[2];
  v.nx = n[0], v.ny = n[1], v.nz = n[2];
  // The model's colour multipliers scale the corner colour here, so changing ColorMul needs the
  // vertices rebuilt.
  v.color = ColorPack(m->ColorMul, col.data());
  v.u = uv[0], v.v = uv[1];
  return v;
}

void* VertexBufferCreate(MESH_BUFFER& b, UINT bytes) {
  // The old buffer is released first, so after any failure below the entry holds no vertex buffer
  // at all.
  if (b.VertexBuffer) b.VertexBuffer->Release();
  b.VertexBuffer = nullptr;
  if (!D3DDevice || bytes == 0) return nullptr;
  if (FAILED(D3DDevice->CreateVertexBuffer(bytes, D3DUSAGE_WRITEONLY, MESH_VERTEX_FVF, D3DPOOL_MANAGED, &b.VertexBuffer,
                                           nullptr)))
    return (b.VertexBuffer = nullptr);
  void* data = nullptr;
  // Offset and size 0 lock the whole buffer; on success the caller fills it through the returned
  // pointer and must unlock it.
  if (FAILED(b.VertexBuffer->Lock(0, 0, &data, 0)) || !data) {
    b.VertexBuffer->Release();
    return (b.VertexBuffer = nullptr);
  }
  return data;
}

void* IndexBufferCreate(MESH_BUFFER& b, UINT count, bool wide) {
  if (b.IndexBuffer) b.IndexBuffer->Release();
  b.IndexBuffer = nullptr;
  if (!D3DDevice || count == 0) return nullptr;
  // Each index takes 4 bytes when wide and 2 otherwise; 300 narrow indices need 600 bytes.
  const UINT bytes = count * (wide ? 4u : 2u);
  if (FAILED(D3DDevice->CreateIndexBuffer(bytes, D3DUSAGE_WRITEONLY, wide ? D3DFMT_INDEX32 : D3DFMT_INDEX16,
                                          D3DPOOL_MANAGED, &b.IndexBuffer, nullptr)))
    return (b.IndexBuffer = nullptr);
  void* data = nullptr;
  if (FAILED(b.IndexBuffer->Lock(0, 0, &data, 0)) || !data) {
    b.IndexBuffer->Release();
    return (b.IndexBuffer = nullptr);
  }
  return data;
}

// Both outputs are written even when the result is false.
bool Target(int id, MODEL3_DATA** model, MODEL3_STATE** state) {
  *model = Model3_Get(id);
  *state = Model3_StateGet(id);
  return *model && *state;
}

}  // namespace MeshBuild
