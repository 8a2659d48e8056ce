// The KZB format, versions 2004000 and 2004020 (one layout, both read); 2004000 is written.
// Little-endian, no padding; a string is an int32 length and that many Shift-JIS bytes. A polygon
// corner is a 16-byte field of which the first 6 bytes (vertex, colour and texture-coordinate
// index) carry meaning.
#include <text_convert.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "core/byte_stream.h"
#include "core/files.h"
#include "core/format_load.h"
#include "core/kz.h"
#include "models/kzb.h"
#include "models/model_mesh.h"

namespace {

// Only these two versions are read; KZB_Load refuses every other version, and the writer always
// stamps kVersionOld.
constexpr int32_t kVersionOld = 2004000;
constexpr int32_t kVersionNew = 2004020;
// Bytes per polygon corner on disk; the reader keeps the first 6 and skips the other 10.
constexpr size_t kCornerField = 16;
// One animation key on disk: an int32 frame, two float positions, one float rotation and two float
// scales, so 4 + 8 + 4 + 8 = 24 bytes.
constexpr uint64_t kKeyBytes = 24;
// Smallest polygon record: the int32 enabled flag, the uint8 corner count and the int32 group,
// with zero corners. It is checked against the polygon count before any table is sized.
constexpr uint64_t kPolygonMinBytes = 4 + 1 + 4;

// The array holds at least need entries: kept when its capacity is enough, else made anew.
template <class T>
void Fit(T*& array, int capacity, int need) {
  // A null array is always replaced, even when need is 0. A replacement loses the old contents and
  // value-initialises the new entries. max(need, 1) keeps element 0 present, so callers may take
  // &array[0][0] when the count is zero.
  if (array && need <= capacity) return;
  delete[] array;
  array = new T[static_cast<size_t>(std::max(need, 1))]();
}

// The checks both passes over a file share: counts against their capacities, names against their
// field, and the failure reasons.
class KZB_RULES {
 public:
  KZB_RULES(const uint8_t* data, size_t size) : in_(data, size) {}
  const char* Reason() const { return in_.Reason(); }

 protected:
  bool Fail(const char* reason) { return in_.Refuse("%s", reason); }
  bool Truncated() { return Fail(BYTE_READER::kTruncated); }
  // Accepts 0 to max inclusive. A negative value, such as a corrupt int32 count, is refused with
  // the value and the limit in the reason.
  bool Count(int64_t value, int64_t max, const char* what) {
    if (value >= 0 && value <= max) return true;
    return in_.Refuse("%s %lld が範囲外です (上限 %lld)", what, static_cast<long long>(value),
                      static_cast<long long>(max));
  }
  // Reads an int32-length Shift-JIS string into out, with the field bound and the stored-length
  // limit applied by BYTE_READER.
  bool Name(char* out, size_t outSize) { return in_.SjisText(out, outSize, SJIS_TEXT_STORED_MAX, "名前"); }

  BYTE_READER in_;
};

// Any read that runs past the end becomes a false return carrying the truncation reason. It is
// only usable inside KZB_RULES members, where Truncated is in scope.
#define KZB_READ(expr)               \
  do {                               \
    if (!(expr)) return Truncated(); \
  } while (0)

// Walks the whole layout without keeping anything, so that a file the parser would refuse is
// refused before an object (a few hundred kilobytes of tables) is made for it.
class KZB_LAYOUT : public KZB_RULES {
 public:
  using KZB_RULES::KZB_RULES;
  bool Run();

