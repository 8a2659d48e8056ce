// The enemies on the generated stage with a seeded Rand: the soldier's wake, fire and down, the
// lizard's flight, the minotaur's charge, the boss's line and blow, the mantis's blade.
#include <cmath>
#include <string>

#include "combat_fixture.h"

namespace {

// Ticks until the condition holds, at most limit ticks; false when it never did.
template <typename F>
bool TickUntil(F condition, int limit) {
  for (int i = 0; i < limit; ++i) {
    if (condition()) return true;
    GameTest_Tick();
  }
  return condition();
}

}  // namespace

TEST_F(CombatTest, ASoldierWakesWhenThePlayerComesNearerThan100) {
  struct Case {
    float distance;
    int32_t state;
  };
  const Case cases[] = {{99.0f, 0}, {100.0f, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.distance);
    StageStart();
    SoldiersAway();
    PlaceAt(Player(), 0.0f, -40.0f);
    Chara::Base* s = ActiveOfType(2)[0];
    PlaceAt(s, 0.0f, -40.0f - c.distance);
    ASSERT_EQ(s->ActionState, 2);
    Ticks(c.state == 0 ? 3 : 120);
    if (c.state == 0)
      EXPECT_NE(s->ActionState, 2);
    else
      EXPECT_EQ(s->ActionState, 2);
  }
}

TEST_F(CombatTest, AWokenSoldierFiresAndItsHitPutsThePlayerInDamageUntilTheMotionWraps) {
  StageStart();
  SoldiersAway();
  Chara::Base* p = Player();
  PlaceAt(p, 0.0f, -40.0f);
  Chara::Base* s = ActiveOfType(2)[0];
  // Near across (x within 35) and 60 behind: the bullet takes two ticks to arrive.
  PlaceAt(s, 0.0f, -100.0f);
  ASSERT_TRUE(TickUntil([&] { return GameTest_SoundPlays(SE_GUNSHOT) > 0; }, 5000));
  EXPECT_EQ(s->ActionState, 3);
  EXPECT_EQ(Shots(SHOT_BULLET, s->Slot), 1);
  EXPECT_EQ(p->HP, 999);
  ASSERT_TRUE(TickUntil([&] { return p->HP < 999; }, 10));
  EXPECT_EQ(p->HP, 998);
  EXPECT_EQ(p->ActionState, 4);
  EXPECT_STREQ(MotionName(p), "ダメージ");
  // Back to idle once the damage motion (30 frames, looping) has wrapped.
  EXPECT_TRUE(TickUntil([&] { return p->ActionState == 0; }, 40));
  EXPECT_STREQ(MotionName(p), "待機");
}

TEST_F(CombatTest, ABulletDownsASoldierWhoseBodyGoesAndLeavesAGun) {
  StageStart();
  SoldiersAway();
  Chara::Base* p = Player();
  PlaceAt(p, 0.0f, -80.0f);
  Chara::Base* s = ActiveOfType(2)[0];
  PlaceAt(s, 0.0f, -50.0f);
  Game.LookPitch = 5.0f;  // a little down, at the body
  GameTest_Tick();
  Send(WM_RBUTTONDOWN);
  GameTest_Tick();
  Send(WM_LBUTTONDOWN);
  ASSERT_TRUE(TickUntil([&] { return s->HP <= 0; }, 300));
  Send(WM_LBUTTONUP);
  Send(WM_RBUTTONUP);
  EXPECT_EQ(s->HP, 0);
  EXPECT_EQ(s->ActionState, 5);
  EXPECT_STREQ(MotionName(s), "ダウン");
  EXPECT_EQ(Game.KillCount, 0);  // bullets do not count kills

  const size_t guns = Game.Weapons.size();
  ASSERT_TRUE(TickUntil([&] { return s->Model->Frame >= s->Model->Motions[5].FrameCount - 1; }, 120));
  float at[3] = {};
  int ticks = 0;
  for (; ticks < 100 && s->Active; ++ticks) {
    for (int i = 0; i < 3; ++i) at[i] = s->Object->Position[i];
    GameTest_Tick();
  }
  EXPECT_NEAR(ticks, 66, 2);
  EXPECT_FALSE(s->Active);
  ASSERT_EQ(Game.Weapons.size(), guns + 1);
  const WeaponItem& drop = Game.Weapons.back();
  EXPECT_TRUE(drop.Active);
  EXPECT_EQ(drop.Owner, -1);
  EXPECT_NEAR(drop.Object->Position[0], at[0], 0.1);
  EXPECT_NEAR(drop.Object->Position[2], at[2], 0.1);
}

