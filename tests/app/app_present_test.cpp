/*
 * Tests the application's draw-and-present path on a recorded Direct3D 9 device: device loss and
 * reset, full-screen switching, vsync and anti-aliasing changes, the statistics text, screen
 * saves, AVI frame capture, and carrying resources over to a newly created device, plus BMP
 * reading and AVI frame copying. The fixture builds the application frame through FrameTest and
 * Create, then clears the recorded call log so each test counts only its own calls, such as Reset
 * and Present, by name. Loss is either injected or forced by holding a default-pool texture or a
 * stray state block so Reset fails. Pass advances the timer and runs one App_RenderPresent. Tests
 * that change shared globals (ProgramFolder, RenderTargets, NullTexture, the model and image
 * tables) put them back before returning.
 */
#include "app/app_present.h"

#include <cstdio>
#include <cstring>

#include "audio/avi_frame.h"
#include "audio/avi_record.h"
#include "core/util.h"
#include "models/model3.h"
#include "models/model3_state.h"
#include "models/model_mesh.h"
#include "render/image_table.h"
#include "render/render_settings.h"
#include "support/frame_fixture.h"
#include "support/image_files.h"
#include "support/temp_folder.h"

namespace {

class AppPresentTest : public FrameTest {
 protected:
  void SetUp() override {
    FrameTest::SetUp();
    // Create must succeed before any test runs. Clearing the recorded calls afterwards keeps
    // device creation's own calls out of every count a test makes.
    ASSERT_EQ(Create(), S_OK);
    D3D9_ClearRecordedCalls();
  }

  // One pass of the draw with the application timer moved on by a frame.
  static void Pass(double seconds = 1.0 / 60.0) {
    // Advance moves the application timer first, so App_RenderPresent sees the given elapsed time.
    // A value of 0.0 is used to test the skip on zero elapsed time.
    Advance(seconds);
    App_RenderPresent();
  }

  // A default-pool texture: while it lives the device cannot be reset.
  static IDirect3DTexture9* DefaultPoolTexture() {
    IDirect3DTexture9* t = nullptr;
    // The caller owns the returned texture and must Release it. Otherwise every later Reset in the
    // same test keeps failing.
    EXPECT_EQ(D3DDevice->CreateTexture(64, 64, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &t, nullptr),
              S_OK);
    return t;
  }

  // Both helpers count recorded calls by name since the last D3D9_ClearRecordedCalls, so they
  // count only what happened after SetUp or a test's own clear.
  static int Resets() { return CountCalls("Reset"); }
  static int Presents() { return CountCalls("Present"); }
};

TEST_F(AppPresentTest, LostDeviceDrawsNothingUntilItCanBeResetThenResetsOnce) {
  LogCapture log;
  // Trace of the expected counts: pass 1 presents once and is where the loss is noticed. Passes 2
  // and 3 see the device still lost and neither draw nor reset. Pass 4 resets without drawing.
  // Passes 5 and 6 present, which brings Presents to 3.
  D3D9_InjectDeviceLost(2);
  Pass();
  EXPECT_TRUE(D3DApp.DeviceLost);
  EXPECT_EQ(Presents(), 1);
  for (int i = 0; i < 2; ++i) Pass();  // still lost: nothing is drawn or reset
  EXPECT_EQ(Presents(), 1);
  EXPECT_EQ(Resets(), 0);
  Pass();  // not reset: one reset, nothing drawn yet
  EXPECT_EQ(Resets(), 1);
  EXPECT_EQ(Presents(), 1);
  Pass();  // back: drawn again
  Pass();
  EXPECT_FALSE(D3DApp.DeviceLost);
  EXPECT_EQ(Resets(), 1);
  EXPECT_EQ(Presents(), 3);
  // Exactly two log lines are expected, one when the loss is noticed and one on recovery. Any
  // repeated loss or recovery line would fail the comparison.
  EXPECT_EQ(log.Lines(), (std::vector<std::string>{"デバイスロスト発生", "デバイスロストから復帰"}));
}

// The application frame with its texture font, whose two state blocks live while the device
// objects are restored.
class AppResetWithFontTest : public AppPresentTest {
 protected:
  void SetUp() override {
    // Calls FrameTest::SetUp rather than AppPresentTest::SetUp because the parent would call
    // Create before the font exists. The font must be installed first so its state blocks are made
    // along with the device objects.
    FrameTest::SetUp();
    D3DApp.TextureFont = new CTextureFont("Arial", 12, 1);
    ASSERT_EQ(Create(), S_OK);
    ASSERT_NE(D3DApp.TextureFont->DrawState, nullptr);
    D3D9_ClearRecordedCalls();
  }

