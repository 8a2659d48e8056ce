// The humanoid rig every character shares: 18 bones (0 the root, 16 the right hand, where the
// heroine's gun hangs), placed by per-character proportions, and poses of it.
//
// The figure stands on y = 0 and faces -Z; its left side is +X. Motion keys hold model-space
// rotations (the engine chains positions through the parents but not rotations), so a pose is
// given as local turns per bone and resolved down the hierarchy here.
#pragma once

#include <vector>

#include "mesh_builder.h"

namespace datagen {

enum RigBone {
  ROOT = 0,
  HIPS,
  CHEST,
  NECK,
  HEAD,
  L_THIGH,
  L_SHIN,
  L_FOOT,
  R_THIGH,
  R_SHIN,
  R_FOOT,
  L_UPPER,
  L_FORE,
  L_HAND,
  R_UPPER,
  R_FORE,
  R_HAND,
  TAIL,
  RIG_BONES
};

// Sizes of one figure, in world units.
struct Proportions {
  float height = 16.0f;    // top of the head
  float hipHeight = 7.6f;  // hip joint above the ground
  float shoulderHeight = 12.6f;
  float shoulderHalf = 2.7f;  // shoulder joint from the middle
  float hipHalf = 1.1f;
  float upperArm = 2.6f;
  float foreArm = 2.4f;
  float limb = 0.55f;      // half thickness of arms
  float leg = 0.75f;       // half thickness of legs
  float chestHalf = 2.2f;  // half width of the chest
  float waistHalf = 1.5f;
  float depth = 1.2f;  // half depth of the torso
  float head = 1.35f;  // half size of the head
  float neck = 0.6f;
  float hunch = 0.0f;  // forward lean of the upper body at rest, in degrees
};

// Joint positions at rest, in model space.
struct Joints {
  Vec3 at[RIG_BONES];
};
Joints RigJoints(const Proportions& p);
// The bones with their names, parents and pivots (offsets from the parent's joint).
std::vector<BoneSpec> RigBones(const Proportions& p);

// A pose: per bone a local turn (degrees about x, then y, then z, in the parent's frame) and an
// offset of the hips. Rotating about +x swings a hanging limb forward.
struct Pose {
  Vec3 turn[RIG_BONES];
  Vec3 hips;
  // When set, the right hand keeps this model-space turn whatever the arm does (the gun stays
  // level and points forward).
  bool handLevel = false;
};

// Linear blend of two poses.
Pose Lerp(const Pose& a, const Pose& b, float t);

// The key of a pose: the model-space rotation of every bone and the hips offset.
PoseKey ResolvePose(int frame, const Pose& pose, const std::vector<BoneSpec>& bones);

// Keeps successive quaternions of each bone in one hemisphere, so that the spline between keys
// takes the short way.
void AlignKeys(MotionSpec* motion);

}  // namespace datagen
