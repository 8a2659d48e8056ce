// A whole stage, headless: a scene file written by the engine's writer, with a grid ground, a
// sub-model, a model entry placed three times, a box and a cylinder, loaded through the loader
// thread; then characters fall, walk and push on it.
#include <cmath>
#include <cstring>
#include <string>

#include "models/kzp.h"
#include "scene/collision.h"
#include "scene_fixture.h"
#include "support/temp_folder.h"

namespace {

using KZ_Lib::CHARA_OBJECT;

// A flat grid of cells x cells squares of the given size, centred on the origin at y = 0, each
// square cut into two triangles; one upward normal.
void GridModelSave(const std::string& path, int cells, float size) {
  MODEL3_DATA* m = Model3_Create();
  const int side = cells + 1;
  const float half = cells * size / 2;
  for (int z = 0; z < side; ++z)
    for (int x = 0; x < side; ++x) m->Positions.push_back({x * size - half, 0.0f, z * size - half});
  m->Normals.push_back({0.0f, 1.0f, 0.0f});
  for (int z = 0; z < cells; ++z)
    for (int x = 0; x < cells; ++x) {
      const int a = z * side + x, b = a + 1, c = a + side + 1, d = a + side;
      const int tris[2][3] = {{a, d, c}, {a, c, b}};
      for (const auto& t : tris) {
        MODEL3_FACE f;
        f.CornerCount = 3;
        for (int k = 0; k < 3; ++k) f.Corner[k][KZ_Lib::CORNER_POSITION] = t[k];
        m->Faces.push_back(f);
      }
    }
  m->PositionCount = static_cast<int32_t>(m->Positions.size());
  m->NormalCount = 1;
  m->FaceCount = static_cast<int32_t>(m->Faces.size());
  m->SkinWeights.resize(m->Positions.size());
  ASSERT_TRUE(KZP_Save(m, path.c_str()));
  Model3_Free(m);
}

class Stage : public SceneTest {
 protected:
  void SetUp() override {
    SceneTest::SetUp();
    std::strcpy(savedData_, KZ.DataFolder);
    std::snprintf(KZ.DataFolder, sizeof KZ.DataFolder, "%s", data_.path().c_str());
    data_.MakeFolder("Velmora/Map/stage");
    GridModelSave(data_ / "Velmora/Map/stage/ground.kzp", 16, 10.0f);  // 512 faces over -80..80
    GridModelSave(data_ / "Velmora/Map/stage/sky.kzp", 1, 400.0f);
    GridModelSave(data_ / "Velmora/Map/crate.kzp", 1, 4.0f);
    LibDataLoader_Create(&SysState.LibDataLoader);

    // The stage, made the way a tool makes one.
    KZC_SceneNew();
    std::strcpy(Scene->GroundFile, "ground.kzp");
    Scene->SubModelUsed[0] = 1;
    std::strcpy(Scene->SubModelFiles[0], "sky.kzp");
    Scene->Boxes[0] = {1, 40, 0, 0, 0, 5};
    Scene->BoxCount = 1;
    Scene->Cylinders[0] = {1, -40, 0, -40, 5};
    Scene->CylinderCount = 1;
    KZC_MODEL crate;
    std::strcpy(crate.Folder, "Velmora\\Map");
    std::strcpy(crate.File, "crate.kzp");
    std::strcpy(crate.Tags[0].Text, "ENEMY");
    Scene->Models = {crate};
    Scene->ModelCount = 1;
    for (int i = 0; i < 3; ++i) {
      KZC_OBJECT p;
      p.Position[0] = -60.0f + 10.0f * i;
      p.Position[2] = 60.0f;
      p.Rotation[0] = 90.0f * i;
      Scene->Placements.push_back(p);
    }
    Scene->PlacementCount = 3;
    KZC_EFFECT e;
    std::strcpy(e.Folder, "Velmora\\Effect");
    std::strcpy(e.File, "missing.kze");
    Scene->Effects = {e};
    ASSERT_TRUE(KZC_Save((data_ / "Velmora/Map/stage/stage.KZC").c_str()));
    KZC_SceneFree();
  }
  void TearDown() override {
    // The loader reads the data folder: it stops before the folder is put back.
    LibDataLoader_Destroy(&SysState.LibDataLoader);
    SysState.LibDataLoader.State.store(KZ_Lib::LOADER_IDLE);
    std::strcpy(KZ.DataFolder, savedData_);
    SceneTest::TearDown();
  }

  void LoadStage() {
    ScopedFolder in(data_ / "Velmora/Map/stage");
    KZC_Load("stage.KZC");
    ASSERT_NE(Scene, nullptr);
    ASSERT_EQ(Scene->Loaded, 1);
    // The listed models arrive on the loader thread.
    for (int i = 0; i < 50 && !Model3_IsLoaded(Scene->Models[0].ModelId); ++i)
      Model3_WaitLoaded(Scene->Models[0].ModelId);
  }
  static CHARA_OBJECT* Character(float x, float y, float z) {
    CHARA_OBJECT* o = CharaObject_Get(CharaObject_Create());
    o->ModelId = LoadedModel(3.5f);
    o->Collision = 1;
    CharaObject_PositionSetXYZ(o, x, y, z);
    return o;
  }
  static void Steps(int n) {
    for (int i = 0; i < n; ++i) Collision_Update();
  }
  static float Distance(const CHARA_OBJECT* a, const CHARA_OBJECT* b) {
    return std::hypot(a->Position[0] - b->Position[0], a->Position[2] - b->Position[2]);
  }

