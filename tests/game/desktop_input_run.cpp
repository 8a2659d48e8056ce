// The game on a desktop (Xvfb), played with the X server's own pointer and clicks (xdotool), the
// way a player's mouse reaches it: the pointer starts in the screen's corner; the device dialog is
// opened over the full-screen stage (menu command 40002) and answered with a click on "Full
// screen" and one on OK, and the stage draws on, on the device made anew; a message box over the
// full-screen stage answers Return;
// in full screen a turn of 2000 pixels to the right, made in
// small steps, turns the view by 150 degrees and 4000 pixels back by 300; the same in a window;
// the dialog opened over the stage answers a click on Cancel, the view has not moved with the
// pointer's way to the button and the mouse turns it again afterwards; opened again, the dialog
// takes the keyboard (Tab, Escape); opened once more, SIGTERM ends the dialog and the program,
// which returns 0.
// Exits with 0 when all of that held. Needs an X server with xdotool (scripts/deps.sh). With
// --shots <folder> the screen is saved there at each step (ImageMagick's import).
#include <signal.h>
#include <unistd.h>
#include <win32_file.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "audio/avi_frame.h"
#include "core/d3dapp.h"
#include "core/kz.h"
#include "game/game_main.h"
#include "game/game_test.h"
#include "win32/dialog_template.h"

namespace {

constexpr WPARAM kMenuDeviceSelect = 40002;
constexpr WPARAM kMenuFullscreen = 40003;

std::string g_failure;
std::string g_shots;                   // the folder of the screen pictures, empty for none
std::atomic<bool> g_signalled{false};  // SIGTERM was sent while the dialog was up

void Fail(const std::string& what) {
  if (g_failure.empty()) g_failure = what;
}

// Runs an xdotool command line (given up after 30 seconds: a window waited for may never come);
// its standard output.
std::string Xdotool(const std::string& arguments) {
  std::string out;
  if (FILE* p = popen(("timeout 30 xdotool " + arguments + " 2>/dev/null").c_str(), "r")) {
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, p)) out += buffer;
    pclose(p);
  }
  return out;
}

// The whole screen as it is now, when pictures are asked for.
void Shot(const char* name) {
  if (g_shots.empty()) return;
  std::this_thread::sleep_for(std::chrono::milliseconds(500));  // the last motion drawn
  const std::string command = "import -window root '" + g_shots + "/" + name + ".png'";
  if (std::system(command.c_str()) != 0) std::fprintf(stderr, "desktop input: no picture %s\n", name);
}

// The pointer's jobs run on a thread of their own: the main thread is in the game's loop, or in
// the dialog's, while the X server moves the pointer and clicks.
class Hand {
 public:
  Hand() : thread_([this] { Run(); }) {}
  ~Hand() {
    {
      std::lock_guard<std::mutex> hold(lock_);
      quit_ = true;
    }
    wake_.notify_all();
    thread_.join();
  }
  void Do(std::function<void()> job) {
    {
      std::lock_guard<std::mutex> hold(lock_);
      job_ = std::move(job);
      busy_ = true;
    }
    wake_.notify_all();
  }
  bool Busy() {
    std::lock_guard<std::mutex> hold(lock_);
    return busy_;
  }

 private:
  void Run() {
    std::unique_lock<std::mutex> hold(lock_);
    for (;;) {
      wake_.wait(hold, [this] { return quit_ || job_; });
      if (quit_) return;
      auto job = std::move(job_);
      job_ = nullptr;
      hold.unlock();
      job();
      hold.lock();
      busy_ = false;
    }
  }
  std::mutex lock_;
  std::condition_variable wake_;
  std::function<void()> job_;
  bool busy_ = false;
  bool quit_ = false;
  std::thread thread_;
};

Hand* g_hand = nullptr;

