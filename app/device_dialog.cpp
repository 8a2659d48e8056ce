// The device-settings dialog's logic over its own combo-box and radio-button records.
#include "app/device_dialog.h"

#include <cstdio>
#include <cstring>

#include "core/d3d_util.h"
#include "core/d3dapp.h"

// The dialog object that DialogProc forwards messages to; ShowDialog sets it for the length of the
// modal loop and clears it after, so messages outside that span get FALSE and default handling.
CDeviceDialog* CDeviceDialog::Shown = nullptr;

namespace {

// ComboContainsText skips any item this long or longer, so such an item never counts as a
// duplicate and its text may be added again.
constexpr size_t kLongestComparedText = 200;

// Packs a resolution into one item value, width in the low 16 bits and height in the high 16 bits;
// 1024 by 768 gives 0x03000400. ResolutionChanged takes it apart with LOWORD and HIWORD.
uintptr_t ResolutionData(UINT width, UINT height) {
  return static_cast<uintptr_t>(static_cast<DWORD>(MAKELONG(width, height)));
}

// True when the combination lists this exact depth-stencil format and multisample type as a pair
// that cannot be used together; DepthStencilFormatChanged leaves such types out of the multisample
// box.
bool Conflicts(DEVICE_COMBO* combo, D3DFORMAT depth, D3DMULTISAMPLE_TYPE type) {
  for (int i = 0; i < combo->Conflicts.Count; ++i) {
    const auto* c = static_cast<const DEPTH_MULTISAMPLE_CONFLICT*>(combo->Conflicts.Get(i));
    if (c->DepthStencilFormat == depth && c->MultiSampleType == type) return true;
  }
  return false;
}

}  // namespace

const char* DeviceDialog_DeviceTypeText(D3DDEVTYPE type) {
  switch (type) {
    case D3DDEVTYPE_HAL: return "D3DDEVTYPE_HAL";
    case D3DDEVTYPE_REF: return "D3DDEVTYPE_REF";
    case D3DDEVTYPE_SW: return "D3DDEVTYPE_SW";
    default: return "Unknown devType";
  }
}

const char* DeviceDialog_VertexProcessingText(int type) {
  switch (type) {
    case SOFTWARE_VP: return "SOFTWARE_VP";
    case MIXED_VP: return "MIXED_VP";
    case HARDWARE_VP: return "HARDWARE_VP";
    case PURE_HARDWARE_VP: return "PURE_HARDWARE_VP";
    default: return "Unknown VertexProcessingType";
  }
}

const char* DeviceDialog_PresentIntervalText(UINT interval) {
  switch (interval) {
    case D3DPRESENT_INTERVAL_DEFAULT: return "D3DPRESENT_INTERVAL_DEFAULT";
    case D3DPRESENT_INTERVAL_ONE: return "D3DPRESENT_INTERVAL_ONE";
    case D3DPRESENT_INTERVAL_TWO: return "D3DPRESENT_INTERVAL_TWO";
    case D3DPRESENT_INTERVAL_THREE: return "D3DPRESENT_INTERVAL_THREE";
    case D3DPRESENT_INTERVAL_FOUR: return "D3DPRESENT_INTERVAL_FOUR";
    // The cast gives the case label the switch's unsigned type, since the immediate-interval
    // constant is defined as a signed long.
    case static_cast<UINT>(D3DPRESENT_INTERVAL_IMMEDIATE): return "D3DPRESENT_INTERVAL_IMMEDIATE";
    default: return "Unknown PresentInterval";
  }
}

// Sample counts from 2 to 16 get their number spelled into the name, so type 4 gives
// "D3DMULTISAMPLE_4_SAMPLES"; any other value outside NONE and NONMASKABLE is reported as unknown.
std::string DeviceDialog_MultiSampleText(D3DMULTISAMPLE_TYPE type) {
  if (type == D3DMULTISAMPLE_NONE) return "D3DMULTISAMPLE_NONE";
  if (type == D3DMULTISAMPLE_NONMASKABLE) return "D3DMULTISAMPLE_NONMASKABLE";
  if (type >= D3DMULTISAMPLE_2_SAMPLES && type <= D3DMULTISAMPLE_16_SAMPLES)
    return "D3DMULTISAMPLE_" + std::to_string(static_cast<int>(type)) + "_SAMPLES";
  return "Unknown Multisample Type";
}

