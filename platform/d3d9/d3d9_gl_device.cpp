// The GL device: context and window, back buffer and render targets, resource upload and
// read-back, Clear, Present with its pacing, and the effect programs' compilation. The cursor is in
// d3d9_gl_cursor.cpp.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <thread>

#include "d3d9/d3d9_gl.h"
#include "win32/win32_sdl.h"

namespace kzd3d9 {

namespace {

// Seconds on the steady clock. Only differences and comparisons between these values are used, in
// Present's pacing, so the clock's epoch does not matter.
double RealNow() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// A zero or negative wait returns at once. Present can ask for one when its next slot is already
// due.
void RealSleep(double seconds) {
  if (seconds > 0) std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

// The clock and sleep that Present paces frames by. D3D9_SetPresentClock swaps them so tests can
// drive pacing without real time. They are atomic so a swap from another thread is seen whole.
std::atomic<double (*)()> gNow{RealNow};
std::atomic<void (*)(double)> gSleep{RealSleep};
// Read once by InitGl. With 0, clip control is never used. With 1, clip control is required and
// device creation fails with D3DERR_NOTAVAILABLE without it. Any other value, the default -1
// included, uses clip control whenever the context has it.
std::atomic<int> gClipControlMode{-1};
// When set, InitGl treats mirror-clamp-to-edge as absent, so the device's caps lose
// D3DPTADDRESSCAPS_MIRRORONCE even on a driver that has it.
std::atomic<bool> gHideMirrorClamp{false};

// Which device's context is current on this thread. MakeCurrent skips the SDL call when it already
// matches. The destructor clears it only if it still names the dying device.
thread_local GlDevice* tCurrent = nullptr;

// The internal format, pixel format and pixel type that texture allocation, upload and read-back
// pass to GL for one Direct3D format.
struct GlFormat {
  GLenum internal, format, type;
  int swizzle;  // 0 none, 1 alpha reads one, 2 red only (green, blue, alpha read one)
};

// Every format not listed, A8R8G8B8 among them, is taken as 8-bit BGRA stored as RGBA8. X8R8G8B8
// gets the same data but an RGB8 store, so its alpha reads as one. The float formats get swizzle
// 2, which PrepareTexture turns into GL swizzles.
GlFormat FormatGl(D3DFORMAT f) {
  switch (f) {
    case D3DFMT_X8R8G8B8: return {GL_RGB8, GL_BGRA, GL_UNSIGNED_BYTE, 0};
    case D3DFMT_A4R4G4B4: return {GL_RGBA4, GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4_REV, 0};
    case D3DFMT_R5G6B5: return {GL_RGB8, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, 0};
    case D3DFMT_R32F: return {GL_R32F, GL_RED, GL_FLOAT, 2};
    case D3DFMT_R16F: return {GL_R16F, GL_RED, GL_HALF_FLOAT, 2};
    default: return {GL_RGBA8, GL_BGRA, GL_UNSIGNED_BYTE, 0};
  }
}

// 0 gives a single-sampled renderbuffer. For non-maskable, the quality picks the count: 0 gives 4,
// 1 gives 8, and 2 or more gives 16. Any other type's enum value is its sample count. Callers
// clamp the result to GL_MAX_SAMPLES.
int SamplesOf(D3DMULTISAMPLE_TYPE type, DWORD quality) {
  if (type == D3DMULTISAMPLE_NONE) return 0;
  if (type == D3DMULTISAMPLE_NONMASKABLE) return 4 << (quality > 2 ? 2 : quality);
  return static_cast<int>(type);
}

// A cube face index is added to the positive-X face target, so faces 0 to 5 map onto GL's six face
// targets in order. A 2D texture ignores the face.
GLenum FaceTarget(const TextureStore* store, UINT face) {
  return store->type == D3DRTYPE_CUBETEXTURE ? GL_TEXTURE_CUBE_MAP_POSITIVE_X + face : GL_TEXTURE_2D;
}

// Returns 0 on failure and deletes the failed shader. With an errors string, the info log is
// appended to it; without one, the log and the whole source are printed to stderr.
GLuint CompileShader(GLenum type, const std::string& source, std::string* errors) {
  GLuint shader = glCreateShader(type);
  const char* text = source.c_str();
  glShaderSource(shader, 1, &text, nullptr);
  glCompileShader(shader);
  GLint ok = 0;
  glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    GLint length = 0;
    glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &length);
    // The log is given at least one byte, so &log[0] stays valid when the driver reports a zero
    // length.
    std::string log(static_cast<size_t>(length > 0 ? length : 1), '\0');
    glGetShaderInfoLog(shader, length, nullptr, &log[0]);
    if (errors)
      *errors += log.c_str();
    else
      std::fprintf(stderr, "kz d3d9: shader compile failed:\n%s\n%s\n", log.c_str(), text);
    glDeleteShader(shader);
    return 0;
  }
  return shader;
}

// Installed as the program's destroyGl by CompileProgram. GL names are queued on the shared core
// instead of deleted here. FlushDeletes removes them on the device's thread when it is next ready,
// unbinding the program first if it is in use. The GlProgram records are freed at once.
void DestroyProgramGl(D3D9Program* program) {
  ProgramGl* g = program->gl;
  if (!g) return;
  auto drop = [&](GlProgram* p) {
    if (!p) return;
    g->core->QueueDelete(GlKind::Program, p->program, 0);
    delete p;
  };
  drop(g->whole);
  drop(g->plainWhole);
  for (ProgramGl::Variant& v : g->variants) drop(v.program);
  if (g->vertexShader) g->core->QueueDelete(GlKind::Shader, g->vertexShader, 0);
  if (g->fragmentShader) g->core->QueueDelete(GlKind::Shader, g->fragmentShader, 0);
  if (g->plainFragmentShader) g->core->QueueDelete(GlKind::Shader, g->plainFragmentShader, 0);
  delete g;
  // Both pointers are cleared so a second call returns at once.
  program->gl = nullptr;
  program->destroyGl = nullptr;
}

}  // namespace

// The fragment shader is compiled only if the vertex shader compiled. Both shaders are deleted
// after linking whether or not the link worked. A linked program goes on working after its shaders
// are deleted. Any failure is printed once under the name in `what`, and 0 is returned.
GLuint GlHelperProgramMake(const char* vertexSource, const char* fragmentSource, const char* what) {
  std::string errors;
  const GLuint vs = CompileShader(GL_VERTEX_SHADER, vertexSource, &errors);
  const GLuint fs = vs ? CompileShader(GL_FRAGMENT_SHADER, fragmentSource, &errors) : 0;
  GLuint program = 0;
  if (vs && fs) {
    program = glCreateProgram();
    glAttachShader(program, vs);
    glAttachShader(program, fs);
    glLinkProgram(program);
    GLint ok = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &ok);
    if (!ok) {
      // A link failure replaces any compile messages with this text; the program's own info log is
      // not fetched.
      errors = "link failed";
      glDeleteProgram(program);
      program = 0;
    }
  }
  if (vs) glDeleteShader(vs);
  if (fs) glDeleteShader(fs);
  if (!program) std::fprintf(stderr, "kz d3d9: %s program failed:\n%s\n", what, errors.c_str());
  return program;
}

// ---- Creation and the context ----

