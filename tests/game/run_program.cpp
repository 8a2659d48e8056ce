// The game as the program runs it, headless, on the generated data: the entry starts the engine,
// the game boots and sets the stage up; once the stage has faded in, the presented frame is saved
// and read back, and a released Escape ends the main loop. Exits with 0 when the entry returned 0
// and the frame showed the stage with its HUD line.
#include <win32_file.h>

#include <cstdio>
#include <string>
#include <vector>

#include "audio/avi_frame.h"
#include "core/d3dapp.h"
#include "core/kz.h"
#include "game/game_main.h"
#include "game/game_test.h"

namespace {

constexpr int kShotTick = 240;  // set-up, model loads and the 50-tick fade-in are long done
bool g_saved = false;
int g_stateAtShot = -1;
int g_lastTick = 0;

void Observe(int32_t tick) {
  g_lastTick = tick;
  if (tick == kShotTick) {
    // The pass before this tick presented its frame: it is still in the back buffer.
    KZ.Screen_Save("game_frame.bmp");
    g_saved = true;
    g_stateAtShot = Game.SceneState;
    PostMessageA(D3DApp.MainWindow, WM_KEYDOWN, VK_ESCAPE, 0);
    PostMessageA(D3DApp.MainWindow, WM_KEYUP, VK_ESCAPE, 0);
  }
  if (tick == 6000) PostQuitMessage(0);  // Escape never closed it
}

int Fail(const std::string& what) {
  std::fprintf(stderr, "%s\n", what.c_str());
  return 1;
}

uint32_t Luma(uint32_t c) { return ((c >> 16) & 0xFF) + ((c >> 8) & 0xFF) + (c & 0xFF); }

}  // namespace

int main() {
  GameTest_TickObserverSet(&Observe);
  char commandLine[] = "";
  const int result = WinMain(nullptr, nullptr, commandLine, SW_SHOWDEFAULT);
  if (result != 0) return Fail("the entry did not return 0");
  if (!g_saved || g_lastTick >= 6000) return Fail("Escape did not end the main loop");
  if (g_stateAtShot != 12) return Fail("the stage was not running: state " + std::to_string(g_stateAtShot));

  char path[512];
  std::snprintf(path, sizeof path, "%s\\game_frame.bmp", KZ.ProgramFolder);
  int width = 0, height = 0;
  std::vector<uint32_t> pixels;
  if (!Bmp_Read(path, &width, &height, &pixels) || width <= 0 || height <= 0) return Fail("no frame was saved");
  char resolved[512];
  if (Win32_ResolvePath(path, resolved, sizeof resolved)) std::remove(resolved);

  bool uniform = true;
  for (uint32_t p : pixels) uniform = uniform && (p & 0xFFFFFF) == (pixels[0] & 0xFFFFFF);
  if (uniform) return Fail("the frame is uniform");

  // The help line of the HUD at (20, 680) of the 1280 x 720 frame: some of its pixels are lit.
  const int x0 = 20 * width / 1280, x1 = 420 * width / 1280;
  const int y0 = 676 * height / 720, y1 = 704 * height / 720;
  int lit = 0;
  for (int y = y0; y < y1 && y < height; ++y)
    for (int x = x0; x < x1 && x < width; ++x) lit += Luma(pixels[static_cast<size_t>(y) * width + x]) > 450;
  if (lit < 50) return Fail("the HUD line is not lit: " + std::to_string(lit) + " pixels");
  return 0;
}
