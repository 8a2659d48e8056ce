// The KZE format: every stored version read field by field, the writer's round trip, the
// refusals with their messages, malformed files, the images and models an effect loads, the frame
// tables and the effect table's records.
#include "scene/kze.h"

#include <climits>
#include <functional>

#include "core/byte_stream.h"
#include "effect_fixture.h"
#include "support/image_files.h"
#include "support/kze_builder.h"
#include "support/kzp_builder.h"

namespace {

using kze_test::Build;
using kze_test::Bytes;
using kze_test::Sample;

// Fixture over EffectTest whose helpers share one data folder. Load writes the bytes under fx/ and
// passes the folder and file name to KZE_Load, so its result is an effect table index or -1. Parse
// reads straight into parsed_, which never enters the table and so leaves DataCount untouched.
class Kze : public EffectTest {
 protected:
  void Write(const std::string& relative, const Bytes& bytes) { data_.Write(relative, bytes); }
  // The default name test.kze is the one the refusal tests look for inside the message box text.
  int Load(const Bytes& bytes, const std::string& file = "test.kze") {
    Write("fx/" + file, bytes);
    return KZE_Load((data_ / "fx").c_str(), file.c_str());
  }
  // Reads bytes into parsed_, a record outside the table.
  bool Parse(const Bytes& bytes, int version) {
    // The version argument picks the layout the bytes are read with. The bytes still begin with
    // the tag and version, since the offsets used by the malformed-file test count from the file's
    // first byte.
    return KZE_ReadMemory(&parsed_, version, bytes.data(), bytes.size(), "test.kze");
  }
  // Reused by every Parse call; after its refused reads, the malformed-file test checks that this
  // record's part and texture lists are empty.
  EFFECT_DATA parsed_;
};

// Compares one loaded key with the builder's key field by field. A field the given version does
// not store must read as zero, so Model and Billboard are compared with the builder only from
// 2009110 on.
void ExpectKey(const EFFECT_KEY& got, const kze_test::Key& want, int version) {
  EXPECT_EQ(got.Frame, want.frame);
  EXPECT_EQ(got.Spare, want.spare);
  EXPECT_EQ(got.Active, want.active);
  EXPECT_EQ(got.Blend, want.blend);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(got.Position[i], want.pos[i]);
    EXPECT_EQ(got.SpareVector[i], want.spareVector[i]);
    EXPECT_EQ(got.Rotation[i], want.rot[i]);
    EXPECT_EQ(got.Scale[i], want.scale[i]);
  }
  for (int i = 0; i < 4; ++i) EXPECT_EQ(got.Color[i], want.color[i]);
  EXPECT_EQ(got.Texture, want.texture);
  EXPECT_EQ(got.Model, version >= 2009110 ? want.model : 0);
  EXPECT_EQ(got.Billboard, version >= 2009110 ? want.billboard : 0);
  EXPECT_EQ(got.EmitInterval, want.interval);
  EXPECT_EQ(got.EmitCount, want.count);
  // Walks all 4 x 6 x 4 channel floats. In 2009000 only vectors 2 and 3 are stored, and of those
  // only components 0 to 2 unless the channel is 3. So channel 0, vector 2, component 3 must read
  // 0, while channel 3, vector 2, component 3 keeps its value.
  for (int c = 0; c < 4; ++c)
    for (int v = 0; v < 6; ++v)
      for (int i = 0; i < 4; ++i) {
        // 2009000 keeps only the acceleration and the second velocity spread, without the fourth
        // component for position, rotation and scale.
        const bool stored = version >= 2009100 || ((v == 2 || v == 3) && (c == 3 || i < 3));
        EXPECT_EQ(got.Channels[c][v][i], stored ? want.channels[c][v][i] : 0.0f)
            << "version " << version << " channel " << c << " vector " << v << " component " << i;
      }
}

