// KZO animation: key segments, Catmull-Rom interpolation of the part keys, the per-tick frame
// advance, the per-frame part matrices and the object setters. Nothing here allocates.
#include <algorithm>

#include "core/engine_stubs.h"
#include "core/kz.h"
#include "models/kzo.h"

namespace {

// A slot counts as active only when its record exists, its part-0 flag is 1 and it holds at least
// the root part; KZO_KeyFind and KZO_Update skip any other slot, while KZO_FrameAdvance needs only
// the record.
bool Active(int slot) {
  return slot >= 0 && slot < KZO_SLOT_MAX && KZO_Table[slot] && KZ.KZO_PartLoaded[slot][0] == 1 &&
         KZO_Table[slot]->PartCount >= 1;
}

// Clamps the part count to 0..KZO_PART_MAX, so a count taken from a file can never index past the
// part arrays.
int PartTotal(const KZO_OBJECT* o) {
  return o->PartCount < 0 ? 0 : (o->PartCount > KZO_PART_MAX ? KZO_PART_MAX : o->PartCount);
}

// Checks only the motion array's bounds, not MotionCount; a null result makes the callers leave
// their outputs as they were.
const KZO_MOTION* CurrentMotion(const KZO_OBJECT* o) {
  return o->Motion >= 0 && o->Motion < KZO_MOTION_MAX ? &o->Motions[o->Motion] : nullptr;
}

int KeyTotal(const KZO_MOTION& m) { return m.KeyCount < 0 ? 0 : (m.KeyCount > KZO_KEY_MAX ? KZO_KEY_MAX : m.KeyCount); }

// matrices[k] := matrices[k] x matrices[j] for every present child k of a present part j; only a
// child with a higher index than its parent, inside the part list, is chained.
void Chain(int slot, int parts, D3DXMATRIX* matrices) {
  const KZO_OBJECT* o = KZO_Table[slot];
  // Parents are visited in ascending order, so a parent is already chained to its own ancestors
  // when its children take it. For example, with part 1 under 0 and part 2 under 1, matrix 1 takes
  // matrix 0 first, then matrix 2 takes the finished matrix 1.
  for (int j = 0; j < parts; ++j) {
    if (KZ.KZO_PartLoaded[slot][j] != 1) continue;
    for (int k = j + 1; k < parts; ++k)
      if (KZ.KZO_PartLoaded[slot][k] == 1 && o->Parts[k].Parent == j)
        KZ.Matrix_Multiply(&matrices[k], matrices[k], matrices[j]);
  }
}

}  // namespace

// Finds the segment holding the current frame and the fraction of it covered. For example, with
// keys at 0, 20 and 40 and FrameCount 60, frame 30 gives segment 1 and fraction (30-20)/20 = 0.5.
void KZO_KeyFind(int slot) {
  if (!Active(slot)) return;
  KZO_OBJECT* o = KZO_Table[slot];
  const KZO_MOTION* motion = CurrentMotion(o);
  if (!motion) return;
  const int keys = KeyTotal(*motion);
  const int frame = o->Frame;
  // With zero or one key there is no span, so the interpolation sees segment 0 at its start.
  if (keys <= 1) {
    o->Segment = 0;
    o->Fraction = 0.0f;
    return;
  }
  const bool before = frame < motion->KeyFrames[0];
  // This relies on ascending key frames and keeps the last key at or before the frame; when no key
  // qualifies, the stale segment is caught below.
  for (int i = 0; i < keys; ++i)
    if (motion->KeyFrames[i] <= frame) o->Segment = i;
  if (o->Segment < 0 || o->Segment >= keys) o->Segment = 0;
  const int last = motion->KeyFrames[keys - 1];
  // After the last key, or before the first, the motion wraps from the last key to the first. For
  // example, with keys 10 and 30 in 60 frames, frame 5 gives length 60-30+10 = 40, position
  // 60-30+5 = 35 and fraction 0.875 on segment 1.
  if (o->Segment == keys - 1 || before) {
    // Frame numbers from files may lie anywhere: the spans are taken in 64 bits.
    const float length = static_cast<float>(int64_t{motion->FrameCount} - last + motion->KeyFrames[0]);
    const float position = static_cast<float>(before ? int64_t{motion->FrameCount} - last + frame
                                                     : int64_t{frame} - last);
    o->Fraction = length != 0.0f ? position / length : 0.0f;
    o->Segment = keys - 1;
    return;
  }
  const int s = o->Segment;
  // Two keys on the same frame give a zero span and fraction 0.
  const float span = static_cast<float>(int64_t{motion->KeyFrames[s + 1]} - motion->KeyFrames[s]);
  o->Fraction = span != 0.0f ? static_cast<float>(int64_t{frame} - motion->KeyFrames[s]) / span : 0.0f;
}

