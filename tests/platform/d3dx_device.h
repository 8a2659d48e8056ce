// A recording device for the D3DX call tests.
#pragma once

#include <d3d9.h>
#include <d3d9_test.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "support/present_params.h"

class RecordingDeviceTest : public ::testing::Test {
 protected:
  // Recording is reset and installed before the factory exists, so every device call in the test
  // is captured. SetUp also makes a fresh temp folder for the test's files.
  void SetUp() override {
    D3D9_RecordingReset();
    D3D9_RecordingInstall();
    d3d_ = Direct3DCreate9(D3D_SDK_VERSION);
    ASSERT_NE(d3d_, nullptr);
    D3DPRESENT_PARAMETERS pp = WindowedParams(320, 240);
    ASSERT_EQ(d3d_->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp, &device_),
              D3D_OK);
    char tmpl[] = "/tmp/kz_d3dx_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override {
    if (device_) {
      // A count of 0 after this Release shows that no effect or buffer from the test still holds a
      // device reference.
      EXPECT_EQ(device_->Release(), 0u) << "a D3DX object kept the device";
    }
    if (d3d_) d3d_->Release();
    // Clearing the factory override and the recording leaves the next test with the defaults.
    D3D9_FactoryOverride(nullptr);
    D3D9_RecordingReset();
    std::string cmd = "rm -rf '" + dir_ + "'";
    // The folder is removed only when SetUp got far enough to name it.
    if (!dir_.empty()) (void)std::system(cmd.c_str());
  }
  // Joins a file name onto the test's temp folder.
  std::string Path(const char* name) const { return dir_ + "/" + name; }

  IDirect3D9* d3d_ = nullptr;
  IDirect3DDevice9* device_ = nullptr;
  std::string dir_;
};
