// A short play session on the generated stage through the window procedure: walk, aim, shoot a
// soldier until it falls, pick up the gun it leaves, walk into the north exit and arrive in the
// next room. Every step's frame, read back, shows something; the frames are drawn on the game's
// own path, the shader path, and the first shows what that path is for: the soldier's shadow on
// the floor, the glow around the pillars' lamps, the polished tiles mirroring the scene, and a sky
// (little of the frame is black).
#include <d3dx9.h>

#include <algorithm>
#include <cmath>
#include <initializer_list>

#include "combat_fixture.h"
#include "render/render_settings.h"
#include "scene/kzc.h"
#include "support/camera_point.h"

namespace {

template <typename F>
bool TickUntil(F condition, int limit) {
  for (int i = 0; i < limit && !condition(); ++i) GameTest_Tick();
  return condition();
}

int Sum(D3DCOLOR c) { return static_cast<int>(((c >> 16) & 0xFF) + ((c >> 8) & 0xFF) + (c & 0xFF)); }

// Where a world point shows in a frame.
bool ScreenAt(const PixelImage& image, D3DXVECTOR3 p, float* x, float* y) {
  if (!CameraPointOnFrame(p.x, p.y, p.z, x, y)) return false;
  *x *= static_cast<float>(image.width);
  *y *= static_cast<float>(image.height);
  return true;
}

// The pixels of the screen rectangle around world points that satisfy a test, and its size.
struct COUNT {
  int hits = 0, pixels = 0;
};
template <typename F>
COUNT InBox(const PixelImage& image, std::initializer_list<D3DXVECTOR3> corners, F test) {
  float x0 = 1e9f, y0 = 1e9f, x1 = -1e9f, y1 = -1e9f;
  for (const D3DXVECTOR3& p : corners) {
    float x, y;
    if (!ScreenAt(image, p, &x, &y)) return {};
    x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
  }
  COUNT n;
  const int w = static_cast<int>(image.width), h = static_cast<int>(image.height);
  for (int y = std::max(0, static_cast<int>(y0)); y < std::min(h, static_cast<int>(y1)); ++y)
    for (int x = std::max(0, static_cast<int>(x0)); x < std::min(w, static_cast<int>(x1)); ++x) {
      ++n.pixels;
      n.hits += test(static_cast<UINT>(x), static_cast<UINT>(y));
    }
  return n;
}

}  // namespace

TEST_F(CombatTest, APlaySessionWalksShootsPicksUpAndLeavesThroughAnExit) {
  StageStart();
  ASSERT_TRUE(LibOption.ShaderMode) << "the game's own path";
  SoldiersAway();
  Chara::Base* p = Player();
  PlaceAt(p, 10.0f, -40.0f);
  Chara::Base* soldier = ActiveOfType(2)[0];
  PlaceAt(soldier, 10.0f, -5.0f);
  Game.LookPitch = 5.0f;
  ASSERT_TRUE(TickToFullFade());
  const PixelImage stage = Frame();
  EXPECT_TRUE(Varied(stage)) << "the stage";
  ASSERT_TRUE(LibOption.ShaderMode);

  // A sky above the stage: at most 15% of the frame is black.
  const size_t black = static_cast<size_t>(
      std::count_if(stage.pixels.begin(), stage.pixels.end(), [](D3DCOLOR c) { return Sum(c) < 30; }));
  EXPECT_LE(black, stage.pixels.size() * 15 / 100) << black << " black pixels";

  // The soldier's shadow: the floor beyond it, away from the light, is darker than without
  // shadows; the sky at the top is not touched.
  SysState.ShadowMap = false;
  const PixelImage open = Redraw();
  SysState.ShadowMap = true;
  const float sx = soldier->Object->Position[0], sz = soldier->Object->Position[2];
  const COUNT shadow = InBox(stage,
                             {{sx - 3, 0, sz - 2}, {sx + 9, 0, sz - 2}, {sx + 9, 0, sz + 15}, {sx - 3, 0, sz + 15}},
                             [&](UINT x, UINT y) { return Sum(open.At(x, y)) - Sum(stage.At(x, y)) > 15; });
  EXPECT_GT(shadow.hits, 150) << "of " << shadow.pixels;
  for (UINT y = 0; y < stage.height / 10; ++y)
    for (UINT x = 0; x < stage.width; x += 7) ASSERT_EQ(stage.At(x, y), open.At(x, y)) << x << ", " << y;

  // The lamps on the pillars glow: with bloom the dark around them is lighter.
  LibOption.Bloom = false;
  const PixelImage plain = Redraw();
  LibOption.Bloom = true;
  int lamps = 0;
  for (float lx : {-45.0f, 45.0f}) {
    float x, y;
    if (!ScreenAt(stage, {lx, 15.3f, 30.0f}, &x, &y) || x < 40 || y < 40 || x > stage.width - 40.0f ||
        y > stage.height - 40.0f)
      continue;
    ++lamps;
    long lifted = 0, n = 0;
    for (int dy = -30; dy <= 30; ++dy)
      for (int dx = -30; dx <= 30; ++dx) {
        const float r = std::sqrt(static_cast<float>(dx * dx + dy * dy));
        if (r < 12 || r > 30) continue;
        const UINT px = static_cast<UINT>(x + dx), py = static_cast<UINT>(y + dy);
        lifted += Sum(stage.At(px, py)) - Sum(plain.At(px, py));
        ++n;
      }
    EXPECT_GT(lifted / n, 6) << "the halo around the lamp at x " << lx;
  }
  EXPECT_GE(lamps, 1) << "a lamp in view";

  // The polished tiles before the sign mirror the scene: without their reflection flag they show
  // the plain floor instead.
  ASSERT_NE(Scene, nullptr);
  MODEL3_DATA* floor = Scene->SubModelModel;
  ASSERT_NE(floor, nullptr);
  MODEL3_MATERIAL* polished = nullptr;
  for (MODEL3_MATERIAL& mat : floor->Materials)
    if (std::string(mat.Name) == "polished") polished = &mat;
  ASSERT_NE(polished, nullptr);
  polished->ReflectFlag = 0;
  const PixelImage matte = Redraw();
  polished->ReflectFlag = 1;
  const COUNT mirror = InBox(stage, {{-18, 0, 22}, {18, 0, 22}, {18, 0, 38}, {-18, 0, 38}},
                             [&](UINT x, UINT y) { return std::abs(Sum(matte.At(x, y)) - Sum(stage.At(x, y))) > 12; });
  EXPECT_GT(mirror.pixels, 500);
  EXPECT_GT(mirror.hits, mirror.pixels / 5) << "of " << mirror.pixels;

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
}
