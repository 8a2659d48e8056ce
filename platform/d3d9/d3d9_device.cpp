// Shared device behaviour: state with the D3D9 defaults, state blocks, resource creation, render
// targets, Reset rules and lost states; the Direct3D object's enumeration over an adapter table.
#include "d3d9_device.h"

#include <cstring>

namespace kzd3d9 {

static DWORD FloatBits(float f) {
  DWORD d;
  std::memcpy(&d, &f, sizeof d);
  return d;
}

static void Identity(D3DMATRIX* m) {
  std::memset(m, 0, sizeof *m);
  m->_11 = m->_22 = m->_33 = m->_44 = 1.0f;
}

int TransformSlotOf(D3DTRANSFORMSTATETYPE state) {
  DWORD s = state;
  if (s == D3DTS_VIEW) return kTransView;
  if (s == D3DTS_PROJECTION) return kTransProj;
  if (s >= D3DTS_TEXTURE0 && s <= D3DTS_TEXTURE7) return kTransTex0 + static_cast<int>(s - D3DTS_TEXTURE0);
  if (s >= 256 && s < 256 + kMaxWorld) return kTransWorld0 + static_cast<int>(s - 256);
  return -1;
}

void SetDefaultStates(DeviceState* st, bool zEnable) {
  DWORD* rs = st->rs;
  std::memset(st->rs, 0, sizeof st->rs);
  rs[D3DRS_ZENABLE] = zEnable ? D3DZB_TRUE : D3DZB_FALSE;
  rs[D3DRS_FILLMODE] = D3DFILL_SOLID;
  rs[D3DRS_SHADEMODE] = D3DSHADE_GOURAUD;
  rs[D3DRS_ZWRITEENABLE] = TRUE;
  rs[D3DRS_LASTPIXEL] = TRUE;
  rs[D3DRS_SRCBLEND] = D3DBLEND_ONE;
  rs[D3DRS_DESTBLEND] = D3DBLEND_ZERO;
  rs[D3DRS_CULLMODE] = D3DCULL_CCW;
  rs[D3DRS_ZFUNC] = D3DCMP_LESSEQUAL;
  rs[D3DRS_ALPHAFUNC] = D3DCMP_ALWAYS;
  rs[D3DRS_FOGSTART] = FloatBits(0.0f);
  rs[D3DRS_FOGEND] = FloatBits(1.0f);
  rs[D3DRS_FOGDENSITY] = FloatBits(1.0f);
  rs[D3DRS_STENCILFAIL] = D3DSTENCILOP_KEEP;
  rs[D3DRS_STENCILZFAIL] = D3DSTENCILOP_KEEP;
  rs[D3DRS_STENCILPASS] = D3DSTENCILOP_KEEP;
  rs[D3DRS_STENCILFUNC] = D3DCMP_ALWAYS;
  rs[D3DRS_STENCILMASK] = 0xFFFFFFFF;
  rs[D3DRS_STENCILWRITEMASK] = 0xFFFFFFFF;
  rs[D3DRS_TEXTUREFACTOR] = 0xFFFFFFFF;
  rs[D3DRS_CLIPPING] = TRUE;
  rs[D3DRS_LIGHTING] = TRUE;
  rs[D3DRS_COLORVERTEX] = TRUE;
  rs[D3DRS_LOCALVIEWER] = TRUE;
  rs[D3DRS_DIFFUSEMATERIALSOURCE] = D3DMCS_COLOR1;
  rs[D3DRS_SPECULARMATERIALSOURCE] = D3DMCS_COLOR2;
  rs[D3DRS_AMBIENTMATERIALSOURCE] = D3DMCS_MATERIAL;
  rs[D3DRS_EMISSIVEMATERIALSOURCE] = D3DMCS_MATERIAL;
  rs[D3DRS_POINTSIZE] = FloatBits(1.0f);
  rs[D3DRS_POINTSIZE_MIN] = FloatBits(1.0f);
  rs[D3DRS_POINTSCALE_A] = FloatBits(1.0f);
  rs[D3DRS_MULTISAMPLEANTIALIAS] = TRUE;
  rs[D3DRS_MULTISAMPLEMASK] = 0xFFFFFFFF;
  rs[D3DRS_DEBUGMONITORTOKEN] = 0xbaadcafe;
  rs[D3DRS_POINTSIZE_MAX] = FloatBits(64.0f);
  rs[D3DRS_COLORWRITEENABLE] = 0xF;
  rs[D3DRS_BLENDOP] = D3DBLENDOP_ADD;
  rs[D3DRS_POSITIONDEGREE] = 3;
  rs[D3DRS_NORMALDEGREE] = 1;
  rs[D3DRS_MINTESSELLATIONLEVEL] = FloatBits(1.0f);
  rs[D3DRS_MAXTESSELLATIONLEVEL] = FloatBits(1.0f);
  rs[D3DRS_ADAPTIVETESS_Z] = FloatBits(1.0f);
  rs[D3DRS_CCW_STENCILFAIL] = D3DSTENCILOP_KEEP;
  rs[D3DRS_CCW_STENCILZFAIL] = D3DSTENCILOP_KEEP;
  rs[D3DRS_CCW_STENCILPASS] = D3DSTENCILOP_KEEP;
  rs[D3DRS_CCW_STENCILFUNC] = D3DCMP_ALWAYS;
  rs[D3DRS_COLORWRITEENABLE1] = 0xF;
  rs[D3DRS_COLORWRITEENABLE2] = 0xF;
  rs[D3DRS_COLORWRITEENABLE3] = 0xF;
  rs[D3DRS_BLENDFACTOR] = 0xFFFFFFFF;
  rs[D3DRS_SRCBLENDALPHA] = D3DBLEND_ONE;
  rs[D3DRS_DESTBLENDALPHA] = D3DBLEND_ZERO;
  rs[D3DRS_BLENDOPALPHA] = D3DBLENDOP_ADD;

  std::memset(st->tss, 0, sizeof st->tss);
  for (int s = 0; s < kMaxStages; ++s) {
    DWORD* t = st->tss[s];
    t[D3DTSS_COLOROP] = s == 0 ? D3DTOP_MODULATE : D3DTOP_DISABLE;
    t[D3DTSS_COLORARG1] = D3DTA_TEXTURE;
    t[D3DTSS_COLORARG2] = D3DTA_CURRENT;
    t[D3DTSS_ALPHAOP] = s == 0 ? D3DTOP_SELECTARG1 : D3DTOP_DISABLE;
    t[D3DTSS_ALPHAARG1] = D3DTA_TEXTURE;
    t[D3DTSS_ALPHAARG2] = D3DTA_CURRENT;
    t[D3DTSS_TEXCOORDINDEX] = static_cast<DWORD>(s);
    t[D3DTSS_COLORARG0] = D3DTA_CURRENT;
    t[D3DTSS_ALPHAARG0] = D3DTA_CURRENT;
    t[D3DTSS_RESULTARG] = D3DTA_CURRENT;
  }
  std::memset(st->samp, 0, sizeof st->samp);
  for (int s = 0; s < kMaxSamplers; ++s) {
    DWORD* p = st->samp[s];
    p[D3DSAMP_ADDRESSU] = D3DTADDRESS_WRAP;
    p[D3DSAMP_ADDRESSV] = D3DTADDRESS_WRAP;
    p[D3DSAMP_ADDRESSW] = D3DTADDRESS_WRAP;
    p[D3DSAMP_MAGFILTER] = D3DTEXF_POINT;
    p[D3DSAMP_MINFILTER] = D3DTEXF_POINT;
    p[D3DSAMP_MIPFILTER] = D3DTEXF_NONE;
    p[D3DSAMP_MAXANISOTROPY] = 1;
  }
  for (D3DMATRIX& m : st->transforms) Identity(&m);
  std::memset(&st->material, 0, sizeof st->material);
  st->lights.clear();
  st->fvf = 0;
}

// ---- DeviceBase ----

DeviceBase::DeviceBase(IDirect3D9* d3d, bool recording, UINT adapter, D3DDEVTYPE type, HWND focus,
                       DWORD behavior, const D3DCAPS9& caps, const D3DDISPLAYMODE& mode)
    : core_(new DeviceCore(recording)), d3d_(d3d), caps_(caps), displayMode_(mode) {
  d3d_->AddRef();
  creation_.AdapterOrdinal = adapter;
  creation_.DeviceType = type;
  creation_.hFocusWindow = focus;
  creation_.BehaviorFlags = behavior;
  softwareVP_ = (behavior & D3DCREATE_SOFTWARE_VERTEXPROCESSING) != 0;
  ownerThread_ = std::this_thread::get_id();
  SetDefaultStates(&state_, false);
  core_->device.store(this, std::memory_order_release);
}

DeviceBase::~DeviceBase() {
  if (recordingBlock_) recordingBlock_->Release();
  ReleaseBindings();
  ReleaseImplicitSurfaces();
  core_->device.store(nullptr, std::memory_order_release);
  core_->Release();
  d3d_->Release();
}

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
  renderTarget_ = backBuffer_;
  renderTarget_->AddRef();
  if (autoDepth_) {
    depthStencil_ = autoDepth_;
    depthStencil_->AddRef();
  }
  state_.viewport = {0, 0, params.BackBufferWidth, params.BackBufferHeight, 0.0f, 1.0f};
  dirty_ = kDirtyAll;
  return D3D_OK;
}

