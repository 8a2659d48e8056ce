/*
 * Tests the KZP reader and writer. They cover the fields each stored version gives, the refusal of
 * unknown versions, cut files, oversized counts and out-of-range indices, the material boxes,
 * repeated loads, and save-and-load round trips. Test files come from the builder, which turns a
 * Sample description into bytes for a chosen version and can then overwrite named fields through
 * its Patch calls. The Kzp fixture either writes the bytes to a temporary folder and loads them by
 * file name into the model table, keeping the id, or parses them into a fresh record kept outside
 * the table. Log lines and message boxes are checked through ModelTest.
 */
#include "models/kzp.h"

#include <text_convert.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "core/byte_stream.h"
#include "kzp_compare.h"
#include "models/model3_loop.h"
#include "support/kzp_builder.h"
#include "support/model_fixture.h"
#include "support/temp_folder.h"

namespace {

using kzp_test::Build;
using kzp_test::Bytes;
using kzp_test::ExpectSameStoredFields;
using kzp_test::Rich;
using kzp_test::Sample;

class Kzp : public ModelTest {
 protected:
  // Writes the bytes under the given name in the temporary folder and returns the full path.
  std::string Write(const std::string& name, const std::vector<uint8_t>& bytes) {
    folder_.Write(name, bytes);
    return folder_ / name;
  }
  // Loads bytes through the load-by-extension routine; the model or null.
  MODEL3_DATA* Load(const std::vector<uint8_t>& bytes, const std::string& name = "model.kzp") {
    // A failed load gives a negative id. It is kept in last_ as well, so the refused-version test
    // can expect -1.
    const int id = Model3_Load(-1, Write(name, bytes).c_str());
    last_ = id;
    return id < 0 ? nullptr : Model3_Get(id);
  }
  // Reads bytes into a fresh record without the table.
  bool Parse(const std::vector<uint8_t>& bytes, int version) {
    // The record is freed whatever the result, so only the return value and the log lines are left
    // to check.
    MODEL3_DATA* m = Model3_Create();
    const bool ok = KZP_ReadMemory(m, version, bytes.data(), bytes.size(), "test.kzp");
    Model3_Free(m);
    return ok;
  }
  TempFolder folder_;
  // Id of the last Load, used for Model3_StateGet and the refused-version checks.
  int last_ = -1;
};

// Every per-version test builds each of these layouts; 2007000 lies between them and is refused.
constexpr int kVersions[] = {2004002, 2005000, 2006000, 2008000, 2009000, 2020000};

TEST_F(Kzp, Version2020000StoresEverythingInLine) {
  MODEL3_DATA* m = Load(Build(Sample(), 2020000).data);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->Version, 2020000);
  EXPECT_EQ(m->PositionCount, 5);
  EXPECT_EQ(m->Positions[4][2], 5.0f);
  EXPECT_EQ(m->NormalCount, 2);
  EXPECT_EQ(m->Colors[1][3], 128.0f);
  EXPECT_EQ(m->Uvs[2][1], 1.0f);
  EXPECT_EQ(m->SkinWeights[0].BoneB, 2);
  EXPECT_EQ(m->SkinWeights[0].Weight, 0.25f);
  EXPECT_EQ(m->SkinWeights[1].AutoAssign, 1);
  ASSERT_EQ(m->FaceCount, 2);
  EXPECT_EQ(m->Faces[0].CornerCount, 4);
  EXPECT_EQ(m->Faces[0].Corner[3][KZ_Lib::CORNER_UV], 3);
  EXPECT_EQ(m->Faces[1].Material, 1);
  ASSERT_EQ(m->TextureCount, 2);
  EXPECT_EQ(m->Textures[0].Used, 0);
  EXPECT_STREQ(m->Textures[1].File, "skin.png");
  EXPECT_STREQ(m->Textures[1].Path, "\\skin.png") << "an empty entry folder gives a leading separator";
  EXPECT_EQ(m->TextureScale, 1.5f);
  ASSERT_EQ(m->MaterialCount, 2);
  const MODEL3_MATERIAL& a = m->Materials[0];
  EXPECT_STREQ(a.Name, "グループ") << "names are converted from Shift-JIS";
  EXPECT_EQ(a.TextureNo, 1);
  EXPECT_EQ(a.Color[2], 30.0f);
  EXPECT_EQ(a.UvMapKind, 3);
  EXPECT_EQ(a.UvMapParam[3], 3.0f);
  EXPECT_EQ(a.KzpValue1, 7);
  EXPECT_EQ(a.SpecularColor[2], 13);
  EXPECT_EQ(a.TextureOn, 0) << "2008000 and later keep their texture-on byte";
  EXPECT_EQ(a.BlendMode, 2);
  EXPECT_EQ(a.ShadowCaster, 0) << "2020000 keeps what the file says";
  EXPECT_EQ(a.ShadowCasterExtra, 5);
  EXPECT_EQ(a.Reflectivity, 0.75f);
  EXPECT_EQ(a.AlphaTest, 1);
  EXPECT_EQ(a.AlphaRef, 77);
  EXPECT_EQ(a.ZWrite, 0);
  ASSERT_EQ(a.VertexCount, 3);
  EXPECT_EQ(a.Colors[2][3], 12.0f);
  EXPECT_EQ(a.SkinWeights[1].Weight, 0.5f);
  ASSERT_EQ(a.FaceCount, 1);
  EXPECT_EQ(a.Faces[0].Corner[2][0], 2);
  EXPECT_EQ(a.WorkPositions.size(), 3u);
  EXPECT_EQ(a.UvScroll, 1);
  EXPECT_EQ(a.ScrollSpeed[1], -6.0f);
  EXPECT_EQ(m->Materials[1].UvScroll, 0);
  EXPECT_EQ(m->Animated, 1) << "a scrolling material animates the model";
  EXPECT_EQ(m->LightFlag, 0);
  EXPECT_EQ(m->ColorSource, 1);
  EXPECT_EQ(m->KzpInt, 42);
  EXPECT_EQ(m->SubdivLevel, 3);
  ASSERT_EQ(m->MotionCount, 2);
  EXPECT_STREQ(m->Motions[1].Name, "ジャンプ");
  EXPECT_EQ(m->Motions[1].FrameCount, 25);
  EXPECT_EQ(m->Motions[1].Loop, 0);
  EXPECT_EQ(m->Motions[1].Next, 0);
  EXPECT_EQ(m->Motions[0].Tracks[0].KeyCount, 2);
  EXPECT_EQ(m->Motions[0].Tracks[0].Keys[1].Frame, 20);
  EXPECT_EQ(m->Motions[0].Tracks[0].Keys[0].Values[3], 3.5f);
  EXPECT_EQ(m->Motions[1].Tracks[1].Keys[0].TextureNo, 1);
  ASSERT_EQ(m->BoneCount, 3);
  EXPECT_STREQ(m->Bones[2].Name, "bone2");
  EXPECT_EQ(m->Bones[2].Parent, 1);
  EXPECT_EQ(m->Bones[2].Pivot[1], 1.0f);
  EXPECT_EQ(m->Bones[2].Scale[1], 3.0f);
  ASSERT_EQ(m->Bones[1].KeyLists.size(), 2u);
  EXPECT_EQ(m->Bones[1].KeyLists[0].KeyCount, 2);
  EXPECT_EQ(m->Bones[1].KeyLists[0].Keys[1].Position[0], 2.0f);
  EXPECT_EQ(m->Bones[1].KeyLists[1].KeyCount, 1);
  // After-read steps.
  EXPECT_EQ(std::string(m->File), folder_ / "model.kzp");
  EXPECT_EQ(m->SkinNormals, 1);
  EXPECT_EQ(m->Motion, 0);
  EXPECT_EQ(Model3_StateGet(last_)->Blend.Blending, 1) << "motion 0 is selected without a fade";
  EXPECT_EQ(Model3_StateGet(last_)->Textures.size(), 2u);
  EXPECT_EQ(Model3_StateGet(last_)->BoneMatrices.size(), 3u);
  EXPECT_EQ(m->Loaded.load(), 1);
  EXPECT_EQ(m->Materials[1].BoundsMax[2], 5.0f) << "bounds of the triangle of material 1";
  EXPECT_EQ(m->Materials[0].Centre[0], 1.0f);
  EXPECT_EQ(m->BoundsMax[1], 2.0f);
}

