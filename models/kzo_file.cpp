// The KZO format, version 2010000 (read and written). Little-endian, no padding; a string is an
// int32 length and that many Shift-JIS bytes. The tag is read and not compared. Part 0 is not
// stored; each motion entry carries its name, frame count and key frames only when in use, and
// every stored part carries, per motion, that motion's key count of keys (one for a motion not in
// use).
#include <text_convert.h>

#include <memory>
#include <string>

#include "core/byte_stream.h"
#include "core/engine_stubs.h"
#include "core/files.h"
#include "core/format_load.h"
#include "core/kz.h"
#include "models/kzo.h"

namespace {

// Nine float32 per key: position, rotation and scale, matching the 36 bytes of KZO_KEY.
constexpr uint64_t kKeyBytes = 9 * 4;

// Keys a part stores for a motion.
int StoredKeyCount(const KZO_MOTION& motion) {
  // The reader and the writer both use this, so the part entries on each side agree: one key for a
  // motion not in use, and in-use counts clamped to 0..16.
  if (motion.InUse != 1) return 1;
  return motion.KeyCount < 0 ? 0 : (motion.KeyCount > KZO_KEY_MAX ? KZO_KEY_MAX : motion.KeyCount);
}

// Fills the given record and flag array in file order and stops at the first failure, with the
// reason held in in_. Motions must be read before parts, because each part's key count per motion
// comes from them.
class KZO_PARSER {
 public:
  KZO_PARSER(KZO_OBJECT* o, int* flags, const uint8_t* data, size_t size) : o_(o), flags_(flags), in_(data, size) {}
  bool Run();
  const char* Reason() const { return in_.Reason(); }

 private:
  bool Truncated() { return in_.Refuse("%s", BYTE_READER::kTruncated); }
  // Both ends are allowed: 0..max.
  bool Count(int32_t value, int32_t max, const char* what) {
    if (value >= 0 && value <= max) return true;
    return in_.Refuse("%s %d が範囲外です (上限 %d)", what, value, max);
  }
  // A name failure carries its own reason, so callers return false rather than Truncated.
  bool Name(char* out, size_t outSize) { return in_.SjisText(out, outSize, SJIS_TEXT_STORED_MAX, "名前"); }
  bool Part(int part);

  KZO_OBJECT* o_;
  int* flags_;
  BYTE_READER in_;
};

#define KZO_READ(expr)               \
  do {                               \
    if (!(expr)) return Truncated(); \
  } while (0)

// Reads the pivot, name, parent and value, then, per motion, that motion's stored key count of
// keys. For example, an unused motion takes 36 bytes and one in use with 3 keys takes 108.
bool KZO_PARSER::Part(int j) {
  KZO_PART& part = o_->Parts[j];
  KZO_READ(in_.F32Array(o_->Pivot[j], 3));
  if (!Name(part.Name, sizeof part.Name)) return false;
  KZO_READ(in_.I32(&part.Parent));
  KZO_READ(in_.I32(&part.Value));
  for (int m = 0; m < o_->MotionCount; ++m) {
    const int keys = StoredKeyCount(o_->Motions[m]);
    // The whole key run must remain in the data before the list is grown.
    if (!in_.Fits(static_cast<uint64_t>(keys), kKeyBytes)) return Truncated();
    std::vector<KZO_KEY>& list = part.Keys[m];
    // The list is kept at full capacity so the interpolation may index any key up to the key
    // count; slots past the stored keys keep their earlier contents.
    if (list.size() < KZO_KEY_MAX) list.resize(KZO_KEY_MAX);
    for (int k = 0; k < keys; ++k) {
      KZO_READ(in_.F32Array(list[k].Position, 3));
      KZO_READ(in_.F32Array(list[k].Rotation, 3));
      KZO_READ(in_.F32Array(list[k].Scale, 3));
    }
  }
  return true;
}

bool KZO_PARSER::Run() {
  // The three tag bytes are skipped, and the version is stored without comparison; KZO_Load
  // compares it before calling.
  KZO_READ(in_.Skip(3));
  KZO_READ(in_.I32(&o_->Version));
  int32_t motions;
  KZO_READ(in_.I32(&motions));
  if (!Count(motions, KZO_MOTION_MAX, "モーション数")) return false;
  o_->MotionCount = motions;
  for (int m = 0; m < motions; ++m) {
    KZO_MOTION& motion = o_->Motions[m];
    KZO_READ(in_.I32(&motion.InUse));
    // An unused entry is its flag alone; a key count of 1 matches the one key each part stores for
    // it.
    if (motion.InUse != 1) {
      motion.KeyCount = 1;
      continue;
    }
    if (!Name(motion.Name, sizeof motion.Name)) return false;
    KZO_READ(in_.I32(&motion.FrameCount));
    KZO_READ(in_.I32(&motion.KeyCount));
    if (!Count(motion.KeyCount, KZO_KEY_MAX, "キー数")) return false;
    // Only KeyCount frames are read; the later frames keep their earlier values.
    KZO_READ(in_.I32Array(motion.KeyFrames, static_cast<size_t>(motion.KeyCount)));
  }
  int32_t parts;
  KZO_READ(in_.I32(&parts));
  if (!Count(parts, KZO_PART_MAX, "パーツ数")) return false;
  o_->PartCount = parts;
  // Part 0 is not stored, so a count of 3 means entries for parts 1 and 2. Each starts with its
  // flag, and its body follows only when the flag is 1.
  for (int j = 1; j < parts; ++j) {
    KZO_READ(in_.I32(&flags_[j]));
    if (flags_[j] == 1 && !Part(j)) return false;
  }
  return true;
}

#undef KZO_READ

bool SlotOk(int slot) { return slot >= 0 && slot < KZO_SLOT_MAX; }

}  // namespace

