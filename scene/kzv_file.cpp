// The KZV movie format. Four stored versions are read (2004050, 2006000, 2006060, 2010000);
// 2010000 is written. Little-endian, no padding; a string is an int32 length n and n Shift-JIS
// bytes (nothing when n <= 0).
#include <text_convert.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "core/byte_stream.h"
#include "core/format_load.h"
#include "core/kz.h"
#include "models/chara_object.h"
#include "scene/kzv_movie.h"

namespace {

// Which item types carry a field of a version.
using TYPE_SET = uint32_t;
constexpr TYPE_SET Types(std::initializer_list<int> types) {
  TYPE_SET set = 0;
  for (int t : types) set |= 1u << t;
  return set;
}
bool Holds(TYPE_SET set, int32_t type) { return type >= 0 && type < 32 && (set >> type & 1u); }

struct RULES {
  int32_t Version;
  bool Trigger;          // keys hold the trigger byte (else it reads as 1)
  bool KeyExtra;         // the full payload holds the extra field
  TYPE_SET FullPayload;  // types whose keys hold position, rotation, (extra,) scale and colour
  TYPE_SET Resources;    // types followed by folder, file, extra and shadow kind
  bool NamesAfter;       // per item a name and shadow kind after the next file
  bool ShaderByte;       // the shader-mode byte ends the file
  bool Clamp180;         // the frame count is clamped to 1..180
};

constexpr TYPE_SET kFull2010 = Types({0, 1, 2, 3, 4, 10, 11});
constexpr TYPE_SET kFull2006 = Types({0, 1, 2, 3, 4});

constexpr RULES kRules[] = {
    {2004050, false, false, kFull2006, Types({0, 1, 2, 3, 4}), true, false, true},
    {2006000, false, true, kFull2006, Types({0, 1, 2, 3, 4}), true, false, false},
    {2006060, true, true, kFull2006, Types({0, 1, 2, 3, 4, 10}), true, false, false},
    {2010000, true, true, kFull2010, Types({0, 1, 2, 3, 4, 10, 11}), false, true, false},
};

const RULES* RulesOf(int32_t version) {
  for (const RULES& r : kRules)
    if (r.Version == version) return &r;
  return nullptr;
}

// Smallest stored key and item of a version: what an item count is checked against.
constexpr uint64_t kMinKeyBytes = 4 + 4;            // frame, value
constexpr uint64_t kMinItemBytes = 4 + 4 + 4 + 12;  // name length, key count, type, three int32

// Everything a file holds, read aside so that a refused file leaves the movie as it was.
struct BODY {
  int32_t FrameCount = 1;
  std::vector<std::unique_ptr<KZV_ITEM>> Items;
  int32_t MediaFlag = 0;
  char MediaFolder[KZV_NAME_MAX] = {};
  char MediaFile[KZV_NAME_MAX] = {};
  char SoundNames[KZV_SOUND_MAX][KZV_NAME_MAX] = {};
  char SoundFiles[KZV_SOUND_MAX][KZV_NAME_MAX] = {};
  int32_t SoundCount = 0;
  char Texts[KZV_TEXT_MAX][KZV_NAME_MAX] = {};
  int32_t TextCount = 0;
  int32_t NextFlag = 0;
  char NextFile[KZV_NAME_MAX] = {};
  uint8_t ShaderMode = 0;
};

class KZV_PARSER {
 public:
  KZV_PARSER(const RULES& rules, const uint8_t* bytes, size_t size, int capacity)
      : rules_(rules), in_(bytes, size), capacity_(capacity) {}

  bool Run(BODY* body);
  const char* Reason() const { return in_.Reason(); }

 private:
  bool Truncated() { return in_.Refuse("%s", BYTE_READER::kTruncated); }
  bool Text(char* out, size_t outSize, const char* what);
  bool Key(const KZV_ITEM& item, KZV_KEY* key);
  bool Count(int32_t* count, int max, const char* what);

