// The shared device: creation over present parameters, Reset and the lost states, resource
// creation, render targets and scenes. State lives in d3d9_state.cpp, state blocks in
// d3d9_state_block.cpp.
#include "d3d9/d3d9_device.h"

#include <algorithm>
#include <mutex>

namespace kzd3d9 {

// ---- DeviceBase ----

DeviceBase::DeviceBase(IDirect3D9* d3d, const ObjectFactory& objects, UINT adapter, D3DDEVTYPE type, HWND focus,
                       DWORD behavior, const D3DCAPS9& caps, const D3DDISPLAYMODE& mode)
    : core_(new DeviceCore(objects)), d3d_(d3d), caps_(caps), displayMode_(mode) {
  // This reference on the Direct3D object is the one the destructor drops last; GetDirect3D hands
  // out further references of its own.
  d3d_->AddRef();
  creation_.AdapterOrdinal = adapter;
  creation_.DeviceType = type;
  creation_.hFocusWindow = focus;
  creation_.BehaviorFlags = behavior;
  // Only the creation flag is read here; SetSoftwareVertexProcessing can change softwareVP_ later.
  softwareVP_ = (behavior & D3DCREATE_SOFTWARE_VERTEXPROCESSING) != 0;
  ownerThread_ = std::this_thread::get_id();
  // Defaults are set without an automatic depth surface, because the present parameters are not
  // known yet; InitPresent sets them again with the real EnableAutoDepthStencil.
  SetDefaultStates(&state_, false);
  // Published with release ordering, so a thread that loads core_->device with acquire ordering
  // also sees every member set above.
  core_->device.store(this, std::memory_order_release);
}

// The order matters: bindings go before the implicit surfaces, so the render target's reference on
// the back buffer is dropped first, and core_->device is cleared before core_ is released, so
// objects that outlive the device find no device there.
DeviceBase::~DeviceBase() {
  if (openBlock_) openBlock_->Release();
  ReleaseBindings();
  ReleaseImplicitSurfaces();
  core_->device.store(nullptr, std::memory_order_release);
  core_->Release();
  d3d_->Release();
}

// The caller's parameters are copied and normalized, and present_ is stored only once the implicit
// surfaces exist. renderTarget_ and depthStencil_ are overwritten without a Release, so they must
// be empty, as after construction or after ReleaseBindings in Reset.
HRESULT DeviceBase::InitPresent(const D3DPRESENT_PARAMETERS& in) {
  D3DPRESENT_PARAMETERS params = in;
  HRESULT hr = NormalizePresent(&params);
  if (FAILED(hr)) return hr;
  hr = MakeImplicitSurfaces(params);
  if (FAILED(hr)) return hr;
  present_ = params;
  hr = PresentChanged(params);
  if (FAILED(hr)) return hr;
  SetDefaultStates(&state_, params.EnableAutoDepthStencil != FALSE);
  // The back buffer gets a second reference while it is the render target; Reset's busy test
  // depends on this one being dropped first.
  renderTarget_ = backBuffer_;
  renderTarget_->AddRef();
  if (autoDepth_) {
    depthStencil_ = autoDepth_;
    depthStencil_->AddRef();
  }
  // The viewport and scissor span the whole back buffer: an 800x600 buffer gives viewport {0, 0,
  // 800, 600, 0, 1} and scissor {0, 0, 800, 600}.
  state_.viewport = {0, 0, params.BackBufferWidth, params.BackBufferHeight, 0.0f, 1.0f};
  state_.scissor = {0, 0, static_cast<LONG>(params.BackBufferWidth), static_cast<LONG>(params.BackBufferHeight)};
  dirty_ = kDirtyAll;
  return D3D_OK;
}

HRESULT DeviceBase::NormalizePresent(D3DPRESENT_PARAMETERS* p) {
  // Exactly one back buffer is supported: a count of 0 becomes 1, and 2 or more is refused.
  if (p->BackBufferCount > 1) return D3DERR_INVALIDCALL;
  if (p->BackBufferCount == 0) p->BackBufferCount = 1;
  // An unknown format takes the desktop format only in windowed mode; it must then come out as
  // A8R8G8B8 or X8R8G8B8, so a desktop in any other format is refused.
  if (p->BackBufferFormat == D3DFMT_UNKNOWN && p->Windowed) p->BackBufferFormat = displayMode_.Format;
  if (p->BackBufferFormat != D3DFMT_A8R8G8B8 && p->BackBufferFormat != D3DFMT_X8R8G8B8) return D3DERR_INVALIDCALL;
  if (!FormatAllowed(p->BackBufferFormat)) return D3DERR_INVALIDCALL;
  if (p->EnableAutoDepthStencil &&
      (!IsDepthFormat(p->AutoDepthStencilFormat) || !FormatAllowed(p->AutoDepthStencilFormat)))
    return D3DERR_INVALIDCALL;
  if (p->MultiSampleType > D3DMULTISAMPLE_16_SAMPLES) return D3DERR_INVALIDCALL;
  // A zero size is filled only for a window: width 0 and height 300 become 640x300, while full
  // screen with either dimension at zero is refused.
  if (p->BackBufferWidth == 0 || p->BackBufferHeight == 0) {
    if (!p->Windowed) return D3DERR_INVALIDCALL;
    if (p->BackBufferWidth == 0) p->BackBufferWidth = 640;
    if (p->BackBufferHeight == 0) p->BackBufferHeight = 480;
  }
  if (p->BackBufferWidth > 16384 || p->BackBufferHeight > 16384) return D3DERR_INVALIDCALL;
  return D3D_OK;
}

HRESULT DeviceBase::MakeImplicitSurfaces(const D3DPRESENT_PARAMETERS& p) {
  // The depth surface shares the back buffer's size and multisample settings, so the two pair up
  // for TargetsPairValid.
  backBuffer_ = core_->objects.NewSurface(core_, SurfaceKind::BackBuffer, p.BackBufferWidth, p.BackBufferHeight,
                                          p.BackBufferFormat, D3DPOOL_DEFAULT, p.MultiSampleType, p.MultiSampleQuality,
                                          false);
  if (p.EnableAutoDepthStencil)
    autoDepth_ = core_->objects.NewSurface(core_, SurfaceKind::DepthStencil, p.BackBufferWidth, p.BackBufferHeight,
                                           p.AutoDepthStencilFormat, D3DPOOL_DEFAULT, p.MultiSampleType,
                                           p.MultiSampleQuality, false);
  return D3D_OK;
}

void DeviceBase::ReleaseImplicitSurfaces() {
  if (backBuffer_) backBuffer_->Release();
  if (autoDepth_) autoDepth_->Release();
  backBuffer_ = nullptr;
  autoDepth_ = nullptr;
}

void DeviceBase::ReleaseBindings() {
  // The free function drops what the state itself holds; the targets and the program are released
  // here, and kDirtyAll forces everything to be rebound on the next use.
  kzd3d9::ReleaseBindings(&state_);
  Rebind(renderTarget_, static_cast<Surface*>(nullptr));
  Rebind(depthStencil_, static_cast<Surface*>(nullptr));
  if (program_) program_->Release();
  program_ = nullptr;
  dirty_ = kDirtyAll;
}

HRESULT DeviceBase::UseProgram(D3D9Program* program) {
  // A program from another device's core is refused. Setting the same program again returns early,
  // so its reference count does not change.
  if (program && program->core != core_) return D3DERR_INVALIDCALL;
  if (program == program_) return D3D_OK;
  if (program) program->AddRef();
  if (program_) program_->Release();
  program_ = program;
  dirty_ |= kDirtyProgram;
  return D3D_OK;
}

HRESULT DeviceBase::TestCooperativeLevel() {
  // Lost is reported before NotReset is considered; only Lost::None lets the device run.
  switch (lost_) {
    case Lost::Lost: return D3DERR_DEVICELOST;
    case Lost::NotReset: return D3DERR_DEVICENOTRESET;
    default: return D3D_OK;
  }
}

HRESULT DeviceBase::GetDirect3D(IDirect3D9** d3d) {
  if (!d3d) return D3DERR_INVALIDCALL;
  d3d_->AddRef();
  *d3d = d3d_;
  return D3D_OK;
}

HRESULT DeviceBase::GetDeviceCaps(D3DCAPS9* caps) {
  if (!caps) return D3DERR_INVALIDCALL;
  *caps = caps_;
  return D3D_OK;
}

HRESULT DeviceBase::GetDisplayMode(UINT swapChain, D3DDISPLAYMODE* mode) {
  if (!mode || swapChain != 0) return D3DERR_INVALIDCALL;
  *mode = displayMode_;
  // In full screen the mode reports the back buffer size, and the refresh rate only when one was
  // asked for: 1024x768 at 0 Hz keeps the desktop rate.
  if (!present_.Windowed) {
    mode->Width = present_.BackBufferWidth;
    mode->Height = present_.BackBufferHeight;
    if (present_.FullScreen_RefreshRateInHz) mode->RefreshRate = present_.FullScreen_RefreshRateInHz;
  }
  return D3D_OK;
}

HRESULT DeviceBase::GetCreationParameters(D3DDEVICE_CREATION_PARAMETERS* parameters) {
  if (!parameters) return D3DERR_INVALIDCALL;
  *parameters = creation_;
  return D3D_OK;
}

HRESULT DeviceBase::Reset(D3DPRESENT_PARAMETERS* parameters) {
  if (!parameters) return D3DERR_INVALIDCALL;
  // A device in Lost::Lost cannot be reset; only NotReset or None may go on.
  if (lost_ == Lost::Lost) return D3DERR_DEVICELOST;
  // An open state block is dropped without being handed out, so a recording in progress is lost.
  if (openBlock_) {
    openBlock_->Release();
    openBlock_ = nullptr;
  }
  D3DPRESENT_PARAMETERS params = *parameters;
  HRESULT hr = NormalizePresent(&params);
  // Any failure from here on leaves the device in NotReset, so TestCooperativeLevel answers
  // D3DERR_DEVICENOTRESET until a Reset succeeds.
  if (FAILED(hr)) {
    lost_ = Lost::NotReset;
    return hr;
  }
  // This must come before the busy test, because the render target and depth-stencil bindings hold
  // references on the implicit surfaces that would otherwise count as outside holders. The
  // bindings stay dropped even when the test then fails.
  ReleaseBindings();
  // Default-pool resources and state blocks must all be gone, the implicit surfaces included.
  bool busy = core_->defaultPoolAlive.load() > 0 || core_->stateBlocksAlive.load() > 0 ||
              (backBuffer_ && backBuffer_->RefCount() > 1) || (autoDepth_ && autoDepth_->RefCount() > 1);
  if (busy) {
    lost_ = Lost::NotReset;
    return D3DERR_INVALIDCALL;
  }
  ReleaseImplicitSurfaces();
  hr = InitPresent(params);
  if (FAILED(hr)) {
    lost_ = Lost::NotReset;
    return hr;
  }
  *parameters = present_;
  // Each uniform group's generation moves, so anything that compares against a stored generation
  // treats the group as changed after the reset.
  ++genWorld_, ++genView_, ++genProj_, ++genTexMatrices_, ++genMaterial_, ++genLights_, ++genViewport_,
      ++genRenderStates_;
  lost_ = Lost::None;
  inScene_ = false;
  return D3D_OK;
}

HRESULT DeviceBase::GetBackBuffer(UINT swapChain, UINT backBuffer, D3DBACKBUFFER_TYPE, IDirect3DSurface9** surface) {
  if (!surface) return D3DERR_INVALIDCALL;
  *surface = nullptr;
  // Only swap chain 0 and back buffer 0 exist. The output is cleared first, so it is null on every
  // failure.
  if (swapChain != 0 || backBuffer != 0 || !backBuffer_) return D3DERR_INVALIDCALL;
  backBuffer_->AddRef();
  *surface = backBuffer_;
  return D3D_OK;
}

bool DeviceBase::TextureUseValid(DWORD usage, D3DFORMAT format, D3DPOOL pool) const {
  // Pool values above D3DPOOL_SCRATCH are unknown and refused. Render targets must be in the
  // default pool, and depth-stencil use is never allowed for textures.
  if (!IsColorFormat(format) || !FormatAllowed(format) || pool > D3DPOOL_SCRATCH) return false;
  if (usage & D3DUSAGE_DEPTHSTENCIL) return false;
  return !(usage & D3DUSAGE_RENDERTARGET) || pool == D3DPOOL_DEFAULT;
}

// Hands a new texture out, unless it was asked for more levels than its size has.
template <class T, class Interface>
static HRESULT HandOutTexture(T* texture, UINT levels, Interface** out) {
  // A request for 0 levels always passes. When more levels are asked for than the store built, the
  // new texture is released and the caller's pointer stays null.
  if (levels > texture->store.levels) {
    texture->Release();
    return D3DERR_INVALIDCALL;
  }
  *out = texture;
  return D3D_OK;
}

HRESULT DeviceBase::CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                  IDirect3DTexture9** texture, HANDLE*) {
  if (!texture) return D3DERR_INVALIDCALL;
  *texture = nullptr;
  // Size is bounded by the device caps, not by the fixed 16384 used for surfaces.
  if (width == 0 || height == 0 || width > caps_.MaxTextureWidth || height > caps_.MaxTextureHeight ||
      !TextureUseValid(usage, format, pool))
    return D3DERR_INVALIDCALL;
  return HandOutTexture(core_->objects.NewTexture(core_, width, height, levels, usage, format, pool), levels, texture);
}

