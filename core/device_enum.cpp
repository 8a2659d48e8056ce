// Device enumeration over the Direct3D object: what the machine offers, kept as a tree.
#include "core/device_enum.h"

#include <algorithm>
#include <vector>

namespace {

// Builds a tree of what the Direct3D object offers. Each adapter gets its qualifying display
// modes, sorted, and its device types with their caps. Each device type gets the combinations of
// adapter format, back-buffer format and windowed flag that it accepts, each with its
// depth-stencil formats, multisample types and qualities, conflicts, vertex-processing types and
// present intervals. Enumerate drives EnumerateDevices, which drives EnumerateCombos, which runs
// the Build steps in a fixed order. Each level owns the records below it as pointers and deletes
// them in its destructor, and a record left empty is deleted rather than added. The minimums and
// flags on CDeviceEnum filter every level, so they must be set before Enumerate.
constexpr D3DFORMAT kAdapterFormats[] = {D3DFMT_X8R8G8B8, D3DFMT_X1R5G5B5, D3DFMT_R5G6B5, D3DFMT_A2R10G10B10};
constexpr D3DFORMAT kBackBufferFormats[] = {D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8, D3DFMT_A2R10G10B10,
                                            D3DFMT_R5G6B5,   D3DFMT_A1R5G5B5, D3DFMT_X1R5G5B5};
constexpr D3DFORMAT kDepthStencilFormats[] = {D3DFMT_D24X8, D3DFMT_D24S8, D3DFMT_D24X4S4, D3DFMT_D32};
constexpr D3DDEVTYPE kDeviceTypes[] = {D3DDEVTYPE_HAL, D3DDEVTYPE_SW, D3DDEVTYPE_REF};
constexpr UINT kPresentIntervals[] = {D3DPRESENT_INTERVAL_IMMEDIATE, D3DPRESENT_INTERVAL_DEFAULT,
                                      D3DPRESENT_INTERVAL_ONE,       D3DPRESENT_INTERVAL_TWO,
                                      D3DPRESENT_INTERVAL_THREE,     D3DPRESENT_INTERVAL_FOUR};

// The value is taken by copy, so even a temporary has an address to hand to Add; the list must
// have been built with an element size of sizeof(T).
template <typename T>
HRESULT AddValue(CGrowArray& list, T value) {
  return list.Add(&value);
}

bool ContainsFormat(CGrowArray& list, D3DFORMAT format) { return list.Contains(&format); }

// Orders by width, then height, then format, then refresh rate; 800×600 sorts before 1024×480
// because width decides first, and two 1024×768 modes are ordered by format before refresh rate.
bool ModeLess(const D3DDISPLAYMODE& a, const D3DDISPLAYMODE& b) {
  if (a.Width != b.Width) return a.Width < b.Width;
  if (a.Height != b.Height) return a.Height < b.Height;
  if (a.Format != b.Format) return a.Format < b.Format;
  return a.RefreshRate < b.RefreshRate;
}

}  // namespace

ADAPTER_INFO* Enum_Adapter(CGrowArray& list, int index) { return static_cast<ADAPTER_INFO*>(list.Get(index)); }
DEVICE_INFO* Enum_Device(CGrowArray& list, int index) { return static_cast<DEVICE_INFO*>(list.Get(index)); }
DEVICE_COMBO* Enum_Combo(CGrowArray& list, int index) { return static_cast<DEVICE_COMBO*>(list.Get(index)); }
// Mode, format and int reads fall back to a zeroed mode, D3DFMT_UNKNOWN or 0 when Get gives null.
D3DDISPLAYMODE Enum_Mode(CGrowArray& list, int index) {
  const void* p = list.Get(index);
  return p ? *static_cast<const D3DDISPLAYMODE*>(p) : D3DDISPLAYMODE{};
}
D3DFORMAT Enum_Format(CGrowArray& list, int index) {
  const void* p = list.Get(index);
  return p ? *static_cast<const D3DFORMAT*>(p) : D3DFMT_UNKNOWN;
}
int Enum_Int(CGrowArray& list, int index) {
  const void* p = list.Get(index);
  return p ? *static_cast<const int*>(p) : 0;
}

