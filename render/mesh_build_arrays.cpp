// System-memory arrays of draw modes 1 and 9: their builders, releases and the refreshes that
// follow CPU skinning.
#include <algorithm>

#include "core/kz.h"
#include "models/exact_index.h"
#include "models/model_mesh.h"
#include "render/mesh_build_common.h"
#include "render/model_renderer.h"

using namespace MeshBuild;
using KZ_Lib::At;

namespace {

bool TooManyMaterials(const MODEL3_DATA* m, int id, const char* builder) {
  // When the material count exceeds MESH_MATERIAL_MAX, logs the builder's name, the id and the
  // count, and the builder returns false without building.
  if (MaterialTotal(m) <= MESH_MATERIAL_MAX) return false;
  KZ.Log_Print("%s id:%d マテリアル数 %d は多すぎます", builder, id, MaterialTotal(m));
  return true;
}

// The face corner that a mode-1 vertex was made from, or null when the record no longer holds it.
const int32_t* SourceCorner(const MODEL3_DATA* m, const SYSTEM_VERTEX& v) {
  // A record whose face or corner no longer fits the model is skipped by the refreshes instead of
  // being read.
  if (v.Face < 0 || v.Face >= FaceTotal(m) || v.Corner >= KZ_Lib::MODEL3_CORNER_MAX) return nullptr;
  return m->Faces[v.Face].Corner[v.Corner];
}

template <class Apply>
bool SystemRefresh(int id, Apply apply) {
  // Rewrites system-mesh vertices in place from the current model, walking only materials both
  // still hold; false without a model or a mesh.
  const MODEL3_DATA* m = Model3_Get(id);
  SYSTEM_MESH* mesh = Mesh_SystemGet(id);
  if (!m || !mesh) return false;
  const int materials = std::min(static_cast<int>(mesh->Materials.size()), MaterialTotal(m));
  for (int c = 0; c < materials; ++c)
    for (SYSTEM_VERTEX& v : mesh->Materials[c])
      if (const int32_t* corner = SourceCorner(m, v)) apply(m->Materials[c], corner, v.Vertex);
  return true;
}

}  // namespace

bool Model3_MeshBuildSystem(int id) {
  MODEL3_DATA* m = Model3_Get(id);
  std::unique_ptr<SYSTEM_MESH>* slot = SystemSlot(id);
  // Too many materials leaves any earlier mesh in the slot untouched; otherwise the reset below
  // replaces it.
  if (!m || !slot || TooManyMaterials(m, id, "Model3_MeshBuildSystem")) return false;
  slot->reset(new SYSTEM_MESH());
  const int materials = MaterialTotal(m);
  const int faces = FaceTotal(m);
  (*slot)->Materials.resize(static_cast<size_t>(materials));
  for (int c = 0; c < materials; ++c) {
    std::vector<SYSTEM_VERTEX>& out = (*slot)->Materials[c];
    size_t count = 0;
    // A first pass counts the material's vertices, three per fan triangle, so the list is reserved
    // once.
    for (int f = 0; f < faces; ++f)
      if (m->Faces[f].Material == c) count += 3 * static_cast<size_t>(Triangles(m->Faces[f]));
    out.reserve(count);
    for (int f = 0; f < faces; ++f) {
      const MODEL3_FACE& face = m->Faces[f];
      if (face.Material != c) continue;
      for (int t = 0; t < Triangles(face); ++t)
        for (int k = 0; k < 3; ++k) {
          // Each vertex keeps the face and corner it came from, which SourceCorner uses to find
          // its position, normal and uv again.
          SYSTEM_VERTEX v{};
          v.Vertex = CornerVertex(m, face, FanCorner(t, k));
          v.Face = f;
          v.Corner = static_cast<uint8_t>(FanCorner(t, k));
          out.push_back(v);
        }
    }
  }
  return true;
}

