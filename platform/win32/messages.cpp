// The message queue: posted messages, SDL's events translated into window messages, the quit
// request and pending paints, retrieved in that order.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>

#include "win32/dialog_manager.h"
#include "win32/ui_internal.h"

namespace kzwin32 {
namespace {

struct Queue {
  std::deque<MSG> messages;
  bool quit = false;
  int quitCode = 0;
};

Queue& Q() {
  static Queue queue;
  return queue;
}

std::condition_variable_any& Posted() {
  static std::condition_variable_any cv;
  return cv;
}

// SDL's events are read on one thread: the first that pumps them once the video has started
// (or that starts it, VideoReady). Written once; other threads only compare with it.
std::thread::id g_videoThread;
std::atomic<bool> g_videoThreadKnown{false};

// Whether this thread reads SDL's events, claiming them when no thread does yet.
bool PumpsSdl() {
  if (!SDL_WasInit(SDL_INIT_VIDEO)) return false;
  VideoThreadClaim();
  return OnVideoThread();
}

// The desktop or a signal (Ctrl+C, SIGTERM) asks the program to end: every top-level window is
// asked to close, as its close box would.
void AskWindowsToClose() {
  for (HWND h : TopLevelWindows()) QueuePost(MSG{h, WM_SYSCOMMAND, SC_CLOSE, 0, 0, {}});
}

bool InRange(UINT message, UINT low, UINT high) {
  if (low == 0 && high == 0) return true;
  return message >= low && message <= high;
}

bool ForWindow(HWND target, HWND filter) {
  if (!filter) return true;
  if (filter == reinterpret_cast<HWND>(static_cast<intptr_t>(-1))) return target == nullptr;
  for (HWND h = target; h; h = GetParent(h))
    if (h == filter) return true;
  return false;
}

void PumpSdl() {
  if (!PumpsSdl()) return;
  SDL_Event e;
  while (SDL_PollEvent(&e)) TranslateSdlEvent(e);
  if (QuitSignalTake()) AskWindowsToClose();
  GtkPump();
}

UINT ModifierFlags() {
  UINT flags = 0;
  if (SDL_WasInit(SDL_INIT_VIDEO)) {
    SDL_Keymod mod = SDL_GetModState();
    if (mod & KMOD_SHIFT) flags |= MK_SHIFT;
    if (mod & KMOD_CTRL) flags |= MK_CONTROL;
  }
  return flags;
}

Window* MouseTarget(Window* over) {
  if (Window* captured = Find(GetCapture())) return captured;
  if (over) return over;
  return Find(ActiveWindow());
}

void PostMouse(Window* target, UINT message, WPARAM flags) {
  POINT p = CursorScreen();
  ScreenToClient(target->handle, &p);
  QueuePost(MSG{target->handle, message, flags, MAKELPARAM(p.x, p.y), 0, {}});
}

// Before a mouse message for the window under the pointer, the window chooses its cursor, as on
// Win32: WM_NCHITTEST gives the hit code that WM_SETCURSOR carries with the mouse message. Not while
// the mouse is captured.
void SetCursorFor(Window* over, UINT mouseMessage) {
  if (!over || GetCapture()) return;
  const HWND h = over->handle;
  const POINT p = CursorScreen();
  const LRESULT hit = SendMessageA(h, WM_NCHITTEST, 0, MAKELPARAM(p.x, p.y));
  if (!Find(h)) return;
  SendMessageA(h, WM_SETCURSOR, reinterpret_cast<WPARAM>(h), MAKELPARAM(static_cast<WORD>(hit), mouseMessage));
}

// The character a key gives on a US layout with the current modifiers, 0 for none.
WPARAM CharacterOf(WPARAM vk) {
  SDL_Keymod mod = SDL_WasInit(SDL_INIT_VIDEO) ? SDL_GetModState() : KMOD_NONE;
  bool shift = (mod & KMOD_SHIFT) != 0;
  bool caps = (mod & KMOD_CAPS) != 0;
  bool ctrl = (mod & KMOD_CTRL) != 0;
  if (vk >= 'A' && vk <= 'Z') {
    if (ctrl) return vk - 'A' + 1;
    return (shift != caps) ? vk : vk - 'A' + 'a';
  }
  if (ctrl) return 0;
  if (vk >= '0' && vk <= '9') return shift ? static_cast<WPARAM>(")!@#$%^&*("[vk - '0']) : vk;
  if (vk >= VK_NUMPAD0 && vk <= VK_NUMPAD9) return '0' + (vk - VK_NUMPAD0);
  struct Pair {
    WPARAM vk;
    char plain, shifted;
  };
  static const Pair keys[] = {
      {VK_SPACE, ' ', ' '},     {VK_RETURN, '\r', '\r'},   {VK_BACK, '\b', '\b'},   {VK_TAB, '\t', '\t'},
      {VK_ESCAPE, 0x1B, 0x1B},  {VK_OEM_1, ';', ':'},      {VK_OEM_PLUS, '=', '+'}, {VK_OEM_COMMA, ',', '<'},
      {VK_OEM_MINUS, '-', '_'}, {VK_OEM_PERIOD, '.', '>'}, {VK_OEM_2, '/', '?'},    {VK_OEM_3, '`', '~'},
      {VK_OEM_4, '[', '{'},     {VK_OEM_5, '\\', '|'},     {VK_OEM_6, ']', '}'},    {VK_OEM_7, '\'', '"'},
      {VK_MULTIPLY, '*', '*'},  {VK_ADD, '+', '+'},        {VK_SUBTRACT, '-', '-'}, {VK_DECIMAL, '.', '.'},
      {VK_DIVIDE, '/', '/'},
  };
  for (const Pair& k : keys)
    if (k.vk == vk) return static_cast<BYTE>(shift ? k.shifted : k.plain);
  return 0;
}

void TranslateKey(const SDL_KeyboardEvent& e) {
  Window* w = FindBySdlId(e.windowID);
  if (!w) w = Find(ActiveWindow());
  if (!w) return;
  // Read as the number it is: the event may carry a value outside the enumeration.
  int scancode = 0;
  static_assert(sizeof scancode == sizeof e.keysym.scancode);
  std::memcpy(&scancode, &e.keysym.scancode, sizeof scancode);
  BYTE vk = VirtualKeyOf(scancode);
  if (vk == 0) return;
  bool up = e.type == SDL_KEYUP;
  bool alt = (e.keysym.mod & KMOD_ALT) != 0;
  // Keys pressed with Alt, Alt itself and F10 are system keys, as on Win32.
  bool system = alt || vk == VK_MENU || vk == VK_F10;
  UINT message = system ? (up ? WM_SYSKEYUP : WM_SYSKEYDOWN) : (up ? WM_KEYUP : WM_KEYDOWN);
  // lParam: repeat count 1, bit 29 Alt held, bit 30 the key was down before, bit 31 released.
  DWORD bits = 1;
  if (alt) bits |= 1u << 29;
  if (up || e.repeat) bits |= 1u << 30;
  if (up) bits |= 1u << 31;
  QueuePost(MSG{w->handle, message, vk, static_cast<LPARAM>(bits), 0, {}});
}

void TranslateMotion(const SDL_MouseMotionEvent& e) {
  Window* over = FindBySdlId(e.windowID);
  CursorFromSdlMotion(e, over);
  SetCursorFor(over, WM_MOUSEMOVE);
  Window* target = MouseTarget(Find(over ? over->handle : nullptr));
  if (!target) return;
  UINT flags = ModifierFlags();
  if (e.state & SDL_BUTTON_LMASK) flags |= MK_LBUTTON;
  if (e.state & SDL_BUTTON_MMASK) flags |= MK_MBUTTON;
  if (e.state & SDL_BUTTON_RMASK) flags |= MK_RBUTTON;
  PostMouse(target, WM_MOUSEMOVE, flags);
}

void TranslateButton(const SDL_MouseButtonEvent& e) {
  UINT down, up;
  switch (e.button) {
    case SDL_BUTTON_LEFT: down = WM_LBUTTONDOWN, up = WM_LBUTTONUP; break;
    case SDL_BUTTON_MIDDLE: down = WM_MBUTTONDOWN, up = WM_MBUTTONUP; break;
    case SDL_BUTTON_RIGHT: down = WM_RBUTTONDOWN, up = WM_RBUTTONUP; break;
    default: return;
  }
  Window* over = FindBySdlId(e.windowID);
  CursorFromSdlButton(e, over);
  SetCursorFor(over, e.type == SDL_MOUSEBUTTONDOWN ? down : up);
  Window* target = MouseTarget(Find(over ? over->handle : nullptr));
  if (!target) return;
  UINT message = up;
  if (e.type == SDL_MOUSEBUTTONDOWN) {
    // Every second click of a series is a double-click for classes that ask for them.
    bool dbl = e.clicks >= 2 && e.clicks % 2 == 0 && (target->classStyle & CS_DBLCLKS);
    message = dbl ? down + 2 : down;
  }
  PostMouse(target, message, CursorButtons() | ModifierFlags());
}

void TranslateWindowEvent(const SDL_WindowEvent& e) {
  Window* w = FindBySdlId(e.windowID);
  if (!w) return;
  switch (e.event) {
    case SDL_WINDOWEVENT_EXPOSED: w->needsPaint = true; break;
    case SDL_WINDOWEVENT_MOVED: SdlMoved(*w, ClampCoordinate(e.data1), ClampCoordinate(e.data2)); break;
    case SDL_WINDOWEVENT_SIZE_CHANGED:
      if (e.data1 < 0 || e.data2 < 0) break;  // no window has a negative size
      SdlResized(*w, ClampCoordinate(e.data1), ClampCoordinate(e.data2));
      break;
    case SDL_WINDOWEVENT_MINIMIZED: SdlMinimized(*w, true, false); break;
    case SDL_WINDOWEVENT_MAXIMIZED: SdlMinimized(*w, false, true); break;
    case SDL_WINDOWEVENT_RESTORED: SdlMinimized(*w, false, false); break;
    case SDL_WINDOWEVENT_FOCUS_GAINED: Activate(w->handle, true); break;
    case SDL_WINDOWEVENT_FOCUS_LOST:
      if (ActiveWindow() == w->handle) Activate(nullptr, true);
      FocusLost();
      break;
    case SDL_WINDOWEVENT_CLOSE: QueuePost(MSG{w->handle, WM_SYSCOMMAND, SC_CLOSE, 0, 0, {}}); break;
  }
}

}  // namespace

void VideoThreadClaim() {
  static std::mutex claim;
  std::lock_guard<std::mutex> hold(claim);
  if (g_videoThreadKnown.load(std::memory_order_acquire)) return;
  g_videoThread = std::this_thread::get_id();
  g_videoThreadKnown.store(true, std::memory_order_release);
}

bool OnVideoThread() {
  return SDL_WasInit(SDL_INIT_VIDEO) && g_videoThreadKnown.load(std::memory_order_acquire) &&
         g_videoThread == std::this_thread::get_id();
}

bool MainThreadKnown() { return g_videoThreadKnown.load(std::memory_order_acquire); }

bool OnMainThread() { return MainThreadKnown() && g_videoThread == std::this_thread::get_id(); }

void QueuePost(const MSG& msg, bool front) {
  MSG m = msg;
  if (m.time == 0 && SDL_WasInit(SDL_INIT_VIDEO)) m.time = SDL_GetTicks();
  m.pt = CursorScreen();
  {
    std::lock_guard<std::recursive_mutex> hold(Lock());
    auto& q = Q().messages;
    if (front) {
      q.push_front(m);
    } else if (m.message == WM_MOUSEMOVE && !q.empty() && q.back().message == WM_MOUSEMOVE && q.back().hwnd == m.hwnd &&
               q.back().wParam == m.wParam) {
      q.back() = m;  // mouse moves coalesce, as on Win32
    } else {
      q.push_back(m);
    }
  }
  Posted().notify_all();
}

void QueueClear() {
  std::lock_guard<std::recursive_mutex> hold(Lock());
  Q() = Queue{};
  if (PumpsSdl()) SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
}

void TranslateSdlEvent(const SDL_Event& e) {
  switch (e.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP: TranslateKey(e.key); break;
    case SDL_MOUSEMOTION: TranslateMotion(e.motion); break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: TranslateButton(e.button); break;
    case SDL_WINDOWEVENT: TranslateWindowEvent(e.window); break;
    case SDL_QUIT: AskWindowsToClose(); break;
  }
}

}  // namespace kzwin32