 private:
  // The name goes into a scratch buffer only to move the cursor and to apply the same length
  // checks the parser will apply.
  bool Name() {
    char name[KZB_NAME_MAX];
    return KZB_RULES::Name(name, sizeof name);
  }
  bool Records(int64_t count, uint64_t bytes) {
    // Fits is asked before Skip, so a count too large for the data that remains is refused as
    // truncated rather than skipped.
    return in_.Fits(static_cast<uint64_t>(count), bytes) ? in_.Skip(count * bytes) : Truncated();
  }
};

// This must visit fields in exactly the order KZB_PARSER::Run reads them. A field added to one and
// not the other would make this pass accept files the parser refuses, or refuse files it could
// read.
bool KZB_LAYOUT::Run() {
  uint16_t v, c, u, polygons, textures;
  int32_t groups, motions, bones;
  // Skips the 3-byte tag and the int32 version, which KZB_Load has already checked.
  KZB_READ(in_.Skip(3 + 4));
  KZB_READ(in_.U16(&v));
  KZB_READ(in_.U16(&c));
  KZB_READ(in_.U16(&u));
  // The vertex, colour and UV tables and the skin records are skipped as one block. Each vertex
  // has 8 position bytes and 12 skin bytes (two uint16 bones, a float weight and an int32 flag),
  // each colour 16 bytes and each UV 8 bytes. For example, v=100, c=0, u=100 gives 2000 + 0 + 800
  // = 2800 bytes.
  if (!Records(1, uint64_t{v} * 20 + uint64_t{c} * 16 + uint64_t{u} * 8)) return false;
  KZB_READ(in_.U16(&polygons));
  // Each polygon takes at least 9 bytes, so a count that cannot fit is refused before the loop;
  // 65535 polygons need at least 589815 bytes.
  if (!in_.Fits(polygons, kPolygonMinBytes)) return Truncated();
  for (int p = 0; p < polygons; ++p) {
    uint8_t corners;
    KZB_READ(in_.Skip(4));
    KZB_READ(in_.U8(&corners));
    // The corner count is range-checked before it sizes the skip: corners * 16 corner bytes plus
    // the int32 group.
    if (!Count(corners, KZB_CORNER_MAX, "角数") || !Records(1, corners * kCornerField + 4)) return false;
  }
  KZB_READ(in_.U16(&textures));
  if (!Count(textures, KZB_TEXTURE_MAX, "テクスチャ数")) return false;
  for (int n = 0; n < textures; ++n) {
    int32_t used;
    KZB_READ(in_.I32(&used));
    // Only a texture flagged 1 carries a file name; after any other flag value the next entry
    // follows directly.
    if (used == 1 && !Name()) return false;
  }
  KZB_READ(in_.I32(&groups));
  if (!Count(groups, KZB_GROUP_MAX, "グループ数")) return false;
  for (int g = 0; g < groups; ++g)
    if (!Name() || !Records(1, 4 + 16 + 4 + 1 + 16 + 4)) return false;
  // Skips the four int32/float values that follow the groups: FileValue1, CornerColorFlag,
  // FileValue3 and FileValue4.
  KZB_READ(in_.Skip(16));
  KZB_READ(in_.I32(&motions));
  if (!Count(motions, KZB_MOTION_MAX, "モーション数")) return false;
  for (int m = 0; m < motions; ++m) {
    int32_t inUse;
    KZB_READ(in_.I32(&inUse));
    // An unused motion is only its flag; a used one adds its name and an int32 frame count.
    if (inUse == 1 && (!Name() || !Records(1, 4))) return false;
  }
  KZB_READ(in_.I32(&bones));
  if (!Count(bones, KZB_BONE_MAX, "ボーン数")) return false;
  for (int b = 0; b < bones; ++b) {
    // After the name come parent 4, rest position 8, rest rotation 4 and rest scale 8 bytes.
    if (!Name() || !Records(1, 4 + 8 + 4 + 8)) return false;
    // Every bone has one key list per motion slot, counting slots not in use, since the parser
    // loops over the same motion count.
    for (int m = 0; m < motions; ++m) {
      int32_t keys;
      KZB_READ(in_.I32(&keys));
      // keys is negative here, so Count always fails; it is called only to produce the reason
      // text.
      if (keys < 0) return Count(keys, 0, "キー数");
      if (!Records(keys, kKeyBytes)) return false;
    }
  }
  return true;
}

class KZB_PARSER : public KZB_RULES {
 public:
  KZB_PARSER(KZB_OBJECT* o, const uint8_t* data, size_t size) : KZB_RULES(data, size), o_(o) {}
  bool Run();

