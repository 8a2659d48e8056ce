// The program entry run as the game runs it, with a game object whose hooks watch the run:
//   entry_program gl         the GL device, headless, beside Data/System/tex_null.bmp
//   entry_program recording  the recording device
//   entry_program nodevice   the recording device without a usable adapter
//   entry_program nowindow   the recording device, but no window can be created
// The start-up log goes to an attached sink. In the runs, the first ticks are full screen with the
// fade going on, and Escape released after some ticks closes the program. Exits with 0 when all
// of that happened as it should.
#include <d3d9_test.h>
#include <win32_test.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/d3dapp.h"
#include "core/game_hooks.h"
#include "core/kz.h"
#include "core/log.h"
#include "game/game_main.h"
#include "support/log_sink.h"

GameMain Game;
#include "app/engine_objects.inc"

namespace {

std::vector<std::string> g_lines;
std::vector<std::string> g_boxes;
bool g_windowedAtStart = false;
bool g_fullscreenInTicks = true;
int g_ticks = 0;
float g_fadeAtFirstTick = -1.0f;
float g_fadeAtEscape = -1.0f;
constexpr int kEscapeTick = 20;

void Sink(const char* line, void*) {
  g_lines.push_back(line);
  if (g_lines.back() == std::string(71, '-')) g_windowedAtStart = D3DApp.Windowed;
}

int Box(HWND, const char* text, const char*, UINT) {
  g_boxes.push_back(text ? text : "");
  return IDOK;
}

bool InOrder(const std::vector<std::string>& wanted) { return LinesInOrder(g_lines, wanted); }

int Fail(const char* what) {
  std::fprintf(stderr, "%s\nlog:\n", what);
  for (const std::string& l : g_lines) std::fprintf(stderr, "  %s\n", l.c_str());
  for (const std::string& b : g_boxes) std::fprintf(stderr, "box: %s\n", b.c_str());
  return 1;
}

}  // namespace

void Game_Tick() {
  ++g_ticks;
  if (g_ticks == 1) g_fadeAtFirstTick = KZ.FadeLevel;
  g_fullscreenInTicks = g_fullscreenInTicks && !D3DApp.Windowed && !D3DApp.PresentParams.Windowed;
  if (g_ticks == kEscapeTick) {
    g_fadeAtEscape = KZ.FadeLevel;
    PostMessageA(D3DApp.MainWindow, WM_KEYDOWN, VK_ESCAPE, 0);
    PostMessageA(D3DApp.MainWindow, WM_KEYUP, VK_ESCAPE, 0);
  }
  if (g_ticks == 2000) PostQuitMessage(0);  // Escape never closed it
}

LRESULT Game_MsgProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  return Game.MsgProc(D3DApp.MainWindow, message, wParam, lParam);
}

void Game_Draw2D() {}
void Game_Draw3D() {}

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode != "gl" && mode != "recording" && mode != "nodevice" && mode != "nowindow") return Fail("unknown mode");
  if (mode != "gl") D3D9_RecordingInstall();
  if (mode == "nodevice") D3D9_RecordingScript().adapters.clear();
  // Without a video driver no window can be made.
  if (mode == "nowindow") setenv("SDL_VIDEODRIVER", "no-such-driver", 1);
  Win32_MessageBoxCapture(&Box);
  Log_SinkAttach(&Sink, nullptr);

  char commandLine[] = "";
  const int result = WinMain(nullptr, nullptr, commandLine, SW_SHOWDEFAULT);
  Log_SinkDetach(&Sink, nullptr);

  if (mode == "nodevice") {
    if (result != -1) return Fail("the entry did not end with -1");
    if (g_boxes.size() != 2 || g_boxes[0].rfind("ビデオカードが、DirectX 9", 0) != 0 ||
        g_boxes[1] != "初期化に失敗しました。")
      return Fail("not the frame's box followed by the entry's");
    if (g_ticks != 0) return Fail("the loop ran");
    return 0;
  }
  if (mode == "nowindow") {
    // No window is a must-exit error of its own: no device is created for a missing window.
    if (result != -1) return Fail("the entry did not end with -1");
    if (g_boxes.size() != 2 || g_boxes[0].rfind("Generic application error.", 0) != 0 ||
        g_boxes[1] != "初期化に失敗しました。")
      return Fail("not the frame's box followed by the entry's");
    if (!D3D9_RecordedCallTexts("IDirect3D9::CreateDevice").empty())
      return Fail("a device was created without a window");
    if (g_ticks != 0 || D3DApp.D3D || D3DDevice) return Fail("the loop ran or the device is left");
    return 0;
  }

  if (result != 0) return Fail("the entry did not end with 0");
  if (!g_boxes.empty()) return Fail("a message box was shown");
  char monitor[64];
  std::snprintf(monitor, sizeof monitor, "モニター %d×%d", KZ.MonitorWidth, KZ.MonitorHeight);
  const std::string antiAlias = KZ.MultiSample4 ? "アンチエイリアス 対応( 4 Sample )"
                                                : "アンチエイリアス 未対応( 4 Sample )";
  if (!InOrder({"KZライブラリ 2021.0130", monitor, KZ.AdapterText, antiAlias, "KZ.LibInit() 初期化 終了",
                std::string(71, '-')}))
    return Fail("the start-up lines are missing or out of order");
  if (!InOrder({std::string(71, '-'), "垂直同期を待つ KZ.V_SyncSet()"}))
    return Fail("V-sync was not set after the start");
  if (!g_windowedAtStart) return Fail("the start was not windowed");
  if (g_ticks < kEscapeTick || g_ticks >= 2000) return Fail("Escape did not end the loop");
  if (!g_fullscreenInTicks) return Fail("the ticks did not run full screen");
  if (!(g_fadeAtFirstTick >= 0.0f && g_fadeAtEscape > g_fadeAtFirstTick + 0.5f)) return Fail("the fade did not run");
  if (KZ.ScreenScaling != 1 || KZ.LightFlag != 0 || !SysState.VSync || SysState.FrameRate != 60 || Game.SceneState != 0)
    return Fail("the entry's settings are not in force");
  if (D3DApp.MainWindow || D3DDevice || D3DApp.D3D) return Fail("closing left the device or window");
  return 0;
}