GlDevice::GlDevice(IDirect3D9* d3d, UINT adapter, HWND focus, DWORD behavior, const D3DCAPS9& caps,
                   const D3DDISPLAYMODE& mode)
    : DeviceBase(d3d, SharedObjectFactory(), adapter, D3DDEVTYPE_HAL, focus, behavior, caps, mode) {}

// InitGl must come first: InitPresent builds the back buffer with GL calls. On any failure the
// half-built device is released, the HRESULT is returned, and *device is left untouched.
HRESULT GlDevice::Create(IDirect3D9* d3d, UINT adapter, HWND focus, DWORD behavior, const D3DCAPS9& caps,
                         const D3DDISPLAYMODE& mode, D3DPRESENT_PARAMETERS* params, IDirect3DDevice9** device) {
  GlDevice* d = new GlDevice(d3d, adapter, focus, behavior, caps, mode);
  HRESULT hr = d->InitGl(params);
  if (SUCCEEDED(hr)) hr = d->InitPresent(*params);
  if (FAILED(hr)) {
    d->Release();
    return hr;
  }
  *params = d->PresentParams();
  *device = d;
  return D3D_OK;
}

HRESULT GlDevice::InitGl(D3DPRESENT_PARAMETERS* params) {
  // The device window wins over the focus window. Win32_SdlWindowGet finds the SDL window behind
  // that handle.
  HWND handle = params->hDeviceWindow ? params->hDeviceWindow : creation_.hFocusWindow;
  window_ = Win32_SdlWindowGet(handle);
  // These attributes must be set before SDL_GL_CreateContext. Together they ask for a
  // double-buffered 3.3 core profile.
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  if (window_) {
    context_ = SDL_GL_CreateContext(window_);
    if (!context_) {
      std::fprintf(stderr, "kz d3d9: no GL context on the window (%s); drawing off screen\n", SDL_GetError());
      window_ = nullptr;
    }
  }
  // Without a usable window, drawing goes to a hidden 16x16 window the device owns. ownWindow_
  // then makes the cursor and the window-mode changes do nothing, and the destructor destroys this
  // window.
  if (!window_) {
    window_ = SDL_CreateWindow("", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, 16, 16,
                               SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (!window_) return D3DERR_NOTAVAILABLE;
    ownWindow_ = true;
    context_ = SDL_GL_CreateContext(window_);
  }
  if (!context_) {
    std::fprintf(stderr, "kz d3d9: no GL 3.3 core context: %s\n", SDL_GetError());
    return D3DERR_NOTAVAILABLE;
  }
  // Recording the device in tCurrent keeps MakeCurrent from repeating this call.
  SDL_GL_MakeCurrent(window_, context_);
  tCurrent = this;
  // epoxy reports the version as major times ten plus minor, so 3.3 is 33 and 4.5 is 45.
  if (epoxy_gl_version() < 33) return D3DERR_NOTAVAILABLE;
  bool haveClipControl = epoxy_gl_version() >= 45 || epoxy_has_gl_extension("GL_ARB_clip_control");
  int mode = gClipControlMode.load();
  if (mode == 1 && !haveClipControl) return D3DERR_NOTAVAILABLE;
  // For example, mode -1 on a 4.5 context gives true, and mode 0 gives false even where clip
  // control exists.
  clipControl_ = mode == 0 ? false : haveClipControl;
  mirrorClamp_ = !gHideMirrorClamp.load() &&
                 (epoxy_gl_version() >= 44 || epoxy_has_gl_extension("GL_ARB_texture_mirror_clamp_to_edge"));
  // The adapter's caps are filled before any context exists; the device's say what this one has.
  if (!mirrorClamp_) caps_.TextureAddressCaps &= ~static_cast<DWORD>(D3DPTADDRESSCAPS_MIRRORONCE);

  // The device's own vertex array. CursorDraw binds its own and then restores this one.
  glGenVertexArrays(1, &vao_);
  glGenBuffers(1, &streamVbo_);
  glGenBuffers(1, &streamIbo_);
  streamVboSize_ = streamIboSize_ = 0;

  // Placeholder textures for stages without one: white.
  const uint32_t white = 0xFFFFFFFF;
  // The white textures are bound with direct GL calls on the scratch unit; cacheValid_ is cleared
  // at the end of InitGl. All four bytes of `white` are 0xFF, so the BGRA order cannot change the
  // colour.
  glGenTextures(1, &white2D_);
  glActiveTexture(GL_TEXTURE0 + kScratchUnit);
  glBindTexture(GL_TEXTURE_2D, white2D_);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_BGRA, GL_UNSIGNED_BYTE, &white);
  // With only level 0, the texture is complete under GL's default mipmapped minifying filter.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
  glGenTextures(1, &whiteCube_);
  glBindTexture(GL_TEXTURE_CUBE_MAP, whiteCube_);
  for (int f = 0; f < 6; ++f)
    glTexImage2D(GL_TEXTURE_CUBE_MAP_POSITIVE_X + f, 0, GL_RGBA8, 1, 1, 0, GL_BGRA, GL_UNSIGNED_BYTE, &white);
  glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MAX_LEVEL, 0);
  // Set only once every step above has worked. The release store pairs with acquire loads of this
  // flag. The destructor clears it before draining the delete queue.
  core_->glAlive.store(true, std::memory_order_release);
  cacheValid_ = false;
  return D3D_OK;
}

// The order matters: the context is made current before any GL deletion, and glAlive is cleared
// before the queue is drained.
GlDevice::~GlDevice() {
  if (context_) {
    MakeCurrent();
    ReleaseBindings();
    CursorRelease();
    core_->glAlive.store(false, std::memory_order_release);
    // The queued names are taken and the list is discarded without deleting them one by one; the
    // context is deleted just below.
    core_->TakeDeletes();
    // Only fixed-function programs are kept in allPrograms_. Effect programs are freed through
    // DestroyProgramGl.
    for (GlProgram* p : allPrograms_) delete p;
    if (tCurrent == this) tCurrent = nullptr;
    SDL_GL_MakeCurrent(window_, nullptr);
    SDL_GL_DeleteContext(context_);
  }
  // Only a window the device created is destroyed; an application window is left alone.
  if (ownWindow_ && window_) SDL_DestroyWindow(window_);
}

void GlDevice::MakeCurrent() {
  if (tCurrent != this) {
    SDL_GL_MakeCurrent(window_, context_);
    tCurrent = this;
    // After any switch of context, the device's cached GL state is marked stale.
    cacheValid_ = false;
  }
}

// Every GL entry point that checks this does nothing from a thread other than the owner. Deletes
// queued by other threads are carried out here, before any name is used.
bool GlDevice::Ready() {
  if (!OnOwnerThread() || !context_) return false;
  MakeCurrent();
  if (core_->HasPendingDeletes()) FlushDeletes();
  return true;
}

// Unlike Ready, this does not check the thread and does not flush deletes.
bool GlDevice::MakeContextCurrent() {
  if (!context_) return false;
  MakeCurrent();
  return true;
}

// Called when something outside the device's tracking has touched GL state. The next draw then
// re-sends its state instead of trusting the cache.
void GlDevice::GlStateChanged() { cacheValid_ = false; }

