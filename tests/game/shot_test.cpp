// Shots on plain characters of the game's list: the shared hit test (near-side sparks, height,
// owner and side rules, the ground stop), the moving segments and carried effect objects, the
// removal, and the draw of tracers and sparks on the headless device.
#include <cmath>

#include "app/frame_render.h"
#include "combat_fixture.h"

namespace {

// A list of bare characters (no models) in place of the stage's.
class ShotTest : public CombatTest {
 protected:
  void SetUp() override {
    CombatTest::SetUp();
    StageStart();
    Game.ReleaseAllCharas();
    Game.PlayerIndex = -1;
    Game.Shots.Clear();
  }
  static Chara::Base* Add(Chara::Base* c, uint8_t side, float x, float y, float z) {
    c->Slot = static_cast<int32_t>(Game.Charas.size());
    c->Side = side;
    c->Object = CharaObject_Get(CharaObject_Create());
    c->Object->Position[0] = x;
    c->Object->Position[1] = y;
    c->Object->Position[2] = z;
    c->Active = 1;
    c->MaxHP = c->HP = 1;
    Game.Charas.push_back(c);
    return c;
  }
  // A shot of a kind owned by a slot with a fixed segment (it does not move).
  static Shot* Fixed(int16_t kind, int32_t owner, const float start[3], const float end[3]) {
    Shot* s = Game.Shots.Get(Game.Shots.Add(kind, 2.0f));
    s->Owner = owner;
    s->HitEnable = 1;
    s->Moving = 0;
    s->Rotation[0] = 200.0f;
    s->Angle[0] = 30.0f;
    for (int i = 0; i < 3; ++i) {
      s->SegStart[i] = start[i];
      s->SegEnd[i] = end[i];
    }
    return s;
  }
};

}  // namespace

