// A short play session on the generated stage through the window procedure: walk, aim, shoot a
// soldier until it falls, pick up the gun it leaves, walk into the north exit and arrive in the
// next room. Every step's frame, read back, shows something. The frames are drawn on the
// fixed-function path, which draws the 3D scene today.
#include "combat_fixture.h"
#include "render/render_settings.h"

namespace {

template <typename F>
bool TickUntil(F condition, int limit) {
  for (int i = 0; i < limit && !condition(); ++i) GameTest_Tick();
  return condition();
}

}  // namespace

TEST_F(CombatTest, APlaySessionWalksShootsPicksUpAndLeavesThroughAnExit) {
  StageStart();
  LibOption.ShaderMode = false;
  SoldiersAway();
  Chara::Base* p = Player();
  PlaceAt(p, 10.0f, -40.0f);
  Chara::Base* soldier = ActiveOfType(2)[0];
  PlaceAt(soldier, 10.0f, -5.0f);
  Game.LookPitch = 5.0f;
  ASSERT_TRUE(TickToFullFade());
  EXPECT_TRUE(Varied(Frame())) << "the stage";

  Send(WM_KEYDOWN, 'W');
  Ticks(10);
  Send(WM_KEYUP, 'W');
  Ticks(2);
  EXPECT_GT(p->Object->Position[2], -35.0f);
  EXPECT_TRUE(Varied(Frame())) << "walked";

  Send(WM_RBUTTONDOWN);
  Ticks(15);
  EXPECT_EQ(p->ActionState, 2);
  EXPECT_TRUE(Varied(Frame())) << "aiming";

  Send(WM_LBUTTONDOWN);
  ASSERT_TRUE(TickUntil([&] { return soldier->HP <= 0; }, 400));
  Send(WM_LBUTTONUP);
  Send(WM_RBUTTONUP);
  EXPECT_TRUE(Varied(Frame())) << "the soldier down";

  const size_t guns = Game.Weapons.size();
  ASSERT_TRUE(TickUntil([&] { return !soldier->Active; }, 300));
  ASSERT_EQ(Game.Weapons.size(), guns + 1);
  const int32_t dropped = static_cast<int32_t>(guns);
  const float gunZ = Game.Weapons.back().Object->Position[2];

  Send(WM_KEYDOWN, 'W');
  ASSERT_TRUE(TickUntil([&] { return p->Object->Position[2] > gunZ - 3.0f; }, 100));
  Send(WM_KEYUP, 'W');
  Ticks(3);
  const int32_t ammoBefore = Game.Weapons[static_cast<size_t>(p->WeaponIndex)].Ammo;
  GameTest_SoundPlaysClear();
  Send(WM_LBUTTONDOWN);
  GameTest_Tick();
  Send(WM_LBUTTONUP);
  GameTest_Tick();
  EXPECT_EQ(GameTest_SoundPlays(SE_ITEM_PICKUP), 1);
  // Another type is swapped in; the held type only adds its ammo.
  const bool swapped = p->WeaponIndex == dropped;
  const bool merged = !Game.Weapons[static_cast<size_t>(dropped)].Active &&
                      Game.Weapons[static_cast<size_t>(p->WeaponIndex)].Ammo > ammoBefore;
  EXPECT_TRUE(swapped || merged);
  EXPECT_TRUE(Varied(Frame())) << "picked up";

  Send(WM_KEYDOWN, 'W');
  bool setUpAgain = false;
  ASSERT_TRUE(TickUntil(
      [&] {
        setUpAgain |= Game.SceneState == 10;
        return setUpAgain && Game.SceneState == 12;
      },
      400));
  Send(WM_KEYUP, 'W');
  ModelsReady();
  ASSERT_TRUE(TickToFullFade());
  EXPECT_STREQ(Game.StartPointName, "南の入口");
  // Beside the south entrance (0, -130); the soldier of the south strip may have pushed her since.
  EXPECT_NEAR(Player()->Object->Position[0], 0.0f, 5.0f);
  EXPECT_NEAR(Player()->Object->Position[2], -130.0f, 10.0f);
  EXPECT_TRUE(Varied(Frame())) << "the next room";
  LibOption.ShaderMode = true;
}
