// The GL device's cursor. SetCursorProperties keeps the image as a texture; in full screen Present
// draws it over the frame at the cursor position (SetCursorPosition, in back-buffer pixels; before
// the first call, the pointer's place in the device window), so it shows in the frame itself as a
// full-screen device cursor does. Windowed, SDL shows the image as the pointer's own. Tests can have
// Present keep a copy of each frame it shows (d3d9_test.h), the cursor included.
#include <d3d9_test.h>
#include <win32_ui.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <mutex>

#include "d3d9/d3d9_gl.h"

namespace kzd3d9 {
namespace {

const char* const kCursorVertexShader = R"(#version 330 core
uniform vec4 kz_CursorRect;  // left, top, right, bottom in normalised device coordinates
out vec2 uv;
void main() {
  vec2 corner = vec2(float(gl_VertexID & 1), float(gl_VertexID >> 1));
  uv = corner;
  gl_Position = vec4(mix(kz_CursorRect.x, kz_CursorRect.z, corner.x), mix(kz_CursorRect.y, kz_CursorRect.w, corner.y),
                     0.0, 1.0);
}
)";

const char* const kCursorFragmentShader = R"(#version 330 core
uniform sampler2D kz_CursorImage;
in vec2 uv;
out vec4 color;
void main() { color = texture(kz_CursorImage, uv); }
)";

// The frame copy tests ask for.
std::atomic<bool> gKeepFrames{false};
std::mutex gFrameMutex;
D3D9PresentedFrame gFrame;

}  // namespace

bool GlDevice::CursorProgramMake() {
  if (cursorProgram_) return true;
  if (cursorProgramFailed_) return false;
  const GLuint program = GlHelperProgramMake(kCursorVertexShader, kCursorFragmentShader, "cursor");
  if (!program) {
    cursorProgramFailed_ = true;  // logged once; the cursor is not drawn
    return false;
  }
  cursorProgram_ = program;
  cursorRectLocation_ = glGetUniformLocation(program, "kz_CursorRect");
  UseProgramObject(program);
  glUniform1i(glGetUniformLocation(program, "kz_CursorImage"), kScratchUnit);
  glGenVertexArrays(1, &cursorVao_);
  return true;
}

void GlDevice::CursorRelease() {
  if (cursor_) SDL_FreeCursor(cursor_);
  cursor_ = nullptr;
  if (cursorTexture_) glDeleteTextures(1, &cursorTexture_);
  if (cursorProgram_) glDeleteProgram(cursorProgram_);
  if (cursorVao_) glDeleteVertexArrays(1, &cursorVao_);
  cursorTexture_ = cursorProgram_ = cursorVao_ = 0;
}

HRESULT GlDevice::SetCursorProperties(UINT x, UINT y, IDirect3DSurface9* bitmap) {
  Surface* s = static_cast<Surface*>(bitmap);
  if (!CursorBitmapValid(s, core_, x, y)) return D3DERR_INVALIDCALL;
  if (ownWindow_ || !Ready()) return D3D_OK;  // nothing to show it on
  Plane* p = PlaneOf(s);
  p->Allocate();
  if (!cursorTexture_) glGenTextures(1, &cursorTexture_);
  BindScratchTexture(GL_TEXTURE_2D, cursorTexture_);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, static_cast<GLint>(p->pitch / 4));
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, static_cast<GLsizei>(p->width), static_cast<GLsizei>(p->height), 0, GL_BGRA,
               GL_UNSIGNED_BYTE, p->bytes.data());
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
  cursorWidth_ = p->width;
  cursorHeight_ = p->height;
  cursorHotX_ = x;
  cursorHotY_ = y;

  SDL_Surface* image = SDL_CreateRGBSurfaceWithFormatFrom(p->bytes.data(), static_cast<int>(p->width),
                                                          static_cast<int>(p->height), 32, static_cast<int>(p->pitch),
                                                          SDL_PIXELFORMAT_ARGB8888);
  if (!image) return D3D_OK;
  SDL_Cursor* cursor = SDL_CreateColorCursor(image, static_cast<int>(x), static_cast<int>(y));
  SDL_FreeSurface(image);
  if (!cursor) return D3D_OK;
  if (cursorShown_) SDL_SetCursor(cursor);
  if (cursor_) SDL_FreeCursor(cursor_);
  cursor_ = cursor;
  return D3D_OK;
}

void GlDevice::SetCursorPosition(int x, int y, DWORD) {
  // Drawn at the next Present, with or without D3DCURSOR_IMMEDIATE_UPDATE.
  cursorX_ = x;
  cursorY_ = y;
  cursorPlaced_ = true;
}

