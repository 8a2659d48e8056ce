// The shader path on the headless GL device: shadows, the post effects, missing and broken
// effect files, the fallback without float render targets, and GPU skinning against the CPU.
#include "shader_fixture.h"

#include <d3d9_test.h>
#include <win32_test.h>

#include <filesystem>
#include <set>

#include "../core/log_sink.h"
#include "models/model3_bone.h"
#include "support/temp_folder.h"

namespace {

using ShaderScene::Channel;
using ShaderScene::H;
using ShaderScene::PngWrite;
using ShaderScene::W;

class ShaderPath : public ShaderScene::ShaderPixels {};

uint64_t Checksum(const PixelImage& image) {
  uint64_t h = 1469598103934665603ull;
  for (D3DCOLOR c : image.pixels) h = (h ^ (c & 0xFFFFFF)) * 1099511628211ull;
  return h;
}

TEST_F(ShaderPath, ACasterDarkensThePlaneByTheShadowColourAndNothingElse) {
  int plane, caster;
  Quad(&plane, {-4, -3, 4, 3, 0}, 160, 160, 160);
  MODEL3_DATA* c = Quad(&caster, {-0.5f, -0.5f, 0.5f, 0.5f, 0}, 40, 90, 200);
  Scene::Place(plane, 0, 0, 0);
  const int o = Scene::Place(caster, 0, 0, -2);  // between the light and the plane
  Frame();
  const PixelImage shadowed = Frame();
  c->Materials[0].ShadowCaster = 0;
  const PixelImage open = Frame();
  PngWrite(shadowed, "shader_shadow");
  PngWrite(open, "shader_no_shadow");
  ASSERT_TRUE(LibOption.ShaderMode) << "the shader path stays on";

  // The light comes from 30 left, 50 back: the shadow falls 1.2 units right of the caster.
  int darker = 0, other = 0;
  for (UINT y = 0; y < H; ++y)
    for (UINT x = 0; x < W; ++x) {
      const D3DCOLOR a = shadowed.At(x, y), b = open.At(x, y);
      if (ColorNear(a, b, 2)) continue;
      // Inside the shadow every channel is 0.7 of the lit plane (mixed 0.3 toward black).
      const bool ratio = std::abs(Channel(a, 16) - Channel(b, 16) * 7 / 10) <= 2 &&
                         std::abs(Channel(a, 8) - Channel(b, 8) * 7 / 10) <= 2 &&
                         std::abs(Channel(a, 0) - Channel(b, 0) * 7 / 10) <= 2;
      if (ratio && x > W / 2)
        ++darker;
      else
        ++other;
    }
  EXPECT_GT(darker, 200) << "a shadow of the caster's size";
  EXPECT_LT(other, darker / 20) << "only the shadow's edge differs otherwise";
  (void)o;
}

TEST_F(ShaderPath, EveryPostEffectGivesItsOwnStableImageAndNineKeepsTheLast) {
  int a, b, c;
  Quad(&a, {-4, -3, 4, 3, 0}, 200, 180, 150);
  Quad(&b, {-2.5f, -1.5f, -0.5f, 1.5f, 0}, 220, 40, 40);
  Quad(&c, {0.5f, -1.0f, 2.5f, 1.0f, 0}, 40, 60, 230);
  Scene::Place(a, 0, 0, 0);
  Scene::Place(b, 0, 0, -1);
  Scene::Place(c, 0, 0, -1);
  std::set<uint64_t> sums;
  const char* names[7] = {"scene", "monochrome", "sepia", "reverse", "shade", "mosaic", "wave"};
  for (int type = 0; type < 7; ++type) {
    SCOPED_TRACE(type);
    KZ.PostEffectParams.technique = type;
    const PixelImage first = Frame();
    const PixelImage again = Frame();
    PngWrite(first, std::string("shader_post_") + names[type]);
    if (type != 6) {
      EXPECT_EQ(Checksum(first), Checksum(again)) << "the same image every frame";
    }
    EXPECT_TRUE(sums.insert(Checksum(first)).second) << "an image of its own";
    if (type == 1) {
      for (D3DCOLOR p : first.pixels)
        ASSERT_TRUE(Channel(p, 16) == Channel(p, 8) && Channel(p, 8) == Channel(p, 0)) << ColorText(p);
    }
  }
  KZ.PostEffectParams.technique = 3;
  const PixelImage reverse = Frame();
  KZ.PostEffectParams.technique = 9;
  EXPECT_EQ(Checksum(Frame()), Checksum(reverse)) << "9 keeps the reverse technique";
}

// Sharpness of a vertical edge: the columns of row y whose red moves more than 8 steps from both
// of its neighbours' plateaus.
int EdgeWidth(const PixelImage& image, UINT y, UINT x0, UINT x1) {
  const int left = Channel(image.At(x0, y), 16), right = Channel(image.At(x1, y), 16);
  int n = 0;
  for (UINT x = x0; x <= x1; ++x) {
    const int r = Channel(image.At(x, y), 16);
    if (std::abs(r - left) > 8 && std::abs(r - right) > 8) ++n;
  }
  return n;
}

TEST_F(ShaderPath, BloomHaloesGlowingMaterialsAndDepthOfFieldSoftensTheFar) {
  int back, glow, far;
  Quad(&back, {-40, -30, 40, 30, 0}, 30, 30, 40);
  MODEL3_DATA* g = Quad(&glow, {-0.4f, -0.4f, 0.4f, 0.4f, 0}, 255, 230, 80);
  g->Materials[0].Glow = 1;
  Quad(&far, {-60, 10, 0, 30, 0}, 230, 230, 230);
  Scene::Place(back, 0, 0, 95);
  Scene::Place(glow, 0, 0, -1);
  Scene::Place(far, 0, 0, 90);  // far behind the focus: its right edge is blurred
  const PixelImage bloom = Frame();
  LibOption.Bloom = false;
  const PixelImage plain = Frame();
  PngWrite(bloom, "shader_bloom_dof");
  PngWrite(plain, "shader_no_bloom_dof");
  // Just outside the glowing square the halo lifts the dark surroundings.
  UINT edge = W / 2;
  while (edge < W && Channel(plain.At(edge, H / 2), 8) > 150) ++edge;
  const D3DCOLOR halo = bloom.At(edge + 4, H / 2), none = plain.At(edge + 4, H / 2);
  EXPECT_GT(Channel(halo, 16), Channel(none, 16) + 20) << ColorText(halo) << " " << ColorText(none);
  // The far quad's edge spreads over several columns; the near square's stays sharp.
  UINT farEdge = 0;
  const UINT farRow = 40;
  for (UINT x = 0; x + 1 < W; ++x)
    if (Channel(plain.At(x, farRow), 16) > 120 && Channel(plain.At(x + 1, farRow), 16) <= 120) farEdge = x;
  ASSERT_GT(farEdge, 8u);
  EXPECT_GE(EdgeWidth(plain, farRow, farEdge - 8, farEdge + 8), 3);
  EXPECT_LE(EdgeWidth(plain, H / 2, edge - 8, edge + 8), 2);
}

// A data folder with the effect files of data/System, leaving some out.
void EffectFolder(const TempFolder& dir, std::initializer_list<const char*> files) {
  std::filesystem::create_directories(dir / "System/HLSL");
  for (const char* f : files)
    std::filesystem::copy_file(std::string(KZ_SOURCE_DATA_DIR) + "/System/HLSL/" + f,
                               dir / (std::string("System/HLSL/") + f));
}

TEST_F(ShaderPath, WithoutHLSL3DOneBoxPerResetAndThe2DPassStillDraws) {
  TempFolder dir;
  EffectFolder(dir, {"HLSL_2D.fx"});
  std::snprintf(KZ.DataFolder, sizeof KZ.DataFolder, "%s", dir.path().c_str());
  KZ.BackColor[0] = 20, KZ.BackColor[1] = 40, KZ.BackColor[2] = 60;
  KZ.PostEffectParams.technique = 3;  // reverse: the 2D pass shows it drew
  for (int frame = 0; frame < 3; ++frame) {
    const PixelImage image = Frame();
    EXPECT_TRUE(ColorNear(image.At(W / 2, H / 2), 0xFFEBD7C3, 2)) << ColorText(image.At(W / 2, H / 2));
  }
  ASSERT_EQ(Boxes().size(), 1u);
  EXPECT_EQ(Boxes()[0].rfind("ERROR|", 0), 0u);
  EXPECT_NE(Boxes()[0].find("HLSL_3D.fx"), std::string::npos) << "the path, without a compiler text";
  Shader_Release();
  Frame();
  EXPECT_EQ(Boxes().size(), 2u) << "once more after the next reset";
}

TEST_F(ShaderPath, WithoutHLSL2DTheBackBufferShowsTheBackground) {
  TempFolder dir;
  EffectFolder(dir, {"HLSL_3D.fx"});
  std::snprintf(KZ.DataFolder, sizeof KZ.DataFolder, "%s", dir.path().c_str());
  KZ.BackColor[0] = 20, KZ.BackColor[1] = 40, KZ.BackColor[2] = 60;
  h_.Device()->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFFFF00FF, 1.0f, 0);  // what a last frame left
  const PixelImage image = Frame();
  EXPECT_TRUE(ColorNear(image.At(W / 2, H / 2), 0xFF14283C, 0)) << ColorText(image.At(W / 2, H / 2));
  EXPECT_EQ(Boxes().size(), 1u);
}

