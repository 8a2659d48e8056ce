// A list box on the desktop: a GTK window with a one-column list standing in for the window that
// holds the list box. Closing it asks the holder to close (WM_CLOSE), Escape reaches the holder as
// WM_KEYUP, and the message pump runs GTK's events while such a window is open. Lines added on
// another thread (the log is written from the loader thread too) wait for the pump.
#include <gtk/gtk.h>
#include <win32_ui_test.h>

#include <atomic>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "win32/dialog_manager.h"
#include "win32/gtk_session.h"
#include "win32/ui_internal.h"

namespace kzwin32 {

// The GTK side of one list box. The GTK fields are touched only on GTK's thread. The lock guards
// only waiting, clearWaiting and selectWaiting, which other threads fill and TakeWaiting empties.
struct GtkListView {
  HWND listBox = nullptr;
  // The window that receives WM_CLOSE and WM_KEYUP from this view.
  HWND holder = nullptr;
  GtkWidget* window = nullptr;
  GtkWidget* tree = nullptr;
  GtkListStore* store = nullptr;
  // Counts the store's lines, so Select and Win32_ListBoxShown can check an index and find the
  // last line without asking the model.
  int rows = 0;
  std::mutex lock;
  std::vector<std::string> waiting;  // lines from other threads
  // A clear queued ahead of the waiting lines; TakeWaiting applies it before appending them.
  bool clearWaiting = false;
  // The value -1 is a real request (clear the selection), so -2 marks that no request is waiting.
  int selectWaiting = -2;  // -2: nothing waits
};

namespace {

// Every live view, walked by GtkPump; entries are added on creation and removed on destroy.
std::set<GtkListView*>& Views() {
  static std::set<GtkListView*> views;
  return views;
}
// Checked first, so GtkPump returns at once while no view exists.
std::atomic<int> g_viewCount{0};

// Returning TRUE stops GTK from destroying the window. The holder is asked to close instead, and
// the window goes in GtkListViewDestroy.
gboolean OnDelete(GtkWidget*, GdkEvent*, gpointer data) {
  PostMessageA(static_cast<GtkListView*>(data)->holder, WM_CLOSE, 0, 0);
  return TRUE;  // the window goes with the list box
}

// Only Escape is taken; other keys return FALSE and go on to GTK's own handling.
gboolean OnKeyRelease(GtkWidget*, GdkEventKey* event, gpointer data) {
  if (event->keyval != GDK_KEY_Escape) return FALSE;
  PostMessageA(static_cast<GtkListView*>(data)->holder, WM_KEYUP, VK_ESCAPE, 0);
  return TRUE;
}

// Adds one row with the text made valid UTF-8, and keeps rows in step with the store.
void Append(GtkListView* v, const std::string& line) {
  GtkTreeIter row;
  gtk_list_store_append(v->store, &row);
  gtk_list_store_set(v->store, &row, 0, ValidUtf8(line).c_str(), -1);
  ++v->rows;
}

// Any index outside 0..rows-1, including -1, clears the selection. A valid index is selected and
// scrolled into view.
void Select(GtkListView* v, int index) {
  GtkTreeSelection* selection = gtk_tree_view_get_selection(GTK_TREE_VIEW(v->tree));
  if (index < 0 || index >= v->rows) {
    gtk_tree_selection_unselect_all(selection);
    return;
  }
  GtkTreePath* path = gtk_tree_path_new_from_indices(index, -1);
  gtk_tree_selection_select_path(selection, path);
  gtk_tree_view_scroll_to_cell(GTK_TREE_VIEW(v->tree), path, nullptr, FALSE, 0, 0);
  gtk_tree_path_free(path);
}

// Swaps the queued work out under the lock, then applies it outside the lock, so other threads
// never wait on GTK calls. The order is clear, then lines, then selection. For example, a queued
// clear, the lines "a" and "b", and a select of 1 leave two rows with "b" selected.
void TakeWaiting(GtkListView* v) {
  std::vector<std::string> lines;
  bool clear;
  int select;
  {
    std::lock_guard<std::mutex> hold(v->lock);
    lines.swap(v->waiting);
    clear = v->clearWaiting;
    select = v->selectWaiting;
    v->clearWaiting = false;
    v->selectWaiting = -2;
  }
  if (clear) {
    gtk_list_store_clear(v->store);
    v->rows = 0;
  }
  for (const std::string& line : lines) Append(v, line);
  if (select != -2) Select(v, select);
}

}  // namespace

// Applies every view's queued work and flushes GTK, on GTK's thread only.
void GtkPump() {
  if (g_viewCount.load(std::memory_order_relaxed) == 0 || !GtkReady()) return;
  for (GtkListView* v : Views()) TakeWaiting(v);
  GtkFlush();
}

// Returns null without GTK. The window stays hidden until GtkListViewPlace shows it.
GtkListView* GtkListViewCreate(HWND listBox, HWND holder, const char* title) {
  if (!GtkReady()) return nullptr;
  auto* v = new GtkListView;
  v->listBox = listBox;
  v->holder = holder;
  v->window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(v->window), ValidUtf8(title ? title : "").c_str());
  v->store = gtk_list_store_new(1, G_TYPE_STRING);
  v->tree = gtk_tree_view_new_with_model(GTK_TREE_MODEL(v->store));
  g_object_unref(v->store);  // the view holds it
  gtk_tree_view_set_headers_visible(GTK_TREE_VIEW(v->tree), FALSE);
  gtk_tree_view_append_column(GTK_TREE_VIEW(v->tree), gtk_tree_view_column_new_with_attributes(
                                                          "", gtk_cell_renderer_text_new(), "text", 0, nullptr));
  GtkWidget* scroll = gtk_scrolled_window_new(nullptr, nullptr);
  gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scroll), GTK_POLICY_AUTOMATIC, GTK_POLICY_AUTOMATIC);
  gtk_container_add(GTK_CONTAINER(scroll), v->tree);
  gtk_container_add(GTK_CONTAINER(v->window), scroll);
  g_signal_connect(v->window, "delete-event", G_CALLBACK(OnDelete), v);
  g_signal_connect(v->window, "key-release-event", G_CALLBACK(OnKeyRelease), v);
  Views().insert(v);
  g_viewCount.fetch_add(1);
  return v;
}

