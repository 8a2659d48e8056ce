// The KZM motion-list format (version 2002040 only; little-endian; a string is an int32 length
// and that many Shift-JIS bytes): the motion names and frame counts, the model's three KZM values
// and its name list, without geometry or keys. And the transfer of a donor model's rig and
// motions onto a model of the same shape.
#include <text_convert.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "core/byte_stream.h"
#include "core/format_load.h"
#include "core/kz.h"
#include "models/model3_access.h"
#include "models/model3_import.h"
#include "models/model3_services.h"

namespace {

using KZ_Lib::MODEL3_MOTION_MAX;
using KZ_Lib::MODEL3_NAME_LIST_MAX;
using KZ_Lib::MODEL3_NAME_STORED_MAX;

// The reason text shared by every truncation refusal in this file.
const char* const kTruncated = BYTE_READER::kTruncated;

// Holds everything read, so the model changes only after the whole body has parsed; a refused file
// leaves the model untouched.
struct KZM_BODY {
  int32_t FirstFrames = 0;
  int32_t Values[3] = {};
  std::vector<std::string> MotionNames;
  std::vector<int32_t> MotionFrames;
  std::vector<std::string> Names;
};

bool ReadString(BYTE_READER& in, std::string* out) {
  // The name is read into a field-sized buffer with the stored-length limit, then copied out as
  // text.
  char name[KZ_Lib::MODEL3_NAME_MAX];
  if (!in.SjisText(name, sizeof name, MODEL3_NAME_STORED_MAX, "名前")) return false;
  *out = name;
  return true;
}

// The field order is the 3-byte tag and int32 version (skipped), the first motion's frame count,
// three int32 values, the motion list and then the name list.
bool ReadBody(BYTE_READER& in, KZM_BODY* b) {
  int32_t count;
  if (!in.Skip(7) || !in.I32(&b->FirstFrames) || !in.I32Array(b->Values, 3) || !in.I32(&count))
    return in.Refuse("%s", kTruncated);
  // The range is checked before resize, so a corrupt count cannot make the vectors huge.
  if (count < 0 || count > MODEL3_MOTION_MAX)
    return in.Refuse("モーション数 %d が範囲外です (上限 %d)", count, MODEL3_MOTION_MAX);
  b->MotionNames.resize(static_cast<size_t>(count));
  b->MotionFrames.resize(static_cast<size_t>(count));
  for (int32_t i = 0; i < count; ++i) {
    // The int32 before each name is skipped; the writer always stores 1 there.
    if (!in.Skip(4)) return in.Refuse("%s", kTruncated);
    if (!ReadString(in, &b->MotionNames[i])) return false;
    if (!in.I32(&b->MotionFrames[i])) return in.Refuse("%s", kTruncated);
  }
  if (!in.I32(&count)) return in.Refuse("%s", kTruncated);
  if (count < 0 || count > MODEL3_NAME_LIST_MAX)
    return in.Refuse("名前の数 %d が範囲外です (上限 %d)", count, MODEL3_NAME_LIST_MAX);
  b->Names.resize(static_cast<size_t>(count));
  for (std::string& name : b->Names)
    if (!ReadString(in, &name)) return false;
  return true;
}

}  // namespace

bool KZM_ReadMemory(MODEL3_DATA* m, const uint8_t* data, size_t size, const char* path) {
  if (!m) return false;
  BYTE_READER in(data, size);
  KZM_BODY b;
  if (!ReadBody(in, &b)) {
    KZ.Log_Print("*** Error *** KZM 読み込み失敗 %s : %s", path ? path : "", in.Reason());
    return false;
  }
  // When the list has entries, the loop below overwrites this with the first entry's frame count.
  if (!m->Motions.empty()) m->Motions[0].FrameCount = b.FirstFrames;
  std::copy(b.Values, b.Values + 3, m->KzmValues);
  const int k = static_cast<int>(b.MotionNames.size());
  // The model's motion table is resized to the file's count before the names and frames are copied
  // in.
  Model3_MotionResize(m, k);
  for (int i = 0; i < k; ++i) {
    Utf8_CopyBounded(m->Motions[i].Name, sizeof m->Motions[i].Name, b.MotionNames[i].c_str());
    m->Motions[i].FrameCount = b.MotionFrames[i];
  }
  // Names beyond the new count stay in NameList as they were.
  m->NameCount = static_cast<int32_t>(b.Names.size());
  for (size_t i = 0; i < b.Names.size(); ++i)
    Utf8_CopyBounded(m->NameList[i], sizeof m->NameList[i], b.Names[i].c_str());
  return true;
}

