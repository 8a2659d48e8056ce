// The stencil shadow volumes: every frame the triangles of the casting objects (shadow kind 4)
// are collected, the edges of those facing away from the light are extruded away from it into
// quads, in each object's own space (see render/shadow.h).
#include <algorithm>

#include "core/kz.h"
#include "models/chara_object.h"
#include "models/model3_access.h"
#include "models/model3_state.h"
#include "render/mesh_tables.h"
#include "render/render_settings.h"
#include "render/shadow.h"

using KZ_Lib::At;
using KZ_Lib::Clamped;

// Never destroyed: the engine's shutdown releases it, and may run after this file's statics.
std::vector<SHADOW_VOLUME>& ShadowVolumes = *new std::vector<SHADOW_VOLUME>;

namespace {

// Corners stay below this so that 16-bit indices suffice.
constexpr int CORNER_LIMIT = 65000;
// How far the silhouette is pushed away from the light, in multiples of the light vector.
constexpr float EXTRUDE = 10.0f;
// A skinned caster's surface is moved this far inward along its normals.
constexpr float INSET = 0.01f;

// The working data of one build, kept between frames so a steady frame does not allocate.
struct VOLUME_WORK {
  std::vector<D3DXVECTOR3> Positions;  // per collected corner
  std::vector<uint16_t> Index;         // per corner: its own number
  std::vector<int> Owner;              // per corner: its object
  std::vector<D3DXVECTOR3> Light;      // per object: the light in the object's space
  std::vector<uint16_t> Edges;         // pairs of corner numbers
};
VOLUME_WORK Work;

void CornerAdd(const D3DXVECTOR3& p, int owner) {
  Work.Index.push_back(static_cast<uint16_t>(Work.Positions.size()));
  Work.Positions.push_back(p);
  Work.Owner.push_back(owner);
}

int Corners() { return static_cast<int>(Work.Positions.size()); }

// Adds the fan of one face of n corners, position(k) giving corner k.
template <class Position>
void FaceAdd(int n, int owner, Position position) {
  if (n < 3 || Corners() + 6 >= CORNER_LIMIT) return;
  for (int t = 0; t + 2 < n; ++t) {
    CornerAdd(position(0), owner);
    CornerAdd(position(t + 1), owner);
    CornerAdd(position(t + 2), owner);
  }
}

D3DXVECTOR3 Vec(const FLOAT3& p) { return D3DXVECTOR3(p[0], p[1], p[2]); }

void ShadowModelCollect(const MODEL3_DATA* m, int owner) {
  const bool work = m->Animated && m->ShadowWork.size() >= m->ShadowVertices.size();
  const int nv = Clamped(m->ShadowVertexCount, m->ShadowVertices.size());
  const int nf = Clamped(m->ShadowFaceCount, m->ShadowFaces.size());
  for (int f = 0; f < nf; ++f) {
    const SHADOW_FACE& face = m->ShadowFaces[f];
    FaceAdd(std::min<int>(face.CornerCount, 4), owner, [&](int k) {
      const int i = face.Corner[k][KZ_Lib::CORNER_POSITION];
      if (i < 0 || i >= nv) return D3DXVECTOR3(0, 0, 0);
      const float* p = work ? m->ShadowWork[i].data() : m->ShadowVertices[i].Position;
      return D3DXVECTOR3(p[0], p[1], p[2]);
    });
  }
}

void FacesCollect(const MODEL3_DATA* m, int owner) {
  const size_t np = static_cast<size_t>(std::max(m->PositionCount, 0));
  const bool skinned = m->Animated && m->SkinnedPositions.size() >= np && m->AveragedNormals.size() >= np;
  const int nf = Clamped(m->FaceCount, m->Faces.size());
  for (int f = 0; f < nf; ++f) {
    const MODEL3_FACE& face = m->Faces[f];
    FaceAdd(std::min<int>(face.CornerCount, KZ_Lib::MODEL3_CORNER_MAX), owner, [&](int k) {
      const int i = face.Corner[k][KZ_Lib::CORNER_POSITION];
      if (!skinned) return Vec(At(m->Positions, m->PositionCount, i));
      const FLOAT3 p = At(m->SkinnedPositions, m->PositionCount, i);
      const FLOAT3 n = At(m->AveragedNormals, m->PositionCount, i);
      return D3DXVECTOR3(p[0] - INSET * n[0], p[1] - INSET * n[1], p[2] - INSET * n[2]);
    });
  }
}

void IndexedCollect(const MODEL3_DATA* m, int modelId, int owner) {
  const INDEXED_MESH* mesh = Mesh_IndexedGet(modelId);
  if (!mesh) return;
  for (const INDEXED_MATERIAL& mat : mesh->Materials) {
    const int nv = Clamped(mat.VertexCount, mat.Positions.size());
    const bool skinned = m->Animated && mat.SkinnedPositions.size() >= static_cast<size_t>(nv);
    const int nf = Clamped(mat.FaceCount, mat.Faces.size());
    for (int f = 0; f < nf; ++f) {
      const MESH_FACE& face = mat.Faces[f];
      FaceAdd(std::clamp(face.CornerCount, 0, 4), owner,
              [&](int k) { return Vec(At(skinned ? mat.SkinnedPositions : mat.Positions, nv, face.Index[k])); });
    }
  }
}

// The corner budget of a casting object's model, or 0 when the object casts no volume.
int Budget(int i) {
  KZ_Lib::CHARA_OBJECT* o = CharaObject_Get(i);
  if (!o || !o->Visible) return 0;
  const MODEL3_DATA* m = Model3_Get(o->ModelId);
  // A model the loader thread is still filling is not looked at (see Model3_IsReady).
  if (!Model3_IsReady(m) || m->ShadowKind != 4) return 0;
  return 6 * std::max(m->ShadowModel == 1 ? m->ShadowFaceCount : m->FaceCount, 0);
}

}  // namespace

