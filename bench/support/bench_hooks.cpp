// The game's four hooks for the benchmark programs: the engine library is linked whole, so they
// must exist; no benchmark runs the game.
#include "core/game_hooks.h"

void Game_Tick() {}
LRESULT Game_MsgProc(HWND, UINT, WPARAM, LPARAM) { return 0; }
void Game_Draw2D() {}
void Game_Draw3D() {}
