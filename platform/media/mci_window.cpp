// The media window: a child window whose procedure drives a media backend and shows the
// pictures the backend decodes.
#include <mci_test.h>
#include <vfw.h>
#include <win32_file.h>
#include <win32_ui.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "media/media_backend.h"
#include "media/video_presenter.h"

namespace kzmedia {
namespace {

constexpr char kClassName[] = "MCIWndClass";

// Private messages the decoder posts to its media window: a new picture waits; the playback
// reached the end (wParam: the playback's number).
constexpr UINT kPictureReady = WM_APP + 0x4D0;
constexpr UINT kPlaybackEnded = WM_APP + 0x4D1;

// What a media window holds: its backend and the presenter of its pictures.
struct MediaWindow {
  std::unique_ptr<MediaBackend> backend;
  VideoPresenter presenter;
  MediaPicture picture;   // the one shown last, its buffer reused
  HWND notify = nullptr;  // the parent told of the end, with MCIWNDF_NOTIFYMODE
  // The number of the current playback, raised by every open and stop (the backend's thread is
  // joined then, so no end of an earlier playback is posted after the raise). An end notice
  // carries the number it was posted under and is passed on only while that is still current.
  std::shared_ptr<std::atomic<WPARAM>> playback = std::make_shared<std::atomic<WPARAM>>(0);
};

// The media windows that have a backend (main thread), held directly: the engine shutdown, itself a
// static destructor, stops them after the window table and the statics made later than it are
// gone, so the list is never destroyed and names no window handle.
std::vector<MediaWindow*>& LiveWindows() {
  static auto* windows = new std::vector<MediaWindow*>;
  return *windows;
}

MediaWindow* WindowOf(HWND hwnd) { return reinterpret_cast<MediaWindow*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA)); }

MediaBackend* BackendOf(HWND hwnd) {
  MediaWindow* window = WindowOf(hwnd);
  return window ? window->backend.get() : nullptr;
}

void WindowFree(HWND hwnd) {
  MediaWindow* window = WindowOf(hwnd);
  if (!window) return;
  SetWindowLongPtrA(hwnd, GWLP_USERDATA, 0);
  auto& live = LiveWindows();
  live.erase(std::remove(live.begin(), live.end(), window), live.end());
  window->backend->Stop();
  delete window;
}

LRESULT CALLBACK MediaWndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  MediaBackend* backend = BackendOf(hwnd);
  switch (message) {
    case MCIWNDM_OPENA: {
      if (!backend) return 1;
      const bool opened = backend->Open(reinterpret_cast<const char*>(lParam));
      ++*WindowOf(hwnd)->playback;
      return opened ? 0 : 1;
    }
    case MCIWNDM_CAN_PLAY: return backend && backend->CanPlay() ? 1 : 0;
    case MCIWNDM_GETERRORA: {
      const MediaError error = backend ? backend->LastError() : MediaError{};
      char* text = reinterpret_cast<char*>(lParam);
      if (text && wParam > 0) std::snprintf(text, wParam, "%s", error.text.c_str());
      return error.code;
    }
    case MCIWNDM_SETREPEAT:
      if (backend) backend->SetRepeat(lParam != FALSE);
      return 0;
    case MCI_PLAY:
      if (backend) backend->Play();
      return 0;
    case MCI_STOP:
      if (backend) {
        backend->Stop();
        ++*WindowOf(hwnd)->playback;
      }
      return 0;
    case kPlaybackEnded:
      if (MediaWindow* window = WindowOf(hwnd))
        if (window->notify && wParam == window->playback->load()) {
          // The parent's answer may close this window: nothing of it is touched after the send.
          SendMessageA(window->notify, MCIWNDM_NOTIFYMODE, reinterpret_cast<WPARAM>(hwnd), MCI_MODE_STOP);
        }
      return 0;
    case kPictureReady:
      if (MediaWindow* window = WindowOf(hwnd))
        if (window->backend->TakePicture(window->picture)) window->presenter.Show(hwnd, window->picture);
      return 0;
    case WM_PAINT:
      // Moved or sized with the back buffer: the last picture again, over the new rectangle.
      if (MediaWindow* window = WindowOf(hwnd))
        if (!window->picture.rgba.empty()) window->presenter.Show(hwnd, window->picture);
      return 0;
    case WM_CLOSE:
      WindowFree(hwnd);
      DestroyWindow(hwnd);
      return 0;
    case WM_DESTROY: WindowFree(hwnd); return 0;
  }
  return DefWindowProcA(hwnd, message, wParam, lParam);
}