void Shadow_EdgeAdd(uint16_t a, uint16_t b) {
  Work.Edges.push_back(a);
  Work.Edges.push_back(b);
}

void Shadow_VolumeBuild() {
  const int objects = CharaObject_Count();
  if (static_cast<int>(ShadowVolumes.size()) < objects) ShadowVolumes.resize(static_cast<size_t>(objects));
  for (SHADOW_VOLUME& v : ShadowVolumes) v.Count = 0;
  bool any = false;
  for (int i = 0; i < objects && !any; ++i) any = Budget(i) > 0;
  if (!any) return;

  Work.Positions.clear();
  Work.Index.clear();
  Work.Owner.clear();
  Work.Edges.clear();
  Work.Light.assign(static_cast<size_t>(objects), D3DXVECTOR3(0, 0, 0));
  for (int i = 0; i < objects; ++i) {
    if (Budget(i) <= 0) continue;
    const KZ_Lib::CHARA_OBJECT* o = CharaObject_Get(i);
    const MODEL3_DATA* m = Model3_Get(o->ModelId);
    if (m->ShadowModel == 1)
      ShadowModelCollect(m, i);
    else if (m->DrawMode == 0 || m->DrawMode == 2)
      FacesCollect(m, i);
    else if (m->DrawMode == 3)
      IndexedCollect(m, o->ModelId, i);
  }

  for (int i = 0; i < objects; ++i) {
    CHARA_OBJECT_EXT* ext = CharaObject_ExtGet(i);
    if (Budget(i) <= 0 || !ext) continue;
    ShadowVolumes[i].Vertices.clear();
    D3DXMATRIX inverse;
    KZ.Matrix_Inverse(&inverse, ext->World);
    KZ.Vec3_TransformPoint(&Work.Light[i], SceneLight.Position[0], SceneLight.Position[1], SceneLight.Position[2],
                           inverse);
  }

  for (int c = 0; c + 2 < Corners(); c += 3) {
    const D3DXVECTOR3& lo = Work.Light[Work.Owner[c]];
    const D3DXVECTOR3 &p0 = Work.Positions[c], &p1 = Work.Positions[c + 1], &p2 = Work.Positions[c + 2];
    D3DXVECTOR3 n;
    KZ.Vec3_Cross(&n, p1.x - p0.x, p1.y - p0.y, p1.z - p0.z, p2.x - p1.x, p2.y - p1.y, p2.z - p1.z);
    if (KZ.Vec3_Dot(lo.x, lo.y, lo.z, n.x, n.y, n.z) > 0.0f) continue;
    Shadow_EdgeAdd(Work.Index[c], Work.Index[c + 1]);
    Shadow_EdgeAdd(Work.Index[c + 1], Work.Index[c + 2]);
    Shadow_EdgeAdd(Work.Index[c + 2], Work.Index[c]);
  }

  for (size_t e = 0; e + 1 < Work.Edges.size(); e += 2) {
    const int owner = Work.Owner[Work.Edges[e]];
    const D3DXVECTOR3& lo = Work.Light[owner];
    const D3DXVECTOR3 a = Work.Positions[Work.Edges[e]], b = Work.Positions[Work.Edges[e + 1]];
    const D3DXVECTOR3 a2(a.x - EXTRUDE * lo.x, a.y - EXTRUDE * lo.y, a.z - EXTRUDE * lo.z);
    const D3DXVECTOR3 b2(b.x - EXTRUDE * lo.x, b.y - EXTRUDE * lo.y, b.z - EXTRUDE * lo.z);
    SHADOW_VOLUME& v = ShadowVolumes[owner];
    for (const D3DXVECTOR3& p : {a, b, a2, b, b2, a2}) v.Vertices.push_back(p);
    v.Count += 6;
  }
}
