// The KZA format. Three stored versions are read (2003000, 2004000, 2004050); 2004050 is written.
// Little-endian, no padding; a string is an int32 length and that many Shift-JIS bytes.
//
// 2004050: textures (name, then as many centre x and as many centre y values as the name has
// bytes; the first of each run is the texture's centre), motions, then parts 1 to P - 1 (name,
// parent, per motion a key count and 48-byte keys). 2004000: the same without part names.
// 2003000: a flip-book of one part and one motion: texture names after an empty placeholder, the
// frame count, then (frame, texture number + 1) pairs.
#include <text_convert.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>

#include "core/byte_stream.h"
#include "core/files.h"
#include "core/format_load.h"
#include "core/kz.h"
#include "models/model_mesh.h"
#include "models/obj2.h"

namespace {

// 48 bytes is twelve 4-byte fields: frame, visible, five floats, texture number and four colours.
// A flip-book key is a frame and a texture number, 8 bytes. Fits checks count × size against the
// remaining bytes before any record is read.
constexpr uint64_t kKeyBytes = 48;
constexpr uint64_t kFlipKeyBytes = 8;

// Says which parts of the layout a stored version has.
struct RULES {
  int32_t Version;
  bool FlipBook;   // the 2003000 layout
  bool Centres;    // centre runs follow the texture names
  bool PartNames;  // part entries carry a name
};

constexpr RULES kRules[] = {
    {2003000, true, false, false},
    {2004000, false, true, false},
    {2004050, false, true, true},
};

// Any version not in kRules gives null, and Obj2_ReadMemory then refuses it.
const RULES* RulesOf(int32_t version) {
  for (const RULES& r : kRules)
    if (r.Version == version) return &r;
  return nullptr;
}

// Reads one KZA file into d_ through in_; every step returns false at the first problem, and in_
// keeps the reason that Reason reports.
class KZA_PARSER {
 public:
  KZA_PARSER(OBJ2_DATA* d, const RULES& rules, const uint8_t* data, size_t size)
      : d_(d), rules_(rules), in_(data, size) {}
  bool Run();
  const char* Reason() const { return in_.Reason(); }

 private:
  // Passes the reason as an argument to "%s" so that its text is never read as a format.
  bool Fail(const char* reason) { return in_.Refuse("%s", reason); }
  bool Truncated() { return Fail(BYTE_READER::kTruncated); }
  // An inclusive range check whose refusal names the value and the allowed bounds.
  bool Count(int32_t value, int32_t min, int32_t max, const char* what) {
    if (value >= min && value <= max) return true;
    return in_.Refuse("%s %d が範囲外です (%d から %d)", what, value, min, max);
  }
  // storedLength receives the length field as stored, which Textures needs to size the centre
  // runs.
  bool Name(char* out, size_t outSize, int32_t* storedLength = nullptr) {
    return in_.SjisText(out, outSize, SJIS_TEXT_STORED_MAX, "名前", false, storedLength);
  }
  bool Key(OBJ2_KEY* key);
  bool FlipBook();
  bool Textures();
  bool Parts();
  bool ParentsEndAtTheRoot();