void Model3_MeshFreeSystem(int id) {
  auto& table = ModelRenderer.Meshes.System;
  // Frees the entry only; the table keeps its size.
  if (id >= 0 && static_cast<size_t>(id) < table.size()) table[static_cast<size_t>(id)].reset();
}

bool Model3_MeshSystemPositions(int id) {
  const MODEL3_DATA* m = Model3_Get(id);
  if (!m) return false;
  // Skinned positions are used only when the model is animated and holds at least PositionCount of
  // them; a negative count counts as 0.
  const bool skinned = m->Animated && m->SkinnedPositions.size() >= static_cast<size_t>(std::max(m->PositionCount, 0));
  const std::vector<FLOAT3>& source = skinned ? m->SkinnedPositions : m->Positions;
  return SystemRefresh(id, [&](const MODEL3_MATERIAL&, const int32_t* corner, MESH_VERTEX& v) {
    const FLOAT3 p = At(source, m->PositionCount, corner[KZ_Lib::CORNER_POSITION]);
    v.x = p[0], v.y = p[1], v.z = p[2];
  });
}

bool Model3_MeshSystemNormals(int id) {
  const MODEL3_DATA* m = Model3_Get(id);
  if (!m) return false;
  const bool skinned = m->Animated && m->AveragedNormals.size() >= static_cast<size_t>(std::max(m->PositionCount, 0));
  return SystemRefresh(id, [&](const MODEL3_MATERIAL&, const int32_t* corner, MESH_VERTEX& v) {
    // Averaged normals are indexed by position index, the model's own normals by the corner's
    // normal index.
    const FLOAT3 n = skinned ? At(m->AveragedNormals, m->PositionCount, corner[KZ_Lib::CORNER_POSITION])
                             : At(m->Normals, m->NormalCount, corner[KZ_Lib::CORNER_NORMAL]);
    v.nx = n[0], v.ny = n[1], v.nz = n[2];
  });
}

bool Model3_MeshSystemUVs(int id) {
  const MODEL3_DATA* m = Model3_Get(id);
  if (!m) return false;
  return SystemRefresh(id, [&](const MODEL3_MATERIAL& mat, const int32_t* corner, MESH_VERTEX& v) {
    const FLOAT2 uv = At(m->Uvs, m->UvCount, corner[KZ_Lib::CORNER_UV]);
    // Non-scrolling materials get their plain uv back, since every vertex is rewritten on each
    // call.
    const bool scroll = mat.UvScroll == 1;
    v.u = uv[0] + (scroll ? static_cast<float>(mat.ScrollOffset[0]) : 0.0f);
    v.v = uv[1] + (scroll ? static_cast<float>(mat.ScrollOffset[1]) : 0.0f);
  });
}

bool Model3_MeshBuildArrays(int id) {
  MODEL3_DATA* m = Model3_Get(id);
  std::unique_ptr<ARRAY_MESH>* slot = ArraysSlot(id);
  if (!m || !slot || TooManyMaterials(m, id, "Model3_MeshBuildArrays")) return false;
  slot->reset(new ARRAY_MESH());
  const int materials = MaterialTotal(m);
  const bool normals = m->NormalCount > 0;
  (*slot)->Materials.resize(static_cast<size_t>(materials));
  KZ_Lib::EXACT_INDEX<5> index;
  for (int c = 0; c < materials; ++c) {
    ARRAY_MATERIAL& am = (*slot)->Materials[c];
    // The index is cleared per material, so vertices are merged only within one material.
    index.Clear();
    const auto corner = [&](const MODEL3_FACE& face, int k) {
      MESH_VERTEX v = CornerVertex(m, face, k);
      // Without model normals the vertex normals are zero.
      if (!normals) v.nx = v.ny = v.nz = 0.0f;
      // The key is position and uv only, so corners sharing both merge even when their normals
      // differ, and the first corner's normal is kept.
      const KZ_Lib::EXACT_INDEX<5>::KEY key = {v.x, v.y, v.z, v.u, v.v};
      int32_t i = index.Find(key);
      if (i < 0) {
        i = am.VertexCount++;
        am.Vertices.push_back(v);
        // Sources keeps each vertex's position index and Uvs its unscrolled uv for the refreshes
        // below.
        am.Sources.push_back(face.Corner[k][KZ_Lib::CORNER_POSITION]);
        am.Uvs.push_back(FLOAT2{v.u, v.v});
        index.Insert(key, i);
      }
      return i;
    };
    MaterialFacesBuild(m, c, corner, [&](const MESH_FACE& out) {
      am.Faces.push_back(out);
      am.FaceCount += 1;
      // Each face becomes a fan of CornerCount - 2 triangles; a quad adds six indices.
      for (int t = 0; t + 2 < out.CornerCount; ++t)
        for (int k = 0; k < 3; ++k) am.Indices.push_back(out.Index[FanCorner(t, k)]);
    });
    am.IndexCount = static_cast<int32_t>(am.Indices.size());
  }
  return true;
}

