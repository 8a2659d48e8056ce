// The window layer: geometry, the message queue, SDL event translation and the cursor.
#include <SDL.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <win32/win32_sdl.h>
#include <win32_ui_test.h>
#include <windows.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "win32/ui_internal.h"

namespace {

struct Seen {
  HWND hwnd;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
};

std::vector<Seen> g_seen;
// Called by the recording procedure before it answers, when set.
LRESULT (*g_react)(HWND, UINT, WPARAM, LPARAM, bool* handled) = nullptr;

LRESULT CALLBACK RecordingProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  g_seen.push_back({hwnd, message, wParam, lParam});
  if (g_react) {
    bool handled = false;
    LRESULT r = g_react(hwnd, message, wParam, lParam, &handled);
    if (handled) return r;
  }
  return DefWindowProcA(hwnd, message, wParam, lParam);
}

int Count(UINT message) {
  int n = 0;
  for (const Seen& s : g_seen) n += s.message == message;
  return n;
}

class WindowLayer : public ::testing::Test {
 protected:
  void SetUp() override {
    Win32_UiReset();
    g_seen.clear();
    g_react = nullptr;
    WNDCLASSA wc{};
    wc.style = CS_DBLCLKS;
    wc.lpfnWndProc = RecordingProc;
    wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    wc.lpszClassName = "Recording";
    ASSERT_NE(RegisterClassA(&wc), 0);
  }
  void TearDown() override {
    Win32_UiReset();
    g_react = nullptr;
  }

  // A shown top-level window whose client area is width x height at (left, top) on the screen.
  HWND MakeWindow(int left = 100, int top = 80, int width = 320, int height = 180, DWORD style = WS_OVERLAPPEDWINDOW) {
    RECT r{left, top, left + width, top + height};
    AdjustWindowRect(&r, style, FALSE);
    HWND h = CreateWindowA("Recording", "test", style | WS_VISIBLE, r.left, r.top, r.right - r.left, r.bottom - r.top,
                           nullptr, nullptr, nullptr, nullptr);
    EXPECT_NE(h, nullptr);
    return h;
  }

  // Takes every queued message and dispatches it.
  void Pump() {
    MSG m;
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&m);
      DispatchMessageA(&m);
    }
  }

  // The queued messages, in order, taken without dispatching.
  std::vector<MSG> Drain() {
    std::vector<MSG> out;
    MSG m;
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) out.push_back(m);
    return out;
  }

  static Uint32 SdlId(HWND h) { return SDL_GetWindowID(Win32_SdlWindowGet(h)); }
  // SDL mouse events over window h, at client position (x, y).
  static SDL_Event MouseButton(HWND h, Uint8 button, int x, int y, Uint32 type = SDL_MOUSEBUTTONDOWN) {
    SDL_Event e{};
    e.type = type;
    e.button.windowID = SdlId(h);
    e.button.button = button;
    e.button.clicks = 1;
    e.button.x = x;
    e.button.y = y;
    return e;
  }
  static SDL_Event MouseMotion(HWND h, int x, int y, int xrel = 0, int yrel = 0, Uint32 state = 0) {
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.windowID = SdlId(h);
    e.motion.state = state;
    e.motion.x = x;
    e.motion.y = y;
    e.motion.xrel = xrel;
    e.motion.yrel = yrel;
    return e;
  }
};

TEST_F(WindowLayer, FrameAroundTheClientAreaFollowsTheStyle) {
  struct Case {
    DWORD style;
    BOOL menu;
    RECT expected;  // of the client rectangle (0, 0, 100, 50)
  } cases[] = {
      {WS_OVERLAPPEDWINDOW, FALSE, {-8, -31, 108, 58}},
      {WS_OVERLAPPEDWINDOW, TRUE, {-8, -51, 108, 58}},
      {WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU, FALSE, {-3, -26, 103, 53}},
      {WS_POPUP, FALSE, {0, 0, 100, 50}},
      {WS_POPUP | WS_BORDER, FALSE, {-1, -1, 101, 51}},
  };
  for (const Case& c : cases) {
    RECT r{0, 0, 100, 50};
    ASSERT_TRUE(AdjustWindowRect(&r, c.style, c.menu));
    EXPECT_EQ(r.left, c.expected.left) << std::hex << c.style;
    EXPECT_EQ(r.top, c.expected.top) << std::hex << c.style;
    EXPECT_EQ(r.right, c.expected.right) << std::hex << c.style;
    EXPECT_EQ(r.bottom, c.expected.bottom) << std::hex << c.style;
  }
}