HRESULT DeviceBase::CreateCubeTexture(UINT edge, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                      IDirect3DCubeTexture9** texture, HANDLE*) {
  if (!texture) return D3DERR_INVALIDCALL;
  *texture = nullptr;
  // A cube has a single edge, so only MaxTextureWidth bounds it.
  if (edge == 0 || edge > caps_.MaxTextureWidth || !TextureUseValid(usage, format, pool)) return D3DERR_INVALIDCALL;
  return HandOutTexture(core_->objects.NewCubeTexture(core_, edge, levels, usage, format, pool), levels, texture);
}

HRESULT DeviceBase::CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool,
                                       IDirect3DVertexBuffer9** buffer, HANDLE*) {
  if (!buffer) return D3DERR_INVALIDCALL;
  *buffer = nullptr;
  VertexBuffer* b = nullptr;
  HRESULT hr = D3D_OK;
  // A zero length, an unknown pool or render-target or depth usage is refused, and *buffer stays
  // null.
  if (length == 0 || pool > D3DPOOL_SCRATCH || (usage & (D3DUSAGE_RENDERTARGET | D3DUSAGE_DEPTHSTENCIL)))
    hr = D3DERR_INVALIDCALL;
  else
    b = core_->objects.NewVertexBuffer(core_, length, usage, fvf, pool);
  *buffer = b;
  return hr;
}

