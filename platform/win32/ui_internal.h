// Shared state of the window layer: window records, the message queue and the cursor.
#pragma once

#include <SDL.h>
#include <win32_ui.h>

#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace kzwin32 {

struct GtkListView;

struct Window {
  HWND handle = nullptr;
  std::string className;
  UINT classStyle = 0;
  HCURSOR classCursor = nullptr;
  WNDPROC proc = nullptr;
  std::string title;
  DWORD style = 0;  // WS_VISIBLE is kept in step with `visible`
  DWORD exStyle = 0;
  HWND parent = nullptr;
  HMENU menu = nullptr;  // the menu of a top-level window; a child's id
  HINSTANCE instance = nullptr;
  // Outer rectangle: screen coordinates for a top-level window, the parent's client coordinates
  // for a child. The client area is this minus the frame that the style gives.
  RECT rect{};
  SDL_Window* sdl = nullptr;
  uint32_t sdlId = 0;
  bool alive = true;
  bool destroying = false;
  bool visible = false;
  bool minimized = false;
  bool maximized = false;
  bool needsPaint = false;
  POINT sdlMinimum{};  // the client size last given to SDL as the smallest the user may size to
  LONG_PTR userData = 0;
  // List boxes keep their lines and the selected one.
  std::vector<std::string> items;
  int selection = -1;
  GtkListView* listView = nullptr;  // the list box's window on the desktop
};

// Frame metrics of this platform's windows (the classic Win32 sizes at 96 dots per inch).
constexpr int kBorder = 1;
constexpr int kFixedFrame = 3;
constexpr int kSizingFrame = 8;
constexpr int kCaption = 23;
constexpr int kMenuBar = 20;
constexpr int kScrollBar = 17;

// A class or resource name that is a small integer (an atom or resource number), not a string.
inline bool IsAtom(LPCSTR name) { return reinterpret_cast<uintptr_t>(name) < 0x10000; }

inline bool IsTopLevel(const Window& w) { return (w.style & WS_CHILD) == 0; }

// Guards the window table and the message queue, which other threads may post to.
std::recursive_mutex& Lock();

// Starts SDL's video subsystem on first use; false when there is no display.
bool VideoReady();

Window* Find(HWND hwnd);  // a live window, or null
Window* FindBySdlId(uint32_t id);
std::vector<HWND> TopLevelWindows();  // the live windows that have an SDL window
// Visible windows waiting for WM_PAINT, oldest first.
std::vector<HWND> WindowsToPaint();
HWND ActiveWindow();
// Makes a window the active one and sends (or, for SDL's focus changes, posts) WM_ACTIVATE to the
// window that loses and the one that gains it.
void Activate(HWND hwnd, bool post = false);

// Frame thickness on each side for a style (the size AdjustWindowRectEx adds).
RECT FrameInsets(DWORD style, DWORD exStyle, bool hasMenu);
bool HasMenuBar(const Window& w);
// Client area in screen coordinates (top-level) or the parent's client coordinates (child).
RECT ClientArea(const Window& w);
POINT ClientOriginOnScreen(const Window& w);

// Brings the SDL window and the procedure up to date after the outer rectangle, the style or the
// menu changed: WM_MOVE when the client origin moved, WM_SIZE when the client size changed.
void ApplyGeometry(Window& w, const RECT& oldClient, bool redraw);

// The procedure of the built-in LISTBOX class (listbox.cpp).
LRESULT CALLBACK ListBoxProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

// Takes a size or position reported by SDL for a top-level window and tells the window.
void SdlResized(Window& w, int width, int height);
void SdlMoved(Window& w, int x, int y);
void SdlMinimized(Window& w, bool minimized, bool maximized);

// Adds a message at the end of the queue (at the front for TranslateMessage's characters).
void QueuePost(const MSG& msg, bool front = false);
// Drops every queued message and the quit request.
void QueueClear();

