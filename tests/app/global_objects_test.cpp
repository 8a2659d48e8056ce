/*
 * Checks the values the engine's global state objects hold before any start-up: frame rate, speed,
 * tick scaling, vertex limit, screen scaling, bloom power, camera eye, colour key and caption.
 */
#include <gtest/gtest.h>

#include "core/kz.h"

TEST(GlobalObjects, StartValuesBeforeStartUp) {
  EXPECT_EQ(SysState.FrameRate, 60);
  EXPECT_FLOAT_EQ(SysState.Speed, 1.0f);
  EXPECT_TRUE(SysState.ScaleTicks);
  EXPECT_EQ(VertexMax, 260000);
  EXPECT_EQ(KZ.ScreenScaling, 1);
  EXPECT_FLOAT_EQ(KZ.PostEffectParams.bloom_power, 1.0f);
  EXPECT_FLOAT_EQ(SysState.CameraEye[2], -15.0f);
  EXPECT_EQ(SysState.ColorKey[3], 255);
  EXPECT_STREQ(WindowCaption, "Velmora 2021.0130");
}