  TempFolder data_;
  char savedData_[256] = {};
};

TEST_F(Stage, LoadsWithItsGroundSubModelAndOneObjectPerPlacement) {
  LoadStage();
  EXPECT_TRUE(Model3_IsLoaded(Scene->GroundModelId)) << "the ground is waited for";
  EXPECT_EQ(Model3_Get(Scene->GroundModelId)->FaceCount, 512);
  EXPECT_TRUE(Model3_IsLoaded(Scene->SubModelModelId));
  ASSERT_NE(Scene->SubModelObject, nullptr);
  EXPECT_EQ(Scene->SubModelObject->ModelId, Scene->SubModelModelId);
  EXPECT_EQ(Scene->SubModelObject->Collision, 0);
  EXPECT_EQ(Scene->SubModelModel->DrawMode, 3);

  const int model = Scene->Models[0].ModelId;
  ASSERT_TRUE(Model3_IsLoaded(model));
  EXPECT_STREQ(Scene->Models[0].Tags[0].Text, "ENEMY");
  EXPECT_EQ(CharaObject_Count(), 4) << "the sub-model's object and one per placement";
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    const CHARA_OBJECT* o = CharaObject_Get(Scene->Placements[i].ObjectId);
    ASSERT_NE(o, nullptr);
    EXPECT_NE(Scene->Placements[i].ObjectId, Scene->SubModelObjectId);
    EXPECT_EQ(o->ModelId, model);
    EXPECT_EQ(o->Position[0], -60.0f + 10.0f * i);
    EXPECT_EQ(o->Rotation[0], 90.0f * i);
  }
  EXPECT_EQ(Scene->Effects[0].EffectDataId, -1);
}

TEST_F(Stage, CharactersFallLandAndAreBlockedPushedAndKeptInside) {
  LoadStage();
  CHARA_OBJECT* faller = Character(5.3f, 30, 2.7f);
  Steps(120);
  EXPECT_NEAR(faller->Position[1], 0.1f, 1e-4) << "on the floor, lifted 0.1 along its normal";
  EXPECT_EQ(faller->Velocity[1], 0.0f);
  EXPECT_GE(faller->FloorPolygon, 0);
  EXPECT_EQ(Scene->GroundFace[faller->OwnIndex], faller->FloorPolygon);
  Steps(30);
  EXPECT_NEAR(faller->Position[1], 0.1f, 1e-4) << "and stays there";

  // Walking into the box at x = 40 (half-size 5): stopped at its face.
  CHARA_OBJECT* walker = Character(15, 0.1f, 0);
  walker->Velocity[0] = 0.3f;
  Steps(200);
  EXPECT_GT(walker->Position[0], 30.0f);
  EXPECT_LT(walker->Position[0], 40.0f - 8.5f + 1.0f);

  // Inside the cylinder at (-40, -40), radius 5: pushed out to 5 + 3.5.
  CHARA_OBJECT* pushed = Character(-38, 0.1f, -40);
  Steps(40);
  EXPECT_NEAR(std::hypot(pushed->Position[0] + 40, pushed->Position[2] + 40), 8.5f, 0.01f);

  // Running off the ground toward the edge of the bounds: held at bound - radius.
  CHARA_OBJECT* runner = Character(70, 0.1f, -70);
  runner->Velocity[0] = 2.0f;
  Steps(60);
  EXPECT_EQ(runner->Position[0], 100.0f - 3.5f);
  EXPECT_GE(runner->Position[1], 0.0f);

  // Two characters at one place are pushed apart until they no longer overlap.
  CHARA_OBJECT* a = Character(10, 0.1f, -20);
  CHARA_OBJECT* b = Character(10.2f, 0.1f, -20.1f);
  Steps(40);
  EXPECT_GE(Distance(a, b), 7.0f);
  EXPECT_EQ(a->Touched, 1);
  EXPECT_EQ(b->Touched, 1);
  EXPECT_NEAR(a->Position[1], 0.1f, 1e-4) << "still on the floor";

  // The placed objects do not take part.
  EXPECT_EQ(CharaObject_Get(Scene->Placements[0].ObjectId)->Position[1], 0.0f);
}

TEST_F(Stage, LoadingAgainReleasesTheFirstScenesModelsAndSubModelObject) {
  LoadStage();
  const int ground = Scene->GroundModelId, sub = Scene->SubModelModelId, listed = Scene->Models[0].ModelId;
  const int subObject = Scene->SubModelObjectId;
  LoadStage();
  for (int id : {ground, sub, listed}) {
    SCOPED_TRACE(id);
    ASSERT_NE(Model3_Get(id), nullptr);
    EXPECT_EQ(Model3_Get(id)->ReleaseRequested.load(), 1);
  }
  // The sub-model's object was released and is the first free one the new scene takes; the
  // placement objects are the stage clean-up's to release.
  EXPECT_EQ(Scene->SubModelObjectId, subObject);
  EXPECT_EQ(CharaObject_Count(), 7);
  EXPECT_NE(Scene->GroundModelId, ground);
  EXPECT_TRUE(Model3_IsLoaded(Scene->GroundModelId));
}

}  // namespace