// A framebuffer is dropped when the serial matches its colour, its depth, or the texture behind
// its colour. Removal swaps the last entry into slot i, so i is not advanced and the moved entry
// is checked next.
void GlDevice::ForgetFramebuffers(uint32_t serial) {
  for (size_t i = 0; i < fbos_.size();) {
    FboEntry& e = fbos_[i];
    if (e.color == serial || e.depth == serial || e.colorTexture == serial) {
      // ~0u marks the binding as unknown, so the next BindDrawFramebuffer call reaches GL.
      if (boundDrawFbo_ == e.fbo) boundDrawFbo_ = ~0u;
      if (currentFbo_ == e.fbo) {
        currentFbo_ = 0;
        dirty_ |= kDirtyTargets;
      }
      glDeleteFramebuffers(1, &e.fbo);
      fbos_[i] = fbos_.back();
      fbos_.pop_back();
    } else {
      ++i;
    }
  }
}

// For each deleted name, every cache that holds it is scrubbed first. GL may hand the same name
// out again, and a stale cache entry would then skip a needed bind.
void GlDevice::FlushDeletes() {
  for (const PendingDelete& d : core_->TakeDeletes()) {
    switch (d.kind) {
      case GlKind::Texture:
        ForgetFramebuffers(d.serial);
        for (auto& unit : boundTex_)
          for (GLuint& t : unit)
            if (t == d.name) t = ~0u;
        texturesSteady_ = false;
        glDeleteTextures(1, &d.name);
        break;
      case GlKind::Buffer:
        if (boundArray_ == d.name) boundArray_ = ~0u;
        if (boundElement_ == d.name) boundElement_ = ~0u;
        for (AttribBinding& a : attribs_)
          if (a.buffer == d.name) a.type = 0xFF;
        inputSteady_ = false;
        glDeleteBuffers(1, &d.name);
        break;
      case GlKind::Renderbuffer:
        // The serial still drops framebuffers that used the surface, even when it never got a
        // renderbuffer name.
        ForgetFramebuffers(d.serial);
        if (d.name) glDeleteRenderbuffers(1, &d.name);
        break;
      case GlKind::Program:
        if (boundProgram_ == d.name) {
          glUseProgram(0);
          boundProgram_ = 0;
        }
        glDeleteProgram(d.name);
        break;
      case GlKind::Shader: glDeleteShader(d.name); break;
    }
  }
}

void GlDevice::ApplyWindowMode(const D3DPRESENT_PARAMETERS& p) {
  // A hidden window of the device's own, or D3DCREATE_NOWINDOWCHANGES, leaves the window as it is.
  if (ownWindow_ || (creation_.BehaviorFlags & D3DCREATE_NOWINDOWCHANGES)) return;
  Uint32 flags = SDL_GetWindowFlags(window_);
  if (!p.Windowed) {
    SDL_DisplayMode mode{SDL_PIXELFORMAT_RGB888, static_cast<int>(p.BackBufferWidth),
                         static_cast<int>(p.BackBufferHeight), static_cast<int>(p.FullScreen_RefreshRateInHz), nullptr};
    // The desktop's own mode needs no mode change: SDL's desktop full screen covers it.
    SDL_DisplayMode desktop{};
    // A negative display index, which SDL returns on error, falls back to display 0.
    const int display = SDL_GetWindowDisplayIndex(window_);
    // A zero refresh on either side counts as a match. For example, 1920x1080 at 0 Hz on a
    // 1920x1080 60 Hz desktop uses desktop full screen with no mode change; 1280x720 sets that
    // display mode and real full screen.
    const bool isDesktop = SDL_GetDesktopDisplayMode(display < 0 ? 0 : display, &desktop) == 0 && desktop.w == mode.w &&
                           desktop.h == mode.h &&
                           (mode.refresh_rate == 0 || desktop.refresh_rate == 0 ||
                            desktop.refresh_rate == mode.refresh_rate);
    const Uint32 wanted = isDesktop ? SDL_WINDOW_FULLSCREEN_DESKTOP : SDL_WINDOW_FULLSCREEN;
    if (!isDesktop) SDL_SetWindowDisplayMode(window_, &mode);
    // Without a window manager nothing moves the window when it goes full screen on the desktop's
    // mode: it is put over the display first (the window layer hears of it as a move and a size).
    SDL_Rect bounds{};
    if (isDesktop && !(flags & SDL_WINDOW_FULLSCREEN) &&
        SDL_GetDisplayBounds(display < 0 ? 0 : display, &bounds) == 0) {
      SDL_SetWindowPosition(window_, bounds.x, bounds.y);
      SDL_SetWindowSize(window_, bounds.w, bounds.h);
    }
    // SDL_WINDOW_FULLSCREEN_DESKTOP includes the FULLSCREEN bit, so this mask yields 0, plain full
    // screen or desktop full screen. Comparing it with `wanted` also catches a switch between the
    // two kinds of full screen.
    if ((flags & SDL_WINDOW_FULLSCREEN_DESKTOP) != wanted) SDL_SetWindowFullscreen(window_, wanted);
  } else if (flags & SDL_WINDOW_FULLSCREEN) {
    // Either full-screen kind has the FULLSCREEN bit, so either one is left here.
    SDL_SetWindowFullscreen(window_, 0);
  }
}

HRESULT GlDevice::NormalizePresent(D3DPRESENT_PARAMETERS* p) {
  // Only for a windowed device on a real window. For example, 0x0 with an 800x600 drawable becomes
  // 800x600. A dimension the drawable reports as zero stays zero for the base class to handle.
  if (p->Windowed && (p->BackBufferWidth == 0 || p->BackBufferHeight == 0) && window_ && !ownWindow_) {
    int w = 0, h = 0;
    SDL_GL_GetDrawableSize(window_, &w, &h);
    if (p->BackBufferWidth == 0 && w > 0) p->BackBufferWidth = static_cast<UINT>(w);
    if (p->BackBufferHeight == 0 && h > 0) p->BackBufferHeight = static_cast<UINT>(h);
  }
  return DeviceBase::NormalizePresent(p);
}

