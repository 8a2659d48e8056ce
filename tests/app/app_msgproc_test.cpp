// The engine's message procedure: mouse and key tables, 16:9 sizing, full-screen answers, menu
// commands, media looping.
#include <SDL.h>
#include <win32/win32_sdl.h>

#include <algorithm>

#include "core/util.h"
#include "support/engine_fixture.h"

namespace {

using AppMsgProcTest = EngineTest;
using MOUSE = KZ_Lib::MOUSE_STATE;

// Each button is tested through pointers to its MouseState members: a press records the point and
// captures the mouse, a move outside gives negative coordinates, and a release frees the capture
// and records the up point.
TEST_F(AppMsgProcTest, ButtonsRecordPressReleaseAndDragOutsideTheClientArea) {
  struct Case {
    UINT down, up;
    int MOUSE::*held;
    int MOUSE::*downX;
    int MOUSE::*downY;
    int MOUSE::*upX;
    int MOUSE::*upY;
  } cases[] = {
      {WM_LBUTTONDOWN, WM_LBUTTONUP, &MOUSE::left, &MOUSE::leftDownX, &MOUSE::leftDownY, &MOUSE::leftUpX,
       &MOUSE::leftUpY},
      {WM_MBUTTONDOWN, WM_MBUTTONUP, &MOUSE::middle, &MOUSE::middleDownX, &MOUSE::middleDownY, &MOUSE::middleUpX,
       &MOUSE::middleUpY},
      {WM_RBUTTONDOWN, WM_RBUTTONUP, &MOUSE::right, &MOUSE::rightDownX, &MOUSE::rightDownY, &MOUSE::rightUpX,
       &MOUSE::rightUpY},
  };
  for (const Case& c : cases) {
    KZ.MouseState = {};
    SendMessageA(main, c.down, 0, MAKELPARAM(30, 40));
    EXPECT_EQ(KZ.MouseState.*c.held, 1);
    EXPECT_EQ(GetCapture(), main);
    SendMessageA(main, WM_MOUSEMOVE, 0, MAKELPARAM(-20, -5));
    EXPECT_EQ(KZ.MouseState.x, -20);
    EXPECT_EQ(KZ.MouseState.y, -5);
    SendMessageA(main, c.up, 0, MAKELPARAM(-20, -5));
    EXPECT_EQ(KZ.MouseState.*c.held, 0);
    EXPECT_EQ(GetCapture(), nullptr);
    EXPECT_EQ(KZ.MouseState.*c.downX, 30);
    EXPECT_EQ(KZ.MouseState.*c.downY, 40);
    EXPECT_EQ(KZ.MouseState.*c.upX, -20);
    EXPECT_EQ(KZ.MouseState.*c.upY, -5);
  }
}

// The SDL path must fill MouseState the same way: a left press, then a move to x = -20 with the
// left button held.
TEST_F(AppMsgProcTest, DragThroughSdlEventsReportsMinusTwenty) {
  const Uint32 id = SDL_GetWindowID(Win32_SdlWindowGet(main));
  SDL_Event e{};
  e.type = SDL_MOUSEBUTTONDOWN;
  e.button.windowID = id;
  e.button.button = SDL_BUTTON_LEFT;
  e.button.clicks = 1;
  e.button.x = 10;
  e.button.y = 100;
  SDL_PushEvent(&e);
  DispatchAll();
  SDL_Event m{};
  m.type = SDL_MOUSEMOTION;
  m.motion.windowID = id;
  m.motion.state = SDL_BUTTON_LMASK;
  m.motion.x = -20;  // the captured pointer, 20 pixels left of the client area
  m.motion.y = 100;
  SDL_PushEvent(&m);
  DispatchAll();
  EXPECT_EQ(KZ.MouseState.left, 1);
  EXPECT_EQ(KZ.MouseState.x, -20);
  EXPECT_EQ(KZ.MouseState.y, 100);
}

// After a motion event, full screen while active hides the cursor (null) and the other cases set
// the arrow; SetCursor(nullptr) returns the previous cursor, which is 0x1234 if nothing was set.
TEST_F(AppMsgProcTest, FullScreenHidesTheSystemCursorOverTheWindow) {
  const Uint32 id = SDL_GetWindowID(Win32_SdlWindowGet(main));
  SDL_Event m{};
  m.type = SDL_MOUSEMOTION;
  m.motion.windowID = id;
  m.motion.x = 50;
  m.motion.y = 60;
  const HCURSOR arrow = LoadCursorA(nullptr, IDC_ARROW);
  struct Case {
    bool windowed;
    int active;
    HCURSOR cursor;
  } cases[] = {{false, 1, nullptr}, {true, 1, arrow}, {false, 0, arrow}};
  for (const Case& c : cases) {
    D3DApp.Windowed = c.windowed;
    D3DApp.Active = c.active;
    SetCursor(reinterpret_cast<HCURSOR>(0x1234));
    SDL_PushEvent(&m);
    DispatchAll();
    EXPECT_EQ(SetCursor(nullptr), c.cursor) << c.windowed << c.active;
  }
  // Restores the fixture's windowed, active state.
  D3DApp.Windowed = true;
  D3DApp.Active = 1;
}

// Codes past the tables must leave every byte of KZ as it was, while 255, the last index, still
// sets its state and edge.
TEST_F(AppMsgProcTest, KeyCodesPastTheTablesChangeNothing) {
  std::vector<unsigned char> before(sizeof KZ);
  std::memcpy(before.data(), &KZ, sizeof KZ);
  for (WPARAM code : {WPARAM{256}, WPARAM{300}, WPARAM{65535}, ~WPARAM{0}}) {
    SendMessageA(main, WM_KEYDOWN, code, 1);
    SendMessageA(main, WM_KEYUP, code, static_cast<LPARAM>(0xC0000001u));
  }
  EXPECT_EQ(std::memcmp(before.data(), &KZ, sizeof KZ), 0);
  SendMessageA(main, WM_KEYDOWN, 255, 1);
  EXPECT_EQ(KZ.KeyState[255], 1);
  EXPECT_EQ(KZ.KeyEdge[255], 1);
}

TEST(WindowHeight, FormulaByOsCodeAndTheSixteenByNineClientArea) {
  struct Case {
    int width, osCode, height;
  } cases[] = {{1286, 6, 751}, {1286, 5, 752}, {1286, 7, 752}, {1286, 8, 753}, {1286, 4, 743}, {1286, 0, 743}};
  // Codes 5 and 7 give one more than code 6, code 8 gives two more, and codes 4 and 0 give eight
  // less.
  for (const Case& c : cases) EXPECT_EQ(App_WindowHeightByOs(c.width, c.osCode), c.height) << c.osCode;
  // The frame of a sizeable captioned window here: 16 wide, 39 high.
  EXPECT_EQ(App_WindowHeight16x9(1296, 16, 39), 759);
  EXPECT_EQ(App_WindowHeight16x9(656, 16, 39), 399);
  EXPECT_EQ(App_WindowHeight16x9(10, 16, 39), 39);
}

TEST_F(AppMsgProcTest, ResizingKeepsTheClientAreaAtSixteenByNine) {
  // Asking for 656 by 600 must end with a 640 by 360 client, matching the formula above.
  ASSERT_TRUE(MoveWindow(main, 50, 60, 656, 600, TRUE));
  RECT w, c;
  GetWindowRect(main, &w);
  GetClientRect(main, &c);
  EXPECT_EQ(w.left, 50);
  EXPECT_EQ(w.right - w.left, 656);
  EXPECT_EQ(c.right, 640);
  EXPECT_EQ(c.bottom, 360);
  // The new client size is taken once: the frame's rectangles follow it.
  EXPECT_EQ(D3DApp.ClientRect.right, 640);
  EXPECT_EQ(D3DApp.ClientRect.bottom, 360);
  EXPECT_EQ(D3DApp.WindowRect.bottom - D3DApp.WindowRect.top, 399);

  // Without a change of the client size nothing is reset.
  D3DApp.WindowRect = RECT{1, 2, 3, 4};
  MoveWindow(main, 70, 80, 656, 399, TRUE);
  SendMessageA(main, WM_SIZE, SIZE_RESTORED, MAKELPARAM(640, 360));
  EXPECT_EQ(D3DApp.WindowRect.left, 1);
}

TEST_F(AppMsgProcTest, TheWindowIsNeverSizedBelowOneHundredByOneHundred) {
  // 40 by 30 is raised to 100 by 100; SDL's minimum is that limit less the frame, because SDL
  // measures the client area.
  ASSERT_TRUE(MoveWindow(main, 0, 0, 40, 30, TRUE));
  RECT w, c;
  GetWindowRect(main, &w);
  GetClientRect(main, &c);
  EXPECT_EQ(w.right - w.left, 100);
  EXPECT_EQ(w.bottom - w.top, 100);
  EXPECT_GT(c.bottom, 0);  // a client area is left for the back buffer
  int sw = 0, sh = 0;
  SDL_GetWindowMinimumSize(Win32_SdlWindowGet(main), &sw, &sh);
  EXPECT_EQ(sw, 100 - (w.right - w.left - c.right));
  EXPECT_EQ(sh, 100 - (w.bottom - w.top - c.bottom));
}

TEST_F(AppMsgProcTest, FullScreenAndModeSwitchesDoNotReshape) {
  struct Case {
    bool windowed, ignore;
  } cases[] = {{false, false}, {true, true}, {false, true}};
  // In full screen, or while IgnoreSizeChange is set, the window keeps the asked-for 700 height
  // and ClientRect is not updated; each case then restores 1296 by 759.
  for (const Case& c : cases) {
    D3DApp.Windowed = c.windowed;
    D3DApp.IgnoreSizeChange = c.ignore;
    const RECT clientBefore = D3DApp.ClientRect;
    ASSERT_TRUE(MoveWindow(main, 0, 0, 800, 700, TRUE));
    RECT w;
    GetWindowRect(main, &w);
    EXPECT_EQ(w.bottom - w.top, 700) << c.windowed << c.ignore;
    EXPECT_EQ(D3DApp.ClientRect.right, clientBefore.right);
    EXPECT_EQ(D3DApp.ClientRect.bottom, clientBefore.bottom);
    MoveWindow(main, 0, 0, 1296, 759, TRUE);
  }
  D3DApp.Windowed = true;
  D3DApp.IgnoreSizeChange = false;
  // Minimised: no reset.
  D3DApp.WindowRect = RECT{1, 2, 3, 4};
  D3DApp.ClientRect = RECT{0, 0, 1, 1};
  SendMessageA(main, WM_SIZE, SIZE_MINIMIZED, 0);
  EXPECT_EQ(D3DApp.WindowRect.left, 1);
}

// Full screen answers hit tests with HTCLIENT and blocks move, size, maximise, key menu and
// monitor power with 1; windowed leaves the cursor and key menu to the default.
TEST_F(AppMsgProcTest, AnswersThatDependOnFullScreen) {
  struct Case {
    bool windowed;
    UINT message;
    WPARAM wParam;
    LRESULT result;
  } cases[] = {
      {false, WM_NCHITTEST, 0, HTCLIENT},
      {false, WM_SYSCOMMAND, SC_MOVE, 1},
      {false, WM_SYSCOMMAND, SC_SIZE, 1},
      {false, WM_SYSCOMMAND, SC_MAXIMIZE, 1},
      {false, WM_SYSCOMMAND, SC_KEYMENU, 1},
      {false, WM_SYSCOMMAND, SC_MONITORPOWER, 1},
      {false, WM_SETCURSOR, 0, TRUE},
      {true, WM_SETCURSOR, 0, FALSE},
      {true, WM_SYSCOMMAND, SC_KEYMENU, 0},
      {true, WM_POWERBROADCAST, PBT_APMQUERYSUSPEND, TRUE},
      {true, WM_POWERBROADCAST, PBT_APMRESUMESUSPEND, TRUE},
      {true, WM_POWERBROADCAST, 4, 0},
  };
  for (const Case& c : cases) {
    D3DApp.Windowed = c.windowed;
    EXPECT_EQ(SendMessageA(main, c.message, c.wParam, 0), c.result)
        << std::hex << c.message << " " << c.wParam << " windowed " << c.windowed;
  }
  D3DApp.Windowed = true;
  // None of the system commands closed the window.
  EXPECT_TRUE(IsWindow(main));

  MINMAXINFO info{};
  SendMessageA(main, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
  EXPECT_EQ(info.ptMinTrackSize.x, 100);
  EXPECT_EQ(info.ptMinTrackSize.y, 100);
  SendMessageA(main, WM_GETMINMAXINFO, 0, 0);  // posted without a record: ignored

  SysState.ResetTiming = false;
  SendMessageA(main, WM_ACTIVATE, WA_ACTIVE, 0);
  EXPECT_TRUE(SysState.ResetTiming);

  // The menu loop pauses the application and leaving it resumes.
  SendMessageA(main, WM_ENTERMENULOOP, 0, 0);
  EXPECT_EQ(App_IsActive(), 0);
  SendMessageA(main, WM_EXITMENULOOP, 0, 0);
  EXPECT_EQ(App_IsActive(), 1);
}

TEST_F(AppMsgProcTest, MenuCommands) {
  D3DApp.FrameMoving = true;
  Util_Timer(TIMER_RESET);
  SendMessageA(main, WM_COMMAND, 40004, 0);  // frames stop: the application timer stands still
  EXPECT_FALSE(D3DApp.FrameMoving);
  const float stopped = Util_Timer(TIMER_GETAPPTIME);
  Advance(1.0);
  // The stopped application time must not move when the fixture advances one second.
  EXPECT_EQ(Util_Timer(TIMER_GETAPPTIME), stopped);
  SendMessageA(main, WM_COMMAND, 40005, 0);  // single step: a tenth of a second on
  EXPECT_TRUE(D3DApp.SingleStep);
  EXPECT_NEAR(Util_Timer(TIMER_GETAPPTIME), stopped + 0.1, 1e-4);
  SendMessageA(main, WM_COMMAND, 40004, 0);
  EXPECT_TRUE(D3DApp.FrameMoving);

  EXPECT_EQ(SendMessageA(main, WM_COMMAND, 40003, 0), 0);
  EXPECT_EQ(App_IsActive(), 1);  // paused around the switch only

  // Earlier messages are dispatched first, so WM_QUIT is the first message left in the queue.
  DispatchAll();
  EXPECT_EQ(SendMessageA(main, WM_COMMAND, 40006, 0), 0);
  EXPECT_FALSE(IsWindow(main));
  MSG m;
  ASSERT_TRUE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(m.message, static_cast<UINT>(WM_QUIT));
}

// Every message the child media window receives, in order.
std::vector<UINT> g_mediaMessages;

LRESULT CALLBACK MediaProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  g_mediaMessages.push_back(message);
  return DefWindowProcA(hwnd, message, wParam, lParam);
}

// A child window records what it is sent: while looping, a stop notice makes it play again; when
// not looping, it gets a stop and a close, and MediaWindow is cleared.
TEST_F(AppMsgProcTest, StoppedMediaPlaysAgainWhenLooping) {
  WNDCLASSA wc{};
  wc.lpfnWndProc = MediaProc;
  wc.lpszClassName = "MediaStandIn";
  ASSERT_NE(RegisterClassA(&wc), 0);
  D3DApp.MediaWindow = CreateWindowA("MediaStandIn", "", WS_CHILD, 0, 0, 10, 10, main, nullptr, nullptr, nullptr);
  ASSERT_NE(D3DApp.MediaWindow, nullptr);
  g_mediaMessages.clear();
  D3DApp.MediaLoop = true;
  SendMessageA(main, MCIWNDM_NOTIFYMODE, 0, 524);  // another mode: nothing
  SendMessageA(main, MCIWNDM_NOTIFYMODE, 0, MCI_MODE_STOP);
  EXPECT_EQ(g_mediaMessages, (std::vector<UINT>{MCI_PLAY}));
  D3DApp.MediaLoop = false;
  SendMessageA(main, MCIWNDM_NOTIFYMODE, 0, MCI_MODE_STOP);
  // Not looping, Media.Stop closes the window: no play, a stop and a close.
  ASSERT_GE(g_mediaMessages.size(), 3u);
  EXPECT_EQ(std::vector<UINT>(g_mediaMessages.begin() + 1, g_mediaMessages.begin() + 3),
            (std::vector<UINT>{MCI_STOP, WM_CLOSE}));
  // Only the stop notice that came while looping caused a play.
  EXPECT_EQ(std::count(g_mediaMessages.begin(), g_mediaMessages.end(), MCI_PLAY), 1);
  EXPECT_EQ(D3DApp.MediaWindow, nullptr);
}

}  // namespace
