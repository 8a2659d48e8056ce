// Cuts a simple polygon (convex or concave, planar or nearly so) into triangles.
#include "models/lwo_triangulate.h"

#include <algorithm>
#include <cmath>

namespace {

// Ear clipping takes time of the cube of the corner count; larger polygons are cut as a fan.
constexpr size_t kEarClipMax = 256;

struct P2 {
  double x, y;
};

double Cross(const P2& a, const P2& b, const P2& c) { return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x); }

// True when p lies inside or on the triangle a, b, c of positive orientation.
bool Inside(const P2& a, const P2& b, const P2& c, const P2& p) {
  return Cross(a, b, p) >= 0.0 && Cross(b, c, p) >= 0.0 && Cross(c, a, p) >= 0.0;
}

}  // namespace

void Lwo_Triangulate(const std::vector<FLOAT3>& corners, std::vector<std::array<int32_t, 3>>* triangles,
                     uint64_t* budget) {
  triangles->clear();
  const size_t n = corners.size();
  if (n < 3) return;
  if (n > kEarClipMax || *budget == 0) {
    for (size_t k = 1; k + 1 < n; ++k) triangles->push_back({0, static_cast<int32_t>(k), static_cast<int32_t>(k + 1)});
    return;
  }
  // Newell normal; the polygon is projected on the plane of its largest component.
  double normal[3] = {};
  for (size_t i = 0; i < n; ++i) {
    const FLOAT3& a = corners[i];
    const FLOAT3& b = corners[(i + 1) % n];
    normal[0] += (static_cast<double>(a[1]) - b[1]) * (static_cast<double>(a[2]) + b[2]);
    normal[1] += (static_cast<double>(a[2]) - b[2]) * (static_cast<double>(a[0]) + b[0]);
    normal[2] += (static_cast<double>(a[0]) - b[0]) * (static_cast<double>(a[1]) + b[1]);
  }
  int axis = 2;
  if (std::fabs(normal[0]) > std::fabs(normal[1]) && std::fabs(normal[0]) > std::fabs(normal[2]))
    axis = 0;
  else if (std::fabs(normal[1]) > std::fabs(normal[2]))
    axis = 1;
  const int u = (axis + 1) % 3, v = (axis + 2) % 3;
  // Projected so that the polygon runs counter-clockwise.
  const double sign = normal[axis] < 0.0 ? -1.0 : 1.0;
  std::vector<P2> p(n);
  for (size_t i = 0; i < n; ++i) p[i] = P2{corners[i][u], sign * corners[i][v]};

  std::vector<int32_t> ring(n);
  for (size_t i = 0; i < n; ++i) ring[i] = static_cast<int32_t>(i);
  size_t guard = 0;
  size_t i = 0;
  while (ring.size() > 3) {
    const size_t m = ring.size();
    const int32_t a = ring[(i + m - 1) % m], b = ring[i % m], c = ring[(i + 1) % m];
    bool ear = Cross(p[a], p[b], p[c]) > 0.0;
    *budget -= std::min<uint64_t>(*budget, m);
    for (size_t k = 0; ear && k < m; ++k) {
      const int32_t q = ring[k];
      if (q == a || q == b || q == c) continue;
      if (Inside(p[a], p[b], p[c], p[q])) ear = false;
    }
    if (ear) {
      triangles->push_back({a, b, c});
      ring.erase(ring.begin() + static_cast<std::ptrdiff_t>(i % m));
      guard = 0;
      if (i >= ring.size()) i = 0;
      continue;
    }
    i = (i + 1) % m;
    if (++guard > m || *budget == 0) {  // no ear, or no more work allowed: cut the rest as a fan
      for (size_t k = 1; k + 1 < ring.size(); ++k) triangles->push_back({ring[0], ring[k], ring[k + 1]});
      return;
    }
  }
  triangles->push_back({ring[0], ring[1], ring[2]});
}