HRESULT GlDevice::PresentChanged(const D3DPRESENT_PARAMETERS& p) {
  if (!context_) return D3DERR_NOTAVAILABLE;
  MakeCurrent();
  FlushDeletes();
  // The resolve objects are rebuilt on every change, since their size and sample count follow the
  // new parameters.
  if (resolveFbo_) glDeleteFramebuffers(1, &resolveFbo_);
  if (resolveColor_) glDeleteTextures(1, &resolveColor_);
  resolveFbo_ = resolveColor_ = 0;
  // Deleting a bound framebuffer makes GL fall back to 0. Any other cached binding is marked
  // unknown instead.
  if (boundDrawFbo_ != 0) boundDrawFbo_ = ~0u;
  GLint maxSamples = 0;
  glGetIntegerv(GL_MAX_SAMPLES, &maxSamples);
  // For example, non-maskable quality 2 asks for 16 samples, which becomes 8 on a driver whose
  // maximum is 8.
  backSamples_ = std::min(SamplesOf(p.MultiSampleType, p.MultiSampleQuality), static_cast<int>(maxSamples));
  // X8R8G8B8 gets an RGB8 store so its alpha reads as one; every other back-buffer format gets
  // RGBA8.
  GLenum internal = p.BackBufferFormat == D3DFMT_X8R8G8B8 ? GL_RGB8 : GL_RGBA8;
  glGenRenderbuffers(1, &backColor_);
  glBindRenderbuffer(GL_RENDERBUFFER, backColor_);
  glRenderbufferStorageMultisample(GL_RENDERBUFFER, backSamples_, internal, static_cast<GLsizei>(p.BackBufferWidth),
                                   static_cast<GLsizei>(p.BackBufferHeight));
  BackBuffer()->glRenderbuffer = backColor_;  // the surface owns it from here
  // The samples hold the picture until a draw shows that the copy can (see SamplesRoute).
  SamplesKeepAll();
  // A multisampled back buffer gets a single-sampled copy of the same size. Clear, read-back and
  // Present resolve into this copy through resolveFbo_.
  if (backSamples_ > 0) {
    glGenTextures(1, &resolveColor_);
    BindScratchTexture(GL_TEXTURE_2D, resolveColor_);
    glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(internal), static_cast<GLsizei>(p.BackBufferWidth),
                 static_cast<GLsizei>(p.BackBufferHeight), 0, GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glGenFramebuffers(1, &resolveFbo_);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, resolveFbo_);
    glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, resolveColor_, 0);
    // The framebuffer was bound with a direct GL call, so the cache is updated by hand.
    boundDrawFbo_ = resolveFbo_;
    FrameCopyProgramMake();
  }
  ApplyWindowMode(p);
  // Immediate presentation turns off vsync; every other interval swaps at one vblank. Intervals
  // two to four are left to the clock pacing in Present.
  SDL_GL_SetSwapInterval(p.PresentationInterval == D3DPRESENT_INTERVAL_IMMEDIATE ? 0 : 1);
  // The pacing starts over: the next Present schedules from its own time.
  nextPresent_ = 0.0;
  swapAverage_ = 0.0;
  currentFbo_ = 0;
  cacheValid_ = false;
  dirty_ = kDirtyAll;
  return D3D_OK;
}

HRESULT GlDevice::TestCooperativeLevel() { return DeviceBase::TestCooperativeLevel(); }

// ---- Resources ----

GLenum GlDevice::TextureTarget(const TextureStore* store) const {
  // Only cube textures use the cube target; every other store is treated as 2D.
  return store->type == D3DRTYPE_CUBETEXTURE ? GL_TEXTURE_CUBE_MAP : GL_TEXTURE_2D;
}

// Uploads and helper draws use one reserved unit. Slot 0 caches its 2D binding and slot 1 its cube
// binding, so a repeated bind makes no GL call. ~0u in a slot forces the next bind.
void GlDevice::BindScratchTexture(GLenum target, GLuint name) {
  if (activeUnit_ != kScratchUnit) {
    glActiveTexture(GL_TEXTURE0 + kScratchUnit);
    activeUnit_ = kScratchUnit;
  }
  int slot = target == GL_TEXTURE_CUBE_MAP ? 1 : 0;
  if (boundTex_[kScratchUnit][slot] != name) {
    glBindTexture(target, name);
    boundTex_[kScratchUnit][slot] = name;
  }
}

// The GL texture is returned untouched when its content generation has been uploaded and its LOD
// is unchanged. The first call sets aside storage for every face and level with no data. Later
// calls copy only the planes that are dirty.
GLuint GlDevice::PrepareTexture(TextureStore* store) {
  const bool upload = store->contentGen.load(std::memory_order_acquire) != store->uploadedGen;
  const DWORD lod = store->lod.load(std::memory_order_relaxed);
  if (store->glName && !upload && lod == store->glBaseLevel) return store->glName;
  GLenum target = TextureTarget(store);
  GlFormat fmt = FormatGl(store->format);
  if (!store->glName) {
    glGenTextures(1, &store->glName);
    BindScratchTexture(target, store->glName);
    glTexParameteri(target, GL_TEXTURE_BASE_LEVEL, 0);
    // Storage is made for every level, and GL may sample only that many levels.
    glTexParameteri(target, GL_TEXTURE_MAX_LEVEL, static_cast<GLint>(store->levels) - 1);
    // Swizzle 2 makes a red-only float texture read as (r, 1, 1, 1).
    if (fmt.swizzle == 2) {
      glTexParameteri(target, GL_TEXTURE_SWIZZLE_G, GL_ONE);
      glTexParameteri(target, GL_TEXTURE_SWIZZLE_B, GL_ONE);
      glTexParameteri(target, GL_TEXTURE_SWIZZLE_A, GL_ONE);
    }
    for (UINT f = 0; f < store->faces; ++f)
      for (UINT l = 0; l < store->levels; ++l) {
        const Plane& p = store->PlaneAt(f, l);
        glTexImage2D(FaceTarget(store, f), static_cast<GLint>(l), static_cast<GLint>(fmt.internal),
                     static_cast<GLsizei>(p.width), static_cast<GLsizei>(p.height), 0, fmt.format, fmt.type, nullptr);
      }
  }
  if (upload) {
    // The store's lock keeps other threads from changing planes while they are copied.
    std::lock_guard<std::mutex> lock(store->mutex);
    BindScratchTexture(target, store->glName);
    for (UINT f = 0; f < store->faces; ++f)
      for (UINT l = 0; l < store->levels; ++l) {
        Plane& p = store->PlaneAt(f, l);
        // A locked plane keeps its dirty flag, and a plane with no bytes is marked clean without
        // an upload, so GL keeps what the texture already holds.
        if (!p.dirty || p.locked) continue;
        if (!p.bytes.empty())
          glTexSubImage2D(FaceTarget(store, f), static_cast<GLint>(l), 0, 0, static_cast<GLsizei>(p.width),
                          static_cast<GLsizei>(p.height), fmt.format, fmt.type, p.bytes.data());
        p.dirty = false;
      }
    store->uploadedGen = store->contentGen.load(std::memory_order_acquire);
  }
  // SetLOD: the most detailed level sampled is the texture's base level.
  if (lod != store->glBaseLevel) {
    // For example, SetLOD(2) on a five-level texture makes level 2 the most detailed level
    // sampled. Levels 0 and 1 keep their data.
    BindScratchTexture(target, store->glName);
    glTexParameteri(target, GL_TEXTURE_BASE_LEVEL, static_cast<GLint>(lod));
    store->glBaseLevel = lod;
  }
  return store->glName;
}

// Returns 0 when called off the owner thread or without a context.
unsigned GlDevice::TextureGLName(TextureStore* store) {
  if (!Ready()) return 0;
  return PrepareTexture(store);
}

void GlDevice::BindArrayBuffer(GLuint buffer) {
  if (boundArray_ != buffer) {
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    boundArray_ = buffer;
  }
}

void GlDevice::BindElementBuffer(GLuint buffer) {
  if (boundElement_ != buffer) {
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffer);
    boundElement_ = buffer;
  }
}

