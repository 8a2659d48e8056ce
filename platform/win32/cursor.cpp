// The cursor: position, visibility, capture and clipping.
//
// The position is ours, not the system pointer's: it follows SDL's motion events while the
// cursor is shown, and while it is hidden after a SetCursorPos it adds SDL's relative motion to
// the position that was set, unbounded by the clip rectangle. Games that recentre the cursor every
// tick for mouse look thus read the motion since the last recentre even where warping the pointer
// is refused, and whatever the size of the screen.
//
// While a modal dialog or message box runs, the pointer is the dialog's: relative mode (and with
// it SDL's pointer grab) is off and the cursor is shown. When the last modal has ended the cursor
// is hidden and taken relative again at the position it had before, so the time in the dialog
// does not turn into motion.
#include <win32_ui_test.h>

#include <algorithm>
#include <atomic>

#include "win32/ui_internal.h"

namespace kzwin32 {
namespace {

struct CursorState {
  POINT pos{};
  bool known = false;
  bool shown = true;
  bool recentred = false;  // SetCursorPos was called since the cursor was last shown
  bool relative = false;   // SDL's relative mode is on
  HWND capture = nullptr;
  bool clip = false;
  RECT clipRect{};
  HCURSOR current = nullptr;
  bool currentSet = false;
  UINT buttons = 0;  // MK_ flags of the buttons held
};

CursorState& C() {
  static CursorState state;
  return state;
}

// Modal loops running; other threads' message boxes count too (the main thread's next cursor call
// then gives up the pointer).
std::atomic<int> g_modal{0};
POINT g_posBeforeModal{};

bool VideoUp() { return SDL_WasInit(SDL_INIT_VIDEO) != 0; }

// The clip rectangle bounds the position the pointer gives. Motion taken relative is not bounded:
// SDL holds the pointer in the window then, and a program that recentres the cursor each tick
// reads the whole motion however near the recentre point lies to the rectangle's edge.
void Clamp(POINT& p) {
  const CursorState& c = C();
  if (!c.clip || c.relative) return;
  p.x = std::clamp<LONG>(p.x, c.clipRect.left, std::max(c.clipRect.left, c.clipRect.right - 1));
  p.y = std::clamp<LONG>(p.y, c.clipRect.top, std::max(c.clipRect.top, c.clipRect.bottom - 1));
}

void Apply() {
  CursorState& c = C();
  const bool modal = g_modal.load() > 0;
  bool relative = !modal && !c.shown && c.recentred;
  if (!VideoUp()) {
    c.relative = relative;
    return;
  }
  if (relative != c.relative) {
    c.relative = relative;
    SDL_SetRelativeMouseMode(relative ? SDL_TRUE : SDL_FALSE);  // may be unsupported; no matter
  }
  bool visible = modal || (c.shown && (!c.currentSet || c.current != nullptr));
  SDL_ShowCursor(visible ? SDL_ENABLE : SDL_DISABLE);
}

UINT ButtonFlag(Uint8 button) {
  switch (button) {
    case SDL_BUTTON_LEFT: return MK_LBUTTON;
    case SDL_BUTTON_MIDDLE: return MK_MBUTTON;
    case SDL_BUTTON_RIGHT: return MK_RBUTTON;
  }
  return 0;
}

}  // namespace

void CursorReset() {
  bool wasRelative = C().relative;
  C() = CursorState{};
  if (VideoUp()) {
    if (wasRelative) SDL_SetRelativeMouseMode(SDL_FALSE);
    SDL_ShowCursor(SDL_ENABLE);
  }
}

POINT CursorScreen() {
  CursorState& c = C();
  if (!c.known && VideoUp()) {
    int x = 0, y = 0;
    SDL_GetGlobalMouseState(&x, &y);
    c.pos = POINT{x, y};
    Clamp(c.pos);
    c.known = true;
  }
  return c.pos;
}

void CursorFromSdlMotion(const SDL_MouseMotionEvent& e, Window* over) {
  CursorState& c = C();
  if (c.relative || !over) {
    CursorScreen();
    c.pos.x = ClampCoordinate(static_cast<long long>(c.pos.x) + e.xrel);
    c.pos.y = ClampCoordinate(static_cast<long long>(c.pos.y) + e.yrel);
  } else {
    POINT o = ClientOriginOnScreen(*over);
    c.pos = POINT{ClampCoordinate(static_cast<long long>(o.x) + e.x),
                  ClampCoordinate(static_cast<long long>(o.y) + e.y)};
  }
  c.known = true;
  Clamp(c.pos);
}

void CursorFromSdlButton(const SDL_MouseButtonEvent& e, Window* over) {
  CursorState& c = C();
  UINT flag = ButtonFlag(e.button);
  if (e.type == SDL_MOUSEBUTTONDOWN)
    c.buttons |= flag;
  else
    c.buttons &= ~flag;
  if (!c.relative && over) {
    POINT o = ClientOriginOnScreen(*over);
    c.pos = POINT{ClampCoordinate(static_cast<long long>(o.x) + e.x),
                  ClampCoordinate(static_cast<long long>(o.y) + e.y)};
    c.known = true;
    Clamp(c.pos);
  }
}

UINT CursorButtons() { return C().buttons; }

void CursorModal(bool begin, bool mine) {
  if (begin) {
    if (g_modal.fetch_add(1) == 0 && mine) g_posBeforeModal = C().pos;
  } else if (g_modal.fetch_sub(1) == 1 && mine) {
    CursorState& c = C();
    if (!c.shown && c.recentred) {
      // The pointer's travels in the dialog are not mouse-look motion: what SDL reported of them is
      // dropped and the position is the one the program last set.
      if (VideoUp()) {
        SDL_PumpEvents();
        SDL_FlushEvent(SDL_MOUSEMOTION);
      }
      c.pos = g_posBeforeModal;
    }
  }
  if (mine) Apply();
}

void FocusLost() {
  C().recentred = false;
  C().buttons = 0;
  Apply();
}

}  // namespace kzwin32

