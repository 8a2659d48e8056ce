/*
 * Checks how per-material bounding boxes are grown from faces. Each face whose material lies from
 * 0 up to the count given stretches that material's min and max by the positions its corners name,
 * and corner indices outside the position list are passed over. The boxes start from whatever the
 * caller passes in, so calls made on runs of faces add up. The expected boxes also fix the
 * comparison rules: a bound moves only for a value strictly past it, so of 0 and -0 the first
 * stays, and a NaN never moves a bound.
 */
#include "models/material_boxes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace {

// The starting min and max of a box that holds nothing.
constexpr float E0 = MATERIAL_BOX_EMPTY_MIN, E1 = MATERIAL_BOX_EMPTY_MAX;
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kHuge = std::numeric_limits<float>::max();
constexpr float kInf = std::numeric_limits<float>::infinity();

// Only the first four corners are set, while CornerCount still counts every corner given.
MODEL3_FACE Face(std::vector<int32_t> corners, int32_t material) {
  MODEL3_FACE f;
  f.CornerCount = static_cast<uint8_t>(corners.size());
  for (size_t c = 0; c < corners.size() && c < 4; ++c) f.Corner[c][KZ_Lib::CORNER_POSITION] = corners[c];
  f.Material = material;
  return f;
}

struct BOX_CASE {
  const char* Name;
  std::vector<FLOAT3> Positions;
  std::vector<MODEL3_FACE> Faces;
  int Materials;
  // The boxes expected of materials 0 and 1.
  FLOAT3 Min[2], Max[2];
};

// Compared bit for bit: -0 and 0 are told apart, as the first of two equal values must stay.
bool Same(const FLOAT3& a, const FLOAT3& b) { return std::memcmp(a.data(), b.data(), sizeof(float) * 3) == 0; }

std::string Text(const FLOAT3& v) {
  return std::to_string(v[0]) + (std::signbit(v[0]) ? "(-)" : "") + " " + std::to_string(v[1]) + " " +
         std::to_string(v[2]);
}

TEST(MaterialBoxes, GrowByTheCornersEachMaterialsFacesName) {
  const FLOAT3 empty0{E0, E0, E0}, empty1{E1, E1, E1};
  // Trace of the fifth case: material 0 takes positions 0 and 1 from its first face (9 is out of
  // range) and 2 and 1 from its third (-5 is out), giving min (-1, 0, 0) and max (1, 5, 2);
  // material 1 takes 2, 3 and 0, giving min (-1, -4, 0) and max (3, 5, 2).
  const BOX_CASE cases[] = {
      {"no faces", {{1, 2, 3}}, {}, 2, {empty0, empty0}, {empty1, empty1}},
      {"no corner names a position",
       {{1, 2, 3}},
       {Face({1, -1, 7}, 0), Face({}, 1)},
       2,
       {empty0, empty0},
       {empty1, empty1}},
      {"faces of no material are passed over",
       {{1, 2, 3}, {4, 5, 6}},
       {Face({0, 1, 0}, -1), Face({0, 1, 0}, 2)},
       2,
       {empty0, empty0},
       {empty1, empty1}},
      {"one vertex, the last of the list",
       {{9, 9, 9}, {1, -2, 3}},
       {Face({1}, 1)},
       2,
       {empty0, {1, -2, 3}},
       {empty1, {1, -2, 3}}},
      {"materials in turn, corners out of range passed over",
       {{0, 0, 0}, {1, 1, 1}, {-1, 5, 2}, {3, -4, 0.5f}},
       {Face({0, 1, 9}, 0), Face({2, 3, 3}, 1), Face({2, -5, 1, 1}, 0), Face({0, 3, 2, 100}, 1)},
       2,
       {{-1, 0, 0}, {-1, -4, 0}},
       {{1, 5, 2}, {3, 5, 2}}},
      {"large values, and the empty box's corners kept against a single vertex beyond them",
       {{1e6f, -1e6f, kHuge}, {-kHuge, 1e30f, -1e30f}},
       {Face({0, 1, 0}, 0), Face({1, 1, 1}, 1)},
       2,
       {{-kHuge, -1e6f, -1e30f}, {-kHuge, E0, -1e30f}},
       {{1e6f, 1e30f, kHuge}, {E1, 1e30f, E1}}},
      {"of 0 and -0 the first stays; a NaN is never taken",
       {{0, 0, 0}, {-0.0f, -0.0f, kNaN}},
       {Face({0, 1, 1}, 0), Face({1, 0}, 1)},
       2,
       {{0, 0, 0}, {-0.0f, -0.0f, 0}},
       {{0, 0, 0}, {-0.0f, -0.0f, 0}}},
      {"every corner with a position after it: across the corners of a face the first of 0 and -0 "
       "stays, no NaN is taken, and infinities are taken only past the empty box",
       {{0, 0, 0}, {-0.0f, -0.0f, kNaN}, {kInf, -kInf, 1}, {5, 5, 5}},
       {Face({0, 1, 2}, 0), Face({1, 0, 2}, 1)},
       2,
       {{0, -kInf, 0}, {-0.0f, -kInf, 0}},
       {{kInf, 0, 1}, {kInf, -0.0f, 1}}},
  };
  for (const BOX_CASE& c : cases) {
    SCOPED_TRACE(c.Name);
    // A third box past the materials given stays as it was.
    FLOAT3 min[3] = {empty0, empty0, {7, 7, 7}}, max[3] = {empty1, empty1, {7, 7, 7}};
    Model3_MaterialBoxesGrow(c.Faces.data(), c.Faces.size(), c.Positions.data(), static_cast<int>(c.Positions.size()),
                             c.Materials, min, max);
    for (int i = 0; i < 2; ++i) {
      EXPECT_TRUE(Same(min[i], c.Min[i])) << "min " << i << ": " << Text(min[i]);
      EXPECT_TRUE(Same(max[i], c.Max[i])) << "max " << i << ": " << Text(max[i]);
    }
    EXPECT_TRUE(Same(min[2], FLOAT3{7, 7, 7}) && Same(max[2], FLOAT3{7, 7, 7}));
  }
}

// The boxes grow from what they hold: faces given in two runs give the boxes of one run.
TEST(MaterialBoxes, GrowFromTheBoxesGiven) {
  const std::vector<FLOAT3> positions = {{1, 2, 3}, {-4, 5, -6}, {7, -8, 9}};
  const std::vector<MODEL3_FACE> faces = {Face({0, 1}, 0), Face({2, 0}, 1), Face({1, 2}, 0)};
  FLOAT3 min[2] = {{E0, E0, E0}, {0, 0, 0}}, max[2] = {{E1, E1, E1}, {0, 0, 0}};
  // Material 1 starts at the origin rather than empty, so the origin stays inside: its min is (0,
  // -8, 0) though no corner has x or z below 1.
  Model3_MaterialBoxesGrow(faces.data(), 2, positions.data(), 3, 2, min, max);
  // The second call grows material 0's box from the first call's: (1, 2, 3) and (-4, 5, -6), then
  // (-4, 5, -6) and (7, -8, 9), give (-4, -8, -6) to (7, 5, 9).
  Model3_MaterialBoxesGrow(faces.data() + 2, 1, positions.data(), 3, 2, min, max);
  EXPECT_TRUE(Same(min[0], FLOAT3{-4, -8, -6}) && Same(max[0], FLOAT3{7, 5, 9}));
  EXPECT_TRUE(Same(min[1], FLOAT3{0, -8, 0}) && Same(max[1], FLOAT3{7, 2, 9}));
}

}  // namespace
