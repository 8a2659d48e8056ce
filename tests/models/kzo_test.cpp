/*
 * Tests the KZO reader, writer and part animator through the KZO_ functions, the KZO_Table and
 * KZO_DrawTable slots, and the per-slot KZ.KZO_PartLoaded and KZ.KZO_PartModel arrays. Sample()
 * builds a two-part object with three motions. Read resets slot 0 with KZO_New and reads a built
 * image into it, returning the record even when the read fails. Animation tests mark part 0 of the
 * slot loaded, and clearing that part makes KZO_Update skip the slot. Tests that load part models
 * first activate the application and create the library loader.
 */
#include "models/kzo.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "core/d3dapp.h"
#include "support/kzo_builder.h"
#include "support/kzp_builder.h"
#include "support/model_fixture.h"
#include "support/temp_folder.h"

namespace {

class Kzo : public ModelTest {
 protected:
  // Clears the KZO slots before the base teardown, so no object from this test reaches the next
  // one.
  void TearDown() override {
    kzo_test::SlotsClear();
    ModelTest::TearDown();
  }
  std::string Write(const std::string& name, const std::vector<uint8_t>& bytes) {
    folder_.Write(name, bytes);
    return folder_ / name;
  }
  // An object with two parts (1 under the root, 2 under 1) and one motion of three keys.
  static kzo_test::Object Sample() {
    kzo_test::Object o;
    // Motion 0 keys at frames 0, 20 and 40 of its 60 frames.
    o.motions[0].keyFrames = {0, 20, 40};
    o.motions.push_back(kzo_test::Motion{0});  // not in use: one key per part
    o.motions.push_back(kzo_test::Motion{1, "\x91\x96\x82\xe9", 30, {5}});
    for (int j = 1; j <= 2; ++j) {
      kzo_test::Part p;
      p.pivot[0] = static_cast<float>(j);
      p.name = "p" + std::to_string(j) + ".kzp";
      // Part 1 hangs from the root at index 0 and part 2 from part 1; with the root counted, two
      // built parts give a PartCount of 3.
      p.parent = j - 1;
      p.value = 40 + j;
      p.keys.resize(3);
      for (int k = 0; k < 3; ++k) {
        kzo_test::Key key;
        // Key k of part j has y 10k + j, so part 2's keys lie at 2, 12 and 22, the values the
        // interpolation test uses.
        key.pos[1] = static_cast<float>(10 * k + j);
        key.rot[0] = static_cast<float>(k);
        key.scale[2] = 1.0f + static_cast<float>(k);
        p.keys[0].push_back(key);
      }
      // Motion 1 gets a position-only key; motion 2 gets position (1,2,3), rotation (4,5,6) and
      // scale (2,2,2).
      p.keys[1] = {kzo_test::Key{{7, 8, 9}}};
      p.keys[2] = {kzo_test::Key{{1, 2, 3}, {4, 5, 6}, {2, 2, 2}}};
      o.parts.push_back(p);
    }
    return o;
  }
  // Returns slot 0's record whether or not the read succeeded, so failure tests can inspect the
  // reset state.
  KZO_OBJECT* Read(const kzo_test::Object& o, bool* ok = nullptr) {
    KZO_New(0, 0);
    const std::vector<uint8_t> bytes = kzo_test::Build(o).data;
    const bool read = KZO_ReadMemory(KZO_Table[0], KZ.KZO_PartLoaded[0], bytes.data(), bytes.size(), "t.kzo");
    if (ok) *ok = read;
    return KZO_Table[0];
  }
  TempFolder folder_;
};

TEST_F(Kzo, NewObjectHoldsOneMotionAndRestKeys) {
  // A new object has one motion in use and 100 key lists of 16 rest keys, each with scale 1.
  KZO_New(3, 0);
  const KZO_OBJECT* o = KZO_Table[3];
  ASSERT_NE(o, nullptr);
  ASSERT_NE(KZO_DrawTable[3], nullptr);
  EXPECT_EQ(o->Slot, 3);
  EXPECT_EQ(o->Version, 2010000);
  EXPECT_STREQ(o->Parts[0].Name, "新規.KZO");
  EXPECT_EQ(o->MotionCount, 1);
  EXPECT_EQ(o->Motions[0].InUse, 1);
  EXPECT_STREQ(o->Motions[0].Name, "モーション名");
  EXPECT_EQ(o->Motions[1].FrameCount, 60);
  EXPECT_STREQ(o->NameList[0], "なし");
  EXPECT_EQ(KZ.KZO_PartModel[3][0], -1);
  ASSERT_EQ(o->Parts[0].Keys[99].size(), 16u);
  EXPECT_EQ(o->Parts[0].Keys[99][15].Scale[1], 1.0f);
  // Resetting part 5 alone gives that part the new-part name.
  KZO_New(3, 5);
  EXPECT_STREQ(o->Parts[5].Name, "新規.KZP");
}

TEST_F(Kzo, VersionGatesShowTheirMessagesAndLeaveTheSlotReset) {
  // Only 2010000 is read; one version below and one above each get their own box with the path
  // appended, and the tag is never checked.
  struct Case {
    std::string tag;
    int version;
    bool loads;
    const char* box;
  } cases[] = {
      {"KZO", 2009999, false, "KZO形式のバージョンが古いので\n読み込むことができません。\n\n"},
      {"KZO", 2010001, false,
       "KZO形式のバージョンが新しいので\n読み込むことができません。\n最新版へバージョンアップして下さい。\n\n"},
      {"abc", 2010000, true, nullptr},  // the tag is not compared
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version);
    Boxes().clear();
    kzo_test::Object o = Sample();
    o.tag = c.tag;
    o.version = c.version;
    const std::string path = Write("v.kzo", kzo_test::Build(o).data);
    // The root's flag is cleared before each load, so a refusal can be seen to leave it at 0.
    KZ.KZO_PartLoaded[1][0] = 0;
    EXPECT_EQ(KZO_Load(1, path.c_str()), c.loads);
    if (c.box) {
      ASSERT_EQ(Boxes().size(), 1u);
      EXPECT_EQ(Boxes()[0], c.box + path);
      EXPECT_EQ(KZ.KZO_PartLoaded[1][0], 0);
      EXPECT_EQ(KZO_Table[1]->MotionCount, 1);
      EXPECT_STREQ(KZO_Table[1]->Parts[0].Name, "新規.KZO");
    } else {
      EXPECT_TRUE(Boxes().empty());
      EXPECT_EQ(KZ.KZO_PartLoaded[1][0], 1);
      EXPECT_EQ(KZO_Table[1]->MotionCount, 3);
      EXPECT_EQ(std::string(KZO_Table[1]->Parts[0].Name), path);
    }
  }
}