// The generation is checked before the lock is taken, so an unchanged buffer costs no locking.
GLuint GlDevice::PrepareBuffer(BufferStore* store, GLenum target) {
  uint32_t gen = store->contentGen.load(std::memory_order_acquire);
  if (store->glName && gen == store->uploadedGen) return store->glName;
  std::lock_guard<std::mutex> lock(store->mutex);
  GLenum usage = (store->usage & D3DUSAGE_DYNAMIC) ? GL_DYNAMIC_DRAW : GL_STATIC_DRAW;
  bool fresh = store->glName == 0;
  if (fresh) glGenBuffers(1, &store->glName);
  if (target == GL_ARRAY_BUFFER)
    BindArrayBuffer(store->glName);
  else
    BindElementBuffer(store->glName);
  // The whole buffer is sent again when it is new, after a discard, or when the dirty range covers
  // it all. Otherwise only the range is sent: for a 1024-byte buffer dirty from 256 to 512, 256
  // bytes go at offset 256.
  if (fresh || store->dirtyDiscard || (store->dirtyLo == 0 && store->dirtyHi >= store->size)) {
    glBufferData(target, store->size, store->bytes.data(), usage);
  } else if (store->dirtyHi > store->dirtyLo) {
    glBufferSubData(target, store->dirtyLo, store->dirtyHi - store->dirtyLo, store->bytes.data() + store->dirtyLo);
  }
  // When the generation moved but the range is empty, nothing is sent and the buffer is simply
  // marked as uploaded.
  store->dirtyLo = store->dirtyHi = 0;
  store->dirtyDiscard = false;
  store->uploadedGen = store->contentGen.load(std::memory_order_acquire);
  return store->glName;
}

// The renderbuffer is made once and kept on the surface. D16 and D24X8 get depth-only stores;
// every other depth format gets combined 24-bit depth with 8-bit stencil.
GLuint GlDevice::SurfaceRenderbuffer(Surface* s) {
  if (s->glRenderbuffer) return s->glRenderbuffer;
  // D24X8 and D16 have no stencil bits; D24S8 has eight.
  const GLenum internal = s->desc.Format == D3DFMT_D16     ? GL_DEPTH_COMPONENT16
                          : s->desc.Format == D3DFMT_D24X8 ? GL_DEPTH_COMPONENT24
                                                           : GL_DEPTH24_STENCIL8;
  GLint maxSamples = 0;
  glGetIntegerv(GL_MAX_SAMPLES, &maxSamples);
  // Sample counts are worked out as for the back buffer, then clamped to what the driver allows.
  int samples = std::min(SamplesOf(s->desc.MultiSampleType, s->desc.MultiSampleQuality), static_cast<int>(maxSamples));
  glGenRenderbuffers(1, &s->glRenderbuffer);
  glBindRenderbuffer(GL_RENDERBUFFER, s->glRenderbuffer);
  glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, internal, static_cast<GLsizei>(s->desc.Width),
                                   static_cast<GLsizei>(s->desc.Height));
  return s->glRenderbuffer;
}

void GlDevice::BindDrawFramebuffer(GLuint fbo) {
  if (boundDrawFbo_ != fbo) {
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, fbo);
    boundDrawFbo_ = fbo;
  }
}

// Framebuffers are cached by the pair of colour and depth serials. Incomplete ones are cached too,
// so the check and its message happen once for each pair. A texture-level target is prepared first
// so its GL texture exists before it is attached.
bool GlDevice::BindTargets() {
  Surface* color = RenderTarget();
  Surface* depth = DepthStencil();
  if (!color) return false;
  // Direct3D 9 takes a depth surface at least as large as the colour target; a smaller one is
  // refused, as its debug runtime does, instead of drawing only where both overlap.
  if (depth && (depth->desc.Width < color->desc.Width || depth->desc.Height < color->desc.Height)) {
    // This message is printed once for the device's lifetime, however many draws are refused.
    if (!smallDepthLogged_) {
      smallDepthLogged_ = true;
      std::fprintf(stderr, "kz d3d9: depth surface %ux%u is smaller than the render target %ux%u; nothing is drawn\n",
                   depth->desc.Width, depth->desc.Height, color->desc.Width, color->desc.Height);
    }
    return false;
  }
  uint32_t colorSerial = color->Serial();
  uint32_t depthSerial = depth ? depth->Serial() : 0;
  GLuint fbo = 0;
  bool complete = true;
  for (const FboEntry& e : fbos_)
    if (e.color == colorSerial && e.depth == depthSerial) fbo = e.fbo, complete = e.complete;
  if (color->kind == SurfaceKind::TextureLevel) PrepareTexture(color->container);
  if (!fbo) {
    glGenFramebuffers(1, &fbo);
    BindDrawFramebuffer(fbo);
    uint32_t textureSerial = 0;
    if (color->kind == SurfaceKind::BackBuffer) {
      glFramebufferRenderbuffer(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, backColor_);
    } else {
      glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, FaceTarget(color->container, color->face),
                             color->container->glName, static_cast<GLint>(color->level));
      // The texture's serial is kept so that deleting the texture drops this framebuffer through
      // ForgetFramebuffers.
      textureSerial = SerialOf(color->owner);
    }
    if (depth) {
      GLuint rb = SurfaceRenderbuffer(depth);
      // Only D24S8 is attached as depth and stencil; other formats are attached as depth only.
      GLenum attachment = depth->desc.Format == D3DFMT_D24S8 ? GL_DEPTH_STENCIL_ATTACHMENT : GL_DEPTH_ATTACHMENT;
      glFramebufferRenderbuffer(GL_DRAW_FRAMEBUFFER, attachment, GL_RENDERBUFFER, rb);
    }
    GLenum status = glCheckFramebufferStatus(GL_DRAW_FRAMEBUFFER);
    complete = status == GL_FRAMEBUFFER_COMPLETE;
    if (!complete)
      std::fprintf(stderr, "kz d3d9: render target %s with depth %s is incomplete (0x%x)\n",
                   FormatName(color->desc.Format), depth ? FormatName(depth->desc.Format) : "none", status);
    fbos_.push_back({colorSerial, depthSerial, textureSerial, fbo, complete});
  }
  if (!complete) return false;
  BindDrawFramebuffer(fbo);
  currentFbo_ = fbo;
  return true;
}

// The back buffer without depth has a framebuffer of its own in the same cache. Making one binds
// it for drawing, so the draw targets are marked dirty for the next draw to rebind its own.
GLuint GlDevice::BackFramebuffer() {
  Surface* back = BackBuffer();
  for (const FboEntry& e : fbos_)
    if (e.color == back->Serial() && e.depth == 0) return e.fbo;
  GLuint fbo = 0;
  glGenFramebuffers(1, &fbo);
  BindDrawFramebuffer(fbo);
  glFramebufferRenderbuffer(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, backColor_);
  fbos_.push_back({back->Serial(), 0, 0, fbo});
  dirty_ |= kDirtyTargets;
  return fbo;
}

// A framebuffer to read a surface's pixels from: the back buffer (resolved when multisampled) or a
// temporary one around a texture level.
GLuint GlDevice::ReadFramebufferFor(Surface* surface, GLuint* temporary) {
  *temporary = 0;
  // Only the back buffer can be read this way. Any other surface gets 0, and ReadSurfacePlane then
  // returns false.
  if (surface->kind != SurfaceKind::BackBuffer) return 0;
  if (backSamples_ > 0) SamplesResolve();  // the copy holds the picture once the kept samples are in it
  const GLuint fbo = backSamples_ > 0 ? resolveFbo_ : BackFramebuffer();
  // The read framebuffer is changed by callers, so the draw targets are marked dirty and rebound
  // at the next draw.
  dirty_ |= kDirtyTargets;
  return fbo;
}