HRESULT DeviceBase::NormalizePresent(D3DPRESENT_PARAMETERS* p) {
  if (p->BackBufferCount > 1) return D3DERR_INVALIDCALL;
  if (p->BackBufferCount == 0) p->BackBufferCount = 1;
  if (p->BackBufferFormat == D3DFMT_UNKNOWN && p->Windowed) p->BackBufferFormat = displayMode_.Format;
  if (p->BackBufferFormat != D3DFMT_A8R8G8B8 && p->BackBufferFormat != D3DFMT_X8R8G8B8)
    return D3DERR_INVALIDCALL;
  if (!FormatAllowed(p->BackBufferFormat)) return D3DERR_INVALIDCALL;
  if (p->EnableAutoDepthStencil &&
      (!IsDepthFormat(p->AutoDepthStencilFormat) || !FormatAllowed(p->AutoDepthStencilFormat)))
    return D3DERR_INVALIDCALL;
  if (p->MultiSampleType > D3DMULTISAMPLE_16_SAMPLES) return D3DERR_INVALIDCALL;
  if (p->BackBufferWidth == 0 || p->BackBufferHeight == 0) {
    if (!p->Windowed) return D3DERR_INVALIDCALL;
    if (p->BackBufferWidth == 0) p->BackBufferWidth = 640;
    if (p->BackBufferHeight == 0) p->BackBufferHeight = 480;
  }
  if (p->BackBufferWidth > 16384 || p->BackBufferHeight > 16384) return D3DERR_INVALIDCALL;
  return D3D_OK;
}

HRESULT DeviceBase::MakeImplicitSurfaces(const D3DPRESENT_PARAMETERS& p) {
  backBuffer_ = new Surface(core_, SurfaceKind::BackBuffer, p.BackBufferWidth, p.BackBufferHeight,
                            p.BackBufferFormat, D3DPOOL_DEFAULT, p.MultiSampleType,
                            p.MultiSampleQuality, false);
  if (p.EnableAutoDepthStencil)
    autoDepth_ = new Surface(core_, SurfaceKind::DepthStencil, p.BackBufferWidth,
                             p.BackBufferHeight, p.AutoDepthStencilFormat, D3DPOOL_DEFAULT,
                             p.MultiSampleType, p.MultiSampleQuality, false);
  return D3D_OK;
}

void DeviceBase::ReleaseImplicitSurfaces() {
  if (backBuffer_) backBuffer_->Release();
  if (autoDepth_) autoDepth_->Release();
  backBuffer_ = nullptr;
  autoDepth_ = nullptr;
}

void DeviceBase::ReleaseBindings() {
  for (auto& t : state_.textures) {
    if (t) t->Release();
    t = nullptr;
  }
  for (auto& s : state_.streams) {
    if (s.buffer) s.buffer->Release();
    s = StreamBinding{};
  }
  if (state_.indices) state_.indices->Release();
  state_.indices = nullptr;
  if (state_.decl) state_.decl->Release();
  state_.decl = nullptr;
  if (renderTarget_) renderTarget_->Release();
  renderTarget_ = nullptr;
  if (depthStencil_) depthStencil_->Release();
  depthStencil_ = nullptr;
  if (program_) program_->Release();
  program_ = nullptr;
  dirty_ = kDirtyAll;
}

HRESULT DeviceBase::UseProgram(D3D9Program* program) {
  if (IsRecording()) CallRecord("ProgramUse").Obj("prog", program ? program->serial : 0);
  if (program && program->core != core_) return D3DERR_INVALIDCALL;
  if (program == program_) return D3D_OK;
  if (program) program->AddRef();
  if (program_) program_->Release();
  program_ = program;
  dirty_ |= kDirtyProgram;
  return D3D_OK;
}

HRESULT DeviceBase::QueryInterface(REFIID, void** object) {
  if (object) *object = nullptr;
  return E_NOINTERFACE;
}

ULONG DeviceBase::AddRef() { return refs_.fetch_add(1) + 1; }

ULONG DeviceBase::Release() {
  ULONG left = refs_.fetch_sub(1) - 1;
  if (left == 0) delete this;
  return left;
}

HRESULT DeviceBase::TestCooperativeLevel() {
  if (IsRecording()) CallRecord("TestCooperativeLevel");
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
  if (IsRecording()) {
    CallRecord r("Reset");
    if (parameters)
      r.U(parameters->BackBufferWidth).U(parameters->BackBufferHeight)
          .U(parameters->BackBufferFormat).U(parameters->MultiSampleType)
          .U(parameters->Windowed).U(parameters->PresentationInterval);
  }
  if (!parameters) return D3DERR_INVALIDCALL;
  if (lost_ == Lost::Lost) return D3DERR_DEVICELOST;
  if (recordingBlock_) {
    recordingBlock_->Release();
    recordingBlock_ = nullptr;
  }
  D3DPRESENT_PARAMETERS params = *parameters;
  HRESULT hr = NormalizePresent(&params);
  if (FAILED(hr)) {
    lost_ = Lost::NotReset;
    return hr;
  }
  ReleaseBindings();
  // Default-pool resources must all be gone, the implicit surfaces included.
  bool busy = core_->defaultPoolAlive.load() > 0 || (backBuffer_ && backBuffer_->RefCount() > 1) ||
              (autoDepth_ && autoDepth_->RefCount() > 1);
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
  ++genWorld_, ++genView_, ++genProj_, ++genTexMatrices_, ++genMaterial_, ++genLights_,
      ++genViewport_, ++genRenderStates_;
  lost_ = Lost::None;
  inScene_ = false;
  return D3D_OK;
}

HRESULT DeviceBase::GetBackBuffer(UINT swapChain, UINT backBuffer, D3DBACKBUFFER_TYPE,
                                  IDirect3DSurface9** surface) {
  if (IsRecording()) CallRecord("GetBackBuffer").U(swapChain).U(backBuffer);
  if (!surface) return D3DERR_INVALIDCALL;
  *surface = nullptr;
  if (swapChain != 0 || backBuffer != 0 || !backBuffer_) return D3DERR_INVALIDCALL;
  backBuffer_->AddRef();
  *surface = backBuffer_;
  return D3D_OK;
}

HRESULT DeviceBase::CreateTexture(UINT width, UINT height, UINT levels, DWORD usage,
                                  D3DFORMAT format, D3DPOOL pool, IDirect3DTexture9** texture,
                                  HANDLE*) {
  HRESULT hr = D3D_OK;
  if (!texture) return D3DERR_INVALIDCALL;
  *texture = nullptr;
  if (width == 0 || height == 0 || width > caps_.MaxTextureWidth || height > caps_.MaxTextureHeight ||
      !IsColorFormat(format) || !FormatAllowed(format) || (usage & D3DUSAGE_DEPTHSTENCIL) ||
      ((usage & D3DUSAGE_RENDERTARGET) && pool != D3DPOOL_DEFAULT) || pool > D3DPOOL_SCRATCH)
    hr = D3DERR_INVALIDCALL;
  Texture* t = nullptr;
  if (SUCCEEDED(hr)) {
    t = new Texture(core_, width, height, levels, usage, format, pool);
    if (levels > t->store.levels) {
      t->Release();
      t = nullptr;
      hr = D3DERR_INVALIDCALL;
    }
  }
  if (IsRecording())
    CallRecord("CreateTexture").U(width).U(height).U(levels).Hex(usage).U(format).U(pool)
        .Obj("tex", t ? t->Serial() : 0);
  *texture = t;
  return hr;
}

HRESULT DeviceBase::CreateCubeTexture(UINT edge, UINT levels, DWORD usage, D3DFORMAT format,
                                      D3DPOOL pool, IDirect3DCubeTexture9** texture, HANDLE*) {
  HRESULT hr = D3D_OK;
  if (!texture) return D3DERR_INVALIDCALL;
  *texture = nullptr;
  if (edge == 0 || edge > caps_.MaxTextureWidth || !IsColorFormat(format) || !FormatAllowed(format) ||
      (usage & D3DUSAGE_DEPTHSTENCIL) ||
      ((usage & D3DUSAGE_RENDERTARGET) && pool != D3DPOOL_DEFAULT) || pool > D3DPOOL_SCRATCH)
    hr = D3DERR_INVALIDCALL;
  CubeTexture* t = nullptr;
  if (SUCCEEDED(hr)) {
    t = new CubeTexture(core_, edge, levels, usage, format, pool);
    if (levels > t->store.levels) {
      t->Release();
      t = nullptr;
      hr = D3DERR_INVALIDCALL;
    }
  }
  if (IsRecording())
    CallRecord("CreateCubeTexture").U(edge).U(levels).Hex(usage).U(format).U(pool)
        .Obj("cube", t ? t->Serial() : 0);
  *texture = t;
  return hr;
}

