/*
 * Drives the device-selection dialog without a window. Each test enumerates the recorded
 * two-adapter setup into DeviceEnum, builds a CDeviceDialog over that enumeration and the frame's
 * settings, and then feeds it WM_INITDIALOG and WM_COMMAND messages. A combo change only queues
 * notifications, and they take effect when NotificationsRun is called, so every helper that
 * changes a box runs them afterwards. The checks read combo texts and selections, the radio and OK
 * states, and the dialog's own Settings, which it edits in place of the frame's settings. The last
 * group uses the combo helpers and text lookups with no enumeration at all.
 */
#include "app/device_dialog.h"

#include "support/device_select_flow.h"
#include "support/frame_fixture.h"

namespace {

class DeviceDialogTest : public FrameTest {
 protected:
  void SetUp() override {
    FrameTest::SetUp();
    // The flow's two adapters, the first with a reference device and a second rate at 800 by 600.
    std::vector<D3D9ScriptAdapter> adapters = DeviceSelect_TwoAdapters();
    // Marking the first adapter with a reference device gives it a second device entry,
    // D3DDEVTYPE_HAL then D3DDEVTYPE_REF, while the second adapter keeps HAL alone.
    adapters[0].ref = true;
    // With this extra 75 Hz mode the full-screen resolution list still has three entries, but 800
    // by 600 now has two refresh rates, 60 and 75 Hz, as the first test checks after picking it.
    adapters[0].modes.insert(adapters[0].modes.begin() + 2, {800, 600, 75, D3DFMT_X8R8G8B8});
    // The recording device reads its adapters from this script, so the changes must be stored
    // before Enumerate creates the Direct3D object.
    D3D9_RecordingScript().adapters = adapters;
  }

  // The enumeration and the frame's first choice, as App_Create makes them.
  void Enumerate() {
    D3DApp.D3D = D3D9_RecordingCreate(D3D_SDK_VERSION);
    D3DApp.ClientRect = RECT{0, 0, 1280, 720};
    DeviceEnum.D3D = D3DApp.D3D;
    DeviceEnum.UsesDepthBuffer = true;
    DeviceEnum.ConfirmCallback = App_DeviceConfirmFlags;
    ASSERT_EQ(DeviceEnum.Enumerate(), S_OK);
    // Both mode finds fill D3DApp.DeviceSettings from the enumeration, so a dialog built over
    // those settings opens on the frame's own first choice; either failing stops the test here.
    ASSERT_TRUE(App_FullscreenModeFind(false, false));
    ASSERT_TRUE(App_WindowedModeFind(false, false));
  }

  // Lists every item text of a combo in order, so a test can compare a whole box at once.
  static std::vector<std::string> Texts(CDeviceDialog& d, int id) {
    std::vector<std::string> out;
    for (const DIALOG_COMBO_ITEM& item : d.Combo(id).Items) out.push_back(item.Text);
    return out;
  }

  // Gives the selected item's text, or an empty string when the combo's Selected index is negative
  // and nothing is chosen.
  static std::string Selected(CDeviceDialog& d, int id) {
    const DIALOG_COMBO& c = d.Combo(id);
    return c.Selected >= 0 ? c.Items[c.Selected].Text : "";
  }

  // The user picks an item: its selection notification is delivered, and all that follows.
  static void Pick(CDeviceDialog& d, int id, int index) {
    d.ComboSelectIndex(id, index);
    // Without this the selection would be stored, but the boxes that depend on it would not be
    // refilled.
    d.NotificationsRun();
  }

  static void Click(CDeviceDialog& d, int id) {
    // Sends the button's BN_CLICKED command as the dialog box would, then runs the queued
    // notifications so the radio change reaches the dependent boxes.
    d.OnMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0);
    d.NotificationsRun();
  }
};

using V = std::vector<std::string>;