// The same Sample content is built in each version's layout under its own file name and must come
// back field by field, with no message box for any of them.
TEST_F(Kze, EveryVersionReadsItsFieldsInFileOrder) {
  for (int version : {2009000, 2009100, 2009110}) {
    SCOPED_TRACE(version);
    const kze_test::Effect e = Sample(version);
    const int id = Load(Build(e), "v" + std::to_string(version) + ".kze");
    ASSERT_GE(id, 0);
    const EFFECT_DATA& d = *Effect.DataGet(id);
    EXPECT_EQ(d.Version, version);
    EXPECT_EQ(d.Length, 90);
    EXPECT_EQ(d.InUse, 1);
    ASSERT_EQ(d.Textures.size(), 2u);
    EXPECT_STREQ(d.Textures[1].Folder, "fx");
    EXPECT_STREQ(d.Textures[1].File, "b.png");
    // Model entries exist only from 2009110, so older files load with an empty model list.
    EXPECT_EQ(d.Models.size(), version >= 2009110 ? 1u : 0u);
    ASSERT_EQ(d.Parts.size(), 2u);
    const EFFECT_PART& sprite = d.Parts[0];
    EXPECT_STREQ(sprite.Name, "スプライト");
    EXPECT_EQ(sprite.Type, 0);
    EXPECT_STREQ(sprite.Folder, "pf");
    EXPECT_STREQ(sprite.File, "pfile");
    ASSERT_EQ(sprite.KeyCount, 2);
    ExpectKey(sprite.Keys[0], e.parts[0].keys[0], version);
    ExpectKey(sprite.Keys[1], e.parts[0].keys[1], version);
    EXPECT_EQ(sprite.Offset[0], 1.5f);
    EXPECT_EQ(sprite.Offset[2], 3.5f);
    // The sprite part's Handle stays -1; its folder and file name nothing this test writes.
    EXPECT_EQ(sprite.Handle, -1);
    EXPECT_EQ(sprite.Color[0], 255.0f);
    const EFFECT_PART& emitter = d.Parts[1];
    EXPECT_EQ(emitter.Type, 1);
    EXPECT_STREQ(emitter.Folder, "");
    ASSERT_EQ(emitter.KeyCount, 1);
    ExpectKey(emitter.Keys[0], e.parts[1].keys[0], version);
    // The frame table has one entry per frame of the effect's 90-frame Length.
    EXPECT_EQ(sprite.FrameTable.size(), 90u);
  }
  EXPECT_TRUE(CapturedBoxes().empty());
}

// Every field of two records, as the format stores them.
void ExpectSameStoredFields(const EFFECT_DATA& a, const EFFECT_DATA& b) {
  EXPECT_EQ(a.Length, b.Length);
  ASSERT_EQ(a.Textures.size(), b.Textures.size());
  ASSERT_EQ(a.Models.size(), b.Models.size());
  // One loop walks both the texture and the model lists; the next line picks b's matching list by
  // comparing the pointer with a's texture list.
  for (const auto* lists : {&a.Textures, &a.Models}) {
    const auto& other = lists == &a.Textures ? b.Textures : b.Models;
    for (size_t i = 0; i < lists->size(); ++i) {
      EXPECT_STREQ((*lists)[i].Folder, other[i].Folder);
      EXPECT_STREQ((*lists)[i].File, other[i].File);
    }
  }
  ASSERT_EQ(a.Parts.size(), b.Parts.size());
  for (size_t p = 0; p < a.Parts.size(); ++p) {
    const EFFECT_PART& x = a.Parts[p];
    const EFFECT_PART& y = b.Parts[p];
    EXPECT_STREQ(x.Name, y.Name);
    EXPECT_EQ(x.Type, y.Type);
    EXPECT_STREQ(x.Folder, y.Folder);
    EXPECT_STREQ(x.File, y.File);
    ASSERT_EQ(x.KeyCount, y.KeyCount);
    for (int k = 0; k < x.KeyCount; ++k) {
      const EFFECT_KEY& u = x.Keys[k];
      const EFFECT_KEY& v = y.Keys[k];
      EXPECT_EQ(u.Frame, v.Frame);
      EXPECT_EQ(u.Spare, v.Spare);
      EXPECT_EQ(u.Active, v.Active);
      EXPECT_EQ(u.Blend, v.Blend);
      // memcmp compares the raw bytes of the float arrays, so every value must survive the write
      // and the read bit for bit, not just compare equal.
      EXPECT_EQ(0, std::memcmp(u.Position, v.Position, sizeof u.Position));
      EXPECT_EQ(0, std::memcmp(u.SpareVector, v.SpareVector, sizeof u.SpareVector));
      EXPECT_EQ(0, std::memcmp(u.Rotation, v.Rotation, sizeof u.Rotation));
      EXPECT_EQ(0, std::memcmp(u.Scale, v.Scale, sizeof u.Scale));
      EXPECT_EQ(0, std::memcmp(u.Color, v.Color, sizeof u.Color));
      EXPECT_EQ(u.Texture, v.Texture);
      EXPECT_EQ(u.Model, v.Model);
      EXPECT_EQ(u.Billboard, v.Billboard);
      EXPECT_EQ(u.EmitInterval, v.EmitInterval);
      EXPECT_EQ(u.EmitCount, v.EmitCount);
      EXPECT_EQ(0, std::memcmp(u.Channels, v.Channels, sizeof u.Channels));
    }
    EXPECT_EQ(0, std::memcmp(x.Offset, y.Offset, sizeof x.Offset));
  }
}