TEST_F(WindowLayer, TopLevelWindowIsAnSdlWindowOfTheClientSize) {
  HWND h = MakeWindow(100, 80, 320, 180);
  RECT w, c;
  ASSERT_TRUE(GetWindowRect(h, &w));
  ASSERT_TRUE(GetClientRect(h, &c));
  EXPECT_EQ(w.left, 92);
  EXPECT_EQ(w.top, 49);
  EXPECT_EQ(w.right - w.left, 336);
  EXPECT_EQ(w.bottom - w.top, 219);
  EXPECT_EQ(c.right, 320);
  EXPECT_EQ(c.bottom, 180);

  SDL_Window* sdl = Win32_SdlWindowGet(h);
  ASSERT_NE(sdl, nullptr);
  int sw = 0, sh = 0;
  SDL_GetWindowSize(sdl, &sw, &sh);
  EXPECT_EQ(sw, 320);
  EXPECT_EQ(sh, 180);
  EXPECT_TRUE(SDL_GetWindowFlags(sdl) & SDL_WINDOW_OPENGL);

  POINT p{0, 0};
  ClientToScreen(h, &p);
  EXPECT_EQ(p.x, 100);
  EXPECT_EQ(p.y, 80);
  ScreenToClient(h, &p);
  EXPECT_EQ(p.x, 0);
  EXPECT_EQ(p.y, 0);

  // Creation asks for the size bounds, tells the procedure its client size, then shows and
  // activates the window.
  ASSERT_GE(Count(WM_CREATE), 1);
  ASSERT_GE(Count(WM_SIZE), 1);
  ASSERT_GE(g_seen.size(), 3u);
  EXPECT_EQ(g_seen[0].message, static_cast<UINT>(WM_GETMINMAXINFO));
  EXPECT_EQ(g_seen[1].message, static_cast<UINT>(WM_CREATE));
  EXPECT_EQ(g_seen[2].message, static_cast<UINT>(WM_SIZE));
  EXPECT_EQ(LOWORD(g_seen[2].lParam), 320);
  EXPECT_EQ(HIWORD(g_seen[2].lParam), 180);
  EXPECT_EQ(GetActiveWindow(), h);
  EXPECT_TRUE(IsWindowVisible(h));

  EXPECT_TRUE(DestroyWindow(h));
  EXPECT_FALSE(IsWindow(h));
  EXPECT_EQ(Win32_SdlWindowGet(h), nullptr);
  EXPECT_EQ(Count(WM_DESTROY), 1);
  EXPECT_FALSE(DestroyWindow(h));
}

TEST_F(WindowLayer, MoveWindowSendsSizeOnlyWhenTheClientSizeChanges) {
  HWND h = MakeWindow();
  RECT w;
  GetWindowRect(h, &w);
  g_seen.clear();
  ASSERT_TRUE(MoveWindow(h, 10, 20, w.right - w.left, w.bottom - w.top, TRUE));
  EXPECT_EQ(Count(WM_SIZE), 0);
  EXPECT_EQ(Count(WM_MOVE), 1);

  ASSERT_TRUE(MoveWindow(h, 10, 20, 416, 269, TRUE));
  ASSERT_EQ(Count(WM_SIZE), 1);
  const Seen& size = g_seen.back();
  EXPECT_EQ(size.message, static_cast<UINT>(WM_SIZE));
  EXPECT_EQ(size.wParam, static_cast<WPARAM>(SIZE_RESTORED));
  EXPECT_EQ(LOWORD(size.lParam), 400);
  EXPECT_EQ(HIWORD(size.lParam), 230);
  int sw = 0, sh = 0;
  SDL_GetWindowSize(Win32_SdlWindowGet(h), &sw, &sh);
  EXPECT_EQ(sw, 400);
  EXPECT_EQ(sh, 230);

  // The window's own size report from SDL does not repeat the message.
  g_seen.clear();
  Pump();
  EXPECT_EQ(Count(WM_SIZE), 0);
}

