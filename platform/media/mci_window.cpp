// The media window: a child window whose procedure drives a media backend.
#include <vfw.h>

#include <win32_file.h>
#include <win32_ui.h>

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "media_backend.h"
#include "mci_test.h"

namespace kzmedia {
namespace {

constexpr char kClassName[] = "MCIWndClass";

// The media windows that have a backend (main thread).
std::vector<HWND>& LiveWindows() {
  static std::vector<HWND> windows;
  return windows;
}

MediaBackend* BackendOf(HWND hwnd) { return reinterpret_cast<MediaBackend*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA)); }

void BackendFree(HWND hwnd) {
  MediaBackend* backend = BackendOf(hwnd);
  if (!backend) return;
  SetWindowLongPtrA(hwnd, GWLP_USERDATA, 0);
  auto& live = LiveWindows();
  live.erase(std::remove(live.begin(), live.end(), hwnd), live.end());
  backend->Stop();
  delete backend;
}

LRESULT CALLBACK MediaWndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  MediaBackend* backend = BackendOf(hwnd);
  switch (message) {
    case MCIWNDM_OPENA:
      if (!backend) return 1;
      return backend->Open(reinterpret_cast<const char*>(lParam)) ? 0 : 1;
    case MCIWNDM_CAN_PLAY: return backend && backend->CanPlay() ? 1 : 0;
    case MCI_PLAY:
      if (backend) backend->Play();
      return 0;
    case MCI_STOP:
      if (backend) backend->Stop();
      return 0;
    case WM_CLOSE:
      BackendFree(hwnd);
      DestroyWindow(hwnd);
      return 0;
    case WM_DESTROY: BackendFree(hwnd); return 0;
  }
  return DefWindowProcA(hwnd, message, wParam, lParam);
}

// ---- The fake of the tests ----

struct FakeState {
  std::mutex mutex;
  bool installed = false;
  std::vector<std::string> calls;
  MediaEnded playingEnd;  // set while a fake plays
};

FakeState& Fake() {
  static FakeState state;
  return state;
}

class FakeBackend : public MediaBackend {
 public:
  explicit FakeBackend(MediaEnded ended) : ended_(std::move(ended)) {}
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
    if (canPlay_) Fake().playingEnd = ended_;
  }
  void Stop() override {
    Record("stop");
    std::lock_guard<std::mutex> hold(Fake().mutex);
    Fake().playingEnd = nullptr;
  }

 private:
  static void Record(std::string call) {
    std::lock_guard<std::mutex> hold(Fake().mutex);
    Fake().calls.push_back(std::move(call));
  }
  MediaEnded ended_;
  bool canPlay_ = false;
};

}  // namespace

std::unique_ptr<MediaBackend> MediaBackendCreate(MediaEnded ended) {
  {
    std::lock_guard<std::mutex> hold(Fake().mutex);
    if (Fake().installed) return std::make_unique<FakeBackend>(std::move(ended));
  }
  return FfmpegBackendCreate(std::move(ended));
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
  MediaEnded ended;
  if ((style & MCIWNDF_NOTIFYMODE) && parent)
    ended = [parent, hwnd] { PostMessageA(parent, MCIWNDM_NOTIFYMODE, reinterpret_cast<WPARAM>(hwnd), MCI_MODE_STOP); };
  else
    ended = [] {};
  SetWindowLongPtrA(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(MediaBackendCreate(std::move(ended)).release()));
  LiveWindows().push_back(hwnd);
  if (file && *file) SendMessageA(hwnd, MCIWNDM_OPENA, 0, reinterpret_cast<LPARAM>(file));
  return hwnd;
}

void MCIWnd_StopAll() {
  for (HWND hwnd : LiveWindows())
    if (MediaBackend* backend = BackendOf(hwnd)) backend->Stop();
}

void MciWnd_FakeInstall(bool on) {
  std::lock_guard<std::mutex> hold(Fake().mutex);
  Fake().installed = on;
  Fake().calls.clear();
  Fake().playingEnd = nullptr;
}

std::vector<std::string> MciWnd_FakeCalls() {
  std::lock_guard<std::mutex> hold(Fake().mutex);
  return Fake().calls;
}

void MciWnd_FakeEnd() {
  MediaEnded ended;
  {
    std::lock_guard<std::mutex> hold(Fake().mutex);
    ended = std::move(Fake().playingEnd);
    Fake().playingEnd = nullptr;
  }
  if (ended) ended();
}