using namespace kzwin32;

BOOL GetCursorPos(LPPOINT point) {
  if (!point) return FALSE;
  *point = CursorScreen();
  return TRUE;
}

BOOL SetCursorPos(int x, int y) {
  CursorState& c = C();
  c.pos = POINT{x, y};
  Clamp(c.pos);
  c.known = true;
  c.recentred = true;
  Apply();
  return TRUE;
}

int ShowCursor(BOOL show) {
  CursorState& c = C();
  c.shown = show != FALSE;
  if (c.shown) c.recentred = false;
  Apply();
  return c.shown ? 0 : -1;
}

HWND SetCapture(HWND hwnd) {
  HWND old = GetCapture();
  C().capture = Find(hwnd) ? hwnd : nullptr;
  if (VideoUp()) SDL_CaptureMouse(C().capture ? SDL_TRUE : SDL_FALSE);
  return old;
}

BOOL ReleaseCapture() {
  C().capture = nullptr;
  if (VideoUp()) SDL_CaptureMouse(SDL_FALSE);
  return TRUE;
}

HWND GetCapture() {
  if (C().capture && !Find(C().capture)) C().capture = nullptr;
  return C().capture;
}

BOOL ClipCursor(const RECT* rect) {
  CursorState& c = C();
  if (rect) {
    c.clip = true;
    c.clipRect = *rect;
    Clamp(c.pos);
  } else {
    c.clip = false;
  }
  return TRUE;
}

BOOL GetClipCursor(LPRECT rect) {
  if (!rect) return FALSE;
  if (C().clip)
    *rect = C().clipRect;
  else
    *rect = RECT{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  return TRUE;
}

HCURSOR SetCursor(HCURSOR cursor) {
  CursorState& c = C();
  HCURSOR old = c.current;
  c.current = cursor;
  c.currentSet = true;
  Apply();
  return old;
}