  OBJ2_DATA* d_;
  // Refers to an entry of kRules, which outlives every parser.
  const RULES& rules_;
  BYTE_READER in_;
};

// Turns any failed read into a truncation refusal.
#define KZA_READ(expr)               \
  do {                               \
    if (!(expr)) return Truncated(); \
  } while (0)

bool KZA_PARSER::Key(OBJ2_KEY* k) {
  KZA_READ(in_.I32(&k->Frame));
  KZA_READ(in_.I32(&k->Visible));
  KZA_READ(in_.F32(&k->X));
  KZA_READ(in_.F32(&k->Y));
  KZA_READ(in_.F32(&k->Rotation));
  KZA_READ(in_.F32(&k->ScaleX));
  KZA_READ(in_.F32(&k->ScaleY));
  KZA_READ(in_.I32(&k->TextureNo));
  KZA_READ(in_.I32Array(k->Color, 4));
  return true;
}

bool KZA_PARSER::FlipBook() {
  int32_t entries;
  KZA_READ(in_.I32(&entries));
  // The placeholder entry is counted, hence the + 1: one entry means zero textures.
  if (!Count(entries, 1, OBJ2_TEXTURE_MAX + 1, "テクスチャ数")) return false;
  // Entry 0 is a placeholder; the others become textures 0 to entries - 2.
  char placeholder[OBJ2_NAME_MAX];
  if (!Name(placeholder, sizeof placeholder)) return false;
  for (int i = 1; i < entries; ++i)
    if (!Name(d_->TextureNames[i - 1], sizeof d_->TextureNames[i - 1])) return false;
  d_->TextureCount = entries - 1;
  // A flip-book always has a single motion with a fixed name; its frame count comes from the file.
  d_->Motions.assign(1, OBJ2_MOTION{});
  std::snprintf(d_->Motions[0].Name, sizeof d_->Motions[0].Name, "%s", "モーション名");
  KZA_READ(in_.I32(&d_->Motions[0].FrameCount));
  int32_t keys;
  KZA_READ(in_.I32(&keys));
  if (!Count(keys, 0, OBJ2_KEY_MAX, "キー数")) return false;
  if (!in_.Fits(static_cast<uint64_t>(keys), kFlipKeyBytes)) return Truncated();
  // The keys go to part 1 under motion 0. Part 0 is the root and has no keys.
  OBJ2_KEY_LIST& list = d_->Parts[1].KeyLists[0];
  list.KeyCount = keys;
  for (int k = 0; k < keys; ++k) {
    OBJ2_KEY key;
    KZA_READ(in_.I32(&key.Frame));
    KZA_READ(in_.I32(&key.TextureNo));
    // Stored texture numbers start at 1: stored 3 becomes texture 2, and 0 stays 0.
    if (key.TextureNo > 0) --key.TextureNo;
    list.Keys[k] = key;
  }
  // Two parts: root 0 and the flip-book part 1 hanging from it.
  d_->PartCount = 2;
  d_->Parent[1] = 0;
  return true;
}

bool KZA_PARSER::Textures() {
  KZA_READ(in_.I32(&d_->TextureCount));
  if (!Count(d_->TextureCount, 0, OBJ2_TEXTURE_MAX, "テクスチャ数")) return false;
  for (int n = 0; n < d_->TextureCount; ++n) {
    int32_t length = 0;
    if (!Name(d_->TextureNames[n], sizeof d_->TextureNames[n], &length)) return false;
    // Only 2004000 and 2004050 have centre runs, and an empty name has none.
    if (!rules_.Centres || length == 0) continue;
    // A run of name-length values each for x and y; only the first of each is the centre.
    if (!in_.Fits(2 * static_cast<uint64_t>(length), 4)) return Truncated();
    KZA_READ(in_.I32(&d_->CentreX[n]));
    KZA_READ(in_.Skip(4 * static_cast<size_t>(length - 1)));
    KZA_READ(in_.I32(&d_->CentreY[n]));
    KZA_READ(in_.Skip(4 * static_cast<size_t>(length - 1)));
  }
  int32_t motions;
  KZA_READ(in_.I32(&motions));
  if (!Count(motions, 0, OBJ2_MOTION_MAX, "モーション数")) return false;
  // Each motion takes at least its 4-byte flag, so a count the remaining bytes cannot hold is
  // refused up front.
  if (!in_.Fits(static_cast<uint64_t>(motions), 4)) return Truncated();
  d_->Motions.assign(static_cast<size_t>(motions), OBJ2_MOTION{});
  for (OBJ2_MOTION& motion : d_->Motions) {
    int32_t inUse;
    KZA_READ(in_.I32(&inUse));
    // A flag other than 1 leaves the motion as a default OBJ2_MOTION, with no name or frame count
    // read.
    if (inUse != 1) continue;
    if (!Name(motion.Name, sizeof motion.Name)) return false;
    KZA_READ(in_.I32(&motion.FrameCount));
  }
  return true;
}

bool KZA_PARSER::Parts() {
  KZA_READ(in_.I32(&d_->PartCount));
  if (!Count(d_->PartCount, 0, OBJ2_PART_MAX, "パーツ数")) return false;
  const int motions = static_cast<int>(d_->Motions.size());
  // Entries start at part 1; the root part 0 is not stored.
  for (int j = 1; j < d_->PartCount; ++j) {
    int32_t present;
    KZA_READ(in_.I32(&present));
    // An absent entry leaves the part at its defaults, with no parent or keys read.
    if (present != 1) continue;
    if (rules_.PartNames && !Name(d_->PartNames[j], sizeof d_->PartNames[j])) return false;
    KZA_READ(in_.I32(&d_->Parent[j]));
    // A part may name itself or a later part as its parent; ParentsEndAtTheRoot refuses any loop
    // this makes.
    if (!Count(d_->Parent[j], 0, d_->PartCount - 1, "親パーツ")) return false;
    // Each present part has one key list for every motion read earlier.
    for (int m = 0; m < motions; ++m) {
      OBJ2_KEY_LIST& list = d_->Parts[j].KeyLists[m];
      KZA_READ(in_.I32(&list.KeyCount));
      if (!Count(list.KeyCount, 0, OBJ2_KEY_MAX, "キー数")) return false;
      if (!in_.Fits(static_cast<uint64_t>(list.KeyCount), kKeyBytes)) return Truncated();
      for (int k = 0; k < list.KeyCount; ++k)
        if (!Key(&list.Keys[k])) return false;
    }
  }
  return ParentsEndAtTheRoot();
}

// Every parent chain must reach part 0 within the part count (no cycles).
bool KZA_PARSER::ParentsEndAtTheRoot() {
  for (int j = 1; j < d_->PartCount; ++j) {
    int p = j;
    // Taking more steps than there are parts without reaching 0 means the chain loops.
    for (int steps = 0; p != 0; ++steps) {
      if (steps >= d_->PartCount) return Fail("親パーツが循環しています");
      p = d_->Parent[p];
    }
  }
  return true;
}

bool KZA_PARSER::Run() {
  // The three tag bytes were checked by the caller; the version is read again so the fresh record
  // holds it.
  KZA_READ(in_.Skip(3));
  KZA_READ(in_.I32(&d_->Version));
  if (rules_.FlipBook) return FlipBook();
  return Textures() && Parts();
}

#undef KZA_READ

// Loads the whole file, then parses it into object id.
bool ReadFile(int id, int32_t version, const char* path) {
  OBJ2_DATA* d = Obj2_Get(id);
  std::vector<uint8_t> bytes;
  if (!d || !FormatLoad_Bytes(path, &bytes)) return false;
  return Obj2_ReadMemory(d, version, bytes.data(), bytes.size(), path);
}

// Takes back an object that Obj2_Load created: the appended one is removed, a reused one is left
// out of use again.
void Discard(int id, bool appended) {
  auto& data = SysState.Obj2DataList;
  auto& draws = SysState.Obj2DrawList;
  // Only the last entry, with both lists the same length, is removed; otherwise the object is just
  // marked out of use.
  if (appended && static_cast<size_t>(id) + 1 == data.size() && data.size() == draws.size()) {
    Obj2_DataFree(data.back());
    data.pop_back();
    Obj2_DrawFree(draws.back());
    draws.pop_back();
  } else if (OBJ2_DATA* d = Obj2_Get(id)) {
    d->InUse = 0;
  }
}

}  // namespace

