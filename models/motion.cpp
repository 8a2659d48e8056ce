// Motions: selection with a cross-fade, the key segment of the current frame, and bone key
// interpolation.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "core/kz.h"
#include "models/model3.h"
#include "models/model3_access.h"
#include "models/model3_services.h"
#include "models/model3_state.h"

using KZ_Lib::BoneTotal;
using KZ_Lib::Clamped;
using KZ_Lib::MotionTotal;

namespace {

// The state of the model's own slot, or null for a record outside the table.
MODEL3_STATE* StateOf(const MODEL3_DATA* m) {
  MODEL3_STATE* s = Model3_StateGet(m->ModelId);
  return (s && Model3_Get(m->ModelId) == m) ? s : nullptr;
}

// Key segment of frame f in a list of n > 1 keys whose frames frameOf(j) gives, in a motion of
// frameCount frames. The wrap segment runs from the last key across the motion's end to the first.
template <class FrameOf>
void KeySegment(int32_t f, int32_t frameCount, int n, FrameOf frameOf, int32_t* key, float* factor) {
  int k = 0;
  for (int j = 0; j < n; ++j)
    if (f >= frameOf(j)) k = j;
  const int64_t first = frameOf(0);
  const int64_t last = frameOf(n - 1);
  if (k == n - 1 || f < first) {
    const int64_t length = (static_cast<int64_t>(frameCount) - last) + first;
    const int64_t into = f < first ? (static_cast<int64_t>(frameCount) - last) + f : f - last;
    // A held non-looping motion can make the wrap segment empty: no interpolation then.
    *factor = length == 0 ? 0.0f : static_cast<float>(static_cast<double>(into) / static_cast<double>(length));
    *key = n - 1;
  } else {
    const int64_t span = static_cast<int64_t>(frameOf(k + 1)) - frameOf(k);
    *factor = span == 0 ? 0.0f : static_cast<float>(static_cast<double>(f - frameOf(k)) / static_cast<double>(span));
    *key = k;
  }
}

}  // namespace

bool Model3_MotionSet(MODEL3_DATA* m, int motion) { return Model3_MotionSetBlend(m, motion, 0.0f); }

bool Model3_MotionSetBlend(MODEL3_DATA* m, int motion, float seconds) {
  if (!m || motion < 0 || motion >= MotionTotal(m)) return false;
  m->Animated = 1;
  MODEL3_STATE* s = StateOf(m);
  if (s && motion == m->Motion && s->Blend.Blending == 1) return false;
  if (s && s->Blend.Blending == 0) s->CapturePending = 1;
  m->Motion = motion;
  m->Frame = 0;
  m->Looped = 0;
  if (s) {
    s->Blend.Blending = 1;
    s->Blend.Factor = 0.0f;
    // The fade time assumes 60 ticks per second, whatever rate the loop runs at.
    s->Blend.Step = seconds <= 0.0f ? 1.0f : 1.0f / seconds / 60.0f;
  }
  return true;
}

namespace {

int MotionByName(const MODEL3_DATA* m, const char* name) {
  if (!m || !name) return -1;
  int found = -1;
  for (size_t i = 0; i < m->Motions.size(); ++i)
    if (std::strcmp(m->Motions[i].Name, name) == 0) found = static_cast<int>(i);
  return found;
}

}  // namespace

bool Model3_MotionSetByName(MODEL3_DATA* m, const char* name) {
  const int i = MotionByName(m, name);
  return i >= 0 && Model3_MotionSet(m, i);
}

bool Model3_MotionSetByNameBlend(MODEL3_DATA* m, const char* name, float seconds) {
  const int i = MotionByName(m, name);
  return i >= 0 && Model3_MotionSetBlend(m, i, seconds);
}

void Model3_MotionKeyFind(MODEL3_DATA* m) {
  if (!m) return;
  const int bones = BoneTotal(m);
  for (int i = 0; i < bones; ++i) {
    m->Bones[i].CurrentKey = 0;
    m->Bones[i].KeyFactor = 0.0f;
  }
  if (!m->Animated) return;
  const int mi = m->Motion;
  if (mi < 0 || mi >= MotionTotal(m)) return;
  MODEL3_MOTION& motion = m->Motions[mi];
  const int32_t f = m->Frame;
  const int32_t frames = motion.FrameCount;

  for (int i = 0; i < bones; ++i) {
    MODEL3_BONE& b = m->Bones[i];
    // A bone without a key list for this motion keeps key 0 and factor 0.
    if (mi >= static_cast<int>(b.KeyLists.size())) continue;
    const KEY_LIST& list = b.KeyLists[mi];
    const int n = Clamped(list.KeyCount, list.Keys.size());
    if (n <= 1) continue;
    KeySegment(
        f, frames, n, [&](int j) { return list.Keys[j].Frame; }, &b.CurrentKey, &b.KeyFactor);
  }

  for (MATERIAL_TRACK& t : motion.Tracks) {
    t.CurrentKey = 0;
    t.Factor = 0.0f;
    const int n = std::clamp(t.KeyCount, 0, KZ_Lib::MODEL3_TRACK_KEY_MAX);
    if (n < 2) continue;
    KeySegment(
        f, frames, n, [&](int j) { return t.Keys[j].Frame; }, &t.CurrentKey, &t.Factor);
  }
}

