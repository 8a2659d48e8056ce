// The device-settings dialog: adapter, device type, windowed or full screen, adapter format,
// resolution, refresh rate, back-buffer format, depth-stencil format, multisample type and
// quality, vertex processing and present interval, each box listing only what the choices above
// it allow.
//
// The controls are kept by the dialog object itself (combo boxes with texts, item data and a
// selection; two radio buttons; the OK button's enabled state), so the dialog's logic runs the
// same whether or not the dialog is on screen. While ShowDialog runs, the dialog procedure copies
// the records onto the dialog's controls after every message (only what changed), and a box the
// user picked from gives its record the control's selection first. Without a display ShowDialog
// fails and the settings stay as they were.
#pragma once

#include <win32_dialog.h>
#include <windows.h>

#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "core/device_enum.h"

// Control ids of the dialog template.
enum DEVICE_DIALOG_CONTROL {
  IDC_ADAPTER_COMBO = 1002,
  IDC_DEVICE_COMBO = 1000,
  IDC_WINDOW = 1016,
  IDC_FULLSCREEN = 1018,
  IDC_ADAPTERFORMAT_COMBO = 1003,
  IDC_RESOLUTION_COMBO = 1004,
  IDC_REFRESHRATE_COMBO = 1006,
  IDC_BACKBUFFERFORMAT_COMBO = 1007,
  IDC_DEPTHSTENCILBUFFERFORMAT_COMBO = 1008,
  IDC_VERTEXPROCESSING_COMBO = 1009,
  IDC_PRESENTINTERVAL_COMBO = 1010,
  IDC_MULTISAMPLE_COMBO = 1005,
  IDC_MULTISAMPLE_QUALITY_COMBO = 1011,
};
constexpr int kDeviceDialogTemplate = 144;

struct DIALOG_COMBO_ITEM {
  std::string Text;
  uintptr_t Data = 0;
  bool operator==(const DIALOG_COMBO_ITEM&) const = default;
};

struct DIALOG_COMBO {
  std::vector<DIALOG_COMBO_ITEM> Items;
  int Selected = -1;
  bool Enabled = true;
  bool operator==(const DIALOG_COMBO&) const = default;
};

struct DIALOG_RADIO {
  bool Checked = false;
  bool Enabled = true;
  bool operator==(const DIALOG_RADIO&) const = default;
};

class CDeviceDialog {
 public:
  CDeviceDialog(CDeviceEnum* enumeration, const DEVICE_SETTINGS* settings);

  // The DialogBoxParamA result for template 144 (IDOK when the user confirmed).
  INT_PTR ShowDialog(HWND owner);
  static INT_PTR CALLBACK DialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
  // The dialog's handling of one message: TRUE for WM_INITDIALOG and every WM_COMMAND.
  INT_PTR OnMessage(UINT message, WPARAM wParam, LPARAM lParam);
  // Delivers the selection-change notifications the combo helpers posted, in order, until none
  // is left (the dialog's message loop does this while it runs).
  void NotificationsRun();

  // Combo helpers on a control id. Selecting posts the box's selection-change notification.
  void ComboAdd(int id, const char* text, uintptr_t data);
  void ComboClear(int id);
  // Items of 200 or more characters are not compared.
  bool ComboContainsText(int id, const char* text);
  int ComboCount(int id);
  void ComboSelectData(int id, uintptr_t data);
  void ComboSelectIndex(int id, int index);
  // The selected item's data; 0 when nothing is selected.
  uintptr_t ComboSelectedData(int id);
  bool ComboSomethingSelected(int id);

  DIALOG_COMBO& Combo(int id) { return Combos[id]; }

  HWND Dialog = nullptr;
  CDeviceEnum* Enumeration;
  DEVICE_SETTINGS Settings;
  std::map<int, DIALOG_COMBO> Combos;
  DIALOG_RADIO WindowedRadio;
  DIALOG_RADIO FullscreenRadio;
  // Off while a box that the settings need has nothing selected.
  bool OkEnabled = true;
  bool Ended = false;
  INT_PTR EndResult = 0;

  // The dialog being shown, for the dialog procedure.
  static CDeviceDialog* Shown;

 private:
  // Fills a box the common way: select the current value, else the first item.
  void SelectOrFirst(int id, uintptr_t data);
  void AdapterChanged();
  void DeviceChanged();
  void WindowedFullscreenChanged();
  void AdapterFormatChanged();
  void ResolutionChanged();
  void RefreshRateChanged();
  void BackBufferFormatChanged();
  void DepthStencilFormatChanged();
  void MultiSampleTypeChanged();
  void MultiSampleQualityChanged();
  void VertexProcessingChanged();
  void PresentIntervalChanged();
  void OkUpdate();
  // The shown dialog's controls: take a box's selection from its control; copy the records onto
  // the controls where they differ from what was copied last.
  void ComboFromControl(int id);
  void ControlsShow();
  ADAPTER_INFO* SelectedAdapter();
  DEVICE_INFO* SelectedDevice();

  std::deque<WPARAM> posted_;
  // What the controls show, as last copied from the records.
  std::map<int, DIALOG_COMBO> shownCombos_;
  DIALOG_RADIO shownWindowed_{false, false}, shownFullscreen_{false, false};
  bool shownOk_ = false;
  bool shownAny_ = false;
};

// The texts the dialog shows.
const char* DeviceDialog_DeviceTypeText(D3DDEVTYPE type);
const char* DeviceDialog_VertexProcessingText(int type);
const char* DeviceDialog_PresentIntervalText(UINT interval);
std::string DeviceDialog_MultiSampleText(D3DMULTISAMPLE_TYPE type);
