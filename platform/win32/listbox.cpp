// The built-in LISTBOX control: its lines and selection, drawn in a GTK window of its own.
#include <cstdio>
#include <cstring>

#include "win32/ui_internal.h"

namespace kzwin32 {
namespace {

// The list box's window on the desktop covers the client area of the window that holds it.
void ListViewPlace(Window& w) {
  Window* holder = Find(w.parent);
  if (!w.listView || !holder) return;
  const POINT origin = ClientOriginOnScreen(*holder);
  GtkListViewPlace(w.listView, RECT{origin.x + w.rect.left, origin.y + w.rect.top, origin.x + w.rect.right,
                                    origin.y + w.rect.bottom});
}

}  // namespace

// A list box is drawn by GTK in a window of its own, which takes the place of the top-level window
// holding it; without a display its lines go to the terminal.
LRESULT CALLBACK ListBoxProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  Window* w = Find(hwnd);
  if (!w) return LB_ERR;
  switch (message) {
    case WM_CREATE: {
      Window* holder = Find(w->parent);
      if (!holder || !holder->sdl || !IsTopLevel(*holder)) break;
      w->listView = GtkListViewCreate(hwnd, holder->handle, holder->title.c_str());
      if (w->listView) SDL_HideWindow(holder->sdl);
      break;
    }
    case WM_SIZE:
    case WM_MOVE: ListViewPlace(*w); break;
    case WM_DESTROY:
      GtkListViewDestroy(w->listView);
      w->listView = nullptr;
      break;
    case LB_ADDSTRING: {
      const char* text = reinterpret_cast<const char*>(lParam);
      w->items.emplace_back(text ? text : "");
      if (w->listView)
        GtkListViewAdd(w->listView, w->items.back());
      else
        std::fprintf(stderr, "%s\n", w->items.back().c_str());
      return static_cast<LRESULT>(w->items.size() - 1);
    }
    case LB_RESETCONTENT:
      w->items.clear();
      w->selection = -1;
      GtkListViewClear(w->listView);
      return 0;
    case LB_SETCURSEL: {
      int index = static_cast<int>(wParam);
      if (index < 0 || index >= static_cast<int>(w->items.size())) {
        w->selection = -1;
        GtkListViewSelect(w->listView, -1);
        return LB_ERR;
      }
      w->selection = index;
      GtkListViewSelect(w->listView, index);
      return index;
    }
    case LB_GETCURSEL: return w->selection;
    case LB_GETCOUNT: return static_cast<LRESULT>(w->items.size());
    case LB_GETTEXTLEN:
    case LB_GETTEXT: {
      size_t index = wParam;
      if (index >= w->items.size()) return LB_ERR;
      const std::string& item = w->items[index];
      if (message == LB_GETTEXT && lParam) std::memcpy(reinterpret_cast<char*>(lParam), item.c_str(), item.size() + 1);
      return static_cast<LRESULT>(item.size());
    }
  }
  return DefWindowProcA(hwnd, message, wParam, lParam);
}

}  // namespace kzwin32
