// Shows a media window's video pictures, scaled over the window's rectangle.
#include "media/video_presenter.h"

#include <epoxy/gl.h>
#include <mci_test.h>
#include <win32/win32_sdl.h>
#include <win32_ui.h>

#include <algorithm>
#include <cstdio>
#include <mutex>

namespace kzmedia {
namespace {

// What the tests read back of the presented frames (mci_test.h).
struct Readback {
  // Guards both fields below: Show updates them on the main thread, and the tests read or reset
  // them only through the two functions at the end of this file.
  std::mutex mutex;
  bool on = false;
  // frames counts every picture Show drew, whether or not readback is on; rgba, width and height
  // change only while on is set.
  MciWndPresented last;
};

// A function-local static, so it is built on first use and its construction is safe even if the
// tests reach it from another thread.
Readback& Seam() {
  static Readback seam;
  return seam;
}

// Makes the context current for the scope and restores the one current before.
class CurrentContext {
 public:
  // The window and context current before are captured first so the destructor can restore them;
  // callers must check Ok() because nothing is drawn if MakeCurrent failed.
  CurrentContext(SDL_Window* window, SDL_GLContext context)
      : window_(SDL_GL_GetCurrentWindow()), context_(SDL_GL_GetCurrentContext()) {
    ok_ = SDL_GL_MakeCurrent(window, context) == 0;
  }
  ~CurrentContext() {
    if (context_)
      SDL_GL_MakeCurrent(window_, context_);
    else
      SDL_GL_MakeCurrent(window_, nullptr);
  }
  bool Ok() const { return ok_; }