bool KZM_ReadBody(int id, const char* path) {
  MODEL3_DATA* m = Model3_Get(id);
  std::vector<uint8_t> bytes;
  // Unlike KZM_Load, this makes no tag or version check; ReadBody skips those seven bytes unread.
  if (!m || !path || !ByteStream_LoadFile(path, &bytes)) return false;
  return KZM_ReadMemory(m, bytes.data(), bytes.size(), path);
}

int KZM_Load(int id, const char* path) {
  if (!FormatLoad_NameGiven(path)) return 0;
  std::vector<uint8_t> bytes;
  if (!FormatLoad_Bytes(path, &bytes)) return 0;
  if (!FormatLoad_Tagged(bytes, "KZM")) {
    FormatLoad_NotFormat("KZM", path);
    return 0;
  }
  int32_t version = 0;
  // The version is the int32 right after the 3-byte tag; a file too short for it is logged as
  // truncated.
  if (!FormatLoad_Version(bytes, 3, &version)) {
    KZ.Log_Print("*** Error *** KZM 読み込み失敗 %s : %s", path, kTruncated);
    return 0;
  }
  // Only exactly KZM_VERSION is accepted.
  if (version < KZM_VERSION) {
    FormatLoad_TooOld("KZM", path);
    return 0;
  }
  if (version > KZM_VERSION) {
    FormatLoad_TooNew("KZM", path);
    return 0;
  }
  MODEL3_DATA* m = Model3_Get(id);
  if (!m || !KZM_ReadMemory(m, bytes.data(), bytes.size(), path)) return 0;
  // Each name from index 1 on is registered with Motion_NameAdd; entry 0 is not.
  for (int i = 1; i < std::min(m->NameCount, MODEL3_NAME_LIST_MAX); ++i) Motion_NameAdd(m, i, m->NameList[i]);
  return 1;
}

std::vector<uint8_t> KZM_WriteMemory(const MODEL3_DATA* m) {
  BYTE_WRITER out;
  const int motions = KZ_Lib::MotionTotal(m);
  out.Bytes("KZM", 3);
  out.I32(KZM_VERSION);
  // The first motion's frame count goes in the header as well as in the list.
  out.I32(motions > 0 ? m->Motions[0].FrameCount : 0);
  out.I32Array(m->KzmValues, 3);
  out.I32(motions);
  for (int i = 0; i < motions; ++i) {
    // Every motion written is marked in use.
    out.I32(1);
    out.SjisText(m->Motions[i].Name);
    out.I32(m->Motions[i].FrameCount);
  }
  const int names = std::clamp(m->NameCount, 0, MODEL3_NAME_LIST_MAX);
  out.I32(names);
  for (int i = 0; i < names; ++i) {
    // strnlen bounds the name by its field, so a name that fills the field without a terminator is
    // still written, at the field's length.
    out.SjisText(std::string_view(m->NameList[i], strnlen(m->NameList[i], sizeof m->NameList[i])));
  }
  return out.Data();
}

int KZM_Save(int id, const char* path) {
  const MODEL3_DATA* m = Model3_Get(id);
  if (!m || !path) return 0;
  const std::vector<uint8_t> bytes = KZM_WriteMemory(m);
  return ByteStream_SaveFile(path, bytes.data(), bytes.size()) ? 1 : 0;
}