  // The state blocks recorded since the last Reset of the recorded calls.
  static int StateBlocksSinceLastReset() {
    // The count goes back to zero at every recorded call starting with "Reset(", so only
    // EndStateBlock calls after the last Reset are counted. For example, EndStateBlock, Reset,
    // EndStateBlock, EndStateBlock gives 2. rfind(prefix, 0) == 0 is a starts-with test.
    int blocks = 0;
    for (const std::string& call : Calls(nullptr)) {
      if (call.rfind("Reset(", 0) == 0) blocks = 0;
      if (call.rfind("EndStateBlock(", 0) == 0) ++blocks;
    }
    return blocks;
  }
};

TEST_F(AppResetWithFontTest, EveryResetReleasesTheFontsStateBlocksFirstAndMakesThemAgain) {
  CTextureFont* font = D3DApp.TextureFont;
  ASSERT_EQ(App_FullscreenToggle(), S_OK);
  ASSERT_EQ(App_FullscreenToggle(), S_OK);
  // Each toggle resets the device once. After the second reset the font's two state blocks must
  // have been recorded again, one per block.
  EXPECT_EQ(Resets(), 2);
  EXPECT_FALSE(D3DApp.DeviceLost);
  EXPECT_EQ(StateBlocksSinceLastReset(), 2);

  D3D9_InjectDeviceLost(1);
  // Passes run until the third Reset appears, capped at five, so a reset that never comes fails on
  // the count below instead of looping. The extra pass afterwards lets the recovered device draw.
  for (int i = 0; i < 5 && Resets() < 3; ++i) Pass();
  Pass();
  EXPECT_EQ(Resets(), 3);
  EXPECT_FALSE(D3DApp.DeviceLost);
  EXPECT_EQ(StateBlocksSinceLastReset(), 2);
  // Both of the font's block pointers must be live again after the lost-device reset, not left
  // null from the release before Reset.
  EXPECT_NE(font->SavedState, nullptr);
  EXPECT_NE(font->DrawState, nullptr);
  EXPECT_EQ(D3DDevice->TestCooperativeLevel(), D3D_OK);
}

TEST_F(AppResetWithFontTest, AStateBlockKeptElsewhereFailsTheResetUntilItIsReleased) {
  IDirect3DStateBlock9* kept = nullptr;
  // The test holds this block, not the font, so releasing the font's blocks before Reset is not
  // enough and the reset keeps failing.
  ASSERT_EQ(D3DDevice->CreateStateBlock(D3DSBT_ALL, &kept), D3D_OK);
  // In windowed mode changing vsync resets the device at once (see VSyncResetsOnlyWindowed). Here
  // that reset fails and leaves the device marked lost.
  KZ.V_SyncSet(false);
  EXPECT_TRUE(D3DApp.DeviceLost);
  Pass();
  EXPECT_EQ(Presents(), 0);
  // Once the stray block is released, the next pass's retry can reset. The font's DrawState is
  // checked afterwards to show it was made again.
  kept->Release();
  Pass();  // the retry succeeds
  Pass();
  EXPECT_FALSE(D3DApp.DeviceLost);
  EXPECT_EQ(Presents(), 1);
  EXPECT_NE(D3DApp.TextureFont->DrawState, nullptr);
}

TEST_F(AppPresentTest, ZeroElapsedTimeDrawsNothingWhileFramesMove) {
  // Two passes with zero elapsed time while frames move produce no Present. One normal pass
  // produces the first.
  Pass(0.0);
  Pass(0.0);
  EXPECT_EQ(Presents(), 0);
  Pass();
  EXPECT_EQ(Presents(), 1);
  // Stopped by the menu (frames not moving): every pass draws.
  D3DApp.FrameMoving = false;
  Pass(0.0);
  // With FrameMoving false a zero-time pass still presents, and SingleStep stays false after it.
  EXPECT_EQ(Presents(), 2);
  EXPECT_FALSE(D3DApp.SingleStep);
  // While a video plays nothing is drawn or presented.
  D3DApp.VideoPlaying = true;
  Pass();
  EXPECT_EQ(Presents(), 2);
}

// The switch holds through mode switches and resets: off stays off, on stays on.
TEST_F(AppPresentTest, VSyncHoldsThroughFullScreenAndBack) {
  // Each setting is checked windowed before the switch, after the full-screen switch (off only),
  // and windowed again after the return, where V_SyncGet must still report it.
  for (bool on : {false, true}) {
    KZ.V_SyncSet(on);
    const UINT expected = on ? static_cast<UINT>(D3DPRESENT_INTERVAL_ONE)
                             : static_cast<UINT>(D3DPRESENT_INTERVAL_IMMEDIATE);
    EXPECT_EQ(D3DApp.PresentParams.PresentationInterval, expected) << on;
    ASSERT_EQ(App_FullscreenToggle(), S_OK);
    if (!on) {
      EXPECT_EQ(D3DApp.PresentParams.PresentationInterval, expected) << "full screen";
    }
    ASSERT_EQ(App_FullscreenToggle(), S_OK);
    EXPECT_TRUE(D3DApp.Windowed);
    EXPECT_EQ(D3DApp.PresentParams.PresentationInterval, expected) << on;
    EXPECT_EQ(KZ.V_SyncGet(), on);
  }
}

TEST_F(AppPresentTest, VSyncResetsOnlyWindowed) {
  LogCapture log;
  KZ.V_SyncSet(false);
  // Windowed, the change resets at once. The Reset call's recorded text ends with 2147483648, the
  // decimal value of D3DPRESENT_INTERVAL_IMMEDIATE (0x80000000).
  ASSERT_EQ(Resets(), 1);
  EXPECT_NE(Calls("Reset")[0].find("2147483648)"), std::string::npos) << Calls("Reset")[0];
  EXPECT_FALSE(KZ.V_SyncGet());
  KZ.V_SyncSet(true);
  EXPECT_EQ(Resets(), 2);
  EXPECT_EQ(D3DApp.PresentParams.PresentationInterval, static_cast<UINT>(D3DPRESENT_INTERVAL_ONE));

  // In full screen the same call makes no Reset and keeps the present interval. It only updates
  // SysState.VSync, sets ResetTiming and logs. The earlier on-line stays in the log from the
  // windowed change above.
  ASSERT_EQ(App_FullscreenToggle(), S_OK);
  D3D9_ClearRecordedCalls();
  const UINT interval = D3DApp.PresentParams.PresentationInterval;
  KZ.V_SyncSet(false);
  EXPECT_EQ(Resets(), 0);
  EXPECT_EQ(D3DApp.PresentParams.PresentationInterval, interval);
  EXPECT_FALSE(SysState.VSync);
  EXPECT_TRUE(SysState.ResetTiming);
  EXPECT_EQ(log.Lines().back(), "垂直同期を待たない KZ.V_SyncSet()");
  EXPECT_TRUE(log.HasLine("垂直同期を待つ KZ.V_SyncSet()"));
}

TEST_F(AppPresentTest, FullScreenWithShowCursorMakesTheDeviceCursorFromTheClassArrow) {
  D3DApp.ShowCursorFullscreen = true;
  ASSERT_EQ(App_FullscreenToggle(), S_OK);
  // Exactly one SetCursorProperties call is expected, with hotspot (0, 0) and a surface argument,
  // and ShowCursor(1) once in the recorded texts.
  const std::vector<std::string> set = Calls("SetCursorProperties");
  ASSERT_EQ(set.size(), 1u);
  EXPECT_EQ(set[0].rfind("SetCursorProperties(0, 0, surf", 0), 0u) << set[0];
  EXPECT_EQ(CountTexts("ShowCursor(1)"), 1);
  // Windowed, and in full screen without show-cursor, the desktop's cursor is used.
  D3D9_ClearRecordedCalls();
  // Going back to windowed and then into full screen again with the flag cleared must record no
  // cursor calls at all.
  ASSERT_EQ(App_FullscreenToggle(), S_OK);
  D3DApp.ShowCursorFullscreen = false;
  ASSERT_EQ(App_FullscreenToggle(), S_OK);
  EXPECT_FALSE(D3DApp.Windowed);
  EXPECT_EQ(CountCalls("SetCursorProperties"), 0);
  EXPECT_EQ(CountCalls("ShowCursor"), 0);
}

TEST_F(AppPresentTest, FullScreenAndBackRestoresTheWindowsPlaceAndSize) {
  // A known window placement of 100,50 at 976x588, recorded below so the return from full screen
  // can be compared against it.
  ASSERT_TRUE(MoveWindow(D3DApp.MainWindow, 100, 50, 976, 588, TRUE));
  const RECT before = WindowRect();
  D3D9_ClearRecordedCalls();
  ASSERT_EQ(App_FullscreenToggle(), S_OK);
  EXPECT_FALSE(D3DApp.Windowed);
  EXPECT_FALSE(D3DApp.PresentParams.Windowed);
  // Full screen uses a 1280x720 back buffer, and the screen size globals follow it. The window
  // stays active and size changes are not left ignored.
  EXPECT_EQ(D3DApp.PresentParams.BackBufferWidth, 1280u);
  EXPECT_EQ(ScreenWidth, 1280);
  EXPECT_EQ(ScreenHeight, 720);
  EXPECT_EQ(App_IsActive(), 1);
  EXPECT_FALSE(D3DApp.IgnoreSizeChange);
  // Full screen covers the screen.
  MoveWindow(D3DApp.MainWindow, 0, 0, 1280, 720, TRUE);

  ASSERT_EQ(App_FullscreenToggle(), S_OK);
  EXPECT_TRUE(D3DApp.Windowed);
  const RECT after = WindowRect();
  EXPECT_EQ(after.left, before.left);
  EXPECT_EQ(after.top, before.top);
  EXPECT_EQ(after.right, before.right);
  EXPECT_EQ(after.bottom, before.bottom);
  // One Reset per toggle. The window rectangle must be restored exactly, even though it was moved
  // to cover the screen in between.
  EXPECT_EQ(Resets(), 2);
  EXPECT_EQ(App_IsActive(), 1);
}

TEST_F(AppPresentTest, ResizingTo960WideGives960By540AfterOneReset) {
  const RECT w = WindowRect(), c = ClientRect();
  // The client rectangle's left is 0, so this is the horizontal frame: window width minus client
  // width. Adding it to 960 gives a 960-wide client area.
  const int frameWidth = (w.right - w.left) - c.right;
  ASSERT_TRUE(MoveWindow(D3DApp.MainWindow, w.left, w.top, 960 + frameWidth, 700, TRUE));
  EXPECT_EQ(ScreenWidth, 960);
  // 540 is 960 × 9 / 16, reached after a single Reset.
  EXPECT_EQ(ScreenHeight, 540);
  EXPECT_EQ(Resets(), 1);
  EXPECT_EQ(D3DApp.BackBufferDesc.Width, 960u);
  EXPECT_EQ(D3DApp.BackBufferDesc.Height, 540u);
  // The same size again: no reset.
  EXPECT_EQ(App_SizeChange(), S_OK);
  EXPECT_EQ(Resets(), 1);
}

TEST_F(AppPresentTest, ResizingWithALiveRenderTargetResetsAndRecreatesIt) {
  RenderTargetRect = RECT{0, 0, 128, 64};
  // Slot 3 is sized from RenderTargetRect, 128x64, not from the screen.
  ASSERT_EQ(RenderTarget_Define(3, 0, 0), 3);
  IDirect3DTexture9* before = RenderTargets[3].Texture;
  ASSERT_NE(before, nullptr);
  const RECT w = WindowRect(), c = ClientRect();
  const int frameWidth = (w.right - w.left) - c.right;
  ASSERT_TRUE(MoveWindow(D3DApp.MainWindow, w.left, w.top, 960 + frameWidth, 700, TRUE));
  EXPECT_EQ(Resets(), 1);
  EXPECT_FALSE(D3DApp.DeviceLost);
  EXPECT_EQ(ScreenWidth, 960);
  ASSERT_NE(RenderTargets[3].Texture, nullptr);
  D3DSURFACE_DESC desc{};
  RenderTargets[3].Texture->GetLevelDesc(0, &desc);
  // After the resize's Reset the slot holds a texture again, and it keeps its own 128x64 size
  // rather than following the 960-wide screen.
  EXPECT_EQ(desc.Width, 128u);
  EXPECT_EQ(desc.Height, 64u);
  // The slot, the rectangle and the texture are returned to their defaults so later tests start
  // with no render targets.
  RenderTarget_Release(3);
  RenderTargetRect = RECT{0, 0, 0, 0};
  RenderTargets[3] = RENDER_TARGET_SLOT{};
}

TEST_F(AppPresentTest, FailedSwitchIntoFullScreenGoesBackToWindowedAndUnpauses) {
  // The default-pool texture makes the reset into full screen fail.
  IDirect3DTexture9* busy = DefaultPoolTexture();
  // The style is read before the switch, since the failed switch ends with the window closed and
  // MainWindow null.
  const DWORD style = static_cast<DWORD>(GetWindowLongA(D3DApp.MainWindow, GWL_STYLE));
  EXPECT_TRUE(FAILED(App_FullscreenToggle()));
  EXPECT_TRUE(D3DApp.Windowed);
  EXPECT_TRUE(D3DApp.DeviceSettings.Windowed);
  EXPECT_EQ(App_IsActive(), 1);
  EXPECT_FALSE(D3DApp.IgnoreSizeChange);
  // One message box text is recorded, and everything else is back to windowed and unpaused.
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0], "Could not reset the Direct3D device.");
  // The must-exit box closes the window; its style was windowed again before.
  EXPECT_EQ(style, static_cast<DWORD>(WS_VISIBLE | WS_OVERLAPPEDWINDOW));
  EXPECT_EQ(D3DApp.MainWindow, nullptr);
  busy->Release();
}

