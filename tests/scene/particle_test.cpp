// Particles: emission by interval and count, the life of 90 frames, the start values and spreads,
// the motion by velocity and acceleration, and the draw with its clamps on the recording device.
#include <algorithm>
#include <cmath>
#include <functional>
#include <set>

#include "effect_fixture.h"
#include "scene/kze.h"
#include "support/image_files.h"
#include "support/kze_builder.h"

namespace {

using KZ_Lib::EFFECT_PART_EMITTER;
using KZ_Lib::PARTICLE_ACCELERATION;
using KZ_Lib::PARTICLE_COLOR;
using KZ_Lib::PARTICLE_OFFSET;
using KZ_Lib::PARTICLE_OFFSET_SPREAD;
using KZ_Lib::PARTICLE_POSITION;
using KZ_Lib::PARTICLE_ROTATION;
using KZ_Lib::PARTICLE_SCALE;
using KZ_Lib::PARTICLE_VELOCITY;
using KZ_Lib::PARTICLE_VELOCITY_SPREAD;
using KZ_Lib::PARTICLE_VELOCITY_SPREAD2;

// The effect fixture with helpers for building emitter effects and for stepping them the way the
// animation step does.
class Particles : public EffectTest {
 protected:
  // One tick of the animation step: instances, then particles.
  static void Tick() {
    // Instances advance before particles update, so emission sees the frame of this tick. The
    // emission test counts on that.
    Effect.InstanceAdvance(1.0f);
    Effect.ParticleUpdate(1.0f);
  }
  // An effect of one emitter part with one key; the key to fill in.
  EFFECT_KEY& Emitter(EffectBuilder& b, int interval, int count) {
    // Builds a part of emitter type and returns its first key, which is the only key the helper
    // fills in.
    EFFECT_PART& part = b.Part(EFFECT_PART_EMITTER);
    EFFECT_KEY& key = part.Keys[0];
    // The casts are to 16 bits, so the largest count a test can store is 32767.
    key.EmitInterval = static_cast<int16_t>(interval);
    key.EmitCount = static_cast<int16_t>(count);
    return key;
  }
};

// With interval 3, count 2 and length 60, emissions come at ticks 3, 6, …, 57. Each particle lives
// 90 ticks, so the last pair leaves at tick 147, and the instance stays until then.
TEST_F(Particles, AnEmitterEmitsItsCountEveryIntervalAndEachParticleLives90Advances) {
  EffectBuilder b(60);
  Emitter(b, 3, 2);
  const int id = PlayEffect(b.Done());
  std::vector<int> emittedAt;  // tick of every emission
  for (int tick = 1; tick <= 160; ++tick) {
    const size_t before = SysState.Particles->Items.size();
    Tick();
    // Emissions while the frame (advanced first in the tick) is below the length.
    if (tick % 3 == 0 && tick < 60) emittedAt.push_back(tick);
    size_t alive = 0;
    for (int e : emittedAt)
      if (tick < e + 90) alive += 2;
    ASSERT_EQ(SysState.Particles->Items.size(), alive) << "tick " << tick << " (before " << before << ")";
    // Particles emitted in this update are not live yet.
    const bool emittedNow = !emittedAt.empty() && emittedAt.back() == tick;
    EXPECT_EQ(static_cast<size_t>(SysState.Particles->LiveCount), alive - (emittedNow ? 2 : 0)) << tick;
    for (const PARTICLE& p : SysState.Particles->Items) {
      EXPECT_EQ(p.Alive, 1);
      EXPECT_EQ(p.InstanceId, 0);
      EXPECT_GE(p.Life, 1);
    }
    // The effect has ended at frame 60, but its instance stays while its particles live.
    EXPECT_EQ(Effect.InstanceCount(), tick <= 57 + 90 ? 1 : 0) << tick;
  }
  // 57 / 3 = 19 emissions.
  EXPECT_EQ(emittedAt.size(), 19u);
  (void)id;
}

// One particle is emitted in the first update with a life of 90. Each later update takes one away,
// and the 90th removes it instead of leaving a life of 0.
TEST_F(Particles, TheFirstParticleLeavesInTheUpdateItsLifeReachesZero) {
  EffectBuilder b(1000);
  Emitter(b, 1, 1);
  const int id = PlayEffect(b.Done());
  Effect.ParticleUpdate(1.0f);
  ASSERT_EQ(SysState.Particles->Items.size(), 1u);
  // Pointing the part's state at a missing key stops further emission, so only the first particle
  // is counted.
  Effect.InstanceGet(id)->PartStates[0].Key = 5;  // no such key: no more emissions
  for (int n = 1; n <= 90; ++n) {
    Effect.ParticleUpdate(1.0f);
    if (n < 90) {
      ASSERT_EQ(SysState.Particles->Items.size(), 1u) << n;
      EXPECT_EQ(SysState.Particles->Items[0].Life, 90 - n);
    }
  }
  EXPECT_TRUE(SysState.Particles->Items.empty()) << "removed after exactly 90 advances";
}

// Channel c gets velocity component i = 1 + i + 10c, acceleration 0.5 and offset 100. So position
// x starts at 10 (key) + 1000 (part offset) + 5 (instance) + 100 = 1115, and rotation z at 15 + 45
// + 100 = 160.
TEST_F(Particles, AParticleStartsFromThePartAndTheInstanceAndMovesByItsAcceleration) {
  EffectBuilder b(60);
  EFFECT_KEY& key = Emitter(b, 0, 1);
  key.Position[0] = 10;
  key.Position[1] = 20;
  key.Position[2] = 30;
  key.Rotation[2] = 15;
  key.Scale[0] = 2;
  key.Scale[1] = 3;
  key.Color[0] = 100;
  for (int c = 0; c < 4; ++c)
    for (int i = 0; i < 4; ++i) {
      key.Channels[c][PARTICLE_VELOCITY][i] = 1.0f + i + 10 * c;
      key.Channels[c][PARTICLE_ACCELERATION][i] = 0.5f;
      key.Channels[c][PARTICLE_OFFSET][i] = 100.0f;
    }
  b.Data().Parts[0].Offset[0] = 1000;
  const int id = PlayEffect(b.Done());
  Effect.InstanceGet(id)->Position[0] = 5;
  Effect.InstanceGet(id)->Position[1] = 6;
  Effect.InstanceGet(id)->Rotation[2] = 45;
  // The arguments are instance, effect and part, in the order the refused calls of the emission
  // test also use.
  SysState.Particles->Emit(id, 0, 0);
  ASSERT_EQ(SysState.Particles->Items.size(), 1u);
  const PARTICLE& p = SysState.Particles->Items[0];
  EXPECT_EQ(p.Life, 90);
  EXPECT_EQ(p.PartIndex, 0);
  const auto& pos = p.Channels[PARTICLE_POSITION];
  EXPECT_FLOAT_EQ(pos.Value[0], 10 + 1000 + 5 + 100);
  EXPECT_FLOAT_EQ(pos.Value[1], 20 + 6 + 100);
  EXPECT_FLOAT_EQ(pos.Value[2], 30) << "z carried, without the offset";
  EXPECT_FLOAT_EQ(pos.Velocity[2], 3);
  EXPECT_FLOAT_EQ(pos.Velocity[3], 0);
  const auto& rot = p.Channels[PARTICLE_ROTATION];
  EXPECT_FLOAT_EQ(rot.Value[2], 15 + 45 + 100);
  EXPECT_FLOAT_EQ(rot.Value[0], 0) << "only z";
  // 13 = 1 + 2 + 10*1, the z velocity of channel 1. Scale z and position w, by contrast, are
  // expected to start with no velocity.
  EXPECT_FLOAT_EQ(rot.Velocity[2], 13);
  const auto& scale = p.Channels[PARTICLE_SCALE];
  EXPECT_FLOAT_EQ(scale.Value[0], 102);
  EXPECT_FLOAT_EQ(scale.Value[2], 1) << "z from the part, without the offset";
  EXPECT_FLOAT_EQ(scale.Velocity[2], 0);
  const auto& color = p.Channels[PARTICLE_COLOR];
  EXPECT_FLOAT_EQ(color.Value[0], 200);
  // 355 is the offset 100 over an alpha of 255, and the velocity 34 = 1 + 3 + 10*3.
  EXPECT_FLOAT_EQ(color.Value[3], 355);
  EXPECT_FLOAT_EQ(color.Velocity[3], 34);

  SysState.Particles->Update();  // also emits one more, which is not advanced yet
  const PARTICLE& q = SysState.Particles->Items[0];
  // The acceleration is added to the velocity before the velocity moves the value: 1 + 0.5 = 1.5,
  // so x becomes 1115 + 1.5.
  EXPECT_FLOAT_EQ(q.Channels[PARTICLE_POSITION].Velocity[0], 1.5f);
  EXPECT_FLOAT_EQ(q.Channels[PARTICLE_POSITION].Value[0], 1115 + 1.5f);
  EXPECT_FLOAT_EQ(q.Channels[PARTICLE_COLOR].Value[3], 355 + 34.5f);
  EXPECT_FLOAT_EQ(q.Channels[PARTICLE_ROTATION].Value[0], 0.5f) << "every component moves";
  EXPECT_EQ(SysState.Particles->Items[1].Channels[PARTICLE_POSITION].Value[0], 1115.0f);
}

// A spread s puts the value in [base - s, base + s), so x falls in [49, 51), the x velocity in
// [-0.5, 0.5) and green in 255 ± 10. A negative second velocity spread has no effect.
TEST_F(Particles, SpreadsScatterValuesInSteps0Point001AndZeroLeavesThem) {
  EffectBuilder b(60);
  EFFECT_KEY& key = Emitter(b, 0, 1);
  key.Position[0] = 50;
  key.Channels[PARTICLE_POSITION][PARTICLE_OFFSET_SPREAD][0] = 1.0f;  // x spread 1, y none
  key.Channels[PARTICLE_POSITION][PARTICLE_VELOCITY_SPREAD][0] = 0.5f;
  key.Channels[PARTICLE_POSITION][PARTICLE_VELOCITY_SPREAD2][0] = -3.0f;  // ignored
  key.Channels[PARTICLE_COLOR][PARTICLE_OFFSET_SPREAD][1] = 10.0f;
  const int id = PlayEffect(b.Done());
  std::set<float> seen;
  for (int n = 0; n < 400; ++n) SysState.Particles->Emit(id, 0, 0);
  for (const PARTICLE& p : SysState.Particles->Items) {
    const float x = p.Channels[PARTICLE_POSITION].Value[0];
    EXPECT_GE(x, 49.0f);
    EXPECT_LT(x, 51.0f);
    // Dividing by the 0.001 step must give a whole number, within float error.
    const double steps = (x - 49.0) * 1000.0;
    EXPECT_NEAR(steps, std::round(steps), 0.05);
    seen.insert(x);
    EXPECT_EQ(p.Channels[PARTICLE_POSITION].Value[1], 0.0f);
    const float vx = p.Channels[PARTICLE_POSITION].Velocity[0];
    EXPECT_GE(vx, -0.5f);
    EXPECT_LT(vx, 0.5f);
    const float g = p.Channels[PARTICLE_COLOR].Value[1];
    EXPECT_GE(g, 245.0f);
    EXPECT_LT(g, 265.0f);
  }
  // More than 100 distinct values in 400 emissions show that the spread is really applied.
  EXPECT_GT(seen.size(), 100u) << "the values are scattered";
}

// Each case takes away one condition for emitting and then checks that neither the update nor a
// direct Emit call adds a particle.
TEST_F(Particles, EmissionNeedsAnActiveKeyAStateAndAFrameBeforeTheEnd) {
  struct Case {
    const char* name;
    std::function<void(EFFECT_DATA&, EFFECT_INSTANCE&)> change;
  };
  const Case cases[] = {
      {"inactive key", [](EFFECT_DATA& d, EFFECT_INSTANCE&) { d.Parts[0].Keys[0].Active = 0; }},
      {"frame at the length", [](EFFECT_DATA&, EFFECT_INSTANCE& i) { i.Frame = 60; }},
      {"no part states", [](EFFECT_DATA&, EFFECT_INSTANCE& i) { i.PartStates.clear(); }},
      {"state key past the keys", [](EFFECT_DATA&, EFFECT_INSTANCE& i) { i.PartStates[0].Key = 3; }},
      {"not an emitter", [](EFFECT_DATA& d, EFFECT_INSTANCE&) { d.Parts[0].Type = 0; }},
      {"negative count", [](EFFECT_DATA& d, EFFECT_INSTANCE&) { d.Parts[0].Keys[0].EmitCount = -4; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Clearing the tables first makes each case's effect data 0, which the change reaches through
    // DataGet(0).
    EffectTablesClear();
    EffectBuilder b(60);
    Emitter(b, 0, 3);
    const int id = PlayEffect(b.Done());
    c.change(*Effect.DataGet(0), *Effect.InstanceGet(id));
    Effect.ParticleUpdate(1.0f);
    EXPECT_TRUE(SysState.Particles->Items.empty());
    SysState.Particles->Emit(id, 0, 7);  // no such part
    SysState.Particles->Emit(id, 9, 0);  // no such effect
    SysState.Particles->Emit(12, 0, 0);  // no such instance
    EXPECT_TRUE(SysState.Particles->Items.empty());
  }
}

TEST_F(Particles, EmissionsAndTheListStopAtTheirCeilings) {
  using KZ_Lib::PARTICLE_EMIT_MAX;
  using KZ_Lib::PARTICLE_LIFE;
  using KZ_Lib::PARTICLE_MAX;
  // One tick cannot fill the list, but ninety ticks at the emission ceiling would overflow it. So
  // the list reaches its ceiling before the first particles die.
  static_assert(PARTICLE_EMIT_MAX < PARTICLE_MAX && PARTICLE_MAX < PARTICLE_LIFE * PARTICLE_EMIT_MAX);
  // The largest count a file can store, every frame.
  EffectBuilder b(1000);
  Emitter(b, 0, 32767);
  const int id = PlayEffect(b.Done());
  for (int tick = 1; tick <= PARTICLE_LIFE; ++tick) {
    Tick();
    // Each tick adds at most PARTICLE_EMIT_MAX, whatever the key's count, until the list holds
    // PARTICLE_MAX.
    ASSERT_EQ(SysState.Particles->Items.size(),
              std::min<size_t>(static_cast<size_t>(tick) * PARTICLE_EMIT_MAX, PARTICLE_MAX))
        << tick;
  }
  // A full list takes no more, by emission or by hand.
  SysState.Particles->Emit(id, 0, 0);
  EXPECT_EQ(SysState.Particles->Items.size(), static_cast<size_t>(PARTICLE_MAX));
  // Once the first particles die, the room they leave is refilled, never past the ceiling.
  int refills = 0;
  size_t before = SysState.Particles->Items.size();
  // Once particles start dying, the list never goes above the ceiling or below it by more than one
  // tick's emission.
  for (int tick = PARTICLE_LIFE + 1; tick <= 3 * PARTICLE_LIFE; ++tick) {
    Tick();
    const size_t now = SysState.Particles->Items.size();
    ASSERT_LE(now, static_cast<size_t>(PARTICLE_MAX)) << tick;
    ASSERT_GE(now, static_cast<size_t>(PARTICLE_MAX - PARTICLE_EMIT_MAX)) << tick;
    if (now > before) ++refills;
    before = now;
  }
  EXPECT_GT(refills, 0) << "emission goes on";
}

TEST_F(Particles, AFileOfEmittersAtTheLargestCountStaysUnderTheCeiling) {
  // 2 KB: four emitters of count 32767 every frame; played by three instances for 30 frames,
  // 12 * 32767 particles a frame without the ceilings.
  kze_test::Effect file;
  file.version = 2009100;
  file.length = 18000;
  for (int part = 0; part < 4; ++part) {
    kze_test::Part p;
    p.type = EFFECT_PART_EMITTER;
    p.keys[0].interval = 0;
    p.keys[0].count = 32767;
    file.parts.push_back(p);
  }
  const kze_test::Bytes bytes = kze_test::Build(file);
  // Checks that the file really is small, so only the ceilings keep the particle count down.
  ASSERT_LT(bytes.size(), 2100u);
  const int data = Effect.DataCreate();
  // Reads the bytes the same way a file on disk is read, under the same rules.
  ASSERT_TRUE(KZE_ReadMemory(Effect.DataGet(data), file.version, bytes.data(), bytes.size(), "hostile.kze"));
  Effect.DataGet(data)->FrameTableBuild();
  for (int i = 0; i < 3; ++i) PlayEffect(data);
  for (int tick = 1; tick <= 30; ++tick) {
    Tick();
    ASSERT_LE(SysState.Particles->Items.size(), static_cast<size_t>(KZ_Lib::PARTICLE_MAX)) << tick;
  }
  EXPECT_EQ(SysState.Particles->Items.size(), static_cast<size_t>(KZ_Lib::PARTICLE_MAX));
  // The capacity check also bounds the memory reserved, not just the number of particles.
  EXPECT_LE(SysState.Particles->Items.capacity(), 2u * KZ_Lib::PARTICLE_MAX) << "the storage stays bounded too";
}

// Index 4 is one past the end and -1 is negative, so both are ignored. Erasing index 1 shifts
// lives 12 and 13 down, and the live count falls by one only when the erased index is below it.
TEST_F(Particles, EraseKeepsTheOrderAndIgnoresIndicesOutsideTheList) {
  for (int i = 0; i < 4; ++i) {
    PARTICLE p;
    p.Life = 10 + i;
    SysState.Particles->Items.push_back(p);
  }
  SysState.Particles->LiveCount = 3;
  Effect.ParticleErase(4);
  Effect.ParticleErase(-1);
  EXPECT_EQ(SysState.Particles->Items.size(), 4u);
  Effect.ParticleErase(1);
  ASSERT_EQ(SysState.Particles->Items.size(), 3u);
  EXPECT_EQ(SysState.Particles->Items[1].Life, 12);
  EXPECT_EQ(SysState.Particles->LiveCount, 2);
  Effect.ParticleErase(2);  // not live yet: the live count stays
  EXPECT_EQ(SysState.Particles->LiveCount, 2);
  Effect.ParticleClear();
  EXPECT_TRUE(SysState.Particles->Items.empty());
  EXPECT_EQ(SysState.Particles->LiveCount, 0);
}

// Every draw test uses a 16 by 8 opaque image, which must be image 0 for the texture index of the
// emitter keys to find it.
class ParticleDraw : public Particles {
 protected:
  void SetUp() override {
    Particles::SetUp();
    std::vector<uint32_t> pixels(16 * 8, 0xFF80C040u);
    testimg::WriteFile(data_ / "p.png", testimg::Png(16, 8, pixels, true));
    image_ = Image_Load((data_ / "p.png").c_str());
    ASSERT_EQ(image_, 0);
  }
  // One live particle of an emitter drawing the image with the given blend.
  PARTICLE& OneParticle(int mode = 0, int blend = 0) {
    EffectBuilder b(60);
    b.Texture(image_);
    // Interval 1000 and count 0 keep the key from emitting. The particle comes from the direct
    // Emit call, and setting LiveCount to 1 makes it count as live for the draw.
    Emitter(b, 1000, 0).Blend = blend;
    const int id = PlayEffect(b.Done(), mode);
    SysState.Particles->Emit(id, 0, 0);
    SysState.Particles->LiveCount = 1;
    return SysState.Particles->Items[0];
  }
  int image_ = -1;
};

// Colour 300 clamps to 255, -20 to 0 and 127.9 truncates to 127. Scale y -1 clamps to 0, so the
// quad has no height. Scale x 2 gives half a width of 16, about the centre x of 300. The clamped
// values are written back into the particle.
TEST_F(ParticleDraw, AParticleDrawsItsImageWithClampedColourAndScale) {
  PARTICLE& p = OneParticle(0, 1);
  p.Channels[PARTICLE_POSITION].Value[0] = 300.7f;
  p.Channels[PARTICLE_POSITION].Value[1] = 100.2f;
  p.Channels[PARTICLE_SCALE].Value[0] = 2;
  p.Channels[PARTICLE_SCALE].Value[1] = -1;
  p.Channels[PARTICLE_COLOR].Value[0] = 300;
  p.Channels[PARTICLE_COLOR].Value[1] = -20;
  p.Channels[PARTICLE_COLOR].Value[2] = 127.9f;
  D3D9_ClearRecordedCalls();
  Effect.ParticleDraw();
  auto draws = ScreenDraws();
  ASSERT_EQ(draws.size(), 1u);
  // Centre (300, 100), 16 × 8 scaled by 2 and 0, on a 1920 × 1080 back buffer.
  EXPECT_FLOAT_EQ(draws[0][0].x, (300 - 16) * 1.5f);
  EXPECT_FLOAT_EQ(draws[0][2].x, (300 + 16) * 1.5f);
  EXPECT_FLOAT_EQ(draws[0][0].y, 100 * 1.5f);
  EXPECT_FLOAT_EQ(draws[0][2].y, 100 * 1.5f);
  EXPECT_EQ(draws[0][0].color, D3DCOLOR_ARGB(255, 255, 0, 127));
  EXPECT_EQ(p.Channels[PARTICLE_COLOR].Value[0], 255.0f) << "stored back";
  EXPECT_EQ(p.Channels[PARTICLE_SCALE].Value[1], 0.0f);
  // BlendMode is 0 after the draw, though the key asks for blend 1.
  EXPECT_EQ(BlendMode, 0);
}

// Each case breaks one lookup the draw depends on, or marks the particle as not live, or puts it
// behind the camera. In every case no quad may be drawn.
TEST_F(ParticleDraw, WhatAParticleDoesNotDraw) {
  struct Case {
    const char* name;
    std::function<void(PARTICLE&)> change;
  };
  const Case cases[] = {
      {"no instance", [](PARTICLE& p) { p.InstanceId = -1; }},
      {"no effect", [](PARTICLE& p) { p.DataId = 3; }},
      {"part past the effect", [](PARTICLE& p) { p.PartIndex = 1; }},
      {"no state for the part", [](PARTICLE&) { Effect.InstanceGet(0)->PartStates.clear(); }},
      {"key past the keys", [](PARTICLE&) { Effect.InstanceGet(0)->PartStates[0].Key = 1; }},
      {"texture past the list", [](PARTICLE&) { Effect.DataGet(0)->Parts[0].Keys[0].Texture = 1; }},
      {"image not loaded", [](PARTICLE&) { Effect.DataGet(0)->Textures[0].Handle = -1; }},
      {"not live yet", [](PARTICLE&) { SysState.Particles->LiveCount = 0; }},
      {"behind the camera",
       [](PARTICLE&) {
         // Mode 1 with a z of -2 is the case this test expects to be culled.
         Effect.InstanceGet(0)->Mode = 1;
         Effect.InstanceGet(0)->Position[2] = -2;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EffectTablesClear();
    c.change(OneParticle());
    D3D9_ClearRecordedCalls();
    Effect.ParticleDraw();
    EXPECT_TRUE(ScreenDraws().empty());
    SysState.Particles->Update();  // advancing such a particle only counts its life down
  }
}

}  // namespace
