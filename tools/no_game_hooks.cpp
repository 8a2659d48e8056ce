// The game's four hooks for programs that use the engine without the game (the data generator,
// the benchmarks): the engine library is linked whole, so the hooks must exist; none of these
// programs runs the game.
#include "core/game_hooks.h"

void Game_Tick() {}
LRESULT Game_MsgProc(HWND, UINT, WPARAM, LPARAM) { return 0; }
void Game_Draw2D() {}
void Game_Draw3D() {}
