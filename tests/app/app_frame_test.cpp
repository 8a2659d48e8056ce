/*
 * Tests device creation against the recording Direct3D 9 fixture: each test scripts adapters,
 * capabilities or failures, calls Create, then checks D3DApp's settings, the recorded calls and
 * the message boxes collected in boxes. Tests that loop over cases call TearDown and SetUp
 * themselves, so every case is scripted on a fresh fixture. The remaining tests drive single
 * helpers after a successful Create: error texts, device text, full-screen mode search, present
 * parameters and window style, device cursor and release.
 */
#include "app/app_frame.h"

#include <cstring>

#include "core/d3d_util.h"
#include "support/frame_fixture.h"

namespace {

using AppFrameTest = FrameTest;

// Expected text for every case that finds no compatible device.
constexpr const char* kNoDevice =
    "ビデオカードが、DirectX 9 に対応していない可能性があります。\n"
    "使用できる Direct3D デバイスが、見つかりませんでした。";

// The default scripted adapter must give a windowed HAL device on the desktop format, with no box
// shown.
TEST_F(AppFrameTest, CreatesAWindowedHardwareDeviceOnTheDesktopFormat) {
  ASSERT_EQ(Create(), S_OK);
  EXPECT_TRUE(boxes.empty());
  ASSERT_NE(D3DApp.MainWindow, nullptr);
  EXPECT_EQ(D3DApp.FocusWindow, D3DApp.MainWindow);
  ASSERT_NE(D3DDevice, nullptr);
  EXPECT_EQ(App_IsActive(), 1);

  const DEVICE_SETTINGS& s = D3DApp.DeviceSettings;
  EXPECT_TRUE(s.Windowed);
  EXPECT_TRUE(D3DApp.Windowed);
  ASSERT_NE(s.WindowedCombo, nullptr);
  EXPECT_EQ(s.WindowedDevice->DeviceType, D3DDEVTYPE_HAL);
  // The desktop format with an equal back-buffer format ends the search.
  EXPECT_EQ(s.WindowedCombo->AdapterFormat, D3DFMT_X8R8G8B8);
  EXPECT_EQ(s.WindowedCombo->BackBufferFormat, D3DFMT_X8R8G8B8);
  EXPECT_EQ(s.WindowedDepthStencilFormat, D3DFMT_D24X8);
  // Windowed uses interval ONE, while the full-screen set below uses DEFAULT.
  EXPECT_EQ(s.WindowedPresentInterval, static_cast<UINT>(D3DPRESENT_INTERVAL_ONE));
  EXPECT_EQ(s.WindowedVertexProcessing, HARDWARE_VP);
  // The full-screen set is chosen too: the desktop mode itself.
  ASSERT_NE(s.FullscreenCombo, nullptr);
  EXPECT_EQ(s.FullscreenDisplayMode.Width, 1280u);
  EXPECT_EQ(s.FullscreenDisplayMode.Height, 720u);
  EXPECT_EQ(s.FullscreenPresentInterval, static_cast<UINT>(D3DPRESENT_INTERVAL_DEFAULT));

  // The back buffer is the client area; hardware processing, multithreaded.
  const RECT client = ClientRect();
  EXPECT_EQ(D3DApp.BackBufferDesc.Width, static_cast<UINT>(client.right));
  EXPECT_EQ(D3DApp.BackBufferDesc.Height, static_cast<UINT>(client.bottom));
  EXPECT_EQ(D3DApp.BehaviourFlags, static_cast<unsigned>(D3DCREATE_HARDWARE_VERTEXPROCESSING));
  // Scans the recorded calls for CreateDevice; its recorded argument 2 must carry MULTITHREADED on
  // top of the flags kept in BehaviourFlags.
  const std::vector<D3D9Call> calls = D3D9_RecordedCalls();
  bool created = false;
  for (const D3D9Call& c : calls)
    if (c.method == "IDirect3D9::CreateDevice") {
      created = true;
      EXPECT_EQ(static_cast<DWORD>(c.args[2]),
                static_cast<DWORD>(D3DCREATE_HARDWARE_VERTEXPROCESSING | D3DCREATE_MULTITHREADED));
    }
  EXPECT_TRUE(created);
  EXPECT_STREQ(D3DApp.DeviceText, "HAL (hw vp): Recording adapter");
  EXPECT_TRUE(D3DApp.DeviceObjectsCreated);
  EXPECT_TRUE(D3DApp.DeviceObjectsRestored);

  // The default projection: a quarter turn of vertical view, near 0.1, far 65000.
  D3DXMATRIX projection;
  D3DDevice->GetTransform(D3DTS_PROJECTION, &projection);
  D3DXMATRIX expected;
  D3DXMatrixPerspectiveFovLH(&expected, 3.14159265f / 4.0f,
                             static_cast<float>(client.right) / static_cast<float>(client.bottom), 0.1f, 65000.0f);
  // All 16 entries are compared within 1e-4; the aspect is client width over height.
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(projection.m[i / 4][i % 4], expected.m[i / 4][i % 4], 1e-4f);
}

// HAL creation fails while a reference device exists, so Create still succeeds after one box,
// forces windowed mode and resets SkinningLevel and AntiAlias.
TEST_F(AppFrameTest, FailingHardwareDeviceFallsBackToTheReferenceRasteriserWindowed) {
  Adapter().ref = true;
  D3D9_RecordingScript().halCreateResult = D3DERR_NOTAVAILABLE;
  D3DApp.StartFullscreen = true;  // asked for full screen: the fallback is windowed all the same
  KZ.SkinningLevel = 5;
  KZ.AntiAlias = true;
  ASSERT_EQ(Create(), S_OK);
  // The box holds the generic error text followed by the notice about the reference rasterizer.
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0], std::string("Generic application error. Enable\ndebug output for detailed information.") +
                          "\n\nSwitching to the reference rasterizer,\na software device that implements the "
                          "entire\nDirect3D feature set, but runs very slowly.");
  EXPECT_TRUE(D3DApp.Windowed);
  EXPECT_EQ(D3DApp.DeviceSettings.Device()->DeviceType, D3DDEVTYPE_REF);
  EXPECT_EQ(KZ.SkinningLevel, 0);
  EXPECT_FALSE(KZ.AntiAlias);
  EXPECT_STREQ(D3DApp.DeviceText, "REF (simulated hw vp)");
  EXPECT_NE(D3DDevice, nullptr);
}

