// The KZP reader's face copy: the records of the new layout copied straight out of the file's bytes,
// their indices checked against the lists' limits and the materials' boxes grown, face by face.
#include "models/kzp_faces.h"

#include <algorithm>
#include <cstring>
#include <type_traits>

#include "models/material_boxes.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

using KZ_Lib::MODEL3_CORNER_MAX;

// The length of a face record of the new layout: the corner count, that many corners of four
// int32, the material.
constexpr size_t FaceRecordBytes(size_t corners) { return 1 + sizeof(int32_t) * 4 * corners + sizeof(int32_t); }

// The stored fields of a face record of the new layout at p (the corner count, that many corners
// of four int32, the material) into a blank face, straight where it is kept.
[[gnu::always_inline]] inline void BlankFaceFill(MODEL3_FACE* face, const uint8_t* p) {
  const uint8_t corners = p[0];
  face->CornerCount = corners;
  // Three and four corners, nearly every face, as blocks of a known size.
  if (corners == 3) {
    std::memcpy(face->Corner, p + 1, 48);
    std::memcpy(&face->Material, p + 49, sizeof face->Material);
  } else if (corners == 4) {
    std::memcpy(face->Corner, p + 1, 64);
    std::memcpy(&face->Material, p + 65, sizeof face->Material);
  } else {
    std::memcpy(face->Corner, p + 1, 16 * static_cast<size_t>(corners));
    std::memcpy(&face->Material, p + 1 + 16 * static_cast<size_t>(corners), sizeof face->Material);
  }
}

// The face of a record as a whole: the unused corners and the normal cleared, as a face built
// afresh has them.
MODEL3_FACE FaceDecode(const uint8_t* p) {
  MODEL3_FACE face;
  BlankFaceFill(&face, p);
  return face;
}

// Whether any index of the corners looked at (four int32 each) reached its slot's limit, the
// indices taken as unsigned.
#if defined(__SSE2__)
class CORNER_LIMITS {
 public:
  explicit CORNER_LIMITS(const uint32_t (&limits)[4])
      : limits_(Biased(_mm_loadu_si128(reinterpret_cast<const __m128i*>(limits)))) {}
  // The C corners at p.
  template <int C>
  [[gnu::always_inline]] void Look(const uint8_t* p) {
    for (int c = 0; c < C; ++c)
      below_ = _mm_and_si128(
          below_, _mm_cmplt_epi32(Biased(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * c))), limits_));
  }
  bool Over() const { return _mm_movemask_epi8(below_) != 0xFFFF; }

 private:
  // Unsigned order through the signed comparison: the sign bit flipped.
  static __m128i Biased(__m128i v) { return _mm_xor_si128(v, _mm_set1_epi32(INT32_MIN)); }
  __m128i limits_;
  __m128i below_ = _mm_set1_epi32(-1);
};
#else
class CORNER_LIMITS {
 public:
  explicit CORNER_LIMITS(const uint32_t (&limits)[4]) : limits_(limits) {}
  template <int C>
  void Look(const uint8_t* p) {
    uint32_t index[4 * C];
    std::memcpy(index, p, sizeof index);
    for (int c = 0; c < C; ++c)
      for (int k = 0; k < 4; ++k) over_ |= index[4 * c + k] >= limits_[k] ? 1u : 0u;
  }
  bool Over() const { return over_ != 0; }

 private:
  const uint32_t (&limits_)[4];
  uint32_t over_ = 0;
};
#endif

