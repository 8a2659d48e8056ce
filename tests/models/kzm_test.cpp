// KZM motion lists and the transfer of a donor model's rig.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "import_fixture.h"
#include "models/kzp.h"
#include "models/lib_data_loader.h"
#include "models/model3_import.h"
#include "rig_fixture.h"

namespace {

// A KZM file written byte by byte: tag, version, motion 0's frames, three ints, motions, names.
std::vector<uint8_t> KzmBytes(const char* tag, int32_t version, const std::vector<std::pair<std::string, int>>& motions,
                              const std::vector<std::string>& names) {
  std::vector<uint8_t> b(tag, tag + 3);
  // Integers are written little-endian from the unsigned value, so negative numbers keep their bit
  // pattern; a string is its byte length followed by its bytes, with no terminator.
  auto i32 = [&](int32_t v) {
    for (int s = 0; s < 32; s += 8) b.push_back(static_cast<uint8_t>(static_cast<uint32_t>(v) >> s));
  };
  auto str = [&](const std::string& s) {
    i32(static_cast<int32_t>(s.size()));
    b.insert(b.end(), s.begin(), s.end());
  };
  i32(version);
  // Motion 0's frame count appears twice: here in the header and again in its motion record.
  i32(motions.empty() ? 0 : motions[0].second);
  // Three header ints that the reader keeps as KzmValues; the test checks the third one, 9.
  i32(7), i32(8), i32(9);
  i32(static_cast<int32_t>(motions.size()));
  for (const auto& [name, frames] : motions) {
    i32(1);
    str(name);
    i32(frames);
  }
  i32(static_cast<int32_t>(names.size()));
  for (const std::string& n : names) str(n);
  return b;
}

class Kzm : public ImportTest {
 protected:
  // Each motion gets a long name, Loop 0 and Next 3, so a test can tell which fields a KZM load
  // overwrites and which it keeps.
  int NewModel(int motions) {
    const int id = Model3_Alloc();
    MODEL3_DATA* m = Model3_Get(id);
    Model3_New(m);
    Model3_MotionResize(m, motions);
    for (int i = 0; i < motions; ++i) {
      std::snprintf(m->Motions[i].Name, sizeof m->Motions[i].Name, "a rather long old name %d", i);
      m->Motions[i].Loop = 0;
      m->Motions[i].Next = 3;
    }
    return id;
  }
};

TEST_F(Kzm, ReadsTheMotionListAndWritesItBack) {
  const int id = NewModel(1);
  const std::string path = Write(
      "a.kzm", KzmBytes("KZM", KZM_VERSION, {{"walk", 30}, {"run", 20}, {"jump", 12}}, {"", "\x83\x41", "third"}));
  // The model has one motion and the file has three, so motion 0 is overwritten in place and
  // motions 1 and 2 are added.
  ASSERT_EQ(KZM_Load(id, path.c_str()), 1);
  MODEL3_DATA* m = Model3_Get(id);
  ASSERT_EQ(m->MotionCount, 3);
  EXPECT_STREQ(m->Motions[0].Name, "walk") << "a shorter name leaves no trace of the old one";
  EXPECT_EQ(m->Motions[1].FrameCount, 20);
  EXPECT_EQ(m->Motions[0].Loop, 0) << "the fields the file does not hold keep their values";
  EXPECT_EQ(m->Motions[2].Loop, 1) << "new motions get the defaults";
  EXPECT_EQ(m->Motions[2].Next, -1);
  EXPECT_EQ(m->KzmValues[2], 9);
  ASSERT_EQ(m->NameCount, 3);
  EXPECT_STREQ(m->NameList[1], "ア") << "names are converted from Shift-JIS";

  // The byte comparison shows that the writer emits exactly the layout KzmBytes produces, header
  // ints included.
  ASSERT_EQ(KZM_Save(id, (folder_ / "b.kzm").c_str()), 1);
  EXPECT_EQ(ReadFile(folder_ / "b.kzm"), ReadFile(path)) << "the written file is the file read";
  // Loading three motions into a five-motion model shows that the count follows the file downward
  // as well as upward.
  const int other = NewModel(5);
  ASSERT_EQ(KZM_Load(other, (folder_ / "b.kzm").c_str()), 1);
  EXPECT_EQ(Model3_Get(other)->MotionCount, 3) << "more motions than the file lists shrink to its count";
  EXPECT_EQ(KZM_Save(id, (folder_ / "none/b.kzm").c_str()), 0);
}

TEST_F(Kzm, RefusedFilesLeaveTheModelAsItWas) {
  const std::vector<uint8_t> good = KzmBytes("KZM", KZM_VERSION, {{"walk", 30}}, {"n"});
  std::vector<uint8_t> longName = KzmBytes("KZM", KZM_VERSION, {{std::string(256, 'x'), 30}}, {});
  std::vector<uint8_t> negative = good;
  negative[23] = 0xFF;  // motion count's high byte: negative
  // Tag and version problems appear in a box; body problems are only logged.
  const struct {
    const char* what;
    std::vector<uint8_t> bytes;
    const char* box;  // the message box, or null for a log line
  } cases[] = {
      {"lower-case tag", KzmBytes("kzm", KZM_VERSION, {{"walk", 30}}, {}), "は、KZM形式ではありません。"},
      {"an old version", KzmBytes("KZM", KZM_VERSION - 1, {}, {}), "KZM形式のバージョンが古いので"},
      {"a new version", KzmBytes("KZM", KZM_VERSION + 1, {}, {}), "KZM形式のバージョンが新しいので"},
      {"cut in the tag", std::vector<uint8_t>(good.begin(), good.begin() + 2), "は、KZM形式ではありません。"},
      {"cut in a name", std::vector<uint8_t>(good.begin(), good.end() - 1), nullptr},
      {"a name of 256 bytes", longName, nullptr},
      {"257 motions", KzmBytes("KZM", KZM_VERSION, std::vector<std::pair<std::string, int>>(257, {"m", 1}), {}),
       nullptr},
      {"101 names", KzmBytes("KZM", KZM_VERSION, {}, std::vector<std::string>(101, "n")), nullptr},
      {"a negative motion count", negative, nullptr},
  };
  for (const auto& c : cases) {
    // A fresh two-motion model per case; a count still at 2 shows that the refusal left the motion
    // list alone.
    const int id = NewModel(2);
    Boxes().clear();
    ClearLog();
    EXPECT_EQ(KZM_Load(id, Write("bad.kzm", c.bytes).c_str()), 0) << c.what;
    EXPECT_EQ(Model3_Get(id)->MotionCount, 2) << c.what;
    if (c.box) {
      ASSERT_EQ(Boxes().size(), 1u) << c.what;
      EXPECT_NE(Boxes()[0].find(c.box), std::string::npos) << c.what;
    } else {
      EXPECT_TRUE(Logged("*** Error *** KZM 読み込み失敗")) << c.what;
    }
  }
  Boxes().clear();
  EXPECT_EQ(KZM_Load(NewModel(1), ""), 0);
  ASSERT_EQ(Boxes().size(), 1u);
  EXPECT_EQ(Boxes()[0], "ファイル名が指定されていません。");
  EXPECT_EQ(KZM_Load(NewModel(1), (folder_ / "gone.kzm").c_str()), 0);
  EXPECT_TRUE(Logged("gone.kzm を開くことができませんでした。"));
}

class RigImport : public RigTest<Kzm> {
 protected:
  void SetUp() override {
    RigTest<Kzm>::SetUp();
    // The donor: two positions with distinct skin records.
    SKIN_WEIGHT a, b, c;
    a.BoneA = 1, b.BoneA = 2, c.BoneA = 3;
    // The donor's positions 1 and 2 coincide, so a target vertex near them is decided by index
    // order.
    ASSERT_TRUE(SaveRigDonor(folder_ / "donor.kzp", {{0, 0, 0}, {2, 0, 0}, {2, 0, 0}}, {a, b, c}));
  }
};

TEST_F(RigImport, TakesNearestSkinsMotionsAndBonesFromTheDonor) {
  const int id = NewModel(1);
  MODEL3_DATA* t = Model3_Get(id);
  // Vertex 0 lies exactly between the donor's positions 0 and 1: the lower index wins.
  t->Positions = {{1, 0, 0}, {1.9f, 0.1f, 0}, {-5, 0, 0}};
  t->SkinWeights.assign(3, SKIN_WEIGHT{});
  t->PositionCount = 3;
  LibDataLoader_Create(&SysState.LibDataLoader);
  // The import takes skins from the nearest donor position and the donor's motions and bones, but
  // keeps the target's positions.
  Model3_RigImport(id, "donor.kzp");
  EXPECT_EQ(t->SkinWeights[0].BoneA, 1);
  EXPECT_EQ(t->SkinWeights[1].BoneA, 2) << "the first of two equal donor positions";
  // Vertex 2 at x -5 is nearest to donor position 0, so it also gets bone 1.
  EXPECT_EQ(t->SkinWeights[2].BoneA, 1);
  ASSERT_EQ(t->MotionCount, 2);
  EXPECT_STREQ(t->Motions[1].Name, "wave");
  ASSERT_EQ(t->BoneCount, 3);
  EXPECT_STREQ(t->Bones[2].Name, "hand");
  EXPECT_EQ(t->Bones[2].Parent, 1);
  ASSERT_EQ(t->Bones[2].KeyLists[1].KeyCount, 3);
  EXPECT_EQ(t->Bones[2].KeyLists[1].Keys[2].Frame, 42);
  EXPECT_EQ(t->PositionCount, 3) << "the target's geometry stays";
}

TEST_F(RigImport, ADonorThatDidNotLoadChangesNothing) {
  folder_.Write("broken.kzp", "KZP");
  const int id = NewModel(3);
  MODEL3_DATA* t = Model3_Get(id);
  t->Positions = {{0, 0, 0}};
  t->SkinWeights.assign(1, SKIN_WEIGHT{});
  t->PositionCount = 1;
  LibDataLoader_Create(&SysState.LibDataLoader);
  // Neither the three-byte file nor the missing file changes the skins, the motion count or the
  // bone count.
  Model3_RigImport(id, "broken.kzp");
  Model3_RigImport(id, "missing.kzp");
  EXPECT_EQ(t->SkinWeights[0].BoneA, 0);
  EXPECT_EQ(t->MotionCount, 3);
  EXPECT_EQ(t->BoneCount, 2);
  // No loader thread: the wait times out, and the half-loaded record is not read.
  LibDataLoader_Destroy(&SysState.LibDataLoader);
  SysState.LibDataLoader.State.store(KZ_Lib::LOADER_IDLE);
  Model3_RigImport(id, "donor.kzp");
  EXPECT_EQ(t->MotionCount, 3);
  EXPECT_EQ(t->SkinWeights[0].BoneA, 0);
}

}  // namespace