// Works on its own copy of the settings; a null pointer starts from default-constructed settings.
CDeviceDialog::CDeviceDialog(CDeviceEnum* enumeration, const DEVICE_SETTINGS* settings)
    : Enumeration(enumeration), Settings(settings ? *settings : DEVICE_SETTINGS{}) {}

// Runs the modal dialog and returns what EndDialog was given (IDOK or IDCANCEL from OnMessage).
// The mirror of what the controls show is reset afterwards, so the next showing fills every
// control again.
INT_PTR CDeviceDialog::ShowDialog(HWND owner) {
  Shown = this;
  const INT_PTR result = DialogBoxParamA(D3DApp.Instance, MAKEINTRESOURCEA(kDeviceDialogTemplate), owner, DialogProc,
                                         reinterpret_cast<LPARAM>(this));
  Shown = nullptr;
  Dialog = nullptr;
  shownCombos_.clear();
  shownAny_ = false;
  return result;
}

// Each message passes through three steps in order: the model handles it, the selection changes it
// caused are handled in turn, then the Win32 controls are brought in line with the model. A user's
// pick is read from the control first, so OnMessage sees the new selection.
INT_PTR CALLBACK CDeviceDialog::DialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  if (!Shown) return FALSE;
  if (message == WM_INITDIALOG) Shown->Dialog = dialog;
  // A notification from a control (lParam names it) is the user's pick.
  if (message == WM_COMMAND && HIWORD(wParam) == CBN_SELCHANGE && lParam) Shown->ComboFromControl(LOWORD(wParam));
  // Calls made by the dialog code itself post a CBN_SELCHANGE with lParam 0, which skips the read
  // above and keeps the model's own selection.
  const INT_PTR result = Shown->OnMessage(message, wParam, lParam);
  // Draining the queue here runs the cascade, for example adapter, then device, then adapter
  // format, then back-buffer format, then the boxes below it, before anything is redrawn.
  Shown->NotificationsRun();
  Shown->ControlsShow();
  return result;
}

// A control selection outside the model's item range, including CB_ERR, becomes -1. The mirror
// takes the same value, so ControlsShow does not send the selection back to the control that made
// it.
void CDeviceDialog::ComboFromControl(int id) {
  if (!Dialog) return;
  auto it = Combos.find(id);
  if (it == Combos.end()) return;
  const LRESULT selected = SendDlgItemMessageA(Dialog, id, CB_GETCURSEL, 0, 0);
  DIALOG_COMBO& c = it->second;
  c.Selected = selected >= 0 && selected < static_cast<LRESULT>(c.Items.size()) ? static_cast<int>(selected) : -1;
  shownCombos_[id].Selected = c.Selected;
}

// Compares each combo box, radio button and the OK button with the mirror of what was last sent
// and only touches controls that changed. The first call after the dialog opens sends everything.
void CDeviceDialog::ControlsShow() {
  if (!Dialog) return;
  for (const auto& [id, combo] : Combos) {
    DIALOG_COMBO& shown = shownCombos_[id];
    if (shownAny_ && shown == combo) continue;
    // The item list is rebuilt only when the items differ; a change of selection or enabled state
    // alone keeps the existing strings.
    if (!shownAny_ || shown.Items != combo.Items) {
      SendDlgItemMessageA(Dialog, id, CB_RESETCONTENT, 0, 0);
      for (const DIALOG_COMBO_ITEM& item : combo.Items) {
        const LRESULT index = SendDlgItemMessageA(Dialog, id, CB_ADDSTRING, 0,
                                                  reinterpret_cast<LPARAM>(item.Text.c_str()));
        if (index >= 0)
          SendDlgItemMessageA(Dialog, id, CB_SETITEMDATA, static_cast<WPARAM>(index), static_cast<LPARAM>(item.Data));
      }
    }
    // A Selected of -1 becomes the all-ones WPARAM, which clears the control's selection.
    SendDlgItemMessageA(Dialog, id, CB_SETCURSEL, static_cast<WPARAM>(combo.Selected), 0);
    EnableWindow(GetDlgItem(Dialog, id), combo.Enabled);
    shown = combo;
  }
  const std::pair<int, DIALOG_RADIO*> radios[] = {{IDC_WINDOW, &WindowedRadio}, {IDC_FULLSCREEN, &FullscreenRadio}};
  for (const auto& [id, radio] : radios) {
    DIALOG_RADIO& shown = id == IDC_WINDOW ? shownWindowed_ : shownFullscreen_;
    if (shownAny_ && shown == *radio) continue;
    SendDlgItemMessageA(Dialog, id, BM_SETCHECK, radio->Checked ? BST_CHECKED : BST_UNCHECKED, 0);
    EnableWindow(GetDlgItem(Dialog, id), radio->Enabled);
    shown = *radio;
  }
  if (!shownAny_ || shownOk_ != OkEnabled) EnableWindow(GetDlgItem(Dialog, IDOK), OkEnabled);
  shownOk_ = OkEnabled;
  shownAny_ = true;
}