TEST_F(AppPresentTest, WithoutAFullScreenSettingTheSwitchKeepsTheWindowedDevice) {
  IDirect3DDevice9* device = D3DDevice;
  // With no full-screen combo, the toggle answers S_FALSE. The menu command sent next must also
  // leave the device, window style and pause state untouched, with no Reset, no CreateDevice and
  // no box.
  D3DApp.DeviceSettings.FullscreenCombo = nullptr;
  EXPECT_EQ(App_FullscreenToggle(), S_FALSE);
  SendMessageA(D3DApp.MainWindow, WM_COMMAND, 40003, 0);  // the menu's full-screen command
  EXPECT_EQ(D3DDevice, device);
  EXPECT_TRUE(D3DApp.Windowed);
  EXPECT_TRUE(D3DApp.DeviceSettings.Windowed);
  EXPECT_EQ(App_IsActive(), 1);
  EXPECT_FALSE(D3DApp.IgnoreSizeChange);
  EXPECT_EQ(Resets(), 0);
  EXPECT_EQ(CountCalls("IDirect3D9::CreateDevice"), 0);
  EXPECT_TRUE(boxes.empty());
  EXPECT_EQ(static_cast<DWORD>(GetWindowLongA(D3DApp.MainWindow, GWL_STYLE)),
            static_cast<DWORD>(WS_VISIBLE | WS_OVERLAPPEDWINDOW));
}