// Moves the pointer dx pixels to the right in small steps, a little apart. Steps of 19 and 21
// pixels take turns: SDL drops a raw motion that repeats the one before within the same
// millisecond of the server's clock, which the steps of one command can share on a busy machine.
void Move(int dx) {
  const int sign = dx < 0 ? -1 : 1;
  std::string chain;
  for (int i = 0; i < std::abs(dx) / 40; ++i)
    for (int step : {19, 21}) chain += " mousemove_relative -- " + std::to_string(sign * step) + " 0 sleep 0.01";
  Xdotool(chain);
}

// The centre of a dialog control on the screen: the dialog's window (found by its caption once it
// is shown) and the control's place in the template.
bool ControlCentre(int id, int* x, int* y) {
  const std::string window = Xdotool("search --sync --onlyvisible --name '^Device Settings$'");
  if (window.empty()) return false;
  const std::string shell = Xdotool("getwindowgeometry --shell " + window.substr(0, window.find('\n')));
  int wx = 0, wy = 0;
  if (std::sscanf(shell.c_str() + shell.find("X="), "X=%d", &wx) != 1 ||
      std::sscanf(shell.c_str() + shell.find("Y="), "Y=%d", &wy) != 1)
    return false;
  const kzwin32::DialogTemplate* t = kzwin32::DialogTemplateFind(MAKEINTRESOURCE(144));
  for (size_t i = 0; t && i < t->count; ++i) {
    const kzwin32::ControlTemplate& c = t->controls[i];
    if (c.id != id) continue;
    *x = wx + kzwin32::DialogUnitsToPixelsX(c.x) + kzwin32::DialogUnitsToPixelsX(c.cx) / 2;
    *y = wy + kzwin32::DialogUnitsToPixelsY(c.y) + kzwin32::DialogUnitsToPixelsY(c.cy) / 2;
    return true;
  }
  return false;
}

