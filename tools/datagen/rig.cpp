// The humanoid rig every character shares.
#include "rig.h"

#include <d3dx9math.h>

#include "core/kz.h"

namespace datagen {

namespace {

// One name per bone, in the order of RigBone, so an index here is the bone's index everywhere
// else.
const char* const kBoneNames[RIG_BONES] = {"親ボーン", "腰",   "胸",     "首",     "頭",   "左もも",
                                           "左すね",   "左足", "右もも", "右すね", "右足", "左上腕",
                                           "左前腕",   "左手", "右上腕", "右前腕", "右手", "尻尾"};
// Each bone's parent comes before it in this order, which ResolvePose needs because it walks the
// bones by index. The root's own entry is never read.
const int kParents[RIG_BONES] = {0,       ROOT,   HIPS,  CHEST,   NECK,   HIPS,  L_THIGH, L_SHIN, HIPS,
                                 R_THIGH, R_SHIN, CHEST, L_UPPER, L_FORE, CHEST, R_UPPER, R_FORE, HIPS};

// Composes the three turns so that x is applied first, then y, then z, in the order a Pose states
// them.
D3DXMATRIX Turn(Vec3 degrees) {
  D3DXMATRIX x, y, z, m;
  KZ.Matrix_RotationX(&x, degrees.x);
  KZ.Matrix_RotationY(&y, degrees.y);
  KZ.Matrix_RotationZ(&z, degrees.z);
  KZ.Matrix_Multiply(&m, x, y);
  KZ.Matrix_Multiply(&m, m, z);
  return m;
}

}  // namespace

Joints RigJoints(const Proportions& p) {
  Joints j;
  const float ankle = 0.55f;
  const float knee = ankle + (p.hipHeight - ankle) * 0.5f;
  const float chest = p.hipHeight + (p.shoulderHeight - p.hipHeight) * 0.45f;
  j.at[ROOT] = {0, 0, 0};
  j.at[HIPS] = {0, p.hipHeight, 0};
  j.at[CHEST] = {0, chest, 0};
  j.at[NECK] = {0, p.shoulderHeight + 0.2f, 0};
  j.at[HEAD] = {0, p.shoulderHeight + 0.2f + p.neck, 0};
  const float sides[2] = {1.0f, -1.0f};  // left is +x
  for (int s = 0; s < 2; ++s) {
    const float x = sides[s];
    const int thigh = s == 0 ? L_THIGH : R_THIGH;
    j.at[thigh] = {x * p.hipHalf, p.hipHeight - 0.3f, 0};
    // Uses thigh + 1 and thigh + 2 because shin and foot follow each thigh in RigBone, and fore
    // and hand follow each upper arm.
    j.at[thigh + 1] = {x * p.hipHalf, knee, 0};
    j.at[thigh + 2] = {x * p.hipHalf, ankle, 0};
    const int upper = s == 0 ? L_UPPER : R_UPPER;
    const float sy = p.shoulderHeight - 0.3f;
    j.at[upper] = {x * p.shoulderHalf, sy, 0};
    j.at[upper + 1] = {x * p.shoulderHalf, sy - p.upperArm, 0};
    j.at[upper + 2] = {x * p.shoulderHalf, sy - p.upperArm - p.foreArm, 0};
  }
  j.at[TAIL] = {0, p.hipHeight - 0.2f, p.depth};
  return j;
}

std::vector<BoneSpec> RigBones(const Proportions& p) {
  const Joints j = RigJoints(p);
  std::vector<BoneSpec> bones(RIG_BONES);
  for (int i = 0; i < RIG_BONES; ++i) {
    bones[i].name = kBoneNames[i];
    bones[i].parent = kParents[i];
    // For example, the chest's pivot is (0, 9.85 - 7.6, 0) = (0, 2.25, 0) with the defaults.
    bones[i].pivot = i == ROOT ? Vec3{} : j.at[i] - j.at[kParents[i]];
  }
  return bones;
}

Pose Lerp(const Pose& a, const Pose& b, float t) {
  // Starts from a, so handLevel comes from a, and t is not clamped.
  Pose out = a;
  for (int i = 0; i < RIG_BONES; ++i) out.turn[i] = a.turn[i] + (b.turn[i] - a.turn[i]) * t;
  out.hips = a.hips + (b.hips - a.hips) * t;
  return out;
}

PoseKey ResolvePose(int frame, const Pose& pose, const std::vector<BoneSpec>& bones) {
  PoseKey key;
  key.frame = frame;
  const size_t n = bones.size();
  std::vector<D3DXMATRIX> abs(n);
  key.rotations.resize(n);
  key.offsets.assign(n, Vec3{});
  // Each absolute rotation is the local turn times the parent's absolute rotation, already
  // resolved. The root stays identity whatever its turn.
  for (size_t i = 0; i < n; ++i) {
    const D3DXMATRIX local = i < RIG_BONES ? Turn(pose.turn[i]) : Turn({});
    if (i == ROOT) {
      KZ.Matrix_Identity(&abs[i]);
    } else {
      KZ.Matrix_Multiply(&abs[i], local, abs[bones[i].parent]);
    }
    // Replaces the hand's whole chained rotation, so the arm's turns never reach it.
    if (pose.handLevel && i == R_HAND) KZ.Matrix_RotationZ(&abs[i], 90.0f);
    D3DXQUATERNION q;
    KZ.Quat_FromMatrix(&q, abs[i]);
    KZ.Quat_Normalize(&q);
    key.rotations[i] = FLOAT4{q.x, q.y, q.z, q.w};
  }
  if (n > HIPS) key.offsets[HIPS] = pose.hips;
  return key;
}

void AlignKeys(MotionSpec* motion) {
  for (size_t k = 1; k < motion->keys.size(); ++k) {
    for (size_t b = 0; b < motion->keys[k].rotations.size(); ++b) {
      FLOAT4& q = motion->keys[k].rotations[b];
      const FLOAT4& p = motion->keys[k - 1].rotations[b];
      // q and -q give the same rotation, and each key is compared with the previous key after that
      // key has itself been aligned.
      if (q[0] * p[0] + q[1] * p[1] + q[2] * p[2] + q[3] * p[3] < 0.0f)
        for (float& c : q) c = -c;
    }
  }
}

}  // namespace datagen
