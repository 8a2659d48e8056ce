// The device both implementations share: Direct3D 9 state and its calls, state blocks, resource
// creation, render targets, Reset rules and the lost states. The GL device draws and presents; the
// recording device overrides every call to record it and then runs this shared rule.
//
// Sources: d3d9_device.cpp (creation, Reset, resources, targets, scenes), d3d9_state.cpp (state
// calls), d3d9_state_defaults.cpp, d3d9_state_block.cpp.
#pragma once

#include <thread>

#include "d3d9/d3d9_direct3d.h"
#include "d3d9/d3d9_object_factory.h"
#include "d3d9/d3d9_program.h"
#include "d3d9/d3d9_resources.h"
#include "d3d9/d3d9_state.h"
#include "d3d9/d3d9_state_block.h"

namespace kzd3d9 {

class DeviceBase : public kzplatform::RefCounted<IDirect3DDevice9> {
 public:
  // objects makes every object the device and its objects hand out (d3d9_object_factory.h).
  DeviceBase(IDirect3D9* d3d, const ObjectFactory& objects, UINT adapter, D3DDEVTYPE type, HWND focus, DWORD behavior,
             const D3DCAPS9& caps, const D3DDISPLAYMODE& mode);
  ~DeviceBase() override;

  // Builds the implicit surfaces and the default state for the present parameters; the derived
  // class calls it from its creation code after its own set-up.
  HRESULT InitPresent(const D3DPRESENT_PARAMETERS& params);