TEST_F(AppPresentTest, FailedResetMarksTheDeviceLostAndTheNextPassesRetry) {
  LogCapture log;
  IDirect3DTexture9* busy = DefaultPoolTexture();
  // In windowed mode this change resets the device at once, and the reset fails because of the
  // live texture.
  KZ.V_SyncSet(false);
  EXPECT_TRUE(D3DApp.DeviceLost);
  Pass();
  EXPECT_EQ(Presents(), 0);
  busy->Release();
  // With the texture released, this pass's retry resets and the next pass presents, giving one
  // Present in total.
  Pass();  // the retry succeeds
  Pass();
  EXPECT_FALSE(D3DApp.DeviceLost);
  EXPECT_EQ(Presents(), 1);
  EXPECT_TRUE(log.HasLine("デバイスロストから復帰"));
}

TEST_F(AppPresentTest, AntiAliasing) {
  struct Case {
    // supported sets KZ.MultiSample4, windowed the window mode, busy holds a default-pool texture
    // so the reset fails, and on is the requested setting. expectType -1 means no reset is
    // expected.
    bool supported, windowed, busy, on;
    bool expectFlag;
    int expectType;
    const char* line;
  } cases[] = {
      {true, true, false, true, true, 4, "アンチエイリアス ON"},
      {false, true, false, true, false, 0, "アンチエイリアス OFF"},
      {true, true, false, false, false, 0, "アンチエイリアス OFF"},
      // The device does not take the samples: back to none.
      {true, true, true, true, false, 0, "アンチエイリアス OFF"},
      {true, false, false, true, false, -1, "アンチエイリアス OFF"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.supported << c.windowed << c.busy << c.on);
    LogCapture log;
    KZ.MultiSample4 = c.supported;
    // The flag starts true in every case, so an expected false shows that AntiAliasSet turned it
    // off.
    KZ.AntiAlias = true;
    D3DApp.Windowed = c.windowed;
    D3DApp.PresentParams.MultiSampleType = D3DMULTISAMPLE_NONE;
    IDirect3DTexture9* busy = c.busy ? DefaultPoolTexture() : nullptr;
    D3D9_ClearRecordedCalls();
    KZ.AntiAliasSet(c.on);
    EXPECT_EQ(KZ.AntiAlias, c.expectFlag);
    EXPECT_EQ(log.Lines().back(), c.line);
    if (c.expectType >= 0) {
      EXPECT_EQ(D3DApp.PresentParams.MultiSampleType, c.expectType);
      EXPECT_EQ(D3DApp.DeviceSettings.WindowedMultiSampleType, c.expectType);
      // When busy, the reset with four samples fails and a second Reset is recorded, after which
      // the settings hold no multisampling.
      EXPECT_EQ(Resets(), c.busy ? 2 : 1);
    } else {
      EXPECT_EQ(Resets(), 0);
    }
    if (busy) busy->Release();
    // These lines put the device back to windowed, not lost and without multisampling, and reset
    // it so each case starts from a working device.
    D3DApp.Windowed = true;
    D3DApp.DeviceLost = false;
    D3DApp.PresentParams.MultiSampleType = D3DMULTISAMPLE_NONE;
    App_DeviceReset();
  }
}

TEST_F(AppPresentTest, StatisticsText) {
  // Two seconds pass so Stats_Update computes a frame rate, which must be above zero.
  Advance(2.0);
  Stats_Update();
  EXPECT_GT(D3DApp.StatsFrameRate, 0.0f);
  char expected[90];
  std::snprintf(expected, sizeof expected, "%.02f fps (%dx%d), X8R8G8B8 (D24X8)", D3DApp.StatsFrameRate,
                static_cast<int>(D3DApp.BackBufferDesc.Width), static_cast<int>(D3DApp.BackBufferDesc.Height));
  EXPECT_STREQ(D3DApp.StatsText, expected);

  // Within a second nothing changes.
  const std::string kept = D3DApp.StatsText;
  D3DApp.BackBufferDesc.Format = D3DFMT_A8R8G8B8;
  Stats_Update();
  EXPECT_EQ(kept, D3DApp.StatsText);

  struct Row {
    D3DFORMAT back;
    D3DMULTISAMPLE_TYPE type;
    const char* tail;
  } rows[] = {
      {D3DFMT_A8R8G8B8, D3DMULTISAMPLE_4_SAMPLES, "backbuf A8R8G8B8, adapter X8R8G8B8 (D24X8) (4x Multisample)"},
      {D3DFMT_X8R8G8B8, D3DMULTISAMPLE_NONMASKABLE, "X8R8G8B8 (D24X8) (Nonmaskable Multisample)"},
      {D3DFMT_X8R8G8B8, D3DMULTISAMPLE_16_SAMPLES, "X8R8G8B8 (D24X8) (16x Multisample)"},
  };
  for (const Row& r : rows) {
    Advance(2.0);
    D3DApp.BackBufferDesc.Format = r.back;
    D3DApp.DeviceSettings.WindowedMultiSampleType = r.type;
    Stats_Update();
    const std::string text = D3DApp.StatsText;
    // Compares only the part after the first ", ", that is, after the "fps (WxH)" part.
    EXPECT_EQ(text.substr(text.find(", ") + 2), r.tail);
  }
  // A long text is cut to 89 characters.
  Advance(2.0);
  // Long format names, 16384x16384 and a huge frame count make the text too long, and it must be
  // cut to 89 characters.
  D3DApp.BackBufferDesc = D3DSURFACE_DESC{};
  D3DApp.BackBufferDesc.Format = D3DFMT_A16B16G16R16F;
  D3DApp.BackBufferDesc.Width = D3DApp.BackBufferDesc.Height = 16384;
  D3DApp.DeviceSettings.WindowedDepthStencilFormat = D3DFMT_D24X4S4;
  D3DApp.DeviceSettings.WindowedMultiSampleType = D3DMULTISAMPLE_NONMASKABLE;
  D3DApp.StatsFrames = 123456789;
  Stats_Update();
  EXPECT_EQ(std::strlen(D3DApp.StatsText), 89u);
}

