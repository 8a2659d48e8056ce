/*
 * Tests for reading and writing KZC scene files in memory, and for loading and saving them on
 * disk. KzcFile builds the bytes of each stored version with kzc_test::Build and passes them to
 * KZC_ReadMemory. It then checks the fields read, the defaults kept for what a version lacks,
 * byte-identical round trips, and that hostile or cut-short input is refused. KzcLoad points
 * KZ.DataFolder at a temporary folder for each test and restores it afterwards. It checks what
 * KZC_Load leaves in the global Scene, in the chara objects and in the effect library, and what
 * KZC_Save needs in order to write.
 */
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "scene/effect.h"
#include "scene_fixture.h"
#include "support/kzc_builder.h"
#include "support/kze_builder.h"
#include "support/temp_folder.h"

namespace {

using kzc_test::Build;
using kzc_test::Bytes;
using kzc_test::Sample;

// The versions the builder writes, oldest first. 2010000 lies between them but has no reader, as
// the load test below shows.
constexpr int kVersions[] = {2002000, 2002010, 2020000, 2020100, 2021000};

class KzcFile : public SceneTest {
 protected:
  // The fixed name "test.kzc" is what appears in the reader's error log line, which the
  // hostile-file test matches.
  static bool Read(KZC_SCENE* s, const std::vector<uint8_t>& bytes, int version) {
    return KZC_ReadMemory(s, version, bytes.data(), bytes.size(), "test.kzc");
  }
  // Serialises into a fresh vector. The return value of KZC_WriteMemory is not checked, so a
  // failed write shows up as a byte mismatch.
  static std::vector<uint8_t> Written(KZC_SCENE* s) {
    std::vector<uint8_t> bytes;
    KZC_WriteMemory(s, &bytes);
    return bytes;
  }
};

// Collects the tag texts so whole tag lists can be compared with EXPECT_EQ and printed readably on
// failure.
std::vector<std::string> TagTexts(const std::vector<KZC_TAG>& tags) {
  std::vector<std::string> out;
  for (const KZC_TAG& t : tags) out.push_back(t.Text);
  return out;
}

using Texts = std::vector<std::string>;

TEST_F(KzcFile, EveryStoredVersionReadsWhatItHoldsAndKeepsTheRest) {
  // Each flag says whether the version stores a section: bounds and cylinders from 2002010, the
  // model, placement, effect and point lists from 2020000, collision shapes and sizes from
  // 2020100, and tags from 2021000.
  struct Case {
    int version;
    bool bounds, lists, shape, tags;
  };
  const Case cases[] = {
      {2002000, false, false, false, false}, {2002010, true, false, false, false}, {2020000, true, true, false, false},
      {2020100, true, true, true, false},    {2021000, true, true, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version);
    KZC_SCENE s;
    ASSERT_TRUE(Read(&s, Build(Sample(), c.version).data, c.version));
    EXPECT_EQ(s.Version, c.version);
    EXPECT_EQ(s.BoxCount, 2);
    EXPECT_EQ(s.Boxes[0].Kind, 1);
    EXPECT_EQ(s.Boxes[0].Z, 20.0f);
    EXPECT_EQ(s.Boxes[0].Angle, 30.0f);
    EXPECT_EQ(s.Boxes[0].HalfSize, 4.0f);
    EXPECT_EQ(s.Boxes[1].Kind, 0);
    EXPECT_EQ(s.Boxes[1].HalfSize, 7.0f);
    // The sample holds two boxes, so Boxes[2] was never read and keeps its default half size of 5.
    EXPECT_EQ(s.Boxes[2].HalfSize, 5.0f) << "slots past the count keep their defaults";
    EXPECT_STREQ(s.GroundFile, "ground.kzp");
    EXPECT_EQ(s.SubModelUsed[0], 1);
    EXPECT_STREQ(s.SubModelFiles[0], "sky.kzp");
    // The builder stores this name in Shift-JIS, and the reader must hand it back converted to
    // UTF-8.
    EXPECT_STREQ(s.SubModelFiles[3], "敵.kzp") << "Shift-JIS is read as UTF-8";
    EXPECT_EQ(s.SubModelUsed[5], 2);
    EXPECT_STREQ(s.SubModelFiles[5], "");

    if (c.bounds) {
      EXPECT_EQ(s.BoundsMin[0], -250.0f);
      EXPECT_EQ(s.BoundsMin[1], -3.0f);
      EXPECT_EQ(s.BoundsMax[2], 320.0f);
      EXPECT_EQ(s.CylinderCount, 1);
      EXPECT_EQ(s.Cylinders[0].X, 40.0f);
      EXPECT_EQ(s.Cylinders[0].Radius, 6.0f);
    } else {
      // Without a bounds section the scene keeps its default box from (-100, 0, -100) to (100,
      // 100, 100).
      const float min[3] = {-100, 0, -100}, max[3] = {100, 100, 100};
      for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(s.BoundsMin[k], min[k]);
        EXPECT_EQ(s.BoundsMax[k], max[k]);
      }
      EXPECT_EQ(s.CylinderCount, 0);
    }
    if (!c.lists) {
      EXPECT_EQ(s.ModelCount, 0);
      EXPECT_TRUE(s.Models.empty() && s.Placements.empty() && s.Effects.empty() && s.Points.empty());
      // A version without the lists has nothing more to check, so the rest of the loop is skipped.
      continue;
    }

    ASSERT_EQ(s.ModelCount, 2);
    ASSERT_EQ(s.Models.size(), 2u);
    EXPECT_STREQ(s.Models[0].Folder, "Velmora\\Map");
    EXPECT_STREQ(s.Models[1].File, "crate.kzp");
    // Reading only fills the record, so no model is bound and the id stays -1.
    EXPECT_EQ(s.Models[0].ModelId, -1);
    if (c.shape) {
      EXPECT_EQ(s.Models[0].CollisionKind, 2);
      EXPECT_EQ(s.Models[0].CollisionParam[0], 15.0f);
      EXPECT_EQ(s.Models[0].Size[0], 3.0f);
      EXPECT_EQ(s.Models[1].CollisionParam[1], 2.5f);
      EXPECT_EQ(s.Models[1].Size[2], 8.0f);
    } else {
      // Before shapes were stored, a model keeps the new-entry collision kind 0 and size 5.
      EXPECT_EQ(s.Models[0].CollisionKind, 0);
      EXPECT_EQ(s.Models[0].Size[0], 5.0f);
    }
    if (c.tags) {
      EXPECT_EQ(TagTexts(s.Models[0].Tags), (Texts{"ENEMY", "敵"}));
      EXPECT_TRUE(s.Models[1].Tags.empty());
      EXPECT_EQ(TagTexts(s.Placements[0].Tags), (Texts{"MSG", "hello"}));
    } else {
      EXPECT_EQ(TagTexts(s.Models[0].Tags), Texts{""}) << "a new entry holds one empty tag";
      EXPECT_EQ(TagTexts(s.Placements[0].Tags), Texts{""});
    }

    ASSERT_EQ(s.PlacementCount, 3);
    ASSERT_EQ(s.Placements.size(), 3u);
    EXPECT_EQ(s.Placements[1].ModelIndex, 1);
    EXPECT_EQ(s.Placements[1].Shown, 0);
    EXPECT_EQ(s.Placements[2].Position[0], 20.0f);
    EXPECT_EQ(s.Placements[2].Position[2], -8.0f);
    EXPECT_EQ(s.Placements[2].Rotation[0], 60.0f);
    EXPECT_EQ(s.Placements[2].Scale[1], 3.0f);

    ASSERT_EQ(s.Effects.size(), 2u);
    EXPECT_EQ(s.Effects[1].Enabled, 0);
    EXPECT_EQ(s.Effects[0].Position[1], 7.0f);
    EXPECT_EQ(s.Effects[0].Rotation[2], 45.0f);
    EXPECT_EQ(s.Effects[0].Scale[0], 2.0f);
    EXPECT_STREQ(s.Effects[0].Folder, "Velmora\\Effect");
    EXPECT_STREQ(s.Effects[1].File, "smoke.kze");
    EXPECT_EQ(s.Effects[1].EffectDataId, -1);

    ASSERT_EQ(s.PointCount, 3);
    ASSERT_EQ(s.Points.size(), 3u);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(std::string(s.Points[i].Name), "point" + std::to_string(i));
    EXPECT_EQ(s.Points[2].Enabled, 0);
    EXPECT_EQ(s.Points[1].Centre[0], 101.0f);
    EXPECT_EQ(s.Points[1].HalfSize[2], 4.0f);
    EXPECT_EQ(s.Points[1].HalfSize[0], 10.0f);
    EXPECT_EQ(TagTexts(s.Points[0].Tags), (Texts{"MOVE", "出口", "point2"}));
    EXPECT_TRUE(s.Points[1].Tags.empty());
  }
}