TEST_F(WindowLayer, TopLevelWindowsStayAtLeastTheirMinimumTrackingSize) {
  // The procedure asks for at least 200 by 150; windows that ask nothing are not bounded.
  g_react = [](HWND, UINT message, WPARAM, LPARAM lParam, bool* handled) -> LRESULT {
    if (message == WM_GETMINMAXINFO && lParam) reinterpret_cast<MINMAXINFO*>(lParam)->ptMinTrackSize = POINT{200, 150};
    return 0;
  };
  HWND h = CreateWindowA("Recording", "small", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 10, 20, 50, 60, nullptr, nullptr,
                         nullptr, nullptr);
  ASSERT_NE(h, nullptr);
  RECT w;
  GetWindowRect(h, &w);
  EXPECT_EQ(w.left, 10);
  EXPECT_EQ(w.right - w.left, 200);
  EXPECT_EQ(w.bottom - w.top, 150);
  int sw = 0, sh = 0;
  SDL_GetWindowSize(Win32_SdlWindowGet(h), &sw, &sh);
  EXPECT_EQ(sw, 184);  // the client area inside the 8-pixel frame and the caption
  EXPECT_EQ(sh, 111);
  // The user cannot drag it smaller either.
  SDL_GetWindowMinimumSize(Win32_SdlWindowGet(h), &sw, &sh);
  EXPECT_EQ(sw, 184);
  EXPECT_EQ(sh, 111);

  ASSERT_TRUE(MoveWindow(h, 0, 0, 120, 400, TRUE));
  GetWindowRect(h, &w);
  EXPECT_EQ(w.right - w.left, 200);
  EXPECT_EQ(w.bottom - w.top, 400);

  g_react = nullptr;
  HWND free = MakeWindow(0, 0, 20, 10);
  GetClientRect(free, &w);
  EXPECT_EQ(w.right, 20);
  EXPECT_EQ(w.bottom, 10);
}

TEST_F(WindowLayer, StyleChangeKeepsTheOuterRectangle) {
  HWND h = MakeWindow(100, 80, 320, 180);
  RECT before;
  GetWindowRect(h, &before);
  g_seen.clear();
  SetWindowLongA(h, GWL_STYLE, WS_POPUP | WS_VISIBLE | WS_SYSMENU);
  RECT after, client;
  GetWindowRect(h, &after);
  GetClientRect(h, &client);
  EXPECT_EQ(after.left, before.left);
  EXPECT_EQ(after.bottom, before.bottom);
  EXPECT_EQ(client.right, before.right - before.left);
  EXPECT_EQ(client.bottom, before.bottom - before.top);
  EXPECT_EQ(Count(WM_SIZE), 1);
  EXPECT_EQ(GetWindowLongA(h, GWL_STYLE) & WS_CAPTION, 0);
  EXPECT_NE(GetWindowLongA(h, GWL_STYLE) & WS_VISIBLE, 0);
}

TEST_F(WindowLayer, PostedMessagesComeInOrderThenQuitThenPaint) {
  HWND h = MakeWindow();
  Drain();  // what creation queued
  InvalidateRect(h, nullptr, FALSE);
  PostQuitMessage(3);
  PostMessageA(h, WM_USER + 1, 11, 0);
  PostMessageA(h, WM_USER + 2, 22, 0);
  PostMessageA(nullptr, WM_USER + 3, 33, 0);

  MSG m;
  ASSERT_TRUE(PeekMessageA(&m, nullptr, 0, 0, PM_NOREMOVE));
  EXPECT_EQ(m.message, static_cast<UINT>(WM_USER + 1));
  // A range filter skips what does not match and leaves it queued.
  ASSERT_TRUE(PeekMessageA(&m, nullptr, WM_USER + 2, WM_USER + 3, PM_REMOVE));
  EXPECT_EQ(m.wParam, 22u);

  std::vector<MSG> rest = Drain();
  ASSERT_EQ(rest.size(), 4u);
  EXPECT_EQ(rest[0].message, static_cast<UINT>(WM_USER + 1));
  EXPECT_EQ(rest[1].message, static_cast<UINT>(WM_USER + 3));
  EXPECT_EQ(rest[1].hwnd, nullptr);
  EXPECT_EQ(rest[2].message, static_cast<UINT>(WM_QUIT));
  EXPECT_EQ(rest[2].wParam, 3u);
  EXPECT_EQ(rest[3].message, static_cast<UINT>(WM_PAINT));
  EXPECT_EQ(rest[3].hwnd, h);
  EXPECT_FALSE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));

  PostQuitMessage(0);
  EXPECT_FALSE(GetMessageA(&m, nullptr, 0, 0));
  EXPECT_EQ(m.message, static_cast<UINT>(WM_QUIT));
}

