// The scripted play session as a whole program: the entry runs the game as it always does, and a
// script driven by the game's tick observer injects SDL input events (keys and mouse buttons, as
// a player's would arrive) and saves the frame of each step once it has been drawn: the stage, a
// walk, the aim, a soldier shot down, its gun picked up, an exit walked into and the next room.
// Escape then ends the program. Runs in a real window under an X server (Xvfb:
// scripts/play_session.sh) or headless, on the path the game chooses (the shader path where the
// device offers it). Exits with 0 when every step was reached, every saved frame shows something,
// the stage's frame is at most 15% black (the sky), the frames show what their steps are about
// (the soldier lying where it stood, the HUD's ammunition count changed by the pick-up) and the
// entry returned 0. With --keep the frames stay beside the program (play_*.bmp).
#include <SDL.h>
#include <unistd.h>
#include <win32_file.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "audio/avi_frame.h"
#include "core/d3dapp.h"
#include "core/kz.h"
#include "game/chara.h"
#include "game/game_main.h"
#include "game/game_test.h"
#include "models/chara_object.h"
#include "support/camera_point.h"

namespace {

enum Step { PLACE, FADE, WALK, AIM, SHOOT, DOWN, GONE, TO_GUN, PICK_UP, TO_EXIT, ARRIVE, QUIT, ENDED };
constexpr const char* kFrames[] = {"1_stage", "2_walk", "3_aim", "4_down", "5_pickup", "6_room"};
enum Frame { STAGE_FRAME, WALK_FRAME, AIM_FRAME, DOWN_FRAME, PICKUP_FRAME, ROOM_FRAME, FRAME_COUNT };
// The frames are named play_<step>.bmp; a run that does not keep them adds its process id, so two
// runs beside one program do not share files.
std::string g_prefix = "play_";

// Where the soldier the script shoots stands until it is shot.
constexpr float kSoldierX = 10.0f, kSoldierZ = -5.0f;

Step g_step = PLACE;
int g_stepTick = 0;  // ticks spent in the current step
int g_saved = 0;     // frames saved
bool g_savePending = false;

// What a frame shows, as the game had it when the frame was drawn.
struct Shown {
  int ammo = -1;             // the held gun's count on the HUD
  bool soldierDown = false;  // the soldier's down motion played out, and the soldier seen
  POINT stood[2] = {};       // on the frame, at 1280 by 720: chest and head where the soldier stood
};
Shown g_tickShown;  // at the end of the last tick
Shown g_frameShown[FRAME_COUNT];
// The frame meter changes with every frame drawn: a new value means the back buffer holds a
// frame drawn after the last tick seen.
int g_meterFrames = -1;
float g_meterTime = -1.0f;
std::string g_failure;
Chara::Base* g_soldier = nullptr;
size_t g_guns = 0;
int g_clickUp = 0;  // the step tick the pick-up click was released
bool g_clickDown = false;

void Push(SDL_Event& e) {
  SDL_Window* w = SDL_GL_GetCurrentWindow();
  e.key.windowID = w ? SDL_GetWindowID(w) : 0;  // the same place in every event record
  SDL_PushEvent(&e);
}

void Key(SDL_Scancode code, bool down) {
  SDL_Event e{};
  e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
  e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
  e.key.keysym.scancode = code;
  e.key.keysym.sym = SDL_GetKeyFromScancode(code);
  Push(e);
}

void Button(Uint8 button, bool down) {
  SDL_Event e{};
  e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
  e.button.button = button;
  e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
  e.button.clicks = 1;
  SDL_GetMouseState(&e.button.x, &e.button.y);
  Push(e);
}

// The step's frame is saved once a frame drawn after this tick has been presented.
void Save() { g_savePending = true; }

// A point of the world on the frame drawn next, at 1280 by 720.
POINT OnFrame(float x, float y, float z) {
  float u = 0.0f, v = 0.0f;
  if (!CameraPointOnFrame(x, y, z, &u, &v)) return POINT{-1, -1};
  return POINT{static_cast<LONG>(u * 1280.0f), static_cast<LONG>(v * 720.0f)};
}

// At the first tick after a frame was drawn: the back buffer holds that frame, drawn from what the
// last tick before it left.
void SaveDrawn() {
  const bool drawn = D3DApp.MeterFrames != g_meterFrames || D3DApp.MeterLastTime != g_meterTime;
  g_meterFrames = D3DApp.MeterFrames;
  g_meterTime = D3DApp.MeterLastTime;
  if (!drawn || !g_savePending || g_saved >= FRAME_COUNT) return;
  g_frameShown[g_saved] = g_tickShown;
  const std::string name = g_prefix + kFrames[g_saved++] + ".bmp";
  KZ.Screen_Save(name.c_str());
  g_savePending = false;
}

void Next(Step step) {
  g_step = step;
  g_stepTick = 0;
}

void Fail(const char* what) {
  if (g_failure.empty()) g_failure = std::string(what) + " (step " + std::to_string(g_step) + ")";
  Next(QUIT);
}

Chara::Base* Player() { return Game.GetChara(Game.PlayerIndex); }

void Place(Chara::Base* c, float x, float z) {
  c->Object->Position[0] = c->PrevPos[0] = x;
  c->Object->Position[2] = c->PrevPos[2] = z;
}

// What this tick leaves for the frame drawn next.
void Note(Chara::Base* p) {
  Shown& shown = g_tickShown;
  const WeaponItem* item = p ? Game.GetWeaponItem(p->WeaponIndex) : nullptr;
  shown.ammo = item ? item->Ammo : -1;
  if (g_soldier && g_soldier->Object) {
    const float y = g_soldier->Object->Position[1];
    shown.stood[0] = OnFrame(kSoldierX, y + 10.0f, kSoldierZ);
    shown.stood[1] = OnFrame(kSoldierX, y + 15.0f, kSoldierZ);
    shown.soldierDown = g_soldier->HP <= 0 && g_soldier->MotionFrame() >= g_soldier->MotionFrameCount() - 1 &&
                        g_soldier->Object->Visible;
  } else {
    shown.soldierDown = false;
  }
}

void Observe(int32_t tick) {
  SaveDrawn();
  if (tick == 1) GameTest_RandSeed(7);  // the stage is set up by the next tick
  Chara::Base* p = Player();
  if (p && p->Object) {
    // The view along +z, a little down: the script aims by placing, not by moving the mouse.
    Game.LookYaw = 0.0f;
    Game.LookPitch = 5.0f;
  }
  if (g_step > PLACE && g_step <= SHOOT && g_soldier && g_soldier->HP > 0) {
    // The target stands still, waiting, until it is shot.
    Place(g_soldier, kSoldierX, kSoldierZ);
    g_soldier->SetState(2);
  }
  Note(p);
  // The next step waits for the frame of the last one.
  if (g_savePending) return;
  ++g_stepTick;
  const int limit = 600;
  if (g_step < QUIT && g_stepTick > limit) {
    Fail("a step did not finish in time");
  }
  switch (g_step) {
    case PLACE:
      if (Game.SceneState != 12 || !p || !p->Object || g_stepTick < 10) break;
      // The soldier of the south strip straight ahead; the others far off in their wait.
      {
        float x = 150.0f;
        for (Chara::Base* c : Game.Charas)
          if (c && c->Active && c->CharaType == 2) {
            if (!g_soldier) {
              g_soldier = c;
              Place(c, kSoldierX, kSoldierZ);
            } else {
              Place(c, x, -150.0f);
              x -= 12.0f;
            }
          }
      }
      Place(p, 10.0f, -40.0f);
      if (!g_soldier) Fail("no soldier on the stage");
      Next(FADE);
      break;
    case FADE:
      if (KZ.FadeLevel == 1.0f && g_stepTick > 5) {
        Save();
        Key(SDL_SCANCODE_W, true);
        Next(WALK);
      }
      break;
    case WALK:
      if (g_stepTick == 10) Key(SDL_SCANCODE_W, false);
      if (g_stepTick == 14) {
        Save();
        Button(SDL_BUTTON_RIGHT, true);
        Next(AIM);
      }
      break;
    case AIM:
      if (g_stepTick == 20) {
        Save();
        Button(SDL_BUTTON_LEFT, true);
        Next(SHOOT);
      }
      break;
    case SHOOT:
      if (g_soldier->HP <= 0) {
        Button(SDL_BUTTON_LEFT, false);
        g_guns = Game.Weapons.size();
        Next(DOWN);
      }
      break;
    case DOWN:
      // Its fall played out, the soldier lies and is seen (it blinks before it goes). She still
      // aims: the view is the one of 3_aim, where the soldier stood.
      if (g_tickShown.soldierDown) {
        Save();
        Next(GONE);
      }
      break;
    case GONE:
      if (g_stepTick == 1) Button(SDL_BUTTON_RIGHT, false);
      if (!g_soldier->Active) {
        if (Game.Weapons.size() != g_guns + 1) Fail("the soldier left no gun");
        g_soldier = nullptr;  // released now, deleted by the next stage's set-up
        Key(SDL_SCANCODE_W, true);
        Next(TO_GUN);
      }
      break;
    case TO_GUN:
      if (p->Object->Position[2] > Game.Weapons.back().Object->Position[2] - 3.0f) {
        Key(SDL_SCANCODE_W, false);
        GameTest_SoundPlaysClear();
        Next(PICK_UP);
      }
      break;
    case PICK_UP:
      // On a slow path the key's release arrives passes later and the walk overshoots: she is put
      // back just before the gun (while the key is still seen held, she keeps being put there).
      if (g_stepTick <= 4 || p->Input[CharaInput::Up] != 0) {
        const auto& gun = Game.Weapons.back();
        if (gun.Object) Place(p, gun.Object->Position[0], gun.Object->Position[2] - 2.0f);
      }
      // The click picks up only while she stands (not still running on a late release). A pass
      // may run several ticks: the button goes up only once the game has seen it down, as a
      // press and release within one tick would be lost.
      if (!g_clickDown && g_stepTick >= 4 && p->ActionState == 0) {
        Button(SDL_BUTTON_LEFT, true);
        g_clickDown = true;
      }
      if (g_clickDown && g_clickUp == 0 && p->Input[CharaInput::MouseLeft] == 2) {
        Button(SDL_BUTTON_LEFT, false);
        g_clickUp = g_stepTick;
      }
      // The pick-up sound comes once the game has seen the click; on a slow path that may be some
      // passes, and many ticks, after the release was sent.
      if (g_clickUp && GameTest_SoundPlays(SE_ITEM_PICKUP) > 0 && g_stepTick >= g_clickUp + 4) {
        if (GameTest_SoundPlays(SE_ITEM_PICKUP) != 1) Fail("the gun was picked up more than once");
        Save();
        Key(SDL_SCANCODE_W, true);
        Next(TO_EXIT);
      } else if (g_clickUp && g_stepTick > g_clickUp + 240) {
        Fail("the gun was not picked up");
      }
      break;
    case TO_EXIT:
      // The exit fades out, the stage is set up anew (state 10) with her at the south entrance.
      if (Game.SceneState == 10) {
        Key(SDL_SCANCODE_W, false);
        Next(ARRIVE);
      }
      break;
    case ARRIVE:
      if (Game.SceneState == 12 && KZ.FadeLevel == 1.0f && g_stepTick > 5) {
        if (std::strcmp(Game.StartPointName, "南の入口") != 0) Fail("she did not arrive at the south entrance");
        Save();
        Next(QUIT);
      }
      break;
    case QUIT:
      Key(SDL_SCANCODE_ESCAPE, true);
      Key(SDL_SCANCODE_ESCAPE, false);
      Next(ENDED);
      break;
    case ENDED:
      if (g_stepTick > 600) PostQuitMessage(0);  // Escape did not close the window
      break;
  }
}

struct Picture {
  int width = 0, height = 0;
  std::vector<uint32_t> pixels;
  // The pixel at a point of the 1280 by 720 frame; false outside.
  bool At(LONG x, LONG y, uint32_t* c) const {
    const long px = x * width / 1280, py = y * height / 720;
    if (px < 0 || py < 0 || px >= width || py >= height) return false;
    *c = pixels[static_cast<size_t>(py) * width + px];
    return true;
  }
};

int Distance(uint32_t a, uint32_t b) {
  int d = 0;
  for (int shift : {0, 8, 16})
    d += std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF));
  return d;
}