TEST_F(KzcFile, TheTagIsNotCompared) {
  kzc_test::Scene scene = Sample();
  scene.tag = "XYZ";
  KZC_SCENE s;
  EXPECT_TRUE(Read(&s, Build(scene, 2021000).data, 2021000));
  EXPECT_EQ(s.PointCount, 3);
}

// Reading then writing the newest layout must reproduce the built file exactly, and so must a
// second read and write of that output.
TEST_F(KzcFile, SaveWritesTheFormatAndSaveLoadSaveIsByteIdentical) {
  const Bytes file = Build(Sample(), 2021000);
  KZC_SCENE s;
  ASSERT_TRUE(Read(&s, file.data, 2021000));
  const std::vector<uint8_t> first = Written(&s);
  EXPECT_EQ(first, file.data) << "ten slot entries, every tag, the counts of the lists";
  KZC_SCENE back;
  ASSERT_TRUE(Read(&back, first, 2021000));
  EXPECT_EQ(Written(&back), first);
}

// An older file saved again is the newest layout of what it held: ten slot entries, and new-entry
// values (one empty tag, default shapes) for what its version lacked.
TEST_F(KzcFile, OlderFilesSaveAsTheNewestLayout) {
  for (int version : kVersions) {
    SCOPED_TRACE(version);
    KZC_SCENE s;
    kzc_test::Scene scene = Sample();
    // Four slot entries, while the writer always writes ten.
    scene.slots.resize(4);  // fewer entries than the writer writes
    ASSERT_TRUE(Read(&s, Build(scene, version).data, version));
    kzc_test::Scene expected = scene;
    // The writer pads the slots to ten unused, empty entries.
    expected.slots.resize(10, {0, ""});
    if (version < 2002010) {
      for (int k = 0; k < 3; ++k) {
        expected.boundsMin[k] = k == 1 ? 0.0f : -100.0f;
        expected.boundsMax[k] = 100.0f;
      }
      expected.cylinders.clear();
    }
    if (version < 2020000) {
      expected.models.clear();
      expected.placements.clear();
      expected.effects.clear();
      expected.points.clear();
    }
    for (kzc_test::Model& m : expected.models) {
      // Rebuilding from folder and file alone gives the builder's defaults for shape, size and
      // tags.
      if (version < 2020100) m = kzc_test::Model{m.folder, m.file};
      if (version < 2021000) m.tags = {""};
    }
    for (kzc_test::Placement& p : expected.placements)
      if (version < 2021000) p.tags = {""};
    // The saved bytes must match the newest layout of the expected scene, and the record's version
    // becomes the newest one.
    EXPECT_EQ(Written(&s), Build(expected, 2021000).data);
    EXPECT_EQ(s.Version, 2021000);
  }
}