using namespace kzwin32;

BOOL PeekMessageA(LPMSG msg, HWND hwnd, UINT filterMin, UINT filterMax, UINT removeFlags) {
  if (!msg) return FALSE;
  PumpSdl();
  OtherThreadBoxesShow();
  bool remove = (removeFlags & PM_REMOVE) != 0;
  {
    std::lock_guard<std::recursive_mutex> hold(Lock());
    auto& q = Q().messages;
    for (auto it = q.begin(); it != q.end(); ++it) {
      if (!InRange(it->message, filterMin, filterMax) || !ForWindow(it->hwnd, hwnd)) continue;
      *msg = *it;
      if (remove) q.erase(it);
      return TRUE;
    }
    if (Q().quit && InRange(WM_QUIT, filterMin, filterMax)) {
      *msg = MSG{nullptr, WM_QUIT, static_cast<WPARAM>(Q().quitCode), 0, 0, CursorScreen()};
      if (remove) Q().quit = false;
      return TRUE;
    }
  }
  if (!InRange(WM_PAINT, filterMin, filterMax)) return FALSE;
  // A window that needs painting gets WM_PAINT once nothing else waits. Taking it validates the
  // window, so a procedure that does not paint cannot keep the queue busy forever.
  for (HWND h : WindowsToPaint()) {
    if (!ForWindow(h, hwnd)) continue;
    *msg = MSG{h, WM_PAINT, 0, 0, 0, CursorScreen()};
    if (remove) ValidateRect(h, nullptr);
    return TRUE;
  }
  return FALSE;
}