void Model3_MeshFreeArrays(int id) {
  auto& table = ModelRenderer.Meshes.Arrays;
  if (id >= 0 && static_cast<size_t>(id) < table.size()) table[static_cast<size_t>(id)].reset();
}

bool Model3_MeshArraysPositions(int id) {
  const MODEL3_DATA* m = Model3_Get(id);
  ARRAY_MESH* mesh = Mesh_ArraysGet(id);
  if (!m || !mesh) return false;
  const bool skinned = m->Animated && m->SkinnedPositions.size() >= static_cast<size_t>(std::max(m->PositionCount, 0));
  const std::vector<FLOAT3>& source = skinned ? m->SkinnedPositions : m->Positions;
  for (ARRAY_MATERIAL& am : mesh->Materials)
    for (int k = 0; k < am.VertexCount; ++k) {
      // Positions come back through Sources, so corners merged at build follow one skinned
      // position.
      const FLOAT3 p = At(source, m->PositionCount, am.Sources[k]);
      am.Vertices[k].x = p[0], am.Vertices[k].y = p[1], am.Vertices[k].z = p[2];
    }
  return true;
}

bool Model3_MeshArraysUVs(int id) {
  const MODEL3_DATA* m = Model3_Get(id);
  ARRAY_MESH* mesh = Mesh_ArraysGet(id);
  if (!m || !mesh) return false;
  const int materials = std::min<int>(static_cast<int>(mesh->Materials.size()),
                                      KZ_Lib::Clamped(m->MaterialCount, m->Materials.size()));
  for (int c = 0; c < materials; ++c) {
    const MODEL3_MATERIAL& mat = m->Materials[c];
    // Only scrolling materials are rewritten; the others keep the uvs written at build.
    if (mat.UvScroll != 1) continue;
    ARRAY_MATERIAL& am = mesh->Materials[c];
    const int n = std::min<int>(am.VertexCount, static_cast<int>(am.Uvs.size()));
    for (int k = 0; k < n; ++k) {
      am.Vertices[k].u = am.Uvs[k][0] + static_cast<float>(mat.ScrollOffset[0]);
      am.Vertices[k].v = am.Uvs[k][1] + static_cast<float>(mat.ScrollOffset[1]);
    }
  }
  return true;
}

bool Model3_MeshArraysNormals(int id) {
  const MODEL3_DATA* m = Model3_Get(id);
  ARRAY_MESH* mesh = Mesh_ArraysGet(id);
  if (!m || !mesh) return false;
  // The normals follow the skin only when skinning recomputes them.
  if (!m->Animated || m->SkinNormals != 1) return true;
  for (ARRAY_MATERIAL& am : mesh->Materials)
    for (int k = 0; k < am.VertexCount; ++k) {
      const FLOAT3 n = At(m->AveragedNormals, m->PositionCount, am.Sources[k]);
      // Averaged normals are indexed by position, so merged vertices share one normal.
      am.Vertices[k].nx = n[0], am.Vertices[k].ny = n[1], am.Vertices[k].nz = n[2];
    }
  return true;
}