TEST_F(KzcFile, TextsUpToTheirFieldAreReadAndShorterLengthsReadEmpty) {
  kzc_test::Scene scene = Sample();
  // 255 bytes is the longest text accepted; the hostile cases below refuse 256.
  scene.ground = std::string(255, 'g');
  Bytes file = Build(scene, 2021000);
  KZC_SCENE s;
  ASSERT_TRUE(Read(&s, file.data, 2021000));
  EXPECT_EQ(std::strlen(s.GroundFile), 255u);

  scene.ground = "";
  file = Build(scene, 2021000);
  // Patching the stored length to -5 leaves no text bytes behind it.
  file.PatchI32("ground", -5);  // no bytes follow a length of 0 or less
  // The field is filled first, so the check shows that reading empties it rather than leaving it
  // untouched.
  std::strcpy(s.GroundFile, "before");
  ASSERT_TRUE(Read(&s, file.data, 2021000));
  EXPECT_STREQ(s.GroundFile, "");
}

TEST_F(KzcFile, HostileFilesAreRefusedAndTheRecordIsLeftAsItWas) {
  // The refusals below cover: box and cylinder counts over 100, slot counts over 10, texts over
  // 255 bytes, any negative count, and counts that point past the end of the file.
  struct Case {
    const char* name;
    int version;
    std::function<void(kzc_test::Scene&)> scene;  // changes made before building
    std::function<void(Bytes&)> patch;            // changes made to the bytes
    const char* reason;
  };
  auto none = [](kzc_test::Scene&) {};
  auto keep = [](Bytes&) {};
  // Returns a patch that overwrites the 32-bit value at the builder's named mark, for example
  // count("boxes", -1).
  auto count = [](const char* mark, int64_t v) { return [=](Bytes& b) { b.PatchI32(mark, v); }; };
  const Case cases[] = {
      {"box count 101", 2021000, [](kzc_test::Scene& s) { s.boxes.resize(101); }, keep, "箱の数 101"},
      {"box count 101, old layout", 2002000, [](kzc_test::Scene& s) { s.boxes.resize(101); }, keep, "箱の数 101"},
      {"negative box count", 2021000, none, count("boxes", -1), "箱の数 -1"},
      {"cylinder count 101", 2020100, [](kzc_test::Scene& s) { s.cylinders.resize(101); }, keep, "円柱の数 101"},
      {"slot count 11", 2021000, [](kzc_test::Scene& s) { s.slots.resize(11); }, keep, "サブモデル数 11"},
      {"negative slot count", 2002010, none, count("slots", -3), "サブモデル数 -3"},
      {"300-byte string", 2021000, [](kzc_test::Scene& s) { s.ground = std::string(300, 'x'); }, keep,
       "文字列の長さ 300"},
      {"256-byte string", 2020000, [](kzc_test::Scene& s) { s.models[1].file = std::string(256, 'x'); }, keep,
       "文字列の長さ 256"},
      {"300-byte tag", 2021000, [](kzc_test::Scene& s) { s.points[0].tags[1] = std::string(300, 't'); }, keep,
       "文字列の長さ 300"},
      {"negative model count", 2020000, none, count("models", -1), "モデル数 -1"},
      {"negative placement count", 2021000, none, count("placements", -2), "配置数 -2"},
      {"negative effect count", 2020100, none, count("effects", -1), "エフェクト数 -1"},
      {"negative point count", 2020000, none, count("points", INT32_MIN), "ポイント数"},
      {"negative tag count", 2021000, none, count("model tags", -1), "タグ数 -1"},
      {"negative point tag count", 2020000, none, count("point tags", -7), "タグ数 -7"},
      {"model count past the file", 2021000, none, count("models", INT32_MAX), "途中で終わって"},
      {"placement count past the file", 2020100, none, count("placements", 1000), "途中で終わって"},
      {"tag count past the file", 2021000, none, count("placement tags", 1 << 28), "途中で終わって"},
      {"box count past the file", 2021000, none, count("boxes", 90), "途中で終わって"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    kzc_test::Scene scene = Sample();
    c.scene(scene);
    Bytes file = Build(scene, c.version);
    c.patch(file);
    // Clearing the log makes each case's Logged checks see only this read.
    ClearLog();
    KZC_SCENE s;
    EXPECT_FALSE(Read(&s, file.data, c.version));
    EXPECT_TRUE(Logged("*** Error *** KZC 読み込み失敗 test.kzc")) << c.reason;
    EXPECT_TRUE(Logged(c.reason));
    // A refused read leaves the record as a new one: no boxes, no ground file, no slot in use, and
    // empty lists.
    EXPECT_EQ(s.BoxCount, 0);
    EXPECT_STREQ(s.GroundFile, "");
    EXPECT_EQ(s.SubModelUsed[0], 0);
    EXPECT_TRUE(s.Models.empty() && s.Placements.empty() && s.Points.empty());
  }
}

// Every proper prefix of a valid file of each version must be refused and leave no boxes, while
// the full file still reads.
TEST_F(KzcFile, EveryTruncationIsRefusedCleanly) {
  for (int version : kVersions) {
    SCOPED_TRACE(version);
    const std::vector<uint8_t> full = Build(Sample(), version).data;
    for (size_t n = 0; n < full.size(); ++n) {
      // n runs from 0 to one byte short of the whole file.
      const std::vector<uint8_t> cut(full.begin(), full.begin() + static_cast<long>(n));
      KZC_SCENE s;
      ASSERT_FALSE(Read(&s, cut, version)) << n << " bytes";
      ASSERT_EQ(s.BoxCount, 0);
    }
    KZC_SCENE s;
    EXPECT_TRUE(Read(&s, full, version));
  }
  // The log is not cleared in this test, so one end-of-file message from any cut is enough.
  EXPECT_TRUE(Logged("ファイルが途中で終わっています"));
}

class KzcLoad : public SceneTest {
 protected:
  // The real data folder is saved before it is pointed at the temporary folder, so that TearDown
  // can restore it. snprintf keeps the path within the field's size.
  void SetUp() override {
    SceneTest::SetUp();
    std::strcpy(savedData_, KZ.DataFolder);
    std::snprintf(KZ.DataFolder, sizeof KZ.DataFolder, "%s", folder_.path().c_str());
    EffectsClear();
  }
  void TearDown() override {
    EffectsClear();
    std::strcpy(KZ.DataFolder, savedData_);
    SceneTest::TearDown();
  }
  // The scene's effects are the stage clean-up's to release, as the game's is.
  static void EffectsClear() {
    // Instances are deleted before the data records they play are released.
    Effect.InstanceDeleteAll();
    Effect.DataReleaseAll();
  }
  // Returns the full path of the written file, ready to pass to KZC_Load.
  std::string Write(const std::string& name, const std::vector<uint8_t>& bytes) {
    folder_.Write(name, bytes);
    return folder_ / name;
  }
  // The state a refused load must leave: a new scene named 新規.KZC, not loaded, with no boxes,
  // models or placements, no ground model and no chara objects.
  static void ExpectEmptyUnloaded() {
    ASSERT_NE(Scene, nullptr);
    EXPECT_EQ(Scene->Loaded, 0);
    EXPECT_STREQ(Scene->Name, "新規.KZC");
    EXPECT_EQ(Scene->BoxCount, 0);
    EXPECT_TRUE(Scene->Models.empty() && Scene->Placements.empty());
    EXPECT_EQ(Scene->GroundModelId, -1);
    EXPECT_EQ(CharaObject_Count(), 0);
  }
  TempFolder folder_;
  char savedData_[256] = {};
};

TEST_F(KzcLoad, RefusedFilesLeaveTheNewEmptySceneNotLoaded) {
  // A valid newest file with only its version field patched, so each version case fails on the
  // version check alone.
  auto withVersion = [](int version) {
    Bytes b = Build(Sample(), 2021000);
    b.PatchI32("version", version);
    return b.data;
  };
  kzc_test::Scene hostile = Sample();
  hostile.boxes.resize(101);
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;  // empty: no file
    const char* box;             // expected message box, or null
    const char* log;             // expected log line, or null
  };
  const Case cases[] = {
      {"missing", {}, nullptr, "を開くことができませんでした。"},
      {"six bytes", {'K', 'Z', 'C', 0x40, 0xD6, 0x1E}, nullptr, "途中で終わって"},
      {"too old", withVersion(2001999), "KZC形式のバージョンが古いので\n読み込むことができません。\n\n", nullptr},
      {"too new", withVersion(2021001),
       "KZC形式のバージョンが新しいので\n読み込むことができません。\n最新版へバージョンアップして下さい。\n\n",
       nullptr},
      {"no reader", withVersion(2010000), "KZC形式のバージョン 2010000 には対応していません。", nullptr},
      {"box count 101", Build(hostile, 2021000).data, nullptr, "箱の数 101"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The message boxes are cleared per case, so each case counts only its own.
    Boxes().clear();
    ClearLog();
    // The missing case uses a path that is never written; every other case writes its bytes under
    // its own name.
    const std::string path = c.bytes.empty() ? folder_ / "missing.kzc" : Write(std::string(c.name) + ".kzc", c.bytes);
    KZC_Load(path.c_str());
    ExpectEmptyUnloaded();
    if (c.box) {
      ASSERT_EQ(Boxes().size(), 1u);
      EXPECT_NE(Boxes()[0].find(c.box), std::string::npos) << Boxes()[0];
      // The message box must also name the file it refused.
      EXPECT_NE(Boxes()[0].find(path), std::string::npos);
    } else {
      EXPECT_TRUE(Boxes().empty());
    }
    if (c.log) {
      EXPECT_TRUE(Logged(c.log));
    }
    if (c.bytes.empty()) {
      EXPECT_TRUE(Logged(path + " を開くことができませんでした。"));
    }
  }
}

TEST_F(KzcLoad, PlacementsBecomeObjectsAndMissingFilesAreReported) {
  kzc_test::Scene scene = Sample();
  scene.ground = "";
  // No ground file and an unused slot 0, so neither a ground model nor a sub-model object is made.
  scene.slots[0] = {0, ""};
  scene.placements[2].index = 7;  // outside the model list
  const std::string path = Write("scene.kzc", Build(scene, 2021000).data);
  KZC_Load(path.c_str());
  ASSERT_NE(Scene, nullptr);
  EXPECT_EQ(Scene->Loaded, 1);
  EXPECT_STREQ(Scene->Name, path.c_str());
  EXPECT_EQ(Scene->GroundModelId, -1) << "no ground file, no ground model";
  EXPECT_EQ(Scene->SubModelObjectId, -1);
  for (const KZC_MODEL& m : Scene->Models) EXPECT_EQ(m.ModelId, -1);
  // The logged path joins the data folder and the model folder with a backslash, and the file name
  // with a slash.
  EXPECT_TRUE(Logged("*** Load Error *** " + folder_.path() + "\\Velmora\\Map/rock.kzp"));
  EXPECT_TRUE(Logged("*** Load Error *** " + folder_.path() + "\\Velmora/crate.kzp"));

  // Each placement becomes one object, including the one whose model index is out of range.
  ASSERT_EQ(CharaObject_Count(), 3);
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    const KZC_OBJECT& p = Scene->Placements[i];
    const KZ_Lib::CHARA_OBJECT* o = CharaObject_Get(p.ObjectId);
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(o->ModelId, -1);
    EXPECT_EQ(o->Visible, p.Shown);
    // Each object has no model bound and collision off, and copies its placement's visibility,
    // position, rotation and scale.
    EXPECT_EQ(o->Collision, 0);
    for (int k = 0; k < 3; ++k) {
      EXPECT_EQ(o->Position[k], p.Position[k]);
      EXPECT_EQ(o->Rotation[k], p.Rotation[k]);
      EXPECT_EQ(o->Scale[k], p.Scale[k]);
    }
  }
  EXPECT_EQ(Scene->Placements[2].ModelIndex, 7) << "kept as stored, so a save writes it back";
  for (const KZC_EFFECT& e : Scene->Effects) EXPECT_EQ(e.EffectDataId, -1) << "the KZE files do not exist";
}

