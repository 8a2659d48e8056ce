// The boot, the stage set-up, room warps, the characters' down and release, and the input.
#include <unistd.h>
#include <win32_file.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "audio/avi_frame.h"
#include "game/chara_player.h"
#include "game_fixture.h"

namespace {

int EnemyPlacements() {
  int n = 0;
  for (int i = 0; i < Scene->PlacementCount; ++i) {
    const KZC_OBJECT& p = Scene->Placements[static_cast<size_t>(i)];
    const KZC_MODEL& m = Scene->Models[static_cast<size_t>(p.ModelIndex)];
    if (!m.Tags.empty() && std::string(m.Tags[0].Text) == "ENEMY") ++n;
  }
  return n;
}

const KZC_POINT* PointNamed(const char* name) {
  for (int i = 0; i < Scene->PointCount; ++i)
    if (std::string(Scene->Points[static_cast<size_t>(i)].Name) == name) return &Scene->Points[static_cast<size_t>(i)];
  return nullptr;
}

void PlaceAt(Chara::Base* c, float x, float z) {
  c->Object->Position[0] = x;
  c->Object->Position[2] = z;
}

}  // namespace

TEST_F(GameTest, BootThenStageSetUp) {
  Game.SceneState = 0;
  GameTest_Tick();
  EXPECT_EQ(Game.SceneState, 10);
  EXPECT_EQ(Game.StageCounter, 2);
  ASSERT_EQ(Game.SoundIds.size(), 6u);
  for (int32_t id : Game.SoundIds) EXPECT_GE(id, 0);
  char cwd[1024];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  EXPECT_TRUE(std::string(cwd).ends_with("/Data/Velmora")) << cwd;
  EXPECT_TRUE(LibOption.ShaderMode);
  EXPECT_TRUE(LibOption.Bloom);
  EXPECT_EQ(Game.ModelDrawMode, 4);

  GameTest_Tick();
  EXPECT_EQ(Game.SceneState, 12);
  EXPECT_EQ(Game.ShooterMode, 1);
  EXPECT_EQ(Game.RoomNumber, 0);
  EXPECT_FALSE(KZ.Loading);

  // A soldier for every enemy placement, all on the one model of their list entry.
  const std::vector<Chara::Base*> soldiers = ActiveOfType(2);
  ASSERT_GT(EnemyPlacements(), 1);
  ASSERT_EQ(static_cast<int>(soldiers.size()), EnemyPlacements());
  for (Chara::Base* s : soldiers) {
    EXPECT_EQ(s->Model, soldiers[0]->Model);
    EXPECT_NE(s->Model, nullptr);
    EXPECT_EQ(s->Object->ModelId, soldiers[0]->Object->ModelId);
    EXPECT_EQ(s->Side, 0);
    EXPECT_EQ(s->HP, 1);
  }

  ASSERT_EQ(Game.Weapons.size(), 30u);
  for (const WeaponItem& w : Game.Weapons) {
    EXPECT_TRUE(w.Active);
    EXPECT_GE(w.Type, 0);
    EXPECT_LE(w.Type, 2);
    EXPECT_EQ(w.Ammo, 10);
    EXPECT_LE(std::fabs(w.Object->Position[0]), 150.0f);
    EXPECT_LE(std::fabs(w.Object->Position[2]), 150.0f);
    EXPECT_EQ(w.Object->Position[1], 1.0f);
    EXPECT_EQ(w.Object->Rotation[2], -90.0f);
  }

  Chara::Base* player = Player();
  ASSERT_NE(player, nullptr);
  EXPECT_EQ(player->CharaType, 1);
  EXPECT_NE(dynamic_cast<Chara::Heroine*>(player), nullptr);
  EXPECT_EQ(player->Side, 1);
  EXPECT_EQ(player->HP, 999);
  EXPECT_EQ(player->MaxHP, 999);
  EXPECT_EQ(player->WeaponIndex, 0);
  EXPECT_EQ(Game.Weapons[0].Owner, player->Slot);
  EXPECT_EQ(player->WeaponObject, Game.Weapons[0].ObjectIndex);
  EXPECT_GE(Game.SparkImage, 0);
}

TEST_F(GameTest, ModelSettingsLandOnceTheLoaderIsDone) {
  BootAndStage();
  GameTest_Tick();
  Chara::Base* player = Player();
  ASSERT_NE(player->Model, nullptr);
  ASSERT_TRUE(Model3_IsLoaded(player->Object->ModelId));
  // The reader wrote the file's values; the game's come after it.
  EXPECT_EQ(player->Model->DrawMode, 4);
  EXPECT_EQ(player->Model->CollisionRadius, 4.0f);
  EXPECT_EQ(player->Model->LightFlag, 1) << "it casts into the shadow map";
  EXPECT_EQ(Game.Weapons[5].Object ? Model3_Get(Game.Weapons[5].Object->ModelId)->CollisionRadius : 0.0f, 4.0f);
  EXPECT_EQ(ActiveOfType(2)[0]->Model->DrawMode, 4);
  EXPECT_TRUE(Game.PendingModelSettings.empty());
}

