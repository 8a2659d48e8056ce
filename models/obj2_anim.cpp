// Obj2 animation: key segments per part, Catmull-Rom interpolation of the part values, the
// per-tick frame advance and the part matrices. Nothing here allocates.
#include <algorithm>

#include "core/d3dapp.h"
#include "core/kz.h"
#include "models/obj2.h"

namespace {

// Clamps the stored part count into 0 to OBJ2_PART_MAX, so loops over Parts stay inside the fixed
// table even when PartCount is negative or too large.
int PartTotal(const OBJ2_DATA* d) { return std::clamp(d->PartCount, 0, OBJ2_PART_MAX); }

// The key list of a part for the object's current motion, or null.
const OBJ2_KEY_LIST* ListOf(const OBJ2_DATA* d, int part) {
  if (part < 0 || part >= OBJ2_PART_MAX || d->Motion < 0 || d->Motion >= OBJ2_MOTION_MAX) return nullptr;
  const std::vector<OBJ2_KEY_LIST>& lists = d->Parts[part].KeyLists;
  // A motion index past the end of this part's KeyLists also gives null, so the part is treated as
  // having no keys.
  return static_cast<size_t>(d->Motion) < lists.size() ? &lists[static_cast<size_t>(d->Motion)] : nullptr;
}

int KeyTotal(const OBJ2_KEY_LIST& list) {
  // The usable key count is KeyCount limited by both the stored vector size and OBJ2_KEY_MAX; for
  // example, KeyCount 10 with 6 stored keys gives 6, and a negative count gives 0.
  return std::clamp(list.KeyCount, 0, static_cast<int>(std::min<size_t>(list.Keys.size(), OBJ2_KEY_MAX)));
}

int FrameCountOf(const OBJ2_DATA* d) {
  // A motion index outside Motions gives 0 frames, which makes Obj2_FrameAdvance put the frame
  // back to 0 on every step.
  return d->Motion >= 0 && static_cast<size_t>(d->Motion) < d->Motions.size()
             ? d->Motions[static_cast<size_t>(d->Motion)].FrameCount
             : 0;
}

// A splined colour component cut to a whole number in 0-255 (NaN gives 0).
int ColorByte(float v) { return v >= 0.0f ? (v < 255.0f ? static_cast<int>(v) : 255) : 0; }

}  // namespace

// For each part, sets Segment to the key the current frame has reached and Fraction to how far it
// is towards the next key; Obj2_Update then hands both to Obj2_PartInterpolate. The keys are taken
// to be in rising frame order.
void Obj2_KeyFind(int id) {
  OBJ2_DATA* d = Obj2_Get(id);
  if (!d || !d->InUse || d->PartCount < 1) return;
  const int frames = FrameCountOf(d);
  const int f = d->Frame;
  for (int i = 0; i < PartTotal(d); ++i) {
    OBJ2_PART& part = d->Parts[i];
    const OBJ2_KEY_LIST* list = ListOf(d, i);
    const int keys = list ? KeyTotal(*list) : 0;
    if (keys <= 1) {
      part.Segment = 0;
      part.Fraction = 0.0f;
      continue;
    }
    const auto& k = list->Keys;
    // A frame ahead of the first key belongs to the wrap-around span, which runs from the last key
    // to the motion's end and then on to the first key.
    const bool before = f < k[0].Frame;
    for (int s = 0; s < keys; ++s)
      if (k[s].Frame <= f) part.Segment = s;
    if (part.Segment < 0 || part.Segment >= keys) part.Segment = 0;
    const int last = k[keys - 1].Frame;
    // Worked example: 60 frames with keys at 10 and 50. At f 55, length is 60 - 50 + 10 = 20 and
    // position is 5, so Fraction is 0.25. At f 5 (before), position is 5 + 60 - 50 = 15, so
    // Fraction is 0.75. Segment is 1 in both cases.
    if (part.Segment == keys - 1 || before) {
      // Frame numbers from files may lie anywhere: the spans are taken in 64 bits.
      const float length = static_cast<float>(int64_t{frames} - last + k[0].Frame);
      const float position = static_cast<float>(before ? int64_t{f} + frames - last : int64_t{f} - last);
      part.Fraction = length != 0.0f ? position / length : 0.0f;
      part.Segment = keys - 1;
      continue;
    }
    const int s = part.Segment;
    const float span = static_cast<float>(int64_t{k[s + 1].Frame} - k[s].Frame);
    // With keys at 10 and 30 and f 15, Fraction is 5 / 20 = 0.25. Two keys on the same frame give
    // a span of 0 and a Fraction of 0 rather than a division.
    part.Fraction = span != 0.0f ? static_cast<float>(int64_t{f} - k[s].Frame) / span : 0.0f;
  }
}

