// Window classes, windows, their geometry and visibility.
#include <strings.h>
#include <win32_ui_test.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>

#include "win32/ui_internal.h"
#include "win32/win32_sdl.h"

namespace kzwin32 {
namespace {

// The outer size of a window created with CW_USEDEFAULT.
constexpr int kDefaultWidth = 640;
// Used in pairs: an x of CW_USEDEFAULT also puts y at 0, and a width of CW_USEDEFAULT also sets
// the height, whatever value the height had.
constexpr int kDefaultHeight = 480;

// A registered class. A window copies the name, style, cursor and procedure from it when created,
// so a window keeps working after its class record is erased or moved in the vector.
struct WindowClass {
  std::string name;
  UINT style = 0;
  WNDPROC proc = nullptr;
  HINSTANCE instance = nullptr;
  HCURSOR cursor = nullptr;
  HBRUSH background = nullptr;
  ATOM atom = 0;
};

// All of the layer's window state, kept in one object that lives until the program ends and is
// emptied by Win32_UiReset.
struct State {
  std::vector<WindowClass> classes;
  // Atoms are handed out upward from 0xC000 and are never reused, not even after a reset. A
  // class's atom passed in place of its name is therefore below 0x10000, which IsAtom recognises.
  ATOM nextAtom = 0xC000;
  // Only windows not yet destroyed. Find and the enumerations read this table; DestroyWindow
  // erases from it but leaves the record in records.
  std::map<HWND, Window*> live;
  // Every record ever made stays allocated until the layer is reset, so a stale handle never
  // names a newer window and a procedure may run on after its window was destroyed.
  std::vector<std::unique_ptr<Window>> records;
  // May still name a window destroyed by other means; ActiveWindow drops it on the next read.
  HWND active = nullptr;
  bool builtinsRegistered = false;
};

// Built on first use; the language makes that first construction safe across threads.
State& S() {
  static State state;
  return state;
}

// Runs lazily from FindClass, so LISTBOX comes back after Win32_UiReset clears the classes. On a
// fresh start the first class lookup gives LISTBOX atom 0xC000, and the first RegisterClassA then
// gets 0xC001.
void RegisterBuiltins() {
  State& s = S();
  if (s.builtinsRegistered) return;
  s.builtinsRegistered = true;
  WindowClass lb;
  lb.name = "LISTBOX";
  lb.proc = ListBoxProc;
  lb.atom = s.nextAtom++;
  s.classes.push_back(lb);
}

// Compares atoms by number and names without regard to case. The pointer returned points into the
// classes vector, so it holds only until a class is added or erased.
WindowClass* FindClass(LPCSTR name) {
  if (!name) return nullptr;
  RegisterBuiltins();
  for (auto& c : S().classes) {
    if (IsAtom(name) ? c.atom == static_cast<ATOM>(reinterpret_cast<uintptr_t>(name))
                     : strcasecmp(c.name.c_str(), name) == 0)
      return &c;
  }
  return nullptr;
}

// Returns 0 and registers nothing for a missing procedure, a null, atom or empty name, or a name
// already taken (case aside), LISTBOX included.
ATOM AddClass(UINT style, WNDPROC proc, HINSTANCE instance, HCURSOR cursor, HBRUSH background, LPCSTR name) {
  if (!proc || !name || IsAtom(name) || !*name) return 0;
  if (FindClass(name)) return 0;
  WindowClass c;
  c.name = name;
  c.style = style;
  c.proc = proc;
  c.instance = instance;
  c.cursor = cursor;
  c.background = background;
  c.atom = S().nextAtom++;
  S().classes.push_back(c);
  return c.atom;
}

// A fullscreen SDL window is left alone by ApplyGeometry.
bool SdlFullscreen(const Window& w) { return w.sdl && (SDL_GetWindowFlags(w.sdl) & SDL_WINDOW_FULLSCREEN) != 0; }

int Width(const RECT& r) { return r.right - r.left; }
int Height(const RECT& r) { return r.bottom - r.top; }

// Any bit of WS_CAPTION counts, so WS_BORDER or WS_DLGFRAME alone also keeps SDL's border. Only
// WS_THICKFRAME makes the window resizable, the same rule CreateWindowExA uses for its flags.
void SyncSdlDecoration(Window& w) {
  if (!w.sdl) return;
  bool framed = (w.style & (WS_CAPTION | WS_THICKFRAME)) != 0;
  SDL_SetWindowBordered(w.sdl, framed ? SDL_TRUE : SDL_FALSE);
  SDL_SetWindowResizable(w.sdl, (w.style & WS_THICKFRAME) ? SDL_TRUE : SDL_FALSE);
}

// Windows whose size the minimum tracking size bounds: sizeable or overlapped top-level windows.
bool TracksSize(const Window& w) { return IsTopLevel(w) && ((w.style & WS_THICKFRAME) || !(w.style & WS_POPUP)); }

// The smallest outer size the procedure allows (WM_GETMINMAXINFO); 0 by 0 unless it sets one.
POINT MinTrackSize(HWND hwnd) {
  // The zeroed structure gives a minimum of 0 by 0 unless the procedure writes one; only the
  // minimum is read back.
  MINMAXINFO info{};
  info.ptMaxTrackSize = POINT{0x7FFF, 0x7FFF};
  SendMessageA(hwnd, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
  // A negative minimum from the procedure counts as 0.
  return POINT{std::max<LONG>(0, info.ptMinTrackSize.x), std::max<LONG>(0, info.ptMinTrackSize.y)};
}

// Tells SDL the smallest client size the user may drag a sizeable window to.
void SdlMinimumApply(Window& w, POINT minOuter) {
  // SDL works in client sizes, so the outer minimum loses the frame. For example, 200 by 100 for
  // WS_OVERLAPPEDWINDOW with no menu gives 184 by 61. The call to SDL is skipped when that client
  // size is what it was last given.
  if (!w.sdl || !(w.style & WS_THICKFRAME)) return;
  RECT in = FrameInsets(w.style, w.exStyle, HasMenuBar(w));
  POINT client{std::max<LONG>(1, minOuter.x - in.left - in.right), std::max<LONG>(1, minOuter.y - in.top - in.bottom)};
  if (client.x == w.sdlMinimum.x && client.y == w.sdlMinimum.y) return;
  w.sdlMinimum = client;
  SDL_SetWindowMinimumSize(w.sdl, client.x, client.y);
}

}  // namespace

// Brings the SDL window and the procedure up to date after the outer rectangle, the style or the
// menu changed: WM_MOVE when the client origin moved, WM_SIZE when the client size changed.
void ApplyGeometry(Window& w, const RECT& oldClient, bool redraw) {
  // The SDL window covers only the client area, so it is placed at the client origin with the
  // client size, never below 1 by 1. Child windows have no SDL window and only get the messages.
  RECT now = ClientArea(w);
  bool moved = now.left != oldClient.left || now.top != oldClient.top;
  bool sized = Width(now) != Width(oldClient) || Height(now) != Height(oldClient);
  if (w.sdl && !SdlFullscreen(w)) {
    if (moved) SDL_SetWindowPosition(w.sdl, now.left, now.top);
    if (sized) SDL_SetWindowSize(w.sdl, std::max(1, Width(now)), std::max(1, Height(now)));
  }
  HWND h = w.handle;
  // WM_MOVE may destroy the window, so WM_SIZE is sent, and the paint flag is set, only if the
  // handle is still live afterwards.
  if (moved) SendMessageA(h, WM_MOVE, 0, MAKELPARAM(now.left, now.top));
  if (sized && Find(h)) {
    if (redraw) w.needsPaint = true;
    SendMessageA(h, WM_SIZE, w.maximized ? SIZE_MAXIMIZED : SIZE_RESTORED, MAKELPARAM(Width(now), Height(now)));
  }
}

// Recursive so that a thread holding it can call Find and the other locking helpers again.
std::recursive_mutex& Lock() {
  static std::recursive_mutex lock;
  return lock;
}

namespace {

// SDL falls back to a driver that shows nothing (offscreen, dummy) when no display can be reached.
// Windows are made on such a driver only when it was asked for by name (SDL_VIDEODRIVER), as
// tests and tools do; otherwise there is no display to open a window on.
bool DriverAccepted() {
  const char* asked = SDL_GetHint(SDL_HINT_VIDEODRIVER);
  // Any non-empty hint counts, whichever driver it names.
  if (asked && *asked) return true;
  const char* driver = SDL_GetCurrentVideoDriver();
  return driver && strcasecmp(driver, "offscreen") != 0 && strcasecmp(driver, "dummy") != 0;
}

}  // namespace

// Only the first successful start claims the video thread and prints the warning. Each later call
// still installs the quit signals (which install once) and asks again whether the driver is
// accepted.
bool VideoReady() {
  if (!SDL_WasInit(SDL_INIT_VIDEO)) {
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
      std::fprintf(stderr, "SDL video: %s\n", SDL_GetError());
      return false;
    }
    VideoThreadClaim();
    if (!DriverAccepted()) std::fprintf(stderr, "SDL video: no display to show a window on\n");
  }
  QuitSignalsInstall();
  return DriverAccepted();
}

// The record outlives the lock and the window, because records are freed only by Win32_UiReset.
// Once the window is destroyed, Find gives null for its handle.
Window* Find(HWND hwnd) {
  if (!hwnd) return nullptr;
  std::lock_guard<std::recursive_mutex> hold(Lock());
  auto it = S().live.find(hwnd);
  return it == S().live.end() ? nullptr : it->second;
}

Window* FindBySdlId(uint32_t id) {
  // 0 stands for no SDL window: children and destroyed windows have sdlId 0.
  if (!id) return nullptr;
  std::lock_guard<std::recursive_mutex> hold(Lock());
  for (auto& [handle, w] : S().live)
    if (w->sdlId == id) return w;
  return nullptr;
}

std::vector<HWND> TopLevelWindows() {
  std::vector<HWND> out;
  std::lock_guard<std::recursive_mutex> hold(Lock());
  for (auto& [handle, w] : S().live)
    if (w->sdl) out.push_back(handle);
  return out;
}

std::vector<HWND> WindowsToPaint() {
  std::vector<HWND> out;
  std::lock_guard<std::recursive_mutex> hold(Lock());
  // Walks records, not the live table, because records are in creation order (oldest first). The
  // live table is ordered by handle value.
  for (auto& record : S().records)
    if (record->alive && record->visible && record->needsPaint) out.push_back(record->handle);
  return out;
}

HWND ActiveWindow() {
  // Reads and writes active without taking Lock.
  if (S().active && !Find(S().active)) S().active = nullptr;
  return S().active;
}

void Activate(HWND hwnd, bool post) {
  HWND old = ActiveWindow();
  if (old == hwnd) return;
  // The new window is recorded before any WM_ACTIVATE, so procedures asking for the active window
  // during those messages see the new one.
  S().active = hwnd;
  auto tell = [post](HWND to, WPARAM state, HWND other) {
    if (post)
      PostMessageA(to, WM_ACTIVATE, state, reinterpret_cast<LPARAM>(other));
    else
      SendMessageA(to, WM_ACTIVATE, state, reinterpret_cast<LPARAM>(other));
  };
  // The window losing activation is told even when hwnd is null or dead; the one gaining it is
  // told only if it is live.
  if (old) tell(old, WA_INACTIVE, hwnd);
  if (hwnd && Find(hwnd)) tell(hwnd, WA_ACTIVE, old);
}

// The first matching frame applies: sizing, then dialog, then border. A client edge adds 2, and
// the caption needs both bits of WS_CAPTION. For example, WS_OVERLAPPEDWINDOW with a menu gives 8
// on the left, right and bottom and 8+23+20=51 on top.
RECT FrameInsets(DWORD style, DWORD exStyle, bool hasMenu) {
  int frame = 0;
  if (style & WS_THICKFRAME)
    frame = kSizingFrame;
  else if ((style & WS_DLGFRAME) || (exStyle & WS_EX_DLGMODALFRAME))
    frame = kFixedFrame;
  else if (style & WS_BORDER)
    frame = kBorder;
  if (exStyle & WS_EX_CLIENTEDGE) frame += 2;
  RECT r{frame, frame, frame, frame};
  if ((style & WS_CAPTION) == WS_CAPTION) r.top += kCaption;
  if (hasMenu) r.top += kMenuBar;
  return r;
}

// A child's menu field holds its id, never a menu bar.
bool HasMenuBar(const Window& w) { return IsTopLevel(w) && w.menu != nullptr; }

RECT ClientArea(const Window& w) {
  RECT in = FrameInsets(w.style, w.exStyle, HasMenuBar(w));
  RECT c{w.rect.left + in.left, w.rect.top + in.top, w.rect.right - in.right, w.rect.bottom - in.bottom};
  // A rectangle smaller than its frame yields an empty client area at the inset corner, never a
  // negative size. For example, 10 wide with 8 on each side gives left+8 for both edges.
  if (c.right < c.left) c.right = c.left;
  if (c.bottom < c.top) c.bottom = c.top;
  return c;
}

POINT ClientOriginOnScreen(const Window& w) {
  RECT c = ClientArea(w);
  POINT p{c.left, c.top};
  // Climbs the parent chain, adding each parent's client origin. If a parent is missing, the chain
  // stops and the coordinates relative to it come back unchanged.
  if (!IsTopLevel(w)) {
    if (Window* parent = Find(w.parent)) {
      POINT base = ClientOriginOnScreen(*parent);
      p.x += base.x;
      p.y += base.y;
    }
  }
  return p;
}

// SDL reports client sizes. The client origin stays fixed and the outer rectangle grows around it.
// For example, a client reported as 120 by 60 with side insets of 8 puts right at client left +
// 128. The message is queued, not sent.
void SdlResized(Window& w, int width, int height) {
  RECT c = ClientArea(w);
  if (Width(c) == width && Height(c) == height) return;
  RECT in = FrameInsets(w.style, w.exStyle, HasMenuBar(w));
  w.rect.right = c.left + width + in.right;
  w.rect.bottom = c.top + height + in.bottom;
  w.needsPaint = true;
  MSG m{w.handle, WM_SIZE, static_cast<WPARAM>(w.maximized ? SIZE_MAXIMIZED : SIZE_RESTORED), MAKELPARAM(width, height),
        0,        {}};
  QueuePost(m);
}

// The whole outer rectangle shifts by the client origin's change, keeping its size. For example, a
// client at (100,50) reported at (110,40) moves every edge by +10 and -10.
void SdlMoved(Window& w, int x, int y) {
  RECT c = ClientArea(w);
  if (c.left == x && c.top == y) return;
  int dx = x - c.left, dy = y - c.top;
  w.rect.left += dx;
  w.rect.right += dx;
  w.rect.top += dy;
  w.rect.bottom += dy;
  MSG m{w.handle, WM_MOVE, 0, MAKELPARAM(x, y), 0, {}};
  QueuePost(m);
}

// Nothing is posted when neither flag changed. A minimized window reports size 0; leaving
// minimized also asks for a repaint.
void SdlMinimized(Window& w, bool minimized, bool maximized) {
  if (w.minimized == minimized && w.maximized == maximized) return;
  w.minimized = minimized;
  w.maximized = maximized;
  RECT c = ClientArea(w);
  WPARAM type = minimized ? SIZE_MINIMIZED : maximized ? SIZE_MAXIMIZED : SIZE_RESTORED;
  LPARAM size = minimized ? 0 : MAKELPARAM(Width(c), Height(c));
  if (!minimized) w.needsPaint = true;
  QueuePost(MSG{w.handle, WM_SIZE, type, size, 0, {}});
}

}  // namespace kzwin32

