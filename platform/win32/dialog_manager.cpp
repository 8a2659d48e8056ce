// Dialogs from templates: records, control messages, the modal run and the user's actions.
#include "win32/dialog_manager.h"

#include <strings.h>
#include <win32_dialog_test.h>
#include <win32_sys.h>

#include <algorithm>
#include <cstring>
#include <map>

#include "win32/ui_internal.h"

namespace kzwin32 {
namespace {

// Maps each pseudo handle to the function that answers its messages. Each registration advances
// next by 0x10 and returns it, so handles ascend and none repeats.
struct PseudoTable {
  std::map<HWND, std::function<LRESULT(UINT, WPARAM, LPARAM)>> handlers;
  // Handles are never reused, so a handle kept past its dialog names nothing.
  uintptr_t next = 0x7D000000u;
};

// Function-local statics, built on first use, hold the registry, the running dialogs and the test
// driver.
PseudoTable& P() {
  static PseudoTable table;
  return table;
}

// Dialogs inside DialogBoxParamA, outermost first; a dialog opened from another's procedure is
// pushed after it and removed when its own call returns.
std::vector<Dialog*>& Running() {
  static std::vector<Dialog*> running;
  return running;
}

std::function<void(HWND)>& Driver() {
  static std::function<void(HWND)> driver;
  return driver;
}

// The backend drawing the innermost running dialog; DialogBoxParamA saves and restores it around
// each dialog, so it is null while only driver-run dialogs are open.
DialogBackend* g_backendInUse = nullptr;

void Changed(DialogControl& c) {
  // Dialogs run only by a test driver have no widgets, so their state changes need no redraw.
  if (c.widget && g_backendInUse) g_backendInUse->ControlChanged(c);
}

// Only combo boxes take item messages; a list-box message code sent to one is handled as its
// combo-box twin.
bool HasItems(const DialogControl& c) { return c.kind == ControlKind::ComboBox; }
bool IsButton(const DialogControl& c) {
  return c.kind == ControlKind::PushButton || c.kind == ControlKind::DefPushButton ||
         c.kind == ControlKind::RadioButton;
}

LRESULT ItemText(const DialogControl& c, WPARAM index, LPARAM out, bool lengthOnly) {
  // index is unsigned, so a negative int from the caller becomes huge and fails this test. The
  // copy includes the terminator, so out must hold size + 1 bytes; the result is the length
  // without it.
  if (index >= c.items.size()) return CB_ERR;
  const std::string& item = c.items[index];
  if (!lengthOnly && out) std::memcpy(reinterpret_cast<char*>(out), item.c_str(), item.size() + 1);
  return static_cast<LRESULT>(item.size());
}

// The combo-box and list-box messages share their item handling; LB_ and CB_ results are alike.
LRESULT ItemMessage(DialogControl& c, UINT message, WPARAM wParam, LPARAM lParam) {
  // count is taken before any change, so ADDSTRING returns the new item's index: with 3 items the
  // added one is index 3.
  const int count = static_cast<int>(c.items.size());
  const int index = static_cast<int>(wParam);
  switch (message) {
    case CB_ADDSTRING:
    case LB_ADDSTRING: {
      const char* text = reinterpret_cast<const char*>(lParam);
      c.items.emplace_back(text ? text : "");
      // data stays one entry per item, so the index checks against items also hold for data.
      c.data.push_back(0);
      Changed(c);
      return count;
    }
    case CB_RESETCONTENT:
    case LB_RESETCONTENT:
      c.items.clear();
      c.data.clear();
      c.selection = -1;
      Changed(c);
      return 0;
    case CB_SETCURSEL:
    case LB_SETCURSEL:
      // An index out of range clears the selection, and the result is then -1, which is CB_ERR.
      c.selection = index >= 0 && index < count ? index : -1;
      Changed(c);
      return c.selection;
    case CB_GETCURSEL:
    case LB_GETCURSEL: return c.selection;
    case CB_GETCOUNT:
    case LB_GETCOUNT: return count;
    case CB_SETITEMDATA:
      if (index < 0 || index >= count) return CB_ERR;
      c.data[index] = lParam;
      return TRUE;
    case CB_GETITEMDATA: return index >= 0 && index < count ? c.data[index] : CB_ERR;
    case CB_GETLBTEXT:
    case LB_GETTEXT: return ItemText(c, wParam, lParam, false);
    case CB_GETLBTEXTLEN:
    case LB_GETTEXTLEN: return ItemText(c, wParam, lParam, true);
    case CB_FINDSTRINGEXACT: {
      // Searches the items after start, wrapping round, without regard to ASCII case.
      const char* text = reinterpret_cast<const char*>(lParam);
      if (!text || count == 0) return CB_ERR;
      // Example: with 4 items and wParam 2 the search visits 3, 0, 1, 2; wParam -1 starts at 0.
      const int start = index >= 0 && index < count ? index + 1 : 0;
      for (int k = 0; k < count; ++k) {
        const int i = (start + k) % count;
        if (strcasecmp(c.items[i].c_str(), text) == 0) return i;
      }
      return CB_ERR;
    }
  }
  // Unknown messages answer 0.
  return 0;
}

LRESULT ControlMessage(DialogControl& c, UINT message, WPARAM wParam, LPARAM lParam) {
  // Labels and group boxes answer 0 to everything.
  if (HasItems(c)) return ItemMessage(c, message, wParam, lParam);
  if (IsButton(c)) {
    if (message == BM_GETCHECK) return c.checked ? BST_CHECKED : BST_UNCHECKED;
    if (message == BM_SETCHECK) {
      // Any value other than BST_CHECKED unchecks; unlike UserClick, this leaves the rest of a
      // radio group alone.
      c.checked = wParam == BST_CHECKED;
      Changed(c);
      return 0;
    }
  }
  return 0;
}

LRESULT ToProcedure(Dialog& d, UINT message, WPARAM wParam, LPARAM lParam) {
  // A dialog without a procedure answers 0.
  if (!d.proc) return 0;
  return d.proc(d.handle, message, wParam, lParam);
}

void Command(Dialog& d, int id, int code, HWND from) {
  // The control id goes in the low word and the notification code in the high word; lParam carries
  // the control's handle, which is null from UserClose when the template has no Cancel button.
  ToProcedure(d, WM_COMMAND, MAKEWPARAM(id, code), reinterpret_cast<LPARAM>(from));
}

}  // namespace

HWND PseudoRegister(std::function<LRESULT(UINT, WPARAM, LPARAM)> handler) {
  HWND h = reinterpret_cast<HWND>(P().next += 0x10);
  // The handler stays in the map until PseudoUnregister; DialogBoxParamA unregisters its handlers
  // before the Dialog they capture goes away.
  P().handlers[h] = std::move(handler);
  return h;
}

void PseudoUnregister(HWND handle) { P().handlers.erase(handle); }

LRESULT PseudoSend(HWND handle, UINT message, WPARAM wParam, LPARAM lParam) {
  auto it = P().handlers.find(handle);
  if (it == P().handlers.end()) return 0;
  // A copy, so that a handler may unregister itself.
  auto handler = it->second;
  return handler(message, wParam, lParam);
}

Dialog* FindDialog(HWND handle) {
  // A dialog that has ended but whose DialogBoxParamA has not yet returned is still found.
  for (Dialog* d : Running())
    if (d->handle == handle) return d;
  return nullptr;
}

DialogControl* FindControl(HWND handle) {
  if (!handle) return nullptr;
  for (Dialog* d : Running())
    for (auto& c : d->controls)
      if (c->handle == handle) return c.get();
  return nullptr;
}

bool UserSelect(DialogControl& c, int index) {
  Dialog& d = *c.dialog;
  if (d.ended || !c.enabled || !HasItems(c) || index < 0 || index >= static_cast<int>(c.items.size())) return false;
  // State and widget are updated before the notification, so a procedure that asks CB_GETCURSEL
  // sees the new index.
  c.selection = index;
  Changed(c);
  Command(d, c.id, CBN_SELCHANGE, c.handle);
  return true;
}

bool UserClick(DialogControl& c) {
  Dialog& d = *c.dialog;
  if (d.ended || !c.enabled || !IsButton(c)) return false;
  // Radio buttons check automatically: the clicked one is checked and every other of its group
  // unchecked, with a widget update only where the state flips.
  if (c.kind == ControlKind::RadioButton) {
    for (auto& other : d.controls) {
      if (other->kind != ControlKind::RadioButton) continue;
      const bool mine = other.get() == &c;
      if (!mine && other->group != c.group) continue;
      if (other->checked != mine) {
        other->checked = mine;
        Changed(*other);
      }
    }
  }
  // The procedure decides what a click means; only EndDialog ends the dialog.
  Command(d, c.id, BN_CLICKED, c.handle);
  return true;
}

bool UserClose(Dialog& d) {
  if (d.ended) return false;
  // Closing sends the same WM_COMMAND as a Cancel press and leaves ending to the procedure.
  Command(d, IDCANCEL, BN_CLICKED, GetDlgItem(d.handle, IDCANCEL));
  return true;
}

std::string ValidUtf8(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  const auto* s = reinterpret_cast<const unsigned char*>(text.data());
  const size_t n = text.size();
  for (size_t i = 0; i < n;) {
    const unsigned char b = s[i];
    // The lead byte gives the length: 0xxxxxxx 1, 110xxxxx 2, 1110xxxx 3, 11110xxx 4; continuation
    // bytes and 0xF8 and above get 0 and are replaced.
    size_t length = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
    bool ok = length > 0 && i + length <= n;
    for (size_t k = 1; ok && k < length; ++k) ok = (s[i + k] & 0xC0) == 0x80;
    if (ok && length > 1) {
      // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
      uint32_t cp = b & (0x7F >> length);
      for (size_t k = 1; k < length; ++k) cp = (cp << 6) | (s[i + k] & 0x3F);
      static constexpr uint32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
      ok = cp >= kSmallest[length] && cp <= 0x10FFFF && (cp < 0xD800 || cp > 0xDFFF);
    }
    if (ok) {
      out.append(text, i, length);
      i += length;
    } else {
      // Only one byte is skipped, so each bad byte becomes one U+FFFD: C0 80 decodes to 0, an
      // overlong form, and yields two of them.
      out += "\xEF\xBF\xBD";
      ++i;
    }
  }
  return out;
}

}  // namespace kzwin32