TEST_F(ShaderPath, ABrokenEffectFileShowsItsCompilerText) {
  TempFolder dir;
  EffectFolder(dir, {"HLSL_2D.fx"});
  std::ofstream(dir / "System/HLSL/HLSL_3D.fx") << "fragment P %%\nvoid main() { kz_FragColor = nonsense; }\n%%\n"
                                                   "technique T { pass { fragment = P; } }\n";
  std::snprintf(KZ.DataFolder, sizeof KZ.DataFolder, "%s", dir.path().c_str());
  Frame();
  ASSERT_EQ(Boxes().size(), 1u);
  EXPECT_NE(Boxes()[0].find("nonsense"), std::string::npos) << Boxes()[0];
}

TEST_F(ShaderPath, ThePrecompiledFormsStandInForMissingTextFiles) {
  TempFolder dir;
  std::filesystem::create_directories(dir / "System/HLSL");
  for (const char* f : {"HLSL_2D.fxo", "HLSL_3D.fxo"})
    std::filesystem::copy_file(std::string(KZ_BUILT_DATA_DIR) + "/System/HLSL/" + f,
                               dir / (std::string("System/HLSL/") + f));
  int plane;
  Quad(&plane, {-4, -3, 4, 3, 0}, 160, 160, 160);
  Scene::Place(plane, 0, 0, 0);
  const PixelImage text = Frame();
  Shader_Release();
  std::snprintf(KZ.DataFolder, sizeof KZ.DataFolder, "%s", dir.path().c_str());
  const PixelImage compiled = Frame();
  EXPECT_TRUE(Boxes().empty());
  EXPECT_EQ(Checksum(text), Checksum(compiled));
}

