// What the benchmarks that race the Direct3D 9 device against raw GL share.
#include "raw_gl.h"

#include <cstdio>
#include <cstring>

// Unlike Bench_ScreenDeviceCreate this sets no engine globals and asks for an automatic
// depth-stencil buffer; the caller owns the device.
IDirect3DDevice9* BenchDeviceCreate(IDirect3D9* d3d, UINT width, UINT height) {
  D3DPRESENT_PARAMETERS pp{};
  pp.BackBufferWidth = width;
  pp.BackBufferHeight = height;
  pp.BackBufferFormat = D3DFMT_X8R8G8B8;
  pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
  pp.Windowed = TRUE;
  pp.EnableAutoDepthStencil = TRUE;
  pp.AutoDepthStencilFormat = D3DFMT_D24S8;
  pp.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
  IDirect3DDevice9* device = nullptr;
  if (FAILED(d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp, &device)))
    return nullptr;
  return device;
}

std::vector<D3DCOLOR> BenchCheckerTexels() {
  std::vector<D3DCOLOR> texels(64 * 64);
  // i / 64 is the row y and i is x + 64y, and adding 64y never changes bit 3, so the test is bit 3
  // of x + y: (8, 0) and (4, 4) are white, (0, 0) and (7, 0) take 0xFFC08040.
  for (int i = 0; i < 64 * 64; ++i) texels[i] = ((i / 64 + i) & 8) ? 0xFFFFFFFF : 0xFFC08040;
  return texels;
}

IDirect3DTexture9* BenchTextureCreate(IDirect3DDevice9* device, const std::vector<D3DCOLOR>& texels) {
  IDirect3DTexture9* texture = nullptr;
  if (FAILED(device->CreateTexture(64, 64, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr))) return nullptr;
  D3DLOCKED_RECT lr;
  // If the lock fails the texture is still returned, without the texels.
  if (SUCCEEDED(texture->LockRect(0, &lr, nullptr, 0))) {
    for (int y = 0; y < 64; ++y)
      std::memcpy(static_cast<char*>(lr.pBits) + y * lr.Pitch, texels.data() + y * 64, 64 * 4);
    texture->UnlockRect(0);
  }
  return texture;
}

namespace {

// 0, with the driver's log on stderr, for a program text it refuses.
GLuint Compile(GLenum type, const char* source) {
  GLuint s = glCreateShader(type);
  glShaderSource(s, 1, &source, nullptr);
  glCompileShader(s);
  GLint ok = 0;
  glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    // A longer driver log is cut to 2047 characters.
    char log[2048] = {};
    glGetShaderInfoLog(s, sizeof log, nullptr, log);
    std::fprintf(stderr, "raw GL: compile failed:\n%s\n", log);
    glDeleteShader(s);
    return 0;
  }
  return s;
}

}  // namespace

GLuint RawProgramLink(const char* vertexSource, const char* fragmentSource) {
  // Both stages are compiled before either is checked, so a failure in each prints its own log.
  const GLuint vs = Compile(GL_VERTEX_SHADER, vertexSource), fs = Compile(GL_FRAGMENT_SHADER, fragmentSource);
  if (!vs || !fs) {
    if (vs) glDeleteShader(vs);
    if (fs) glDeleteShader(fs);
    return 0;
  }
  const GLuint program = glCreateProgram();
  glAttachShader(program, vs);
  glAttachShader(program, fs);
  glLinkProgram(program);
  // The shaders stay alive while attached and go with the program, so nothing further needs
  // freeing on either outcome.
  glDeleteShader(vs);
  glDeleteShader(fs);
  GLint linked = 0;
  glGetProgramiv(program, GL_LINK_STATUS, &linked);
  if (linked) return program;
  // A link failure, unlike a compile failure, prints no log.
  glDeleteProgram(program);
  return 0;
}

GLuint RawTextureCreate(const std::vector<D3DCOLOR>& texels) {
  GLuint texture = 0;
  glGenTextures(1, &texture);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, texture);
  // On a little-endian machine a D3DCOLOR lies in memory as B, G, R, A, which GL_BGRA with
  // unsigned bytes reads in the same channel order as the device's A8R8G8B8.
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 64, 64, 0, GL_BGRA, GL_UNSIGNED_BYTE, texels.data());
  // Only level 0 exists, so the minification filter must not use mipmaps or the texture would be
  // incomplete.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  return texture;
}

// Framebuffer completeness is not checked; the framebuffer is left bound for the caller's draws.
void RawFramebufferCreate(GLsizei width, GLsizei height, GLuint* color, GLuint* depth, GLuint* framebuffer) {
  glGenRenderbuffers(1, color);
  glBindRenderbuffer(GL_RENDERBUFFER, *color);
  glRenderbufferStorage(GL_RENDERBUFFER, GL_RGB8, width, height);
  glGenRenderbuffers(1, depth);
  glBindRenderbuffer(GL_RENDERBUFFER, *depth);
  glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, width, height);
  glGenFramebuffers(1, framebuffer);
  glBindFramebuffer(GL_FRAMEBUFFER, *framebuffer);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, *color);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, *depth);
}