TEST_F(DeviceDialogTest, ListsFollowEveryChangeForTwoAdapters) {
  Enumerate();
  CDeviceDialog d(&DeviceEnum, &D3DApp.DeviceSettings);
  // WM_INITDIALOG must return TRUE, and its notifications are then run to fill the boxes under the
  // adapter box.
  EXPECT_EQ(d.OnMessage(WM_INITDIALOG, 0, 0), TRUE);
  d.NotificationsRun();

  // Windowed on the first adapter's hardware device.
  EXPECT_EQ(Texts(d, IDC_ADAPTER_COMBO), (V{"First adapter", "Second adapter"}));
  EXPECT_EQ(Selected(d, IDC_ADAPTER_COMBO), "First adapter");
  EXPECT_EQ(Texts(d, IDC_DEVICE_COMBO), (V{"D3DDEVTYPE_HAL", "D3DDEVTYPE_REF"}));
  EXPECT_EQ(Selected(d, IDC_DEVICE_COMBO), "D3DDEVTYPE_HAL");
  EXPECT_TRUE(d.WindowedRadio.Checked && d.WindowedRadio.Enabled && d.FullscreenRadio.Enabled);
  EXPECT_FALSE(d.FullscreenRadio.Checked);
  EXPECT_EQ(Texts(d, IDC_ADAPTERFORMAT_COMBO), (V{"D3DFMT_X8R8G8B8"}));
  EXPECT_EQ(Texts(d, IDC_RESOLUTION_COMBO), (V{"1280 by 720"}));
  EXPECT_EQ(Texts(d, IDC_REFRESHRATE_COMBO), (V{"60 Hz"}));
  // In windowed mode the adapter format, resolution and refresh rate each hold one entry and are
  // disabled.
  EXPECT_FALSE(d.Combo(IDC_ADAPTERFORMAT_COMBO).Enabled || d.Combo(IDC_RESOLUTION_COMBO).Enabled ||
               d.Combo(IDC_REFRESHRATE_COMBO).Enabled);
  EXPECT_EQ(Texts(d, IDC_BACKBUFFERFORMAT_COMBO), (V{"D3DFMT_A8R8G8B8", "D3DFMT_X8R8G8B8"}));
  EXPECT_EQ(Selected(d, IDC_BACKBUFFERFORMAT_COMBO), "D3DFMT_X8R8G8B8");
  EXPECT_EQ(Texts(d, IDC_DEPTHSTENCILBUFFERFORMAT_COMBO), (V{"D3DFMT_D24X8", "D3DFMT_D24S8"}));
  EXPECT_EQ(Texts(d, IDC_VERTEXPROCESSING_COMBO), (V{"HARDWARE_VP", "SOFTWARE_VP"}));
  EXPECT_EQ(Texts(d, IDC_PRESENTINTERVAL_COMBO),
            (V{"D3DPRESENT_INTERVAL_IMMEDIATE", "D3DPRESENT_INTERVAL_DEFAULT", "D3DPRESENT_INTERVAL_ONE"}));
  // Windowed, the present interval is ONE; after the switch to full screen it becomes DEFAULT.
  EXPECT_EQ(Selected(d, IDC_PRESENTINTERVAL_COMBO), "D3DPRESENT_INTERVAL_ONE");
  EXPECT_EQ(Texts(d, IDC_MULTISAMPLE_COMBO), (V{"D3DMULTISAMPLE_NONE", "D3DMULTISAMPLE_NONMASKABLE",
                                                "D3DMULTISAMPLE_2_SAMPLES", "D3DMULTISAMPLE_4_SAMPLES"}));
  EXPECT_EQ(Texts(d, IDC_MULTISAMPLE_QUALITY_COMBO), (V{"0"}));
  EXPECT_TRUE(d.OkEnabled);

  // Full screen: the device's adapter formats, the modes of the chosen one.
  Click(d, IDC_FULLSCREEN);
  EXPECT_FALSE(d.Settings.Windowed);
  EXPECT_EQ(Texts(d, IDC_ADAPTERFORMAT_COMBO), (V{"D3DFMT_X8R8G8B8", "D3DFMT_R5G6B5"}));
  EXPECT_TRUE(d.Combo(IDC_ADAPTERFORMAT_COMBO).Enabled && d.Combo(IDC_RESOLUTION_COMBO).Enabled);
  EXPECT_EQ(Texts(d, IDC_RESOLUTION_COMBO), (V{"640 by 480", "800 by 600", "1280 by 720"}));
  // Full screen keeps the 1280 by 720 resolution the frame chose, so it stays selected among the
  // three.
  EXPECT_EQ(Selected(d, IDC_RESOLUTION_COMBO), "1280 by 720");
  EXPECT_EQ(Texts(d, IDC_REFRESHRATE_COMBO), (V{"60 Hz"}));
  EXPECT_EQ(Selected(d, IDC_PRESENTINTERVAL_COMBO), "D3DPRESENT_INTERVAL_DEFAULT");
  EXPECT_FALSE(d.Settings.FullscreenCombo->Windowed);

  // Index 1 is 800 by 600, the one resolution with two rates. The dialog selects the first rate,
  // 60 Hz, and picking index 1 then stores 75 Hz in FullscreenDisplayMode.
  Pick(d, IDC_RESOLUTION_COMBO, 1);
  EXPECT_EQ(Texts(d, IDC_REFRESHRATE_COMBO), (V{"60 Hz", "75 Hz"}));
  EXPECT_EQ(Selected(d, IDC_REFRESHRATE_COMBO), "60 Hz");
  Pick(d, IDC_REFRESHRATE_COMBO, 1);
  EXPECT_EQ(d.Settings.FullscreenDisplayMode.Width, 800u);
  EXPECT_EQ(d.Settings.FullscreenDisplayMode.RefreshRate, 75u);

  // Index 1 is R5G6B5. Only 800 by 600 is listed under it, and both the display mode and the
  // full-screen combination take the new format.
  Pick(d, IDC_ADAPTERFORMAT_COMBO, 1);
  EXPECT_EQ(Texts(d, IDC_RESOLUTION_COMBO), (V{"800 by 600"}));
  EXPECT_EQ(d.Settings.FullscreenDisplayMode.Format, D3DFMT_R5G6B5);
  EXPECT_EQ(d.Settings.FullscreenCombo->AdapterFormat, D3DFMT_R5G6B5);

  // Index 3 of the multisample list is 4 samples, and index 1 of vertex processing is SOFTWARE_VP.
  Pick(d, IDC_MULTISAMPLE_COMBO, 3);
  EXPECT_EQ(d.Settings.FullscreenMultiSampleType, D3DMULTISAMPLE_4_SAMPLES);
  Pick(d, IDC_VERTEXPROCESSING_COMBO, 1);
  EXPECT_EQ(d.Settings.FullscreenVertexProcessing, SOFTWARE_VP);

  // The second adapter: its hardware device and its one mode.
  Pick(d, IDC_ADAPTER_COMBO, 1);
  EXPECT_EQ(Texts(d, IDC_DEVICE_COMBO), (V{"D3DDEVTYPE_HAL"}));
  // The full-screen radio stays checked across the adapter change, and the second adapter's one
  // mode, 1024 by 768, becomes the display mode.
  EXPECT_TRUE(d.FullscreenRadio.Checked);
  EXPECT_EQ(Texts(d, IDC_ADAPTERFORMAT_COMBO), (V{"D3DFMT_X8R8G8B8"}));
  EXPECT_EQ(Texts(d, IDC_RESOLUTION_COMBO), (V{"1024 by 768"}));
  EXPECT_EQ(d.Settings.FullscreenAdapter->AdapterOrdinal, 1u);
  EXPECT_EQ(d.Settings.FullscreenDisplayMode.Width, 1024u);
  EXPECT_TRUE(d.OkEnabled);

  // Back to windowed: the second adapter's desktop.
  Click(d, IDC_WINDOW);
  EXPECT_EQ(Texts(d, IDC_RESOLUTION_COMBO), (V{"1024 by 768"}));
  EXPECT_EQ(d.Settings.WindowedAdapter->AdapterOrdinal, 1u);

  // OK returns TRUE and ends the dialog with IDOK.
  EXPECT_EQ(d.OnMessage(WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0), TRUE);
  EXPECT_TRUE(d.Ended);
  EXPECT_EQ(d.EndResult, IDOK);
  // The frame's own settings are untouched until OK is taken over.
  EXPECT_EQ(D3DApp.DeviceSettings.WindowedAdapter->AdapterOrdinal, 0u);
}