TEST_F(ShaderPath, WithoutFloatTargetsTheNextFramesEqualTheFixedPath) {
  int plane;
  Quad(&plane, {-4, -3, 4, 3, 0}, 160, 120, 90);
  Scene::Place(plane, 0, 0, 0);
  D3D9_GlDenyFormats({D3DFMT_R32F, D3DFMT_R16F});
  LogCapture log;
  Frame();
  const PixelImage afterwards = Frame();
  D3D9_GlDenyFormats({});
  EXPECT_FALSE(LibOption.ShaderMode);
  const std::vector<std::string> lines = log.Lines();
  auto logged = [&](const char* text) {
    for (const std::string& l : lines)
      if (l.find(text) != std::string::npos) return true;
    return false;
  };
  EXPECT_TRUE(logged("ShadowMap D3DFMT_R32F"));
  EXPECT_TRUE(logged("ShadowMap D3DFMT_R16F"));
  EXPECT_TRUE(logged("ShadowMap 未対応"));
  Shader_Release();
  LibOption.ShaderMode = false;
  const PixelImage fixed = Frame();
  EXPECT_EQ(Checksum(afterwards), Checksum(fixed));
}

// A quad of two halves: the left half follows bone 0, the right half blends bones 0 and 1.
MODEL3_DATA* SkinnedQuad(int* id, int mode, int bones) {
  MODEL3_DATA* m = Scene::ModelNew(id);
  Scene::QuadAdd(m, {-1.0f, -0.5f, 0.0f, 0.5f, 0}, Scene::Uniform(230, 120, 40, 255));
  Scene::QuadAdd(m, {0.0f, -0.5f, 1.0f, 0.5f, 0}, Scene::Uniform(60, 200, 90, 255));
  m->ColorSource = 1;
  m->BoneCount = bones;
  for (int k = 4; k < 8; ++k) m->SkinWeights[k] = SKIN_WEIGHT{1, 0, 0.5f, 0};
  m->SkinWeights[5].Weight = 0.25f;
  Scene::Ready(m, *id, mode);
  m->Animated = 1;
  KZ.Matrix_Translation(&Model3_StateGet(*id)->BoneMatrices[1].Pose, 0.6f, 0.4f, 0.0f);
  EXPECT_TRUE(Model3_SkinUpdate(m, *id));
  return m;
}

