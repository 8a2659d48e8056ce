// The main window's message procedure: input tables, sizing, full screen, menu commands, close.
#include "app/app_msgproc.h"

#include "app/app_frame.h"
#include "app/app_present.h"
#include "app/main_loop.h"
#include "audio/media.h"
#include "core/d3dapp.h"
#include "core/game_hooks.h"
#include "core/kz.h"
#include "core/util.h"
#include "models/model3.h"
#include "render/texture_font.h"

namespace {

enum MenuCommand {
  kMenuDeviceSelect = 40002,
  kMenuFullscreen = 40003,
  kMenuFrameMoving = 40004,
  kMenuSingleStep = 40005,
  kMenuExit = 40006,
};

constexpr HRESULT kResetFailed = static_cast<HRESULT>(0x8200000Cu);

// A mouse coordinate from one word of lParam: above 10000 it is negative (the cursor is captured
// outside the client area).
int Coordinate(WORD word) { return word > 10000 ? static_cast<int>(word) - 65536 : word; }

// A button press captures the mouse and its release lets it go; each keeps where it happened.
void MouseButton(HWND hwnd, LPARAM lParam, bool down, int& held, int& x, int& y) {
  held = down ? 1 : 0;
  if (down)
    SetCapture(hwnd);
  else
    ReleaseCapture();
  x = Coordinate(LOWORD(lParam));
  y = Coordinate(HIWORD(lParam));
}

void KeepSixteenByNine(HWND hwnd) {
  RECT window;
  if (!GetWindowRect(hwnd, &window)) return;
  RECT frame{0, 0, 0, 0};
  AdjustWindowRectEx(&frame, static_cast<DWORD>(GetWindowLongA(hwnd, GWL_STYLE)), GetMenu(hwnd) != nullptr,
                     static_cast<DWORD>(GetWindowLongA(hwnd, GWL_EXSTYLE)));
  const int width = window.right - window.left;
  const int height = App_WindowHeight16x9(width, frame.right - frame.left, frame.bottom - frame.top);
  MoveWindow(hwnd, window.left, window.top, width, height, TRUE);
}

// The device is reset once per change of the client size.
void ResetOnClientSizeChange(HWND hwnd) {
  RECT client;
  if (!GetClientRect(hwnd, &client)) return;
  const RECT& last = D3DApp.ClientRect;
  if (client.right - client.left == last.right - last.left && client.bottom - client.top == last.bottom - last.top)
    return;
  App_DeviceReset();
  KZ.App_WindowSizeUpdate();
  GetWindowRect(hwnd, &D3DApp.WindowRect);
  GetClientRect(hwnd, &D3DApp.ClientRect);
}

LRESULT HandleMenuCommand(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (LOWORD(wParam)) {
    case kMenuDeviceSelect:
      App_Pause(true);
      App_DeviceSelect();
      App_Pause(false);
      return 0;
    case kMenuFullscreen:
      App_Pause(true);
      if (FAILED(App_FullscreenToggle())) App_ErrorShow(kResetFailed, APP_ERROR_MUST_EXIT);
      App_Pause(false);
      return 0;
    case kMenuFrameMoving:
      D3DApp.FrameMoving = !D3DApp.FrameMoving;
      Util_Timer(D3DApp.FrameMoving ? TIMER_START : TIMER_STOP);
      break;
    case kMenuSingleStep:
      Util_Timer(D3DApp.FrameMoving ? TIMER_STOP : TIMER_ADVANCE);
      D3DApp.FrameMoving = false;
      D3DApp.SingleStep = true;
      break;
    case kMenuExit: SendMessageA(hwnd, WM_CLOSE, 0, 0); return 0;
  }
  return DefWindowProcA(hwnd, message, wParam, lParam);
}

}  // namespace

int App_WindowHeightByOs(int windowWidth, int osCode) {
  int height = static_cast<int>((windowWidth + 6) * 0.5625 + 25);
  if (osCode < 5) return height - 8;
  if (osCode == 5 || osCode == 7) return height + 1;
  if (osCode == 8) return height + 2;
  return height;
}

int App_WindowHeight16x9(int windowWidth, int frameWidth, int frameHeight) {
  const int clientWidth = windowWidth - frameWidth;
  const int clientHeight = clientWidth > 0 ? clientWidth * 9 / 16 : 0;
  return clientHeight + frameHeight;
}

void App_EmptyHook() {}

LRESULT CALLBACK App_WndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  Game_MsgProc(hwnd, message, wParam, lParam);
  return App_MsgProc(hwnd, message, wParam, lParam);
}

