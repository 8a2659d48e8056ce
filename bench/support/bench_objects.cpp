// The engine's global objects for the benchmark programs, defined in the program's order.
#include "core/engine_objects.inc"

// The game's hooks: a benchmark program has no game.
#include "core/game_hooks.h"
void Game_Tick() {}
LRESULT Game_MsgProc(HWND, UINT, WPARAM, LPARAM) { return 0; }
void Game_Draw2D() {}
void Game_Draw3D() {}
