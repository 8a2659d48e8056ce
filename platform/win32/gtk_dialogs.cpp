// GTK 3 for the desktop: the session, and the dialog backend that draws template dialogs.
//
// A dialog is a modal top-level window holding a GtkFixed; each control is placed at its template
// position converted from dialog units. The widgets only mirror the controls' state: programmatic
// changes are applied with the signal handlers muted, so only the user's acts reach the procedure.
#include <SDL.h>
#include <glib-unix.h>
#include <gtk/gtk.h>
#include <strings.h>
#include <win32_sys.h>

#include <chrono>
#include <cstdlib>
#include <map>
#include <mutex>
#include <thread>

#include "win32/dialog_manager.h"
#include "win32/gtk_session.h"
#include "win32/ui_internal.h"

namespace kzwin32 {
namespace {

std::mutex g_startLock;
int g_state = 0;  // 0 not tried, 1 running, -1 no display
std::thread::id g_thread;

bool HeadlessVideo() {
  const char* driver = SDL_getenv("SDL_VIDEODRIVER");
  if (!driver) return false;
  return strcasecmp(driver, "offscreen") == 0 || strcasecmp(driver, "dummy") == 0;
}

bool HasDisplay() {
  const char* x = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  return (x && *x) || (wayland && *wayland);
}

// A quit signal wakes GTK's loop: the dialogs running are ended, and the message pump they
// return to closes the windows.
gboolean OnQuitSignal(gint, GIOCondition, gpointer) {
  QuitSignalDrain();
  ModalCancelAll();
  return G_SOURCE_CONTINUE;
}

}  // namespace

bool GtkReady() {
  std::lock_guard<std::mutex> hold(g_startLock);
  if (g_state == 0) {
    g_state = -1;
    if (!HeadlessVideo() && HasDisplay() && gtk_init_check(nullptr, nullptr)) {
      g_state = 1;
      g_thread = std::this_thread::get_id();
      QuitSignalsInstall();
      if (QuitSignalFd() >= 0) g_unix_fd_add(QuitSignalFd(), G_IO_IN, OnQuitSignal, nullptr);
    }
  }
  return g_state == 1 && std::this_thread::get_id() == g_thread;
}

void GtkFlush() {
  while (gtk_events_pending()) gtk_main_iteration_do(FALSE);
}

bool GtkIterateUntil(const std::function<bool()>& done, int timeoutMs) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!done()) {
    if (std::chrono::steady_clock::now() >= end) return false;
    if (gtk_events_pending())
      gtk_main_iteration_do(FALSE);
    else
      g_usleep(2000);
  }
  return true;
}

namespace {

struct KeyAction {
  guint keyval;
  std::function<bool()> wants;
  std::function<void()> act;
  bool pressed = false;
};

gboolean OnActionKeyPress(GtkWidget*, GdkEventKey* event, gpointer data) {
  auto* a = static_cast<KeyAction*>(data);
  if (event->keyval != a->keyval || !a->wants()) return FALSE;
  a->pressed = true;
  return TRUE;
}

gboolean OnActionKeyRelease(GtkWidget*, GdkEventKey* event, gpointer data) {
  auto* a = static_cast<KeyAction*>(data);
  if (event->keyval != a->keyval || !a->pressed) return FALSE;
  a->pressed = false;
  a->act();
  return TRUE;
}

}  // namespace

void GtkKeyOnRelease(GtkWidget* window, unsigned keyval, std::function<bool()> wants, std::function<void()> act) {
  auto* a = new KeyAction{keyval, std::move(wants), std::move(act)};
  g_signal_connect(window, "key-press-event", G_CALLBACK(OnActionKeyPress), a);
  g_signal_connect_data(
      window, "key-release-event", G_CALLBACK(OnActionKeyRelease), a,
      [](gpointer data, GClosure*) { delete static_cast<KeyAction*>(data); }, GConnectFlags{});
}

namespace {

gboolean OnMapped(GtkWidget*, GdkEvent*, gpointer data) {
  *static_cast<bool*>(data) = true;
  return FALSE;
}

}  // namespace

