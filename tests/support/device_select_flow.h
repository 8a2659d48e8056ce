// The device-settings dialog opened by menu command 40002 and driven through its controls as the
// user would: picks and clicks through the dialog test seams, everything read back with the
// controls' own messages. The same flows run without a display (the driver alone) and on the
// desktop under Xvfb, where the seams act on the GTK widgets.
#pragma once

#include <win32_dialog.h>
#include <win32_dialog_test.h>

#include <cstring>
#include <string>
#include <vector>

#include "app/device_dialog.h"
#include "support/frame_fixture.h"

// The two adapters the dialog offers: the first with three modes of one format and one of a second
// format, the second with its desktop's one mode.
inline std::vector<D3D9ScriptAdapter> DeviceSelect_TwoAdapters() {
  D3D9ScriptAdapter first = D3D9_DefaultScriptAdapter();
  std::strcpy(first.identifier.Description, "First adapter");
  first.modes = {{640, 480, 60, D3DFMT_X8R8G8B8},
                 {800, 600, 60, D3DFMT_X8R8G8B8},
                 {1280, 720, 60, D3DFMT_X8R8G8B8},
                 {800, 600, 60, D3DFMT_R5G6B5}};
  D3D9ScriptAdapter second = D3D9_DefaultScriptAdapter();
  std::strcpy(second.identifier.Description, "Second adapter");
  second.desktopMode = {1024, 768, 60, D3DFMT_X8R8G8B8};
  second.modes = {{1024, 768, 60, D3DFMT_X8R8G8B8}};
  second.halCaps.AdapterOrdinal = 1;
  return {first, second};
}

class DeviceSelectFlow : public FrameTest {
 protected:
  void SetUp() override {
    FrameTest::SetUp();
    D3D9_RecordingScript().adapters = DeviceSelect_TwoAdapters();
    ASSERT_EQ(Create(), S_OK);
    D3D9_ClearRecordedCalls();
  }

  void TearDown() override {
    Win32_DialogDriverSet(nullptr);
    FrameTest::TearDown();
  }

  using Texts = std::vector<std::string>;

