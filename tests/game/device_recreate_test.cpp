// The stage on the game's own path (the shader path, headless GL) with the device made anew under
// it through each path that makes one: OK in the device-settings dialog (menu command 40002), the
// forced return to windowed mode, and a switch between settings of different device types. Each
// time the old device is gone afterwards (nothing the engine keeps holds it), and the stage drawn
// on the new one is the frame drawn before, within a step or two per channel.
#include <win32_dialog.h>
#include <win32_dialog_test.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <string>

#include "app/app_present.h"
#include "combat_fixture.h"
#include "core/d3dapp.h"
#include "support/png_dump.h"

namespace {

// The differences of two frames of one size: the mean and the largest per channel, and the share
// of pixels off by more than two steps.
struct FrameDifference {
  double mean = 0.0;
  int largest = 0;
  double overTwo = 0.0;
};

FrameDifference Difference(const PixelImage& a, const PixelImage& b) {
  FrameDifference d;
  size_t sum = 0, over = 0;
  for (size_t i = 0; i < a.pixels.size(); ++i) {
    int worst = 0;
    for (int shift = 0; shift < 24; shift += 8) {
      const int c = std::abs(static_cast<int>((a.pixels[i] >> shift) & 0xFF) -
                             static_cast<int>((b.pixels[i] >> shift) & 0xFF));
      sum += static_cast<size_t>(c);
      worst = std::max(worst, c);
    }
    d.largest = std::max(d.largest, worst);
    over += worst > 2;
  }
  d.mean = static_cast<double>(sum) / (3.0 * static_cast<double>(a.pixels.size()));
  d.overTwo = static_cast<double>(over) / static_cast<double>(a.pixels.size());
  return d;
}

// The device type of the windowed combination, as a settings object of another device type would
// have it; the switch into full screen then makes the device anew instead of resetting it.
struct WindowedTypeOverride {
  explicit WindowedTypeOverride(D3DDEVTYPE type)
      : combo(D3DApp.DeviceSettings.WindowedCombo), saved(combo->DeviceType) {
    combo->DeviceType = type;
  }
  ~WindowedTypeOverride() { combo->DeviceType = saved; }
  DEVICE_COMBO* combo;
  D3DDEVTYPE saved;
};

TEST_F(CombatTest, TheStageDrawsOnAfterEveryWayTheDeviceIsMadeAnew) {
  StageStart();
  ASSERT_TRUE(LibOption.ShaderMode) << "the game's own path";
  ASSERT_TRUE(D3DApp.Windowed);
  ASSERT_NE(D3DApp.DeviceSettings.WindowedCombo, nullptr);
  ASSERT_NE(D3DApp.DeviceSettings.FullscreenCombo, nullptr);
  SoldiersAway();
  PlaceAt(Player(), 10.0f, -40.0f);
  PlaceAt(ActiveOfType(2)[0], 10.0f, -5.0f);  // a soldier in view
  ASSERT_TRUE(TickToFullFade());
  GameTest_Pass();
  const PixelImage first = Redraw();
  ASSERT_TRUE(Varied(first));
  PixelDump(first, "device_recreate_0_first");

  // Each path: what comes first (a reset), the call that makes the device anew, and what follows
  // it (a reset back to windowed mode).
  struct Path {
    const char* name;
    std::function<void()> before, recreate, after;
  };
  const auto none = [] {};
  const Path paths[] = {
      {"OK in the device-settings dialog", none,
       [] {
         bool shown = false;
         Win32_DialogDriverSet([&](HWND dialog) {
           shown = true;
           EXPECT_TRUE(Win32_DialogUserClick(GetDlgItem(dialog, IDOK)));
         });
         Send(WM_COMMAND, MAKEWPARAM(40002, 0));
         Win32_DialogDriverSet([](HWND) {});
         EXPECT_TRUE(shown);
       },
       none},
      {"the forced return to windowed mode",
       [] {
         ASSERT_EQ(App_FullscreenToggle(), S_OK);
         ASSERT_FALSE(D3DApp.Windowed);
       },
       [] { ASSERT_EQ(App_WindowedForce(), S_OK); }, none},
      {"a switch between device types", none,
       [] {
         const WindowedTypeOverride other(D3DDEVTYPE_SW);
         ASSERT_EQ(App_FullscreenToggle(), S_OK);  // made anew: the types differ
       },
       [] { ASSERT_EQ(App_FullscreenToggle(), S_OK); }},
  };
  for (const Path& path : paths) {
    SCOPED_TRACE(path.name);
    path.before();
    ASSERT_FALSE(HasFatalFailure());
    IDirect3DSurface9* oldBack = nullptr;
    ASSERT_EQ(D3DDevice->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &oldBack), D3D_OK);
    path.recreate();
    ASSERT_NE(D3DDevice, nullptr);
    IDirect3DDevice9* oldDevice = nullptr;
    EXPECT_EQ(oldBack->GetDevice(&oldDevice), D3DERR_INVALIDCALL) << "the old device is still alive";
    if (oldDevice) oldDevice->Release();
    oldBack->Release();
    ASSERT_FALSE(HasFatalFailure());
    path.after();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(D3DApp.Windowed);

    const PixelImage again = Redraw();
    PixelDump(again, (std::string("device_recreate_") + std::to_string(&path - paths + 1)).c_str());
    ASSERT_TRUE(LibOption.ShaderMode);
    ASSERT_EQ(again.width, first.width);
    ASSERT_EQ(again.height, first.height);
    const FrameDifference d = Difference(first, again);
    EXPECT_LE(d.mean, 0.1) << "largest " << d.largest << ", share over 2: " << d.overTwo;
    EXPECT_LE(d.overTwo, 0.001) << "mean " << d.mean << ", largest " << d.largest;
  }
}

}  // namespace