// Each stored version is loaded, saved with KZE_Save and read back in the current layout. Fields
// an older version lacks are zero in both records, so the comparison still holds.
TEST_F(Kze, TheWriterRoundTripsFieldForField) {
  for (int version : {2009000, 2009100, 2009110}) {
    SCOPED_TRACE(version);
    const int id = Load(Build(Sample(version)), "in" + std::to_string(version) + ".kze");
    ASSERT_GE(id, 0);
    const std::string out = "out" + std::to_string(version) + ".kze";
    ASSERT_TRUE(KZE_Save(Effect.DataGet(id), data_.path().c_str(), out.c_str()));
    // Saving also sets the record's Path to the folder, a backslash and the file name.
    EXPECT_EQ(std::string(Effect.DataGet(id)->Path), data_.path() + "\\" + out);
    std::vector<uint8_t> written;
    ASSERT_TRUE(ByteStream_LoadFile((data_ / out).c_str(), &written));
    const int back = Effect.DataCreate();
    // The saved file is read with KZE_VERSION_CURRENT whatever version the source had, since that
    // is the layout it was written in.
    ASSERT_TRUE(KZE_ReadMemory(Effect.DataGet(back), KZE_VERSION_CURRENT, written.data(), written.size(), "out"));
    EXPECT_EQ(Effect.DataGet(back)->Version, KZE_VERSION_CURRENT);
    ExpectSameStoredFields(*Effect.DataGet(id), *Effect.DataGet(back));
  }
  // The current version is written exactly as the format lays it out.
  kze_test::Effect e = Sample(2009110);
  const int id = Load(Build(e), "exact.kze");
  std::vector<uint8_t> bytes;
  KZE_WriteMemory(*Effect.DataGet(id), &bytes);
  // Byte-for-byte equality with the builder's own 2009110 output, so any change of field order or
  // size in either one shows up here.
  EXPECT_EQ(bytes, Build(e));
  // Saving into a folder that does not exist returns false.
  EXPECT_FALSE(KZE_Save(Effect.DataGet(id), (data_ / "missing/folder").c_str(), "x.kze"));
}

