// Mesh services the loaders and the KZP format use: the draw-mode switch and the render-buffer
// rebuild, normals, the per-material vertex arrays and the face reserve.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/kz.h"
#include "models/exact_index.h"
#include "models/model3.h"
#include "models/model3_access.h"
#include "models/model3_state.h"
#include "models/model_mesh.h"

using KZ_Lib::At;
using KZ_Lib::Clamped;
using KZ_Lib::EXACT_INDEX;

// Stores the mode, except that mode 3 becomes 2 while ToonFlag is set, and marks the buffers dirty
// so that the next Model3_BufferUpdate rebuilds them. It returns false only for a null model.
bool Model3_DrawModeSet(MODEL3_DATA* m, int mode) {
  if (!m) return false;
  m->DrawMode = (mode == 3 && ToonFlag) ? 2 : mode;
  m->BuffersDirty = 1;
  return true;
}

// Returns false only for a null model, a model whose loaded byte is not yet set, or a slot without
// state. The acquire load pairs with the loader's store, so the positions read below are complete.
// It returns true, building nothing, when there are no positions or nothing is dirty.
bool Model3_BufferUpdate(MODEL3_DATA* m, int id) {
  if (!m || !m->Loaded.load(std::memory_order_acquire) || !Model3_StateGet(id)) return false;
  if (m->PositionCount <= 0 || m->Positions.empty() || !m->BuffersDirty) return true;
  // The dirty flag is cleared before building, so a build that fails is not retried on every call.
  // Only a new Model3_DrawModeSet marks the model again.
  m->BuffersDirty = 0;
  // This frees the indexed, material, skinned and displaced meshes; the system-memory and array
  // meshes that Model3_MeshesFree also frees are left alone here.
  Model3_MeshFreeIndexed(id);
  Model3_MeshFreeMaterial(id);
  Model3_MeshFreeSkinned(id);
  Model3_MeshFreeDisplace(id);
  // Records whose Version is below 2009000 fall back from modes 4 and 5 to the indexed mode. For
  // example, version 2008000 in mode 5 builds with Model3_MeshBuildIndexed.
  if (m->Version < 2009000 && (m->DrawMode == 4 || m->DrawMode == 5)) m->DrawMode = 3;
  bool ok = true;
  // The builders for modes 2, 4 and 5 return no result, so ok stays true for them. Any mode not
  // listed builds nothing.
  switch (m->DrawMode) {
    case 1: ok = Model3_MeshBuildSystem(id); break;
    case 2: Model3_MeshBuildList(id); break;
    case 3: ok = Model3_MeshBuildIndexed(id); break;
    case 4: Model3_MeshBuildMaterial(id); break;
    case 5: Model3_MeshBuildSkinned(id); break;
    case 8: ok = Model3_MeshBuildDisplace(id); break;
    case 9: ok = Model3_MeshBuildArrays(id); break;
    default: break;
  }
  // Failure shows only through DrawMode 0, because the function still returns true.
  if (!ok) m->DrawMode = 0;
  return true;
}

// Only grows Faces to at least n entries. It never shrinks it and never changes FaceCount. A null
// model or n <= 0 does nothing.
void Model3_FaceReserve(MODEL3_DATA* m, int n) {
  if (!m || n <= 0) return;
  if (m->Faces.size() < static_cast<size_t>(n)) m->Faces.resize(static_cast<size_t>(n));
}