// Every failure must return its code, show exactly one box, leave no Direct3D object or device,
// close the main window and set MustExitShown.
TEST_F(AppFrameTest, FailuresShowTheirBoxOnceAndReleaseTheDirect3DObject) {
  struct Case {
    const char* name;
    void (*script)();
    HRESULT code;
    const char* text;
  } cases[] = {
      {"no Direct3D", [] { D3D9_RecordingScript().failCreate = true; }, D3DAPPERR_NODIRECT3D, nullptr},
      {"no adapter", [] { D3D9_RecordingScript().adapters.clear(); }, D3DAPPERR_NOCOMPATIBLEDEVICES, kNoDevice},
      {"no alpha textures", [] { Adapter().halCaps.TextureCaps &= ~static_cast<DWORD>(D3DPTEXTURECAPS_ALPHA); },
       D3DAPPERR_NOCOMPATIBLEDEVICES, kNoDevice},
      {"hardware fails, no reference device", [] { D3D9_RecordingScript().halCreateResult = D3DERR_OUTOFVIDEOMEMORY; },
       D3DERR_OUTOFVIDEOMEMORY, "Not enough video memory."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Rebuilding the fixture keeps the previous case's script out of this one.
    TearDown();
    SetUp();
    c.script();
    EXPECT_EQ(Create(), c.code);
    ASSERT_EQ(boxes.size(), 1u);
    // The no-Direct3D case checks only the count and the code, not the text.
    if (c.text) {
      EXPECT_EQ(boxes[0], c.text);
    }
    EXPECT_EQ(D3DApp.D3D, nullptr);
    EXPECT_EQ(D3DDevice, nullptr);
    // The box closed the window (the Direct3D object is not released twice).
    EXPECT_EQ(D3DApp.MainWindow, nullptr);
    EXPECT_TRUE(D3DApp.MustExitShown);
    // A second must-exit error returns its code without a new box, because MustExitShown is
    // already set.
    EXPECT_EQ(App_ErrorShow(E_FAIL, APP_ERROR_MUST_EXIT), E_FAIL);
    EXPECT_EQ(boxes.size(), 1u);
  }
}

// Each row pairs a code with the first characters of its text; strncmp compares only that prefix,
// so longer texts still match.
TEST_F(AppFrameTest, ErrorTextsAndKinds) {
  struct Row {
    uint32_t code;
    const char* start;
  } rows[] = {
      {0x8007000Eu, "Not enough memory."},
      {0x82000001u, "Could not initialize Direct3D. You may\nwant"},
      {0x8200000Bu, "Could not load required media."},
      {0x8200000Cu, "Could not reset the Direct3D device."},
      {0x8200000Du, "ビデオカードが、DirectX 9 に対応していない可能性があります。\nD3DAPPERR_NULLREFDEVICE"},
      {0x88760827u, "A serious problem occured inside the display driver."},
      {0x80004005u, "Generic application error."},
  };
  for (const Row& r : rows)
    EXPECT_EQ(std::strncmp(App_ErrorText(static_cast<HRESULT>(r.code)), r.start, std::strlen(r.start)), 0)
        << std::hex << r.code;

  // Warnings do not stop later boxes; the driver's internal error is always a must-exit one.
  App_ErrorShow(D3DAPPERR_MEDIANOTFOUND, APP_ERROR_WARNING);
  App_ErrorShow(D3DAPPERR_MEDIANOTFOUND, APP_ERROR_WARNING);
  EXPECT_EQ(boxes.size(), 2u);
  EXPECT_FALSE(D3DApp.MustExitShown);
  App_ErrorShow(D3DERR_DRIVERINTERNALERROR, APP_ERROR_WARNING);
  EXPECT_TRUE(D3DApp.MustExitShown);
  App_ErrorShow(D3DAPPERR_MEDIANOTFOUND, APP_ERROR_WARNING);
  EXPECT_EQ(boxes.size(), 3u);
}

// HAL text ends with the adapter name; REF says simulated and, like SW, has no name.
TEST_F(AppFrameTest, DeviceTextByTypeAndProcessingStaysWithin89Characters) {
  struct Row {
    D3DDEVTYPE type;
    int vp;
    const char* expected;
  } rows[] = {
      {D3DDEVTYPE_HAL, PURE_HARDWARE_VP, "HAL (pure hw vp): GPU"},
      {D3DDEVTYPE_HAL, MIXED_VP, "HAL (mixed vp): GPU"},
      {D3DDEVTYPE_HAL, SOFTWARE_VP, "HAL (sw vp): GPU"},
      {D3DDEVTYPE_REF, PURE_HARDWARE_VP, "REF (simulated pure hw vp)"},
      {D3DDEVTYPE_REF, MIXED_VP, "REF (simulated mixed vp)"},
      {D3DDEVTYPE_SW, SOFTWARE_VP, "SW (sw vp)"},
  };
  // 90 bytes hold at most 89 characters plus the terminator, which the long-name case fills.
  char text[90];
  for (const Row& r : rows) {
    App_DeviceTextBuild(text, sizeof text, r.type, App_BehaviourFlags(r.vp), "GPU");
    EXPECT_STREQ(text, r.expected);
  }
  const std::string longName(300, 'x');
  App_DeviceTextBuild(text, sizeof text, D3DDEVTYPE_HAL, App_BehaviourFlags(HARDWARE_VP), longName.c_str());
  EXPECT_EQ(std::strlen(text), 89u);
  EXPECT_EQ(std::string(text).substr(0, 10), "HAL (hw vp");
  // An unknown processing kind maps to no flags.
  EXPECT_EQ(App_BehaviourFlags(7), 0u);
}

// Each case rebuilds the fixture with its own mode list; the desktop mode is 1280 by 720 at 60, as
// the first case shows.
TEST_F(AppFrameTest, FullScreenModeChoice) {
  struct Case {
    std::vector<D3DDISPLAYMODE> modes;
    bool found;
    D3DDISPLAYMODE expected;
  } cases[] = {
      // The desktop mode itself ends the walk.
      {{{640, 480, 60, D3DFMT_X8R8G8B8}, {1280, 720, 60, D3DFMT_X8R8G8B8}, {1280, 720, 75, D3DFMT_X8R8G8B8}},
       true,
       {1280, 720, 60, D3DFMT_X8R8G8B8}},
      // A mode of the desktop's width replaces an earlier choice.
      {{{640, 480, 60, D3DFMT_X8R8G8B8}, {1280, 1024, 60, D3DFMT_X8R8G8B8}, {1600, 900, 60, D3DFMT_X8R8G8B8}},
       true,
       {1280, 1024, 60, D3DFMT_X8R8G8B8}},
      // Otherwise the first mode stays.
      {{{800, 600, 60, D3DFMT_X8R8G8B8}, {1024, 768, 60, D3DFMT_X8R8G8B8}}, true, {800, 600, 60, D3DFMT_X8R8G8B8}},
  };
  for (const Case& c : cases) {
    TearDown();
    SetUp();
    Adapter().modes = c.modes;
    ASSERT_EQ(Create(), S_OK);
    // A successful search also switches the settings to full screen.
    ASSERT_TRUE(App_FullscreenModeFind(false, false));
    const D3DDISPLAYMODE& m = D3DApp.DeviceSettings.FullscreenDisplayMode;
    EXPECT_EQ(m.Width, c.expected.Width);
    EXPECT_EQ(m.Height, c.expected.Height);
    EXPECT_EQ(m.RefreshRate, c.expected.RefreshRate);
    EXPECT_FALSE(D3DApp.DeviceSettings.Windowed);
  }
}

// Finding no mode leaves Windowed and the zeroed mode as they were.
TEST_F(AppFrameTest, NoModeOfTheAdapterFormatMeansNoFullScreenSetting) {
  ASSERT_EQ(Create(), S_OK);
  // The full-screen combination's adapter format loses its modes.
  ADAPTER_INFO* adapter = D3DApp.DeviceSettings.FullscreenAdapter;
  ASSERT_NE(adapter, nullptr);
  adapter->DisplayModes.Count = 0;
  D3DApp.DeviceSettings.FullscreenDisplayMode = D3DDISPLAYMODE{};
  D3DApp.DeviceSettings.Windowed = true;
  EXPECT_FALSE(App_FullscreenModeFind(false, false));
  EXPECT_TRUE(D3DApp.DeviceSettings.Windowed);
  EXPECT_EQ(D3DApp.DeviceSettings.FullscreenDisplayMode.Width, 0u);
}

// The default adapter has only a reference device; the second has a HAL with an R5G6B5 desktop.
TEST_F(AppFrameTest, SeveralAdaptersUseTheDefaultDesktopForWindowsAndPreferMatchingHardware) {
  D3D9ScriptAdapter second = D3D9_DefaultScriptAdapter();
  std::strcpy(second.identifier.Description, "Second adapter");
  second.desktopMode.Format = D3DFMT_R5G6B5;
  // Modes in both formats let the second adapter form X8R8G8B8 combinations for windowed use and
  // R5G6B5 ones for full screen.
  second.modes = {{1280, 720, 60, D3DFMT_R5G6B5}, {1280, 720, 60, D3DFMT_X8R8G8B8}};
  second.backBufferFormats = {D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8};
  second.halCaps.AdapterOrdinal = second.refCaps.AdapterOrdinal = 1;
  D3D9ScriptAdapter first = D3D9_DefaultScriptAdapter();
  first.hal = false;  // only a reference device on the default adapter
  first.ref = true;
  D3D9_RecordingScript().adapters = {first, second};
  ASSERT_EQ(Create(), S_OK);
  const DEVICE_SETTINGS& s = D3DApp.DeviceSettings;
  // Windowed: combinations of the default adapter's desktop format; the HAL of the second adapter
  // has one of X8R8G8B8 and wins over the reference device.
  EXPECT_EQ(s.WindowedCombo->AdapterFormat, D3DFMT_X8R8G8B8);
  EXPECT_EQ(s.WindowedDevice->DeviceType, D3DDEVTYPE_HAL);
  EXPECT_EQ(s.WindowedAdapter->AdapterOrdinal, 1u);
  // Full screen: the HAL combination matching its adapter's desktop (R5G6B5) is preferred.
  EXPECT_EQ(s.FullscreenDevice->DeviceType, D3DDEVTYPE_HAL);
  EXPECT_EQ(s.FullscreenCombo->AdapterFormat, D3DFMT_R5G6B5);
}

// Checks the windowed present parameters, then full screen after App_WindowStyleAdjust and
// App_PresentParamsBuild, then the windowed style again.
TEST_F(AppFrameTest, PresentParametersAndWindowStyleFollowTheSet) {
  ASSERT_EQ(Create(), S_OK);
  const RECT client = ClientRect();
  D3DPRESENT_PARAMETERS& p = D3DApp.PresentParams;
  EXPECT_TRUE(p.Windowed);
  EXPECT_EQ(p.BackBufferCount, 1u);
  EXPECT_EQ(p.SwapEffect, D3DSWAPEFFECT_DISCARD);
  EXPECT_EQ(p.hDeviceWindow, D3DApp.MainWindow);
  EXPECT_TRUE(p.EnableAutoDepthStencil);
  EXPECT_EQ(p.AutoDepthStencilFormat, D3DFMT_D24X8);
  EXPECT_EQ(p.Flags, static_cast<DWORD>(D3DPRESENTFLAG_DISCARD_DEPTHSTENCIL));
  EXPECT_EQ(p.BackBufferWidth, static_cast<UINT>(client.right));
  EXPECT_EQ(p.FullScreen_RefreshRateInHz, 0u);
  EXPECT_EQ(p.PresentationInterval, static_cast<UINT>(D3DPRESENT_INTERVAL_ONE));

  // A made-up menu handle shows that full screen removes the menu and going back to windowed
  // restores the same handle.
  HMENU menu = reinterpret_cast<HMENU>(0x1234);
  SetMenu(D3DApp.MainWindow, menu);
  D3DApp.Windowed = false;
  D3DApp.DeviceSettings.Windowed = false;
  App_WindowStyleAdjust();
  App_PresentParamsBuild();
  EXPECT_EQ(static_cast<DWORD>(GetWindowLongA(D3DApp.MainWindow, GWL_STYLE)),
            static_cast<DWORD>(WS_POPUP | WS_VISIBLE | WS_SYSMENU));
  EXPECT_EQ(GetMenu(D3DApp.MainWindow), nullptr);
  EXPECT_FALSE(p.Windowed);
  // The full-screen back buffer and refresh rate come from the chosen mode, 1280 by 720 at 60.
  EXPECT_EQ(p.BackBufferWidth, 1280u);
  EXPECT_EQ(p.BackBufferHeight, 720u);
  EXPECT_EQ(p.FullScreen_RefreshRateInHz, 60u);
  EXPECT_EQ(p.PresentationInterval, static_cast<UINT>(D3DPRESENT_INTERVAL_DEFAULT));

  D3DApp.Windowed = true;
  App_WindowStyleAdjust();
  EXPECT_EQ(static_cast<DWORD>(GetWindowLongA(D3DApp.MainWindow, GWL_STYLE)),
            static_cast<DWORD>(WS_VISIBLE | WS_OVERLAPPEDWINDOW));
  EXPECT_EQ(GetMenu(D3DApp.MainWindow), menu);
  SetMenu(D3DApp.MainWindow, nullptr);
}

TEST_F(AppFrameTest, DeviceCursorFromIconBits) {
  ASSERT_EQ(Create(), S_OK);
  // The arrow: a 32 by 32 scratch surface with its hot spot at the tip.
  D3D9_ClearRecordedCalls();
  // A cursor's bitmaps become one 32 by 32 surface passed to SetCursorProperties with its hot
  // spot.
  EXPECT_EQ(Util_DeviceCursorSet(D3DDevice, LoadCursorA(nullptr, IDC_ARROW), true), S_OK);
  std::vector<std::string> made = Calls("CreateOffscreenPlainSurface");
  ASSERT_EQ(made.size(), 1u);
  EXPECT_EQ(made[0].rfind("CreateOffscreenPlainSurface(32, 32, 21, 3", 0), 0u) << made[0];
  std::vector<std::string> arrow = Calls("SetCursorProperties");
  ASSERT_EQ(arrow.size(), 1u);
  EXPECT_EQ(arrow[0].rfind("SetCursorProperties(0, 0, surf", 0), 0u) << arrow[0];
  // No device, or a handle without bitmaps: nothing is made and the device keeps its cursor.
  D3D9_ClearRecordedCalls();
  EXPECT_EQ(Util_DeviceCursorSet(nullptr, LoadCursorA(nullptr, IDC_ARROW), true), E_INVALIDARG);
  EXPECT_EQ(Util_DeviceCursorSet(D3DDevice, LoadIconA(nullptr, IDI_APPLICATION), true), E_FAIL);
  EXPECT_EQ(Util_DeviceCursorSet(D3DDevice, nullptr, true), E_FAIL);
  EXPECT_EQ(CountCalls("SetCursorProperties"), 0);
  D3D9_ClearRecordedCalls();
  std::vector<DWORD> mask(32 * 32, 0), color(32 * 32, 0x00336699);
  // Raw bits forward the given hot spot (3, 4); a zero width is rejected with E_INVALIDARG.
  EXPECT_EQ(Util_DeviceCursorFromBits(D3DDevice, 32, 32, mask.data(), color.data(), 3, 4, true), S_OK);
  const std::vector<std::string> set = Calls("SetCursorProperties");
  ASSERT_EQ(set.size(), 1u);
  EXPECT_EQ(set[0].rfind("SetCursorProperties(3, 4, surf", 0), 0u) << set[0];
  EXPECT_EQ(Util_DeviceCursorFromBits(D3DDevice, 0, 32, mask.data(), color.data(), 0, 0, false), E_INVALIDARG);
}

// The second call of each release must find null pointers and change nothing.
TEST_F(AppFrameTest, ReleaseIsSafeTwice) {
  ASSERT_EQ(Create(), S_OK);
  App_DeviceRelease();
  App_DeviceRelease();
  App_Direct3DRelease();
  App_Direct3DRelease();
  EXPECT_EQ(D3DDevice, nullptr);
  EXPECT_EQ(D3DApp.D3D, nullptr);
  EXPECT_FALSE(D3DApp.DeviceObjectsCreated);
}

}  // namespace

// A HAL reporting NULLREFERENCE shows the null-reference text once as a warning; Create succeeds
// and MustExitShown stays false.
TEST_F(AppFrameTest, ANullReferenceDeviceWarnsAndIsCreatedAllTheSame) {
  Adapter().halCaps.PrimitiveMiscCaps |= D3DPMISCCAPS_NULLREFERENCE;
  ASSERT_EQ(Create(), S_OK);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0], App_ErrorText(D3DAPPERR_NULLREFDEVICE));
  EXPECT_NE(D3DDevice, nullptr);
  EXPECT_FALSE(D3DApp.MustExitShown);
}
