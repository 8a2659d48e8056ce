// The generated stage read back the way the stage set-up reads it: KZC_Load from the stage
// folder, with the data folder of the generated tree.
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "core/d3dapp.h"
#include "core/files.h"
#include "generated_tree.h"
#include "scene/collision.h"
#include "scene/kzc.h"
#include "scene/kzv_movie.h"
#include "support/model_fixture.h"

namespace {

using datagen_test::SharedTree;
using KZ_Lib::CHARA_OBJECT;

// The destination rooms the game's warp knows.
const char* const kRooms[] = {"育成室",     "監視室", "通路", "通路２",    "通路３",
                              "出口ゲート", "廃工場", "草原", "飼い主の家"};

class GeneratedStage : public ModelTest {
 protected:
  void SetUp() override {
    ModelTest::SetUp();
    D3DApp.Active = 1;
    LibDataLoader_Create(&SysState.LibDataLoader);
    std::memcpy(savedData_, KZ.DataFolder, sizeof savedData_);
    std::snprintf(KZ.DataFolder, sizeof KZ.DataFolder, "%s", SharedTree().path().c_str());
    ASSERT_NE(getcwd(savedCwd_, sizeof savedCwd_), nullptr);
    ASSERT_TRUE(Dir_Change((SharedTree() / "Velmora/Map/000_開発用").c_str()));
    KZC_Load("メッセージ.KZC");
  }
  void TearDown() override {
    // The loader may still be reading the scene's models from the data folder: it stops first.
    LibDataLoader_Destroy(&SysState.LibDataLoader);
    SysState.LibDataLoader.State.store(KZ_Lib::LOADER_IDLE);
    KZC_SceneFree();
    ASSERT_EQ(chdir(savedCwd_), 0);
    std::memcpy(KZ.DataFolder, savedData_, sizeof savedData_);
    ModelTest::TearDown();
  }
  static bool Tag(const std::vector<KZC_TAG>& tags, size_t i, const char* text) {
    return tags.size() > i && std::strcmp(tags[i].Text, text) == 0;
  }
  static bool Inside(const KZC_POINT& p, float x, float z) {
    return std::fabs(x - p.Centre[0]) <= p.HalfSize[0] && std::fabs(z - p.Centre[2]) <= p.HalfSize[2];
  }

