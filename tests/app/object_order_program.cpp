// The engine's static objects in a program of their own, traced: their construction order, a
// start on the recording device closed by Escape, and at exit their destruction in reverse order
// with the engine shutdown's steps in order. Exits with 0 when everything came in order (the
// check of the exit runs in the destructor of the first object, the last one destroyed).
#define KZ_OBJECT_TRACE
#include <d3d9_test.h>
#include <unistd.h>
#include <win32_test.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "app/main_loop.h"
#include "core/d3dapp.h"
#include "core/game_hooks.h"
#include "core/kz.h"
#include "core/object_trace.h"

namespace {

// Constant-initialised: usable before and after every dynamic initialiser.
const char* g_steps[128];
// Each Record call stores the pointer it was given, not a copy of the text.
int g_stepCount = 0;

// The trace sink; steps past 128 are dropped, which makes Matches fail on the count.
void Record(const char* step) {
  if (g_stepCount < 128) g_steps[g_stepCount++] = step;
}

// A function-local static, built on its first call in main, so building it traces nothing and does
// not depend on the order in which the file-scope objects start.
const std::vector<std::string>& Construction() {
  static const std::vector<std::string> steps = {"+GameObject",
                                                 "+Game",
                                                 "SysState: worker pool created",
                                                 "SysState: loader started",
                                                 "+SysState",
                                                 "+ModelRenderer",
                                                 "+KZ",
                                                 "+ImageHandles",
                                                 "+Layout",
                                                 "+Movie",
                                                 "+LibOption",
                                                 "+VertexMax",
                                                 "+ToonTexture",
                                                 "+DeviceEnum",
                                                 "+BumpMapState",
                                                 "+BumpGroundState",
                                                 "+TextQueue",
                                                 "+WaveList",
                                                 "+SceneLight",
                                                 "+Map2Textures"};
  return steps;
}

const std::vector<std::string>& Destruction() {
  // The engine shutdown's steps come after the last engine object and before the game's own
  // objects.
  static const std::vector<std::string> steps = {"-Map2Textures",
                                                 "-SceneLight",
                                                 "-WaveList",
                                                 "-TextQueue",
                                                 "-BumpGroundState",
                                                 "-BumpMapState",
                                                 "-DeviceEnum",
                                                 "-ToonTexture",
                                                 "-VertexMax",
                                                 "-LibOption",
                                                 "-Movie",
                                                 "-Layout",
                                                 "-ImageHandles",
                                                 "-KZ",
                                                 "-ModelRenderer",
                                                 "-SysState",
                                                 "shutdown: music and sound devices released",
                                                 "shutdown: curved-patch tables freed",
                                                 "shutdown: loader stopped",
                                                 "shutdown: worker pool destroyed",
                                                 "shutdown: null texture released",
                                                 "shutdown: layouts cleared",
                                                 "shutdown: effects released",
                                                 "shutdown: part animations freed",
                                                 "shutdown: 2D bone models and models freed",
                                                 "shutdown: objects freed",
                                                 "shutdown: tile map, scene and images freed",
                                                 "shutdown: work buffers freed",
                                                 "shutdown: texture font deleted",
                                                 "shutdown: texture pixel caches freed",
                                                 "shutdown: member tables freed",
                                                 "-Game",
                                                 "-GameObject"};
  return steps;
}

// The trace from index from to its end must equal the expected list exactly, so one extra or one
// missing step fails.
bool Matches(int from, const std::vector<std::string>& expected) {
  if (g_stepCount - from != static_cast<int>(expected.size())) return false;
  for (size_t i = 0; i < expected.size(); ++i)
    if (expected[i] != g_steps[from + static_cast<int>(i)]) return false;
  return true;
}

// Prints the whole trace to stderr after the message.
void Dump(const char* what) {
  std::fprintf(stderr, "%s; the trace:\n", what);
  for (int i = 0; i < g_stepCount; ++i) std::fprintf(stderr, "  %s\n", g_steps[i]);
}

// Defined before Game and the engine objects, it is built first and destroyed last; its
// constructor installs the sink before "+GameObject" is traced.
struct Recorder {
  Recorder() { ObjectTraceSink = Record; }
  ~Recorder() {
    // The sink is cleared before the check so that nothing else is traced into the list.
    ObjectTraceSink = nullptr;
    // Destruction starts where construction ended, because main returns 6 when anything was traced
    // while it ran.
    if (!Matches(static_cast<int>(Construction().size()), Destruction())) {
      Dump("destruction or shutdown out of order");
      // _exit ends at once with 3, in place of main's 0, and runs no further destructors or exit
      // handlers.
      _exit(3);
    }
  }
};

Recorder g_recorder;

}  // namespace

// The game object: first of the program's objects, destroyed last.
struct TracedGame {
  TracedGame() { ObjectTrace("+GameObject"); }
  ~TracedGame() { ObjectTrace("-GameObject"); }
};
// Defined ahead of the engine objects included below, so "+GameObject" leads the construction
// order.
TracedGame Game;

#include "app/engine_objects.inc"

namespace {
int g_ticks = 0;
}

// Posts the Escape release on the third tick; if it is not handled by tick 1000, the quit message
// ends the loop and main returns 4.
void Game_Tick() {
  if (++g_ticks == 3) PostMessageA(D3DApp.MainWindow, WM_KEYUP, VK_ESCAPE, 0);
  if (g_ticks == 1000) PostQuitMessage(0);  // the key never arrived
}

LRESULT Game_MsgProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  // Sending WM_CLOSE closes the window, and MainLoop then returns.
  if (message == WM_KEYUP && wParam == VK_ESCAPE) SendMessageA(D3DApp.MainWindow, WM_CLOSE, 0, 0);
  return 0;
}

void Game_Draw2D() {}
void Game_Draw3D() {}

int main() {
  // Return codes: 1 for construction out of order, 2 for a failed LibInit, 4 when Escape never
  // arrived, 5 for resources still held, 6 for steps traced while running; 3 comes from the
  // Recorder at exit.
  if (!Matches(0, Construction())) {
    Dump("construction out of order");
    return 1;
  }
  const int constructed = g_stepCount;
  // Installs the recording device before LibInit, so the start runs on it.
  D3D9_RecordingInstall();
  if (!KZ.LibInit(nullptr)) return 2;
  KZ.MainLoop();
  if (g_ticks >= 1000) return 4;
  // Closing released the device, the Direct3D object and the texture font before the shutdown.
  if (D3DApp.MainWindow || D3DDevice || D3DApp.D3D || D3DApp.TextureFont) return 5;
  if (g_stepCount != constructed) {
    Dump("steps traced while running");
    return 6;
  }
  return 0;
}