HRESULT DeviceBase::CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool,
                                       IDirect3DVertexBuffer9** buffer, HANDLE*) {
  if (!buffer) return D3DERR_INVALIDCALL;
  *buffer = nullptr;
  VertexBuffer* b = nullptr;
  HRESULT hr = D3D_OK;
  if (length == 0 || pool > D3DPOOL_SCRATCH || (usage & (D3DUSAGE_RENDERTARGET | D3DUSAGE_DEPTHSTENCIL)))
    hr = D3DERR_INVALIDCALL;
  else
    b = new VertexBuffer(core_, length, usage, fvf, pool);
  if (IsRecording())
    CallRecord("CreateVertexBuffer").U(length).Hex(usage).Hex(fvf).U(pool).Obj("vb", b ? b->Serial() : 0);
  *buffer = b;
  return hr;
}

HRESULT DeviceBase::CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                      IDirect3DIndexBuffer9** buffer, HANDLE*) {
  if (!buffer) return D3DERR_INVALIDCALL;
  *buffer = nullptr;
  IndexBuffer* b = nullptr;
  HRESULT hr = D3D_OK;
  if (length == 0 || pool > D3DPOOL_SCRATCH ||
      (format != D3DFMT_INDEX16 && format != D3DFMT_INDEX32) || !FormatAllowed(format) ||
      (usage & (D3DUSAGE_RENDERTARGET | D3DUSAGE_DEPTHSTENCIL)))
    hr = D3DERR_INVALIDCALL;
  else
    b = new IndexBuffer(core_, length, usage, format, pool);
  if (IsRecording())
    CallRecord("CreateIndexBuffer").U(length).Hex(usage).U(format).U(pool).Obj("ib", b ? b->Serial() : 0);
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
  if (width == 0 || height == 0 || width > 16384 || height > 16384 || !IsDepthFormat(format) ||
      !FormatAllowed(format) || multiSample > D3DMULTISAMPLE_16_SAMPLES)
    hr = D3DERR_INVALIDCALL;
  else
    s = new Surface(core_, SurfaceKind::DepthStencil, width, height, format, D3DPOOL_DEFAULT,
                    multiSample, quality, true);
  if (IsRecording())
    CallRecord("CreateDepthStencilSurface").U(width).U(height).U(format).U(multiSample)
        .Obj("surf", s ? s->Serial() : 0);
  *surface = s;
  return hr;
}

HRESULT DeviceBase::CreateOffscreenPlainSurface(UINT width, UINT height, D3DFORMAT format,
                                                D3DPOOL pool, IDirect3DSurface9** surface, HANDLE*) {
  if (!surface) return D3DERR_INVALIDCALL;
  *surface = nullptr;
  Surface* s = nullptr;
  HRESULT hr = D3D_OK;
  if (width == 0 || height == 0 || width > 16384 || height > 16384 || !IsColorFormat(format) ||
      !FormatAllowed(format) || pool == D3DPOOL_MANAGED || pool > D3DPOOL_SCRATCH)
    hr = D3DERR_INVALIDCALL;
  else
    s = new Surface(core_, SurfaceKind::Offscreen, width, height, format, pool,
                    D3DMULTISAMPLE_NONE, 0, pool == D3DPOOL_DEFAULT);
  if (IsRecording())
    CallRecord("CreateOffscreenPlainSurface").U(width).U(height).U(format).U(pool)
        .Obj("surf", s ? s->Serial() : 0);
  *surface = s;
  return hr;
}

static bool IsRenderTargetSurface(Surface* s) {
  if (s->kind == SurfaceKind::BackBuffer) return true;
  return s->kind == SurfaceKind::TextureLevel && s->container->IsRenderTarget();
}

HRESULT DeviceBase::SetRenderTarget(DWORD index, IDirect3DSurface9* surface) {
  Surface* s = static_cast<Surface*>(surface);
  if (IsRecording()) CallRecord("SetRenderTarget").U(index).Obj("surf", s ? s->Serial() : 0);
  if (index > 0) return s ? D3DERR_INVALIDCALL : D3D_OK;  // one target at a time
  if (!s || !IsRenderTargetSurface(s) || s->Core() != core_) return D3DERR_INVALIDCALL;
  s->AddRef();
  if (renderTarget_) renderTarget_->Release();
  renderTarget_ = s;
  // A new target resets the viewport to its size.
  state_.viewport = {0, 0, s->desc.Width, s->desc.Height, 0.0f, 1.0f};
  ++genViewport_;
  dirty_ |= kDirtyTargets | kDirtyViewport;
  return D3D_OK;
}

HRESULT DeviceBase::GetRenderTarget(DWORD index, IDirect3DSurface9** surface) {
  if (!surface) return D3DERR_INVALIDCALL;
  *surface = nullptr;
  if (index > 0 || !renderTarget_) return D3DERR_NOTFOUND;
  renderTarget_->AddRef();
  *surface = renderTarget_;
  return D3D_OK;
}

HRESULT DeviceBase::SetDepthStencilSurface(IDirect3DSurface9* surface) {
  Surface* s = static_cast<Surface*>(surface);
  if (IsRecording()) CallRecord("SetDepthStencilSurface").Obj("surf", s ? s->Serial() : 0);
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
  if (IsRecording()) CallRecord("BeginScene");
  if (inScene_) return D3DERR_INVALIDCALL;
  HRESULT hr = BeginSceneCheck();
  if (FAILED(hr)) return hr;
  inScene_ = true;
  return D3D_OK;
}

HRESULT DeviceBase::EndScene() {
  if (IsRecording()) CallRecord("EndScene");
  if (!inScene_) return D3DERR_INVALIDCALL;
  inScene_ = false;
  return D3D_OK;
}

// ---- State setters ----

void DeviceBase::SetRenderStateValue(D3DRENDERSTATETYPE state, DWORD value) {
  if (recordingBlock_) {
    recordingBlock_->values.rs[state] = value;
    recordingBlock_->mask.rs.set(state);
    return;
  }
  if (state_.rs[state] == value) return;
  state_.rs[state] = value;
  dirty_ |= kDirtyRenderStates;
  ++genRenderStates_;
}

void DeviceBase::SetStageStateValue(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) {
  if (recordingBlock_) {
    recordingBlock_->values.tss[stage][type] = value;
    recordingBlock_->mask.tss.set(stage * D3D9_TEXTURESTAGESTATE_COUNT + type);
    return;
  }
  if (state_.tss[stage][type] == value) return;
  state_.tss[stage][type] = value;
  dirty_ |= kDirtyStageStates;
}

void DeviceBase::SetSamplerValue(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value) {
  if (recordingBlock_) {
    recordingBlock_->values.samp[sampler][type] = value;
    recordingBlock_->mask.samp.set(sampler * D3D9_SAMPLERSTATE_COUNT + type);
    return;
  }
  if (state_.samp[sampler][type] == value) return;
  state_.samp[sampler][type] = value;
  dirty_ |= kDirtySamplers;
}

void DeviceBase::SetTransformValue(int slot, const D3DMATRIX& matrix) {
  if (recordingBlock_) {
    recordingBlock_->values.transforms[slot] = matrix;
    recordingBlock_->mask.transforms.set(slot);
    return;
  }
  state_.transforms[slot] = matrix;
  if (slot == kTransView) {
    dirty_ |= kDirtyView;
    ++genView_;
  } else if (slot == kTransProj) {
    dirty_ |= kDirtyProj;
    ++genProj_;
  } else if (slot >= kTransWorld0) {
    dirty_ |= kDirtyWorld;
    ++genWorld_;
  } else {
    dirty_ |= kDirtyTexMatrices;
    ++genTexMatrices_;
  }
}

void DeviceBase::SetViewportValue(const D3DVIEWPORT9& viewport) {
  if (recordingBlock_) {
    recordingBlock_->values.viewport = viewport;
    recordingBlock_->mask.viewport = true;
    return;
  }
  state_.viewport = viewport;
  dirty_ |= kDirtyViewport;
  ++genViewport_;
}

void DeviceBase::SetMaterialValue(const D3DMATERIAL9& material) {
  if (recordingBlock_) {
    recordingBlock_->values.material = material;
    recordingBlock_->mask.material = true;
    return;
  }
  state_.material = material;
  dirty_ |= kDirtyMaterial;
  ++genMaterial_;
}

void DeviceBase::SetLightValue(DWORD index, const D3DLIGHT9& light) {
  if (recordingBlock_) {
    recordingBlock_->values.lights[index].light = light;
    recordingBlock_->mask.lights[index] = true;
    return;
  }
  state_.lights[index].light = light;
  dirty_ |= kDirtyLights;
  ++genLights_;
}

// The light a LightEnable of an index never set gets: white, directional, along +z.
static D3DLIGHT9 DefaultLight() {
  D3DLIGHT9 l{};
  l.Type = D3DLIGHT_DIRECTIONAL;
  l.Diffuse = {1.0f, 1.0f, 1.0f, 0.0f};
  l.Direction = {0.0f, 0.0f, 1.0f};
  return l;
}

void DeviceBase::SetLightEnableValue(DWORD index, bool enable) {
  if (recordingBlock_) {
    auto it = recordingBlock_->values.lights.find(index);
    if (it == recordingBlock_->values.lights.end()) {
      auto dev = state_.lights.find(index);
      recordingBlock_->values.lights[index].light =
          dev != state_.lights.end() ? dev->second.light : DefaultLight();
      recordingBlock_->mask.lights.emplace(index, false);
    }
    recordingBlock_->values.lights[index].enabled = enable;
    return;
  }
  auto it = state_.lights.find(index);
  if (it == state_.lights.end()) it = state_.lights.emplace(index, LightSlot{DefaultLight(), false}).first;
  if (it->second.enabled == enable) return;
  it->second.enabled = enable;
  dirty_ |= kDirtyLights;
  ++genLights_;
}