// An effect of the given number of parts, each with one key.
std::vector<uint8_t> EffectFile(int parts, const std::string& tag = "KZE ") {
  kze_test::Effect e;
  e.tag = tag;
  e.parts.assign(static_cast<size_t>(parts), kze_test::Part{});
  return kze_test::Build(e);
}

TEST_F(KzcLoad, PlacementsOfOneFileShareItsEffectDataAndEachPlaysAnInstanceOfItsOwn) {
  folder_.MakeFolder("fx/sub");
  Write("fx/fire.kze", EffectFile(3));
  Write("fx/smoke.kze", EffectFile(2));
  Write("fx/bad.kze", EffectFile(1, "XYZ "));
  kzc_test::Scene scene;
  scene.slots.assign(10, {0, ""});
  const std::pair<const char*, const char*> named[] = {
      {"fx", "fire.kze"},  {"FX", "Fire.KZE"},    {"fx\\.\\sub\\..", "fire.kze"},
      {"fx", "smoke.kze"}, {"fx", "missing.kze"}, {"fx", "missing.kze"},
      {"fx", "bad.kze"},   {"fx\\", "bad.kze"},   {"fx", "fire.kze"},
  };
  for (size_t i = 0; i < std::size(named); ++i) {
    kzc_test::Effect e;
    e.folder = named[i].first;
    e.file = named[i].second;
    // The x position marks which entry each instance came from.
    e.pos[0] = static_cast<float>(i);
    scene.effects.push_back(e);
  }
  const std::string path = Write("scene.kzc", Build(scene, 2021000).data);
  KZC_Load(path.c_str());
  ASSERT_EQ(Scene->Loaded, 1);
  const std::vector<KZC_EFFECT>& effects = Scene->Effects;
  ASSERT_EQ(effects.size(), std::size(named));
  const int fire = effects[0].EffectDataId, smoke = effects[3].EffectDataId;
  ASSERT_GE(fire, 0);
  ASSERT_GE(smoke, 0);
  EXPECT_NE(fire, smoke);
  for (size_t i : {1, 2, 8}) EXPECT_EQ(effects[i].EffectDataId, fire) << "another spelling of the same file: " << i;
  for (size_t i : {4, 5, 6, 7}) EXPECT_EQ(effects[i].EffectDataId, -1) << i;
  // Only the refused bad.kze opens a box, and only once; the missing file opens none.
  EXPECT_EQ(Boxes().size(), 1u) << "a refused file is refused once, however often it is placed";
  int inUse = 0;
  // Adding InUse over every data record counts the records the scene holds: one for fire and one
  // for smoke.
  for (int d = 0; d < Effect.DataCount(); ++d) inUse += Effect.DataGet(d)->InUse;
  EXPECT_EQ(inUse, 2) << "one record per file read";
  EXPECT_EQ(Effect.DataGet(fire)->PartCount(), 3);
  EXPECT_EQ(Effect.DataGet(fire)->Loop, 1);
  EXPECT_EQ(Effect.DataGet(smoke)->Loop, 1);

  // Every effect entry gets an instance, even when its file failed and the instance has no data.
  ASSERT_EQ(Effect.InstanceCount(), static_cast<int>(effects.size()));
  for (size_t i = 0; i < effects.size(); ++i) {
    SCOPED_TRACE(i);
    const EFFECT_INSTANCE* instance = Effect.InstanceGet(effects[i].EffectInstanceId);
    ASSERT_NE(instance, nullptr);
    EXPECT_EQ(instance->Position[0], static_cast<float>(i));
    if (effects[i].EffectDataId < 0) {
      EXPECT_TRUE(instance->PartStates.empty()) << "a refused file's placement stays unbound";
      continue;
    }
    EXPECT_EQ(instance->DataId, effects[i].EffectDataId);
    // A bound instance keeps one part state per part of its data.
    EXPECT_EQ(instance->PartStates.size(), static_cast<size_t>(Effect.DataGet(instance->DataId)->PartCount()));
  }

  // Loading the scene again reads its files again: the new scene sees the file as it is now, and
  // the instances of the first scene keep the record they play.
  Write("fx/fire.kze", EffectFile(5));
  // The second load reads fire.kze again with five parts, so it gets a new record. The old record
  // keeps its three parts and stays in use by the first scene's instances.
  KZC_Load(path.c_str());
  const int again = Scene->Effects[0].EffectDataId;
  ASSERT_GE(again, 0);
  EXPECT_NE(again, fire);
  EXPECT_EQ(Scene->Effects[1].EffectDataId, again);
  EXPECT_EQ(Effect.DataGet(again)->PartCount(), 5);
  EXPECT_EQ(Effect.DataGet(fire)->PartCount(), 3);
  EXPECT_EQ(Effect.DataGet(fire)->InUse, 1);
}

