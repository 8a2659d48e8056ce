// The placement of model parts before each frame's culling: model-object parts move their
// objects by the keys and the instance, show the key's model and its billboard byte; model parts
// move only an object they were given; what the placement leaves alone.
#include <algorithm>
#include <functional>

#include "effect_fixture.h"

namespace {

using KZ_Lib::EFFECT_PART_MODEL;
using KZ_Lib::EFFECT_PART_MODEL_OBJECT;

// Checks Effect.InstancesPlace, which writes each part's interpolated keys, offset by its
// instance, into a chara object before the frame is culled. Placement allocates two models in
// SetUp, and Effect2Keys builds a two-key effect over them whose part Handle is the first model.
// Each test plays that effect, sets the instance's Frame, position or rotation, calls
// InstancesPlace, and then reads the object, its world matrix and the first model's Billboard and
// Visible bytes. Model-object parts get their object from binding, while model parts get none
// until a test puts one into PartStates. Moving key frames needs FrameTableBuild before placement
// reads them.
class Placement : public EffectTest {
 protected:
  void SetUp() override {
    EffectTest::SetUp();
    models_[0] = Model3_Alloc();
    models_[1] = Model3_Alloc();
    ASSERT_GE(models_[1], 0);
  }
  // An effect of one part of the type with keys at frames 0 and 30: key 0 at (10, 20, 30) turned
  // (0, 45, 0), key 1 at (40, 20, 30) turned (0, 135, 0) and scaled 3, each naming its own model.
  int Effect2Keys(int type) {
    EffectBuilder b(60);
    b.Model(models_[0]);
    b.Model(models_[1]);
    // Keys at frames 0 and 30 of a 60-frame effect, so frames 31 to 59 hold key 1 and frame 60
    // lies past the frame table.
    EFFECT_PART& part = b.Part(type, {0, 30});
    // The part's own model, whose Billboard and Visible bytes the tests read through m0.
    part.Handle = models_[0];
    EFFECT_KEY& k0 = part.Keys[0];
    k0.Position[0] = 10;
    k0.Position[1] = 20;
    k0.Position[2] = 30;
    k0.Rotation[1] = 45;
    k0.Model = 0;
    k0.Billboard = 1;
    EFFECT_KEY& k1 = part.Keys[1];
    // Key 1 starts from key 0's position, so only x differs: 10 at frame 0 and 40 at frame 30.
    std::copy(k0.Position, k0.Position + 3, k1.Position);
    k1.Position[0] = 40;
    k1.Rotation[1] = 135;
    k1.Scale[0] = k1.Scale[1] = k1.Scale[2] = 3;
    k1.Model = 1;
    k1.Billboard = 0;
    return b.Done();
  }
  int models_[2] = {-1, -1};
};

TEST_F(Placement, AModelObjectPartFollowsItsKeysAndItsInstance) {
  const int data = Effect2Keys(EFFECT_PART_MODEL_OBJECT);
  const int id = PlayEffect(data, 1);
  EFFECT_INSTANCE& instance = *Effect.InstanceGet(id);
  instance.Position[0] = 100;
  instance.Rotation[1] = 90;
  const int objectId = instance.PartStates[0].ObjectId;
  const KZ_Lib::CHARA_OBJECT* o = CharaObject_Get(objectId);
  ASSERT_NE(o, nullptr);
  MODEL3_DATA* m0 = Model3_Get(models_[0]);
  struct Case {
    int frame;
    float x, heading, scale;
    int model;
    int billboard;
  };
  const EFFECT_PART& part = Effect.DataGet(data)->Parts[0];
  // At frame 15, halfway, x = (10 + 40) / 2 + 100 = 125, heading = (45 + 135) / 2 + 90 = 180 and
  // scale = (1 + 3) / 2 = 2, while model and billboard still come from key 0. The instance's x is
  // added without being turned by its 90-degree heading. Frame 59 shows key 1 held to the end.
  for (Case c : {Case{0, 110, 135, 1, 0, 1}, Case{15, 125, 180, 2, 0, 1}, Case{30, 140, 225, 3, 1, 0},
                 Case{59, 140, 225, 3, 1, 0}}) {
    SCOPED_TRACE(c.frame);
    instance.Frame = c.frame;
    Effect.InstancesPlace();
    EXPECT_FLOAT_EQ(o->Position[0], c.x);
    EXPECT_FLOAT_EQ(o->Position[1], 20);
    EXPECT_FLOAT_EQ(o->Rotation[0], 0);
    EXPECT_FLOAT_EQ(o->Rotation[1], c.heading);
    EXPECT_FLOAT_EQ(o->Scale[2], c.scale);
    EXPECT_FLOAT_EQ(part.Position[0] + 100, o->Position[0]);
    EXPECT_EQ(o->ModelId, models_[c.model]);
    EXPECT_EQ(m0->Billboard, c.billboard) << "the part's model takes the key's billboard byte";
    EXPECT_EQ(m0->Visible, 1);
    // The world matrix was rebuilt from the new place.
    EXPECT_FLOAT_EQ(CharaObject_ExtGet(objectId)->World._41, c.x);
    // z stays 30 in every case, since the instance moves only x.
    EXPECT_FLOAT_EQ(CharaObject_ExtGet(objectId)->World._43, 30);
  }
}

TEST_F(Placement, AnInactiveOrNotYetStartedPartHidesItsModelAndStays) {
  const int data = Effect2Keys(EFFECT_PART_MODEL_OBJECT);
  EFFECT_PART& part = Effect.DataGet(data)->Parts[0];
  const int id = PlayEffect(data, 1);
  EFFECT_INSTANCE& instance = *Effect.InstanceGet(id);
  KZ_Lib::CHARA_OBJECT* o = CharaObject_Get(instance.PartStates[0].ObjectId);
  MODEL3_DATA* m0 = Model3_Get(models_[0]);
  struct Case {
    const char* name;
    std::function<void()> change;
  };
  const Case cases[] = {
      {"inactive key", [&] { part.Keys[1].Active = 0; }},
      {"before the first key",
       [&] {
         part.Keys[0].Frame = 40;
         part.Keys[1].Frame = 50;
         // Placement reads key frames through the frame table, so it is rebuilt after moving them;
         // frame 35 then falls before key 0 at 40.
         Effect.DataGet(data)->FrameTableBuild();
       }},
      {"past the frame table", [&] { instance.Frame = 60; }},
      {"key model outside the list", [&] { part.Keys[1].Model = 2; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from the same state: keys at 0 and 30, key 1 active with model 1, the table
    // rebuilt and frame 35 holding key 1. The sentinel position -7 and model -3 show whether
    // placement wrote the object.
    part.Keys[0].Frame = 0;
    part.Keys[1].Frame = 30;
    part.Keys[1].Active = 1;
    part.Keys[1].Model = 1;
    Effect.DataGet(data)->FrameTableBuild();
    instance.Frame = 35;
    o->Position[0] = -7;
    o->ModelId = -3;
    c.change();
    Effect.InstancesPlace();
    // Index 2 lies past the two-entry model list, so the object is still moved but keeps its model
    // id.
    if (std::string(c.name) == "key model outside the list") {
      EXPECT_FLOAT_EQ(o->Position[0], 40) << "still placed";
      EXPECT_EQ(o->ModelId, -3) << "but its model is not changed";
      EXPECT_EQ(m0->Visible, 1);
    } else {
      EXPECT_EQ(o->Position[0], -7);
      EXPECT_EQ(m0->Visible, 0);
    }
  }
}

TEST_F(Placement, AModelPartMovesOnlyAnObjectItWasGiven) {
  const int zero = CharaObject_Create();
  KZ_Lib::CHARA_OBJECT* bystander = CharaObject_Get(zero);
  bystander->Position[0] = 5;
  const int data = Effect2Keys(EFFECT_PART_MODEL);
  const int id = PlayEffect(data, 1);
  EFFECT_INSTANCE& instance = *Effect.InstanceGet(id);
  instance.Position[0] = 100;
  instance.Rotation[1] = 90;
  // With ObjectId -1, placement must skip the part rather than write to the object created first.
  ASSERT_EQ(instance.PartStates[0].ObjectId, -1) << "binding gives a model part no object";
  Effect.InstancesPlace();
  EXPECT_EQ(bystander->Position[0], 5);
  EXPECT_EQ(bystander->ModelId, zero);

  const int own = CharaObject_Create();
  // Gives the part an object directly; at frame 30 it should take key 1's place and model.
  instance.PartStates[0].ObjectId = own;
  instance.Frame = 30;
  Effect.InstancesPlace();
  const KZ_Lib::CHARA_OBJECT* o = CharaObject_Get(own);
  EXPECT_FLOAT_EQ(o->Position[0], 140);
  EXPECT_FLOAT_EQ(o->Rotation[1], 135) << "a model part takes the part's rotation only";
  EXPECT_EQ(o->ModelId, models_[1]);
  EXPECT_EQ(Model3_Get(models_[0])->Billboard, 1);
  EXPECT_EQ(bystander->Position[0], 5);

  // An instance never bound has no states and moves nothing.
  const int unbound = PlayEffect(data, 1, false);
  Effect.InstanceGet(unbound)->Frame = 30;
  bystander->Position[0] = 5;
  Effect.InstancesPlace();
  EXPECT_EQ(bystander->Position[0], 5);
}

}  // namespace
