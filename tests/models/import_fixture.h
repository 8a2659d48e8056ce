// Set-up of the importer tests: the model test set-up, a scratch folder for the files, a
// recording device for the D3DX mesh services, and loads by file name.
#pragma once

#include <d3d9.h>
#include <d3d9_test.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "core/d3dapp.h"
#include "core/kz.h"
#include "models/model3.h"
#include "support/model_fixture.h"
#include "support/present_params.h"
#include "support/temp_folder.h"

// SetUp saves PolygonMax and VertexMax, which tests may lower, installs D3D9 recording and creates
// a 64 by 64 windowed HAL device that becomes the global D3DDevice. TearDown clears that global
// before releasing the device, removes any factory override and restores both limits.
class ImportTest : public ModelTest {
 protected:
  void SetUp() override {
    ModelTest::SetUp();
    polygonMax_ = PolygonMax;
    vertexMax_ = VertexMax;
    D3D9_RecordingReset();
    D3D9_RecordingInstall();
    d3d_ = Direct3DCreate9(D3D_SDK_VERSION);
    ASSERT_NE(d3d_, nullptr);
    D3DPRESENT_PARAMETERS pp = WindowedParams(64, 64);
    ASSERT_EQ(d3d_->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp, &device_),
              D3D_OK);
    D3DDevice = device_;
  }
  void TearDown() override {
    ModelTest::TearDown();
    D3DDevice = nullptr;
    if (device_) device_->Release();
    if (d3d_) d3d_->Release();
    D3D9_FactoryOverride(nullptr);
    D3D9_RecordingReset();
    PolygonMax = polygonMax_;
    VertexMax = vertexMax_;
  }

  std::string Write(const std::string& name, const std::string& bytes) {
    // Returns the full path in the scratch folder, which Load and the log checks then use.
    folder_.Write(name, bytes);
    return folder_ / name;
  }
  std::string Write(const std::string& name, const std::vector<uint8_t>& bytes) {
    return Write(name, std::string(bytes.begin(), bytes.end()));
  }
  // Loads the file through the loader by extension; null when the load failed.
  MODEL3_DATA* Load(const std::string& path) {
    const int id = Model3_Load(-1, path.c_str());
    return id >= 0 ? Model3_Get(id) : nullptr;
  }
  MODEL3_DATA* Load(const std::string& name, const std::string& bytes) { return Load(Write(name, bytes)); }
  MODEL3_DATA* Load(const std::string& name, const std::vector<uint8_t>& bytes) { return Load(Write(name, bytes)); }

  static std::vector<uint8_t> ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  // Position of corner c of face f.
  static FLOAT3 Corner(const MODEL3_DATA* m, int f, int c) {
    // Reads the position slot of the given corner, with no range check on f or c.
    return m->Positions[static_cast<size_t>(m->Faces[f].Corner[c][KZ_Lib::CORNER_POSITION])];
  }

  // Kept protected so tests can build paths as folder_ / name.
  TempFolder folder_;

 private:
  IDirect3D9* d3d_ = nullptr;
  IDirect3DDevice9* device_ = nullptr;
  int polygonMax_ = 0, vertexMax_ = 0;
};

#define EXPECT_FLOAT3(v, x, y, z) \
  do {                            \
    const FLOAT3 v_ = (v);        \
    EXPECT_FLOAT_EQ(v_[0], (x));  \
    EXPECT_FLOAT_EQ(v_[1], (y));  \
    EXPECT_FLOAT_EQ(v_[2], (z));  \
  } while (0)
