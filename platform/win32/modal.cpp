// Modal loops and the quit signals.
//
// A modal loop (a dialog, a message box) takes the pointer from the program's windows while it
// runs and gives it back when the last one has ended, with the window that was active before made
// active again, as on Win32 when a dialog's owner is enabled again.
//
// SIGINT and SIGTERM ask the program to end as closing its windows would: the handler only sets a
// flag and writes a byte into a pipe (both async-signal-safe). The message pump turns the flag into
// a close request for every top-level window; the pipe wakes GTK's loop while a dialog runs, and
// every running modal loop is then ended as cancelled, so that the pump is reached.
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <vector>

#include "win32/ui_internal.h"

namespace kzwin32 {
namespace {

std::atomic<bool> g_quitPending{false};
std::atomic<bool> g_quitReceived{false};
static_assert(std::atomic<bool>::is_always_lock_free, "read and written by a signal handler");
int g_quitPipe[2] = {-1, -1};
std::once_flag g_pipeOnce;
std::once_flag g_installOnce;

void PipeOpen() {
  std::call_once(g_pipeOnce, [] {
    if (pipe2(g_quitPipe, O_NONBLOCK | O_CLOEXEC) != 0) g_quitPipe[0] = g_quitPipe[1] = -1;
  });
}

extern "C" void OnQuitSignal(int) {
  const int saved = errno;
  g_quitPending.store(true);
  g_quitReceived.store(true);
  if (g_quitPipe[1] >= 0) {
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = write(g_quitPipe[1], &byte, 1);
  }
  errno = saved;
}

struct Running {
  ModalScope* scope;
  std::function<void()> cancel;
};

std::mutex& RunningLock() {
  static std::mutex lock;
  return lock;
}

std::vector<Running>& RunningModals() {
  static std::vector<Running> running;
  return running;
}

HWND g_activeBeforeModal = nullptr;
int g_mainThreadModals = 0;

// Takes SDL's focus changes out of its queue (the dialog's taking the focus), keeping the rest in
// their order.
void DropFocusChanges() {
  SDL_PumpEvents();
  std::vector<SDL_Event> kept;
  SDL_Event e;
  while (SDL_PeepEvents(&e, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) == 1) {
    const bool focus = e.type == SDL_WINDOWEVENT &&
                       (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST || e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED);
    if (!focus) kept.push_back(e);
  }
  if (!kept.empty()) SDL_PeepEvents(kept.data(), static_cast<int>(kept.size()), SDL_ADDEVENT, 0, 0);
}

}  // namespace

void QuitSignalsInstall() {
  std::call_once(g_installOnce, [] {
    PipeOpen();
    for (int number : {SIGINT, SIGTERM}) {
      struct sigaction old {};
      // A signal ignored by whoever started the program (a background job's SIGINT) stays ignored.
      if (sigaction(number, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
      struct sigaction action {};
      action.sa_handler = OnQuitSignal;
      sigemptyset(&action.sa_mask);
      action.sa_flags = SA_RESTART;
      sigaction(number, &action, nullptr);
    }
  });
}

bool QuitSignalPending() { return g_quitPending.load(); }
bool QuitSignalReceived() { return g_quitReceived.load(); }
void QuitSignalForget() { g_quitReceived.store(false); }

bool QuitSignalTake() {
  if (!g_quitPending.exchange(false)) return false;
  QuitSignalDrain();
  return true;
}

int QuitSignalFd() {
  PipeOpen();
  return g_quitPipe[0];
}

void QuitSignalDrain() {
  if (g_quitPipe[0] < 0) return;
  char bytes[64];
  while (read(g_quitPipe[0], bytes, sizeof bytes) > 0) {
  }
}

ModalScope::ModalScope(std::function<void()> cancel) : mainThread_(OnVideoThread()) {
  if (mainThread_ && g_mainThreadModals++ == 0) g_activeBeforeModal = ActiveWindow();
  CursorModal(true, mainThread_);
  {
    std::lock_guard<std::mutex> hold(RunningLock());
    RunningModals().push_back({this, cancel});
  }
  // A program asked to end shows no more dialogs.
  if (QuitSignalPending() && cancel) cancel();
}

ModalScope::~ModalScope() {
  {
    std::lock_guard<std::mutex> hold(RunningLock());
    auto& running = RunningModals();
    running.erase(std::remove_if(running.begin(), running.end(), [this](const Running& r) { return r.scope == this; }),
                  running.end());
  }
  const bool last = mainThread_ && --g_mainThreadModals == 0;
  const HWND owner = last ? g_activeBeforeModal : nullptr;
  if (last) g_activeBeforeModal = nullptr;
  Window* w = Find(owner);
  // The window that was active gets the focus back: the loss of it to the dialog is not reported.
  if (w && SDL_WasInit(SDL_INIT_VIDEO)) DropFocusChanges();
  CursorModal(false, mainThread_);
  if (w) {
    if (w->sdl && w->visible) {
      SDL_RaiseWindow(w->sdl);
      SDL_SetWindowInputFocus(w->sdl);
    }
    Activate(owner, true);
  }
}

void ModalCancelAll() {
  std::vector<std::function<void()>> cancels;
  {
    std::lock_guard<std::mutex> hold(RunningLock());
    for (const Running& r : RunningModals())
      if (r.cancel) cancels.push_back(r.cancel);
  }
  for (auto& cancel : cancels) cancel();
}

}  // namespace kzwin32
