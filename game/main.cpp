// The process entry hands over to WinMain; the command line is not read.
#include "game/game_main.h"

int main() {
  char commandLine[] = "";
  return WinMain(nullptr, nullptr, commandLine, SW_SHOWDEFAULT);
}