void Obj2_PartInterpolate(int id, int part, int s, float t) {
  OBJ2_DATA* d = Obj2_Get(id);
  if (!d || part < 0 || part >= OBJ2_PART_MAX) return;
  OBJ2_PART& p = d->Parts[part];
  const OBJ2_KEY_LIST* list = ListOf(d, part);
  const int keys = list ? KeyTotal(*list) : 0;
  // A part with no keys is reset to hidden, at the origin, with unit scale, texture 0 and all four
  // colour components 255.
  if (keys == 0) {
    p.Visible = 0;
    p.X = p.Y = p.Rotation = 0.0f;
    p.ScaleX = p.ScaleY = 1.0f;
    p.TextureNo = 0;
    for (int32_t& c : p.Color) c = 255;
    return;
  }
  if (s < 0 || s >= keys) s = 0;
  const auto& k = list->Keys;
  // Visibility and texture number are not splined: they switch exactly at key s.
  p.Visible = k[s].Visible;
  p.TextureNo = k[s].TextureNo;
  if (keys == 1) {
    p.X = k[s].X, p.Y = k[s].Y, p.Rotation = k[s].Rotation;
    p.ScaleX = k[s].ScaleX, p.ScaleY = k[s].ScaleY;
    for (int c = 0; c < 4; ++c) p.Color[c] = k[s].Color[c];
    return;
  }
  // The neighbours wrap around the key list, so a looping motion stays smooth across the end. With
  // 3 keys and s 2: prev 1, next 0, after 1. With 2 keys and s 0: prev 1, next 1, after 0.
  const int prev = s - 1 < 0 ? keys - 1 : s - 1;
  const int next = s + 1 >= keys ? 0 : s + 1;
  const int after = next + 1 >= keys ? 0 : next + 1;
  const OBJ2_KEY &a = k[prev], &b = k[s], &c = k[next], &e = k[after];
  // Reads the same float member from the four keys and splines it at t.
  auto spline = [&](float OBJ2_KEY::*v) { return KZ.Spline_CatmullRom(a.*v, b.*v, c.*v, e.*v, t); };
  p.X = spline(&OBJ2_KEY::X);
  p.Y = spline(&OBJ2_KEY::Y);
  p.Rotation = spline(&OBJ2_KEY::Rotation);
  p.ScaleX = spline(&OBJ2_KEY::ScaleX);
  p.ScaleY = spline(&OBJ2_KEY::ScaleY);
  // Catmull-Rom can overshoot its keys, so each colour is splined as a float and cut back into
  // 0-255 by ColorByte.
  for (int i = 0; i < 4; ++i)
    p.Color[i] = ColorByte(KZ.Spline_CatmullRom(static_cast<float>(a.Color[i]), static_cast<float>(b.Color[i]),
                                                static_cast<float>(c.Color[i]), static_cast<float>(e.Color[i]), t));
}

void Obj2_Update(OBJ2_DATA* d) {
  if (!d) return;
  // Must run before the interpolation, which reads the Segment and Fraction this call sets.
  Obj2_KeyFind(d->Id);
  for (int i = 0; i < PartTotal(d); ++i) Obj2_PartInterpolate(d->Id, i, d->Parts[i].Segment, d->Parts[i].Fraction);
}

void Obj2_UpdateAll() {
  for (OBJ2_DATA* d : SysState.Obj2DataList)
    if (d && d->InUse) Obj2_Update(d);
}

// Tick gains exactly 1 per call, so the loop moves one frame per call and carries any fraction
// already in Tick. The segments are refreshed after each frame step. A negative frame, or one at
// or past the motion's frame count, restarts at 0.
void Obj2_FrameAdvance(int id) {
  OBJ2_DATA* d = Obj2_Get(id);
  if (!d) return;
  d->Tick += 1.0f;
  while (d->Tick >= 1.0f) {
    ++d->Frame;
    d->Tick -= 1.0f;
    Obj2_KeyFind(id);
    if (d->Frame < 0) d->Frame = 0;
    if (d->Frame >= FrameCountOf(d)) d->Frame = 0;
  }
}

void Obj2_PartMatrices(int id) {
  OBJ2_DATA* d = Obj2_Get(id);
  OBJ2_DRAW* draw = Obj2_DrawGet(id);
  if (!d || !draw) return;
  const int parts = PartTotal(d);
  for (int i = 0; i < parts; ++i) {
    const OBJ2_PART& p = d->Parts[i];
    // Part 0, and every part while texture info 0 is absent, gets an identity local matrix. The
    // others take position, negated rotation and scale from the interpolated part values.
    if (i > 0 && draw->TexInfos[0])
      KZ.Matrix_World(&draw->Local[i], p.X, p.Y, 0.0f, 0.0f, 0.0f, -p.Rotation, p.ScaleX, p.ScaleY, 0.0f);
    else
      KZ.Matrix_Identity(&draw->Local[i]);
  }
  // Runs only after every Local is built, because each chain reads the Local matrices of the
  // part's ancestors.
  for (int i = 0; i < parts; ++i) draw->World[i] = Obj2_PartChain(id, i);
}

D3DXMATRIX Obj2_PartChain(int id, int part) {
  D3DXMATRIX world;
  KZ.Matrix_Identity(&world);
  const OBJ2_DATA* d = Obj2_Get(id);
  const OBJ2_DRAW* draw = Obj2_DrawGet(id);
  // Bad input gives the identity matrix.
  if (!d || !draw || part < 0 || part >= OBJ2_PART_MAX) return world;
  world = draw->Local[part];
  // Up the parent chain to part 0; a chain longer than the part table (a cycle) stops there.
  int parent = d->Parent[part];
  for (int steps = 0; parent > 0 && parent < OBJ2_PART_MAX && steps < OBJ2_PART_MAX; ++steps) {
    // The part's own matrix comes first and each ancestor's follows. Part 0 is never multiplied
    // in, because the loop stops at parent 0.
    KZ.Matrix_Multiply(&world, world, draw->Local[parent]);
    parent = d->Parent[parent];
  }
  return world;
}
