// Window handles over SDL windows: the window layer registers each SDL window it makes and hands
// out the HWND; the Direct3D device finds the SDL window of its focus or device window here.
// Windows the device renders into are made with SDL_WINDOW_OPENGL.
#pragma once

#include <win32_types.h>

struct SDL_Window;

// The handle of an SDL window; registering the same window again gives the same handle.
HWND Win32_SdlWindowRegister(SDL_Window* window);
void Win32_SdlWindowUnregister(HWND window);
// The SDL window of a handle, or null for null and unknown handles.
SDL_Window* Win32_SdlWindowGet(HWND window);