void DeviceBase::SetTextureValue(DWORD stage, IDirect3DBaseTexture9* texture) {
  IDirect3DBaseTexture9** slot = recordingBlock_ ? &recordingBlock_->values.textures[stage]
                                                 : &state_.textures[stage];
  if (recordingBlock_) recordingBlock_->mask.textures.set(stage);
  if (*slot == texture) return;
  if (texture) texture->AddRef();
  if (*slot) (*slot)->Release();
  *slot = texture;
  if (!recordingBlock_) dirty_ |= kDirtyTextures;
}

void DeviceBase::SetStreamValue(UINT stream, IDirect3DVertexBuffer9* buffer, UINT offset,
                                UINT stride) {
  StreamBinding* slot = recordingBlock_ ? &recordingBlock_->values.streams[stream]
                                        : &state_.streams[stream];
  if (recordingBlock_) recordingBlock_->mask.streams.set(stream);
  if (buffer) buffer->AddRef();
  if (slot->buffer) slot->buffer->Release();
  *slot = {buffer, offset, stride};
  if (!recordingBlock_) dirty_ |= kDirtyStreams;
}

void DeviceBase::SetIndicesValue(IDirect3DIndexBuffer9* buffer) {
  IDirect3DIndexBuffer9** slot = recordingBlock_ ? &recordingBlock_->values.indices : &state_.indices;
  if (recordingBlock_) recordingBlock_->mask.indices = true;
  if (buffer) buffer->AddRef();
  if (*slot) (*slot)->Release();
  *slot = buffer;
  if (!recordingBlock_) dirty_ |= kDirtyIndices;
}

void DeviceBase::SetVertexFormatValue(DWORD fvf, IDirect3DVertexDeclaration9* decl) {
  DeviceState& target = recordingBlock_ ? recordingBlock_->values : state_;
  if (recordingBlock_) recordingBlock_->mask.vertexFormat = true;
  if (decl) decl->AddRef();
  if (target.decl) target.decl->Release();
  target.decl = decl;
  target.fvf = fvf;
  if (!recordingBlock_) dirty_ |= kDirtyVertexFormat;
}

// ---- Public state calls ----

HRESULT DeviceBase::SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) {
  if (IsRecording()) {
    CallRecord r("SetTransform");
    r.U(state);
    if (matrix) r.Floats(&matrix->_11, 16);
  }
  if (!matrix) return D3DERR_INVALIDCALL;
  int slot = TransformSlotOf(state);
  if (slot >= 0) SetTransformValue(slot, *matrix);
  return D3D_OK;
}

HRESULT DeviceBase::GetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX* matrix) {
  if (!matrix) return D3DERR_INVALIDCALL;
  int slot = TransformSlotOf(state);
  if (slot < 0) {
    Identity(matrix);
    return D3D_OK;
  }
  *matrix = state_.transforms[slot];
  return D3D_OK;
}

HRESULT DeviceBase::SetViewport(const D3DVIEWPORT9* vp) {
  if (IsRecording()) {
    CallRecord r("SetViewport");
    if (vp) r.U(vp->X).U(vp->Y).U(vp->Width).U(vp->Height).F(vp->MinZ).F(vp->MaxZ);
  }
  if (!vp || vp->Width == 0 || vp->Height == 0 || !renderTarget_) return D3DERR_INVALIDCALL;
  const D3DSURFACE_DESC& d = renderTarget_->desc;
  if (static_cast<uint64_t>(vp->X) + vp->Width > d.Width ||
      static_cast<uint64_t>(vp->Y) + vp->Height > d.Height)
    return D3DERR_INVALIDCALL;
  SetViewportValue(*vp);
  return D3D_OK;
}

HRESULT DeviceBase::GetViewport(D3DVIEWPORT9* viewport) {
  if (!viewport) return D3DERR_INVALIDCALL;
  *viewport = state_.viewport;
  return D3D_OK;
}

HRESULT DeviceBase::SetMaterial(const D3DMATERIAL9* material) {
  if (IsRecording()) {
    CallRecord r("SetMaterial");
    if (material) r.Floats(&material->Diffuse.r, 17);
  }
  if (!material) return D3DERR_INVALIDCALL;
  SetMaterialValue(*material);
  return D3D_OK;
}

HRESULT DeviceBase::GetMaterial(D3DMATERIAL9* material) {
  if (!material) return D3DERR_INVALIDCALL;
  *material = state_.material;
  return D3D_OK;
}

HRESULT DeviceBase::SetLight(DWORD index, const D3DLIGHT9* light) {
  if (IsRecording()) {
    CallRecord r("SetLight");
    r.U(index);
    if (light) r.U(light->Type).Floats(&light->Diffuse.r, 25);
  }
  if (!light || light->Type < D3DLIGHT_POINT || light->Type > D3DLIGHT_DIRECTIONAL)
    return D3DERR_INVALIDCALL;
  SetLightValue(index, *light);
  return D3D_OK;
}

HRESULT DeviceBase::GetLight(DWORD index, D3DLIGHT9* light) {
  if (!light) return D3DERR_INVALIDCALL;
  auto it = state_.lights.find(index);
  if (it == state_.lights.end()) return D3DERR_INVALIDCALL;
  *light = it->second.light;
  return D3D_OK;
}

HRESULT DeviceBase::LightEnable(DWORD index, BOOL enable) {
  if (IsRecording()) CallRecord("LightEnable").U(index).U(enable ? 1 : 0);
  SetLightEnableValue(index, enable != FALSE);
  return D3D_OK;
}

HRESULT DeviceBase::GetLightEnable(DWORD index, BOOL* enable) {
  if (!enable) return D3DERR_INVALIDCALL;
  auto it = state_.lights.find(index);
  if (it == state_.lights.end()) return D3DERR_INVALIDCALL;
  *enable = it->second.enabled ? 128 : FALSE;  // D3D9 reports an enabled light as 128
  return D3D_OK;
}

HRESULT DeviceBase::SetRenderState(D3DRENDERSTATETYPE state, DWORD value) {
  if (IsRecording()) CallRecord("SetRenderState").U(state).U(value);
  if (state >= D3D9_RENDERSTATE_COUNT) return D3DERR_INVALIDCALL;
  SetRenderStateValue(state, value);
  return D3D_OK;
}

HRESULT DeviceBase::GetRenderState(D3DRENDERSTATETYPE state, DWORD* value) {
  if (!value || state >= D3D9_RENDERSTATE_COUNT) return D3DERR_INVALIDCALL;
  *value = state_.rs[state];
  return D3D_OK;
}

HRESULT DeviceBase::GetTexture(DWORD stage, IDirect3DBaseTexture9** texture) {
  if (!texture || stage >= kMaxSamplers) return D3DERR_INVALIDCALL;
  *texture = state_.textures[stage];
  if (*texture) (*texture)->AddRef();
  return D3D_OK;
}

HRESULT DeviceBase::SetTexture(DWORD stage, IDirect3DBaseTexture9* texture) {
  if (IsRecording())
    CallRecord("SetTexture").U(stage).Obj(texture && texture->GetType() == D3DRTYPE_CUBETEXTURE ? "cube" : "tex",
                                         SerialOf(texture));
  if (stage >= kMaxSamplers) return D3DERR_INVALIDCALL;
  SetTextureValue(stage, texture);
  return D3D_OK;
}

HRESULT DeviceBase::GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD* value) {
  if (!value || stage >= kMaxStages || type >= D3D9_TEXTURESTAGESTATE_COUNT) return D3DERR_INVALIDCALL;
  *value = state_.tss[stage][type];
  return D3D_OK;
}

HRESULT DeviceBase::SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) {
  if (IsRecording()) CallRecord("SetTextureStageState").U(stage).U(type).U(value);
  if (stage >= kMaxStages || type >= D3D9_TEXTURESTAGESTATE_COUNT) return D3DERR_INVALIDCALL;
  SetStageStateValue(stage, type, value);
  return D3D_OK;
}

HRESULT DeviceBase::GetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD* value) {
  if (!value || sampler >= kMaxSamplers || type >= D3D9_SAMPLERSTATE_COUNT) return D3DERR_INVALIDCALL;
  *value = state_.samp[sampler][type];
  return D3D_OK;
}

HRESULT DeviceBase::SetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value) {
  if (IsRecording()) CallRecord("SetSamplerState").U(sampler).U(type).U(value);
  if (sampler >= kMaxSamplers || type >= D3D9_SAMPLERSTATE_COUNT) return D3DERR_INVALIDCALL;
  SetSamplerValue(sampler, type, value);
  return D3D_OK;
}

HRESULT DeviceBase::SetSoftwareVertexProcessing(BOOL software) {
  if (IsRecording()) CallRecord("SetSoftwareVertexProcessing").U(software ? 1 : 0);
  softwareVP_ = software != FALSE;
  return D3D_OK;
}

