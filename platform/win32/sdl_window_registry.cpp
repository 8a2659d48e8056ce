#include "win32_sdl.h"

#include <map>
#include <mutex>

namespace {

std::mutex& RegistryLock() {
  static std::mutex lock;
  return lock;
}

std::map<HWND, SDL_Window*>& Registry() {
  static std::map<HWND, SDL_Window*> windows;
  return windows;
}

// Handles are small multiples of 4 from a counter, never reused while the process runs.
uintptr_t g_nextHandle = 0x1000;

}  // namespace

HWND Win32_SdlWindowRegister(SDL_Window* window) {
  if (!window) return nullptr;
  std::lock_guard<std::mutex> hold(RegistryLock());
  for (const auto& [handle, sdl] : Registry())
    if (sdl == window) return handle;
  HWND handle = reinterpret_cast<HWND>(g_nextHandle);
  g_nextHandle += 4;
  Registry()[handle] = window;
  return handle;
}

void Win32_SdlWindowUnregister(HWND window) {
  std::lock_guard<std::mutex> hold(RegistryLock());
  Registry().erase(window);
}

SDL_Window* Win32_SdlWindowGet(HWND window) {
  std::lock_guard<std::mutex> hold(RegistryLock());
  auto it = Registry().find(window);
  return it == Registry().end() ? nullptr : it->second;
}