// With the default minimum of 5, Enumerate drops R3G3B2 and A8R3G3B2 modes (2) and keeps R5G6B5
// (5).
int Format_ColorChannelBits(D3DFORMAT format) {
  switch (format) {
    case D3DFMT_R8G8B8:
    case D3DFMT_A8R8G8B8:
    case D3DFMT_X8R8G8B8: return 8;
    case D3DFMT_R5G6B5:
    case D3DFMT_X1R5G5B5:
    case D3DFMT_A1R5G5B5: return 5;
    case D3DFMT_A4R4G4B4:
    case D3DFMT_X4R4G4B4: return 4;
    case D3DFMT_R3G3B2:
    case D3DFMT_A8R3G3B2: return 2;
    case D3DFMT_A2B10G10R10:
    case D3DFMT_A2R10G10B10: return 10;
    default: return 0;
  }
}

// Back-buffer formats without alpha give 0, so a MinAlphaChannelBits of 1 leaves only A8R8G8B8,
// A2R10G10B10 and A1R5G5B5 of kBackBufferFormats.
int Format_AlphaChannelBits(D3DFORMAT format) {
  switch (format) {
    case D3DFMT_A8R8G8B8:
    case D3DFMT_A8R3G3B2: return 8;
    case D3DFMT_A1R5G5B5: return 1;
    case D3DFMT_A4R4G4B4: return 4;
    case D3DFMT_A2B10G10R10:
    case D3DFMT_A2R10G10B10: return 2;
    default: return 0;
  }
}

// Depth bits are compared with MinDepthBits in BuildDepthStencilFormats; D24X4S4 counts 24 here
// and 4 in Format_StencilBits.
int Format_DepthBits(D3DFORMAT format) {
  switch (format) {
    case D3DFMT_D32: return 32;
    case D3DFMT_D15S1: return 15;
    case D3DFMT_D24S8:
    case D3DFMT_D24X8:
    case D3DFMT_D24X4S4: return 24;
    case D3DFMT_D16: return 16;
    default: return 0;
  }
}

int Format_StencilBits(D3DFORMAT format) {
  switch (format) {
    case D3DFMT_D15S1: return 1;
    case D3DFMT_D24S8: return 8;
    case D3DFMT_D24X4S4: return 4;
    default: return 0;
  }
}

// Each value list is built with the size of the type it stores, which AddValue and the Enum_
// readers rely on.
DEVICE_COMBO::DEVICE_COMBO()
    : DepthStencilFormats(0, sizeof(D3DFORMAT)),
      MultiSampleTypes(0, sizeof(D3DMULTISAMPLE_TYPE)),
      MultiSampleQualities(0, sizeof(DWORD)),
      Conflicts(0, sizeof(DEPTH_MULTISAMPLE_CONFLICT)),
      VertexProcessingTypes(0, sizeof(int)),
      PresentIntervals(0, sizeof(UINT)) {}

DEVICE_INFO::DEVICE_INFO() : Combos(1, 0) {}

// The device owns its combos, so deleting an adapter frees its devices and, through them, every
// combo.
DEVICE_INFO::~DEVICE_INFO() {
  for (int i = 0; i < Combos.Count; ++i) delete Enum_Combo(Combos, i);
}

ADAPTER_INFO::ADAPTER_INFO() : DisplayModes(0, sizeof(D3DDISPLAYMODE)), Devices(1, 0) {}

ADAPTER_INFO::~ADAPTER_INFO() {
  for (int i = 0; i < Devices.Count; ++i) delete Enum_Device(Devices, i);
}

CDeviceEnum::CDeviceEnum() : Adapters(1, 0), AllowedAdapterFormats(0, sizeof(D3DFORMAT)) {}

CDeviceEnum::~CDeviceEnum() { Clear(); }

// Only the counts are reset. AllowedAdapterFormats is emptied too, so Enumerate refills it from
// kAdapterFormats each time and anything put there beforehand is replaced.
void CDeviceEnum::Clear() {
  for (int i = 0; i < Adapters.Count; ++i) delete Enum_Adapter(Adapters, i);
  Adapters.Count = 0;
  AllowedAdapterFormats.Count = 0;
}