BOOL DeviceBase::GetSoftwareVertexProcessing() { return softwareVP_ ? TRUE : FALSE; }

HRESULT DeviceBase::CreateVertexDeclaration(const D3DVERTEXELEMENT9* elements,
                                            IDirect3DVertexDeclaration9** declaration) {
  if (!declaration) return D3DERR_INVALIDCALL;
  *declaration = nullptr;
  VertexLayout layout;
  VertexDeclaration* d = nullptr;
  if (LayoutFromElements(elements, &layout)) d = new VertexDeclaration(core_, elements, layout);
  if (IsRecording()) {
    CallRecord r("CreateVertexDeclaration");
    if (d)
      for (const D3DVERTEXELEMENT9& e : d->elements)
        if (e.Stream != 0xFF) r.U(e.Stream).U(e.Offset).U(e.Type).U(e.Usage).U(e.UsageIndex);
    r.Obj("decl", d ? d->Serial() : 0);
  }
  *declaration = d;
  return d ? D3D_OK : D3DERR_INVALIDCALL;
}

HRESULT DeviceBase::SetVertexDeclaration(IDirect3DVertexDeclaration9* declaration) {
  if (IsRecording())
    CallRecord("SetVertexDeclaration")
        .Obj("decl", declaration ? static_cast<VertexDeclaration*>(declaration)->Serial() : 0);
  SetVertexFormatValue(0, declaration);
  return D3D_OK;
}

HRESULT DeviceBase::GetVertexDeclaration(IDirect3DVertexDeclaration9** declaration) {
  if (!declaration) return D3DERR_INVALIDCALL;
  *declaration = state_.decl;
  if (state_.decl) state_.decl->AddRef();
  return D3D_OK;
}

HRESULT DeviceBase::SetFVF(DWORD fvf) {
  if (IsRecording()) CallRecord("SetFVF").Hex(fvf);
  SetVertexFormatValue(fvf, nullptr);
  return D3D_OK;
}

HRESULT DeviceBase::GetFVF(DWORD* fvf) {
  if (!fvf) return D3DERR_INVALIDCALL;
  *fvf = state_.fvf;
  return D3D_OK;
}

HRESULT DeviceBase::SetVertexShader(IDirect3DVertexShader9* shader) {
  if (IsRecording()) CallRecord("SetVertexShader").U(shader ? 1 : 0);
  return shader ? D3DERR_INVALIDCALL : D3D_OK;
}

HRESULT DeviceBase::GetVertexShader(IDirect3DVertexShader9** shader) {
  if (!shader) return D3DERR_INVALIDCALL;
  *shader = nullptr;
  return D3D_OK;
}

HRESULT DeviceBase::SetPixelShader(IDirect3DPixelShader9* shader) {
  if (IsRecording()) CallRecord("SetPixelShader").U(shader ? 1 : 0);
  return shader ? D3DERR_INVALIDCALL : D3D_OK;
}

HRESULT DeviceBase::GetPixelShader(IDirect3DPixelShader9** shader) {
  if (!shader) return D3DERR_INVALIDCALL;
  *shader = nullptr;
  return D3D_OK;
}

HRESULT DeviceBase::SetStreamSource(UINT stream, IDirect3DVertexBuffer9* buffer, UINT offset,
                                    UINT stride) {
  if (IsRecording())
    CallRecord("SetStreamSource").U(stream)
        .Obj("vb", buffer ? static_cast<VertexBuffer*>(buffer)->Serial() : 0).U(offset).U(stride);
  if (stream >= kMaxStreams) return D3DERR_INVALIDCALL;
  SetStreamValue(stream, buffer, offset, stride);
  return D3D_OK;
}

HRESULT DeviceBase::GetStreamSource(UINT stream, IDirect3DVertexBuffer9** buffer, UINT* offset,
                                    UINT* stride) {
  if (!buffer || !offset || !stride || stream >= kMaxStreams) return D3DERR_INVALIDCALL;
  const StreamBinding& s = state_.streams[stream];
  *buffer = s.buffer;
  if (s.buffer) s.buffer->AddRef();
  *offset = s.offset;
  *stride = s.stride;
  return D3D_OK;
}

HRESULT DeviceBase::SetIndices(IDirect3DIndexBuffer9* buffer) {
  if (IsRecording())
    CallRecord("SetIndices").Obj("ib", buffer ? static_cast<IndexBuffer*>(buffer)->Serial() : 0);
  SetIndicesValue(buffer);
  return D3D_OK;
}

HRESULT DeviceBase::GetIndices(IDirect3DIndexBuffer9** buffer) {
  if (!buffer) return D3DERR_INVALIDCALL;
  *buffer = state_.indices;
  if (state_.indices) state_.indices->AddRef();
  return D3D_OK;
}

// ---- State blocks ----

static void MaskRenderStates(StateMask* m, const D3DRENDERSTATETYPE* list, size_t n) {
  for (size_t i = 0; i < n; ++i) m->rs.set(list[i]);
}

static const D3DRENDERSTATETYPE kPixelRenderStates[] = {
    D3DRS_ZENABLE, D3DRS_FILLMODE, D3DRS_SHADEMODE, D3DRS_ZWRITEENABLE, D3DRS_ALPHATESTENABLE,
    D3DRS_LASTPIXEL, D3DRS_SRCBLEND, D3DRS_DESTBLEND, D3DRS_ZFUNC, D3DRS_ALPHAREF, D3DRS_ALPHAFUNC,
    D3DRS_DITHERENABLE, D3DRS_FOGSTART, D3DRS_FOGEND, D3DRS_FOGDENSITY, D3DRS_ALPHABLENDENABLE,
    D3DRS_DEPTHBIAS, D3DRS_STENCILENABLE, D3DRS_STENCILFAIL, D3DRS_STENCILZFAIL, D3DRS_STENCILPASS,
    D3DRS_STENCILFUNC, D3DRS_STENCILREF, D3DRS_STENCILMASK, D3DRS_STENCILWRITEMASK,
    D3DRS_TEXTUREFACTOR, D3DRS_WRAP0, D3DRS_WRAP1, D3DRS_WRAP2, D3DRS_WRAP3, D3DRS_WRAP4,
    D3DRS_WRAP5, D3DRS_WRAP6, D3DRS_WRAP7, D3DRS_WRAP8, D3DRS_WRAP9, D3DRS_WRAP10, D3DRS_WRAP11,
    D3DRS_WRAP12, D3DRS_WRAP13, D3DRS_WRAP14, D3DRS_WRAP15, D3DRS_COLORWRITEENABLE,
    D3DRS_COLORWRITEENABLE1, D3DRS_COLORWRITEENABLE2, D3DRS_COLORWRITEENABLE3, D3DRS_BLENDOP,
    D3DRS_SCISSORTESTENABLE, D3DRS_SLOPESCALEDEPTHBIAS, D3DRS_ANTIALIASEDLINEENABLE,
    D3DRS_TWOSIDEDSTENCILMODE, D3DRS_CCW_STENCILFAIL, D3DRS_CCW_STENCILZFAIL,
    D3DRS_CCW_STENCILPASS, D3DRS_CCW_STENCILFUNC, D3DRS_BLENDFACTOR, D3DRS_SRGBWRITEENABLE,
    D3DRS_SEPARATEALPHABLENDENABLE, D3DRS_SRCBLENDALPHA, D3DRS_DESTBLENDALPHA, D3DRS_BLENDOPALPHA,
};

static const D3DRENDERSTATETYPE kVertexRenderStates[] = {
    D3DRS_CULLMODE, D3DRS_FOGENABLE, D3DRS_FOGCOLOR, D3DRS_FOGTABLEMODE, D3DRS_FOGSTART,
    D3DRS_FOGEND, D3DRS_FOGDENSITY, D3DRS_RANGEFOGENABLE, D3DRS_AMBIENT, D3DRS_COLORVERTEX,
    D3DRS_FOGVERTEXMODE, D3DRS_CLIPPING, D3DRS_LIGHTING, D3DRS_LOCALVIEWER,
    D3DRS_EMISSIVEMATERIALSOURCE, D3DRS_AMBIENTMATERIALSOURCE, D3DRS_DIFFUSEMATERIALSOURCE,
    D3DRS_SPECULARMATERIALSOURCE, D3DRS_VERTEXBLEND, D3DRS_CLIPPLANEENABLE, D3DRS_POINTSIZE,
    D3DRS_POINTSIZE_MIN, D3DRS_POINTSIZE_MAX, D3DRS_POINTSPRITEENABLE, D3DRS_POINTSCALEENABLE,
    D3DRS_POINTSCALE_A, D3DRS_POINTSCALE_B, D3DRS_POINTSCALE_C, D3DRS_MULTISAMPLEANTIALIAS,
    D3DRS_MULTISAMPLEMASK, D3DRS_PATCHEDGESTYLE, D3DRS_INDEXEDVERTEXBLENDENABLE, D3DRS_TWEENFACTOR,
    D3DRS_POSITIONDEGREE, D3DRS_NORMALDEGREE, D3DRS_MINTESSELLATIONLEVEL,
    D3DRS_MAXTESSELLATIONLEVEL, D3DRS_ADAPTIVETESS_X, D3DRS_ADAPTIVETESS_Y, D3DRS_ADAPTIVETESS_Z,
    D3DRS_ADAPTIVETESS_W, D3DRS_ENABLEADAPTIVETESSELLATION, D3DRS_NORMALIZENORMALS,
    D3DRS_SPECULARENABLE, D3DRS_SHADEMODE,
};

