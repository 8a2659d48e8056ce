// The KZE effect format. Three stored versions are read (2009000, 2009100, 2009110); 2009110 is
// written. Little-endian, no padding; a string is an int32 length n and n Shift-JIS bytes
// (nothing when n <= 0).
#include "scene/kze.h"

#include <text_convert.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/byte_stream.h"
#include "core/files.h"
#include "core/format_load.h"
#include "core/kz.h"
#include "models/model3.h"
#include "render/image_table.h"
#include "scene/model_list.h"

namespace {

using KZ_Lib::EFFECT_KEY_MAX;

struct RULES {
  int32_t Version;
  bool Models;          // a model list follows the textures
  bool KeyModelFields;  // keys hold the model index and the billboard byte
  bool FullChannels;    // keys hold all six vectors of every channel (else only the acceleration
                        // and the second velocity spread, three components for channels 0 to 2)
};

constexpr RULES kRules[] = {
    {2009000, false, false, false},
    {2009100, false, false, true},
    {2009110, true, true, true},
};

const RULES* RulesOf(int32_t version) {
  for (const RULES& r : kRules)
    if (r.Version == version) return &r;
  return nullptr;
}

// Bytes of one key in the file.
uint64_t KeyBytes(const RULES& r) {
  const uint64_t head = 4 + 4 + 1 + 4 + 12 + 12 + 12 + 12 + 16 + 4 + (r.KeyModelFields ? 5 : 0) + 4;
  return head + (r.FullChannels ? 4 * 6 * 16 : 3 * 24 + 32);
}

class KZE_PARSER {
 public:
  KZE_PARSER(EFFECT_DATA* d, const RULES& rules, const uint8_t* bytes, size_t size)
      : d_(d), rules_(rules), in_(bytes, size) {}

  bool Run();
  const char* Reason() const { return in_.Reason(); }

 private:
  bool Fail(const char* format, ...) __attribute__((format(printf, 2, 3)));
  bool Truncated() { return Fail("%s", BYTE_READER::kTruncated); }
  // A stored string must fit its field with the terminator; a length of 0 or less stores "".
  bool Text(char* out, size_t outSize, const char* what) {
    return in_.SjisText(out, outSize, SJIS_TEXT_STORED_MAX, what, true);
  }
  bool Files(std::vector<EFFECT_FILE>* list, const char* what);
  bool Key(EFFECT_KEY* key);
  bool Part(int index);