TEST_F(Kze, RefusedFilesShowTheirMessageAndReleaseTheirRecord) {
  struct Case {
    const char* name;
    std::function<void(kze_test::Effect&)> change;
    const char* box;  // expected message box, or null for a log line only
  };
  // Each case spoils one header field of a valid 2009110 sample: the tag, or a version just below
  // or just above the accepted range.
  const Case cases[] = {
      {"not KZE", [](kze_test::Effect& e) { e.tag = "KZP "; }, "は、KZE形式ではありません。"},
      {"too old", [](kze_test::Effect& e) { e.version = 2008999; }, "KZE形式のバージョンが古いので"},
      {"too new", [](kze_test::Effect& e) { e.version = 2009111; }, "KZE形式のバージョンが新しいので"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CapturedBoxes().clear();
    kze_test::Effect e = Sample(2009110);
    c.change(e);
    EXPECT_EQ(Load(Build(e)), -1);
    ASSERT_EQ(CapturedBoxes().size(), 1u);
    EXPECT_NE(CapturedBoxes()[0].find(c.box), std::string::npos) << CapturedBoxes()[0];
    EXPECT_NE(CapturedBoxes()[0].find("test.kze"), std::string::npos);
    // The count stays 1 across all three cases, so each refused load frees the record it took, and
    // the next load takes that same index 0.
    ASSERT_EQ(Effect.DataCount(), 1);
    EXPECT_EQ(Effect.DataGet(0)->InUse, 0) << "the refused file's record is free again";
  }
  CapturedBoxes().clear();
  // A file that cannot be opened gives only a log line, no box, and also frees its record.
  EXPECT_EQ(KZE_Load(data_.path().c_str(), "missing.kze"), -1);
  EXPECT_TRUE(CapturedBoxes().empty());
  EXPECT_TRUE(Logged("missing.kze を開くことができませんでした。"));
  EXPECT_EQ(Effect.DataGet(0)->InUse, 0);
  EXPECT_EQ(Effect.DataCount(), 1);

  // The readers of one version open the file themselves.
  Write("fx/v.kze", Build(Sample(2009100)));
  const int id = Effect.DataCreate();
  EXPECT_FALSE(KZE_Read2009110(id, (data_ / "fx/none.kze").c_str()));
  EXPECT_TRUE(Logged("none.kze を開くことができませんでした。"));
  EXPECT_FALSE(KZE_Read2009100(id + 1, (data_ / "fx/v.kze").c_str())) << "no such record";
  ASSERT_TRUE(KZE_Read2009100(id, (data_ / "fx/v.kze").c_str()));
  EXPECT_EQ(Effect.DataGet(id)->Parts.size(), 2u);
  // The 2009000 reader fails on the 2009100 bytes and leaves the record with no parts, dropping
  // the two parts the previous read gave it.
  EXPECT_FALSE(KZE_Read2009000(id, (data_ / "fx/v.kze").c_str())) << "the layout of another version";
  EXPECT_TRUE(Effect.DataGet(id)->Parts.empty());
}

// Only the letters KZE of the tag are checked, so a fourth letter x still loads. A version inside
// the accepted range but not one of the three with a reader gives an empty record with the default
// Length of 60 and no box.
TEST_F(Kze, OnlyTheTagLettersAreComparedAndAnUnreadVersionInRangeLoadsEmpty) {
  kze_test::Effect e = Sample(2009110);
  e.tag = "KZEx";
  const int id = Load(Build(e), "a.kze");
  ASSERT_GE(id, 0);
  EXPECT_EQ(Effect.DataGet(id)->Parts.size(), 2u);

  e.tag = "KZE ";
  e.version = 2009050;
  const int empty = Load(Build(e), "b.kze");
  ASSERT_GE(empty, 0);
  EXPECT_TRUE(Effect.DataGet(empty)->Parts.empty());
  EXPECT_EQ(Effect.DataGet(empty)->Length, 60);
  EXPECT_TRUE(CapturedBoxes().empty());
}

// Writes an int32 at a byte offset.
void Put32(Bytes& b, size_t at, int32_t v) {
  // Little-endian: byte i takes bits 8i to 8i+7, so -1 writes FF FF FF FF and 256 writes 00 01 00
  // 00.
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i));
}

