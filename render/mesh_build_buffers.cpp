// Per-model vertex and index buffers of draw modes 2 to 5, the de-duplicated mode-3 data with
// its skinning refresh, and the mode-table accessors.
#include <algorithm>
#include <cstring>

#include "core/d3dapp.h"
#include "core/kz.h"
#include "models/exact_index.h"
#include "models/model3_bone.h"
#include "models/model_mesh.h"
#include "render/mesh_build_common.h"
#include "render/model_renderer.h"

using namespace MeshBuild;
using KZ_Lib::At;
using KZ_Lib::Clamped;

namespace {

// Mode 3 switches to 32-bit indices above this many faces in a material.
constexpr int INDEXED_WIDE_FACES = 10000;
// Modes 4 and 5 switch to 32-bit indices above this many indices.
constexpr int MATERIAL_WIDE_INDICES = 65535;

template <class T>
T* TableGet(const std::vector<std::unique_ptr<T>>& table, int id) {
  // Null for an id outside the table or an entry not built or already freed.
  if (id < 0 || static_cast<size_t>(id) >= table.size()) return nullptr;
  return table[static_cast<size_t>(id)].get();
}

// The entry of a model id, the table grown to hold it; null for an id the model table cannot
// hold.
template <class T>
std::unique_ptr<T>* TableSlot(std::vector<std::unique_ptr<T>>& table, int id) {
  // Ids from 0 to MODEL3_SLOT_MAX - 1 only; the table grows with empty entries up to the id.
  if (id < 0 || id >= KZ_Lib::MODEL3_SLOT_MAX) return nullptr;
  if (table.size() <= static_cast<size_t>(id)) table.resize(static_cast<size_t>(id) + 1);
  return &table[static_cast<size_t>(id)];
}

// The materials whose buffers the state can hold.
int BufferMaterials(const MODEL3_DATA* m, const MODEL3_STATE* s) {
  // Materials beyond the state's buffer count get no buffers.
  return std::min(MaterialTotal(m), static_cast<int>(s->MeshBuffers.size()));
}

// Writes skinned positions into the first vertices of a material's vertex buffer, with the
// scrolled uvs of a scrolling material (modes 3 and 4).
void PositionsWrite(IDirect3DVertexBuffer9* vb, const std::vector<FLOAT3>& positions, int count,
                    const MODEL3_MATERIAL& mat, const std::vector<FLOAT2>& uvs) {
  D3DVERTEXBUFFER_DESC desc{};
  void* data = nullptr;
  // The whole buffer is locked; a missing buffer, or a failed description or lock, writes nothing.
  if (!vb || FAILED(vb->GetDesc(&desc)) || FAILED(vb->Lock(0, 0, &data, 0)) || !data) return;
  MESH_VERTEX* out = static_cast<MESH_VERTEX*>(data);
  // The write stops at the buffer's vertex count; positions must hold at least the smaller of
  // count and that.
  const int n = std::min<int>(count, static_cast<int>(desc.Size / sizeof(MESH_VERTEX)));
  const int nu = static_cast<int>(uvs.size());
  for (int k = 0; k < n; ++k) {
    out[k].x = positions[k][0];
    out[k].y = positions[k][1];
    out[k].z = positions[k][2];
    if (mat.UvScroll == 1) {
      // Scrolled uvs are offsets from the unscrolled uvs passed in; a vertex past the end of uvs
      // gets only the offset.
      const FLOAT2 uv = k < nu ? uvs[k] : FLOAT2{};
      out[k].u = static_cast<float>(mat.ScrollOffset[0]) + uv[0];
      out[k].v = static_cast<float>(mat.ScrollOffset[1]) + uv[1];
    }
  }
  vb->Unlock();
}

// The vertex buffers of modes 4 and 5 hold the material's own arrays; the index buffers take
// each face's corners 0, 1 and 2.
template <class Vertex, class Fill>
void MaterialBuffersBuild(MODEL3_DATA* m, MODEL3_STATE* s, Fill fill) {
  const int materials = BufferMaterials(m, s);
  for (int c = 0; c < materials; ++c) {
    MODEL3_MATERIAL& mat = m->Materials[c];
    MESH_BUFFER& mb = s->MeshBuffers[c];
    // The material's vertex count, bounded by its positions and capped so nv times the vertex size
    // stays within 0x7fffffff.
    const int nv = std::min<int>(Clamped(mat.VertexCount, mat.Positions.size()), 0x7fffffff / sizeof(Vertex));
    if (nv >= 1) {
      // The pointer VertexBufferCreate returns is filled and the buffer then unlocked; a null
      // return leaves the material without new vertices.
      if (Vertex* out = static_cast<Vertex*>(VertexBufferCreate(mb, static_cast<UINT>(nv * sizeof(Vertex))))) {
        for (int k = 0; k < nv; ++k) out[k] = fill(mat, k);
        mb.VertexBuffer->Unlock();
      }
    }
    // Count ends as the number of indices written and stays 0 for a material without vertices or
    // index buffer.
    mb.Count = 0;
    if (nv < 1) continue;
    const int faces = Clamped(mat.FaceCount, mat.Faces.size());
    const int indices = 3 * faces;
    // 21845 faces give 65535 indices and stay 16-bit; 21846 give 65538 and use 32-bit.
    const bool wide = indices > MATERIAL_WIDE_INDICES;
    void* out = IndexBufferCreate(mb, static_cast<UINT>(indices), wide);
    if (!out) continue;
    for (int f = 0; f < faces; ++f)
      for (int k = 0; k < 3; ++k) {
        // A corner outside the material's vertices would make the draw read past its buffer.
        const int32_t v = mat.Faces[f].Corner[k][KZ_Lib::CORNER_POSITION];
        // An out-of-range corner is written as vertex 0.
        IndexPut(out, wide, static_cast<size_t>(mb.Count++), static_cast<uint32_t>(v >= 0 && v < nv ? v : 0));
      }
    mb.IndexBuffer->Unlock();
  }
}

uint32_t MaterialVertexColor(const MODEL3_DATA* m, const MODEL3_MATERIAL& mat, int k) {
  // ColorSource 1 takes each vertex's colour, any other value the material's single colour; both
  // go through ColorPack with the model's ColorMul.
  if (m->ColorSource == 1) return ColorPack(m->ColorMul, At(mat.Colors, mat.VertexCount, k).data());
  return ColorPack(m->ColorMul, mat.Color);
}

}  // namespace

