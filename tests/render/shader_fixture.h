// The shader path on the headless GL device: the game's settings (shader mode and bloom on,
// shadow colour 0.3, ambient 0.4, lighting on), the effect files of data/System, and a scene of
// quads before a camera at (0, 0, -5), lit from the camera's side and a little to the left.
#pragma once

#include <d3d9.h>
#include <gtest/gtest.h>
#include <win32_test.h>
#include <windows.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "app/frame_render.h"
#include "core/d3dapp.h"
#include "core/kz.h"
#include "render/shader_targets.h"
#include "render/text_queue.h"
#include "support/device_harness.h"
#include "support/frame_pixel_fixture.h"
#include "support/image_files.h"
#include "support/model_scene.h"
#include "support/temp_folder.h"

namespace ShaderScene {

constexpr UINT W = 320, H = 180;

// An 8-bit channel of a colour: 16 red, 8 green, 0 blue.
inline int Channel(D3DCOLOR c, int shift) { return static_cast<int>((c >> shift) & 0xFF); }

// Writes the image as a PNG file into $KZ_PIXEL_PNG_DIR, when that is set, for a look at it.
inline void PngWrite(const PixelImage& image, const std::string& name) {
  const char* dir = std::getenv("KZ_PIXEL_PNG_DIR");
  if (!dir || !*dir) return;
  const std::vector<uint8_t> png = testimg::Png(static_cast<int>(image.width), static_cast<int>(image.height),
                                                image.pixels, false);
  FileWrite(std::string(dir) + "/" + name + ".png", png);
}

class ShaderPixels : public FramePixelTest {
 protected:
  explicit ShaderPixels(D3DMULTISAMPLE_TYPE samples = D3DMULTISAMPLE_NONE, UINT width = W, UINT height = H)
      : FramePixelTest(width, height, samples) {}
  void SetUp() override {
    FramePixelTest::SetUp();
    if (HasFatalFailure()) return;
    // The settings these tests change go back as they were, so later tests see the engine's own.
    KeepAll(ScreenWidth, ScreenHeight, LibOption, KZ.LightFlag, KZ.Ambient, SysState.ShadowMap, SysState.ShadowColor,
            SceneLight.Position, SysState.LightTarget, SysState.CameraEye, SysState.CameraTarget);
    ScreenWidth = static_cast<int>(width_);
    ScreenHeight = static_cast<int>(height_);
    GameSettings();
    std::snprintf(KZ.DataFolder, sizeof KZ.DataFolder, "%s", KZ_SOURCE_DATA_DIR);
    Win32_MessageBoxCapture(&ShaderPixels::Box);
    Boxes().clear();
    Shader_Release();  // a device reset: every effect loads on its first use
  }
  void TearDown() override {
    Shader_Release();
    Win32_MessageBoxCapture(nullptr);
    KZ.DataFolder[0] = '\0';
    KZ.PostEffectParams = {};
    for (auto it = restore_.rbegin(); it != restore_.rend(); ++it) (*it)();
    restore_.clear();
    FramePixelTest::TearDown();
  }

  // Saves a setting's bytes now and writes them back at the end of the test.
  template <class T>
  void Keep(T& setting) {
    static_assert(std::is_trivially_copyable_v<T>);
    auto saved = std::make_shared<std::array<unsigned char, sizeof(T)>>();
    std::memcpy(saved->data(), &setting, sizeof(T));
    restore_.push_back([&setting, saved] { std::memcpy(&setting, saved->data(), sizeof(T)); });
  }
  template <class... T>
  void KeepAll(T&... settings) {
    (Keep(settings), ...);
  }
  std::vector<std::function<void()>> restore_;

  // Shader mode and bloom on, shadow colour 0.3, ambient 0.4, lighting on; the light at the
  // camera's side, 30 units to the left, aimed at the origin.
  static void GameSettings() {
    LibOption.ShaderMode = true;
    LibOption.Bloom = true;
    KZ.LightFlag = 1;
    KZ.Ambient[0] = KZ.Ambient[1] = KZ.Ambient[2] = 0.4f;
    SysState.ShadowMap = true;
    SysState.ShadowColor[0] = SysState.ShadowColor[1] = SysState.ShadowColor[2] = 0.0f;
    SysState.ShadowColor[3] = 0.3f;
    SceneLight.Position[0] = -30.0f, SceneLight.Position[1] = 0.0f, SceneLight.Position[2] = -50.0f;
    SysState.LightTarget[0] = SysState.LightTarget[1] = SysState.LightTarget[2] = 0.0f;
    SysState.CameraEye[0] = 0, SysState.CameraEye[1] = 0, SysState.CameraEye[2] = -5;
    SysState.CameraTarget[0] = SysState.CameraTarget[1] = SysState.CameraTarget[2] = 0;
    KZ.PostEffectParams.technique = 0;
    KZ.PostEffectParams.bloom_power = 1.0f;
  }

  static std::vector<std::string>& Boxes() {
    static std::vector<std::string> boxes;
    return boxes;
  }
  static int Box(HWND, const char* text, const char* caption, UINT) {
    Boxes().push_back(std::string(caption ? caption : "") + "|" + (text ? text : ""));
    return IDOK;
  }

  // A lit, shadow-casting quad model of one colour in mode 0.
  MODEL3_DATA* Quad(int* id, Scene::QUAD q, float r, float g, float b) {
    MODEL3_DATA* m = Scene::ModelNew(id);
    Scene::QuadAdd(m, q, Scene::Uniform(r, g, b, 255));
    m->ColorSource = 1;
    m->LightFlag = 1;
    m->Materials[0].ShadowCaster = 1;
    Scene::Ready(m, *id, 0);
    return m;
  }
};

}  // namespace ShaderScene