HRESULT DeviceBase::CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                      IDirect3DIndexBuffer9** buffer, HANDLE*) {
  if (!buffer) return D3DERR_INVALIDCALL;
  *buffer = nullptr;
  IndexBuffer* b = nullptr;
  HRESULT hr = D3D_OK;
  // Only 16- and 32-bit index formats are accepted, and only while FormatAllowed still permits
  // them.
  if (length == 0 || pool > D3DPOOL_SCRATCH || (format != D3DFMT_INDEX16 && format != D3DFMT_INDEX32) ||
      !FormatAllowed(format) || (usage & (D3DUSAGE_RENDERTARGET | D3DUSAGE_DEPTHSTENCIL)))
    hr = D3DERR_INVALIDCALL;
  else
    b = core_->objects.NewIndexBuffer(core_, length, usage, format, pool);
  *buffer = b;
  return hr;
}

HRESULT DeviceBase::CreateDepthStencilSurface(UINT width, UINT height, D3DFORMAT format,
                                              D3DMULTISAMPLE_TYPE multiSample, DWORD quality, BOOL,
                                              IDirect3DSurface9** surface, HANDLE*) {
  if (!surface) return D3DERR_INVALIDCALL;
  *surface = nullptr;
  Surface* s = nullptr;
  HRESULT hr = D3D_OK;
  // The multisample type passes anything up to 16 samples; the quality is handed on unchecked.
  if (width == 0 || height == 0 || width > 16384 || height > 16384 || !IsDepthFormat(format) ||
      !FormatAllowed(format) || multiSample > D3DMULTISAMPLE_16_SAMPLES)
    hr = D3DERR_INVALIDCALL;
  else
    s = core_->objects.NewSurface(core_, SurfaceKind::DepthStencil, width, height, format, D3DPOOL_DEFAULT, multiSample,
                                  quality, true);
  *surface = s;
  return hr;
}