INDEXED_MESH* Mesh_IndexedGet(int id) { return TableGet(ModelRenderer.Meshes.Indexed, id); }
SYSTEM_MESH* Mesh_SystemGet(int id) { return TableGet(ModelRenderer.Meshes.System, id); }
ARRAY_MESH* Mesh_ArraysGet(int id) { return TableGet(ModelRenderer.Meshes.Arrays, id); }

namespace MeshBuild {
std::unique_ptr<SYSTEM_MESH>* SystemSlot(int id) { return TableSlot(ModelRenderer.Meshes.System, id); }
std::unique_ptr<ARRAY_MESH>* ArraysSlot(int id) { return TableSlot(ModelRenderer.Meshes.Arrays, id); }
int32_t* DisplaceSlot(int id) {
  if (id < 0 || id >= KZ_Lib::MODEL3_SLOT_MAX) return nullptr;
  auto& table = ModelRenderer.Meshes.DisplaceCopies;
  // New entries are -1, which Model3_MeshDisplaceId returns for a model with no recorded copy.
  if (table.size() <= static_cast<size_t>(id)) table.resize(static_cast<size_t>(id) + 1, -1);
  return &table[static_cast<size_t>(id)];
}
}  // namespace MeshBuild

int Model3_MeshDisplaceId(int id) {
  const auto& table = ModelRenderer.Meshes.DisplaceCopies;
  if (id < 0 || static_cast<size_t>(id) >= table.size()) return -1;
  return table[static_cast<size_t>(id)];
}

bool Model3_MeshBuildList(int id) {
  MODEL3_DATA* m;
  MODEL3_STATE* s;
  // A model without data or state counts as done.
  if (!Target(id, &m, &s)) return true;
  const int materials = BufferMaterials(m, s);
  const int faces = FaceTotal(m);
  for (int c = 0; c < materials; ++c) {
    MESH_BUFFER& mb = s->MeshBuffers[c];
    int count = 0;
    for (int f = 0; f < faces; ++f)
      if (m->Faces[f].Material == c) count += 3 * Triangles(m->Faces[f]);
    // In this list mode Count is the material's vertex count, which Model3_MeshListPositions uses
    // to bound its rewrite.
    mb.Count = count;
    if (count <= 0) continue;
    MESH_VERTEX* out = static_cast<MESH_VERTEX*>(
        VertexBufferCreate(mb, static_cast<UINT>(count * sizeof(MESH_VERTEX))));
    if (!out) continue;
    for (int f = 0; f < faces; ++f) {
      const MODEL3_FACE& face = m->Faces[f];
      if (face.Material != c) continue;
      for (int t = 0; t < Triangles(face); ++t)
        for (int k = 0; k < 3; ++k) *out++ = CornerVertex(m, face, FanCorner(t, k));
    }
    mb.VertexBuffer->Unlock();
  }
  return true;
}