using namespace kzwin32;

// ---- Classes ----

ATOM RegisterClassA(const WNDCLASSA* wc) {
  if (!wc) return 0;
  return AddClass(wc->style, wc->lpfnWndProc, wc->hInstance, wc->hCursor, wc->hbrBackground, wc->lpszClassName);
}

ATOM RegisterClassExA(const WNDCLASSEXA* wc) {
  // Only the WNDCLASSEXA size is accepted in cbSize.
  if (!wc || wc->cbSize != sizeof(WNDCLASSEXA)) return 0;
  return AddClass(wc->style, wc->lpfnWndProc, wc->hInstance, wc->hCursor, wc->hbrBackground, wc->lpszClassName);
}

BOOL UnregisterClassA(LPCSTR className, HINSTANCE instance) {
  WindowClass* c = FindClass(className);
  // The built-in class is never removed, and a class stays registered while any live window uses
  // it. The instance argument is not checked.
  if (!c || c->name == "LISTBOX") return FALSE;
  for (auto& [handle, w] : S().live)
    if (strcasecmp(w->className.c_str(), c->name.c_str()) == 0) return FALSE;
  auto& v = S().classes;
  // Erased by index because c points into the same vector.
  v.erase(v.begin() + (c - v.data()));
  return TRUE;
}

