// Device enumeration: adapters with their display modes, devices (HAL, software, reference) and
// the device combinations that work, and the chosen device settings.
#pragma once

#include <d3d9.h>
#include <windows.h>

#include "core/util.h"

// Display modes are kept as D3DDISPLAYMODE values, formats as D3DFORMAT values, vertex-processing
// types as int and present intervals as unsigned; records are kept as owned pointers.
enum VERTEX_PROCESSING_TYPE {
  SOFTWARE_VP = 0,
  MIXED_VP = 1,
  HARDWARE_VP = 2,
  PURE_HARDWARE_VP = 3,
};

struct DEPTH_MULTISAMPLE_CONFLICT {
  D3DFORMAT DepthStencilFormat;
  D3DMULTISAMPLE_TYPE MultiSampleType;
};

struct DEVICE_COMBO {
  DEVICE_COMBO();
  UINT AdapterOrdinal = 0;
  D3DDEVTYPE DeviceType = D3DDEVTYPE_HAL;
  D3DFORMAT AdapterFormat = D3DFMT_UNKNOWN;
  D3DFORMAT BackBufferFormat = D3DFMT_UNKNOWN;
  bool Windowed = false;
  CGrowArray DepthStencilFormats;    // D3DFORMAT
  CGrowArray MultiSampleTypes;       // D3DMULTISAMPLE_TYPE
  CGrowArray MultiSampleQualities;   // DWORD, one maximum quality count per type
  CGrowArray Conflicts;              // DEPTH_MULTISAMPLE_CONFLICT
  CGrowArray VertexProcessingTypes;  // int
  CGrowArray PresentIntervals;       // UINT
};

struct DEVICE_INFO {
  DEVICE_INFO();
  ~DEVICE_INFO();
  UINT AdapterOrdinal = 0;
  D3DDEVTYPE DeviceType = D3DDEVTYPE_HAL;
  D3DCAPS9 Caps{};
  CGrowArray Combos;  // DEVICE_COMBO*
};

struct ADAPTER_INFO {
  ADAPTER_INFO();
  ~ADAPTER_INFO();
  UINT AdapterOrdinal = 0;
  D3DADAPTER_IDENTIFIER9 Identifier{};
  CGrowArray DisplayModes;  // D3DDISPLAYMODE, sorted
  CGrowArray Devices;       // DEVICE_INFO*
};

// Typed access to the lists.
ADAPTER_INFO* Enum_Adapter(CGrowArray& list, int index);
DEVICE_INFO* Enum_Device(CGrowArray& list, int index);
DEVICE_COMBO* Enum_Combo(CGrowArray& list, int index);
D3DDISPLAYMODE Enum_Mode(CGrowArray& list, int index);
D3DFORMAT Enum_Format(CGrowArray& list, int index);
int Enum_Int(CGrowArray& list, int index);

// Accepts a vertex-processing type for a device and its formats.
typedef bool (*DEVICE_CONFIRM_CALLBACK)(const D3DCAPS9* caps, int vertexProcessing, D3DFORMAT adapterFormat,
                                        D3DFORMAT backBufferFormat);

class CDeviceEnum {
 public:
  CDeviceEnum();
  ~CDeviceEnum();
  CDeviceEnum(const CDeviceEnum&) = delete;
  CDeviceEnum& operator=(const CDeviceEnum&) = delete;

  // E_FAIL without a Direct3D object, E_OUTOFMEMORY when a list cannot grow, else 0 (also when no
  // adapter qualifies). A new enumeration replaces the tree.
  HRESULT Enumerate();
  // Frees the whole tree.
  void Clear();

  IDirect3D9* D3D = nullptr;
  CGrowArray Adapters;  // ADAPTER_INFO*
  DEVICE_CONFIRM_CALLBACK ConfirmCallback = nullptr;
  int MinFullscreenWidth = 640;
  int MinFullscreenHeight = 480;
  int MinColorChannelBits = 5;
  int MinAlphaChannelBits = 0;
  int MinDepthBits = 15;
  int MinStencilBits = 0;
  bool UsesDepthBuffer = false;
  bool UsesMixedVertexProcessing = false;
  bool RequiresWindowed = false;
  bool RequiresFullscreen = false;
  CGrowArray AllowedAdapterFormats;  // D3DFORMAT