bool Model3_MeshBuildIndexed(int id) {
  MODEL3_DATA* m;
  MODEL3_STATE* s;
  if (!Target(id, &m, &s)) return true;
  const int materials = MaterialTotal(m);
  std::unique_ptr<INDEXED_MESH>* slot = TableSlot(ModelRenderer.Meshes.Indexed, id);
  // Too many materials, or an id the table cannot hold, logs that the model draws in mode 0 and
  // returns false.
  if (!slot || materials > MESH_MATERIAL_MAX) {
    KZ.Log_Print("Model3_MeshBuildIndexed id:%d 描画モード 0 で描画します", id);
    return false;
  }
  slot->reset(new INDEXED_MESH());
  INDEXED_MESH& mesh = **slot;
  mesh.Materials.resize(static_cast<size_t>(materials));
  const bool normals = m->NormalCount > 0;
  KZ_Lib::EXACT_INDEX<5> index;
  for (int c = 0; c < materials; ++c) {
    INDEXED_MATERIAL& im = mesh.Materials[c];
    index.Clear();
    const auto vertex = [&](const MODEL3_FACE& face, int k) {
      const int32_t* corner = face.Corner[k];
      const FLOAT3 p = At(m->Positions, m->PositionCount, corner[KZ_Lib::CORNER_POSITION]);
      const FLOAT2 uv = At(m->Uvs, m->UvCount, corner[KZ_Lib::CORNER_UV]);
      // Corners merge on exact position and uv; the normal, colour and skin weight of the first
      // such corner are kept.
      const KZ_Lib::EXACT_INDEX<5>::KEY key = {p[0], p[1], p[2], uv[0], uv[1]};
      int32_t v = index.Find(key);
      if (v < 0) {
        v = im.VertexCount++;
        im.Positions.push_back(p);
        im.Normals.push_back(normals ? At(m->Normals, m->NormalCount, corner[KZ_Lib::CORNER_NORMAL]) : FLOAT3{});
        const FLOAT4 col = CornerColor(m, face, k);
        FLOAT4 mul;
        // Colours are scaled by ColorMul with 255 as one: channel 200 with ColorMul 128 gives
        // about 100.4.
        for (int j = 0; j < 4; ++j) mul[j] = col[j] * m->ColorMul[j] / 255.0f;
        im.Colors.push_back(mul);
        im.Uvs.push_back(uv);
        im.SkinWeights.push_back(At(m->SkinWeights, m->PositionCount, corner[KZ_Lib::CORNER_POSITION]));
        index.Insert(key, v);
      }
      return v;
    };
    MaterialFacesBuild(m, c, vertex, [&](const MESH_FACE& out) {
      im.Faces.push_back(out);
      im.FaceCount += 1;
      im.TriangleCount += out.CornerCount - 2;
    });
    // Sized now, so the positions refresh has one slot per vertex to write.
    im.SkinnedPositions.assign(static_cast<size_t>(im.VertexCount), FLOAT3{});
  }

  // Passed to ColorPack as a ColorMul of 255 in every channel, so the colours already scaled above
  // are packed without a second scaling.
  static const float kUnit[4] = {255.0f, 255.0f, 255.0f, 255.0f};
  // Only materials the state has buffers for get device buffers; the rest keep CPU data only.
  const int buffers = BufferMaterials(m, s);
  for (int c = 0; c < buffers; ++c) {
    const INDEXED_MATERIAL& im = mesh.Materials[c];
    MESH_BUFFER& mb = s->MeshBuffers[c];
    if (im.VertexCount > 0) {
      if (MESH_VERTEX* out = static_cast<MESH_VERTEX*>(
              VertexBufferCreate(mb, static_cast<UINT>(im.VertexCount * sizeof(MESH_VERTEX))))) {
        for (int k = 0; k < im.VertexCount; ++k) {
          MESH_VERTEX& v = out[k];
          v.x = im.Positions[k][0], v.y = im.Positions[k][1], v.z = im.Positions[k][2];
          v.nx = im.Normals[k][0], v.ny = im.Normals[k][1], v.nz = im.Normals[k][2];
          v.color = ColorPack(kUnit, im.Colors[k].data());
          v.u = im.Uvs[k][0], v.v = im.Uvs[k][1];
        }
        mb.VertexBuffer->Unlock();
      }
    }
    mb.Count = 0;
    const int indices = 3 * im.TriangleCount;
    if (indices <= 0) continue;
    // The 16-bit limit here is taken on the face count, not the index count.
    const bool wide = im.FaceCount > INDEXED_WIDE_FACES;
    void* out = IndexBufferCreate(mb, static_cast<UINT>(indices), wide);
    if (!out) continue;
    for (const MESH_FACE& face : im.Faces)
      for (int t = 0; t + 2 < face.CornerCount; ++t)
        for (int k = 0; k < 3; ++k)
          IndexPut(out, wide, static_cast<size_t>(mb.Count++), static_cast<uint32_t>(face.Index[FanCorner(t, k)]));
    mb.IndexBuffer->Unlock();
  }
  return true;
}