 private:
  SDL_Window* window_;
  SDL_GLContext context_;
  bool ok_ = false;
};

}  // namespace

// The earlier context is made current again only when it was a different one.
VideoPresenter::~VideoPresenter() {
  // Deleting the context frees the texture and the framebuffer with it.
  if (context_) {
    SDL_Window* current = SDL_GL_GetCurrentWindow();
    SDL_GLContext currentContext = SDL_GL_GetCurrentContext();
    SDL_GL_DeleteContext(context_);
    if (currentContext && currentContext != context_) SDL_GL_MakeCurrent(current, currentContext);
  }
}

// A context is kept for one window: asking for another window deletes the old context, with its
// texture and framebuffer, and builds new ones. After one creation failure this gives false for
// good.
bool VideoPresenter::Ready(SDL_Window* window) {
  if (context_ && window == window_) return true;
  if (failed_) return false;
  SDL_Window* current = SDL_GL_GetCurrentWindow();
  SDL_GLContext currentContext = SDL_GL_GetCurrentContext();
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  if (context_) SDL_GL_DeleteContext(context_);
  // Creating the context makes it current, so the context current before is restored at the end.
  context_ = SDL_GL_CreateContext(window);  // current now
  // Zero sizes make Show's next picture allocate the texture with glTexImage2D rather than update
  // it.
  textureWidth_ = textureHeight_ = 0;
  if (context_) {
    window_ = window;
    glGenTextures(1, &texture_);
    glBindTexture(GL_TEXTURE_2D, texture_);
    // Only level 0 is ever given, so the maximum level is 0 and the texture needs no mipmaps.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    glGenFramebuffers(1, &framebuffer_);
  } else {
    std::fprintf(stderr, "kz media: no GL context for the video pictures: %s\n", SDL_GetError());
    failed_ = true;
  }
  if (currentContext)
    SDL_GL_MakeCurrent(current, currentContext);
  else
    SDL_GL_MakeCurrent(window, nullptr);
  return context_ != nullptr;
}

void VideoPresenter::Show(HWND mediaWindow, const MediaPicture& picture) {
  if (picture.width <= 0 || picture.height <= 0) return;
  HWND parent = GetParent(mediaWindow);
  SDL_Window* window = Win32_SdlWindowGet(parent);
  RECT area{}, client{};
  if (!window || !GetWindowRect(mediaWindow, &area) || !GetClientRect(parent, &client)) return;
  POINT origin{area.left, area.top};
  ScreenToClient(parent, &origin);
  const int width = area.right - area.left, height = area.bottom - area.top;
  if (width <= 0 || height <= 0 || client.right <= 0 || client.bottom <= 0 || !Ready(window)) return;

  CurrentContext scope(window_, context_);
  if (!scope.Ok()) return;
  glBindTexture(GL_TEXTURE_2D, texture_);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  // A new picture size gives the texture new storage, so it is attached to the read framebuffer
  // again.
  if (picture.width != textureWidth_ || picture.height != textureHeight_) {
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, picture.width, picture.height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                 picture.rgba.data());
    glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer_);
    glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture_, 0);
    textureWidth_ = picture.width;
    textureHeight_ = picture.height;
  } else {
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, picture.width, picture.height, GL_RGBA, GL_UNSIGNED_BYTE,
                    picture.rgba.data());
  }

  // Client coordinates to the drawable's pixels, whose first row is the bottom one; the picture's
  // first row is its top one.
  int dw = 0, dh = 0;
  SDL_GL_GetDrawableSize(window_, &dw, &dh);
  // Converts client coordinates to drawable pixels: a 640-wide client area on a 1280-wide drawable
  // gives sx = 2.
  const double sx = static_cast<double>(dw) / client.right, sy = static_cast<double>(dh) / client.bottom;
  const int x0 = static_cast<int>(origin.x * sx), x1 = static_cast<int>((origin.x + width) * sx);
  const int top = static_cast<int>(origin.y * sy), bottom = static_cast<int>((origin.y + height) * sy);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer_);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
  // The destination's y values are swapped to flip the image: with dh 720, top 0 and bottom 720,
  // the picture's first row lands at y 720, the top of the window.
  glBlitFramebuffer(0, 0, picture.width, picture.height, x0, dh - top, x1, dh - bottom, GL_COLOR_BUFFER_BIT, GL_LINEAR);

  {
    Readback& seam = Seam();
    std::lock_guard<std::mutex> hold(seam.mutex);
    // Counted for every drawn picture, even while readback is off.
    ++seam.last.frames;
    if (seam.on && dw > 0 && dh > 0) {
      std::vector<uint8_t>& out = seam.last.rgba;
      out.resize(static_cast<size_t>(dw) * static_cast<size_t>(dh) * 4);
      glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
      // The back buffer is read before the swap below, which presents it.
      glReadBuffer(GL_BACK);
      glPixelStorei(GL_PACK_ALIGNMENT, 4);
      glReadPixels(0, 0, dw, dh, GL_RGBA, GL_UNSIGNED_BYTE, out.data());
      const size_t row = static_cast<size_t>(dw) * 4;
      // GL gives the bottom row first, so the rows are swapped in pairs to put the top row first:
      // with dh 3, rows 0 and 2 swap and row 1 stays.
      for (int y = 0; y < dh / 2; ++y)
        std::swap_ranges(out.begin() + static_cast<std::ptrdiff_t>(y * row),
                         out.begin() + static_cast<std::ptrdiff_t>((y + 1) * row),
                         out.begin() + static_cast<std::ptrdiff_t>((dh - 1 - y) * row));
      seam.last.width = dw;
      seam.last.height = dh;
    }
  }
  SDL_GL_SwapWindow(window_);
}

}  // namespace kzmedia

// Switching readback either way also clears the last picture and its frame count.
void MciWnd_PresentReadback(bool on) {
  auto& seam = kzmedia::Seam();
  std::lock_guard<std::mutex> hold(seam.mutex);
  seam.on = on;
  seam.last = MciWndPresented{};
}

MciWndPresented MciWnd_LastPresented() {
  auto& seam = kzmedia::Seam();
  std::lock_guard<std::mutex> hold(seam.mutex);
  return seam.last;
}