// The share of the points whose colour differs clearly between the frames: the points of the
// rectangle (1280 by 720 frame), in b shifted by (dx, dy).
double Changed(const Picture& a, const Picture& b, LONG left, LONG top, LONG right, LONG bottom, LONG dx = 0,
               LONG dy = 0) {
  int points = 0, changed = 0;
  for (LONG y = top; y <= bottom; y += 2)
    for (LONG x = left; x <= right; x += 2) {
      uint32_t ca, cb;
      if (!a.At(x, y, &ca) || !b.At(x + dx, y + dy, &cb)) continue;
      ++points;
      changed += Distance(ca, cb) > 60;
    }
  return points ? static_cast<double>(changed) / points : 0.0;
}

// The frames show what their steps are about: the soldier lies, its chest and head are gone from
// where it stood; the pick-up changed the HUD's ammunition count. Empty when they do.
std::string AboutTheirSteps(const Picture* frames) {
  const Shown& aim = g_frameShown[AIM_FRAME];
  const Shown& down = g_frameShown[DOWN_FRAME];
  const Shown& pickup = g_frameShown[PICKUP_FRAME];
  if (!down.soldierDown) return "the soldier is not down in 4_down";
  if (g_frameShown[AIM_FRAME].soldierDown) return "the soldier is down in 3_aim already";
  // A strip from its head down to its chest where it stood, on each frame's own view (the camera
  // follows her as she aims, a little).
  const POINT chest = aim.stood[0], head = aim.stood[1];
  if (chest.x < 0 || head.y >= chest.y) return "the soldier is not on the screen in 3_aim";
  const LONG dx = down.stood[1].x - head.x, dy = down.stood[1].y - head.y;
  const LONG half = std::max<LONG>(3, (chest.y - head.y) / 4);
  const double stood = Changed(frames[AIM_FRAME], frames[DOWN_FRAME], head.x - half, head.y, head.x + half, chest.y, dx,
                               dy);
  std::printf("play session: where the soldier stood (%ld,%ld)-(%ld,%ld), %.0f%% of 4_down changed\n",
              static_cast<long>(head.x), static_cast<long>(head.y), static_cast<long>(chest.x),
              static_cast<long>(chest.y), stood * 100.0);
  if (stood < 0.3) return "4_down looks where the soldier stood as 3_aim does";
  if (pickup.ammo == down.ammo) return "the pick-up did not change the ammunition count";
  // The count on the HUD, "弾数 %d" at (20, 50).
  const double count = Changed(frames[DOWN_FRAME], frames[PICKUP_FRAME], 20, 50, 180, 80);
  std::printf("play session: ammunition %d, then %d: %.0f%% of the HUD's count changed\n", down.ammo, pickup.ammo,
              count * 100.0);
  if (count < 0.01) return "the HUD's ammunition count looks the same in 4_down and 5_pickup";
  return "";
}