bool GlDevice::ReadSurfacePlane(Surface* surface) {
  if (!Ready()) return false;
  GLuint temporary = 0;
  GLuint fbo = ReadFramebufferFor(surface, &temporary);
  if (!fbo) return false;
  Plane& p = surface->plane;
  p.Allocate();
  // Row zero of the framebuffer holds the surface's top row, since Present turns the frame over
  // only when showing it. Reading from row zero therefore fills the plane top row first. Pack
  // alignment 1 means no padding between rows.
  glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, static_cast<GLsizei>(p.width), static_cast<GLsizei>(p.height), GL_BGRA, GL_UNSIGNED_BYTE,
               p.bytes.data());
  return true;
}

void GlDevice::WriteSurfacePlane(Surface* surface) {
  // Only a single-sampled back buffer is written back; in every other case this returns without
  // doing anything.
  if (!Ready() || surface->kind != SurfaceKind::BackBuffer || backSamples_ > 0) return;
  Plane& p = surface->plane;
  GLuint tex = 0, fbo = 0;
  glGenTextures(1, &tex);
  BindScratchTexture(GL_TEXTURE_2D, tex);
  // The plane goes into a temporary texture, is blitted at the same size into the back buffer's
  // framebuffer, and the texture is deleted.
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, static_cast<GLsizei>(p.width), static_cast<GLsizei>(p.height), 0, GL_BGRA,
               GL_UNSIGNED_BYTE, p.bytes.data());
  glGenFramebuffers(1, &fbo);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo);
  glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, tex, 0);
  GLuint temporary = 0;
  GLuint target = 0;
  for (const FboEntry& e : fbos_)
    if (e.color == surface->Serial() && e.depth == 0) target = e.fbo;
  if (!target) target = ReadFramebufferFor(surface, &temporary);
  BindDrawFramebuffer(target);
  ScissorOff();
  GLint w = static_cast<GLint>(p.width), h = static_cast<GLint>(p.height);
  glBlitFramebuffer(0, 0, w, h, 0, 0, w, h, GL_COLOR_BUFFER_BIT, GL_NEAREST);
  glDeleteFramebuffers(1, &fbo);
  glDeleteTextures(1, &tex);
  // The temporary texture was bound on the scratch unit, so the slot is marked unknown and a later
  // bind of a reused name is not skipped.
  boundTex_[kScratchUnit][0] = ~0u;
  dirty_ |= kDirtyTargets;
}

bool GlDevice::ReadTexturePlane(TextureStore* store, UINT face, UINT level) {
  // Called with the store's lock held: no upload here.
  if (!Ready()) return false;
  if (!store->glName) return true;  // never drawn into: the plane holds what it holds
  Plane& p = store->PlaneAt(face, level);
  p.Allocate();
  GLuint fbo = 0;
  glGenFramebuffers(1, &fbo);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo);
  glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, FaceTarget(store, face), store->glName,
                         static_cast<GLint>(level));
  // Pixels come back in the format's own type, so the plane gets the same bytes an upload would
  // have sent.
  GlFormat fmt = FormatGl(store->format);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, static_cast<GLsizei>(p.width), static_cast<GLsizei>(p.height), fmt.format, fmt.type,
               p.bytes.data());
  glDeleteFramebuffers(1, &fbo);
  return true;
}

// ---- Clear and Present ----

HRESULT GlDevice::Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float z, DWORD stencil) {
  // A clear that breaks the rules fails even on a lost device; a valid one on a lost device
  // succeeds without drawing.
  if (FAILED(ClearRulesCheck(count, rects, flags))) return D3DERR_INVALIDCALL;
  if (lost_ != Lost::None) return D3D_OK;
  if (!Ready() || !PrepareTargets()) return D3DERR_INVALIDCALL;
  GLbitfield mask = 0;
  // The write masks are opened and mirrored into raster_ so the cache matches GL. The ARGB colour
  // is unpacked into channels: 0x80FF0000 gives red 1.0, green 0, blue 0 and alpha about 0.502.
  if (flags & D3DCLEAR_TARGET) {
    mask |= GL_COLOR_BUFFER_BIT;
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    raster_.colorMask = 0xF;
    glClearColor(((color >> 16) & 0xFF) / 255.0f, ((color >> 8) & 0xFF) / 255.0f, (color & 0xFF) / 255.0f,
                 ((color >> 24) & 0xFF) / 255.0f);
  }
  if (flags & D3DCLEAR_ZBUFFER) {
    mask |= GL_DEPTH_BUFFER_BIT;
    glDepthMask(GL_TRUE);
    raster_.depthWrite = true;
    glClearDepth(z);
  }
  if (flags & D3DCLEAR_STENCIL) {
    mask |= GL_STENCIL_BUFFER_BIT;
    glStencilMask(0xFF);
    raster_.stencilWriteMask = 0xFF;
    // Only the low 8 bits of the stencil value are used.
    glClearStencil(static_cast<GLint>(stencil & 0xFF));
  }
  // The viewport and the target bound a clear, and so does the scissor rectangle while the
  // scissor test is on.
  const PixelRect clip = TargetClip();
  // A multisampled back buffer's colour is cleared in its samples and, where they are not kept,
  // in its single-sampled copy too; cleared whole, the samples hold the picture again.
  const bool lazy = (mask & GL_COLOR_BUFFER_BIT) && SamplesLazy();
  const PixelRect all{0, 0, static_cast<GLint>(present_.BackBufferWidth),
                      static_cast<GLint>(present_.BackBufferHeight)};
  bool whole = false;
  // The scissor bounds each rectangle. Surfaces keep their top row at GL row zero, so Direct3D y
  // values serve as scissor y values directly. For example, {10,10,50,30} inside a full 640x480
  // clip scissors to x 10, y 10, 40x20.
  glEnable(GL_SCISSOR_TEST);
  // A count of zero makes one pass over the clip rectangle alone; an empty intersection is
  // skipped.
  DWORD n = count ? count : 1;
  for (DWORD i = 0; i < n; ++i) {
    PixelRect r = clip;
    if (count) {
      const D3DRECT& c = rects[i];
      r = Intersect(
          r, {static_cast<GLint>(c.x1), static_cast<GLint>(c.y1), static_cast<GLint>(c.x2), static_cast<GLint>(c.y2)});
    }
    if (r.Empty()) continue;
    glScissor(r.x0, r.y0, r.x1 - r.x0, r.y1 - r.y0);
    glClear(mask);
    if (!lazy) continue;
    whole = whole || r == all;
    // A rectangle outside the areas the samples keep is cleared in the single-sampled copy too,
    // and then the current target is bound again.
    if (!whole && !SamplesCover(r)) {
      BindDrawFramebuffer(resolveFbo_);
      glClear(GL_COLOR_BUFFER_BIT);
      BindDrawFramebuffer(currentFbo_);
    }
  }
  if (whole) SamplesKeepAll();
  glDisable(GL_SCISSOR_TEST);
  // The scissor cache is reset; a box of -1 forces the next draw to set its scissor again.
  scissorOn_ = 0;
  scissorBox_[0] = -1;
  // Clearing takes every channel; the render states come back at the next draw.
  dirty_ |= kDirtyRenderStates;
  return D3D_OK;
}

