// The per-tick step of the models (frames, end rules, cross-fade weight, uv scrolling) and the
// per-frame step (object matrices, render buffers, bind and pose matrices with the cross-fade,
// skinning, attached objects).
#include "models/animation_step.h"

#include <algorithm>

#include "core/d3dapp.h"
#include "core/kz.h"
#include "models/chara_object.h"
#include "models/kzb.h"
#include "models/kzo.h"
#include "models/model3_access.h"
#include "models/model3_bone.h"
#include "models/obj2.h"

using KZ_Lib::BoneTotal;
using KZ_Lib::Clamped;
using KZ_Lib::MotionTotal;

namespace {

// One tick of a ready model.
void ModelAdvance(MODEL3_DATA* m, MODEL3_STATE* s) {
  // The end rule is that of the motion current when the advance began.
  const int start = m->Motion;
  const bool valid = start >= 0 && start < MotionTotal(m);
  const int32_t frames = valid ? m->Motions[start].FrameCount : 0;
  const int next = valid ? m->Motions[start].Next : -1;
  const bool loop = valid && m->Motions[start].Loop;
  m->TickAccum += 1.0f;
  while (m->TickAccum >= 1.0f) {
    m->Frame += 1;
    m->TickAccum -= 1.0f;
    if (s->Blend.Blending == 1) {
      s->Blend.Factor += s->Blend.Step;
      if (s->Blend.Factor > 1.0f) s->Blend.Factor = 1.0f;
    }
    Model3_UVScroll(m);
    if (m->Frame < 0) m->Frame = 0;
    if (m->Frame >= frames) {
      // A next motion that cannot be selected (out of range, or the running motion itself)
      // falls back to the loop or hold rule, so the frame never runs past the end.
      if (next == -1 || !Model3_MotionSet(m, next)) {
        if (loop) {
          m->Frame = 0;
          m->Looped = 1;
        } else {
          m->Frame = frames;
        }
      }
    }
    Model3_MotionKeyFind(m);
  }
}

// The displayed pose moves from the captured pose towards the motion's pose by the factor.
void CrossFade(MODEL3_DATA* m, MODEL3_STATE* s, int id) {
  const int nb = BoneTotal(m);
  if (s->CapturePending == 1) {
    // The first motion of the model shows at once.
    s->CapturePending = 0;
    s->Blend.Factor = 1.0f;
    for (int j = 0; j < nb; ++j) {
      std::copy(m->Bones[j].PosePosition, m->Bones[j].PosePosition + 3, s->CapturedPositions[j]);
      std::copy(m->Bones[j].PoseRotation, m->Bones[j].PoseRotation + 4, s->CapturedRotations[j]);
    }
  }
  Model3_PoseBuild(m, id);
  const float f = s->Blend.Factor;
  const int n = std::min<int>(nb, static_cast<int>(s->BoneMatrices.size()));
  for (int j = 0; j < n; ++j) {
    const MODEL3_BONE& b = m->Bones[j];
    float* cr = s->CapturedRotations[j];
    float* cp = s->CapturedPositions[j];
    D3DXQUATERNION q;
    KZ.Quat_Slerp(&q, D3DXQUATERNION{cr[0], cr[1], cr[2], cr[3]},
                  D3DXQUATERNION{b.PoseRotation[0], b.PoseRotation[1], b.PoseRotation[2], b.PoseRotation[3]}, f);
    cr[0] = q.x;
    cr[1] = q.y;
    cr[2] = q.z;
    cr[3] = q.w;
    for (int k = 0; k < 3; ++k) cp[k] = cp[k] + (b.PosePosition[k] - cp[k]) * f;
    D3DXMATRIX& pose = s->BoneMatrices[j].Pose;
    KZ.Quat_ToMatrix(&pose, q.x, q.y, q.z, q.w);
    pose.m[3][0] = cp[0];
    pose.m[3][1] = cp[1];
    pose.m[3][2] = cp[2];
  }
}

}  // namespace

void Model3_UVScroll(MODEL3_DATA* m) {
  if (!m) return;
  const int materials = Clamped(m->MaterialCount, m->Materials.size());
  for (int c = 0; c < materials; ++c) {
    MODEL3_MATERIAL& mat = m->Materials[c];
    if (mat.UvScroll != 1) continue;
    mat.ScrollOffset[0] += static_cast<double>(mat.ScrollSpeed[0]) * 0.001;
    mat.ScrollOffset[1] += static_cast<double>(mat.ScrollSpeed[1]) * 0.001;
  }
}

void Model3_FrameAdvance() {
  const int models = Model3_Count();
  for (int id = 0; id < models; ++id) {
    MODEL3_DATA* m = Model3_Get(id);
    if (!Model3_IsReady(m)) continue;
    ModelAdvance(m, Model3_StateGet(id));
  }
}

void Model3_PoseUpdate() {
  if (KZ.Loading || !KZ.Loop_FlagCheck()) return;
  const int objects = CharaObject_Count();
  for (int i = 0; i < objects; ++i) CharaObject_MatrixUpdate(i);
  const int models = Model3_Count();
  for (int id = 0; id < models; ++id) {
    MODEL3_DATA* m = Model3_Get(id);
    if (!Model3_IsReady(m)) continue;
    Model3_BufferUpdate(m, id);
    if (!m->Animated) continue;
    Model3_BindPoseBuild(m, id);
    MODEL3_STATE* s = Model3_StateGet(id);
    if (s->Blend.Blending == 0)
      Model3_PoseBuild(m, id);
    else
      CrossFade(m, s, id);
    Model3_SkinUpdate(m, id);
  }
  // After every pose, so attached objects follow this frame's bones.
  for (int i = 0; i < objects; ++i) CharaObject_ParentApply(i);
}
