// The KZC readers: one parser over the bounded byte reader, driven by a table of what each stored
// version holds. A file is read into a copy of the record, which replaces the record only when
// the whole file followed its layout.
#include <text_convert.h>

#include <cstdarg>
#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/byte_stream.h"
#include "core/kz.h"
#include "scene/kzc.h"

namespace {

using KZ_Lib::KZC_BOX_MAX;
using KZ_Lib::KZC_CYLINDER_MAX;
using KZ_Lib::KZC_NAME_MAX;
using KZ_Lib::KZC_SLOT_MAX;

struct RULES {
  int32_t Version;
  bool Bounds;       // bounds follow the version, cylinders follow the boxes
  bool Lists;        // models, placements, effects and points follow the slots
  bool ModelShape;   // model entries carry collision kind, parameters and size
  bool Tags;         // model entries and placements carry tag lists
  bool PointsFirst;  // points come before the effects, their names after the last point
};

constexpr RULES kRules[] = {
    {2002000, false, false, false, false, false}, {2002010, true, false, false, false, false},
    {2020000, true, true, false, false, true},    {2020100, true, true, true, false, false},
    {2021000, true, true, true, true, false},
};

const RULES* RulesOf(int32_t version) {
  for (const RULES& r : kRules)
    if (r.Version == version) return &r;
  return nullptr;
}

// The fewest bytes an entry of each list takes, to refuse counts the file cannot hold before
// anything is allocated for them.
constexpr uint64_t kBoxBytes = 24;
constexpr uint64_t kCylinderBytes = 20;
constexpr uint64_t kStringBytes = 4;
constexpr uint64_t kPlacementBytes = 4 + 1 + 36;
constexpr uint64_t kEffectBytes = 1 + 36 + 2 * kStringBytes;
constexpr uint64_t kPointBytes = 1 + 24 + kStringBytes + 4;  // the name, inline or after the points

class KZC_PARSER {
 public:
  KZC_PARSER(KZC_SCENE* s, const RULES& rules, const uint8_t* data, size_t size)
      : s_(s), rules_(rules), in_(data, size) {}

  bool Run();
  const char* Reason() const { return in_.Reason(); }

 private:
  bool Fail(const char* format, ...) __attribute__((format(printf, 2, 3)));
  bool Truncated() { return Fail("%s", BYTE_READER::kTruncated); }
  // A count read from the file must lie in 0..max, and its entries must fit in what is left.
  bool Count(int32_t value, int64_t max, uint64_t entryBytes, const char* what);
  bool String(char* out);
  bool Tags(std::vector<KZC_TAG>* tags);
  bool Models();
  bool Placements();
  bool Effects();
  bool Points();

