// KZB animation: key segments per bone, Catmull-Rom interpolation of the bone keys, pose and rest
// matrices and the skinning of the screen vertices. Nothing here allocates.
#include <algorithm>

#include "core/kz.h"
#include "models/kzb.h"

namespace {

KZB_OBJECT* ObjectOf(int slot) { return slot >= 0 && slot < KZB_SLOT_MAX ? KZB_Table[slot] : nullptr; }

// A BoneCount outside 0 to 128 is clamped, so no loop indexes past Bones.
int BoneTotal(const KZB_OBJECT* o) { return std::clamp(o->BoneCount, 0, KZB_BONE_MAX); }

// The bone's key list of the current motion, or null when the bone has none for it.
const KZB_KEY_LIST* ListOf(const KZB_OBJECT* o, const KZB_BONE& bone) {
  // A motion outside the bone's lists leaves the bone keyless, which gives rest values in
  // KZB_BoneInterpolate.
  if (!bone.KeyLists || o->Motion < 0 || o->Motion >= bone.KeyListCapacity) return nullptr;
  return &bone.KeyLists[o->Motion];
}

int KeyTotal(const KZB_KEY_LIST& list) {
  return list.Keys ? std::clamp(list.KeyCount, 0, std::max(list.Capacity, 0)) : 0;
}

// A motion outside 0 to 99 counts as 0 frames, so KZB_FrameAdvance sends Frame back to 0 every
// tick.
int FrameCountOf(const KZB_OBJECT* o) {
  return o->Motion >= 0 && o->Motion < KZB_MOTION_MAX ? o->Motions[o->Motion].FrameCount : 0;
}

// matrices[j] := matrices[j] x matrices[k] for every bone j whose parent k is below it.
void Chain(const KZB_OBJECT* o, D3DXMATRIX* matrices) {
  // Parents are visited in ascending order, so a parent is already chained to its own parent when
  // its children take it. For example, with bone 1 under 0 and bone 2 under 1, k=0 fixes bone 1
  // first, then k=1 fixes bone 2. A parent index not below the bone is never applied.
  const int bones = BoneTotal(o);
  for (int k = 0; k < bones; ++k)
    for (int j = k + 1; j < bones; ++j)
      if (o->Bones[j].Parent == k) KZ.Matrix_Multiply(&matrices[j], matrices[j], matrices[k]);
}

// Each vertex is moved by subtracting its bone's rest origin (the rest matrix applied to 0,0,0),
// then posed. Bone indices at or above the bone count use the identity.
void Skin(int slot, KZB_OBJECT* o) {
  if (!o->Vertices || !o->Skins || !o->ScreenVertices) return;
  const int bones = BoneTotal(o);
  D3DXMATRIX identity;
  KZ.Matrix_Identity(&identity);
  auto pose = [&](int b) -> const D3DXMATRIX& { return b < bones ? KZB_PoseMatrices[slot][b] : identity; };
  auto rest = [&](int b) {
    D3DXVECTOR3 p(0.0f, 0.0f, 0.0f);
    KZ.Vec3_TransformPoint(&p, 0.0f, 0.0f, 0.0f, b < bones ? KZB_RestMatrices[slot][b] : identity);
    return p;
  };
  for (int v = 0; v < o->VertexCount; ++v) {
    const KZB_SKIN& s = o->Skins[v];
    const float x = o->Vertices[v][0], y = o->Vertices[v][1];
    const D3DXVECTOR3 ra = rest(s.BoneA);
    D3DXVECTOR3 pa;
    KZ.Vec3_TransformPoint(&pa, x - ra.x, y - ra.y, 0.0f, pose(s.BoneA));
    // A weight of exactly 0, exactly 1 or outside that range uses bone A alone. Otherwise the
    // result is WeightA x A + (1 - WeightA) x B; for example, 0.75 gives three quarters A.
    if (s.WeightA > 0.0f && s.WeightA < 1.0f) {
      const D3DXVECTOR3 rb = rest(s.BoneB);
      D3DXVECTOR3 pb;
      KZ.Vec3_TransformPoint(&pb, x - rb.x, y - rb.y, 0.0f, pose(s.BoneB));
      const float t = 1.0f - s.WeightA;
      o->ScreenVertices[v][0] = pa.x + (pb.x - pa.x) * t;
      o->ScreenVertices[v][1] = pa.y + (pb.y - pa.y) * t;
    } else {
      o->ScreenVertices[v][0] = pa.x;
      o->ScreenVertices[v][1] = pa.y;
    }
  }
}

}  // namespace

