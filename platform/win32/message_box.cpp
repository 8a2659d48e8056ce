// MessageBoxA: drawn by GTK on the main thread, through SDL's message box on other threads, on
// standard error when there is no display.
#include "win32/gtk_session.h"
#include "win32/ui_internal.h"
#include "win32_sys.h"
#include "win32_test.h"

#include <SDL.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace {

using Capture = int (*)(HWND, const char*, const char*, UINT);
std::atomic<Capture> g_capture{nullptr};

struct Button {
  int id;
  const char* label;
};

// The buttons of a box type, in Win32 order; returns their count.
int ButtonsOf(UINT type, Button* buttons) {
  switch (type & 0x0Fu) {
    case MB_OKCANCEL:
      buttons[0] = {IDOK, "OK"};
      buttons[1] = {IDCANCEL, "Cancel"};
      return 2;
    case MB_ABORTRETRYIGNORE:
      buttons[0] = {IDABORT, "Abort"};
      buttons[1] = {IDRETRY, "Retry"};
      buttons[2] = {IDIGNORE, "Ignore"};
      return 3;
    case MB_YESNOCANCEL:
      buttons[0] = {IDYES, "Yes"};
      buttons[1] = {IDNO, "No"};
      buttons[2] = {IDCANCEL, "Cancel"};
      return 3;
    case MB_YESNO:
      buttons[0] = {IDYES, "Yes"};
      buttons[1] = {IDNO, "No"};
      return 2;
    case MB_RETRYCANCEL:
      buttons[0] = {IDRETRY, "Retry"};
      buttons[1] = {IDCANCEL, "Cancel"};
      return 2;
    default: buttons[0] = {IDOK, "OK"}; return 1;
  }
}

int DefaultIndex(UINT type, int count) {
  int index = static_cast<int>((type >> 8) & 0x3u);
  return index < count ? index : 0;
}

bool IsHeadlessDriver(const char* driver) {
  return driver && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0);
}

// Whether a box can be seen: a real video driver in use, or (before SDL is started) a display to
// connect to and no headless driver asked for.
bool DisplayAvailable() {
  if (SDL_WasInit(SDL_INIT_VIDEO)) {
    const char* driver = SDL_GetCurrentVideoDriver();
    return driver && !IsHeadlessDriver(driver) && SDL_GetNumVideoDisplays() > 0;
  }
  if (IsHeadlessDriver(std::getenv("SDL_VIDEODRIVER"))) return false;
  return std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY");
}

Uint32 IconFlags(UINT type) {
  switch (type & 0xF0u) {
    case MB_ICONERROR: return SDL_MESSAGEBOX_ERROR;
    case MB_ICONWARNING: return SDL_MESSAGEBOX_WARNING;
    default: return SDL_MESSAGEBOX_INFORMATION;
  }
}

}  // namespace

void Win32_MessageBoxCapture(int (*capture)(HWND owner, const char* text, const char* caption, UINT type)) {
  g_capture.store(capture);
}

// On the main thread the box is GTK's, whose loop a quit signal ends like the dialogs'. SDL shows
// the box on a display connection of its own and does not need the main thread's event loop, so a
// box asked for on the loader thread neither waits for nor blocks the main thread. The box has no
// parent window for that reason. While a box is up, the program's windows let the pointer go.
int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type) {
  if (!text) text = "";
  if (!caption) caption = "Error";
  if (Capture capture = g_capture.load()) return capture(owner, text, caption, type);

  Button buttons[3];
  const int count = ButtonsOf(type, buttons);
  const int defaultIndex = DefaultIndex(type, count);
  // Escape and the close box answer Cancel, or the only button; other boxes need a choice.
  int escapeId = count == 1 ? buttons[0].id : 0;
  for (int i = 0; i < count; ++i)
    if (buttons[i].id == IDCANCEL) escapeId = IDCANCEL;

  if (DisplayAvailable() && kzwin32::OnVideoThread() && kzwin32::GtkReady()) {
    kzwin32::GtkBoxButton shown[3];
    for (int i = 0; i < count; ++i) shown[i] = {buttons[i].id, buttons[i].label};
    return kzwin32::GtkMessageBox(caption, text, type, shown, count, defaultIndex, escapeId);
  }
  if (DisplayAvailable()) {
    SDL_MessageBoxButtonData data[3];
    for (int i = 0; i < count; ++i) {
      data[i].flags = 0;
      if (i == defaultIndex) data[i].flags |= SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT;
      if (buttons[i].id == escapeId) data[i].flags |= SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT;
      data[i].buttonid = buttons[i].id;
      data[i].text = buttons[i].label;
    }
    SDL_MessageBoxData box{};
    box.flags = IconFlags(type) | SDL_MESSAGEBOX_BUTTONS_LEFT_TO_RIGHT;
    box.window = nullptr;
    box.title = caption;
    box.message = text;
    box.numbuttons = count;
    box.buttons = data;
    int chosen = -1;
    kzwin32::ModalScope modal({});
    if (SDL_ShowMessageBox(&box, &chosen) == 0) return chosen >= 0 ? chosen : buttons[defaultIndex].id;
  }

  static std::mutex stderrLock;
  std::lock_guard<std::mutex> guard(stderrLock);
  std::fprintf(stderr, "[%s] %s\n", caption, text);
  std::fflush(stderr);
  return buttons[defaultIndex].id;
}
