// The face copy of the KZP reader on records built here: what it copies, where it stops, which
// indices it finds out of their limits and the boxes it grows. models_plain_tests runs the same
// cases on the portable halves of the copy and the box grower (built with __SSE2__ undefined).
#include "models/kzp_faces.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "models/material_boxes.h"

namespace {

// A face record as Bytes encodes it. Each corner holds four int32 indices in the slot order
// position, normal, colour, uv, which kLimits and the case names follow. CornerCount can claim a
// count other than the number of corners stored, as the five-corner case does.
struct RECORD {
  std::vector<std::array<int32_t, 4>> Corners;
  int32_t Material = 0;
  uint8_t CornerCount = 0xFF;  // 0xFF: as many as Corners holds
};

// Encodes records the way the copy reads them: a count byte, then four int32 per corner in the
// machine's byte order, then the int32 material. A triangle takes 1 + 3 × 16 + 4 = 53 bytes and a
// quad 1 + 4 × 16 + 4 = 69.
std::vector<uint8_t> Bytes(const std::vector<RECORD>& records) {
  std::vector<uint8_t> out;
  const auto put = [&](int32_t v) {
    uint8_t b[4];
    std::memcpy(b, &v, 4);
    out.insert(out.end(), b, b + 4);
  };
  for (const RECORD& r : records) {
    out.push_back(r.CornerCount == 0xFF ? static_cast<uint8_t>(r.Corners.size()) : r.CornerCount);
    for (const auto& c : r.Corners)
      for (int32_t v : c) put(v);
    put(r.Material);
  }
  return out;
}

// Whole means every face asked for was copied. Bad means an index reached its limit or a face had
// fewer than MinCorners corners. MaterialMax is the largest material among the copied faces, read
// as unsigned.
struct FACES_CASE {
  const char* Name;
  std::vector<RECORD> Records;
  size_t Count;     // faces asked for
  size_t CutBytes;  // bytes taken off the end
  uint8_t MinCorners;
  size_t Copied;  // faces copied
  bool Whole, Bad;
  uint32_t MaterialMax;
};

// Limits: 8 positions, 4 normals, 2 colours, 6 uvs.
constexpr uint32_t kLimits[4] = {8, 4, 2, 6};

// A limit is exclusive, so an index equal to it is bad. A bad index or too few corners only sets
// Bad, and the face is still copied. Five corners, or a record cut short, stop the copy before
// that face and leave Whole false. In the cut case the records take 53 + 69 = 122 bytes, and with
// 121 left only the first face is copied, with MaterialMax 3. A -1 fails its limit as a uv and
// gives 0xFFFFFFFF as a material.
const FACES_CASE kCases[] = {
    {"triangle and quad inside their limits",
     {{{{0, 0, 0, 0}, {1, 1, 1, 1}, {2, 2, 0, 2}}, 1}, {{{4, 3, 1, 5}, {5, 0, 0, 0}, {6, 0, 0, 0}, {7, 0, 0, 0}}, 2}},
     2,
     0,
     3,
     2,
     true,
     false,
     2},
    {"a position at its limit", {{{{0, 0, 0, 0}, {8, 0, 0, 0}, {1, 0, 0, 0}}, 0}}, 1, 0, 3, 1, true, true, 0},
    {"a normal at its limit", {{{{0, 0, 0, 0}, {1, 4, 0, 0}, {2, 0, 0, 0}}, 0}}, 1, 0, 3, 1, true, true, 0},
    {"a colour at its limit in a quad",
     {{{{0, 0, 0, 0}, {1, 0, 0, 0}, {2, 0, 0, 0}, {3, 0, 2, 0}}, 0}},
     1,
     0,
     3,
     1,
     true,
     true,
     0},
    {"a negative uv, taken as unsigned", {{{{0, 0, 0, -1}, {1, 0, 0, 0}, {2, 0, 0, 0}}, 0}}, 1, 0, 3, 1, true, true, 0},
    {"a line, where triangles are the least asked for", {{{{0, 0, 0, 0}, {1, 0, 0, 0}}, 0}}, 1, 0, 3, 1, true, true, 0},
    {"a line and a point, where one corner is enough",
     {{{{0, 0, 0, 0}, {1, 0, 0, 0}}, 0}, {{{2, 0, 0, 0}}, 0}},
     2,
     0,
     1,
     2,
     true,
     false,
     0},
    {"a point out of its limits", {{{{9, 0, 0, 0}}, 0}}, 1, 0, 1, 1, true, true, 0},
    {"a negative material, taken as unsigned",
     {{{{0, 0, 0, 0}, {1, 0, 0, 0}, {2, 0, 0, 0}}, -1}},
     1,
     0,
     3,
     1,
     true,
     false,
     0xFFFFFFFFu},
    {"five corners stop the copy",
     {{{{0, 0, 0, 0}, {1, 0, 0, 0}, {2, 0, 0, 0}}, 0}, {{{0, 0, 0, 0}, {1, 0, 0, 0}, {2, 0, 0, 0}}, 0, 5}},
     2,
     0,
     3,
     1,
     false,
     false,
     0},
    {"a cut record stops the copy",
     {{{{0, 0, 0, 0}, {1, 0, 0, 0}, {2, 0, 0, 0}}, 3}, {{{0, 0, 0, 0}, {1, 0, 0, 0}, {2, 0, 0, 0}, {3, 0, 0, 0}}, 4}},
     2,
     1,
     3,
     1,
     false,
     false,
     3},
    {"fewer faces asked for than the bytes hold",
     {{{{0, 0, 0, 0}, {1, 0, 0, 0}, {2, 0, 0, 0}}, 0}, {{{9, 9, 9, 9}, {1, 0, 0, 0}, {2, 0, 0, 0}}, 7}},
     1,
     0,
     3,
     1,
     true,
     false,
     0},
};

TEST(KzpFacesCopy, CopiesChecksAndStopsAsTheRecordsSay) {
  // Eight positions, one for each index that the position limit of 8 allows.
  const std::vector<FLOAT3> positions = {{0, 0, 0}, {1, 2, 3}, {-1, 5, 2}, {4, -4, 0},
                                         {7, 1, 1}, {2, 2, 9}, {-3, 0, 6}, {1, 1, -8}};
  for (const FACES_CASE& c : kCases) {
    SCOPED_TRACE(c.Name);
    std::vector<uint8_t> bytes = Bytes(c.Records);
    // Cutting bytes off the tail keeps the whole records before the cut.
    bytes.resize(bytes.size() - c.CutBytes);
    // The list starts empty, with one face, or with more faces than there are records. The copy
    // writes from index 0 and overwrites what was there. It grows the list only when the copied
    // faces need the room, and never shrinks it.
    for (const size_t had : {size_t{0}, size_t{1}, c.Records.size() + 1}) {
      SCOPED_TRACE("faces in the list before: " + std::to_string(had));
      std::vector<MODEL3_FACE> list(had);
      list.reserve(had + c.Count);
      KZP_FACE_CHECK check;
      size_t used = 0;
      KZP_FACE_BOUNDS bounds;
      // Every material slot starts as an empty box, the same start that the reference boxes below
      // get.
      for (int m = 0; m < KZ_Lib::MODEL3_MATERIAL_MAX; ++m)
        for (int k = 0; k < 3; ++k) {
          bounds.Min[m][k] = MATERIAL_BOX_EMPTY_MIN;
          bounds.Max[m][k] = MATERIAL_BOX_EMPTY_MAX;
        }
      const size_t copied = KZP_FacesCopy(bytes.data(), bytes.size(), c.Count, kLimits, c.MinCorners, &list, &check,
                                          &used, positions.data(), static_cast<int>(positions.size()), &bounds);
      EXPECT_EQ(copied, c.Copied);
      EXPECT_EQ(check.Whole, c.Whole);
      EXPECT_EQ(check.Bad, c.Bad);
      EXPECT_EQ(check.MaterialMax, c.MaterialMax);
      ASSERT_EQ(list.size(), std::max(had, c.Copied));
      // used counts only the bytes of the faces copied; in the cut case that is the first record's
      // 53.
      EXPECT_EQ(used, Bytes({c.Records.begin(), c.Records.begin() + static_cast<long>(c.Copied)}).size());
      for (size_t f = 0; f < c.Copied; ++f) {
        const RECORD& r = c.Records[f];
        EXPECT_EQ(list[f].CornerCount, r.Corners.size());
        EXPECT_EQ(list[f].Material, r.Material);
        // Corners past the record's count must read 0.
        for (size_t k = 0; k < 4; ++k)
          for (int s = 0; s < 4; ++s) EXPECT_EQ(list[f].Corner[k][s], k < r.Corners.size() ? r.Corners[k][s] : 0);
      }
      // The boxes grown while copying are the box routine's over the faces copied.
      FLOAT3 min[KZ_Lib::MODEL3_MATERIAL_MAX], max[KZ_Lib::MODEL3_MATERIAL_MAX];
      for (int m = 0; m < KZ_Lib::MODEL3_MATERIAL_MAX; ++m) {
        min[m] = {MATERIAL_BOX_EMPTY_MIN, MATERIAL_BOX_EMPTY_MIN, MATERIAL_BOX_EMPTY_MIN};
        max[m] = {MATERIAL_BOX_EMPTY_MAX, MATERIAL_BOX_EMPTY_MAX, MATERIAL_BOX_EMPTY_MAX};
      }
      // The reference runs the box routine over the copied faces only, with the same material
      // limit. The boxes grown during the copy must equal it exactly, material by material.
      Model3_MaterialBoxesGrow(list.data(), c.Copied, positions.data(), static_cast<int>(positions.size()),
                               KZ_Lib::MODEL3_MATERIAL_MAX, min, max);
      for (int m = 0; m < KZ_Lib::MODEL3_MATERIAL_MAX; ++m) {
        EXPECT_EQ(bounds.Min[m], min[m]) << "material " << m;
        EXPECT_EQ(bounds.Max[m], max[m]) << "material " << m;
      }
    }
  }
}

}  // namespace