TEST_F(Kzo, EmptyOrMissingPathFails) {
  EXPECT_FALSE(KZO_Load(0, ""));
  ASSERT_EQ(Boxes().size(), 1u);
  EXPECT_EQ(Boxes()[0], "ファイル名が指定されていません。");
  const std::string missing = folder_ / "none.kzo";
  EXPECT_FALSE(KZO_Load(0, missing.c_str()));
  EXPECT_TRUE(Logged(missing + " を開くことができませんでした。"));
  EXPECT_FALSE(KZO_Load(16, missing.c_str()));
  EXPECT_FALSE(KZO_Load(-1, missing.c_str()));
}

TEST_F(Kzo, FileReadsIntoTheRecord) {
  bool ok = false;
  const KZO_OBJECT* o = Read(Sample(), &ok);
  ASSERT_TRUE(ok);
  // Motion 1 is not in use but still holds one key.
  EXPECT_EQ(o->MotionCount, 3);
  EXPECT_EQ(o->PartCount, 3);
  EXPECT_EQ(o->Motions[0].KeyCount, 3);
  EXPECT_EQ(o->Motions[0].KeyFrames[2], 40);
  EXPECT_EQ(o->Motions[1].InUse, 0);
  EXPECT_EQ(o->Motions[1].KeyCount, 1);
  EXPECT_STREQ(o->Motions[2].Name, "走る");
  EXPECT_EQ(o->Motions[2].FrameCount, 30);
  EXPECT_EQ(KZ.KZO_PartLoaded[0][2], 1);
  EXPECT_EQ(o->Parts[2].Parent, 1);
  EXPECT_EQ(o->Parts[2].Value, 42);
  EXPECT_EQ(o->Pivot[2][0], 2.0f);
  EXPECT_STREQ(o->Parts[1].Name, "p1.kzp");
  EXPECT_EQ(o->Parts[2].Keys[0][2].Position[1], 22.0f);
  EXPECT_EQ(o->Parts[1].Keys[1][0].Position[2], 9.0f);
  EXPECT_EQ(o->Parts[1].Keys[2][0].Rotation[2], 6.0f);
}

