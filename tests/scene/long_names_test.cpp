// Names of the longest stored length in every format that stores names: a name of 255 Shift-JIS
// bytes (kanji, and half-width kana whose UTF-8 form is three times as long) survives a save, a
// load and a second save byte for byte; one stored byte more is refused; a name too long to store
// is cut on a character boundary.
#include <gtest/gtest.h>
#include <text_convert.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/byte_stream.h"
#include "models/kzb.h"
#include "models/kzo.h"
#include "models/kzp.h"
#include "models/model3.h"
#include "models/model3_access.h"
#include "models/model3_import.h"
#include "models/obj2.h"
#include "scene/effect.h"
#include "scene/kzc.h"
#include "scene/kze.h"
#include "scene/kzl_layout.h"
#include "scene/kzv_movie.h"
#include "scene/map2.h"
#include "scene_fixture.h"
#include "support/kzb_builder.h"
#include "support/kzp_builder.h"

namespace {

using Bytes = std::vector<uint8_t>;
using Visit = std::function<void(char* field, size_t size)>;

// One format seen through its name fields: Make gives a record with an entry behind every kind of
// name field the format stores, Read a new record from a file's bytes (null when refused), Write
// the file's bytes, Fields visits every name field the file stores.
struct Format {
  // Label used in failure messages and scoped traces, so a failing check names the format it came
  // from.
  const char* name;
  // Returns an owned record that the matching free releases, with at least one entry behind each
  // kind of name field that fields visits.
  std::function<void*()> make;
  // Returns null when the bytes are refused; a non-null record is released by free, like one from
  // make.
  std::function<void*(const Bytes&)> read;
  std::function<Bytes(void*)> write;
  // Takes a record of this format only; Record below never calls it with null.
  std::function<void(void*)> free;
  // Must visit the same fields, in the same order, for a record from make and for one from read of
  // its saved bytes; the tests compare the two lists position by position.
  std::function<void(void*, const Visit&)> fields;
};

// Recovers the typed record from the void pointer that Format passes around; T must be the type
// make or read actually produced.
template <class T>
T* As(void* record) {
  return static_cast<T*>(record);
}
// Passes the field's size with sizeof, so each field given to VISIT must be a char array: a
// pointer would report only the pointer's size.
#define VISIT(field) visit(field, sizeof field)

// ---- The formats ----

void KzpFields(MODEL3_DATA* m, const Visit& visit) {
  // Every material, motion and bone name is visited, but textures only where Used is non-zero, so
  // unused texture slots do not add to the field count.
  for (int i = 0; i < m->MaterialCount; ++i) VISIT(m->Materials[i].Name);
  for (int i = 0; i < m->MotionCount; ++i) VISIT(m->Motions[i].Name);
  for (int i = 0; i < m->BoneCount; ++i) VISIT(m->Bones[i].Name);
  for (int t = 0; t < m->TextureCount; ++t)
    if (m->Textures[t].Used != 0) VISIT(m->Textures[t].File);
}

MODEL3_DATA* KzpRead(const Bytes& bytes) {
  MODEL3_DATA* m = Model3_Create();
  if (KZP_ReadMemory(m, 2020000, bytes.data(), bytes.size(), "long.kzp")) return m;
  Model3_Free(m);
  return nullptr;
}

// Two motions and three entries in NameList give both kinds of field KzmFields visits at least one
// entry.
MODEL3_DATA* KzmMake() {
  MODEL3_DATA* m = Model3_Create();
  Model3_MotionResize(m, 2);
  m->NameCount = 3;
  return m;
}

void KzmFields(MODEL3_DATA* m, const Visit& visit) {
  // The motion count comes from KZ_Lib::MotionTotal rather than a field of m.
  for (int i = 0; i < KZ_Lib::MotionTotal(m); ++i) VISIT(m->Motions[i].Name);
  for (int i = 0; i < m->NameCount; ++i) VISIT(m->NameList[i]);
}

MODEL3_DATA* KzmRead(const Bytes& bytes) {
  MODEL3_DATA* m = Model3_Create();
  if (KZM_ReadMemory(m, bytes.data(), bytes.size(), "long.kzm")) return m;
  Model3_Free(m);
  return nullptr;
}

// A KZO object with the part flags that go with it.
struct KzoFile {
  KZO_OBJECT object;
  int partLoaded[KZO_PART_MAX] = {};
};

// Part 0 is never flagged or visited; parts 1 and 2 are flagged loaded so they are among the
// visited fields.
KzoFile* KzoMake() {
  auto* f = new KzoFile;
  f->object.MotionCount = 2;
  // Every motion slot is marked in use, but KzoFields visits only the first MotionCount of them,
  // two here.
  for (KZO_MOTION& motion : f->object.Motions) motion.InUse = 1;
  f->object.PartCount = 3;
  f->partLoaded[1] = f->partLoaded[2] = 1;
  return f;
}

void KzoFields(KzoFile* f, const Visit& visit) {
  for (int m = 0; m < f->object.MotionCount; ++m)
    if (f->object.Motions[m].InUse == 1) VISIT(f->object.Motions[m].Name);
  // Starts at part 1, so part 0's name is never filled or checked.
  for (int j = 1; j < f->object.PartCount; ++j)
    if (f->partLoaded[j] == 1) VISIT(f->object.Parts[j].Name);
}

KzoFile* KzoRead(const Bytes& bytes) {
  auto* f = new KzoFile;
  if (KZO_ReadMemory(&f->object, f->partLoaded, bytes.data(), bytes.size(), "long.kzo")) return f;
  delete f;
  return nullptr;
}

// Builds a sample file with the test builder and reads it back, so the record has the shape the
// reader produces; a refused sample gives null, and SavedWithNames then returns no bytes.
KZB_OBJECT* KzbMake() {
  kzb_test::Object o;
  o.textures = {"", "t.png"};
  o.groups = {kzb_test::Group{}, kzb_test::Group{}};
  o.motions = {kzb_test::Motion{}, kzb_test::Motion{0}, kzb_test::Motion{}};
  o.bones = {kzb_test::Bone{}, kzb_test::Bone{}};
  const Bytes bytes = kzb_test::Build(o).data;
  return KZB_ReadMemory(bytes.data(), bytes.size(), "sample.kzb");
}

void KzbFields(KZB_OBJECT* o, const Visit& visit) {
  for (int n = 0; n < o->TextureCount; ++n)
    if (o->Textures[n].Used == 1) VISIT(o->Textures[n].File);
  for (int g = 0; g < o->GroupCount; ++g) VISIT(o->Groups[g].Name);
  for (int m = 0; m < o->MotionCount; ++m)
    if (o->Motions[m].InUse == 1) VISIT(o->Motions[m].Name);
  for (int b = 0; b < o->BoneCount; ++b) VISIT(o->Bones[b].Name);
}

// Three parts with part 2 under part 1; KzaFields visits parts 1 and 2, never part 0.
OBJ2_DATA* KzaMake() {
  OBJ2_DATA* d = Obj2_DataCreate();
  d->TextureCount = 2;
  d->Motions.resize(2);
  d->PartCount = 3;
  d->Parent[2] = 1;
  return d;
}

void KzaFields(OBJ2_DATA* d, const Visit& visit) {
  for (int n = 0; n < d->TextureCount; ++n) VISIT(d->TextureNames[n]);
  for (OBJ2_MOTION& motion : d->Motions) VISIT(motion.Name);
  for (int j = 1; j < d->PartCount; ++j) VISIT(d->PartNames[j]);
}

OBJ2_DATA* KzaRead(const Bytes& bytes) {
  OBJ2_DATA* d = Obj2_DataCreate();
  if (Obj2_ReadMemory(d, 2004050, bytes.data(), bytes.size(), "long.kza")) return d;
  Obj2_DataFree(d);
  return nullptr;
}

// Each count is set to match the size of its vector, and sub-model slots 0 and 3 are marked used,
// so each kind of name KzcFields visits has an entry.
KZC_SCENE* KzcMake() {
  auto* s = new KZC_SCENE();
  s->SubModelUsed[0] = s->SubModelUsed[3] = 1;
  s->Models.resize(1);
  s->ModelCount = 1;
  s->Models[0].Tags.resize(2);
  s->Placements.resize(1);
  s->PlacementCount = 1;
  s->Effects.resize(1);
  s->Points.resize(1);
  s->PointCount = 1;
  s->Points[0].Tags.resize(3);
  return s;
}

void KzcFields(KZC_SCENE* s, const Visit& visit) {
  VISIT(s->GroundFile);
  // Only slots whose SubModelUsed is exactly 1 are visited; the rest are left empty.
  for (int i = 0; i < KZ_Lib::KZC_SLOT_MAX; ++i)
    if (s->SubModelUsed[i] == 1) VISIT(s->SubModelFiles[i]);
  for (KZC_MODEL& m : s->Models) {
    VISIT(m.Folder);
    VISIT(m.File);
    for (KZC_TAG& t : m.Tags) VISIT(t.Text);
  }
  for (KZC_OBJECT& p : s->Placements)
    for (KZC_TAG& t : p.Tags) VISIT(t.Text);
  for (KZC_EFFECT& e : s->Effects) {
    VISIT(e.Folder);
    VISIT(e.File);
  }
  for (KZC_POINT& p : s->Points) {
    VISIT(p.Name);
    for (KZC_TAG& t : p.Tags) VISIT(t.Text);
  }
}

KZC_SCENE* KzcRead(const Bytes& bytes) {
  auto* s = new KZC_SCENE();
  if (KZC_ReadMemory(s, KZ_Lib::KZC_VERSION_CURRENT, bytes.data(), bytes.size(), "long.kzc")) return s;
  delete s;
  return nullptr;
}

EFFECT_DATA* KzeMake() {
  auto* d = new EFFECT_DATA();
  d->Textures.resize(2);
  d->Models.resize(1);
  d->PartCreate();
  d->PartCreate();
  return d;
}

void KzeFields(EFFECT_DATA* d, const Visit& visit) {
  for (auto* list : {&d->Textures, &d->Models})
    for (EFFECT_FILE& f : *list) {
      VISIT(f.Folder);
      VISIT(f.File);
    }
  for (EFFECT_PART& p : d->Parts) {
    VISIT(p.Name);
    VISIT(p.Folder);
    VISIT(p.File);
  }
}

EFFECT_DATA* KzeRead(const Bytes& bytes) {
  auto* d = new EFFECT_DATA();
  if (KZE_ReadMemory(d, KZE_VERSION_CURRENT, bytes.data(), bytes.size(), "long.kze")) return d;
  delete d;
  return nullptr;
}

KZV_DATA* KzvMake() {
  auto* m = new KZV_DATA();
  // One image item, whose folder, file and extra text are visited, and one camera item, of which
  // only the name is visited.
  for (int32_t type : {KZV_IMAGE, KZV_CAMERA}) {
    auto* item = new KZV_ITEM;
    item->Reset();
    item->Type = type;
    m->Items.push_back(item);
  }
  m->MediaFlag = 1;
  // Sound and text entries are visited from index 1, so counts of 3 and 2 give sounds 1 and 2 and
  // text 1.
  m->SoundCount = 3;
  m->TextCount = 2;
  return m;
}

void KzvFields(KZV_DATA* m, const Visit& visit) {
  for (KZV_ITEM* item : m->Items) {
    VISIT(item->Name);
    // Only items with a resource store its folder, file and extra text.
    if (item->Type == KZV_CAMERA) continue;
    VISIT(item->Folder);
    VISIT(item->File);
    VISIT(item->Extra);
  }
  VISIT(m->MediaFolder);
  VISIT(m->MediaFile);
  for (int s = 1; s < m->SoundCount; ++s) {
    VISIT(m->SoundNames[s]);
    VISIT(m->SoundFiles[s]);
  }
  for (int t = 1; t < m->TextCount; ++t) VISIT(m->Texts[t]);
  VISIT(m->NextFile);
}

KZV_DATA* KzvRead(const Bytes& bytes) {
  auto* m = new KZV_DATA();
  if (KZV_ReadMemory(m, KZV_VERSION_CURRENT, bytes.data(), bytes.size(), "long.kzv", 16, nullptr)) return m;
  delete m;
  return nullptr;
}

// Two images give two file-name fields; the layout's other fields stay at their defaults.
KZL_LAYOUT* KzlMake() {
  auto* l = new KZL_LAYOUT();
  l->Images.resize(2);
  return l;
}

KZL_LAYOUT* KzlRead(const Bytes& bytes) {
  auto* l = new KZL_LAYOUT();
  if (KZL_ReadMemory(l, bytes.data(), bytes.size(), "long.kzl")) return l;
  delete l;
  return nullptr;
}

MAP2_DATA* Map2Make() {
  auto* m = new MAP2_DATA{};
  // Three kinds give three kind-file fields; one column and one row give a map of a single cell.
  m->KindCount = 3;
  m->Columns = m->Rows = 1;
  return m;
}

MAP2_DATA* Map2Read(const Bytes& bytes) {
  auto* m = new MAP2_DATA{};
  if (MAP2_ReadMemory(m, MAP2_VERSION_CURRENT, bytes.data(), bytes.size(), "long.map")) return m;
  delete m;
  return nullptr;
}

#undef VISIT

// Builds the table of every format under test; each entry pairs make, read, write, free and fields
// for one record type, and the tests below loop over all of them.
std::vector<Format> Formats() {
  return {
      {"KZP",
       [] {
         MODEL3_DATA* m = Model3_Create();
         // The KZP record starts from a sample built and read by the test builder, not from an
         // empty record; a refused sample fails the test here.
         const Bytes sample = kzp_test::Build(kzp_test::Sample(), 2020000).data;
         EXPECT_TRUE(KZP_ReadMemory(m, 2020000, sample.data(), sample.size(), "sample.kzp"));
         return static_cast<void*>(m);
       },
       [](const Bytes& b) -> void* { return KzpRead(b); },
       [](void* r) {
         Bytes b;
         EXPECT_TRUE(KZP_WriteMemory(As<MODEL3_DATA>(r), &b));
         return b;
       },
       [](void* r) { Model3_Free(As<MODEL3_DATA>(r)); },
       [](void* r, const Visit& v) { KzpFields(As<MODEL3_DATA>(r), v); }},
      {"KZM", [] { return static_cast<void*>(KzmMake()); }, [](const Bytes& b) -> void* { return KzmRead(b); },
       [](void* r) { return KZM_WriteMemory(As<MODEL3_DATA>(r)); }, [](void* r) { Model3_Free(As<MODEL3_DATA>(r)); },
       [](void* r, const Visit& v) { KzmFields(As<MODEL3_DATA>(r), v); }},
      {"KZO", [] { return static_cast<void*>(KzoMake()); }, [](const Bytes& b) -> void* { return KzoRead(b); },
       [](void* r) {
         Bytes b;
         EXPECT_TRUE(KZO_WriteMemory(&As<KzoFile>(r)->object, As<KzoFile>(r)->partLoaded, &b));
         return b;
       },
       [](void* r) { delete As<KzoFile>(r); }, [](void* r, const Visit& v) { KzoFields(As<KzoFile>(r), v); }},
      {"KZB", [] { return static_cast<void*>(KzbMake()); },
       [](const Bytes& b) -> void* { return KZB_ReadMemory(b.data(), b.size(), "long.kzb"); },
       [](void* r) {
         Bytes b;
         EXPECT_TRUE(KZB_WriteMemory(As<KZB_OBJECT>(r), &b));
         return b;
       },
       [](void* r) { KZB_Free(As<KZB_OBJECT>(r)); }, [](void* r, const Visit& v) { KzbFields(As<KZB_OBJECT>(r), v); }},
      {"KZA", [] { return static_cast<void*>(KzaMake()); }, [](const Bytes& b) -> void* { return KzaRead(b); },
       [](void* r) {
         Bytes b;
         EXPECT_TRUE(Obj2_WriteMemory(As<OBJ2_DATA>(r), &b));
         return b;
       },
       [](void* r) { Obj2_DataFree(As<OBJ2_DATA>(r)); },
       [](void* r, const Visit& v) { KzaFields(As<OBJ2_DATA>(r), v); }},
      {"KZC", [] { return static_cast<void*>(KzcMake()); }, [](const Bytes& b) -> void* { return KzcRead(b); },
       [](void* r) {
         Bytes b;
         // The writer's result is not checked; the tests compare the bytes it produces instead.
         KZC_WriteMemory(As<KZC_SCENE>(r), &b);
         return b;
       },
       [](void* r) { delete As<KZC_SCENE>(r); }, [](void* r, const Visit& v) { KzcFields(As<KZC_SCENE>(r), v); }},
      {"KZE", [] { return static_cast<void*>(KzeMake()); }, [](const Bytes& b) -> void* { return KzeRead(b); },
       [](void* r) {
         Bytes b;
         KZE_WriteMemory(*As<EFFECT_DATA>(r), &b);
         return b;
       },
       [](void* r) { delete As<EFFECT_DATA>(r); }, [](void* r, const Visit& v) { KzeFields(As<EFFECT_DATA>(r), v); }},
      {"KZV", [] { return static_cast<void*>(KzvMake()); }, [](const Bytes& b) -> void* { return KzvRead(b); },
       [](void* r) {
         Bytes b;
         KZV_WriteMemory(*As<KZV_DATA>(r), false, &b);
         return b;
       },
       [](void* r) { delete As<KZV_DATA>(r); }, [](void* r, const Visit& v) { KzvFields(As<KZV_DATA>(r), v); }},
      {"KZL", [] { return static_cast<void*>(KzlMake()); }, [](const Bytes& b) -> void* { return KzlRead(b); },
       [](void* r) {
         Bytes b;
         KZL_WriteMemory(*As<KZL_LAYOUT>(r), &b);
         return b;
       },
       [](void* r) { delete As<KZL_LAYOUT>(r); },
       [](void* r, const Visit& v) {
         // Each image's file name is the only name field of a layout.
         for (KZL_IMAGE& image : As<KZL_LAYOUT>(r)->Images) v(image.File, sizeof image.File);
       }},
      {"MAP2", [] { return static_cast<void*>(Map2Make()); }, [](const Bytes& b) -> void* { return Map2Read(b); },
       [](void* r) {
         Bytes b;
         MAP2_WriteMemory(*As<MAP2_DATA>(r), &b);
         return b;
       },
       [](void* r) { delete As<MAP2_DATA>(r); },
       [](void* r, const Visit& v) {
         MAP2_DATA* m = As<MAP2_DATA>(r);
         for (int k = 0; k < m->KindCount; ++k) v(m->KindFiles[k], sizeof m->KindFiles[k]);
       }},
  };
}

// A record of the format that owns itself.
using Record = std::unique_ptr<void, std::function<void(void*)>>;

// Hands the record to a unique_ptr whose deleter is the format's free; a null pointer from a
// refused read gives an empty Record and free is not called.
Record Own(const Format& f, void* record) { return Record(record, f.free); }

std::vector<std::string> NamesOf(const Format& f, void* record) {
  std::vector<std::string> names;
  // strnlen stops at the field's size, so a field with no terminator yields at most size bytes.
  f.fields(record, [&](char* field, size_t size) { names.emplace_back(field, strnlen(field, size)); });
  return names;
}

// The bytes of a record of the format whose every name field holds utf8; fields, when given, gets
// the number of name fields.
Bytes SavedWithNames(const Format& f, const std::string& utf8, size_t* fields = nullptr) {
  // A null record from make gives empty bytes; fields is then left unset and the caller's count
  // stays 0, which the first test rejects.
  Record r = Own(f, f.make());
  if (!r) return {};
  size_t n = 0;
  f.fields(r.get(), [&](char* field, size_t size) {
    ++n;
    // The field holds UTF-8 here; any cut to the stored length happens when the record is written,
    // which is why the check just below holds even for the 128-kanji name.
    Utf8_CopyBounded(field, size, utf8.c_str());
    EXPECT_EQ(std::string(field), utf8) << f.name << ": the field must hold the whole name";
  });
  if (fields) *fields = n;
  // Writes while r still owns the record; it is freed when r goes out of scope after the bytes are
  // returned.
  return f.write(r.get());
}

// How many times the stored text (its int32 length, then its bytes) occurs in the bytes.
size_t StoredCount(const Bytes& bytes, const std::string& sjis) {
  Bytes stored(4);
  const uint32_t n = static_cast<uint32_t>(sjis.size());
  // The length is written little-endian: 255 becomes FF 00 00 00, followed by the 255 text bytes.
  for (int i = 0; i < 4; ++i) stored[i] = static_cast<uint8_t>(n >> (8 * i));
  stored.insert(stored.end(), sjis.begin(), sjis.end());
  size_t count = 0;
  // Each match moves the search past the whole pattern, so overlapping occurrences are not counted
  // twice.
  for (auto it = bytes.begin(); (it = std::search(it, bytes.end(), stored.begin(), stored.end())) != bytes.end();
       it += static_cast<std::ptrdiff_t>(stored.size()))
    ++count;
  return count;
}

std::string Repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

class LongNames : public SceneTest {};

TEST_F(LongNames, NamesOfTheLongestStoredLengthSurviveASaveALoadAndASecondSave) {
  // Each kanji takes 2 Shift-JIS bytes and 3 UTF-8 bytes: 127 × 2 + 1 = 255 stored and 127 × 3 + 1
  // = 382 in UTF-8.
  const std::string kanji = Repeat("漢", 127) + "x";  // 255 bytes stored, 382 in UTF-8
  // Each half-width kana takes 1 Shift-JIS byte but 3 UTF-8 bytes: 255 stored, 765 in UTF-8.
  const std::string kana = Repeat("ｱ", 255);          // 255 bytes stored, 765 in UTF-8
  ASSERT_EQ(Utf8_ToSjis(kanji).size(), 255u);
  ASSERT_EQ(Utf8_ToSjis(kana).size(), 255u);
  // The kana name's 765 UTF-8 bytes plus a terminator exactly fill SJIS_TEXT_FIELD_MAX, so this is
  // the longest name a field can hold in memory as well as on disk.
  ASSERT_EQ(kana.size() + 1, static_cast<size_t>(SJIS_TEXT_FIELD_MAX));
  for (const Format& f : Formats()) {
    for (const std::string& name : {kanji, kana}) {
      // Names the format and which name is being tried in any failure inside this iteration.
      SCOPED_TRACE(std::string(f.name) + (name == kana ? " kana" : " kanji"));
      size_t fields = 0;
      const Bytes saved = SavedWithNames(f, name, &fields);
      ASSERT_GT(fields, 0u);
      // Every name field is stored whole.
      EXPECT_EQ(StoredCount(saved, Utf8_ToSjis(name)), fields);
      Record back = Own(f, f.read(saved));
      ASSERT_TRUE(back);
      const std::vector<std::string> names = NamesOf(f, back.get());
      // Compares positions, so every visited field of the loaded record must hold the full UTF-8
      // name again.
      EXPECT_EQ(names, std::vector<std::string>(fields, name));
      // A second save of the loaded record must give the same bytes as the first.
      EXPECT_EQ(f.write(back.get()), saved);
    }
  }
}

TEST_F(LongNames, AStoredNameOfOneByteMoreThanTheLongestIsRefused) {
  // 255 half-width kana give the longest stored text, 255 bytes, so the length prefix to look for
  // is FF 00 00 00.
  const std::string sjis = Utf8_ToSjis(Repeat("ｱ", 255));
  for (const Format& f : Formats()) {
    SCOPED_TRACE(f.name);
    // Only the first stored occurrence is altered below, so one over-long name anywhere in the
    // file must be enough to refuse it.
    Bytes bytes = SavedWithNames(f, Repeat("ｱ", 255));
    // The first stored name made one byte longer: length 256 and one more byte.
    Bytes stored = {0xFF, 0, 0, 0};
    stored.insert(stored.end(), sjis.begin(), sjis.end());
    // The name is found by its whole stored form, length prefix included, so the length bytes are
    // at at.
    const auto at = std::search(bytes.begin(), bytes.end(), stored.begin(), stored.end());
    ASSERT_NE(at, bytes.end());
    *at = 0x00;
    *(at + 1) = 0x01;
    // Rewriting the prefix as 00 01 00 00 makes it 256; the extra byte inserted after the text
    // keeps the length true, so the refusal can come only from the length limit and not from a
    // short read.
    bytes.insert(at + static_cast<std::ptrdiff_t>(stored.size()), 'x');
    // Clears earlier messages so that only those from this read can satisfy the log check.
    ClearLog();
    EXPECT_FALSE(Own(f, f.read(bytes)));
    EXPECT_TRUE(Logged("の長さ 256 が範囲外です (上限 255)"));
  }
}

TEST_F(LongNames, ANameTooLongToStoreIsCutBeforeTheCharacterThatWouldNotFit) {
  // 128 kanji take 256 bytes stored: the last one would be cut in half at 255, so it is left out.
  const std::string kanji128 = Repeat("漢", 128), kanji127 = Repeat("漢", 127);
  for (const Format& f : Formats()) {
    SCOPED_TRACE(f.name);
    size_t fields = 0;
    // 128 kanji are 384 UTF-8 bytes and fit in the field, but 256 bytes stored; 255 would split
    // the last two-byte character, so 127 kanji, 254 bytes, are stored.
    const Bytes saved = SavedWithNames(f, kanji128, &fields);
    EXPECT_EQ(StoredCount(saved, Utf8_ToSjis(kanji127)), fields);
    Record back = Own(f, f.read(saved));
    ASSERT_TRUE(back);
    // Loading gives the cut name back in every field, not the 128 kanji that were set before
    // saving.
    EXPECT_EQ(NamesOf(f, back.get()), std::vector<std::string>(fields, kanji127));
    // The cut name saves to the same bytes again, so cutting happens only once.
    EXPECT_EQ(f.write(back.get()), saved);
  }
}

}  // namespace
