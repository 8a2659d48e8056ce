// Menus of top-level windows: only the handle is kept (there is no menu bar to draw, menu commands
// arrive only when posted), and the frame grows by the menu bar's height while a window has one.
#include "win32/ui_internal.h"

using namespace kzwin32;

HMENU GetMenu(HWND hwnd) {
  Window* w = Find(hwnd);
  return w && IsTopLevel(*w) ? w->menu : nullptr;
}

BOOL SetMenu(HWND hwnd, HMENU menu) {
  Window* w = Find(hwnd);
  if (!w || !IsTopLevel(*w)) return FALSE;
  RECT oldClient = ClientArea(*w);
  w->menu = menu;
  ApplyGeometry(*w, oldClient, true);
  return TRUE;
}

BOOL DestroyMenu(HMENU menu) { return menu ? TRUE : FALSE; }
