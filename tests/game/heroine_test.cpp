// The shooter heroine as the player, on the generated stage: the gun in her hand, the walk along
// the view and into an exit, signs, picking guns up, aiming and firing, the screen-space hit.
#include <cmath>
#include <cstring>
#include <string>

#include "combat_fixture.h"
#include "game/scenes.h"
#include "render/text_queue.h"

namespace {

constexpr const char* kWelcome = "ようこそ。左クリックで看板を読み、銃を拾えます。";

// Every gun on the ground moved out of the way (beyond the west wall).
void GroundGunsAway() {
  float z = 150.0f;
  for (WeaponItem& w : Game.Weapons)
    if (w.Owner == -1 && w.Object) {
      w.Object->Position[0] = -150.0f;
      w.Object->Position[2] = z;
      z -= 3.0f;
    }
}

}  // namespace

TEST_F(CombatTest, TheHeldGunHangsFromTheHandBoneOfThePlayer) {
  StageStart();
  GameTest_Tick();
  Chara::Base* p = Player();
  ASSERT_NE(p, nullptr);
  ASSERT_EQ(p->WeaponIndex, 0);
  const KZ_Lib::CHARA_OBJECT* gun = CharaObject_Get(p->WeaponObject);
  ASSERT_NE(gun, nullptr);
  EXPECT_EQ(gun->ParentObject, p->Object->OwnIndex);
  EXPECT_EQ(gun->ParentBone, 16);
  // Posed, the gun is drawn at her hand, not where it lay.
  GameTest_Pass();
  const D3DXMATRIX& world = CharaObject_ExtGet(p->WeaponObject)->World;
  const float dx = world._41 - p->Object->Position[0], dz = world._43 - p->Object->Position[2];
  EXPECT_LT(std::sqrt(dx * dx + dz * dz), 8.0f);
  EXPECT_GT(world._42, p->Object->Position[1] + 3.0f);
}

TEST_F(CombatTest, WHeldWalksOneUnitPerTickAlongTheViewAndReleaseReturnsToIdle) {
  StageStart();
  SoldiersAway();
  Chara::Base* p = Player();
  PlaceAt(p, -20.0f, -60.0f);
  GameTest_Tick();
  const float x0 = p->Object->Position[0], z0 = p->Object->Position[2];

  Send(WM_KEYDOWN, 'W');
  Ticks(60);
  // The first tick only switches to the walk; each later one moves one unit.
  EXPECT_NEAR(p->Object->Position[2] - z0, 59.0f, 0.5f);
  EXPECT_NEAR(p->Object->Position[0] - x0, 0.0f, 0.1f);
  EXPECT_EQ(p->ActionState, 1);
  EXPECT_STREQ(MotionName(p), "走る");
  EXPECT_FLOAT_EQ(p->Facing, Game.LookYaw - 179.9f);

  Send(WM_KEYUP, 'W');
  Ticks(2);
  EXPECT_EQ(p->ActionState, 0);
  EXPECT_STREQ(MotionName(p), "待機");
  const float z1 = p->Object->Position[2];
  Ticks(10);
  EXPECT_FLOAT_EQ(p->Object->Position[2], z1);
}

TEST_F(CombatTest, WalkingIntoAnExitAfterTheFadeInWarpsToTheNamedStartPoint) {
  StageStart();
  SoldiersAway();
  ASSERT_TRUE(TickToFullFade());
  PlaceAt(Player(), 0.0f, 125.0f);  // the north yard, south of the north exit
  Ticks(2);

  Send(WM_KEYDOWN, 'W');
  // The exit fires (a fade-out), the fade ends in state 10, the next tick sets the stage up anew.
  bool setUpAgain = false, warped = false;
  for (int i = 0; i < 300 && !warped; ++i) {
    GameTest_Tick();
    setUpAgain |= Game.SceneState == 10;
    warped = setUpAgain && Game.SceneState == 12;
  }
  Send(WM_KEYUP, 'W');
  ASSERT_TRUE(warped);
  EXPECT_EQ(Game.PrevRoomNumber, 0);  // the room the exit left; the set-up starts every room at 0
  EXPECT_STREQ(Game.StartPointName, "南の入口");
  // Beside the start point (0, -130) on the side she walked toward: half-size 5 x velocity 1.4 x 1.1.
  Chara::Base* p = Player();
  ASSERT_NE(p, nullptr);
  EXPECT_NEAR(p->Object->Position[0], 0.0f, 0.01f);
  EXPECT_NEAR(p->Object->Position[2], -130.0f + 5.0f * 1.4f * 1.1f, 0.01f);
}