TEST_F(WindowLayer, SendMessageIsReentrantAndSafeAfterTheWindowIsGone) {
  HWND h = MakeWindow();
  // On WM_USER the procedure closes its own window from inside the call, as the game does on
  // Escape; the default close destroys it.
  g_react = [](HWND hwnd, UINT message, WPARAM, LPARAM, bool* handled) -> LRESULT {
    if (message != WM_USER) return 0;
    SendMessageA(hwnd, WM_CLOSE, 0, 0);
    *handled = true;
    return IsWindow(hwnd) ? 1 : 2;
  };
  EXPECT_EQ(SendMessageA(h, WM_USER, 0, 0), 2);
  EXPECT_FALSE(IsWindow(h));
  EXPECT_EQ(Count(WM_CLOSE), 1);
  EXPECT_EQ(Count(WM_DESTROY), 1);
  EXPECT_EQ(SendMessageA(h, WM_USER, 0, 0), 0);
  EXPECT_FALSE(PostMessageA(h, WM_USER, 0, 0));
  MSG stale{h, WM_USER, 0, 0, 0, {}};
  EXPECT_EQ(DispatchMessageA(&stale), 0);
}

TEST_F(WindowLayer, KeysTranslateToVirtualKeyMessages) {
  HWND h = MakeWindow();
  Drain();
  struct Case {
    SDL_Scancode scancode;
    WPARAM vk;
  } cases[] = {
      {SDL_SCANCODE_A, 'A'},
      {SDL_SCANCODE_Z, 'Z'},
      {SDL_SCANCODE_0, '0'},
      {SDL_SCANCODE_9, '9'},
      {SDL_SCANCODE_ESCAPE, VK_ESCAPE},
      {SDL_SCANCODE_F1, VK_F1},
      {SDL_SCANCODE_F12, VK_F12},
      {SDL_SCANCODE_LEFT, VK_LEFT},
      {SDL_SCANCODE_UP, VK_UP},
      {SDL_SCANCODE_LSHIFT, VK_SHIFT},
      {SDL_SCANCODE_RCTRL, VK_CONTROL},
      {SDL_SCANCODE_KP_5, VK_NUMPAD5},
      {SDL_SCANCODE_RETURN, VK_RETURN},
      {SDL_SCANCODE_SPACE, VK_SPACE},
  };
  for (const Case& c : cases) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.windowID = SdlId(h);
    e.key.keysym.scancode = c.scancode;
    SDL_PushEvent(&e);
    std::vector<MSG> got = Drain();
    ASSERT_EQ(got.size(), 1u) << c.scancode;
    EXPECT_EQ(got[0].message, static_cast<UINT>(WM_KEYDOWN));
    EXPECT_EQ(got[0].hwnd, h);
    EXPECT_EQ(got[0].wParam, c.vk) << c.scancode;
  }
  // Every scancode gives a code that fits a 256-entry table, or no message at all.
  for (int sc = 0; sc < SDL_NUM_SCANCODES; ++sc) {
    SDL_Event e{};
    e.type = SDL_KEYUP;
    e.key.windowID = SdlId(h);
    e.key.keysym.scancode = static_cast<SDL_Scancode>(sc);
    SDL_PushEvent(&e);
    for (const MSG& m : Drain()) {
      EXPECT_GT(m.wParam, 0u);
      EXPECT_LT(m.wParam, 256u);
    }
  }
}

