// Fixtures of the renderer's tests: the engine's device on the recording device (call tests) or
// on the headless GL device (pixel tests), and readers of the recorded draws.
#pragma once

#include <d3d9.h>
#include <d3d9_test.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/d3dapp.h"
#include "core/kz.h"
#include "models/kzb.h"
#include "render/draw2d.h"
#include "render/image_table.h"
#include "render/model_renderer.h"
#include "render/render_settings.h"
#include "render/text_queue.h"
#include "support/device_harness.h"
#include "support/present_params.h"
#include "support/temp_folder.h"

// Puts the renderer back to its start state and releases what a test left in its tables.
inline void RenderStateReset() {
  Draw_LineBatchCancel();
  if (D3DApp.TextFont) D3DApp.TextFont->Release();
  D3DApp.TextFont = nullptr;
  TextQueue.Items.clear();
  Text_ColorSet(255, 255, 255, 255);
  Image_ReleaseAll();
  RenderTarget_ReleaseAll();
  for (RENDER_TARGET_SLOT& slot : RenderTargets) slot = RENDER_TARGET_SLOT{};
  RenderTargetRect = RECT{};
  for (auto& row : KZB_Textures)
    for (IDirect3DTexture9*& t : row) {
      if (t) t->Release();
      t = nullptr;
    }
  for (int i = 0; i < KZB_SLOT_MAX; ++i) {
    KZB_Table[i] = nullptr;
    KZ.KZB_Loaded[i] = 0;
  }
  if (SysState.NullTexture) SysState.NullTexture->Release();
  SysState.NullTexture = nullptr;
  Blend_ModeSet(0);
  ModelRenderer.ObjectsDrawn = ModelRenderer.TrianglesDrawn = 0;
  KZ.ScreenScaling = 1;
  KZ.TextSize = 1.0f;
  KZ.TextScaleX = KZ.TextScaleY = 1.0f;
  D3DApp.LoopFlag = 0;
}

// The back-buffer description of D3DApp, as the application frame keeps it.
inline void BackBufferDescSet() {
  IDirect3DSurface9* surface = nullptr;
  ASSERT_EQ(D3DDevice->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &surface), D3D_OK);
  surface->GetDesc(&D3DApp.BackBufferDesc);
  surface->Release();
}

// Makes a device the engine's device: D3DDevice and the back-buffer description.
inline void EngineDeviceSet(IDirect3DDevice9* device) {
  D3DDevice = device;
  BackBufferDescSet();
}

// The engine's device is a recording device with a back buffer of the given size.
class RecordingTest : public ::testing::Test {
 protected:
  void SetUp() override { CreateDevice(1920, 1080); }

  void CreateDevice(UINT width, UINT height) {
    ReleaseDevice();
    D3D9_RecordingReset();
    D3D9_RecordingInstall();
    d3d_ = Direct3DCreate9(D3D_SDK_VERSION);
    ASSERT_NE(d3d_, nullptr);
    D3DPRESENT_PARAMETERS pp = WindowedParams(width, height);
    params_ = pp;
    ASSERT_EQ(d3d_->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp, &device_),
              D3D_OK);
    D3DDevice = device_;
    BackBufferDescSet();
    RenderStateReset();
    KZ.TextScaleX = width / 1280.0f;
    KZ.TextScaleY = height / 720.0f;
    D3D9_ClearRecordedCalls();
  }

  void ReleaseDevice() {
    RenderStateReset();
    D3DDevice = nullptr;
    if (device_) {
      EXPECT_EQ(device_->Release(), 0u) << "a texture or font kept the device";
    }
    if (d3d_) d3d_->Release();
    device_ = nullptr;
    d3d_ = nullptr;
  }

  void TearDown() override {
    ReleaseDevice();
    D3D9_FactoryOverride(nullptr);
    D3D9_RecordingReset();
  }

  static std::vector<D3D9Call> Calls(const char* method) {
    std::vector<D3D9Call> out;
    for (D3D9Call& c : D3D9_RecordedCalls())
      if (c.method == method) out.push_back(std::move(c));
    return out;
  }

  template <typename Vertex>
  static std::vector<Vertex> Vertices(const D3D9Call& call) {
    std::vector<Vertex> v(call.data.size() / sizeof(Vertex));
    if (!v.empty()) std::memcpy(v.data(), call.data.data(), v.size() * sizeof(Vertex));
    return v;
  }

  // The vertices of every DrawPrimitiveUP since the last clear.
  static std::vector<std::vector<SCREEN_VERTEX>> ScreenDraws() {
    std::vector<std::vector<SCREEN_VERTEX>> out;
    for (const D3D9Call& c : Calls("DrawPrimitiveUP")) out.push_back(Vertices<SCREEN_VERTEX>(c));
    return out;
  }

  // The value last given to a render state since the last clear; -1 when it was not set.
  static long long LastRenderState(D3DRENDERSTATETYPE state) {
    long long value = -1;
    for (const D3D9Call& c : Calls("SetRenderState"))
      if (c.args.size() == 2 && c.args[0] == static_cast<double>(state)) value = static_cast<long long>(c.args[1]);
    return value;
  }

  IDirect3D9* d3d_ = nullptr;
  IDirect3DDevice9* device_ = nullptr;
  D3DPRESENT_PARAMETERS params_{};
};

// The engine's device is the headless GL device, with the states the 2D pass draws in.
class PixelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(h_.Create(1920, 1080)) << h_.Error();
    EngineDeviceSet(h_.Device());
    RenderStateReset();
    KZ.TextScaleX = 1.5f;
    KZ.TextScaleY = 1.5f;
    IDirect3DDevice9* d = D3DDevice;
    d->SetRenderState(D3DRS_ZENABLE, FALSE);
    d->SetRenderState(D3DRS_LIGHTING, FALSE);
    d->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    d->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    d->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    d->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_NONE);
    d->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_NONE);
  }
  void TearDown() override {
    RenderStateReset();
    D3DDevice = nullptr;
    h_.Release();
  }

  void Begin(D3DCOLOR background = 0xFF000000) {
    ASSERT_EQ(D3DDevice->Clear(0, nullptr, D3DCLEAR_TARGET, background, 1.0f, 0), D3D_OK);
    ASSERT_EQ(D3DDevice->BeginScene(), D3D_OK);
  }
  PixelImage End() {
    D3DDevice->EndScene();
    return h_.ReadBackBuffer();
  }

  DeviceHarness h_;
};