TEST_F(GameTest, WarpOnlyFromOutsideAtFullFadeAndSetUpAtTheStartPoint) {
  BootAndStage();
  const KZC_POINT* exit = PointNamed("北の出口");
  const KZC_POINT* start = PointNamed("南の入口");
  ASSERT_NE(exit, nullptr);
  ASSERT_NE(start, nullptr);
  Chara::Base* player = Player();

  // Inside the exit during the fade-in, and still inside at full fade: no warp.
  PlaceAt(player, exit->Centre[0], exit->Centre[2]);
  ASSERT_LT(KZ.FadeLevel, 1.0f);
  ASSERT_TRUE(TickToFullFade());
  PlaceAt(player, exit->Centre[0], exit->Centre[2]);
  Ticks(3);
  EXPECT_EQ(KZ.FadeStep, 0.0f);
  EXPECT_EQ(Game.PrevRoomNumber, -1);

  // Outside once, then back in: the warp fires.
  PlaceAt(player, 0.0f, 0.0f);
  GameTest_Tick();
  player->VelX = 0.0f;
  player->VelZ = 1.0f;
  PlaceAt(player, exit->Centre[0] + exit->HalfSize[0], exit->Centre[2] - exit->HalfSize[2]);  // on the edge
  GameTest_Tick();
  EXPECT_LT(KZ.FadeStep, 0.0f);
  EXPECT_EQ(Game.RoomNumber, 3);  // "通路"
  EXPECT_EQ(Game.PrevRoomNumber, 0);
  EXPECT_STREQ(Game.StartPointName, "南の入口");
  EXPECT_EQ(Game.SavedVelZ, 1.0f);

  int ticks = 0;
  while (Game.SceneState == 12 && ticks < 100) {
    GameTest_Tick();
    ++ticks;
  }
  EXPECT_EQ(Game.SceneState, 10);
  EXPECT_NEAR(ticks, 50, 2);
  GameTest_Tick();
  EXPECT_EQ(Game.SceneState, 12);
  EXPECT_EQ(Game.RoomNumber, 0);
  player = Player();
  ASSERT_NE(player, nullptr);
  const KZC_POINT* again = PointNamed("南の入口");
  EXPECT_FLOAT_EQ(player->Object->Position[0], again->Centre[0]);
  EXPECT_FLOAT_EQ(player->Object->Position[2], again->Centre[2] + again->HalfSize[2] * 1.0f * 1.1f);
}

TEST_F(GameTest, DamagedSoldierGoesDownBlinksIsReleasedAndItsSlotReused) {
  BootAndStage();
  std::vector<Chara::Base*> soldiers = ActiveOfType(2);
  ASSERT_GE(soldiers.size(), 2u);
  Chara::Base* victim = soldiers[0];
  const int32_t slot = victim->Slot;
  MODEL3_DATA* shared = victim->Model;
  const int32_t sharedId = victim->Object->ModelId;

  Game.Damage(slot, 1);
  EXPECT_EQ(victim->HP, 0);
  EXPECT_EQ(victim->MotionFrame(), 0);

  // The down counter runs once the down motion has reached its last frame; the body is visible
  // only while the counter is inside (10, 20), (30, 40) and (50, 60).
  bool released = false;
  for (int i = 0; i < 2000 && !released; ++i) {
    const KZ_Lib::CHARA_OBJECT* object = victim->Object;
    GameTest_Tick();
    released = !victim->Active;
    if (released || victim->StateWork[0] == 0.0f) continue;
    const float t = victim->StateWork[0];
    const bool visible = (t > 10 && t < 20) || (t > 30 && t < 40) || (t > 50 && t < 60);
    ASSERT_EQ(object->Visible, visible ? 1 : 0) << "counter " << t;
  }
  ASSERT_TRUE(released);
  EXPECT_EQ(victim->Object, nullptr);
  EXPECT_EQ(Game.GetChara(slot), victim);  // stays in the list

  // The others keep drawing their shared model.
  EXPECT_EQ(shared->ReleaseRequested.load(), 0);
  for (int i = 0; i < 3; ++i) GameTest_Pass();
  EXPECT_EQ(Model3_Get(sharedId), shared);
  EXPECT_TRUE(Model3_IsReady(shared));
  for (Chara::Base* s : ActiveOfType(2)) EXPECT_EQ(s->Model, shared);

  // The next soldier takes the released slot.
  EXPECT_EQ(Game.CreateChara(2, 0), slot);
  EXPECT_TRUE(victim->Active);
}