TEST_F(DeviceDialogTest, MultisampleTypesInConflictWithTheDepthFormatAreNotOffered) {
  // The first adapter refuses 2 and 4 samples with a D24S8 depth-stencil format. This is scripted
  // before Enumerate so the enumeration records the conflicts.
  Adapter(0).multiSampleRefused = {{D3DFMT_D24S8, D3DMULTISAMPLE_2_SAMPLES}, {D3DFMT_D24S8, D3DMULTISAMPLE_4_SAMPLES}};
  Enumerate();
  CDeviceDialog d(&DeviceEnum, &D3DApp.DeviceSettings);
  d.OnMessage(WM_INITDIALOG, 0, 0);
  d.NotificationsRun();
  ASSERT_EQ(Texts(d, IDC_DEPTHSTENCILBUFFERFORMAT_COMBO), (V{"D3DFMT_D24X8", "D3DFMT_D24S8"}));
  // D24X8 has no conflicts, so all four types are offered and 4 samples can be chosen.
  Pick(d, IDC_DEPTHSTENCILBUFFERFORMAT_COMBO, 0);
  EXPECT_EQ(Texts(d, IDC_MULTISAMPLE_COMBO), (V{"D3DMULTISAMPLE_NONE", "D3DMULTISAMPLE_NONMASKABLE",
                                                "D3DMULTISAMPLE_2_SAMPLES", "D3DMULTISAMPLE_4_SAMPLES"}));
  Pick(d, IDC_MULTISAMPLE_COMBO, 3);
  EXPECT_EQ(d.Settings.WindowedMultiSampleType, D3DMULTISAMPLE_4_SAMPLES);

  // D24S8 cannot take 2 or 4 samples: the chosen 4 samples give way to the first type left.
  Pick(d, IDC_DEPTHSTENCILBUFFERFORMAT_COMBO, 1);
  EXPECT_EQ(d.Settings.WindowedDepthStencilFormat, D3DFMT_D24S8);
  EXPECT_EQ(Texts(d, IDC_MULTISAMPLE_COMBO), (V{"D3DMULTISAMPLE_NONE", "D3DMULTISAMPLE_NONMASKABLE"}));
  EXPECT_EQ(Selected(d, IDC_MULTISAMPLE_COMBO), "D3DMULTISAMPLE_NONE");
  EXPECT_EQ(d.Settings.WindowedMultiSampleType, D3DMULTISAMPLE_NONE);
  EXPECT_EQ(Texts(d, IDC_MULTISAMPLE_QUALITY_COMBO), (V{"0"}));
  EXPECT_TRUE(d.OkEnabled);

  // The other combinations of the device keep the same conflicts.
  Click(d, IDC_FULLSCREEN);
  // In full screen the same depth index 1 is D24S8, and the same two types remain.
  Pick(d, IDC_DEPTHSTENCILBUFFERFORMAT_COMBO, 1);
  EXPECT_EQ(Texts(d, IDC_MULTISAMPLE_COMBO), (V{"D3DMULTISAMPLE_NONE", "D3DMULTISAMPLE_NONMASKABLE"}));
}

