// The shader path on the recording device: what the bloom switch and the pseudo reflection draw
// into which target, and what they read.
#include <win32_test.h>

#include <string>

#include "app/frame_render.h"
#include "render/shader_targets.h"
#include "support/model_recording.h"

namespace {

// Fixture for the shader path on the recording device, with each test starting from a released
// shader state.
class ShaderCalls : public ModelCalls {
 protected:
  void SetUp() override {
    ModelCalls::SetUp();
    // Message boxes are answered with IDOK at once, so a failed load does not block the run.
    std::snprintf(KZ.DataFolder, sizeof KZ.DataFolder, "%s", KZ_SOURCE_DATA_DIR);
    Win32_MessageBoxCapture([](HWND, const char*, const char*, UINT) { return IDOK; });
    LibOption.ShaderMode = true;
    LibOption.Bloom = true;
    ScreenWidth = 1920;
    ScreenHeight = 1080;
    // Releasing here means the first RenderFrame of a test builds the effect and targets under
    // these options.
    Shader_Release();
  }
  void TearDown() override {
    // The shader is released before the data folder is cleared and the base fixture tears down.
    Shader_Release();
    Win32_MessageBoxCapture(nullptr);
    KZ.DataFolder[0] = '\0';
    ModelCalls::TearDown();
  }

  // The recorded name of a surface or texture ("surf12", "tex7"), learnt by setting it once.
  static std::string SurfaceName(IDirect3DSurface9* s) {
    IDirect3DSurface9* kept = nullptr;
    // GetRenderTarget adds a reference, which the Release below gives back once the target is
    // restored.
    D3DDevice->GetRenderTarget(0, &kept);
    D3D9_ClearRecordedCalls();
    D3DDevice->SetRenderTarget(0, s);
    const std::string text = D3D9_RecordedCallTexts("SetRenderTarget").at(0);
    D3DDevice->SetRenderTarget(0, kept);
    kept->Release();
    D3D9_ClearRecordedCalls();
    // The surface name sits between ", " and the closing bracket; for "SetRenderTarget(0, surf12)"
    // the start is 17 + 2 = 19 and the length is 26 - 17 - 3 = 6, giving "surf12".
    return text.substr(text.find(", ") + 2, text.size() - text.find(", ") - 3);
  }
  static std::string TextureName(IDirect3DBaseTexture9* t) {
    D3D9_ClearRecordedCalls();
    D3DDevice->SetTexture(0, t);
    const std::string text = D3D9_RecordedCallTexts("SetTexture").at(0);
    // Stage 0 is unbound again so the probe leaves no texture behind.
    D3DDevice->SetTexture(0, nullptr);
    D3D9_ClearRecordedCalls();
    return text.substr(text.find(", ") + 2, text.size() - text.find(", ") - 3);
  }
  // True when any recorded text contains part anywhere.
  static bool Has(const std::vector<std::string>& texts, const std::string& part) {
    for (const std::string& t : texts)
      if (t.find(part) != std::string::npos) return true;
    return false;
  }
};

TEST_F(ShaderCalls, BloomOffSetsNoTex3ClearsBloomFlagAndDrawsNothingIntoTheBloomTargets) {
  int id;
  MODEL3_DATA* m = Quad(0, &id);
  m->Materials[0].Glow = 1;
  Scene::Place(id, 0, 0, 0);
  // The first frame creates the targets whose names are learnt below.
  RenderFrame();
  // The closing ")" keeps "surf1" from matching "surf12".
  const std::string ct2 = SurfaceName(ShaderTargets.ColorSurface[2]) + ")";
  const std::string ct3 = SurfaceName(ShaderTargets.ColorSurface[3]) + ")";
  const std::string tex3 = TextureName(ShaderTargets.Color[3]) + ")";

  // The probes ended by clearing the recording, so the texts read next come from this frame alone.
  RenderFrame();
  std::vector<std::string> on = D3D9_RecordedCallTexts();
  EXPECT_TRUE(Has(on, "SetRenderTarget(0, " + ct2));
  EXPECT_TRUE(Has(on, "SetRenderTarget(0, " + ct3));
  EXPECT_TRUE(Has(on, tex3)) << "the blend reads the bloom copies";

  LibOption.Bloom = false;
  Shader_Release();  // a fresh effect: "Tex3" holds nothing from the bloom frames
  RenderFrame();
  // The targets are rebuilt after the release, so their names are learnt again.
  const std::string ct2b = SurfaceName(ShaderTargets.ColorSurface[2]) + ")";
  const std::string ct3b = SurfaceName(ShaderTargets.ColorSurface[3]) + ")";
  const std::string tex3b = TextureName(ShaderTargets.Color[3]) + ")";
  RenderFrame();
  std::vector<std::string> off = D3D9_RecordedCallTexts();
  EXPECT_FALSE(Has(off, "SetRenderTarget(0, " + ct2b));
  EXPECT_FALSE(Has(off, "SetRenderTarget(0, " + ct3b));
  EXPECT_FALSE(Has(off, tex3b));
  std::vector<std::string> flags = D3D9_RecordedCallTexts("ProgramSet BloomFlag");
  ASSERT_FALSE(flags.empty());
  // Every BloomFlag set must end with ", 1, 0)".
  for (const std::string& f : flags) EXPECT_NE(f.find(", 1, 0)"), std::string::npos) << f;
}

TEST_F(ShaderCalls, ThePseudoReflectionReadsACopyOfTheSceneTarget) {
  int id;
  MODEL3_DATA* m = Quad(0, &id);
  m->Materials[0].ReflectFlag = 1;
  m->Materials[0].Reflectivity = 0.5f;
  Scene::Place(id, 0, 0, 0);
  RenderFrame();
  const std::string ct4 = SurfaceName(ShaderTargets.ColorSurface[4]) + ")";
  const std::string tex4 = TextureName(ShaderTargets.Color[4]) + ")";
  const std::string tex1 = TextureName(ShaderTargets.Color[1]) + ")";
  RenderFrame();
  bool intoScene = false, copyRead = false, drawnWithCopy = false;
  for (const std::string& t : D3D9_RecordedCallTexts()) {
    // intoScene follows the latest SetRenderTarget and is true only while the scene target is
    // bound.
    if (t.rfind("SetRenderTarget", 0) == 0) intoScene = t.find(ct4) != std::string::npos;
    if (!intoScene) continue;
    // While drawing into the scene target, its own texture must never be read.
    EXPECT_FALSE(t.rfind("SetTexture", 0) == 0 && t.find(tex4) != std::string::npos) << t;
    if (t.rfind("SetTexture", 0) == 0 && t.find(tex1) != std::string::npos) copyRead = true;
    // A draw only counts once the copy has been bound.
    if (copyRead && t.rfind("Draw", 0) == 0) drawnWithCopy = true;
  }
  EXPECT_TRUE(drawnWithCopy) << "the reflective material is drawn over the copy";
}

}  // namespace