TEST_F(WindowLayer, KeyMessageFlagsRepeatAltAndCharacters) {
  HWND h = MakeWindow();
  Drain();
  auto push = [&](Uint32 type, SDL_Scancode sc, Uint8 repeat, Uint16 mod) {
    SDL_Event e{};
    e.type = type;
    e.key.windowID = SdlId(h);
    e.key.repeat = repeat;
    e.key.keysym.scancode = sc;
    e.key.keysym.mod = mod;
    SDL_PushEvent(&e);
  };
  push(SDL_KEYDOWN, SDL_SCANCODE_W, 0, KMOD_NONE);
  push(SDL_KEYDOWN, SDL_SCANCODE_W, 1, KMOD_NONE);
  push(SDL_KEYUP, SDL_SCANCODE_W, 0, KMOD_NONE);
  push(SDL_KEYDOWN, SDL_SCANCODE_X, 0, KMOD_LALT);
  push(SDL_KEYDOWN, SDL_SCANCODE_UNKNOWN, 0, KMOD_NONE);  // no virtual key: no message
  std::vector<MSG> got = Drain();
  ASSERT_EQ(got.size(), 4u);
  EXPECT_EQ(got[0].message, static_cast<UINT>(WM_KEYDOWN));
  EXPECT_EQ(got[0].lParam & (1 << 30), 0);
  EXPECT_EQ(got[1].message, static_cast<UINT>(WM_KEYDOWN));
  EXPECT_NE(got[1].lParam & (1 << 30), 0);  // auto-repeat: the key was down before
  EXPECT_EQ(got[2].message, static_cast<UINT>(WM_KEYUP));
  EXPECT_EQ(static_cast<DWORD>(got[2].lParam) >> 30, 3u);
  EXPECT_EQ(got[3].message, static_cast<UINT>(WM_SYSKEYDOWN));  // with Alt: a system key
  EXPECT_EQ(got[3].wParam, static_cast<WPARAM>('X'));

  // TranslateMessage puts the character right behind the key.
  PostMessageA(h, WM_KEYDOWN, 'Q', 1);
  PostMessageA(h, WM_USER, 0, 0);
  MSG m;
  ASSERT_TRUE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
  EXPECT_TRUE(TranslateMessage(&m));
  ASSERT_TRUE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(m.message, static_cast<UINT>(WM_CHAR));
  EXPECT_EQ(m.wParam, static_cast<WPARAM>('q'));
  Drain();
}

TEST_F(WindowLayer, MouseMessagesPackClientCoordinates) {
  HWND h = MakeWindow(100, 80, 320, 180);
  Drain();
  SDL_Event e = MouseButton(h, SDL_BUTTON_LEFT, 30, 40);
  SDL_PushEvent(&e);
  std::vector<MSG> got = Drain();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].message, static_cast<UINT>(WM_LBUTTONDOWN));
  EXPECT_EQ(got[0].wParam & MK_LBUTTON, static_cast<WPARAM>(MK_LBUTTON));
  EXPECT_EQ(LOWORD(got[0].lParam), 30);
  EXPECT_EQ(HIWORD(got[0].lParam), 40);

  // Dragged outside while captured: the words carry the negative coordinate; moves coalesce.
  SetCapture(h);
  SDL_Event m = MouseMotion(h, 5, 7, 0, 0, SDL_BUTTON_LMASK);
  SDL_PushEvent(&m);
  m.motion.x = -20;
  m.motion.y = 15;
  SDL_PushEvent(&m);
  got = Drain();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].message, static_cast<UINT>(WM_MOUSEMOVE));
  EXPECT_EQ(static_cast<short>(LOWORD(got[0].lParam)), -20);
  EXPECT_EQ(HIWORD(got[0].lParam), 15);
  POINT p;
  GetCursorPos(&p);
  EXPECT_EQ(p.x, 80);
  EXPECT_EQ(p.y, 95);
  EXPECT_EQ(GetCapture(), h);
  ReleaseCapture();
  EXPECT_EQ(GetCapture(), nullptr);

  // The second click of a double-click is a double-click message for a CS_DBLCLKS class.
  e.button.clicks = 2;
  SDL_PushEvent(&e);
  got = Drain();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].message, static_cast<UINT>(WM_LBUTTONDBLCLK));
}