  char savedData_[256];
  char savedCwd_[1024];
};

TEST_F(GeneratedStage, LoadsWithItsBoundsGroundAndEveryListedModel) {
  ASSERT_NE(Scene, nullptr);
  ASSERT_EQ(Scene->Loaded, 1);
  for (int k : {0, 2}) {
    EXPECT_EQ(Scene->BoundsMin[k], -160.0f);
    EXPECT_EQ(Scene->BoundsMax[k], 160.0f);
  }
  EXPECT_EQ(Scene->BoundsMin[1], 0.0f);
  EXPECT_EQ(Scene->BoundsMax[1], 100.0f);
  EXPECT_LE(Scene->PlacementCount, 40);

  const MODEL3_DATA* ground = Model3_Get(Scene->GroundModelId);
  ASSERT_NE(ground, nullptr);
  ASSERT_TRUE(ground->Loaded.load());
  for (int f = 0; f < ground->FaceCount; ++f) {
    const MODEL3_FACE& face = ground->Faces[f];
    const FLOAT3& first = ground->Positions[face.Corner[0][KZ_Lib::CORNER_POSITION]];
    for (int c = 0; c < face.CornerCount; ++c) {
      const FLOAT3& p = ground->Positions[face.Corner[c][KZ_Lib::CORNER_POSITION]];
      ASSERT_LE(std::fabs(p[0] - first[0]), 20.0f);
      ASSERT_LE(std::fabs(p[2] - first[2]), 20.0f);
      ASSERT_EQ(ground->Normals[face.Corner[c][KZ_Lib::CORNER_NORMAL]][1], 1.0f);
    }
  }

  // The floor shows through sub-model 0, an object drawing the same tiles and the sky around.
  ASSERT_NE(Scene->SubModelObject, nullptr);
  EXPECT_EQ(Scene->SubModelObject->ModelId, Scene->SubModelModelId);
  ASSERT_NE(Model3_Get(Scene->SubModelModelId), nullptr);
  EXPECT_GT(Model3_Get(Scene->SubModelModelId)->FaceCount, ground->FaceCount);

  for (const KZC_MODEL& m : Scene->Models) {
    SCOPED_TRACE(m.File);
    ASSERT_GE(m.ModelId, 0);
    Model3_WaitLoaded(m.ModelId);
    EXPECT_TRUE(Model3_IsLoaded(m.ModelId));
  }
  for (const KZC_OBJECT& p : Scene->Placements) EXPECT_GE(p.ObjectId, 0);
  EXPECT_FALSE(Logged("Load Error"));
}

TEST_F(GeneratedStage, OneSoldierEntryAndMessageSpots) {
  ASSERT_NE(Scene, nullptr);
  int entry = -1, entries = 0;
  for (int i = 0; i < Scene->ModelCount; ++i)
    if (Tag(Scene->Models[i].Tags, 0, "ENEMY")) entry = i, ++entries;
  ASSERT_EQ(entries, 1);
  EXPECT_EQ(Scene->Models[entry].CollisionKind, 0);
  EXPECT_STREQ(Scene->Models[entry].File, "Soldier.KZP");
  int soldiers = 0, messages = 0;
  for (const KZC_OBJECT& p : Scene->Placements) {
    soldiers += p.ModelIndex == entry;
    if (Tag(p.Tags, 0, "MSG")) {
      ++messages;
      ASSERT_GE(p.Tags.size(), 2u);
      EXPECT_GT(std::strlen(p.Tags[1].Text), 0u);
    }
  }
  EXPECT_GE(soldiers, 3);
  EXPECT_LE(soldiers, 5);
  EXPECT_GE(messages, 2);
}

TEST_F(GeneratedStage, ExitsLeadToKnownRoomsAndStartPointsOutsideThem) {
  ASSERT_NE(Scene, nullptr);
  int exits = 0;
  for (const KZC_POINT& e : Scene->Points) {
    if (!Tag(e.Tags, 0, "MOVE")) continue;
    ++exits;
    SCOPED_TRACE(e.Name);
    ASSERT_EQ(e.Tags.size(), 3u);
    EXPECT_NE(std::find_if(std::begin(kRooms), std::end(kRooms),
                           [&](const char* r) { return std::strcmp(r, e.Tags[1].Text) == 0; }),
              std::end(kRooms))
        << e.Tags[1].Text;
    const auto start = std::find_if(Scene->Points.begin(), Scene->Points.end(), [&](const KZC_POINT& p) {
      return p.Enabled && std::strcmp(p.Name, e.Tags[2].Text) == 0;
    });
    ASSERT_NE(start, Scene->Points.end()) << e.Tags[2].Text;
    for (const KZC_POINT& other : Scene->Points) {
      if (!Tag(other.Tags, 0, "MOVE")) continue;
      EXPECT_FALSE(Inside(other, start->Centre[0], start->Centre[2])) << other.Name;
    }
    // The set-up puts the player at x -40..40, z -25..15.
    for (float x : {-40.0f, 40.0f})
      for (float z : {-25.0f, 15.0f}) EXPECT_FALSE(Inside(e, x, z));
  }
  EXPECT_GE(exits, 1);
}

// A character of the heroine's radius walks the generated stage as the game walks it (one unit
// a tick towards where it heads, then the collision step), pressed along the walls of each area
// into every corner and round it. It never crosses a wall, moves at most a little more than its
// step in a tick (a wall holds it where it meets it), and stays in each corner it is pushed into.
TEST_F(GeneratedStage, ACharacterWalkedRoundEveryAreaAlongItsWallsStaysInside) {
  ASSERT_NE(Scene, nullptr);
  // The walls' centre lines (the model is 40 long across its placement's x, scaled).
  struct Segment {
    float x0, z0, x1, z1;
  };
  std::vector<Segment> walls;
  for (const KZC_OBJECT& p : Scene->Placements) {
    if (std::strcmp(Scene->Models[p.ModelIndex].File, "wall.KZP") != 0) continue;
    const float r = p.Rotation[0] * 3.14159265f / 180.0f, half = 20.0f * p.Scale[0];
    const float ux = std::cos(r) * half, uz = -std::sin(r) * half;
    walls.push_back({p.Position[0] - ux, p.Position[2] - uz, p.Position[0] + ux, p.Position[2] + uz});
  }
  ASSERT_GE(walls.size(), 10u);
  auto side = [](float ax, float az, float bx, float bz, float px, float pz) {
    return (bx - ax) * (pz - az) - (bz - az) * (px - ax);
  };
  auto crosses = [&](const Segment& w, float x0, float z0, float x1, float z1) {
    return side(w.x0, w.z0, w.x1, w.z1, x0, z0) * side(w.x0, w.z0, w.x1, w.z1, x1, z1) < 0.0f &&
           side(x0, z0, x1, z1, w.x0, w.z0) * side(x0, z0, x1, z1, w.x1, w.z1) < 0.0f;
  };

  const int model = Model3_Alloc();
  Model3_Get(model)->CollisionRadius = 4.0f;
  Model3_Get(model)->Loaded.store(1);
  CHARA_OBJECT* o = CharaObject_Get(CharaObject_Create());
  o->ModelId = model;
  o->Collision = 1;

  // Heading for (x, z) for a number of ticks; a corner leg ends held at (cx, cz).
  struct Leg {
    float x, z;
    int ticks;
    bool corner = false;
    float cx = 0.0f, cz = 0.0f;
  };
  struct Area {
    const char* name;
    float x, z;  // where the walk starts
    std::vector<Leg> legs;
  };
  // The walls hold a character 5 from their line; the bounds, 4 (its radius) inside 160.
  const Area areas[] = {
      {"start hall",
       0,
       -10,
       {{-80, 10, 120},
        {-80, 70, 80, true, -65, 45},
        {-40, 70, 60},
        {40, 40, 100},
        {80, 60, 80, true, 65, 45},
        {80, 18, 60},
        {55, -10, 60},
        {80, -30, 60},
        {80, -170, 160, true, 65, -156},
        {-80, -170, 180, true, -65, -156},
        {-80, -50, 140},
        {-55, -20, 60},
        {-80, 10, 60}}},
      {"warehouse",
       120,
       0,
       {{85, 10, 60},
        {85, 60, 60},
        {60, 60, 40, true, 75, 45},
        {170, 60, 120, true, 156, 45},
        {170, -170, 230, true, 156, -156},
        {60, -170, 120, true, 75, -156},
        {60, -50, 140},
        {85, 20, 90},
        {60, 30, 40},
        {60, 60, 40, true, 75, 45}}},
      {"garden",
       -120,
       -20,
       {{-85, 60, 100},
        {-60, 60, 40, true, -75, 45},
        {-170, 60, 120, true, -156, 45},
        {-170, -170, 230, true, -156, -156},
        {-60, -170, 120, true, -75, -156},
        {-60, -50, 140}}},
      {"north yard",
       0,
       80,
       {{-60, 70, 70},
        {-60, 40, 30},
        {-170, 40, 120, true, -156, 55},
        {-170, 170, 130, true, -156, 156},
        {170, 170, 330, true, 156, 156},
        {170, 40, 130, true, 156, 55},
        {60, 40, 110}}},
  };
  for (const Area& area : areas) {
    SCOPED_TRACE(area.name);
    CharaObject_PositionSetXYZ(o, area.x, 0.0f, area.z);
    o->Velocity[0] = o->Velocity[1] = o->Velocity[2] = 0.0f;
    for (const Leg& leg : area.legs) {
      SCOPED_TRACE(testing::Message() << "heading for " << leg.x << ", " << leg.z);
      for (int t = 0; t < leg.ticks; ++t) {
        const float x0 = o->Position[0], z0 = o->Position[2];
        const float dx = leg.x - x0, dz = leg.z - z0, d = std::sqrt(dx * dx + dz * dz);
        if (d > 1.0f) o->Position[0] += dx / d, o->Position[2] += dz / d;
        Collision_Update();
        const float x1 = o->Position[0], z1 = o->Position[2];
        ASSERT_LE(std::hypot(x1 - x0, z1 - z0), 1.5f)
            << "tick " << t << " from " << x0 << ", " << z0 << " to " << x1 << ", " << z1;
        for (const Segment& w : walls)
          ASSERT_FALSE(crosses(w, x0, z0, x1, z1))
              << "tick " << t << " from " << x0 << ", " << z0 << " to " << x1 << ", " << z1 << " through the wall "
              << w.x0 << ", " << w.z0 << " - " << w.x1 << ", " << w.z1;
      }
      if (leg.corner) {
        EXPECT_NEAR(o->Position[0], leg.cx, 1.0f);
        EXPECT_NEAR(o->Position[2], leg.cz, 1.0f);
      }
    }
  }
}

}  // namespace

