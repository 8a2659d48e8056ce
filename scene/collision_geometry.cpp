// The geometric tests of the collision component: segments against circles and triangles,
// spheres against triangles, triangles against triangles, and the vector helpers.
#include <cmath>

#include "scene/collision.h"

namespace {

D3DXVECTOR3 Scaled(const D3DXVECTOR3& v, float s) { return {v.x * s, v.y * s, v.z * s}; }
float Dot(const D3DXVECTOR3& a, const D3DXVECTOR3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
D3DXVECTOR3 Cross(const D3DXVECTOR3& a, const D3DXVECTOR3& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
// The unit vector, or zero when its squared length is not above 1e-7.
D3DXVECTOR3 UnitOrZero(const D3DXVECTOR3& v) {
  const float sq = Dot(v, v);
  if (sq <= 1e-7f) return {0.0f, 0.0f, 0.0f};
  return Scaled(v, 1.0f / std::sqrt(sq));
}

}  // namespace

float Collision_Length(float x, float y, float z) { return std::sqrt(x * x + y * y + z * z); }

float Collision_LengthSq(float x, float y, float z) { return x * x + y * y + z * z; }

// Unlike UnitOrZero, which tests the squared length, this tests the length itself against 1e-7. A
// vector of length 1e-4 (squared 1e-8) is normalised here but comes out as zero from UnitOrZero.
D3DXVECTOR3 Collision_Normalize(float x, float y, float z) {
  const float length = Collision_Length(x, y, z);
  if (length < 1e-7f) return {0.0f, 0.0f, 0.0f};
  return {x / length, y / length, z / length};
}

D3DXVECTOR3 Collision_NormalizeRaw(float x, float y, float z) {
  const float length = Collision_Length(x, y, z);
  return {x / length, y / length, z / length};
}

// The distance is compared, not its square, so a negative radius contains no point.
bool Collision_PointInCircle(float x, float y, float cx, float cy, float r) {
  const float d = Collision_Length(x - cx, y - cy, 0.0f);
  return r >= d;
}

bool Collision_SegmentCircle(float ax, float ay, float bx, float by, float cx, float cy, float r, D3DXVECTOR3* out) {
  const float dx = bx - ax, dy = by - ay, ex = cx - ax, ey = cy - ay;
  // With e the offset from the start to the centre, the point a + t·d lies on the circle when h·t²
  // + k·t + (e·e − r²) = 0. k and h are the linear and leading coefficients of that quadratic.
  const float k = -2.0f * (ex * dx + ey * dy);
  const float h = dx * dx + dy * dy;
  float t;
  if (h == 0.0f) {
    // A point: inside or not.
    if (ex * ex + ey * ey > r * r) return false;
    t = 0.0f;
  } else {
    // Example: a (0,0), b (4,0), centre (2,0), r 1 gives k −16, h 16 and disc 256 − 3·4·16 = 64.
    // Then root is 8, t1 = 0.75, t2 = 0.25, and out is (1,0).
    const float disc = k * k - (ex * ex + ey * ey - r * r) * 4.0f * h;
    if (disc < 0.0f) return false;
    // A zero discriminant is a tangent: the single root must still lie within the segment.
    if (disc == 0.0f) {
      t = k / (-2.0f * h);
      if (t < 0.0f || t > 1.0f) return false;
    } else {
      const float root = std::sqrt(disc);
      const float t1 = (root - k) / (2.0f * h);
      const float t2 = (-k - root) / (2.0f * h);  // t2 < t1: the crossing nearer the start
      // When the start lies inside the circle, t2 is negative and the exit crossing t1 is taken.
      if (t2 >= 0.0f && t2 <= 1.0f)
        t = t2;
      else if (t1 >= 0.0f && t1 <= 1.0f)
        t = t1;
      else
        return false;
    }
  }
  if (out) *out = {ax + t * dx, ay + t * dy, 0.0f};
  return true;
}

bool Collision_SegmentTriangle(const D3DXVECTOR3& p0, const D3DXVECTOR3& p1, const D3DXVECTOR3& k0,
                               const D3DXVECTOR3& k1, const D3DXVECTOR3& k2, D3DXVECTOR3* out) {
  // The plane's unit normal is c / length; every test below is scaled by the length instead of
  // dividing it out.
  const D3DXVECTOR3 c = Cross(k1 - k0, k2 - k1);
  const float length = std::sqrt(Dot(c, c));
  if (length < 1e-7f) return false;
  const D3DXVECTOR3 dir = p1 - p0;
  // q is zero only when the segment runs along the plane; the near-parallel branch avoids dividing
  // by a tiny q.
  const float q = Dot(c, dir);
  const float w = Dot(c, p0) - Dot(c, k0);
  // Near parallel to the plane, the signed distance itself is the parameter.
  const float t = std::fabs(q) >= 1e-4f * length ? -w / q : -w / length;
  if (t < 0.0f || t > 1.0f) return false;
  const D3DXVECTOR3 p = p0 + Scaled(dir, t);
  // The tolerance is scaled like c, so a point exactly on an edge (e zero) still passes.
  const float limit = -1e-4f * length;
  const D3DXVECTOR3 k[3] = {k0, k1, k2};
  for (int i = 0; i < 3; ++i) {
    const D3DXVECTOR3 e = Cross(k[(i + 1) % 3] - k[i], p - k[i]);
    // This is tested axis by axis rather than with a dot product. The point is refused as soon as
    // any one component of e points against the same component of c by more than the tolerance.
    if (c.x * e.x < limit || c.y * e.y < limit || c.z * e.z < limit) return false;
  }
  if (out) *out = p;
  return true;
}

int Collision_SphereTriangleKind(const D3DXVECTOR3& s, float radius, const D3DXVECTOR3& k0, const D3DXVECTOR3& k1,
                                 const D3DXVECTOR3& k2, D3DXVECTOR3* contact) {
  const D3DXVECTOR3 n = UnitOrZero(Cross(k1 - k0, k2 - k0));
  const float w = Dot(n, s) - Dot(n, k0);
  // For a degenerate triangle n is zero, so w is zero and this test never refuses it.
  if (std::fabs(w) > radius) return 0;
  const D3DXVECTOR3 k[3] = {k0, k1, k2};
  D3DXVECTOR3 dir[3];
  float length[3];
  // A degenerate triangle has no face; its edges and corners still touch.
  bool inside = n.x != 0.0f || n.y != 0.0f || n.z != 0.0f;
  for (int i = 0; i < 3; ++i) {
    const D3DXVECTOR3 edge = k[(i + 1) % 3] - k[i];
    length[i] = std::sqrt(Dot(edge, edge));
    dir[i] = UnitOrZero(edge);
    // The sphere's centre projects inside only when every unit edge crossed with the offset to the
    // centre points along n. This needs k0, k1, k2 to wind counter-clockwise about n.
    if (Dot(Cross(dir[i], s - k[i]), n) < 0.0f) inside = false;
  }
  D3DXVECTOR3 point;
  int kind = 0;
  if (inside) {
    point = s - Scaled(n, w);
    kind = 1;
  }
  // Edges are tried only when the face failed, and the first edge in order 0, 1, 2 within the
  // radius wins. Example: triangle (0,0,0), (1,0,0), (0,1,0) with centre (−0.5, 0.4, 0.2) and
  // radius 0.6 fails the face. Edges 0 and 1 miss, and edge 2 gives t 0.6, contact (0, 0.4, 0) and
  // squared distance 0.29 ≤ 0.36.
  for (int i = 0; i < 3 && kind == 0; ++i) {
    const float t = Dot(dir[i], s - k[i]);
    // Outside 0..length the nearest point of the edge is a corner, which is left to the corner
    // pass.
    if (t < 0.0f || t > length[i]) continue;
    const D3DXVECTOR3 onEdge = k[i] + Scaled(dir[i], t);
    const D3DXVECTOR3 off = s - onEdge;
    if (Dot(off, off) <= radius * radius) {
      point = onEdge;
      kind = 2;
    }
  }
  for (int i = 0; i < 3 && kind == 0; ++i) {
    const D3DXVECTOR3 off = s - k[i];
    if (Dot(off, off) <= radius * radius) {
      point = k[i];
      kind = 3;
    }
  }
  if (kind && contact) *contact = point;
  return kind;
}

bool Collision_SphereTriangle(const D3DXVECTOR3& centre, float radius, const D3DXVECTOR3& k0, const D3DXVECTOR3& k1,
                              const D3DXVECTOR3& k2, D3DXVECTOR3* contact) {
  return Collision_SphereTriangleKind(centre, radius, k0, k1, k2, contact) != 0;
}

bool Collision_PointInTriangle(const D3DXVECTOR3& p, const D3DXVECTOR3& k0, const D3DXVECTOR3& k1,
                               const D3DXVECTOR3& k2) {
  const D3DXVECTOR3 o[3] = {k0 - p, k1 - p, k2 - p};
  D3DXVECTOR3 sum = Cross(o[0], o[1]);
  for (int i = 1; i < 3; ++i) {
    const D3DXVECTOR3 c = Cross(o[i], o[(i + 1) % 3]);
    // A point on an edge gives a zero cross product, which never compares below zero, so points on
    // the border count as inside.
    if (Dot(c, sum) < 0.0f) return false;
    sum = sum + c;
  }
  return true;
}

int Collision_TriangleTriangle(const D3DXVECTOR3 a[3], const D3DXVECTOR3 b[3]) {
  const D3DXVECTOR3 n = Cross(a[1] - a[0], a[2] - a[0]);
  for (int i = 0; i < 3; ++i) {
    const D3DXVECTOR3& from = b[i];
    const D3DXVECTOR3 edge = b[(i + 1) % 3] - from;
    const float det = Dot(n, edge);
    // Edges parallel to a's plane are skipped, so two coplanar triangles never report a crossing.
    if (std::fabs(det) <= 1e-7f) continue;
    // t is where the line through the edge meets a's plane, as a fraction of the edge.
    const float t = Dot(n, a[0] - from) / det;
    if (t < 0.0f || t > 1.0f) continue;
    if (Collision_PointInTriangle(from + Scaled(edge, t), a[0], a[1], a[2])) return 1;
  }
  return 0;
}