HRESULT CDeviceEnum::Enumerate() {
  if (!D3D) return E_FAIL;
  // The old tree is freed first, so pointers in DEVICE_SETTINGS that refer into it no longer hold
  // after a new enumeration.
  Clear();
  for (D3DFORMAT f : kAdapterFormats)
    if (FAILED(AddValue(AllowedAdapterFormats, f))) return E_OUTOFMEMORY;

  const UINT adapterCount = D3D->GetAdapterCount();
  for (UINT ordinal = 0; ordinal < adapterCount; ++ordinal) {
    ADAPTER_INFO* adapter = new ADAPTER_INFO;
    adapter->AdapterOrdinal = ordinal;
    D3D->GetAdapterIdentifier(ordinal, 0, &adapter->Identifier);

    // The display modes of the allowed formats that reach the minimums, and their formats.
    CGrowArray adapterFormats(0, sizeof(D3DFORMAT));
    // Modes are gathered in a vector so they can be sorted before going into DisplayModes;
    // adapterFormats keeps each distinct mode format once, in the order first seen.
    std::vector<D3DDISPLAYMODE> modes;
    for (int f = 0; f < AllowedAdapterFormats.Count; ++f) {
      const D3DFORMAT format = Enum_Format(AllowedAdapterFormats, f);
      const UINT modeCount = D3D->GetAdapterModeCount(ordinal, format);
      for (UINT m = 0; m < modeCount; ++m) {
        D3DDISPLAYMODE mode{};
        if (FAILED(D3D->EnumAdapterModes(ordinal, format, m, &mode))) continue;
        // With the defaults, a 640×400 mode is skipped for its height, as is any mode whose format
        // gives fewer than 5 colour bits.
        if (static_cast<int>(mode.Width) < MinFullscreenWidth || static_cast<int>(mode.Height) < MinFullscreenHeight ||
            Format_ColorChannelBits(mode.Format) < MinColorChannelBits)
          continue;
        modes.push_back(mode);
        if (!ContainsFormat(adapterFormats, mode.Format) && FAILED(AddValue(adapterFormats, mode.Format))) {
          delete adapter;
          return E_OUTOFMEMORY;
        }
      }
    }
    std::sort(modes.begin(), modes.end(), ModeLess);
    for (const D3DDISPLAYMODE& mode : modes) {
      if (FAILED(AddValue(adapter->DisplayModes, mode))) {
        delete adapter;
        return E_OUTOFMEMORY;
      }
    }

    // A failure below frees this adapter and ends the whole enumeration; adapters already added
    // stay in the tree.
    const HRESULT hr = EnumerateDevices(adapter, adapterFormats);
    if (FAILED(hr)) {
      delete adapter;
      return hr;
    }
    // An adapter with no usable device is dropped without error, so Enumerate can succeed with an
    // empty Adapters list.
    if (adapter->Devices.Count == 0) {
      delete adapter;
      continue;
    }
    if (FAILED(Adapters.Add(adapter))) {
      delete adapter;
      return E_OUTOFMEMORY;
    }
  }
  return S_OK;
}

HRESULT CDeviceEnum::EnumerateDevices(ADAPTER_INFO* adapter, CGrowArray& adapterFormats) {
  // HAL, software and reference are tried in that order; a type whose caps cannot be read is
  // skipped.
  for (D3DDEVTYPE type : kDeviceTypes) {
    DEVICE_INFO* device = new DEVICE_INFO;
    device->AdapterOrdinal = adapter->AdapterOrdinal;
    device->DeviceType = type;
    if (FAILED(D3D->GetDeviceCaps(adapter->AdapterOrdinal, type, &device->Caps))) {
      delete device;
      continue;
    }
    const HRESULT hr = EnumerateCombos(device, adapterFormats);
    if (FAILED(hr)) {
      delete device;
      return hr;
    }
    if (device->Combos.Count == 0) {
      delete device;
      continue;
    }
    if (FAILED(adapter->Devices.Add(device))) {
      delete device;
      return E_OUTOFMEMORY;
    }
  }
  return S_OK;
}

