/*
 * Tests bone and material key lookup, motion selection with blending, and bone pose interpolation
 * on models from the fixture. NewModel allocates each model and records its id, so Model3_StateGet
 * reaches the same model's blend and bone-matrix state. Keys fills one bone's key list with chosen
 * frames. Tests then set Frame and Animated before calling Model3_MotionKeyFind, whose CurrentKey
 * and KeyFactor are what Model3_BoneInterpolate consumes.
 */
#include <cmath>
#include <cstring>
#include <vector>

#include "support/model_fixture.h"

namespace {

class Motion : public ModelTest {
 protected:
  // Each call allocates a new model and overwrites id_, so state lookups always refer to the most
  // recent model.
  MODEL3_DATA* NewModel() {
    id_ = Model3_Alloc();
    return Model3_Get(id_);
  }
  // Gives bone b of motion mi keys at the given frames (positions x = 10 × index).
  static void Keys(MODEL3_DATA* m, int b, int mi, const std::vector<int>& frames) {
    // Growing the track to mi + 1 lists makes KeyLists[mi] valid even when the bone had no lists
    // before.
    Model3_BoneTrackResize(&m->Bones[b], mi + 1);
    KEY_LIST& list = m->Bones[b].KeyLists[mi];
    Model3_KeyListResize(&list, static_cast<int>(frames.size()));
    for (size_t j = 0; j < frames.size(); ++j) {
      list.Keys[j].Frame = frames[j];
      list.Keys[j].Position[0] = 10.0f * static_cast<float>(j);
    }
  }
  int id_ = -1;
};

// One key-lookup case: key frames of bone 1, motion length, current frame, and the CurrentKey and
// KeyFactor expected.
struct SegmentCase {
  std::vector<int> keys;
  int frameCount;
  int frame;
  int key;
  float factor;
};

TEST_F(Motion, KeySegmentOfTheCurrentFrame) {
  // Frame 10 between keys 0 and 20 gives key 0 with (10 - 0) / (20 - 0) = 0.5. A frame on a key
  // gives factor 0. With two keys at frame 10, the later one is chosen and no zero-length division
  // shows up.
  const SegmentCase cases[] = {
      {{0, 20, 40}, 60, 10, 0, 0.5f},
      {{0, 20, 40}, 60, 50, 2, 0.5f},  // wrap segment: (50 - 40) / ((60 - 40) + 0)
      {{0, 20, 40}, 60, 20, 1, 0.0f},
      {{5, 30}, 40, 2, 1, 0.8f},   // before the first key: ((40 - 30) + 2) / ((40 - 30) + 5)
      {{7}, 60, 30, 0, 0.0f},      // a single key
      {{0, 60}, 60, 60, 1, 0.0f},  // held at the end: the wrap segment is empty, factor 0
      {{10, 10, 30}, 40, 10, 1, 0.0f},
  };
  // A fresh model per case keeps CurrentKey and KeyFactor from leaking between cases.
  for (const SegmentCase& c : cases) {
    MODEL3_DATA* m = NewModel();
    m->Motions[0].FrameCount = c.frameCount;
    Keys(m, 1, 0, c.keys);
    m->Animated = 1;
    m->Frame = c.frame;
    Model3_MotionKeyFind(m);
    EXPECT_EQ(m->Bones[1].CurrentKey, c.key) << "frame " << c.frame;
    // Single keys, empty wrap segments and duplicate frames all have zero length, and the factor
    // must still come out a number.
    EXPECT_FALSE(std::isnan(m->Bones[1].KeyFactor));
    EXPECT_FLOAT_EQ(m->Bones[1].KeyFactor, c.factor) << "frame " << c.frame;
  }
}

TEST_F(Motion, KeyFindResetsAndSkipsWhenNotAnimatedOrWithoutKeyList) {
  MODEL3_DATA* m = NewModel();
  Keys(m, 1, 0, {0, 20, 40});
  // Stale key and factor values make the reset visible. Animated is left as NewModel gives it.
  m->Frame = 10;
  m->Bones[1].CurrentKey = 2;
  m->Bones[1].KeyFactor = 0.7f;
  Model3_MotionKeyFind(m);
  EXPECT_EQ(m->Bones[1].CurrentKey, 0);
  EXPECT_EQ(m->Bones[1].KeyFactor, 0.0f);

  // Motion 1 exists but bone 1 has a key list for motion 0 only.
  Model3_MotionResize(m, 2);
  m->Animated = 1;
  m->Motion = 1;
  Model3_MotionKeyFind(m);
  EXPECT_EQ(m->Bones[1].CurrentKey, 0);
  // A leftover key position of 5 would show up if interpolation read it. The pose expected is
  // identity: position 0, rotation w 1, scale 1.
  m->Bones[1].KeyPosition[0] = 5.0f;
  Model3_BoneInterpolate(m, 1, 0, 0.5f);
  EXPECT_EQ(m->Bones[1].PosePosition[0], 0.0f);
  EXPECT_EQ(m->Bones[1].PoseRotation[3], 1.0f);
  EXPECT_EQ(m->Bones[1].PoseScale[0], 1.0f);
}

// Track 4: frame 30 lies between keys at 20 and 40, giving key 1 and (30 - 20) / (40 - 20) = 0.5.
// Track 5 has one key, and its stale CurrentKey of 3 must go back to 0.
TEST_F(Motion, MaterialTracksFindTheirSegments) {
  MODEL3_DATA* m = NewModel();
  MATERIAL_TRACK& t = m->Motions[0].Tracks[4];
  t.KeyCount = 3;
  t.Keys[0].Frame = 0;
  t.Keys[1].Frame = 20;
  t.Keys[2].Frame = 40;
  m->Motions[0].Tracks[5].KeyCount = 1;
  m->Motions[0].Tracks[5].CurrentKey = 3;
  m->Motions[0].Tracks[6].KeyCount = 99;  // more than a track holds: clamped, not read past
  m->Animated = 1;
  m->Frame = 30;
  Model3_MotionKeyFind(m);
  EXPECT_EQ(t.CurrentKey, 1);
  EXPECT_FLOAT_EQ(t.Factor, 0.5f);
  EXPECT_EQ(m->Motions[0].Tracks[5].CurrentKey, 0);
}

TEST_F(Motion, SelectionWithBlend) {
  MODEL3_DATA* m = NewModel();
  MODEL3_STATE* s = Model3_StateGet(id_);
  Model3_MotionResize(m, 3);

  // A blend time of 0.5 gives a step of 1/30, so Factor climbs from 0 to 1 in 30 steps.
  EXPECT_TRUE(Model3_MotionSetBlend(m, 1, 0.5f));
  EXPECT_FLOAT_EQ(s->Blend.Step, 1.0f / 30.0f);
  EXPECT_EQ(s->Blend.Factor, 0.0f);
  EXPECT_EQ(s->Blend.Blending, 1);
  EXPECT_EQ(s->CapturePending, 1) << "the first motion captures the pose";
  EXPECT_EQ(m->Animated, 1);

  // Cleared so the later switch can show that it does not request a capture again.
  s->CapturePending = 0;
  // Frame 17 shows that reselecting the running motion keeps its frame instead of restarting at 0.
  m->Frame = 17;
  EXPECT_FALSE(Model3_MotionSetBlend(m, 1, 0.5f)) << "the running motion is not restarted";
  EXPECT_EQ(m->Frame, 17);

  // A negative blend time gives a step of 1, which completes the blend in a single step.
  EXPECT_TRUE(Model3_MotionSetBlend(m, 2, -1.0f));
  EXPECT_EQ(s->Blend.Step, 1.0f);
  EXPECT_EQ(s->CapturePending, 0);
  EXPECT_EQ(m->Motion, 2);
  EXPECT_EQ(m->Frame, 0);

  m->Animated = 0;
  EXPECT_FALSE(Model3_MotionSet(m, 3));
  EXPECT_FALSE(Model3_MotionSet(m, -1));
  EXPECT_EQ(m->Animated, 0) << "refused before the animated flag for an index out of range";
  EXPECT_FALSE(Model3_MotionSet(nullptr, 0));
}

// Two motions share the name "attack", and the lookup settles on index 3. Failed lookups leave
// Motion unchanged, and a prefix such as "attac" does not match.
TEST_F(Motion, SelectionByNameTakesTheLastMatch) {
  MODEL3_DATA* m = NewModel();
  Model3_MotionResize(m, 4);
  std::strcpy(m->Motions[1].Name, "attack");
  std::strcpy(m->Motions[3].Name, "attack");
  EXPECT_TRUE(Model3_MotionSetByName(m, "attack"));
  EXPECT_EQ(m->Motion, 3);
  EXPECT_FALSE(Model3_MotionSetByNameBlend(m, "Attack", 0.2f)) << "case-sensitive";
  EXPECT_FALSE(Model3_MotionSetByName(m, "attac"));
  EXPECT_EQ(m->Motion, 3);
}

TEST_F(Motion, InterpolationNeighboursWrapWhenLoopingAndClampOtherwise) {
  MODEL3_DATA* m = NewModel();
  // The key at index j has x = 10 × j, so each neighbour the spline uses can be told apart by its
  // value.
  Keys(m, 1, 0, {0, 10, 20, 30});  // x = 0, 10, 20, 30
  const float t = 0.3f;
  struct {
    int loop, key;
    float p0, p1, p2, p3;
  } cases[] = {
      {1, 3, 20, 30, 0, 10},   // last key, looping: n-2, n-1, 0, 1
      {0, 3, 20, 30, 30, 30},  // last key, not looping: n-2, then the last key twice
      {1, 0, 30, 0, 10, 20},   // first key, looping
      {0, 0, 0, 0, 10, 20},    // first key, not looping
  };
  for (const auto& c : cases) {
    // Loop decides whether the neighbours past either end wrap around the key list or repeat the
    // end key.
    m->Motions[0].Loop = static_cast<uint8_t>(c.loop);
    Model3_BoneInterpolate(m, 1, c.key, t);
    EXPECT_FLOAT_EQ(m->Bones[1].KeyPosition[0], KZ.Spline_CatmullRom(c.p0, c.p1, c.p2, c.p3, t))
        << "loop " << c.loop << " key " << c.key;
  }
}

// Rest offset of bone 2 from bone 1 is (2, 0, 0). Turned by the parent it becomes (0, 0, 2).
// Adding the parent's pose (5, 0, 0) and the key's (0, 0, 1) without turning gives (5, 0, 3). The
// child's rotation is expected to stay identity.
TEST_F(Motion, PosePositionChainsThroughTheParent) {
  MODEL3_DATA* m = NewModel();
  m->BoneCount = 3;
  MODEL3_STATE* s = Model3_StateGet(id_);
  // Runs after BoneCount is set to 3, because the three bind matrices below are expected to exist.
  Model3_StateResize(s);
  // Rest positions: bone 1 at (0, 1, 0), bone 2 at (2, 1, 0).
  KZ.Matrix_Translation(&s->BoneMatrices[0].Bind, 0, 0, 0);
  KZ.Matrix_Translation(&s->BoneMatrices[1].Bind, 0, 1, 0);
  KZ.Matrix_Translation(&s->BoneMatrices[2].Bind, 2, 1, 0);
  m->Bones[2].Parent = 1;
  // Bone 1 is posed at (5, 0, 0) and turned; bone 2's key moves it by (0, 0, 1).
  m->Bones[1].PosePosition[0] = 5.0f;
  const float h = std::sqrt(0.5f);
  m->Bones[1].PoseRotation[0] = 0.0f;
  m->Bones[1].PoseRotation[1] = h;
  m->Bones[1].PoseRotation[2] = 0.0f;
  m->Bones[1].PoseRotation[3] = h;
  Keys(m, 2, 0, {0});
  m->Bones[2].KeyLists[0].Keys[0].Position[0] = 0.0f;
  m->Bones[2].KeyLists[0].Keys[0].Position[2] = 1.0f;
  Model3_BoneInterpolate(m, 2, 0, 0.0f);
  // The engine's quaternion matrix of (0, h, 0, h) takes the offset (2, 0, 0) to (0, 0, 2).
  EXPECT_NEAR(m->Bones[2].PosePosition[0], 5.0f, 1e-5);
  EXPECT_NEAR(m->Bones[2].PosePosition[1], 0.0f, 1e-5);
  EXPECT_NEAR(m->Bones[2].PosePosition[2], 3.0f, 1e-5);
  EXPECT_NEAR(m->Bones[2].PoseRotation[3], 1.0f, 1e-6);
}

}  // namespace