TEST_F(WindowLayer, MouseOverAWindowLetsItChooseTheCursorUnlessCaptured) {
  HWND h = MakeWindow(100, 80, 320, 180);
  Drain();
  // The procedure answers the hit test with a code of its own; WM_SETCURSOR carries it.
  g_react = [](HWND, UINT message, WPARAM, LPARAM, bool* handled) -> LRESULT {
    *handled = message == WM_NCHITTEST;
    return 7;
  };
  auto sent = [](UINT message) {
    std::vector<Seen> out;
    for (const Seen& s : g_seen)
      if (s.message == message) out.push_back(s);
    return out;
  };
  SDL_Event m = MouseMotion(h, 30, 40);
  g_seen.clear();
  SDL_PushEvent(&m);
  std::vector<MSG> got = Drain();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].message, static_cast<UINT>(WM_MOUSEMOVE));
  std::vector<Seen> hit = sent(WM_NCHITTEST), cursor = sent(WM_SETCURSOR);
  ASSERT_EQ(hit.size(), 1u);
  EXPECT_EQ(LOWORD(hit[0].lParam), 130);  // screen coordinates
  EXPECT_EQ(HIWORD(hit[0].lParam), 120);
  ASSERT_EQ(cursor.size(), 1u);
  EXPECT_EQ(cursor[0].hwnd, h);
  EXPECT_EQ(cursor[0].wParam, reinterpret_cast<WPARAM>(h));
  EXPECT_EQ(LOWORD(cursor[0].lParam), 7);
  EXPECT_EQ(HIWORD(cursor[0].lParam), static_cast<WORD>(WM_MOUSEMOVE));

  // A button press names its message.
  SDL_Event b = MouseButton(h, SDL_BUTTON_RIGHT, 30, 40);
  g_seen.clear();
  SDL_PushEvent(&b);
  Drain();
  cursor = sent(WM_SETCURSOR);
  ASSERT_EQ(cursor.size(), 1u);
  EXPECT_EQ(HIWORD(cursor[0].lParam), static_cast<WORD>(WM_RBUTTONDOWN));

  // The default handling sets the class's cursor.
  g_react = nullptr;
  SetCursor(nullptr);
  SDL_PushEvent(&m);
  Drain();
  EXPECT_EQ(SetCursor(nullptr), LoadCursorA(nullptr, IDC_ARROW));

  // While the mouse is captured the cursor stays as it is.
  SetCapture(h);
  g_seen.clear();
  SDL_PushEvent(&m);
  b.type = SDL_MOUSEBUTTONUP;
  SDL_PushEvent(&b);
  Drain();
  EXPECT_EQ(Count(WM_SETCURSOR), 0);
  EXPECT_EQ(Count(WM_NCHITTEST), 0);
  ReleaseCapture();
}

TEST_F(WindowLayer, HiddenCursorRecentredEveryTickReadsRelativeMotion) {
  HWND h = MakeWindow();
  Drain();
  auto move = [&](int dx, int dy) {
    SDL_Event m = MouseMotion(h, 1, 1, dx, dy);  // the system pointer stays at (1, 1): never warped
    SDL_PushEvent(&m);
    Drain();
  };
  POINT p;
  for (int tick = 0; tick < 3; ++tick) {
    GetCursorPos(&p);
    SetCursorPos(640, 360);
    EXPECT_EQ(ShowCursor(FALSE), -1);
    move(7, -3);
    move(2, 1);
    GetCursorPos(&p);
    EXPECT_EQ(p.x, 649) << tick;
    EXPECT_EQ(p.y, 358) << tick;
  }
  // A state, not a counter: one call shows it again after many hides.
  for (int i = 0; i < 50; ++i) ShowCursor(FALSE);
  EXPECT_EQ(ShowCursor(TRUE), 0);
  // Shown again, the cursor follows the pointer's position over the window.
  SDL_Event m = MouseMotion(h, 10, 20, 500);
  SDL_PushEvent(&m);
  Drain();
  GetCursorPos(&p);
  POINT expected{10, 20};
  ClientToScreen(h, &expected);
  EXPECT_EQ(p.x, expected.x);
  EXPECT_EQ(p.y, expected.y);

  RECT clip{0, 0, 200, 100};
  ClipCursor(&clip);
  SetCursorPos(500, -5);
  GetCursorPos(&p);
  EXPECT_EQ(p.x, 199);
  EXPECT_EQ(p.y, 0);
  ClipCursor(nullptr);
}

TEST_F(WindowLayer, AModalLoopTakesThePointerAndGivesItBackWhereItWas) {
  HWND h = MakeWindow();
  Drain();
  const RECT clip{0, 0, 800, 600};
  ClipCursor(&clip);
  POINT p;
  // Taken relative, the motion is not bounded by the clip: mouse look reads all of it however
  // near its recentre point lies to the edge.
  SetCursorPos(640, 360);
  ShowCursor(FALSE);
  SDL_Event m = MouseMotion(h, 1, 1, 300, 0);
  SDL_PushEvent(&m);
  Drain();
  GetCursorPos(&p);
  EXPECT_EQ(p.x, 940);
  SetCursorPos(640, 360);
  {
    kzwin32::ModalScope modal({});
    EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_ENABLE);
    // In the dialog the cursor follows the pointer.
    m = MouseMotion(h, 10, 20, 500, 500);
    SDL_PushEvent(&m);
    Drain();
    GetCursorPos(&p);
    POINT over{10, 20};
    ClientToScreen(h, &over);
    EXPECT_EQ(p.x, over.x);
    EXPECT_EQ(p.y, over.y);
    m = MouseMotion(h, 30, 40, 20, 20);
    SDL_PushEvent(&m);  // still waiting when the dialog ends
  }
  // Back to mouse look at the position set before, with nothing of the dialog's motion.
  EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_DISABLE);
  Drain();
  GetCursorPos(&p);
  EXPECT_EQ(p.x, 640);
  EXPECT_EQ(p.y, 360);
  ShowCursor(TRUE);
  ClipCursor(nullptr);
}

