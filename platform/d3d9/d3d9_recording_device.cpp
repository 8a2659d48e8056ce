// The recording device. Every call is recorded with its arguments and then handed to the shared
// device, so the recording device keeps the same state, resources and answers as the GL device;
// what only the GL device does (drawing, presenting, the cursor) is checked here and not done.
// Scene, format and program failures and device loss come from the script.
#include "d3d9/d3d9_call_record.h"
#include "d3d9/d3d9_recording.h"

namespace kzd3d9 {
namespace {

// Gives how many vertices, or indices, a draw of that many primitives reads. A triangle list of 4
// gives 12, and a strip of 4 gives 6. Zero strip primitives give 0, not 1 or 2. Unknown types give
// 0, which the draws treat as invalid.
UINT VertexCountOf(D3DPRIMITIVETYPE type, UINT primitives) {
  switch (type) {
    case D3DPT_POINTLIST: return primitives;
    case D3DPT_LINELIST: return primitives * 2;
    case D3DPT_LINESTRIP: return primitives ? primitives + 1 : 0;
    case D3DPT_TRIANGLELIST: return primitives * 3;
    case D3DPT_TRIANGLESTRIP:
    case D3DPT_TRIANGLEFAN: return primitives ? primitives + 2 : 0;
    default: return 0;
  }
}

// Gives the serial of the object a create call wrote, or 0 when it wrote null. Callers check first
// that the out pointer itself is non-null. The cast assumes the shared class Resource made the
// object.
template <class Resource, class Interface>
uint32_t SerialOfCreated(Interface** created) {
  return *created ? static_cast<Resource*>(*created)->Serial() : 0;
}

class RecordingDevice final : public DeviceBase {
 public:
  RecordingDevice(IDirect3D9* d3d, UINT adapter, D3DDEVTYPE type, HWND focus, DWORD behavior, const D3DCAPS9& caps,
                  const D3DDISPLAYMODE& mode)
      : DeviceBase(d3d, RecordingObjectFactory(), adapter, type, focus, behavior, caps, mode) {}

  // ---- Calls only this device carries out ----

  HRESULT TestCooperativeLevel() override {
    // Steps through None, Lost and NotReset. After D3D9_InjectDeviceLost(2) and a Present, the
    // first call drops lostReportsLeft_ from 2 to 1 and answers DEVICELOST. The second drops it to
    // 0 and answers DEVICELOST. The third finds none left and answers DEVICENOTRESET.
    CallRecord("TestCooperativeLevel");
    if (lost_ == Lost::Lost) {
      if (lostReportsLeft_ > 0) {
        --lostReportsLeft_;
        return D3DERR_DEVICELOST;
      }
      // The change happens on the call that finds no reports left, so that same call already
      // answers D3DERR_DEVICENOTRESET.
      lost_ = Lost::NotReset;
    }
    return lost_ == Lost::NotReset ? D3DERR_DEVICENOTRESET : D3D_OK;
  }

  HRESULT SetCursorProperties(UINT x, UINT y, IDirect3DSurface9* bitmap) override {
    Surface* s = static_cast<Surface*>(bitmap);
    // A null bitmap is recorded as serial 0. Only the shared bitmap rule decides the result, and
    // no cursor is shown.
    CallRecord("SetCursorProperties").U(x).U(y).Obj("surf", s ? s->Serial() : 0);
    return CursorBitmapValid(s, core_, x, y) ? D3D_OK : D3DERR_INVALIDCALL;
  }
  void SetCursorPosition(int x, int y, DWORD flags) override { CallRecord("SetCursorPosition").I(x).I(y).Hex(flags); }
  BOOL ShowCursor(BOOL show) override {
    CallRecord("ShowCursor").U(show ? 1 : 0);
    // Returns the previous visibility, which starts as FALSE.
    BOOL old = cursorShown_;
    cursorShown_ = show ? TRUE : FALSE;
    return old;
  }