using namespace kzwin32;

INT_PTR DialogBoxParamA(HINSTANCE, LPCSTR templateName, HWND owner, DLGPROC procedure, LPARAM initParam) {
  const DialogTemplate* tmpl = DialogTemplateFind(templateName);
  // Fails with -1 when there is neither a backend nor a test driver, since nothing could end the
  // dialog.
  if (!tmpl || !procedure) return -1;
  DialogBackend* backend = GtkDialogBackend();
  // A copy, so a driver set while this dialog runs does not affect it.
  const std::function<void(HWND)> driver = Driver();
  if (!backend && !driver) return -1;

  // The Dialog lives on this stack frame and the handlers capture its address; controls are held
  // by unique_ptr so the captured control pointers stay valid as the vector grows.
  Dialog d;
  d.owner = owner;
  d.proc = procedure;
  d.tmpl = tmpl;
  d.handle = PseudoRegister([&d](UINT m, WPARAM w, LPARAM l) { return ToProcedure(d, m, w, l); });
  for (size_t i = 0; i < tmpl->count; ++i) {
    const ControlTemplate& t = tmpl->controls[i];
    auto c = std::make_unique<DialogControl>();
    DialogControl* control = c.get();
    control->dialog = &d;
    control->id = t.id;
    control->kind = t.kind;
    control->text = t.text ? t.text : "";
    control->units = RECT{t.x, t.y, t.x + t.cx, t.y + t.cy};
    control->group = t.group;
    control->handle = PseudoRegister(
        [control](UINT m, WPARAM w, LPARAM l) { return ControlMessage(*control, m, w, l); });
    d.controls.push_back(std::move(c));
  }
  // Pushed before Create and WM_INITDIALOG, so FindDialog, GetDlgItem and EndDialog already work
  // from the backend and the procedure.
  Running().push_back(&d);
  DialogBackend* outer = g_backendInUse;
  // Without a backend the dialog counts as shown and only the driver acts on it.
  bool shown = true;
  if (backend) {
    g_backendInUse = backend;
    shown = backend->Create(d);
  }
  if (shown) {
    // The procedure may fill its controls here, or even call EndDialog, in which case no modal run
    // happens.
    ToProcedure(d, WM_INITDIALOG, 0, initParam);
    // The driver acts as the user; a dialog it leaves open is closed as by the close box, and
    // ends as cancelled even when the procedure ignores that.
    auto drive = [&d, &driver] {
      if (driver && !d.ended) driver(d.handle);
      if (!d.ended) UserClose(d);
      if (!d.ended) {
        d.ended = true;
        d.result = IDCANCEL;
      }
    };
    if (!d.ended) {
      if (backend)
        backend->RunModal(d, driver ? std::function<void()>(drive) : std::function<void()>());
      else
        drive();
    }
    // Destroy is paired with a successful Create only.
    if (backend) backend->Destroy(d);
  }
  // Cleanup runs whether or not the dialog was shown: the outer backend returns for a nested
  // dialog and every handle is unregistered, so later messages to them answer 0.
  g_backendInUse = outer;
  auto& running = Running();
  running.erase(std::find(running.begin(), running.end(), &d));
  for (auto& c : d.controls) PseudoUnregister(c->handle);
  PseudoUnregister(d.handle);
  // -1 when Create failed; otherwise the value given to EndDialog, or IDCANCEL forced on the
  // driver path.
  return shown ? d.result : -1;
}