TEST_F(WindowLayer, SigtermClosesEveryWindowAndEndsTheModalLoops) {
  HWND h = MakeWindow();
  HWND other = MakeWindow(500, 80);
  Drain();
  int running = 0, late = 0;
  {
    kzwin32::ModalScope modal([&] { ++running; });
    raise(SIGTERM);
    kzwin32::ModalCancelAll();  // what GTK's loop does when the signal wakes it
    // A program asked to end shows no more dialogs: one begun now ends at once.
    kzwin32::ModalScope after([&] { ++late; });
  }
  EXPECT_EQ(running, 1);
  EXPECT_EQ(late, 1);
  Pump();
  EXPECT_FALSE(IsWindow(h));
  EXPECT_FALSE(IsWindow(other));
  EXPECT_EQ(Count(WM_CLOSE), 2);
  EXPECT_FALSE(kzwin32::QuitSignalPending());
  // Taken once: a dialog opened later runs.
  kzwin32::ModalScope later([&] { ++late; });
  EXPECT_EQ(late, 1);
}

// Values no real screen gives: the layer stays within its coordinate range, never overflows
// (the sanitizer build reports any signed overflow), and a negative size changes nothing.
TEST_F(WindowLayer, ExtremeEventValuesAreKeptInRange) {
  HWND h = MakeWindow(100, 80, 320, 180);
  Drain();
  const int extremes[] = {INT_MAX, INT_MIN, INT_MAX - 1, INT_MIN + 1};
  for (int v : extremes) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.windowID = SdlId(h);
    e.window.event = SDL_WINDOWEVENT_MOVED;
    e.window.data1 = v;
    e.window.data2 = v == INT_MIN ? INT_MAX : -v;
    SDL_PushEvent(&e);
    SDL_Event m = MouseMotion(h, v, v, v, v);
    SDL_PushEvent(&m);
    SDL_Event b = MouseButton(h, SDL_BUTTON_LEFT, v, e.window.data2);
    SDL_PushEvent(&b);
    b.type = SDL_MOUSEBUTTONUP;
    SDL_PushEvent(&b);
    Drain();
    RECT r;
    ASSERT_TRUE(GetWindowRect(h, &r));
    EXPECT_LE(std::abs(static_cast<long long>(r.left)), 1LL << 25) << v;
    POINT p;
    GetCursorPos(&p);
    EXPECT_LE(std::abs(static_cast<long long>(p.x)), 1LL << 25) << v;
  }
  RECT before;
  GetClientRect(h, &before);
  for (int size : {-1, INT_MIN}) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.windowID = SdlId(h);
    e.window.event = SDL_WINDOWEVENT_SIZE_CHANGED;
    e.window.data1 = size;
    e.window.data2 = 100;
    SDL_PushEvent(&e);
    for (const MSG& got : Drain()) EXPECT_NE(got.message, static_cast<UINT>(WM_SIZE)) << size;
    RECT c;
    GetClientRect(h, &c);
    EXPECT_EQ(c.right, before.right) << size;
    EXPECT_EQ(c.bottom, before.bottom) << size;
  }
  SDL_Event e{};
  e.type = SDL_WINDOWEVENT;
  e.window.windowID = SdlId(h);
  e.window.event = SDL_WINDOWEVENT_SIZE_CHANGED;
  e.window.data1 = e.window.data2 = INT_MAX;
  SDL_PushEvent(&e);
  Drain();
  RECT c;
  GetClientRect(h, &c);
  EXPECT_GT(c.right, 0);
  EXPECT_LE(c.right, 1 << 24);

  // Scancodes outside SDL's range give no key message.
  for (int scancode : {-1, static_cast<int>(SDL_NUM_SCANCODES), INT_MAX, INT_MIN}) {
    SDL_Event k{};
    k.type = SDL_KEYDOWN;
    k.key.windowID = SdlId(h);
    std::memcpy(&k.key.keysym.scancode, &scancode, sizeof scancode);
    SDL_PushEvent(&k);
    EXPECT_TRUE(Drain().empty()) << scancode;
  }
}