  HRESULT Present(const RECT*, const RECT*, HWND, const RGNDATA*) override {
    CallRecord("Present");
    // While the device is lost or not reset, every Present fails. Any pending injection is left
    // untaken until a Present on a device in None.
    if (lost_ != Lost::None) return D3DERR_DEVICELOST;
    // The Present that takes the injection answers DEVICELOST itself. lostReportsLeft_ then counts
    // the further TestCooperativeLevel answers.
    if (TakeInjectedLoss(&lostReportsLeft_)) {
      lost_ = Lost::Lost;
      return D3DERR_DEVICELOST;
    }
    return D3D_OK;
  }

  HRESULT Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float z, DWORD stencil) override {
    CallRecord r("Clear");
    r.U(count);
    // Rectangles are recorded only when the pointer is non-null, all count of them.
    for (DWORD i = 0; rects && i < count; ++i) r.I(rects[i].x1).I(rects[i].y1).I(rects[i].x2).I(rects[i].y2);
    r.Hex(flags).Hex(color).F(z).U(stencil);
    // Nothing is cleared. Only the shared rules decide the answer.
    return ClearRulesCheck(count, rects, flags);
  }

  HRESULT DrawPrimitive(D3DPRIMITIVETYPE type, UINT start, UINT count) override {
    CallRecord("DrawPrimitive").U(type).U(start).U(count);
    // The scene rule comes before the zero-count shortcut, so a draw outside a scene fails even
    // with no primitives.
    if (FAILED(SceneRuleCheck())) return D3DERR_INVALIDCALL;
    if (count == 0) return D3D_OK;
    const UINT n = VertexCountOf(type, count);
    // With count above zero, n == 0 can only mean an unknown type. A triangle list with start 10
    // and count 2 checks 6 vertices from vertex 10.
    if (n == 0 || FAILED(DrawRulesCheck()) || FAILED(VertexBufferDrawCheck(start, n))) return D3DERR_INVALIDCALL;
    return D3D_OK;
  }

  HRESULT DrawIndexedPrimitive(D3DPRIMITIVETYPE type, INT base, UINT minIndex, UINT numVertices, UINT startIndex,
                               UINT count) override {
    CallRecord("DrawIndexedPrimitive").U(type).I(base).U(minIndex).U(numVertices).U(startIndex).U(count);
    if (FAILED(SceneRuleCheck())) return D3DERR_INVALIDCALL;
    // Unlike DrawPrimitive, a missing index buffer fails even for a zero count, because it is
    // checked before the shortcut.
    if (!State().indices) return D3DERR_INVALIDCALL;
    const UINT n = VertexCountOf(type, count);
    if (count == 0) return D3D_OK;
    // n here is the number of indices read from startIndex.
    if (n == 0 || FAILED(DrawRulesCheck()) ||
        FAILED(IndexedBufferDrawCheck(base, minIndex, numVertices, startIndex, n)))
      return D3DERR_INVALIDCALL;
    return D3D_OK;
  }

  HRESULT DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT count, const void* data, UINT stride) override {
    CallRecord r("DrawPrimitiveUP");
    r.U(type).U(count).U(stride);
    UINT vertices = VertexCountOf(type, count);
    // Records vertices times stride bytes from the user data, before any check. A triangle list of
    // 2 with stride 24 records 144 bytes.
    if (data) r.Bytes(data, static_cast<size_t>(vertices) * stride);
    if (FAILED(SceneRuleCheck())) return D3DERR_INVALIDCALL;
    // A count of 0 with valid data succeeds without the draw rules.
    if (!data || stride == 0 || (count && !vertices)) return D3DERR_INVALIDCALL;
    if (count && FAILED(DrawRulesCheck())) return D3DERR_INVALIDCALL;
    return D3D_OK;
  }

