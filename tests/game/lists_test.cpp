// The shot list's links, the character and weapon lists' bounds, the character helpers, the
// message line and the game's sound numbers.
#include <cmath>
#include <string>

#include "game/chara_enemy.h"
#include "game_fixture.h"
#include "render/text_queue.h"

namespace {

// Adds n shots of kind 0 with endless life; their positions' x is their number.
void AddShots(int n) {
  // The index that Add returns becomes the shot's x, so after a removal compacts the list each
  // shot's x still tells which one it was.
  for (int i = 0; i < n; ++i) {
    const int32_t k = Game.Shots.Add(SHOT_SPARK, -1.0f);
    const float at[3] = {static_cast<float>(k), 0, 0};
    Game.Shots.SetPos(k, at);
  }
}

}  // namespace

// Shot 1 dies; shots 2 to 4 move down one place, and each link is renumbered or cut.
TEST_F(GameTest, RemovingAShotKeepsTheLinksOnTheirShots) {
  AddShots(5);
  // 4 -> 3, 3 -> 1, 2 -> 1, 0 -> 4.
  Game.Shots.SetLink(4, 3);
  Game.Shots.SetLink(3, 1);
  Game.Shots.SetLink(2, 1);
  Game.Shots.SetLink(0, 4);
  Game.Shots.SetLink(9, 0);  // outside: nothing
  // Only the Dead flag is set here; the shot stays in the list until Update removes it.
  Game.Shots.Get(1)->Dead = 1;
  Game.Shots.Update();
  ASSERT_EQ(Game.Shots.Count(), 4);
  // Traced: old 0 linked to old 4, now at 3, so 0 -> 3; old 2 and old 3 linked to the removed shot
  // and get -1; old 4 linked to old 3, now at 2.
  struct Case {
    int index;
    float x;
    int link;
  } cases[] = {{0, 0, 3}, {1, 2, -1}, {2, 3, -1}, {3, 4, 2}};
  for (const Case& c : cases) {
    const Shot* s = Game.Shots.Get(c.index);
    EXPECT_EQ(s->Position[0], c.x) << c.index;
    EXPECT_EQ(s->Link, c.link) << c.index;
    // Linked follows the shot's Link to the shot now at that index, so it must name the same shot
    // as Get(link).
    const Shot* linked = Game.Shots.Linked(*s);
    if (c.link >= 0) {
      EXPECT_EQ(linked->Position[0], Game.Shots.Get(c.link)->Position[0]);
    }
  }
  EXPECT_EQ(Game.Shots.Get(4), nullptr);
  EXPECT_EQ(Game.Shots.Get(-1), nullptr);
  // A Link beyond the shots in the list gives no shot, not a read past the end.
  Shot stale;
  stale.Link = 77;
  EXPECT_EQ(Game.Shots.Linked(stale), nullptr);

  // Shots whose life runs out go in the same update, the others age.
  Game.Shots.Clear();
  // With the list cleared, indices start again at 0.
  EXPECT_EQ(Game.Shots.Add(SHOT_BULLET, 0.0166f), 0);
  EXPECT_EQ(Game.Shots.Add(SHOT_BULLET, 1.0f), 1);
  Game.Shots.Update();
  ASSERT_EQ(Game.Shots.Count(), 1);
  // The surviving shot shows Age 1.0 after one update.
  EXPECT_EQ(Game.Shots.Get(0)->Age, 1.0f);
}

TEST_F(GameTest, EffectShotsCarryTheirModelAndReleaseItWithTheShot) {
  Game.SceneState = 0;
  GameTest_Tick();
  const float at[3] = {1, 2, 3};
  // Only some kinds get an effect model: the fire and the blade do, the spark keeps -1.
  const int32_t fire = Game.AddEffectShot(SHOT_EFFECT, 1.0f, at);
  const int32_t blade = Game.AddEffectShot(SHOT_VACUUM_BLADE, 1.0f, at);
  const int32_t plain = Game.AddEffectShot(SHOT_SPARK, 1.0f, at);
  const int object = Game.Shots.Get(fire)->EffectObject;
  ASSERT_GE(object, 0);
  EXPECT_GE(Game.Shots.Get(blade)->EffectObject, 0);
  EXPECT_EQ(Game.Shots.Get(plain)->EffectObject, -1);
  // The given position reaches both the model and the shot itself.
  EXPECT_EQ(CharaObject_Get(object)->Position[2], 3.0f);
  EXPECT_EQ(Game.Shots.Get(plain)->Position[1], 2.0f);
  // Removing the shot in Update frees its model slot as well.
  Game.Shots.Get(fire)->Dead = 1;
  Game.Shots.Update();
  EXPECT_EQ(CharaObject_Get(object)->InUse, 0);
}