 private:
  bool Mesh();
  bool Polygons();
  bool TexturesAndGroups();
  bool Motions();
  bool Bones();

  KZB_OBJECT* o_;
};

// All sizes are checked before any array is fitted, so a file too short for its tables is refused
// before they change. The last Fits checks the sum of all three tables, where each term alone was
// already known to fit.
bool KZB_PARSER::Mesh() {
  uint16_t v, c, u;
  KZB_READ(in_.U16(&v));
  KZB_READ(in_.U16(&c));
  KZB_READ(in_.U16(&u));
  if (!in_.Fits(v, 8 + 12) || !in_.Fits(c, 16) || !in_.Fits(u, 8) ||
      !in_.Fits(uint64_t{v} * 20 + uint64_t{c} * 16 + uint64_t{u} * 8, 1))
    return Truncated();
  // All five arrays are fitted against the one VertexCapacity. Skins and ScreenVertices follow the
  // vertex count, while Colors and TexCoords follow their own counts.
  const int cap = o_->VertexCapacity;
  Fit(o_->Vertices, cap, v);
  Fit(o_->Colors, cap, c);
  Fit(o_->TexCoords, cap, u);
  Fit(o_->Skins, cap, v);
  Fit(o_->ScreenVertices, cap, v);
  // The three float tables lie back to back and are read as runs of v*2, c*4 and u*2 floats. One
  // 12-byte skin record per vertex follows them.
  KZB_READ(in_.F32Array(&o_->Vertices[0][0], size_t{v} * 2));
  KZB_READ(in_.F32Array(&o_->Colors[0][0], size_t{c} * 4));
  KZB_READ(in_.F32Array(&o_->TexCoords[0][0], size_t{u} * 2));
  for (int i = 0; i < v; ++i) {
    KZB_SKIN& s = o_->Skins[i];
    KZB_READ(in_.U16(&s.BoneA));
    KZB_READ(in_.U16(&s.BoneB));
    KZB_READ(in_.F32(&s.WeightA));
    KZB_READ(in_.I32(&s.Flag));
  }
  // The counts are set only after all data has been read, so a failed read leaves the previous
  // counts in place.
  o_->VertexCount = v;
  o_->ColorCount = c;
  o_->TexCoordCount = u;
  return true;
}

bool KZB_PARSER::Polygons() {
  uint16_t count;
  KZB_READ(in_.U16(&count));
  // Uses the same 9-byte minimum as the layout pass, checked before Polygons is fitted.
  if (!in_.Fits(count, kPolygonMinBytes)) return Truncated();
  Fit(o_->Polygons, o_->PolygonCapacity, count);
  for (int p = 0; p < count; ++p) {
    KZB_POLYGON& poly = o_->Polygons[p];
    // Resetting first leaves every corner beyond CornerCount zeroed, which PolygonImage later
    // copies into the spare bytes of the corner fields.
    poly = KZB_POLYGON{};
    KZB_READ(in_.I32(&poly.Enabled));
    KZB_READ(in_.U8(&poly.CornerCount));
    // Checked before the corner loop so that c stays below KZB_CORNER_MAX when indexing Corners.
    if (!Count(poly.CornerCount, KZB_CORNER_MAX, "角数")) return false;
    for (int c = 0; c < poly.CornerCount; ++c) {
      KZB_READ(in_.U16(&poly.Corners[c].Vertex));
      KZB_READ(in_.U16(&poly.Corners[c].Color));
      KZB_READ(in_.U16(&poly.Corners[c].TexCoord));
      // The 10 remaining bytes of each 16-byte corner field are not kept.
      KZB_READ(in_.Skip(kCornerField - 6));
    }
    KZB_READ(in_.I32(&poly.Group));
  }
  o_->PolygonCount = count;
  return true;
}

bool KZB_PARSER::TexturesAndGroups() {
  uint16_t textures;
  KZB_READ(in_.U16(&textures));
  // Textures and Groups are indexed directly, so their counts are checked against the fixed limits
  // before the loops.
  if (!Count(textures, KZB_TEXTURE_MAX, "テクスチャ数")) return false;
  for (int n = 0; n < textures; ++n) {
    KZB_TEXTURE& t = o_->Textures[n];
    t = KZB_TEXTURE{};
    KZB_READ(in_.I32(&t.Used));
    // A texture that is not used keeps File as cleared by the reset above.
    if (t.Used == 1 && !Name(t.File, sizeof t.File)) return false;
  }
  o_->TextureCount = textures;
  int32_t groups;
  KZB_READ(in_.I32(&groups));
  if (!Count(groups, KZB_GROUP_MAX, "グループ数")) return false;
  for (int g = 0; g < groups; ++g) {
    KZB_GROUP& group = o_->Groups[g];
    if (!Name(group.Name, sizeof group.Name)) return false;
    KZB_READ(in_.I32(&group.TextureNo));
    KZB_READ(in_.F32Array(group.Color, 4));
    KZB_READ(in_.I32(&group.Visible));
    KZB_READ(in_.U8(&group.MapMode));
    KZB_READ(in_.F32(&group.UOffset));
    KZB_READ(in_.F32(&group.VOffset));
    KZB_READ(in_.F32(&group.UScale));
    KZB_READ(in_.F32(&group.VScale));
    KZB_READ(in_.I32(&group.Spare));
  }
  // GroupCount is set after every group has been read. Groups are written in place, though, so a
  // failure midway leaves the earlier entries changed.
  o_->GroupCount = groups;
  KZB_READ(in_.I32(&o_->FileValue1));
  KZB_READ(in_.I32(&o_->CornerColorFlag));
  KZB_READ(in_.I32(&o_->FileValue3));
  KZB_READ(in_.F32(&o_->FileValue4));
  return true;
}

bool KZB_PARSER::Motions() {
  int32_t motions;
  KZB_READ(in_.I32(&motions));
  if (!Count(motions, KZB_MOTION_MAX, "モーション数")) return false;
  for (int m = 0; m < motions; ++m) {
    KZB_MOTION& motion = o_->Motions[m];
    KZB_READ(in_.I32(&motion.InUse));
    // A motion not in use keeps its previous Name and FrameCount, and MotionCount still counts it.
    if (motion.InUse != 1) continue;
    if (!Name(motion.Name, sizeof motion.Name)) return false;
    KZB_READ(in_.I32(&motion.FrameCount));
  }
  o_->MotionCount = motions;
  return true;
}

bool KZB_PARSER::Bones() {
  int32_t bones;
  KZB_READ(in_.I32(&bones));
  if (!Count(bones, KZB_BONE_MAX, "ボーン数")) return false;
  // Uses the motion count stored by Motions, so Bones must run after it.
  const int motions = o_->MotionCount;
  for (int b = 0; b < bones; ++b) {
    KZB_BONE& bone = o_->Bones[b];
    if (!Name(bone.Name, sizeof bone.Name)) return false;
    KZB_READ(in_.I32(&bone.Parent));
    KZB_READ(in_.F32Array(bone.RestPosition, 2));
    KZB_READ(in_.F32(&bone.RestRotation));
    KZB_READ(in_.F32Array(bone.RestScale, 2));
    // Key lists are reallocated only when a bone has too few for the motion count, and the old
    // per-list key arrays are freed first. With a motion count of 0, the existing lists are left
    // alone.
    if (motions > 0 && (!bone.KeyLists || bone.KeyListCapacity < motions)) {
      if (bone.KeyLists)
        for (int m = 0; m < bone.KeyListCapacity; ++m) delete[] bone.KeyLists[m].Keys;
      delete[] bone.KeyLists;
      bone.KeyLists = new KZB_KEY_LIST[static_cast<size_t>(motions)]();
      bone.KeyListCapacity = motions;
    }
    for (int m = 0; m < motions; ++m) {
      KZB_KEY_LIST& list = bone.KeyLists[m];
      int32_t keys;
      KZB_READ(in_.I32(&keys));
      if (keys < 0) return Count(keys, 0, "キー数");
      // Checked before allocating, so a corrupt key count cannot request an array larger than the
      // data could fill.
      if (!in_.Fits(static_cast<uint64_t>(keys), kKeyBytes)) return Truncated();
      // A list is reused when its capacity suffices; otherwise a value-initialised array with at
      // least one element replaces it.
      if (!list.Keys || list.Capacity < keys) {
        delete[] list.Keys;
        list.Keys = new KZB_KEY[static_cast<size_t>(std::max(keys, 1))]();
        list.Capacity = keys;
      }
      for (int k = 0; k < keys; ++k) {
        KZB_KEY& key = list.Keys[k];
        KZB_READ(in_.I32(&key.Frame));
        KZB_READ(in_.F32Array(key.Position, 2));
        KZB_READ(in_.F32(&key.Rotation));
        KZB_READ(in_.F32Array(key.Scale, 2));
      }
      list.KeyCount = keys;
    }
  }
  o_->BoneCount = bones;
  // Records how many of each bone's lists were filled, which is the motion count.
  o_->KeyListCount = motions;
  return true;
}

// The sections are read in file order, and && stops at the first failure, whose reason the reader
// keeps.
bool KZB_PARSER::Run() {
  KZB_READ(in_.Skip(3));
  KZB_READ(in_.I32(&o_->Version));
  return Mesh() && Polygons() && TexturesAndGroups() && Motions() && Bones();
}

#undef KZB_READ

// The polygon record as it lies in memory (enabled, corner count, a pad byte, four corners, two
// pad bytes, group index), which the writer's corner fields are cut from.
void PolygonImage(const KZB_POLYGON& p, uint8_t out[36]) {
  // Zeroing first makes the pad bytes read as 0 in the fields the writer cuts from this image.
  std::memset(out, 0, 36);
  std::memcpy(out, &p.Enabled, 4);
  out[4] = p.CornerCount;
  for (int c = 0; c < KZB_CORNER_MAX; ++c) {
    const uint16_t v[3] = {p.Corners[c].Vertex, p.Corners[c].Color, p.Corners[c].TexCoord};
    // Corner c's three uint16 values occupy bytes 6+6c to 11+6c, so corner 0 starts at byte 6 and
    // corner 1 at byte 12.
    std::memcpy(out + 6 + 6 * c, v, 6);
  }
  std::memcpy(out + 32, &p.Group, 4);
}

// Both version readers use this, since the two versions share one layout.
KZB_OBJECT* ReadFile(const char* path) {
  std::vector<uint8_t> bytes;
  if (!FormatLoad_Bytes(path, &bytes)) return nullptr;
  return KZB_ReadMemory(bytes.data(), bytes.size(), path);
}

// Logs the path (empty when null) and the reason, then returns nullptr so callers can return its
// result directly.
KZB_OBJECT* Refused(const char* path, const char* reason) {
  KZ.Log_Print("*** Error *** KZB 読み込み失敗 %s : %s", path ? path : "", reason);
  return nullptr;
}

}  // namespace

