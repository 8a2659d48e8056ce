// The table of window handles over SDL windows.
#include <map>
#include <mutex>

#include "win32/win32_sdl.h"

namespace {
// Guards gWindows and gNext; every registry call takes it for its whole body.
std::mutex gMutex;
std::map<uintptr_t, SDL_Window*> gWindows;
uintptr_t gNext = 0x10000;  // handles look like pointers nobody owns
}  // namespace

HWND Win32_SdlWindowRegister(SDL_Window* window) {
  if (!window) return nullptr;
  std::lock_guard<std::mutex> lock(gMutex);
  // A window that is already registered gets its existing handle back, found by a linear scan.
  for (const auto& w : gWindows)
    if (w.second == window) return reinterpret_cast<HWND>(w.first);
  uintptr_t id = gNext;
  // Each new handle is 0x10 above the last, so the first window gets 0x10000 and the second
  // 0x10010; an unregistered handle's value is not handed out again.
  gNext += 0x10;
  gWindows[id] = window;
  return reinterpret_cast<HWND>(id);
}

void Win32_SdlWindowUnregister(HWND window) {
  std::lock_guard<std::mutex> lock(gMutex);
  gWindows.erase(reinterpret_cast<uintptr_t>(window));
}

SDL_Window* Win32_SdlWindowGet(HWND window) {
  if (!window) return nullptr;
  std::lock_guard<std::mutex> lock(gMutex);
  auto it = gWindows.find(reinterpret_cast<uintptr_t>(window));
  return it == gWindows.end() ? nullptr : it->second;
}