  // ---- Shared IDirect3DDevice9 behaviour ----
  // A resource, surface, declaration or program made by another device is refused with
  // D3DERR_INVALIDCALL wherever one is handed over (its GL objects belong to that device's
  // context), and the state keeps what it held.
  HRESULT TestCooperativeLevel() override;
  HRESULT GetDirect3D(IDirect3D9** d3d) override;
  HRESULT GetDeviceCaps(D3DCAPS9* caps) override;
  HRESULT GetDisplayMode(UINT swapChain, D3DDISPLAYMODE* mode) override;
  HRESULT GetCreationParameters(D3DDEVICE_CREATION_PARAMETERS* parameters) override;
  // Refused with D3DERR_INVALIDCALL (the device is then not reset) while any default-pool
  // resource or any state block the device made is still alive, as on Direct3D 9.
  HRESULT Reset(D3DPRESENT_PARAMETERS* parameters) override;
  HRESULT GetBackBuffer(UINT swapChain, UINT backBuffer, D3DBACKBUFFER_TYPE type, IDirect3DSurface9** surface) override;
  HRESULT CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                        IDirect3DTexture9** texture, HANDLE* sharedHandle) override;
  HRESULT CreateCubeTexture(UINT edgeLength, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                            IDirect3DCubeTexture9** texture, HANDLE* sharedHandle) override;
  HRESULT CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool, IDirect3DVertexBuffer9** buffer,
                             HANDLE* sharedHandle) override;
  HRESULT CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool, IDirect3DIndexBuffer9** buffer,
                            HANDLE* sharedHandle) override;
  HRESULT CreateDepthStencilSurface(UINT width, UINT height, D3DFORMAT format, D3DMULTISAMPLE_TYPE multiSample,
                                    DWORD multiSampleQuality, BOOL discard, IDirect3DSurface9** surface,
                                    HANDLE* sharedHandle) override;
  HRESULT CreateOffscreenPlainSurface(UINT width, UINT height, D3DFORMAT format, D3DPOOL pool,
                                      IDirect3DSurface9** surface, HANDLE* sharedHandle) override;
  // The source is the back buffer or a render-target texture level of this device; the destination a
  // system-memory surface (offscreen or a texture level) of the same size and format.
  HRESULT GetRenderTargetData(IDirect3DSurface9* renderTarget, IDirect3DSurface9* destSurface) override;
  HRESULT SetRenderTarget(DWORD index, IDirect3DSurface9* surface) override;
  HRESULT GetRenderTarget(DWORD index, IDirect3DSurface9** surface) override;
  HRESULT SetDepthStencilSurface(IDirect3DSurface9* surface) override;
  HRESULT GetDepthStencilSurface(IDirect3DSurface9** surface) override;
  // A scene is open from BeginScene to EndScene; a second BeginScene or an EndScene without one
  // open answers D3DERR_INVALIDCALL. Reset closes an open scene.
  HRESULT BeginScene() override;
  HRESULT EndScene() override;
  HRESULT SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) override;
  HRESULT GetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX* matrix) override;
  HRESULT SetViewport(const D3DVIEWPORT9* viewport) override;
  HRESULT GetViewport(D3DVIEWPORT9* viewport) override;
  HRESULT SetScissorRect(const RECT* rect) override;
  HRESULT GetScissorRect(RECT* rect) override;
  HRESULT SetClipPlane(DWORD index, const float* plane) override;
  HRESULT GetClipPlane(DWORD index, float* plane) override;
  HRESULT SetMaterial(const D3DMATERIAL9* material) override;
  HRESULT GetMaterial(D3DMATERIAL9* material) override;
  HRESULT SetLight(DWORD index, const D3DLIGHT9* light) override;
  HRESULT GetLight(DWORD index, D3DLIGHT9* light) override;
  HRESULT LightEnable(DWORD index, BOOL enable) override;
  HRESULT GetLightEnable(DWORD index, BOOL* enable) override;
  HRESULT SetRenderState(D3DRENDERSTATETYPE state, DWORD value) override;
  HRESULT GetRenderState(D3DRENDERSTATETYPE state, DWORD* value) override;
  HRESULT CreateStateBlock(D3DSTATEBLOCKTYPE type, IDirect3DStateBlock9** block) override;
  HRESULT BeginStateBlock() override;
  HRESULT EndStateBlock(IDirect3DStateBlock9** block) override;
  HRESULT GetTexture(DWORD stage, IDirect3DBaseTexture9** texture) override;
  HRESULT SetTexture(DWORD stage, IDirect3DBaseTexture9* texture) override;
  HRESULT GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD* value) override;
  HRESULT SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) override;
  HRESULT GetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD* value) override;
  HRESULT SetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value) override;
  HRESULT SetSoftwareVertexProcessing(BOOL software) override;
  BOOL GetSoftwareVertexProcessing() override;
  HRESULT CreateVertexDeclaration(const D3DVERTEXELEMENT9* elements,
                                  IDirect3DVertexDeclaration9** declaration) override;
  HRESULT SetVertexDeclaration(IDirect3DVertexDeclaration9* declaration) override;
  HRESULT GetVertexDeclaration(IDirect3DVertexDeclaration9** declaration) override;
  HRESULT SetFVF(DWORD fvf) override;
  HRESULT GetFVF(DWORD* fvf) override;
  HRESULT SetVertexShader(IDirect3DVertexShader9* shader) override;
  HRESULT GetVertexShader(IDirect3DVertexShader9** shader) override;
  HRESULT SetPixelShader(IDirect3DPixelShader9* shader) override;
  HRESULT GetPixelShader(IDirect3DPixelShader9** shader) override;
  HRESULT SetStreamSource(UINT stream, IDirect3DVertexBuffer9* buffer, UINT offsetInBytes, UINT stride) override;
  HRESULT GetStreamSource(UINT stream, IDirect3DVertexBuffer9** buffer, UINT* offsetInBytes, UINT* stride) override;
  HRESULT SetIndices(IDirect3DIndexBuffer9* buffer) override;
  HRESULT GetIndices(IDirect3DIndexBuffer9** buffer) override;

  // ---- Calls for the resources (main thread for the GL device) ----
  // Bring the GPU pixels of a render-target texture level (with the store's lock held) or of the
  // back buffer into its plane.
  virtual bool ReadTexturePlane(TextureStore* store, UINT face, UINT level) { return true; }
  virtual bool ReadSurfacePlane(Surface* surface) { return true; }
  virtual void WriteSurfacePlane(Surface* surface) {}

  // ---- Programs of the D3DX layer (d3d9_internal.h) ----
  // Called by D3D9_ProgramCreate with the program made; a failure releases it.
  virtual HRESULT CompileProgram(D3D9Program* program, std::string* errors) { return D3D_OK; }
  virtual HRESULT UseProgram(D3D9Program* program);  // holds a reference while in use
  virtual unsigned TextureGLName(TextureStore* store) { return 0; }
  virtual bool MakeContextCurrent() { return false; }
  virtual void GlStateChanged() {}

  // ---- Value setters (d3d9_state.cpp) ----
  // What the public setters do once their arguments passed; StateBlock::Apply calls them directly.
  // Indices and types must be in range. Between BeginStateBlock and EndStateBlock they write the
  // open block instead of the device state.
  void SetRenderStateValue(D3DRENDERSTATETYPE state, DWORD value);
  void SetStageStateValue(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value);
  void SetSamplerValue(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value);
  void SetTransformValue(int slot, const D3DMATRIX& matrix);
  void SetViewportValue(const D3DVIEWPORT9& viewport);
  void SetScissorValue(const RECT& rect);
  void SetClipPlaneValue(DWORD index, const std::array<float, 4>& plane);
  void SetMaterialValue(const D3DMATERIAL9& material);
  void SetLightValue(DWORD index, const D3DLIGHT9& light);
  void SetLightEnableValue(DWORD index, bool enable);
  void SetTextureValue(DWORD stage, IDirect3DBaseTexture9* texture);
  void SetStreamValue(UINT stream, IDirect3DVertexBuffer9* buffer, UINT offset, UINT stride);
  void SetIndicesValue(IDirect3DIndexBuffer9* buffer);
  void SetVertexFormatValue(DWORD fvf, IDirect3DVertexDeclaration9* decl);

  // ---- Draw rules (d3d9_draw_rules.cpp) ----
  // Every Draw* call needs an open scene: outside BeginScene .. EndScene it answers
  // D3DERR_INVALIDCALL and draws nothing, whatever its primitive count. Clear needs none.
  HRESULT SceneRuleCheck() const { return inScene_ ? D3D_OK : D3DERR_INVALIDCALL; }
  // What both devices check before a draw, as Direct3D 9 does: the targets pair up (below). A
  // fixed-function draw with indexed
  // vertex blending on is refused (the emulation does not build it and the caps give no blend
  // matrix index). An indexed draw reads only vertices MinVertexIndex .. MinVertexIndex +
  // NumVertices - 1, which the vertex data must hold: for a buffer draw every index plus the base
  // must lie inside stream 0's buffer past its offset, for a draw from user memory inside the
  // vertices handed over; a non-indexed buffer draw reads vertices start .. start + count - 1 of
  // stream 0's buffer past its offset. A fixed-function draw whose active texture stages ask for
  // an operation, an argument or a texture-coordinate generation the emulation does not build
  // (FfStagesBuilt) is refused too. Each gives D3DERR_INVALIDCALL on a breach.
  HRESULT DrawRulesCheck() const;
  // The depth-stencil surface in use is at least as large as render target 0 and of the same
  // multisample type (or there is none); Clear and every draw are refused otherwise.
  bool TargetsPairValid() const;
  // What a Clear must name, on both devices: rectangles when it counts some, at least one of the
  // target, depth and stencil, a depth surface for depth or stencil and one with stencil bits
  // (D24S8) for stencil, and targets that pair up. D3DERR_INVALIDCALL otherwise.
  HRESULT ClearRulesCheck(DWORD count, const D3DRECT* rects, DWORD flags) const;
  HRESULT IndexedBufferDrawCheck(INT base, UINT minIndex, UINT numVertices, UINT startIndex, UINT indexCount) const;
  HRESULT VertexBufferDrawCheck(UINT startVertex, UINT vertexCount) const;
  static HRESULT IndexedUserDrawCheck(const void* indices, D3DFORMAT format, UINT indexCount, UINT minIndex,
                                      UINT numVertices);

  DeviceCore* Core() const { return core_; }
  const DeviceState& State() const { return state_; }
  const D3DPRESENT_PARAMETERS& PresentParams() const { return present_; }
  bool OnOwnerThread() const { return std::this_thread::get_id() == ownerThread_; }

 protected:
  enum class Lost { None, Lost, NotReset };

  // Rebuilds what the derived device keeps for the back buffer; called by InitPresent and Reset
  // after the implicit surfaces were made.
  virtual HRESULT PresentChanged(const D3DPRESENT_PARAMETERS& params) { return D3D_OK; }
  // The recording device fails scenes on request.
  virtual HRESULT BeginSceneCheck() { return D3D_OK; }
  // Validates present parameters and fills the defaults (window size, desktop format).
  virtual HRESULT NormalizePresent(D3DPRESENT_PARAMETERS* params);
  // Resource formats the device refuses (the recording script denies some).
  virtual bool FormatAllowed(D3DFORMAT format) const { return true; }

  // Dirty flags read by the GL device; the base only sets them.
  enum Dirty : uint32_t {
    kDirtyRenderStates = 1u << 0,
    kDirtyStageStates = 1u << 1,
    kDirtySamplers = 1u << 2,
    kDirtyTextures = 1u << 3,
    kDirtyWorld = 1u << 4,
    kDirtyView = 1u << 5,
    kDirtyProj = 1u << 6,
    kDirtyTexMatrices = 1u << 7,
    kDirtyViewport = 1u << 8,
    kDirtyMaterial = 1u << 9,
    kDirtyLights = 1u << 10,
    kDirtyTargets = 1u << 11,
    kDirtyStreams = 1u << 12,
    kDirtyIndices = 1u << 13,
    kDirtyVertexFormat = 1u << 14,
    kDirtyProgram = 1u << 15,
    kDirtyAll = 0xffff,
  };
  uint32_t dirty_ = kDirtyAll;
  // Generations of uniform groups, moved by the setters.
  uint32_t genWorld_ = 1, genView_ = 1, genProj_ = 1, genTexMatrices_ = 1, genMaterial_ = 1, genLights_ = 1,
           genViewport_ = 1, genRenderStates_ = 1, genClipPlanes_ = 1;

  void ReleaseBindings();  // drops every resource the state holds
  Surface* RenderTarget() const { return renderTarget_; }
  Surface* DepthStencil() const { return depthStencil_; }
  Surface* BackBuffer() const { return backBuffer_; }

  DeviceCore* const core_;
  IDirect3D9* const d3d_;
  D3DDEVICE_CREATION_PARAMETERS creation_{};
  D3DCAPS9 caps_{};
  D3DDISPLAYMODE displayMode_{};
  D3DPRESENT_PARAMETERS present_{};
  DeviceState state_;
  Lost lost_ = Lost::None;
  bool inScene_ = false;
  bool softwareVP_ = false;
  StateBlock* openBlock_ = nullptr;  // the block between BeginStateBlock and EndStateBlock
  D3D9Program* program_ = nullptr;   // referenced while in use

 private:
  // Whether a setter leaves the GL side untouched when the value is the one already held (the
  // DWORD states) or stores it anyway (matrices, viewport, material, light parameters).
  enum class SameValue { Skip, Store };
  // The one write rule of the value setters (d3d9_state.cpp): slotOf picks the value in a state,
  // markHeld marks it in a block's mask; dirty and gen (may be null) are what a write moves.
  template <SameValue same, class Slot, class Held, class T>
  void Store(Slot slotOf, Held markHeld, const T& value, uint32_t dirty, uint32_t* gen);

  // What a texture of either kind must ask for: a colour format the device allows, a known pool,
  // no depth-stencil use, and render targets only in the default pool.
  bool TextureUseValid(DWORD usage, D3DFORMAT format, D3DPOOL pool) const;
  HRESULT MakeImplicitSurfaces(const D3DPRESENT_PARAMETERS& params);
  void ReleaseImplicitSurfaces();

  std::thread::id ownerThread_;
  Surface* backBuffer_ = nullptr;
  Surface* autoDepth_ = nullptr;
  Surface* renderTarget_ = nullptr;  // referenced while set
  Surface* depthStencil_ = nullptr;  // referenced while set
};

// A cursor bitmap is an A8R8G8B8 surface of the device (core) other than its back buffer, with the
// hot spot inside it.
bool CursorBitmapValid(const Surface* bitmap, const DeviceCore* core, UINT hotSpotX, UINT hotSpotY);

}  // namespace kzd3d9