// Works in three passes: a unit normal per face, then a normal per position averaged over the
// faces that use it, then, in draw mode 8 only, one shared normal index per distinct averaged
// normal.
void Model3_NormalCalc(MODEL3_DATA* m) {
  if (!m) return;
  const int faces = Clamped(m->FaceCount, m->Faces.size());
  const int32_t np = std::max(m->PositionCount, 0);
  for (int f = 0; f < faces; ++f) {
    MODEL3_FACE& face = m->Faces[f];
    // Faces of two or fewer corners keep whatever Normal they held and add nothing to the
    // averages.
    if (face.CornerCount <= 2) continue;
    const FLOAT3 p0 = At(m->Positions, np, face.Corner[0][KZ_Lib::CORNER_POSITION]);
    const FLOAT3 p1 = At(m->Positions, np, face.Corner[1][KZ_Lib::CORNER_POSITION]);
    const FLOAT3 p2 = At(m->Positions, np, face.Corner[2][KZ_Lib::CORNER_POSITION]);
    // Only the first three corners are used, so a quad that is not flat gets the normal of its
    // first triangle.
    const FLOAT3 n = KZ_Lib::Model3_TriangleNormal(p0, p1, p2);
    std::memcpy(face.Normal, n.data(), sizeof face.Normal);
  }

  // The list only grows; just the first np entries are zeroed and filled below.
  if (m->AveragedNormals.size() < static_cast<size_t>(np)) m->AveragedNormals.resize(np);
  std::fill(m->AveragedNormals.begin(), m->AveragedNormals.begin() + np, FLOAT3{});
  for (int f = 0; f < faces; ++f) {
    const MODEL3_FACE& face = m->Faces[f];
    if (face.CornerCount <= 2) continue;
    const int corners = std::min<int>(face.CornerCount, KZ_Lib::MODEL3_CORNER_MAX);
    for (int c = 0; c < corners; ++c) {
      const int32_t pi = face.Corner[c][KZ_Lib::CORNER_POSITION];
      if (pi < 0 || pi >= np) continue;
      // Unit face normals are summed, not weighted by area. For example, a position shared by
      // three faces gets the sum of three normals. A face naming the same position twice adds its
      // normal twice.
      for (int k = 0; k < 3; ++k) m->AveragedNormals[pi][k] += face.Normal[k];
    }
  }
  for (int32_t i = 0; i < np; ++i) {
    D3DXVECTOR3 v(m->AveragedNormals[i][0], m->AveragedNormals[i][1], m->AveragedNormals[i][2]);
    KZ.Vec3_Normalize(&v);
    m->AveragedNormals[i] = FLOAT3{v.x, v.y, v.z};
  }

  // In other draw modes, Normals and the corners' normal indices stay as loaded.
  if (m->DrawMode != 8) return;
  // The displaced copy shares one normal per distinct averaged normal.
  EXACT_INDEX<3> index(static_cast<size_t>(np));
  // NormalCount restarts at 0. Normals only grows, so entries past the new count keep old values.
  m->NormalCount = 0;
  for (int f = 0; f < faces; ++f) {
    MODEL3_FACE& face = m->Faces[f];
    // Unlike the passes above, this loop does not skip faces of two or fewer corners; their
    // corners also receive normal indices.
    const int corners = std::min<int>(face.CornerCount, KZ_Lib::MODEL3_CORNER_MAX);
    for (int c = 0; c < corners; ++c) {
      const FLOAT3 n = At(m->AveragedNormals, np, face.Corner[c][KZ_Lib::CORNER_POSITION]);
      // A negative result means this exact vector has no entry yet. Corners whose averaged normals
      // are equal therefore share one entry of Normals.
      int32_t e = index.Find(n);
      if (e < 0) {
        e = m->NormalCount++;
        if (m->Normals.size() < static_cast<size_t>(m->NormalCount)) m->Normals.resize(m->NormalCount);
        m->Normals[e] = n;
        index.Insert(n, e);
      }
      face.Corner[c][KZ_Lib::CORNER_NORMAL] = e;
    }
  }
}