TEST_F(CombatTest, ALizardRisesHoversAroundTwentyAndFallsBack) {
  StageStart();
  SoldiersAway();
  PlaceAt(Player(), -20.0f, -60.0f);
  auto* lizard = static_cast<Chara::Lizard*>(Spawn(4, 0, -40.0f, -110.0f));
  ASSERT_NE(lizard, nullptr);
  ASSERT_TRUE(TickUntil([&] { return lizard->Jumping == 1; }, 5000));
  // The jump adds 0.9 a tick; the collision step's gravity takes 0.1 of it.
  int rising = 0;
  while (lizard->Jumping && rising < 40) {
    const float y = lizard->Object->Position[1];
    GameTest_Tick();
    if (lizard->Jumping) {
      EXPECT_NEAR(lizard->Object->Position[1] - y, 0.8f, 0.11f);
    }
    ++rising;
  }
  ASSERT_TRUE(lizard->Hovering);
  EXPECT_GT(lizard->Object->Position[1] + 0.1f, 20.0f);
  int hovering = 0;
  while (lizard->Hovering && hovering < 700) {
    EXPECT_NEAR(lizard->Object->Position[1], 20.0f, 3.2f);
    GameTest_Tick();
    ++hovering;
  }
  EXPECT_GE(hovering, 120);
  EXPECT_LE(hovering, 620);
  // Then it falls 0.1 a tick (the step's gravity) to the ground, unless a new jump starts first.
  int falling = 0;
  while (lizard->Object->Position[1] > 1.0f && !lizard->Jumping && falling < 400) {
    const float y = lizard->Object->Position[1];
    GameTest_Tick();
    if (!lizard->Jumping) {
      EXPECT_NEAR(lizard->Object->Position[1], y - 0.1f, 0.02f);
    }
    ++falling;
  }
  EXPECT_TRUE(lizard->Object->Position[1] <= 1.0f || falling >= 10) << falling;
}

TEST_F(CombatTest, AMinotaurChargeStrikesAnAllyInReachButNotAReleasedCharacter) {
  StageStart();
  SoldiersAway();
  PlaceAt(Player(), -20.0f, -60.0f);
  Chara::Base* mino = Spawn(5, 0, -20.0f, -100.0f);
  Chara::Base* ally = Spawn(7, 0, 100.0f, -140.0f);
  Chara::Base* released = Spawn(8, 0, 110.0f, -140.0f);
  ASSERT_TRUE(mino && ally && released);
  ASSERT_TRUE(TickUntil([&] { return mino->ActionState == 2; }, 5000));
  // Both stand in the charge's path.
  const float* m = mino->Object->Position;
  PlaceAt(ally, m[0] + mino->VelX * 14.0f, m[2] + mino->VelZ * 14.0f);
  PlaceAt(released, m[0] + mino->VelX * 14.0f + 0.5f, m[2] + mino->VelZ * 14.0f);
  released->Active = 0;
  const int sparks = Shots(SHOT_SPARK);
  EXPECT_TRUE(TickUntil([&] { return ally->HP <= 0; }, 10));
  EXPECT_EQ(ally->ActionState, 4);  // the down of a non-player character
  EXPECT_GT(Shots(SHOT_SPARK), sparks);
  EXPECT_EQ(released->HP, 1);
}