BOOL GlDevice::ShowCursor(BOOL show) {
  BOOL old = cursorShown_;
  cursorShown_ = show ? TRUE : FALSE;
  if (!ownWindow_ && OnOwnerThread()) {
    if (show && cursor_)
      SDL_SetCursor(cursor_);
    else if (!show)
      SDL_SetCursor(SDL_GetDefaultCursor());
  }
  return old;
}

void GlDevice::CursorDraw(int drawableWidth, int drawableHeight) {
  if (!cursorShown_ || !cursorTexture_ || ownWindow_ || drawableWidth <= 0 || drawableHeight <= 0) return;
  if (!CursorProgramMake()) return;
  if (!cursorPlaced_) {
    POINT pointer{};
    GetCursorPos(&pointer);
    ScreenToClient(creation_.hFocusWindow, &pointer);
    cursorX_ = pointer.x;
    cursorY_ = pointer.y;
    cursorPlaced_ = true;
  }
  // Back-buffer pixels to the drawable's, which the frame was stretched to.
  const double sx = static_cast<double>(drawableWidth) / present_.BackBufferWidth;
  const double sy = static_cast<double>(drawableHeight) / present_.BackBufferHeight;
  const double left = (static_cast<double>(cursorX_) - cursorHotX_) * sx;
  const double top = (static_cast<double>(cursorY_) - cursorHotY_) * sy;
  const double right = left + cursorWidth_ * sx, bottom = top + cursorHeight_ * sy;
  // The drawable's top row is its last; clip control turns the y axis over once more.
  const float flip = clipControl_ ? -1.0f : 1.0f;
  const float rect[4] = {static_cast<float>(left * 2.0 / drawableWidth - 1.0),
                         flip * static_cast<float>(1.0 - top * 2.0 / drawableHeight),
                         static_cast<float>(right * 2.0 / drawableWidth - 1.0),
                         flip * static_cast<float>(1.0 - bottom * 2.0 / drawableHeight)};
  BindDrawFramebuffer(0);
  glViewport(0, 0, drawableWidth, drawableHeight);
  glDisable(GL_SCISSOR_TEST);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_STENCIL_TEST);
  glDisable(GL_CULL_FACE);
  glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glEnable(GL_BLEND);
  glBlendEquation(GL_FUNC_ADD);
  glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ZERO, GL_ONE);
  UseProgramObject(cursorProgram_);
  glUniform4fv(cursorRectLocation_, 1, rect);
  BindScratchTexture(GL_TEXTURE_2D, cursorTexture_);
  glBindSampler(kScratchUnit, 0);
  glBindVertexArray(cursorVao_);
  glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
  glBindVertexArray(vao_);
  // The draw states come back at the next draw.
  cacheValid_ = false;
}

void GlDevice::PresentedFrameKeep(int drawableWidth, int drawableHeight) {
  if (!gKeepFrames.load(std::memory_order_relaxed) || drawableWidth <= 0 || drawableHeight <= 0) return;
  const size_t w = static_cast<size_t>(drawableWidth), h = static_cast<size_t>(drawableHeight);
  std::vector<D3DCOLOR> rows(w * h);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
  GLint drawn = GL_BACK;
  glGetIntegerv(GL_DRAW_BUFFER, &drawn);
  glReadBuffer(static_cast<GLenum>(drawn));
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, drawableWidth, drawableHeight, GL_BGRA, GL_UNSIGNED_BYTE, rows.data());
  D3D9PresentedFrame frame;
  frame.width = static_cast<UINT>(w);
  frame.height = static_cast<UINT>(h);
  frame.pixels.resize(w * h);
  for (size_t y = 0; y < h; ++y)
    std::copy_n(rows.data() + (h - 1 - y) * w, w, frame.pixels.data() + y * w);  // top row first
  std::lock_guard<std::mutex> lock(gFrameMutex);
  gFrame = std::move(frame);
}

}  // namespace kzd3d9

void D3D9_GlPresentedFrameKeep(bool keep) {
  kzd3d9::gKeepFrames.store(keep);
  std::lock_guard<std::mutex> lock(kzd3d9::gFrameMutex);
  kzd3d9::gFrame = D3D9PresentedFrame{};
}

D3D9PresentedFrame D3D9_GlPresentedFrame() {
  std::lock_guard<std::mutex> lock(kzd3d9::gFrameMutex);
  return kzd3d9::gFrame;
}