TEST_F(GameTest, KeysAndButtonsBecomeThePlayersInputBytes) {
  BootAndStage();
  Chara::Base* p = Player();
  struct Case {
    WPARAM key;
    CharaInput::Button button;
  } cases[] = {{VK_UP, CharaInput::Up},     {'W', CharaInput::Up},       {VK_RIGHT, CharaInput::Right},
               {'D', CharaInput::Right},    {VK_DOWN, CharaInput::Down}, {'S', CharaInput::Down},
               {VK_LEFT, CharaInput::Left}, {'A', CharaInput::Left},     {'X', CharaInput::Attack},
               {'Z', CharaInput::Guard}};
  for (const Case& c : cases) {
    p->Input.Clear();
    Send(WM_KEYDOWN, c.key);
    EXPECT_EQ(p->Input[c.button], 1) << c.key;
    GameTest_Tick();
    EXPECT_EQ(p->Input[c.button], 2) << c.key;
    Send(WM_KEYDOWN, c.key);  // a repeat does not press again
    EXPECT_EQ(p->Input[c.button], 2) << c.key;
    Send(WM_KEYUP, c.key);
    EXPECT_EQ(p->Input[c.button], 3) << c.key;
    GameTest_Tick();
    EXPECT_EQ(p->Input[c.button], 0) << c.key;
  }
  Send(WM_LBUTTONDOWN);
  Send(WM_RBUTTONDOWN);
  EXPECT_EQ(p->Input[CharaInput::MouseLeft], 1);
  EXPECT_EQ(p->Input[CharaInput::MouseRight], 1);
  Send(WM_LBUTTONUP);
  Send(WM_RBUTTONUP);
  EXPECT_EQ(p->Input[CharaInput::MouseLeft], 3);
  EXPECT_EQ(p->Input[CharaInput::MouseRight], 3);
  // Pressed and released within one tick: 3 at its end, then 0.
  p->Input.Clear();
  KeyTap('X');
  EXPECT_EQ(p->Input[CharaInput::Attack], 3);
  GameTest_Tick();
  EXPECT_EQ(p->Input[CharaInput::Attack], 0);
}

// A left click within reach of the welcome sign beside the start reads it, from every side,
// the side towards the middle of the stage included.
TEST_F(GameTest, ALeftClickBesideTheWelcomeSignReadsIt) {
  BootAndStage();
  Chara::Base* p = Player();
  ASSERT_NE(p, nullptr);
  const KZC_OBJECT* sign = nullptr;
  const KZ_Lib::CHARA_OBJECT* at = nullptr;
  for (int i = 0; i < Scene->PlacementCount; ++i) {
    const KZC_OBJECT& o = Scene->Placements[static_cast<size_t>(i)];
    const KZ_Lib::CHARA_OBJECT* object = CharaObject_Get(o.ObjectId);
    if (o.Tags.size() < 2 || std::string(o.Tags[0].Text) != "MSG" || !object) continue;
    if (!at || std::hypot(object->Position[0], object->Position[2]) < std::hypot(at->Position[0], at->Position[2]))
      sign = &o, at = object;
  }
  ASSERT_NE(sign, nullptr);
  const float sx = at->Position[0], sz = at->Position[2];
  const float offsets[][2] = {{0, -14}, {0, -8}, {-9, -9}, {12, 0}, {0, 12}};
  for (const auto& d : offsets) {
    SCOPED_TRACE(testing::Message() << "at " << sx + d[0] << ", " << sz + d[1]);
    PlaceAt(p, sx + d[0], sz + d[1]);
    Game.Message.Clear();
    Send(WM_LBUTTONDOWN);
    GameTest_Tick();
    Send(WM_LBUTTONUP);
    GameTest_Tick();
    EXPECT_STREQ(Game.Message.Text, sign->Tags[1].Text);
  }
}

TEST_F(GameTest, MouseLookFollowsRelativeMotionAndPitchStaysInRange) {
  BootAndStage();
  if (GetActiveWindow() != D3DApp.MainWindow) GTEST_SKIP() << "the main window is not active here";
  GameTest_Tick();
  POINT p{};
  GetCursorPos(&p);
  const float yaw = Game.LookYaw;
  SetCursorPos(p.x + 20, p.y);
  GameTest_Tick();
  EXPECT_FLOAT_EQ(Game.LookYaw, yaw + 20 * 0.5f * 0.15f);
  EXPECT_EQ(Game.LookDeltaX, 0.0f);  // cleared at the end of the tick
  GetCursorPos(&p);
  SetCursorPos(p.x, p.y + 5000);
  GameTest_Tick();
  EXPECT_EQ(Game.LookPitch, 60.0f);
  GetCursorPos(&p);
  SetCursorPos(p.x, p.y - 20000);
  GameTest_Tick();
  EXPECT_EQ(Game.LookPitch, -30.0f);
}

