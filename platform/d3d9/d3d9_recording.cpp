// The recording implementation's script, recorded calls and injected device loss, its Direct3D
// object (an adapter table from the script, every call recorded), and the test functions of
// d3d9_test.h. The device is in d3d9_recording_device.cpp.
#include "d3d9/d3d9_recording.h"

#include <cstring>

#include "d3d9/d3d9_call_record.h"

namespace kzd3d9 {

namespace {

// The recorded calls in order. Every append, copy, filtered read and clear takes gCallsMutex, so
// calls recorded from several threads each land whole in the list.
std::mutex gCallsMutex;
std::vector<D3D9Call> gCalls;

// Guards the injected loss. gLosePending is set by D3D9_InjectDeviceLost and cleared by
// TakeInjectedLoss, and gLostReports is the count handed over with it.
std::mutex gInjectMutex;
bool gLosePending = false;
int gLostReports = 0;

// Gives one adapter, built by D3D9_DefaultScriptAdapter. Every other script field keeps its
// default-constructed value.
D3D9RecordingScript MakeDefaultScript() {
  D3D9RecordingScript s;
  s.adapters.push_back(D3D9_DefaultScriptAdapter());
  return s;
}

// A function-local static, so it is built on first use from any caller. D3D9_RecordingReset
// assigns over it in place, so references returned earlier stay valid.
D3D9RecordingScript& Script() {
  static D3D9RecordingScript script = MakeDefaultScript();
  return script;
}

class RecordingDirect3D final : public Direct3DBase {
 public:
  // The adapter table is copied once, so editing the script's adapters later does not change a
  // Direct3D object that already exists. The create results, failCreate and the denied formats are
  // still read from the script at each call.
  RecordingDirect3D() { adapters_ = Script().adapters; }

  // ---- Recorded, then the shared rule ----
  UINT GetAdapterCount() override {
    // Recording comes before the shared rule, so a call appears in the record even when the rule
    // rejects it.
    CallRecord("IDirect3D9::GetAdapterCount");
    return Direct3DBase::GetAdapterCount();
  }
  HRESULT GetAdapterIdentifier(UINT adapter, DWORD flags, D3DADAPTER_IDENTIFIER9* identifier) override {
    CallRecord("IDirect3D9::GetAdapterIdentifier").U(adapter).Hex(flags);
    return Direct3DBase::GetAdapterIdentifier(adapter, flags, identifier);
  }
  UINT GetAdapterModeCount(UINT adapter, D3DFORMAT format) override {
    CallRecord("IDirect3D9::GetAdapterModeCount").U(adapter).U(format);
    return Direct3DBase::GetAdapterModeCount(adapter, format);
  }
  HRESULT EnumAdapterModes(UINT adapter, D3DFORMAT format, UINT mode, D3DDISPLAYMODE* displayMode) override {
    CallRecord("IDirect3D9::EnumAdapterModes").U(adapter).U(format).U(mode);
    return Direct3DBase::EnumAdapterModes(adapter, format, mode, displayMode);
  }
  HRESULT GetAdapterDisplayMode(UINT adapter, D3DDISPLAYMODE* displayMode) override {
    CallRecord("IDirect3D9::GetAdapterDisplayMode").U(adapter);
    return Direct3DBase::GetAdapterDisplayMode(adapter, displayMode);
  }
  HRESULT CheckDeviceType(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat, D3DFORMAT backBufferFormat,
                          BOOL windowed) override {
    CallRecord("IDirect3D9::CheckDeviceType")
        .U(adapter)
        .U(type)
        .U(adapterFormat)
        .U(backBufferFormat)
        .U(windowed ? 1 : 0);
    return Direct3DBase::CheckDeviceType(adapter, type, adapterFormat, backBufferFormat, windowed);
  }
  HRESULT CheckDeviceFormat(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat, DWORD usage,
                            D3DRESOURCETYPE resourceType, D3DFORMAT checkFormat) override {
    CallRecord("IDirect3D9::CheckDeviceFormat")
        .U(adapter)
        .U(type)
        .U(adapterFormat)
        .Hex(usage)
        .U(resourceType)
        .U(checkFormat);
    return Direct3DBase::CheckDeviceFormat(adapter, type, adapterFormat, usage, resourceType, checkFormat);
  }
  HRESULT CheckDeviceMultiSampleType(UINT adapter, D3DDEVTYPE type, D3DFORMAT surfaceFormat, BOOL windowed,
                                     D3DMULTISAMPLE_TYPE multiSampleType, DWORD* qualityLevels) override {
    CallRecord("IDirect3D9::CheckDeviceMultiSampleType")
        .U(adapter)
        .U(type)
        .U(surfaceFormat)
        .U(windowed ? 1 : 0)
        .U(multiSampleType);
    return Direct3DBase::CheckDeviceMultiSampleType(adapter, type, surfaceFormat, windowed, multiSampleType,
                                                    qualityLevels);
  }
  HRESULT CheckDepthStencilMatch(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat, D3DFORMAT renderTargetFormat,
                                 D3DFORMAT depthStencilFormat) override {
    CallRecord("IDirect3D9::CheckDepthStencilMatch")
        .U(adapter)
        .U(type)
        .U(adapterFormat)
        .U(renderTargetFormat)
        .U(depthStencilFormat);
    return Direct3DBase::CheckDepthStencilMatch(adapter, type, adapterFormat, renderTargetFormat, depthStencilFormat);
  }
  HRESULT GetDeviceCaps(UINT adapter, D3DDEVTYPE type, D3DCAPS9* caps) override {
    CallRecord("IDirect3D9::GetDeviceCaps").U(adapter).U(type);
    return Direct3DBase::GetDeviceCaps(adapter, type, caps);
  }

