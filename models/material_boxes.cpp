#include "models/material_boxes.h"

#include <algorithm>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

#if defined(__SSE2__)
// A face's corners are first taken into a box of their own, which then grows the box: taking the
// lowest value and the first of equal ones is the same in any grouping, and the face's box starts
// from infinities, which no coordinate loses to and the box (inside +-99999) never takes. The
// steps of one face then wait on each other, not on the faces before.
struct GROWING_BOX {
  __m128 Lo = _mm_setzero_ps(), Hi = _mm_setzero_ps(), FaceLo = _mm_setzero_ps(), FaceHi = _mm_setzero_ps();
  void Set(const FLOAT3& lo, const FLOAT3& hi) {
    Lo = _mm_setr_ps(lo[0], lo[1], lo[2], 0.0f);
    Hi = _mm_setr_ps(hi[0], hi[1], hi[2], 0.0f);
  }
  void Get(FLOAT3* lo, FLOAT3* hi) const {
    alignas(16) float l[4], h[4];
    _mm_store_ps(l, Lo);
    _mm_store_ps(h, Hi);
    for (int k = 0; k < 3; ++k) {
      (*lo)[k] = l[k];
      (*hi)[k] = h[k];
    }
  }
  void FaceStart() {
    FaceLo = _mm_set1_ps(__builtin_inff());
    FaceHi = _mm_set1_ps(-__builtin_inff());
  }
  // Position v of np: its 16 bytes read at once when another position follows it (the fourth
  // lane is never kept). minps(q, lo) takes q where q < lo, as std::min(lo, q) does.
  void Take(const FLOAT3* positions, uint32_t v, uint32_t np) {
    const __m128 q = v + 1 < np ? _mm_loadu_ps(positions[v].data())
                                : _mm_setr_ps(positions[v][0], positions[v][1], positions[v][2], 0.0f);
    FaceLo = _mm_min_ps(q, FaceLo);
    FaceHi = _mm_max_ps(q, FaceHi);
  }
  void FaceEnd() {
    Lo = _mm_min_ps(FaceLo, Lo);
    Hi = _mm_max_ps(FaceHi, Hi);
  }
};
#else
struct GROWING_BOX {
  float Lo[3] = {}, Hi[3] = {};
  void Set(const FLOAT3& lo, const FLOAT3& hi) {
    for (int k = 0; k < 3; ++k) {
      Lo[k] = lo[k];
      Hi[k] = hi[k];
    }
  }
  void Get(FLOAT3* lo, FLOAT3* hi) const {
    for (int k = 0; k < 3; ++k) {
      (*lo)[k] = Lo[k];
      (*hi)[k] = Hi[k];
    }
  }
  void FaceStart() {}
  void Take(const FLOAT3* positions, uint32_t v, uint32_t) {
    for (int k = 0; k < 3; ++k) {
      Lo[k] = std::min(Lo[k], positions[v][k]);
      Hi[k] = std::max(Hi[k], positions[v][k]);
    }
  }
  void FaceEnd() {}
};
#endif

}  // namespace

void Model3_MaterialBoxesGrow(const MODEL3_FACE* faces, size_t count, const FLOAT3* positions, int positionCount,
                              int materials, FLOAT3* min, FLOAT3* max) {
  const uint32_t np = static_cast<uint32_t>(std::max(positionCount, 0));
  const uint32_t nm = static_cast<uint32_t>(std::max(materials, 0));
  // The box of the material at hand is kept here while its faces follow one another (the boxes
  // could alias the positions, and would be stored back at every step).
  GROWING_BOX box;
  uint32_t current = nm;
  for (size_t f = 0; f < count; ++f) {
    const MODEL3_FACE& face = faces[f];
    const uint32_t material = static_cast<uint32_t>(face.Material);
    if (material >= nm) continue;
    if (material != current) {
      if (current < nm) box.Get(&min[current], &max[current]);
      current = material;
      box.Set(min[current], max[current]);
    }
    box.FaceStart();
    const int corners = std::min<int>(face.CornerCount, KZ_Lib::MODEL3_CORNER_MAX);
    for (int c = 0; c < corners; ++c) {
      const uint32_t v = static_cast<uint32_t>(face.Corner[c][KZ_Lib::CORNER_POSITION]);
      if (v < np) box.Take(positions, v, np);
    }
    box.FaceEnd();
  }
  if (current < nm) box.Get(&min[current], &max[current]);
}