// Where no window manager gives the focus, GDK sets it itself. The X server refuses that before
// the window is mapped there, and for a time older than the last focus change (the one a program's
// window made when it was shown or made active again): the focus is asked for once the server has
// reported the mapping, at the server's current time.
void GtkShowFocused(GtkWidget* window) {
  bool mapped = false;
  const gulong handler = g_signal_connect(window, "map-event", G_CALLBACK(OnMapped), &mapped);
  gtk_widget_show_all(window);
  GtkIterateUntil([&mapped] { return mapped; }, 2000);
  g_signal_handler_disconnect(window, handler);
  gtk_window_present(GTK_WINDOW(window));
  if (GdkWindow* shown = gtk_widget_get_window(window)) gdk_window_focus(shown, GDK_CURRENT_TIME);
}

namespace {

int g_muted = 0;  // while above 0, widget signals come from us, not from the user

struct Mute {
  Mute() { ++g_muted; }
  ~Mute() { --g_muted; }
};

void OnClicked(GtkButton* button, gpointer data) {
  if (g_muted) return;
  auto* c = static_cast<DialogControl*>(data);
  // Leaving a radio button also "clicks" it; only the one becoming checked counts.
  if (c->kind == ControlKind::RadioButton && !gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(button))) return;
  UserClick(*c);
}

void OnChanged(GtkComboBox* box, gpointer data) {
  if (g_muted) return;
  auto* c = static_cast<DialogControl*>(data);
  const int index = gtk_combo_box_get_active(box);
  if (index >= 0 && !UserSelect(*c, index) && c->dialog) {
    Mute mute;
    gtk_combo_box_set_active(box, c->selection);
  }
}

gboolean OnDelete(GtkWidget*, GdkEvent*, gpointer data) {
  UserClose(*static_cast<Dialog*>(data));
  return TRUE;  // the window goes when the dialog has ended
}

// The push button the Return key presses: the focused one, else (as in a Win32 dialog, where a
// combo box would otherwise open) the default button.
DialogControl* ReturnButton(GtkWidget* window, Dialog& d) {
  GtkWidget* focus = gtk_window_get_focus(GTK_WINDOW(window));
  if (focus && GTK_IS_BUTTON(focus) && !GTK_IS_TOGGLE_BUTTON(focus)) return nullptr;  // GTK presses it
  for (auto& c : d.controls)
    if (c->kind == ControlKind::DefPushButton && c->enabled) return c.get();
  return nullptr;
}

gboolean OnDrawn(GtkWidget*, cairo_t*, gpointer data) {
  *static_cast<bool*>(data) = true;
  return FALSE;
}

