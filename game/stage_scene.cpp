// The stage scene: the set-up, the tick with its room warps, camera, light and post-effect pulse.
// The HUD is stage_hud.cpp.
#include <text_convert.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/files.h"
#include "core/kz.h"
#include "game/game_main.h"
#include "game/game_test.h"
#include "game/scenes.h"
#include "models/chara_object.h"
#include "render/image_table.h"
#include "render/render_settings.h"
#include "scene/collision.h"
#include "scene/kzc.h"
#include "scene/kzv_movie.h"

namespace {

// The post-effect clock: advanced by every stage tick, never reset.
float g_postEffectClock = 0.0f;

struct RoomName {
  const char* name;
  int32_t number;
};

// Room numbers run 1 to 9; room 0, which every set-up starts in, has no name here.
constexpr RoomName kRooms[] = {{"育成室", 1},     {"監視室", 2}, {"通路", 3}, {"通路２", 4},    {"通路３", 5},
                               {"出口ゲート", 6}, {"廃工場", 7}, {"草原", 8}, {"飼い主の家", 9}};

// Back into the game folder (the data folder, then "Velmora").
void GameFolderEnter() {
  Dir_Change(KZ.DataFolder);
  Dir_Change("Velmora");
}

// Null for a tag index past the point's tags, so callers can test a missing tag.
const char* TagText(const KZC_POINT& p, size_t i) { return i < p.Tags.size() ? p.Tags[i].Text : nullptr; }

bool IsExit(const KZC_POINT& p) {
  const char* first = TagText(p, 0);
  return first && std::strcmp(first, "MOVE") == 0;
}

// The smaller of the scene's point count and its stored points, so indexing Points below it stays
// in range; 0 with no scene.
int32_t PointCount() {
  if (!Scene) return 0;
  return std::min<int32_t>(Scene->PointCount, static_cast<int32_t>(Scene->Points.size()));
}

}  // namespace

// A linear search by exact string match; an unknown or null name gives -1, which Exits treats as
// keeping the current room.
int32_t RoomNumberOf(const char* name) {
  if (!name) return -1;
  for (const RoomName& r : kRooms)
    if (std::strcmp(r.name, name) == 0) return r.number;
  return -1;
}

StageScene::StageScene() {
  Clear();
  Game.PlayBGM(2, 1);
}

void StageScene::Setup() {
  KZ.Loading = true;
  GameTest_SetupNotify();
  // A forced mode of 0 or more from the test hook wins; otherwise the stage starts in shooter
  // mode.
  const int32_t forced = GameTest_ShooterModeForced();
  Game.ShooterMode = forced >= 0 ? static_cast<uint8_t>(forced) : 1;
  // Disarmed until the player has stood outside every exit, so arriving inside one does not warp
  // at once.
  WarpArmed = 0;

  // What a previous stage left was released by the clean-up before.
  Game.ReleaseAllCharas();
  Game.Shots.Clear();
  Game.Weapons.clear();
  CharaObject_Clear();
  Game.RoomNumber = 0;

  // The stage file path is fixed and relative to the game folder that the previous set-up or movie
  // scene left current.
  if (Dir_Change("Map/000_開発用")) {
    KZC_Load("メッセージ.KZC");
  } else {
    // Without the stage folder the stage is empty, as for a missing stage file.
    KZ.Log_Print("*** Load Error *** Map/000_開発用/メッセージ.KZC");
    KZC_SceneNew();
  }
  // Entered in both branches, since the successful Dir_Change left the map folder current.
  GameFolderEnter();

  Game.SpawnEnemies();

  if (Game.ShooterMode) {
    // Thirty items at random x-z spots around the origin, each of a random type from KZ.Rand(3).
    for (int i = 0; i < 30; ++i) {
      const float x = static_cast<float>(KZ.Rand(300) - 150);
      const float z = static_cast<float>(KZ.Rand(300) - 150);
      const float position[3] = {x, 1.0f, z};
      const int32_t type = KZ.Rand(3);
      Game.CreateWeaponItem(type, position);
    }
  }

  Game.PlayerIndex = Game.CreateChara(Game.ShooterMode ? 1 : 0, 1);
  Chara::Base* player = Game.GetChara(Game.PlayerIndex);
  if (player) {
    player->MaxHP = player->HP = 999;
    const float x = static_cast<float>(KZ.Rand(80) - 40);
    const float z = static_cast<float>(KZ.Rand(40) - 25);
    if (player->Object) {
      player->Object->Position[0] = x;
      player->Object->Position[1] = 1.0f;
      player->Object->Position[2] = z;
    }
    // In shooter mode the player holds weapon item 0, when there is one.
    WeaponItem* item = Game.GetWeaponItem(0);
    // Only in shooter mode does the player hold item 0, the first item created above.
    if (Game.ShooterMode && item) {
      item->Owner = player->Slot;
      player->WeaponIndex = 0;
      player->WeaponObject = item->ObjectIndex;
    }
    // Set by a warp: the player lands on the start point named by the exit, pushed along the saved
    // velocity by 1.1 half-sizes; half size 10 and VelX 1 give 11 from the centre, just past the
    // box edge. With several matching points the last one wins.
    if (Game.PrevRoomNumber != -1) {
      player->Facing = Game.SavedFacing;
      for (int32_t i = 0; i < PointCount() && player->Object; ++i) {
        const KZC_POINT& p = Scene->Points[static_cast<size_t>(i)];
        if (!p.Enabled || std::strcmp(p.Name, Game.StartPointName) != 0) continue;
        float* pos = player->Object->Position;
        for (int k = 0; k < 3; ++k) pos[k] = p.Centre[k];
        pos[0] += p.HalfSize[0] * Game.SavedVelX * 1.1f;
        pos[2] += p.HalfSize[2] * Game.SavedVelZ * 1.1f;
      }
    }
  }

  // Both image tables are emptied before loading; the spark image is also kept in Game for
  // Shot::Draw.
  Image_ReleaseAll();
  char folder[512];
  std::snprintf(folder, sizeof folder, "%s\\Velmora", KZ.DataFolder);
  IconImage = Image2_LoadFolder(folder, "pupu.BMP");
  ExplosionImage = Image2_LoadFolder(folder, "爆発.png");
  CrosshairImage = Image2_LoadFolder(folder, "照準.png");
  SparkImage = Image_LoadFolder(folder, "爆発.png");
  Game.SparkImage = SparkImage;

  Game.GameOverFlag = 0;
  Game.KillCount = 0;

  KZ.Fade_Set(0.0f);
  KZ.Fade_In(0.02f);
  Game.SceneState = 12;
  KZ.Time_Reset();
  KZ.Loading = false;
}

