// The KZP model format. Six stored versions are read (2004002, 2005000, 2006000, 2008000,
// 2009000, 2020000); 2020000 is written. Little-endian, no padding; a string is an int32 length
// and that many Shift-JIS bytes.
#include "models/kzp.h"

#include <text_convert.h>

#include <algorithm>
#include <bit>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "core/byte_stream.h"
#include "core/files.h"
#include "core/format_load.h"
#include "core/kz.h"
#include "core/log.h"
#include "models/import_common.h"
#include "models/kzp_faces.h"
#include "models/material_boxes.h"
#include "models/model3_access.h"
#include "models/model3_services.h"
#include "models/model3_state.h"
#include "models/model_mesh.h"

static_assert(sizeof(FLOAT2) == 8 && sizeof(FLOAT3) == 12 && sizeof(FLOAT4) == 16,
              "vertex lists are read and written as plain float blocks");

namespace {

using KZ_Lib::MODEL3_BONE_MAX;
using KZ_Lib::MODEL3_CORNER_MAX;
using KZ_Lib::MODEL3_KEY_MAX;
using KZ_Lib::MODEL3_MATERIAL_MAX;
using KZ_Lib::MODEL3_MOTION_MAX;
using KZ_Lib::MODEL3_TEXTURE_MAX;
using KZ_Lib::MODEL3_TRACK_KEY_MAX;

// What the material block of a version holds.
enum MATERIAL_LAYOUT {
  MATERIAL_BASIC,  // name through the specular colour
  MATERIAL_2008,   // ... through the reflectivity
  MATERIAL_2009,   // ... then the per-material arrays
  MATERIAL_2020,   // everything in line
};

// What the motion block holds.
enum MOTION_LAYOUT { MOTIONS_NONE, MOTIONS_NAMES, MOTIONS_TRACKS, MOTIONS_FULL };

// What follows the bones.
enum APPEND_LAYOUT { APPEND_NONE, APPEND_2008, APPEND_2009 };

struct RULES {
  int32_t Version;
  bool WideCounts;     // the four vertex-list counts as int32 (else uint16)
  bool NewSkin;        // skin weights as uint8, uint8, float32, uint8
  bool WideFaceCount;  // face count as int32 (else uint16)
  bool NewFace;        // corners of four int32 (else an unused int32 and four uint16)
  bool TextureExtra;   // texture extra and scale are stored
  bool ExtraDrawRule;  // texture extra above 0 selects draw mode 8
  MATERIAL_LAYOUT Material;
  bool UvKindFromFile;  // every material's uv mapping kind becomes 10
  bool Subdivision;
  MOTION_LAYOUT Motions;
  bool FullBones;  // else per bone only a key count
  APPEND_LAYOUT Append;
};

constexpr RULES kRules[] = {
    {2004002, false, false, false, false, false, false, MATERIAL_BASIC, false, false, MOTIONS_NONE, false, APPEND_NONE},
    {2005000, false, false, false, false, false, false, MATERIAL_BASIC, false, false, MOTIONS_NAMES, true, APPEND_NONE},
    {2006000, true, false, false, true, true, true, MATERIAL_BASIC, true, true, MOTIONS_TRACKS, true, APPEND_NONE},
    {2008000, true, true, false, true, true, true, MATERIAL_2008, false, true, MOTIONS_TRACKS, true, APPEND_2008},
    {2009000, true, true, true, true, true, false, MATERIAL_2009, false, true, MOTIONS_TRACKS, true, APPEND_2009},
    {2020000, true, true, true, true, true, false, MATERIAL_2020, false, true, MOTIONS_FULL, true, APPEND_NONE},
};

const RULES* RulesOf(int32_t version) {
  for (const RULES& r : kRules)
    if (r.Version == version) return &r;
  return nullptr;
}

constexpr uint64_t kSkinBytesNew = 7;   // uint8, uint8, float32, uint8
constexpr uint64_t kSkinBytesOld = 12;  // int16, int16, float32, int32
constexpr uint64_t kMaterialVertexBytes = 12 + 12 + 16 + 8 + kSkinBytesNew;
constexpr uint64_t kMotionKeyBytes = 44;
constexpr uint64_t kTrackKeyBytes = 24;

// A list's entries decoded straight from their records in the file's bytes, for a vector to be
// built from at its size (nothing written twice): a random-access iterator over count records
// of Stride bytes. The records are little-endian, as the numbers are in memory on this machine.
template <class T, size_t Stride, T (*Decode)(const uint8_t*)>
class RECORD_ITER {
 public:
  using iterator_category = std::random_access_iterator_tag;
  using value_type = T;
  using difference_type = ptrdiff_t;
  using pointer = const T*;
  using reference = T;

  explicit RECORD_ITER(const uint8_t* p) : p_(p) {}
  T operator*() const { return Decode(p_); }
  RECORD_ITER& operator++() {
    p_ += Stride;
    return *this;
  }
  RECORD_ITER operator++(int) {
    RECORD_ITER old = *this;
    p_ += Stride;
    return old;
  }
  RECORD_ITER& operator--() {
    p_ -= Stride;
    return *this;
  }
  RECORD_ITER operator--(int) {
    RECORD_ITER old = *this;
    p_ -= Stride;
    return old;
  }
  RECORD_ITER& operator+=(difference_type n) {
    p_ += n * static_cast<difference_type>(Stride);
    return *this;
  }
  RECORD_ITER& operator-=(difference_type n) { return *this += -n; }
  RECORD_ITER operator+(difference_type n) const { return RECORD_ITER(*this) += n; }
  RECORD_ITER operator-(difference_type n) const { return RECORD_ITER(*this) -= n; }
  T operator[](difference_type n) const { return *(*this + n); }
  difference_type operator-(const RECORD_ITER& o) const { return (p_ - o.p_) / static_cast<difference_type>(Stride); }
  bool operator==(const RECORD_ITER& o) const { return p_ == o.p_; }
  bool operator!=(const RECORD_ITER& o) const { return p_ != o.p_; }
  bool operator<(const RECORD_ITER& o) const { return p_ < o.p_; }