TEST_F(WindowLayer, WindowEventsBecomeSizeActivateAndClose) {
  HWND h = MakeWindow(100, 80, 320, 180);
  HWND other = MakeWindow(0, 0, 64, 64);
  Drain();
  EXPECT_EQ(GetActiveWindow(), other);

  SDL_Event e{};
  e.type = SDL_WINDOWEVENT;
  e.window.windowID = SdlId(h);
  e.window.event = SDL_WINDOWEVENT_SIZE_CHANGED;
  e.window.data1 = 480;
  e.window.data2 = 270;
  SDL_PushEvent(&e);
  e.window.event = SDL_WINDOWEVENT_FOCUS_GAINED;
  SDL_PushEvent(&e);
  std::vector<MSG> got = Drain();
  ASSERT_EQ(got.size(), 4u);
  EXPECT_EQ(got[3].message, static_cast<UINT>(WM_PAINT));  // the resized window repaints
  EXPECT_EQ(got[0].message, static_cast<UINT>(WM_SIZE));
  EXPECT_EQ(LOWORD(got[0].lParam), 480);
  EXPECT_EQ(HIWORD(got[0].lParam), 270);
  RECT c;
  GetClientRect(h, &c);
  EXPECT_EQ(c.right, 480);
  EXPECT_EQ(c.bottom, 270);
  EXPECT_EQ(got[1].message, static_cast<UINT>(WM_ACTIVATE));
  EXPECT_EQ(got[1].hwnd, other);
  EXPECT_EQ(got[1].wParam, static_cast<WPARAM>(WA_INACTIVE));
  EXPECT_EQ(got[2].hwnd, h);
  EXPECT_EQ(got[2].wParam, static_cast<WPARAM>(WA_ACTIVE));
  EXPECT_EQ(GetActiveWindow(), h);

  // The close button: the default handling closes and destroys the window.
  e.window.event = SDL_WINDOWEVENT_CLOSE;
  SDL_PushEvent(&e);
  g_seen.clear();
  Pump();
  EXPECT_EQ(Count(WM_CLOSE), 1);
  EXPECT_FALSE(IsWindow(h));
  EXPECT_TRUE(IsWindow(other));

  // A quit request from the desktop or a signal closes every remaining top-level window.
  SDL_Event quit{};
  quit.type = SDL_QUIT;
  SDL_PushEvent(&quit);
  g_seen.clear();
  Pump();
  EXPECT_EQ(Count(WM_CLOSE), 1);
  EXPECT_FALSE(IsWindow(other));
}

TEST_F(WindowLayer, ListBoxKeepsItsLines) {
  HWND h = MakeWindow();
  HWND list = CreateWindowA("listbox", "", WS_CHILD | WS_VISIBLE, 0, 0, 100, 100, h, nullptr, nullptr, nullptr);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(GetParent(list), h);
  testing::internal::CaptureStderr();
  EXPECT_EQ(SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>("first")), 0);
  EXPECT_EQ(SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>("second")), 1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "first\nsecond\n");
  EXPECT_EQ(SendMessageA(list, LB_GETCOUNT, 0, 0), 2);
  EXPECT_EQ(SendMessageA(list, LB_SETCURSEL, 1, 0), 1);
  EXPECT_EQ(SendMessageA(list, LB_SETCURSEL, 5, 0), LB_ERR);
  char text[16] = {};
  EXPECT_EQ(SendMessageA(list, LB_GETTEXT, 1, reinterpret_cast<LPARAM>(text)), 6);
  EXPECT_STREQ(text, "second");
  EXPECT_EQ(SendMessageA(list, LB_GETTEXT, 2, reinterpret_cast<LPARAM>(text)), LB_ERR);

  // Children go with their parent.
  DestroyWindow(h);
  EXPECT_FALSE(IsWindow(list));
}

TEST_F(WindowLayer, SystemMetricsComeFromTheDisplay) {
  const int width = GetSystemMetrics(SM_CXSCREEN);  // starts SDL's video on first use
  SDL_DisplayMode mode;
  ASSERT_EQ(SDL_GetDesktopDisplayMode(0, &mode), 0);
  EXPECT_EQ(width, mode.w);
  EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), mode.h);
  SDL_Rect usable;
  ASSERT_EQ(SDL_GetDisplayUsableBounds(0, &usable), 0);
  EXPECT_EQ(GetSystemMetrics(SM_CYFULLSCREEN), usable.h - GetSystemMetrics(SM_CYCAPTION));
}

}  // namespace