void StageScene::Tick() {
  // Movie state 2 is reset to 0 and skips this tick; state 1 shows a grey background; any other
  // non-zero state also skips the stage.
  if (Movie.State == 2) {
    Movie.State = 0;
    return;
  }
  if (Movie.State == 1) {
    KZ.BackColorSet(128, 128, 128);
    return;
  }
  if (Movie.State != 0) return;
  KZ.BackColorSet(0, 0, 0);

  // By index: a character's step may add characters.
  for (size_t i = 0; i < Game.Charas.size(); ++i) Game.CharaTick(Game.Charas[i]);
  Game.Shots.Update();
  Collision_Update();
  // Recorded after collision so that PrevPos holds where each character ended this tick.
  for (Chara::Base* c : Game.Charas)
    if (c && c->Object)
      for (int k = 0; k < 3; ++k) c->PrevPos[k] = c->Object->Position[k];

  // Exits are tested only at full fade, so no second warp starts while one is fading out; a fade
  // that reaches 0 sends the machine back to Setup (state 10).
  if (KZ.FadeLevel == 1.0f) Exits();
  if (KZ.FadeLevel == 0.0f) Game.SceneState = 10;

  CameraStep();
  LightStep();

  g_postEffectClock += 0.001f;
  // The bloom swings between 0.5 and 1.5 with a period of about 126 ticks (2π / 50 clock at 0.001
  // per tick).
  KZ.PostEffectParams.bloom_power = std::sin(g_postEffectClock * 50.0f) * 0.5f + 1.0f;
  if (KZ.PostEffectParams.technique == 5) KZ.PostEffectParams.op[0] = g_postEffectClock;
  if (KZ.PostEffectParams.technique == 6) {
    KZ.PostEffectParams.op[1] = 0.0f;
    KZ.PostEffectParams.op[0] = g_postEffectClock;
  }
}

void StageScene::Exits() {
  Chara::Base* player = Game.GetChara(Game.PlayerIndex);
  if (!player || !player->Object) return;
  const float* pos = player->Object->Position;
  // Tests the player's x-z position against each enabled point's box, edges included; height is
  // not tested.
  bool inExit = false;
  for (int32_t i = 0; i < PointCount(); ++i) {
    const KZC_POINT& p = Scene->Points[static_cast<size_t>(i)];
    if (!p.Enabled) continue;
    if (pos[0] < p.Centre[0] - p.HalfSize[0] || pos[0] > p.Centre[0] + p.HalfSize[0]) continue;
    if (pos[2] < p.Centre[2] - p.HalfSize[2] || pos[2] > p.Centre[2] + p.HalfSize[2]) continue;
    if (!IsExit(p)) continue;
    inExit = true;
    // Without a break a later exit the player also stands in overwrites the destination, and the
    // last one wins.
    if (WarpArmed != 1) continue;
    Game.PrevRoomNumber = Game.RoomNumber;
    const int32_t room = RoomNumberOf(TagText(p, 1));
    if (room >= 0) Game.RoomNumber = room;
    Game.SavedFacing = player->Facing;
    const char* start = TagText(p, 2);
    Utf8_CopyBounded(Game.StartPointName, sizeof Game.StartPointName, start ? start : "");
    Game.SavedVelX = player->VelX;
    Game.SavedVelZ = player->VelZ;
    KZ.Fade_Out(0.02f);
  }
  // Arms only on a tick spent in no exit; once armed it stays armed until the next set-up.
  if (WarpArmed == 0 && !inExit) WarpArmed = 1;
}

