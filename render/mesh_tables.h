// The renderer's per-model mesh data of draw modes 1, 3, 8 and 9, built by the mesh builders
// (render/mesh_build_*.cpp) and read by the model draws.
//
// Each table is indexed by model id and grows with the model table (up to MODEL3_SLOT_MAX); an
// entry is null until its mode is built for that model. A block holds one record per material of
// the model; a model with more than MODEL3_MATERIAL_MAX materials is not built (its draw mode
// falls back to 0 with a log line).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "models/mesh_vertex.h"
#include "models/model3.h"

// One face over a material's de-duplicated vertices (modes 3 and 9).
struct MESH_FACE {
  int32_t CornerCount = 0;
  int32_t Index[4] = {};
};

// Mode 3: one material's de-duplicated vertices as parallel arrays (colours already multiplied
// by the model's colour multipliers / 255), its faces and triangle count. SkinnedPositions is
// filled by the skinning refresh while the model animates.
struct INDEXED_MATERIAL {
  std::vector<FLOAT3> Positions;
  std::vector<FLOAT3> Normals;
  std::vector<FLOAT4> Colors;
  std::vector<FLOAT2> Uvs;
  std::vector<SKIN_WEIGHT> SkinWeights;
  std::vector<FLOAT3> SkinnedPositions;
  int32_t VertexCount = 0;
  std::vector<MESH_FACE> Faces;
  int32_t FaceCount = 0;
  int32_t TriangleCount = 0;
};
struct INDEXED_MESH {
  std::vector<INDEXED_MATERIAL> Materials;
};

// Mode 1: one triangle corner of a material in system memory, 44 bytes; the first 36 follow
// FVF 0x152, then the face index and the corner number within that face.
struct SYSTEM_VERTEX {
  MESH_VERTEX Vertex;
  int32_t Face;
  uint8_t Corner;
  uint8_t Padding[3];
};
static_assert(sizeof(SYSTEM_VERTEX) == 44, "SYSTEM_VERTEX is 44 bytes");
struct SYSTEM_MESH {
  std::vector<std::vector<SYSTEM_VERTEX>> Materials;  // the fan triangles of each material
};

// Mode 9: one material's de-duplicated vertices in system memory with their index list.
// Sources holds, per vertex, the model position it was made from, for the skinning refresh.
struct ARRAY_MATERIAL {
  std::vector<MESH_FACE> Faces;
  int32_t FaceCount = 0;
  std::vector<MESH_VERTEX> Vertices;
  int32_t VertexCount = 0;
  std::vector<int32_t> Sources;
  std::vector<FLOAT2> Uvs;  // each vertex's own uv, before any scroll offset
  std::vector<int32_t> Indices;
  int32_t IndexCount = 0;
};
struct ARRAY_MESH {
  std::vector<ARRAY_MATERIAL> Materials;
};

struct MESH_TABLES {
  std::vector<std::unique_ptr<INDEXED_MESH>> Indexed;  // mode 3
  std::vector<std::unique_ptr<SYSTEM_MESH>> System;    // mode 1
  std::vector<std::unique_ptr<ARRAY_MESH>> Arrays;     // mode 9
  std::vector<int32_t> DisplaceCopies;                 // mode 8: copy model id, -1 for none
};

// The built data of a model id, or null.
INDEXED_MESH* Mesh_IndexedGet(int id);
SYSTEM_MESH* Mesh_SystemGet(int id);
ARRAY_MESH* Mesh_ArraysGet(int id);
// The model id of the displaced copy that draw mode 8 built for model id, or -1.
int Model3_MeshDisplaceId(int id);

// Draw-mode data is kept for at most this many materials per model.
constexpr int MESH_MATERIAL_MAX = KZ_Lib::MODEL3_MATERIAL_MAX;