  const RULES& rules_;
  BYTE_READER in_;
  int capacity_;
};

#define KZV_READ(expr)               \
  do {                               \
    if (!(expr)) return Truncated(); \
  } while (0)

// A stored string must fit its field with the terminator.
bool KZV_PARSER::Text(char* out, size_t outSize, const char* what) {
  return in_.SjisText(out, outSize, SJIS_TEXT_STORED_MAX, what, true);
}

bool KZV_PARSER::Key(const KZV_ITEM& item, KZV_KEY* k) {
  KZV_READ(in_.I32(&k->Frame));
  // Playback subtracts key frames from each other and from the movie's frame: keep them inside
  // the longest movie, where those differences cannot overflow.
  k->Frame = std::clamp<int32_t>(k->Frame, 0, KZV_FRAME_MAX);
  if (rules_.Trigger)
    KZV_READ(in_.U8(&k->Trigger));
  else
    k->Trigger = 1;
  KZV_READ(in_.I32(&k->Value));
  if (Holds(rules_.FullPayload, item.Type)) {
    KZV_READ(in_.F32Array(k->Position, 3));
    KZV_READ(in_.F32Array(k->Rotation, 3));
    if (rules_.KeyExtra) KZV_READ(in_.F32Array(k->Extra, 4));
    KZV_READ(in_.F32Array(k->Scale, 3));
    KZV_READ(in_.F32Array(k->Color, 4));
  } else if (item.Type == KZV_CAMERA) {
    KZV_READ(in_.F32Array(k->Position, 3));
    KZV_READ(in_.F32Array(k->Target, 3));
  } else if (item.Type == KZV_VALUE) {
    KZV_READ(in_.F32Array(k->Color, 4));
  }
  return true;
}

// A sound or text count: entry 0 is counted but not stored.
bool KZV_PARSER::Count(int32_t* count, int max, const char* what) {
  KZV_READ(in_.I32(count));
  if (*count < 0 || *count > max) return in_.Refuse("%s %d が範囲外です (0 から %d)", what, *count, max);
  if (*count > 1 && !in_.Fits(static_cast<uint64_t>(*count - 1), 4)) return Truncated();
  return true;
}

bool KZV_PARSER::Run(BODY* b) {
  KZV_READ(in_.Skip(3 + 4));  // tag and version: the caller chose the rules by them
  KZV_READ(in_.I32(&b->FrameCount));
  if (rules_.Clamp180) {
    b->FrameCount = b->FrameCount < 1 ? 1 : b->FrameCount > 180 ? 180 : b->FrameCount;
  } else {
    if (b->FrameCount > KZV_FRAME_MAX)
      return in_.Refuse("フレーム数 %d が範囲外です (上限 %d)", b->FrameCount, KZV_FRAME_MAX);
    if (b->FrameCount < 1) b->FrameCount = 1;
  }
  int32_t items;
  KZV_READ(in_.I32(&items));
  if (items < 0 || items > capacity_) return in_.Refuse("アイテム数 %d が範囲外です (0 から %d)", items, capacity_);
  if (!in_.Fits(static_cast<uint64_t>(items), kMinItemBytes)) return Truncated();
  b->Items.reserve(static_cast<size_t>(items));
  for (int i = 0; i < items; ++i) {
    auto item = std::make_unique<KZV_ITEM>();
    item->Reset();
    item->Index = i;
    if (!Text(item->Name, sizeof item->Name, "アイテム名")) return false;
    KZV_READ(in_.I32(&item->KeyCount));
    KZV_READ(in_.I32(&item->Type));
    KZV_READ(in_.I32Array(item->Spare, 3));
    if (item->KeyCount < 0 || item->KeyCount > KZV_KEY_MAX)
      return in_.Refuse("アイテム %d のキー数 %d が範囲外です (0 から %d)", i, item->KeyCount, KZV_KEY_MAX);
    if (!in_.Fits(static_cast<uint64_t>(item->KeyCount), kMinKeyBytes)) return Truncated();
    for (int k = 0; k < item->KeyCount; ++k)
      if (!Key(*item, &item->Keys[k])) return false;
    b->Items.push_back(std::move(item));
  }
  for (auto& item : b->Items) {
    if (!Holds(rules_.Resources, item->Type)) continue;
    if (!Text(item->Folder, sizeof item->Folder, "フォルダ名")) return false;
    if (!Text(item->File, sizeof item->File, "ファイル名")) return false;
    if (!Text(item->Extra, sizeof item->Extra, "拡張文字列")) return false;
    KZV_READ(in_.I32(&item->ShadowKind));
  }
  KZV_READ(in_.I32(&b->MediaFlag));
  if (b->MediaFlag == 1) {
    if (!Text(b->MediaFolder, sizeof b->MediaFolder, "メディアフォルダ名")) return false;
    if (!Text(b->MediaFile, sizeof b->MediaFile, "メディアファイル名")) return false;
  }
  if (!Count(&b->SoundCount, KZV_SOUND_MAX, "サウンド数")) return false;
  for (int s = 1; s < b->SoundCount; ++s) {
    if (!Text(b->SoundNames[s], sizeof b->SoundNames[s], "サウンド名")) return false;
    if (!Text(b->SoundFiles[s], sizeof b->SoundFiles[s], "サウンドファイル名")) return false;
  }
  if (!Count(&b->TextCount, KZV_TEXT_MAX, "テキスト数")) return false;
  for (int t = 1; t < b->TextCount; ++t)
    if (!Text(b->Texts[t], sizeof b->Texts[t], "テキスト")) return false;
  KZV_READ(in_.I32(&b->NextFlag));
  if (!Text(b->NextFile, sizeof b->NextFile, "次のファイル名")) return false;
  if (rules_.NamesAfter) {
    for (auto& item : b->Items) {
      if (!Text(item->Name, sizeof item->Name, "アイテム名")) return false;
      KZV_READ(in_.I32(&item->ShadowKind));
    }
  }
  if (rules_.ShaderByte) KZV_READ(in_.U8(&b->ShaderMode));
  return true;
}

#undef KZV_READ

void Apply(BODY& b, int32_t version, KZV_DATA* m) {
  m->Version = version;
  m->FrameCount = b.FrameCount;
  for (auto& item : b.Items) m->Items.push_back(item.release());
  m->MediaFlag = b.MediaFlag;
  std::memcpy(m->MediaFolder, b.MediaFolder, sizeof m->MediaFolder);
  std::memcpy(m->MediaFile, b.MediaFile, sizeof m->MediaFile);
  std::memcpy(m->SoundNames, b.SoundNames, sizeof m->SoundNames);
  std::memcpy(m->SoundFiles, b.SoundFiles, sizeof m->SoundFiles);
  m->SoundCount = b.SoundCount;
  std::memcpy(m->Texts, b.Texts, sizeof m->Texts);
  m->TextCount = b.TextCount;
  m->NextFlag = b.NextFlag;
  std::memcpy(m->NextFile, b.NextFile, sizeof m->NextFile);
}

bool ReadFile(int32_t version, const char* path) {
  std::vector<uint8_t> bytes;
  if (!FormatLoad_Bytes(path, &bytes)) return false;
  // Every item takes an object; the file may not ask for more than are left.
  int capacity = KZ_Lib::CHARA_OBJECT_MAX;
  for (int i = 0; i < CharaObject_Count(); ++i)
    if (const KZ_Lib::CHARA_OBJECT* o = CharaObject_Get(i); o && o->InUse) --capacity;
  const size_t first = Movie.Items.size();
  bool shaderMode = LibOption.ShaderMode;
  if (!KZV_ReadMemory(&Movie, version, bytes.data(), bytes.size(), path, capacity, &shaderMode)) return false;
  LibOption.ShaderMode = shaderMode;
  // The items read become the movie's through an object each, as MovieItemAdd gives them.
  for (size_t i = first; i < Movie.Items.size(); ++i) {
    KZV_ITEM* item = Movie.Items[i];
    item->Index = static_cast<int32_t>(i);
    item->ObjectId = CharaObject_Create();
    if (KZ_Lib::CHARA_OBJECT* o = CharaObject_Get(item->ObjectId)) {
      o->ModelId = -1;
      o->MovieOnly = 1;
    }
  }
  return true;
}

}  // namespace