void StageScene::CameraStep() {
  Chara::Base* player = Game.GetChara(Game.PlayerIndex);
  if (!player || !player->Object) {
    KZ.Camera_EyeSet(0.0f, 50.0f, -57.0f);
    KZ.Camera_TargetSet(0.0f, 7.0f, 13.0f);
    return;
  }
  const float* p = player->Object->Position;
  if (!Game.ShooterMode) {
    // Rooms 8 and 9 use a lower, farther eye (25 up, 90 back) than the other rooms (50 up, 57
    // back).
    if (Game.RoomNumber == 8 || Game.RoomNumber == 9)
      KZ.Camera_EyeSet(p[0], 25.0f, p[2] - 90.0f);
    else
      KZ.Camera_EyeSet(p[0], 50.0f, p[2] - 57.0f);
    KZ.Camera_TargetSet(p[0], 7.0f, p[2] + 13.0f);
    return;
  }
  Game.LookYaw += Game.LookDeltaX * 0.15f;
  Game.LookPitch += Game.LookDeltaY * 0.15f;
  // Pitch is clamped to −30 ... 60 degrees; yaw is unbounded.
  Game.LookPitch = std::min(60.0f, std::max(-30.0f, Game.LookPitch));
  D3DXMATRIX m;
  KZ.Matrix_World(&m, 0.0f, 0.0f, 0.0f, Game.LookYaw, Game.LookPitch, 0.0f, 1.0f, 1.0f, 1.0f);
  D3DXVECTOR3 e, t;
  float lift;
  // Holding the right button gives the aiming view: the eye sits 3 to the side and 20 back, lower,
  // and the player turns to face away from the camera along the look yaw.
  if (KZ.MouseState.right) {
    KZ.Vec3_TransformPoint(&e, 3.0f, 0.0f, -20.0f, m);
    KZ.Vec3_TransformPoint(&t, 0.0f, 0.0f, 300.0f, m);
    lift = 18.0f;
    player->Facing = Game.LookYaw + 180.0f;
  } else {
    KZ.Vec3_TransformPoint(&e, 0.0f, 0.0f, -60.0f, m);
    KZ.Vec3_TransformPoint(&t, 0.0f, 0.0f, 300.0f, m);
    lift = 25.0f;
  }
  const float eye[3] = {p[0] + e.x, p[1] + e.y + lift, p[2] + e.z};
  const float target[3] = {p[0] + t.x, p[1] + t.y + lift, p[2] + t.z};
  for (int k = 0; k < 3; ++k) {
    // Each tick covers 15% of the remaining distance: 10 away becomes 8.5, then 7.225.
    Game.CameraEye[k] += (eye[k] - Game.CameraEye[k]) * 0.15f;
    Game.CameraTarget[k] += (target[k] - Game.CameraTarget[k]) * 0.15f;
  }
  KZ.Camera_EyeSet(Game.CameraEye[0], Game.CameraEye[1], Game.CameraEye[2]);
  KZ.Camera_TargetSet(Game.CameraTarget[0], Game.CameraTarget[1], Game.CameraTarget[2]);
}

void StageScene::LightStep() {
  const Chara::Base* player = Game.GetChara(Game.PlayerIndex);
  float l[3] = {0.0f, 0.0f, 0.0f};
  if (player && player->Object)
    for (int k = 0; k < 3; ++k) l[k] = player->Object->Position[k];
  // The light follows the player from a fixed offset and aims at the player; it aims at the origin
  // when there is no player.
  Light_PositionSet(l[0] - 80.0f, l[1] + 240.0f, l[2] - 200.0f);
  Light_TargetSet(l[0], l[1], l[2]);
  Light_AmbientSet(0.4f, 0.4f, 0.4f);
  // The shadow colour of the shadow draws.
  SysState.ShadowColor[0] = SysState.ShadowColor[1] = SysState.ShadowColor[2] = 0.0f;
  // The shadow colour is rewritten to black at 0.3 alpha on every tick.
  SysState.ShadowColor[3] = 0.3f;
}