TEST_F(GameTest, TypesOutsideTheTablesAndAFullObjectListCreateNothing) {
  Game.SceneState = 0;
  GameTest_Tick();
  const float at[3] = {0, 1, 0};
  // Character types 10 and above fail while 7 to 9 work in later tests; gun types run only 0 to 2.
  for (int type : {-1, 10, 1000}) EXPECT_EQ(Game.CreateChara(type, 0), -1) << type;
  for (int type : {-1, 3}) EXPECT_EQ(Game.CreateWeaponItem(type, at), -1) << type;
  EXPECT_TRUE(Game.Charas.empty());
  EXPECT_TRUE(Game.Weapons.empty());
  GameTest_LoaderWait();

  // Creates objects until the list refuses, so it is full.
  while (CharaObject_Create() >= 0) {
  }
  EXPECT_EQ(CharaObject_Count(), KZ_Lib::CHARA_OBJECT_MAX);
  // With no free object, creation fails before loading a model, so the model count stays the same.
  const int models = Model3_Count();
  EXPECT_EQ(Game.CreateChara(7, 0), -1);
  EXPECT_EQ(Game.CreateWeaponItem(0, at), -1);
  EXPECT_TRUE(Game.Charas.empty());
  EXPECT_TRUE(Game.Weapons.empty());
  EXPECT_EQ(Model3_Count(), models);
}

TEST_F(GameTest, HitsRespectTheGuardAndBringOneHpDown) {
  Game.SceneState = 0;
  GameTest_Tick();
  const int32_t a = Game.CreateChara(7, 0);
  ASSERT_GE(a, 0);
  Chara::Base* npc = Game.GetChara(a);
  ModelsReady();
  // Three hits from 3 HP: 2 with state 3, then a hit that restarts the damage motion, then 0 with
  // state 4.
  npc->MaxHP = npc->HP = 3;
  Game.Damage(a, 1);
  EXPECT_EQ(npc->HP, 2);
  EXPECT_EQ(npc->ActionState, 3);  // damage
  // A hit during the damage motion sets its frame and FrameMark back to 0.
  npc->MotionFrameSet(20);
  npc->FrameMark = 20;
  Game.Damage(a, 1);
  EXPECT_EQ(npc->MotionFrame(), 0);
  EXPECT_EQ(npc->FrameMark, 0);
  Game.Damage(a, 1);
  EXPECT_EQ(npc->HP, 0);
  EXPECT_EQ(npc->ActionState, 4);  // down
  // Slots outside the list and empty slots take no hit.
  for (int32_t slot : {-1, 5, 1 << 30}) Game.Damage(slot, 1);
  // A null entry in the list must be skipped by both Damage and CharaTick.
  Game.Charas.push_back(nullptr);
  Game.Damage(static_cast<int32_t>(Game.Charas.size()) - 1, 1);
  Game.CharaTick(nullptr);
  Game.Charas.pop_back();
  // Sound numbers outside the list play nothing.
  for (int n : {-1, 6, 1000}) Game.PlaySE(n, 0);
  for (int t : {-1, 3}) Game.PlayGunSE(t);
}

TEST_F(GameTest, EveryTypeIsCreatedReusedAndDeletedThroughTheBase) {
  Game.SceneState = 0;
  GameTest_Tick();
  // On an empty list each new character takes the next slot, so slot equals type.
  for (int type = 0; type < Chara::kTypeCount; ++type) {
    const int32_t slot = Game.CreateChara(type, 0);
    ASSERT_EQ(slot, type);
    EXPECT_EQ(Game.GetChara(slot)->CharaType, type);
    EXPECT_EQ(Game.GetChara(slot)->HP, 1);
    const float f = Game.GetChara(slot)->Facing;
    // Each starting facing is a whole degree in [0, 360) other than 180.
    EXPECT_TRUE(f >= 0 && f < 360 && f != 180 && f == std::floor(f)) << f;
  }
  EXPECT_NE(dynamic_cast<Chara::Lizard*>(Game.GetChara(4)), nullptr);
  Game.ReleaseChara(4);
  EXPECT_FALSE(Game.GetChara(4)->Active);
  // A released slot is reused by the next character of that type.
  EXPECT_EQ(Game.CreateChara(4, 0), 4);
  GameTest_LoaderWait();
  Game.ReleaseAllCharas();  // the lizard's own fields go with it
  EXPECT_TRUE(Game.Charas.empty());
}