 private:
  const uint8_t* p_;
};

template <class T>
T FloatsDecode(const uint8_t* p) {
  T v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// A skin weight of the new layout: uint8 bone a, uint8 bone b, float32 weight, uint8 auto flag.
SKIN_WEIGHT SkinDecode(const uint8_t* p) {
  SKIN_WEIGHT w;
  w.BoneA = p[0];
  w.BoneB = p[1];
  std::memcpy(&w.Weight, p + 2, sizeof w.Weight);
  w.AutoAssign = p[6];
  return w;
}

// Per corner slot (position, normal, colour, uv) the first index out of range, the lists' counts
// given (none negative): every position index names an entry of the position list, and an empty
// normal, colour or uv list is named by index 0 only (the material colour or no uv is used then).
void CornerLimitsOf(const int32_t (&counts)[4], uint32_t (&limits)[4]) {
  for (int k = 0; k < 4; ++k)
    limits[k] = (k == KZ_Lib::CORNER_POSITION || counts[k] > 0) ? static_cast<uint32_t>(counts[k]) : 1u;
}

class KZP_PARSER {
 public:
  // bounds, when given, gets the materials' bounds found while the model's faces are read.
  KZP_PARSER(MODEL3_DATA* m, const RULES& rules, const uint8_t* data, size_t size, KZP_FACE_BOUNDS* bounds)
      : m_(m), rules_(rules), data_(data), in_(data, size), bounds_(bounds) {}

  bool Run();
  const char* Reason() const { return in_.Reason(); }

 private:
  bool Fail(const char* format, ...) __attribute__((format(printf, 2, 3)));
  bool Truncated() { return Fail("%s", BYTE_READER::kTruncated); }
  // A count read from the file must lie in 0..max.
  bool Count(int64_t value, int64_t max, const char* what) {
    if (value < 0 || value > max)
      return Fail("%s %lld が範囲外です (上限 %lld)", what, static_cast<long long>(value), static_cast<long long>(max));
    return true;
  }
  bool Name(char* out, size_t outSize) { return in_.SjisText(out, outSize, KZ_Lib::MODEL3_NAME_STORED_MAX, "名前"); }
  bool Face(MODEL3_FACE* face, bool wide);
  bool Skin(SKIN_WEIGHT* w, bool wide);
  // count faces into list, each written once: faces up to the list's size in place, the others
  // appended; on a failure the list is still count long. limits: per corner slot the first index
  // out of range (faces of the model: position, normal, colour, uv; per-material faces: the
  // position only, the others 0xFFFFFFFF).
  // bounds, when given, grows each material's box by the positions its faces name, face after
  // face, as far as the faces are copied straight from the data.
  bool Faces(std::vector<MODEL3_FACE>* list, size_t count, bool stored, const uint32_t (&limits)[4],
             KZP_FACE_CHECK* check, int32_t* read = nullptr, KZP_FACE_BOUNDS* bounds = nullptr);
  // count skin weights, or count entries of a float-block list, into list; exact: the list is
  // made count long, else it grows to count when shorter.
  bool Skins(std::vector<SKIN_WEIGHT>* list, size_t count, bool stored, bool exact);
  template <class T>
  bool List(std::vector<T>* list, size_t count, bool exact);
  bool Material(MODEL3_MATERIAL* mat);
  bool Motions();
  bool Bones();
  bool Appended();
  bool Validate();
  bool TextureNoOk(int32_t n) const { return n >= 0 && n < std::max<int32_t>(m_->TextureCount, 1); }

  MODEL3_DATA* m_;
  const RULES& rules_;
  const uint8_t* data_;  // what in_ reads, for the lists read straight from it
  BYTE_READER in_;
  KZP_FACE_BOUNDS* bounds_;
  KZP_FACE_CHECK faceCheck_;                        // the model's faces
  std::vector<KZP_FACE_CHECK> materialFaceChecks_;  // each material's faces
};

#define KZP_READ(expr)               \
  do {                               \
    if (!(expr)) return Truncated(); \
  } while (0)

bool KZP_PARSER::Fail(const char* format, ...) {
  va_list args;
  va_start(args, format);
  in_.RefuseV(format, args);
  va_end(args);
  return false;
}

bool KZP_PARSER::Face(MODEL3_FACE* face, bool stored) {
  uint8_t corners;
  if (rules_.NewFace || stored) {
    // Every field is written, so the face is not cleared first; a face that fails ends as a
    // cleared face would.
    static_assert(sizeof face->Corner == 16 * sizeof(int32_t), "corners are one block");
    if (!in_.U8(&corners) || corners > MODEL3_CORNER_MAX ||
        !in_.I32Array(&face->Corner[0][0], static_cast<size_t>(corners) * 4)) {
      *face = MODEL3_FACE{};
      return in_.Ok() ? Count(corners, MODEL3_CORNER_MAX, "面の角数") : Truncated();
    }
    std::memset(reinterpret_cast<uint8_t*>(face->Corner) + sizeof face->Corner[0] * corners, 0,
                sizeof face->Corner - sizeof face->Corner[0] * corners);
    face->CornerCount = corners;
    std::memset(face->Normal, 0, sizeof face->Normal);
    if (in_.I32(&face->Material)) return true;
    face->Material = 0;
    return Truncated();
  }
  *face = MODEL3_FACE{};
  {
    KZP_READ(in_.Skip(4));
    KZP_READ(in_.U8(&corners));
    if (!Count(corners, MODEL3_CORNER_MAX, "面の角数")) return false;
    for (int c = 0; c < corners; ++c)
      for (int k = 0; k < 4; ++k) {
        uint16_t v;
        KZP_READ(in_.U16(&v));
        face->Corner[c][k] = v;
      }
  }
  face->CornerCount = corners;
  KZP_READ(in_.I32(&face->Material));
  return true;
}

// On a little-endian machine the faces of the new layout are copied straight out of the data
// (KZP_FacesCopy), face after face, as long as each is whole and its corner count in range; the
// rest (all of them elsewhere), from the first face that is not, go through Face, which gives its
// reason. Each face's indices and material are looked at, and the boxes grown, while the faces
// are at hand, so nothing walks them again.
bool KZP_PARSER::Faces(std::vector<MODEL3_FACE>* list, size_t count, bool stored, const uint32_t (&limits)[4],
                       KZP_FACE_CHECK* check, int32_t* read, KZP_FACE_BOUNDS* bounds) {
  if (list->size() < count) list->reserve(count);
  size_t f = 0;
  *check = KZP_FACE_CHECK{};
  if (bounds) {
    bounds->Whole = false;
    std::fill(std::begin(bounds->Min), std::end(bounds->Min),
              FLOAT3{MATERIAL_BOX_EMPTY_MIN, MATERIAL_BOX_EMPTY_MIN, MATERIAL_BOX_EMPTY_MIN});
    std::fill(std::begin(bounds->Max), std::end(bounds->Max),
              FLOAT3{MATERIAL_BOX_EMPTY_MAX, MATERIAL_BOX_EMPTY_MAX, MATERIAL_BOX_EMPTY_MAX});
  }
  if (std::endian::native == std::endian::little && (rules_.NewFace || stored) && in_.Ok()) {
    size_t used = 0;
    f = KZP_FacesCopy(data_ + in_.Offset(), in_.Remaining(), count, limits, stored ? 3 : 0, list, check, &used,
                      m_->Positions.data(), KZ_Lib::Clamped(m_->PositionCount, m_->Positions.size()), bounds);
    in_.Skip(used);
    if (bounds) bounds->Whole = check->Whole;
  }
  if (read) *read = static_cast<int32_t>(f);
  bool ok = true;
  for (; f < count; ++f) {
    MODEL3_FACE& face = f < list->size() ? (*list)[f] : list->emplace_back();
    if (!Face(&face, stored)) {
      ok = false;
      break;
    }
    if (read) *read = static_cast<int32_t>(f + 1);
  }
  if (list->size() < count) list->resize(count);
  return ok;
}

// As Faces: skin weights of the new layout straight from the data where they are whole.
bool KZP_PARSER::Skins(std::vector<SKIN_WEIGHT>* list, size_t count, bool stored, bool exact) {
  const bool newLayout = rules_.NewSkin || stored;
  if (std::endian::native == std::endian::little && newLayout && in_.Fits(count, kSkinBytesNew)) {
    using ITER = RECORD_ITER<SKIN_WEIGHT, kSkinBytesNew, SkinDecode>;
    const uint8_t* p = data_ + in_.Offset();
    const ITER first(p), last(p + count * kSkinBytesNew);
    if (exact || list->size() < count)
      list->assign(first, last);
    else
      std::copy(first, last, list->begin());
    return in_.Skip(count * kSkinBytesNew);
  }
  if (exact)
    list->assign(count, SKIN_WEIGHT{});
  else if (list->size() < count)
    list->resize(count);
  SKIN_WEIGHT* weights = list->data();
  size_t i = 0;
  if (std::endian::native == std::endian::little && newLayout && in_.Ok()) {
    const size_t whole = std::min<size_t>(count, in_.Remaining() / kSkinBytesNew);
    const uint8_t* p = data_ + in_.Offset();
    for (; i < whole; ++i, p += kSkinBytesNew) weights[i] = SkinDecode(p);
    in_.Skip(whole * kSkinBytesNew);
  }
  for (; i < count; ++i)
    if (!Skin(&weights[i], stored)) return false;
  return true;
}

// As Skins: a list of float blocks copied straight from the data when it is all there.
template <class T>
bool KZP_PARSER::List(std::vector<T>* list, size_t count, bool exact) {
  static_assert(sizeof(T) % sizeof(float) == 0, "a list of float blocks");
  if (std::endian::native == std::endian::little && in_.Fits(count, sizeof(T))) {
    using ITER = RECORD_ITER<T, sizeof(T), FloatsDecode<T>>;
    const uint8_t* p = data_ + in_.Offset();
    if (exact || list->size() < count)
      list->assign(ITER(p), ITER(p + count * sizeof(T)));
    else if (count > 0)
      std::memcpy(list->data(), p, count * sizeof(T));
    return in_.Skip(count * sizeof(T));
  }
  if (exact)
    list->assign(count, T{});
  else if (list->size() < count)
    list->resize(count);
  return in_.F32Array(reinterpret_cast<float*>(list->data()), count * (sizeof(T) / sizeof(float)));
}

bool KZP_PARSER::Skin(SKIN_WEIGHT* w, bool stored) {
  if (rules_.NewSkin || stored) {
    KZP_READ(in_.U8(&w->BoneA));
    KZP_READ(in_.U8(&w->BoneB));
    KZP_READ(in_.F32(&w->Weight));
    KZP_READ(in_.U8(&w->AutoAssign));
  } else {
    int16_t a, b;
    int32_t autoAssign;
    KZP_READ(in_.I16(&a));
    KZP_READ(in_.I16(&b));
    KZP_READ(in_.F32(&w->Weight));
    KZP_READ(in_.I32(&autoAssign));
    w->BoneA = static_cast<uint8_t>(a & 0xFF);
    w->BoneB = static_cast<uint8_t>(b & 0xFF);
    w->AutoAssign = autoAssign != 0 ? 1 : 0;
  }
  return true;
}

bool KZP_PARSER::Material(MODEL3_MATERIAL* mat) {
  if (!Name(mat->Name, sizeof mat->Name)) return false;
  KZP_READ(in_.I32(&mat->TextureNo));
  KZP_READ(in_.F32Array(mat->Color, 4));
  KZP_READ(in_.I32(&mat->Shading));
  KZP_READ(in_.U8(&mat->UvMapKind));
  KZP_READ(in_.F32Array(mat->UvMapParam, 4));
  KZP_READ(in_.I32(&mat->DoubleSided));
  KZP_READ(in_.I32(&mat->KzpValue1));
  KZP_READ(in_.I32(&mat->Mirror));
  KZP_READ(in_.I32(&mat->Specular));
  for (int32_t& c : mat->SpecularColor) KZP_READ(in_.I32(&c));
  if (rules_.UvKindFromFile) mat->UvMapKind = 10;
  if (rules_.Material == MATERIAL_BASIC) return true;

  KZP_READ(in_.U8(&mat->TextureOn));
  KZP_READ(in_.I16(&mat->BlendMode));
  KZP_READ(in_.U8(&mat->ShadowCaster));
  KZP_READ(in_.I16(&mat->ShadowCasterExtra));
  KZP_READ(in_.U8(&mat->Glow));
  KZP_READ(in_.F32(&mat->KzpValue2));
  KZP_READ(in_.U8(&mat->KzpFlag1));
  KZP_READ(in_.F32(&mat->KzpValue3));
  KZP_READ(in_.U8(&mat->BumpFlag));
  KZP_READ(in_.I16(&mat->BumpTexture));
  KZP_READ(in_.U8(&mat->DisplaceFlag));
  KZP_READ(in_.I16(&mat->DisplaceTexture));
  KZP_READ(in_.F32(&mat->DisplaceScale));
  KZP_READ(in_.U8(&mat->ReflectFlag));
  KZP_READ(in_.I16(&mat->ReflectValue));
  KZP_READ(in_.U8(&mat->KzpFlag2));
  KZP_READ(in_.F32(&mat->Reflectivity));
  if (rules_.Material == MATERIAL_2020) {
    KZP_READ(in_.U8(&mat->AlphaTest));
    KZP_READ(in_.I16(&mat->AlphaRef));
    KZP_READ(in_.U8(&mat->ZWrite));
  }
  if (rules_.Material == MATERIAL_2008) return true;

  int32_t v;
  KZP_READ(in_.I32(&v));
  if (!Count(v, 12ll * std::max(PolygonMax, 0), "マテリアル頂点数")) return false;
  if (!in_.Fits(static_cast<uint64_t>(v), kMaterialVertexBytes)) return Truncated();
  const size_t nv = static_cast<size_t>(v);
  mat->VertexCount = v;
  // The whole block was found there above: each list is made from its bytes at once.
  KZP_READ(List(&mat->Positions, nv, true));
  KZP_READ(List(&mat->Normals, nv, true));
  KZP_READ(List(&mat->Colors, nv, true));
  KZP_READ(List(&mat->Uvs, nv, true));
  if (!Skins(&mat->SkinWeights, nv, true, true)) return false;
  int32_t g;
  KZP_READ(in_.I32(&g));
  if (!Count(g, 2ll * std::max(PolygonMax, 0), "マテリアル面数")) return false;
  if (!in_.Fits(static_cast<uint64_t>(g), 5)) return Truncated();
  mat->Faces.clear();
  mat->FaceCount = g;
  const uint32_t limits[4] = {static_cast<uint32_t>(v), 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
  materialFaceChecks_.emplace_back();
  if (!Faces(&mat->Faces, static_cast<size_t>(g), true, limits, &materialFaceChecks_.back())) return false;
  if (rules_.Material == MATERIAL_2020) {
    KZP_READ(in_.U8(&mat->UvScroll));
    if (mat->UvScroll == 1) KZP_READ(in_.F32Array(mat->ScrollSpeed, 2));
  }
  mat->WorkPositions.assign(nv, FLOAT3{});
  mat->WorkNormals.assign(nv, FLOAT3{});
  return true;
}

bool KZP_PARSER::Motions() {
  if (rules_.Motions == MOTIONS_NONE) return true;
  int32_t k;
  KZP_READ(in_.I32(&k));
  if (!Count(k, MODEL3_MOTION_MAX, "モーション数")) return false;
  const int materials = m_->MaterialCount;
  uint64_t least = 12;  // marker, name length, frame count
  if (rules_.Motions >= MOTIONS_TRACKS) least += 4ull * materials;
  if (rules_.Motions == MOTIONS_FULL) least += 3;
  if (!in_.Fits(static_cast<uint64_t>(k), least)) return Truncated();
  Model3_MotionResize(m_, k);
  for (int i = 0; i < k; ++i) {
    MODEL3_MOTION& mo = m_->Motions[i];
    int32_t marker;
    KZP_READ(in_.I32(&marker));
    if (rules_.Motions >= MOTIONS_TRACKS) {
      for (int t = 0; t < materials; ++t) {
        MATERIAL_TRACK& track = mo.Tracks[t];
        int32_t keys;
        KZP_READ(in_.I32(&keys));
        if (!Count(keys, MODEL3_TRACK_KEY_MAX, "マテリアルキー数")) return false;
        if (!in_.Fits(static_cast<uint64_t>(keys), kTrackKeyBytes)) return Truncated();
        track.KeyCount = keys;
        for (int j = 0; j < keys; ++j) {
          MATERIAL_KEY& key = track.Keys[j];
          KZP_READ(in_.I32(&key.Frame));
          KZP_READ(in_.I16(&key.Value));
          KZP_READ(in_.I16(&key.TextureNo));
          KZP_READ(in_.F32Array(key.Values, 4));
        }
      }
    }
    if (!Name(mo.Name, sizeof mo.Name)) return false;
    KZP_READ(in_.I32(&mo.FrameCount));
    if (rules_.Motions == MOTIONS_FULL) {
      KZP_READ(in_.U8(&mo.Loop));
      KZP_READ(in_.I16(&mo.Next));
    }
  }
  return true;
}

bool KZP_PARSER::Bones() {
  int32_t b;
  KZP_READ(in_.I32(&b));
  if (!Count(b, MODEL3_BONE_MAX, "ボーン数")) return false;
  m_->BoneCount = b;
  for (int i = 0; i < b; ++i) {
    MODEL3_BONE& bone = m_->Bones[i];
    if (!rules_.FullBones) {
      // Only a key count: the keys of motion 0 are defaults.
      int32_t keys;
      KZP_READ(in_.I32(&keys));
      if (!Count(keys, MODEL3_KEY_MAX, "キー数")) return false;
      Model3_BoneTrackResize(&bone, 1);
      Model3_KeyListResize(&bone.KeyLists[0], keys);
      continue;
    }
    if (!Name(bone.Name, sizeof bone.Name)) return false;
    KZP_READ(in_.I32(&bone.Parent));
    KZP_READ(in_.F32Array(bone.Pivot, 3));
    KZP_READ(in_.F32Array(bone.Rotation, 4));
    KZP_READ(in_.F32Array(bone.Scale, 3));
    const int motions = m_->MotionCount;
    Model3_BoneTrackResize(&bone, motions);
    for (int mi = 0; mi < motions; ++mi) {
      int32_t keys;
      KZP_READ(in_.I32(&keys));
      if (!Count(keys, MODEL3_KEY_MAX, "キー数")) return false;
      if (!in_.Fits(static_cast<uint64_t>(keys), kMotionKeyBytes)) return Truncated();
      KEY_LIST& list = bone.KeyLists[mi];
      Model3_KeyListResize(&list, keys);
      for (int j = 0; j < keys; ++j) {
        MOTION_KEY& key = list.Keys[j];
        KZP_READ(in_.I32(&key.Frame));
        KZP_READ(in_.F32Array(key.Position, 3));
        KZP_READ(in_.F32Array(key.Rotation, 4));
        KZP_READ(in_.F32Array(key.Scale, 3));
      }
    }
  }
  return true;
}

bool KZP_PARSER::Appended() {
  if (rules_.Append == APPEND_NONE) return true;
  for (int i = 0; i < m_->MaterialCount; ++i) {
    KZP_READ(in_.U8(&m_->Materials[i].AlphaTest));
    KZP_READ(in_.I16(&m_->Materials[i].AlphaRef));
  }
  for (int i = 0; i < m_->MotionCount; ++i) {
    KZP_READ(in_.U8(&m_->Motions[i].Loop));
    KZP_READ(in_.I16(&m_->Motions[i].Next));
  }
  if (rules_.Append == APPEND_2008) return true;
  for (int i = 0; i < m_->MaterialCount; ++i) {
    MODEL3_MATERIAL& mat = m_->Materials[i];
    KZP_READ(in_.U8(&mat.UvScroll));
    if (mat.UvScroll == 1) KZP_READ(in_.F32Array(mat.ScrollSpeed, 2));
  }
  for (int i = 0; i < m_->MaterialCount; ++i) KZP_READ(in_.U8(&m_->Materials[i].ZWrite));
  return true;
}

// Every index must name an entry of its list. An empty normal, colour or uv list is only named
// by index 0 (the material colour or no uv is used then).
bool KZP_PARSER::Validate() {
  static const char* const kCornerNames[4] = {"頂点", "法線", "色", "UV"};
  const int32_t counts[4] = {m_->PositionCount, m_->NormalCount, m_->ColorCount, m_->UvCount};
  // The same rule as one unsigned comparison per index (the counts are not negative): a face
  // that breaks it is looked at again below for the message.
  uint32_t limits[4];
  CornerLimitsOf(counts, limits);
  const uint32_t materials = static_cast<uint32_t>(std::max(m_->MaterialCount, 0));
  // Faces already found inside every limit as they were read need no second look.
  const bool facesOk = faceCheck_.Whole && !faceCheck_.Bad && faceCheck_.MaterialMax < materials;
  for (int f = 0; f < (facesOk ? 0 : m_->FaceCount); ++f) {
    const MODEL3_FACE& face = m_->Faces[f];
    bool bad = static_cast<uint32_t>(face.Material) >= materials;
    for (int c = 0; c < face.CornerCount; ++c)
      for (int k = 0; k < 4; ++k) bad |= static_cast<uint32_t>(face.Corner[c][k]) >= limits[k];
    if (!bad) continue;
    for (int c = 0; c < face.CornerCount; ++c)
      for (int k = 0; k < 4; ++k) {
        const int32_t i = face.Corner[c][k];
        const bool ok = (k == KZ_Lib::CORNER_POSITION || counts[k] > 0) ? (i >= 0 && i < counts[k]) : i == 0;
        if (!ok) return Fail("面 %d の%s番号 %d が範囲外です", f, kCornerNames[k], i);
      }
    if (face.Material < 0 || face.Material >= m_->MaterialCount)
      return Fail("面 %d のマテリアル番号 %d が範囲外です", f, face.Material);
  }
  for (int i = 0; i < m_->MaterialCount; ++i) {
    const MODEL3_MATERIAL& mat = m_->Materials[i];
    for (int32_t t : {mat.TextureNo, static_cast<int32_t>(mat.BumpTexture), static_cast<int32_t>(mat.DisplaceTexture)})
      if (!TextureNoOk(t)) return Fail("マテリアル %d のテクスチャ番号 %d が範囲外です", i, t);
    if (rules_.Material < MATERIAL_2009) continue;
    const bool materialFacesOk = static_cast<size_t>(i) < materialFaceChecks_.size() && materialFaceChecks_[i].Whole &&
                                 !materialFaceChecks_[i].Bad;
    for (int g = 0; g < (materialFacesOk ? 0 : mat.FaceCount); ++g) {
      const MODEL3_FACE& face = mat.Faces[g];
      // The renderer reads corners 0 to 2 of every per-material triangle.
      const int corners = std::max<int>(face.CornerCount, 3);
      for (int c = 0; c < corners; ++c) {
        const int32_t v = face.Corner[c][KZ_Lib::CORNER_POSITION];
        if (v < 0 || v >= mat.VertexCount) return Fail("マテリアル %d の面 %d の頂点番号 %d が範囲外です", i, g, v);
      }
    }
  }
  if (rules_.Motions >= MOTIONS_TRACKS)
    for (int mi = 0; mi < m_->MotionCount; ++mi)
      for (int t = 0; t < m_->MaterialCount; ++t) {
        const MATERIAL_TRACK& track = m_->Motions[mi].Tracks[t];
        for (int j = 0; j < track.KeyCount; ++j)
          if (!TextureNoOk(track.Keys[j].TextureNo))
            return Fail("モーション %d のマテリアルキーのテクスチャ番号 %d が範囲外です", mi, track.Keys[j].TextureNo);
      }
  // A parent of -1 means none; the pose and bind steps treat it so.
  if (rules_.FullBones)
    for (int i = 0; i < m_->BoneCount; ++i)
      if (m_->Bones[i].Parent < -1 || m_->Bones[i].Parent >= m_->BoneCount)
        return Fail("ボーン %d の親 %d が範囲外です", i, m_->Bones[i].Parent);
  return true;
}

bool KZP_PARSER::Run() {
  uint8_t tag[3];
  KZP_READ(in_.Bytes(tag, 3));  // never compared: a KZP file is known by its extension
  KZP_READ(in_.I32(&m_->Version));

  int32_t counts[4];
  static const char* const kCountNames[4] = {"頂点数", "法線数", "色数", "UV数"};
  for (int i = 0; i < 4; ++i) {
    if (rules_.WideCounts) {
      KZP_READ(in_.I32(&counts[i]));
    } else {
      uint16_t v;
      KZP_READ(in_.U16(&v));
      counts[i] = v;
    }
    if (!Count(counts[i], std::max(VertexMax, 0), kCountNames[i])) return false;
  }
  const uint64_t np = static_cast<uint64_t>(counts[0]), nn = static_cast<uint64_t>(counts[1]),
                 nc = static_cast<uint64_t>(counts[2]), nu = static_cast<uint64_t>(counts[3]);
  const uint64_t skinBytes = rules_.NewSkin ? kSkinBytesNew : kSkinBytesOld;
  // Everything the lists need must be in the file before anything is allocated for them.
  if (!in_.Fits(1, np * 12 + nn * 12 + nc * 16 + nu * 8 + np * skinBytes)) return Truncated();
  m_->PositionCount = counts[0];
  m_->NormalCount = counts[1];
  m_->ColorCount = counts[2];
  m_->UvCount = counts[3];
  // Lists that exist (a full-capacity record) are used as they are when they are long enough.
  KZP_READ(List(&m_->Positions, np, false));
  KZP_READ(List(&m_->Normals, nn, false));
  KZP_READ(List(&m_->Colors, nc, false));
  KZP_READ(List(&m_->Uvs, nu, false));
  if (!Skins(&m_->SkinWeights, np, false, false)) return false;

  int32_t faces;
  if (rules_.WideFaceCount) {
    KZP_READ(in_.I32(&faces));
  } else {
    uint16_t v;
    KZP_READ(in_.U16(&v));
    faces = v;
  }
  if (!Count(faces, std::max(PolygonMax, 0), "面数")) return false;
  if (!in_.Fits(static_cast<uint64_t>(faces), rules_.NewFace ? 5 : 9)) return Truncated();
  m_->FaceCount = 0;
  uint32_t limits[4];
  CornerLimitsOf(counts, limits);
  if (!Faces(&m_->Faces, static_cast<size_t>(faces), false, limits, &faceCheck_, &m_->FaceCount, bounds_)) return false;
  if (m_->SkinnedPositions.size() < np) m_->SkinnedPositions.resize(np);
  if (m_->AveragedNormals.size() < np) m_->AveragedNormals.resize(np);

  int16_t textures;
  KZP_READ(in_.I16(&textures));
  if (!Count(textures, MODEL3_TEXTURE_MAX, "テクスチャ数")) return false;
  if (!in_.Fits(static_cast<uint64_t>(textures), 4)) return Truncated();
  m_->Textures.resize(static_cast<size_t>(textures));
  m_->TextureCount = textures;
  for (MODEL3_TEXTURE& t : m_->Textures) {
    KZP_READ(in_.I32(&t.Used));
    if (t.Used != 0 && !Name(t.File, sizeof t.File)) return false;
  }
  if (rules_.TextureExtra) {
    KZP_READ(in_.I16(&m_->TextureExtra));
    KZP_READ(in_.F32(&m_->TextureScale));
    if (rules_.ExtraDrawRule && m_->TextureExtra > 0) Model3_DrawModeSet(m_, 8);
  }

  int32_t materials;
  KZP_READ(in_.I32(&materials));
  if (!Count(materials, MODEL3_MATERIAL_MAX, "マテリアル数")) return false;
  m_->Materials.resize(static_cast<size_t>(materials));
  m_->MaterialCount = materials;
  for (MODEL3_MATERIAL& mat : m_->Materials)
    if (!Material(&mat)) return false;

  KZP_READ(in_.I32(&m_->LightFlag));
  KZP_READ(in_.I32(&m_->ColorSource));
  KZP_READ(in_.I32(&m_->KzpInt));
  KZP_READ(in_.F32(&m_->KzpFloat));
  if (rules_.Subdivision) KZP_READ(in_.I16(&m_->SubdivLevel));

  if (!Motions() || !Bones() || !Appended()) return false;
  return Validate();
}

#undef KZP_READ

bool ReadMemory(MODEL3_DATA* m, int32_t version, const uint8_t* data, size_t size, const char* path,
                KZP_FACE_BOUNDS* bounds) {
  const RULES* rules = RulesOf(version);
  if (!m || !rules) return false;
  KZP_PARSER parser(m, *rules, data, size, bounds);
  if (parser.Run()) return true;
  KZ.Log_Print("*** Error *** KZP 読み込み失敗 %s : %s", path ? path : "", parser.Reason());
  return false;
}

bool ReadFile(MODEL3_DATA* m, int32_t version, const char* path) {
  std::vector<uint8_t> bytes;
  if (!m || !FormatLoad_Bytes(path, &bytes)) return false;
  return KZP_ReadMemory(m, version, bytes.data(), bytes.size(), path);
}

}  // namespace

bool KZP_ReadMemory(MODEL3_DATA* m, int32_t version, const uint8_t* data, size_t size, const char* path,
                    KZP_FACE_BOUNDS* bounds) {
  if (bounds) bounds->Whole = false;
  return ReadMemory(m, version, data, size, path, bounds);
}

bool KZP_Read2004002(MODEL3_DATA* m, const char* path) { return ReadFile(m, 2004002, path); }
bool KZP_Read2005000(MODEL3_DATA* m, const char* path) { return ReadFile(m, 2005000, path); }
bool KZP_Read2006000(MODEL3_DATA* m, const char* path) { return ReadFile(m, 2006000, path); }
bool KZP_Read2008000(MODEL3_DATA* m, const char* path) { return ReadFile(m, 2008000, path); }
bool KZP_Read2009000(MODEL3_DATA* m, const char* path) { return ReadFile(m, 2009000, path); }
bool KZP_Read2020000(MODEL3_DATA* m, const char* path) { return ReadFile(m, 2020000, path); }

namespace {

// KZP_Load, of the file's bytes when data is given.
bool Load(int id, int32_t version, const char* path, const uint8_t* data, size_t size, KZP_FACE_BOUNDS* bounds) {
  MODEL3_DATA* m = Model3_Get(id);
  if (!m || !path) return false;
  if (!RulesOf(version)) {
    if (version < 2004002)
      FormatLoad_Message("KZP 2004 以上に対応しています。\n\n%s", path);
    else if (version > KZP_VERSION_CURRENT)
      FormatLoad_TooNew("KZP", path);
    else
      FormatLoad_Message("KZP形式のバージョン %d には対応していません。\n\n%s", version, path);
    return false;
  }
  if (!(data ? ReadMemory(m, version, data, size, path, bounds) : ReadFile(m, version, path))) return false;

  Utf8_CopyBounded(m->File, sizeof m->File, path);
  m->FillMode = 2;
  Import_TexturesLoad(id, m);
  if (m->Version < 2008000)
    for (MODEL3_MATERIAL& mat : m->Materials) mat.TextureOn = 1;
  Model3_AfterLoadHook(id);
  m->SkinNormals = 1;
  for (int i = 1; i < std::min(m->NameCount, KZ_Lib::MODEL3_NAME_LIST_MAX); ++i) Motion_NameAdd(m, i, m->NameList[i]);
  Model3_MotionSetBlend(m, 0, 0.0f);
  return true;
}

}  // namespace

bool KZP_Load(int id, int32_t version, const char* path) { return Load(id, version, path, nullptr, 0, nullptr); }

bool KZP_LoadMemory(int id, int32_t version, const uint8_t* data, size_t size, const char* path,
                    KZP_FACE_BOUNDS* bounds) {
  if (bounds) bounds->Whole = false;
  return Load(id, version, path, data, size, bounds);
}

namespace {

// count entries of a list as float blocks; entries the list lacks are written as zeros.
template <class T>
void ListWrite(BYTE_WRITER& out, const std::vector<T>& list, int32_t count) {
  const size_t n = count > 0 ? static_cast<size_t>(count) : 0;
  const size_t have = std::min(n, list.size());
  out.F32Array(reinterpret_cast<const float*>(list.data()), have * (sizeof(T) / sizeof(float)));
  for (size_t i = have; i < n; ++i) {
    const T zero{};
    out.F32Array(zero.data(), zero.size());
  }
}

void SkinWrite(BYTE_WRITER& out, const SKIN_WEIGHT& w) {
  out.U8(w.BoneA);
  out.U8(w.BoneB);
  out.F32(w.Weight);
  out.U8(w.AutoAssign);
}

// empty: per corner slot (position, normal, colour, uv), whether the model's list is empty; an
// empty list is named by index 0 alone, whatever the face holds.
void FaceWrite(BYTE_WRITER& out, const MODEL3_FACE& f, const bool (&empty)[4] = {}) {
  const int corners = std::min<int>(f.CornerCount, KZ_Lib::MODEL3_CORNER_MAX);
  out.U8(static_cast<uint8_t>(corners));
  if (empty[1] || empty[2] || empty[3]) {
    int32_t corner[KZ_Lib::MODEL3_CORNER_MAX][4];
    std::memcpy(corner, f.Corner, sizeof corner);
    for (int c = 0; c < corners; ++c)
      for (int k = 1; k < 4; ++k)
        if (empty[k]) corner[c][k] = 0;
    out.I32Array(&corner[0][0], static_cast<size_t>(corners) * 4);
  } else {
    out.I32Array(&f.Corner[0][0], static_cast<size_t>(corners) * 4);
  }
  out.I32(f.Material);
}

void MaterialWrite(BYTE_WRITER& out, const MODEL3_MATERIAL& mat) {
  out.SjisText(mat.Name);
  out.I32(mat.TextureNo);
  out.F32Array(mat.Color, 4);
  out.I32(mat.Shading);
  out.U8(mat.UvMapKind);
  out.F32Array(mat.UvMapParam, 4);
  out.I32(mat.DoubleSided);
  out.I32(mat.KzpValue1);
  out.I32(mat.Mirror);
  out.I32(mat.Specular);
  for (int32_t c : mat.SpecularColor) out.I32(c);
  out.U8(mat.TextureOn);
  out.I16(mat.BlendMode);
  out.U8(mat.ShadowCaster);
  out.I16(mat.ShadowCasterExtra);
  out.U8(mat.Glow);
  out.F32(mat.KzpValue2);
  out.U8(mat.KzpFlag1);
  out.F32(mat.KzpValue3);
  out.U8(mat.BumpFlag);
  out.I16(mat.BumpTexture);
  out.U8(mat.DisplaceFlag);
  out.I16(mat.DisplaceTexture);
  out.F32(mat.DisplaceScale);
  out.U8(mat.ReflectFlag);
  out.I16(mat.ReflectValue);
  out.U8(mat.KzpFlag2);
  out.F32(mat.Reflectivity);
  out.U8(mat.AlphaTest);
  out.I16(mat.AlphaRef);
  out.U8(mat.ZWrite);
  const int32_t v = std::max(mat.VertexCount, 0);
  out.I32(v);
  ListWrite(out, mat.Positions, v);
  ListWrite(out, mat.Normals, v);
  ListWrite(out, mat.Colors, v);
  ListWrite(out, mat.Uvs, v);
  for (int32_t i = 0; i < v; ++i)
    SkinWrite(out, static_cast<size_t>(i) < mat.SkinWeights.size() ? mat.SkinWeights[i] : SKIN_WEIGHT{});
  const int32_t g = std::min<int32_t>(std::max(mat.FaceCount, 0), static_cast<int32_t>(mat.Faces.size()));
  out.I32(g);
  for (int32_t i = 0; i < g; ++i) FaceWrite(out, mat.Faces[i]);
  out.U8(mat.UvScroll);
  if (mat.UvScroll == 1) out.F32Array(mat.ScrollSpeed, 2);
}

}  // namespace

bool KZP_WriteMemory(MODEL3_DATA* m, std::vector<uint8_t>* bytes) {
  if (!m || !bytes) return false;
  if (m->MaterialCount > MODEL3_MATERIAL_MAX || m->MotionCount > MODEL3_MOTION_MAX) {
    KZ.Log_Print("*** Error *** KZP_Save マテリアル数 %d またはモーション数 %d が上限を超えています", m->MaterialCount,
                 m->MotionCount);
    return false;
  }
  Model3_MaterialMeshBuild(m);

  BYTE_WRITER out;
  out.Reserve(1024 + static_cast<size_t>(std::max(m->PositionCount, 0)) * 64 +
              static_cast<size_t>(std::max(m->FaceCount, 0)) * 80);
  out.Bytes("KZP", 3);
  out.I32(KZP_VERSION_CURRENT);  // the model's own field follows once the bytes read back
  out.I32(m->PositionCount);
  out.I32(m->NormalCount);
  out.I32(m->ColorCount);
  out.I32(m->UvCount);
  ListWrite(out, m->Positions, m->PositionCount);
  ListWrite(out, m->Normals, m->NormalCount);
  ListWrite(out, m->Colors, m->ColorCount);
  ListWrite(out, m->Uvs, m->UvCount);
  for (int32_t i = 0; i < m->PositionCount; ++i)
    SkinWrite(out, static_cast<size_t>(i) < m->SkinWeights.size() ? m->SkinWeights[i] : SKIN_WEIGHT{});
  const int32_t faces = std::min<int32_t>(std::max(m->FaceCount, 0), static_cast<int32_t>(m->Faces.size()));
  out.I32(faces);
  const bool empty[4] = {false, m->NormalCount <= 0, m->ColorCount <= 0, m->UvCount <= 0};
  for (int32_t i = 0; i < faces; ++i) FaceWrite(out, m->Faces[i], empty);

  const int16_t textures = std::min<int16_t>(std::max<int16_t>(m->TextureCount, 0),
                                             static_cast<int16_t>(m->Textures.size()));
  out.I16(textures);
  for (int i = 0; i < textures; ++i) {
    const MODEL3_TEXTURE& t = m->Textures[i];
    out.I32(t.Used);
    // The reader reads a name for every used flag that is not 0.
    if (t.Used != 0) out.SjisText(t.File);
  }
  out.I16(m->TextureExtra);
  out.F32(m->TextureScale);

  const int32_t materials = std::min<int32_t>(std::max(m->MaterialCount, 0), static_cast<int32_t>(m->Materials.size()));
  out.I32(materials);
  for (int32_t i = 0; i < materials; ++i) MaterialWrite(out, m->Materials[i]);
  out.I32(m->LightFlag);
  out.I32(m->ColorSource);
  out.I32(m->KzpInt);
  out.F32(m->KzpFloat);
  out.I16(m->SubdivLevel);

  const int32_t motions = std::min<int32_t>(std::max(m->MotionCount, 0), static_cast<int32_t>(m->Motions.size()));
  out.I32(motions);
  for (int32_t i = 0; i < motions; ++i) {
    const MODEL3_MOTION& mo = m->Motions[i];
    out.I32(1);
    for (int t = 0; t < materials; ++t) {
      const MATERIAL_TRACK& track = mo.Tracks[t];
      const int keys = std::clamp(track.KeyCount, 0, MODEL3_TRACK_KEY_MAX);
      out.I32(keys);
      for (int j = 0; j < keys; ++j) {
        out.I32(track.Keys[j].Frame);
        out.I16(track.Keys[j].Value);
        out.I16(track.Keys[j].TextureNo);
        out.F32Array(track.Keys[j].Values, 4);
      }
    }
    out.SjisText(mo.Name);
    out.I32(mo.FrameCount);
    out.U8(mo.Loop);
    out.I16(mo.Next);
  }

  const int32_t bones = std::clamp(m->BoneCount, 0, MODEL3_BONE_MAX);
  out.I32(bones);
  for (int32_t i = 0; i < bones; ++i) {
    const MODEL3_BONE& b = m->Bones[i];
    out.SjisText(b.Name);
    out.I32(b.Parent);
    out.F32Array(b.Pivot, 3);
    out.F32Array(b.Rotation, 4);
    out.F32Array(b.Scale, 3);
    for (int32_t mi = 0; mi < motions; ++mi) {
      if (static_cast<size_t>(mi) >= b.KeyLists.size()) {
        out.I32(0);
        continue;
      }
      const KEY_LIST& list = b.KeyLists[mi];
      const int32_t keys = std::min<int32_t>(std::max(list.KeyCount, 0), static_cast<int32_t>(list.Keys.size()));
      out.I32(keys);
      for (int32_t j = 0; j < keys; ++j) {
        const MOTION_KEY& k = list.Keys[j];
        out.I32(k.Frame);
        out.F32Array(k.Position, 3);
        out.F32Array(k.Rotation, 4);
        out.F32Array(k.Scale, 3);
      }
    }
  }
  // What is written must read back: the reader's checks over the bytes refuse a model the file
  // cannot hold (a face naming an entry past its list or a material past the table, a texture
  // number past the textures, a bone's parent past the bones).
  const std::unique_ptr<MODEL3_DATA> back = std::make_unique<MODEL3_DATA>();
  KZP_PARSER check(back.get(), *RulesOf(KZP_VERSION_CURRENT), out.Data().data(), out.Data().size(), nullptr);
  if (!check.Run()) {
    KZ.Log_Print("*** Error *** KZP_Save 書き出した内容を読み込めません : %s", check.Reason());
    return false;
  }
  m->Version = KZP_VERSION_CURRENT;
  *bytes = out.Data();
  return true;
}

bool KZP_Save(MODEL3_DATA* m, const char* path) {
  if (!m || !path) return false;
  std::vector<uint8_t> bytes;
  if (!KZP_WriteMemory(m, &bytes)) return false;
  return ByteStream_SaveFile(path, bytes.data(), bytes.size());
}
