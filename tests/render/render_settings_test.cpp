// Render targets around a device reset, and the light, ambient and fade setters.
#include "support/render_fixture.h"

namespace {

using RenderTargetTest = RecordingTest;

// Sets the rectangle whose size the next defined render target takes.
void RectSet(int left, int top, int right, int bottom) { RenderTargetRect = RECT{left, top, right, bottom}; }

// The rectangle from (10, 20) to (266, 148) is 256 by 128. Defining a slot with a device present
// creates a render-target texture of that size at once, with one level, and leaves the slot clean.
TEST_F(RenderTargetTest, ADefinedSlotTakesTheRectanglesSize) {
  RectSet(10, 20, 266, 148);
  EXPECT_EQ(RenderTarget_Define(3, 7, 9), 3);
  const RENDER_TARGET_SLOT& s = RenderTargets[3];
  EXPECT_EQ(s.Defined, 1);
  EXPECT_EQ(s.Dirty, 0);
  EXPECT_EQ(s.A, 7);
  EXPECT_EQ(s.B, 9);
  ASSERT_NE(s.Texture, nullptr);
  ASSERT_NE(s.Surface, nullptr);
  D3DSURFACE_DESC desc;
  s.Surface->GetDesc(&desc);
  EXPECT_EQ(desc.Width, 256u);
  EXPECT_EQ(desc.Height, 128u);
  EXPECT_EQ(desc.Usage & D3DUSAGE_RENDERTARGET, static_cast<DWORD>(D3DUSAGE_RENDERTARGET));
  EXPECT_EQ(desc.Pool, D3DPOOL_DEFAULT);
  EXPECT_EQ(desc.Format, D3DFMT_A8R8G8B8);
  EXPECT_EQ(s.Texture->GetLevelCount(), 1u);
}

// An empty rectangle still defines slot 0 but creates no texture. Slots -1, 8 and 1000 lie outside
// the table: defining them returns -1, and the other calls ignore them. An inverted rectangle also
// creates nothing, so no texture is ever requested.
TEST_F(RenderTargetTest, SlotsOfSizeZeroOrOutsideTheTableGetNoTexture) {
  EXPECT_EQ(RenderTarget_Define(0, 1, 2), 0);  // the rectangle is still empty
  EXPECT_EQ(RenderTargets[0].Texture, nullptr);
  RectSet(0, 0, 64, 64);
  for (int slot : {-1, 8, 1000}) {
    EXPECT_EQ(RenderTarget_Define(slot, 1, 2), -1);
    RenderTarget_Create(slot);
    RenderTarget_Release(slot);
    RenderTarget_DirtySet(slot);
  }
  RectSet(64, 64, 0, 0);  // an inverted rectangle
  RenderTarget_Define(2, 0, 0);
  EXPECT_EQ(RenderTargets[2].Texture, nullptr);
  EXPECT_TRUE(Calls("CreateTexture").empty());
}

// Without a device, a slot is still defined, but neither the define nor the later create-all makes
// a texture or calls the device.
TEST_F(RenderTargetTest, CreateAllWithoutADeviceDoesNothing) {
  RectSet(0, 0, 32, 32);
  IDirect3DDevice9* device = D3DDevice;
  D3DDevice = nullptr;
  RenderTarget_Define(1, 0, 0);
  RenderTarget_CreateAll();
  EXPECT_EQ(RenderTargets[1].Texture, nullptr);
  EXPECT_EQ(RenderTargets[1].Defined, 1);
  D3DDevice = device;
  EXPECT_TRUE(D3D9_RecordedCalls().empty());
}

// Slot 0 is marked created so the test can check that dirtying it clears that mark.
TEST_F(RenderTargetTest, TargetsAreReleasedBeforeAResetAndRecreatedDirtyAfterIt) {
  RectSet(0, 0, 128, 64);
  RenderTarget_Define(0, 0, 0);
  RenderTarget_Define(5, 0, 0);
  RenderTargets[0].Created = 1;
  // With the targets alive the device refuses to reset.
  D3DPRESENT_PARAMETERS pp = params_;
  // Render targets in the default pool keep the device from resetting, so they must be released
  // first and recreated once the reset succeeds. Only defined slots come back, and only the slot
  // that was dirtied is dirty.
  EXPECT_NE(device_->Reset(&pp), D3D_OK);
  pp = params_;
  RenderTarget_ReleaseAll();
  EXPECT_EQ(RenderTargets[0].Texture, nullptr);
  EXPECT_EQ(RenderTargets[5].Surface, nullptr);
  ASSERT_EQ(device_->Reset(&pp), D3D_OK);
  RenderTarget_CreateAll();
  RenderTarget_DirtySet(0);
  EXPECT_NE(RenderTargets[0].Texture, nullptr);
  EXPECT_NE(RenderTargets[5].Texture, nullptr);
  EXPECT_EQ(RenderTargets[3].Texture, nullptr);  // never defined
  EXPECT_EQ(RenderTargets[0].Dirty, 1);
  EXPECT_EQ(RenderTargets[5].Dirty, 0);
  EXPECT_EQ(RenderTargets[0].Created, 0);
}

// The setter compares each level with the last value it stored itself, not with the light record.
// Setting 0.5 again is therefore skipped even though the record now holds 0.9.
TEST(RenderSettings, FadeLevelsAreStoredOnlyWhenTheyChange) {
  Fade_LevelSet(0.25f);
  EXPECT_FLOAT_EQ(SceneLight.FadeLevel, 0.25f);
  Fade_LevelSet(0.5f);
  EXPECT_FLOAT_EQ(SceneLight.FadeLevel, 0.5f);
  SceneLight.FadeLevel = 0.9f;  // changed elsewhere: the cache still holds 0.5
  Fade_LevelSet(0.5f);
  EXPECT_FLOAT_EQ(SceneLight.FadeLevel, 0.9f);
  Fade_LevelSet(1.0f);
  EXPECT_FLOAT_EQ(SceneLight.FadeLevel, 1.0f);
}

// Both position setters write the same light position. The two reserved calls return false
// whatever they are given.
TEST(RenderSettings, LightSettersWriteTheirRecords) {
  EXPECT_TRUE(Light_PositionSet(1, 2, 3));
  EXPECT_TRUE(Light_ColorSet(0.5f, 0.25f, 0.125f));
  Light_AmbientSet(0.1f, 0.2f, 0.3f);
  Light_TargetSet(4, 5, 6);
  Light_ShadowMapFlagSet(0);
  EXPECT_EQ(SceneLight.Position[2], 3.0f);
  EXPECT_EQ(SceneLight.Color[1], 0.25f);
  EXPECT_TRUE(Light_PositionSetA(7, 8, 9));
  EXPECT_EQ(SceneLight.Position[0], 7.0f);
  EXPECT_EQ(SceneLight.Position[2], 9.0f);
  EXPECT_FLOAT_EQ(KZ.Ambient[2], 0.3f);
  EXPECT_EQ(SysState.LightTarget[0], 4.0f);
  EXPECT_FALSE(SysState.ShadowMap);
  Light_ShadowMapFlagSet(1);
  EXPECT_TRUE(SysState.ShadowMap);
  EXPECT_FALSE(Light_Reserved1(5));
  EXPECT_FALSE(Light_Reserved2(5));
}

using LightEnable = RecordingTest;

// Each call records one lighting state change with the given value. Without a device it records
// nothing, and the device is put back for the fixture.
TEST_F(LightEnable, SwitchesTheDevicesLighting) {
  Light_EnableSet(1);
  Light_EnableSet(0);
  EXPECT_EQ(D3D9_RecordedCallTexts("SetRenderState"),
            (std::vector<std::string>{"SetRenderState(137, 1)", "SetRenderState(137, 0)"}));
  D3DDevice = nullptr;
  Light_EnableSet(1);  // no device: nothing
  D3DDevice = device_;
}

}  // namespace
