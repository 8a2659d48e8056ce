/*
 * Tests the KZB model reader, writer and animator through the KZB_ functions, the KZB_Table slots
 * and the shared KZ state. Each test builds a file image with the kzb_test builder, starting from
 * the builder's quad or from Rich(). It then either loads the image from a temporary file into a
 * slot or reads it straight from memory. ExpectSame compares two read objects field by field, so a
 * write followed by a read can be checked for loss.
 */
#include "models/kzb.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "support/kzb_builder.h"
#include "support/model_fixture.h"
#include "support/temp_folder.h"

namespace {

class Kzb : public ModelTest {
 protected:
  // Frees every slot and resets the one-shot Model3AllocFull flag, so a leftover 1 cannot make a
  // later test's KZB_Create allocate at full size.
  void TearDown() override {
    KZB_FreeAll();
    KZ.Model3AllocFull = 0;
    ModelTest::TearDown();
  }
  std::string Write(const std::string& name, const std::vector<uint8_t>& bytes) {
    folder_.Write(name, bytes);
    return folder_ / name;
  }
  // The quad object with more of everything the format stores.
  static kzb_test::Object Rich() {
    // The polygon count of 2 checked after a load is this quad plus the disabled triangle added
    // below.
    kzb_test::Object o = kzb_test::Quad();
    o.colors = {1, 2, 3, 4, 5, 6, 7, 8};
    o.skins[2] = {1, 0, 0.25f, 0};
    kzb_test::Polygon tri;
    tri.enabled = 0;
    tri.group = 1;
    o.polygons.push_back(tri);
    // The empty second name is what makes Textures[1].Used read back as 0.
    o.textures = {"a.png", "", "\x89\xe6.png"};
    kzb_test::Group g2;
    g2.name = "\x98\x72";
    g2.texture = 2;
    g2.visible = 0;
    g2.mode = 5;
    g2.uv[0] = 0.5f;
    g2.uv[3] = 2.0f;
    g2.spare = 9;
    o.groups.push_back(g2);
    o.values[0] = 3, o.values[1] = 1, o.values[2] = 7;
    o.value4 = 2.5f;
    // With the builder's motion 0 these make three motions, so each bone reads back with three key
    // lists; motion 1 is marked not in use.
    o.motions.push_back(kzb_test::Motion{0});
    o.motions.push_back(kzb_test::Motion{1, "walk", 90});
    // Bone 1 gets an empty key list for motion 1 and one key for motion 2, whose Scale[1] reads
    // back as 5.
    o.bones[1].keys.push_back({});
    o.bones[1].keys.push_back({kzb_test::Key{5, 1, 2, 3, 4, 5}});
    return o;
  }
  TempFolder folder_;
};

// Counts are asserted before the arrays they size, so the byte comparisons never run past the
// shorter object. Vertices and coordinates take 8 bytes each and colours 16, and a bone's key
// lists are compared for each of a's motions.
void ExpectSame(const KZB_OBJECT& a, const KZB_OBJECT& b) {
  ASSERT_EQ(a.VertexCount, b.VertexCount);
  ASSERT_EQ(a.ColorCount, b.ColorCount);
  ASSERT_EQ(a.TexCoordCount, b.TexCoordCount);
  EXPECT_EQ(0, std::memcmp(a.Vertices, b.Vertices, 8 * a.VertexCount));
  EXPECT_EQ(0, std::memcmp(a.Colors, b.Colors, 16 * a.ColorCount));
  EXPECT_EQ(0, std::memcmp(a.TexCoords, b.TexCoords, 8 * a.TexCoordCount));
  for (int v = 0; v < a.VertexCount; ++v) {
    EXPECT_EQ(a.Skins[v].BoneA, b.Skins[v].BoneA);
    EXPECT_EQ(a.Skins[v].BoneB, b.Skins[v].BoneB);
    EXPECT_EQ(a.Skins[v].WeightA, b.Skins[v].WeightA);
    EXPECT_EQ(a.Skins[v].Flag, b.Skins[v].Flag);
  }
  ASSERT_EQ(a.PolygonCount, b.PolygonCount);
  for (int p = 0; p < a.PolygonCount; ++p) {
    const KZB_POLYGON &x = a.Polygons[p], &y = b.Polygons[p];
    EXPECT_EQ(x.Enabled, y.Enabled);
    ASSERT_EQ(x.CornerCount, y.CornerCount);
    EXPECT_EQ(x.Group, y.Group);
    for (int c = 0; c < x.CornerCount; ++c) {
      EXPECT_EQ(x.Corners[c].Vertex, y.Corners[c].Vertex);
      EXPECT_EQ(x.Corners[c].Color, y.Corners[c].Color);
      EXPECT_EQ(x.Corners[c].TexCoord, y.Corners[c].TexCoord);
    }
  }
  ASSERT_EQ(a.TextureCount, b.TextureCount);
  for (int n = 0; n < a.TextureCount; ++n) {
    EXPECT_EQ(a.Textures[n].Used, b.Textures[n].Used);
    EXPECT_STREQ(a.Textures[n].File, b.Textures[n].File);
  }
  ASSERT_EQ(a.GroupCount, b.GroupCount);
  for (int g = 0; g < a.GroupCount; ++g) {
    const KZB_GROUP &x = a.Groups[g], &y = b.Groups[g];
    EXPECT_STREQ(x.Name, y.Name);
    EXPECT_EQ(x.TextureNo, y.TextureNo);
    EXPECT_EQ(0, std::memcmp(x.Color, y.Color, 16));
    EXPECT_EQ(x.Visible, y.Visible);
    EXPECT_EQ(x.MapMode, y.MapMode);
    EXPECT_EQ(x.UOffset, y.UOffset);
    EXPECT_EQ(x.VOffset, y.VOffset);
    EXPECT_EQ(x.UScale, y.UScale);
    EXPECT_EQ(x.VScale, y.VScale);
    EXPECT_EQ(x.Spare, y.Spare);
  }
  EXPECT_EQ(a.FileValue1, b.FileValue1);
  EXPECT_EQ(a.CornerColorFlag, b.CornerColorFlag);
  EXPECT_EQ(a.FileValue3, b.FileValue3);
  EXPECT_EQ(a.FileValue4, b.FileValue4);
  ASSERT_EQ(a.MotionCount, b.MotionCount);
  for (int m = 0; m < a.MotionCount; ++m) {
    EXPECT_EQ(a.Motions[m].InUse, b.Motions[m].InUse);
    EXPECT_STREQ(a.Motions[m].Name, b.Motions[m].Name);
    EXPECT_EQ(a.Motions[m].FrameCount, b.Motions[m].FrameCount);
  }
  ASSERT_EQ(a.BoneCount, b.BoneCount);
  for (int j = 0; j < a.BoneCount; ++j) {
    const KZB_BONE &x = a.Bones[j], &y = b.Bones[j];
    EXPECT_STREQ(x.Name, y.Name);
    EXPECT_EQ(x.Parent, y.Parent);
    EXPECT_EQ(0, std::memcmp(x.RestPosition, y.RestPosition, 8));
    EXPECT_EQ(x.RestRotation, y.RestRotation);
    EXPECT_EQ(0, std::memcmp(x.RestScale, y.RestScale, 8));
    for (int m = 0; m < a.MotionCount; ++m) {
      ASSERT_EQ(x.KeyLists[m].KeyCount, y.KeyLists[m].KeyCount);
      EXPECT_EQ(0, std::memcmp(x.KeyLists[m].Keys, y.KeyLists[m].Keys, sizeof(KZB_KEY) * x.KeyLists[m].KeyCount));
    }
  }
}

TEST_F(Kzb, VersionAndTagGates) {
  // Versions 2004000 and 2004020 load, 2003999 and 2004021 are refused with a box, a wrong tag
  // gets its own box, and 2004010 is refused with no box at all.
  struct Case {
    const char* tag;
    int version;
    int result;
    const char* box;  // null: no message
  } cases[] = {
      {"KZB", 2004000, 1, nullptr},
      {"KZB", 2004020, 1, nullptr},
      {"KZB", 2004010, 0, nullptr},
      {"KZB", 2003999, 0, "KZB形式のバージョンが古いので\n読み込むことができません。\n\n%s"},
      {"KZB", 2004021, 0,
       "KZB形式のバージョンが新しいので\n読み込むことができません。\n最新版へバージョンアップして下さい。\n\n%s"},
      {"KZX", 2004000, 0, "%s は、KZB形式ではありません。"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version);
    Boxes().clear();
    kzb_test::Object o = Rich();
    o.tag = c.tag;
    o.version = c.version;
    const std::string path = Write("v.kzb", kzb_test::Build(o).data);
    // Emptying slot 2 first means the null check on KZB_Table[2] reflects this case's load only.
    KZB_Release(2);
    EXPECT_EQ(KZB_Load(2, path.c_str()), c.result);
    EXPECT_EQ(KZ.KZB_Loaded[2], c.result);
    EXPECT_EQ(KZB_Table[2] != nullptr, c.result == 1);
    if (c.box) {
      char expected[512];
      // The templates carry a %s that takes the path, as the loader's box text is expected to.
      std::snprintf(expected, sizeof expected, c.box, path.c_str());
      ASSERT_EQ(Boxes().size(), 1u);
      EXPECT_EQ(Boxes()[0], expected);
    } else {
      EXPECT_TRUE(Boxes().empty());
    }
    if (c.result == 1) {
      EXPECT_EQ(std::string(KZB_Table[2]->Name), path);
      EXPECT_EQ(KZB_Table[2]->Version, c.version);
      EXPECT_EQ(KZB_Table[2]->PolygonCount, 2);
      EXPECT_EQ(KZB_Table[2]->Slot, 2);
    }
  }
  // An empty path is reported in a box, while a file that cannot be opened is only logged.
  EXPECT_EQ(KZB_Load(0, ""), 0);
  EXPECT_EQ(Boxes().back(), "ファイル名が指定されていません。");
  EXPECT_EQ(KZB_Load(0, (folder_ / "none.kzb").c_str()), 0);
  EXPECT_TRUE(Logged(folder_ / "none.kzb" + " を開くことができませんでした。"));
}

TEST_F(Kzb, WrittenObjectReadsBackWithEveryStoredField) {
  const std::vector<uint8_t> file = kzb_test::Build(Rich()).data;
  KZB_OBJECT* a = KZB_ReadMemory(file.data(), file.size(), "a.kzb");
  ASSERT_NE(a, nullptr);
  EXPECT_STREQ(a->Textures[2].File, "画.png");
  EXPECT_EQ(a->Textures[1].Used, 0);
  EXPECT_EQ(a->KeyListCount, 3);
  EXPECT_EQ(a->Bones[1].KeyLists[2].Keys[0].Scale[1], 5.0f);
  std::vector<uint8_t> bytes;
  // Writing the object that was read and reading it again must give an equal object.
  ASSERT_TRUE(KZB_WriteMemory(a, &bytes));
  KZB_OBJECT* b = KZB_ReadMemory(bytes.data(), bytes.size(), "b.kzb");
  ASSERT_NE(b, nullptr);
  ExpectSame(*a, *b);
  // A corner field carries the bytes that follow the corner in the polygon record: corner 0 of
  // the quad is followed by corner 1 (vertex 1, colour 0, coordinate 1).
  const size_t polygons = 7 + 6 + 4 * (8 + 4 * 0) + 8 * 4 + 4 * 8 + 4 * 12;
  const size_t corner0 = polygons + 2 + 4 + 1;
  uint16_t next[3];
  std::memcpy(next, bytes.data() + corner0 + 6, 6);
  EXPECT_EQ(next[0], 1);
  EXPECT_EQ(next[2], 1);
  // The last corner's field ends with the group index, then zeros.
  const size_t corner3 = corner0 + 3 * 16;
  int32_t group;
  std::memcpy(&group, bytes.data() + corner3 + 8, 4);
  EXPECT_EQ(group, 0);
  KZB_Free(a);
  KZB_Free(b);
}

TEST_F(Kzb, MalformedFilesAreRefused) {
  // Each case exceeds one limit by one, so at most 256 textures and groups, 100 motions, 128
  // bones, 4 corners and 255 name bytes get past these checks. Each refusal must log both the
  // general failure line and the broken rule.
  struct Case {
    const char* what;
    void (*edit)(kzb_test::Object&);
    const char* reason;
  } cases[] = {
      {"257 textures", [](kzb_test::Object& o) { o.textures.resize(257); }, "テクスチャ数 257 が範囲外です"},
      {"257 groups", [](kzb_test::Object& o) { o.groups.resize(257); }, "グループ数 257 が範囲外です"},
      {"101 motions", [](kzb_test::Object& o) { o.motions.resize(101, kzb_test::Motion{0}); },
       "モーション数 101 が範囲外です"},
      {"129 bones", [](kzb_test::Object& o) { o.bones.resize(129); }, "ボーン数 129 が範囲外です"},
      {"five corners", [](kzb_test::Object& o) { o.polygons[0].corners.resize(5); }, "角数 5 が範囲外です"},
      {"name of 256 bytes", [](kzb_test::Object& o) { o.bones[1].name = std::string(256, 'b'); },
       "名前の長さ 256 が範囲外です"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    kzb_test::Object o = Rich();
    c.edit(o);
    const std::vector<uint8_t> bytes = kzb_test::Build(o).data;
    EXPECT_EQ(KZB_ReadMemory(bytes.data(), bytes.size(), "m.kzb"), nullptr);
    EXPECT_TRUE(Logged("KZB 読み込み失敗"));
    EXPECT_TRUE(Logged(c.reason)) << "the log line names the broken rule";
    ClearLog();
  }
  // -1 is patched over the count at each builder mark, so negative counts are refused as well as
  // large ones.
  for (const char* mark : {"groups", "motions", "bones", "keys1_0"}) {
    SCOPED_TRACE(mark);
    kzp_test::Bytes b = kzb_test::Build(Rich());
    b.PatchI32(mark, -1);
    EXPECT_EQ(KZB_ReadMemory(b.data.data(), b.data.size(), "n"), nullptr);
  }
  // A refused body leaves the slot empty and not loaded.
  kzp_test::Bytes b = kzb_test::Build(Rich());
  b.PatchI32("bones", 5000);
  const std::string path = Write("bad.kzb", b.data);
  // The slot is filled first, so the checks show that a failed load also removes the object
  // already there.
  KZB_Create(1);
  EXPECT_EQ(KZB_Load(1, path.c_str()), 0);
  EXPECT_EQ(KZB_Table[1], nullptr);
  EXPECT_EQ(KZ.KZB_Loaded[1], 0);
  const std::vector<uint8_t> full = kzb_test::Build(Rich()).data;
  // Every proper prefix of a good file, from 0 bytes up to one byte short, must be refused.
  for (size_t n = 0; n < full.size(); ++n) ASSERT_EQ(KZB_ReadMemory(full.data(), n, "t"), nullptr) << n;
}

TEST_F(Kzb, NewObjectsPlainAndAtFullCapacity) {
  // A plain create fills the slot with defaults but allocates no geometry and does not mark the
  // slot loaded.
  KZB_OBJECT* o = KZB_Create(5);
  ASSERT_EQ(KZB_Table[5], o);
  EXPECT_EQ(KZ.KZB_Loaded[5], 0);
  EXPECT_EQ(o->Slot, 5);
  EXPECT_EQ(o->BoneCount, 2);
  EXPECT_STREQ(o->Name, "新規.KZB");
  EXPECT_STREQ(o->Motions[0].Name, "モーション名");
  EXPECT_EQ(o->Motions[7].FrameCount, 60);
  EXPECT_EQ(o->ColorMul[3], 255.0f);
  EXPECT_EQ(o->DrawMode, 2);
  EXPECT_EQ(o->FileValue4, 1.0f);
  EXPECT_EQ(o->Scale[1], 1.0f);
  EXPECT_EQ(o->Vertices, nullptr);
  // The one-shot flag builds every array and table at full size, and is cleared.
  KZ.Model3AllocFull = 1;
  KZB_OBJECT* full = KZB_Create(6);
  EXPECT_EQ(KZ.Model3AllocFull, 0);
  ASSERT_NE(full->Vertices, nullptr);
  EXPECT_EQ(full->VertexCapacity, 4 * full->PolygonCapacity);
  EXPECT_EQ(full->Skins[full->VertexCapacity - 1].Flag, 1);
  EXPECT_STREQ(full->Bones[0].Name, "親ボーン");
  EXPECT_STREQ(full->Bones[7].Name, "ボーン_07");
  // These are the last entries of 128 bones, 100 key lists of 16 keys each and 256 groups.
  ASSERT_EQ(full->Bones[127].KeyListCapacity, 100);
  EXPECT_EQ(full->Bones[127].KeyLists[99].Capacity, 16);
  EXPECT_EQ(full->Bones[127].KeyLists[99].Keys[15].Scale[0], 1.0f);
  EXPECT_STREQ(full->Groups[255].Name, "グループ 255");
  EXPECT_EQ(full->Groups[255].Visible, 4);
  EXPECT_EQ(full->TextureCount, 1);
  // Creating into an occupied slot replaces its object.
  KZB_Create(6);
  EXPECT_NE(KZB_Table[6], nullptr);
  // The setters return 0 for a null object and 1 on success; the rotation starts at 0, so adding 5
  // gives 5.
  EXPECT_EQ(KZB_PositionSet(nullptr, 1, 2), 0);
  EXPECT_EQ(KZB_RotationAdd(o, 5), 1);
  EXPECT_EQ(o->Rotation, 5.0f);
}

TEST_F(Kzb, KeyFindAndInterpolation) {
  // Bone 1 gets keys at frames 0, 30 and 50 of motion 0, which is 60 frames long, as the wrap from
  // 59 to 0 below shows.
  kzb_test::Object src = kzb_test::Quad();
  kzb_test::Key k0, k1, k2;
  k1.frame = 30, k1.x = 10;
  k2.frame = 50, k2.x = 20;
  src.bones[1].keys = {{k0, k1, k2}};
  const std::vector<uint8_t> file = kzb_test::Build(src).data;
  KZB_Table[0] = KZB_ReadMemory(file.data(), file.size(), "k.kzb");
  ASSERT_NE(KZB_Table[0], nullptr);
  KZB_OBJECT* o = KZB_Table[0];
  struct Case {
    int frame, segment;
    float fraction;
  } cases[] = {{55, 2, 0.5f}, {15, 0, 0.5f}, {40, 1, 0.5f}, {50, 2, 0.0f}};
  for (const Case& c : cases) {
    o->Frame = c.frame;
    KZB_KeyFind(0);
    EXPECT_EQ(o->Bones[1].Segment, c.segment) << c.frame;
    EXPECT_FLOAT_EQ(o->Bones[1].Fraction, c.fraction) << c.frame;
    EXPECT_EQ(o->Bones[0].Segment, 0) << "one key";
  }
  // Frame numbers at the ends of the int range are spanned without overflow.
  o->Bones[1].KeyLists[0].Keys[0].Frame = INT32_MIN;
  o->Bones[1].KeyLists[0].Keys[2].Frame = INT32_MAX;
  o->Frame = 5;
  KZB_KeyFind(0);
  EXPECT_TRUE(std::isfinite(o->Bones[1].Fraction));
  o->Bones[1].KeyLists[0].Keys[0].Frame = 0;
  o->Bones[1].KeyLists[0].Keys[2].Frame = 50;
  // Segment 1 at fraction 0 gives key 1 (x 10); segment 2 at fraction 1 ends on key 0 (x 0),
  // because the last segment wraps.
  KZB_BoneInterpolate(0, 1, 1, 0.0f);
  EXPECT_FLOAT_EQ(o->Bones[1].Position[0], 10.0f);
  KZB_BoneInterpolate(0, 1, 2, 1.0f);
  EXPECT_FLOAT_EQ(o->Bones[1].Position[0], 0.0f);
  o->Frame = 59;
  KZB_FrameAdvance(0);
  EXPECT_EQ(o->Frame, 0);
  // A motion the bone has no key list for leaves it at rest.
  o->Motion = 3;
  KZB_BoneInterpolate(0, 1, 0, 0.5f);
  EXPECT_EQ(o->Bones[1].Position[0], 0.0f);
  EXPECT_EQ(o->Bones[1].Scale[0], 1.0f);
}

TEST_F(Kzb, VerticesFollowTheirBonesAndBlends) {
  // Bone 1 (rest (10, 20)) moves right by 30 over frames 0-30; bone 2 stays; bone 3 names the
  // later bone 4 as its parent and is not chained.
  kzb_test::Object src = kzb_test::Quad();
  // Five 2D vertices: (10, 20), three at the origin and (5, 5).
  src.vertices = {10, 20, 0, 0, 0, 0, 0, 0, 5, 5};
  src.texCoords = {0, 0};
  // Each skin gives bone a, bone b and a's weight; vertex 3 is bound to the unchained bone 3, and
  // vertex 4 has a negative weight.
  src.skins = {{1, 2, 1.0f}, {1, 2, 0.0f}, {1, 2, 0.25f}, {3, 0, 1.0f}, {1, 0, -2.0f}};
  src.polygons.clear();
  kzb_test::Bone still;
  still.parent = 0;
  kzb_test::Bone late;
  late.parent = 4;
  late.rest[0] = 100;
  late.keys = {{kzb_test::Key{}}};
  kzb_test::Bone four;
  four.parent = 0;
  four.rest[1] = 1000;
  src.bones.push_back(still);
  src.bones.push_back(late);
  src.bones.push_back(four);
  const std::string path = Write("s.kzb", kzb_test::Build(src).data);
  ASSERT_EQ(KZB_Load(0, path.c_str()), 1);
  KZB_OBJECT* o = KZB_Table[0];
  struct Case {
    int frame;
    float dx;
  } frames[] = {{0, 0.0f}, {30, 30.0f}};
  for (const Case& f : frames) {
    SCOPED_TRACE(f.frame);
    o->Frame = f.frame;
    KZB_Update();
    // Vertex 0 sits on bone 1's rest point: it moves with the bone.
    EXPECT_NEAR(o->ScreenVertices[0][0], 10.0f + f.dx, 1e-4);
    EXPECT_NEAR(o->ScreenVertices[0][1], 20.0f, 1e-4);
    // Weight 0 follows bone a alone (like weight 1); negative weights too.
    EXPECT_NEAR(o->ScreenVertices[1][0], f.dx, 1e-4);
    EXPECT_NEAR(o->ScreenVertices[4][0], 5.0f + f.dx, 1e-4);
    // Weight 0.25: a quarter of the way from bone b's result (0, 0) to bone a's (dx, 0).
    EXPECT_NEAR(o->ScreenVertices[2][0], 0.25f * f.dx, 1e-4);
  }
  // Bone 3's parent is above it: its rest point stays its own.
  EXPECT_NEAR(KZB_RestPointGet(0, 3, 0, 0, 0).x, 100.0f, 1e-4);
  EXPECT_NEAR(KZB_RestPointGet(0, 3, 0, 0, 0).y, 0.0f, 1e-4);
  EXPECT_NEAR(KZB_PosePointGet(0, 1, 1, 0, 0).x, 41.0f, 1e-4);
  // A created (not loaded) slot is neither posed nor skinned.
  KZB_Create(3)->BoneCount = 2;
  KZB_PoseMatrices[3][1]._41 = 7.0f;
  KZB_Update();
  EXPECT_EQ(KZB_PoseMatrices[3][1]._41, 7.0f);
}

}  // namespace