TEST_F(ShotTest, TheHitTestStrikesTheFirstOpponentItsSegmentMeetsAndSparksOnTheNearSide) {
  struct Case {
    const char* name;
    int16_t kind;
    bool ownerless, sameSide;
    float sx, ex, endY;
    bool hit;
    float sparkX;
  };
  // The victim stands at (10, 0, 0): its circle has radius 5, its body reaches y 15.
  const Case cases[] = {
      {"bullet through the body", SHOT_BULLET, false, false, 0, 20, 8, true, 5},
      {"bullet from the other side", SHOT_BULLET, false, false, 20, 0, 8, true, 15},
      {"bullet over the head", SHOT_BULLET, false, false, 0, 20, 15, false, 0},
      {"bullet at the feet", SHOT_BULLET, false, false, 0, 20, 0, false, 0},
      {"fireball through the body", SHOT_FIREBALL, false, false, 0, 20, 8, true, 5},
      {"blade over the head: no height rule", SHOT_VACUUM_BLADE, false, false, 0, 20, 40, true, 5},
      {"no owner", SHOT_BULLET, true, false, 0, 20, 8, false, 0},
      {"the owner's own side", SHOT_BULLET, false, true, 0, 20, 8, false, 0},
      {"the boss line without an owner", SHOT_BOSS_LINE, true, false, 0, 20, 8, false, 0},
      {"short of the body", SHOT_BULLET, false, false, 0, 4, 8, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    Chara::Base* owner = Add(new Chara::Soldier(), c.sameSide ? 1 : 0, 0, 0, -50);
    Chara::Base* victim = Add(new Chara::Soldier(), 1, 10, 0, 0);
    const float start[3] = {c.sx, 8, 0}, end[3] = {c.ex, c.endY, 0};
    Fixed(c.kind, c.ownerless ? -1 : owner->Slot, start, end);
    Game.Shots.Update();
    EXPECT_EQ(victim->HP, c.hit ? 0 : 1);
    // A hit ends the shot at once; its spark stays.
    EXPECT_EQ(Shots(c.kind), c.hit ? 0 : 1);
    EXPECT_EQ(Shots(SHOT_SPARK), c.hit ? 1 : 0);
    if (!c.hit) continue;
    const Shot* spark = Game.Shots.Get(0);
    EXPECT_NEAR(spark->Position[0], c.sparkX, 1e-3);
    EXPECT_NEAR(spark->Position[1], c.endY, 1e-3);
    EXPECT_NEAR(spark->Position[2], 0.0f, 1e-3);
    const float heading = c.kind == SHOT_VACUUM_BLADE ? 30.0f : 200.0f;
    EXPECT_FLOAT_EQ(victim->Facing, std::fmod(heading + 179.0f, 360.0f));
    float dx, dz;
    AngleToDir(heading, &dx, &dz);
    EXPECT_FLOAT_EQ(victim->VelX, dx);
    EXPECT_FLOAT_EQ(victim->VelZ, dz);
  }
}

TEST_F(ShotTest, OnlyThe1stOfTwoVictimsInLineIsStruck) {
  Chara::Base* owner = Add(new Chara::Soldier(), 0, 0, 0, -50);
  Chara::Base* a = Add(new Chara::Soldier(), 1, 30, 0, 0);
  Chara::Base* b = Add(new Chara::Soldier(), 1, 10, 0, 0);
  const float start[3] = {0, 8, 0}, end[3] = {40, 8, 0};
  Fixed(SHOT_BULLET, owner->Slot, start, end);
  Game.Shots.Update();
  // Slot order decides, not the distance.
  EXPECT_EQ(a->HP, 0);
  EXPECT_EQ(b->HP, 1);
}

TEST_F(ShotTest, BelowTheGroundABulletStopsOnlyWhileAnOpponentLives) {
  for (bool opponentAlive : {true, false}) {
    SCOPED_TRACE(opponentAlive);
    SetUp();
    Chara::Base* owner = Add(new Chara::Soldier(), 0, 0, 0, -50);
    Chara::Base* other = Add(new Chara::Soldier(), 1, 100, 0, 100);  // far off the line
    if (!opponentAlive) other->HP = 0;
    const float start[3] = {0, 1, 0}, end[3] = {4, -1, 0};
    Shot* s = Fixed(SHOT_BULLET, owner->Slot, start, end);
    s->Moving = 1;
    s->Velocity[0] = 1.0f;
    Game.Shots.Update();
    s = Game.Shots.Get(0);
    EXPECT_EQ(s->HitEnable, opponentAlive ? 0 : 1);
    EXPECT_EQ(s->Moving, opponentAlive ? 0 : 1);
    EXPECT_GT(s->Life, 0.0f);  // it stays until its life runs out
  }
}

TEST_F(ShotTest, SegmentsStretchByKindAndCarryTheirEffectObjects) {
  const float p[3] = {0, 5, 0};
  // A bullet: the start moves one velocity, the end four.
  Shot* bullet = Game.Shots.Get(Game.Shots.Add(SHOT_BULLET, 2.0f));
  bullet->Velocity[0] = 1.0f;
  // A blade: the end moves three velocities and its own effect object follows the end.
  const int32_t bladeIndex = Game.AddEffectShot(SHOT_VACUUM_BLADE, 5.0f, p);
  Game.Shots.Get(bladeIndex)->Velocity[2] = 1.0f;
  // A fireball: the end moves 2 x life velocities; the linked flame's object follows the end.
  const int32_t fireIndex = Game.Shots.Add(SHOT_FIREBALL, 3.0f);
  const int32_t flameIndex = Game.AddEffectShot(SHOT_EFFECT, 3.0f, p);
  Game.Shots.SetLink(fireIndex, flameIndex);
  Game.Shots.Get(fireIndex)->Velocity[0] = 1.0f;
  ASSERT_NE(Game.Shots.Get(bladeIndex)->EffectObject, -1);
  ASSERT_NE(Game.Shots.Get(flameIndex)->EffectObject, -1);

  Game.Shots.Update();
  const Shot* b = Game.Shots.Get(0);
  EXPECT_FLOAT_EQ(b->SegStart[0], 1.0f);
  EXPECT_FLOAT_EQ(b->SegEnd[0], 4.0f);
  const Shot* blade = Game.Shots.Get(bladeIndex);
  EXPECT_FLOAT_EQ(blade->SegStart[2], 1.0f);
  EXPECT_FLOAT_EQ(blade->SegEnd[2], 3.0f);
  EXPECT_FLOAT_EQ(CharaObject_Get(blade->EffectObject)->Position[2], 3.0f);
  const Shot* fire = Game.Shots.Get(fireIndex);
  EXPECT_NEAR(fire->SegEnd[0], 2.0f * (3.0f - 0.0166f), 1e-4);
  EXPECT_FLOAT_EQ(CharaObject_Get(Game.Shots.Get(flameIndex)->EffectObject)->Position[0], fire->SegEnd[0]);
}

TEST_F(ShotTest, TheBossLineRespectsTheGuardButRestartsTheMotion) {
  for (bool guarding : {false, true}) {
    SCOPED_TRACE(guarding);
    SetUp();
    Chara::Base* owner = Add(new Chara::Soldier(), 0, 0, 0, -50);
    Chara::Base* victim = Add(new Chara::Hero(), 1, 10, 0, 0);
    victim->HP = 3;
    victim->FrameMark = 7;
    if (guarding) victim->ActionState = 8;
    const float start[3] = {0, 13, 0}, end[3] = {30, 13, 0};
    Shot* line = Fixed(SHOT_BOSS_LINE, owner->Slot, start, end);
    line->Life = 1.0f;
    Game.Shots.Update();
    EXPECT_EQ(victim->HP, guarding ? 3 : 2);
    EXPECT_EQ(victim->FrameMark, 0);
    EXPECT_EQ(victim->ActionState, guarding ? 8 : 5);
    // The line stays, spent.
    const Shot* s = Game.Shots.Get(0);
    ASSERT_EQ(s->Kind, SHOT_BOSS_LINE);
    EXPECT_EQ(s->HitEnable, 0);
    EXPECT_NEAR(s->Life, 1.0f - 0.0166f, 1e-5);
  }
}

TEST_F(ShotTest, TracersAndSparksAreDrawnWhereTheyAre) {
  // A frame of the stage as the camera sees it, without and with a tracer across the view and a
  // spark beside it, on the fixed-function path, faded in.
  LibOption.ShaderMode = false;
  ASSERT_TRUE(TickToFullFade());
  Frame();
  const D3DXVECTOR3 eye(SysState.CameraEye[0], SysState.CameraEye[1], SysState.CameraEye[2]);
  const D3DXVECTOR3 at(SysState.CameraTarget[0], SysState.CameraTarget[1], SysState.CameraTarget[2]);
  D3DXVECTOR3 ahead(at.x - eye.x, at.y - eye.y, at.z - eye.z);
  D3DXVec3Normalize(&ahead, &ahead);
  const D3DXVECTOR3 mid(eye.x + ahead.x * 30.0f, eye.y + ahead.y * 30.0f, eye.z + ahead.z * 30.0f);
  RenderFrame();
  IDirect3DSurface9* surface = nullptr;
  ASSERT_EQ(D3DDevice->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &surface), D3D_OK);
  DeviceHarness reader;
  const PixelImage before = reader.ReadSurface(surface);

  Shot* tracer = Game.Shots.Get(Game.Shots.Add(SHOT_BULLET, 2.0f));
  tracer->HitEnable = 1;
  tracer->Moving = 0;
  const float start[3] = {mid.x - 20, mid.y, mid.z}, end[3] = {mid.x + 20, mid.y, mid.z};
  for (int i = 0; i < 3; ++i) {
    tracer->SegStart[i] = start[i];
    tracer->SegEnd[i] = end[i];
  }
  const float sparkAt[3] = {mid.x, mid.y - 6.0f, mid.z};
  Game.Shots.SetPos(Game.Shots.Add(SHOT_SPARK, 2.0f), sparkAt);
  RenderFrame();
  const PixelImage after = reader.ReadSurface(surface);
  surface->Release();

  D3DXVECTOR3 lineAt, sparkPixel;
  KZ.Camera_WorldToScreen(&lineAt, mid.x + 10.0f, mid.y, mid.z);
  KZ.Camera_WorldToScreen(&sparkPixel, sparkAt[0], sparkAt[1], sparkAt[2]);
  // Projected points are in the authored 1280 x 720 frame.
  const float sx = static_cast<float>(after.width) / 1280.0f, sy = static_cast<float>(after.height) / 720.0f;
  lineAt.x *= sx;
  lineAt.y *= sy;
  sparkPixel.x *= sx;
  sparkPixel.y *= sy;
  auto brighter = [&](int cx, int cy, int radius) {
    int n = 0;
    for (int y = cy - radius; y <= cy + radius; ++y)
      for (int x = cx - radius; x <= cx + radius; ++x) {
        if (x < 0 || y < 0 || x >= static_cast<int>(after.width) || y >= static_cast<int>(after.height)) continue;
        const D3DCOLOR a = after.At(x, y), b = before.At(x, y);
        if ((a & 0xFF) > (b & 0xFF) + 40) ++n;
      }
    return n;
  };
  EXPECT_GT(brighter(static_cast<int>(lineAt.x), static_cast<int>(lineAt.y), 2), 0);
  EXPECT_GT(brighter(static_cast<int>(sparkPixel.x), static_cast<int>(sparkPixel.y), 16), 20);
  // Far from both nothing changed.
  EXPECT_EQ(brighter(static_cast<int>(lineAt.x), static_cast<int>(lineAt.y) + 150, 4), 0);
  LibOption.ShaderMode = true;
}