BOOL GetMessageA(LPMSG msg, HWND hwnd, UINT filterMin, UINT filterMax) {
  if (!msg) return FALSE;
  for (;;) {
    if (PeekMessageA(msg, hwnd, filterMin, filterMax, PM_REMOVE)) return msg->message == WM_QUIT ? FALSE : TRUE;
    if (PumpsSdl()) {
      SDL_WaitEventTimeout(nullptr, 10);
    } else {
      std::unique_lock<std::recursive_mutex> hold(Lock());
      Posted().wait_for(hold, std::chrono::milliseconds(10));
    }
  }
}

BOOL TranslateMessage(const MSG* msg) {
  if (!msg || (msg->message != WM_KEYDOWN && msg->message != WM_SYSKEYDOWN)) return FALSE;
  WPARAM ch = CharacterOf(msg->wParam);
  if (ch == 0) return FALSE;
  UINT message = msg->message == WM_KEYDOWN ? WM_CHAR : WM_SYSCHAR;
  QueuePost(MSG{msg->hwnd, message, ch, msg->lParam, msg->time, msg->pt}, true);
  return TRUE;
}

LRESULT DispatchMessageA(const MSG* msg) {
  if (!msg || !msg->hwnd) return 0;
  Window* w = Find(msg->hwnd);
  if (!w || !w->proc) return 0;
  return w->proc(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

LRESULT SendMessageA(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  Window* w = Find(hwnd);
  if (!w) return PseudoSend(hwnd, message, wParam, lParam);  // dialogs and their controls
  if (!w->proc) return 0;
  return w->proc(hwnd, message, wParam, lParam);
}

BOOL PostMessageA(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (hwnd && !Find(hwnd)) return FALSE;
  QueuePost(MSG{hwnd, message, wParam, lParam, 0, {}});
  return TRUE;
}

void PostQuitMessage(int exitCode) {
  {
    std::lock_guard<std::recursive_mutex> hold(Lock());
    Q().quit = true;
    Q().quitCode = exitCode;
  }
  Posted().notify_all();
}