// Builds the same sample at each version and checks which fields that layout carries. A field that
// a version lacks reads as the load's default, for example AlphaRef 1 before 2008000 and ZWrite 1
// before 2009000.
TEST_F(Kzp, OlderVersionsFollowTheirOwnLayouts) {
  for (int version : kVersions) {
    SCOPED_TRACE(version);
    kzp_test::Model sample = Sample();
    // A textureExtra of 1 is above 0; only the 2006000 and 2008000 loads turn it into DrawMode 8,
    // and the others give 3.
    sample.textureExtra = 1;
    // Up to 2009000 the loaded ShadowCaster is 1 whatever the description says; 2020000 keeps this
    // 0.
    sample.materials[0].shadowCaster = 0;
    MODEL3_DATA* m = Load(Build(sample, version).data);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->Version, version);
    EXPECT_EQ(m->PositionCount, 5);
    EXPECT_EQ(m->Faces[0].Corner[2][KZ_Lib::CORNER_COLOR], 0);
    EXPECT_EQ(m->Faces[1].Corner[2][KZ_Lib::CORNER_POSITION], 4);
    // Position 4 is flagged for automatic binding, so the load rebinds it to one bone.
    EXPECT_EQ(m->SkinWeights[4].Weight, 1.0f);
    EXPECT_EQ(m->SkinWeights[4].BoneB, 0);
    EXPECT_EQ(m->SkinWeights[4].AutoAssign, 1);
    EXPECT_EQ(m->SkinWeights[2].BoneA, 2);
    EXPECT_EQ(m->SkinWeights[2].Weight, 0.5f);
    EXPECT_STREQ(m->Materials[0].Name, "グループ");
    EXPECT_EQ(m->Materials[0].SpecularColor[1], 12);
    EXPECT_EQ(m->Materials[0].TextureOn, version < 2008000 ? 1 : 0);
    EXPECT_EQ(m->Materials[0].UvMapKind, version == 2006000 ? 10 : 3);
    EXPECT_EQ(m->Materials[0].ShadowCaster, version <= 2009000 ? 1 : 0);
    // Only 2020000 gives back ShadowCasterExtra 5; every older version in the list reads 0.
    EXPECT_EQ(m->Materials[0].ShadowCasterExtra, version <= 2009000 || version < 2008000 ? 0 : 5);
    EXPECT_EQ(m->Materials[0].BlendMode, version >= 2008000 ? 2 : 0);
    EXPECT_EQ(m->Materials[0].AlphaRef, version >= 2008000 ? 77 : 1) << "2008000 and 2009000 append it";
    EXPECT_EQ(m->Materials[0].ZWrite, version >= 2009000 ? 0 : 1);
    EXPECT_EQ(m->Materials[0].UvScroll, version >= 2009000 ? 1 : 0);
    EXPECT_EQ(m->Materials[0].ScrollSpeed[0], version >= 2009000 ? 5.0f : 0.0f);
    // Per-material vertices exist from 2009000 on; older loads leave VertexCount at 0.
    EXPECT_EQ(m->Materials[0].VertexCount, version >= 2009000 ? 3 : 0);
    EXPECT_EQ(m->TextureScale, version >= 2006000 ? 1.5f : 1.0f);
    EXPECT_EQ(m->DrawMode, version == 2006000 || version == 2008000 ? 8 : 3) << "texture extra above 0";
    EXPECT_EQ(m->SubdivLevel, version >= 2006000 ? 3 : 4);
    if (version == 2004002) {
      // No motions; bones only give the key count of motion 0.
      EXPECT_EQ(m->MotionCount, 1);
      EXPECT_STREQ(m->Motions[0].Name, "モーション名");
      EXPECT_STREQ(m->Bones[2].Name, "ボーン_02");
      EXPECT_EQ(m->Bones[2].Parent, 0);
      EXPECT_EQ(m->Bones[2].KeyLists[0].KeyCount, 2);
      EXPECT_EQ(m->Bones[2].KeyLists[0].Keys[1].Position[0], 0.0f);
      EXPECT_EQ(m->Bones[2].KeyLists[0].Keys[1].Rotation[3], 1.0f);
    } else {
      ASSERT_EQ(m->MotionCount, 2);
      EXPECT_STREQ(m->Motions[1].Name, "ジャンプ");
      EXPECT_EQ(m->Motions[1].FrameCount, 25);
      EXPECT_EQ(m->Motions[1].Loop, version >= 2008000 ? 0 : 1);
      EXPECT_EQ(m->Motions[1].Next, version >= 2008000 ? 0 : -1);
      EXPECT_EQ(m->Motions[0].Tracks[0].KeyCount, version >= 2006000 ? 2 : 0);
      EXPECT_STREQ(m->Bones[2].Name, "bone2");
      EXPECT_EQ(m->Bones[2].Parent, 1);
      EXPECT_EQ(m->Bones[2].KeyLists[0].Keys[1].Position[0], 3.0f);
    }
  }
}

