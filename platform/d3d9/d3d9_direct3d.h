// The Direct3D object both implementations share: enumeration and format checks over a table of
// adapters (the GL one fills it from the display, the recording one from its script). The derived
// object creates devices.
#pragma once

#include <d3d9.h>
#include <d3d9_test.h>

#include <atomic>
#include <vector>

#include "common/ref_counted.h"

namespace kzd3d9 {

// Validates the behaviour flags of CreateDevice against the capabilities.
HRESULT CheckBehaviorFlags(DWORD behavior, const D3DCAPS9& caps);

// The capabilities the GL device reports, the recording device's default too (d3d9_caps.cpp).
void FillGlCaps(D3DCAPS9* caps, UINT adapter);
// Formats of the GL device, by use.
void FillGlFormats(D3D9ScriptAdapter* adapter);

class Direct3DBase : public kzplatform::RefCounted<IDirect3D9> {
 public:
  Direct3DBase() = default;
  ~Direct3DBase() override = default;

  UINT GetAdapterCount() override;
  HRESULT GetAdapterIdentifier(UINT adapter, DWORD flags, D3DADAPTER_IDENTIFIER9* identifier) override;
  UINT GetAdapterModeCount(UINT adapter, D3DFORMAT format) override;
  HRESULT EnumAdapterModes(UINT adapter, D3DFORMAT format, UINT mode, D3DDISPLAYMODE* displayMode) override;
  HRESULT GetAdapterDisplayMode(UINT adapter, D3DDISPLAYMODE* displayMode) override;
  HRESULT CheckDeviceType(UINT adapter, D3DDEVTYPE deviceType, D3DFORMAT adapterFormat, D3DFORMAT backBufferFormat,
                          BOOL windowed) override;
  HRESULT CheckDeviceFormat(UINT adapter, D3DDEVTYPE deviceType, D3DFORMAT adapterFormat, DWORD usage,
                            D3DRESOURCETYPE resourceType, D3DFORMAT checkFormat) override;
  HRESULT CheckDeviceMultiSampleType(UINT adapter, D3DDEVTYPE deviceType, D3DFORMAT surfaceFormat, BOOL windowed,
                                     D3DMULTISAMPLE_TYPE multiSampleType, DWORD* qualityLevels) override;
  HRESULT CheckDepthStencilMatch(UINT adapter, D3DDEVTYPE deviceType, D3DFORMAT adapterFormat,
                                 D3DFORMAT renderTargetFormat, D3DFORMAT depthStencilFormat) override;
  HRESULT GetDeviceCaps(UINT adapter, D3DDEVTYPE deviceType, D3DCAPS9* caps) override;
  HMONITOR GetAdapterMonitor(UINT adapter) override;

 protected:
  // True when the device type exists on the adapter.
  bool HasDevice(UINT adapter, D3DDEVTYPE type) const;
  virtual bool Denied(D3DFORMAT format) const { return false; }
  std::vector<D3D9ScriptAdapter> adapters_;
};

}  // namespace kzd3d9
