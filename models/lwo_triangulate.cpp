// Cuts a simple polygon (convex or concave, planar or nearly so) into triangles.
#include "models/lwo_triangulate.h"

#include <algorithm>
#include <cmath>

namespace {

struct P2 {
  double x, y;
};

double Cross(const P2& a, const P2& b, const P2& c) { return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x); }

// True when p lies inside or on the triangle a, b, c of positive orientation.
bool Inside(const P2& a, const P2& b, const P2& c, const P2& p) {
  return Cross(a, b, p) >= 0.0 && Cross(b, c, p) >= 0.0 && Cross(c, a, p) >= 0.0;
}

bool Same(const P2& a, const P2& b) { return a.x == b.x && a.y == b.y; }

double Length2(const P2& a, const P2& b) { return (b.x - a.x) * (b.x - a.x) + (b.y - a.y) * (b.y - a.y); }

// Ear clipping over the polygon's corners kept as a ring. What each corner is (an ear, a corner
// of no area, neither) is kept per corner and looked at again only for the two neighbours of a
// cut corner, so a polygon costs about n² corner tests rather than n³.
class EAR_CLIPPER {
 public:
  EAR_CLIPPER(const std::vector<P2>& p, std::vector<std::array<int32_t, 3>>* triangles, uint64_t* budget)
      : p_(p), triangles_(triangles), budget_(budget), n_(p.size()), prev_(n_), next_(n_), kind_(n_) {
    for (size_t i = 0; i < n_; ++i) {
      prev_[i] = static_cast<int32_t>((i + n_ - 1) % n_);
      next_[i] = static_cast<int32_t>((i + 1) % n_);
    }
  }

  // False when the budget ran out before the polygon was cut whole.
  bool Run() {
    for (size_t i = 0; i < n_; ++i) kind_[i] = KindOf(static_cast<int32_t>(i));
    int32_t at = 0;
    while (left_ > 3) {
      if (*budget_ == 0) return Fan(at), false;
      int32_t b = Find(at);
      if (b < 0) {
        // Every corner looked at afresh: a cut can free a corner other than its neighbours when
        // the polygon touches itself.
        Spend(static_cast<uint64_t>(left_));
        for (int32_t v = at, k = 0; k < left_; ++k, v = next_[v]) kind_[v] = KindOf(v);
        if (*budget_ == 0) return Fan(at), false;
        b = Find(at);
        if (b < 0) return Fan(at), true;  // no ear: not a simple polygon
      }
      const int32_t a = prev_[b], c = next_[b];
      triangles_->push_back({a, b, c});
      next_[a] = c;
      prev_[c] = a;
      --left_;
      kind_[a] = KindOf(a);
      kind_[c] = KindOf(c);
      at = c;
    }
    triangles_->push_back({prev_[at], at, next_[at]});
    return true;
  }

 private:
  enum KIND : uint8_t { KIND_NONE, KIND_EAR, KIND_FLAT };

  // A corner of no area (a repeated point, a straight run, a spike) goes first: cutting it away
  // leaves what the polygon covers as it was, and where the polygon touches itself it is what is
  // left of a part already cut. Otherwise an ear: a convex corner with no other corner inside
  // its triangle or on its edges. A corner at the same point as one of the triangle's (a polygon
  // with a hole joined to its outline by a bridge passes each end of the bridge twice) does not
  // count: the polygon only touches itself there.
  // Once the budget is spent a corner is no ear, without looking.
  KIND KindOf(int32_t b) {
    const int32_t a = prev_[b], c = next_[b];
    const P2 &pa = p_[a], &pb = p_[b], &pc = p_[c];
    const double cross = Cross(pa, pb, pc);
    if (std::fabs(cross) <= 1e-12 * std::max(Length2(pa, pb), Length2(pb, pc))) return KIND_FLAT;
    if (cross < 0.0 || !Spend(static_cast<uint64_t>(left_))) return KIND_NONE;
    for (int32_t q = next_[c]; q != a; q = next_[q]) {
      const P2& pq = p_[q];
      if (Same(pq, pa) || Same(pq, pb) || Same(pq, pc)) continue;
      if (Inside(pa, pb, pc, pq)) return KIND_NONE;
    }
    return KIND_EAR;
  }
  // Takes n corner tests from the budget; false (the budget emptied) when it holds fewer.
  bool Spend(uint64_t n) {
    if (*budget_ < n) {
      *budget_ = 0;
      return false;
    }
    *budget_ -= n;
    return true;
  }
  // From corner at on, the first corner of no area, else the first ear, else -1. Each corner
  // passed costs a test: a polygon of many corners of no kind is bounded by the budget too.
  int32_t Find(int32_t at) {
    int32_t ear = -1, flat = -1, k = 0;
    for (int32_t v = at; k < left_ && flat < 0; ++k, v = next_[v]) {
      if (kind_[v] == KIND_FLAT) flat = v;
      if (kind_[v] == KIND_EAR && ear < 0) ear = v;
    }
    Spend(static_cast<uint64_t>(k));
    return flat >= 0 ? flat : ear;
  }
  // The corners left, cut as a fan from at.
  void Fan(int32_t at) {
    for (int32_t v = next_[at]; next_[v] != at; v = next_[v]) triangles_->push_back({at, v, next_[v]});
  }

  const std::vector<P2>& p_;
  std::vector<std::array<int32_t, 3>>* triangles_;
  uint64_t* budget_;
  size_t n_;
  std::vector<int32_t> prev_, next_;
  std::vector<KIND> kind_;
  int32_t left_ = static_cast<int32_t>(n_);
};

}  // namespace

bool Lwo_Triangulate(const std::vector<FLOAT3>& corners, std::vector<std::array<int32_t, 3>>* triangles,
                     uint64_t* budget) {
  triangles->clear();
  const size_t n = corners.size();
  if (n < 3) return true;
  if (*budget == 0) {
    for (size_t k = 1; k + 1 < n; ++k) triangles->push_back({0, static_cast<int32_t>(k), static_cast<int32_t>(k + 1)});
    return false;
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
  return EAR_CLIPPER(p, triangles, budget).Run();
}
