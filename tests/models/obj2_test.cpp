/*
 * Tests the Obj2 record table and the KZA reader and writer. The fixture builds KZA bytes with
 * kza_builder from a three-part sample. It reads them either through Obj2_Load from a temporary
 * folder or through Obj2_ReadMemory into a freshly created record. Later tests poke fields of the
 * resulting OBJ2_DATA and OBJ2_DRAW directly to drive key finding, interpolation and the part
 * matrices. TearDown frees and clears the shared SysState lists so ids restart at 0 in each test.
 */
#include "models/obj2.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "support/kza_builder.h"
#include "support/model_fixture.h"
#include "support/temp_folder.h"

namespace {

class Obj2 : public ModelTest {
 protected:
  void TearDown() override {
    for (OBJ2_DATA* d : SysState.Obj2DataList) Obj2_DataFree(d);
    for (OBJ2_DRAW* d : SysState.Obj2DrawList) Obj2_DrawFree(d);
    SysState.Obj2DataList.clear();
    SysState.Obj2DrawList.clear();
    ModelTest::TearDown();
  }
  void Write(const std::string& name, const std::vector<uint8_t>& bytes) { folder_.Write(name, bytes); }
  // Two textures (names of 5 and 1 bytes), two motions (one not in use), three parts: 1 and 2
  // under the root, 3 under part 2.
  static kza_test::Object Sample() {
    kza_test::Object o;
    // The names are 5 and 1 bytes long, with stored centres (11, 12) and (3, 4).
    o.textures = {{"a.png", 11, 12}, {"b", 3, 4}};
    o.motions.push_back(kza_test::Motion{0});
    for (int j = 1; j <= 3; ++j) {
      kza_test::Part p;
      p.name = "part" + std::to_string(j);
      // Parent 0 is the root, so only part 3 hangs under another part.
      p.parent = j == 3 ? 2 : 0;
      kza_test::Key a, b;
      a.x = static_cast<float>(j);
      // Key a keeps the builder's defaults with x = j, and key b at frame 30 has y 10 * j, texture
      // 1 and colour 0 of 100.
      b.frame = 30;
      b.y = 10.0f * j;
      b.texture = 1;
      b.color[0] = 100;
      // The first motion's list gets both keys and the second motion's list stays empty, which
      // later tests rely on for a part with no keys.
      p.keys = {{a, b}, {}};
      o.parts.push_back(p);
    }
    return o;
  }
  // Reads bytes into a new object; its id, or -1.
  int Read(const std::vector<uint8_t>& bytes, int version = 2004050) {
    const int id = Obj2_Create();
    return Obj2_ReadMemory(Obj2_Get(id), version, bytes.data(), bytes.size(), "t.kza") ? id : -1;
  }
  TempFolder folder_;
};

TEST_F(Obj2, NewObjectHoldsTwoPartsAndOneMotion) {
  const int id = Obj2_Create();
  ASSERT_EQ(id, 0);
  const OBJ2_DATA* d = Obj2_Get(0);
  EXPECT_EQ(d->Version, 2004050);
  EXPECT_STREQ(d->File, "新規.KZA");
  EXPECT_EQ(d->PartCount, 2);
  ASSERT_EQ(d->Motions.size(), 1u);
  EXPECT_STREQ(d->Motions[0].Name, "モーション名");
  EXPECT_EQ(d->Motions[0].FrameCount, 60);
  EXPECT_EQ(d->Motions[0].Next, -1);
  EXPECT_STREQ(d->NameList[0], "なし");
  EXPECT_EQ(d->InUse, 1);
  EXPECT_EQ(d->Visible, 1);
  // A fresh record is sized to the reader's limits: part slots up to index 32, 100 key lists per
  // part and 8 keys per list. Each list starts with one key whose alpha is 255.
  ASSERT_EQ(d->Parts[32].KeyLists.size(), 100u);
  EXPECT_EQ(d->Parts[32].KeyLists[99].KeyCount, 1);
  EXPECT_EQ(d->Parts[32].KeyLists[99].Keys[7].Color[3], 255);
  // Get returns null both past the end and for a negative id.
  EXPECT_EQ(Obj2_Get(1), nullptr);
  EXPECT_EQ(Obj2_Get(-1), nullptr);
  // A record out of use is taken again before the list grows.
  Obj2_Create();
  Obj2_Get(0)->InUse = 0;
  EXPECT_EQ(Obj2_Create(), 0);
  EXPECT_EQ(Obj2_Count(), 2);
}

TEST_F(Obj2, DeletionShiftsTheLaterIdsDown) {
  std::vector<OBJ2_DATA*> made;
  for (int i = 0; i < 5; ++i) made.push_back(Obj2_Get(Obj2_Create()));
  // Deleting an id inside the list returns non-null, and id 5 of five records returns null.
  EXPECT_NE(Obj2_Delete(2), nullptr);
  EXPECT_EQ(Obj2_Delete(5), nullptr);
  // The removal shows only after DeleteFlagged, which also rewrites the Id of each record that
  // moved down.
  SysState.Obj2_DeleteFlagged();
  ASSERT_EQ(Obj2_Count(), 4);
  EXPECT_EQ(Obj2_Get(2), made[3]);
  EXPECT_EQ(Obj2_Get(3), made[4]);
  EXPECT_EQ(made[3]->Id, 2);
  EXPECT_EQ(made[4]->Id, 3);
  // With four records left, DeleteFirst8 followed by DeleteFlagged empties the list.
  Obj2_DeleteFirst8();
  SysState.Obj2_DeleteFlagged();
  EXPECT_EQ(Obj2_Count(), 0);
}

TEST_F(Obj2, FailedLoadsReturnMinusOneAndLeaveNoObject) {
  EXPECT_EQ(Obj2_Load(folder_.path().c_str(), ""), -1);
  ASSERT_EQ(Boxes().size(), 1u);
  EXPECT_EQ(Boxes()[0], "ファイル名が指定されていません。");
  EXPECT_EQ(Obj2_Count(), 0);
  EXPECT_EQ(Obj2_Load(folder_.path().c_str(), "none.kza"), -1);
  // The missing-file message is checked in the log, with folder and file joined by a backslash.
  EXPECT_TRUE(Logged(folder_.path() + "\\none.kza を開くことができませんでした。"));
  EXPECT_EQ(Obj2_Count(), 0);

  // 2002999 is refused as too old and 2004051 as too new, each with a box naming the full path.
  // 2004020 and 2003500 lie between these yet are refused without any box.
  struct Case {
    const char* tag;
    int version;
    const char* box;  // null: no message
  } cases[] = {
      {"KZX", 2004050, "%s は、KZA形式ではありません。"},
      {"KZA", 2002999, "KZA形式のバージョンが古いので\n読み込むことができません。\n\n%s"},
      {"KZA", 2004051,
       "KZA形式のバージョンが新しいので\n読み込むことができません。\n最新版へバージョンアップして下さい。\n\n%s"},
      {"KZA", 2004020, nullptr},
      {"KZA", 2003500, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version);
    // Boxes are cleared per case, so each case's box count is its own.
    Boxes().clear();
    kza_test::Object o = Sample();
    o.tag = c.tag;
    o.version = c.version;
    Write("v.kza", kza_test::Build(o).data);
    EXPECT_EQ(Obj2_Load(folder_.path().c_str(), "v.kza"), -1);
    EXPECT_EQ(Obj2_Count(), 0);
    if (c.box) {
      char expected[512];
      // The box text is a format whose %s takes the full path of the file.
      std::snprintf(expected, sizeof expected, c.box, (folder_.path() + "\\v.kza").c_str());
      ASSERT_EQ(Boxes().size(), 1u);
      EXPECT_EQ(Boxes()[0], expected);
    } else {
      EXPECT_TRUE(Boxes().empty());
    }
  }
  // A reused record that fails to load is left out of use, and the list keeps its length.
  Obj2_Create();
  Obj2_Get(0)->InUse = 0;
  EXPECT_EQ(Obj2_Load(folder_.path().c_str(), "v.kza"), -1);
  EXPECT_EQ(Obj2_Count(), 1);
  EXPECT_EQ(Obj2_Get(0)->InUse, 0);
}

TEST_F(Obj2, Version2004050ReadsIntoTheRecord) {
  Write("s.kza", kza_test::Build(Sample()).data);
  const int id = Obj2_Load(folder_.path().c_str(), "s.kza");
  ASSERT_EQ(id, 0);
  const OBJ2_DATA* d = Obj2_Get(id);
  EXPECT_EQ(d->TextureCount, 2);
  EXPECT_STREQ(d->TextureNames[0], "a.png");
  // Only the first value of each name-length run is the centre; 2004050 keeps the stored centre.
  EXPECT_EQ(d->CentreX[0], 11);
  EXPECT_EQ(d->CentreY[0], 12);
  EXPECT_EQ(d->CentreX[1], 3);
  EXPECT_EQ(d->CentreY[1], 4);
  ASSERT_EQ(d->Motions.size(), 2u);
  EXPECT_STREQ(d->Motions[0].Name, "run");
  // PartCount includes the root part 0 as well as the three stored parts.
  EXPECT_EQ(d->PartCount, 4);
  EXPECT_STREQ(d->PartNames[3], "part3");
  EXPECT_EQ(d->Parent[3], 2);
  // Part 2 was built with j = 2, so its second key has y 10 * 2 = 20, and its second motion has no
  // keys.
  const OBJ2_KEY_LIST& list = d->Parts[2].KeyLists[0];
  ASSERT_EQ(list.KeyCount, 2);
  EXPECT_EQ(list.Keys[1].Frame, 30);
  EXPECT_EQ(list.Keys[1].Y, 20.0f);
  EXPECT_EQ(list.Keys[1].Color[0], 100);
  EXPECT_EQ(d->Parts[2].KeyLists[1].KeyCount, 0);
  EXPECT_EQ(std::string(d->Path), folder_.path() + "\\s.kza");
}

TEST_F(Obj2, Version2004000HasNoPartNames) {
  kza_test::Object o = Sample();
  o.version = 2004000;
  const int id = Read(kza_test::Build(o).data, 2004000);
  ASSERT_GE(id, 0);
  const OBJ2_DATA* d = Obj2_Get(id);
  EXPECT_EQ(d->PartCount, 4);
  // Part names are left empty in this layout, while parents and keys are still read.
  EXPECT_STREQ(d->PartNames[1], "");
  EXPECT_EQ(d->Parent[3], 2);
  EXPECT_EQ(d->Parts[3].KeyLists[0].Keys[1].Y, 30.0f);
}

TEST_F(Obj2, FlipBookGivesOneAnimatedPart) {
  const std::vector<uint8_t> bytes =
      kza_test::BuildFlipBook({"f0.png", "f1.png", "f2.png"}, 40, {{0, 1}, {10, 3}, {20, 0}}).data;
  // A flip book reads as version 2003000. It becomes one motion named like a new record's, with
  // the stored frame count of 40 and a single part under the root.
  const int id = Read(bytes, 2003000);
  ASSERT_GE(id, 0);
  const OBJ2_DATA* d = Obj2_Get(id);
  EXPECT_EQ(d->TextureCount, 3);
  EXPECT_STREQ(d->TextureNames[0], "f0.png");
  EXPECT_STREQ(d->TextureNames[2], "f2.png");
  ASSERT_EQ(d->Motions.size(), 1u);
  EXPECT_STREQ(d->Motions[0].Name, "モーション名");
  EXPECT_EQ(d->Motions[0].FrameCount, 40);
  EXPECT_EQ(d->PartCount, 2);
  EXPECT_EQ(d->Parent[1], 0);
  const OBJ2_KEY_LIST& list = d->Parts[1].KeyLists[0];
  ASSERT_EQ(list.KeyCount, 3);
  const int textures[] = {0, 2, 0};  // stored one higher; 0 stays 0
  // Keys that the flip book does not store take defaults: visible, scale 1 and colour 255.
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(list.Keys[k].TextureNo, textures[k]);
    EXPECT_EQ(list.Keys[k].Visible, 1);
    EXPECT_EQ(list.Keys[k].ScaleX, 1.0f);
    EXPECT_EQ(list.Keys[k].Color[2], 255);
  }
  EXPECT_EQ(list.Keys[1].Frame, 10);
}