TEST_F(AppPresentTest, ScreenSaveWritesTheBackBufferBesideTheProgram) {
  TempFolder folder;
  LogCapture log;
  // Saves go to KZ.ProgramFolder, here pointed at a temporary folder. It is emptied at the end so
  // later tests do not write there.
  std::snprintf(KZ.ProgramFolder, sizeof KZ.ProgramFolder, "%s", folder.path().c_str());
  KZ.Screen_Save("shot.bmp");
  int width = 0, height = 0;
  std::vector<uint32_t> pixels;
  // The saved file must read back as a BMP of the back buffer's size.
  ASSERT_TRUE(Bmp_Read((folder.path() + "/shot.bmp").c_str(), &width, &height, &pixels));
  EXPECT_EQ(width, static_cast<int>(D3DApp.BackBufferDesc.Width));
  EXPECT_EQ(height, static_cast<int>(D3DApp.BackBufferDesc.Height));
  // A name that does not fit beside the folder is refused with a log line.
  const std::string longName(600, 'n');
  // A 600-character name does not fit beside the folder. Nothing is written, and the last log line
  // starts with the error prefix.
  KZ.Screen_Save(longName.c_str());
  ASSERT_FALSE(log.Lines().empty());
  EXPECT_EQ(log.Lines().back().rfind("*** ERROR *** KZ.Screen_Save()", 0), 0u);
  KZ.ProgramFolder[0] = '\0';
}

TEST_F(AppPresentTest, AFrameCaptureThatCannotWriteLogsOncePerRecording) {
  LogCapture log;
  // A folder that does not exist makes every frame write fail.
  std::snprintf(KZ.ProgramFolder, sizeof KZ.ProgramFolder, "%s", "/nonexistent/folder");
  auto failures = [&] { return log.CountStartingWith("*** ERROR *** KZ.Screen_Save()"); };
  // Two recorders without a file: their frames are written nowhere.
  AVI_WRITER* recording[2] = {AVI_WriterCreate(), AVI_WriterCreate()};
  D3DApp.AviRecorder = recording[0];
  for (int frame = 0; frame < 3; ++frame) App_AviFrameCapture();
  // Three failed captures in one recording log a single error.
  EXPECT_EQ(failures(), 1u);
  KZ.Screen_Save("shot.bmp");  // a save the user asks for still reports
  // A save the user asks for is not covered by that limit.
  EXPECT_EQ(failures(), 2u);
  D3DApp.AviRecorder = recording[1];
  App_AviFrameCapture();
  App_AviFrameCapture();
  // Changing the recorder counts as a new recording, so its two failed captures add exactly one
  // line.
  EXPECT_EQ(failures(), 3u) << "a new recording reports its own failure";
  D3DApp.AviRecorder = nullptr;
  for (AVI_WRITER* writer : recording) AVI_WriterDestroy(writer);
  KZ.ProgramFolder[0] = '\0';
}

TEST_F(AppPresentTest, DeviceSelectLeavesFullScreenAndKeepsTheSettingsWithoutADialog) {
  ASSERT_EQ(App_FullscreenToggle(), S_OK);
  const DEVICE_COMBO* before = D3DApp.DeviceSettings.WindowedCombo;
  D3D9_ClearRecordedCalls();
  EXPECT_EQ(App_DeviceSelect(), S_OK);
  EXPECT_TRUE(D3DApp.Windowed);
  // From full screen, DeviceSelect only switches back to windowed with one Reset. It keeps the
  // same WindowedCombo pointer and creates no device.
  EXPECT_EQ(Resets(), 1);  // the switch to windowed only
  EXPECT_EQ(D3DApp.DeviceSettings.WindowedCombo, before);
  EXPECT_NE(D3DDevice, nullptr);
  // Windowed already: nothing is switched.
  EXPECT_EQ(App_DeviceSelect(), S_OK);
  EXPECT_EQ(Resets(), 1);
  EXPECT_EQ(CountCalls("IDirect3D9::CreateDevice"), 0);
}

TEST_F(AppPresentTest, WindowedForceRecreatesTheDeviceWindowed) {
  // Already windowed: no new device is made.
  EXPECT_EQ(App_WindowedForce(), S_OK);  // windowed already
  EXPECT_EQ(CountCalls("IDirect3D9::CreateDevice"), 0);
  ASSERT_EQ(App_FullscreenToggle(), S_OK);
  // From full screen, a new windowed device is created exactly once, and the window is left
  // active.
  EXPECT_EQ(App_WindowedForce(), S_OK);
  EXPECT_TRUE(D3DApp.Windowed);
  EXPECT_EQ(CountCalls("IDirect3D9::CreateDevice"), 1);
  EXPECT_EQ(App_IsActive(), 1);
}

