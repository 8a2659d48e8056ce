// MessageBoxA: drawn by GTK on the main thread (a box asked for on another thread is shown by the
// main thread too), through SDL's message box where no main thread reads the events, on standard
// error when there is no display.
#include <SDL.h>
#include <win32_sys.h>
#include <win32_test.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>

#include "win32/gtk_session.h"
#include "win32/ui_internal.h"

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

// Whether a box can be seen: a real video driver in use, or (before SDL is started, or after it
// stopped) a display to connect to and no headless driver asked for.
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

// One box: its buttons, the default one and the one Escape and the close box answer.
struct Box {
  const char* text;
  const char* caption;
  UINT type;
  Button buttons[3];
  int count;
  int defaultIndex;
  int escapeId;  // Cancel, or the only button; 0 when the box needs a choice

  Box(const char* t, const char* c, UINT ty) : text(t), caption(c), type(ty) {
    count = ButtonsOf(type, buttons);
    defaultIndex = DefaultIndex(type, count);
    escapeId = count == 1 ? buttons[0].id : 0;
    for (int i = 0; i < count; ++i)
      if (buttons[i].id == IDCANCEL) escapeId = IDCANCEL;
  }
  // What a box ended without a choice answers: Cancel, or its default button where it has none.
  int Ended() const { return escapeId ? escapeId : buttons[defaultIndex].id; }
};

int ShowOnStandardError(const Box& box, int answer) {
  static std::mutex stderrLock;
  std::lock_guard<std::mutex> guard(stderrLock);
  std::fprintf(stderr, "[%s] %s\n", box.caption, box.text);
  std::fflush(stderr);
  return answer;
}

// Shows the box on the calling thread: GTK's on the main thread, SDL's elsewhere (SDL shows it on
// a display connection of its own, without the main thread's event loop), standard error when
// there is no display.
int ShowHere(const Box& box) {
  if (DisplayAvailable() && kzwin32::OnMainThread() && kzwin32::GtkReady()) {
    kzwin32::GtkBoxButton shown[3];
    for (int i = 0; i < box.count; ++i) shown[i] = {box.buttons[i].id, box.buttons[i].label};
    return kzwin32::GtkMessageBox(box.caption, box.text, box.type, shown, box.count, box.defaultIndex, box.escapeId);
  }
  if (DisplayAvailable()) {
    SDL_MessageBoxButtonData data[3];
    for (int i = 0; i < box.count; ++i) {
      data[i].flags = 0;
      if (i == box.defaultIndex) data[i].flags |= SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT;
      if (box.buttons[i].id == box.escapeId) data[i].flags |= SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT;
      data[i].buttonid = box.buttons[i].id;
      data[i].text = box.buttons[i].label;
    }
    SDL_MessageBoxData shown{};
    shown.flags = IconFlags(box.type) | SDL_MESSAGEBOX_BUTTONS_LEFT_TO_RIGHT;
    shown.window = nullptr;
    shown.title = box.caption;
    shown.message = box.text;
    shown.numbuttons = box.count;
    shown.buttons = data;
    int chosen = -1;
    kzwin32::ModalScope modal({});
    if (SDL_ShowMessageBox(&shown, &chosen) == 0) return chosen >= 0 ? chosen : box.buttons[box.defaultIndex].id;
  }
  return ShowOnStandardError(box, box.buttons[box.defaultIndex].id);
}

// The boxes other threads asked for, waiting for the main thread to show them.
struct Request {
  const Box* box;
  bool taken = false;  // the main thread is showing it
  bool done = false;
  int answer = 0;
};

std::mutex g_requestLock;
std::condition_variable g_requestAnswered;
std::deque<Request*> g_requests;
std::atomic<int> g_requestCount{0};

// Asks the main thread to show the box and waits for its answer. A program asked to end by a
// signal shows no more boxes of other threads: one not yet on the screen is taken back and
// answered as cancelled, its text on standard error. One on the screen ends as the main thread's
// own boxes end (the signal cancels it).
int ShowThroughMainThread(const Box& box) {
  Request request{&box};
  std::unique_lock<std::mutex> hold(g_requestLock);
  g_requests.push_back(&request);
  g_requestCount.fetch_add(1);
  while (!request.done) {
    g_requestAnswered.wait_for(hold, std::chrono::milliseconds(10));
    if (request.done || request.taken || !kzwin32::QuitSignalReceived()) continue;
    for (auto it = g_requests.begin(); it != g_requests.end(); ++it)
      if (*it == &request) {
        g_requests.erase(it);
        g_requestCount.fetch_sub(1);
        break;
      }
    hold.unlock();
    return ShowOnStandardError(box, box.Ended());
  }
  return request.answer;
}

}  // namespace

namespace kzwin32 {

void OtherThreadBoxesShow() {
  if (g_requestCount.load() == 0 || !OnMainThread()) return;
  for (;;) {
    Request* request;
    {
      std::lock_guard<std::mutex> hold(g_requestLock);
      if (g_requests.empty()) return;
      request = g_requests.front();
      g_requests.pop_front();
      g_requestCount.fetch_sub(1);
      request->taken = true;
    }
    const int answer = QuitSignalReceived() ? ShowOnStandardError(*request->box, request->box->Ended())
                                            : ShowHere(*request->box);
    {
      std::lock_guard<std::mutex> hold(g_requestLock);
      request->answer = answer;
      request->done = true;
    }
    g_requestAnswered.notify_all();
  }
}

}  // namespace kzwin32

void Win32_MessageBoxCapture(int (*capture)(HWND owner, const char* text, const char* caption, UINT type)) {
  g_capture.store(capture);
}

// The box has no parent window: the program's windows let the pointer go while it is up. A box of
// another thread is shown by the main thread, which shows it whenever it reads messages or waits
// (Sleep, WaitForSingleObject), so that the main thread's wait for the asking thread goes on; it
// then ends on a quit signal as the main thread's own boxes do.
int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type) {
  if (!text) text = "";
  if (!caption) caption = "Error";
  if (Capture capture = g_capture.load()) return capture(owner, text, caption, type);

  const Box box(text, caption, type);
  if (!kzwin32::OnMainThread() && DisplayAvailable()) {
    if (kzwin32::QuitSignalReceived()) return ShowOnStandardError(box, box.Ended());
    if (kzwin32::MainThreadKnown()) return ShowThroughMainThread(box);
  }
  return ShowHere(box);
}