TEST_F(Obj2, WrittenObjectReadsBackWithEveryStoredField) {
  const int id = Read(kza_test::Build(Sample()).data);
  ASSERT_GE(id, 0);
  OBJ2_DATA* src = Obj2_Get(id);
  std::vector<uint8_t> bytes;
  ASSERT_TRUE(Obj2_WriteMemory(src, &bytes));
  const int back = Read(bytes);
  ASSERT_GE(back, 0);
  const OBJ2_DATA* b = Obj2_Get(back);
  EXPECT_EQ(b->TextureCount, src->TextureCount);
  for (int n = 0; n < src->TextureCount; ++n) {
    EXPECT_STREQ(b->TextureNames[n], src->TextureNames[n]);
    EXPECT_EQ(b->CentreX[n], src->CentreX[n]);
    EXPECT_EQ(b->CentreY[n], src->CentreY[n]);
  }
  ASSERT_EQ(b->Motions.size(), src->Motions.size());
  for (size_t m = 0; m < src->Motions.size(); ++m) {
    EXPECT_STREQ(b->Motions[m].Name, src->Motions[m].Name);
    EXPECT_EQ(b->Motions[m].FrameCount, src->Motions[m].FrameCount);
  }
  EXPECT_EQ(b->PartCount, src->PartCount);
  for (int j = 1; j < src->PartCount; ++j) {
    EXPECT_STREQ(b->PartNames[j], src->PartNames[j]);
    EXPECT_EQ(b->Parent[j], src->Parent[j]);
    for (size_t m = 0; m < src->Motions.size(); ++m) {
      const OBJ2_KEY_LIST &x = src->Parts[j].KeyLists[m], &y = b->Parts[j].KeyLists[m];
      ASSERT_EQ(x.KeyCount, y.KeyCount);
      // Keys are compared byte for byte, so every field of OBJ2_KEY must survive the write.
      EXPECT_EQ(0, std::memcmp(x.Keys.data(), y.Keys.data(), sizeof(OBJ2_KEY) * x.KeyCount));
    }
  }
  // The centre runs of the writer: the texture's own centre, then the following textures'.
  const size_t first = 3 + 4 + 4 + 4 + 5;
  // The run after the 5-byte name "a.png" holds five values: the texture's own centre 11, then
  // texture 1's 3, then 0.
  int32_t run[5];
  std::memcpy(run, bytes.data() + first, sizeof run);
  EXPECT_EQ(run[0], 11);
  EXPECT_EQ(run[1], 3);
  EXPECT_EQ(run[2], 0);
}