HRESULT CDeviceEnum::EnumerateCombos(DEVICE_INFO* device, CGrowArray& adapterFormats) {
  for (int f = 0; f < adapterFormats.Count; ++f) {
    const D3DFORMAT adapterFormat = Enum_Format(adapterFormats, f);
    for (D3DFORMAT backBufferFormat : kBackBufferFormats) {
      if (Format_AlphaChannelBits(backBufferFormat) < MinAlphaChannelBits) continue;
      // w 0 is full-screen and w 1 windowed; when both RequiresWindowed and RequiresFullscreen are
      // set, no combo is made.
      for (int w = 0; w < 2; ++w) {
        const bool windowed = w == 1;
        if (!windowed && RequiresWindowed) continue;
        if (windowed && RequiresFullscreen) continue;
        if (FAILED(D3D->CheckDeviceType(device->AdapterOrdinal, device->DeviceType, adapterFormat, backBufferFormat,
                                        windowed)))
          continue;
        DEVICE_COMBO* combo = new DEVICE_COMBO;
        combo->AdapterOrdinal = device->AdapterOrdinal;
        combo->DeviceType = device->DeviceType;
        combo->AdapterFormat = adapterFormat;
        combo->BackBufferFormat = backBufferFormat;
        combo->Windowed = windowed;

        // The order matters: BuildConflicts reads the depth-stencil and multisample lists filled
        // by the two steps before it, and the first failure skips the rest.
        HRESULT hr = BuildDepthStencilFormats(combo);
        if (SUCCEEDED(hr)) hr = BuildMultiSampleTypes(combo);
        if (SUCCEEDED(hr)) hr = BuildConflicts(combo);
        if (SUCCEEDED(hr)) hr = BuildVertexProcessingTypes(device, combo);
        if (SUCCEEDED(hr)) hr = BuildPresentIntervals(device, combo);
        if (FAILED(hr)) {
          delete combo;
          return hr;
        }
        // An empty depth-stencil list only disqualifies a combo when a depth buffer is used; every
        // combo needs at least one multisample type and one vertex-processing type.
        const bool usable = (!UsesDepthBuffer || combo->DepthStencilFormats.Count > 0) &&
                            combo->MultiSampleTypes.Count > 0 && combo->VertexProcessingTypes.Count > 0;
        if (!usable) {
          delete combo;
          continue;
        }
        if (FAILED(device->Combos.Add(combo))) {
          delete combo;
          return E_OUTOFMEMORY;
        }
      }
    }
  }
  return S_OK;
}

HRESULT CDeviceEnum::BuildDepthStencilFormats(DEVICE_COMBO* combo) {
  // Without a depth buffer the list stays empty, so BuildConflicts adds nothing for this combo.
  if (!UsesDepthBuffer) return S_OK;
  auto qualifies = [&](D3DFORMAT format) {
    return Format_DepthBits(format) >= MinDepthBits && Format_StencilBits(format) >= MinStencilBits &&
           SUCCEEDED(D3D->CheckDeviceFormat(combo->AdapterOrdinal, combo->DeviceType, combo->AdapterFormat,
                                            D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_SURFACE, format)) &&
           SUCCEEDED(D3D->CheckDepthStencilMatch(combo->AdapterOrdinal, combo->DeviceType, combo->AdapterFormat,
                                                 combo->BackBufferFormat, format));
  };
  for (D3DFORMAT format : kDepthStencilFormats)
    if (qualifies(format) && FAILED(AddValue(combo->DepthStencilFormats, format))) return E_OUTOFMEMORY;
  // D16 is the last resort; it must pass the same checks and minimums as the others, so a
  // stencil requirement is never answered with a format that has no stencil.
  if (combo->DepthStencilFormats.Count == 0 && qualifies(D3DFMT_D16) &&
      FAILED(AddValue(combo->DepthStencilFormats, D3DFMT_D16)))
    return E_OUTOFMEMORY;
  return S_OK;
}