// A device made anew carries what the engine holds over to it: each managed texture and buffer is
// copied onto the new device (every level's texels, the level of detail, the bytes, the
// description), once however many holders share it; render targets are made again on it.
TEST_F(AppPresentTest, ADeviceMadeAnewCarriesTheEnginesResourcesOver) {
  // Packs alpha 0xFF, the level into bits 16 and up, y into bits 8 to 15 and x into bits 0 to 7.
  // For example, texel(2, 1, 0) is 0xFF020001. The 8x4, 4x2 and 2x1 levels fit these fields.
  auto texel = [](UINT level, UINT x, UINT y) { return 0xFF000000u | level << 16 | y << 8 | x; };
  IDirect3DTexture9* shared = nullptr;
  ASSERT_EQ(D3DDevice->CreateTexture(8, 4, 3, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &shared, nullptr), S_OK);
  for (UINT level = 0; level < 3; ++level) {
    D3DSURFACE_DESC desc{};
    D3DLOCKED_RECT lr{};
    shared->GetLevelDesc(level, &desc);
    ASSERT_EQ(shared->LockRect(level, &lr, nullptr, 0), S_OK);
    for (UINT y = 0; y < desc.Height; ++y)
      for (UINT x = 0; x < desc.Width; ++x)
        reinterpret_cast<D3DCOLOR*>(static_cast<uint8_t*>(lr.pBits) + y * lr.Pitch)[x] = texel(level, x, y);
    shared->UnlockRect(level);
  }
  shared->SetLOD(1);
  IDirect3DVertexBuffer9* vertices = nullptr;
  IDirect3DIndexBuffer9* indices = nullptr;
  ASSERT_EQ(D3DDevice->CreateVertexBuffer(64, D3DUSAGE_WRITEONLY, D3DFVF_XYZ, D3DPOOL_MANAGED, &vertices, nullptr),
            S_OK);
  ASSERT_EQ(D3DDevice->CreateIndexBuffer(32, D3DUSAGE_WRITEONLY, D3DFMT_INDEX32, D3DPOOL_MANAGED, &indices, nullptr),
            S_OK);
  void* bytes = nullptr;
  ASSERT_EQ(vertices->Lock(0, 0, &bytes, 0), S_OK);
  // The vertex buffer gets bytes i × 3 and the index buffer eight 32-bit values i × 7, so each
  // byte of the copies can be checked below.
  for (int i = 0; i < 64; ++i) static_cast<uint8_t*>(bytes)[i] = static_cast<uint8_t>(i * 3);
  vertices->Unlock();
  ASSERT_EQ(indices->Lock(0, 0, &bytes, 0), S_OK);
  for (int i = 0; i < 8; ++i) static_cast<uint32_t*>(bytes)[i] = static_cast<uint32_t>(i * 7);
  indices->Unlock();

  // The texture held by a model (twice), an image slot and as the null texture.
  if (!KZ.Model3Lock.impl) InitializeCriticalSection(&KZ.Model3Lock);
  const int model = Model3_Alloc();
  MODEL3_STATE* state = Model3_StateGet(model);
  ASSERT_NE(state, nullptr);
  state->MeshBuffers.assign(1, MESH_BUFFER{vertices, indices, 4});
  // The creation reference plus three AddRefs give one reference per holder: the two model slots,
  // the image slot and the null texture.
  shared->AddRef();
  state->Textures = {shared, shared};
  shared->AddRef();
  IMAGE_SLOT image{};
  image.Used = 1;
  image.Texture = shared;
  SysState.ImageTable.push_back(image);
  shared->AddRef();
  SysState.NullTexture = shared;
  RenderTargets[2].Width = 32;
  RenderTargets[2].Height = 16;
  // Render target slot 2 is made at 32x16 on the current device. Afterwards it must live on the
  // new one.
  RenderTarget_Create(2);
  ASSERT_NE(RenderTargets[2].Texture, nullptr);

  ASSERT_EQ(App_FullscreenToggle(), S_OK);
  ASSERT_EQ(App_WindowedForce(), S_OK);
  // The full-screen switch and WindowedForce together create exactly one new device.
  ASSERT_EQ(CountCalls("IDirect3D9::CreateDevice"), 1);

  // GetDevice adds a reference, which is released at once. Only the pointer is compared
  // afterwards. A null resource or a failed GetDevice counts as not on the device.
  auto onDevice = [](auto* resource) {
    IDirect3DDevice9* owner = nullptr;
    if (!resource || FAILED(resource->GetDevice(&owner))) return false;
    owner->Release();
    return owner == D3DDevice;
  };
  IDirect3DTexture9* copy = state->Textures[0];
  ASSERT_TRUE(onDevice(copy));
  // The copy is a new object, and every holder points at that same copy, so the texture was
  // carried over once.
  EXPECT_NE(copy, shared);
  EXPECT_EQ(state->Textures[1], copy);
  EXPECT_EQ(SysState.ImageTable[0].Texture, copy);
  EXPECT_EQ(SysState.NullTexture, copy);
  EXPECT_EQ(copy->GetLevelCount(), 3u);
  EXPECT_EQ(copy->GetLOD(), 1u);
  for (UINT level = 0; level < 3; ++level) {
    D3DSURFACE_DESC desc{};
    D3DLOCKED_RECT lr{};
    copy->GetLevelDesc(level, &desc);
    EXPECT_EQ(desc.Pool, D3DPOOL_MANAGED);
    EXPECT_EQ(desc.Format, D3DFMT_A8R8G8B8);
    ASSERT_EQ(copy->LockRect(level, &lr, nullptr, D3DLOCK_READONLY), S_OK);
    for (UINT y = 0; y < desc.Height; ++y)
      for (UINT x = 0; x < desc.Width; ++x)
        EXPECT_EQ(reinterpret_cast<const D3DCOLOR*>(static_cast<const uint8_t*>(lr.pBits) + y * lr.Pitch)[x],
                  texel(level, x, y));
    copy->UnlockRect(level);
  }
  MESH_BUFFER& mesh = state->MeshBuffers[0];
  ASSERT_TRUE(onDevice(mesh.VertexBuffer));
  ASSERT_TRUE(onDevice(mesh.IndexBuffer));
  D3DVERTEXBUFFER_DESC vd{};
  mesh.VertexBuffer->GetDesc(&vd);
  EXPECT_EQ(vd.Size, 64u);
  EXPECT_EQ(vd.FVF, static_cast<DWORD>(D3DFVF_XYZ));
  EXPECT_EQ(vd.Usage, static_cast<DWORD>(D3DUSAGE_WRITEONLY));
  D3DINDEXBUFFER_DESC id{};
  mesh.IndexBuffer->GetDesc(&id);
  EXPECT_EQ(id.Format, D3DFMT_INDEX32);
  ASSERT_EQ(mesh.VertexBuffer->Lock(0, 0, &bytes, D3DLOCK_READONLY), S_OK);
  for (int i = 0; i < 64; ++i) EXPECT_EQ(static_cast<const uint8_t*>(bytes)[i], static_cast<uint8_t>(i * 3));
  mesh.VertexBuffer->Unlock();
  ASSERT_EQ(mesh.IndexBuffer->Lock(0, 0, &bytes, D3DLOCK_READONLY), S_OK);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(static_cast<const uint32_t*>(bytes)[i], static_cast<uint32_t>(i * 7));
  mesh.IndexBuffer->Unlock();
  EXPECT_TRUE(onDevice(RenderTargets[2].Texture));

  // The null texture's reference is released by hand because the pointer is cleared directly.
  // Image_ReleaseAll and Model3_FreeAll release the rest.
  RenderTarget_Release(2);
  RenderTargets[2] = RENDER_TARGET_SLOT{};
  SysState.NullTexture = nullptr;
  copy->Release();
  Image_ReleaseAll();
  Model3_FreeAll();
}