TEST_F(Obj2, MalformedFilesAreRefused) {
  struct Case {
    const char* what;
    void (*edit)(kza_test::Object&);
  } cases[] = {
      {"33 textures", [](kza_test::Object& o) { o.textures.resize(33, o.textures[1]); }},
      {"101 motions", [](kza_test::Object& o) { o.motions.resize(101); }},
      {"34 parts", [](kza_test::Object& o) { o.parts.resize(33, o.parts[0]); }},
      {"9 keys", [](kza_test::Object& o) { o.parts[0].keys[0].resize(9); }},
      {"parent past the parts", [](kza_test::Object& o) { o.parts[0].parent = 4; }},
      {"parent cycle", [](kza_test::Object& o) { o.parts[0].parent = 2, o.parts[1].parent = 1; }},
      {"self parent", [](kza_test::Object& o) { o.parts[2].parent = 3; }},
      {"name of 256 bytes", [](kza_test::Object& o) { o.parts[1].name = std::string(256, 'n'); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Reading the unedited sample first shows that each refusal below comes from the edit alone.
    EXPECT_GE(Read(kza_test::Build(Sample()).data), 0) << "the sample itself reads";
    kza_test::Object o = Sample();
    c.edit(o);
    const int id = Obj2_Create();
    const std::vector<uint8_t> bytes = kza_test::Build(o).data;
    EXPECT_FALSE(Obj2_ReadMemory(Obj2_Get(id), 2004050, bytes.data(), bytes.size(), "m.kza"));
    // A new record has two parts, so PartCount 2 shows a refused read wrote nothing into it.
    EXPECT_EQ(Obj2_Get(id)->PartCount, 2) << "the record is left as it was";
    EXPECT_TRUE(Logged("KZA 読み込み失敗"));
    ClearLog();
  }
  for (const char* mark : {"textures", "motions", "parts", "parent2", "keycount1_0"}) {
    SCOPED_TRACE(mark);
    kzp_test::Bytes b = kza_test::Build(Sample());
    // The named field of the built bytes is overwritten with -1, and a negative count or parent is
    // refused.
    b.PatchI32(mark, -1);
    EXPECT_EQ(Read(b.data), -1);
  }
  kzp_test::Bytes flip = kza_test::BuildFlipBook({"a"}, 10, {{0, 1}});
  // Flip-book texture counts of 0 and 34 are both refused.
  flip.PatchI32("textures", 0);
  EXPECT_EQ(Read(flip.data, 2003000), -1);
  flip.PatchI32("textures", 34);
  EXPECT_EQ(Read(flip.data, 2003000), -1);
  // Every truncation, of every version.
  kza_test::Object old = Sample();
  old.version = 2004000;
  const std::pair<int, std::vector<uint8_t>> files[] = {
      {2004050, kza_test::Build(Sample()).data},
      {2004000, kza_test::Build(old).data},
      {2003000, kza_test::BuildFlipBook({"a", "bb"}, 10, {{0, 1}, {5, 2}}).data},
  };
  // One record takes every prefix shorter than the full file, for all three layouts, and each must
  // fail.
  const int id = Obj2_Create();
  for (const auto& [version, full] : files)
    for (size_t n = 0; n < full.size(); ++n)
      ASSERT_FALSE(Obj2_ReadMemory(Obj2_Get(id), version, full.data(), n, "t")) << version << " " << n;
}

TEST_F(Obj2, KeysAreFoundAndInterpolatedPerPart) {
  kza_test::Object o = Sample();
  kza_test::Key k0, k1, k2;
  k1.frame = 20;
  k1.visible = 0;
  k1.texture = 5;
  k1.color[1] = 0;
  k2.frame = 50;
  k2.color[1] = 0;
  // Keys at frames 0, 20 and 50 give segments of 20, 30 and, wrapping to frame 60, 10 frames. Key
  // 1 is hidden with texture 5, and keys 1 and 2 have colour 1 at 0.
  o.parts[0].keys[0] = {k0, k1, k2};  // three keys in a 60-frame motion
  const int id = Read(kza_test::Build(o).data);
  ASSERT_GE(id, 0);
  OBJ2_DATA* d = Obj2_Get(id);
  struct Case {
    int frame, part, segment;
    float fraction;
  } cases[] = {
      {55, 1, 2, 0.5f},                                      // wraps from key 2 (50) to key 0 over 10 frames
      {10, 1, 0, 0.5f}, {35, 1, 1, 0.5f}, {15, 2, 0, 0.5f},  // part 2: keys 0 and 30
      {45, 2, 1, 0.5f},
  };
  for (const Case& c : cases) {
    d->Frame = c.frame;
    // KeyFind sets each part's Segment and Fraction from d->Frame in the current motion. For
    // example, frame 35 lies 15 of 30 frames into segment 1, giving 0.5.
    Obj2_KeyFind(id);
    EXPECT_EQ(d->Parts[c.part].Segment, c.segment) << c.frame;
    EXPECT_FLOAT_EQ(d->Parts[c.part].Fraction, c.fraction) << c.frame;
  }
  // Frame numbers at the ends of the int range are spanned without overflow.
  d->Parts[1].KeyLists[0].Keys[0].Frame = INT32_MIN;
  d->Parts[1].KeyLists[0].Keys[2].Frame = INT32_MAX;
  d->Frame = 5;
  Obj2_KeyFind(id);
  EXPECT_TRUE(std::isfinite(d->Parts[1].Fraction));
  // The frames are restored so the interpolation checks below see the original 0, 20, 50 keys.
  d->Parts[1].KeyLists[0].Keys[0].Frame = 0;
  d->Parts[1].KeyLists[0].Keys[2].Frame = 50;
  // Visible and texture come from key s; colours are splined, cut and clamped to 0-255.
  Obj2_PartInterpolate(id, 1, 1, 0.5f);
  EXPECT_EQ(d->Parts[1].Visible, 0);
  EXPECT_EQ(d->Parts[1].TextureNo, 5);
  EXPECT_GE(d->Parts[1].Color[1], 0);
  // Segment 0 at fraction 0 sits on key 0, whose colour 1 is the default 255.
  Obj2_PartInterpolate(id, 1, 0, 0.0f);
  EXPECT_EQ(d->Parts[1].Color[1], 255);
  // A stored colour of 1000 on key 1 comes out clamped to 255 at the start of segment 1.
  d->Parts[1].KeyLists[0].Keys[1].Color[0] = 1000;
  Obj2_PartInterpolate(id, 1, 1, 0.0f);
  EXPECT_EQ(d->Parts[1].Color[0], 255);
  // No keys: hidden, at rest.
  d->Motion = 1;
  Obj2_PartInterpolate(id, 1, 0, 0.3f);
  EXPECT_EQ(d->Parts[1].Visible, 0);
  EXPECT_EQ(d->Parts[1].ScaleY, 1.0f);
  // The frame loops at the motion's frame count.
  d->Motion = 0;
  // Motion 0 has 60 frames, so advancing from 59 wraps to 0.
  d->Frame = 59;
  Obj2_FrameAdvance(id);
  EXPECT_EQ(d->Frame, 0);
}

TEST_F(Obj2, PartsChainThroughTheirParents) {
  const int id = Read(kza_test::Build(Sample()).data);
  ASSERT_GE(id, 0);
  OBJ2_DATA* d = Obj2_Get(id);
  OBJ2_DRAW* draw = SysState.Obj2DrawList[id];
  // An empty first texture info is enough for the matrices to be built; without it every part
  // stays at the identity.
  draw->TexInfos[0] = new OBJ2_TEXINFO{};
  d->Frame = 0;
  Obj2_Update(d);
  // At frame 0 each part sits at key a, x = j, so part 2 is at (2, 0) and part 3's offset is (3,
  // 0).
  d->Parts[2].Rotation = 90.0f;  // part 3 hangs under part 2
  Obj2_PartMatrices(id);
  D3DXVECTOR3 v;
  // Part 1 at x 1 under the root maps the origin to x 1.
  KZ.Vec3_TransformPoint(&v, 0, 0, 0, draw->World[1]);
  EXPECT_FLOAT_EQ(v.x, 1.0f) << "parent 0: directly in the object's space";
  KZ.Vec3_TransformPoint(&v, 1, 0, 0, draw->World[3]);
  EXPECT_NEAR(v.x, 2.0f, 1e-5) << "part 3's own offset (3, 0) turned by part 2, then part 2's position";
  // Only the size of y is checked: 1 + 3 turns onto the y axis, and its sign depends on the
  // rotation's direction.
  EXPECT_NEAR(std::abs(v.y), 4.0f, 1e-5);
  // Without the first texture info every part stays at the identity.
  delete draw->TexInfos[0];
  draw->TexInfos[0] = nullptr;
  Obj2_PartMatrices(id);
  KZ.Vec3_TransformPoint(&v, 0, 0, 0, draw->World[3]);
  EXPECT_EQ(v.x, 0.0f);
  // A cycle made in memory ends the chain instead of hanging.
  d->Parent[1] = 2;
  d->Parent[2] = 1;
  // The call must return even though parts 1 and 2 now name each other as parents.
  Obj2_PartChain(id, 1);
}

}  // namespace