BOOL EndDialog(HWND dialog, INT_PTR result) {
  Dialog* d = FindDialog(dialog);
  // Only the first EndDialog counts; later calls return FALSE and keep the result. The modal run,
  // not this call, returns control.
  if (!d || d->ended) return FALSE;
  d->ended = true;
  d->result = result;
  return TRUE;
}

HWND GetDlgItem(HWND dialog, int id) {
  Dialog* d = FindDialog(dialog);
  if (!d) return nullptr;
  for (auto& c : d->controls)
    if (c->id == id && id != -1) return c->handle;
  return nullptr;
}

LRESULT SendDlgItemMessageA(HWND dialog, int id, UINT message, WPARAM wParam, LPARAM lParam) {
  HWND control = GetDlgItem(dialog, id);
  // SendMessageA passes these pseudo handles on to PseudoSend.
  return control ? SendMessageA(control, message, wParam, lParam) : 0;
}

BOOL EnableWindow(HWND hwnd, BOOL enable) {
  if (DialogControl* c = FindControl(hwnd)) {
    // Returns whether the control was disabled before; the widget is updated only when the state
    // changes.
    const BOOL wasDisabled = c->enabled ? FALSE : TRUE;
    if (c->enabled != (enable != FALSE)) {
      c->enabled = enable != FALSE;
      Changed(*c);
    }
    return wasDisabled;
  }
  // Not a dialog control: a window of the window layer, whose WS_DISABLED style holds the state
  // and which gets WM_ENABLE only on a change.
  Window* w = Find(hwnd);
  if (!w) return FALSE;
  const BOOL wasDisabled = (w->style & WS_DISABLED) ? TRUE : FALSE;
  if ((wasDisabled == FALSE) == (enable != FALSE)) return wasDisabled;
  if (enable)
    w->style &= ~static_cast<DWORD>(WS_DISABLED);
  else
    w->style |= WS_DISABLED;
  SendMessageA(hwnd, WM_ENABLE, enable ? TRUE : FALSE, 0);
  return wasDisabled;
}