// For each material, fans its polygons into triangles and welds corners whose position, normal,
// colour and UV are all equal into one vertex of the material's own arrays. When Mirror is set, it
// appends a copy mirrored in x.
void Model3_MaterialMeshBuild(MODEL3_DATA* m) {
  if (!m) return;
  const int faces = Clamped(m->FaceCount, m->Faces.size());
  const int materials = Clamped(m->MaterialCount, m->Materials.size());
  // Faces of each material, in face order, and the triangles they fan into.
  std::vector<std::vector<int32_t>> faceLists(static_cast<size_t>(materials));
  std::vector<size_t> triangles(static_cast<size_t>(materials), 0);
  for (int f = 0; f < faces; ++f) {
    const MODEL3_FACE& face = m->Faces[f];
    // Faces whose material is out of range are dropped from every material.
    if (face.Material < 0 || face.Material >= materials) continue;
    faceLists[face.Material].push_back(f);
    const int corners = std::min<int>(face.CornerCount, KZ_Lib::MODEL3_CORNER_MAX);
    // A polygon of n corners fans into n - 2 triangles; for example, a pentagon gives 3.
    if (corners >= 3) triangles[face.Material] += static_cast<size_t>(corners - 2);
  }

  const int32_t np = std::max(m->PositionCount, 0);
  const int32_t nn = std::max(m->NormalCount, 0);
  const int32_t nc = std::max(m->ColorCount, 0);
  const int32_t nu = std::max(m->UvCount, 0);
  // The index is cleared for each material, so vertices are never shared between materials.
  EXACT_INDEX<12> index;
  for (int c = 0; c < materials; ++c) {
    MODEL3_MATERIAL& mat = m->Materials[c];
    // Three vertices per triangle is an upper bound, since welding can only reduce it; the
    // mirrored copy doubles it. For example, 10 triangles with Mirror set reserve 60 vertices and
    // 20 faces.
    const size_t room = 3 * triangles[c] * (mat.Mirror ? 2 : 1);
    const size_t faceRoom = triangles[c] * (mat.Mirror ? 2 : 1);
    mat.Positions.clear();
    mat.Normals.clear();
    mat.Colors.clear();
    mat.Uvs.clear();
    mat.SkinWeights.clear();
    mat.Faces.clear();
    mat.Positions.reserve(room);
    mat.Normals.reserve(room);
    mat.Colors.reserve(room);
    mat.Uvs.reserve(room);
    mat.SkinWeights.reserve(room);
    mat.Faces.reserve(faceRoom);
    index.Clear();

    for (int32_t f : faceLists[c]) {
      const MODEL3_FACE& face = m->Faces[f];
      const int corners = std::min<int>(face.CornerCount, KZ_Lib::MODEL3_CORNER_MAX);
      // The fan is built from corner 0: corners 0 to 3 give the triangles (0,1,2) and (0,2,3).
      for (int k = 0; k + 2 < corners; ++k) {
        const int tri[3] = {0, k + 1, k + 2};
        MODEL3_FACE out;
        out.CornerCount = 3;
        out.Material = c;
        for (int j = 0; j < 3; ++j) {
          const int32_t* corner = face.Corner[tri[j]];
          const FLOAT3 p = At(m->Positions, np, corner[KZ_Lib::CORNER_POSITION]);
          const FLOAT3 n = At(m->Normals, nn, corner[KZ_Lib::CORNER_NORMAL]);
          const FLOAT4 col = At(m->Colors, nc, corner[KZ_Lib::CORNER_COLOR]);
          const FLOAT2 uv = At(m->Uvs, nu, corner[KZ_Lib::CORNER_UV]);
          const EXACT_INDEX<12>::KEY key = {p[0],   p[1],   p[2],   n[0],   n[1],  n[2],
                                            col[0], col[1], col[2], col[3], uv[0], uv[1]};
          // The skin weight is not part of the key, so a welded vertex keeps the weight of the
          // first corner that created it.
          int32_t v = index.Find(key);
          if (v < 0) {
            v = static_cast<int32_t>(mat.Positions.size());
            mat.Positions.push_back(p);
            mat.Normals.push_back(n);
            mat.Colors.push_back(col);
            mat.Uvs.push_back(uv);
            mat.SkinWeights.push_back(At(m->SkinWeights, np, corner[KZ_Lib::CORNER_POSITION]));
            index.Insert(key, v);
          }
          // Only the position slot of the output corner is set. It indexes the material's arrays,
          // not the model's, and the other slots keep MODEL3_FACE's defaults.
          out.Corner[j][KZ_Lib::CORNER_POSITION] = v;
        }
        mat.Faces.push_back(out);
      }
    }

    if (mat.Mirror) {
      // A copy mirrored about x = 0, wound the other way.
      const size_t v0 = mat.Positions.size();
      for (size_t v = 0; v < v0; ++v) {
        FLOAT3 p = mat.Positions[v];
        FLOAT3 n = mat.Normals[v];
        p[0] = -p[0];
        n[0] = -n[0];
        mat.Positions.push_back(p);
        mat.Normals.push_back(n);
        mat.Colors.push_back(mat.Colors[v]);
        mat.Uvs.push_back(mat.Uvs[v]);
        mat.SkinWeights.push_back(SKIN_WEIGHT{});
      }
      const size_t f0 = mat.Faces.size();
      // Only mirrored faces are capped at PolygonMax. For example, with 60 faces and a cap of 100,
      // only the first 40 are mirrored.
      for (size_t f = 0; f < f0 && mat.Faces.size() < static_cast<size_t>(std::max(PolygonMax, 0)); ++f) {
        MODEL3_FACE out = mat.Faces[f];
        // Reading the corners in order 2, 1, 0 reverses the winding. For example, (a,b,c) becomes
        // (c+v0, b+v0, a+v0), which offsets the normal flip caused by negating x.
        for (int j = 0; j < 3; ++j)
          out.Corner[j][KZ_Lib::CORNER_POSITION] = mat.Faces[f].Corner[2 - j][KZ_Lib::CORNER_POSITION] +
                                                   static_cast<int32_t>(v0);
        mat.Faces.push_back(out);
      }
    }
    mat.VertexCount = static_cast<int32_t>(mat.Positions.size());
    mat.FaceCount = static_cast<int32_t>(mat.Faces.size());
    // The work arrays are zeroed and sized to the vertex count, one entry per vertex.
    mat.WorkPositions.assign(mat.Positions.size(), FLOAT3{});
    mat.WorkNormals.assign(mat.Positions.size(), FLOAT3{});
  }
}