// On the fixed path Bone.fx draws the material itself; on the shader path it is begun inside the
// scene pass of HLSL_3D.fx. Either way the picture is the CPU-skinned one.
TEST_F(ShaderPath, GpuSkinningMatchesTheCpuAndFortyBonesDrawAsModeZero) {
  KZ.LightFlag = 0;
  SysState.ShadowMap = false;
  struct CASE {
    bool shader;
    int bones;
  };
  for (const CASE& k : {CASE{false, 2}, CASE{false, 40}, CASE{true, 2}}) {
    const int bones = k.bones;
    LibOption.ShaderMode = k.shader;
    SCOPED_TRACE(testing::Message() << bones << " bones, shader mode " << k.shader);
    int cpu, gpu;
    SkinnedQuad(&cpu, 0, bones);
    Scene::Place(cpu, 0, 0, 0);
    const PixelImage reference = Frame();
    PngWrite(reference, "shader_skin_cpu_" + std::to_string(bones) + (k.shader ? "_shader" : ""));
    Model3_FreeAll();
    CharaObject_FreeAll();
    SkinnedQuad(&gpu, 5, bones);
    Scene::Place(gpu, 0, 0, 0);
    const PixelImage skinned = Frame();
    PngWrite(skinned, "shader_skin_" + std::to_string(bones) + (k.shader ? "_shader" : ""));
    int lit = 0, off = 0;
    for (size_t i = 0; i < reference.pixels.size(); ++i) {
      if (reference.pixels[i] & 0xFFFFFF) ++lit;
      if (!ColorNear(reference.pixels[i], skinned.pixels[i], 2)) ++off;
    }
    EXPECT_GT(lit, 1000);
    EXPECT_LE(off, lit / 200) << "edge pixels at most";
    EXPECT_TRUE(Boxes().empty());
    Model3_FreeAll();
    CharaObject_FreeAll();
  }
}

}  // namespace