BOOL IsWindowEnabled(HWND hwnd) {
  if (DialogControl* c = FindControl(hwnd)) return c->enabled ? TRUE : FALSE;
  Window* w = Find(hwnd);
  return w && !(w->style & WS_DISABLED) ? TRUE : FALSE;
}

void InitCommonControls() {}

// ---- Test seams (win32_dialog_test.h): the tests act as the user on a running dialog ----

void Win32_DialogDriverSet(std::function<void(HWND dialog)> driver) { Driver() = std::move(driver); }

BOOL Win32_DialogUserSelect(HWND control, int index) {
  DialogControl* c = FindControl(control);
  if (!c) return FALSE;
  // A drawn control is acted on through its widget, whose signal then calls UserSelect, so tests
  // take the user's path.
  if (c->widget && g_backendInUse) return g_backendInUse->WidgetSelect(*c, index) ? TRUE : FALSE;
  return UserSelect(*c, index) ? TRUE : FALSE;
}

BOOL Win32_DialogUserClick(HWND control) {
  DialogControl* c = FindControl(control);
  if (!c) return FALSE;
  if (c->widget && g_backendInUse) return g_backendInUse->WidgetClick(*c) ? TRUE : FALSE;
  return UserClick(*c) ? TRUE : FALSE;
}

BOOL Win32_DialogUserClose(HWND dialog) {
  Dialog* d = FindDialog(dialog);
  return d && UserClose(*d) ? TRUE : FALSE;
}

BOOL Win32_DialogShownOnScreen(HWND dialog) {
  Dialog* d = FindDialog(dialog);
  // True only while a backend has built the dialog's window.
  return d && d->widget ? TRUE : FALSE;
}

BOOL Win32_DialogScreenshot(HWND dialog, const char* pngPath) {
  Dialog* d = FindDialog(dialog);
  if (!d || !d->widget || !g_backendInUse || !pngPath) return FALSE;
  return g_backendInUse->Screenshot(*d, pngPath) ? TRUE : FALSE;
}