  HRESULT DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE type, UINT minIndex, UINT numVertices, UINT count,
                                 const void* indices, D3DFORMAT indexFormat, const void* vertices,
                                 UINT stride) override {
    CallRecord r("DrawIndexedPrimitiveUP");
    r.U(type).U(minIndex).U(numVertices).U(count).U(indexFormat).U(stride);
    UINT indexCount = VertexCountOf(type, count);
    // Any format other than INDEX32 is recorded as 2-byte indices, including formats rejected
    // below.
    UINT indexSize = indexFormat == D3DFMT_INDEX32 ? 4 : 2;
    if (indices) r.Bytes(indices, static_cast<size_t>(indexCount) * indexSize);
    // Records from the start of the vertex data up to minIndex + numVertices. With minIndex 2,
    // numVertices 4 and stride 16, that is 96 bytes.
    if (vertices) r.Bytes(vertices, static_cast<size_t>(minIndex + numVertices) * stride);
    if (FAILED(SceneRuleCheck())) return D3DERR_INVALIDCALL;
    if (!indices || !vertices || stride == 0 || (indexFormat != D3DFMT_INDEX16 && indexFormat != D3DFMT_INDEX32))
      return D3DERR_INVALIDCALL;
    // The draw rules and the index range are checked only when there are primitives to draw.
    if (count && (FAILED(DrawRulesCheck()) ||
                  FAILED(IndexedUserDrawCheck(indices, indexFormat, indexCount, minIndex, numVertices))))
      return D3DERR_INVALIDCALL;
    return D3D_OK;
  }

  // ---- Shared calls: recorded, then the shared rule ----
  // Calls that create an object record after it, so the record names the new object (null on
  // failure); the others record first, with the arguments as given.

  HRESULT Reset(D3DPRESENT_PARAMETERS* p) override {
    {
      CallRecord r("Reset");
      // Only some present parameters are recorded. The rest still reach DeviceBase::Reset
      // unchanged.
      if (p)
        r.U(p->BackBufferWidth)
            .U(p->BackBufferHeight)
            .U(p->BackBufferFormat)
            .U(p->MultiSampleType)
            .U(p->Windowed)
            .U(p->PresentationInterval);
    }
    return DeviceBase::Reset(p);
  }

  HRESULT GetBackBuffer(UINT swapChain, UINT backBuffer, D3DBACKBUFFER_TYPE type,
                        IDirect3DSurface9** surface) override {
    CallRecord("GetBackBuffer").U(swapChain).U(backBuffer);
    return DeviceBase::GetBackBuffer(swapChain, backBuffer, type, surface);
  }

  HRESULT CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                        IDirect3DTexture9** texture, HANDLE* shared) override {
    HRESULT hr = DeviceBase::CreateTexture(width, height, levels, usage, format, pool, texture, shared);
    // When the out pointer is null nothing is recorded, though the shared call still ran.
    if (texture)
      CallRecord("CreateTexture")
          .U(width)
          .U(height)
          .U(levels)
          .Hex(usage)
          .U(format)
          .U(pool)
          .Obj("tex", SerialOfCreated<Texture>(texture));
    return hr;
  }

  HRESULT CreateCubeTexture(UINT edge, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                            IDirect3DCubeTexture9** texture, HANDLE* shared) override {
    HRESULT hr = DeviceBase::CreateCubeTexture(edge, levels, usage, format, pool, texture, shared);
    if (texture)
      CallRecord("CreateCubeTexture")
          .U(edge)
          .U(levels)
          .Hex(usage)
          .U(format)
          .U(pool)
          .Obj("cube", SerialOfCreated<CubeTexture>(texture));
    return hr;
  }

  HRESULT CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool, IDirect3DVertexBuffer9** buffer,
                             HANDLE* shared) override {
    HRESULT hr = DeviceBase::CreateVertexBuffer(length, usage, fvf, pool, buffer, shared);
    if (buffer)
      CallRecord("CreateVertexBuffer")
          .U(length)
          .Hex(usage)
          .Hex(fvf)
          .U(pool)
          .Obj("vb", SerialOfCreated<VertexBuffer>(buffer));
    return hr;
  }

  HRESULT CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool, IDirect3DIndexBuffer9** buffer,
                            HANDLE* shared) override {
    HRESULT hr = DeviceBase::CreateIndexBuffer(length, usage, format, pool, buffer, shared);
    if (buffer)
      CallRecord("CreateIndexBuffer")
          .U(length)
          .Hex(usage)
          .U(format)
          .U(pool)
          .Obj("ib", SerialOfCreated<IndexBuffer>(buffer));
    return hr;
  }

  HRESULT CreateDepthStencilSurface(UINT width, UINT height, D3DFORMAT format, D3DMULTISAMPLE_TYPE multiSample,
                                    DWORD quality, BOOL discard, IDirect3DSurface9** surface, HANDLE* shared) override {
    HRESULT hr = DeviceBase::CreateDepthStencilSurface(width, height, format, multiSample, quality, discard, surface,
                                                       shared);
    if (surface)
      CallRecord("CreateDepthStencilSurface")
          .U(width)
          .U(height)
          .U(format)
          .U(multiSample)
          .Obj("surf", SerialOfCreated<Surface>(surface));
    return hr;
  }

  HRESULT CreateOffscreenPlainSurface(UINT width, UINT height, D3DFORMAT format, D3DPOOL pool,
                                      IDirect3DSurface9** surface, HANDLE* shared) override {
    HRESULT hr = DeviceBase::CreateOffscreenPlainSurface(width, height, format, pool, surface, shared);
    if (surface)
      CallRecord("CreateOffscreenPlainSurface")
          .U(width)
          .U(height)
          .U(format)
          .U(pool)
          .Obj("surf", SerialOfCreated<Surface>(surface));
    return hr;
  }

  HRESULT GetRenderTargetData(IDirect3DSurface9* renderTarget, IDirect3DSurface9* dest) override {
    // Both surfaces use the "surf" label, with 0 standing for a null surface.
    CallRecord("GetRenderTargetData").Obj("surf", SerialOfSurface(renderTarget)).Obj("surf", SerialOfSurface(dest));
    return DeviceBase::GetRenderTargetData(renderTarget, dest);
  }

  HRESULT SetRenderTarget(DWORD index, IDirect3DSurface9* surface) override {
    CallRecord("SetRenderTarget").U(index).Obj("surf", SerialOfSurface(surface));
    return DeviceBase::SetRenderTarget(index, surface);
  }

  HRESULT SetDepthStencilSurface(IDirect3DSurface9* surface) override {
    CallRecord("SetDepthStencilSurface").Obj("surf", SerialOfSurface(surface));
    return DeviceBase::SetDepthStencilSurface(surface);
  }

  HRESULT BeginScene() override {
    CallRecord("BeginScene");
    return DeviceBase::BeginScene();
  }

  HRESULT EndScene() override {
    CallRecord("EndScene");
    return DeviceBase::EndScene();
  }

  HRESULT SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) override {
    {
      CallRecord r("SetTransform");
      r.U(state);
      if (matrix) r.Floats(&matrix->_11, 16);
    }
    return DeviceBase::SetTransform(state, matrix);
  }

  HRESULT SetViewport(const D3DVIEWPORT9* vp) override {
    {
      CallRecord r("SetViewport");
      if (vp) r.U(vp->X).U(vp->Y).U(vp->Width).U(vp->Height).F(vp->MinZ).F(vp->MaxZ);
    }
    return DeviceBase::SetViewport(vp);
  }

  HRESULT SetScissorRect(const RECT* rect) override {
    {
      CallRecord r("SetScissorRect");
      if (rect) r.I(rect->left).I(rect->top).I(rect->right).I(rect->bottom);
    }
    return DeviceBase::SetScissorRect(rect);
  }

  HRESULT SetClipPlane(DWORD index, const float* plane) override {
    {
      CallRecord r("SetClipPlane");
      r.U(index);
      if (plane) r.Floats(plane, 4);
    }
    return DeviceBase::SetClipPlane(index, plane);
  }

  HRESULT SetMaterial(const D3DMATERIAL9* material) override {
    {
      CallRecord r("SetMaterial");
      if (material) r.Floats(&material->Diffuse.r, 17);
    }
    return DeviceBase::SetMaterial(material);
  }

  HRESULT SetLight(DWORD index, const D3DLIGHT9* light) override {
    {
      CallRecord r("SetLight");
      r.U(index);
      if (light) r.U(light->Type).Floats(&light->Diffuse.r, 25);
    }
    return DeviceBase::SetLight(index, light);
  }

  HRESULT LightEnable(DWORD index, BOOL enable) override {
    CallRecord("LightEnable").U(index).U(enable ? 1 : 0);
    return DeviceBase::LightEnable(index, enable);
  }

  HRESULT SetRenderState(D3DRENDERSTATETYPE state, DWORD value) override {
    CallRecord("SetRenderState").U(state).U(value);
    return DeviceBase::SetRenderState(state, value);
  }

  HRESULT SetTexture(DWORD stage, IDirect3DBaseTexture9* texture) override {
    CallRecord("SetTexture")
        .U(stage)
        .Obj(texture && texture->GetType() == D3DRTYPE_CUBETEXTURE ? "cube" : "tex", SerialOf(texture));
    return DeviceBase::SetTexture(stage, texture);
  }

  HRESULT SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) override {
    CallRecord("SetTextureStageState").U(stage).U(type).U(value);
    return DeviceBase::SetTextureStageState(stage, type, value);
  }

  HRESULT SetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value) override {
    CallRecord("SetSamplerState").U(sampler).U(type).U(value);
    return DeviceBase::SetSamplerState(sampler, type, value);
  }

  HRESULT SetSoftwareVertexProcessing(BOOL software) override {
    CallRecord("SetSoftwareVertexProcessing").U(software ? 1 : 0);
    return DeviceBase::SetSoftwareVertexProcessing(software);
  }

  HRESULT CreateVertexDeclaration(const D3DVERTEXELEMENT9* elements,
                                  IDirect3DVertexDeclaration9** declaration) override {
    HRESULT hr = DeviceBase::CreateVertexDeclaration(elements, declaration);
    if (declaration) {
      // Records the elements the declaration kept, not the argument. Entries whose Stream is 0xFF,
      // the end marker, are skipped.
      auto* d = static_cast<VertexDeclaration*>(*declaration);
      CallRecord r("CreateVertexDeclaration");
      if (d)
        for (const D3DVERTEXELEMENT9& e : d->elements)
          if (e.Stream != 0xFF) r.U(e.Stream).U(e.Offset).U(e.Type).U(e.Usage).U(e.UsageIndex);
      r.Obj("decl", d ? d->Serial() : 0);
    }
    return hr;
  }

  HRESULT SetVertexDeclaration(IDirect3DVertexDeclaration9* declaration) override {
    CallRecord("SetVertexDeclaration")
        .Obj("decl", declaration ? static_cast<VertexDeclaration*>(declaration)->Serial() : 0);
    return DeviceBase::SetVertexDeclaration(declaration);
  }

  HRESULT SetFVF(DWORD fvf) override {
    CallRecord("SetFVF").Hex(fvf);
    return DeviceBase::SetFVF(fvf);
  }

  HRESULT SetVertexShader(IDirect3DVertexShader9* shader) override {
    CallRecord("SetVertexShader").U(shader ? 1 : 0);
    return DeviceBase::SetVertexShader(shader);
  }

  HRESULT SetPixelShader(IDirect3DPixelShader9* shader) override {
    CallRecord("SetPixelShader").U(shader ? 1 : 0);
    return DeviceBase::SetPixelShader(shader);
  }

  HRESULT SetStreamSource(UINT stream, IDirect3DVertexBuffer9* buffer, UINT offset, UINT stride) override {
    CallRecord("SetStreamSource")
        .U(stream)
        .Obj("vb", buffer ? static_cast<VertexBuffer*>(buffer)->Serial() : 0)
        .U(offset)
        .U(stride);
    return DeviceBase::SetStreamSource(stream, buffer, offset, stride);
  }

  HRESULT SetIndices(IDirect3DIndexBuffer9* buffer) override {
    CallRecord("SetIndices").Obj("ib", buffer ? static_cast<IndexBuffer*>(buffer)->Serial() : 0);
    return DeviceBase::SetIndices(buffer);
  }

  HRESULT CreateStateBlock(D3DSTATEBLOCKTYPE type, IDirect3DStateBlock9** block) override {
    HRESULT hr = DeviceBase::CreateStateBlock(type, block);
    // Unlike the other creates, nothing is recorded when the create fails.
    if (SUCCEEDED(hr)) CallRecord("CreateStateBlock").U(type).Obj("sb", SerialOfCreated<StateBlock>(block));
    return hr;
  }

  HRESULT BeginStateBlock() override {
    CallRecord("BeginStateBlock");
    return DeviceBase::BeginStateBlock();
  }

  HRESULT EndStateBlock(IDirect3DStateBlock9** block) override {
    // The open block's serial is read before the shared call runs.
    if (block) CallRecord("EndStateBlock").Obj("sb", openBlock_ ? openBlock_->Serial() : 0);
    return DeviceBase::EndStateBlock(block);
  }

  HRESULT UseProgram(D3D9Program* program) override {
    CallRecord("ProgramUse").Obj("prog", program ? program->serial : 0);
    return DeviceBase::UseProgram(program);
  }

  // Programs are not compiled; a compile fails only when the script asks.
  HRESULT CompileProgram(D3D9Program* program, std::string* errors) override {
    HRESULT hr = D3D_OK;
    // Nothing is compiled. Every compile succeeds unless programCompileFails is set.
    if (D3D9_RecordingScript().programCompileFails) {
      if (errors) *errors = "error: program compile failure injected by the recording device";
      hr = D3DERR_INVALIDCALL;
    }
    // A failed compile records program serial 0.
    CallRecord("ProgramCreate").U(program->hasVertex ? 1 : 0).Obj("prog", SUCCEEDED(hr) ? program->serial : 0);
    return hr;
  }

 protected:
  // The shared BeginScene consults this, so the script's beginSceneFails makes BeginScene fail.
  HRESULT BeginSceneCheck() override { return D3D9_RecordingScript().beginSceneFails ? D3DERR_INVALIDCALL : D3D_OK; }
  // Lets the shared device's own format checks and resource creation see the script's denied
  // formats.
  bool FormatAllowed(D3DFORMAT format) const override { return !RecordingDenies(format); }

 private:
  static uint32_t SerialOfSurface(IDirect3DSurface9* surface) {
    return surface ? static_cast<Surface*>(surface)->Serial() : 0;
  }

  // The count of D3DERR_DEVICELOST answers still owed to TestCooperativeLevel. It is written by
  // TakeInjectedLoss in Present.
  int lostReportsLeft_ = 0;
  // The visibility that ShowCursor reports back. It is only stored, never shown.
  BOOL cursorShown_ = FALSE;
};

}  // namespace

DeviceBase* NewRecordingDevice(IDirect3D9* d3d, UINT adapter, D3DDEVTYPE type, HWND focus, DWORD behavior,
                               const D3DCAPS9& caps, const D3DDISPLAYMODE& mode) {
  return new RecordingDevice(d3d, adapter, type, focus, behavior, caps, mode);
}

}  // namespace kzd3d9