// ---- Windows ----

HWND CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x, int y, int width,
                     int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param) {
  WindowClass* cls = FindClass(className);
  if (!cls) return nullptr;
  bool child = (style & WS_CHILD) != 0;
  // A child needs a live parent. A top-level window's parent is its owner and is not checked.
  if (child && !Find(parent)) return nullptr;

  auto record = std::make_unique<Window>();
  Window& w = *record;
  w.className = cls->name;
  w.classStyle = cls->style;
  w.classCursor = cls->cursor;
  w.proc = cls->proc;
  w.title = windowName ? windowName : "";
  // WS_VISIBLE is held back so that the window is shown by ShowWindow only after WM_CREATE,
  // WM_SIZE and WM_MOVE.
  w.style = style & ~static_cast<DWORD>(WS_VISIBLE);
  w.exStyle = exStyle;
  w.parent = parent;
  w.menu = menu;
  w.instance = instance;
  if (x == CW_USEDEFAULT) x = y = 0;
  if (width == CW_USEDEFAULT) {
    width = kDefaultWidth;
    height = kDefaultHeight;
  }
  // Negative sizes count as 0.
  w.rect = RECT{x, y, x + std::max(0, width), y + std::max(0, height)};

  if (!child) {
    if (!VideoReady()) return nullptr;
    RECT c = ClientArea(w);
    // Created hidden, for the same reason WS_VISIBLE is held back, and with the same frame rule as
    // SyncSdlDecoration.
    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN;
    if (style & WS_THICKFRAME) flags |= SDL_WINDOW_RESIZABLE;
    if (!(style & (WS_CAPTION | WS_THICKFRAME))) flags |= SDL_WINDOW_BORDERLESS;
    w.sdl = SDL_CreateWindow(w.title.c_str(), c.left, c.top, std::max(1, Width(c)), std::max(1, Height(c)), flags);
    if (!w.sdl) {
      std::fprintf(stderr, "SDL_CreateWindow: %s\n", SDL_GetError());
      return nullptr;
    }
    w.sdlId = SDL_GetWindowID(w.sdl);
    w.handle = Win32_SdlWindowRegister(w.sdl);
  } else {
    // A child's handle is its record's address, which stays unique while records are never freed.
    w.handle = reinterpret_cast<HWND>(record.get());
  }

  HWND h = w.handle;
  {
    // Registered before any message, so Find works inside the procedure from the first message on.
    std::lock_guard<std::recursive_mutex> hold(Lock());
    S().live[h] = record.get();
    S().records.push_back(std::move(record));
  }

  if (TracksSize(w)) {
    // The first message, as on Win32: a window asked for below its minimum tracking size starts
    // at that size.
    const POINT minimum = MinTrackSize(h);
    // Looked up again because the procedure may have destroyed the window while handling
    // WM_GETMINMAXINFO.
    if (Window* made = Find(h)) {
      RECT& r = made->rect;
      if (Width(r) < minimum.x || Height(r) < minimum.y) {
        r.right = r.left + std::max<LONG>(Width(r), minimum.x);
        r.bottom = r.top + std::max<LONG>(Height(r), minimum.y);
        RECT c = ClientArea(*made);
        if (made->sdl) SDL_SetWindowSize(made->sdl, std::max(1, Width(c)), std::max(1, Height(c)));
      }
      SdlMinimumApply(*made, minimum);
    }
  }

  // The fields follow CREATESTRUCTA's order and carry the arguments after the CW_USEDEFAULT
  // substitution, before any enlargement to the minimum.
  CREATESTRUCTA cs{param,      instance,  menu,   parent, height, width, y, x, static_cast<LONG>(style),
                   windowName, className, exStyle};
  // A procedure returning -1 from WM_CREATE cancels the creation: the window is destroyed and null
  // returned.
  if (SendMessageA(h, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1) {
    DestroyWindow(h);
    return nullptr;
  }
  // Each step looks the handle up again because every message may destroy the window; a window
  // destroyed on the way gives null.
  if (Window* made = Find(h)) {
    RECT c = ClientArea(*made);
    SendMessageA(h, WM_SIZE, SIZE_RESTORED, MAKELPARAM(Width(c), Height(c)));
  }
  if (Window* made = Find(h)) {
    RECT c = ClientArea(*made);
    SendMessageA(h, WM_MOVE, 0, MAKELPARAM(c.left, c.top));
  }
  if (!Find(h)) return nullptr;
  if (style & WS_VISIBLE) ShowWindow(h, SW_SHOW);
  return Find(h) ? h : nullptr;
}

BOOL DestroyWindow(HWND hwnd) {
  Window* w = Find(hwnd);
  // The destroying flag makes a second call, for instance from the window's own WM_DESTROY, return
  // FALSE instead of repeating the work.
  if (!w || w->destroying) return FALSE;
  w->destroying = true;
  if (S().active == hwnd) S().active = nullptr;
  if (GetCapture() == hwnd) ReleaseCapture();
  if (w->sdl) SDL_HideWindow(w->sdl);
  // Sent while the window is still live, so the procedure can still query it; its children are
  // destroyed only afterwards.
  SendMessageA(hwnd, WM_DESTROY, 0, 0);
  std::vector<HWND> children;
  {
    std::lock_guard<std::recursive_mutex> hold(Lock());
    // Any live window naming this one as parent, an owned top-level window as well as a child. The
    // list is taken under the lock and destroyed outside it, since each DestroyWindow sends
    // messages.
    for (auto& [handle, other] : S().live)
      if (other->parent == hwnd) children.push_back(handle);
  }
  for (HWND c : children) DestroyWindow(c);
  {
    std::lock_guard<std::recursive_mutex> hold(Lock());
    S().live.erase(hwnd);
  }
  // The record stays allocated, so late calls through a dangling pointer read a dead window
  // instead of freed memory.
  w->alive = false;
  w->visible = false;
  if (w->sdl) {
    Win32_SdlWindowUnregister(hwnd);
    SDL_DestroyWindow(w->sdl);
    w->sdl = nullptr;
    w->sdlId = 0;
  }
  return TRUE;
}

BOOL IsWindow(HWND hwnd) { return Find(hwnd) ? TRUE : FALSE; }

BOOL IsWindowVisible(HWND hwnd) {
  Window* w = Find(hwnd);
  // Visible only if the window and every ancestor up to a top-level window are visible. A missing
  // parent breaks the chain and gives FALSE.
  while (w) {
    if (!w->visible) return FALSE;
    if (IsTopLevel(*w)) return TRUE;
    w = Find(w->parent);
  }
  return FALSE;
}

BOOL IsIconic(HWND hwnd) {
  Window* w = Find(hwnd);
  return w && w->minimized ? TRUE : FALSE;
}

HWND GetParent(HWND hwnd) {
  Window* w = Find(hwnd);
  // Only a child's parent is returned, never a top-level window's owner.
  return w && !IsTopLevel(*w) ? w->parent : nullptr;
}

LRESULT DefWindowProcA(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CLOSE: DestroyWindow(hwnd); return 0;
    case WM_SYSCOMMAND:
      // The low four bits of the command are masked off before matching.
      switch (wParam & 0xFFF0) {
        case SC_CLOSE: SendMessageA(hwnd, WM_CLOSE, 0, 0); return 0;
        case SC_MINIMIZE: ShowWindow(hwnd, SW_MINIMIZE); return 0;
        case SC_MAXIMIZE: ShowWindow(hwnd, SW_MAXIMIZE); return 0;
        case SC_RESTORE: ShowWindow(hwnd, SW_RESTORE); return 0;
      }
      return 0;
    // Validating stops WM_PAINT from being asked for again.
    case WM_PAINT: ValidateRect(hwnd, nullptr); return 0;
    case WM_ERASEBKGND: return 1;
    case WM_NCHITTEST: return HTCLIENT;
    case WM_SETCURSOR:
      // Sets the class's cursor and returns FALSE.
      if (Window* w = Find(hwnd)) SetCursor(w->classCursor);
      return FALSE;
  }
  return 0;
}