HRESULT DeviceBase::CreateOffscreenPlainSurface(UINT width, UINT height, D3DFORMAT format, D3DPOOL pool,
                                                IDirect3DSurface9** surface, HANDLE*) {
  if (!surface) return D3DERR_INVALIDCALL;
  *surface = nullptr;
  Surface* s = nullptr;
  HRESULT hr = D3D_OK;
  // Managed offscreen surfaces are refused; the final flag passed on is true only for default-pool
  // surfaces.
  if (width == 0 || height == 0 || width > 16384 || height > 16384 || !IsColorFormat(format) ||
      !FormatAllowed(format) || pool == D3DPOOL_MANAGED || pool > D3DPOOL_SCRATCH)
    hr = D3DERR_INVALIDCALL;
  else
    s = core_->objects.NewSurface(core_, SurfaceKind::Offscreen, width, height, format, pool, D3DMULTISAMPLE_NONE, 0,
                                  pool == D3DPOOL_DEFAULT);
  *surface = s;
  return hr;
}

// Only the back buffer and levels of render-target textures qualify; offscreen and depth-stencil
// surfaces never do.
static bool IsRenderTargetSurface(Surface* s) {
  if (s->kind == SurfaceKind::BackBuffer) return true;
  return s->kind == SurfaceKind::TextureLevel && s->container->IsRenderTarget();
}