namespace {

// The cut-scene soldier stands upright: its keys turn it by the heading alone, so its up axis
// stays up in the world matrix the model renderer builds from them.
TEST(GeneratedMovie, TheSoldierStandsUprightFacingTheCameraPath) {
  const std::vector<uint8_t> bytes = datagen_test::ReadBytes(SharedTree() / "Velmora/Movie/兵士.KZV");
  ASSERT_GT(bytes.size(), 7u);
  KZV_DATA movie;
  ASSERT_TRUE(KZV_ReadMemory(&movie, KZV_VERSION_CURRENT, bytes.data(), bytes.size(), "兵士.KZV", 64, nullptr));
  const KZV_ITEM* soldier = nullptr;
  for (const KZV_ITEM* item : movie.Items)
    if (item->Type == KZV_MODEL) soldier = item;
  ASSERT_NE(soldier, nullptr);
  ASSERT_GT(soldier->KeyCount, 0);
  for (int k = 0; k < soldier->KeyCount; ++k) {
    SCOPED_TRACE(k);
    const float* r = soldier->Keys[k].Rotation;
    EXPECT_EQ(r[0], 200.0f) << "the heading";
    D3DXMATRIX world;
    KZ.Matrix_World(&world, 0, 0, 0, r[0], r[1], r[2], 1, 1, 1);
    D3DXVECTOR3 up;
    KZ.Vec3_TransformPoint(&up, 0, 1, 0, world);
    EXPECT_NEAR(up.y, 1.0f, 1e-5f);
    EXPECT_NEAR(up.x, 0.0f, 1e-5f);
    EXPECT_NEAR(up.z, 0.0f, 1e-5f);
  }
}

}  // namespace