LONG_PTR GetWindowLongPtrA(HWND hwnd, int index) {
  Window* w = Find(hwnd);
  if (!w) return 0;
  switch (index) {
    case GWL_STYLE:
      // The stored style never carries WS_VISIBLE, so it and WS_MINIMIZE are added from the flags.
      // The value is cut to 32 bits before being widened again.
      return static_cast<LONG>(w->style | (w->visible ? WS_VISIBLE : 0) | (w->minimized ? WS_MINIMIZE : 0));
    case GWL_EXSTYLE: return static_cast<LONG>(w->exStyle);
    case GWLP_WNDPROC: return reinterpret_cast<LONG_PTR>(w->proc);
    case GWLP_HINSTANCE: return reinterpret_cast<LONG_PTR>(w->instance);
    case GWLP_USERDATA: return w->userData;
  }
  return 0;
}

LONG_PTR SetWindowLongPtrA(HWND hwnd, int index, LONG_PTR value) {
  Window* w = Find(hwnd);
  if (!w) return 0;
  // Read through the getter, so the old style returned includes the visibility bits.
  LONG_PTR old = GetWindowLongPtrA(hwnd, index);
  switch (index) {
    case GWL_STYLE: {
      // The outer rectangle stays; the client area follows the new frame.
      // Visibility stays with ShowWindow; a window stays top-level or child.
      RECT oldClient = ClientArea(*w);
      const DWORD kept = WS_VISIBLE | WS_MINIMIZE | WS_CHILD;
      // For example, a value with WS_VISIBLE | WS_POPUP on a child stores WS_CHILD | WS_POPUP.
      // Showing still goes through ShowWindow.
      w->style = (static_cast<DWORD>(value) & ~kept) | (w->style & WS_CHILD);
      SyncSdlDecoration(*w);
      ApplyGeometry(*w, oldClient, true);
      break;
    }
    case GWL_EXSTYLE: {
      RECT oldClient = ClientArea(*w);
      w->exStyle = static_cast<DWORD>(value);
      ApplyGeometry(*w, oldClient, true);
      break;
    }
    case GWLP_WNDPROC:
      // A null procedure is ignored, but the old one is still returned.
      if (value) w->proc = reinterpret_cast<WNDPROC>(value);
      break;
    case GWLP_USERDATA: w->userData = value; break;
    // Any other index, GWLP_HINSTANCE included, changes nothing and returns 0.
    default: return 0;
  }
  return old;
}