// Loads the donor file, waits for it, then copies its skin weights, motions and bones onto the
// target. The donor is released on every return after it is found, as long as it differs from the
// target.
void Model3_RigImport(int targetId, const char* donorFile) {
  const int donorId = Model3_LoadWaitHere(donorFile);
  if (donorId < 0) return;
  Model3_WaitLoaded(donorId);
  MODEL3_DATA* donor = Model3_Get(donorId);
  MODEL3_DATA* target = Model3_Get(targetId);
  // The wait ends on a time-out or a quit as well: only a donor that really loaded is read.
  if (!donor || !target || donor == target || !Model3_IsLoaded(donorId)) {
    if (donor && donor != target) Model3_Release(donorId);
    return;
  }
  // The lock is held from here to the end of the function, covering all edits to both models.
  KZ_Lib::MODEL3_LOCK hold;

  // Skin weights by nearest donor position (L1 distance); the first of equally near ones wins.
  const int nt = KZ_Lib::Clamped(target->PositionCount, target->Positions.size());
  // Donor positions beyond its SkinWeights entries are not searched, so every index found has a
  // weight.
  const int nd = std::min(KZ_Lib::Clamped(donor->PositionCount, donor->Positions.size()),
                          static_cast<int>(std::min<size_t>(donor->SkinWeights.size(), 0x7fffffff)));
  KZ_Lib::EnsureSize(target->SkinWeights, static_cast<size_t>(nt));
  for (int t = 0; t < nt && nd > 0; ++t) {
    const FLOAT3& pt = target->Positions[t];
    // Only a donor position closer than this bound can be chosen. For example, target (0,0,0) and
    // donor (1,2,-1) are 1 + 2 + 1 = 4 apart.
    float best = 99999.9f;
    int nearest = -1;
    for (int d = 0; d < nd; ++d) {
      const FLOAT3& pd = donor->Positions[d];
      const float dist = std::fabs(pt[0] - pd[0]) + std::fabs(pt[1] - pd[1]) + std::fabs(pt[2] - pd[2]);
      // The strict < keeps the first of equally near positions.
      if (dist < best) {
        best = dist;
        nearest = d;
      }
    }
    // No donor position within the bound: the target vertex keeps its own weights.
    if (nearest >= 0) target->SkinWeights[t] = donor->SkinWeights[nearest];
  }

  const int motions = KZ_Lib::MotionTotal(donor);
  // The target's motion table is resized to the donor's count, and each motion is copied whole.
  Model3_MotionResize(target, motions);
  for (int i = 0; i < motions; ++i) target->Motions[i] = donor->Motions[i];

  const int bones = KZ_Lib::BoneTotal(donor);
  // Every donor bone replaces the target bone of the same index, and the bone count follows the
  // donor.
  target->BoneCount = bones;
  for (int b = 0; b < bones; ++b) {
    const MODEL3_BONE& src = donor->Bones[b];
    MODEL3_BONE& dst = target->Bones[b];
    std::memcpy(dst.Name, src.Name, sizeof dst.Name);
    dst.Parent = src.Parent;
    std::copy(src.Pivot, src.Pivot + 3, dst.Pivot);
    std::copy(src.Rotation, src.Rotation + 4, dst.Rotation);
    std::copy(src.Scale, src.Scale + 3, dst.Scale);
    // Each bone gets one key track per donor motion; where the donor bone has fewer key lists, the
    // tracks are left empty.
    Model3_BoneTrackResize(&dst, motions);
    for (int mi = 0; mi < motions; ++mi) {
      const KEY_LIST empty;
      const KEY_LIST& from = static_cast<size_t>(mi) < src.KeyLists.size() ? src.KeyLists[mi] : empty;
      // The keys copied are clamped to those the donor list actually holds.
      const int keys = KZ_Lib::Clamped(from.KeyCount, from.Keys.size());
      Model3_KeyListResize(&dst.KeyLists[mi], keys);
      std::copy(from.Keys.begin(), from.Keys.begin() + keys, dst.KeyLists[mi].Keys.begin());
    }
  }
  Model3_Release(donorId);
}
