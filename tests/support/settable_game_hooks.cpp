/*
 * Defines the engine's four game hooks as forwarders to the std::function slots in TestHooks, so a
 * test sets behaviour by assigning a slot and drops it all with Clear.
 */
#include "support/settable_game_hooks.h"

#include "core/game_hooks.h"

namespace TestHooks {

std::function<void()> Tick;
std::function<void(HWND, UINT, WPARAM, LPARAM)> MsgProc;
std::function<void()> Draw2D;
std::function<void()> Draw3D;

void Clear() {
  Tick = nullptr;
  MsgProc = nullptr;
  Draw2D = nullptr;
  Draw3D = nullptr;
}

}  // namespace TestHooks

void Game_Tick() {
  if (TestHooks::Tick) TestHooks::Tick();
}

LRESULT Game_MsgProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (TestHooks::MsgProc) TestHooks::MsgProc(hwnd, message, wParam, lParam);
  // The set function returns nothing, so every message reports 0.
  return 0;
}

void Game_Draw2D() {
  if (TestHooks::Draw2D) TestHooks::Draw2D();
}

void Game_Draw3D() {
  if (TestHooks::Draw3D) TestHooks::Draw3D();
}
