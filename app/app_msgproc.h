// The main window's procedure and the engine's message handling.
#pragma once

#include <windows.h>

// The procedure of the class "D3D Window": Game_MsgProc first (its result is ignored), then
// App_MsgProc.
LRESULT CALLBACK App_WndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
// Key and mouse tables, window sizing, full-screen handling, menu commands, close, media looping.
LRESULT App_MsgProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
void App_EmptyHook();

// Window height for a width that keeps the client area near 16:9, with the frame sizes of the
// Windows versions by OS code (1286 wide at OS code 6 gives 751).
int App_WindowHeightByOs(int windowWidth, int osCode);
// Window height for a width that keeps the client area at 16:9, for a frame of the given total
// width and height (the window size minus the client size).
int App_WindowHeight16x9(int windowWidth, int frameWidth, int frameHeight);