class GtkDialogs final : public DialogBackend {
 public:
  bool Create(Dialog& d) override {
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), ValidUtf8(d.tmpl->caption).c_str());
    gtk_window_set_modal(GTK_WINDOW(window), TRUE);
    gtk_window_set_resizable(GTK_WINDOW(window), FALSE);
    gtk_window_set_position(GTK_WINDOW(window), GTK_WIN_POS_CENTER);
    GtkWidget* fixed = gtk_fixed_new();
    gtk_widget_set_size_request(fixed, DialogUnitsToPixelsX(d.tmpl->cx), DialogUnitsToPixelsY(d.tmpl->cy));
    gtk_container_add(GTK_CONTAINER(window), fixed);
    std::map<int, GtkWidget*> groupFirst;
    GtkWidget* defaultButton = nullptr;
    for (auto& control : d.controls) {
      DialogControl& c = *control;
      const std::string text = ValidUtf8(c.text);
      GtkWidget* w = nullptr;
      switch (c.kind) {
        case ControlKind::Label:
          w = gtk_label_new(text.c_str());
          gtk_label_set_xalign(GTK_LABEL(w), 0.0f);
          break;
        case ControlKind::GroupBox: w = gtk_frame_new(text.c_str()); break;
        case ControlKind::DefPushButton:
        case ControlKind::PushButton:
          w = gtk_button_new_with_label(text.c_str());
          if (c.kind == ControlKind::DefPushButton) defaultButton = w;
          g_signal_connect(w, "clicked", G_CALLBACK(OnClicked), &c);
          break;
        case ControlKind::RadioButton: {
          GtkWidget*& first = groupFirst[c.group];
          w = first ? gtk_radio_button_new_with_label_from_widget(GTK_RADIO_BUTTON(first), text.c_str())
                    : gtk_radio_button_new_with_label(nullptr, text.c_str());
          if (!first) first = w;
          g_signal_connect(w, "clicked", G_CALLBACK(OnClicked), &c);
          break;
        }
        case ControlKind::ComboBox:
          w = gtk_combo_box_text_new();
          // A text wider than the box is cut with an ellipsis rather than widening the box.
          if (GList* cells = gtk_cell_layout_get_cells(GTK_CELL_LAYOUT(w))) {
            for (GList* cell = cells; cell; cell = cell->next)
              g_object_set(cell->data, "ellipsize", PANGO_ELLIPSIZE_END, nullptr);
            g_list_free(cells);
          }
          g_signal_connect(w, "changed", G_CALLBACK(OnChanged), &c);
          break;
      }
      const RECT& u = c.units;
      gtk_widget_set_size_request(w, DialogUnitsToPixelsX(u.right - u.left), DialogUnitsToPixelsY(u.bottom - u.top));
      gtk_fixed_put(GTK_FIXED(fixed), w, DialogUnitsToPixelsX(u.left), DialogUnitsToPixelsY(u.top));
      c.widget = w;
      ControlChanged(c);
    }
    if (defaultButton) {
      gtk_widget_set_can_default(defaultButton, TRUE);
      gtk_window_set_default(GTK_WINDOW(window), defaultButton);
    }
    g_signal_connect(window, "delete-event", G_CALLBACK(OnDelete), &d);
    GtkKeyOnRelease(
        window, GDK_KEY_Escape, [] { return true; }, [&d] { UserClose(d); });
    GtkKeyOnRelease(
        window, GDK_KEY_Return, [window, &d] { return ReturnButton(window, d) != nullptr; },
        [window, &d] {
          if (DialogControl* c = ReturnButton(window, d)) UserClick(*c);
        });
    d.widget = window;
    return true;
  }

  void ControlChanged(DialogControl& c) override {
    auto* w = static_cast<GtkWidget*>(c.widget);
    if (!w) return;
    Mute mute;
    gtk_widget_set_sensitive(w, c.enabled);
    if (c.kind == ControlKind::ComboBox) {
      GtkComboBoxText* box = GTK_COMBO_BOX_TEXT(w);
      gtk_combo_box_text_remove_all(box);
      for (const std::string& item : c.items) gtk_combo_box_text_append_text(box, ValidUtf8(item).c_str());
      gtk_combo_box_set_active(GTK_COMBO_BOX(box), c.selection);
    } else if (c.kind == ControlKind::RadioButton) {
      // A radio group always shows one button checked; unchecking is left to its partner.
      if (c.checked) gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(w), TRUE);
    }
  }

  void RunModal(Dialog& d, const std::function<void()>& driver) override {
    auto* window = static_cast<GtkWidget*>(d.widget);
    ModalScope modal([&d] {
      if (!d.ended) UserClose(d);
      if (!d.ended) {
        d.ended = true;
        d.result = IDCANCEL;
      }
    });
    GtkShowFocused(window);
    if (driver) {
      GtkIterateUntil([window] { return gtk_widget_get_mapped(window) != FALSE; }, 5000);
      GtkFlush();
      driver();
    }
    while (!d.ended) gtk_main_iteration();
  }

  void Destroy(Dialog& d) override {
    for (auto& c : d.controls) c->widget = nullptr;
    if (d.widget) gtk_widget_destroy(static_cast<GtkWidget*>(d.widget));
    d.widget = nullptr;
    GtkFlush();
  }

  bool WidgetSelect(DialogControl& c, int index) override {
    auto* w = static_cast<GtkWidget*>(c.widget);
    if (c.kind != ControlKind::ComboBox || !gtk_widget_is_sensitive(w)) return false;
    if (index < 0 || index >= static_cast<int>(c.items.size())) return false;
    // Picking the item already shown emits nothing, though the user did pick it.
    if (gtk_combo_box_get_active(GTK_COMBO_BOX(w)) == index) return UserSelect(c, index);
    gtk_combo_box_set_active(GTK_COMBO_BOX(w), index);
    GtkFlush();
    return c.selection == index;
  }

  bool WidgetClick(DialogControl& c) override {
    auto* w = static_cast<GtkWidget*>(c.widget);
    if (!GTK_IS_BUTTON(w) || !gtk_widget_is_sensitive(w)) return false;
    gtk_button_clicked(GTK_BUTTON(w));
    GtkFlush();
    return true;
  }

  bool Screenshot(Dialog& d, const char* pngPath) override {
    auto* window = static_cast<GtkWidget*>(d.widget);
    // Drawn once more after the last changes, so that their layout is done; without animations,
    // so that every control shows its final state.
    g_object_set(gtk_settings_get_default(), "gtk-enable-animations", FALSE, nullptr);
    bool drawn = false;
    const gulong handler = g_signal_connect_after(window, "draw", G_CALLBACK(OnDrawn), &drawn);
    gtk_widget_queue_draw(window);
    GtkIterateUntil([&drawn] { return drawn; }, 2000);
    g_signal_handler_disconnect(window, handler);
    const int width = gtk_widget_get_allocated_width(window);
    const int height = gtk_widget_get_allocated_height(window);
    if (width <= 0 || height <= 0) return false;
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    cairo_t* cr = cairo_create(surface);
    gtk_widget_draw(window, cr);
    cairo_destroy(cr);
    const bool ok = cairo_surface_write_to_png(surface, pngPath) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(surface);
    return ok;
  }
};

}  // namespace