// Returns TRUE for WM_INITDIALOG and for every WM_COMMAND; other messages get FALSE. Any handled
// pick or radio click ends in OkUpdate.
INT_PTR CDeviceDialog::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  // Fills only the adapter box; selecting an adapter posts the notification that fills every box
  // below it once NotificationsRun drains the queue.
  if (message == WM_INITDIALOG) {
    ComboClear(IDC_ADAPTER_COMBO);
    for (int a = 0; Enumeration && a < Enumeration->Adapters.Count; ++a) {
      ADAPTER_INFO* adapter = Enum_Adapter(Enumeration->Adapters, a);
      ComboAdd(IDC_ADAPTER_COMBO, adapter->Identifier.Description, reinterpret_cast<uintptr_t>(adapter));
    }
    // Picks the settings' adapter, or the first one when it is not in the list; an empty list
    // posts nothing and leaves OK disabled.
    SelectOrFirst(IDC_ADAPTER_COMBO, reinterpret_cast<uintptr_t>(Settings.Adapter()));
    OkUpdate();
    return TRUE;
  }
  if (message != WM_COMMAND) return FALSE;

  const int id = LOWORD(wParam);
  const int code = HIWORD(wParam);
  switch (id) {
    case IDOK:
    case IDCANCEL:
      // A disabled OK button cannot be pressed.
      if (id == IDOK && !OkEnabled) return TRUE;
      Ended = true;
      EndResult = id;
      EndDialog(Dialog, id);
      return TRUE;
    case IDC_WINDOW:
    case IDC_FULLSCREEN: {
      // Only clicks count, and a click on a disabled radio changes nothing, so a mode without
      // combinations cannot be picked.
      if (code != BN_CLICKED) return TRUE;
      DIALOG_RADIO& clicked = id == IDC_WINDOW ? WindowedRadio : FullscreenRadio;
      if (!clicked.Enabled) return TRUE;
      WindowedRadio.Checked = id == IDC_WINDOW;
      FullscreenRadio.Checked = id == IDC_FULLSCREEN;
      WindowedFullscreenChanged();
      break;
    }
    default:
      // Other command codes and unknown controls return before OkUpdate.
      if (code != CBN_SELCHANGE) return TRUE;
      switch (id) {
        case IDC_ADAPTER_COMBO: AdapterChanged(); break;
        case IDC_DEVICE_COMBO: DeviceChanged(); break;
        case IDC_ADAPTERFORMAT_COMBO: AdapterFormatChanged(); break;
        case IDC_RESOLUTION_COMBO: ResolutionChanged(); break;
        case IDC_REFRESHRATE_COMBO: RefreshRateChanged(); break;
        case IDC_BACKBUFFERFORMAT_COMBO: BackBufferFormatChanged(); break;
        case IDC_DEPTHSTENCILBUFFERFORMAT_COMBO: DepthStencilFormatChanged(); break;
        case IDC_MULTISAMPLE_COMBO: MultiSampleTypeChanged(); break;
        case IDC_MULTISAMPLE_QUALITY_COMBO: MultiSampleQualityChanged(); break;
        case IDC_VERTEXPROCESSING_COMBO: VertexProcessingChanged(); break;
        case IDC_PRESENTINTERVAL_COMBO: PresentIntervalChanged(); break;
        default: return TRUE;
      }
  }
  OkUpdate();
  return TRUE;
}

// Handles posted notifications first in, first out until none are left; a handler may post more,
// which run in the same loop.
void CDeviceDialog::NotificationsRun() {
  while (!posted_.empty()) {
    const WPARAM w = posted_.front();
    posted_.pop_front();
    OnMessage(WM_COMMAND, w, 0);
  }
}

