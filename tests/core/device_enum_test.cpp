/*
 * Tests device enumeration against a recording Direct3D whose adapter script each test edits
 * through Adapter() before enumerating. The fixture creates the recording object lazily on the
 * first Enumerate, hands it to CDeviceEnum through its D3D member and releases it in TearDown. A
 * test that resets the recording releases and nulls d3d first, so the next Enumerate builds a new
 * object from the changed script. Results are read by walking Adapters, then each adapter's
 * Devices, then each device's Combos with the Enum_* accessors. The last test checks the
 * per-format bit-count tables on their own.
 */
#include "core/device_enum.h"

#include <utility>

#include "support/frame_fixture.h"

namespace {

class DeviceEnumTest : public FrameTest {
 protected:
  void TearDown() override {
    // d3d stays null when a test never enumerates, so it is released only if present, and before
    // the base teardown runs.
    if (d3d) d3d->Release();
    FrameTest::TearDown();
  }

  // Enumerates the script's adapters into e.
  HRESULT Enumerate(CDeviceEnum& e) {
    // Created on first use only, so the script must be edited before the first Enumerate; later
    // script changes need d3d released and nulled before this runs again.
    if (!d3d) d3d = D3D9_RecordingCreate(D3D_SDK_VERSION);
    // Enumerate needs D3D set; with it left null, enumeration fails with E_FAIL, as the first test
    // shows.
    e.D3D = d3d;
    return e.Enumerate();
  }

  // Copies the list in index order, so comparing with a vector checks both the members and their
  // order.
  static std::vector<int> Ints(CGrowArray& list) {
    std::vector<int> out;
    for (int i = 0; i < list.Count; ++i) out.push_back(Enum_Int(list, i));
    return out;
  }

  // Returns the first combination found in adapter, device and combination order whose device
  // type, back-buffer format and window mode all match, or nullptr when none does.
  static DEVICE_COMBO* FindCombo(CDeviceEnum& e, D3DDEVTYPE type, D3DFORMAT back, bool windowed) {
    for (int a = 0; a < e.Adapters.Count; ++a) {
      ADAPTER_INFO* adapter = Enum_Adapter(e.Adapters, a);
      for (int d = 0; d < adapter->Devices.Count; ++d) {
        DEVICE_INFO* device = Enum_Device(adapter->Devices, d);
        if (device->DeviceType != type) continue;
        for (int c = 0; c < device->Combos.Count; ++c) {
          DEVICE_COMBO* combo = Enum_Combo(device->Combos, c);
          if (combo->BackBufferFormat == back && combo->Windowed == windowed) return combo;
        }
      }
    }
    return nullptr;
  }