LONG GetWindowLongA(HWND hwnd, int index) { return static_cast<LONG>(GetWindowLongPtrA(hwnd, index)); }

LONG SetWindowLongA(HWND hwnd, int index, LONG value) {
  if (index == GWLP_WNDPROC) return 0;  // a procedure does not fit in 32 bits
  return static_cast<LONG>(SetWindowLongPtrA(hwnd, index, value));
}

BOOL SetWindowTextA(HWND hwnd, LPCSTR text) {
  Window* w = Find(hwnd);
  if (!w) return FALSE;
  w->title = text ? text : "";
  if (w->sdl) SDL_SetWindowTitle(w->sdl, w->title.c_str());
  return TRUE;
}

int GetWindowTextA(HWND hwnd, LPSTR text, int size) {
  Window* w = Find(hwnd);
  // A valid buffer is emptied first, so an unknown handle leaves an empty string.
  if (!text || size <= 0) return 0;
  text[0] = '\0';
  if (!w) return 0;
  // Truncates to leave room for the terminator. For example, "Hello" in a size of 4 gives "Hel"
  // and returns 3.
  size_t n = std::min(w->title.size(), static_cast<size_t>(size - 1));
  std::memcpy(text, w->title.data(), n);
  text[n] = '\0';
  return static_cast<int>(n);
}