// A null text is stored as an empty string so the item list never holds a null.
void CDeviceDialog::ComboAdd(int id, const char* text, uintptr_t data) {
  Combos[id].Items.push_back(DIALOG_COMBO_ITEM{text ? text : "", data});
}

// Clearing also drops the selection, so the box reads as unselected until something is picked
// again.
void CDeviceDialog::ComboClear(int id) {
  DIALOG_COMBO& c = Combos[id];
  c.Items.clear();
  c.Selected = -1;
}

bool CDeviceDialog::ComboContainsText(int id, const char* text) {
  if (!text) return false;
  for (const DIALOG_COMBO_ITEM& item : Combos[id].Items) {
    if (item.Text.size() >= kLongestComparedText) continue;
    if (item.Text == text) return true;
  }
  return false;
}

int CDeviceDialog::ComboCount(int id) { return static_cast<int>(Combos[id].Items.size()); }

// Selects the first item carrying this value; when none does, the selection is left as it was, and
// no notification is posted.
void CDeviceDialog::ComboSelectData(int id, uintptr_t data) {
  DIALOG_COMBO& c = Combos[id];
  for (size_t i = 0; i < c.Items.size(); ++i) {
    if (c.Items[i].Data == data) {
      ComboSelectIndex(id, static_cast<int>(i));
      return;
    }
  }
}

// Out-of-range indexes are ignored. A valid one always posts a notification, even when it repeats
// the current selection, so the boxes that depend on it are rebuilt every time.
void CDeviceDialog::ComboSelectIndex(int id, int index) {
  DIALOG_COMBO& c = Combos[id];
  if (index < 0 || index >= static_cast<int>(c.Items.size())) return;
  c.Selected = index;
  posted_.push_back(MAKEWPARAM(id, CBN_SELCHANGE));
}

// Zero when nothing is selected, so callers that cast the value must check ComboSomethingSelected
// first.
uintptr_t CDeviceDialog::ComboSelectedData(int id) {
  DIALOG_COMBO& c = Combos[id];
  if (c.Selected < 0 || c.Selected >= static_cast<int>(c.Items.size())) return 0;
  return c.Items[c.Selected].Data;
}

bool CDeviceDialog::ComboSomethingSelected(int id) {
  DIALOG_COMBO& c = Combos[id];
  return c.Selected >= 0 && c.Selected < static_cast<int>(c.Items.size());
}

// After a ComboClear this yields the item carrying data when it exists, else the first item; an
// empty box stays unselected.
void CDeviceDialog::SelectOrFirst(int id, uintptr_t data) {
  ComboSelectData(id, data);
  if (!ComboSomethingSelected(id)) ComboSelectIndex(id, 0);
}

ADAPTER_INFO* CDeviceDialog::SelectedAdapter() {
  return reinterpret_cast<ADAPTER_INFO*>(ComboSelectedData(IDC_ADAPTER_COMBO));
}

// The device box carries device types, so the device is the first one of the selected adapter with
// that type; null without an adapter, without a selection or without a match.
DEVICE_INFO* CDeviceDialog::SelectedDevice() {
  ADAPTER_INFO* adapter = SelectedAdapter();
  if (!adapter || !ComboSomethingSelected(IDC_DEVICE_COMBO)) return nullptr;
  const auto type = static_cast<D3DDEVTYPE>(ComboSelectedData(IDC_DEVICE_COMBO));
  for (int d = 0; d < adapter->Devices.Count; ++d) {
    DEVICE_INFO* device = Enum_Device(adapter->Devices, d);
    if (device->DeviceType == type) return device;
  }
  return nullptr;
}

void CDeviceDialog::AdapterChanged() {
  ADAPTER_INFO* adapter = SelectedAdapter();
  if (!adapter) return;
  Settings.Adapter() = adapter;
  ComboClear(IDC_DEVICE_COMBO);
  for (int d = 0; d < adapter->Devices.Count; ++d) {
    DEVICE_INFO* device = Enum_Device(adapter->Devices, d);
    ComboAdd(IDC_DEVICE_COMBO, DeviceDialog_DeviceTypeText(device->DeviceType), device->DeviceType);
  }
  DEVICE_INFO* current = Settings.Device();
  // Without a current device the value 0 matches no device type, so the first entry is taken.
  SelectOrFirst(IDC_DEVICE_COMBO, current ? static_cast<uintptr_t>(current->DeviceType) : 0u);
}

