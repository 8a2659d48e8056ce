// The game ended at moments a player can end it, as the program runs it (the entry, the game, the
// generated data):
//   setup  SIGTERM arrives as the stage set-up begins: the set-up's model waits take the close, the
//          set-up finishes on its device (no image load fails) and the close then ends the program.
//          Exits with 0 when it did.
//   box    once the stage runs, a KZP file of a newer version is put into the data folder and
//          loaded on the loader thread, whose message box then waits for the user; the program
//          waits for a SIGTERM from outside (loader_box_run.sh sends it once the box is up) and
//          exits with the entry's result. The file is removed at the end.
#include <signal.h>
#include <unistd.h>
#include <win32_file.h>

#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "core/kz.h"
#include "game/game_main.h"
#include "game/game_test.h"
#include "models/model3.h"
#include "support/log_sink.h"

namespace {

int g_setups = 0;
int g_ticksAfterSignal = -1;  // ticks since the signal; -1 before it
std::string g_newerFile;      // the newer KZP file's path, once written

void SignalOnFirstSetup() {
  if (g_setups++ == 0) {
    raise(SIGTERM);
    g_ticksAfterSignal = 0;
  }
}

void CountAfterSignal(int32_t) {
  // A close that never acts would leave the program running: it is ended, and the run fails.
  if (g_ticksAfterSignal >= 0 && ++g_ticksAfterSignal == 600) PostQuitMessage(0);
}

int Fail(const std::string& what) {
  std::fprintf(stderr, "exit run: %s\n", what.c_str());
  return 1;
}

int RunSetup() {
  LogCapture log;
  GameTest_SetupObserverSet(&SignalOnFirstSetup);
  GameTest_TickObserverSet(&CountAfterSignal);
  char commandLine[] = "";
  const int result = WinMain(nullptr, nullptr, commandLine, SW_SHOWDEFAULT);
  if (result != 0) return Fail("the entry returned " + std::to_string(result));
  if (g_setups != 1) return Fail(std::to_string(g_setups) + " stage set-ups ran, not one");
  if (g_ticksAfterSignal < 0 || g_ticksAfterSignal >= 600) return Fail("the close did not end the program");
  if (Game.SceneState != 12) return Fail("the set-up did not finish: state " + std::to_string(Game.SceneState));
  if (const std::optional<std::string> failed = log.FirstContaining("Loadできませんでした")) {
    for (const std::string& l : log.Lines()) std::fprintf(stderr, "%s\n", l.c_str());
    return Fail("a load failed in the set-up: " + *failed);
  }
  std::printf("exit run: the close waited for the set-up, %d ticks\n", g_ticksAfterSignal);
  return 0;
}

void LoadNewerModelOnce(int32_t) {
  if (!g_newerFile.empty() || Game.SceneState != 12) return;
  char folder[512];
  std::snprintf(folder, sizeof folder, "%s\\Velmora", KZ.DataFolder);
  const std::string name = "newer_" + std::to_string(getpid()) + ".kzp";
  char path[768], resolved[768];
  std::snprintf(path, sizeof path, "%s\\%s", folder, name.c_str());
  if (!Win32_ResolvePath(path, resolved, sizeof resolved)) return;
  // The tag and a version past the newest the reader reads.
  const unsigned char bytes[] = {'K', 'Z', 'P', 0xB0, 0xF9, 0x1E, 0x00};  // 2030000
  if (!Win32_ReplaceFile(resolved, bytes, sizeof bytes)) return;
  g_newerFile = resolved;
  if (Model3_LoadAsync(folder, name.c_str()) < 0) PostQuitMessage(3);
  std::printf("exit run: the newer model is queued\n");
  std::fflush(stdout);
}

int RunBox() {
  GameTest_TickObserverSet(&LoadNewerModelOnce);
  char commandLine[] = "";
  const int result = WinMain(nullptr, nullptr, commandLine, SW_SHOWDEFAULT);
  if (!g_newerFile.empty()) std::remove(g_newerFile.c_str());
  std::printf("exit run: the entry returned %d\n", result);
  return result;
}

}  // namespace

int main(int argc, char** argv) {
  const char* mode = argc > 1 ? argv[1] : "";
  if (std::strcmp(mode, "setup") == 0) return RunSetup();
  if (std::strcmp(mode, "box") == 0) return RunBox();
  std::fprintf(stderr, "usage: %s setup|box\n", argv[0]);
  return 2;
}