BOOL ShowWindow(HWND hwnd, int command) {
  Window* w = Find(hwnd);
  if (!w) return FALSE;
  // Returns the visibility from before the call, as Win32 does.
  BOOL was = w->visible ? TRUE : FALSE;
  auto show = [&](bool activate) {
    if (!w->visible) {
      w->visible = true;
      w->needsPaint = true;
      // WM_SHOWWINDOW comes before SDL shows the window. If the procedure destroys the window
      // meanwhile, the SDL call and the activation are skipped.
      SendMessageA(hwnd, WM_SHOWWINDOW, TRUE, 0);
      if (!Find(hwnd)) return;
      if (w->sdl) SDL_ShowWindow(w->sdl);
    }
    if (activate && IsTopLevel(*w)) Activate(hwnd);
  };
  switch (command) {
    case SW_HIDE:
      if (w->visible) {
        w->visible = false;
        SendMessageA(hwnd, WM_SHOWWINDOW, FALSE, 0);
        if (!Find(hwnd)) return was;
        if (w->sdl) SDL_HideWindow(w->sdl);
        // Hiding the active window leaves no window active.
        if (S().active == hwnd) Activate(nullptr);
      }
      break;
    case SW_MINIMIZE:
    case SW_SHOWMINIMIZED:
    case SW_SHOWMINNOACTIVE:
      // Shown without activation, then minimized once. WM_SIZE is sent only when the window was
      // not minimized already.
      show(false);
      if (Find(hwnd) && !w->minimized) {
        w->minimized = true;
        if (w->sdl) SDL_MinimizeWindow(w->sdl);
        SendMessageA(hwnd, WM_SIZE, SIZE_MINIMIZED, 0);
      }
      break;
    case SW_SHOWMAXIMIZED:
      show(true);
      // Neither the maximized flag nor a WM_SIZE is set here; they follow from SdlMinimized.
      if (Find(hwnd) && w->sdl) SDL_MaximizeWindow(w->sdl);
      break;
    case SW_RESTORE:
    case SW_SHOWNORMAL:
    case SW_SHOWDEFAULT:
      show(true);
      // WM_SIZE with the client size is sent only when the window leaves a minimized or maximized
      // state.
      if (Find(hwnd) && (w->minimized || w->maximized)) {
        w->minimized = w->maximized = false;
        if (w->sdl) SDL_RestoreWindow(w->sdl);
        RECT c = ClientArea(*w);
        SendMessageA(hwnd, WM_SIZE, SIZE_RESTORED, MAKELPARAM(Width(c), Height(c)));
      }
      break;
    case SW_SHOWNOACTIVATE:
    case SW_SHOWNA: show(false); break;
    default:  // SW_SHOW and anything else
      show(true);
      break;
  }
  return was;
}