namespace {

struct BoxAnswer {
  int escapeId = 0;
  int chosen = 0;
};

void OnBoxResponse(GtkDialog*, gint response, gpointer data) {
  auto* answer = static_cast<BoxAnswer*>(data);
  if (response > 0)
    answer->chosen = response;
  else if (response == GTK_RESPONSE_DELETE_EVENT && answer->escapeId)
    answer->chosen = answer->escapeId;
}

// The box stays until a button ends it; closing it answers as its Escape does (OnBoxResponse).
gboolean OnBoxDelete(GtkWidget*, GdkEvent*, gpointer) { return TRUE; }

}  // namespace

int GtkMessageBox(const char* caption, const char* text, unsigned icon, const GtkBoxButton* buttons, int count,
                  int defaultIndex, int escapeId) {
  GtkMessageType kind = GTK_MESSAGE_INFO;
  switch (icon & 0xF0u) {
    case MB_ICONERROR: kind = GTK_MESSAGE_ERROR; break;
    case MB_ICONQUESTION: kind = GTK_MESSAGE_QUESTION; break;
    case MB_ICONWARNING: kind = GTK_MESSAGE_WARNING; break;
  }
  GtkWidget* box = gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, kind, GTK_BUTTONS_NONE, "%s",
                                          ValidUtf8(text ? text : "").c_str());
  gtk_window_set_title(GTK_WINDOW(box), ValidUtf8(caption ? caption : "").c_str());
  gtk_window_set_position(GTK_WINDOW(box), GTK_WIN_POS_CENTER);
  gtk_window_set_deletable(GTK_WINDOW(box), escapeId != 0);
  for (int i = 0; i < count; ++i) gtk_dialog_add_button(GTK_DIALOG(box), buttons[i].label, buttons[i].id);
  gtk_dialog_set_default_response(GTK_DIALOG(box), buttons[defaultIndex].id);
  gtk_widget_grab_focus(gtk_dialog_get_widget_for_response(GTK_DIALOG(box), buttons[defaultIndex].id));
  BoxAnswer answer;
  answer.escapeId = escapeId;
  g_signal_connect(box, "response", G_CALLBACK(OnBoxResponse), &answer);
  g_signal_connect(box, "delete-event", G_CALLBACK(OnBoxDelete), nullptr);
  GtkKeyOnRelease(
      box, GDK_KEY_Escape, [] { return true; },
      [&answer] {
        if (answer.escapeId) answer.chosen = answer.escapeId;
      });
  {
    const int ended = escapeId ? escapeId : buttons[defaultIndex].id;
    ModalScope modal([&answer, ended] {
      if (!answer.chosen) answer.chosen = ended;
    });
    if (!answer.chosen) {
      GtkShowFocused(box);
    }
    while (!answer.chosen) gtk_main_iteration();
  }
  gtk_widget_destroy(box);
  GtkFlush();
  return answer.chosen;
}

DialogBackend* GtkDialogBackend() {
  static GtkDialogs backend;
  return GtkReady() ? &backend : nullptr;
}

}  // namespace kzwin32
