// Each material's box over the positions its faces name, as a loaded model keeps it.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "models/model3.h"

#if defined(__SSE2__)
#include <xmmintrin.h>
#endif

// The corners of an empty box: every coordinate of a model lies inside them.
constexpr float MATERIAL_BOX_EMPTY_MIN = 99999.0f;
constexpr float MATERIAL_BOX_EMPTY_MAX = -99999.0f;

// The boxes min[i], max[i] of the materials 0 to materials - 1 grown face after face and corner
// after corner: a face of any other material is passed over, and so is a corner naming no entry of
// positions[0, positionCount). Each coordinate is taken as std::min and std::max take it: only when
// it is below (above) the box's, so a NaN never is, and of two equal values (0 and -0) the first
// stays. The box of the material at hand is kept in registers while its faces follow one another
// and stored back when another material's face comes, and by Done (the boxes could alias the
// positions, and would be stored back at every step).
class MATERIAL_BOXES_GROWER {
 public:
  MATERIAL_BOXES_GROWER(const FLOAT3* positions, int positionCount, int materials, FLOAT3* min, FLOAT3* max)
      : positions_(positions),
        np_(static_cast<uint32_t>(std::max(positionCount, 0))),
        nm_(static_cast<uint32_t>(std::max(materials, 0))),
        current_(nm_),
        min_(min),
        max_(max) {}

  // A face of the given material and corner count (at most MODEL3_CORNER_MAX) whose corners are
  // four int32 each (position, normal, colour, uv index) from corners on, in memory order. C, when
  // not 0, is the corner count as a constant of the caller.
  template <int C = 0>
  [[gnu::always_inline]] void Face(int32_t material, int corners, const void* cornerBytes) {
    const uint32_t m = static_cast<uint32_t>(material);
    if (m >= nm_) return;
    if (m != current_) {
      Done();
      current_ = m;
      Fetch();
    }
    const int n = C ? C : corners;
    uint32_t v[KZ_Lib::MODEL3_CORNER_MAX];
    uint64_t top = 0;
    for (int c = 0; c < n; ++c) {
      std::memcpy(&v[c], static_cast<const uint8_t*>(cornerBytes) + 16 * c + 4 * KZ_Lib::CORNER_POSITION, sizeof v[c]);
      top = std::max<uint64_t>(top, v[c]);
    }
    FaceStart();
    // Every corner naming a position with another after it, as in nearly every face: the
    // positions are read without a test per corner.
    if (n > 0 && top + 1 < np_) {
      for (int c = 0; c < n; ++c) TakeInside(v[c]);
    } else {
      for (int c = 0; c < n; ++c)
        if (v[c] < np_) Take(v[c]);
    }
    FaceEnd();
  }

  // The box at hand stored back.
  void Done() {
    if (current_ >= nm_) return;
#if defined(__SSE2__)
    alignas(16) float l[4], h[4];
    _mm_store_ps(l, lo_);
    _mm_store_ps(h, hi_);
#else
    const float *l = lo_, *h = hi_;
#endif
    for (int k = 0; k < 3; ++k) {
      min_[current_][k] = l[k];
      max_[current_][k] = h[k];
    }
  }

 private:
#if defined(__SSE2__)
  // A face's corners are first taken into a box of their own, which then grows the material's:
  // taking the lowest value and the first of equal ones gives the same in any grouping, and the
  // face's box starts from infinities, which no coordinate loses to and which the material's box
  // never takes from it. The steps of one face then wait on each other, not on the faces before.
  // minps(q, lo) takes q where q < lo, as std::min(lo, q) does; the fourth lane is never kept.
  void Fetch() {
    lo_ = _mm_setr_ps(min_[current_][0], min_[current_][1], min_[current_][2], 0.0f);
    hi_ = _mm_setr_ps(max_[current_][0], max_[current_][1], max_[current_][2], 0.0f);
  }
  void FaceStart() {
    faceLo_ = _mm_set1_ps(__builtin_inff());
    faceHi_ = _mm_set1_ps(-__builtin_inff());
  }
  // Position v, which has another after it: its 16 bytes read at once.
  void TakeInside(uint32_t v) { Grow(_mm_loadu_ps(positions_[v].data())); }
  void Take(uint32_t v) {
    if (v + 1 < np_)
      TakeInside(v);
    else
      Grow(_mm_setr_ps(positions_[v][0], positions_[v][1], positions_[v][2], 0.0f));
  }
  void Grow(__m128 q) {
    faceLo_ = _mm_min_ps(q, faceLo_);
    faceHi_ = _mm_max_ps(q, faceHi_);
  }
  void FaceEnd() {
    lo_ = _mm_min_ps(faceLo_, lo_);
    hi_ = _mm_max_ps(faceHi_, hi_);
  }
  __m128 lo_ = _mm_setzero_ps(), hi_ = _mm_setzero_ps(), faceLo_ = _mm_setzero_ps(), faceHi_ = _mm_setzero_ps();
#else
  void Fetch() {
    for (int k = 0; k < 3; ++k) {
      lo_[k] = min_[current_][k];
      hi_[k] = max_[current_][k];
    }
  }
  void FaceStart() {}
  void Take(uint32_t v) {
    for (int k = 0; k < 3; ++k) {
      lo_[k] = std::min(lo_[k], positions_[v][k]);
      hi_[k] = std::max(hi_[k], positions_[v][k]);
    }
  }
  void TakeInside(uint32_t v) { Take(v); }
  void FaceEnd() {}
  float lo_[3] = {}, hi_[3] = {};
#endif
  const FLOAT3* positions_;
  uint32_t np_, nm_, current_;
  FLOAT3 *min_, *max_;
};

// The boxes min[i], max[i] of the materials 0 to materials - 1 grown by the corners of
// faces[0, count), as MATERIAL_BOXES_GROWER grows them.
void Model3_MaterialBoxesGrow(const MODEL3_FACE* faces, size_t count, const FLOAT3* positions, int positionCount,
                              int materials, FLOAT3* min, FLOAT3* max);
