// Program entry. The game itself is not built yet: this start-up only reports what exists.
#include <cstdio>

int main() {
  std::puts("Velmora: the engine's foundation is built; the game is not playable yet.");
  return 0;
}