HRESULT DeviceBase::CreateStateBlock(D3DSTATEBLOCKTYPE type, IDirect3DStateBlock9** block) {
  if (!block) return D3DERR_INVALIDCALL;
  *block = nullptr;
  if (type < D3DSBT_ALL || type > D3DSBT_VERTEXSTATE || recordingBlock_) return D3DERR_INVALIDCALL;
  StateBlock* b = new StateBlock(this, core_);
  StateMask& m = b->mask;
  if (type == D3DSBT_ALL) {
    for (int i = 0; i < D3D9_RENDERSTATE_COUNT; ++i) m.rs.set(i);
    m.tss.set();
    m.samp.set();
    m.transforms.set();
    m.viewport = m.material = m.indices = m.vertexFormat = true;
    m.textures.set();
    m.streams.set();
  } else if (type == D3DSBT_PIXELSTATE) {
    MaskRenderStates(&m, kPixelRenderStates, sizeof kPixelRenderStates / sizeof kPixelRenderStates[0]);
    for (int s = 0; s < kMaxStages; ++s)
      for (int t = 0; t < D3D9_TEXTURESTAGESTATE_COUNT; ++t)
        if (t != D3DTSS_TEXCOORDINDEX && t != D3DTSS_TEXTURETRANSFORMFLAGS)
          m.tss.set(s * D3D9_TEXTURESTAGESTATE_COUNT + t);
    m.samp.set();
  } else {
    MaskRenderStates(&m, kVertexRenderStates, sizeof kVertexRenderStates / sizeof kVertexRenderStates[0]);
    for (int s = 0; s < kMaxStages; ++s) {
      m.tss.set(s * D3D9_TEXTURESTAGESTATE_COUNT + D3DTSS_TEXCOORDINDEX);
      m.tss.set(s * D3D9_TEXTURESTAGESTATE_COUNT + D3DTSS_TEXTURETRANSFORMFLAGS);
    }
    m.vertexFormat = true;
  }
  if (type != D3DSBT_PIXELSTATE)
    for (const auto& light : state_.lights) m.lights[light.first] = true;
  b->CaptureFrom(state_);
  if (IsRecording()) CallRecord("CreateStateBlock").U(type).Obj("sb", b->Serial());
  *block = b;
  return D3D_OK;
}

HRESULT DeviceBase::BeginStateBlock() {
  if (IsRecording()) CallRecord("BeginStateBlock");
  if (recordingBlock_) return D3DERR_INVALIDCALL;
  recordingBlock_ = new StateBlock(this, core_);
  return D3D_OK;
}

HRESULT DeviceBase::EndStateBlock(IDirect3DStateBlock9** block) {
  if (!block) return D3DERR_INVALIDCALL;
  *block = recordingBlock_;
  if (IsRecording()) CallRecord("EndStateBlock").Obj("sb", recordingBlock_ ? recordingBlock_->Serial() : 0);
  if (!recordingBlock_) return D3DERR_INVALIDCALL;
  recordingBlock_ = nullptr;
  return D3D_OK;
}

StateBlock::StateBlock(DeviceBase* device, DeviceCore* core)
    : device_(device), core_(core), serial_(core->NextSerial()) {
  core_->AddRef();
  SetDefaultStates(&values, false);
}

StateBlock::~StateBlock() {
  ReleaseValues();
  core_->Release();
}

void StateBlock::ReleaseValues() {
  for (auto& t : values.textures) {
    if (t) t->Release();
    t = nullptr;
  }
  for (auto& s : values.streams) {
    if (s.buffer) s.buffer->Release();
    s = StreamBinding{};
  }
  if (values.indices) values.indices->Release();
  values.indices = nullptr;
  if (values.decl) values.decl->Release();
  values.decl = nullptr;
}

HRESULT StateBlock::QueryInterface(REFIID, void** object) {
  if (object) *object = nullptr;
  return E_NOINTERFACE;
}

ULONG StateBlock::Release() {
  ULONG left = refs_.fetch_sub(1) - 1;
  if (left == 0) delete this;
  return left;
}

void StateBlock::CaptureFrom(const DeviceState& st) {
  for (int i = 0; i < D3D9_RENDERSTATE_COUNT; ++i)
    if (mask.rs.test(i)) values.rs[i] = st.rs[i];
  for (int s = 0; s < kMaxStages; ++s)
    for (int t = 0; t < D3D9_TEXTURESTAGESTATE_COUNT; ++t)
      if (mask.tss.test(s * D3D9_TEXTURESTAGESTATE_COUNT + t)) values.tss[s][t] = st.tss[s][t];
  for (int s = 0; s < kMaxSamplers; ++s)
    for (int t = 0; t < D3D9_SAMPLERSTATE_COUNT; ++t)
      if (mask.samp.test(s * D3D9_SAMPLERSTATE_COUNT + t)) values.samp[s][t] = st.samp[s][t];
  for (int i = 0; i < kTransCount; ++i)
    if (mask.transforms.test(i)) values.transforms[i] = st.transforms[i];
  if (mask.viewport) values.viewport = st.viewport;
  if (mask.material) values.material = st.material;
  for (const auto& held : mask.lights) {
    auto it = st.lights.find(held.first);
    if (it == st.lights.end()) continue;
    LightSlot& slot = values.lights[held.first];
    if (held.second) slot.light = it->second.light;
    slot.enabled = it->second.enabled;
  }
  for (int i = 0; i < kMaxSamplers; ++i) {
    if (!mask.textures.test(i)) continue;
    if (st.textures[i]) st.textures[i]->AddRef();
    if (values.textures[i]) values.textures[i]->Release();
    values.textures[i] = st.textures[i];
  }
  for (int i = 0; i < kMaxStreams; ++i) {
    if (!mask.streams.test(i)) continue;
    if (st.streams[i].buffer) st.streams[i].buffer->AddRef();
    if (values.streams[i].buffer) values.streams[i].buffer->Release();
    values.streams[i] = st.streams[i];
  }
  if (mask.indices) {
    if (st.indices) st.indices->AddRef();
    if (values.indices) values.indices->Release();
    values.indices = st.indices;
  }
  if (mask.vertexFormat) {
    if (st.decl) st.decl->AddRef();
    if (values.decl) values.decl->Release();
    values.decl = st.decl;
    values.fvf = st.fvf;
  }
}

void StateBlock::ApplyTo(DeviceBase* d) {
  for (int i = 0; i < D3D9_RENDERSTATE_COUNT; ++i)
    if (mask.rs.test(i)) d->SetRenderStateValue(static_cast<D3DRENDERSTATETYPE>(i), values.rs[i]);
  for (int s = 0; s < kMaxStages; ++s)
    for (int t = 0; t < D3D9_TEXTURESTAGESTATE_COUNT; ++t)
      if (mask.tss.test(s * D3D9_TEXTURESTAGESTATE_COUNT + t))
        d->SetStageStateValue(s, static_cast<D3DTEXTURESTAGESTATETYPE>(t), values.tss[s][t]);
  for (int s = 0; s < kMaxSamplers; ++s)
    for (int t = 0; t < D3D9_SAMPLERSTATE_COUNT; ++t)
      if (mask.samp.test(s * D3D9_SAMPLERSTATE_COUNT + t))
        d->SetSamplerValue(s, static_cast<D3DSAMPLERSTATETYPE>(t), values.samp[s][t]);
  for (int i = 0; i < kTransCount; ++i)
    if (mask.transforms.test(i)) d->SetTransformValue(i, values.transforms[i]);
  if (mask.viewport) d->SetViewportValue(values.viewport);
  if (mask.material) d->SetMaterialValue(values.material);
  for (const auto& held : mask.lights) {
    auto it = values.lights.find(held.first);
    if (it == values.lights.end()) continue;
    if (held.second) d->SetLightValue(held.first, it->second.light);
    d->SetLightEnableValue(held.first, it->second.enabled);
  }
  for (int i = 0; i < kMaxSamplers; ++i)
    if (mask.textures.test(i)) d->SetTextureValue(i, values.textures[i]);
  for (int i = 0; i < kMaxStreams; ++i)
    if (mask.streams.test(i))
      d->SetStreamValue(i, values.streams[i].buffer, values.streams[i].offset, values.streams[i].stride);
  if (mask.indices) d->SetIndicesValue(values.indices);
  if (mask.vertexFormat) d->SetVertexFormatValue(values.fvf, values.decl);
}

HRESULT StateBlock::Capture() {
  if (core_->recording) CallRecord("IDirect3DStateBlock9::Capture").Obj("sb", serial_);
  DeviceBase* d = core_->device.load();
  if (!d) return D3DERR_INVALIDCALL;
  CaptureFrom(d->State());
  return D3D_OK;
}

HRESULT StateBlock::Apply() {
  if (core_->recording) CallRecord("IDirect3DStateBlock9::Apply").Obj("sb", serial_);
  DeviceBase* d = core_->device.load();
  if (!d) return D3DERR_INVALIDCALL;
  ApplyTo(d);
  return D3D_OK;
}