TEST_F(CombatTest, ABossBlowStrikesEveryLivingCharacterWithin30OncePerSwing) {
  StageStart();
  SoldiersAway();
  Chara::Base* p = Player();
  PlaceAt(p, -20.0f, -75.0f);
  Chara::Base* boss = Spawn(6, 0, -20.0f, -100.0f);
  Chara::Base* ally = Spawn(7, 0, 100.0f, -140.0f);
  Chara::Base* far = Spawn(7, 0, 85.0f, -140.0f);
  Chara::Base* dead = Spawn(8, 0, 70.0f, -140.0f);  // HP 0
  Chara::Base* gone = Spawn(9, 0, 55.0f, -140.0f);  // released
  ASSERT_TRUE(boss && ally && far && dead && gone);
  dead->HP = 0;
  dead->ActionState = 4;
  gone->Active = 0;
  ASSERT_TRUE(TickUntil([&] { return boss->ActionState == 2; }, 10000));
  // The boss walks about before it swings: the others are placed around it now, before the blow.
  const float bx = boss->Object->Position[0], bz = boss->Object->Position[2];
  PlaceAt(p, bx, bz + 25.0f);
  PlaceAt(ally, bx + 15.0f, bz);
  PlaceAt(far, bx, bz - 35.0f);
  PlaceAt(dead, bx - 15.0f, bz);
  PlaceAt(gone, bx, bz - 15.0f);

  // The line: drawn 30 along the boss's heading at its height, without an owner.
  ASSERT_EQ(Shots(SHOT_BOSS_LINE), 1);
  const Shot* line = nullptr;
  for (int32_t i = 0; i < Game.Shots.Count(); ++i)
    if (Game.Shots.Get(i)->Kind == SHOT_BOSS_LINE) line = Game.Shots.Get(i);
  EXPECT_EQ(line->Owner, -1);
  float dx, dz;
  AngleToDir(boss->Object->Rotation[0], &dx, &dz);
  EXPECT_NEAR(line->SegStart[1], boss->Object->Position[1] + 13.5f, 0.2f);
  EXPECT_FLOAT_EQ(line->SegEnd[1], line->SegStart[1]);
  EXPECT_NEAR(line->SegEnd[0] - line->SegStart[0], 30.0f * dx, 1e-3);
  EXPECT_NEAR(line->SegEnd[2] - line->SegStart[2], 30.0f * dz, 1e-3);

  ASSERT_TRUE(TickUntil([&] { return boss->AttackPending == 0; }, 30));
  EXPECT_EQ(p->HP, 998);
  EXPECT_EQ(ally->HP, 0);
  EXPECT_EQ(far->HP, 1);
  EXPECT_EQ(dead->HP, 0);
  EXPECT_EQ(gone->HP, 1);
  ASSERT_TRUE(TickUntil([&] { return boss->ActionState != 2; }, 120));
  EXPECT_EQ(p->HP, 998);  // one blow per swing; the line struck nobody
}

TEST_F(CombatTest, AMantisAttackCastsAVacuumBladeWithItsEffectObject) {
  StageStart();
  SoldiersAway();
  PlaceAt(Player(), -20.0f, -60.0f);
  Chara::Base* mantis = Spawn(3, 0, -20.0f, -90.0f);
  ASSERT_NE(mantis, nullptr);
  ASSERT_TRUE(TickUntil([&] { return Shots(SHOT_VACUUM_BLADE, mantis->Slot) > 0; }, 2000));
  const Shot* blade = nullptr;
  for (int32_t i = 0; i < Game.Shots.Count(); ++i)
    if (Game.Shots.Get(i)->Kind == SHOT_VACUUM_BLADE) blade = Game.Shots.Get(i);
  ASSERT_NE(blade, nullptr);
  EXPECT_EQ(mantis->ActionState, 2);
  EXPECT_FLOAT_EQ(blade->Angle[0], mantis->Facing);
  const KZ_Lib::CHARA_OBJECT* effect = CharaObject_Get(blade->EffectObject);
  ASSERT_NE(effect, nullptr);
  EXPECT_FLOAT_EQ(effect->Rotation[0], mantis->Facing);
  ModelsReady();  // the effect model loads on the loader thread
  const MODEL3_DATA* model = Model3_Get(effect->ModelId);
  ASSERT_NE(model, nullptr);
  EXPECT_NE(std::string(model->Path).find("VacuumBlade.KZP"), std::string::npos) << model->Path;
  // The blade carries its model along its segment.
  EXPECT_FLOAT_EQ(effect->Position[0], blade->SegEnd[0]);
  EXPECT_FLOAT_EQ(effect->Position[2], blade->SegEnd[2]);
}
