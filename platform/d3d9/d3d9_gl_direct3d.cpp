// The GL Direct3D object: one adapter per SDL display with the desktop's real modes, the GL
// device's capabilities and formats, and CreateDevice.
#include <cstdio>
#include <cstring>

#include "d3d9/d3d9_gl.h"

namespace kzd3d9 {

namespace {

// Direct3D object backed by SDL and GL. Init must succeed before it is handed out, and it owns one
// reference to SDL's video subsystem.
class GlDirect3D final : public Direct3DBase {
 public:
  GlDirect3D() = default;
  // Which formats are refused is decided entirely by GlFormatDenied, which the GL device's own
  // checks also use.
  bool Denied(D3DFORMAT format) const override { return GlFormatDenied(format); }
  ~GlDirect3D() override {
    // SDL's video subsystem is quit only if Init started it, so a failed SDL_InitSubSystem is
    // never balanced by an extra quit.
    if (videoStarted_) SDL_QuitSubSystem(SDL_INIT_VIDEO);
  }

  // Builds one adapter per SDL display and returns false when no display survives. A display
  // without a usable desktop mode is skipped, so adapter indices count only the kept displays.
  bool Init() {
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
      std::fprintf(stderr, "kz d3d9: no video: %s\n", SDL_GetError());
      return false;
    }
    videoStarted_ = true;
    int displays = SDL_GetNumVideoDisplays();
    for (int i = 0; i < displays; ++i) {
      D3D9ScriptAdapter a;
      const char* name = SDL_GetDisplayName(i);
      std::snprintf(a.identifier.Driver, sizeof a.identifier.Driver, "kzplatform OpenGL (SDL %s)",
                    SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "");
      std::snprintf(a.identifier.Description, sizeof a.identifier.Description, "OpenGL %s", name ? name : "display");
      // The device name numbers displays by SDL index plus one, so a skipped display leaves a gap
      // in the numbering, not in the adapter indices.
      std::snprintf(a.identifier.DeviceName, sizeof a.identifier.DeviceName, "\\\\.\\DISPLAY%d", i + 1);
      a.identifier.WHQLLevel = 1;
      SDL_DisplayMode desktop{};
      if (SDL_GetDesktopDisplayMode(i, &desktop) != 0 || desktop.w <= 0 || desktop.h <= 0) continue;
      a.desktopMode = {static_cast<UINT>(desktop.w), static_cast<UINT>(desktop.h),
                       static_cast<UINT>(desktop.refresh_rate > 0 ? desktop.refresh_rate : 60), D3DFMT_X8R8G8B8};
      int count = SDL_GetNumDisplayModes(i);
      for (int m = 0; m < count; ++m) {
        SDL_DisplayMode dm{};
        if (SDL_GetDisplayMode(i, m, &dm) != 0 || dm.w <= 0 || dm.h <= 0) continue;
        // An unknown refresh rate (0) is reported as 60, and every mode is reported as X8R8G8B8
        // whatever SDL's pixel format is.
        D3DDISPLAYMODE mode{static_cast<UINT>(dm.w), static_cast<UINT>(dm.h),
                            static_cast<UINT>(dm.refresh_rate > 0 ? dm.refresh_rate : 60), D3DFMT_X8R8G8B8};
        // SDL can list modes that differ only in pixel format. These collapse into one entry,
        // found by a linear scan of the modes kept so far.
        bool seen = false;
        for (const D3DDISPLAYMODE& k : a.modes)
          seen = seen || (k.Width == mode.Width && k.Height == mode.Height && k.RefreshRate == mode.RefreshRate);
        if (!seen) a.modes.push_back(mode);
      }
      // A display whose modes all fail still offers its desktop mode, so the mode list is never
      // empty.
      if (a.modes.empty()) a.modes.push_back(a.desktopMode);
      a.hal = true;
      a.ref = false;
      // The caps get adapters_.size(), which is the index this adapter takes once pushed below.
      FillGlCaps(&a.halCaps, static_cast<UINT>(adapters_.size()));
      a.refCaps = a.halCaps;
      FillGlFormats(&a);
      adapters_.push_back(a);
    }
    return !adapters_.empty();
  }

  // Checks run in order: null pointers, adapter index, device type, then behaviour flags against
  // the HAL caps. *device is cleared before any of the later failures can return.
  HRESULT CreateDevice(UINT adapter, D3DDEVTYPE type, HWND focus, DWORD behavior, D3DPRESENT_PARAMETERS* params,
                       IDirect3DDevice9** device) override {
    if (!device || !params) return D3DERR_INVALIDCALL;
    *device = nullptr;
    if (adapter >= adapters_.size()) return D3DERR_INVALIDCALL;
    if (!HasDevice(adapter, type)) return D3DERR_NOTAVAILABLE;
    const D3D9ScriptAdapter& a = adapters_[adapter];
    HRESULT hr = CheckBehaviorFlags(behavior, a.halCaps);
    if (FAILED(hr)) return hr;
    return GlDevice::Create(this, adapter, focus, behavior, a.halCaps, a.desktopMode, params, device);
  }

 private:
  bool videoStarted_ = false;
};

}  // namespace

// The UINT argument is not used. A failed Init releases the new object and returns null.
IDirect3D9* CreateGlDirect3D(UINT) {
  GlDirect3D* d3d = new GlDirect3D();
  if (!d3d->Init()) {
    d3d->Release();
    return nullptr;
  }
  return d3d;
}

}  // namespace kzd3d9