// A texture every holder of one file shares is carried over once, and a load of the file after
// the new device is made shares the carried copy instead of decoding the file again.
TEST_F(AppPresentTest, ATextureSharedByTheLoadsOfOneFileStaysSharedOnTheNewDevice) {
  TempFolder dir;
  testimg::WriteFile(dir / "crate.png", testimg::Png(4, 4, std::vector<uint32_t>(16, 0xFF336699u), true));
  // The second name is the same file written with a backslash and in upper case. Loads through
  // either name share one texture.
  const std::string path = dir / "crate.png", other = dir.path() + "\\CRATE.PNG";
  if (!KZ.Model3Lock.impl) InitializeCriticalSection(&KZ.Model3Lock);
  const int model = Model3_Alloc();
  // Model texture slots 0 to 3 alternate between the two names.
  for (int n = 0; n < 4; ++n) Model3_TexLoad(model, n, n % 2 ? other.c_str() : path.c_str());
  const int image = Image_Load(path.c_str());
  ASSERT_GE(image, 0);
  ASSERT_NE(SysState.ImageTable[image].Texture, nullptr);

  ASSERT_EQ(App_FullscreenToggle(), S_OK);
  ASSERT_EQ(App_WindowedForce(), S_OK);
  ASSERT_EQ(CountCalls("IDirect3D9::CreateDevice"), 1);

  IDirect3DTexture9* copy = SysState.ImageTable[image].Texture;
  ASSERT_NE(copy, nullptr);
  IDirect3DDevice9* owner = nullptr;
  ASSERT_EQ(copy->GetDevice(&owner), S_OK);
  owner->Release();
  EXPECT_EQ(owner, D3DDevice);
  // All four model slots and the image slot must point at the single carried copy.
  for (IDirect3DTexture9* t : Model3_StateGet(model)->Textures) EXPECT_EQ(t, copy);
  D3D9_ClearRecordedCalls();
  // Loading through the other name after the new device shares the copy and keeps the image's
  // width, with no CreateTexture call.
  const int again = Image_Load(other.c_str());
  EXPECT_EQ(SysState.ImageTable[again].Texture, copy);
  EXPECT_EQ(SysState.ImageTable[again].Info.Width, 4u);
  EXPECT_EQ(CountCalls("CreateTexture"), 0) << "the file is not decoded again";
  Image_ReleaseAll();
  Model3_FreeAll();
}

TEST_F(AppPresentTest, SimplePresentParameters) {
  KZ.AntiAlias = true;
  KZ.SkinningLevel = 1;
  App_PresentParamsSimple();
  const RECT client = ClientRect();
  // Windowed with anti-aliasing on gives four samples, and the screen size comes from the client
  // rectangle.
  EXPECT_EQ(D3DApp.PresentParams.MultiSampleType, D3DMULTISAMPLE_4_SAMPLES);
  EXPECT_EQ(ScreenWidth, client.right);
  EXPECT_EQ(ScreenHeight, client.bottom);
  D3DApp.Windowed = false;
  // In full screen the simple parameters use no multisampling and 640x480. The mode is set back to
  // windowed afterwards.
  App_PresentParamsSimple();
  EXPECT_EQ(D3DApp.PresentParams.MultiSampleType, D3DMULTISAMPLE_NONE);
  EXPECT_EQ(ScreenWidth, 640);
  EXPECT_EQ(ScreenHeight, 480);
  D3DApp.Windowed = true;
}

// ---- BMP reading and the AVI frame ----

std::vector<uint8_t> Bmp(int width, int height, int bits, uint32_t compression = 0) {
  // Builds a 54-byte header (14-byte file header plus 40-byte info header) followed by rows padded
  // to four bytes. For example, width 3 at 24 bits gives 9 bytes, rounded to 12. A negative height
  // gives top-down rows, and a negative width is sized as zero.
  const int rows = height < 0 ? -height : height;
  const size_t rowBytes = (static_cast<size_t>(width > 0 ? width : 0) * (bits / 8) + 3) & ~size_t{3};
  std::vector<uint8_t> b(54 + rowBytes * rows, 0);
  auto put32 = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
  };
  b[0] = 'B';
  b[1] = 'M';
  // Standard offsets: file size at 2, pixel offset at 10, info size at 14, width at 18, height at
  // 22, planes at 26, bit count at 28 and compression at 30.
  put32(2, static_cast<uint32_t>(b.size()));
  put32(10, 54);
  put32(14, 40);
  put32(18, static_cast<uint32_t>(width));
  put32(22, static_cast<uint32_t>(height));
  b[26] = 1;
  b[28] = static_cast<uint8_t>(bits);
  put32(30, compression);
  // Pixel (x, y) of the stored rows gets blue = x, green = y, red = 0x80.
  for (int r = 0; r < rows && bits >= 24; ++r)
    for (int x = 0; x < width; ++x) {
      uint8_t* p = &b[54 + rowBytes * r + static_cast<size_t>(x) * (bits / 8)];
      p[0] = static_cast<uint8_t>(x);
      p[1] = static_cast<uint8_t>(r);
      p[2] = 0x80;
      if (bits == 32) p[3] = 0x40;
    }
  return b;
}