TEST_F(CombatTest, ALeftClickNearASignPutsItsTextOnTheMessageLine) {
  struct Case {
    float x, z;
    const char* text;
  };
  // The welcome sign stands at (0, 24).
  const Case cases[] = {{3.0f, 14.0f, kWelcome}, {0.0f, 40.0f, ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.z);
    StageStart();
    SoldiersAway();
    Game.Message.Clear();
    PlaceAt(Player(), c.x, c.z);
    GameTest_Tick();
    Send(WM_LBUTTONDOWN);
    GameTest_Tick();
    Send(WM_LBUTTONUP);
    GameTest_Tick();
    EXPECT_STREQ(Game.Message.Text, c.text);
    if (!*c.text) continue;
    // The HUD shows it centred on the message line.
    TextQueue.Items.clear();
    Game.Draw2D();
    bool shown = false;
    for (const TEXT_ITEM& t : TextQueue.Items) shown |= std::strcmp(t.Text, c.text) == 0;
    TextQueue.Items.clear();
    EXPECT_TRUE(shown);
  }
}

TEST_F(CombatTest, PickingAGunUpAddsAmmoSwapsOrTakesIt) {
  enum Kind { SameType, OtherType, NothingHeld, OutOfReach };
  struct Case {
    const char* name;
    Kind kind;
  };
  const Case cases[] = {{"same type: ammo added up to the maximum", SameType},
                        {"another type: swapped, the old one dropped beside her", OtherType},
                        {"nothing held: the gun is taken, nothing dropped", NothingHeld},
                        {"8 away: out of reach", OutOfReach}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StageStart();
    SoldiersAway();
    GameTest_SoundPlaysClear();
    Chara::Base* p = Player();
    PlaceAt(p, -20.0f, -60.0f);
    GroundGunsAway();
    GameTest_Tick();
    WeaponItem& held = Game.Weapons[0];
    WeaponItem& found = Game.Weapons[1];
    const int32_t heldObject = p->WeaponObject;
    found.Type = c.kind == SameType ? held.Type : (held.Type + 1) % 3;
    held.Ammo = 5;
    found.Ammo = 8;
    if (c.kind == NothingHeld) {
      held.Owner = -1;
      held.Object->ParentObject = -1;
      held.Object->Position[0] = 150.0f;
      p->WeaponIndex = p->WeaponObject = -1;
    }
    const float* at = p->Object->Position;
    found.Object->Position[0] = at[0] + (c.kind == OutOfReach ? 8.0f : 4.0f);
    found.Object->Position[2] = at[2];

    Send(WM_LBUTTONDOWN);
    GameTest_Tick();
    Send(WM_LBUTTONUP);
    GameTest_Tick();

    switch (c.kind) {
      case SameType:
        EXPECT_EQ(held.Ammo, 10);
        EXPECT_FALSE(found.Active);
        EXPECT_FALSE(found.Object->Visible);
        EXPECT_EQ(p->WeaponIndex, 0);
        break;
      case OtherType: {
        EXPECT_EQ(held.Owner, -1);
        const KZ_Lib::CHARA_OBJECT* old = CharaObject_Get(heldObject);
        EXPECT_EQ(old->ParentObject, -1);
        EXPECT_LE(std::fabs(old->Position[0] - at[0]), 1.5f);
        EXPECT_LE(std::fabs(old->Position[2] - at[2]), 1.5f);
        [[fallthrough]];
      }
      case NothingHeld:
        EXPECT_EQ(p->WeaponIndex, 1);
        EXPECT_EQ(found.Owner, p->Slot);
        EXPECT_EQ(p->WeaponObject, found.ObjectIndex);
        EXPECT_TRUE(found.Active);
        EXPECT_EQ(found.Object->ParentObject, p->Object->OwnIndex);
        EXPECT_EQ(found.Object->ParentBone, 16);
        if (c.kind == NothingHeld) {
          EXPECT_EQ(held.Owner, -1);
        }
        break;
      case OutOfReach:
        EXPECT_EQ(p->WeaponIndex, 0);
        EXPECT_EQ(found.Owner, -1);
        EXPECT_EQ(held.Ammo, 5);
        break;
    }
    EXPECT_EQ(GameTest_SoundPlays(SE_ITEM_PICKUP), c.kind == OutOfReach ? 0 : 1);
  }
}