// Every type from none up to 16 samples is tried, and the type and its quality count are added at
// the same index of their two lists.
HRESULT CDeviceEnum::BuildMultiSampleTypes(DEVICE_COMBO* combo) {
  for (int t = D3DMULTISAMPLE_NONE; t <= static_cast<int>(D3DMULTISAMPLE_16_SAMPLES); ++t) {
    const D3DMULTISAMPLE_TYPE type = static_cast<D3DMULTISAMPLE_TYPE>(t);
    DWORD qualities = 0;
    if (FAILED(D3D->CheckDeviceMultiSampleType(combo->AdapterOrdinal, combo->DeviceType, combo->BackBufferFormat,
                                               combo->Windowed, type, &qualities)))
      continue;
    if (FAILED(AddValue(combo->MultiSampleTypes, type)) || FAILED(AddValue(combo->MultiSampleQualities, qualities)))
      return E_OUTOFMEMORY;
  }
  return S_OK;
}

HRESULT CDeviceEnum::BuildConflicts(DEVICE_COMBO* combo) {
  for (int d = 0; d < combo->DepthStencilFormats.Count; ++d) {
    const D3DFORMAT depth = Enum_Format(combo->DepthStencilFormats, d);
    for (int m = 0; m < combo->MultiSampleTypes.Count; ++m) {
      const D3DMULTISAMPLE_TYPE type = static_cast<D3DMULTISAMPLE_TYPE>(Enum_Int(combo->MultiSampleTypes, m));
      // The depth-stencil format is checked in the surface-format slot; a pair it cannot take
      // becomes a conflict record.
      if (SUCCEEDED(D3D->CheckDeviceMultiSampleType(combo->AdapterOrdinal, combo->DeviceType, depth, combo->Windowed,
                                                    type, nullptr)))
        continue;
      if (FAILED(AddValue(combo->Conflicts, DEPTH_MULTISAMPLE_CONFLICT{depth, type}))) return E_OUTOFMEMORY;
    }
  }
  return S_OK;
}

HRESULT CDeviceEnum::BuildVertexProcessingTypes(DEVICE_INFO* device, DEVICE_COMBO* combo) {
  int candidates[4];
  int count = 0;
  // Candidates are ordered pure, hardware, mixed, software; a device with T&L and a pure device,
  // with mixed processing wanted, offers all four, while one without T&L offers only software.
  if (device->Caps.DevCaps & D3DDEVCAPS_HWTRANSFORMANDLIGHT) {
    if (device->Caps.DevCaps & D3DDEVCAPS_PUREDEVICE) candidates[count++] = PURE_HARDWARE_VP;
    candidates[count++] = HARDWARE_VP;
    if (UsesMixedVertexProcessing) candidates[count++] = MIXED_VP;
  }
  candidates[count++] = SOFTWARE_VP;
  for (int i = 0; i < count; ++i) {
    // The callback, when set, can reject any candidate; if it rejects all of them, the combo is
    // dropped as unusable.
    if (ConfirmCallback &&
        !ConfirmCallback(&device->Caps, candidates[i], combo->AdapterFormat, combo->BackBufferFormat))
      continue;
    if (FAILED(AddValue(combo->VertexProcessingTypes, candidates[i]))) return E_OUTOFMEMORY;
  }
  return S_OK;
}

HRESULT CDeviceEnum::BuildPresentIntervals(DEVICE_INFO* device, DEVICE_COMBO* combo) {
  for (UINT interval : kPresentIntervals) {
    // Windowed combos never get intervals two to four; DEFAULT is always kept, and every other
    // interval needs its bit in PresentationIntervals.
    if (combo->Windowed && (interval == D3DPRESENT_INTERVAL_TWO || interval == D3DPRESENT_INTERVAL_THREE ||
                            interval == D3DPRESENT_INTERVAL_FOUR))
      continue;
    if (interval != D3DPRESENT_INTERVAL_DEFAULT && !(device->Caps.PresentationIntervals & interval)) continue;
    if (FAILED(AddValue(combo->PresentIntervals, interval))) return E_OUTOFMEMORY;
  }
  return S_OK;
}