bool KZV_ReadMemory(KZV_DATA* movie, int32_t version, const uint8_t* bytes, size_t size, const char* path,
                    int itemCapacity, bool* shaderMode) {
  const RULES* rules = RulesOf(version);
  if (!movie || !rules) return false;
  // On the heap: its text fields alone take some 40 KB.
  const auto body = std::make_unique<BODY>();
  KZV_PARSER parser(*rules, bytes, size, itemCapacity < 0 ? 0 : itemCapacity);
  if (!parser.Run(body.get())) {
    KZ.Log_Print("*** Error *** KZV 読み込み失敗 %s : %s", path ? path : "", parser.Reason());
    return false;
  }
  Apply(*body, version, movie);
  if (shaderMode && rules->ShaderByte) *shaderMode = body->ShaderMode != 0;
  return true;
}

bool KZV_Read2004050(const char* path) { return ReadFile(2004050, path); }
bool KZV_Read2006000(const char* path) { return ReadFile(2006000, path); }
bool KZV_Read2006060(const char* path) { return ReadFile(2006060, path); }
bool KZV_Read2010000(const char* path) { return ReadFile(2010000, path); }

namespace {

void KeyWrite(BYTE_WRITER& out, const KZV_ITEM& item, const KZV_KEY& k) {
  out.I32(k.Frame);
  out.U8(k.Trigger);
  out.I32(k.Value);
  if (Holds(kFull2010, item.Type)) {
    out.F32Array(k.Position, 3);
    out.F32Array(k.Rotation, 3);
    out.F32Array(k.Extra, 4);
    out.F32Array(k.Scale, 3);
    out.F32Array(k.Color, 4);
  } else if (item.Type == KZV_CAMERA) {
    out.F32Array(k.Position, 3);
    out.F32Array(k.Target, 3);
  } else if (item.Type == KZV_VALUE) {
    out.F32Array(k.Color, 4);
  }
}

int32_t CountClamped(int32_t count, int max) { return count < 0 ? 0 : count > max ? max : count; }

}  // namespace

