// The collision step: every colliding object is pushed out of the others, the scene's boxes and
// cylinders and the placed models with a collision shape, falls onto the ground's polygons, moves
// by its velocity and stays inside the scene bounds. Allocates nothing.
#include "scene/collision.h"

#include <algorithm>
#include <cmath>

#include "models/chara_object.h"
#include "models/model3.h"
#include "scene/kzc.h"

namespace {

using KZ_Lib::CHARA_OBJECT;

constexpr float kPairPush = 0.1f;
constexpr float kCylinderPush = 0.5f;
constexpr float kPlacedMargin = 5.0f;
constexpr float kGroundWindow = 50.0f;  // in x and in z, from a face's first corner
constexpr float kProbeAbove = 10.0f;
constexpr float kProbeBelow = 0.1f;
constexpr float kContactOffset = 0.1f;
constexpr float kGravity = 0.1f;
constexpr float kGroundTopSeed = -99999.9f;
constexpr float kGroundTopLift = 5.0f;
constexpr float kDegToRad = 6.2831855f / 360.0f;

// The model of an id once its loader has finished with it, else null.
const MODEL3_DATA* LoadedModel(int id) {
  const MODEL3_DATA* m = Model3_Get(id);
  return m && m->Loaded.load(std::memory_order_acquire) ? m : nullptr;
}

int Clamped(int32_t count, size_t size) {
  return static_cast<int>(std::min<int64_t>(std::max<int32_t>(count, 0), static_cast<int64_t>(size)));
}

struct PARTICIPANT {
  int Id;
  CHARA_OBJECT* Object;
  float Radius;
};

// Pushes (px, pz) out of a box of half-extents ex across and ez along, turned by theta degrees
// about the vertical axis, through the nearer of its sides: along the axis of least penetration,
// so a long thin wall pushes across itself, never along to its end. The test is made in the box's
// frame about a point a third of a unit off its centre, in the direction atan2(px - bx / 4,
// pz + bz / 4) gives.
void BoxPush(float* px, float* pz, float bx, float bz, float theta, float ex, float ez) {
  // The test point lies within a third of a unit of the position: farther from the centre than
  // the box's half-diagonal and that, it cannot be inside (this skips the trigonometry).
  const float cx = *px - bx, cz = *pz - bz;
  const float reach = std::sqrt(ex * ex + ez * ez) + 0.34f;
  if (cx * cx + cz * cz > reach * reach) return;
  const float a = std::atan2(*px - bx / 4.0f, *pz + bz / 4.0f);
  const float ox = -std::sin(a) / 3.0f, oz = -std::cos(a) / 3.0f;
  const float dx = *px - bx + ox, dz = *pz - bz + oz;
  const float r = theta * kDegToRad;
  const float c = std::cos(-r), s = std::sin(-r);
  float lx = dx * c + dz * s, lz = dz * c - dx * s;
  if (!(-ex < lx && lx < ex && -ez < lz && lz < ez)) return;
  if (ex - std::fabs(lx) < ez - std::fabs(lz))
    lx = lx < 0.0f ? -ex : ex;
  else
    lz = lz < 0.0f ? -ez : ez;
  const float c2 = std::cos(r), s2 = std::sin(r);
  *px = lx * c2 + lz * s2 + bx - ox;
  *pz = lz * c2 - lx * s2 + bz - oz;
}

// Pushes (px, pz) part of the way out of a circle of the given reach around (cx, cz). A position
// exactly at the centre has no direction and stays.
void CylinderPush(float* px, float* pz, float cx, float cz, float reach) {
  const float dx = *px - cx, dz = *pz - cz;
  const float dy = dx == 0.0f && dz == 0.0f ? 0.01f : 0.0f;
  const float d = Collision_Length(dx, dy, dz);
  if (!(reach > d)) return;
  const D3DXVECTOR3 n = Collision_Normalize(dx, dy, dz);
  const float push = (reach - d) * kCylinderPush;
  *px += n.x * push;
  *pz += n.z * push;
}

void PlacedModelsPush(const KZC_SCENE& s, float* px, float* pz) {
  const int models = Clamped(s.ModelCount, s.Models.size());
  const int placements = Clamped(s.PlacementCount, s.Placements.size());
  for (int i = 0; i < placements; ++i) {
    const KZC_OBJECT& p = s.Placements[i];
    if (p.ModelIndex < 0 || p.ModelIndex >= models) continue;
    const KZC_MODEL& m = s.Models[p.ModelIndex];
    if (m.CollisionKind == KZ_Lib::KZC_COLLISION_CYLINDER) {
      CylinderPush(px, pz, p.Position[0], p.Position[2], p.Scale[0] * m.Size[0] + kPlacedMargin);
    } else if (m.CollisionKind == KZ_Lib::KZC_COLLISION_BOX) {
      BoxPush(px, pz, p.Position[0], p.Position[2], p.Rotation[0] + m.CollisionParam[0],
              p.Scale[0] * m.Size[0] + kPlacedMargin, p.Scale[2] * m.Size[2] + kPlacedMargin);
    }
  }
}

// The face's first corner normal; the stored face normal when the corner names none.
D3DXVECTOR3 FaceNormal(const MODEL3_DATA& m, const MODEL3_FACE& face) {
  const int32_t i = face.Corner[0][KZ_Lib::CORNER_NORMAL];
  if (i >= 0 && i < Clamped(m.NormalCount, m.Normals.size()))
    return {m.Normals[i][0], m.Normals[i][1], m.Normals[i][2]};
  return {face.Normal[0], face.Normal[1], face.Normal[2]};
}

// Lands the working position (px, py, pz) on the first ground face whose fan the probe crosses,
// or moves it off a wall. True when a face was hit. Faces whose corners name no position are
// passed over.
bool GroundStep(KZC_SCENE& s, const MODEL3_DATA& ground, int id, CHARA_OBJECT* o, float* px, float* py, float* pz) {
  const int positions = Clamped(ground.PositionCount, ground.Positions.size());
  const int faces = Clamped(ground.FaceCount, ground.Faces.size());
  const FLOAT3* at = ground.Positions.data();
  auto corner = [&](const MODEL3_FACE& face, int c) {
    const FLOAT3& p = at[face.Corner[c][KZ_Lib::CORNER_POSITION]];
    return D3DXVECTOR3(p[0], p[1], p[2]);
  };
  const float ox = o->Position[0], oz = o->Position[2];
  D3DXVECTOR3 from, to;
  auto probe = [&] {
    from = D3DXVECTOR3(*px, *py + kProbeAbove, *pz);
    to = D3DXVECTOR3(*px + o->Velocity[0], *py + o->Velocity[1] - kProbeBelow, *pz + o->Velocity[2]);
  };
  probe();
  float top = s.GroundTop;
  bool hit = false;
  for (int f = 0; f < faces && !hit; ++f) {
    const MODEL3_FACE& face = ground.Faces[f];
    const int32_t i0 = face.Corner[0][KZ_Lib::CORNER_POSITION];
    if (i0 < 0 || i0 >= positions) continue;
    if (!(std::fabs(at[i0][0] - ox) < kGroundWindow && std::fabs(at[i0][2] - oz) < kGroundWindow)) continue;
    const int corners = std::min<int>(face.CornerCount, KZ_Lib::MODEL3_CORNER_MAX);
    bool usable = corners >= 3;
    for (int c = 1; c < corners; ++c) {
      const int32_t i = face.Corner[c][KZ_Lib::CORNER_POSITION];
      usable = usable && i >= 0 && i < positions;
    }
    if (!usable) continue;
    const D3DXVECTOR3 k0 = corner(face, 0);
    D3DXVECTOR3 n;
    bool wall = false;
    for (int k = 0; k + 2 < corners; ++k) {
      const D3DXVECTOR3 k1 = corner(face, k + 1), k2 = corner(face, k + 2);
      top = std::max({top, k0.y, k1.y, k2.y});
      D3DXVECTOR3 contact;
      if (!Collision_SegmentTriangle(from, to, k0, k1, k2, &contact)) continue;
      if (!hit) {
        n = FaceNormal(ground, face);
        wall = n.x * n.x + n.z * n.z > n.y * n.y;
        hit = true;
      }
      if (wall) {
        o->WallPolygon = f;
      } else {
        o->FloorPolygon = f;
        *py = contact.y + kContactOffset * n.y;
      }
      if (wall || o->FloorSlide) {
        *px = contact.x + kContactOffset * n.x;
        *pz = contact.z + kContactOffset * n.z;
      }
      if (id < KZ_Lib::KZC_GROUND_FACE_MAX) s.GroundFace[id] = f;
      probe();  // the face's remaining triangles are tested from the new position
    }
  }
  s.GroundTop = top;
  return hit;
}

}  // namespace