HRESULT DeviceBase::SetRenderTarget(DWORD index, IDirect3DSurface9* surface) {
  Surface* s = static_cast<Surface*>(surface);
  // Only target 0 exists: clearing a higher index with null succeeds, and setting any surface
  // there fails.
  if (index > 0) return s ? D3DERR_INVALIDCALL : D3D_OK;  // one target at a time
  // Target 0 cannot be cleared; null is refused here.
  if (!s || !IsRenderTargetSurface(s) || s->Core() != core_) return D3DERR_INVALIDCALL;
  // The new target gets its reference before the old one is released, so setting the current
  // surface again never drops its count to zero.
  s->AddRef();
  if (renderTarget_) renderTarget_->Release();
  renderTarget_ = s;
  // A new target resets the viewport and the scissor rectangle to its size.
  state_.viewport = {0, 0, s->desc.Width, s->desc.Height, 0.0f, 1.0f};
  state_.scissor = {0, 0, static_cast<LONG>(s->desc.Width), static_cast<LONG>(s->desc.Height)};
  ++genViewport_;
  dirty_ |= kDirtyTargets | kDirtyViewport;
  return D3D_OK;
}

HRESULT DeviceBase::GetRenderTarget(DWORD index, IDirect3DSurface9** surface) {
  if (!surface) return D3DERR_INVALIDCALL;
  *surface = nullptr;
  // With no target set, the output stays null and the call answers D3DERR_NOTFOUND.
  if (index > 0 || !renderTarget_) return D3DERR_NOTFOUND;
  renderTarget_->AddRef();
  *surface = renderTarget_;
  return D3D_OK;
}

