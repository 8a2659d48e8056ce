// The dialog manager: dialogs built from templates, their controls' state and the messages
// between the controls and the dialog procedure.
//
// Handles of dialogs and controls (and of other pseudo windows such as the folder browser) are
// values of their own, never those of SDL windows; SendMessageA hands a message whose handle is not
// a window to PseudoSend. A control's state lives here; a backend (GTK) only mirrors it. What the
// user does reaches the procedure through UserSelect, UserClick and UserClose, whether it comes
// from a widget or from a test driver, so both take the same path. Everything runs on the main
// thread.
#pragma once

#include <win32_dialog.h>
#include <win32_ui.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "win32/dialog_template.h"

namespace kzwin32 {

struct Dialog;

struct DialogControl {
  HWND handle = nullptr;
  Dialog* dialog = nullptr;
  int id = 0;
  ControlKind kind = ControlKind::Label;
  std::string text;
  RECT units{};   // position and size in dialog units
  int group = 0;  // radio buttons of one group share it
  bool enabled = true;
  bool checked = false;
  std::vector<std::string> items;  // combo and list boxes
  std::vector<LPARAM> data;        // item data, one per item
  int selection = -1;
  void* widget = nullptr;  // the backend's widget, null when not drawn
};

struct Dialog {
  HWND handle = nullptr;
  HWND owner = nullptr;
  DLGPROC proc = nullptr;
  const DialogTemplate* tmpl = nullptr;
  std::vector<std::unique_ptr<DialogControl>> controls;
  bool ended = false;
  INT_PTR result = 0;
  void* widget = nullptr;  // the backend's window
};

// Draws dialogs. Create builds the widgets (false: the dialog cannot be shown); ControlChanged
// brings a control's widget up to date after its state changed; RunModal returns once the dialog
// has ended, calling driver (when set) once the dialog is on screen.
class DialogBackend {
 public:
  virtual ~DialogBackend() = default;
  virtual bool Create(Dialog& dialog) = 0;
  virtual void ControlChanged(DialogControl& control) = 0;
  virtual void RunModal(Dialog& dialog, const std::function<void()>& driver) = 0;
  virtual void Destroy(Dialog& dialog) = 0;
  // The user's actions, performed on the widgets (whose signals then call UserSelect and friends).
  virtual bool WidgetSelect(DialogControl& control, int index) = 0;
  virtual bool WidgetClick(DialogControl& control) = 0;
  virtual bool Screenshot(Dialog& dialog, const char* pngPath) = 0;
};

// The GTK backend, or null when there is no display (or not on the thread that first asked).
DialogBackend* GtkDialogBackend();

// Pseudo windows: a handle whose messages go to handler. PseudoSend answers 0 for a handle that is
// not registered.
HWND PseudoRegister(std::function<LRESULT(UINT, WPARAM, LPARAM)> handler);
void PseudoUnregister(HWND handle);
LRESULT PseudoSend(HWND handle, UINT message, WPARAM wParam, LPARAM lParam);

Dialog* FindDialog(HWND handle);
DialogControl* FindControl(HWND handle);

// The user selects item index of a combo box, clicks a button or radio button, or closes the
// dialog (WM_COMMAND with IDCANCEL, as the close box does). False when the control is disabled,
// the index is out of range or the dialog has ended.
bool UserSelect(DialogControl& control, int index);
bool UserClick(DialogControl& control);
bool UserClose(Dialog& dialog);

// Makes a text safe for the widgets: invalid UTF-8 bytes become U+FFFD.
std::string ValidUtf8(const std::string& text);

}  // namespace kzwin32
