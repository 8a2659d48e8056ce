// The recording Direct3D object and device: the same interface as the GL ones, every call recorded
// with its arguments, resources keeping their bytes, an adapter table from a script and failures
// injected on request. Nothing is drawn.
#include "d3d9_device.h"
#include "d3d9_call_record.h"
#include "d3d9_program.h"

#include <cstring>

namespace kzd3d9 {

namespace {

std::mutex gCallsMutex;
std::vector<D3D9Call> gCalls;

std::mutex gInjectMutex;
bool gLosePending = false;
int gLostReports = 0;

D3D9RecordingScript MakeDefaultScript() {
  D3D9RecordingScript s;
  s.adapters.push_back(D3D9_DefaultScriptAdapter());
  return s;
}

D3D9RecordingScript& Script() {
  static D3D9RecordingScript script = MakeDefaultScript();
  return script;
}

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

bool Denies(D3DFORMAT format) {
  for (D3DFORMAT f : Script().deniedFormats)
    if (f == format) return true;
  return false;
}

class RecordingDevice final : public DeviceBase {
 public:
  RecordingDevice(IDirect3D9* d3d, UINT adapter, D3DDEVTYPE type, HWND focus, DWORD behavior,
                  const D3DCAPS9& caps, const D3DDISPLAYMODE& mode)
      : DeviceBase(d3d, true, adapter, type, focus, behavior, caps, mode) {}

  HRESULT TestCooperativeLevel() override {
    CallRecord("TestCooperativeLevel");
    if (lost_ == Lost::Lost) {
      if (lostReportsLeft_ > 0) {
        --lostReportsLeft_;
        return D3DERR_DEVICELOST;
      }
      lost_ = Lost::NotReset;
    }
    return lost_ == Lost::NotReset ? D3DERR_DEVICENOTRESET : D3D_OK;
  }

  HRESULT SetCursorProperties(UINT x, UINT y, IDirect3DSurface9* bitmap) override {
    Surface* s = static_cast<Surface*>(bitmap);
    CallRecord("SetCursorProperties").U(x).U(y).Obj("surf", s ? s->Serial() : 0);
    return CursorBitmapValid(s, x, y) ? D3D_OK : D3DERR_INVALIDCALL;
  }
  void SetCursorPosition(int x, int y, DWORD flags) override {
    CallRecord("SetCursorPosition").I(x).I(y).Hex(flags);
  }
  BOOL ShowCursor(BOOL show) override {
    CallRecord("ShowCursor").U(show ? 1 : 0);
    BOOL old = cursorShown_;
    cursorShown_ = show ? TRUE : FALSE;
    return old;
  }

  HRESULT Present(const RECT*, const RECT*, HWND, const RGNDATA*) override {
    CallRecord("Present");
    if (lost_ != Lost::None) return D3DERR_DEVICELOST;
    std::lock_guard<std::mutex> lock(gInjectMutex);
    if (gLosePending) {
      gLosePending = false;
      lost_ = Lost::Lost;
      lostReportsLeft_ = gLostReports;
      return D3DERR_DEVICELOST;
    }
    return D3D_OK;
  }

  HRESULT Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float z,
                DWORD stencil) override {
    CallRecord r("Clear");
    r.U(count);
    for (DWORD i = 0; rects && i < count; ++i)
      r.I(rects[i].x1).I(rects[i].y1).I(rects[i].x2).I(rects[i].y2);
    r.Hex(flags).Hex(color).F(z).U(stencil);
    if (count && !rects) return D3DERR_INVALIDCALL;
    return D3D_OK;
  }

  HRESULT DrawPrimitive(D3DPRIMITIVETYPE type, UINT start, UINT count) override {
    CallRecord("DrawPrimitive").U(type).U(start).U(count);
    return VertexCountOf(type, count) || count == 0 ? D3D_OK : D3DERR_INVALIDCALL;
  }

  HRESULT DrawIndexedPrimitive(D3DPRIMITIVETYPE type, INT base, UINT minIndex, UINT numVertices,
                               UINT startIndex, UINT count) override {
    CallRecord("DrawIndexedPrimitive").U(type).I(base).U(minIndex).U(numVertices).U(startIndex)
        .U(count);
    if (!State().indices) return D3DERR_INVALIDCALL;
    return VertexCountOf(type, count) || count == 0 ? D3D_OK : D3DERR_INVALIDCALL;
  }

  HRESULT DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT count, const void* data, UINT stride) override {
    CallRecord r("DrawPrimitiveUP");
    r.U(type).U(count).U(stride);
    UINT vertices = VertexCountOf(type, count);
    if (data) r.Bytes(data, static_cast<size_t>(vertices) * stride);
    if (!data || stride == 0 || (count && !vertices)) return D3DERR_INVALIDCALL;
    return D3D_OK;
  }

  HRESULT DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE type, UINT minIndex, UINT numVertices, UINT count,
                                 const void* indices, D3DFORMAT indexFormat, const void* vertices,
                                 UINT stride) override {
    CallRecord r("DrawIndexedPrimitiveUP");
    r.U(type).U(minIndex).U(numVertices).U(count).U(indexFormat).U(stride);
    UINT indexCount = VertexCountOf(type, count);
    UINT indexSize = indexFormat == D3DFMT_INDEX32 ? 4 : 2;
    if (indices) r.Bytes(indices, static_cast<size_t>(indexCount) * indexSize);
    if (vertices) r.Bytes(vertices, static_cast<size_t>(minIndex + numVertices) * stride);
    if (!indices || !vertices || stride == 0 ||
        (indexFormat != D3DFMT_INDEX16 && indexFormat != D3DFMT_INDEX32))
      return D3DERR_INVALIDCALL;
    return D3D_OK;
  }

 protected:
  HRESULT CompileProgram(D3D9Program*, std::string* errors) override {
    if (!Script().programCompileFails) return D3D_OK;
    if (errors) *errors = "error: program compile failure injected by the recording device";
    return D3DERR_INVALIDCALL;
  }
  HRESULT BeginSceneCheck() override {
    return Script().beginSceneFails ? D3DERR_INVALIDCALL : D3D_OK;
  }
  bool FormatAllowed(D3DFORMAT format) const override { return !Denies(format); }

 private:
  int lostReportsLeft_ = 0;
  BOOL cursorShown_ = FALSE;
};

