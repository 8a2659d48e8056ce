// The search for the initial device settings: the best windowed and full-screen modes of the enumeration.
#include "app/app_settings.h"

#include "app/app_error.h"
#include "core/d3dapp.h"
#include "core/device_enum.h"

namespace {

// The first entry of a value list, or fallback when it is empty.
template <typename T>
T FirstOf(CGrowArray& list, T fallback) {
  const void* p = list.Get(0);
  return p ? *static_cast<const T*>(p) : fallback;
}

// A combination of the enumeration with its adapter, device and that adapter's desktop mode.
struct COMBO_CHOICE {
  ADAPTER_INFO* Adapter = nullptr;
  DEVICE_INFO* Device = nullptr;
  DEVICE_COMBO* Combo = nullptr;
  D3DDISPLAYMODE Desktop{};
};

// What a search rule makes of a combination, measured against the best so far.
enum class COMBO_VERDICT { Pass, Take, TakeAndEnd };

// Walks every adapter, every device of it (only HAL devices with requireHal, only REF devices
// with requireRef) and every combination of the mode asked for; rule(best, device, combo,
// desktop) says whether a combination becomes the best and whether that ends the walk. The
// desktop is sharedDesktop for every adapter when given, else each adapter's own mode.
template <typename Rule>
COMBO_CHOICE ComboSearch(bool windowed, bool requireHal, bool requireRef, const D3DDISPLAYMODE* sharedDesktop,
                         Rule rule) {
  COMBO_CHOICE best;
  for (int a = 0; a < DeviceEnum.Adapters.Count; ++a) {
    ADAPTER_INFO* adapter = Enum_Adapter(DeviceEnum.Adapters, a);
    D3DDISPLAYMODE desktop{};
    if (sharedDesktop)
      desktop = *sharedDesktop;
    else
      D3DApp.D3D->GetAdapterDisplayMode(adapter->AdapterOrdinal, &desktop);
    for (int d = 0; d < adapter->Devices.Count; ++d) {
      DEVICE_INFO* device = Enum_Device(adapter->Devices, d);
      if (requireHal && device->DeviceType != D3DDEVTYPE_HAL) continue;
      if (requireRef && device->DeviceType != D3DDEVTYPE_REF) continue;
      for (int c = 0; c < device->Combos.Count; ++c) {
        DEVICE_COMBO* combo = Enum_Combo(device->Combos, c);
        if (combo->Windowed != windowed) continue;
        const COMBO_VERDICT verdict = rule(best, *device, *combo, desktop);
        if (verdict == COMBO_VERDICT::Pass) continue;
        best = COMBO_CHOICE{adapter, device, combo, desktop};
        if (verdict == COMBO_VERDICT::TakeAndEnd) return best;
      }
    }
  }
  return best;
}

// Makes a combination the set of its mode and switches the settings to that mode: the display
// mode and present interval given, the combination's first depth-stencil format (when the
// enumeration uses a depth buffer), first multisample type with quality 0 and first
// vertex-processing type.
void SettingsTake(const COMBO_CHOICE& choice, bool windowed, const D3DDISPLAYMODE& mode, UINT presentInterval) {
  DEVICE_SETTINGS& s = D3DApp.DeviceSettings;
  s.Windowed = windowed;
  s.Adapter() = choice.Adapter;
  s.Device() = choice.Device;
  s.Combo() = choice.Combo;
  s.DisplayMode() = mode;
  if (DeviceEnum.UsesDepthBuffer) s.DepthStencilFormat() = FirstOf(choice.Combo->DepthStencilFormats, D3DFMT_UNKNOWN);
  s.MultiSampleType() = FirstOf(choice.Combo->MultiSampleTypes, D3DMULTISAMPLE_NONE);
  s.MultiSampleQuality() = 0;
  s.VertexProcessing() = FirstOf(choice.Combo->VertexProcessingTypes, static_cast<int>(SOFTWARE_VP));
  s.PresentInterval() = presentInterval;
}

bool IsHal(const DEVICE_INFO* device) { return device->DeviceType == D3DDEVTYPE_HAL; }

}  // namespace

void App_DesktopSizeGet(int* width, int* height) {
  D3DDISPLAYMODE mode{};
  if (D3DApp.D3D) D3DApp.D3D->GetAdapterDisplayMode(D3DADAPTER_DEFAULT, &mode);
  if (width) *width = static_cast<int>(mode.Width);
  if (height) *height = static_cast<int>(mode.Height);
}