TEST_F(CombatTest, AimingAndHoldingTheTriggerEmptiesTheGunThenEachClickPlaysOutOfAmmoOnce) {
  StageStart();
  SoldiersAway();
  Chara::Base* p = Player();
  PlaceAt(p, -20.0f, -60.0f);
  GameTest_Tick();
  WeaponItem& gun = Game.Weapons[static_cast<size_t>(p->WeaponIndex)];
  ASSERT_EQ(gun.Ammo, 10);

  Send(WM_RBUTTONDOWN);
  GameTest_Tick();
  EXPECT_EQ(p->ActionState, 2);
  EXPECT_STREQ(MotionName(p), "構える");
  Send(WM_LBUTTONDOWN);
  GameTest_Tick();
  EXPECT_EQ(p->ActionState, 3);
  EXPECT_STREQ(MotionName(p), "発砲");
  GameTest_Tick();
  EXPECT_EQ(gun.Ammo, 9);
  EXPECT_EQ(Shots(SHOT_BULLET, p->Slot), 1);
  for (int i = 0; i < 400 && gun.Ammo > 0; ++i) GameTest_Tick();
  EXPECT_EQ(gun.Ammo, 0);
  EXPECT_EQ(GameTest_SoundPlays(SE_GUNSHOT + gun.Type), 10);

  // Held on, the empty gun stays silent; every new click plays the out-of-ammo sound once.
  Ticks(60);
  EXPECT_EQ(GameTest_SoundPlays(SE_OUT_OF_AMMO), 0);
  for (int click = 1; click <= 2; ++click) {
    Send(WM_LBUTTONUP);
    GameTest_Tick();
    Send(WM_LBUTTONDOWN);
    Ticks(30);
    EXPECT_EQ(GameTest_SoundPlays(SE_OUT_OF_AMMO), click);
  }
  EXPECT_EQ(gun.Ammo, 0);
  EXPECT_EQ(GameTest_SoundPlays(SE_GUNSHOT + gun.Type), 10);
  Send(WM_LBUTTONUP);
  Send(WM_RBUTTONUP);
  Ticks(2);
  EXPECT_EQ(p->ActionState, 0);
}

TEST_F(CombatTest, TheScreenHitStrikesTheOpponentCoveringTheSpotBelowTheCentre) {
  struct Case {
    float x;  // the soldier's offset across the view
    bool hit;
  };
  const Case cases[] = {{0.0f, true}, {12.0f, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.x);
    StageStart();
    SoldiersAway();
    Chara::Base* p = Player();
    PlaceAt(p, 0.0f, -80.0f);
    Chara::Base* s = ActiveOfType(2)[0];
    PlaceAt(s, c.x, -30.0f);
    s->Object->Position[1] = 0.0f;
    KZ.Camera_EyeSet(0.0f, 10.0f, -80.0f);
    KZ.Camera_TargetSet(0.0f, 10.0f, 0.0f);
    GameTest_SoundPlaysClear();
    auto* heroine = static_cast<Chara::Heroine*>(p);
    heroine->AttackPending = 0;
    heroine->ScreenHitTest();  // nothing without a pending shot
    EXPECT_EQ(s->HP, 1);
    heroine->AttackPending = 1;
    heroine->ScreenHitTest();
    EXPECT_EQ(s->HP, c.hit ? 0 : 1);
    EXPECT_EQ(GameTest_SoundPlays(SE_DAMAGE), c.hit ? 1 : 0);
    EXPECT_EQ(heroine->AttackPending, c.hit ? 0 : 1);
    if (c.hit) {
      EXPECT_EQ(s->ActionState, 5);  // the soldier's down
    }
  }
}