void KZV_WriteMemory(const KZV_DATA& m, bool shaderMode, std::vector<uint8_t>* bytes) {
  const RULES& rules = *RulesOf(KZV_VERSION_CURRENT);
  BYTE_WRITER out;
  out.Bytes("KZV", 3);
  out.I32(KZV_VERSION_CURRENT);
  out.I32(m.FrameCount < 1 ? 1 : m.FrameCount > KZV_FRAME_MAX ? KZV_FRAME_MAX : m.FrameCount);
  out.I32(static_cast<int32_t>(m.Items.size()));
  for (const KZV_ITEM* item : m.Items) {
    out.SjisText(item->Name);
    const int keys = item->KeyCountClamped();
    out.I32(keys);
    out.I32(item->Type);
    out.I32Array(item->Spare, 3);
    for (int k = 0; k < keys; ++k) KeyWrite(out, *item, item->Keys[k]);
  }
  for (const KZV_ITEM* item : m.Items) {
    if (!Holds(rules.Resources, item->Type)) continue;
    out.SjisText(item->Folder);
    out.SjisText(item->File);
    out.SjisText(item->Extra);
    out.I32(item->ShadowKind);
  }
  out.I32(m.MediaFlag);
  if (m.MediaFlag == 1) {
    out.SjisText(m.MediaFolder);
    out.SjisText(m.MediaFile);
  }
  const int32_t sounds = CountClamped(m.SoundCount, KZV_SOUND_MAX);
  out.I32(sounds);
  for (int s = 1; s < sounds; ++s) {
    out.SjisText(m.SoundNames[s]);
    out.SjisText(m.SoundFiles[s]);
  }
  const int32_t texts = CountClamped(m.TextCount, KZV_TEXT_MAX);
  out.I32(texts);
  for (int t = 1; t < texts; ++t) out.SjisText(m.Texts[t]);
  out.I32(m.NextFlag);
  out.SjisText(m.NextFile);
  out.U8(shaderMode ? 1 : 0);
  *bytes = out.Data();
}

bool MovieSave(const char* path) {
  if (!path || !path[0]) return false;
  Movie.Version = KZV_VERSION_CURRENT;
  std::vector<uint8_t> bytes;
  KZV_WriteMemory(Movie, LibOption.ShaderMode, &bytes);
  return ByteStream_SaveFile(path, bytes.data(), bytes.size());
}