TEST_F(DeviceDialogTest, TheReferenceDeviceAndCancel) {
  Enumerate();
  CDeviceDialog d(&DeviceEnum, &D3DApp.DeviceSettings);
  d.OnMessage(WM_INITDIALOG, 0, 0);
  d.NotificationsRun();
  // Index 1 of the device box is the reference device; both the device and the combination switch
  // to it.
  Pick(d, IDC_DEVICE_COMBO, 1);
  EXPECT_EQ(d.Settings.WindowedDevice->DeviceType, D3DDEVTYPE_REF);
  EXPECT_EQ(d.Settings.WindowedCombo->DeviceType, D3DDEVTYPE_REF);
  // Cancel also returns TRUE, and records IDCANCEL as the result.
  EXPECT_EQ(d.OnMessage(WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0), TRUE);
  EXPECT_EQ(d.EndResult, IDCANCEL);
  // Notifications other than selection changes, and other messages.
  EXPECT_EQ(d.OnMessage(WM_COMMAND, MAKEWPARAM(IDC_ADAPTER_COMBO, 3), 0), TRUE);
  // A message the dialog does not handle returns FALSE, while the WM_COMMAND with notification
  // code 3 above still returned TRUE.
  EXPECT_EQ(d.OnMessage(WM_PAINT, 0, 0), FALSE);
}

