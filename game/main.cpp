// The process entry hands over to WinMain; the command line is not read. The log goes to the
// terminal too, where a player who started the game from one sees it.
#include "core/log.h"
#include "game/game_main.h"

int main() {
  Log_SinkAttach(Log_Terminal, nullptr);
  char commandLine[] = "";
  return WinMain(nullptr, nullptr, commandLine, SW_SHOWDEFAULT);
}
