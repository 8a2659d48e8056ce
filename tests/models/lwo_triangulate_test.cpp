// Cutting polygons into triangles: concave outlines, holes joined to their outline by a bridge,
// degenerate corners, and a file's keyhole polygon read through the LWOB reader.
#include "models/lwo_triangulate.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "import_fixture.h"

namespace {

using Polygon = std::vector<FLOAT3>;

FLOAT3 Sub(const FLOAT3& a, const FLOAT3& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
FLOAT3 CrossOf(const FLOAT3& a, const FLOAT3& b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
double Dot(const FLOAT3& a, const FLOAT3& b) {
  return static_cast<double>(a[0]) * b[0] + static_cast<double>(a[1]) * b[1] + static_cast<double>(a[2]) * b[2];
}

// Twice the polygon's vector area (Newell): its length is twice the area it covers.
FLOAT3 Newell(const Polygon& p) {
  double n[3] = {};
  for (size_t i = 0; i < p.size(); ++i) {
    const FLOAT3 &a = p[i], &b = p[(i + 1) % p.size()];
    n[0] += (static_cast<double>(a[1]) - b[1]) * (static_cast<double>(a[2]) + b[2]);
    n[1] += (static_cast<double>(a[2]) - b[2]) * (static_cast<double>(a[0]) + b[0]);
    n[2] += (static_cast<double>(a[0]) - b[0]) * (static_cast<double>(a[1]) + b[1]);
  }
  return {static_cast<float>(n[0]), static_cast<float>(n[1]), static_cast<float>(n[2])};
}

double Length(const FLOAT3& v) { return std::sqrt(Dot(v, v)); }

// The triangles of a polygon cover it exactly when none of them turns against the polygon's
// winding and their areas add up to the polygon's: any overlap or any part outside would add more.
void ExpectCovers(const Polygon& p, const char* what) {
  SCOPED_TRACE(what);
  std::vector<std::array<int32_t, 3>> triangles;
  uint64_t budget = LWO_TRIANGULATE_BUDGET;
  Lwo_Triangulate(p, &triangles, &budget);
  ASSERT_EQ(triangles.size(), p.size() - 2);
  const FLOAT3 normal = Newell(p);
  const double area = Length(normal) / 2;
  double sum = 0.0;
  for (const auto& t : triangles) {
    for (int32_t i : t) ASSERT_TRUE(i >= 0 && static_cast<size_t>(i) < p.size());
    const FLOAT3 n = CrossOf(Sub(p[t[1]], p[t[0]]), Sub(p[t[2]], p[t[0]]));
    EXPECT_GE(Dot(n, normal), -1e-9 * area * area) << "a triangle against the winding";
    sum += Length(n) / 2;
  }
  EXPECT_NEAR(sum, area, 1e-5 * area);
}

// The points of a ring of radius r about (cx, cy), counter-clockwise from angle 0 (or clockwise).
Polygon Ring(float cx, float cy, float r, int n, bool clockwise = false) {
  Polygon p;
  for (int i = 0; i < n; ++i) {
    const double a = (clockwise ? -2.0 : 2.0) * M_PI * i / n;
    p.push_back({cx + r * static_cast<float>(std::cos(a)), cy + r * static_cast<float>(std::sin(a)), 0.0f});
  }
  return p;
}

// An outline with holes, hole i joined by a bridge from outline corner at[i] to the hole's first
// corner: both ends of a bridge are passed twice.
Polygon Keyhole(const Polygon& outline, const std::vector<Polygon>& holes, const std::vector<size_t>& at = {0}) {
  Polygon p;
  for (size_t i = 0; i < outline.size(); ++i) {
    p.push_back(outline[i]);
    for (size_t h = 0; h < holes.size(); ++h)
      if (at[h] == i) {
        p.insert(p.end(), holes[h].begin(), holes[h].end());
        p.push_back(holes[h][0]);
        p.push_back(outline[i]);
      }
  }
  return p;
}

Polygon Rotated(Polygon p) {
  // A plane that is none of the axis planes: about x by 30 degrees, then about z by 50.
  const double a = M_PI / 6, b = 5 * M_PI / 18;
  for (FLOAT3& v : p) {
    const double y = v[1] * std::cos(a) - v[2] * std::sin(a), z = v[1] * std::sin(a) + v[2] * std::cos(a);
    const double x = v[0] * std::cos(b) - y * std::sin(b), y2 = v[0] * std::sin(b) + y * std::cos(b);
    v = {static_cast<float>(x), static_cast<float>(y2), static_cast<float>(z)};
  }
  return p;
}

TEST(LwoTriangulate, ConcaveOutlinesHolesAndDegenerateCornersAreCoveredExactly) {
  Polygon comb;  // a comb of 8 teeth, every other corner reflex
  for (int i = 0; i <= 8; ++i) comb.push_back({static_cast<float>(i), i % 2 ? 3.0f : 1.0f, 0.0f});
  comb.push_back({8, 0, 0});
  comb.push_back({0, 0, 0});
  Polygon spiral;  // a square spiral arm, one unit wide
  for (const auto& v : std::vector<std::array<float, 2>>{
           {0, 0}, {5, 0}, {5, 5}, {1, 5}, {1, 2}, {3, 2}, {3, 3}, {2, 3}, {2, 4}, {4, 4}, {4, 1}, {0, 1}})
    spiral.push_back({v[0], v[1], 0});
  const Polygon square = {{0, 0, 0}, {4, 0, 0}, {4, 4, 0}, {0, 4, 0}};
  const Polygon squareHole = {{1, 1, 0}, {1, 3, 0}, {3, 3, 0}, {3, 1, 0}};
  const Polygon washer = Keyhole(Ring(0, 0, 2, 32), {Ring(0, 0, 1, 24, true)});
  const Polygon twoHoles = Keyhole({{0, 0, 0}, {9, 0, 0}, {9, 4, 0}, {0, 4, 0}},
                                   {squareHole, Ring(6.5f, 2, 1, 12, true)}, {0, 1});
  Polygon straightRuns;  // points along the edges, and a point repeated
  for (int i = 0; i < 4; ++i) straightRuns.push_back({static_cast<float>(i), 0, 0});
  straightRuns.push_back({4, 0, 0});
  straightRuns.push_back({4, 0, 0});
  for (int i = 0; i <= 4; ++i) straightRuns.push_back({4, static_cast<float>(i), 0});
  straightRuns.push_back({2, 4, 0});
  straightRuns.push_back({0, 4, 0});
  straightRuns.push_back({0, 2, 0});
  // Two squares that touch at one corner, passed twice: (2, 2).
  const Polygon touching = {{0, 0, 0}, {2, 0, 0}, {2, 2, 0}, {4, 2, 0}, {4, 4, 0}, {2, 4, 0}, {2, 2, 0}, {0, 2, 0}};
  Polygon clockwise = Keyhole(square, {squareHole});
  std::reverse(clockwise.begin(), clockwise.end());

  ExpectCovers(comb, "comb");
  ExpectCovers(spiral, "spiral");
  ExpectCovers(Keyhole(square, {squareHole}), "square with a square hole");
  ExpectCovers(clockwise, "the same, clockwise");
  ExpectCovers(washer, "washer");
  ExpectCovers(Rotated(washer), "washer in a slanted plane");
  ExpectCovers(twoHoles, "two holes");
  ExpectCovers(straightRuns, "straight runs and a repeated point");
  ExpectCovers(touching, "touching itself at a corner");
}

TEST(LwoTriangulate, PolygonsWithNoAreaAndTangledOnesStillGiveTheirTriangles) {
  Polygon line = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}, {1, 0, 0}};
  Polygon point(6, FLOAT3{1, 1, 1});
  Polygon bowtie = {{0, 0, 0}, {2, 2, 0}, {2, 0, 0}, {0, 2, 0}, {1, 3, 0}};
  Polygon zigzag;  // half its corners reflex
  for (int i = 0; i < 254; ++i) zigzag.push_back({static_cast<float>(i), i % 2 ? 1.0f : 100.0f, 0.0f});
  zigzag.push_back({253, -1, 0});
  zigzag.push_back({0, -1, 0});
  for (Polygon* p : {&line, &point, &bowtie, &zigzag}) {
    std::vector<std::array<int32_t, 3>> triangles;
    uint64_t budget = LWO_TRIANGULATE_BUDGET;
    Lwo_Triangulate(*p, &triangles, &budget);
    EXPECT_EQ(triangles.size(), p->size() - 2);
    for (const auto& t : triangles)
      for (int32_t i : t) EXPECT_TRUE(i >= 0 && static_cast<size_t>(i) < p->size());
  }
  // A spent budget cuts the polygon as a fan.
  std::vector<std::array<int32_t, 3>> triangles;
  uint64_t budget = 0;
  Lwo_Triangulate(bowtie, &triangles, &budget);
  EXPECT_EQ(triangles, (std::vector<std::array<int32_t, 3>>{{0, 1, 2}, {0, 2, 3}, {0, 3, 4}}));
}

// Polygons of hundreds of corners are ear-clipped as smaller ones are; a budget spent partway
// cuts the rest as a fan and says so.
TEST(LwoTriangulate, PolygonsOfManyCornersAreEarClippedUntilTheBudgetIsSpent) {
  Polygon star;  // 402 corners, every other one pulled in
  for (int k = 0; k < 402; ++k) {
    const double a = 2 * M_PI * k / 402, r = k % 2 ? 30.0 : 40.0;
    star.push_back({static_cast<float>(r * std::cos(a)), static_cast<float>(r * std::sin(a)), 0.0f});
  }
  Polygon gear;  // 300 teeth of four corners each
  for (int t = 0; t < 300; ++t)
    for (const auto& [da, r] : std::vector<std::pair<double, double>>{{0.0, 40}, {0.3, 40}, {0.5, 46}, {0.8, 46}}) {
      const double a = 2 * M_PI * (t + da) / 300;
      gear.push_back({static_cast<float>(r * std::cos(a)), static_cast<float>(r * std::sin(a)), 0.0f});
    }
  ExpectCovers(star, "a 402-corner star");
  ExpectCovers(Rotated(star), "the star in a slanted plane");
  ExpectCovers(gear, "a 300-tooth gear");

  std::vector<std::array<int32_t, 3>> triangles;
  uint64_t budget = LWO_TRIANGULATE_BUDGET;
  EXPECT_TRUE(Lwo_Triangulate(gear, &triangles, &budget));
  EXPECT_GT(budget, 0u);
  // Too little left for the whole gear: its triangles all the same, the budget emptied.
  budget = 100000;
  EXPECT_FALSE(Lwo_Triangulate(gear, &triangles, &budget));
  EXPECT_EQ(budget, 0u);
  EXPECT_EQ(triangles.size(), gear.size() - 2);
  for (const auto& t : triangles)
    for (int32_t i : t) EXPECT_TRUE(i >= 0 && static_cast<size_t>(i) < gear.size());
}

class LwoPolygonFile : public ImportTest {};

// The file holds one 66-corner polygon: a ring whose bridge passes its two ends twice.
TEST_F(LwoPolygonFile, AKeyholePolygonIsCoveredByItsTriangles) {
  const std::string path = std::string(KZ_TEST_FIXTURES) + "/lwob/ConcavePolygon.lwo";
  const std::vector<uint8_t> bytes = ReadFile(path);
  ASSERT_GT(bytes.size(), 12u);
  MODEL3_DATA* m = Load(path);
  ASSERT_NE(m, nullptr);
  ASSERT_EQ(m->FaceCount, 64);
  // The polygon's corners, from the file's POLS chunk.
  Polygon polygon;
  for (size_t p = 12; p + 8 <= bytes.size();) {
    const uint32_t size = static_cast<uint32_t>(bytes[p + 4] << 24 | bytes[p + 5] << 16 | bytes[p + 6] << 8 |
                                                bytes[p + 7]);
    if (std::memcmp(&bytes[p], "POLS", 4) == 0) {
      const int n = bytes[p + 8] << 8 | bytes[p + 9];
      for (int k = 0; k < n; ++k)
        polygon.push_back(m->Positions[static_cast<size_t>(bytes[p + 10 + 2 * k] << 8 | bytes[p + 11 + 2 * k])]);
    }
    p += 8 + size;
  }
  ASSERT_EQ(polygon.size(), 66u);
  const FLOAT3 normal = Newell(polygon);
  const double area = Length(normal) / 2;
  EXPECT_NEAR(area, 24.55, 0.01);
  double sum = 0.0;
  for (int f = 0; f < m->FaceCount; ++f) {
    ASSERT_EQ(m->Faces[f].CornerCount, 3);
    const FLOAT3 n = CrossOf(Sub(Corner(m, f, 1), Corner(m, f, 0)), Sub(Corner(m, f, 2), Corner(m, f, 0)));
    EXPECT_GE(Dot(n, normal), 0.0) << "face " << f;
    sum += Length(n) / 2;
  }
  EXPECT_NEAR(sum, area, 1e-4 * area);
}

}  // namespace
