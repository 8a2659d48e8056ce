// Helpers shared by the mesh builders: the corner attributes of a model face, the fan of its
// triangles, the vertex colour rule and the creation of a material's managed buffers.
#pragma once

#include <d3d9.h>

#include <algorithm>
#include <cstdint>
#include <memory>

#include "models/mesh_vertex.h"
#include "models/model3.h"
#include "models/model3_access.h"
#include "models/model3_state.h"
#include "render/mesh_tables.h"

namespace MeshBuild {

// Corner k of the fan triangle t of a face: 0, t + 1, t + 2.
inline int FanCorner(int t, int k) { return k == 0 ? 0 : t + k; }

// The usable corners of a face (0 for fewer than three, which make no triangles).
inline int PolygonCorners(const MODEL3_FACE& face) {
  const int n = std::min<int>(face.CornerCount, KZ_Lib::MODEL3_CORNER_MAX);
  return n >= 3 ? n : 0;
}
inline int Triangles(const MODEL3_FACE& face) {
  const int n = PolygonCorners(face);
  return n ? n - 2 : 0;
}

// The faces a model's record really holds and its material count.
inline int FaceTotal(const MODEL3_DATA* m) { return KZ_Lib::Clamped(m->FaceCount, m->Faces.size()); }
inline int MaterialTotal(const MODEL3_DATA* m) { return KZ_Lib::Clamped(m->MaterialCount, m->Materials.size()); }

// The polygons of material c, in order, as faces of the mesh being built: corner(face, k) answers
// the mesh's vertex index of corner k, then done(out) takes the face.
template <class CORNER, class DONE>
void MaterialFacesBuild(const MODEL3_DATA* m, int c, CORNER corner, DONE done) {
  const int faces = FaceTotal(m);
  for (int f = 0; f < faces; ++f) {
    const MODEL3_FACE& face = m->Faces[f];
    if (face.Material != c || !PolygonCorners(face)) continue;
    MESH_FACE out;
    out.CornerCount = PolygonCorners(face);
    for (int k = 0; k < out.CornerCount; ++k) out.Index[k] = corner(face, k);
    done(out);
  }
}

// Each channel int(multiplier / 255 x value), low 8 bits, packed alpha, red, green, blue.
uint32_t ColorPack(const float multiplier[4], const float value[4]);
// The colour values of a corner: its own colour with colour source 1, else the material's.
FLOAT4 CornerColor(const MODEL3_DATA* m, const MODEL3_FACE& face, int corner);

// A corner as a MESH_VERTEX from the model's lists (missing entries read as zero); the normal is
// left zero when the model has no normals.
MESH_VERTEX CornerVertex(const MODEL3_DATA* m, const MODEL3_FACE& face, int corner);

// Replaces the entry's vertex buffer by a new managed one of bytes and locks it whole; null when
// the buffer cannot be made or locked (the entry then has none).
void* VertexBufferCreate(MESH_BUFFER& b, UINT bytes);
// The same for the index buffer, 16- or 32-bit.
void* IndexBufferCreate(MESH_BUFFER& b, UINT count, bool wide);

// Writes index i of a buffer of 16- or 32-bit entries.
inline void IndexPut(void* base, bool wide, size_t i, uint32_t value) {
  if (wide)
    static_cast<uint32_t*>(base)[i] = value;
  else
    static_cast<uint16_t*>(base)[i] = static_cast<uint16_t>(value);
}

// The table entries of a model id, the tables grown to hold it; null for an id beyond the model
// table.
std::unique_ptr<SYSTEM_MESH>* SystemSlot(int id);
std::unique_ptr<ARRAY_MESH>* ArraysSlot(int id);
int32_t* DisplaceSlot(int id);

// The model and state of an id whose mesh can be built, or false.
bool Target(int id, MODEL3_DATA** model, MODEL3_STATE** state);

}  // namespace MeshBuild