 private:
  HRESULT EnumerateDevices(ADAPTER_INFO* adapter, CGrowArray& adapterFormats);
  HRESULT EnumerateCombos(DEVICE_INFO* device, CGrowArray& adapterFormats);
  HRESULT BuildDepthStencilFormats(DEVICE_COMBO* combo);
  HRESULT BuildMultiSampleTypes(DEVICE_COMBO* combo);
  HRESULT BuildConflicts(DEVICE_COMBO* combo);
  HRESULT BuildVertexProcessingTypes(DEVICE_INFO* device, DEVICE_COMBO* combo);
  HRESULT BuildPresentIntervals(DEVICE_INFO* device, DEVICE_COMBO* combo);
};

// Bits of a format's channels (0 for formats not listed).
int Format_ColorChannelBits(D3DFORMAT format);
int Format_AlphaChannelBits(D3DFORMAT format);
int Format_DepthBits(D3DFORMAT format);
int Format_StencilBits(D3DFORMAT format);

// The chosen settings: the windowed set and the full-screen set; the pointers refer into the
// enumeration tree.
struct DEVICE_SETTINGS {
  bool Windowed = true;

  ADAPTER_INFO* WindowedAdapter = nullptr;
  DEVICE_INFO* WindowedDevice = nullptr;
  DEVICE_COMBO* WindowedCombo = nullptr;
  D3DDISPLAYMODE WindowedDisplayMode{};
  D3DFORMAT WindowedDepthStencilFormat = D3DFMT_UNKNOWN;
  D3DMULTISAMPLE_TYPE WindowedMultiSampleType = D3DMULTISAMPLE_NONE;
  DWORD WindowedMultiSampleQuality = 0;
  int WindowedVertexProcessing = SOFTWARE_VP;
  UINT WindowedPresentInterval = 0;
  int WindowedWidth = 0;
  int WindowedHeight = 0;

  ADAPTER_INFO* FullscreenAdapter = nullptr;
  DEVICE_INFO* FullscreenDevice = nullptr;
  DEVICE_COMBO* FullscreenCombo = nullptr;
  D3DDISPLAYMODE FullscreenDisplayMode{};
  D3DFORMAT FullscreenDepthStencilFormat = D3DFMT_UNKNOWN;
  D3DMULTISAMPLE_TYPE FullscreenMultiSampleType = D3DMULTISAMPLE_NONE;
  DWORD FullscreenMultiSampleQuality = 0;
  int FullscreenVertexProcessing = SOFTWARE_VP;
  UINT FullscreenPresentInterval = 0;

  // The current set, chosen by the windowed flag.
  ADAPTER_INFO*& Adapter() { return Windowed ? WindowedAdapter : FullscreenAdapter; }
  DEVICE_INFO*& Device() { return Windowed ? WindowedDevice : FullscreenDevice; }
  DEVICE_COMBO*& Combo() { return Windowed ? WindowedCombo : FullscreenCombo; }
  D3DDISPLAYMODE& DisplayMode() { return Windowed ? WindowedDisplayMode : FullscreenDisplayMode; }
  D3DFORMAT& DepthStencilFormat() { return Windowed ? WindowedDepthStencilFormat : FullscreenDepthStencilFormat; }
  D3DMULTISAMPLE_TYPE& MultiSampleType() { return Windowed ? WindowedMultiSampleType : FullscreenMultiSampleType; }
  DWORD& MultiSampleQuality() { return Windowed ? WindowedMultiSampleQuality : FullscreenMultiSampleQuality; }
  int& VertexProcessing() { return Windowed ? WindowedVertexProcessing : FullscreenVertexProcessing; }
  UINT& PresentInterval() { return Windowed ? WindowedPresentInterval : FullscreenPresentInterval; }
};

// The engine's enumeration object.
extern CDeviceEnum DeviceEnum;