TEST_F(Kzo, WrittenObjectReadsBackWithEveryStoredField) {
  KZO_OBJECT* src = Read(Sample());
  // Motion 2 grows to two keys (frames 5 and 25) and one key scale changes, so the write carries
  // edited values.
  src->Motions[2].KeyCount = 2;
  src->Motions[2].KeyFrames[1] = 25;
  src->Parts[2].Keys[2][1].Scale[0] = 3.5f;
  KZ.KZO_PartLoaded[0][1] = 0;  // an absent part keeps no entry
  std::vector<uint8_t> bytes;
  ASSERT_TRUE(KZO_WriteMemory(src, KZ.KZO_PartLoaded[0], &bytes));
  KZO_New(2, 0);
  KZO_OBJECT* back = KZO_Table[2];
  ASSERT_TRUE(KZO_ReadMemory(back, KZ.KZO_PartLoaded[2], bytes.data(), bytes.size(), "b.kzo"));
  EXPECT_EQ(back->MotionCount, src->MotionCount);
  EXPECT_EQ(back->PartCount, src->PartCount);
  for (int m = 0; m < src->MotionCount; ++m) {
    EXPECT_EQ(back->Motions[m].InUse, src->Motions[m].InUse);
    EXPECT_STREQ(back->Motions[m].Name, src->Motions[m].Name);
    EXPECT_EQ(back->Motions[m].FrameCount, src->Motions[m].FrameCount);
    EXPECT_EQ(back->Motions[m].KeyCount, src->Motions[m].KeyCount);
    EXPECT_EQ(0, std::memcmp(back->Motions[m].KeyFrames, src->Motions[m].KeyFrames, 4 * src->Motions[m].KeyCount));
  }
  EXPECT_EQ(KZ.KZO_PartLoaded[2][1], 0);
  EXPECT_EQ(KZ.KZO_PartLoaded[2][2], 1);
  const KZO_PART &a = src->Parts[2], &b = back->Parts[2];
  EXPECT_STREQ(a.Name, b.Name);
  EXPECT_EQ(a.Parent, b.Parent);
  EXPECT_EQ(a.Value, b.Value);
  EXPECT_EQ(0, std::memcmp(src->Pivot[2], back->Pivot[2], 12));
  // Keys are compared as raw key records, for each motion up to its key count.
  for (int m = 0; m < src->MotionCount; ++m)
    for (int k = 0; k < src->Motions[m].KeyCount; ++k)
      EXPECT_EQ(0, std::memcmp(&a.Keys[m][k], &b.Keys[m][k], sizeof(KZO_KEY))) << m << " " << k;
  // The written file is what a file of the same object holds.
  std::vector<uint8_t> again;
  ASSERT_TRUE(KZO_WriteMemory(back, KZ.KZO_PartLoaded[2], &again));
  // A second write of the read-back object matches the first byte for byte.
  EXPECT_EQ(again, bytes);
}

