// The legacy effect-edit record.
#include "scene/kze_edit.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

#include "core/kz.h"
#include "scene/key_segment.h"
#include "scene/kzv_movie.h"

namespace {

// Each slot owns its record or stays null until KZE_EditNew makes it. Records live on the heap and
// are never freed here. A record is large because each part holds a frame table of
// LEGACY_EFFECT_FRAMES ints.
std::unique_ptr<LEGACY_EFFECT> Slots[LEGACY_EFFECT_SLOTS];

// The key count limited to the key array.
int KeyCount(const LEGACY_EFFECT_PART& part) { return std::clamp<int>(part.KeyCount, 0, LEGACY_EFFECT_KEYS); }

// Key indices 1..17 of the floats the twelve values interpolate.
constexpr int kValueFloats[12] = {2, 3, 4, 15, 16, 17, 5, 6, 7, 8, 9, 10};

}  // namespace

LEGACY_EFFECT* KZE_EditGet(int slot) {
  if (slot < 0 || slot >= LEGACY_EFFECT_SLOTS) return nullptr;
  return Slots[slot].get();
}

bool KZE_EditNew(int slot) {
  if (slot < 0 || slot >= LEGACY_EFFECT_SLOTS) return false;
  if (!Slots[slot]) {
    Slots[slot] = std::make_unique<LEGACY_EFFECT>();
    // The record is zeroed only when the slot first gets it. A slot that already has a record
    // keeps every field that the lines below do not set, such as other parts' keys and Values.
    std::memset(Slots[slot].get(), 0, sizeof(LEGACY_EFFECT));
  }
  LEGACY_EFFECT& e = *Slots[slot];
  e.Version = LEGACY_EFFECT_VERSION;
  std::snprintf(e.Name, sizeof e.Name, "%s", "新規.KZE");
  e.PartCount = 1;
  e.Length = 180;
  // Only part 0 gets its Pair; the loop below runs once because PartCount is 1.
  e.Parts[0].Pair[0] = 0;
  e.Parts[0].Pair[1] = 4;
  for (int p = 0; p < e.PartCount; ++p) {
    LEGACY_EFFECT_PART& part = e.Parts[p];
    part.Triple[0] = part.Triple[1] = part.Triple[2] = 1;
    part.KeyCount = 1;
    part.Keys[0].Frame = 0;
  }
  return true;
}

void KZE_EditKeyUpdate() {
  LEGACY_EFFECT* e = KZE_EditGet(0);
  if (!e) return;
  LEGACY_EFFECT_PART& part = e->Parts[0];
  const int count = KeyCount(part);
  if (count <= 0) return;
  // The part keeps the found key, the next key and the factor. KZE_EditInterpolate can then take
  // them as its key and factor.
  const KZ_Lib::KEY_SEGMENT segment = KZ_Lib::KeySegment_Find(part.Keys, count, Movie.Frame);
  part.Key = segment.Key;
  part.NextKey = segment.Next;
  part.Factor = segment.Factor;
}

void KZE_EditInterpolate(int slot, int partIndex, int key, float factor) {
  LEGACY_EFFECT* e = KZE_EditGet(slot);
  if (!e || partIndex < 0 || partIndex >= LEGACY_EFFECT_PARTS) return;
  LEGACY_EFFECT_PART& part = e->Parts[partIndex];
  const int count = KeyCount(part);
  if (count <= 0) return;
  // An out-of-range key is clamped, and the neighbours are clamped to the key array. For example,
  // with count 3 and key 2 the four keys used are 1, 2, 2 and 2. With one key, all four are key 0.
  const int k = std::clamp(key, 0, count - 1);
  const LEGACY_EFFECT_KEY& before = part.Keys[std::max(k - 1, 0)];
  const LEGACY_EFFECT_KEY& at = part.Keys[k];
  const LEGACY_EFFECT_KEY& next = part.Keys[std::min(k + 1, count - 1)];
  const LEGACY_EFFECT_KEY& after = part.Keys[std::min(k + 2, count - 1)];
  for (int v = 0; v < 12; ++v) {
    // The table holds 1-based f numbers, so subtracting 1 indexes F. For example, v 3 gives f15,
    // which is F[14].
    const int f = kValueFloats[v] - 1;
    part.Values[v] = KZ.Spline_CatmullRom(before.F[f], at.F[f], next.F[f], after.F[f], factor);
  }
}