HRESULT GlDevice::Present(const RECT*, const RECT*, HWND, const RGNDATA*) {
  // A lost device shows nothing and reports the loss; a device that is not ready or has no targets
  // fails the call.
  if (lost_ != Lost::None) return D3DERR_DEVICELOST;
  if (!Ready() || !PrepareTargets()) return D3DERR_INVALIDCALL;
  int dw = 0, dh = 0;
  SDL_GL_GetDrawableSize(window_, &dw, &dh);
  const GLint w = static_cast<GLint>(present_.BackBufferWidth), h = static_cast<GLint>(present_.BackBufferHeight);
  const bool sameSize = w == dw && h == dh;
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  raster_.colorMask = 0xF;
  ScissorOff();
  // Surfaces keep their top row first; the window's first row is its bottom one. One blit turns
  // the frame over into the window: a multisampled back buffer is resolved by it too, where the
  // driver takes a resolve that turns rows over and the window has the back buffer's size (a
  // resolve cannot scale); else it is resolved first and the copy blitted.
  bool shown = false;
  // The samples hold the whole frame only when the one kept rectangle is exactly the full back
  // buffer.
  const bool allSamples = sampleRects_.size() == 1 && sampleRects_[0] == PixelRect{0, 0, w, h};
  // flippedResolve_ is negative until tried, then 1 if the driver took a resolve that turns rows
  // over, or 0 if it did not. The first attempt decides this for the rest of the device's life.
  if (backSamples_ > 0 && allSamples && sameSize && flippedResolve_ != 0) {
    glBindFramebuffer(GL_READ_FRAMEBUFFER, BackFramebuffer());
    BindDrawFramebuffer(0);
    // Up to eight old errors are drained, so the check after the blit sees only this blit's error.
    if (flippedResolve_ < 0)  // the errors of earlier calls are not this blit's (a few at most are kept)
      for (int i = 0; i < 8 && glGetError() != GL_NO_ERROR; ++i) {
      }
    // Giving the destination's y range from h down to 0 turns the rows over while resolving.
    glBlitFramebuffer(0, 0, w, h, 0, h, w, 0, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    if (flippedResolve_ < 0) flippedResolve_ = glGetError() == GL_NO_ERROR ? 1 : 0;
    shown = flippedResolve_ == 1;
  }
  if (!shown) {
    GLuint temporary = 0;
    const GLuint source = ReadFramebufferFor(BackBuffer(), &temporary);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, source);
    BindDrawFramebuffer(0);
    // For example, an 800x600 back buffer shown in a 1600x1200 drawable is stretched with linear
    // filtering and turned over in the same blit.
    glBlitFramebuffer(0, 0, w, h, 0, dh, dw, 0, GL_COLOR_BUFFER_BIT, sameSize ? GL_NEAREST : GL_LINEAR);
    if (backSamples_ > 0) SamplesForget();  // the copy holds the whole frame now
  }
  // The cursor is drawn before the frame is kept, so the copy tests get includes it.
  if (!present_.Windowed) CursorDraw(dw, dh);
  PresentedFrameKeep(dw, dh);
  double (*now)() = gNow.load();
  // Only the swap itself is timed, to tell whether the driver waits for the display.
  double before = now();
  SDL_GL_SwapWindow(window_);
  double after = now();
  dirty_ |= kDirtyTargets | kDirtyRenderStates;

  // For example, D3DPRESENT_INTERVAL_TWO at 60 Hz gives a period of 1/30 s. A refresh of 0 becomes
  // 60. The swap time is smoothed with weight 0.1 for each new sample.
  DWORD interval = present_.PresentationInterval;
  if (interval != D3DPRESENT_INTERVAL_IMMEDIATE) {
    int frames = interval == D3DPRESENT_INTERVAL_TWO     ? 2
                 : interval == D3DPRESENT_INTERVAL_THREE ? 3
                 : interval == D3DPRESENT_INTERVAL_FOUR  ? 4
                                                         : 1;
    UINT hz = !present_.Windowed && present_.FullScreen_RefreshRateInHz ? present_.FullScreen_RefreshRateInHz
                                                                        : displayMode_.RefreshRate;
    if (hz == 0) hz = 60;
    double period = frames / static_cast<double>(hz);
    swapAverage_ = swapAverage_ * 0.9 + (after - before) * 0.1;
    // Pace by the clock unless the driver already waits for the display.
    if (swapAverage_ < period * 0.5) {
      double t = after;
      if (nextPresent_ > t) {
        gSleep.load()(nextPresent_ - t);
        t = nextPresent_;
      }
      // If more than one period behind, the schedule restarts from now instead of racing to catch
      // up. Otherwise it moves on one period to keep the cadence. With next 1.000 and period
      // 0.0333, a present at 1.010 sets 1.0333, and one at 1.100 sets 1.1333.
      nextPresent_ = (t - nextPresent_ > period) ? t + period : nextPresent_ + period;
    }
  }
  return D3D_OK;
}

// ---- Effect programs ----

GlProgram* GlDevice::LinkProgram(GLuint vs, GLuint fs, std::string* errors) {
  GLuint prog = glCreateProgram();
  glAttachShader(prog, vs);
  glAttachShader(prog, fs);
  glLinkProgram(prog);
  glDetachShader(prog, vs);
  glDetachShader(prog, fs);
  GLint ok = 0;
  glGetProgramiv(prog, GL_LINK_STATUS, &ok);
  if (!ok) {
    GLint length = 0;
    glGetProgramiv(prog, GL_INFO_LOG_LENGTH, &length);
    std::string log(static_cast<size_t>(length > 0 ? length : 1), '\0');
    glGetProgramInfoLog(prog, length, nullptr, &log[0]);
    if (errors)
      *errors += log.c_str();
    else
      std::fprintf(stderr, "kz d3d9: program link failed:\n%s\n", log.c_str());
    glDeleteProgram(prog);
    return nullptr;
  }
  GlProgram* p = new GlProgram;
  p->program = prog;
  auto loc = [&](const char* name) { return glGetUniformLocation(prog, name); };
  p->worldView = loc("kz_WorldView");
  p->normalMatrix = loc("kz_NormalMatrix");
  p->proj = loc("kz_Proj");
  p->texMatrix = loc("kz_TexMatrix");
  p->viewport = loc("kz_Viewport");
  p->clipAdjust = loc("kz_ClipAdjust");
  p->lightPos = loc("kz_LightPos");
  p->lightDir = loc("kz_LightDir");
  p->lightDiffuse = loc("kz_LightDiffuse");
  p->lightSpecular = loc("kz_LightSpecular");
  p->lightAmbient = loc("kz_LightAmbient");
  p->lightAtt = loc("kz_LightAtt");
  p->lightSpot = loc("kz_LightSpot");
  p->matDiffuse = loc("kz_MatDiffuse");
  p->matAmbient = loc("kz_MatAmbient");
  p->matSpecular = loc("kz_MatSpecular");
  p->matEmissive = loc("kz_MatEmissive");
  p->matPower = loc("kz_MatPower");
  p->globalAmbient = loc("kz_GlobalAmbient");
  p->tfactor = loc("kz_TFactor");
  p->alphaFunc = loc("kz_AlphaFunc");
  p->alphaRef = loc("kz_AlphaRef");
  p->flatShade = loc("kz_FlatShade");
  p->fog = loc("kz_Fog");
  p->fogColor = loc("kz_FogColor");
  p->fogMode = loc("kz_FogMode");
  p->clipPlane = loc("kz_ClipPlane");
  // Sampler uniforms keep their values in the program, so each kz_SamplerN is set to unit N just
  // once here. The program is left in use.
  UseProgramObject(prog);
  for (int i = 0; i < kMaxStages; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "kz_Sampler%d", i);
    GLint l = loc(name);
    if (l >= 0) glUniform1i(l, i);
  }
  return p;
}

