// Set-up of the bone, animation-step and mesh-service tests: ready models built in code, and a
// recording device for the tests that need buffers or textures.
#pragma once

#include <d3d9.h>
#include <d3d9_test.h>
#include <gtest/gtest.h>

#include <cmath>

#include "core/d3dapp.h"
#include "models/model3_bone.h"
#include "models/model3_loop.h"
#include "support/model_fixture.h"
#include "support/present_params.h"

class SkinTest : public ModelTest {
 protected:
  void TearDown() override {
    KZ.Loading = false;
    D3DApp.VideoPlaying = false;
    D3DApp.LoopFlag = 0;
    ModelTest::TearDown();
    if (device_) {
      D3DDevice = nullptr;
      device_->Release();
      d3d_->Release();
      D3D9_FactoryOverride(nullptr);
      D3D9_RecordingReset();
    }
  }

  // A loaded model with the given bones (all children of the root), its state sized with identity
  // matrices and marked ready.
  MODEL3_DATA* Ready(int bones, int* id = nullptr) {
    const int i = Model3_Alloc();
    MODEL3_DATA* m = Model3_Get(i);
    m->BoneCount = bones;
    MODEL3_STATE* s = Model3_StateGet(i);
    Model3_StateResize(s);
    for (BONE_MATRIX& b : s->BoneMatrices) {
      KZ.Matrix_Identity(&b.Pose);
      KZ.Matrix_Identity(&b.Bind);
      KZ.Matrix_Identity(&b.Rotation);
      b.Quaternion = D3DXQUATERNION{0, 0, 0, 1};
    }
    m->Loaded.store(1);
    Model3_ReadyMark();
    if (id) *id = i;
    return m;
  }
  static MODEL3_STATE* State(const MODEL3_DATA* m) { return Model3_StateGet(m->ModelId); }

  static D3DXMATRIX Translation(float x, float y, float z) {
    D3DXMATRIX t;
    KZ.Matrix_Translation(&t, x, y, z);
    return t;
  }

  // A recording device, also installed as the engine's device.
  IDirect3DDevice9* Device() {
    if (device_) return device_;
    D3D9_RecordingReset();
    D3D9_RecordingInstall();
    d3d_ = Direct3DCreate9(D3D_SDK_VERSION);
    EXPECT_NE(d3d_, nullptr);
    D3DPRESENT_PARAMETERS pp = WindowedParams(320, 240, D3DFMT_X8R8G8B8, false);
    EXPECT_EQ(d3d_->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp, &device_),
              D3D_OK);
    D3DDevice = device_;
    return device_;
  }

  IDirect3D9* d3d_ = nullptr;
  IDirect3DDevice9* device_ = nullptr;
};

inline void ExpectNear3(const float* a, float x, float y, float z, float eps = 1e-5f) {
  EXPECT_NEAR(a[0], x, eps);
  EXPECT_NEAR(a[1], y, eps);
  EXPECT_NEAR(a[2], z, eps);
}

inline void ExpectMatrixNear(const D3DXMATRIX& a, const D3DXMATRIX& b, float eps = 1e-5f) {
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) EXPECT_NEAR(a.m[r][c], b.m[r][c], eps) << "row " << r << " column " << c;
}