// ---- The fake of the tests ----

struct FakeState {
  std::mutex mutex;
  bool installed = false;
  std::vector<std::string> calls;
  MediaEvent playingEnd;  // set while a fake plays
  const class FakeBackend* playing = nullptr;
};

FakeState& Fake() {
  static FakeState state;
  return state;
}

class FakeBackend : public MediaBackend {
 public:
  explicit FakeBackend(MediaEvent ended) : ended_(std::move(ended)) {}
  ~FakeBackend() override {
    Stop();
    Record("close");
  }
  bool Open(const char* path) override {
    Stop();
    Record(std::string("open ") + (path ? path : ""));
    FILE* f = path ? Win32_OpenFile(path, "rb") : nullptr;
    canPlay_ = f != nullptr;
    if (f) std::fclose(f);
    return canPlay_;
  }
  bool CanPlay() const override { return canPlay_; }
  void Play() override {
    Record("play");
    std::lock_guard<std::mutex> hold(Fake().mutex);
    if (!canPlay_) return;
    Fake().playingEnd = ended_;
    Fake().playing = this;
  }
  void Stop() override {
    Record("stop");
    std::lock_guard<std::mutex> hold(Fake().mutex);
    Fake().playingEnd = nullptr;
    Fake().playing = nullptr;
  }
  void SetRepeat(bool repeat) override {
    Record(repeat ? "repeat on" : "repeat off");
    std::lock_guard<std::mutex> hold(Fake().mutex);
    repeat_ = repeat;
  }
  bool TakePicture(MediaPicture&) override { return false; }
  bool Repeats() const { return repeat_; }  // Fake().mutex held

 private:
  static void Record(std::string call) {
    std::lock_guard<std::mutex> hold(Fake().mutex);
    Fake().calls.push_back(std::move(call));
  }
  MediaEvent ended_;
  bool canPlay_ = false;
  bool repeat_ = false;  // guarded by Fake().mutex
};

}  // namespace

std::unique_ptr<MediaBackend> MediaBackendCreate(MediaEvent ended, MediaEvent picture) {
  {
    std::lock_guard<std::mutex> hold(Fake().mutex);
    if (Fake().installed) return std::make_unique<FakeBackend>(std::move(ended));
  }
  return FfmpegBackendCreate(std::move(ended), std::move(picture));
}

}  // namespace kzmedia

using namespace kzmedia;

HWND MCIWndCreateA(HWND parent, HINSTANCE instance, DWORD style, LPCSTR file) {
  WNDCLASSA wc{};
  wc.lpfnWndProc = MediaWndProc;
  wc.hInstance = instance;
  wc.lpszClassName = kClassName;
  RegisterClassA(&wc);  // fails harmlessly when registered already
  HWND hwnd = CreateWindowA(kClassName, "", style & ~0xFFFFu, 0, 0, 0, 0, parent, nullptr, instance, nullptr);
  if (!hwnd) return nullptr;
  auto* window = new MediaWindow;
  if ((style & MCIWNDF_NOTIFYMODE) && parent) window->notify = parent;
  MediaEvent ended = [hwnd, playback = window->playback] { PostMessageA(hwnd, kPlaybackEnded, playback->load(), 0); };
  MediaEvent picture = [hwnd] { PostMessageA(hwnd, kPictureReady, 0, 0); };
  window->backend = MediaBackendCreate(std::move(ended), std::move(picture));
  SetWindowLongPtrA(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(window));
  LiveWindows().push_back(window);
  if (file && *file) SendMessageA(hwnd, MCIWNDM_OPENA, 0, reinterpret_cast<LPARAM>(file));
  return hwnd;
}

void MCIWnd_StopAll() {
  for (MediaWindow* window : LiveWindows())
    if (window->backend) window->backend->Stop();
}

void MciWnd_FakeInstall(bool on) {
  std::lock_guard<std::mutex> hold(Fake().mutex);
  Fake().installed = on;
  Fake().calls.clear();
  Fake().playingEnd = nullptr;
  Fake().playing = nullptr;
}

std::vector<std::string> MciWnd_FakeCalls() {
  std::lock_guard<std::mutex> hold(Fake().mutex);
  return Fake().calls;
}

void MciWnd_FakeEnd() {
  MediaEvent ended;
  {
    std::lock_guard<std::mutex> hold(Fake().mutex);
    if (Fake().playing && Fake().playing->Repeats()) return;  // it goes on from the start
    ended = std::move(Fake().playingEnd);
    Fake().playingEnd = nullptr;
    Fake().playing = nullptr;
  }
  if (ended) ended();
}