TEST_F(Kze, MalformedFilesAreRefusedWithALogLine) {
  // Offsets in a file of one texture entry ("t", "f"), no model and one part named "p" of one
  // key, version 2009110.
  kze_test::Effect e;
  e.textures = {{"t", "f"}};
  kze_test::Part part;
  part.name = "p";
  e.parts = {part};
  const Bytes good = Build(e);
  // Traced through the file: the tag is at 0 and the version at 4, the length at 8 and the texture
  // count at 12. Then comes "t" as a 4-byte length at 16 with its byte at 20, and "f" with its
  // length at 21 and its byte at 25. The model count is at 26, the part count at 30, and the
  // part's name length at 34 with its byte at 38.
  constexpr size_t kLength = 8, kTextures = 12, kModels = 26, kParts = 30, kName = 34, kKeys = 58;
  ASSERT_EQ(good[kName + 4], 'p');
  ASSERT_EQ(good[kParts], 1);
  ASSERT_EQ(good[kKeys], 1);
  struct Case {
    const char* name;
    size_t at;
    int32_t value;
  };
  // Each case overwrites one int32 of the good file: counts above their limits or below zero, and
  // lengths that reach beyond the bytes or the frame tables.
  const Case cases[] = {
      {"key count 17", kKeys, 17},
      {"negative key count", kKeys, -1},
      {"name longer than its field", kName, 256},
      {"name past the end", kName, INT_MAX},
      {"negative texture count", kTextures, -1},
      {"texture count past the file", kTextures, 1 << 28},
      {"model count past the file", kModels, INT_MAX},
      {"negative part count", kParts, -5},
      {"part count past the file", kParts, 1 << 24},
      {"negative length", kLength, -1},
      {"length past the frame tables", kLength, KZ_Lib::EFFECT_LENGTH_MAX + 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes bad = good;
    Put32(bad, c.at, c.value);
    // Both ways in must refuse the same bytes: the direct read, and the full load, which must also
    // free its record.
    EXPECT_FALSE(Parse(bad, 2009110));
    const int id = Load(bad);
    EXPECT_EQ(id, -1);
    EXPECT_TRUE(Logged("KZE 読み込み失敗"));
  }
  // A file cut anywhere is refused.
  for (size_t n = 8; n < good.size(); ++n) EXPECT_FALSE(Parse(Bytes(good.begin(), good.begin() + n), 2009110)) << n;
  EXPECT_TRUE(CapturedBoxes().empty());
  EXPECT_EQ(Effect.DataCount(), 1) << "every refused load gives its record back";
  EXPECT_EQ(Effect.DataGet(0)->InUse, 0);
  EXPECT_TRUE(parsed_.Parts.empty());
  EXPECT_TRUE(parsed_.Textures.empty());

  // A length of 0 or less stores an empty string; 16 keys and a 255-byte name are the limits.
  Bytes edge = good;
  // A name length of -3, with the name's byte removed, shifts the rest of the file back by one;
  // the read must take no name bytes and still parse the part.
  Put32(edge, kName, -3);
  edge.erase(edge.begin() + kName + 4);  // the name's one byte
  ASSERT_TRUE(Parse(edge, 2009110));
  EXPECT_STREQ(parsed_.Parts[0].Name, "");
  e.parts[0].name = std::string(255, 'n');
  // Exactly 16 keys and a 255-byte name, one under the refused cases above, are accepted.
  e.parts[0].keys.assign(16, kze_test::Key{});
  ASSERT_TRUE(Parse(Build(e), 2009110));
  EXPECT_EQ(std::strlen(parsed_.Parts[0].Name), 255u);
  EXPECT_EQ(parsed_.Parts[0].KeyCount, 16);
}

// The reader takes up to EFFECT_PART_MAX parts and the writer writes no more, nor a length the
// reader refuses; each refusal says why.
TEST_F(Kze, ThePartLimitAndTheLengthHoldForReaderAndWriter) {
  // A file of EFFECT_LENGTH_MAX frames and EFFECT_PART_MAX empty parts reads; one more part is
  // refused, and the logged range names 1025 against 0 to 1024.
  kze_test::Effect e;
  e.length = KZ_Lib::EFFECT_LENGTH_MAX;
  e.parts.assign(KZ_Lib::EFFECT_PART_MAX, kze_test::Part{"", 0, "", "", {}});
  ASSERT_TRUE(Parse(Build(e), 2009110));
  EXPECT_EQ(parsed_.PartCount(), KZ_Lib::EFFECT_PART_MAX);
  e.parts.emplace_back();
  EXPECT_FALSE(Parse(Build(e), 2009110));
  EXPECT_TRUE(Logged("パーツ数 1025 が範囲外です (0 から 1024)"));

  struct Case {
    const char* name;
    int parts;
    int length;
    const char* line;
  };
  const Case cases[] = {
      {"parts at the limit", KZ_Lib::EFFECT_PART_MAX, KZ_Lib::EFFECT_LENGTH_MAX, nullptr},
      {"a part more", KZ_Lib::EFFECT_PART_MAX + 1, 60, "パーツ数 1025 が上限 1024 を超えています"},
      {"too long", 1, KZ_Lib::EFFECT_LENGTH_MAX + 1, "長さ 18001 が範囲外です (0 から 18000)"},
      {"negative length", 1, -1, "長さ -1 が範囲外です"},
  };
  // Each case fills a fresh table record directly with PartCreate and a Length, then tries both
  // the file save and the in-memory writer.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int id = Effect.DataCreate();
    EFFECT_DATA* d = Effect.DataGet(id);
    d->Length = c.length;
    for (int p = 0; p < c.parts; ++p) d->PartCreate();
    const std::string file = std::string(c.name) + ".kze";
    const bool saved = KZE_Save(d, data_.path().c_str(), file.c_str());
    EXPECT_EQ(saved, c.line == nullptr);
    EXPECT_EQ(data_.Exists(file), c.line == nullptr);
    // The vector starts non-empty, so the test can see that a refused write leaves it untouched
    // rather than cleared.
    std::vector<uint8_t> bytes{1, 2, 3};
    EXPECT_EQ(KZE_WriteMemory(*d, &bytes), c.line == nullptr);
    if (c.line) {
      EXPECT_EQ(bytes, (std::vector<uint8_t>{1, 2, 3})) << "nothing written";
      // The logged line carries the record's Path as it stands after KZE_Save, followed by the
      // reason text.
      EXPECT_TRUE(Logged(std::string("*** Error *** KZE 書き込み失敗 ") + d->Path + " : " + c.line));
    } else {
      // Whatever the writer accepts must read back under the current layout.
      EXPECT_TRUE(Parse(bytes, KZE_VERSION_CURRENT));
    }
  }
}