// Mouse state of the layer.
void CursorReset();
void CursorFromSdlMotion(const SDL_MouseMotionEvent& e, Window* over);
void CursorFromSdlButton(const SDL_MouseButtonEvent& e, Window* over);
POINT CursorScreen();
UINT CursorButtons();  // MK_ flags of the buttons held
void FocusLost();
// A modal loop begins or ends (ModalScope calls it), on the main thread or another.
void CursorModal(bool begin, bool mainThread);

// SDL's events are read on one thread, the main thread: the first that pumps them once the video
// has started, or that starts it. VideoThreadClaim makes the calling thread that thread unless one
// already is; OnVideoThread tells whether the calling thread is it (claiming nothing).
void VideoThreadClaim();
bool OnVideoThread();
// The main thread is the thread that claimed SDL's events, whether or not SDL's video still runs
// (the device's release stops it before the program's last waits).
bool MainThreadKnown();
bool OnMainThread();

// Shows, on the main thread, the message boxes other threads asked for (MessageBoxA queues them
// to it): called wherever the main thread reads messages or waits (PeekMessageA, GetMessageA,
// Sleep, WaitForSingleObject). Nothing on another thread, nothing when none is waiting.
void OtherThreadBoxesShow();

// Held while a modal loop (a dialog, a message box) runs, on any thread. While one runs the
// program's windows give up the pointer: relative mouse mode, SDL's grab and the hidden cursor are
// released, and given back once the last has ended; on the main thread the window active before
// is then made active again. cancel (main thread only, may be empty) ends the loop as cancelled:
// it is called when a quit signal arrives while the loop runs, or at once when one is pending.
class ModalScope {
 public:
  explicit ModalScope(std::function<void()> cancel);
  ~ModalScope();
  ModalScope(const ModalScope&) = delete;
  ModalScope& operator=(const ModalScope&) = delete;

 private:
  bool mainThread_;
};
// Ends every running modal loop that can be cancelled (GTK's loop calls it on a quit signal).
void ModalCancelAll();

// SIGINT and SIGTERM: installed once, when SDL's video or GTK starts (a signal the program was
// started with ignored stays ignored). A signal sets the pending flag and makes QuitSignalFd
// readable; QuitSignalTake clears both and tells whether a signal came. QuitSignalReceived stays
// true once a signal came (the program is ending); QuitSignalForget clears it (Win32_UiReset).
void QuitSignalsInstall();
bool QuitSignalPending();
bool QuitSignalReceived();
void QuitSignalForget();
bool QuitSignalTake();
int QuitSignalFd();
void QuitSignalDrain();

// Virtual key of an SDL scancode given as its number: 0 for keys without one and for numbers
// outside SDL's range, else 1..255. Events are read as numbers, so a value no enumerator names
// is never loaded as the enum.
BYTE VirtualKeyOf(int scancode);

// Coordinates and sizes arriving from SDL are kept within +-2^24, far past any screen, so that
// the sums and differences the window layer makes of them cannot overflow.
constexpr LONG kCoordinateLimit = 1 << 24;
inline LONG ClampCoordinate(long long v) {
  return static_cast<LONG>(v < -kCoordinateLimit ? -kCoordinateLimit : v > kCoordinateLimit ? kCoordinateLimit : v);
}

// Translates one SDL event into queued messages.
void TranslateSdlEvent(const SDL_Event& e);

// Runs GTK's pending events while a window of it that is not modal (a list box's) is open; the
// message pump calls it on the main thread.
void GtkPump();

// A list box drawn in a GTK window of its own, standing in for the window that holds it. Null
// without a display. The calls keep the widget in step with the list box's lines and selection.
GtkListView* GtkListViewCreate(HWND listBox, HWND holder, const char* title);
void GtkListViewAdd(GtkListView* view, const std::string& line);
void GtkListViewClear(GtkListView* view);
void GtkListViewSelect(GtkListView* view, int index);
void GtkListViewPlace(GtkListView* view, const RECT& screen);
void GtkListViewDestroy(GtkListView* view);

}  // namespace kzwin32