void KZB_KeyFind(int slot) {
  KZB_OBJECT* o = ObjectOf(slot);
  if (!o) return;
  const int frames = FrameCountOf(o);
  const int f = o->Frame;
  for (int b = 0; b < BoneTotal(o); ++b) {
    KZB_BONE& bone = o->Bones[b];
    const KZB_KEY_LIST* list = ListOf(o, bone);
    const int keys = list ? KeyTotal(*list) : 0;
    if (keys <= 1) {
      bone.Segment = 0;
      bone.Fraction = 0.0f;
      continue;
    }
    const KZB_KEY* k = list->Keys;
    const bool before = f < k[0].Frame;
    // Segment becomes the last key in list order whose frame is at or below f. When none is, a
    // value left from an earlier call remains, hence the range check below.
    for (int s = 0; s < keys; ++s)
      if (k[s].Frame <= f) bone.Segment = s;
    if (bone.Segment < 0 || bone.Segment >= keys) bone.Segment = 0;
    const int last = k[keys - 1].Frame;
    // Past the last key or before the first, the span wraps through the loop end from the last key
    // to the first. With 60 frames and keys at 0, 20 and 40, f=50 gives segment 2, length 20,
    // position 10 and fraction 0.5.
    if (bone.Segment == keys - 1 || before) {
      // Frame numbers from files may lie anywhere: the spans are taken in 64 bits.
      const float length = static_cast<float>(int64_t{frames} - last + k[0].Frame);
      // Before the first key, the frame counts on from the last key. With keys at 10 and 30 over
      // 60 frames, f=5 gives 35 / 40 = 0.875.
      const float position = static_cast<float>(before ? int64_t{f} + frames - last : int64_t{f} - last);
      bone.Fraction = length != 0.0f ? position / length : 0.0f;
      bone.Segment = keys - 1;
      continue;
    }
    const int s = bone.Segment;
    const float span = static_cast<float>(int64_t{k[s + 1].Frame} - k[s].Frame);
    bone.Fraction = span != 0.0f ? static_cast<float>(int64_t{f} - k[s].Frame) / span : 0.0f;
  }
}

void KZB_BoneInterpolate(int slot, int b, int s, float t) {
  KZB_OBJECT* o = ObjectOf(slot);
  if (!o || b < 0 || b >= KZB_BONE_MAX) return;
  KZB_BONE& bone = o->Bones[b];
  const KZB_KEY_LIST* list = ListOf(o, bone);
  const int keys = list ? KeyTotal(*list) : 0;
  if (keys == 0) {
    bone.Position[0] = bone.Position[1] = bone.Rotation = 0.0f;
    bone.Scale[0] = bone.Scale[1] = 1.0f;
    return;
  }
  const KZB_KEY* k = list->Keys;
  // A single key is copied as it is; no curve is needed.
  if (keys == 1) {
    bone.Position[0] = k[0].Position[0], bone.Position[1] = k[0].Position[1];
    bone.Rotation = k[0].Rotation;
    bone.Scale[0] = k[0].Scale[0], bone.Scale[1] = k[0].Scale[1];
    return;
  }
  // With two or more keys, the curve for segment s runs from key s to key s+1 through neighbours
  // that wrap around the list. For segment keys-1, next is key 0, matching the looping span of
  // KZB_KeyFind.
  if (s < 0 || s >= keys) s = 0;
  const int prev = s - 1 < 0 ? keys - 1 : s - 1;
  const int next = s + 1 >= keys ? 0 : s + 1;
  const int after = next + 1 >= keys ? 0 : next + 1;
  const KZB_KEY &a = k[prev], &c = k[s], &d = k[next], &e = k[after];
  for (int i = 0; i < 2; ++i) {
    bone.Position[i] = KZ.Spline_CatmullRom(a.Position[i], c.Position[i], d.Position[i], e.Position[i], t);
    bone.Scale[i] = KZ.Spline_CatmullRom(a.Scale[i], c.Scale[i], d.Scale[i], e.Scale[i], t);
  }
  bone.Rotation = KZ.Spline_CatmullRom(a.Rotation, c.Rotation, d.Rotation, e.Rotation, t);
}

