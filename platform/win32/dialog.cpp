// Dialog templates, common controls and icon bitmaps do not exist on this platform.
#include "win32_dialog.h"

INT_PTR DialogBoxParamA(HINSTANCE, LPCSTR, HWND, DLGPROC, LPARAM) { return -1; }

BOOL EndDialog(HWND, INT_PTR) { return FALSE; }

void InitCommonControls() {}

BOOL GetIconInfo(HICON, PICONINFO info) {
  if (info) *info = ICONINFO{};
  return FALSE;
}