TEST_F(Kzo, MalformedFilesAreRefusedWithoutWritingAnything) {
  // The edits give 101 motions, 17 key frames, 33 parts (32 built plus the root) and a 256-byte
  // name. After each refusal the slot still holds KZO_New's one motion and no parts.
  struct Case {
    const char* what;
    void (*edit)(kzo_test::Object&);
  } cases[] = {
      {"101 motions", [](kzo_test::Object& o) { o.motions.resize(101, kzo_test::Motion{0}); }},
      {"17 keys", [](kzo_test::Object& o) { o.motions[0].keyFrames.resize(17); }},
      {"33 parts", [](kzo_test::Object& o) { o.parts.resize(32, o.parts[0]); }},
      {"name of 256 bytes", [](kzo_test::Object& o) { o.parts[1].name = std::string(256, 'a'); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    kzo_test::Object o = Sample();
    c.edit(o);
    bool ok = true;
    const KZO_OBJECT* r = Read(o, &ok);
    EXPECT_FALSE(ok);
    EXPECT_EQ(r->MotionCount, 1);
    EXPECT_EQ(r->PartCount, 0);
    EXPECT_TRUE(Logged("KZO 読み込み失敗"));
    ClearLog();
  }
  // Negative counts and lengths, patched into a good file.
  for (const char* mark : {"motions", "keycount0", "parts", "partname2"}) {
    SCOPED_TRACE(mark);
    kzp_test::Bytes bytes = kzo_test::Build(Sample());
    // -1 is written over the count or length at each builder mark.
    bytes.PatchI32(mark, -1);
    KZO_New(0, 0);
    EXPECT_FALSE(KZO_ReadMemory(KZO_Table[0], KZ.KZO_PartLoaded[0], bytes.data.data(), bytes.data.size(), "n"));
    EXPECT_EQ(KZO_Table[0]->PartCount, 0);
  }
  // Every truncation of a good file.
  const std::vector<uint8_t> full = kzo_test::Build(Sample()).data;
  for (size_t n = 0; n < full.size(); ++n) {
    KZO_New(0, 0);
    // A failed read must leave this marker 7 in place, which shows that it did not touch the part
    // flags.
    KZ.KZO_PartLoaded[0][2] = 7;
    ASSERT_FALSE(KZO_ReadMemory(KZO_Table[0], KZ.KZO_PartLoaded[0], full.data(), n, "t")) << n;
    ASSERT_EQ(KZ.KZO_PartLoaded[0][2], 7) << n;
    ASSERT_EQ(KZO_Table[0]->MotionCount, 1) << n;
  }
}

TEST_F(Kzo, KeyFindGivesSegmentAndFraction) {
  KZO_OBJECT* o = Read(Sample());
  KZ.KZO_PartLoaded[0][0] = 1;
  struct Case {
    int motion, frame, segment;
    float fraction;
  } cases[] = {
      {0, 50, 2, 0.5f},  // wraps from key 2 to key 0 over 20 frames
      {0, 40, 2, 0.0f}, {0, 10, 0, 0.5f}, {0, 30, 1, 0.5f}, {2, 17, 0, 0.0f},  // one key
  };
  // At 50 the wrapping segment runs from 40 round to 60, 10 of 20 frames in. Frames 10 and 30 are
  // midway through 0-20 and 20-40, and motion 2's single key gives segment 0 with fraction 0.
  for (const Case& c : cases) {
    o->Motion = c.motion;
    o->Frame = c.frame;
    KZO_KeyFind(0);
    EXPECT_EQ(o->Segment, c.segment) << c.frame;
    EXPECT_FLOAT_EQ(o->Fraction, c.fraction) << c.frame;
  }
  // Frame numbers at the ends of the int range are spanned without overflow.
  o->Motions[0].KeyFrames[0] = INT32_MIN;
  o->Motions[0].KeyFrames[2] = INT32_MAX;
  o->Frame = 5;
  KZO_KeyFind(0);
  EXPECT_TRUE(std::isfinite(o->Fraction));
  o->Motions[0].KeyFrames[2] = 40;
  // A frame before the first key frame wraps from the last key.
  o->Motions[0].KeyFrames[0] = 10;  // keys 10, 20, 40 in 60: span 30
  o->Motion = 0;
  // Frame 4 is counted from the last key: 4 + 60 - 40 = 24 of the 30 frames from 40 round to 10.
  o->Frame = 4;
  KZO_KeyFind(0);
  EXPECT_EQ(o->Segment, 2);
  EXPECT_FLOAT_EQ(o->Fraction, 24.0f / 30.0f);
}

TEST_F(Kzo, InterpolationPassesThroughTheKeys) {
  KZO_OBJECT* o = Read(Sample());
  // Segment 1 at fraction 0 is key 1 of part 2: y 12.
  KZO_PartInterpolate(0, 2, 1, 0.0f);
  EXPECT_FLOAT_EQ(o->Parts[2].Position[1], 12.0f);
  KZO_PartInterpolate(0, 2, 2, 1.0f);  // the wrapping segment ends at key 0
  EXPECT_FLOAT_EQ(o->Parts[2].Position[1], 2.0f);
  KZO_PartInterpolate(0, 2, 0, 0.5f);  // neighbours wrap: key 2 (22) before key 0 (2), after key 1 (12)
  // 5.125 is the Catmull-Rom midpoint of 22, 2, 12 and 22: 0.5 * (4 - 5 + 15 - 3.75).
  EXPECT_NEAR(o->Parts[2].Position[1], 5.125f, 1e-4);
  o->Motion = 2;  // one key: that key at any fraction
  KZO_PartInterpolate(0, 1, 0, 0.7f);
  // Part 1's motion 2 key has rotation (4,5,6) and scale (2,2,2).
  EXPECT_FLOAT_EQ(o->Parts[1].Rotation[1], 5.0f);
  EXPECT_FLOAT_EQ(o->Parts[1].Scale[2], 2.0f);
}

TEST_F(Kzo, FrameAdvanceLoopsAndMotionSetFoldsTheFrame) {
  KZO_OBJECT* o = Read(Sample());
  KZ.KZO_PartLoaded[0][0] = 1;
  o->Frame = 58;
  KZO_FrameAdvance(0);
  EXPECT_EQ(o->Frame, 59);
  KZO_FrameAdvance(0);
  EXPECT_EQ(o->Frame, 0);
  // Setting a motion subtracts the 60 frames once from a frame past the end: 70 becomes 10, 130
  // only 70, and 59 stays.
  for (auto [from, to] : {std::pair{70, 10}, {130, 70}, {59, 59}}) {
    o->Frame = from;
    EXPECT_TRUE(KZO_MotionSet(o, 0));
    EXPECT_EQ(o->Frame, to) << from;
  }
  EXPECT_TRUE(KZO_MotionSet(o, 2));
  EXPECT_EQ(o->Motion, 2);
  // Indices 3 and -1 fall outside the three motions.
  EXPECT_FALSE(KZO_MotionSet(o, 3));
  EXPECT_FALSE(KZO_MotionSet(o, -1));
  EXPECT_FALSE(KZO_MotionSet(nullptr, 0));
  EXPECT_FALSE(KZO_PositionSet(nullptr, 1, 2, 3));
  EXPECT_TRUE(KZO_RotationSet(o, 1, 2, 3));
  // Setting z to 3 and then adding 1 gives 4.
  EXPECT_TRUE(KZO_RotationAdd(o, 1, 1, 1));
  EXPECT_EQ(o->Rotation[2], 4.0f);
}

// The part matrices of two frames: parts follow their keys and their parents' transforms; a part
// whose parent is not below its own index, or lies outside the part list, keeps its local matrix.
TEST_F(Kzo, PartMatricesFollowKeyFramesAndParents) {
  kzo_test::Object src;
  src.motions[0].keyFrames = {0, 30};
  auto part = [](float pivotX, int parent, float y0, float y1) {
    kzo_test::Part p;
    p.pivot[0] = pivotX;
    p.parent = parent;
    p.keys = {{kzo_test::Key{{0, y0, 0}}, kzo_test::Key{{0, y1, 0}}}};
    return p;
  };
  // Parts 1 to 5 are laid out as follows. Part 1 rises from 0 to 10 and part 2 sits 5 above part
  // 1. Part 3 names the later part 4, part 4 has parent -1, and part 5 has parent 40, past the
  // list.
  src.parts = {part(1, 0, 0, 10), part(2, 1, 5, 5), part(4, 4, 0, 0), part(8, -1, 0, 0), part(16, 40, 0, 0)};
  KZO_OBJECT* o = Read(src);
  KZ.KZO_PartLoaded[0][0] = 1;
  struct Case {
    int frame;
    float y1;
  } frames[] = {{0, 0.0f}, {30, 10.0f}};
  for (const Case& f : frames) {
    o->Frame = f.frame;
    KZO_Update();
    const D3DXVECTOR3 p1 = KZO_PartPositionGet(0, 1), p2 = KZO_PartPositionGet(0, 2), p3 = KZO_PartPositionGet(0, 3);
    EXPECT_FLOAT_EQ(p1.y, f.y1) << f.frame;
    EXPECT_FLOAT_EQ(p2.y, f.y1 + 5.0f) << "part 2 follows part 1 at frame " << f.frame;
    EXPECT_FLOAT_EQ(p3.y, 0.0f);
  }
  EXPECT_FLOAT_EQ(KZO_PartPivotGet(0, 1).x, 1.0f);
  // Part 2's pivot is its own 2 plus part 1's 1.
  EXPECT_FLOAT_EQ(KZO_PartPivotGet(0, 2).x, 3.0f);
  EXPECT_FLOAT_EQ(KZO_PartPivotGet(0, 3).x, 4.0f) << "parent 4 is above part 3";
  EXPECT_FLOAT_EQ(KZO_PartPivotGet(0, 4).x, 8.0f);
  EXPECT_FLOAT_EQ(KZO_PartPivotGet(0, 5).x, 16.0f);
  // A cleared part is no longer chained.
  KZO_PartClear(0, 1);
  KZO_Update();
  EXPECT_FLOAT_EQ(KZO_PartPivotGet(0, 2).x, 2.0f);
  // An inactive slot is left alone.
  KZO_PartClear(0, 0);
  // Written after part 0 is cleared; the update that follows must leave it alone.
  KZO_DrawTable[0]->PivotMatrices[2]._41 = 99.0f;
  KZO_Update();
  EXPECT_FLOAT_EQ(KZO_PartPivotGet(0, 2).x, 99.0f);
}

TEST_F(Kzo, LoadBringsInThePartModelsThatExist) {
  // The part models load only with the application active and the loader created. ScopedFolder
  // runs the load from the folder the part files were written to.
  D3DApp.Active = 1;
  LibDataLoader_Create(&SysState.LibDataLoader);
  Write("p1.kzp", kzp_test::Build(kzp_test::Sample(), 2020000).data);
  const std::string path = Write("obj.kzo", kzo_test::Build(Sample()).data);  // p2.kzp is missing
  ScopedFolder here(folder_.path());
  ASSERT_TRUE(KZO_Load(4, path.c_str()));
  EXPECT_EQ(KZ.KZO_PartLoaded[4][0], 1);
  EXPECT_EQ(KZ.KZO_PartLoaded[4][1], 1);
  const int id = KZ.KZO_PartModel[4][1];
  ASSERT_GE(id, 0);
  EXPECT_TRUE(Model3_IsLoaded(id));
  EXPECT_EQ(Model3_Get(id)->BuffersDirty, 1);
  EXPECT_EQ(KZ.KZO_PartModel[4][2], -1) << "a part whose model did not load keeps no model";
  EXPECT_TRUE(Logged("p2.kzp"));
  KZO_PLACEMENT placement;
  ASSERT_TRUE(KZO_PlacementGet(4, &placement));
  EXPECT_EQ(placement.PartCount, 3);
  // Slot 5 was never loaded, so no placement is returned.
  EXPECT_FALSE(KZO_PlacementGet(5, &placement));
}

TEST_F(Kzo, PartDeleteMovesTheLaterPartsDown) {
  KZO_OBJECT* o = Read(Sample());
  o->Pivot[2][1] = 6.0f;
  EXPECT_TRUE(KZO_PartDelete(o, 1));
  EXPECT_EQ(o->PartCount, 2);
  EXPECT_EQ(o->Pivot[1][1], 6.0f);
  EXPECT_EQ(o->Parts[1].Keys[0][2].Position[1], 22.0f);
  EXPECT_FALSE(KZO_PartDelete(nullptr, 1));
  EXPECT_FALSE(KZO_PartCopy(nullptr, 1, 2));
}

// The edits load the part models into the slot of the object given, never into slot 0.
TEST_F(Kzo, PartEditsChangeTheObjectTheyAreGiven) {
  D3DApp.Active = 1;
  LibDataLoader_Create(&SysState.LibDataLoader);
  Write("p1.kzp", kzp_test::Build(kzp_test::Sample(), 2020000).data);
  Write("p2.kzp", kzp_test::Build(kzp_test::Sample(), 2020000).data);
  const std::string path = Write("obj.kzo", kzo_test::Build(Sample()).data);
  ScopedFolder here(folder_.path());
  // Slot 0 is reset part by part, so the final checks show that none of the edits on slot 6 wrote
  // into it.
  for (int part = 0; part < KZO_PART_MAX; ++part) KZO_New(0, part);
  ASSERT_TRUE(KZO_Load(6, path.c_str()));
  const int p2 = KZ.KZO_PartModel[6][2];
  ASSERT_GE(p2, 0);
  // Gives the model's file name after its last backslash, or an empty string when the id has no
  // model.
  auto file = [](int id) {
    const std::string f = Model3_Get(id) ? Model3_Get(id)->File : "";
    return f.substr(f.find_last_of('\\') + 1);
  };
  EXPECT_EQ(file(p2), "p2.kzp");
  KZO_OBJECT* o = KZO_Table[6];

  // Copying part 2 to index 3 appends a part and loads the same part model for it in slot 6.
  EXPECT_TRUE(KZO_PartCopy(o, 2, 3));
  EXPECT_EQ(o->PartCount, 4);
  ASSERT_GE(KZ.KZO_PartModel[6][3], 0);
  EXPECT_EQ(file(KZ.KZO_PartModel[6][3]), "p2.kzp");
  EXPECT_EQ(KZ.KZO_PartLoaded[6][3], 1);
  EXPECT_EQ(o->Parts[3].Keys[0][2].Position[1], 22.0f);

  // Deleting part 1 shifts the later parts down, along with their names and model ids.
  EXPECT_TRUE(KZO_PartDelete(o, 1));
  EXPECT_EQ(o->PartCount, 3);
  ASSERT_GE(KZ.KZO_PartModel[6][1], 0);
  EXPECT_EQ(file(KZ.KZO_PartModel[6][1]), "p2.kzp") << "part 2's model moved to part 1";
  EXPECT_STREQ(o->Parts[1].Name, "p2.kzp");
  for (int part = 0; part < KZO_PART_MAX; ++part) {
    EXPECT_EQ(KZ.KZO_PartModel[0][part], -1) << part;
    EXPECT_EQ(KZ.KZO_PartLoaded[0][part], 0) << part;
  }
  EXPECT_EQ(KZO_Table[0]->PartCount, 0);
}

}  // namespace