// The layout pass runs first, so no object is allocated for data it refuses. The parser then reads
// the same bytes again into a new object, which is freed if the parser still fails.
KZB_OBJECT* KZB_ReadMemory(const uint8_t* data, size_t size, const char* path) {
  KZB_LAYOUT layout(data, size);
  if (!layout.Run()) return Refused(path, layout.Reason());
  KZB_OBJECT* o = KZB_New();
  KZB_PARSER parser(o, data, size);
  if (parser.Run()) return o;
  KZB_Free(o);
  return Refused(path, parser.Reason());
}

KZB_OBJECT* KZB_Read2004000(const char* path) { return ReadFile(path); }
KZB_OBJECT* KZB_Read2004020(const char* path) { return ReadFile(path); }

int KZB_Load(int slot, const char* path) {
  // Checked before anything is read or released.
  if (slot < 0 || slot >= KZB_SLOT_MAX) return 0;
  if (!FormatLoad_NameGiven(path)) return 0;
  std::vector<uint8_t> bytes;
  if (!FormatLoad_Bytes(path, &bytes)) return 0;
  int32_t version = 0;
  // The version is the int32 at byte offset 3, right after the tag.
  if (!FormatLoad_Tagged(bytes, "KZB") || !FormatLoad_Version(bytes, 3, &version)) {
    FormatLoad_NotFormat("KZB", path);
    return 0;
  }
  if (version < kVersionOld) {
    FormatLoad_TooOld("KZB", path);
    return 0;
  }
  if (version > kVersionNew) {
    FormatLoad_TooNew("KZB", path);
    return 0;
  }
  // A version between the two known ones passes both range checks and is refused here, without a
  // log message.
  if (version != kVersionOld && version != kVersionNew) return 0;
  // KZB_Release runs before the read, whether or not the read then succeeds.
  KZB_Release(slot);
  KZB_OBJECT* o = KZB_ReadMemory(bytes.data(), bytes.size(), path);
  if (!o) return 0;
  o->Slot = slot;
  KZB_Table[slot] = o;
  KZ.KZB_Loaded[slot] = 1;
  Utf8_CopyBounded(o->Name, sizeof o->Name, path);
  o->DrawMode = 2;
  // Texture names are read from the current folder; a name that leads out of it loads nothing.
  for (int n = 0; n < o->TextureCount; ++n) {
    char texture[2048];
    // Each used texture is loaded under its index n. When the name cannot be joined under the
    // current folder, KZB_TexLoad receives nullptr instead of a path.
    if (o->Textures[n].Used == 1)
      KZB_TexLoad(slot, n,
                  Path_DataJoinHere(texture, sizeof texture, o->Textures[n].File, "KZB_Load") ? texture : nullptr);
  }
  KZ.Time_Reset();
  return 1;
}