BOOL InvalidateRect(HWND hwnd, const RECT*, BOOL) {
  // The rectangle and erase flag are ignored: the whole window is marked. A null handle marks
  // every live window.
  if (!hwnd) {
    std::lock_guard<std::recursive_mutex> hold(Lock());
    for (auto& [handle, w] : S().live) w->needsPaint = true;
    return TRUE;
  }
  Window* w = Find(hwnd);
  if (!w) return FALSE;
  w->needsPaint = true;
  return TRUE;
}

BOOL ValidateRect(HWND hwnd, const RECT*) {
  Window* w = Find(hwnd);
  if (!w) return FALSE;
  w->needsPaint = false;
  return TRUE;
}

BOOL UpdateWindow(HWND hwnd) {
  Window* w = Find(hwnd);
  if (!w) return FALSE;
  if (w->needsPaint && w->visible) {
    // The flag is cleared before WM_PAINT is sent, so a repaint requested during painting stays
    // pending. A hidden window keeps its flag.
    w->needsPaint = false;
    SendMessageA(hwnd, WM_PAINT, 0, 0);
  }
  return TRUE;
}

BOOL GetWindowRect(HWND hwnd, LPRECT rect) {
  Window* w = Find(hwnd);
  if (!w || !rect) return FALSE;
  *rect = w->rect;
  // A child's rectangle is stored relative to its parent's client area, so it is shifted by that
  // area's screen origin.
  if (!IsTopLevel(*w)) {
    if (Window* parent = Find(w->parent)) {
      POINT o = ClientOriginOnScreen(*parent);
      rect->left += o.x;
      rect->right += o.x;
      rect->top += o.y;
      rect->bottom += o.y;
    }
  }
  return TRUE;
}

BOOL GetClientRect(HWND hwnd, LPRECT rect) {
  Window* w = Find(hwnd);
  if (!w || !rect) return FALSE;
  // A minimized window reports an empty client area.
  if (w->minimized) {
    *rect = RECT{0, 0, 0, 0};
    return TRUE;
  }
  RECT c = ClientArea(*w);
  *rect = RECT{0, 0, Width(c), Height(c)};
  return TRUE;
}

