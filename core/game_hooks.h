// The four hooks through which the engine reaches the game. The game defines them.
#pragma once

#include <windows.h>

// Once per fixed tick, first in the tick.
void Game_Tick();
// Every message of the main window, before the engine's message procedure; the result is
// ignored.
LRESULT Game_MsgProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
// Once per frame in the 2D pass, before the queued text is drawn.
void Game_Draw2D();
// Once per frame inside the 3D scene.
void Game_Draw3D();