bool App_WindowedModeFind(bool requireHal, bool requireRef) {
  if (!D3DApp.D3D) return false;
  // Every adapter is measured against the default adapter's desktop mode.
  D3DDISPLAYMODE desktop{};
  D3DApp.D3D->GetAdapterDisplayMode(D3DADAPTER_DEFAULT, &desktop);
  const COMBO_CHOICE best = ComboSearch(true, requireHal, requireRef, &desktop,
                                        [](const COMBO_CHOICE& best, const DEVICE_INFO& device,
                                           const DEVICE_COMBO& combo, const D3DDISPLAYMODE& desktop) {
                                          if (combo.AdapterFormat != desktop.Format) return COMBO_VERDICT::Pass;
                                          const bool hal = IsHal(&device);
                                          if (hal && combo.BackBufferFormat == combo.AdapterFormat)
                                            return COMBO_VERDICT::TakeAndEnd;
                                          if (!best.Combo || (!IsHal(best.Device) && hal)) return COMBO_VERDICT::Take;
                                          return COMBO_VERDICT::Pass;
                                        });
  if (!best.Combo) return false;
  SettingsTake(best, true, desktop, D3DPRESENT_INTERVAL_ONE);
  DEVICE_SETTINGS& s = D3DApp.DeviceSettings;
  s.WindowedWidth = D3DApp.ClientRect.right - D3DApp.ClientRect.left;
  s.WindowedHeight = D3DApp.ClientRect.bottom - D3DApp.ClientRect.top;
  return true;
}

bool App_FullscreenModeFind(bool requireHal, bool requireRef) {
  if (!D3DApp.D3D) return false;
  const COMBO_CHOICE best = ComboSearch(false, requireHal, requireRef, nullptr,
                                        [](const COMBO_CHOICE& best, const DEVICE_INFO& device,
                                           const DEVICE_COMBO& combo, const D3DDISPLAYMODE& desktop) {
                                          const bool hal = IsHal(&device);
                                          const bool matchesDesktop = combo.AdapterFormat == desktop.Format;
                                          if (hal && matchesDesktop && combo.BackBufferFormat == combo.AdapterFormat)
                                            return COMBO_VERDICT::TakeAndEnd;
                                          // The best is measured against this adapter's desktop, not its own.
                                          if (!best.Combo || (!IsHal(best.Device) && hal) ||
                                              (hal && best.Combo->AdapterFormat != desktop.Format && matchesDesktop))
                                            return COMBO_VERDICT::Take;
                                          return COMBO_VERDICT::Pass;
                                        });
  if (!best.Combo) return false;

  // A mode of the desktop's width replaces the choice; the desktop mode itself ends the walk; any
  // other mode is taken only while nothing is chosen.
  const D3DDISPLAYMODE& desktop = best.Desktop;
  bool chosen = false;
  D3DDISPLAYMODE mode{};
  for (int m = 0; m < best.Adapter->DisplayModes.Count; ++m) {
    const D3DDISPLAYMODE candidate = Enum_Mode(best.Adapter->DisplayModes, m);
    if (candidate.Format != best.Combo->AdapterFormat) continue;
    if (candidate.Width == desktop.Width && candidate.Height == desktop.Height &&
        candidate.RefreshRate == desktop.RefreshRate) {
      mode = candidate;
      chosen = true;
      break;
    }
    if (candidate.Width == desktop.Width || !chosen) {
      mode = candidate;
      chosen = true;
    }
  }
  // Without a mode of the combination's format there is no full-screen setting.
  if (!chosen) return false;
  SettingsTake(best, false, mode, D3DPRESENT_INTERVAL_DEFAULT);
  return true;
}

HRESULT App_SettingsChoose() {
  const bool fullscreen = App_FullscreenModeFind(false, false);
  const bool windowed = App_WindowedModeFind(false, false);
  if (D3DApp.StartFullscreen && fullscreen) D3DApp.DeviceSettings.Windowed = false;
  if (!windowed && fullscreen) D3DApp.DeviceSettings.Windowed = false;
  if (!windowed && !fullscreen) return D3DAPPERR_NOCOMPATIBLEDEVICES;
  return S_OK;
}