// The radios are enabled for the modes the device has combinations of; windowed stays checked only
// when the settings were windowed and the device supports it, otherwise full screen is checked.
// The mode boxes are then rebuilt directly rather than through a posted notification.
void CDeviceDialog::DeviceChanged() {
  DEVICE_INFO* device = SelectedDevice();
  if (!device) return;
  Settings.Device() = device;
  bool hasWindowed = false, hasFullscreen = false;
  for (int c = 0; c < device->Combos.Count; ++c) {
    if (Enum_Combo(device->Combos, c)->Windowed)
      hasWindowed = true;
    else
      hasFullscreen = true;
  }
  WindowedRadio.Enabled = hasWindowed;
  FullscreenRadio.Enabled = hasFullscreen;
  const bool windowed = Settings.Windowed && hasWindowed;
  WindowedRadio.Checked = windowed;
  FullscreenRadio.Checked = !windowed;
  WindowedFullscreenChanged();
}

void CDeviceDialog::WindowedFullscreenChanged() {
  ADAPTER_INFO* adapter = SelectedAdapter();
  DEVICE_INFO* device = SelectedDevice();
  if (!adapter || !device) return;
  // Windowed: the adapter format, resolution and refresh-rate boxes each get one disabled entry
  // taken from the adapter's desktop mode. Their posted notifications reach AdapterFormatChanged,
  // which fills the back-buffer box; ResolutionChanged and RefreshRateChanged return at once in
  // this mode.
  if (WindowedRadio.Checked) {
    Settings.Windowed = true;
    Settings.WindowedAdapter = adapter;
    Settings.WindowedDevice = device;
    // The desktop mode of the adapter: a window takes the desktop's format, size and rate.
    if (Enumeration && Enumeration->D3D)
      Enumeration->D3D->GetAdapterDisplayMode(adapter->AdapterOrdinal, &Settings.WindowedDisplayMode);
    const D3DDISPLAYMODE& desktop = Settings.WindowedDisplayMode;
    char text[64];
    ComboClear(IDC_ADAPTERFORMAT_COMBO);
    ComboAdd(IDC_ADAPTERFORMAT_COMBO, Util_FormatName(desktop.Format, true), desktop.Format);
    ComboSelectIndex(IDC_ADAPTERFORMAT_COMBO, 0);
    Combos[IDC_ADAPTERFORMAT_COMBO].Enabled = false;
    ComboClear(IDC_RESOLUTION_COMBO);
    std::snprintf(text, sizeof text, "%d by %d", static_cast<int>(desktop.Width), static_cast<int>(desktop.Height));
    ComboAdd(IDC_RESOLUTION_COMBO, text, ResolutionData(desktop.Width, desktop.Height));
    ComboSelectIndex(IDC_RESOLUTION_COMBO, 0);
    Combos[IDC_RESOLUTION_COMBO].Enabled = false;
    ComboClear(IDC_REFRESHRATE_COMBO);
    if (desktop.RefreshRate == 0)
      std::snprintf(text, sizeof text, "Default Rate");
    else
      std::snprintf(text, sizeof text, "%d Hz", static_cast<int>(desktop.RefreshRate));
    ComboAdd(IDC_REFRESHRATE_COMBO, text, desktop.RefreshRate);
    ComboSelectIndex(IDC_REFRESHRATE_COMBO, 0);
    Combos[IDC_REFRESHRATE_COMBO].Enabled = false;
  } else {
    Settings.Windowed = false;
    Settings.FullscreenAdapter = adapter;
    Settings.FullscreenDevice = device;
    // Full screen: one entry per adapter format found among the device's full-screen combinations,
    // with duplicates dropped by their text, and the previous full-screen format preferred.
    ComboClear(IDC_ADAPTERFORMAT_COMBO);
    for (int c = 0; c < device->Combos.Count; ++c) {
      DEVICE_COMBO* combo = Enum_Combo(device->Combos, c);
      if (combo->Windowed) continue;
      const char* name = Util_FormatName(combo->AdapterFormat, true);
      if (!ComboContainsText(IDC_ADAPTERFORMAT_COMBO, name))
        ComboAdd(IDC_ADAPTERFORMAT_COMBO, name, combo->AdapterFormat);
    }
    SelectOrFirst(IDC_ADAPTERFORMAT_COMBO, Settings.FullscreenDisplayMode.Format);
    Combos[IDC_ADAPTERFORMAT_COMBO].Enabled = true;
    Combos[IDC_RESOLUTION_COMBO].Enabled = true;
    Combos[IDC_REFRESHRATE_COMBO].Enabled = true;
  }
}

