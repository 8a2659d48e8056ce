// The stage scene of the frame-render benchmark on the shader path at 1280 x 720, against a
// reference picture of it: the frame shrunk 4 x 4 (box averages, 320 x 180), stored as a gzipped
// binary PPM in tests/fixtures/render, drawn before the blend's blur and the bloom's sum were
// taken at lower resolution. The cheaper passes must give the same picture within a small
// tolerance: a mean difference of a quarter step, at most 8 steps anywhere, and at most 0.2% of
// the shrunk pixels off by more than 4. With KZ_STAGE_FRAME_SAVE set to a file name, the test
// writes the shrunk frame there instead (how the reference was made).
#include <d3d9.h>
#include <gtest/gtest.h>
#include <zlib.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "render/shader_targets.h"
#include "support/device_harness.h"
#include "support/frame_pixel_fixture.h"
#include "support/stage_scene.h"

namespace {

constexpr UINT W = 1280, H = 720, kShrink = 4, SW = W / kShrink, SH = H / kShrink;

// Red, green, blue per pixel, rows top first.
std::vector<uint8_t> Shrunk(const PixelImage& image) {
  std::vector<uint8_t> out(SW * SH * 3);
  for (UINT y = 0; y < SH; ++y)
    for (UINT x = 0; x < SW; ++x) {
      unsigned sum[3] = {};
      for (UINT dy = 0; dy < kShrink; ++dy)
        for (UINT dx = 0; dx < kShrink; ++dx) {
          const D3DCOLOR c = image.At(x * kShrink + dx, y * kShrink + dy);
          sum[0] += (c >> 16) & 0xFF, sum[1] += (c >> 8) & 0xFF, sum[2] += c & 0xFF;
        }
      for (int k = 0; k < 3; ++k)
        out[(y * SW + x) * 3 + k] = static_cast<uint8_t>((sum[k] + kShrink * kShrink / 2) / (kShrink * kShrink));
    }
  return out;
}

std::string Header() { return "P6\n" + std::to_string(SW) + " " + std::to_string(SH) + "\n255\n"; }

bool Save(const std::string& path, const std::vector<uint8_t>& rgb) {
  gzFile f = gzopen(path.c_str(), "wb9");
  if (!f) return false;
  const std::string header = Header();
  const bool ok = gzwrite(f, header.data(), static_cast<unsigned>(header.size())) == static_cast<int>(header.size()) &&
                  gzwrite(f, rgb.data(), static_cast<unsigned>(rgb.size())) == static_cast<int>(rgb.size());
  return gzclose(f) == Z_OK && ok;
}

std::vector<uint8_t> Load(const std::string& path) {
  std::vector<uint8_t> rgb;
  gzFile f = gzopen(path.c_str(), "rb");
  if (!f) return rgb;
  const std::string header = Header();
  std::string read(header.size(), '\0');
  if (gzread(f, read.data(), static_cast<unsigned>(read.size())) == static_cast<int>(read.size()) && read == header) {
    rgb.resize(SW * SH * 3);
    if (gzread(f, rgb.data(), static_cast<unsigned>(rgb.size())) != static_cast<int>(rgb.size())) rgb.clear();
  }
  gzclose(f);
  return rgb;
}

class StageFrame : public FramePixelTest {
 protected:
  StageFrame() : FramePixelTest(W, H) {}
  void TearDown() override {
    Shader_Release();
    if (texture_) texture_->Release();
    KZ.DataFolder[0] = '\0';
    KZ.PostEffectParams = {};
    FramePixelTest::TearDown();
  }
  IDirect3DTexture9* texture_ = nullptr;
};

TEST_F(StageFrame, TheShaderPathDrawsTheBenchSceneAsTheReferenceShows) {
  ASSERT_TRUE(SUCCEEDED(D3DDevice->CreateTexture(64, 64, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture_, nullptr)));
  D3DLOCKED_RECT lr;
  ASSERT_TRUE(SUCCEEDED(texture_->LockRect(0, &lr, nullptr, 0)));
  for (int i = 0; i < 64 * 64; ++i)  // the benchmark's checker
    static_cast<D3DCOLOR*>(lr.pBits)[(i / 64) * (lr.Pitch / 4) + i % 64] = ((i / 64 + i) & 8) ? 0xFFFFFFFF : 0xFFC08040;
  texture_->UnlockRect(0);
  const std::vector<int> characters = StageScene::Build(D3DDevice, texture_,
                                                        static_cast<float>(W) / static_cast<float>(H));
  StageScene::ShaderSettings(KZ_SOURCE_DATA_DIR, W, H);
  Shader_Release();
  LibOption.ShaderMode = true;
  LibOption.Bloom = true;
  StageScene::Skin(characters, 7);
  const PixelImage frame = Frame();
  ASSERT_TRUE(LibOption.ShaderMode) << "the frame took the shader path";
  const std::vector<uint8_t> now = Shrunk(frame);

  if (const char* save = std::getenv("KZ_STAGE_FRAME_SAVE"); save && *save) {
    ASSERT_TRUE(Save(save, now)) << save;
    GTEST_SKIP() << "reference written to " << save;
  }
  const std::string path = std::string(KZ_TEST_FIXTURES) + "/render/stage_shader_frame.ppm.gz";
  const std::vector<uint8_t> reference = Load(path);
  ASSERT_EQ(reference.size(), now.size()) << path;

  // Mean and largest difference per channel, and how many shrunk pixels differ by more than 4.
  double sum = 0.0;
  int largest = 0, over = 0;
  for (size_t i = 0; i < now.size(); i += 3) {
    int worst = 0;
    for (int k = 0; k < 3; ++k) {
      const int d = std::abs(static_cast<int>(now[i + k]) - static_cast<int>(reference[i + k]));
      sum += d;
      worst = std::max(worst, d);
    }
    largest = std::max(largest, worst);
    over += worst > 4;
  }
  const double mean = sum / static_cast<double>(now.size());
  const double overShare = static_cast<double>(over) / static_cast<double>(SW * SH);
  EXPECT_LE(mean, 0.25) << "largest " << largest << ", share over 4: " << overShare;
  EXPECT_LE(largest, 8) << "mean " << mean;
  EXPECT_LE(overShare, 0.002) << "mean " << mean << ", largest " << largest;
  // The scene is there at all: the reference is not one flat colour.
  int lo = 255, hi = 0;
  for (uint8_t v : reference) lo = std::min<int>(lo, v), hi = std::max<int>(hi, v);
  EXPECT_GT(hi - lo, 100);
}

}  // namespace