// Id 99 and a valid id with a missing file both make KZP_Load return false. The second also logs
// the path in its open-failure message.
TEST_F(Kzp, KzpLoadRefusesAMissingModelOrFile) {
  EXPECT_FALSE(KZP_Load(99, 2020000, (folder_ / "model.kzp").c_str()));
  const int id = Model3_Alloc();
  const std::string gone = folder_ / "gone.kzp";
  EXPECT_FALSE(KZP_Load(id, 2020000, gone.c_str()));
  EXPECT_TRUE(Logged(gone + " を開くことができませんでした。"));
}

// Overwriting the first three bytes still loads, because the load does not compare the leading
// bytes against a tag.
TEST_F(Kzp, TheTagIsNotLookedAt) {
  Bytes b = Build(Sample(), 2009000);
  b.data[0] = 'X';
  b.data[1] = 'Y';
  b.data[2] = 0;
  EXPECT_NE(Load(b.data), nullptr);
}

// The cases are one version below 2004002, one past 2020000, and 2007000 between them. Each shows
// one message box naming the file, and the table slot the load took is freed. Model3_Count
// therefore stays 1 while slot 0 reads null.
TEST_F(Kzp, RefusedVersionsShowTheirMessagesAndFail) {
  struct {
    int version;
    const char* text;
  } cases[] = {
      {2004001, "KZP 2004 以上に対応しています。"},
      {2020001, "KZP形式のバージョンが新しいので"},
      {2007000, "KZP形式のバージョン 2007000 には対応していません。"},
  };
  for (const auto& c : cases) {
    // The boxes are cleared for each case, so exactly one box per refusal is counted.
    Boxes().clear();
    Bytes b = Build(Sample(), 2020000);
    b.PatchI32("version", c.version);
    EXPECT_EQ(Load(b.data), nullptr) << c.version;
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_NE(Boxes()[0].find(c.text), std::string::npos) << Boxes()[0];
    EXPECT_NE(Boxes()[0].find("model.kzp"), std::string::npos);
    ASSERT_EQ(last_, -1);
    ASSERT_EQ(Model3_Count(), 1);
    EXPECT_EQ(Model3_Get(0), nullptr) << "the slot the load took is given back at once";
  }
}