TEST_F(KzcLoad, SaveNeedsASceneAndAFileItCanCreate) {
  // No scene exists before KZC_SceneNew, so the save fails.
  EXPECT_FALSE(KZC_Save((folder_ / "none.kzc").c_str()));
  KZC_SceneNew();
  const std::string bad = folder_ / "no such folder/scene.kzc";
  EXPECT_FALSE(KZC_Save(bad.c_str()));
  // The failed save says which file and why, not the reader's line for a file that does not open.
  EXPECT_TRUE(Logged("*** Error *** " + bad + " を保存できませんでした : No such file or directory"));
  EXPECT_FALSE(Logged(bad + " を開くことができませんでした。"));
  // A failed save does not create the missing folder.
  EXPECT_FALSE(folder_.Exists("no such folder"));

  // One box set by hand must survive a save followed by a load.
  Scene->BoxCount = 1;
  Scene->Boxes[0].Kind = 1;
  const std::string good = folder_ / "scene.kzc";
  ASSERT_TRUE(KZC_Save(good.c_str()));
  KZC_Load(good.c_str());
  EXPECT_EQ(Scene->Loaded, 1);
  EXPECT_EQ(Scene->BoxCount, 1);
  EXPECT_EQ(Scene->Boxes[0].Kind, 1);
}

}  // namespace