// In full screen the chosen format is stored and the resolution box lists that format's modes. In
// either mode the back-buffer box then lists the formats of combinations of the current mode and
// adapter format, preferring the current combination's back-buffer format.
void CDeviceDialog::AdapterFormatChanged() {
  ADAPTER_INFO* adapter = SelectedAdapter();
  DEVICE_INFO* device = SelectedDevice();
  if (!adapter || !device || !ComboSomethingSelected(IDC_ADAPTERFORMAT_COMBO)) return;
  const auto format = static_cast<D3DFORMAT>(ComboSelectedData(IDC_ADAPTERFORMAT_COMBO));
  if (!Settings.Windowed) {
    // Stored before the back-buffer list below, which filters on Settings.DisplayMode().Format.
    Settings.FullscreenDisplayMode.Format = format;
    ComboClear(IDC_RESOLUTION_COMBO);
    char text[64];
    for (int m = 0; m < adapter->DisplayModes.Count; ++m) {
      const D3DDISPLAYMODE mode = Enum_Mode(adapter->DisplayModes, m);
      if (mode.Format != format) continue;
      std::snprintf(text, sizeof text, "%d by %d", static_cast<int>(mode.Width), static_cast<int>(mode.Height));
      // Modes that differ only in refresh rate share a text, so each size is listed once.
      if (!ComboContainsText(IDC_RESOLUTION_COMBO, text))
        ComboAdd(IDC_RESOLUTION_COMBO, text, ResolutionData(mode.Width, mode.Height));
    }
    SelectOrFirst(IDC_RESOLUTION_COMBO,
                  ResolutionData(Settings.FullscreenDisplayMode.Width, Settings.FullscreenDisplayMode.Height));
  }
  ComboClear(IDC_BACKBUFFERFORMAT_COMBO);
  const D3DFORMAT adapterFormat = Settings.DisplayMode().Format;
  for (int c = 0; c < device->Combos.Count; ++c) {
    DEVICE_COMBO* combo = Enum_Combo(device->Combos, c);
    if (combo->Windowed != Settings.Windowed || combo->AdapterFormat != adapterFormat) continue;
    const char* name = Util_FormatName(combo->BackBufferFormat, true);
    if (!ComboContainsText(IDC_BACKBUFFERFORMAT_COMBO, name))
      ComboAdd(IDC_BACKBUFFERFORMAT_COMBO, name, combo->BackBufferFormat);
  }
  DEVICE_COMBO* current = Settings.Combo();
  SelectOrFirst(IDC_BACKBUFFERFORMAT_COMBO, current ? static_cast<uintptr_t>(current->BackBufferFormat) : 0u);
}

// Unpacks the width and height from the item value and lists every refresh rate of the adapter's
// modes of that size and format, a rate of 0 shown as "Default Rate"; the previous rate is
// preferred.
void CDeviceDialog::ResolutionChanged() {
  if (Settings.Windowed) return;
  ADAPTER_INFO* adapter = SelectedAdapter();
  if (!adapter || !ComboSomethingSelected(IDC_RESOLUTION_COMBO)) return;
  const uintptr_t data = ComboSelectedData(IDC_RESOLUTION_COMBO);
  D3DDISPLAYMODE& mode = Settings.FullscreenDisplayMode;
  mode.Width = LOWORD(data);
  mode.Height = HIWORD(data);
  ComboClear(IDC_REFRESHRATE_COMBO);
  char text[64];
  for (int m = 0; m < adapter->DisplayModes.Count; ++m) {
    const D3DDISPLAYMODE candidate = Enum_Mode(adapter->DisplayModes, m);
    if (candidate.Format != mode.Format || candidate.Width != mode.Width || candidate.Height != mode.Height) continue;
    if (candidate.RefreshRate == 0)
      std::snprintf(text, sizeof text, "Default Rate");
    else
      std::snprintf(text, sizeof text, "%d Hz", static_cast<int>(candidate.RefreshRate));
    if (!ComboContainsText(IDC_REFRESHRATE_COMBO, text)) ComboAdd(IDC_REFRESHRATE_COMBO, text, candidate.RefreshRate);
  }
  SelectOrFirst(IDC_REFRESHRATE_COMBO, mode.RefreshRate);
}