  EFFECT_DATA* d_;
  const RULES& rules_;
  BYTE_READER in_;
};

#define KZE_READ(expr)               \
  do {                               \
    if (!(expr)) return Truncated(); \
  } while (0)

bool KZE_PARSER::Fail(const char* format, ...) {
  va_list args;
  va_start(args, format);
  in_.RefuseV(format, args);
  va_end(args);
  return false;
}

bool KZE_PARSER::Files(std::vector<EFFECT_FILE>* list, const char* what) {
  int32_t n;
  KZE_READ(in_.I32(&n));
  if (n < 0) return Fail("%s %d が範囲外です", what, n);
  if (!in_.Fits(static_cast<uint64_t>(n), 8)) return Truncated();  // two string lengths each
  list->assign(static_cast<size_t>(n), EFFECT_FILE{});
  for (EFFECT_FILE& f : *list) {
    if (!Text(f.Folder, sizeof f.Folder, "フォルダ名")) return false;
    if (!Text(f.File, sizeof f.File, "ファイル名")) return false;
  }
  return true;
}

bool KZE_PARSER::Key(EFFECT_KEY* k) {
  KZE_READ(in_.I32(&k->Frame));
  KZE_READ(in_.I32(&k->Spare));
  KZE_READ(in_.U8(&k->Active));
  KZE_READ(in_.I32(&k->Blend));
  KZE_READ(in_.F32Array(k->Position, 3));
  KZE_READ(in_.F32Array(k->SpareVector, 3));
  KZE_READ(in_.F32Array(k->Rotation, 3));
  KZE_READ(in_.F32Array(k->Scale, 3));
  KZE_READ(in_.F32Array(k->Color, 4));
  KZE_READ(in_.I32(&k->Texture));
  if (rules_.KeyModelFields) {
    KZE_READ(in_.I32(&k->Model));
    KZE_READ(in_.U8(&k->Billboard));
  }
  KZE_READ(in_.I16(&k->EmitInterval));
  KZE_READ(in_.I16(&k->EmitCount));
  if (rules_.FullChannels) {
    KZE_READ(in_.F32Array(&k->Channels[0][0][0], 4 * 6 * 4));
    return true;
  }
  for (int c = 0; c < 4; ++c) {
    const size_t components = c == KZ_Lib::PARTICLE_COLOR ? 4 : 3;
    KZE_READ(in_.F32Array(k->Channels[c][KZ_Lib::PARTICLE_ACCELERATION], components));
    KZE_READ(in_.F32Array(k->Channels[c][KZ_Lib::PARTICLE_VELOCITY_SPREAD2], components));
  }
  return true;
}

bool KZE_PARSER::Part(int index) {
  EFFECT_PART& part = d_->Parts[index];
  if (!Text(part.Name, sizeof part.Name, "パーツ名")) return false;
  KZE_READ(in_.I32(&part.Type));
  if (!Text(part.Folder, sizeof part.Folder, "フォルダ名")) return false;
  if (!Text(part.File, sizeof part.File, "ファイル名")) return false;
  int32_t keys;
  KZE_READ(in_.I32(&keys));
  // A part without keys loads; it is never shown and never emits.
  if (keys < 0 || keys > EFFECT_KEY_MAX)
    return Fail("パーツ %d のキー数 %d が範囲外です (0 から %d)", index, keys, EFFECT_KEY_MAX);
  if (!in_.Fits(static_cast<uint64_t>(keys), KeyBytes(rules_))) return Truncated();
  part.KeyCount = keys;
  for (int k = 0; k < keys; ++k)
    if (!Key(&part.Keys[k])) return false;
  KZE_READ(in_.F32Array(part.Offset, 3));
  return true;
}

bool KZE_PARSER::Run() {
  KZE_READ(in_.Skip(8));  // tag and version: the caller chose the rules by them
  d_->Version = rules_.Version;
  KZE_READ(in_.I32(&d_->Length));
  if (d_->Length < 0 || d_->Length > KZ_Lib::EFFECT_LENGTH_MAX)
    return Fail("長さ %d が範囲外です (0 から %d)", d_->Length, KZ_Lib::EFFECT_LENGTH_MAX);
  if (!Files(&d_->Textures, "テクスチャ数")) return false;
  if (rules_.Models && !Files(&d_->Models, "モデル数")) return false;
  int32_t parts;
  KZE_READ(in_.I32(&parts));
  if (parts < 0 || parts > KZ_Lib::EFFECT_PART_MAX)
    return Fail("パーツ数 %d が範囲外です (0 から %d)", parts, KZ_Lib::EFFECT_PART_MAX);
  // Name, type, folder, file, key count and the offset at the least.
  if (!in_.Fits(static_cast<uint64_t>(parts), 20 + 12)) return Truncated();
  d_->Parts.reserve(static_cast<size_t>(parts));
  for (int p = 0; p < parts; ++p)
    if (!Part(d_->PartCreate())) return false;
  return true;
}

#undef KZE_READ

bool ReadFile(int id, int32_t version, const char* path) {
  EFFECT_DATA* d = Effect.DataGet(id);
  std::vector<uint8_t> bytes;
  if (!d || !FormatLoad_Bytes(path, &bytes)) return false;
  return KZE_ReadMemory(d, version, bytes.data(), bytes.size(), path);
}

}  // namespace

bool KZE_ReadMemory(EFFECT_DATA* d, int32_t version, const uint8_t* bytes, size_t size, const char* path) {
  const RULES* rules = RulesOf(version);
  if (!d || !rules) return false;
  // Reading keeps the record's names and in-use byte; everything the file holds starts afresh.
  d->Textures.clear();
  d->Models.clear();
  d->Parts.clear();
  d->Length = 60;
  KZE_PARSER parser(d, *rules, bytes, size);
  if (parser.Run()) return true;
  d->Textures.clear();
  d->Models.clear();
  d->Parts.clear();
  KZ.Log_Print("*** Error *** KZE 読み込み失敗 %s : %s", path ? path : "", parser.Reason());
  return false;
}

bool KZE_Read2009000(int id, const char* path) { return ReadFile(id, 2009000, path); }
bool KZE_Read2009100(int id, const char* path) { return ReadFile(id, 2009100, path); }
bool KZE_Read2009110(int id, const char* path) { return ReadFile(id, 2009110, path); }