// Fixed-function programs are cached in buckets by hash, and SameKey tells keys in one bucket
// apart. A failure is not cached, so each later request for that key compiles again. Programs made
// here are freed by the destructor.
GlProgram* GlDevice::FfProgram(const FfKey& key) {
  uint64_t hash = HashKey(key);
  auto& bucket = ffPrograms_[hash];
  for (auto& entry : bucket)
    if (SameKey(entry.first, key)) return entry.second;
  GLuint vs = CompileShader(GL_VERTEX_SHADER, FfVertexShader(key), nullptr);
  GLuint fs = CompileShader(GL_FRAGMENT_SHADER, FfFragmentShader(key), nullptr);
  GlProgram* p = nullptr;
  if (vs && fs) p = LinkProgram(vs, fs, nullptr);
  if (vs) glDeleteShader(vs);
  if (fs) glDeleteShader(fs);
  if (!p) return nullptr;
  // A key with no blend matrices still uses one world matrix.
  p->worldMatrices = key.blendMatrices ? key.blendMatrices : 1;
  p->numLights = key.numLights;
  bucket.push_back({key, p});
  allPrograms_.push_back(p);
  return p;
}

// The plain fragment shader is compiled on first request and kept. If it fails it stays 0, and the
// next request tries again.
GLuint GlDevice::EffectFragmentShader(D3D9Program* program, bool plain, std::string* errors) {
  ProgramGl* g = program->gl;
  if (!plain) return g->fragmentShader;
  if (!g->plainFragmentShader)
    g->plainFragmentShader = CompileShader(
        GL_FRAGMENT_SHADER, ExternalFragmentSource(program->fragmentSource, !program->hasVertex, true), errors);
  return g->plainFragmentShader;
}

namespace {

// Locations are stored in the same order as the program's uniforms, with -1 for names GL does not
// find. userApplied starts with one zero per uniform.
void UserLocationsFind(const D3D9Program* program, GlProgram* p) {
  for (const ProgramUniform& u : program->uniforms)
    p->userLocations.push_back(glGetUniformLocation(p->program, u.name.c_str()));
  p->userApplied.assign(program->uniforms.size(), 0);
}

}  // namespace

// Variants are cached by the plain flag and the key. When the plain fragment shader cannot be
// built, the non-plain variant for the same key is returned instead. The vertex shader is detached
// in LinkProgram, so deleting it here frees it.
GlProgram* GlDevice::EffectVariant(D3D9Program* program, const FfKey& key, std::string* errors, bool plain) {
  ProgramGl* g = program->gl;
  for (const ProgramGl::Variant& v : g->variants)
    if (v.plain == plain && SameKey(v.key, key)) return v.program;
  const GLuint fs = EffectFragmentShader(program, plain, errors);
  if (!fs) return plain ? EffectVariant(program, key, errors, false) : nullptr;
  GLuint vs = CompileShader(GL_VERTEX_SHADER, FfVertexShader(key), errors);
  if (!vs) return nullptr;
  GlProgram* p = LinkProgram(vs, fs, errors);
  glDeleteShader(vs);
  if (!p) return nullptr;
  p->worldMatrices = key.blendMatrices ? key.blendMatrices : 1;
  p->numLights = key.numLights;
  UserLocationsFind(program, p);
  g->variants.push_back({key, plain, p});
  return p;
}

// A non-plain request, or an effect without a whole program, gets g->whole, which can be null. A
// failed plain link also falls back to g->whole and is tried again on the next call.
GlProgram* GlDevice::EffectWhole(D3D9Program* program, bool plain) {
  ProgramGl* g = program->gl;
  if (!plain || !g->whole) return g->whole;
  if (!g->plainWhole) {
    const GLuint fs = EffectFragmentShader(program, true, nullptr);
    GlProgram* p = fs ? LinkProgram(g->vertexShader, fs, nullptr) : nullptr;
    if (!p) return g->whole;
    p->ownVertex = true;
    UserLocationsFind(program, p);
    g->plainWhole = p;
  }
  return g->plainWhole;
}

// This runs only on the device's thread. gl and destroyGl are installed before any compile, so
// DestroyProgramGl frees whatever was built even when a later step fails.
HRESULT GlDevice::CompileProgram(D3D9Program* program, std::string* errors) {
  if (!Ready()) {
    if (errors) *errors = "programs are compiled on the device's thread";
    return D3DERR_INVALIDCALL;
  }
  ProgramGl* g = new ProgramGl;
  g->core = core_;
  program->gl = g;
  program->destroyGl = DestroyProgramGl;
  g->fragmentShader = CompileShader(GL_FRAGMENT_SHADER,
                                    ExternalFragmentSource(program->fragmentSource, !program->hasVertex), errors);
  if (!g->fragmentShader) return D3DERR_INVALIDCALL;
  if (program->hasVertex) {
    g->vertexShader = CompileShader(GL_VERTEX_SHADER, ExternalVertexSource(program->vertexSource, clipControl_),
                                    errors);
    if (!g->vertexShader) return D3DERR_INVALIDCALL;
    g->whole = LinkProgram(g->vertexShader, g->fragmentShader, errors);
    if (!g->whole) return D3DERR_INVALIDCALL;
    g->whole->ownVertex = true;
    UserLocationsFind(program, g->whole);
  } else {
    // Link once over a plain vertex stage, so link errors show at creation.
    VertexLayout layout;
    LayoutFromFvf(D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1, &layout);
    bool cube[kMaxStages] = {};
    FfKey key;
    BuildFfKey(state_, layout, cube, nullptr, 0, true, &key);
    key.clipControl = clipControl_ ? 1 : 0;
    if (!EffectVariant(program, key, errors)) return D3DERR_INVALIDCALL;
  }
  return D3D_OK;
}

}  // namespace kzd3d9

// Passing null for either function puts back the real clock or the real sleep.
void D3D9_SetPresentClock(double (*now)(), void (*sleep)(double seconds)) {
  kzd3d9::gNow.store(now ? now : kzd3d9::RealNow);
  kzd3d9::gSleep.store(sleep ? sleep : kzd3d9::RealSleep);
}

// Read at the next device creation: 0 never uses clip control, 1 requires it, and any other value
// uses it where available.
void D3D9_ForceClipControl(int mode) { kzd3d9::gClipControlMode.store(mode); }

// Read at the next device creation, where it clears D3DPTADDRESSCAPS_MIRRORONCE from the device's
// caps.
void D3D9_HideMirrorClamp(bool hide) { kzd3d9::gHideMirrorClamp.store(hide); }