  HRESULT CreateDevice(UINT adapter, D3DDEVTYPE type, HWND focus, DWORD behavior, D3DPRESENT_PARAMETERS* params,
                       IDirect3DDevice9** device) override {
    {
      // The block adds the present parameters only when params is non-null, and it ends the record
      // before the checks below, so rejected calls are recorded too.
      CallRecord r("IDirect3D9::CreateDevice");
      r.U(adapter).U(type).Hex(behavior);
      if (params)
        r.U(params->BackBufferWidth)
            .U(params->BackBufferHeight)
            .U(params->BackBufferFormat)
            .U(params->MultiSampleType)
            .U(params->Windowed)
            .U(params->EnableAutoDepthStencil)
            .U(params->AutoDepthStencilFormat)
            .U(params->PresentationInterval);
    }
    // *device is cleared only after both pointers are known to be non-null. A null params leaves
    // *device untouched.
    if (!device || !params) return D3DERR_INVALIDCALL;
    *device = nullptr;
    if (adapter >= adapters_.size()) return D3DERR_INVALIDCALL;
    // The checks run in a fixed order: adapter index, whether the device type exists, the scripted
    // result, the behavior flags, then InitPresent. For example, if halCreateResult is
    // D3DERR_NOTAVAILABLE, a HAL create fails with it even though the adapter has HAL.
    if (!HasDevice(adapter, type)) return D3DERR_NOTAVAILABLE;
    HRESULT scripted = type == D3DDEVTYPE_HAL ? Script().halCreateResult : Script().refCreateResult;
    if (FAILED(scripted)) return scripted;
    const D3D9ScriptAdapter& a = adapters_[adapter];
    const D3DCAPS9& caps = type == D3DDEVTYPE_HAL ? a.halCaps : a.refCaps;
    HRESULT hr = CheckBehaviorFlags(behavior, caps);
    if (FAILED(hr)) return hr;
    // On an InitPresent failure the device is released here, so the caller never sees a half-made
    // device.
    DeviceBase* d = NewRecordingDevice(this, adapter, type, focus, behavior, caps, a.desktopMode);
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
  // Routes the shared format checks through the script's denied list.
  bool Denied(D3DFORMAT format) const override { return RecordingDenies(format); }
};

}  // namespace

// Uses a linear scan. An empty list denies nothing, and duplicate entries change nothing.
bool RecordingDenies(D3DFORMAT format) {
  for (D3DFORMAT f : Script().deniedFormats)
    if (f == format) return true;
  return false;
}

// Works as a one-shot under the lock, and *lostReports is written only when true is returned. Two
// injections before one take give a single loss with the second count.
bool TakeInjectedLoss(int* lostReports) {
  std::lock_guard<std::mutex> lock(gInjectMutex);
  if (!gLosePending) return false;
  gLosePending = false;
  *lostReports = gLostReports;
  return true;
}

void AppendRecordedCall(D3D9Call&& call) {
  std::lock_guard<std::mutex> lock(gCallsMutex);
  gCalls.push_back(std::move(call));
}

}  // namespace kzd3d9

// Both the HAL and REF caps are filled from the GL caps, but ref is false, so only HAL devices can
// be created. The desktop mode equals the last listed mode, 1280x720 at 60.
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
  // The REF caps are copied from the GL caps, so their DeviceType is set here for GetDeviceCaps on
  // REF to report REF.
  a.refCaps.DeviceType = D3DDEVTYPE_REF;
  kzd3d9::FillGlFormats(&a);
  return a;
}

D3D9RecordingScript& D3D9_RecordingScript() { return kzd3d9::Script(); }

// Restores the default script, empties the record and drops any pending loss. The record and the
// loss are each cleared under their own mutex, one after the other.
void D3D9_RecordingReset() {
  kzd3d9::Script() = kzd3d9::MakeDefaultScript();
  D3D9_ClearRecordedCalls();
  std::lock_guard<std::mutex> lock(kzd3d9::gInjectMutex);
  kzd3d9::gLosePending = false;
  kzd3d9::gLostReports = 0;
}

IDirect3D9* D3D9_RecordingCreate(UINT sdkVersion) {
  // The create is recorded even when failCreate makes it return null.
  kzd3d9::CallRecord("Direct3DCreate9").U(sdkVersion);
  if (kzd3d9::Script().failCreate) return nullptr;
  return new kzd3d9::RecordingDirect3D();
}

void D3D9_RecordingInstall() { D3D9_FactoryOverride(D3D9_RecordingCreate); }

// Returns a copy taken under the lock, so the caller can read it while other threads keep
// recording.
std::vector<D3D9Call> D3D9_RecordedCalls() {
  std::lock_guard<std::mutex> lock(kzd3d9::gCallsMutex);
  return kzd3d9::gCalls;
}

std::vector<std::string> D3D9_RecordedCallTexts(const char* prefix) {
  std::lock_guard<std::mutex> lock(kzd3d9::gCallsMutex);
  std::vector<std::string> out;
  // Matching is on the method name only. A null or empty prefix keeps every call. The prefix
  // "IDirect3D9::" matches "IDirect3D9::CreateDevice" but not device calls such as "Present".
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
  // A negative count is clamped to 0. With 0, the Present that takes the loss answers
  // D3DERR_DEVICELOST, and the next TestCooperativeLevel already answers D3DERR_DEVICENOTRESET.
  kzd3d9::gLostReports = lostReports < 0 ? 0 : lostReports;
}