// Every prefix of a valid file, from empty up to one byte short, must fail with the cut-file
// message. The full file is parsed first, so any failure comes from the cut alone.
TEST_F(Kzp, EveryTruncationFailsCleanly) {
  for (int version : kVersions) {
    const std::vector<uint8_t> full = Build(Sample(), version).data;
    ASSERT_TRUE(Parse(full, version)) << version;
    for (size_t n = 0; n < full.size(); ++n) {
      ClearLog();
      const std::vector<uint8_t> cut(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(n));
      ASSERT_FALSE(Parse(cut, version)) << version << " cut at " << n;
      ASSERT_TRUE(Logged("ファイルが途中で終わっています")) << version << " cut at " << n;
    }
  }
  // Through the loader routine, a file too short for its header.
  EXPECT_EQ(Load({'K', 'Z', 'P', 0x20}), nullptr);
  EXPECT_TRUE(Logged("ファイルが途中で終わっています"));
}

// edit changes the description before Build, for indices written as given. patch overwrites named
// fields in the built bytes, for counts that then no longer match what follows them.
struct Malformed {
  const char* what;
  int version;
  std::function<void(kzp_test::Model&)> edit;  // on the description
  std::function<void(Bytes&)> patch;           // on the bytes
  const char* log;
};

TEST_F(Kzp, CountsPastTheCapacitiesAndIndicesOutOfRangeAreRefused) {
  using M = kzp_test::Model;
  // No-op edit and patch, for cases that need only the other one.
  const auto none = [](M&) {};
  const auto keep = [](Bytes&) {};
  // Each case must fail to parse and log a line containing its text, plus the file name given to
  // Parse. The 255-byte names in the round-trip test pass, so 256 is the first name length refused
  // here.
  const Malformed cases[] = {
      {"129 bones", 2020000, none, [](Bytes& b) { b.PatchI32("bones", 129); }, "ボーン数 129"},
      {"257 materials", 2020000, none, [](Bytes& b) { b.PatchI32("materials", 257); }, "マテリアル数 257"},
      {"257 textures", 2020000, none, [](Bytes& b) { b.PatchI16("textures", 257); }, "テクスチャ数 257"},
      {"negative texture count", 2009000, none, [](Bytes& b) { b.PatchI16("textures", -1); }, "テクスチャ数 -1"},
      {"17 track keys", 2006000, none, [](Bytes& b) { b.PatchI32("track keys0.0", 17); }, "マテリアルキー数 17"},
      {"5 corners", 2020000, none, [](Bytes& b) { b.PatchU8("corners0", 5); }, "面の角数 5"},
      {"5 corners, old face", 2005000, none, [](Bytes& b) { b.PatchU8("corners1", 5); }, "面の角数 5"},
      {"name of 256 bytes", 2020000, none, [](Bytes& b) { b.PatchI32("material name0", 256); }, "名前の長さ 256"},
      {"negative name length", 2008000, none, [](Bytes& b) { b.PatchI32("material name1", -4); }, "名前の長さ -4"},
      {"negative position count", 2020000, none, [](Bytes& b) { b.PatchI32("positions", -1); }, "頂点数 -1"},
      {"positions past VertexMax", 2006000, none, [](Bytes& b) { b.PatchI32("uvs", VertexMax + 1); }, "UV数"},
      {"faces past PolygonMax", 2009000, none, [](Bytes& b) { b.PatchI32("faces", PolygonMax + 1); }, "面数"},
      {"motions past the capacity", 2020000, none, [](Bytes& b) { b.PatchI32("motions", 100000); }, "モーション数"},
      {"key count of an old bone", 2004002, none, [](Bytes& b) { b.PatchI32("bone keys1", 1 << 30); }, "キー数"},
      {"negative key count", 2020000, none, [](Bytes& b) { b.PatchI32("bone keys0.1", -2); }, "キー数 -2"},
      {"material vertices past the capacity", 2009000, none,
       [](Bytes& b) { b.PatchI32("material vertices0", 0x7FFFFFFF); }, "マテリアル頂点数"},
      {"position index = count", 2020000, [](M& m) { m.faces[1].idx[2][0] = 5; }, keep, "面 1 の頂点番号 5"},
      {"negative position index", 2006000, [](M& m) { m.faces[0].idx[0][0] = -1; }, keep, "面 0 の頂点番号 -1"},
      {"normal index", 2005000, [](M& m) { m.faces[0].idx[1][1] = 2; }, keep, "面 0 の法線番号 2"},
      {"uv index into an empty list", 2020000,
       [](M& m) {
         // With no uvs left, any uv index is out of range; the fourth corner of face 0 takes 1.
         m.uvs.clear();
         m.faces[0].idx[3][3] = 1;
       },
       keep, "面 0 のUV番号"},
      {"material index", 2009000, [](M& m) { m.faces[1].material = 2; }, keep, "面 1 のマテリアル番号 2"},
      {"texture number", 2020000, [](M& m) { m.materials[1].textureNo = 2; }, keep, "マテリアル 1 のテクスチャ番号 2"},
      {"bump texture number", 2008000, [](M& m) { m.materials[0].bumpTexture = 3; }, keep, "テクスチャ番号 3"},
      {"track key texture number", 2006000, [](M& m) { m.motions[1].tracks[1][0].textureNo = -1; }, keep,
       "マテリアルキーのテクスチャ番号 -1"},
      {"bone parent", 2020000, [](M& m) { m.bones[2].parent = 3; }, keep, "ボーン 2 の親 3"},
      {"negative bone parent", 2009000, [](M& m) { m.bones[1].parent = -2; }, keep, "ボーン 1 の親 -2"},
      {"per-material vertex index", 2009000, [](M& m) { m.materials[0].mFaces[0].idx[1][0] = 3; }, keep,
       "マテリアル 0 の面 0 の頂点番号 3"},
      // The renderer reads three corners of every per-material face, stored or not.
      {"per-material face without corners or vertices", 2020000,
       [](M& m) {
         // With zero corners the check still reads index 0 at this face and refuses it, as the log
         // line shows.
         kzp_test::Face empty;
         empty.corners = 0;
         m.materials[1].mFaces = {empty};
       },
       keep, "マテリアル 1 の面 0 の頂点番号 0"},
  };
  for (const Malformed& c : cases) {
    ClearLog();
    kzp_test::Model model = Sample();
    c.edit(model);
    Bytes b = Build(model, c.version);
    c.patch(b);
    EXPECT_FALSE(Parse(b.data, c.version)) << c.what;
    EXPECT_TRUE(Logged(c.log)) << c.what << ": " << (Lines().empty() ? "" : Lines().back());
    EXPECT_TRUE(Logged("test.kzp")) << c.what;
  }
}