bool Model3_MeshIndexedPositions(int id) {
  MODEL3_DATA* m;
  MODEL3_STATE* s;
  INDEXED_MESH* mesh = Mesh_IndexedGet(id);
  if (!Target(id, &m, &s) || !mesh) return false;
  // Only bones held by both the state's matrices and the model are passed to the skinning.
  const int nb = static_cast<int>(std::min<size_t>(s->BoneMatrices.size(), static_cast<size_t>(KZ_Lib::BoneTotal(m))));
  const int materials = std::min(static_cast<int>(mesh->Materials.size()), MaterialTotal(m));
  for (int c = 0; c < materials; ++c) {
    INDEXED_MATERIAL& im = mesh->Materials[c];
    const MODEL3_MATERIAL& mat = m->Materials[c];
    // Each merged vertex is skinned once on the CPU, from its rest position into SkinnedPositions,
    // before the buffer write.
    for (int k = 0; k < im.VertexCount; ++k)
      Model3_SkinPoint(s->BoneMatrices.data(), nb, &im.SkinWeights[k], im.Positions[k].data(),
                       im.SkinnedPositions[k].data());
    if (c < static_cast<int>(s->MeshBuffers.size()))
      PositionsWrite(s->MeshBuffers[c].VertexBuffer, im.SkinnedPositions, im.VertexCount, mat, im.Uvs);
  }
  return true;
}

bool Model3_MeshMaterialPositions(int id) {
  MODEL3_DATA* m;
  MODEL3_STATE* s;
  if (!Target(id, &m, &s)) return false;
  const int materials = BufferMaterials(m, s);
  for (int c = 0; c < materials; ++c) {
    const MODEL3_MATERIAL& mat = m->Materials[c];
    // Bounded by both the material's positions and its work positions.
    const int nv = std::min(Clamped(mat.VertexCount, mat.Positions.size()), static_cast<int>(mat.WorkPositions.size()));
    if (nv > 0) PositionsWrite(s->MeshBuffers[c].VertexBuffer, mat.WorkPositions, nv, mat, mat.Uvs);
  }
  return true;
}

bool Model3_MeshListPositions(int id) {
  MODEL3_DATA* m;
  MODEL3_STATE* s;
  if (!Target(id, &m, &s)) return false;
  // np bounds lookups into both skinned positions and averaged normals.
  const int np = Clamped(m->PositionCount, m->Positions.size());
  const int materials = std::min(BufferMaterials(m, s), KZ_Lib::MODEL3_MATERIAL_MAX);
  // One locked pointer, room and write cursor per material, capped at MODEL3_MATERIAL_MAX.
  MESH_VERTEX* base[KZ_Lib::MODEL3_MATERIAL_MAX] = {};
  size_t room[KZ_Lib::MODEL3_MATERIAL_MAX] = {};
  size_t next[KZ_Lib::MODEL3_MATERIAL_MAX] = {};
  for (int c = 0; c < materials; ++c) {
    MESH_BUFFER& mb = s->MeshBuffers[c];
    if (!mb.VertexBuffer || mb.Count <= 0) continue;
    D3DVERTEXBUFFER_DESC desc{};
    if (FAILED(mb.VertexBuffer->GetDesc(&desc))) continue;
    void* data = nullptr;
    if (FAILED(mb.VertexBuffer->Lock(0, 0, &data, 0)) || !data) continue;
    base[c] = static_cast<MESH_VERTEX*>(data);
    // Room is the smaller of the buffer's vertex count and the list build's Count.
    room[c] = std::min<size_t>(desc.Size / sizeof(MESH_VERTEX), static_cast<size_t>(mb.Count));
  }
  const bool normals = m->SkinNormals == 1;
  const int nu = Clamped(m->UvCount, m->Uvs.size());
  const int faces = Clamped(m->FaceCount, m->Faces.size());
  // Faces are walked in build order so each material's cursor meets its vertices in sequence; this
  // holds only while the faces are unchanged since the list build.
  for (int f = 0; f < faces; ++f) {
    const MODEL3_FACE& face = m->Faces[f];
    const int c = face.Material;
    if (face.CornerCount <= 2 || c < 0 || c >= materials || !base[c]) continue;
    const MODEL3_MATERIAL& mat = m->Materials[c];
    const int corners = std::min<int>(face.CornerCount, KZ_Lib::MODEL3_CORNER_MAX);
    for (int t = 0; t + 2 < corners; ++t) {
      // Corners 0, t+1 and t+2 of fan triangle t.
      const int fan[3] = {0, t + 1, t + 2};
      for (int corner : fan) {
        // At room the cursor stops, and the rest of that material's faces are skipped.
        if (next[c] >= room[c]) break;
        MESH_VERTEX& v = base[c][next[c]++];
        const int32_t pi = face.Corner[corner][KZ_Lib::CORNER_POSITION];
        const FLOAT3 p = At(m->SkinnedPositions, np, pi);
        v.x = p[0];
        v.y = p[1];
        v.z = p[2];
        if (normals) {
          const FLOAT3 n = At(m->AveragedNormals, np, pi);
          v.nx = n[0];
          v.ny = n[1];
          v.nz = n[2];
        }
        if (mat.UvScroll == 1) {
          const int32_t ui = face.Corner[corner][KZ_Lib::CORNER_UV];
          const FLOAT2 uv = (ui >= 0 && ui < nu) ? m->Uvs[ui] : FLOAT2{};
          v.u = static_cast<float>(mat.ScrollOffset[0]) + uv[0];
          v.v = static_cast<float>(mat.ScrollOffset[1]) + uv[1];
        }
      }
    }
  }
  // Only buffers that were locked above are unlocked.
  for (int c = 0; c < materials; ++c)
    if (base[c]) s->MeshBuffers[c].VertexBuffer->Unlock();
  return true;
}