// Returns once the dialog is gone. A dialog that does not take the user's clicks or keys never
// ends: then the run fails at once instead of waiting for ever.
void WaitGone() {
  for (int i = 0; i < 100; ++i) {
    if (Xdotool("search --onlyvisible --name '^Device Settings$'").empty()) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  std::fprintf(stderr, "desktop input: the dialog did not answer\n");
  _exit(3);
}

// Clicks the controls in turn once the dialog is on the screen, and returns once it is gone.
void ClickInDialog(std::vector<int> ids, const char* shot) {
  for (int id : ids) {
    int x = 0, y = 0;
    if (!ControlCentre(id, &x, &y)) {
      std::fprintf(stderr, "desktop input: the dialog's control %d was not found\n", id);
      _exit(3);
    }
    Xdotool("mousemove " + std::to_string(x) + " " + std::to_string(y) + " sleep 0.2");
    if (id == ids.back()) Shot(shot);
    Xdotool("click 1 sleep 0.3");
  }
  WaitGone();
}

// Types the keys once the dialog is on the screen, and returns once it is gone.
void KeysInDialog(const char* keys) {
  Xdotool("search --sync --onlyvisible --name '^Device Settings$' sleep 0.3 key --delay 200 " + std::string(keys));
  WaitGone();
}

enum Step {
  OPEN_OK,
  AFTER_OK,
  DRAWN_ON,
  STAGE,
  STAGE_AGAIN,
  RIGHT,
  BACK,
  WINDOWED,
  WINDOWED_RIGHT,
  OPEN_CANCEL,
  AFTER_CANCEL,
  LOOK_AGAIN_START,
  LOOK_AGAIN,
  AFTER_ESCAPE,
  OPEN_SIGNAL,
  SIGNALLED,
};
Step g_step = OPEN_OK;
int g_stepTick = 0;
float g_yaw0 = 0.0f;
float g_pitch0 = 0.0f;

void Next(Step step) {
  g_step = step;
  g_stepTick = 0;
}

void Post(WPARAM command) { PostMessageA(D3DApp.MainWindow, WM_COMMAND, command, 0); }

// The turn since the step began, once the pointer has stopped and the game has seen the motion.
bool Turned(float* degrees) {
  static int idle = 0;
  idle = g_hand->Busy() ? 0 : idle + 1;
  if (idle < 10) return false;
  idle = 0;
  *degrees = Game.LookYaw - g_yaw0;
  return true;
}

// Turns the view from where it is now: dx pixels, then a picture of the screen.
void Turn(int dx, const char* shot) {
  g_yaw0 = Game.LookYaw;
  g_hand->Do([dx, shot] {
    Move(dx);
    Shot(shot);
  });
}

void Expect(float turned, float wanted, const char* what) {
  std::printf("desktop input: %s: %.2f degrees (%.0f wanted)\n", what, turned, wanted);
  if (std::fabs(turned - wanted) > 2.0f) Fail(std::string(what) + ": the view turned " + std::to_string(turned));
}

// The back buffer shows the stage: not one colour, and little of it black (the sky is above it).
bool StageDrawn() {
  const std::string name = "desktop_input_" + std::to_string(getpid()) + ".bmp";
  KZ.Screen_Save(name.c_str());
  const std::string path = std::string(KZ.ProgramFolder) + "\\" + name;
  int width = 0, height = 0;
  std::vector<uint32_t> pixels;
  const bool read = Bmp_Read(path.c_str(), &width, &height, &pixels) && !pixels.empty();
  char resolved[512];
  if (Win32_ResolvePath(path.c_str(), resolved, sizeof resolved)) std::remove(resolved);
  if (!read) return false;
  size_t black = 0, same = 0;
  for (uint32_t c : pixels) {
    black += ((c >> 16) & 0xFF) + ((c >> 8) & 0xFF) + (c & 0xFF) < 30;
    same += (c & 0xFFFFFF) == (pixels[0] & 0xFFFFFF);
  }
  std::printf("desktop input: the stage after OK, %dx%d: %zu black pixels\n", width, height, black);
  return same < pixels.size() && black <= pixels.size() * 15 / 100;
}

void Observe(int32_t tick) {
  ++g_stepTick;
  if (g_stepTick > 3000 && g_step != SIGNALLED) {
    Fail("step " + std::to_string(g_step) + " did not finish");
    Next(OPEN_SIGNAL);
  }
  float turned = 0.0f;
  switch (g_step) {
    case OPEN_OK:
      // Over the loaded stage: OK makes the device anew under its models, textures and effects.
      if (Game.SceneState != 12 || KZ.FadeLevel != 1.0f || g_stepTick < 30) break;
      g_hand->Do([] { ClickInDialog({1018, IDOK}, "1_dialog_ok"); });
      Post(kMenuDeviceSelect);
      Next(AFTER_OK);
      break;
    case AFTER_OK:
      if (g_hand->Busy()) break;
      if (D3DApp.Windowed) Fail("OK did not take the full-screen setting");
      Next(DRAWN_ON);
      break;
    case DRAWN_ON:
      if (g_stepTick < 30) break;
      if (!StageDrawn()) Fail("the stage was not drawn on the device made anew");
      Next(STAGE);
      break;
    case STAGE:
      if (Game.SceneState != 12 || KZ.FadeLevel != 1.0f || g_stepTick < 30) break;
      // A message box over the full-screen stage takes the keyboard.
      g_hand->Do([] {
        Xdotool("search --sync --onlyvisible --name '^Velmora 2021.0130$' sleep 0.5");
        Shot("2_message_box");
        Xdotool("key Return");
      });
      if (KZ.MsgBox("初期化に失敗しました。") != IDOK) Fail("the message box was not answered with its OK");
      Next(STAGE_AGAIN);
      break;
    case STAGE_AGAIN:
      if (g_hand->Busy() || g_stepTick < 30) break;
      Shot("3_stage");
      Turn(2000, "4_right_150");
      Next(RIGHT);
      break;
    case RIGHT:
      if (!Turned(&turned)) break;
      Expect(turned, 150.0f, "full screen, 2000 pixels right");
      g_hand->Do([] {
        Move(-4000);
        Shot("5_back_300");
      });
      Next(BACK);
      break;
    case BACK:
      if (!Turned(&turned)) break;
      Expect(turned, -150.0f, "full screen, 4000 pixels back");
      Post(kMenuFullscreen);
      Next(WINDOWED);
      break;
    case WINDOWED:
      if (!D3DApp.Windowed || g_stepTick < 30) break;
      Turn(2000, "6_windowed_right_150");
      Next(WINDOWED_RIGHT);
      break;
    case WINDOWED_RIGHT:
      if (!Turned(&turned)) break;
      Expect(turned, 150.0f, "windowed, 2000 pixels right");
      Post(kMenuFullscreen);
      Next(OPEN_CANCEL);
      break;
    case OPEN_CANCEL:
      if (D3DApp.Windowed || g_stepTick < 30) break;
      g_yaw0 = Game.LookYaw;
      g_pitch0 = Game.LookPitch;
      g_hand->Do([] { ClickInDialog({IDCANCEL}, "7_dialog_cancel"); });
      Post(kMenuDeviceSelect);
      Next(AFTER_CANCEL);
      break;
    case AFTER_CANCEL:
      if (g_hand->Busy()) break;
      // The dialog was shown over a window; Cancel leaves it so.
      if (!D3DApp.Windowed) Fail("Cancel changed the settings");
      Next(LOOK_AGAIN_START);
      break;
    case LOOK_AGAIN_START:
      if (g_stepTick < 30) break;
      // The pointer's way to the button and back is not mouse look.
      if (Game.LookYaw != g_yaw0 || Game.LookPitch != g_pitch0)
        Fail("the view moved with the dialog: yaw " + std::to_string(Game.LookYaw - g_yaw0) + ", pitch " +
             std::to_string(Game.LookPitch - g_pitch0));
      Turn(400, "8_after_cancel");
      Next(LOOK_AGAIN);
      break;
    case LOOK_AGAIN:
      if (!Turned(&turned)) break;
      Expect(turned, 30.0f, "after the dialog, 400 pixels right");
      g_hand->Do([] { KeysInDialog("Tab Tab Escape"); });
      Post(kMenuDeviceSelect);
      Next(AFTER_ESCAPE);
      break;
    case AFTER_ESCAPE:
      if (g_hand->Busy()) break;
      g_hand->Do([] {
        if (Xdotool("search --sync --onlyvisible --name '^Device Settings$'").empty()) return;
        g_signalled = true;
        kill(getpid(), SIGTERM);
      });
      Post(kMenuDeviceSelect);
      Next(SIGNALLED);
      break;
    case OPEN_SIGNAL:  // a step failed: the dialog is left out
      kill(getpid(), SIGTERM);
      Next(SIGNALLED);
      break;
    case SIGNALLED:
      // The signal closes the window: the loop ends within a few passes.
      if (g_stepTick > 600) {
        Fail("SIGTERM did not end the program");
        PostQuitMessage(0);
      }
      break;
  }
}

}  // namespace

int main(int argc, char** argv) {
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  if (argc > 2 && std::string(argv[1]) == "--shots") g_shots = argv[2];
  Hand hand;
  g_hand = &hand;
  Xdotool("mousemove 100000 0");  // the screen's top right corner
  GameTest_TickObserverSet(&Observe);
  char commandLine[] = "";
  const int result = WinMain(nullptr, nullptr, commandLine, SW_SHOWDEFAULT);
  GameTest_TickObserverSet(nullptr);
  if (result != 0) Fail("the entry returned " + std::to_string(result));
  if (g_step != SIGNALLED || !g_signalled) Fail("the run ended at step " + std::to_string(g_step) + ", not by SIGTERM");
  if (!g_failure.empty()) {
    std::fprintf(stderr, "desktop input: %s\n", g_failure.c_str());
    return 1;
  }
  std::printf("desktop input: every step held\n");
  return 0;
}