void Collision_Update() {
  KZC_SCENE* s = Scene;
  if (!s || !s->Loaded) return;

  PARTICIPANT list[KZ_Lib::CHARA_OBJECT_MAX];
  int n = 0;
  const int count = std::min(CharaObject_Count(), KZ_Lib::CHARA_OBJECT_MAX);
  for (int id = 0; id < count; ++id) {
    CHARA_OBJECT* o = CharaObject_Get(id);
    if (!o || !o->InUse || !o->Collision) continue;
    const MODEL3_DATA* m = LoadedModel(o->ModelId);
    if (m) list[n++] = {id, o, m->CollisionRadius};
  }
  const MODEL3_DATA* ground = LoadedModel(s->GroundModelId);

  for (int i = 0; i < n; ++i) {
    CHARA_OBJECT* o = list[i].Object;
    const float r = list[i].Radius;
    float px = o->Position[0], py = o->Position[1], pz = o->Position[2];

    for (int j = 0; j < n; ++j) {
      if (j == i) continue;
      CHARA_OBJECT* other = list[j].Object;
      const float dx = px - other->Position[0], dz = pz - other->Position[2];
      const float d = Collision_Length(dx, 0.0f, dz);
      if (!(r + list[j].Radius > d)) continue;
      const D3DXVECTOR3 dir = Collision_Normalize(dx, 0.0f, dz);
      const float push = (r + list[j].Radius - d) * kPairPush;
      o->Velocity[0] += dir.x * push;
      o->Velocity[2] += dir.z * push;
      other->Velocity[0] -= dir.x * push;
      other->Velocity[2] -= dir.z * push;
      other->Touched = 1;
    }

    for (const KZC_BOX& b : s->Boxes)
      if (b.Kind == 1) BoxPush(&px, &pz, b.X, b.Z, b.Angle, b.HalfSize + r, b.HalfSize + r);
    for (const KZC_CYLINDER& c : s->Cylinders)
      if (c.Kind == 1) CylinderPush(&px, &pz, c.X, c.Z, c.Radius + r);
    PlacedModelsPush(*s, &px, &pz);

    o->FloorPolygon = o->WallPolygon = -1;
    s->GroundTop = kGroundTopSeed;
    const bool hit = ground && GroundStep(*s, *ground, list[i].Id, o, &px, &py, &pz);

    o->Velocity[1] -= kGravity;
    if (hit) {
      if (o->WallPolygon != -1) o->Velocity[0] = o->Velocity[2] = 0.0f;
      if (o->FloorPolygon != -1) o->Velocity[1] = 0.0f;
    }

    float x = px + o->Velocity[0], y = py + o->Velocity[1], z = pz + o->Velocity[2];
    if (s->BoundsMin[1] >= y) {
      y = s->BoundsMin[1];
      o->Velocity[1] = 0.0f;
    }
    x = std::min(s->BoundsMax[0] - r, std::max(s->BoundsMin[0] + r, x));
    z = std::min(s->BoundsMax[2] - r, std::max(s->BoundsMin[2] + r, z));
    o->Position[0] = x;
    o->Position[1] = y;
    o->Position[2] = z;
  }
  if (s->BoundsMin[1] > s->GroundTop) s->GroundTop = s->BoundsMin[1] + kGroundTopLift;
}