// A part of no keys loads and writes back as it was; it is never drawn, placed or emitting.
TEST_F(Kze, PartsWithoutKeysLoadAndPlayNothing) {
  // Part 0 becomes a keyless emitter. Part 1 must still read its own key count, so in all three
  // layouts a part with no keys takes no key bytes.
  for (int version : {2009000, 2009100, 2009110}) {
    SCOPED_TRACE(version);
    kze_test::Effect e = Sample(version);
    ASSERT_GE(e.parts.size(), 2u);
    e.parts[0].keys.clear();
    e.parts[0].type = KZ_Lib::EFFECT_PART_EMITTER;
    e.parts[0].offset[1] = 4.5f;
    const int id = Load(Build(e), "nokeys" + std::to_string(version) + ".kze");
    ASSERT_GE(id, 0);
    const EFFECT_DATA& d = *Effect.DataGet(id);
    ASSERT_EQ(d.PartCount(), static_cast<int>(e.parts.size()));
    EXPECT_EQ(d.Parts[0].KeyCount, 0);
    EXPECT_EQ(d.Parts[0].Offset[1], 4.5f);
    EXPECT_EQ(d.Parts[1].KeyCount, static_cast<int>(e.parts[1].keys.size())) << "the next part reads in step";
    EXPECT_TRUE(d.Parts[0].FrameTable.empty()) << "a part never shown gets no frame table";
    EXPECT_EQ(d.Parts[1].FrameTable.size(), static_cast<size_t>(d.Length));
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(KZE_WriteMemory(d, &bytes));
    EFFECT_DATA back;
    ASSERT_TRUE(KZE_ReadMemory(&back, KZE_VERSION_CURRENT, bytes.data(), bytes.size(), "back"));
    EXPECT_EQ(back.Parts[0].KeyCount, 0);
  }
  // An emitter without keys never emits, whatever its other keys would say.
  EffectBuilder b(60);
  EFFECT_PART& emitter = b.Part(KZ_Lib::EFFECT_PART_EMITTER, {0});
  emitter.Keys[0].EmitInterval = 1;
  emitter.Keys[0].EmitCount = 3;
  emitter.KeyCount = 0;
  const int instance = PlayEffect(b.Done());
  for (int tick = 0; tick < 30; ++tick) {
    Effect.InstanceAdvance(1.0f);
    Effect.ParticleUpdate(1.0f);
  }
  EXPECT_TRUE(SysState.Particles->Items.empty());
  EXPECT_EQ(Effect.InstanceGet(instance)->Frame, 30);
}