TEST_F(GameTest, CleanupWithLoadsQueuedFreesSafelyAndForgetsThePlayer) {
  BootAndStage();
  // Queue loads and clean up at once, while the loader still holds them.
  for (int i = 0; i < 20; ++i) Game.CreateChara(7 + i % 3, 0);
  for (int i = 0; i < 5; ++i) Game.Shots.Add(SHOT_SPARK, 1.0f);
  const float at[3] = {0, 1, 0};
  Game.AddEffectShot(SHOT_EFFECT, 1.0f, at);
  Game.StageCleanup();
  EXPECT_EQ(Game.PlayerIndex, -1);
  EXPECT_TRUE(Game.Charas.empty());
  EXPECT_TRUE(Game.Weapons.empty());
  EXPECT_EQ(Game.Shots.Count(), 0);
  EXPECT_EQ(CharaObject_Count(), 0);
  EXPECT_EQ(Model3_Count(), 0);
  // The game goes on: a new stage sets up.
  Game.SceneState = 10;
  GameTest_Tick();
  EXPECT_EQ(Game.SceneState, 12);
  ModelsReady();
  for (int i = 0; i < 3; ++i) GameTest_Pass();
}

TEST_F(GameTest, MeleeModeMakesTheHeroAndTheFixedCamera) {
  GameTest_ShooterModeForce(0);
  BootAndStage();
  Chara::Base* p = Player();
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->CharaType, 0);
  EXPECT_NE(dynamic_cast<Chara::Hero*>(p), nullptr);
  EXPECT_TRUE(Game.Weapons.empty());
  EXPECT_EQ(p->WeaponIndex, -1);
  GameTest_Tick();
  D3DXVECTOR3 eye, target;
  KZ.Camera_EyeGet(&eye);
  KZ.Camera_TargetGet(&target);
  const float* pos = p->Object->Position;
  EXPECT_FLOAT_EQ(eye.x, pos[0]);
  EXPECT_FLOAT_EQ(eye.y, 50.0f);
  EXPECT_FLOAT_EQ(eye.z, pos[2] - 57.0f);
  EXPECT_FLOAT_EQ(target.y, 7.0f);
  EXPECT_FLOAT_EQ(target.z, pos[2] + 13.0f);

  // The HP bar with no maximum HP, and the HUD and camera without a player.
  p->MaxHP = 0;
  Game.Draw2D();
  Game.PlayerIndex = -1;
  GameTest_Tick();
  Game.Draw2D();
  KZ.Camera_EyeGet(&eye);
  EXPECT_FLOAT_EQ(eye.y, 50.0f);
  EXPECT_FLOAT_EQ(eye.z, -57.0f);
}

TEST_F(GameTest, TheStageFrameShowsTheStageAndASkyOnBothPaths) {
  BootAndStage();
  ASSERT_TRUE(LibOption.ShaderMode) << "the game's own path";
  for (bool shader : {true, false}) {
    SCOPED_TRACE(shader ? "shader path" : "fixed path");
    LibOption.ShaderMode = shader;
    for (int i = 0; i < (shader ? 40 : 80); ++i) GameTest_Pass();
    KZ.Screen_Save("stage_frame.bmp");
    char path[512], resolved[512];
    std::snprintf(path, sizeof path, "%s\\stage_frame.bmp", KZ.ProgramFolder);
    ASSERT_TRUE(Win32_ResolvePath(path, resolved, sizeof resolved));
    int w = 0, h = 0;
    std::vector<uint32_t> pixels;
    ASSERT_TRUE(Bmp_Read(resolved, &w, &h, &pixels));
    std::remove(resolved);
    // The player stands below the centre, the walls and soldiers beyond: the lower middle of the
    // picture is not the cleared background.
    int drawn = 0, total = 0;
    for (int y = h * 55 / 100; y < h * 95 / 100; ++y)
      for (int x = w * 25 / 100; x < w * 75 / 100; ++x, ++total) {
        const uint32_t c = pixels[static_cast<size_t>(y) * w + x];
        drawn += ((c >> 16) & 0xFF) + ((c >> 8) & 0xFF) + (c & 0xFF) > 90;
      }
    EXPECT_GT(drawn, total / 50) << drawn << " of " << total;
    // The sky of the stage's scene model fills what the walls leave: little of the frame is black.
    size_t black = 0;
    for (uint32_t c : pixels) black += ((c >> 16) & 0xFF) + ((c >> 8) & 0xFF) + (c & 0xFF) < 30;
    EXPECT_LE(black, pixels.size() * 15 / 100) << black << " black pixels";
  }
  LibOption.ShaderMode = true;
}