// Catmull-Rom through the keys before, at, after and two after segment s, with indices wrapping so
// the motion loops. It reads no more keys than both the motion's key count and the list hold.
void KZO_PartInterpolate(int slot, int part, int s, float t) {
  if (slot < 0 || slot >= KZO_SLOT_MAX || !KZO_Table[slot] || part < 0 || part >= KZO_PART_MAX) return;
  KZO_OBJECT* o = KZO_Table[slot];
  const KZO_MOTION* motion = CurrentMotion(o);
  if (!motion) return;
  KZO_PART& p = o->Parts[part];
  const std::vector<KZO_KEY>& list = p.Keys[o->Motion];
  // A part with no keys for this motion keeps its previous output.
  if (list.empty()) return;
  const int keys = std::min<int>(KeyTotal(*motion), static_cast<int>(list.size()));
  if (keys == 0) {
    for (int i = 0; i < 3; ++i) p.Position[i] = p.Rotation[i] = 0.0f, p.Scale[i] = 1.0f;
    return;
  }
  if (s < 0 || s >= keys) s = 0;
  // For example, with 4 keys and s = 3: prev 2, next 0, after 1; with 2 keys and s = 1: prev 0,
  // next 0, after 1.
  const int prev = s - 1 < 0 ? keys - 1 : s - 1;
  const int next = s + 1 >= keys ? 0 : s + 1;
  const int after = next + 1 >= keys ? 0 : next + 1;
  const KZO_KEY &k0 = list[prev], &k1 = list[s], &k2 = list[next], &k3 = list[after];
  for (int i = 0; i < 3; ++i) {
    p.Position[i] = KZ.Spline_CatmullRom(k0.Position[i], k1.Position[i], k2.Position[i], k3.Position[i], t);
    p.Rotation[i] = KZ.Spline_CatmullRom(k0.Rotation[i], k1.Rotation[i], k2.Rotation[i], k3.Rotation[i], t);
    p.Scale[i] = KZ.Spline_CatmullRom(k0.Scale[i], k1.Scale[i], k2.Scale[i], k3.Scale[i], t);
  }
}

// Rebuilds pivot matrices (translation only, root identity) and animated matrices for every active
// slot that has a render block. The object's own position, rotation and scale are not folded into
// either set.
void KZO_Update() {
  KZO_FrameHook();
  for (int slot = 0; slot < KZO_SLOT_MAX; ++slot) {
    if (!Active(slot) || !KZO_DrawTable[slot]) continue;
    KZO_OBJECT* o = KZO_Table[slot];
    KZO_DRAW* d = KZO_DrawTable[slot];
    const int parts = PartTotal(o);
    KZ.Matrix_Identity(&d->PivotMatrices[0]);
    for (int j = 1; j < parts; ++j)
      KZ.Matrix_World(&d->PivotMatrices[j], o->Pivot[j][0], o->Pivot[j][1], o->Pivot[j][2], 0, 0, 0, 1, 1, 1);
    Chain(slot, parts, d->PivotMatrices);

    // Segment and Fraction must match the current Frame before any part is interpolated.
    KZO_KeyFind(slot);
    for (int j = 0; j < parts; ++j) {
      KZO_PartInterpolate(slot, j, o->Segment, o->Fraction);
      const KZO_PART& p = o->Parts[j];
      // Part 0 is still interpolated, but its matrix stays identity.
      if (j == 0)
        KZ.Matrix_Identity(&d->PartMatrices[0]);
      else
        KZ.Matrix_World(&d->PartMatrices[j], p.Position[0], p.Position[1], p.Position[2], p.Rotation[0], p.Rotation[1],
                        p.Rotation[2], p.Scale[0], p.Scale[1], p.Scale[2]);
    }
    Chain(slot, parts, d->PartMatrices);
  }
}

// Tick grows by exactly 1 per call, so the loop runs once: the frame steps, the segment is
// refreshed, and the frame returns to 0 on reaching FrameCount.
void KZO_FrameAdvance(int slot) {
  if (slot < 0 || slot >= KZO_SLOT_MAX || !KZO_Table[slot]) return;
  KZO_OBJECT* o = KZO_Table[slot];
  o->Tick += 1.0f;
  while (o->Tick >= 1.0f) {
    ++o->Frame;
    o->Tick -= 1.0f;
    KZO_KeyFind(slot);
    if (o->Frame < 0) o->Frame = 0;
    const KZO_MOTION* motion = CurrentMotion(o);
    if (!motion || o->Frame >= motion->FrameCount) o->Frame = 0;
  }
}

// The motion index must be below MotionCount. The frame is kept and wrapped at most once: Frame 70
// under a 60-frame motion becomes 10, while 130 becomes 70, which the next advance resets to 0.
bool KZO_MotionSet(KZO_OBJECT* o, int motion) {
  if (!o || motion < 0 || motion >= o->MotionCount || motion >= KZO_MOTION_MAX) return false;
  o->Motion = motion;
  const int frames = o->Motions[motion].FrameCount;
  if (o->Frame >= frames) o->Frame -= frames;
  return true;
}

bool KZO_PositionSet(KZO_OBJECT* o, float x, float y, float z) {
  if (!o) return false;
  o->Position[0] = x, o->Position[1] = y, o->Position[2] = z;
  return true;
}
bool KZO_PositionSetV(KZO_OBJECT* o, D3DXVECTOR3 v) { return KZO_PositionSet(o, v.x, v.y, v.z); }

bool KZO_RotationSet(KZO_OBJECT* o, float x, float y, float z) {
  if (!o) return false;
  o->Rotation[0] = x, o->Rotation[1] = y, o->Rotation[2] = z;
  return true;
}
bool KZO_RotationSetV(KZO_OBJECT* o, D3DXVECTOR3 v) { return KZO_RotationSet(o, v.x, v.y, v.z); }

// Adds to the stored angles with no wrap into 0 to 360.
bool KZO_RotationAdd(KZO_OBJECT* o, float x, float y, float z) {
  if (!o) return false;
  o->Rotation[0] += x, o->Rotation[1] += y, o->Rotation[2] += z;
  return true;
}

bool KZO_ScaleSet(KZO_OBJECT* o, float x, float y, float z) {
  if (!o) return false;
  o->Scale[0] = x, o->Scale[1] = y, o->Scale[2] = z;
  return true;
}
bool KZO_ScaleSetV(KZO_OBJECT* o, D3DXVECTOR3 v) { return KZO_ScaleSet(o, v.x, v.y, v.z); }