// Width and height are at least 1: a rectangle with left == right gives a width of 1.
void GtkListViewPlace(GtkListView* v, const RECT& screen) {
  if (!v || !GtkReady()) return;
  gtk_window_move(GTK_WINDOW(v->window), screen.left, screen.top);
  gtk_window_resize(GTK_WINDOW(v->window), std::max<LONG>(1, screen.right - screen.left),
                    std::max<LONG>(1, screen.bottom - screen.top));
  gtk_widget_show_all(v->window);
}

// Off GTK's thread the line is queued. On it, queued lines go first so the order of additions
// holds.
void GtkListViewAdd(GtkListView* v, const std::string& line) {
  if (!v) return;
  if (!GtkReady()) {
    std::lock_guard<std::mutex> hold(v->lock);
    v->waiting.push_back(line);
    return;
  }
  TakeWaiting(v);
  Append(v, line);
}

// Queued lines are dropped because the clear would erase them anyway.
void GtkListViewClear(GtkListView* v) {
  if (!v) return;
  if (!GtkReady()) {
    std::lock_guard<std::mutex> hold(v->lock);
    v->waiting.clear();
    v->clearWaiting = true;
    return;
  }
  TakeWaiting(v);
  gtk_list_store_clear(v->store);
  v->rows = 0;
}

// Only the latest queued selection is kept; an earlier one is overwritten.
void GtkListViewSelect(GtkListView* v, int index) {
  if (!v) return;
  if (!GtkReady()) {
    std::lock_guard<std::mutex> hold(v->lock);
    v->selectWaiting = index;
    return;
  }
  TakeWaiting(v);
  Select(v, index);
}

void GtkListViewDestroy(GtkListView* v) {
  if (!v) return;
  // Removed from Views before the window goes, so GtkPump no longer visits this view.
  Views().erase(v);
  g_viewCount.fetch_sub(1);
  gtk_widget_destroy(v->window);
  GtkFlush();
  delete v;
}

}  // namespace kzwin32

using namespace kzwin32;

// Reports the list after applying queued work: the row count, the last line ("" when empty) and
// the selected index (-1 when none). Returns FALSE without a GTK view or without GTK.
BOOL Win32_ListBoxShown(HWND listBox, int* rows, std::string* last, int* selected) {
  Window* w = Find(listBox);
  if (!w || !w->listView || !GtkReady()) return FALSE;
  GtkListView* v = w->listView;
  TakeWaiting(v);
  GtkFlush();
  if (rows) *rows = v->rows;
  if (last) {
    last->clear();
    GtkTreeIter row;
    if (v->rows > 0 && gtk_tree_model_iter_nth_child(GTK_TREE_MODEL(v->store), &row, nullptr, v->rows - 1)) {
      gchar* text = nullptr;
      gtk_tree_model_get(GTK_TREE_MODEL(v->store), &row, 0, &text, -1);
      if (text) *last = text;
      g_free(text);
    }
  }
  if (selected) {
    *selected = -1;
    GtkTreeModel* model = nullptr;
    GtkTreeIter row;
    if (gtk_tree_selection_get_selected(gtk_tree_view_get_selection(GTK_TREE_VIEW(v->tree)), &model, &row)) {
      GtkTreePath* path = gtk_tree_model_get_path(model, &row);
      *selected = gtk_tree_path_get_indices(path)[0];
      gtk_tree_path_free(path);
    }
  }
  return TRUE;
}

// With a GTK view, closing the window raises delete-event, which posts WM_CLOSE through OnDelete.
// Without one, WM_CLOSE is posted to the parent directly.
BOOL Win32_ListBoxCloseClicked(HWND listBox) {
  Window* w = Find(listBox);
  if (!w) return FALSE;
  if (w->listView && GtkReady()) {
    gtk_window_close(GTK_WINDOW(w->listView->window));
    GtkFlush();
    return TRUE;
  }
  return PostMessageA(w->parent, WM_CLOSE, 0, 0);
}
