// The SDL window behind each top-level window handle, so the device can render into it.
#pragma once

#include "win32_types.h"

struct SDL_Window;

// Gives the SDL window a window handle and returns it.
HWND Win32_SdlWindowRegister(SDL_Window* window);
void Win32_SdlWindowUnregister(HWND window);
// The SDL window of a handle, or null.
SDL_Window* Win32_SdlWindowGet(HWND window);