// A parent of -1 marks a root and is kept, while -2 is refused in the malformed cases.
TEST_F(Kzp, ARootWithoutParentIsRead) {
  kzp_test::Model model = Sample();
  model.bones[0].parent = -1;  // no parent
  MODEL3_DATA* m = Load(Build(model, 2020000).data);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->Bones[0].Parent, -1);
}

TEST_F(Kzp, BumpAndDisplacementNeedATextureNumber) {
  // Bump with texture 0 leaves DrawMode at 3, and bump with texture 1 gives 6. Displacement with
  // texture 1 gives 8, with or without bump. Texture numbers without their flags give 3.
  struct {
    int bump, bumpTex, disp, dispTex, mode;
  } cases[] = {
      {1, 0, 0, 0, 3}, {1, 1, 0, 0, 6}, {0, 0, 1, 1, 8}, {1, 1, 1, 1, 8}, {0, 1, 0, 1, 3},
  };
  for (const auto& c : cases) {
    kzp_test::Model model = Sample();
    model.materials[1].bumpFlag = c.bump;
    model.materials[1].bumpTexture = c.bumpTex;
    model.materials[1].dispFlag = c.disp;
    model.materials[1].dispTexture = c.dispTex;
    MODEL3_DATA* m = Load(Build(model, 2020000).data);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->DrawMode, c.mode) << c.bump << c.bumpTex << c.disp << c.dispTex;
  }
}

