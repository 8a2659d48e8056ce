// Stand-ins for the game's four hooks: each calls the function set here, when one is set.
#pragma once

#include <windows.h>

#include <functional>

namespace TestHooks {

extern std::function<void()> Tick;
extern std::function<void(HWND, UINT, WPARAM, LPARAM)> MsgProc;
extern std::function<void()> Draw2D;
extern std::function<void()> Draw3D;

// Clears all four.
void Clear();

}  // namespace TestHooks
