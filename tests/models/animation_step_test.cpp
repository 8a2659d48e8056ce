/*
 * Runs the per-tick motion step on small skinned models built by hand and checks frame counting,
 * the rules at a motion's end, cross-fades, objects hung on bones, pauses and UV scrolling. The
 * Animation fixture builds a 17-bone chain with two motions through the model API. Its Tick calls
 * Motion_FrameAdvance and then Model3_PoseUpdate, in the order the main loop uses, so frames are
 * read after the advance and poses after the update. The pause flags in KZ and D3DApp are shared
 * global state: the test that sets them clears them again, and the loops that build a model per
 * case free it with Model3_FreeAll before the next case.
 */
#include "models/animation_step.h"

#include <cmath>
#include <cstring>

#include "app/main_loop.h"
#include "models/chara_object.h"
#include "skin_fixture.h"

namespace {

// The quaternion (0, kHalf, 0, kHalf), with w in index 3, is a 90 degree turn about y, because cos
// 45 and sin 45 both equal sqrt(0.5).
const float kHalf = std::sqrt(0.5f);

// Adds the Runner model builder, a tick that matches the main loop, and an angle helper to the
// skin fixture.
class Animation : public SkinTest {
 protected:
  // 17 bones in a chain, each 1 above its parent. Motion 0 "run" (60 looping frames) turns every
  // bone 90 degrees about y by frame 30 and moves bone 16 by (0.5, 0, 0); motion 1 "idle" holds
  // the rest pose.
  MODEL3_DATA* Runner(int* id) {
    // Each bone gets two key lists, one per motion: the first holds a rest key and a key at frame
    // 30, the second a single rest key. Only bones 1 to 16 get the turn at frame 30, because of
    // the b > 0 test; the root keeps the identity.
    MODEL3_DATA* m = Ready(17, id);
    Model3_MotionResize(m, 2);
    std::strcpy(m->Motions[0].Name, "run");
    std::strcpy(m->Motions[1].Name, "idle");
    for (int b = 0; b < 17; ++b) {
      MODEL3_BONE& bone = m->Bones[b];
      if (b > 0) {
        bone.Parent = b - 1;
        bone.Pivot[1] = 1.0f;
      }
      Model3_BoneTrackResize(&bone, 2);
      Model3_KeyListResize(&bone.KeyLists[0], 2);
      Model3_KeyListResize(&bone.KeyLists[1], 1);
      MOTION_KEY& turned = bone.KeyLists[0].Keys[1];
      turned.Frame = 30;
      if (b > 0) {
        turned.Rotation[1] = kHalf;
        turned.Rotation[3] = kHalf;
      }
      if (b == 16) turned.Position[0] = 0.5f;
    }
    // One point at (0, 16, 0), bound wholly to bone 16, which sits at height 16 at rest since each
    // of the 16 bones above the root adds 1.
    m->PositionCount = 1;
    m->Positions = {{0, 16, 0}};
    m->SkinWeights = {{16, 0, 1.0f, 0}};
    Model3_DrawModeSet(m, 0);
    // Clears the dirty flag so that the tests start from built buffers.
    m->BuffersDirty = 0;
    return m;
  }
  // One tick and the frame after it, as the main loop runs them.
  static void Tick(int n = 1) {
    for (int i = 0; i < n; ++i) {
      Motion_FrameAdvance();
      Model3_PoseUpdate();
    }
  }
  // The turn angle is 2 acos(|w|), converted to degrees. For w = kHalf, acos gives 45 degrees, so
  // the turn is 90. The min with 1 keeps rounding above 1 from making acos return NaN.
  static float TurnDegrees(const float q[4]) { return 2.0f * std::acos(std::min(1.0f, std::fabs(q[3]))) * 57.29578f; }
};

// A 60-frame looping motion: 59 ticks reach frame 59, and the 60th wraps to 0 and sets Looped.
TEST_F(Animation, ALoopingMotionComesBackToFrameZero) {
  int id = -1;
  MODEL3_DATA* m = Runner(&id);
  ASSERT_TRUE(Model3_MotionSet(m, 0));
  Tick(59);
  EXPECT_EQ(m->Frame, 59);
  EXPECT_EQ(m->Looped, 0);
  Tick();
  EXPECT_EQ(m->Frame, 0);
  EXPECT_EQ(m->Looped, 1);
  EXPECT_EQ(m->Motion, 0);
}

// Each case sets the Loop flag and the Next motion of "run" and runs its 60 frames. A held motion
// stops at frame 60. A valid Next switches to that motion at frame 0. A Next that is out of range,
// negative, or the motion itself falls back to the Loop flag.
TEST_F(Animation, EndRulesAtTheLastFrame) {
  const struct {
    const char* name;
    uint8_t loop;
    int16_t next;
    int motion, frame;
    uint8_t looped;
  } cases[] = {
      {"held", 0, -1, 0, 60, 0},
      {"next motion", 0, 1, 1, 0, 0},
      {"next out of range, looping", 1, 99, 0, 0, 1},
      {"next is itself, held", 0, 0, 0, 60, 0},
      {"negative next, held", 0, -5, 0, 60, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    int id = -1;
    MODEL3_DATA* m = Runner(&id);
    m->Motions[0].Loop = c.loop;
    m->Motions[0].Next = c.next;
    ASSERT_TRUE(Model3_MotionSet(m, 0));
    Tick(60);
    EXPECT_EQ(m->Motion, c.motion);
    EXPECT_EQ(m->Frame, c.frame);
    EXPECT_EQ(m->Looped, c.looped);
    // A motion switched to by Next starts with Blend.Factor at 0, and one tick later the factor is
    // 1.
    if (c.motion == 1) {
      EXPECT_EQ(State(m)->Blend.Factor, 0.0f) << "selected without a fade";
      Tick();
      EXPECT_EQ(State(m)->Blend.Factor, 1.0f);
    } else {
      // Five more ticks show the difference: a looping motion reaches frame 5, and a held one
      // stays at 60.
      Tick(5);
      EXPECT_EQ(m->Frame, c.looped ? 5 : 60) << "the frame never runs past the end";
    }
    // Frees the model so that each case's Runner starts with a fresh id.
    Model3_FreeAll();
  }
}

TEST_F(Animation, ACrossFadeReachesTheNewPoseAfterItsTime) {
  int id = -1;
  MODEL3_DATA* m = Runner(&id);
  MODEL3_STATE* s = State(m);
  ASSERT_TRUE(Model3_MotionSet(m, 0));
  Tick(30);  // frame 30: every bone turned, bone 16 moved
  EXPECT_NEAR(TurnDegrees(s->CapturedRotations[1]), 90.0f, 1e-3f) << "the first motion shows at once";
  EXPECT_NEAR(s->CapturedPositions[16][0], 0.5f, 1e-5f);

  // Cross-fades to the idle rest pose over 0.5 seconds.
  ASSERT_TRUE(Model3_MotionSetBlend(m, 1, 0.5f));
  // Half-way the displayed pose lies strictly between the two (the factor grows every tick and
  // each frame moves the displayed pose by it, so it is already close to the new pose).
  Tick(15);
  const float half = TurnDegrees(s->CapturedRotations[1]);
  EXPECT_GT(half, 0.01f);
  EXPECT_LT(half, 89.99f);
  EXPECT_GT(s->CapturedPositions[16][0], 1e-4f);
  EXPECT_LT(s->CapturedPositions[16][0], 0.5f - 1e-4f);
  // The translation row of bone 16's pose matrix equals the captured blended position, so the
  // blended pose, not the raw motion pose, is what gets drawn.
  EXPECT_FLOAT_EQ(s->BoneMatrices[16].Pose.m[3][0], s->CapturedPositions[16][0]) << "the displayed pose is drawn";

  // After 30 ticks the factor is 1. Every bone b then lies at (0, b, 0), and the skinned point is
  // back at (0, 16, 0).
  Tick(15);  // 30 ticks: 0.5 seconds at 60 ticks per second
  EXPECT_NEAR(s->Blend.Factor, 1.0f, 1e-5f);
  for (int b = 0; b < 17; ++b) {
    SCOPED_TRACE(b);
    ExpectMatrixNear(s->BoneMatrices[b].Pose, Translation(0, static_cast<float>(b), 0), 1e-4f);
  }
  ExpectNear3(m->SkinnedPositions[0].data(), 0, 16, 0, 1e-4f);
}

// Hangs an object on bone 16 of a carrier placed at (5, 0, 0). The object's own position is
// ignored while ParentObject is set.
TEST_F(Animation, AnObjectOnABoneFollowsIt) {
  int id = -1;
  Runner(&id);
  ASSERT_TRUE(Model3_MotionSet(Model3_Get(id), 0));
  const int carrier = CharaObject_Create();
  CharaObject_Get(carrier)->ModelId = id;
  CharaObject_PositionSetXYZ(CharaObject_Get(carrier), 5, 0, 0);
  const int held = CharaObject_Create();
  KZ_Lib::CHARA_OBJECT* o = CharaObject_Get(held);
  o->ParentObject = carrier;
  o->ParentBone = 16;
  CharaObject_PositionSetXYZ(o, 100, 100, 100);  // not used while attached

  // At rest, bone 16 at (0, 16, 0) plus the carrier's 5 on x gives a world position of (5, 16, 0).
  Model3_PoseUpdate();  // frame 0: the rest pose
  const D3DXMATRIX& world = CharaObject_ExtGet(held)->World;
  ExpectNear3(&world.m[3][0], 5, 16, 0, 1e-4f);
  Tick(30);
  ExpectNear3(&world.m[3][0], 5.5f, 16, 0, 1e-4f);  // the bone moved by frame 30
  // Moving the carrier to (-5, 2, 0) gives -5 + 0.5 = -4.5 on x and 2 + 16 = 18 on y, after a pose
  // update alone with no frame advance.
  CharaObject_PositionSetXYZ(CharaObject_Get(carrier), -5, 2, 0);
  Model3_PoseUpdate();
  ExpectNear3(&world.m[3][0], -4.5f, 18, 0, 1e-4f);
}

// Loading stops both frames and poses. A playing video stops frames but still computes poses.
// LoopFlag lets frames run but computes no poses.
TEST_F(Animation, PausesLeaveFramesAndPosesAlone) {
  enum Pause { kLoading, kVideo, kLoopFlag };
  const struct {
    Pause pause;
    bool frames, poses;
  } cases[] = {{kLoading, false, false}, {kVideo, false, true}, {kLoopFlag, true, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pause);
    int id = -1;
    MODEL3_DATA* m = Runner(&id);
    ASSERT_TRUE(Model3_MotionSet(m, 0));
    const int object = CharaObject_Create();
    CharaObject_PositionSetXYZ(CharaObject_Get(object), 1, 2, 3);
    // Bone 3 gets a sentinel pose with translation 7. If no pose is computed the 7 survives. The
    // object's World z reaches its position z of 3 only when poses are computed.
    D3DXMATRIX sentinel = Translation(7, 7, 7);
    Model3_BonePoseMatrixSet(id, 3, sentinel);
    KZ.Loading = c.pause == kLoading;
    D3DApp.VideoPlaying = c.pause == kVideo;
    D3DApp.LoopFlag = c.pause == kLoopFlag ? 1 : 0;
    Tick(3);
    EXPECT_EQ(m->Frame, c.frames ? 3 : 0);
    EXPECT_EQ(Model3_BonePoseMatrixGet(id, 3).m[3][0] == 7.0f, !c.poses);
    EXPECT_EQ(CharaObject_ExtGet(object)->World.m[3][2] == 3.0f, c.poses);
    // Clears every pause flag before the next case, since they are global.
    KZ.Loading = false;
    D3DApp.VideoPlaying = false;
    D3DApp.LoopFlag = 0;
    Model3_FreeAll();
    CharaObject_FreeAll();
  }
}

// One model is ready but has no motion data and Animated unset. The other is loaded but not yet
// marked ready.
TEST_F(Animation, OnlyReadyModelsAdvanceAndOnlyAnimatedOnesArePosed) {
  int still = -1;
  MODEL3_DATA* s = Ready(3, &still);
  s->BuffersDirty = 1;
  s->PositionCount = 1;
  s->Positions = {{0, 0, 0}};
  s->Loaded.store(1);
  Model3_BonePoseMatrixSet(still, 1, Translation(7, 7, 7));

  const int waiting = Model3_Alloc();  // loaded, but the loop has not marked it ready yet
  MODEL3_DATA* w = Model3_Get(waiting);
  w->Loaded.store(1);
  Model3_MotionSet(w, 0);

  Tick(2);
  EXPECT_EQ(s->Frame, 2) << "a ready model counts frames";
  EXPECT_EQ(s->BuffersDirty, 0) << "its buffers are still rebuilt";
  // The model is not animated, so the sentinel pose on bone 1 is left alone.
  EXPECT_EQ(Model3_BonePoseMatrixGet(still, 1).m[3][0], 7.0f) << "but it gets no pose";
  EXPECT_EQ(w->Frame, 0);

  // With 1.5 already stored, the tick adds its own 1 to make 2.5. Two whole frames run, taking the
  // frame from 2 to 4, and 0.5 carries over.
  s->TickAccum = 1.5f;  // an accumulator set otherwise runs more frames in one tick
  Motion_FrameAdvance();
  EXPECT_EQ(s->Frame, 4);
  EXPECT_FLOAT_EQ(s->TickAccum, 0.5f);
}

// Only material 0 has UvScroll set. Four ticks give 4 × 1.5 / 1000 = 0.006 and 4 × -2.5 / 1000 =
// -0.010, so the offset grows by the speed divided by 1000 each tick.
TEST_F(Animation, UvScrollingMovesTheOffsetsEveryTick) {
  MODEL3_DATA* m = Ready(2);
  m->MaterialCount = 2;
  m->Materials.resize(2);
  m->Materials[0].UvScroll = 1;
  m->Materials[0].ScrollSpeed[0] = 1.5f;
  m->Materials[0].ScrollSpeed[1] = -2.5f;
  m->Materials[1].ScrollSpeed[0] = 4.0f;  // not scrolling
  Tick(4);
  EXPECT_NEAR(m->Materials[0].ScrollOffset[0], 0.006, 1e-12);
  EXPECT_NEAR(m->Materials[0].ScrollOffset[1], -0.010, 1e-12);
  // Material 1 has a speed but no UvScroll flag, so its offset stays at 0.
  EXPECT_EQ(m->Materials[1].ScrollOffset[0], 0.0);
  // Called with null only to check that the call returns.
  Model3_UVScroll(nullptr);
}

}  // namespace