int KZE_Load(const char* folder, const char* file) {
  const int id = Effect.DataCreate();
  EFFECT_DATA* d = Effect.DataGet(id);
  Utf8_CopyBounded(d->Folder, sizeof d->Folder, folder);
  Utf8_CopyBounded(d->File, sizeof d->File, file);
  std::snprintf(d->Path, sizeof d->Path, "%s\\%s", folder ? folder : "", file ? file : "");
  KZ.Log_Debug("KZE_Load id:%d %s", id, d->Path);

  const std::string path = d->Path;
  std::vector<uint8_t> bytes;
  if (!FormatLoad_Bytes(path.c_str(), &bytes)) {
    Effect.DataRelease(id);
    return -1;
  }
  int32_t version = 0;
  // Only the three letters of the tag are compared; its fourth byte is a blank in files of every tool.
  if (!FormatLoad_Tagged(bytes, "KZE") || !FormatLoad_Version(bytes, 4, &version)) {
    FormatLoad_NotFormat("KZE", path.c_str());
    Effect.DataRelease(id);
    return -1;
  }
  bool read = true;
  if (version < 2009000) {
    FormatLoad_TooOld("KZE", path.c_str());
    read = false;
  } else if (version > KZE_VERSION_CURRENT) {
    FormatLoad_TooNew("KZE", path.c_str());
    read = false;
  } else if (RulesOf(version)) {
    read = KZE_ReadMemory(d, version, bytes.data(), bytes.size(), path.c_str());
  }
  // A version between the read ones loads as an empty effect of the reset length.
  if (!read) {
    Effect.DataRelease(id);
    return -1;
  }

  // Texture and model names are the file's: each stays inside the data folder or loads nothing.
  char load[2048];
  for (EFFECT_FILE& t : d->Textures) {
    char textureFolder[1024];
    t.Handle = Path_DataJoinLogged(textureFolder, sizeof textureFolder, KZ.DataFolder, t.Folder, "KZE_Load") &&
                       Path_DataJoinLogged(load, sizeof load, textureFolder, t.File, "KZE_Load")
                   ? Image_Load(load)
                   : -1;
  }
  // Each entry is a model of its own; a file named again costs its model again, within the budget.
  MODEL_LIST_BUDGET models("KZE_Load", path.c_str());
  for (size_t i = 0; i < d->Models.size(); ++i) {
    char modelFolder[1024];
    if (!Path_DataJoinLogged(modelFolder, sizeof modelFolder, KZ.DataFolder, d->Models[i].Folder, "KZE_Load") ||
        !Path_DataJoinLogged(load, sizeof load, modelFolder, d->Models[i].File, "KZE_Load")) {
      d->Models[i].Handle = -1;
      continue;
    }
    const int model = models.Load(modelFolder, d->Models[i].File, true);
    // Waiting pumps messages; the table may have grown meanwhile, so the record is taken again.
    d = Effect.DataGet(id);
    d->Models[i].Handle = model;
  }
  d->FrameTableBuild();
  KZ.Time_Reset();
  return id;
}

namespace {

void FilesWrite(BYTE_WRITER& out, const std::vector<EFFECT_FILE>& list) {
  out.I32(static_cast<int32_t>(list.size()));
  for (const EFFECT_FILE& f : list) {
    out.SjisText(f.Folder);
    out.SjisText(f.File);
  }
}

void KeyWrite(BYTE_WRITER& out, const EFFECT_KEY& k) {
  out.I32(k.Frame);
  out.I32(k.Spare);
  out.U8(k.Active);
  out.I32(k.Blend);
  out.F32Array(k.Position, 3);
  out.F32Array(k.SpareVector, 3);
  out.F32Array(k.Rotation, 3);
  out.F32Array(k.Scale, 3);
  out.F32Array(k.Color, 4);
  out.I32(k.Texture);
  out.I32(k.Model);
  out.U8(k.Billboard);
  out.I16(k.EmitInterval);
  out.I16(k.EmitCount);
  out.F32Array(&k.Channels[0][0][0], 4 * 6 * 4);
}

}  // namespace

bool KZE_WriteMemory(const EFFECT_DATA& d, std::vector<uint8_t>* bytes) {
  // What the reader would refuse is not written.
  if (d.Length < 0 || d.Length > KZ_Lib::EFFECT_LENGTH_MAX) {
    KZ.Log_Print("*** Error *** KZE 書き込み失敗 %s : 長さ %d が範囲外です (0 から %d)", d.Path, d.Length,
                 KZ_Lib::EFFECT_LENGTH_MAX);
    return false;
  }
  if (d.PartCount() > KZ_Lib::EFFECT_PART_MAX) {
    KZ.Log_Print("*** Error *** KZE 書き込み失敗 %s : パーツ数 %d が上限 %d を超えています", d.Path, d.PartCount(),
                 KZ_Lib::EFFECT_PART_MAX);
    return false;
  }
  BYTE_WRITER out;
  out.Bytes("KZE ", 4);
  out.I32(KZE_VERSION_CURRENT);
  out.I32(d.Length);
  FilesWrite(out, d.Textures);
  FilesWrite(out, d.Models);
  out.I32(static_cast<int32_t>(d.Parts.size()));
  for (const EFFECT_PART& part : d.Parts) {
    out.SjisText(part.Name);
    out.I32(part.Type);
    out.SjisText(part.Folder);
    out.SjisText(part.File);
    const int keys = part.KeyCountClamped();
    out.I32(keys);
    for (int k = 0; k < keys; ++k) KeyWrite(out, part.Keys[k]);
    out.F32Array(part.Offset, 3);
  }
  *bytes = out.Data();
  return true;
}

bool KZE_Save(EFFECT_DATA* d, const char* folder, const char* file) {
  if (!d) return false;
  Utf8_CopyBounded(d->Folder, sizeof d->Folder, folder);
  Utf8_CopyBounded(d->File, sizeof d->File, file);
  std::snprintf(d->Path, sizeof d->Path, "%s\\%s", folder ? folder : "", file ? file : "");
  std::vector<uint8_t> bytes;
  return KZE_WriteMemory(*d, &bytes) && ByteStream_SaveFile(d->Path, bytes.data(), bytes.size());
}