class RecordingDirect3D final : public Direct3DBase {
 public:
  RecordingDirect3D() : Direct3DBase(true) { adapters_ = Script().adapters; }

  HRESULT CreateDevice(UINT adapter, D3DDEVTYPE type, HWND focus, DWORD behavior,
                       D3DPRESENT_PARAMETERS* params, IDirect3DDevice9** device) override {
    {
      CallRecord r("IDirect3D9::CreateDevice");
      r.U(adapter).U(type).Hex(behavior);
      if (params)
        r.U(params->BackBufferWidth).U(params->BackBufferHeight).U(params->BackBufferFormat)
            .U(params->MultiSampleType).U(params->Windowed).U(params->EnableAutoDepthStencil)
            .U(params->AutoDepthStencilFormat).U(params->PresentationInterval);
    }
    if (!device || !params) return D3DERR_INVALIDCALL;
    *device = nullptr;
    if (adapter >= adapters_.size()) return D3DERR_INVALIDCALL;
    if (!HasDevice(adapter, type)) return D3DERR_NOTAVAILABLE;
    HRESULT scripted = type == D3DDEVTYPE_HAL ? Script().halCreateResult : Script().refCreateResult;
    if (FAILED(scripted)) return scripted;
    const D3D9ScriptAdapter& a = adapters_[adapter];
    const D3DCAPS9& caps = type == D3DDEVTYPE_HAL ? a.halCaps : a.refCaps;
    HRESULT hr = CheckBehaviorFlags(behavior, caps);
    if (FAILED(hr)) return hr;
    RecordingDevice* d = new RecordingDevice(this, adapter, type, focus, behavior, caps, a.desktopMode);
    hr = d->InitPresent(*params);
    if (FAILED(hr)) {
      d->Release();
      return hr;
    }
    *params = d->PresentParams();
    *device = d;
    return D3D_OK;
  }

 protected:
  bool Denied(D3DFORMAT format) const override { return Denies(format); }
};

}  // namespace

void AppendRecordedCall(D3D9Call&& call) {
  std::lock_guard<std::mutex> lock(gCallsMutex);
  gCalls.push_back(std::move(call));
}

}  // namespace kzd3d9

D3D9ScriptAdapter D3D9_DefaultScriptAdapter() {
  D3D9ScriptAdapter a;
  std::strcpy(a.identifier.Driver, "kzplatform");
  std::strcpy(a.identifier.Description, "Recording adapter");
  std::strcpy(a.identifier.DeviceName, "\\\\.\\DISPLAY1");
  a.identifier.WHQLLevel = 1;
  a.desktopMode = {1280, 720, 60, D3DFMT_X8R8G8B8};
  a.modes = {{640, 480, 60, D3DFMT_X8R8G8B8},
             {800, 600, 60, D3DFMT_X8R8G8B8},
             {1024, 768, 60, D3DFMT_X8R8G8B8},
             {1280, 720, 60, D3DFMT_X8R8G8B8}};
  a.hal = true;
  a.ref = false;
  kzd3d9::FillGlCaps(&a.halCaps, 0);
  kzd3d9::FillGlCaps(&a.refCaps, 0);
  a.refCaps.DeviceType = D3DDEVTYPE_REF;
  kzd3d9::FillGlFormats(&a);
  return a;
}

D3D9RecordingScript& D3D9_RecordingScript() { return kzd3d9::Script(); }

void D3D9_RecordingReset() {
  kzd3d9::Script() = kzd3d9::MakeDefaultScript();
  D3D9_ClearRecordedCalls();
  std::lock_guard<std::mutex> lock(kzd3d9::gInjectMutex);
  kzd3d9::gLosePending = false;
  kzd3d9::gLostReports = 0;
}

IDirect3D9* D3D9_RecordingCreate(UINT sdkVersion) {
  kzd3d9::CallRecord("Direct3DCreate9").U(sdkVersion);
  if (kzd3d9::Script().failCreate) return nullptr;
  return new kzd3d9::RecordingDirect3D();
}

void D3D9_RecordingInstall() { D3D9_FactoryOverride(D3D9_RecordingCreate); }

std::vector<D3D9Call> D3D9_RecordedCalls() {
  std::lock_guard<std::mutex> lock(kzd3d9::gCallsMutex);
  return kzd3d9::gCalls;
}

std::vector<std::string> D3D9_RecordedCallTexts(const char* prefix) {
  std::lock_guard<std::mutex> lock(kzd3d9::gCallsMutex);
  std::vector<std::string> out;
  size_t n = prefix ? std::strlen(prefix) : 0;
  for (const D3D9Call& c : kzd3d9::gCalls)
    if (!prefix || c.method.compare(0, n, prefix) == 0) out.push_back(c.text);
  return out;
}

void D3D9_ClearRecordedCalls() {
  std::lock_guard<std::mutex> lock(kzd3d9::gCallsMutex);
  kzd3d9::gCalls.clear();
}

void D3D9_InjectDeviceLost(int lostReports) {
  std::lock_guard<std::mutex> lock(kzd3d9::gInjectMutex);
  kzd3d9::gLosePending = true;
  kzd3d9::gLostReports = lostReports < 0 ? 0 : lostReports;
}