// Parses into a heap copy of the record and a local copy of the flags, then commits both only on
// success. Flag 0 is never written, so the slot's active mark stays with the caller.
bool KZO_ReadMemory(KZO_OBJECT* object, int partLoaded[KZO_PART_MAX], const uint8_t* data, size_t size,
                    const char* path) {
  if (!object || !partLoaded) return false;
  // Read into a copy, so a refused file leaves the record and the flags as they were.
  auto copy = std::make_unique<KZO_OBJECT>(*object);
  int flags[KZO_PART_MAX];
  for (int j = 0; j < KZO_PART_MAX; ++j) flags[j] = partLoaded[j];
  KZO_PARSER parser(copy.get(), flags, data, size);
  if (!parser.Run()) {
    KZ.Log_Print("*** Error *** KZO 読み込み失敗 %s : %s", path ? path : "", parser.Reason());
    return false;
  }
  *object = std::move(*copy);
  for (int j = 1; j < KZO_PART_MAX; ++j) partLoaded[j] = flags[j];
  return true;
}

// Reads the body alone: no reset, no version check and no part-model loading, and the slot must
// already have a record.
bool KZO_ReadBody(int slot, const char* path) {
  if (!SlotOk(slot) || !KZO_Table[slot]) return false;
  std::vector<uint8_t> bytes;
  if (!FormatLoad_Bytes(path, &bytes)) return false;
  return KZO_ReadMemory(KZO_Table[slot], KZ.KZO_PartLoaded[slot], bytes.data(), bytes.size(), path);
}