// Each material's box grows by the corners of its faces in face order, as std::min and std::max
// grow it: a NaN coordinate is never taken, and of 0 and -0 the one met first stays. The boxes
// are found while the faces are read where the layout allows it, after the load elsewhere; both
// must give the same bits.
TEST_F(Kzp, MaterialBoxesGrowByEveryCornerInFaceOrder) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  kzp_test::Model base = Sample();
  // Eight positions of three coordinates each. They mix 0 with -0, NaN and ±1e30, so the order of
  // the min and max steps decides the bits.
  base.positions = {0.0f,   -0.0f, nan,  -0.0f, 0.0f,  1.0f,  nan,  2.0f, -0.0f, 3.0f,  nan,   0.0f,
                    -1e30f, 1e30f, 5.0f, 7.0f,  -7.0f, -0.0f, 0.0f, 0.0f, 0.0f,  -0.0f, -0.0f, -0.0f};
  // One skin entry per position.
  base.skins.assign(8, kzp_test::Skin{});
  struct FACE {
    int corners;
    int positions[4];
    int material;
  };
  // Materials 0, 1 and 2 take faces of three and four corners. The face {2, 2, 2} repeats position
  // 2, whose x is NaN.
  const FACE faces[] = {{3, {0, 1, 2}, 0},    {4, {3, 4, 5, 6}, 1}, {3, {7, 6, 0}, 0}, {3, {1, 0, 7}, 2},
                        {4, {6, 7, 2, 3}, 2}, {3, {2, 2, 2}, 1},    {3, {5, 1, 0}, 0}};
  base.faces.clear();
  for (const FACE& f : faces) {
    kzp_test::Face face;
    face.corners = f.corners;
    for (int c = 0; c < f.corners; ++c) face.idx[c][0] = f.positions[c];
    face.material = f.material;
    base.faces.push_back(face);
  }
  // Material 3 gets no faces, so its box stays at the 99999 / -99999 start.
  base.materials.push_back(base.materials[0]);  // material 2
  base.materials.push_back(base.materials[1]);  // material 3: no faces
  // Each motion keeps one track per material.
  for (kzp_test::Motion& mo : base.motions) mo.tracks.resize(base.materials.size());
  // The expected boxes are worked out here from the same empty start the load uses.
  float lo[4][3], hi[4][3];
  for (int i = 0; i < 4; ++i)
    for (int k = 0; k < 3; ++k) {
      lo[i][k] = 99999.0f;
      hi[i][k] = -99999.0f;
    }
  for (const FACE& f : faces)
    for (int c = 0; c < f.corners; ++c)
      for (int k = 0; k < 3; ++k) {
        const float v = base.positions[3 * f.positions[c] + k];
        // std::min keeps its first argument unless the second is smaller, and std::max keeps its
        // first unless it is smaller than the second. So a NaN v never replaces the running value,
        // and of 0 and -0 the earlier one stays. For example, material 1's z meets 0 at position 3
        // before -0 at position 5 and ends at 0.
        lo[f.material][k] = std::min(lo[f.material][k], v);
        hi[f.material][k] = std::max(hi[f.material][k], v);
      }
  for (int version : kVersions) {
    // Each version must give the same bits, whether its boxes are found during the face read or
    // after the load.
    MODEL3_DATA* m = Load(Build(base, version).data);
    ASSERT_NE(m, nullptr) << version;
    ASSERT_EQ(m->MaterialCount, 4) << version;
    for (int i = 0; i < 4; ++i) {
      const MODEL3_MATERIAL& mat = m->Materials[i];
      EXPECT_EQ(std::memcmp(mat.BoundsMin, lo[i], sizeof lo[i]), 0) << version << " material " << i;
      EXPECT_EQ(std::memcmp(mat.BoundsMax, hi[i], sizeof hi[i]), 0) << version << " material " << i;
    }
    EXPECT_TRUE(std::signbit(m->Materials[0].BoundsMin[1])) << "-0 came first";
    EXPECT_FALSE(std::signbit(m->Materials[1].BoundsMin[2])) << "0 came first";
  }
}

// Files loaded one after another are each read as themselves: a shorter file after a longer one
// sees none of the longer one's bytes.
TEST_F(Kzp, FilesLoadedOneAfterAnotherAreEachReadWhole) {
  kzp_test::Model large = Sample();
  const kzp_test::Face tri = large.faces[1];
  // 20000 copies of the triangle face make a file far longer than the sample.
  large.faces.assign(20000, tri);
  const std::vector<uint8_t> largeBytes = Build(large, 2020000).data;
  const std::vector<uint8_t> smallBytes = Build(Sample(), 2020000).data;
  // The first half of the large file, which must fail right after the whole file was read.
  const std::vector<uint8_t> cut(largeBytes.begin(),
                                 largeBytes.begin() + static_cast<std::ptrdiff_t>(largeBytes.size() / 2));

  MODEL3_DATA* m = Load(largeBytes, "large.kzp");
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->FaceCount, 20000);
  ClearLog();
  EXPECT_EQ(Load(cut, "cut.kzp"), nullptr) << "the bytes past the shorter file are not read";
  EXPECT_TRUE(Logged("ファイルが途中で終わっています"));
  m = Load(smallBytes, "small.kzp");
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->FaceCount, 2);
  EXPECT_EQ(m->Faces[0].CornerCount, 4);
  // Loading the large file again after the small one must read every face, up to the last.
  m = Load(largeBytes, "large.kzp");
  ASSERT_NE(m, nullptr);
  ASSERT_EQ(m->FaceCount, 20000);
  EXPECT_EQ(m->Faces[19999].Corner[2][KZ_Lib::CORNER_POSITION], 4);
  EXPECT_EQ(m->Faces[19999].Material, 1);
}