  IDirect3D9* d3d = nullptr;
};

// With no Direct3D object, Enumerate reports E_FAIL and builds no adapters.
TEST_F(DeviceEnumTest, WithoutDirect3DItFails) {
  CDeviceEnum e;
  EXPECT_EQ(e.Enumerate(), E_FAIL);
  EXPECT_EQ(e.Adapters.Count, 0);
}

TEST_F(DeviceEnumTest, ModesKeptBySizeAndColourBitsAndSorted) {
  // Of seven script modes, four survive: A8R8G8B8 is rejected as an adapter format, 320x240 as too
  // small and 640x400 as too low.
  Adapter().modes = {{1024, 768, 60, D3DFMT_A8R8G8B8},  // not an adapter format
                     {800, 600, 60, D3DFMT_R5G6B5},     // 16 bits: kept
                     {320, 240, 60, D3DFMT_X8R8G8B8},   // too small
                     {800, 600, 75, D3DFMT_X8R8G8B8},  {800, 600, 60, D3DFMT_X8R8G8B8},
                     {640, 400, 60, D3DFMT_X8R8G8B8},  // too low
                     {640, 480, 60, D3DFMT_X8R8G8B8}};
  CDeviceEnum e;
  e.UsesDepthBuffer = true;
  ASSERT_EQ(Enumerate(e), S_OK);
  ASSERT_EQ(e.Adapters.Count, 1);
  ADAPTER_INFO* adapter = Enum_Adapter(e.Adapters, 0);
  // The kept modes come back ordered by width, then height; within 800x600 the X8R8G8B8 modes
  // precede R5G6B5, and 60 Hz precedes 75 Hz.
  const std::vector<std::pair<UINT, UINT>> expectedSizes = {{640, 480}, {800, 600}, {800, 600}, {800, 600}};
  const std::vector<D3DFORMAT> expectedFormats = {D3DFMT_X8R8G8B8, D3DFMT_X8R8G8B8, D3DFMT_X8R8G8B8, D3DFMT_R5G6B5};
  const std::vector<UINT> expectedRates = {60, 60, 75, 60};
  ASSERT_EQ(adapter->DisplayModes.Count, 4);
  for (int i = 0; i < 4; ++i) {
    const D3DDISPLAYMODE m = Enum_Mode(adapter->DisplayModes, i);
    EXPECT_EQ(std::make_pair(m.Width, m.Height), expectedSizes[i]) << i;
    EXPECT_EQ(m.Format, expectedFormats[i]) << i;
    EXPECT_EQ(m.RefreshRate, expectedRates[i]) << i;
  }
  // The 16-bit mode's format is an adapter format of the combinations too.
  bool r5g6b5 = false;
  // Device 0 is the HAL device, which the device-type test shows is listed first.
  DEVICE_INFO* hal = Enum_Device(adapter->Devices, 0);
  for (int c = 0; c < hal->Combos.Count; ++c)
    r5g6b5 = r5g6b5 || Enum_Combo(hal->Combos, c)->AdapterFormat == D3DFMT_R5G6B5;
  EXPECT_TRUE(r5g6b5);
}

TEST_F(DeviceEnumTest, DepthFormatsFollowTheMinimumsAndD16IsTheLastResort) {
  struct Case {
    std::vector<D3DFORMAT> deviceDepths;
    int minDepth, minStencil;
    std::vector<int> expected;  // depth-stencil list of every combination; empty: no adapter
  } cases[] = {
      {{D3DFMT_D24S8, D3DFMT_D24X8, D3DFMT_D16}, 15, 0, {D3DFMT_D24X8, D3DFMT_D24S8}},
      {{D3DFMT_D24S8, D3DFMT_D24X8, D3DFMT_D16}, 16, 4, {D3DFMT_D24S8}},
      {{D3DFMT_D16}, 15, 0, {D3DFMT_D16}},
      // A stencil minimum is never answered with D16, which has no stencil.
      {{D3DFMT_D16}, 16, 4, {}},
      {{D3DFMT_D32}, 15, 0, {D3DFMT_D32}},
  };
  for (const Case& c : cases) {
    // Each case starts from a fresh script; the old recording object is released just below so
    // this case's depth formats are the ones enumerated.
    D3D9_RecordingReset();
    Adapter().depthStencilFormats = c.deviceDepths;
    CDeviceEnum e;
    e.UsesDepthBuffer = true;
    e.MinDepthBits = c.minDepth;
    e.MinStencilBits = c.minStencil;
    if (d3d) d3d->Release();
    d3d = nullptr;
    ASSERT_EQ(Enumerate(e), S_OK);
    // An adapter dropped for lack of depth formats still leaves Enumerate returning S_OK, only
    // with an empty adapter list.
    if (c.expected.empty()) {
      EXPECT_EQ(e.Adapters.Count, 0);
      continue;
    }
    ASSERT_EQ(e.Adapters.Count, 1);
    DEVICE_INFO* hal = Enum_Device(Enum_Adapter(e.Adapters, 0)->Devices, 0);
    // Every pair of accepted back-buffer format and window mode keeps its combination.
    EXPECT_EQ(hal->Combos.Count, 4);
    for (int i = 0; i < hal->Combos.Count; ++i)
      EXPECT_EQ(Ints(Enum_Combo(hal->Combos, i)->DepthStencilFormats), c.expected);
  }
}

TEST_F(DeviceEnumTest, VertexProcessingWithAndWithoutTheFramesConfirmation) {
  // Set once for both enumerations in the first two blocks, so the pure device is available to the
  // hardware.
  Adapter().halCaps.DevCaps |= D3DDEVCAPS_PUREDEVICE;
  {
    CDeviceEnum e;
    e.UsesMixedVertexProcessing = true;
    ASSERT_EQ(Enumerate(e), S_OK);
    DEVICE_COMBO* combo = FindCombo(e, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, true);
    ASSERT_NE(combo, nullptr);
    // With mixed processing allowed, all four types are offered in the order pure hardware,
    // hardware, mixed, software.
    EXPECT_EQ(Ints(combo->VertexProcessingTypes),
              (std::vector<int>{PURE_HARDWARE_VP, HARDWARE_VP, MIXED_VP, SOFTWARE_VP}));
  }
  // The frame's callback refuses the pure device: it is never offered.
  D3DApp.D3D = d3d;
  CDeviceEnum e;
  // UsesMixedVertexProcessing is left unset here, so mixed processing is absent from the lists as
  // well as the refused pure device.
  e.ConfirmCallback = App_DeviceConfirmFlags;
  ASSERT_EQ(Enumerate(e), S_OK);
  for (D3DFORMAT back : {D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8})
    for (bool windowed : {false, true}) {
      DEVICE_COMBO* combo = FindCombo(e, D3DDEVTYPE_HAL, back, windowed);
      ASSERT_NE(combo, nullptr);
      EXPECT_EQ(Ints(combo->VertexProcessingTypes), (std::vector<int>{HARDWARE_VP, SOFTWARE_VP}));
    }
  D3DApp.D3D = nullptr;

  // Without hardware transform and lighting only software processing remains.
  D3D9_RecordingReset();
  // Clearing hardware transform and lighting is the only script change made after the reset.
  Adapter().halCaps.DevCaps &= ~static_cast<DWORD>(D3DDEVCAPS_HWTRANSFORMANDLIGHT);
  // Released and nulled so the next Enumerate builds a new object that sees the changed
  // capabilities.
  d3d->Release();
  d3d = nullptr;
  CDeviceEnum software;
  ASSERT_EQ(Enumerate(software), S_OK);
  DEVICE_COMBO* combo = FindCombo(software, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, false);
  ASSERT_NE(combo, nullptr);
  EXPECT_EQ(Ints(combo->VertexProcessingTypes), (std::vector<int>{SOFTWARE_VP}));
}

TEST_F(DeviceEnumTest, PresentIntervalsByWindowModeAndCapabilities) {
  Adapter().halCaps.PresentationIntervals = D3DPRESENT_INTERVAL_IMMEDIATE | D3DPRESENT_INTERVAL_ONE |
                                            D3DPRESENT_INTERVAL_TWO | D3DPRESENT_INTERVAL_FOUR;
  CDeviceEnum e;
  ASSERT_EQ(Enumerate(e), S_OK);
  const int immediate = static_cast<int>(D3DPRESENT_INTERVAL_IMMEDIATE);
  DEVICE_COMBO* full = FindCombo(e, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, false);
  DEVICE_COMBO* windowed = FindCombo(e, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, true);
  ASSERT_TRUE(full && windowed);
  // The full-screen combination gets the immediate interval first and then every interval the
  // capabilities grant; the windowed one stops after 0 and 1.
  EXPECT_EQ(Ints(full->PresentIntervals), (std::vector<int>{immediate, 0, 1, 2, 8}));
  EXPECT_EQ(Ints(windowed->PresentIntervals), (std::vector<int>{immediate, 0, 1}));
}

TEST_F(DeviceEnumTest, CombinationRequirementsAndDeviceTypes) {
  // Adds the reference device to the script, so a second device type is enumerated.
  Adapter().ref = true;
  {
    CDeviceEnum e;
    // Requiring alpha bits leaves A8R8G8B8 as the only back-buffer format; requiring windowed mode
    // removes the full-screen combination, so one combination remains.
    e.MinAlphaChannelBits = 1;
    e.RequiresWindowed = true;
    ASSERT_EQ(Enumerate(e), S_OK);
    ADAPTER_INFO* adapter = Enum_Adapter(e.Adapters, 0);
    ASSERT_EQ(adapter->Devices.Count, 2);  // HAL, then the reference device (no software device)
    EXPECT_EQ(Enum_Device(adapter->Devices, 0)->DeviceType, D3DDEVTYPE_HAL);
    EXPECT_EQ(Enum_Device(adapter->Devices, 1)->DeviceType, D3DDEVTYPE_REF);
    DEVICE_INFO* hal = Enum_Device(adapter->Devices, 0);
    ASSERT_EQ(hal->Combos.Count, 1);
    DEVICE_COMBO* only = Enum_Combo(hal->Combos, 0);
    EXPECT_EQ(only->BackBufferFormat, D3DFMT_A8R8G8B8);
    EXPECT_TRUE(only->Windowed);
    EXPECT_EQ(Ints(only->MultiSampleTypes), (std::vector<int>{0, 1, 2, 4}));
    // One quality entry per multisample type, four here.
    EXPECT_EQ(only->MultiSampleQualities.Count, 4);
    EXPECT_TRUE(only->DepthStencilFormats.Count == 0);  // no depth buffer asked for
  }
  // A second enumeration replaces the tree.
  CDeviceEnum e;
  e.RequiresFullscreen = true;
  ASSERT_EQ(Enumerate(e), S_OK);
  // Enumerating twice on the same object still yields one adapter, not two.
  ASSERT_EQ(Enumerate(e), S_OK);
  EXPECT_EQ(e.Adapters.Count, 1);
  // RequiresFullscreen removes every windowed combination.
  EXPECT_EQ(FindCombo(e, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, true), nullptr);
  EXPECT_NE(FindCombo(e, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, false), nullptr);
}

// A conflict is a depth-stencil format that cannot take a multisample type the combination's
// back buffer offers; types the back buffer refuses are left out before conflicts are looked for.
TEST_F(DeviceEnumTest, DepthStencilMultisampleConflictsOfEachCombination) {
  // Only NONMASKABLE, 2 and 4 samples are refused to depth formats; 4 samples is also refused to
  // the X8R8G8B8 back buffer, so it never enters that combination's types and cannot become a
  // conflict there.
  Adapter().multiSampleRefused = {{D3DFMT_D24S8, D3DMULTISAMPLE_4_SAMPLES},
                                  {D3DFMT_D24X8, D3DMULTISAMPLE_NONMASKABLE},
                                  {D3DFMT_D24S8, D3DMULTISAMPLE_2_SAMPLES},
                                  {D3DFMT_X8R8G8B8, D3DMULTISAMPLE_4_SAMPLES}};
  CDeviceEnum e;
  e.UsesDepthBuffer = true;
  ASSERT_EQ(Enumerate(e), S_OK);
  using Pairs = std::vector<std::pair<int, int>>;
  // Each conflict entry is read back as a DEPTH_MULTISAMPLE_CONFLICT and flattened to a (format,
  // type) pair, in list order.
  auto conflicts = [](DEVICE_COMBO* combo) {
    Pairs out;
    for (int i = 0; i < combo->Conflicts.Count; ++i) {
      const auto* c = static_cast<const DEPTH_MULTISAMPLE_CONFLICT*>(combo->Conflicts.Get(i));
      out.emplace_back(c->DepthStencilFormat, c->MultiSampleType);
    }
    return out;
  };
  for (bool windowed : {false, true}) {
    SCOPED_TRACE(windowed ? "windowed" : "full screen");
    DEVICE_COMBO* a8 = FindCombo(e, D3DDEVTYPE_HAL, D3DFMT_A8R8G8B8, windowed);
    DEVICE_COMBO* x8 = FindCombo(e, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, windowed);
    ASSERT_TRUE(a8 && x8);
    ASSERT_EQ(Ints(a8->DepthStencilFormats), (std::vector<int>{D3DFMT_D24X8, D3DFMT_D24S8}));
    EXPECT_EQ(Ints(a8->MultiSampleTypes), (std::vector<int>{0, 1, 2, 4}));
    // Depth-stencil formats in their list order, each with its refused types in theirs.
    EXPECT_EQ(conflicts(a8), (Pairs{{D3DFMT_D24X8, 1}, {D3DFMT_D24S8, 2}, {D3DFMT_D24S8, 4}}));
    // Without 4 samples in x8's types, the D24S8 and 4-sample pair seen for a8 is absent from x8's
    // conflicts.
    EXPECT_EQ(Ints(x8->MultiSampleTypes), (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(conflicts(x8), (Pairs{{D3DFMT_D24X8, 1}, {D3DFMT_D24S8, 2}}));
  }
}

TEST(FormatBits, Tables) {
  // Colour formats report no depth or stencil bits, depth formats report no colour or alpha bits,
  // and DXT1 reports zero in every column.
  struct Row {
    D3DFORMAT format;
    int color, alpha, depth, stencil;
  } rows[] = {
      {D3DFMT_A8R8G8B8, 8, 8, 0, 0},     {D3DFMT_X8R8G8B8, 8, 0, 0, 0}, {D3DFMT_R5G6B5, 5, 0, 0, 0},
      {D3DFMT_A1R5G5B5, 5, 1, 0, 0},     {D3DFMT_A4R4G4B4, 4, 4, 0, 0}, {D3DFMT_A8R3G3B2, 2, 8, 0, 0},
      {D3DFMT_A2R10G10B10, 10, 2, 0, 0}, {D3DFMT_D32, 0, 0, 32, 0},     {D3DFMT_D15S1, 0, 0, 15, 1},
      {D3DFMT_D24S8, 0, 0, 24, 8},       {D3DFMT_D24X4S4, 0, 0, 24, 4}, {D3DFMT_D16, 0, 0, 16, 0},
      {D3DFMT_DXT1, 0, 0, 0, 0},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(Format_ColorChannelBits(r.format), r.color) << r.format;
    EXPECT_EQ(Format_AlphaChannelBits(r.format), r.alpha) << r.format;
    EXPECT_EQ(Format_DepthBits(r.format), r.depth) << r.format;
    EXPECT_EQ(Format_StencilBits(r.format), r.stencil) << r.format;
  }
}

}  // namespace