TEST_F(GameTest, NearestEnemyAndTheEightHeadings) {
  Game.SceneState = 0;
  GameTest_Tick();
  Game.ShooterMode = 0;
  const int32_t me = Game.CreateChara(7, 1);
  const int32_t e1 = Game.CreateChara(8, 0);
  const int32_t e2 = Game.CreateChara(9, 0);
  const int32_t friendOf = Game.CreateChara(7, 1);
  Chara::Base* c = Game.GetChara(me);
  auto put = [](int32_t slot, float x, float z) {
    Game.GetChara(slot)->Object->Position[0] = x;
    Game.GetChara(slot)->Object->Position[2] = z;
  };
  put(me, 0, 0);
  // friendOf is created like me and stands nearer than both enemies, yet it is never chosen.
  put(friendOf, 1, 0);
  put(e1, 10, 0);
  put(e2, 0, -10);
  // Both enemies are 10 away here; at 9, e2 wins. Dead or inactive enemies are skipped, so none is
  // left at the end.
  EXPECT_EQ(c->FindNearestEnemy(), e1);  // a tie keeps the lower slot
  put(e2, 0, -9);
  EXPECT_EQ(c->FindNearestEnemy(), e2);
  Game.GetChara(e2)->HP = 0;
  EXPECT_EQ(c->FindNearestEnemy(), e1);
  Game.GetChara(e1)->Active = 0;
  EXPECT_EQ(c->FindNearestEnemy(), -1);
  Game.GetChara(e1)->Active = 1;

  struct Case {
    float dx, dz, facing;
  } cases[] = {{10, 0, -90}, {10, 10, -135}, {0, 10, -179.9f}, {-10, 10, 135},
               {-10, 0, 90}, {-10, -10, 45}, {0, -10, 0},      {10, -10, -45}};
  c->TargetIndex = e1;
  for (const Case& k : cases) {
    c->TargetPos[0] = k.dx;
    c->TargetPos[2] = k.dz;
    c->FaceTarget8();
    EXPECT_FLOAT_EQ(c->Facing, k.facing) << k.dx << "," << k.dz;
    EXPECT_FLOAT_EQ(c->Object->Rotation[0], k.facing);
  }
  // With no target FaceTarget8 leaves the facing untouched.
  c->TargetIndex = -1;
  c->Facing = 33.0f;
  c->FaceTarget8();
  EXPECT_EQ(c->Facing, 33.0f);
}

TEST_F(GameTest, MovesByHeldDirections) {
  Game.SceneState = 0;
  GameTest_Tick();
  const int32_t slot = Game.CreateChara(7, 1);
  Chara::Base* c = Game.GetChara(slot);
  c->Object->Position[0] = c->Object->Position[2] = 0.0f;
  Game.ShooterMode = 0;
  EXPECT_FALSE(c->Move(2.0f));
  c->Input[CharaInput::Up] = 1;  // pressed, not yet held
  EXPECT_FALSE(c->Move(2.0f));
  c->Input[CharaInput::Up] = 2;
  c->Input[CharaInput::Left] = 2;
  // Up and Left held give facing 135 and a step of 2 along that heading.
  EXPECT_TRUE(c->Move(2.0f));
  EXPECT_EQ(c->Facing, 135.0f);
  EXPECT_NEAR(c->Object->Position[0], -2.0f * std::sin(135.0f / kDegreesPerRadian), 1e-5);

  // Shooter mode, as the player: one unit along the camera-relative diagonal.
  Game.ShooterMode = 1;
  Game.PlayerIndex = slot;
  Game.LookYaw = 30.0f;
  c->Input.Clear();
  c->Input[CharaInput::Up] = c->Input[CharaInput::Right] = 2;
  const float x0 = c->Object->Position[0], z0 = c->Object->Position[2];
  // The diagonal step is one unit long although 1.4 is passed, and she faces LookYaw - 135, here
  // -105.
  EXPECT_TRUE(c->Move(1.4f));
  const float dx = c->Object->Position[0] - x0, dz = c->Object->Position[2] - z0;
  EXPECT_NEAR(std::sqrt(dx * dx + dz * dz), 1.0f, 1e-5);
  EXPECT_FLOAT_EQ(c->Facing, 30.0f - 135.0f);
  // Unset so this character is no longer treated as the player.
  Game.PlayerIndex = -1;
}

TEST_F(GameTest, MessageLineIsPlainTextCentredByStoredWidth) {
  struct Case {
    const char* text;
    int width;
  } cases[] = {{"", 0}, {"abc", 3}, {"ようこそ", 8}, {"HP 100%", 7}, {"銃 x2", 5}};
  // Single-byte characters count 1 each and the Japanese ones 2: "銃 x2" is 2 + 3 = 5.
  for (const Case& c : cases) EXPECT_EQ(Text_StoredLength(c.text), c.width) << c.text;

  MessageLine line;
  // The %s and %d are kept as written, not formatted, and the line break is not drawn.
  line.Set("倉庫には兵士がいる。%s%d\r\n");
  TextQueue.Items.clear();
  line.Draw();
  ASSERT_EQ(TextQueue.Items.size(), 1u);
  EXPECT_STREQ(TextQueue.Items[0].Text, "倉庫には兵士がいる。%s%d");
  const int width = Text_StoredLength("倉庫には兵士がいる。%s%d\r\n");
  // X scaled to a 1280-wide screen is (160 - width) * 4: a stored width of 20 gives 560.
  EXPECT_NEAR(TextQueue.Items[0].X * 1280.0 / D3DApp.PresentParams.BackBufferWidth, (160 - width) * 4, 1.0);

  // Cut at a character boundary within 255 bytes.
  std::string longText;
  // Each "あ" takes three bytes in UTF-8, so 300 bytes are cut to 255, exactly 85 whole characters.
  for (int i = 0; i < 100; ++i) longText += "あ";
  line.Set(longText.c_str());
  EXPECT_EQ(std::string(line.Text).size(), 255u);
  // A null text leaves the line empty.
  line.Set(nullptr);
  EXPECT_EQ(line.Text[0], '\0');
}
