// GTK on this platform: started lazily, on the first dialog or list box, and only when a display
// exists and SDL is not running headless (the offscreen or dummy video driver). GTK then belongs
// to the thread that started it; calls from other threads see no display.
#pragma once

#include <functional>

typedef struct _GtkWidget GtkWidget;

namespace kzwin32 {

// True when GTK is running and this is its thread.
bool GtkReady();
// Runs GTK's pending events.
void GtkFlush();
// Runs GTK's events until done() holds or the time runs out; false on time-out.
bool GtkIterateUntil(const std::function<bool()>& done, int timeoutMs);
// The key (a GDK key value) acts on a dialog's window when it is released, not when pressed, so
// that its release does not reach the program's window that has the keyboard again once the
// dialog is gone (Escape there ends the game); its press is taken whenever wants() holds.
void GtkKeyOnRelease(GtkWidget* window, unsigned keyval, std::function<bool()> wants, std::function<void()> act);
// Shows a dialog's window and gives it the keyboard once it is on the screen (also where no window
// manager would).
void GtkShowFocused(GtkWidget* window);

// A message box drawn by GTK, on its thread: the buttons left to right, the one at defaultIndex
// the default; icon is the box type's MB_ICON bits. escapeId (0: none) answers Escape and the
// close box, which do nothing without one. A quit signal ends the box with escapeId, or with the
// default button where there is none. Returns the id of the button chosen.
struct GtkBoxButton {
  int id;
  const char* label;
};
int GtkMessageBox(const char* caption, const char* text, unsigned icon, const GtkBoxButton* buttons, int count,
                  int defaultIndex, int escapeId);

}  // namespace kzwin32