  static std::string Item(HWND dialog, int id, int index) {
    char text[256] = {};
    const LRESULT n = SendDlgItemMessageA(dialog, id, CB_GETLBTEXTLEN, static_cast<WPARAM>(index), 0);
    if (n < 0 || n >= static_cast<LRESULT>(sizeof text)) return "";
    SendDlgItemMessageA(dialog, id, CB_GETLBTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text));
    return text;
  }

  static Texts Items(HWND dialog, int id) {
    Texts out;
    const LRESULT count = SendDlgItemMessageA(dialog, id, CB_GETCOUNT, 0, 0);
    for (int i = 0; i < count; ++i) out.push_back(Item(dialog, id, i));
    return out;
  }

  static std::string Selected(HWND dialog, int id) {
    const LRESULT index = SendDlgItemMessageA(dialog, id, CB_GETCURSEL, 0, 0);
    return index < 0 ? "" : Item(dialog, id, static_cast<int>(index));
  }

  static bool Enabled(HWND dialog, int id) { return IsWindowEnabled(GetDlgItem(dialog, id)) != FALSE; }

  static void Menu(int command) { SendMessageA(D3DApp.MainWindow, WM_COMMAND, MAKEWPARAM(command, 0), 0); }

  // Full screen, then the 16-bit adapter format, then OK: the settings are taken over and the
  // device is made again with them.
  void OkTakesTheChosenSettingsAndRecreatesTheDevice() {
    bool ran = false;
    Win32_DialogDriverSet([&](HWND dialog) {
      ran = true;
      EXPECT_EQ(Win32_DialogShownOnScreen(dialog) != FALSE, onScreen);
      // Filled from the enumeration: windowed on the first adapter's hardware device.
      EXPECT_EQ(Items(dialog, IDC_ADAPTER_COMBO), (Texts{"First adapter", "Second adapter"}));
      EXPECT_EQ(Selected(dialog, IDC_ADAPTER_COMBO), "First adapter");
      EXPECT_EQ(Selected(dialog, IDC_DEVICE_COMBO), "D3DDEVTYPE_HAL");
      EXPECT_EQ(SendDlgItemMessageA(dialog, IDC_WINDOW, BM_GETCHECK, 0, 0), BST_CHECKED);
      EXPECT_EQ(Items(dialog, IDC_RESOLUTION_COMBO), (Texts{"1280 by 720"}));
      EXPECT_FALSE(Enabled(dialog, IDC_ADAPTERFORMAT_COMBO));
      EXPECT_TRUE(Enabled(dialog, IDOK));
      EXPECT_EQ(Selected(dialog, IDC_MULTISAMPLE_QUALITY_COMBO), "0");
      EXPECT_EQ(Win32_DialogUserSelect(GetDlgItem(dialog, IDC_ADAPTERFORMAT_COMBO), 0), FALSE) << "disabled";

      ASSERT_TRUE(Win32_DialogUserClick(GetDlgItem(dialog, IDC_FULLSCREEN)));
      EXPECT_EQ(SendDlgItemMessageA(dialog, IDC_WINDOW, BM_GETCHECK, 0, 0), BST_UNCHECKED);
      EXPECT_TRUE(Enabled(dialog, IDC_ADAPTERFORMAT_COMBO));
      EXPECT_EQ(Items(dialog, IDC_ADAPTERFORMAT_COMBO), (Texts{"D3DFMT_X8R8G8B8", "D3DFMT_R5G6B5"}));
      EXPECT_EQ(Items(dialog, IDC_RESOLUTION_COMBO), (Texts{"640 by 480", "800 by 600", "1280 by 720"}));
      EXPECT_EQ(Selected(dialog, IDC_RESOLUTION_COMBO), "1280 by 720");

      // The adapter format's change refills the boxes below it.
      ASSERT_TRUE(Win32_DialogUserSelect(GetDlgItem(dialog, IDC_ADAPTERFORMAT_COMBO), 1));
      EXPECT_EQ(Items(dialog, IDC_RESOLUTION_COMBO), (Texts{"800 by 600"}));
      EXPECT_EQ(Selected(dialog, IDC_RESOLUTION_COMBO), "800 by 600");
      EXPECT_EQ(Items(dialog, IDC_REFRESHRATE_COMBO), (Texts{"60 Hz"}));
      EXPECT_FALSE(Selected(dialog, IDC_BACKBUFFERFORMAT_COMBO).empty());
      if (!screenshotPath.empty()) {
        EXPECT_TRUE(Win32_DialogScreenshot(dialog, screenshotPath.c_str()));
      }
      ASSERT_TRUE(Win32_DialogUserClick(GetDlgItem(dialog, IDOK)));
    });
    Menu(40002);
    ASSERT_TRUE(ran);
    EXPECT_FALSE(D3DApp.DeviceSettings.Windowed);
    EXPECT_EQ(D3DApp.DeviceSettings.FullscreenDisplayMode.Format, D3DFMT_R5G6B5);
    EXPECT_EQ(D3DApp.DeviceSettings.FullscreenDisplayMode.Width, 800u);
    EXPECT_EQ(D3DApp.DeviceSettings.FullscreenDisplayMode.Height, 600u);
    ASSERT_NE(D3DApp.DeviceSettings.FullscreenCombo, nullptr);
    EXPECT_EQ(D3DApp.DeviceSettings.FullscreenCombo->AdapterFormat, D3DFMT_R5G6B5);
    EXPECT_EQ(CountCalls("IDirect3D9::CreateDevice"), 1);
    EXPECT_NE(D3DDevice, nullptr);
  }

  // Changes made and then cancelled leave the settings and the device alone.
  void CancelLeavesTheSettings() {
    const DEVICE_SETTINGS before = D3DApp.DeviceSettings;
    bool ran = false;
    Win32_DialogDriverSet([&](HWND dialog) {
      ran = true;
      ASSERT_TRUE(Win32_DialogUserSelect(GetDlgItem(dialog, IDC_ADAPTER_COMBO), 1));
      EXPECT_EQ(Items(dialog, IDC_RESOLUTION_COMBO), (Texts{"1024 by 768"}));
      ASSERT_TRUE(Win32_DialogUserClick(GetDlgItem(dialog, IDCANCEL)));
    });
    Menu(40002);
    ASSERT_TRUE(ran);
    EXPECT_EQ(D3DApp.DeviceSettings.WindowedAdapter, before.WindowedAdapter);
    EXPECT_EQ(D3DApp.DeviceSettings.WindowedCombo, before.WindowedCombo);
    EXPECT_TRUE(D3DApp.DeviceSettings.Windowed);
    EXPECT_EQ(CountCalls("IDirect3D9::CreateDevice"), 0);
  }

  static inline bool onScreen = false;       // the desktop run shows the dialog through GTK
  static inline std::string screenshotPath;  // where the desktop run writes its picture
};
