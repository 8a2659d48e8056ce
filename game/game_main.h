// The game object. For now, until the scene state machine exists, it keeps only
// the scene state that the program entry sets.
#pragma once

#include <windows.h>

#include <cstdint>

class GameMain {
 public:
  // Input: releasing Escape closes the main window.
  LRESULT MsgProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_KEYUP && wParam == VK_ESCAPE && window) SendMessageA(window, WM_CLOSE, 0, 0);
    return 0;
  }

  int32_t SceneState = 0;
};

extern GameMain Game;

// The program entry: starts the engine, sets the game's timing and display and runs the main
// loop until the window closes. -1 when the engine cannot start, else 0.
int WINAPI WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR commandLine, int showCommand);
