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
#include "models/model_fixture.h"
#include "scene/kzc.h"
#include "scene/kzv_movie.h"

namespace {

using datagen_test::SharedTree;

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
