// The stage layout the scene file is written from: what the stage set-up, the exits, the enemy
// spawn and the message spots of the game rely on, and the models it names exist.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "generated_tree.h"
#include "stage.h"

namespace {

using datagen::Stage;
using datagen::StagePoint;
using datagen::StageVec;

bool Inside(const StagePoint& p, float x, float z) {
  return std::fabs(x - p.centre.x) <= p.half.x && std::fabs(z - p.centre.z) <= p.half.z;
}
bool IsExit(const StagePoint& p) { return !p.tags.empty() && p.tags[0] == "MOVE"; }

// Distance in x-z from a point to the spawn rectangle (0 inside).
float FromSpawn(const StageVec& at) {
  const float dx = std::max({datagen::kSpawnMinX - at.x, 0.0f, at.x - datagen::kSpawnMaxX});
  const float dz = std::max({datagen::kSpawnMinZ - at.z, 0.0f, at.z - datagen::kSpawnMaxZ});
  return std::sqrt(dx * dx + dz * dz);
}

TEST(StageLayout, BoundsAndSize) {
  const auto& s = Stage();
  EXPECT_EQ(s.boundsMin.x, -160.0f);
  EXPECT_EQ(s.boundsMin.y, 0.0f);
  EXPECT_EQ(s.boundsMin.z, -160.0f);
  EXPECT_EQ(s.boundsMax.x, 160.0f);
  EXPECT_EQ(s.boundsMax.y, 100.0f);
  EXPECT_EQ(s.boundsMax.z, 160.0f);
  EXPECT_LE(s.placements.size(), 40u);
  for (const auto& p : s.placements) {
    ASSERT_GE(p.model, 0);
    ASSERT_LT(p.model, static_cast<int>(s.models.size()));
    EXPECT_LE(std::fabs(p.position.x), 160.0f);
    EXPECT_LE(std::fabs(p.position.z), 160.0f);
  }
}

TEST(StageLayout, OneSoldierEntryWithPlacementsNearAndFar) {
  const auto& s = Stage();
  int entry = -1, entries = 0;
  for (size_t i = 0; i < s.models.size(); ++i)
    if (!s.models[i].tags.empty() && s.models[i].tags[0] == "ENEMY") entry = static_cast<int>(i), ++entries;
  ASSERT_EQ(entries, 1);
  EXPECT_EQ(s.models[entry].collision, 0);
  EXPECT_EQ(s.models[entry].folder, "Velmora/Character/兵士");
  EXPECT_EQ(s.models[entry].file, "Soldier.KZP");
  int count = 0, near = 0, far = 0;
  for (const auto& p : s.placements) {
    if (p.model != entry) continue;
    ++count;
    // A soldier wakes when the player comes within 100.
    (FromSpawn(p.position) < 100.0f ? near : far) += 1;
  }
  EXPECT_GE(count, 3);
  EXPECT_LE(count, 5);
  EXPECT_GE(near, 1);
  EXPECT_GE(far, 1);
}

TEST(StageLayout, MessageSpotsOneOfThemBesideTheStart) {
  int spots = 0;
  float nearest = 1e9f;
  for (const auto& p : Stage().placements) {
    if (p.tags.empty() || p.tags[0] != "MSG") continue;
    ++spots;
    ASSERT_GE(p.tags.size(), 2u);
    EXPECT_FALSE(p.tags[1].empty());
    EXPECT_LE(p.tags[1].size(), 255u);
    nearest = std::min(nearest, FromSpawn(p.position));
  }
  EXPECT_GE(spots, 2);
  EXPECT_LT(nearest, 15.0f) << "the talk reach";
}

// A left click reads the sign whose placement is nearest in x-z when it is within 15: every
// other placement stands more than twice that from a sign, so no other is nearer anywhere within
// the reach.
TEST(StageLayout, NoPlacementStandsWhereItCouldTakeASignsClick) {
  const auto& placements = Stage().placements;
  for (const auto& sign : placements) {
    if (sign.tags.empty() || sign.tags[0] != "MSG") continue;
    for (const auto& other : placements) {
      if (&other == &sign) continue;
      const float d = std::hypot(other.position.x - sign.position.x, other.position.z - sign.position.z);
      EXPECT_GT(d, 2 * 15.0f) << "model " << other.model << " at " << other.position.x << ", " << other.position.z
                              << " beside the sign at " << sign.position.x << ", " << sign.position.z;
    }
  }
}

TEST(StageLayout, ExitsNameKnownRoomsAndStartPointsOutsideEveryExit) {
  const auto& points = Stage().points;
  const auto& rooms = datagen::StageRooms();
  int exits = 0;
  for (const StagePoint& e : points) {
    if (!IsExit(e)) continue;
    ++exits;
    SCOPED_TRACE(e.name);
    ASSERT_EQ(e.tags.size(), 3u);
    EXPECT_NE(std::find(rooms.begin(), rooms.end(), e.tags[1]), rooms.end()) << e.tags[1];
    int starts = 0;
    for (const StagePoint& p : points)
      if (p.enabled && p.name == e.tags[2]) {  // the set-up takes the last such point
        ++starts;
        EXPECT_FALSE(IsExit(p));
        // Where the player lands: the start point moved by up to 1.54 of its half-size.
        for (float sx : {-1.54f, 0.0f, 1.54f})
          for (float sz : {-1.54f, 0.0f, 1.54f})
            for (const StagePoint& other : points) {
              if (!IsExit(other)) continue;
              EXPECT_FALSE(Inside(other, p.centre.x + sx * p.half.x, p.centre.z + sz * p.half.z)) << other.name;
            }
      }
    EXPECT_EQ(starts, 1) << e.tags[2];
    for (float x : {datagen::kSpawnMinX, datagen::kSpawnMaxX})
      for (float z : {datagen::kSpawnMinZ, datagen::kSpawnMaxZ}) EXPECT_FALSE(Inside(e, x, z));
  }
  EXPECT_GE(exits, 1);
}

// Inside the collision shape of a placed model, as the collision step sizes it (half extents or
// radius from the entry's size times the placement's scale, plus 5).
bool Blocked(float x, float z) {
  const auto& s = Stage();
  for (const auto& p : s.placements) {
    const auto& m = s.models[p.model];
    const float dx = x - p.position.x, dz = z - p.position.z;
    if (m.collision == 2 && std::sqrt(dx * dx + dz * dz) < p.scale.x * m.size.x + 5.0f) return true;
    if (m.collision == 1) {
      const float a = -(p.rotation.x + m.params.x) * 3.14159265f / 180.0f;
      const float lx = dx * std::cos(a) + dz * std::sin(a), lz = dz * std::cos(a) - dx * std::sin(a);
      if (std::fabs(lx) < p.scale.x * m.size.x + 5.0f && std::fabs(lz) < p.scale.z * m.size.z + 5.0f) return true;
    }
  }
  return false;
}

TEST(StageLayout, NothingTheGamePlacesStandsInsideAnObstacle) {
  const auto& s = Stage();
  for (float x = datagen::kSpawnMinX; x <= datagen::kSpawnMaxX; x += 5.0f)
    for (float z = datagen::kSpawnMinZ; z <= datagen::kSpawnMaxZ; z += 5.0f)
      EXPECT_FALSE(Blocked(x, z)) << "spawn area " << x << ", " << z;
  for (const StagePoint& p : s.points) EXPECT_FALSE(Blocked(p.centre.x, p.centre.z)) << p.name;
  for (const auto& p : s.placements) {
    const auto& tags = s.models[p.model].tags;
    if (tags.empty() || tags[0] != "ENEMY") continue;
    EXPECT_FALSE(Blocked(p.position.x, p.position.z)) << "soldier at " << p.position.x << ", " << p.position.z;
  }
  // The doors between the areas stay open: the middle of each gap is free.
  EXPECT_FALSE(Blocked(0, 50));     // north gate
  EXPECT_FALSE(Blocked(70, 0));     // east door
  EXPECT_FALSE(Blocked(-70, -20));  // west door
  // And the walls beside them block.
  EXPECT_TRUE(Blocked(-100, 50));
  EXPECT_TRUE(Blocked(70, -100));
  EXPECT_TRUE(Blocked(-70, -100));
}

TEST(StageLayout, EveryModelItNamesIsGenerated) {
  const auto& tree = datagen_test::SharedTree();
  for (const auto& m : Stage().models) EXPECT_TRUE(tree.Exists(m.folder + "/" + m.file)) << m.folder << "/" << m.file;
  EXPECT_TRUE(tree.Exists(std::string("Velmora/") + datagen::kStageFolder + "/" + Stage().ground));
}

}  // namespace
