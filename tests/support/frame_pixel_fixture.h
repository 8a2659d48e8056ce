// The fixture of the frame render's pixel tests: whole frames drawn by RenderFrame on the headless
// GL device, with the models and objects of model_scene.h.
#pragma once

#include "support/model_scene.h"
#include "support/render_fixture.h"

// Whole frames on the headless GL device: a back buffer of the given size (multisampled when
// asked) as the engine's device, the text scale of that size and the camera of model_scene.h.
// Frame() draws one frame with RenderFrame and reads it back; the models and objects a test made
// are freed after it. A fixture deriving from it calls its SetUp first and stops when that failed
// (HasFatalFailure).
class FramePixelTest : public ::testing::Test {
 protected:
  FramePixelTest(UINT width, UINT height, D3DMULTISAMPLE_TYPE samples = D3DMULTISAMPLE_NONE)
      : width_(width), height_(height), samples_(samples) {}

  void SetUp() override {
    if (!KZ.Model3Lock.impl) InitializeCriticalSection(&KZ.Model3Lock);
    ASSERT_TRUE(h_.Create(width_, height_, D3DFMT_A8R8G8B8, samples_)) << h_.Error();
    EngineDeviceSet(h_.Device());
    KZ.ScreenScaling = 1;
    KZ.TextScaleX = width_ / 1280.0f;
    KZ.TextScaleY = height_ / 720.0f;
    Scene::FrameStateReset();
    Scene::CameraSet(width_, height_);
  }
  void TearDown() override {
    Model3_FreeAll();
    CharaObject_FreeAll();
    Scene::FrameStateReset();
    TextQueue.Items.clear();
    D3DDevice = nullptr;
    h_.Release();
  }

  PixelImage Frame() {
    RenderFrame();
    return h_.ReadBackBuffer();
  }

  DeviceHarness h_;
  const UINT width_, height_;
  const D3DMULTISAMPLE_TYPE samples_;
};