TEST_F(Kzp, SavedModelLoadsBackWithEveryStoredFieldEqual) {
  // A table model filled by Rich. Saving rewrites its Version and builds its per-material
  // vertices, so the comparison sees src as it was saved.
  const int id = Model3_Alloc();
  MODEL3_DATA* src = Model3_Get(id);
  Rich(src);
  const std::string path = folder_ / "saved.kzp";
  ASSERT_TRUE(KZP_Save(src, path.c_str()));
  EXPECT_EQ(src->Version, 2020000);
  EXPECT_EQ(src->Materials[0].VertexCount, 8) << "the quad's four corners and their mirrored copies";

  // Loaded through the table like any other file, so the id must be valid.
  const int back = Model3_Load(-1, path.c_str());
  ASSERT_GE(back, 0);
  ExpectSameStoredFields(*src, *Model3_Get(back));

  // Saving what was read gives the same bytes.
  std::vector<uint8_t> first, second;
  ASSERT_TRUE(ByteStream_LoadFile(path.c_str(), &first));
  const std::string again = folder_ / "again.kzp";
  ASSERT_TRUE(KZP_Save(Model3_Get(back), again.c_str()));
  ASSERT_TRUE(ByteStream_LoadFile(again.c_str(), &second));
  EXPECT_EQ(first, second);
}

// The longest names a file can store: 255 bytes of Shift-JIS whose UTF-8 form is three times as
// long (half-width kana) or half again as long (kanji, with a one-byte character at the end).
TEST_F(Kzp, LongestStoredNamesSurviveALoadAndSaveRoundTrip) {
  const std::string kana(255, '\xB1');  // ｱ × 255
  std::string kanji;
  for (int i = 0; i < 127; ++i) kanji += "\x8A\xBF";  // 漢 × 127
  kanji += 'x';
  kzp_test::Model model = kzp_test::Sample();
  model.materials[0].name = kana;
  model.motions[0].name = kanji;
  model.bones[0].name = kana;
  // The texture name is 251 bytes plus ".png", 255 in all.
  model.textures = {{0, ""}, {1, kana.substr(0, 251) + ".png"}};
  const std::vector<uint8_t> bytes = Build(model, 2020000).data;
  MODEL3_DATA* m = Load(bytes);
  ASSERT_NE(m, nullptr);
  // Each of the 255 one-byte half-width kana becomes 3 UTF-8 bytes, 765 in all.
  EXPECT_EQ(std::strlen(m->Materials[0].Name), 765u);
  EXPECT_EQ(Utf8_ToSjis(m->Materials[0].Name), kana);
  EXPECT_EQ(Utf8_ToSjis(m->Motions[0].Name), kanji);
  EXPECT_EQ(Utf8_ToSjis(m->Bones[0].Name), kana);
  EXPECT_EQ(Utf8_ToSjis(m->Textures[1].File), kana.substr(0, 251) + ".png");
  const std::string path = folder_ / "long.kzp";
  // Saving converts the long UTF-8 names back, so the reloaded names equal the original Shift-JIS
  // bytes.
  ASSERT_TRUE(KZP_Save(m, path.c_str()));
  const int back = Model3_Load(-1, path.c_str());
  ASSERT_GE(back, 0);
  const MODEL3_DATA* b = Model3_Get(back);
  EXPECT_EQ(Utf8_ToSjis(b->Materials[0].Name), kana);
  EXPECT_EQ(Utf8_ToSjis(b->Motions[0].Name), kanji);
  EXPECT_EQ(Utf8_ToSjis(b->Bones[0].Name), kana);
  EXPECT_EQ(Utf8_ToSjis(b->Textures[1].File), kana.substr(0, 251) + ".png");
}