void KZB_Update() {
  // Nothing is updated while the loop flag check fails.
  if (!KZ.Loop_FlagCheck()) return;
  for (int slot = 0; slot < KZB_SLOT_MAX; ++slot) {
    KZB_OBJECT* o = KZB_Table[slot];
    if (!o || KZ.KZB_Loaded[slot] != 1) continue;
    D3DXMATRIX* pose = KZB_PoseMatrices[slot];
    D3DXMATRIX* rest = KZB_RestMatrices[slot];
    KZB_KeyFind(slot);
    for (int j = 0; j < BoneTotal(o); ++j) {
      KZB_BoneInterpolate(slot, j, o->Bones[j].Segment, o->Bones[j].Fraction);
      const KZB_BONE& b = o->Bones[j];
      // Bone 0 always takes the identity for both matrices; its interpolated key is not used.
      if (j == 0) {
        KZ.Matrix_Identity(&pose[0]);
        KZ.Matrix_Identity(&rest[0]);
        continue;
      }
      // The pose adds the key offset to the rest position and uses the negated key rotation and
      // the key scales. The rest matrix uses the rest values only.
      KZ.Matrix_World(&pose[j], b.Position[0] + b.RestPosition[0], b.Position[1] + b.RestPosition[1], 0.0f, 0.0f, 0.0f,
                      -b.Rotation, b.Scale[0], b.Scale[1], 1.0f);
      KZ.Matrix_World(&rest[j], b.RestPosition[0], b.RestPosition[1], 0.0f, 0.0f, 0.0f, b.RestRotation, b.RestScale[0],
                      b.RestScale[1], 1.0f);
    }
    // Only the matrices rebuilt above (bones of loaded slots) are chained: chaining stale ones
    // would compound them frame after frame.
    Chain(o, pose);
    // Chaining runs after every bone's local matrix is built, so each parent is complete when it
    // is applied.
    Chain(o, rest);
    Skin(slot, o);
  }
}

void KZB_FrameAdvance(int slot) {
  KZB_OBJECT* o = ObjectOf(slot);
  if (!o) return;
  // Each call adds one tick, so exactly one frame passes per call. The loop still drains any tick
  // total at or above 1.
  o->Tick += 1.0f;
  while (o->Tick >= 1.0f) {
    ++o->Frame;
    o->Tick -= 1.0f;
    KZB_KeyFind(slot);
    if (o->Frame < 0) o->Frame = 0;
    // Reaching the frame count wraps to 0; with 60 frames, frame 59 steps to 60 and becomes 0.
    if (o->Frame >= FrameCountOf(o)) o->Frame = 0;
  }
}

D3DXVECTOR3 KZB_RestPointGet(int slot, int bone, float x, float y, float z) {
  D3DXVECTOR3 v(x, y, z);
  // An out-of-range slot or bone returns the point unchanged.
  if (slot < 0 || slot >= KZB_SLOT_MAX || bone < 0 || bone >= KZB_BONE_MAX) return v;
  KZ.Vec3_TransformPoint(&v, x, y, z, KZB_RestMatrices[slot][bone]);
  return v;
}

D3DXVECTOR3 KZB_PosePointGet(int slot, int bone, float x, float y, float z) {
  D3DXVECTOR3 v(x, y, z);
  if (slot < 0 || slot >= KZB_SLOT_MAX || bone < 0 || bone >= KZB_BONE_MAX) return v;
  KZ.Vec3_TransformPoint(&v, x, y, z, KZB_PoseMatrices[slot][bone]);
  return v;
}