// KZP_FacesCopy, the boxes grown when Bounds.
template <bool Bounds>
size_t FacesCopy(const uint8_t* data, size_t size, size_t count, const uint32_t (&limits)[4], uint8_t minCorners,
                 std::vector<MODEL3_FACE>* list, KZP_FACE_CHECK* check, size_t* used, const FLOAT3* positions,
                 int positionCount, KZP_FACE_BOUNDS* bounds) {
  const uint8_t* p = data;
  const uint8_t* const end = data + size;
  const size_t had = list->size();
  CORNER_LIMITS seen(limits);
  bool short_ = false;
  uint32_t materialMax = 0;
  // The boxes grown by each face while its record is looked at.
  MATERIAL_BOXES_GROWER boxes(positions, positionCount, KZ_Lib::MODEL3_MATERIAL_MAX, Bounds ? bounds->Min : nullptr,
                              Bounds ? bounds->Max : nullptr);
  // A block of faces at a time: their records found and looked at, then copied while the
  // block's bytes are still at hand (a face built aside and copied in stalls on its own bytes).
  constexpr size_t kBlock = 512;
  const uint8_t* records[kBlock];
  size_t f = 0;
  bool stopped = false;
  while (f < count && !stopped) {
    const size_t want = std::min(kBlock, count - f);
    size_t n = 0;
    // Where the block's faces will be kept: asked for ahead, for writing, so its lines come in
    // while the records are looked at rather than when the block is cleared.
    const uintptr_t room = reinterpret_cast<uintptr_t>(list->data() + f);
    // The record at p, whole in the data: a triangle or a quad for C = 3 or 4 (its length is then
    // a constant of the branch taken for it, so finding the next record does not wait on this
    // one's bytes), else one of the given corner count.
    const auto record = [&](auto cornersKnown, uint8_t corners) {
      constexpr int C = decltype(cornersKnown)::value;
      const size_t bytes = C ? FaceRecordBytes(C) : FaceRecordBytes(corners);
      records[n] = p;
      short_ |= corners < minCorners;
      if constexpr (C > 0) {
        seen.Look<C>(p + 1);
      } else {
        switch (corners) {
          case 2: seen.Look<2>(p + 1); break;
          case 1: seen.Look<1>(p + 1); break;
          default: break;
        }
      }
      int32_t materialNo;
      std::memcpy(&materialNo, p + bytes - sizeof(int32_t), sizeof materialNo);
      const uint32_t material = static_cast<uint32_t>(materialNo);
      materialMax = std::max(materialMax, material);
      if constexpr (Bounds) boxes.Face<C>(materialNo, corners, p + 1);
      p += bytes;
    };
    for (; n < want; ++n) {
      __builtin_prefetch(reinterpret_cast<const void*>(room + sizeof(MODEL3_FACE) * n + 2048), 1);
      const size_t left = static_cast<size_t>(end - p);
      const uint8_t corners = left > 0 ? *p : 0;
      if (corners == 3 && left >= FaceRecordBytes(3)) {
        record(std::integral_constant<int, 3>{}, 3);
      } else if (corners == 4 && left >= FaceRecordBytes(4)) {
        record(std::integral_constant<int, 4>{}, 4);
      } else {
        if (left == 0 || corners > MODEL3_CORNER_MAX || left < FaceRecordBytes(corners)) {
          stopped = true;
          break;
        }
        record(std::integral_constant<int, 0>{}, corners);
      }
    }
    // Faces up to the list's size in place, the others appended as blank faces at once (the
    // block's room is cleared while it is at hand) and filled in there.
    size_t i = 0;
    for (; i < n && f + i < had; ++i) (*list)[f + i] = FaceDecode(records[i]);
    if (i < n) {
      const size_t first = list->size();
      list->resize(first + (n - i));
      MODEL3_FACE* const out = list->data() + first;
      for (size_t j = 0; i < n; ++i, ++j) BlankFaceFill(&out[j], records[i]);
    }
    f += n;
  }
  if constexpr (Bounds) boxes.Done();
  *used = static_cast<size_t>(p - data);
  check->Whole = f == count;
  check->Bad = seen.Over() || short_;
  check->MaterialMax = materialMax;
  return f;
}

}  // namespace

size_t KZP_FacesCopy(const uint8_t* data, size_t size, size_t count, const uint32_t (&limits)[4], uint8_t minCorners,
                     std::vector<MODEL3_FACE>* list, KZP_FACE_CHECK* check, size_t* used, const FLOAT3* positions,
                     int positionCount, KZP_FACE_BOUNDS* bounds) {
  return bounds ? FacesCopy<true>(data, size, count, limits, minCorners, list, check, used, positions, positionCount,
                                  bounds)
                : FacesCopy<false>(data, size, count, limits, minCorners, list, check, used, positions, positionCount,
                                   bounds);
}