bool Obj2_ReadMemory(OBJ2_DATA* d, int32_t version, const uint8_t* bytes, size_t size, const char* path) {
  const RULES* rules = RulesOf(version);
  if (!d || !rules) return false;
  // Read into a fresh record, so a refused file leaves the object as it was.
  auto fresh = std::make_unique<OBJ2_DATA>();
  Obj2_New(fresh.get());
  // Obj2_New cleared the record, so the id and the names are carried over from the object being
  // replaced.
  fresh->Id = d->Id;
  std::snprintf(fresh->Folder, sizeof fresh->Folder, "%s", d->Folder);
  std::snprintf(fresh->File, sizeof fresh->File, "%s", d->File);
  std::snprintf(fresh->Path, sizeof fresh->Path, "%s", d->Path);
  KZA_PARSER parser(fresh.get(), *rules, bytes, size);
  if (!parser.Run()) {
    KZ.Log_Print("*** Error *** KZA 読み込み失敗 %s : %s", path ? path : "", parser.Reason());
    return false;
  }
  *d = std::move(*fresh);
  return true;
}

bool Obj2_Read2003000(int id, const char* path) { return ReadFile(id, 2003000, path); }
bool Obj2_Read2004000(int id, const char* path) { return ReadFile(id, 2004000, path); }
bool Obj2_Read2004050(int id, const char* path) { return ReadFile(id, 2004050, path); }

int Obj2_Load(const char* folder, const char* file) {
  const size_t before = SysState.Obj2DataList.size();
  const int id = Obj2_Create();
  // True when Obj2_Create appended a new slot rather than reusing one; this decides how Discard
  // takes the object back.
  const bool appended = static_cast<size_t>(id) == before;
  OBJ2_DATA* d = Obj2_Get(id);
  Utf8_CopyBounded(d->Folder, sizeof d->Folder, folder ? folder : "");
  Utf8_CopyBounded(d->File, sizeof d->File, file ? file : "");
  std::snprintf(d->Path, sizeof d->Path, "%s\\%s", d->Folder, d->File);
  KZ.Log_Debug("Obj2_Load id:%d %s", id, d->Path);
  // A copy, because Obj2_ReadMemory replaces the record that d->Path belongs to while the path is
  // still in use.
  const std::string path = d->Path;
  std::vector<uint8_t> bytes;
  if (!FormatLoad_NameGiven(file) || !FormatLoad_Bytes(path.c_str(), &bytes)) {
    Discard(id, appended);
    return -1;
  }
  int32_t version = 0;
  // The version is the int32 right after the 3-byte tag.
  const bool tagged = FormatLoad_Tagged(bytes, "KZA") && FormatLoad_Version(bytes, 3, &version);
  // Versions outside 2003000 to 2004050 are reported here. One inside that range but not in kRules
  // is refused silently by RulesOf.
  const bool refused = !tagged || version < 2003000 || version > 2004050;
  if (!tagged)
    FormatLoad_NotFormat("KZA", path.c_str());
  else if (version < 2003000)
    FormatLoad_TooOld("KZA", path.c_str());
  else if (version > 2004050)
    FormatLoad_TooNew("KZA", path.c_str());
  if (refused || !RulesOf(version) || !Obj2_ReadMemory(d, version, bytes.data(), bytes.size(), path.c_str())) {
    Discard(id, appended);
    return -1;
  }
  // Texture names are the file's: one that leads out of the data folder loads nothing.
  for (int i = 0; i < d->TextureCount; ++i) {
    char texture[1024];
    if (Path_DataJoinLogged(texture, sizeof texture, d->Folder, d->TextureNames[i], "Obj2_Load"))
      Obj2_PartTexLoad(id, i, texture);
  }
  // Only 2004050 stores texture centres; textures from older versions get theirs reset.
  if (version != 2004050)
    for (int i = 0; i < d->TextureCount; ++i) Obj2_TexCentreReset(id, i);
  KZ.Time_Reset();
  return id;
}