BOOL SetWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int width, int height, UINT flags) {
  Window* w = Find(hwnd);
  if (!w) return FALSE;
  // A minimized window and SWP_NOSIZE skip the bound. For example, a minimum of 200 by 100 turns a
  // request for 150 by 300 into 200 by 300.
  const bool bounded = !(flags & SWP_NOSIZE) && TracksSize(*w) && !w->minimized;
  POINT minimum{};
  if (bounded) {
    // As on Win32, a top-level window is never sized below its minimum tracking size.
    minimum = MinTrackSize(hwnd);
    // WM_GETMINMAXINFO may destroy the window.
    if (!Find(hwnd)) return FALSE;
    width = std::max<int>(width, minimum.x);
    height = std::max<int>(height, minimum.y);
  }
  RECT oldClient = ClientArea(*w);
  RECT r = w->rect;
  // Moving keeps the old size, and sizing keeps the left and top edges.
  if (!(flags & SWP_NOMOVE)) r = RECT{x, y, x + Width(r), y + Height(r)};
  if (!(flags & SWP_NOSIZE)) {
    r.right = r.left + std::max(0, width);
    r.bottom = r.top + std::max(0, height);
  }
  w->rect = r;
  // Only HWND_TOPMOST and HWND_NOTOPMOST change anything; other insertAfter values are ignored.
  if (!(flags & SWP_NOZORDER) && IsTopLevel(*w)) {
    if (insertAfter == HWND_TOPMOST) w->exStyle |= WS_EX_TOPMOST;
    if (insertAfter == HWND_NOTOPMOST) w->exStyle &= ~static_cast<DWORD>(WS_EX_TOPMOST);
#if SDL_VERSION_ATLEAST(2, 0, 16)
    if (w->sdl && (insertAfter == HWND_TOPMOST || insertAfter == HWND_NOTOPMOST))
      SDL_SetWindowAlwaysOnTop(w->sdl, insertAfter == HWND_TOPMOST ? SDL_TRUE : SDL_FALSE);
#endif
  }
  if (flags & SWP_FRAMECHANGED) SyncSdlDecoration(*w);
  ApplyGeometry(*w, oldClient, !(flags & SWP_NOREDRAW));
  // The call still returns TRUE when a message destroyed the window.
  if (!Find(hwnd)) return TRUE;
  // SDL learns the minimum once it has the new size, which is not below it.
  if (bounded) SdlMinimumApply(*w, minimum);
  if (flags & SWP_SHOWWINDOW) ShowWindow(hwnd, (flags & SWP_NOACTIVATE) ? SW_SHOWNA : SW_SHOW);
  if (flags & SWP_HIDEWINDOW) ShowWindow(hwnd, SW_HIDE);
  return TRUE;
}

BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL repaint) {
  // MoveWindow never changes the z-order and maps a false repaint to SWP_NOREDRAW.
  return SetWindowPos(hwnd, nullptr, x, y, width, height, SWP_NOZORDER | SWP_NOACTIVATE | (repaint ? 0 : SWP_NOREDRAW));
}

BOOL AdjustWindowRectEx(LPRECT rect, DWORD style, BOOL menu, DWORD exStyle) {
  if (!rect) return FALSE;
  // The same insets as ClientArea. For example, {0,0,640,480} with WS_OVERLAPPEDWINDOW and no menu
  // becomes {-8,-31,648,488}.
  RECT in = FrameInsets(style, exStyle, menu != FALSE);
  rect->left -= in.left;
  rect->top -= in.top;
  rect->right += in.right;
  rect->bottom += in.bottom;
  return TRUE;
}

BOOL AdjustWindowRect(LPRECT rect, DWORD style, BOOL menu) { return AdjustWindowRectEx(rect, style, menu, 0); }

BOOL ScreenToClient(HWND hwnd, LPPOINT point) {
  Window* w = Find(hwnd);
  if (!w || !point) return FALSE;
  // Uses the origin summed through every parent, so nested children convert correctly.
  POINT o = ClientOriginOnScreen(*w);
  point->x -= o.x;
  point->y -= o.y;
  return TRUE;
}

BOOL ClientToScreen(HWND hwnd, LPPOINT point) {
  Window* w = Find(hwnd);
  if (!w || !point) return FALSE;
  POINT o = ClientOriginOnScreen(*w);
  point->x += o.x;
  point->y += o.y;
  return TRUE;
}

HWND GetActiveWindow() { return ActiveWindow(); }
// The active window also serves as the foreground window.
HWND GetForegroundWindow() { return ActiveWindow(); }

// ---- Test seams ----

void Win32_UiReset() {
  // Only top-level windows are destroyed directly; DestroyWindow takes their children and owned
  // windows with them.
  std::vector<HWND> handles;
  {
    std::lock_guard<std::recursive_mutex> hold(Lock());
    for (auto& [handle, w] : S().live)
      if (IsTopLevel(*w)) handles.push_back(handle);
  }
  for (HWND h : handles) DestroyWindow(h);
  {
    std::lock_guard<std::recursive_mutex> hold(Lock());
    // Clearing records frees every window record. The atom counter is kept, so new classes never
    // reuse an old atom.
    S().live.clear();
    S().records.clear();
    S().classes.clear();
    S().builtinsRegistered = false;
    S().active = nullptr;
  }
  // The queue, cursor and quit state are cleared after the windows, because destroying windows can
  // queue messages.
  QueueClear();
  CursorReset();
  QuitSignalForget();
}

HWND Win32_FirstChild(HWND parent) {
  std::lock_guard<std::recursive_mutex> hold(Lock());
  // The earliest created live window with that parent. A null parent always gives null.
  for (const auto& record : S().records)
    if (record->alive && record->parent == parent && parent) return record->handle;
  return nullptr;
}
