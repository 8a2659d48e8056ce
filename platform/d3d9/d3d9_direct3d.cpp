// The shared Direct3D object: adapter enumeration and the format checks over an adapter table.
#include "d3d9/d3d9_direct3d.h"

namespace kzd3d9 {

// Exactly one of the three vertex-processing flags must be set: the mask keeps only those bits, so
// none (0) or a pair such as software plus hardware matches none of the three single values and is
// refused. Any mode other than software needs the hardware transform-and-lighting cap, and a pure
// device needs the pure-device cap. No other behaviour bit is looked at here.
HRESULT CheckBehaviorFlags(DWORD behavior, const D3DCAPS9& caps) {
  DWORD vp = behavior & (D3DCREATE_SOFTWARE_VERTEXPROCESSING | D3DCREATE_HARDWARE_VERTEXPROCESSING |
                         D3DCREATE_MIXED_VERTEXPROCESSING);
  if (vp != D3DCREATE_SOFTWARE_VERTEXPROCESSING && vp != D3DCREATE_HARDWARE_VERTEXPROCESSING &&
      vp != D3DCREATE_MIXED_VERTEXPROCESSING)
    return D3DERR_INVALIDCALL;
  if (vp != D3DCREATE_SOFTWARE_VERTEXPROCESSING && !(caps.DevCaps & D3DDEVCAPS_HWTRANSFORMANDLIGHT))
    return D3DERR_INVALIDCALL;
  if ((behavior & D3DCREATE_PUREDEVICE) && !(caps.DevCaps & D3DDEVCAPS_PUREDEVICE)) return D3DERR_INVALIDCALL;
  return D3D_OK;
}

// Linear search by equality; an empty list yields false.
static bool Contains(const std::vector<D3DFORMAT>& list, D3DFORMAT f) {
  for (D3DFORMAT x : list)
    if (x == f) return true;
  return false;
}

// Only HAL and REF are recognised, each read from the adapter's own flag. Any other device type,
// or an index past the table, counts as absent, so the checks below answer NOTAVAILABLE for it.
bool Direct3DBase::HasDevice(UINT adapter, D3DDEVTYPE type) const {
  if (adapter >= adapters_.size()) return false;
  if (type == D3DDEVTYPE_HAL) return adapters_[adapter].hal;
  if (type == D3DDEVTYPE_REF) return adapters_[adapter].ref;
  return false;
}

UINT Direct3DBase::GetAdapterCount() { return static_cast<UINT>(adapters_.size()); }

HRESULT Direct3DBase::GetAdapterIdentifier(UINT adapter, DWORD flags, D3DADAPTER_IDENTIFIER9* identifier) {
  if (!identifier || adapter >= adapters_.size()) return D3DERR_INVALIDCALL;
  *identifier = adapters_[adapter].identifier;
  return D3D_OK;
}

UINT Direct3DBase::GetAdapterModeCount(UINT adapter, D3DFORMAT format) {
  // A denied format reports zero modes, so the caller sees it as a format the adapter never lists.
  if (adapter >= adapters_.size() || Denied(format)) return 0;
  UINT n = 0;
  // Counts in the same table order that EnumAdapterModes walks, so indices 0 .. count - 1 are
  // valid there.
  for (const D3DDISPLAYMODE& m : adapters_[adapter].modes)
    if (m.Format == format) ++n;
  return n;
}

HRESULT Direct3DBase::EnumAdapterModes(UINT adapter, D3DFORMAT format, UINT mode, D3DDISPLAYMODE* displayMode) {
  // A denied format fails here too, matching the zero count GetAdapterModeCount gives for it.
  if (!displayMode || adapter >= adapters_.size() || Denied(format)) return D3DERR_INVALIDCALL;
  UINT n = 0;
  for (const D3DDISPLAYMODE& m : adapters_[adapter].modes) {
    if (m.Format != format) continue;
    // mode indexes only the modes of the asked format: with modes A (X8R8G8B8), B (R5G6B5), C
    // (X8R8G8B8) and format X8R8G8B8, mode 0 returns A and mode 1 returns C. Mode 2 runs off the
    // end and fails.
    if (n++ == mode) {
      *displayMode = m;
      return D3D_OK;
    }
  }
  return D3DERR_INVALIDCALL;
}

HRESULT Direct3DBase::GetAdapterDisplayMode(UINT adapter, D3DDISPLAYMODE* displayMode) {
  if (!displayMode || adapter >= adapters_.size()) return D3DERR_INVALIDCALL;
  *displayMode = adapters_[adapter].desktopMode;
  return D3D_OK;
}

HRESULT Direct3DBase::CheckDeviceType(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat,
                                      D3DFORMAT backBufferFormat, BOOL windowed) {
  if (adapter >= adapters_.size()) return D3DERR_INVALIDCALL;
  if (!HasDevice(adapter, type)) return D3DERR_NOTAVAILABLE;
  const D3D9ScriptAdapter& a = adapters_[adapter];
  if (Denied(adapterFormat) || Denied(backBufferFormat)) return D3DERR_NOTAVAILABLE;
  // The adapter format passes when it is the desktop format or the format of any listed mode.
  bool displayFormat = adapterFormat == a.desktopMode.Format;
  for (const D3DDISPLAYMODE& m : a.modes)
    if (m.Format == adapterFormat) displayFormat = true;
  if (!displayFormat) return D3DERR_NOTAVAILABLE;
  // A windowed device may leave the back-buffer format unknown; that case skips the back-buffer
  // list.
  if (windowed && backBufferFormat == D3DFMT_UNKNOWN) return D3D_OK;
  return Contains(a.backBufferFormats, backBufferFormat) ? D3D_OK : D3DERR_NOTAVAILABLE;
}

HRESULT Direct3DBase::CheckDeviceFormat(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat, DWORD usage,
                                        D3DRESOURCETYPE resourceType, D3DFORMAT checkFormat) {
  if (adapter >= adapters_.size()) return D3DERR_INVALIDCALL;
  if (!HasDevice(adapter, type)) return D3DERR_NOTAVAILABLE;
  const D3D9ScriptAdapter& a = adapters_[adapter];
  if (Denied(checkFormat) || Denied(adapterFormat)) return D3DERR_NOTAVAILABLE;
  switch (resourceType) {
    // Vertex buffers accept only VERTEXDATA and index buffers only the 16- and 32-bit index
    // formats. Surfaces and both texture kinds go on to the lists below, and every other resource
    // type is refused.
    case D3DRTYPE_VERTEXBUFFER: return checkFormat == D3DFMT_VERTEXDATA ? D3D_OK : D3DERR_NOTAVAILABLE;
    case D3DRTYPE_INDEXBUFFER:
      return checkFormat == D3DFMT_INDEX16 || checkFormat == D3DFMT_INDEX32 ? D3D_OK : D3DERR_NOTAVAILABLE;
    case D3DRTYPE_SURFACE:
    case D3DRTYPE_TEXTURE:
    case D3DRTYPE_CUBETEXTURE: break;
    default: return D3DERR_NOTAVAILABLE;
  }
  // Depth-stencil usage is accepted only for a plain surface whose format is in the depth-stencil
  // list; it never falls through to the texture lists.
  if (usage & D3DUSAGE_DEPTHSTENCIL) {
    if (resourceType != D3DRTYPE_SURFACE || !Contains(a.depthStencilFormats, checkFormat)) return D3DERR_NOTAVAILABLE;
    return D3D_OK;
  }
  // Without special usage, a format found in either the texture or the render-target list passes.
  // Render-target or post-pixel-shader-blending usage narrows the test to the render-target list
  // alone.
  bool ok = Contains(a.textureFormats, checkFormat) || Contains(a.renderTargetFormats, checkFormat);
  if (usage & (D3DUSAGE_RENDERTARGET | D3DUSAGE_QUERY_POSTPIXELSHADER_BLENDING))
    ok = Contains(a.renderTargetFormats, checkFormat);
  if (!ok) return D3DERR_NOTAVAILABLE;
  // D3DOK_NOAUTOGEN is a success code: the format is usable, but the answer reports that mipmaps
  // are not generated automatically.
  if (usage & D3DUSAGE_AUTOGENMIPMAP) return D3DOK_NOAUTOGEN;
  return D3D_OK;
}

HRESULT Direct3DBase::CheckDeviceMultiSampleType(UINT adapter, D3DDEVTYPE type, D3DFORMAT surfaceFormat, BOOL windowed,
                                                 D3DMULTISAMPLE_TYPE multiSampleType, DWORD* qualityLevels) {
  // Zeroed first, so every failure path below leaves the caller reading 0 levels.
  if (qualityLevels) *qualityLevels = 0;
  if (adapter >= adapters_.size()) return D3DERR_INVALIDCALL;
  if (!HasDevice(adapter, type)) return D3DERR_NOTAVAILABLE;
  const D3D9ScriptAdapter& a = adapters_[adapter];
  if (Denied(surfaceFormat)) return D3DERR_NOTAVAILABLE;
  // The surface may be any format the adapter lists as a render target, a depth-stencil or a back
  // buffer.
  bool surfaceOk = Contains(a.renderTargetFormats, surfaceFormat) || Contains(a.depthStencilFormats, surfaceFormat) ||
                   Contains(a.backBufferFormats, surfaceFormat);
  if (!surfaceOk) return D3DERR_NOTAVAILABLE;
  bool floatFormat = surfaceFormat == D3DFMT_R32F || surfaceFormat == D3DFMT_R16F;
  // Explicit refusals of a format and type pair win over the supported-type list that follows.
  for (const auto& [format, refused] : a.multiSampleRefused)
    if (format == surfaceFormat && refused == multiSampleType) return D3DERR_NOTAVAILABLE;
  for (D3DMULTISAMPLE_TYPE t : a.multiSampleTypes) {
    if (t != multiSampleType) continue;
    // R32F and R16F surfaces pass only with D3DMULTISAMPLE_NONE.
    if (floatFormat && t != D3DMULTISAMPLE_NONE) return D3DERR_NOTAVAILABLE;
    // Every supported type reports the same quality count, the adapter's single
    // multiSampleQualities value.
    if (qualityLevels) *qualityLevels = a.multiSampleQualities;
    return D3D_OK;
  }
  return D3DERR_NOTAVAILABLE;
}

HRESULT Direct3DBase::CheckDepthStencilMatch(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat,
                                             D3DFORMAT renderTargetFormat, D3DFORMAT depthStencilFormat) {
  if (adapter >= adapters_.size()) return D3DERR_INVALIDCALL;
  if (!HasDevice(adapter, type)) return D3DERR_NOTAVAILABLE;
  const D3D9ScriptAdapter& a = adapters_[adapter];
  if (Denied(renderTargetFormat) || Denied(depthStencilFormat)) return D3DERR_NOTAVAILABLE;
  // The render target may come from either the render-target or the back-buffer list.
  bool rt = Contains(a.renderTargetFormats, renderTargetFormat) || Contains(a.backBufferFormats, renderTargetFormat);
  return rt && Contains(a.depthStencilFormats, depthStencilFormat) ? D3D_OK : D3DERR_NOTAVAILABLE;
}

HRESULT Direct3DBase::GetDeviceCaps(UINT adapter, D3DDEVTYPE type, D3DCAPS9* caps) {
  if (!caps || adapter >= adapters_.size()) return D3DERR_INVALIDCALL;
  if (!HasDevice(adapter, type)) return D3DERR_NOTAVAILABLE;
  *caps = type == D3DDEVTYPE_HAL ? adapters_[adapter].halCaps : adapters_[adapter].refCaps;
  return D3D_OK;
}

HMONITOR Direct3DBase::GetAdapterMonitor(UINT adapter) {
  if (adapter >= adapters_.size()) return nullptr;
  // The handle is made from the index alone: adapter 0 gives 1 and adapter 2 gives 3. It is
  // therefore never null for an adapter in the table.
  return reinterpret_cast<HMONITOR>(static_cast<uintptr_t>(adapter + 1));
}

}  // namespace kzd3d9