void Model3_MeshFreeIndexed(int id) {
  auto& table = ModelRenderer.Meshes.Indexed;
  if (id >= 0 && static_cast<size_t>(id) < table.size()) table[static_cast<size_t>(id)].reset();
}

bool Model3_MeshBuildMaterial(int id) {
  MODEL3_DATA* m;
  MODEL3_STATE* s;
  if (!Target(id, &m, &s)) return true;
  MaterialBuffersBuild<MESH_VERTEX>(m, s, [m](const MODEL3_MATERIAL& mat, int k) {
    MESH_VERTEX v{};
    const FLOAT3 p = At(mat.Positions, mat.VertexCount, k);
    const FLOAT3 n = At(mat.Normals, mat.VertexCount, k);
    const FLOAT2 uv = At(mat.Uvs, mat.VertexCount, k);
    v.x = p[0], v.y = p[1], v.z = p[2];
    v.nx = n[0], v.ny = n[1], v.nz = n[2];
    v.color = MaterialVertexColor(m, mat, k);
    v.u = uv[0], v.v = uv[1];
    return v;
  });
  return true;
}

bool Model3_MeshBuildSkinned(int id) {
  MODEL3_DATA* m;
  MODEL3_STATE* s;
  if (!Target(id, &m, &s)) return true;
  MaterialBuffersBuild<SKIN_VERTEX>(m, s, [m](const MODEL3_MATERIAL& mat, int k) {
    SKIN_VERTEX v{};
    const FLOAT3 p = At(mat.Positions, mat.VertexCount, k);
    const FLOAT3 n = At(mat.Normals, mat.VertexCount, k);
    const FLOAT2 uv = At(mat.Uvs, mat.VertexCount, k);
    const SKIN_WEIGHT w = At(mat.SkinWeights, mat.VertexCount, k);
    v.x = p[0], v.y = p[1], v.z = p[2];
    v.weight = w.Weight;
    v.bones[0] = w.BoneA;
    v.bones[1] = w.BoneB;
    v.nx = n[0], v.ny = n[1], v.nz = n[2];
    v.color = MaterialVertexColor(m, mat, k);
    v.u = uv[0], v.v = uv[1];
    return v;
  });
  return true;
}

void Model3_MeshFreeMaterial(int) {}
void Model3_MeshFreeSkinned(int) {}

void Model3_StateDelete(int id) {
  MODEL3_STATE* s = Model3_StateGet(id);
  if (!s) return;
  Model3_StateDestroy(s);
  // The table entry is cleared before the delete, so it never names freed state.
  SysState.Model3StateTable.Set(id, nullptr);
  delete s;
}

void Model3_StateDeleteIndexed(int id) {
  Model3_StateDelete(id);
  // Also drops the mode-3 mesh of the same id.
  Model3_MeshFreeIndexed(id);
}