void CDeviceDialog::RefreshRateChanged() {
  if (Settings.Windowed || !ComboSomethingSelected(IDC_REFRESHRATE_COMBO)) return;
  Settings.FullscreenDisplayMode.RefreshRate = static_cast<UINT>(ComboSelectedData(IDC_REFRESHRATE_COMBO));
}

// The first combination of the current mode whose adapter and back-buffer formats match becomes
// the settings' combination; no match leaves everything below as it was. Then the depth-stencil,
// vertex-processing and present-interval boxes are rebuilt, in that order of notifications.
void CDeviceDialog::BackBufferFormatChanged() {
  DEVICE_INFO* device = SelectedDevice();
  if (!device || !ComboSomethingSelected(IDC_BACKBUFFERFORMAT_COMBO)) return;
  const auto backFormat = static_cast<D3DFORMAT>(ComboSelectedData(IDC_BACKBUFFERFORMAT_COMBO));
  const D3DFORMAT adapterFormat = Settings.DisplayMode().Format;
  DEVICE_COMBO* chosen = nullptr;
  for (int c = 0; c < device->Combos.Count && !chosen; ++c) {
    DEVICE_COMBO* combo = Enum_Combo(device->Combos, c);
    if (combo->Windowed == Settings.Windowed && combo->AdapterFormat == adapterFormat &&
        combo->BackBufferFormat == backFormat)
      chosen = combo;
  }
  if (!chosen) return;
  Settings.Combo() = chosen;

  ComboClear(IDC_DEPTHSTENCILBUFFERFORMAT_COMBO);
  if (Enumeration && Enumeration->UsesDepthBuffer) {
    for (int i = 0; i < chosen->DepthStencilFormats.Count; ++i) {
      const D3DFORMAT f = Enum_Format(chosen->DepthStencilFormats, i);
      ComboAdd(IDC_DEPTHSTENCILBUFFERFORMAT_COMBO, Util_FormatName(f, true), f);
    }
    SelectOrFirst(IDC_DEPTHSTENCILBUFFERFORMAT_COMBO, Settings.DepthStencilFormat());
    Combos[IDC_DEPTHSTENCILBUFFERFORMAT_COMBO].Enabled = true;
  } else {
    // A single disabled entry with value 0 keeps the box selected, so OkUpdate can still pass when
    // no depth buffer is used.
    ComboAdd(IDC_DEPTHSTENCILBUFFERFORMAT_COMBO, "(not used)", 0);
    ComboSelectIndex(IDC_DEPTHSTENCILBUFFERFORMAT_COMBO, 0);
    Combos[IDC_DEPTHSTENCILBUFFERFORMAT_COMBO].Enabled = false;
  }

  ComboClear(IDC_VERTEXPROCESSING_COMBO);
  for (int i = 0; i < chosen->VertexProcessingTypes.Count; ++i) {
    const int vp = Enum_Int(chosen->VertexProcessingTypes, i);
    ComboAdd(IDC_VERTEXPROCESSING_COMBO, DeviceDialog_VertexProcessingText(vp), static_cast<uintptr_t>(vp));
  }
  SelectOrFirst(IDC_VERTEXPROCESSING_COMBO, static_cast<uintptr_t>(Settings.VertexProcessing()));

  ComboClear(IDC_PRESENTINTERVAL_COMBO);
  for (int i = 0; i < chosen->PresentIntervals.Count; ++i) {
    const UINT interval = *static_cast<const UINT*>(chosen->PresentIntervals.Get(i));
    ComboAdd(IDC_PRESENTINTERVAL_COMBO, DeviceDialog_PresentIntervalText(interval), interval);
  }
  SelectOrFirst(IDC_PRESENTINTERVAL_COMBO, Settings.PresentInterval());
}