TEST(BmpRead, UncompressedBitmapsAndMalformedFiles) {
  TempFolder folder;
  const std::string path = folder.path() + "/image.bmp";
  auto write = [&](const std::vector<uint8_t>& bytes) { FileWrite(path, bytes); };
  int width = 0, height = 0;
  std::vector<uint32_t> pixels;

  write(Bmp(3, 2, 24));  // bottom-up: the last stored row is the top one
  ASSERT_TRUE(Bmp_Read(path.c_str(), &width, &height, &pixels));
  EXPECT_EQ(width, 3);
  EXPECT_EQ(height, 2);
  // Top-left comes from stored row 1 (blue 0, green 1, red 0x80) with alpha 0xFF added for 24
  // bits, giving 0xFF800100. Index 5 is the bottom row, x 2, from stored row 0, giving 0xFF800002.
  EXPECT_EQ(pixels[0], 0xFF800100u);
  EXPECT_EQ(pixels[3 + 2], 0xFF800002u);

  write(Bmp(2, -2, 32));  // top-down, with alpha
  ASSERT_TRUE(Bmp_Read(path.c_str(), &width, &height, &pixels));
  EXPECT_EQ(height, 2);
  // Top-down, so stored row 0 is the top. Alpha 0x40 is kept, and row 1, x 1 gives 0x40800101.
  EXPECT_EQ(pixels[0], 0x40800000u);
  EXPECT_EQ(pixels[2 + 1], 0x40800101u);

  std::vector<uint8_t> truncated = Bmp(4, 4, 24);
  truncated.resize(truncated.size() - 1);
  std::vector<uint8_t> badMagic = Bmp(2, 2, 24);
  badMagic[0] = 'X';
  std::vector<uint8_t> offsetPastEnd = Bmp(2, 2, 24);
  // These bytes put the pixel offset past the end of the file.
  offsetPastEnd[10] = 0xFF;
  offsetPastEnd[11] = 0xFF;
  std::vector<uint8_t> smallHeader = Bmp(2, 2, 24);
  // An info-header size of 12 instead of 40.
  smallHeader[14] = 12;
  std::vector<uint8_t> lowestHeight = Bmp(1, 1, 24);
  // Height bytes 0x80000000, the lowest 32-bit value, whose negation does not fit in an int.
  lowestHeight[22] = lowestHeight[23] = lowestHeight[24] = 0;
  lowestHeight[25] = 0x80;
  const std::vector<std::vector<uint8_t>> refused = {
      truncated,     badMagic,       offsetPastEnd,      smallHeader,  Bmp(2, 2, 16), Bmp(2, 2, 24, 1),
      Bmp(0, 2, 24), Bmp(-2, 2, 24), Bmp(100000, 1, 24), lowestHeight, Bmp(2, 0, 24), std::vector<uint8_t>(20, 'B'),
  };
  for (size_t i = 0; i < refused.size(); ++i) {
    write(refused[i]);
    EXPECT_FALSE(Bmp_Read(path.c_str(), &width, &height, &pixels)) << i;
  }
  EXPECT_FALSE(Bmp_Read((folder.path() + "/missing.bmp").c_str(), &width, &height, &pixels));
}

TEST(AviFrame, CopiesTheTopLeft1280By720ClippedToTheImage) {
  constexpr size_t kFrameBytes = 1280 * 720 * 3;
  std::vector<uint8_t> frame(kFrameBytes, 0xAB);
  // A smaller image fills its part only; the frame's rows are bottom-up.
  std::vector<uint32_t> small(640 * 360, 0xFF112233);
  small[0] = 0xFF445566;
  AVI_FrameCopy(frame.data(), small.data(), 640, 360);
  // The frame is 1280 wide at three bytes per pixel. Row 719 is the top row because the frame is
  // bottom-up.
  const size_t topRow = static_cast<size_t>(719) * 1280 * 3;
  // Pixels are stored as blue, green, red: 0xFF445566 gives 0x66, 0x55, 0x44, and the next pixel
  // starts with 0x33.
  EXPECT_EQ(frame[topRow + 0], 0x66);
  EXPECT_EQ(frame[topRow + 1], 0x55);
  EXPECT_EQ(frame[topRow + 2], 0x44);
  EXPECT_EQ(frame[topRow + 3], 0x33);
  EXPECT_EQ(frame[topRow + 640 * 3], 0xAB);  // right of the image: untouched
  EXPECT_EQ(frame[0], 0xAB);                 // below the image: untouched
  // Frame row 360 (719 − 359) holds the image's last row.
  EXPECT_EQ(frame[(719 - 359) * 1280 * 3], 0x33);

  // A larger image is cut to the frame.
  std::vector<uint32_t> large(2000 * 1000, 0xFF010203);
  // Image pixel (1279, 719) is the last one that fits. It lands at frame row 0, column 1279.
  large[static_cast<size_t>(719) * 2000 + 1279] = 0xFF0A0B0C;
  AVI_FrameCopy(frame.data(), large.data(), 2000, 1000);
  EXPECT_EQ(frame[1279 * 3], 0x0C);  // bottom-right pixel of the frame
  // The last byte is the red of the top-right frame pixel, taken from 0xFF010203.
  EXPECT_EQ(frame[kFrameBytes - 1], 0x01);
  // Null frame or pixel pointers must return without writing. Nothing is checked after these
  // calls.
  AVI_FrameCopy(nullptr, large.data(), 2000, 1000);
  AVI_FrameCopy(frame.data(), nullptr, 2000, 1000);
}

}  // namespace

TEST_F(AppPresentTest, PaintWhilePausedWindowedDrawsAndPresentsTheFrame) {
  struct Case {
    const char* name;
    bool pause;
    bool videoPlaying;
    bool restored;
    int presents;
  };
  // Only a paused window with no video and restored device objects draws and presents on WM_PAINT.
  const Case cases[] = {
      {"paused", true, false, true, 1},
      {"active: the loop draws, not the paint", false, false, true, 0},
      {"paused while a video plays", true, true, true, 0},
      {"paused with the device objects not restored", true, false, false, 0},
  };
  for (const Case& c : cases) {
    D3D9_ClearRecordedCalls();
    if (c.pause) App_Pause(true);
    D3DApp.VideoPlaying = c.videoPlaying;
    D3DApp.DeviceObjectsRestored = c.restored;
    SendMessageA(D3DApp.MainWindow, WM_PAINT, 0, 0);
    EXPECT_EQ(Presents(), c.presents) << c.name;
    // Each case puts video, restore state and pause back, so the next case starts active with its
    // objects restored.
    D3DApp.VideoPlaying = false;
    D3DApp.DeviceObjectsRestored = true;
    if (c.pause) App_Pause(false);
  }
}
