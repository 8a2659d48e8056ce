// A program on the engine in a real SDL window: it registers the main window's class, creates the
// window, runs MainLoop, and closes the window from its message hook when Escape is released,
// which it presses through SDL's event queue. Exits with 0 when all of that happened.
#include <SDL.h>
#include <win32/win32_sdl.h>

#include <cstdio>

#include "app/app_msgproc.h"
#include "app/engine_objects.inc"
#include "app/main_loop.h"
#include "core/d3dapp.h"
#include "core/game_hooks.h"
#include "core/log.h"

namespace {

int g_ticks = 0;
bool g_escapeSeen = false;
bool g_gaveUp = false;

}  // namespace

void Game_Tick() {
  ++g_ticks;
  if (g_ticks == 3) {
    SDL_Event e{};
    e.type = SDL_KEYUP;
    e.key.windowID = SDL_GetWindowID(Win32_SdlWindowGet(D3DApp.MainWindow));
    e.key.keysym.scancode = SDL_SCANCODE_ESCAPE;
    e.key.keysym.sym = SDLK_ESCAPE;
    SDL_PushEvent(&e);
  }
  if (g_ticks == 1000) {  // the key never arrived
    g_gaveUp = true;
    PostQuitMessage(0);
  }
}

LRESULT Game_MsgProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_KEYUP && wParam == VK_ESCAPE) {
    g_escapeSeen = true;
    SendMessageA(D3DApp.MainWindow, WM_CLOSE, 0, 0);
  }
  return 0;
}

void Game_Draw2D() {}
void Game_Draw3D() {}

int main() {
  WNDCLASSA wc{};
  wc.style = CS_DBLCLKS;
  wc.lpfnWndProc = App_WndProc;
  wc.hIcon = LoadIconA(nullptr, MAKEINTRESOURCEA(101));
  wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
  wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
  wc.lpszClassName = "D3D Window";
  if (!RegisterClassA(&wc)) return 10;

  const DWORD style = WS_VISIBLE | WS_OVERLAPPEDWINDOW;
  RECT r{0, 0, 1280, 720};
  AdjustWindowRect(&r, style, TRUE);
  const int width = r.right - r.left, height = r.bottom - r.top;
  HWND window = CreateWindowA("D3D Window", WindowCaption, style, (GetSystemMetrics(SM_CXSCREEN) - width) / 2,
                              (GetSystemMetrics(SM_CYSCREEN) - height) / 2, width, height, nullptr, nullptr, nullptr,
                              nullptr);
  if (!window) return 11;
  D3DApp.MainWindow = window;
  MainWindowCopy = window;
  App_Pause(false);

  KZ.MainLoop();

  if (g_gaveUp || !g_escapeSeen) {
    std::fprintf(stderr, "Escape did not arrive (%d ticks)\n", g_ticks);
    return 1;
  }
  if (IsWindow(window) || D3DApp.MainWindow) return 2;
  return 0;
}