TEST_F(DeviceDialogTest, OkIsDisabledWhileABoxTheSettingsNeedIsEmpty) {
  // With no multisample qualities reported by either adapter, the quality box comes out empty.
  for (D3D9ScriptAdapter& a : D3D9_RecordingScript().adapters) a.multiSampleQualities = 0;
  Enumerate();
  CDeviceDialog d(&DeviceEnum, &D3DApp.DeviceSettings);
  d.OnMessage(WM_INITDIALOG, 0, 0);
  d.NotificationsRun();
  EXPECT_EQ(d.ComboCount(IDC_MULTISAMPLE_QUALITY_COMBO), 0);
  // OK stays disabled, and an OK click is ignored: the dialog does not end.
  EXPECT_FALSE(d.OkEnabled);
  d.OnMessage(WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
  EXPECT_FALSE(d.Ended);
}

TEST_F(DeviceDialogTest, WithoutATemplateTheDialogFailsAndTheSettingsStay) {
  Enumerate();
  CDeviceDialog d(&DeviceEnum, &D3DApp.DeviceSettings);
  // ShowDialog without a template returns -1 and leaves Shown null; the static DialogProc, given
  // no window, returns FALSE for WM_INITDIALOG.
  EXPECT_EQ(d.ShowDialog(nullptr), -1);
  EXPECT_EQ(CDeviceDialog::Shown, nullptr);
  EXPECT_EQ(CDeviceDialog::DialogProc(nullptr, WM_INITDIALOG, 0, 0), FALSE);
}

TEST(DeviceDialogCombo, HelpersAndTexts) {
  // The combo helpers work on the dialog's own combo data, so no enumeration or settings are
  // needed.
  CDeviceDialog d(nullptr, nullptr);
  const std::string longText(200, 'l');
  d.ComboAdd(IDC_DEVICE_COMBO, "short", 1);
  d.ComboAdd(IDC_DEVICE_COMBO, longText.c_str(), 2);
  EXPECT_TRUE(d.ComboContainsText(IDC_DEVICE_COMBO, "short"));
  // The 200-character entry is added but not matched by ComboContainsText.
  EXPECT_FALSE(d.ComboContainsText(IDC_DEVICE_COMBO, longText.c_str()));
  // Adding items selects none, and with nothing selected ComboSelectedData gives 0.
  EXPECT_FALSE(d.ComboSomethingSelected(IDC_DEVICE_COMBO));
  EXPECT_EQ(d.ComboSelectedData(IDC_DEVICE_COMBO), 0u);
  // ComboSelectData selects by the item's data value, here the long entry's 2.
  d.ComboSelectData(IDC_DEVICE_COMBO, 2);
  EXPECT_EQ(d.ComboSelectedData(IDC_DEVICE_COMBO), 2u);
  d.ComboSelectIndex(IDC_DEVICE_COMBO, 5);  // out of range: unchanged
  EXPECT_EQ(d.ComboSelectedData(IDC_DEVICE_COMBO), 2u);
  // Clearing removes both the items and the selection.
  d.ComboClear(IDC_DEVICE_COMBO);
  EXPECT_EQ(d.ComboCount(IDC_DEVICE_COMBO), 0);
  EXPECT_FALSE(d.ComboSomethingSelected(IDC_DEVICE_COMBO));

  // Each text helper falls back to an "Unknown" string for a value outside its table: device type
  // 9, vertex processing 4, present interval 16 and multisample type 17.
  EXPECT_STREQ(DeviceDialog_DeviceTypeText(static_cast<D3DDEVTYPE>(9)), "Unknown devType");
  EXPECT_STREQ(DeviceDialog_VertexProcessingText(PURE_HARDWARE_VP), "PURE_HARDWARE_VP");
  EXPECT_STREQ(DeviceDialog_VertexProcessingText(4), "Unknown VertexProcessingType");
  EXPECT_STREQ(DeviceDialog_PresentIntervalText(D3DPRESENT_INTERVAL_FOUR), "D3DPRESENT_INTERVAL_FOUR");
  EXPECT_STREQ(DeviceDialog_PresentIntervalText(16), "Unknown PresentInterval");
  EXPECT_EQ(DeviceDialog_MultiSampleText(D3DMULTISAMPLE_16_SAMPLES), "D3DMULTISAMPLE_16_SAMPLES");
  EXPECT_EQ(DeviceDialog_MultiSampleText(static_cast<D3DMULTISAMPLE_TYPE>(17)), "Unknown Multisample Type");
}

}  // namespace

namespace {

// Both cases run flows kept in the DeviceSelectFlow fixture, where the dialog is reached from the
// frame's menu.
TEST_F(DeviceSelectFlow, OkFromTheMenuTakesTheChosenSettingsAndRecreatesTheDevice) {
  OkTakesTheChosenSettingsAndRecreatesTheDevice();
}

TEST_F(DeviceSelectFlow, CancelFromTheMenuLeavesTheSettings) { CancelLeavesTheSettings(); }

}  // namespace