bool CursorBitmapValid(const Surface* s, UINT x, UINT y) {
  return s && s->desc.Format == D3DFMT_A8R8G8B8 && s->kind != SurfaceKind::BackBuffer && x < s->desc.Width &&
         y < s->desc.Height;
}

// ---- Capabilities and formats of the GL device ----

void FillGlCaps(D3DCAPS9* c, UINT adapter) {
  std::memset(c, 0, sizeof *c);
  c->DeviceType = D3DDEVTYPE_HAL;
  c->AdapterOrdinal = adapter;
  c->Caps2 = D3DCAPS2_CANMANAGERESOURCE | D3DCAPS2_DYNAMICTEXTURES;
  c->Caps3 = D3DCAPS3_ALPHA_FULLSCREEN_FLIP_OR_DISCARD | D3DCAPS3_COPY_TO_VIDMEM |
             D3DCAPS3_COPY_TO_SYSTEMMEM;
  c->PresentationIntervals = D3DPRESENT_INTERVAL_IMMEDIATE | D3DPRESENT_INTERVAL_ONE;
  c->CursorCaps = D3DCURSORCAPS_COLOR;
  c->DevCaps = D3DDEVCAPS_EXECUTESYSTEMMEMORY | D3DDEVCAPS_EXECUTEVIDEOMEMORY |
               D3DDEVCAPS_TLVERTEXSYSTEMMEMORY | D3DDEVCAPS_TLVERTEXVIDEOMEMORY |
               D3DDEVCAPS_TEXTURESYSTEMMEMORY | D3DDEVCAPS_TEXTUREVIDEOMEMORY |
               D3DDEVCAPS_DRAWPRIMTLVERTEX | D3DDEVCAPS_CANRENDERAFTERFLIP |
               D3DDEVCAPS_DRAWPRIMITIVES2 | D3DDEVCAPS_DRAWPRIMITIVES2EX |
               D3DDEVCAPS_HWTRANSFORMANDLIGHT | D3DDEVCAPS_HWRASTERIZATION;
  c->PrimitiveMiscCaps = D3DPMISCCAPS_MASKZ | D3DPMISCCAPS_CULLNONE | D3DPMISCCAPS_CULLCW |
                         D3DPMISCCAPS_CULLCCW | D3DPMISCCAPS_COLORWRITEENABLE |
                         D3DPMISCCAPS_CLIPTLVERTS | D3DPMISCCAPS_BLENDOP;
  c->RasterCaps = D3DPRASTERCAPS_ZTEST | D3DPRASTERCAPS_COLORPERSPECTIVE;
  c->ZCmpCaps = c->AlphaCmpCaps = 0xFF;
  c->SrcBlendCaps = c->DestBlendCaps = 0x1FFF;
  c->ShadeCaps = D3DPSHADECAPS_COLORGOURAUDRGB | D3DPSHADECAPS_SPECULARGOURAUDRGB |
                 D3DPSHADECAPS_ALPHAGOURAUDBLEND;
  c->TextureCaps = D3DPTEXTURECAPS_PERSPECTIVE | D3DPTEXTURECAPS_ALPHA | D3DPTEXTURECAPS_CUBEMAP |
                   D3DPTEXTURECAPS_MIPMAP | D3DPTEXTURECAPS_MIPCUBEMAP;
  c->TextureFilterCaps = c->CubeTextureFilterCaps =
      D3DPTFILTERCAPS_MINFPOINT | D3DPTFILTERCAPS_MINFLINEAR | D3DPTFILTERCAPS_MIPFPOINT |
      D3DPTFILTERCAPS_MIPFLINEAR | D3DPTFILTERCAPS_MAGFPOINT | D3DPTFILTERCAPS_MAGFLINEAR;
  c->TextureAddressCaps = D3DPTADDRESSCAPS_WRAP | D3DPTADDRESSCAPS_MIRROR | D3DPTADDRESSCAPS_CLAMP |
                          D3DPTADDRESSCAPS_BORDER | D3DPTADDRESSCAPS_INDEPENDENTUV |
                          D3DPTADDRESSCAPS_MIRRORONCE;
  c->LineCaps = D3DLINECAPS_TEXTURE | D3DLINECAPS_ZTEST | D3DLINECAPS_BLEND | D3DLINECAPS_ALPHACMP;
  c->MaxTextureWidth = c->MaxTextureHeight = 8192;
  c->MaxTextureRepeat = 8192;
  c->MaxTextureAspectRatio = 8192;
  c->MaxAnisotropy = 1;
  c->MaxVertexW = 1e10f;
  c->GuardBandLeft = c->GuardBandTop = -1e8f;
  c->GuardBandRight = c->GuardBandBottom = 1e8f;
  c->StencilCaps = D3DSTENCILCAPS_KEEP | D3DSTENCILCAPS_ZERO | D3DSTENCILCAPS_REPLACE |
                   D3DSTENCILCAPS_INCRSAT | D3DSTENCILCAPS_DECRSAT | D3DSTENCILCAPS_INVERT |
                   D3DSTENCILCAPS_INCR | D3DSTENCILCAPS_DECR;
  c->FVFCaps = 8;
  c->TextureOpCaps = D3DTEXOPCAPS_DISABLE | D3DTEXOPCAPS_SELECTARG1 | D3DTEXOPCAPS_SELECTARG2 |
                     D3DTEXOPCAPS_MODULATE | D3DTEXOPCAPS_ADD;
  c->MaxTextureBlendStages = kMaxStages;
  c->MaxSimultaneousTextures = kMaxStages;
  c->VertexProcessingCaps = D3DVTXPCAPS_TEXGEN | D3DVTXPCAPS_MATERIALSOURCE7 |
                            D3DVTXPCAPS_DIRECTIONALLIGHTS | D3DVTXPCAPS_POSITIONALLIGHTS |
                            D3DVTXPCAPS_LOCALVIEWER;
  c->MaxActiveLights = 8;
  c->MaxVertexBlendMatrices = kMaxWorld;
  c->MaxPointSize = 64.0f;
  c->MaxPrimitiveCount = 0xFFFFF;
  c->MaxVertexIndex = 0xFFFFFF;
  c->MaxStreams = kMaxStreams;
  c->MaxStreamStride = 256;
  c->VertexShaderVersion = D3DVS_VERSION(3, 0);
  c->MaxVertexShaderConst = 256;
  c->PixelShaderVersion = D3DPS_VERSION(3, 0);
  c->PixelShader1xMaxValue = 65504.0f;
  c->DevCaps2 = D3DDEVCAPS2_STREAMOFFSET;
  c->MasterAdapterOrdinal = adapter;
  c->NumberOfAdaptersInGroup = 1;
  c->DeclTypes = D3DDTCAPS_UBYTE4 | D3DDTCAPS_UBYTE4N | D3DDTCAPS_SHORT2N | D3DDTCAPS_SHORT4N |
                 D3DDTCAPS_USHORT2N | D3DDTCAPS_USHORT4N | D3DDTCAPS_FLOAT16_2 | D3DDTCAPS_FLOAT16_4;
  c->NumSimultaneousRTs = 1;
  c->VS20Caps = {0, 24, 32, 4};
  c->PS20Caps = {0, 24, 32, 4, 512};
  c->MaxVShaderInstructionsExecuted = 65535;
  c->MaxPShaderInstructionsExecuted = 65535;
  c->MaxVertexShader30InstructionSlots = 512;
  c->MaxPixelShader30InstructionSlots = 512;
}

void FillGlFormats(D3D9ScriptAdapter* a) {
  a->backBufferFormats = {D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8};
  a->depthStencilFormats = {D3DFMT_D24S8, D3DFMT_D24X8, D3DFMT_D16};
  a->renderTargetFormats = {D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8, D3DFMT_R5G6B5, D3DFMT_A4R4G4B4,
                            D3DFMT_R32F, D3DFMT_R16F};
  a->textureFormats = {D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8, D3DFMT_A4R4G4B4, D3DFMT_R5G6B5,
                       D3DFMT_R32F, D3DFMT_R16F};
  a->multiSampleTypes = {D3DMULTISAMPLE_NONE, D3DMULTISAMPLE_NONMASKABLE, D3DMULTISAMPLE_2_SAMPLES,
                         D3DMULTISAMPLE_4_SAMPLES};
  a->multiSampleQualities = 1;
}

// ---- Direct3DBase ----

static bool Contains(const std::vector<D3DFORMAT>& list, D3DFORMAT f) {
  for (D3DFORMAT x : list)
    if (x == f) return true;
  return false;
}

HRESULT Direct3DBase::QueryInterface(REFIID, void** object) {
  if (object) *object = nullptr;
  return E_NOINTERFACE;
}

ULONG Direct3DBase::Release() {
  ULONG left = refs_.fetch_sub(1) - 1;
  if (left == 0) delete this;
  return left;
}

bool Direct3DBase::HasDevice(UINT adapter, D3DDEVTYPE type) const {
  if (adapter >= adapters_.size()) return false;
  if (type == D3DDEVTYPE_HAL) return adapters_[adapter].hal;
  if (type == D3DDEVTYPE_REF) return adapters_[adapter].ref;
  return false;
}