void Model3_BoneInterpolate(MODEL3_DATA* m, int bi, int k, float t) {
  if (!m || bi < 0 || bi >= KZ_Lib::MODEL3_BONE_MAX) return;
  MODEL3_BONE& b = m->Bones[bi];
  const int mi = m->Motion;
  const KEY_LIST* list = nullptr;
  if (mi >= 0 && mi < static_cast<int>(b.KeyLists.size())) list = &b.KeyLists[mi];
  const int n = list ? Clamped(list->KeyCount, list->Keys.size()) : 0;
  if (n == 0) {
    // No keys (or no key list for this motion): the identity pose.
    b.PosePosition[0] = b.PosePosition[1] = b.PosePosition[2] = 0.0f;
    b.PoseRotation[0] = b.PoseRotation[1] = b.PoseRotation[2] = 0.0f;
    b.PoseRotation[3] = 1.0f;
    b.PoseScale[0] = b.PoseScale[1] = b.PoseScale[2] = 1.0f;
    return;
  }
  k = std::clamp(k, 0, n - 1);
  const bool loop = mi >= 0 && mi < MotionTotal(m) && m->Motions[mi].Loop;
  int prev, next, after;
  if (loop) {
    prev = k - 1 < 0 ? n - 1 : k - 1;
    next = k + 1 >= n ? 0 : k + 1;
    after = next + 1 >= n ? 0 : next + 1;
  } else {
    prev = k - 1 < 0 ? 0 : k - 1;
    next = k + 1 >= n ? n - 1 : k + 1;
    after = next + 1 >= n ? n - 1 : next + 1;
  }
  const MOTION_KEY& k0 = list->Keys[prev];
  const MOTION_KEY& k1 = list->Keys[k];
  const MOTION_KEY& k2 = list->Keys[next];
  const MOTION_KEY& k3 = list->Keys[after];
  for (int c = 0; c < 3; ++c)
    b.KeyPosition[c] = KZ.Spline_CatmullRom(k0.Position[c], k1.Position[c], k2.Position[c], k3.Position[c], t);
  D3DXQUATERNION q;
  q.x = KZ.Spline_CatmullRom(k0.Rotation[0], k1.Rotation[0], k2.Rotation[0], k3.Rotation[0], t);
  q.y = KZ.Spline_CatmullRom(k0.Rotation[1], k1.Rotation[1], k2.Rotation[1], k3.Rotation[1], t);
  q.z = KZ.Spline_CatmullRom(k0.Rotation[2], k1.Rotation[2], k2.Rotation[2], k3.Rotation[2], t);
  q.w = KZ.Spline_CatmullRom(k0.Rotation[3], k1.Rotation[3], k2.Rotation[3], k3.Rotation[3], t);
  KZ.Quat_Normalize(&q);
  b.PoseRotation[0] = q.x;
  b.PoseRotation[1] = q.y;
  b.PoseRotation[2] = q.z;
  b.PoseRotation[3] = q.w;
  for (int c = 0; c < 3; ++c)
    b.PoseScale[c] = KZ.Spline_CatmullRom(k0.Scale[c], k1.Scale[c], k2.Scale[c], k3.Scale[c], t);

  // The pose position chains through the parent, which was interpolated earlier in the same pass.
  // The root (a bone that is its own parent) has no base: its pose position is its key position.
  int p = b.Parent;
  if (p < 0 || p >= BoneTotal(m)) p = 0;
  if (p == bi) {
    for (int c = 0; c < 3; ++c) b.PosePosition[c] = b.KeyPosition[c];
    return;
  }
  const MODEL3_BONE& pb = m->Bones[p];
  const D3DXVECTOR3 ri = Model3_BonePositionGet(m->ModelId, bi);
  const D3DXVECTOR3 rp = Model3_BonePositionGet(m->ModelId, p);
  const float d[3] = {ri.x - rp.x, ri.y - rp.y, ri.z - rp.z};
  D3DXMATRIX r;
  KZ.Quat_ToMatrix(&r, pb.PoseRotation[0], pb.PoseRotation[1], pb.PoseRotation[2], pb.PoseRotation[3]);
  for (int c = 0; c < 3; ++c)
    b.PosePosition[c] = pb.PosePosition[c] + d[0] * r.m[0][c] + d[1] * r.m[1][c] + d[2] * r.m[2][c] + b.KeyPosition[c];
}
