// The melee hero as the player (shooter mode forced off): the combo by the count of X presses,
// the guard on Z, and the blow that ignores a guard.
#include <set>

#include "combat_fixture.h"

namespace {

// Presses X at the given ticks (0 = at once) and ticks until the hero is back in idle; the
// states it went through.
std::set<int32_t> BlowsOf(Chara::Base* hero, std::initializer_list<int> pressTicks) {
  std::set<int32_t> seen;
  int tick = 0;
  for (int at : pressTicks) {
    for (; tick < at; ++tick) {
      GameTest_Tick();
      seen.insert(hero->ActionState);
    }
    App_WndProc(D3DApp.MainWindow, WM_KEYDOWN, 'X', 0);
    GameTest_Tick();
    seen.insert(hero->ActionState);
    App_WndProc(D3DApp.MainWindow, WM_KEYUP, 'X', 0);
    ++tick;
  }
  for (int i = 0; i < 400 && hero->ActionState != 0; ++i) {
    GameTest_Tick();
    seen.insert(hero->ActionState);
  }
  seen.erase(0);
  return seen;
}

}  // namespace

TEST_F(CombatTest, TheHeroStrikesOneTwoOrThreeBlowsByTheCountOfXPresses) {
  struct Case {
    std::initializer_list<int> presses;
    std::set<int32_t> blows;
  };
  const Case cases[] = {
      {{0}, {2}},
      {{0, 10}, {2, 3}},
      {{0, 10, 20}, {2, 3, 4}},
      {{0, 10, 60}, {2, 3, 4}},  // the third press during the second blow
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.presses.size());
    StageStart(0);
    SoldiersAway();
    Chara::Base* hero = Player();
    ASSERT_EQ(hero->CharaType, 0);
    PlaceAt(hero, -20.0f, -60.0f);
    GameTest_Tick();
    EXPECT_EQ(BlowsOf(hero, c.presses), c.blows);
    EXPECT_EQ(hero->ActionState, 0);
  }
}

TEST_F(CombatTest, ZGuardsAgainstHitsUntilReleased) {
  StageStart(0);
  SoldiersAway();
  Chara::Base* hero = Player();
  PlaceAt(hero, -20.0f, -60.0f);
  GameTest_Tick();
  Send(WM_KEYDOWN, 'Z');
  GameTest_Tick();
  EXPECT_EQ(hero->ActionState, 8);
  EXPECT_STREQ(MotionName(hero), "ガード");
  EXPECT_TRUE(hero->IsGuarding());
  Ticks(5);
  Game.Damage(hero->Slot, 1);
  EXPECT_EQ(hero->HP, 999);
  EXPECT_EQ(hero->Model->Frame, 0);  // the hit still restarts the motion
  Send(WM_KEYUP, 'Z');
  Ticks(3);
  EXPECT_EQ(hero->ActionState, 0);
  EXPECT_FALSE(hero->IsGuarding());
  Game.Damage(hero->Slot, 1);
  EXPECT_EQ(hero->HP, 998);
  EXPECT_EQ(hero->ActionState, 5);  // the damage state
}

TEST_F(CombatTest, AMeleeBlowIgnoresTheGuardAndKnocksBack) {
  StageStart(0);
  SoldiersAway();
  Chara::Base* hero = Player();
  PlaceAt(hero, -20.0f, -60.0f);
  Chara::Base* guard = Spawn(0, 0, -12.0f, -60.0f);  // a computer hero of the other side, 8 ahead
  ASSERT_NE(guard, nullptr);
  guard->MaxHP = guard->HP = 3;
  guard->ActionState = 8;
  guard->Input[CharaInput::Guard] = 2;
  GameTest_Tick();
  ASSERT_TRUE(guard->IsGuarding());
  Game.Damage(guard->Slot, 1);  // an ordinary hit respects the guard
  EXPECT_EQ(guard->HP, 3);

  GameTest_SoundPlaysClear();
  Send(WM_KEYDOWN, 'X');
  GameTest_Tick();
  Send(WM_KEYUP, 'X');
  EXPECT_FLOAT_EQ(hero->Facing, -90.0f);  // turned toward the target, along +x
  for (int i = 0; i < 60 && guard->HP == 3; ++i) GameTest_Tick();
  EXPECT_EQ(guard->HP, 2);
  EXPECT_EQ(guard->ActionState, 5);  // damage
  EXPECT_EQ(GameTest_SoundPlays(SE_DAMAGE), 1);
  EXPECT_NEAR(guard->VelX, 1.2f * hero->VelX, 1e-4);
  EXPECT_GT(guard->VelX, 1.0f);
  EXPECT_EQ(Shots(SHOT_SPARK), 1);
  // One hit per swing.
  Ticks(20);
  EXPECT_EQ(guard->HP, 2);
}