bool KZO_Load(int slot, const char* path) {
  if (!SlotOk(slot)) return false;
  // Every part is reset first, which also allocates the record and render block when they are
  // absent.
  for (int p = 0; p < KZO_PART_MAX; ++p) KZO_New(slot, p);
  if (!FormatLoad_NameGiven(path)) return false;
  std::vector<uint8_t> bytes;
  if (!FormatLoad_Bytes(path, &bytes)) return false;
  int32_t version = 0;
  // The version is the int32 after the three-byte tag.
  if (!FormatLoad_Version(bytes, 3, &version)) {
    KZ.Log_Print("*** Error *** KZO 読み込み失敗 %s : %s", path, BYTE_READER::kTruncated);
    return false;
  }
  // The reader knows only 2010000, so versions above and below it are both refused with their own
  // messages.
  if (version < KZO_VERSION) {
    FormatLoad_TooOld("KZO", path);
    return false;
  }
  if (version > KZO_VERSION) {
    FormatLoad_TooNew("KZO", path);
    return false;
  }
  KZO_OBJECT* o = KZO_Table[slot];
  if (!KZO_ReadMemory(o, KZ.KZO_PartLoaded[slot], bytes.data(), bytes.size(), path)) return false;
  // Part model names are read from the current folder; one that leads out of it loads nothing.
  for (int j = 1; j < o->PartCount; ++j) {
    if (KZ.KZO_PartLoaded[slot][j] != 1) continue;
    // A name that passes loads the model; one that fails gets model id -1.
    if (Path_DataNameHere(o->Parts[j].Name, "KZO_Load"))
      KZO_PartLoad(slot, j, o->Parts[j].Name);
    else
      KZ.KZO_PartModel[slot][j] = -1;
  }
  Utf8_CopyBounded(o->Parts[0].Name, sizeof o->Parts[0].Name, path);
  // Index 0 of the name list is skipped.
  for (int i = 1; i < o->NameCount && i < KZO_MOTION_MAX; ++i) Motion_NameAdd(nullptr, i, o->NameList[i]);
  // The slot is marked active last, so KZO_Update ignores it while parts are still loading.
  KZ.KZO_PartLoaded[slot][0] = 1;
  return true;
}

// Stamps the record with the current version and clamps the counts, so that the layout written
// matches what KZO_PARSER reads.
bool KZO_WriteMemory(KZO_OBJECT* o, const int partLoaded[KZO_PART_MAX], std::vector<uint8_t>* bytes) {
  if (!o || !partLoaded || !bytes) return false;
  o->Version = KZO_VERSION;
  const int motions = o->MotionCount < 0 ? 0 : (o->MotionCount > KZO_MOTION_MAX ? KZO_MOTION_MAX : o->MotionCount);
  const int parts = o->PartCount < 0 ? 0 : (o->PartCount > KZO_PART_MAX ? KZO_PART_MAX : o->PartCount);
  BYTE_WRITER out;
  out.Bytes("KZO", 3);
  out.I32(o->Version);
  out.I32(motions);
  for (int m = 0; m < motions; ++m) {
    const KZO_MOTION& motion = o->Motions[m];
    out.I32(motion.InUse);
    // An unused motion writes its flag alone, as the reader expects.
    if (motion.InUse != 1) continue;
    out.SjisText(motion.Name);
    out.I32(motion.FrameCount);
    const int keys = StoredKeyCount(motion);
    out.I32(keys);
    out.I32Array(motion.KeyFrames, static_cast<size_t>(keys));
  }
  out.I32(parts);
  // A part whose key list is shorter than the stored count is padded with this rest key (scale 1).
  const KZO_KEY rest{};
  // The part count written includes the root, but part 0's entry is never written.
  for (int j = 1; j < parts; ++j) {
    out.I32(partLoaded[j]);
    if (partLoaded[j] != 1) continue;
    const KZO_PART& part = o->Parts[j];
    out.F32Array(o->Pivot[j], 3);
    out.SjisText(part.Name);
    out.I32(part.Parent);
    out.I32(part.Value);
    for (int m = 0; m < motions; ++m) {
      const int keys = StoredKeyCount(o->Motions[m]);
      for (int k = 0; k < keys; ++k) {
        const KZO_KEY& key = static_cast<size_t>(k) < part.Keys[m].size() ? part.Keys[m][k] : rest;
        out.F32Array(key.Position, 3);
        out.F32Array(key.Rotation, 3);
        out.F32Array(key.Scale, 3);
      }
    }
  }
  *bytes = out.Data();
  return true;
}

// Fails on a bad slot, a missing record or a null path before anything is written.
bool KZO_Save(int slot, const char* path) {
  if (!SlotOk(slot) || !KZO_Table[slot] || !path) return false;
  std::vector<uint8_t> bytes;
  if (!KZO_WriteMemory(KZO_Table[slot], KZ.KZO_PartLoaded[slot], &bytes)) return false;
  return ByteStream_SaveFile(path, bytes.data(), bytes.size());
}