// A model with no motions and one unused texture entry that still holds a file name.
TEST_F(Kzp, AModelWithoutMotionsWritesNoTracksOrKeyLists) {
  MODEL3_DATA* m = Model3_Get(Model3_Alloc());
  Model3_MotionResize(m, 0);
  m->TextureCount = 2;
  m->Textures.resize(2);
  m->Textures[1].Used = 0;
  std::strcpy(m->Textures[1].File, "unused.png");
  const std::string path = folder_ / "empty.kzp";
  ASSERT_TRUE(KZP_Save(m, path.c_str()));
  std::vector<uint8_t> bytes;
  ASSERT_TRUE(ByteStream_LoadFile(path.c_str(), &bytes));
  MODEL3_DATA* back = Load(bytes, "empty.kzp");
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->MotionCount, 0);
  EXPECT_EQ(back->Textures[1].File[0], '\0') << "no name is stored for an unused entry";
  EXPECT_EQ(back->Materials[0].VertexCount, 0);
  EXPECT_EQ(back->BoundsMin[0], 99999.0f) << "no positions: an empty box";
  EXPECT_EQ(back->BoundsMax[2], -99999.0f);
}

TEST_F(Kzp, NamesAreConvertedFromShiftJisWhole) {
  // 255 bytes of Shift-JIS: one letter and 127 katakana (ア, 0x83 0x41) make 382 bytes of UTF-8.
  kzp_test::Model model = Sample();
  model.materials[0].name = "x";
  for (int i = 0; i < 127; ++i) model.materials[0].name += "\x83\x41";
  model.materials[1].name = "ok\x83";  // a lead byte without its trail byte
  MODEL3_DATA* m = Load(Build(model, 2020000).data);
  ASSERT_NE(m, nullptr);
  std::string expected = "x";
  for (int i = 0; i < 127; ++i) expected += "ア";
  EXPECT_EQ(std::string(m->Materials[0].Name), expected) << "the name field holds the whole UTF-8 form";
  EXPECT_EQ(std::string(m->Materials[1].Name).rfind("ok", 0), 0u);
  // "ok" takes 2 bytes and the replacement character 3 in UTF-8, which gives 5.
  EXPECT_EQ(std::string(m->Materials[1].Name).size(), 5u) << "the stray byte becomes one replacement character";
}

// The output must contain the name's length-prefixed Shift-JIS bytes somewhere. The search does
// not depend on where the material block starts.
TEST_F(Kzp, TheWriterStoresNamesAsShiftJis) {
  MODEL3_DATA* m = Model3_Get(Model3_Alloc());  // material 0 is named グループ
  std::vector<uint8_t> bytes;
  ASSERT_TRUE(KZP_WriteMemory(m, &bytes));
  const uint8_t stored[] = {8, 0, 0, 0, 0x83, 0x4f, 0x83, 0x8b, 0x81, 0x5b, 0x83, 0x76};
  EXPECT_NE(std::search(bytes.begin(), bytes.end(), std::begin(stored), std::end(stored)), bytes.end());
}

// A save the read-back check refuses leaves the model's version as it was; one that passes
// sets it to the current version.
TEST_F(Kzp, ARefusedSaveLeavesTheModelsVersion) {
  MODEL3_DATA* m = Model3_Get(Model3_Alloc());
  m->Version = 2009000;
  m->Faces.resize(1);
  m->Faces[0].CornerCount = 3;
  m->Faces[0].Corner[0][KZ_Lib::CORNER_POSITION] = 5;  // past the positions
  m->FaceCount = 1;
  // The buffer is pre-filled, so a refused write can be seen to leave it untouched.
  std::vector<uint8_t> bytes = {1, 2, 3};
  EXPECT_FALSE(KZP_WriteMemory(m, &bytes));
  EXPECT_TRUE(Logged("*** Error *** KZP_Save 書き出した内容を読み込めません"));
  EXPECT_EQ(m->Version, 2009000);
  EXPECT_EQ(bytes, (std::vector<uint8_t>{1, 2, 3}));
  // KZP_Save meets the same refusal and also leaves Version alone.
  EXPECT_FALSE(KZP_Save(m, (folder_ / "refused.kzp").c_str()));
  EXPECT_EQ(m->Version, 2009000);

  // Without the bad face the write passes, and the version becomes 2020000.
  m->FaceCount = 0;
  ASSERT_TRUE(KZP_WriteMemory(m, &bytes));
  EXPECT_EQ(m->Version, 2020000);
  EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 3, bytes.begin() + 7), (std::vector<uint8_t>{0xA0, 0xD2, 0x1E, 0x00}));
}

// A path in a folder that does not exist and a null model both make KZP_Save return false.
TEST_F(Kzp, SaveFailsWhenTheFileCannotBeCreated) {
  MODEL3_DATA* m = Model3_Get(Model3_Alloc());
  EXPECT_FALSE(KZP_Save(m, (folder_ / "no/such/folder/x.kzp").c_str()));
  EXPECT_FALSE(KZP_Save(nullptr, "x.kzp"));
}

}  // namespace