LRESULT App_MsgProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  KZ_Lib::MOUSE_STATE& mouse = KZ.MouseState;
  switch (message) {
    case WM_SIZE:
      // Only a window that the user sizes keeps 16:9 and resets the device; full screen and the
      // mode switches (which ignore size changes) size the back buffer themselves.
      if (D3DApp.Windowed && !D3DApp.IgnoreSizeChange) {
        KeepSixteenByNine(hwnd);
        if (wParam != SIZE_MINIMIZED) ResetOnClientSizeChange(hwnd);
      }
      break;
    case WM_ACTIVATE: KZ.Time_Reset(); break;
    case WM_PAINT:
      if (App_DeviceExists() && !D3DApp.Active && D3DApp.Windowed && D3DApp.DeviceObjectsCreated &&
          D3DApp.DeviceObjectsRestored)
        App_Paint();
      break;
    case WM_CLOSE: {
      // A close taken inside a tick (the stage set-up's model waits pump messages) waits for
      // the tick to end, so that the set-up does not go on without its device.
      if (MainLoop_CloseDefer()) return 0;
      // The loader makes textures and buffers with the device: it finishes the model it is on,
      // and what is queued is dropped (the program ends), so nothing is made without a device.
      LibDataLoader_Drain(&SysState.LibDataLoader);
      App_DeviceRelease();
      App_Direct3DRelease();
      App_FontDelete();
      if (HMENU menu = GetMenu(hwnd)) DestroyMenu(menu);
      DestroyWindow(hwnd);
      PostQuitMessage(0);
      D3DApp.MainWindow = nullptr;
      return 0;
    }
    case WM_SETCURSOR:
      if (D3DApp.Active && !D3DApp.Windowed) {
        SetCursor(nullptr);
        if (D3DApp.ShowCursorFullscreen) App_DeviceCursorShow();
        return TRUE;
      }
      break;
    case WM_GETMINMAXINFO:
      if (lParam) reinterpret_cast<MINMAXINFO*>(lParam)->ptMinTrackSize = POINT{100, 100};
      break;
    case WM_NCHITTEST:
      if (!D3DApp.Windowed) return HTCLIENT;
      break;
    case WM_KEYDOWN:
      // Codes past the tables (a posted message can carry any value) are ignored.
      if (wParam < 256) {
        KZ.KeyState[wParam] = 1;
        if (KZ.KeyEdge[wParam] == 0) KZ.KeyEdge[wParam] = 1;
      }
      break;
    case WM_KEYUP:
      if (wParam < 256) {
        KZ.KeyState[wParam] = 0;
        KZ.KeyEdge[wParam] = 3;
      }
      break;
    case WM_COMMAND: return HandleMenuCommand(hwnd, message, wParam, lParam);
    case WM_SYSCOMMAND:
      if (!D3DApp.Windowed) {
        switch (wParam & 0xFFF0) {
          case SC_SIZE:
          case SC_MOVE:
          case SC_MAXIMIZE:
          case SC_KEYMENU:
          case SC_MONITORPOWER: return 1;
        }
      }
      break;
    case WM_MOUSEMOVE:
      mouse.x = Coordinate(LOWORD(lParam));
      mouse.y = Coordinate(HIWORD(lParam));
      if (D3DApp.Active && App_DeviceExists()) {
        POINT p;
        GetCursorPos(&p);
        if (!D3DApp.Windowed) ScreenToClient(hwnd, &p);
        App_DeviceCursorMove(p.x, p.y);
      }
      break;
    case WM_LBUTTONDOWN: MouseButton(hwnd, lParam, true, mouse.left, mouse.leftDownX, mouse.leftDownY); break;
    case WM_MBUTTONDOWN: MouseButton(hwnd, lParam, true, mouse.middle, mouse.middleDownX, mouse.middleDownY); break;
    case WM_RBUTTONDOWN: MouseButton(hwnd, lParam, true, mouse.right, mouse.rightDownX, mouse.rightDownY); break;
    case WM_LBUTTONUP: MouseButton(hwnd, lParam, false, mouse.left, mouse.leftUpX, mouse.leftUpY); break;
    case WM_MBUTTONUP: MouseButton(hwnd, lParam, false, mouse.middle, mouse.middleUpX, mouse.middleUpY); break;
    case WM_RBUTTONUP: MouseButton(hwnd, lParam, false, mouse.right, mouse.rightUpX, mouse.rightUpY); break;
    case WM_ENTERMENULOOP: App_Pause(true); break;
    case WM_EXITMENULOOP: App_Pause(false); break;
    case WM_POWERBROADCAST:
      if (wParam == PBT_APMQUERYSUSPEND || wParam == PBT_APMRESUMESUSPEND) return TRUE;
      break;
  }

  if (message == MCIWNDM_NOTIFYMODE && lParam == MCI_MODE_STOP) {
    if (D3DApp.MediaLoop)
      SendMessageA(D3DApp.MediaWindow, MCI_PLAY, 0, 0);
    else
      Media.Stop();
  }
  return DefWindowProcA(hwnd, message, wParam, lParam);
}
