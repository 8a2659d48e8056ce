// The engine's global objects for the generator's programs, and the game's four hooks, which
// these programs never run: they only use the engine's model store, readers and writers.
#include "core/engine_objects.inc"
#include "core/game_hooks.h"

void Game_Tick() {}
LRESULT Game_MsgProc(HWND, UINT, WPARAM, LPARAM) { return 0; }
void Game_Draw2D() {}
void Game_Draw3D() {}