  KZC_SCENE* s_;
  const RULES& rules_;
  BYTE_READER in_;
};

#define KZC_READ(expr)               \
  do {                               \
    if (!(expr)) return Truncated(); \
  } while (0)

bool KZC_PARSER::Fail(const char* format, ...) {
  va_list args;
  va_start(args, format);
  in_.RefuseV(format, args);
  va_end(args);
  return false;
}

bool KZC_PARSER::Count(int32_t value, int64_t max, uint64_t entryBytes, const char* what) {
  if (value < 0 || value > max) return Fail("%s %d が範囲外です (上限 %lld)", what, value, static_cast<long long>(max));
  if (!in_.Fits(static_cast<uint64_t>(value), entryBytes)) return Truncated();
  return true;
}

// A stored text into a zeroed field. Lengths of 0 or less store nothing; a text that would not
// fit its field with the terminator is refused.
bool KZC_PARSER::String(char* out) { return in_.SjisText(out, KZC_NAME_MAX, SJIS_TEXT_STORED_MAX, "文字列", true); }

bool KZC_PARSER::Tags(std::vector<KZC_TAG>* tags) {
  int32_t n;
  KZC_READ(in_.I32(&n));
  if (!Count(n, INT32_MAX, kStringBytes, "タグ数")) return false;
  tags->assign(static_cast<size_t>(n), KZC_TAG{});
  for (KZC_TAG& tag : *tags)
    if (!String(tag.Text)) return false;
  return true;
}

bool KZC_PARSER::Models() {
  int32_t n;
  KZC_READ(in_.I32(&n));
  const uint64_t least = 2 * kStringBytes + (rules_.ModelShape ? 28 : 0) + (rules_.Tags ? 4 : 0);
  if (!Count(n, INT32_MAX, least, "モデル数")) return false;
  s_->Models.assign(static_cast<size_t>(n), KZC_MODEL{});
  s_->ModelCount = n;
  for (KZC_MODEL& m : s_->Models) {
    if (!String(m.Folder) || !String(m.File)) return false;
    if (rules_.ModelShape) {
      KZC_READ(in_.I32(&m.CollisionKind));
      KZC_READ(in_.F32Array(m.CollisionParam, 3));
      KZC_READ(in_.F32Array(m.Size, 3));
    }
    if (rules_.Tags && !Tags(&m.Tags)) return false;
  }
  return true;
}

bool KZC_PARSER::Placements() {
  int32_t n;
  KZC_READ(in_.I32(&n));
  if (!Count(n, INT32_MAX, kPlacementBytes + (rules_.Tags ? 4 : 0), "配置数")) return false;
  s_->Placements.assign(static_cast<size_t>(n), KZC_OBJECT{});
  s_->PlacementCount = n;
  for (KZC_OBJECT& p : s_->Placements) {
    // Any index is kept as stored; one outside the model list places nothing (KZC_Load).
    KZC_READ(in_.I32(&p.ModelIndex));
    KZC_READ(in_.U8(&p.Shown));
    KZC_READ(in_.F32Array(p.Position, 3));
    KZC_READ(in_.F32Array(p.Rotation, 3));
    KZC_READ(in_.F32Array(p.Scale, 3));
    if (rules_.Tags && !Tags(&p.Tags)) return false;
  }
  return true;
}

bool KZC_PARSER::Effects() {
  int32_t n;
  KZC_READ(in_.I32(&n));
  if (!Count(n, INT32_MAX, kEffectBytes, "エフェクト数")) return false;
  s_->Effects.assign(static_cast<size_t>(n), KZC_EFFECT{});
  for (KZC_EFFECT& e : s_->Effects) {
    KZC_READ(in_.U8(&e.Enabled));
    KZC_READ(in_.F32Array(e.Position, 3));
    KZC_READ(in_.F32Array(e.Rotation, 3));
    KZC_READ(in_.F32Array(e.Scale, 3));
    if (!String(e.Folder) || !String(e.File)) return false;
  }
  return true;
}

bool KZC_PARSER::Points() {
  int32_t n;
  KZC_READ(in_.I32(&n));
  if (!Count(n, INT32_MAX, kPointBytes, "ポイント数")) return false;
  KZC_POINT zeroed;
  zeroed.Enabled = 0;
  for (float& h : zeroed.HalfSize) h = 0.0f;
  zeroed.Tags.clear();
  s_->Points.assign(static_cast<size_t>(n), zeroed);
  s_->PointCount = n;
  for (KZC_POINT& p : s_->Points) {
    KZC_READ(in_.U8(&p.Enabled));
    KZC_READ(in_.F32Array(p.Centre, 3));
    KZC_READ(in_.F32Array(p.HalfSize, 3));
    if (!rules_.PointsFirst && !String(p.Name)) return false;
    if (!Tags(&p.Tags)) return false;
  }
  // The older layout gives the names after the last point, in point order.
  if (rules_.PointsFirst)
    for (KZC_POINT& p : s_->Points)
      if (!String(p.Name)) return false;
  return true;
}

bool KZC_PARSER::Run() {
  uint8_t tag[3];
  KZC_READ(in_.Bytes(tag, 3));  // never compared
  KZC_READ(in_.I32(&s_->Version));
  if (rules_.Bounds) {
    KZC_READ(in_.F32Array(s_->BoundsMin, 3));
    KZC_READ(in_.F32Array(s_->BoundsMax, 3));
  }

  int32_t boxes;
  KZC_READ(in_.I32(&boxes));
  if (!Count(boxes, KZC_BOX_MAX, kBoxBytes, "箱の数")) return false;
  s_->BoxCount = boxes;
  for (int i = 0; i < boxes; ++i) {
    KZC_BOX& b = s_->Boxes[i];
    KZC_READ(in_.I32(&b.Kind));
    KZC_READ(in_.F32(&b.X));
    KZC_READ(in_.F32(&b.Y));
    KZC_READ(in_.F32(&b.Z));
    KZC_READ(in_.F32(&b.Angle));
    KZC_READ(in_.F32(&b.HalfSize));
  }
  if (rules_.Bounds) {
    int32_t cylinders;
    KZC_READ(in_.I32(&cylinders));
    if (!Count(cylinders, KZC_CYLINDER_MAX, kCylinderBytes, "円柱の数")) return false;
    s_->CylinderCount = cylinders;
    for (int i = 0; i < cylinders; ++i) {
      KZC_CYLINDER& c = s_->Cylinders[i];
      KZC_READ(in_.I32(&c.Kind));
      KZC_READ(in_.F32(&c.X));
      KZC_READ(in_.F32(&c.Y));
      KZC_READ(in_.F32(&c.Z));
      KZC_READ(in_.F32(&c.Radius));
    }
  }

  if (!String(s_->GroundFile)) return false;
  int32_t slots;
  KZC_READ(in_.I32(&slots));
  if (!Count(slots, KZC_SLOT_MAX, 4, "サブモデル数")) return false;
  for (int i = 0; i < slots; ++i) {
    KZC_READ(in_.I32(&s_->SubModelUsed[i]));
    if (s_->SubModelUsed[i] == 1 && !String(s_->SubModelFiles[i])) return false;
  }
  if (!rules_.Lists) return true;

  if (!Models() || !Placements()) return false;
  if (rules_.PointsFirst) return Points() && Effects();
  return Effects() && Points();
}

#undef KZC_READ

bool ReadFile(int32_t version, const char* path) {
  if (!Scene || !path) return false;
  std::vector<uint8_t> bytes;
  if (!ByteStream_LoadFile(path, &bytes)) return false;
  return KZC_ReadMemory(Scene, version, bytes.data(), bytes.size(), path);
}

}  // namespace

bool KZC_ReadMemory(KZC_SCENE* scene, int32_t version, const uint8_t* data, size_t size, const char* path) {
  const RULES* rules = RulesOf(version);
  if (!scene) return false;
  if (!rules) {
    KZ.Log_Print("*** Error *** KZC 読み込み失敗 %s : バージョン %d の読み込みには対応していません", path ? path : "",
                 version);
    return false;
  }
  // What the version does not store keeps the record's values.
  auto parsed = std::make_unique<KZC_SCENE>(*scene);
  KZC_PARSER parser(parsed.get(), *rules, data, size);
  if (!parser.Run()) {
    KZ.Log_Print("*** Error *** KZC 読み込み失敗 %s : %s", path ? path : "", parser.Reason());
    return false;
  }
  *scene = std::move(*parsed);
  return true;
}

bool KZC_Read2002000(const char* path) { return ReadFile(2002000, path); }
bool KZC_Read2002010(const char* path) { return ReadFile(2002010, path); }
bool KZC_Read2020000(const char* path) { return ReadFile(2020000, path); }
bool KZC_Read2020100(const char* path) { return ReadFile(2020100, path); }
bool KZC_Read2021000(const char* path) { return ReadFile(2021000, path); }
