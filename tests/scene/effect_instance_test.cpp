// Effect instances: playback and removal at the end, renumbering on deletion and the stable
// handles of holders, key spans and interpolation, binding of model-object parts and what an
// instance that was never bound touches, and the screen draw of sprite parts on the recording
// device.
#include <algorithm>
#include <functional>

#include "effect_fixture.h"
#include "support/image_files.h"

namespace {

using KZ_Lib::EFFECT_PART_EMITTER;
using KZ_Lib::EFFECT_PART_MODEL;
using KZ_Lib::EFFECT_PART_MODEL_OBJECT;
using KZ_Lib::EFFECT_PART_OBJ2;
using KZ_Lib::EFFECT_PART_SPRITE;

// Fixture for the instance tests. It adds nothing to EffectTest, so every test starts with empty
// effect, particle and object tables.
class Instances : public EffectTest {};

// A particle that names an instance, as an emission leaves it.
void ParticleOf(int instance, int data = 0) {
  // Builds a living particle on part 0. It is appended to the shared particle list, and its
  // InstanceId is an instance index, not a handle, so deleting an instance must renumber it.
  PARTICLE p;
  p.Alive = 1;
  p.Life = 90;
  p.InstanceId = instance;
  p.DataId = data;
  p.PartIndex = 0;
  SysState.Particles->Items.push_back(p);
}

// Covers four cases. Without a loop, a holder or a live particle, the instance is removed on the
// tick that reaches frame 60. A looping instance wraps to frame 0. A held instance or one with
// particles stays at frame 60.
TEST_F(Instances, AnInstanceEndsAtItsLengthUnlessItLoopsIsHeldOrHasParticles) {
  struct Case {
    const char* name;
    bool loop, held, particle;
    bool stays;
    int frameAfter;
  };
  const Case cases[] = {
      {"plays once", false, false, false, false, 0},
      {"loops", true, false, false, true, 0},
      {"held by its holder", false, true, false, true, 60},
      {"particles still live", false, false, true, true, 60},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EffectTablesClear();
    const int data = EffectBuilder(60, c.loop).Done();
    // Length 100 keeps this second instance alive through all 60 ticks, so it is the one that
    // moves into index 0 when the first is removed.
    const int longer = EffectBuilder(100).Done();
    const int id = PlayEffect(data);
    const int other = PlayEffect(longer);
    Effect.InstanceGet(id)->Held = c.held ? 1 : 0;
    // The handle is captured now because the instance's index changes when the first instance is
    // removed.
    const uint32_t otherHandle = Effect.InstanceGet(other)->Handle;
    // After 59 ticks the first instance sits on frame 59, the last frame before its length of 60.
    for (int t = 0; t < 59; ++t) Effect.InstanceAdvance(1.0f);
    ASSERT_EQ(Effect.InstanceCount(), 2);
    EXPECT_EQ(Effect.InstanceGet(id)->Frame, 59);
    // The particle is added just before the tick that reaches the end, so only that tick has to
    // respect it.
    if (c.particle) ParticleOf(id);
    Effect.InstanceAdvance(1.0f);
    ASSERT_EQ(Effect.InstanceCount(), c.stays ? 2 : 1);
    if (c.stays) {
      EXPECT_EQ(Effect.InstanceGet(id)->Frame, c.frameAfter);
    }
    // The instance that moved into a removed one's index is advanced in the same pass, once.
    const int now = Effect.InstanceFind(otherHandle);
    // The second instance is at index 1 while the first stays and at index 0 once it is gone. In
    // both cases it must have advanced exactly once more, to frame 60.
    ASSERT_EQ(now, c.stays ? 1 : 0);
    EXPECT_EQ(Effect.InstanceGet(now)->Frame, 60);
    if (c.held) {
      Effect.InstanceAdvance(1.0f);
      EXPECT_EQ(Effect.InstanceGet(id)->Frame, 60) << "a held instance waits at its end";
    }
  }
  // Once its particles are gone the instance ends on the next tick.
  SysState.Particles->Clear();
  // After the loop, the state left behind is that of the last case, "particles still live", with
  // two instances. Clearing the particles lets the first one end here.
  Effect.InstanceAdvance(1.0f);
  EXPECT_EQ(Effect.InstanceCount(), 1);
}

// Five steps of 0.5 make 2.5, which is frame 2 with fraction 0.5. Adding 2.75 gives 0.5 + 2.75 =
// 3.25, which is frame 5 with fraction 0.25.
TEST_F(Instances, FractionalStepsAccumulateIntoFrames) {
  const int id = PlayEffect(EffectBuilder(60).Done());
  for (int t = 0; t < 5; ++t) Effect.InstanceAdvance(0.5f);
  EXPECT_EQ(Effect.InstanceGet(id)->Frame, 2);
  EXPECT_FLOAT_EQ(Effect.InstanceGet(id)->Fraction, 0.5f);
  Effect.InstanceAdvance(2.75f);
  EXPECT_EQ(Effect.InstanceGet(id)->Frame, 5);
  EXPECT_FLOAT_EQ(Effect.InstanceGet(id)->Fraction, 0.25f);
  // An instance whose effect does not exist stands still.
  const int lost = PlayEffect(7, 0, false);
  Effect.InstanceAdvance(1.0f);
  EXPECT_EQ(Effect.InstanceGet(lost)->Frame, 0);
}

// Five instances play one effect, and particle i names instance i.
TEST_F(Instances, DeletingAnInstanceRenumbersLaterParticlesAndKeepsHandles) {
  const int data = EffectBuilder().Done();
  uint32_t handles[5];
  for (int i = 0; i < 5; ++i) {
    PlayEffect(data);
    handles[i] = Effect.InstanceGet(i)->Handle;
    ParticleOf(i);
  }
  // The renumbering must also reach the particles past LiveCount.
  SysState.Particles->LiveCount = 3;  // the last two were emitted in the last update
  Effect.InstanceDelete(2);
  ASSERT_EQ(Effect.InstanceCount(), 4);
  const int expected[5] = {0, 1, -1, 2, 3};
  // The particle of deleted instance 2 becomes -1, and those of instances 3 and 4 shift down to 2
  // and 3.
  for (int i = 0; i < 5; ++i) EXPECT_EQ(SysState.Particles->Items[i].InstanceId, expected[i]) << i;
  EXPECT_EQ(Effect.InstanceFind(handles[2]), -1);
  EXPECT_EQ(Effect.InstanceFind(handles[3]), 2);
  EXPECT_EQ(Effect.InstanceFind(handles[4]), 3);
  // Handle 0 matches no instance.
  EXPECT_EQ(Effect.InstanceFind(0), -1);
  // After the first deletion only indices 0 to 3 exist, so index 4 and index -1 are ignored and
  // the count stays at 4.
  Effect.InstanceDelete(4);
  Effect.InstanceDelete(-1);
  EXPECT_EQ(Effect.InstanceCount(), 4);
  EXPECT_EQ(Effect.InstanceGet(4), nullptr);
  Effect.InstanceDeleteAll();
  EXPECT_EQ(Effect.InstanceCount(), 0);
  EXPECT_TRUE(SysState.Particles->Items.empty()) << "no particle outlives the instances";
}

// Part 0 has keys at 0, 10 and 30, part 1 a single key, and part 2 two keys on frame 0 followed by
// one at 10.
TEST_F(Instances, KeySpansHoldTheCurrentFrame) {
  EffectBuilder b;
  b.Part(EFFECT_PART_SPRITE, {0, 10, 30});
  b.Part(EFFECT_PART_SPRITE, {0});
  b.Part(EFFECT_PART_SPRITE, {0, 0, 10});
  const int id = PlayEffect(b.Done());
  struct Case {
    int part, frame, key, next;
    float factor;
  };
  // Frame 5 of part 0 gives factor (5 - 0) / (10 - 0) = 0.5, and frame 29 gives (29 - 10) / 20 =
  // 0.95. Frames before the first key or from the last key on hold the last key with factor 0.
  // With two keys on frame 0, part 2 starts from the later one, key 1.
  const Case cases[] = {
      {0, -5, 2, 2, 0.0f},  {0, 0, 0, 1, 0.0f},  {0, 5, 0, 1, 0.5f},  {0, 10, 1, 2, 0.0f},
      {0, 29, 1, 2, 0.95f}, {0, 30, 2, 2, 0.0f}, {0, 99, 2, 2, 0.0f}, {1, 0, 0, 0, 0.0f},
      {1, 45, 0, 0, 0.0f},  {2, 0, 1, 2, 0.0f},  {2, 5, 1, 2, 0.5f},
  };
  // KeyUpdate recomputes the spans from Frame alone, so one instance serves every case.
  EFFECT_INSTANCE& instance = *Effect.InstanceGet(id);
  for (const Case& c : cases) {
    instance.Frame = c.frame;
    instance.KeyUpdate();
    const EFFECT_PART_STATE& s = instance.PartStates[c.part];
    EXPECT_EQ(s.Key, c.key) << "part " << c.part << " frame " << c.frame;
    EXPECT_EQ(s.NextKey, c.next) << "part " << c.part << " frame " << c.frame;
    EXPECT_FLOAT_EQ(s.Factor, c.factor) << "part " << c.part << " frame " << c.frame;
  }
}

// Keys put x at 10·k² (0, 10, 40, 90), rotation at 90·k, z scale at 1 + k and alpha at 255 - 50·k,
// and the part's x offset is 100.
TEST_F(Instances, AModelPartFollowsItsKeys) {
  EffectBuilder b;
  const int model = Model3_Alloc();
  b.Model(model);
  EFFECT_PART& part = b.Part(EFFECT_PART_MODEL_OBJECT, {0, 10, 20, 30});
  for (int k = 0; k < 4; ++k) {
    part.Keys[k].Position[0] = 10.0f * k * k;
    part.Keys[k].Rotation[1] = 90.0f * k;
    part.Keys[k].Scale[2] = 1.0f + k;
    part.Keys[k].Color[3] = 255.0f - 50.0f * k;
  }
  part.Offset[0] = 100.0f;
  const int data = b.Done();
  // Mode 1 is also what the world-mode sprite test uses.
  const int id = PlayEffect(data, 1);
  EFFECT_INSTANCE& instance = *Effect.InstanceGet(id);
  const EFFECT_PART& p = Effect.DataGet(data)->Parts[0];
  // The Catmull-Rom value between keys k and k + 1 of four keyed values, neighbours clamped.
  auto curve = [](const float(&v)[4], int k, float t) {
    return KZ.Spline_CatmullRom(v[std::max(k - 1, 0)], v[k], v[std::min(k + 1, 3)], v[std::min(k + 2, 3)], t);
  };
  const float x[4] = {100, 110, 140, 190};  // key positions plus the offset
  const float rotation[4] = {0, 90, 180, 270};
  const float scale[4] = {1, 2, 3, 4};
  const float alpha[4] = {255, 205, 155, 105};
  struct Case {
    int frame, key;
    float t;
  };
  // Frame 22 lies between the keys at 20 and 30, so t = (22 - 20) / 10 = 0.2. Frame 45 is past the
  // last key: key 3 with t = 0, which yields v[3].
  for (Case c :
       {Case{0, 0, 0}, Case{5, 0, 0.5f}, Case{15, 1, 0.5f}, Case{22, 2, 0.2f}, Case{30, 3, 0}, Case{45, 3, 0}}) {
    instance.Frame = c.frame;
    instance.KeyUpdate();
    const EFFECT_PART_STATE& s = instance.PartStates[0];
    EXPECT_EQ(s.Key, c.key) << c.frame;
    // PartInterpolate writes the interpolated values into the part record itself, which is why
    // they are read back through p.
    Effect.PartInterpolate(data, 0, s.Key, s.Factor);
    EXPECT_FLOAT_EQ(p.Position[0], curve(x, c.key, c.t)) << c.frame;
    EXPECT_FLOAT_EQ(p.Rotation[1], curve(rotation, c.key, c.t)) << c.frame;
    EXPECT_FLOAT_EQ(p.Scale[2], curve(scale, c.key, c.t)) << c.frame;
    EXPECT_FLOAT_EQ(p.Color[3], curve(alpha, c.key, c.t)) << c.frame;
  }
  EXPECT_FLOAT_EQ(p.Position[0], 190.0f);
  instance.Frame = 15;
  instance.KeyUpdate();
  Effect.PartInterpolate(data, 0, instance.PartStates[0].Key, instance.PartStates[0].Factor);
  // Worked value with p0..p3 = 100, 110, 140, 190 at t = 0.5: 0.5·(220 + 40·0.5 + 20·0.25 +
  // 0·0.125) = 122.5. This differs from the straight midpoint of 125.
  EXPECT_FLOAT_EQ(p.Position[0], 122.5f) << "between the keys at 110 and 140, pulled by 100 and 190";
  // The part's object shows the part's model and belongs to the effect.
  const KZ_Lib::CHARA_OBJECT* o = CharaObject_Get(instance.PartStates[0].ObjectId);
  ASSERT_NE(o, nullptr);
  EXPECT_EQ(o->EffectOwned, 1);
  EXPECT_EQ(o->ModelId, model);
  EXPECT_EQ(p.Handle, model);
}

// Part 0 takes model entry 0, and part 1 is a plain model part. Parts 2 and 3 name entries 3 and
// -1, and neither exists.
TEST_F(Instances, BindingGivesModelObjectPartsObjectsThatDeletingGivesBack) {
  const int model = Model3_Alloc();
  EffectBuilder b;
  b.Model(model);
  b.Part(EFFECT_PART_MODEL_OBJECT);
  b.Part(EFFECT_PART_MODEL);
  b.Part(EFFECT_PART_MODEL_OBJECT).Keys[0].Model = 3;  // no such model entry
  b.Part(EFFECT_PART_MODEL_OBJECT).Keys[0].Model = -1;
  const int data = b.Done();
  const int id = PlayEffect(data);
  EFFECT_INSTANCE& instance = *Effect.InstanceGet(id);
  ASSERT_EQ(instance.PartStates.size(), 4u);
  EXPECT_EQ(instance.PartStates[1].ObjectId, -1) << "a model part gets no object";
  const EFFECT_DATA& d = *Effect.DataGet(data);
  EXPECT_EQ(d.Parts[0].Handle, model);
  EXPECT_EQ(d.Parts[2].Handle, -1);
  EXPECT_EQ(d.Parts[3].Handle, -1);
  // An entry that does not exist still gets an object, one whose model is -1.
  EXPECT_EQ(CharaObject_Get(instance.PartStates[2].ObjectId)->ModelId, -1);
  const int object = instance.PartStates[0].ObjectId;
  ASSERT_GE(object, 0);

  // Binding again keeps one object per part.
  Effect.InstanceBind(id);
  // The three objects belong to parts 0, 2 and 3.
  EXPECT_EQ(CharaObject_Count(), 3);

  Effect.InstanceDelete(id);
  for (int i = 0; i < CharaObject_Count(); ++i) {
    EXPECT_EQ(CharaObject_Get(i)->InUse, 0) << i;
    EXPECT_EQ(CharaObject_Get(i)->Visible, 0) << i;
  }
  // Deleting the instance frees its objects but asks for no release of the model.
  EXPECT_EQ(Model3_Get(model)->ReleaseRequested.load(), 0) << "the model belongs to the effect data";
  EXPECT_EQ(CharaObject_Create(), 0) << "the slots are free again";
}

// Object 0 is made by the test itself and given a position and model 42. It must come through
// untouched.
TEST_F(Instances, AnInstanceNeverBoundNeverTouchesObjectZero) {
  const int zero = CharaObject_Create();
  ASSERT_EQ(zero, 0);
  KZ_Lib::CHARA_OBJECT* o = CharaObject_Get(0);
  CharaObject_PositionSetXYZ(o, 1, 2, 3);
  o->ModelId = 42;

  int image = -1;
  EffectBuilder b;
  b.Texture(image);
  b.Part(EFFECT_PART_MODEL_OBJECT);
  // The emitter part emits one particle per key, and texture entry 0 holds no image.
  b.Part(EFFECT_PART_EMITTER).Keys[0].EmitCount = 1;
  b.Part(EFFECT_PART_MODEL);
  const int data = b.Done();
  PlayEffect(data, 1, false);  // created, never bound
  const int grown = PlayEffect(data, 0, false);
  // Only two states are sized, one fewer than the three parts.
  Effect.InstanceGet(grown)->PartStatesResize(2);  // sized for fewer parts, as a movie key does
  // A particle of a later part grows the states while it advances.
  PARTICLE p;
  p.Life = 90;
  p.InstanceId = grown;
  p.DataId = data;
  p.PartIndex = 2;
  SysState.Particles->Items.push_back(p);
  // Seventy ticks run past the default length of 60. Each tick goes through every update and draw
  // path an unbound instance can reach.
  for (int t = 0; t < 70; ++t) {
    Effect.InstanceAdvance(1.0f);
    Effect.ParticleUpdate(1.0f);
    Effect.InstancesPlace();
    Effect.Draw2D();
    Effect.ParticleDraw();
  }
  ASSERT_GE(Effect.InstanceCount(), 1);
  // The grown instance was created last, so it is taken as the last index.
  const EFFECT_INSTANCE* g = Effect.InstanceGet(Effect.InstanceCount() - 1);
  ASSERT_EQ(g->PartStates.size(), 3u);
  // No state, including the one grown for the particle's part, gains an object without a bind.
  for (const EFFECT_PART_STATE& s : g->PartStates) EXPECT_EQ(s.ObjectId, -1);
  Effect.InstanceDeleteAll();
  EXPECT_EQ(o->InUse, 1);
  EXPECT_EQ(o->Visible, 1);
  EXPECT_EQ(o->ModelId, 42);
  EXPECT_EQ(o->Position[0], 1.0f);
  EXPECT_EQ(o->EffectOwned, 0);
  EXPECT_EQ(CharaObject_Count(), 1);
}

class SpriteDraw : public EffectTest {
 protected:
  // The value a render state held when the first DrawPrimitiveUP since the last clear drew.
  static long long StateAtFirstDraw(D3DRENDERSTATETYPE state) {
    // The last SetRenderState for the state before the first DrawPrimitiveUP wins. The result is
    // -1 if the state was never set before that draw, and -2 if nothing was drawn.
    long long value = -1;
    for (const D3D9Call& c : D3D9_RecordedCalls()) {
      if (c.method == "DrawPrimitiveUP") return value;
      if (c.method == "SetRenderState" && c.args.size() == 2 && c.args[0] == static_cast<double>(state))
        value = static_cast<long long>(c.args[1]);
    }
    return -2;
  }
  void SetUp() override {
    EffectTest::SetUp();
    std::vector<uint32_t> pixels(64 * 32, 0xFF80C040u);
    testimg::WriteFile(data_ / "s.png", testimg::Png(64, 32, pixels, true));
    image_ = Image_Load((data_ / "s.png").c_str());
    // The image is the first loaded, handle 0, which is what the texture entry of Sprite refers
    // to.
    ASSERT_EQ(image_, 0);
  }
  // A sprite of one key per frame given, at (x, y) with the given blend.
  int Sprite(std::vector<int> frames, float x, float y, int blend = 0) {
    EffectBuilder b(60);
    b.Texture(image_);
    EFFECT_PART& part = b.Part(EFFECT_PART_SPRITE, frames);
    for (int k = 0; k < part.KeyCount; ++k) {
      part.Keys[k].Position[0] = x;
      part.Keys[k].Position[1] = y;
      part.Keys[k].Blend = blend;
    }
    return b.Done();
  }
  int image_ = -1;
};

TEST_F(SpriteDraw, ASpriteDrawsFromItsFirstKeyOnAtItsKeyedPlace) {
  const int id = PlayEffect(Sprite({20, 40}, 100, 50));
  Effect.InstanceGet(id)->Position[0] = 300;
  Effect.InstanceGet(id)->Position[1] = 200;
  // The keys start at 20, so frames 0, 10 and 19 draw nothing.
  for (int frame : {0, 10, 19}) {
    Effect.InstanceGet(id)->Frame = frame;
    D3D9_ClearRecordedCalls();
    Effect.Draw2D();
    EXPECT_TRUE(ScreenDraws().empty()) << "frame " << frame;
  }
  Effect.InstanceGet(id)->Frame = 20;
  D3D9_ClearRecordedCalls();
  Effect.Draw2D();
  auto draws = ScreenDraws();
  ASSERT_EQ(draws.size(), 1u);
  ASSERT_EQ(draws[0].size(), 4u);
  // Centre (400, 250) authored, 64 × 32, on a 1920 × 1080 back buffer.
  EXPECT_FLOAT_EQ(draws[0][0].x, (400 - 32) * 1.5f);
  EXPECT_FLOAT_EQ(draws[0][0].y, (250 - 16) * 1.5f);
  EXPECT_FLOAT_EQ(draws[0][2].x, (400 + 32) * 1.5f);
  EXPECT_FLOAT_EQ(draws[0][2].y, (250 + 16) * 1.5f);
  // Colour keys of 255 on every channel give opaque white.
  EXPECT_EQ(draws[0][0].color, 0xFFFFFFFFu);
  // The blend mode is back at 0 after the draw.
  EXPECT_EQ(BlendMode, 0);
}

TEST_F(SpriteDraw, WhatASpriteDoesNotDraw) {
  struct Case {
    const char* name;
    std::function<void(EFFECT_DATA&, EFFECT_INSTANCE&)> change;
  };
  // Each change breaks one condition. Without it, the sprite keyed at frame 0 would draw on frame
  // 5.
  const Case cases[] = {
      {"inactive key", [](EFFECT_DATA& d, EFFECT_INSTANCE&) { d.Parts[0].Keys[0].Active = 0; }},
      {"texture index past the list", [](EFFECT_DATA& d, EFFECT_INSTANCE&) { d.Parts[0].Keys[0].Texture = 1; }},
      {"negative texture index", [](EFFECT_DATA& d, EFFECT_INSTANCE&) { d.Parts[0].Keys[0].Texture = -1; }},
      {"image not loaded", [](EFFECT_DATA& d, EFFECT_INSTANCE&) { d.Textures[0].Handle = -1; }},
      {"part without keys", [](EFFECT_DATA& d, EFFECT_INSTANCE&) { d.Parts[0].KeyCount = 0; }},
      {"frame past the table", [](EFFECT_DATA&, EFFECT_INSTANCE& i) { i.Frame = 60; }},
      {"no part states", [](EFFECT_DATA&, EFFECT_INSTANCE& i) { i.PartStates.clear(); }},
      {"emitter part", [](EFFECT_DATA& d, EFFECT_INSTANCE&) { d.Parts[0].Type = EFFECT_PART_EMITTER; }},
      {"Obj2 part without its object", [](EFFECT_DATA& d, EFFECT_INSTANCE&) { d.Parts[0].Type = EFFECT_PART_OBJ2; }},
      {"model part", [](EFFECT_DATA& d, EFFECT_INSTANCE&) { d.Parts[0].Type = EFFECT_PART_MODEL; }},
      {"no effect", [](EFFECT_DATA&, EFFECT_INSTANCE& i) { i.DataId = 5; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Clearing the tables each time lets every case start from the same data and instance ids.
    EffectTablesClear();
    const int data = Sprite({0}, 100, 100);
    const int id = PlayEffect(data);
    Effect.InstanceGet(id)->Frame = 5;
    c.change(*Effect.DataGet(data), *Effect.InstanceGet(id));
    D3D9_ClearRecordedCalls();
    Effect.Draw2D();
    EXPECT_TRUE(ScreenDraws().empty());
  }
}

TEST_F(SpriteDraw, AnAdditivePartDrawsAdditivelyAndWorldModeKeepsTheRawPosition) {
  // Blend 1 is the additive blend, and mode 1 is world mode.
  const int id = PlayEffect(Sprite({0}, 100, 50, 1), 1);
  Effect.InstanceGet(id)->Position[0] = 10;
  Effect.InstanceGet(id)->Position[1] = 20;
  // The depth of 500 does not change the screen place.
  Effect.InstanceGet(id)->Position[2] = 500;
  D3D9_ClearRecordedCalls();
  Effect.Draw2D();
  auto draws = ScreenDraws();
  ASSERT_EQ(draws.size(), 1u);
  // The raw sum of 10 + 100 is used with no projection, and the y coordinate follows as 20 + 50 =
  // 70.
  EXPECT_FLOAT_EQ(draws[0][0].x, (110 - 32) * 1.5f) << "no projection for world-mode sprites";
  EXPECT_FLOAT_EQ(draws[0][0].y, (70 - 16) * 1.5f);
  // Additive drawing shows as a destination blend of one at the first draw.
  EXPECT_EQ(StateAtFirstDraw(D3DRS_DESTBLEND), D3DBLEND_ONE);
  EXPECT_EQ(BlendMode, 0);
}

}  // namespace