bool Obj2_WriteMemory(OBJ2_DATA* d, std::vector<uint8_t>* bytes) {
  if (!d || !bytes) return false;
  // Always writes 2004050, and records that version in the object.
  d->Version = 2004050;
  BYTE_WRITER out;
  out.Bytes("KZA", 3);
  out.I32(d->Version);
  // Counts are clamped to the table sizes, so whatever the record holds the reader's range checks
  // accept them.
  const int textures = d->TextureCount < 0 ? 0
                                           : (d->TextureCount > OBJ2_TEXTURE_MAX ? OBJ2_TEXTURE_MAX : d->TextureCount);
  out.I32(textures);
  for (int n = 0; n < textures; ++n) {
    // SjisText gives the name's byte length, and the centre runs are sized from it. Texture 1 with
    // a 3-byte name writes CentreX[1], CentreX[2] and CentreX[3], then the same three of CentreY.
    const size_t length = out.SjisText(d->TextureNames[n]);
    // The stored layout repeats the centres name-length times: the texture's own first, then
    // those of the following textures, 0 past the last.
    for (const int32_t* centres : {d->CentreX, d->CentreY})
      for (size_t k = 0; k < length; ++k) out.I32(n + k < OBJ2_TEXTURE_MAX ? centres[n + k] : 0);
  }
  const int motions = static_cast<int>(std::min<size_t>(d->Motions.size(), OBJ2_MOTION_MAX));
  out.I32(motions);
  for (int m = 0; m < motions; ++m) {
    // Every motion is written flagged as present, with a name and a frame count.
    out.I32(1);
    out.SjisText(d->Motions[m].Name);
    out.I32(d->Motions[m].FrameCount);
  }
  const int parts = d->PartCount < 0 ? 0 : (d->PartCount > OBJ2_PART_MAX ? OBJ2_PART_MAX : d->PartCount);
  out.I32(parts);
  // Part 0 is never written; every other part is flagged present and, as 2004050 requires, carries
  // a name.
  for (int j = 1; j < parts; ++j) {
    out.I32(1);
    out.SjisText(d->PartNames[j]);
    out.I32(d->Parent[j]);
    const std::vector<OBJ2_KEY_LIST>& lists = d->Parts[j].KeyLists;
    for (int m = 0; m < motions; ++m) {
      // A part with fewer key lists than motions writes 0 keys for the missing ones.
      const OBJ2_KEY_LIST* list = static_cast<size_t>(m) < lists.size() ? &lists[m] : nullptr;
      const int keys = list ? std::max(0, std::min<int>(list->KeyCount, static_cast<int>(std::min<size_t>(
                                                                            list->Keys.size(), OBJ2_KEY_MAX))))
                            : 0;
      out.I32(keys);
      for (int k = 0; k < keys; ++k) {
        const OBJ2_KEY& key = list->Keys[k];
        out.I32(key.Frame);
        out.I32(key.Visible);
        out.F32(key.X);
        out.F32(key.Y);
        out.F32(key.Rotation);
        out.F32(key.ScaleX);
        out.F32(key.ScaleY);
        out.I32(key.TextureNo);
        out.I32Array(key.Color, 4);
      }
    }
  }
  *bytes = out.Data();
  return true;
}

bool Obj2_Save(OBJ2_DATA* d, const char* path) {
  if (!d || !path) return false;
  std::vector<uint8_t> bytes;
  if (!Obj2_WriteMemory(d, &bytes)) return false;
  return ByteStream_SaveFile(path, bytes.data(), bytes.size());
}