HRESULT DeviceBase::GetRenderTargetData(IDirect3DSurface9* renderTarget, IDirect3DSurface9* destSurface) {
  Surface* src = static_cast<Surface*>(renderTarget);
  Surface* dst = static_cast<Surface*>(destSurface);
  if (!src || !dst || src == dst || src->Core() != core_ || dst->Core() != core_ || !IsRenderTargetSurface(src))
    return D3DERR_INVALIDCALL;
  const D3DSURFACE_DESC& from = src->desc;
  const D3DSURFACE_DESC& to = dst->desc;
  if (to.Pool != D3DPOOL_SYSTEMMEM || to.Width != from.Width || to.Height != from.Height || to.Format != from.Format ||
      from.MultiSampleType != D3DMULTISAMPLE_NONE)
    return D3DERR_INVALIDCALL;
  // Arguments are checked first, so bad arguments answer D3DERR_INVALIDCALL even while the device
  // is lost.
  if (lost_ != Lost::None) return D3DERR_DEVICELOST;
  // A destination that is a texture level is written under its texture's lock and uploads again.
  std::unique_lock<std::mutex> destLock;
  // The destination's texture lock is held across the whole copy, including while the source's
  // texture lock is taken below.
  if (dst->kind == SurfaceKind::TextureLevel) destLock = std::unique_lock<std::mutex>(dst->container->mutex);
  Plane* out = PlaneOf(dst);
  // A plane the caller has locked is not overwritten.
  if (out->locked) return D3DERR_INVALIDCALL;
  out->Allocate();
  auto copy = [&](const Plane& in) {
    // A source plane with no bytes copies as zeros. Otherwise the number of bytes copied is the
    // size of the destination plane, which matches the source because the size and format checks
    // passed.
    if (in.bytes.empty())
      std::fill(out->bytes.begin(), out->bytes.end(), uint8_t{0});
    else
      std::copy(in.bytes.begin(), in.bytes.begin() + static_cast<std::ptrdiff_t>(out->bytes.size()),
                out->bytes.begin());
  };
  if (src->kind == SurfaceKind::TextureLevel) {
    std::lock_guard<std::mutex> hold(src->container->mutex);
    if (!ReadTexturePlane(src->container, src->face, src->level)) return D3DERR_INVALIDCALL;
    copy(src->container->PlaneAt(src->face, src->level));
  } else {
    if (!ReadSurfacePlane(src)) return D3DERR_INVALIDCALL;
    copy(src->plane);
  }
  if (dst->kind == SurfaceKind::TextureLevel) {
    out->dirty = true;
    // contentGen moves with release ordering after the bytes are written, so a reader that sees
    // the new generation also sees the data.
    dst->container->contentGen.fetch_add(1, std::memory_order_release);
  }
  return D3D_OK;
}

HRESULT DeviceBase::SetDepthStencilSurface(IDirect3DSurface9* surface) {
  Surface* s = static_cast<Surface*>(surface);
  // Null unbinds the depth surface; a non-null surface must be a depth-stencil surface of this
  // device.
  if (s && (s->kind != SurfaceKind::DepthStencil || s->Core() != core_)) return D3DERR_INVALIDCALL;
  if (s) s->AddRef();
  if (depthStencil_) depthStencil_->Release();
  depthStencil_ = s;
  dirty_ |= kDirtyTargets;
  return D3D_OK;
}

HRESULT DeviceBase::GetDepthStencilSurface(IDirect3DSurface9** surface) {
  if (!surface) return D3DERR_INVALIDCALL;
  *surface = depthStencil_;
  if (!depthStencil_) return D3DERR_NOTFOUND;
  depthStencil_->AddRef();
  return D3D_OK;
}

HRESULT DeviceBase::BeginScene() {
  if (inScene_) return D3DERR_INVALIDCALL;
  // The derived check runs only when no scene is open; if it fails, the scene stays closed.
  HRESULT hr = BeginSceneCheck();
  if (FAILED(hr)) return hr;
  inScene_ = true;
  return D3D_OK;
}

HRESULT DeviceBase::EndScene() {
  if (!inScene_) return D3DERR_INVALIDCALL;
  inScene_ = false;
  return D3D_OK;
}

// The hot spot must lie strictly inside the surface: a 32x32 bitmap accepts x and y from 0 to 31.
bool CursorBitmapValid(const Surface* s, const DeviceCore* core, UINT x, UINT y) {
  return s && s->Core() == core && s->desc.Format == D3DFMT_A8R8G8B8 && s->kind != SurfaceKind::BackBuffer &&
         x < s->desc.Width && y < s->desc.Height;
}

}  // namespace kzd3d9