int Failed(const std::string& what) {
  std::fprintf(stderr, "play session: %s\n", what.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  const bool keep = argc > 1 && std::strcmp(argv[1], "--keep") == 0;
  if (!keep) g_prefix += std::to_string(getpid()) + "_";
  GameTest_TickObserverSet(&Observe);
  char commandLine[] = "";
  const int result = WinMain(nullptr, nullptr, commandLine, SW_SHOWDEFAULT);
  if (result != 0) return Failed("the entry returned " + std::to_string(result));
  if (!g_failure.empty()) return Failed(g_failure);
  if (g_step != ENDED || g_stepTick > 600) return Failed("Escape did not end the program");
  if (g_saved != static_cast<int>(std::size(kFrames))) return Failed("not every step was reached");
  Picture frames[FRAME_COUNT];
  for (const char* const& frame : kFrames) {
    char path[512], resolved[512];
    std::snprintf(path, sizeof path, "%s\\%s%s.bmp", KZ.ProgramFolder, g_prefix.c_str(), frame);
    int width = 0, height = 0;
    std::vector<uint32_t> pixels;
    if (!Bmp_Read(path, &width, &height, &pixels) || pixels.empty()) return Failed(std::string("no frame ") + frame);
    if (!keep && Win32_ResolvePath(path, resolved, sizeof resolved)) std::remove(resolved);
    bool uniform = true;
    for (uint32_t c : pixels) uniform = uniform && (c & 0xFFFFFF) == (pixels[0] & 0xFFFFFF);
    if (uniform) return Failed(std::string("the frame is uniform: ") + frame);
    size_t black = 0;
    for (uint32_t c : pixels) black += ((c >> 16) & 0xFF) + ((c >> 8) & 0xFF) + (c & 0xFF) < 30;
    if (std::strcmp(frame, kFrames[0]) == 0 && black > pixels.size() * 15 / 100)
      return Failed("more than 15% of the stage's frame is black: " + std::to_string(black) + " pixels");
    frames[&frame - kFrames] = {width, height, std::move(pixels)};
    std::printf("play session: %s %dx%d shows the game\n", frame, width, height);
  }
  const std::string about = AboutTheirSteps(frames);
  if (!about.empty()) return Failed(about);
  std::printf("play session: every step reached, Escape ended it\n");
  return 0;
}