UINT Direct3DBase::GetAdapterCount() {
  if (recording_) CallRecord("IDirect3D9::GetAdapterCount");
  return static_cast<UINT>(adapters_.size());
}

HRESULT Direct3DBase::GetAdapterIdentifier(UINT adapter, DWORD flags,
                                           D3DADAPTER_IDENTIFIER9* identifier) {
  if (recording_) CallRecord("IDirect3D9::GetAdapterIdentifier").U(adapter).Hex(flags);
  if (!identifier || adapter >= adapters_.size()) return D3DERR_INVALIDCALL;
  *identifier = adapters_[adapter].identifier;
  return D3D_OK;
}

UINT Direct3DBase::GetAdapterModeCount(UINT adapter, D3DFORMAT format) {
  if (recording_) CallRecord("IDirect3D9::GetAdapterModeCount").U(adapter).U(format);
  if (adapter >= adapters_.size() || Denied(format)) return 0;
  UINT n = 0;
  for (const D3DDISPLAYMODE& m : adapters_[adapter].modes)
    if (m.Format == format) ++n;
  return n;
}

HRESULT Direct3DBase::EnumAdapterModes(UINT adapter, D3DFORMAT format, UINT mode,
                                       D3DDISPLAYMODE* displayMode) {
  if (recording_) CallRecord("IDirect3D9::EnumAdapterModes").U(adapter).U(format).U(mode);
  if (!displayMode || adapter >= adapters_.size() || Denied(format)) return D3DERR_INVALIDCALL;
  UINT n = 0;
  for (const D3DDISPLAYMODE& m : adapters_[adapter].modes) {
    if (m.Format != format) continue;
    if (n++ == mode) {
      *displayMode = m;
      return D3D_OK;
    }
  }
  return D3DERR_INVALIDCALL;
}

HRESULT Direct3DBase::GetAdapterDisplayMode(UINT adapter, D3DDISPLAYMODE* displayMode) {
  if (recording_) CallRecord("IDirect3D9::GetAdapterDisplayMode").U(adapter);
  if (!displayMode || adapter >= adapters_.size()) return D3DERR_INVALIDCALL;
  *displayMode = adapters_[adapter].desktopMode;
  return D3D_OK;
}

HRESULT Direct3DBase::CheckDeviceType(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat,
                                      D3DFORMAT backBufferFormat, BOOL windowed) {
  if (recording_)
    CallRecord("IDirect3D9::CheckDeviceType").U(adapter).U(type).U(adapterFormat)
        .U(backBufferFormat).U(windowed ? 1 : 0);
  if (adapter >= adapters_.size()) return D3DERR_INVALIDCALL;
  if (!HasDevice(adapter, type)) return D3DERR_NOTAVAILABLE;
  const D3D9ScriptAdapter& a = adapters_[adapter];
  if (Denied(adapterFormat) || Denied(backBufferFormat)) return D3DERR_NOTAVAILABLE;
  bool displayFormat = adapterFormat == a.desktopMode.Format;
  for (const D3DDISPLAYMODE& m : a.modes)
    if (m.Format == adapterFormat) displayFormat = true;
  if (!displayFormat) return D3DERR_NOTAVAILABLE;
  if (windowed && backBufferFormat == D3DFMT_UNKNOWN) return D3D_OK;
  return Contains(a.backBufferFormats, backBufferFormat) ? D3D_OK : D3DERR_NOTAVAILABLE;
}

HRESULT Direct3DBase::CheckDeviceFormat(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat,
                                        DWORD usage, D3DRESOURCETYPE resourceType,
                                        D3DFORMAT checkFormat) {
  if (recording_)
    CallRecord("IDirect3D9::CheckDeviceFormat").U(adapter).U(type).U(adapterFormat).Hex(usage)
        .U(resourceType).U(checkFormat);
  if (adapter >= adapters_.size()) return D3DERR_INVALIDCALL;
  if (!HasDevice(adapter, type)) return D3DERR_NOTAVAILABLE;
  const D3D9ScriptAdapter& a = adapters_[adapter];
  if (Denied(checkFormat) || Denied(adapterFormat)) return D3DERR_NOTAVAILABLE;
  switch (resourceType) {
    case D3DRTYPE_VERTEXBUFFER:
      return checkFormat == D3DFMT_VERTEXDATA ? D3D_OK : D3DERR_NOTAVAILABLE;
    case D3DRTYPE_INDEXBUFFER:
      return checkFormat == D3DFMT_INDEX16 || checkFormat == D3DFMT_INDEX32 ? D3D_OK
                                                                            : D3DERR_NOTAVAILABLE;
    case D3DRTYPE_SURFACE:
    case D3DRTYPE_TEXTURE:
    case D3DRTYPE_CUBETEXTURE:
      break;
    default:
      return D3DERR_NOTAVAILABLE;
  }
  if (usage & D3DUSAGE_DEPTHSTENCIL) {
    if (resourceType != D3DRTYPE_SURFACE || !Contains(a.depthStencilFormats, checkFormat))
      return D3DERR_NOTAVAILABLE;
    return D3D_OK;
  }
  bool ok = Contains(a.textureFormats, checkFormat) || Contains(a.renderTargetFormats, checkFormat);
  if (usage & (D3DUSAGE_RENDERTARGET | D3DUSAGE_QUERY_POSTPIXELSHADER_BLENDING))
    ok = Contains(a.renderTargetFormats, checkFormat);
  if (!ok) return D3DERR_NOTAVAILABLE;
  if (usage & D3DUSAGE_AUTOGENMIPMAP) return D3DOK_NOAUTOGEN;
  return D3D_OK;
}

HRESULT Direct3DBase::CheckDeviceMultiSampleType(UINT adapter, D3DDEVTYPE type,
                                                 D3DFORMAT surfaceFormat, BOOL windowed,
                                                 D3DMULTISAMPLE_TYPE multiSampleType,
                                                 DWORD* qualityLevels) {
  if (recording_)
    CallRecord("IDirect3D9::CheckDeviceMultiSampleType").U(adapter).U(type).U(surfaceFormat)
        .U(windowed ? 1 : 0).U(multiSampleType);
  if (qualityLevels) *qualityLevels = 0;
  if (adapter >= adapters_.size()) return D3DERR_INVALIDCALL;
  if (!HasDevice(adapter, type)) return D3DERR_NOTAVAILABLE;
  const D3D9ScriptAdapter& a = adapters_[adapter];
  if (Denied(surfaceFormat)) return D3DERR_NOTAVAILABLE;
  bool surfaceOk = Contains(a.renderTargetFormats, surfaceFormat) ||
                   Contains(a.depthStencilFormats, surfaceFormat) ||
                   Contains(a.backBufferFormats, surfaceFormat);
  if (!surfaceOk) return D3DERR_NOTAVAILABLE;
  bool floatFormat = surfaceFormat == D3DFMT_R32F || surfaceFormat == D3DFMT_R16F;
  for (D3DMULTISAMPLE_TYPE t : a.multiSampleTypes) {
    if (t != multiSampleType) continue;
    if (floatFormat && t != D3DMULTISAMPLE_NONE) return D3DERR_NOTAVAILABLE;
    if (qualityLevels) *qualityLevels = a.multiSampleQualities;
    return D3D_OK;
  }
  return D3DERR_NOTAVAILABLE;
}

HRESULT Direct3DBase::CheckDepthStencilMatch(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat,
                                             D3DFORMAT renderTargetFormat,
                                             D3DFORMAT depthStencilFormat) {
  if (recording_)
    CallRecord("IDirect3D9::CheckDepthStencilMatch").U(adapter).U(type).U(adapterFormat)
        .U(renderTargetFormat).U(depthStencilFormat);
  if (adapter >= adapters_.size()) return D3DERR_INVALIDCALL;
  if (!HasDevice(adapter, type)) return D3DERR_NOTAVAILABLE;
  const D3D9ScriptAdapter& a = adapters_[adapter];
  if (Denied(renderTargetFormat) || Denied(depthStencilFormat)) return D3DERR_NOTAVAILABLE;
  bool rt = Contains(a.renderTargetFormats, renderTargetFormat) ||
            Contains(a.backBufferFormats, renderTargetFormat);
  return rt && Contains(a.depthStencilFormats, depthStencilFormat) ? D3D_OK : D3DERR_NOTAVAILABLE;
}

HRESULT Direct3DBase::GetDeviceCaps(UINT adapter, D3DDEVTYPE type, D3DCAPS9* caps) {
  if (recording_) CallRecord("IDirect3D9::GetDeviceCaps").U(adapter).U(type);
  if (!caps || adapter >= adapters_.size()) return D3DERR_INVALIDCALL;
  if (!HasDevice(adapter, type)) return D3DERR_NOTAVAILABLE;
  *caps = type == D3DDEVTYPE_HAL ? adapters_[adapter].halCaps : adapters_[adapter].refCaps;
  return D3D_OK;
}

HMONITOR Direct3DBase::GetAdapterMonitor(UINT adapter) {
  if (adapter >= adapters_.size()) return nullptr;
  return reinterpret_cast<HMONITOR>(static_cast<uintptr_t>(adapter + 1));
}

}  // namespace kzd3d9