bool KZB_WriteMemory(KZB_OBJECT* o, std::vector<uint8_t>* bytes) {
  if (!o || !bytes) return false;
  // As a side effect the object is stamped with kVersionOld, even when it was read from a 2004020
  // file.
  o->Version = kVersionOld;
  BYTE_WRITER out;
  out.Bytes("KZB", 3);
  out.I32(o->Version);
  // The vertex tables are written only when both Vertices and Skins exist, since each vertex
  // writes a position and a skin record. The count is narrowed to the uint16 field.
  const uint16_t v = o->Vertices && o->Skins ? o->VertexCount : 0;
  const uint16_t c = o->Colors ? o->ColorCount : 0;
  const uint16_t u = o->TexCoords ? o->TexCoordCount : 0;
  out.U16(v);
  out.U16(c);
  out.U16(u);
  if (v) out.F32Array(&o->Vertices[0][0], size_t{v} * 2);
  if (c) out.F32Array(&o->Colors[0][0], size_t{c} * 4);
  if (u) out.F32Array(&o->TexCoords[0][0], size_t{u} * 2);
  for (int i = 0; i < v; ++i) {
    out.U16(o->Skins[i].BoneA);
    out.U16(o->Skins[i].BoneB);
    out.F32(o->Skins[i].WeightA);
    out.I32(o->Skins[i].Flag);
  }
  // The polygon count is clamped to the uint16 range, and corners are clamped to KZB_CORNER_MAX so
  // the image offsets stay in range.
  const int polygons = o->Polygons ? std::clamp(o->PolygonCount, 0, 0xFFFF) : 0;
  out.U16(static_cast<uint16_t>(polygons));
  for (int p = 0; p < polygons; ++p) {
    const KZB_POLYGON& poly = o->Polygons[p];
    const int corners = std::min<int>(poly.CornerCount, KZB_CORNER_MAX);
    out.I32(poly.Enabled);
    out.U8(static_cast<uint8_t>(corners));
    // The kCornerField spare bytes past the 36-byte image let a field that starts near its end be
    // read whole from the buffer.
    uint8_t image[36 + kCornerField] = {};
    PolygonImage(poly, image);
    // Field k is copied from offset 6+6k, so its first 6 bytes are corner k and its other 10 are
    // the bytes that follow in the image. For k=0 that is bytes 6 to 21.
    for (int k = 0; k < corners; ++k) out.Bytes(image + 6 + 6 * k, kCornerField);
    out.I32(poly.Group);
  }
  const int textures = std::clamp(o->TextureCount, 0, KZB_TEXTURE_MAX);
  out.U16(static_cast<uint16_t>(textures));
  for (int n = 0; n < textures; ++n) {
    out.I32(o->Textures[n].Used);
    // As in the reader, only a texture flagged 1 carries a name.
    if (o->Textures[n].Used == 1) out.SjisText(o->Textures[n].File);
  }
  const int groups = std::clamp(o->GroupCount, 0, KZB_GROUP_MAX);
  out.I32(groups);
  for (int g = 0; g < groups; ++g) {
    const KZB_GROUP& group = o->Groups[g];
    out.SjisText(group.Name);
    out.I32(group.TextureNo);
    out.F32Array(group.Color, 4);
    out.I32(group.Visible);
    out.U8(group.MapMode);
    out.F32(group.UOffset);
    out.F32(group.VOffset);
    out.F32(group.UScale);
    out.F32(group.VScale);
    out.I32(group.Spare);
  }
  out.I32(o->FileValue1);
  out.I32(o->CornerColorFlag);
  out.I32(o->FileValue3);
  out.F32(o->FileValue4);
  const int motions = std::clamp(o->MotionCount, 0, KZB_MOTION_MAX);
  out.I32(motions);
  for (int m = 0; m < motions; ++m) {
    out.I32(o->Motions[m].InUse);
    // Matches the reader: an unused motion is written as its flag only.
    if (o->Motions[m].InUse != 1) continue;
    out.SjisText(o->Motions[m].Name);
    out.I32(o->Motions[m].FrameCount);
  }
  const int bones = std::clamp(o->BoneCount, 0, KZB_BONE_MAX);
  out.I32(bones);
  for (int b = 0; b < bones; ++b) {
    const KZB_BONE& bone = o->Bones[b];
    out.SjisText(bone.Name);
    out.I32(bone.Parent);
    out.F32Array(bone.RestPosition, 2);
    out.F32(bone.RestRotation);
    out.F32Array(bone.RestScale, 2);
    // Each bone writes one key list per motion slot written above, matching what the readers loop
    // over.
    for (int m = 0; m < motions; ++m) {
      // A bone with fewer lists than motions writes 0 keys for each missing one.
      const KZB_KEY_LIST* list = bone.KeyLists && m < bone.KeyListCapacity ? &bone.KeyLists[m] : nullptr;
      // KeyCount is clamped to between 0 and the list's Capacity, so the loop stays within the
      // keys the list reports.
      const int keys = list && list->Keys ? std::clamp(list->KeyCount, 0, std::max(list->Capacity, 0)) : 0;
      out.I32(keys);
      for (int k = 0; k < keys; ++k) {
        const KZB_KEY& key = list->Keys[k];
        out.I32(key.Frame);
        out.F32Array(key.Position, 2);
        out.F32(key.Rotation);
        out.F32Array(key.Scale, 2);
      }
    }
  }
  *bytes = out.Data();
  return true;
}

int KZB_Save(int slot, const char* path) {
  // Returns 1 only when the slot holds an object and the bytes were saved, and 0 otherwise.
  if (slot < 0 || slot >= KZB_SLOT_MAX || !KZB_Table[slot] || !path) return 0;
  std::vector<uint8_t> bytes;
  if (!KZB_WriteMemory(KZB_Table[slot], &bytes)) return 0;
  return ByteStream_SaveFile(path, bytes.data(), bytes.size()) ? 1 : 0;
}
