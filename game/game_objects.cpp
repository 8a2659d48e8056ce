// The game object with the engine's static objects in their construction order, and the four
// hooks through which the engine reaches the game.
#include "core/d3dapp.h"
#include "core/game_hooks.h"
#include "game/game_main.h"
#include "game/game_test.h"

GameMain Game;
#include "app/engine_objects.inc"

void Game_Tick() {
  Game.Tick();
  GameTest_TickNotify();
}

LRESULT Game_MsgProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  // Escape closes the main window, whichever window the message came to.
  (void)hwnd;
  return Game.MsgProc(D3DApp.MainWindow, message, wParam, lParam);
}

void Game_Draw2D() { Game.Draw2D(); }
void Game_Draw3D() { Game.DrawShots(); }