// Multisample types that conflict with the selected depth format are left out of the list. The
// settings' depth format is written only when the enumeration uses a depth buffer; otherwise the
// placeholder's 0 is still used for the conflict test.
void CDeviceDialog::DepthStencilFormatChanged() {
  DEVICE_COMBO* combo = Settings.Combo();
  if (!combo || !ComboSomethingSelected(IDC_DEPTHSTENCILBUFFERFORMAT_COMBO)) return;
  const auto depth = static_cast<D3DFORMAT>(ComboSelectedData(IDC_DEPTHSTENCILBUFFERFORMAT_COMBO));
  if (Enumeration && Enumeration->UsesDepthBuffer) Settings.DepthStencilFormat() = depth;
  ComboClear(IDC_MULTISAMPLE_COMBO);
  for (int i = 0; i < combo->MultiSampleTypes.Count; ++i) {
    const auto type = static_cast<D3DMULTISAMPLE_TYPE>(Enum_Int(combo->MultiSampleTypes, i));
    if (Conflicts(combo, depth, type)) continue;
    ComboAdd(IDC_MULTISAMPLE_COMBO, DeviceDialog_MultiSampleText(type).c_str(), type);
  }
  SelectOrFirst(IDC_MULTISAMPLE_COMBO, Settings.MultiSampleType());
}

// The quality count comes from the list parallel to the types, at the type's index; the last
// matching index wins. A count of 3 lists qualities 0, 1 and 2; a count of 0 leaves the box empty
// and OK disabled.
void CDeviceDialog::MultiSampleTypeChanged() {
  DEVICE_COMBO* combo = Settings.Combo();
  if (!combo || !ComboSomethingSelected(IDC_MULTISAMPLE_COMBO)) return;
  const auto type = static_cast<D3DMULTISAMPLE_TYPE>(ComboSelectedData(IDC_MULTISAMPLE_COMBO));
  Settings.MultiSampleType() = type;
  DWORD qualities = 0;
  for (int i = 0; i < combo->MultiSampleTypes.Count; ++i)
    if (Enum_Int(combo->MultiSampleTypes, i) == static_cast<int>(type))
      qualities = *static_cast<const DWORD*>(combo->MultiSampleQualities.Get(i));
  ComboClear(IDC_MULTISAMPLE_QUALITY_COMBO);
  char text[16];
  for (DWORD q = 0; q < qualities; ++q) {
    std::snprintf(text, sizeof text, "%d", static_cast<int>(q));
    ComboAdd(IDC_MULTISAMPLE_QUALITY_COMBO, text, q);
  }
  SelectOrFirst(IDC_MULTISAMPLE_QUALITY_COMBO, Settings.MultiSampleQuality());
}

void CDeviceDialog::MultiSampleQualityChanged() {
  if (!ComboSomethingSelected(IDC_MULTISAMPLE_QUALITY_COMBO)) return;
  Settings.MultiSampleQuality() = static_cast<DWORD>(ComboSelectedData(IDC_MULTISAMPLE_QUALITY_COMBO));
}

void CDeviceDialog::VertexProcessingChanged() {
  if (!ComboSomethingSelected(IDC_VERTEXPROCESSING_COMBO)) return;
  Settings.VertexProcessing() = static_cast<int>(ComboSelectedData(IDC_VERTEXPROCESSING_COMBO));
}

void CDeviceDialog::PresentIntervalChanged() {
  if (!ComboSomethingSelected(IDC_PRESENTINTERVAL_COMBO)) return;
  Settings.PresentInterval() = static_cast<UINT>(ComboSelectedData(IDC_PRESENTINTERVAL_COMBO));
}

// OK requires a selection in every listed box, and a combination that belongs to the chosen device
// and matches the current mode and adapter format.
void CDeviceDialog::OkUpdate() {
  static constexpr int kRequired[] = {IDC_ADAPTER_COMBO,
                                      IDC_DEVICE_COMBO,
                                      IDC_ADAPTERFORMAT_COMBO,
                                      IDC_RESOLUTION_COMBO,
                                      IDC_REFRESHRATE_COMBO,
                                      IDC_BACKBUFFERFORMAT_COMBO,
                                      IDC_DEPTHSTENCILBUFFERFORMAT_COMBO,
                                      IDC_MULTISAMPLE_COMBO,
                                      IDC_MULTISAMPLE_QUALITY_COMBO,
                                      IDC_VERTEXPROCESSING_COMBO,
                                      IDC_PRESENTINTERVAL_COMBO};
  bool ok = true;
  for (int id : kRequired) ok = ok && ComboSomethingSelected(id);
  // The chosen combination must be the one the boxes describe.
  DEVICE_COMBO* combo = Settings.Combo();
  DEVICE_INFO* device = Settings.Device();
  OkEnabled = ok && Settings.Adapter() && device && combo && device->Combos.Contains(combo) &&
              combo->Windowed == Settings.Windowed && combo->AdapterFormat == Settings.DisplayMode().Format;
}