TEST_F(Kze, TheLoadFetchesItsImagesAndModelsFromTheDataFolder) {
  D3DApp.Active = 1;  // the model wait takes messages without blocking
  // Creates the loader the model load goes through, so the effect's model has finished loading
  // once KZE_Load returns.
  LibDataLoader_Create(&SysState.LibDataLoader);
  std::vector<uint32_t> red(16 * 16, 0xFFFF0000u);
  data_.MakeFolder("fx");
  ASSERT_TRUE(testimg::WriteFile(data_ / "fx/a.png", testimg::Png(16, 16, red, true)));
  Write("models/m.kzp", kzp_test::Build(kzp_test::Sample(), 2020000).data);
  // The 2009110 sample names fx/a.png and fx/b.png as textures, and names the model written under
  // models/ above.
  const int id = Load(Build(Sample(2009110)));
  ASSERT_GE(id, 0);
  const EFFECT_DATA& d = *Effect.DataGet(id);
  EXPECT_GE(d.Textures[0].Handle, 0);
  // The image is registered under its full path, built from the data folder with backslash
  // separators.
  EXPECT_EQ(std::string(SysState.ImageTable[d.Textures[0].Handle].Name), data_.path() + "\\fx\\a.png");
  EXPECT_EQ(d.Textures[1].Handle, -1) << "b.png does not exist";
  ASSERT_GE(d.Models[0].Handle, 0);
  const MODEL3_DATA* m = Model3_Get(d.Models[0].Handle);
  ASSERT_NE(m, nullptr);
  EXPECT_TRUE(m->Loaded.load());
  EXPECT_EQ(m->PositionCount, 5);
}

// Each table entry is the frame minus the part's first key frame, or -1 where that result falls
// outside 0 to the Length.
TEST_F(Kze, FrameTablesCountFromThePartsFirstKey) {
  EffectBuilder b(60);
  b.Part(0, {10, 40});
  b.Part(0, {0});
  b.Part(0, {-5});
  b.Done();
  const EFFECT_DATA& d = b.Data();
  ASSERT_EQ(d.Parts[0].FrameTable.size(), 60u);
  for (int f = 0; f < 60; ++f) {
    // Part 0 starts at 10, so frames 0 to 9 map to -1 and frame 59 maps to 49.
    EXPECT_EQ(d.Parts[0].FrameTable[f], f < 10 ? -1 : f - 10) << f;
    EXPECT_EQ(d.Parts[1].FrameTable[f], f);
    // Part 2 starts at -5, so frame 0 maps to 5 and frame 55 to 60. That equals the Length and is
    // kept, while frame 56 would give 61 and is -1.
    EXPECT_EQ(d.Parts[2].FrameTable[f], f <= 55 ? f + 5 : -1) << "a span of at most the length";
  }
}

// DataCreate hands out the lowest free index, and a reused record is reset: its parts dropped,
// Length back to 60 and InUse set. Releasing an index past the table does nothing. Index 4 is null
// until a fifth record exists, and DataReleaseAll empties the table.
TEST_F(Kze, RecordsAreReusedOnceReleased) {
  for (int i = 0; i < 3; ++i) EXPECT_EQ(Effect.DataCreate(), i);
  Effect.DataGet(1)->Parts.emplace_back();
  Effect.DataGet(1)->Length = 5;
  Effect.DataRelease(1);
  Effect.DataRelease(7);  // outside the table: nothing
  EXPECT_EQ(Effect.DataCreate(), 1);
  EXPECT_TRUE(Effect.DataGet(1)->Parts.empty());
  EXPECT_EQ(Effect.DataGet(1)->Length, 60);
  EXPECT_EQ(Effect.DataGet(1)->InUse, 1);
  EXPECT_EQ(Effect.DataCreate(), 3);
  EXPECT_EQ(Effect.DataGet(4), nullptr);
  EXPECT_EQ(Effect.DataGet(-1), nullptr);
  Effect.DataReleaseAll();
  EXPECT_EQ(Effect.DataCount(), 0);
}

// Deleting an index past the parts changes nothing. Deleting part 0 shifts the other part down to
// index 0 and empties the whole particle list, not only the particles of the deleted part.
TEST_F(Kze, DeletingAPartEmptiesTheParticleList) {
  EffectBuilder b;
  b.Part(1);
  b.Part(0);
  b.Done();
  SysState.Particles->Items.resize(4);
  b.Data().PartDelete(5);
  EXPECT_EQ(SysState.Particles->Items.size(), 4u);
  b.Data().PartDelete(0);
  EXPECT_EQ(b.Data().PartCount(), 1);
  EXPECT_EQ(b.Data().Parts[0].Type, 0);
  EXPECT_TRUE(SysState.Particles->Items.empty());
  EXPECT_EQ(b.Data().PartGet(1), nullptr);
}

}  // namespace
