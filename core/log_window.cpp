// The log window: a top-level window "Log" with a list box that receives every log line. The list
// box of this platform writes its lines to the terminal (standard error).
#include "core/kz.h"
#include "core/log.h"

namespace {

HWND g_logWindow = nullptr;
HWND g_listBox = nullptr;
int g_nextLine = 0;

constexpr int kListWidth = 292;

// Attached while the list box exists; the log calls it one line at a time.
void ToListBox(const char* line, void*) {
  SendMessageA(g_listBox, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(line));
  SendMessageA(g_listBox, LB_SETCURSEL, static_cast<WPARAM>(g_nextLine), 0);
  ++g_nextLine;
}

}  // namespace

namespace KZ_Lib {

void LIBRARY::LogWin_Create() {
  if (g_logWindow) return;
  WNDCLASSA wc{};
  wc.style = CS_DBLCLKS;
  wc.lpfnWndProc = LogWin_WndProc;
  wc.hInstance = Instance;
  wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
  wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
  wc.lpszClassName = "LogWin";
  RegisterClassA(&wc);  // already registered when the window is opened again

  const int height = GetSystemMetrics(SM_CYFULLSCREEN);
  RECT r{0, 0, kListWidth, height};
  AdjustWindowRect(&r, WS_VISIBLE | WS_OVERLAPPEDWINDOW, TRUE);
  HWND window = CreateWindowA("LogWin", "Log", WS_VISIBLE | WS_OVERLAPPEDWINDOW, 0, 0, r.right - r.left, r.bottom,
                              nullptr, nullptr, Instance, nullptr);
  if (!window) return;
  HWND list = CreateWindowA("LISTBOX", "", WS_CHILD | WS_VISIBLE | WS_VSCROLL | WS_HSCROLL, 0, 0, kListWidth,
                            height + 32, window, nullptr, Instance, nullptr);
  if (!list) {
    DestroyWindow(window);
    return;
  }
  g_logWindow = window;
  g_listBox = list;
  g_nextLine = 0;
  Log_SinkAttach(ToListBox, nullptr);
}

LRESULT CALLBACK LIBRARY::LogWin_WndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_SIZE: {
      RECT r;
      if (g_listBox && GetWindowRect(hwnd, &r))
        MoveWindow(g_listBox, 0, 0, r.right - r.left - 8, r.bottom - r.top - 32, TRUE);
      break;
    }
    case WM_KEYUP:
      if (wParam == VK_ESCAPE) SendMessageA(hwnd, WM_CLOSE, 0, 0);
      break;
    case WM_DESTROY:
      // Logging stops with the window, and the window can be opened again.
      if (hwnd == g_logWindow) {
        Log_SinkDetach(ToListBox, nullptr);
        g_logWindow = nullptr;
        g_listBox = nullptr;
        g_nextLine = 0;
      }
      break;
  }
  return DefWindowProcA(hwnd, message, wParam, lParam);
}

void LIBRARY::LogWin_Move(int x, int y, int width, int height) {
  if (g_logWindow) MoveWindow(g_logWindow, x, y, width, height, TRUE);
}

}  // namespace KZ_Lib
