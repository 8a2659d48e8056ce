// The shader path on the headless GL device: shadows, the post effects, missing and broken
// effect files, the fallback without float render targets, GPU skinning against the CPU, the draws
// that run effects of their own away from the origin, scrolling textures and self-shadowing.
#include <d3d9_test.h>
#include <win32_test.h>

#include <filesystem>
#include <set>

#include "models/model3_bone.h"
#include "render/bump_map.h"
#include "shader_fixture.h"
#include "support/log_sink.h"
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
  // Pixels on the caster's outline take a little of the plane beside them when the frame is
  // scaled to the back buffer.
  auto silhouette = [&](UINT x, UINT y) {
    if (x == 0 || y == 0 || x + 1 >= W || y + 1 >= H) return true;
    for (int d = -1; d <= 1; d += 2)
      if (!ColorNear(open.At(x + d, y), open.At(x, y), 2) || !ColorNear(open.At(x, y + d), open.At(x, y), 2))
        return true;
    return false;
  };
  int darker = 0, edge = 0, other = 0;
  for (UINT y = 0; y < H; ++y)
    for (UINT x = 0; x < W; ++x) {
      const D3DCOLOR a = shadowed.At(x, y), b = open.At(x, y);
      if (ColorNear(a, b, 2)) continue;
      // Inside the shadow every channel is 0.7 of the lit plane (mixed 0.3 toward black); its
      // filtered edge lies between the two, grey as the plane.
      const bool ratio = std::abs(Channel(a, 16) - Channel(b, 16) * 7 / 10) <= 2 &&
                         std::abs(Channel(a, 8) - Channel(b, 8) * 7 / 10) <= 2 &&
                         std::abs(Channel(a, 0) - Channel(b, 0) * 7 / 10) <= 2;
      const bool between = Channel(a, 16) < Channel(b, 16) && Channel(a, 16) >= Channel(b, 16) * 7 / 10 - 2 &&
                           std::abs(Channel(a, 16) - Channel(a, 0)) <= 2;
      if (ratio && x > W / 2)
        ++darker;
      else if (between && x > W / 2)
        ++edge;
      else if (!silhouette(x, y))
        ++other;
    }
  EXPECT_GT(darker, 200) << "a shadow of the caster's size";
  EXPECT_LT(edge, darker * 2) << "a soft edge, narrower than the shadow";
  EXPECT_LT(other, darker / 20) << "nothing else differs";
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

// A projection as the game's, reaching far beyond the fixture's 100 units.
void DeepProjection() {
  D3DXMATRIX projection;
  D3DXMatrixPerspectiveFovLH(&projection, 3.14159265f / 4, static_cast<float>(W) / H, 0.1f, 65000.0f);
  D3DDevice->SetTransform(D3DTS_PROJECTION, &projection);
}

TEST_F(ShaderPath, BloomHaloesGlowingMaterialsAndDepthOfFieldSoftensTheFar) {
  DeepProjection();
  int back, glow, far;
  Quad(&back, {-130, -100, 130, 100, 0}, 30, 30, 40);
  MODEL3_DATA* g = Quad(&glow, {-0.4f, -0.4f, 0.4f, 0.4f, 0}, 255, 230, 80);
  g->Materials[0].Glow = 1;
  Quad(&far, {-195, 32, 0, 96, 0}, 230, 230, 230);
  Scene::Place(back, 0, 0, 310);
  Scene::Place(glow, 0, 0, -1);
  Scene::Place(far, 0, 0, 300);  // far behind the focus: its right edge is blurred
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

// What the walking camera follows, 60 to 95 units before it, is in focus: a quad at those depths
// has the same sharp edge as one just before the camera.
TEST_F(ShaderPath, TheDepthOfFieldKeepsWhatTheCameraFollowsSharp) {
  DeepProjection();
  for (float depth : {4.0f, 60.0f, 95.0f}) {
    SCOPED_TRACE(depth);
    int back, front;
    Quad(&back, {-400, -300, 400, 300, 0}, 30, 30, 40);
    const float half = depth * 0.2f;  // the same size on screen at every depth
    Quad(&front, {-half, -half, 0, half, 0}, 230, 230, 230);
    Scene::Place(back, 0, 0, 950);
    Scene::Place(front, 0, 0, depth - 5.0f);
    const PixelImage image = Frame();
    UINT edge = 0;
    for (UINT x = 0; x + 1 < W; ++x)
      if (Channel(image.At(x, H / 2), 16) > 120 && Channel(image.At(x + 1, H / 2), 16) <= 120) edge = x;
    ASSERT_GT(edge, 8u);
    EXPECT_LE(EdgeWidth(image, H / 2, edge - 8, edge + 8), 2);
    Model3_FreeAll();
    CharaObject_FreeAll();
  }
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
  dir.Write("System/HLSL/HLSL_3D.fx",
            "fragment P %%\nvoid main() { kz_FragColor = nonsense; }\n%%\n"
            "technique T { pass { fragment = P; } }\n");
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
  EXPECT_TRUE(log.Contains("ShadowMap D3DFMT_R32F"));
  EXPECT_TRUE(log.Contains("ShadowMap D3DFMT_R16F"));
  EXPECT_TRUE(log.Contains("ShadowMap 未対応"));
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
// scene pass of HLSL_3D.fx. Either way the picture is the CPU-skinned one, at the object's place.
TEST_F(ShaderPath, GpuSkinningMatchesTheCpuAndFortyBonesDrawAsModeZero) {
  KZ.LightFlag = 0;
  SysState.ShadowMap = false;
  struct CASE {
    bool shader;
    int bones;
  };
  for (const CASE& k : {CASE{false, 2}, CASE{false, 40}, CASE{true, 2}, CASE{true, 40}}) {
    const int bones = k.bones;
    LibOption.ShaderMode = k.shader;
    SCOPED_TRACE(testing::Message() << bones << " bones, shader mode " << k.shader);
    int cpu, gpu;
    SkinnedQuad(&cpu, 0, bones);
    Scene::Place(cpu, 1.5f, 0.3f, 0);  // away from the origin: the draw uses the object's place
    const PixelImage reference = Frame();
    PngWrite(reference, "shader_skin_cpu_" + std::to_string(bones) + (k.shader ? "_shader" : ""));
    Model3_FreeAll();
    CharaObject_FreeAll();
    SkinnedQuad(&gpu, 5, bones);
    Scene::Place(gpu, 1.5f, 0.3f, 0);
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

// Pixels of two images that differ by more than the tolerance, and the pixels drawn in the first.
struct DIFF {
  int drawn = 0, off = 0;
};
DIFF Compare(const PixelImage& reference, const PixelImage& image, int tolerance) {
  DIFF d;
  for (size_t i = 0; i < reference.pixels.size(); ++i) {
    if (reference.pixels[i] & 0xFFFFFF) ++d.drawn;
    if (!ColorNear(reference.pixels[i], image.pixels[i], tolerance)) ++d.off;
  }
  return d;
}

// The mean column of the pixels brighter than black.
double DrawnColumn(const PixelImage& image) {
  double sum = 0;
  int n = 0;
  for (UINT y = 0; y < H; ++y)
    for (UINT x = 0; x < W; ++x)
      if ((Channel(image.At(x, y), 16) | Channel(image.At(x, y), 8) | Channel(image.At(x, y), 0)) > 8) sum += x, ++n;
  return n ? sum / n : -1.0;
}

// The draws that run an effect of their own build their matrices from the device's world
// transform: on both paths a bump-mapped quad (mode 6) lands where the same quad drawn in mode 0
// lands, and the bump ground (mode 7) where its object stands.
TEST_F(ShaderPath, BumpDrawsLandAtTheirObjectOnBothPaths) {
  Keep(KZ.ProgramFolder);
  std::snprintf(KZ.DataFolder, sizeof KZ.DataFolder, "%s", KZ_BUILT_DATA_DIR);
  std::snprintf(KZ.ProgramFolder, sizeof KZ.ProgramFolder, "%s",
                std::filesystem::path(KZ_BUILT_DATA_DIR).parent_path().c_str());
  KZ.LightFlag = 0;
  SysState.ShadowMap = false;
  // The light straight along the quad's normal: the flat normal map lights the decal fully.
  SceneLight.Position[0] = 0, SceneLight.Position[1] = 0, SceneLight.Position[2] = -100;
  IDirect3DTexture9* decal = h_.MakeTexture(1, 1, {0xFFC87850});
  IDirect3DTexture9* flat = h_.MakeTexture(1, 1, {0xFF8080FF});
  auto quad = [&](int mode) {
    int id;
    MODEL3_DATA* m = Scene::ModelNew(&id);
    Scene::QuadAdd(m, Scene::QUAD{-1.0f, -0.8f, 1.0f, 0.8f, 0}, Scene::Uniform(255, 255, 255, 255));
    m->ColorSource = 1;
    m->Materials[0].TextureOn = 1;
    m->Materials[0].TextureNo = 1;
    m->Materials[0].BumpTexture = 2;
    Scene::Ready(m, id, mode);
    MODEL3_STATE* s = Model3_StateGet(id);
    s->Textures.assign(3, nullptr);
    s->Textures[1] = decal;
    s->Textures[2] = flat;
    Scene::Place(id, 1.6f, -0.5f, 1.0f);
  };
  auto clear = [] {
    for (int id = 0; id < Model3_Count(); ++id)
      if (MODEL3_STATE* s = Model3_StateGet(id)) s->Textures.clear();
    Model3_FreeAll();
    CharaObject_FreeAll();
  };
  for (bool shader : {false, true}) {
    SCOPED_TRACE(shader ? "shader path" : "fixed path");
    LibOption.ShaderMode = shader;
    quad(0);
    const PixelImage reference = Frame();
    clear();
    quad(6);
    Frame();  // BumpMap.fx loads
    const PixelImage bumped = Frame();
    clear();
    PngWrite(reference, std::string("shader_place_mode0_") + (shader ? "shader" : "fixed"));
    PngWrite(bumped, std::string("shader_place_mode6_") + (shader ? "shader" : "fixed"));
    const DIFF d = Compare(reference, bumped, 2);
    EXPECT_GT(d.drawn, 1000);
    EXPECT_LE(d.off, d.drawn / 100) << "edge pixels at most";
  }
  decal->Release();
  flat->Release();

  // The ground is 60 units square; seen from above and behind, 40 units to the right of the
  // origin it shows right of the centre, on both paths alike.
  DeepProjection();
  KZ.Camera_EyeSet(0, 90, -120);
  double column[2][2] = {};
  for (int shader = 0; shader < 2; ++shader)
    for (int at = 0; at < 2; ++at) {
      SCOPED_TRACE(testing::Message() << "shader " << shader << ", at " << at * 40);
      LibOption.ShaderMode = shader == 1;
      int id;
      MODEL3_DATA* m = Scene::ModelNew(&id);
      Scene::QuadAdd(m, Scene::QUAD{}, Scene::Uniform(255, 255, 255, 255));
      Scene::Ready(m, id, 7);
      Scene::Place(id, at * 40.0f, 0, 0);
      Frame();  // the effect and the ground load
      Frame();
      const PixelImage image = Frame();
      PngWrite(image, "shader_place_mode7_" + std::to_string(shader) + "_" + std::to_string(at));
      column[shader][at] = DrawnColumn(image);
      ASSERT_GE(column[shader][at], 0.0) << "the ground is drawn";
      clear();
    }
  EXPECT_NEAR(column[0][0], W / 2.0, 6.0);
  EXPECT_NEAR(column[1][0], W / 2.0, 6.0);
  EXPECT_GT(column[0][1], column[0][0] + 30);
  EXPECT_NEAR(column[1][1], column[0][1], 6.0) << "the shader path puts it where the fixed path does";
  BumpMap_Release();
}

// A scrolling texture moves on both paths in the game's draw modes: a quad textured red on its left
// half and blue on its right, its texture scrolled by half its width, shows blue and red.
TEST_F(ShaderPath, ScrollingTexturesMoveOnBothPathsInModesTwoThreeFourAndNine) {
  KZ.LightFlag = 0;
  SysState.ShadowMap = false;
  IDirect3DTexture9* texture = h_.MakeTexture(4, 1, {0xFFE02020, 0xFFE02020, 0xFF2020E0, 0xFF2020E0});
  constexpr D3DCOLOR RED = 0xFFE02020, BLUE = 0xFF2020E0;
  for (bool shader : {false, true})
    for (int mode : {2, 3, 4, 9}) {
      SCOPED_TRACE(testing::Message() << "mode " << mode << (shader ? ", shader path" : ", fixed path"));
      LibOption.ShaderMode = shader;
      int id;
      MODEL3_DATA* m = Scene::ModelNew(&id);
      Scene::QuadAdd(m, Scene::QUAD{-2.0f, -1.0f, 2.0f, 1.0f, 0}, Scene::Uniform(255, 255, 255, 255));
      m->ColorSource = 1;
      MODEL3_MATERIAL& mat = m->Materials[0];
      mat.TextureOn = 1;
      mat.TextureNo = 1;
      mat.UvScroll = 1;
      Scene::Ready(m, id, mode);
      m->Animated = 1;  // as a model with a scrolling material is
      MODEL3_STATE* s = Model3_StateGet(id);
      s->Textures.assign(2, nullptr);
      s->Textures[1] = texture;
      Scene::Place(id, 0, 0, 0);
      // The quad spans about x 73..247: its left and right quarters lie well inside each colour.
      const UINT left = W / 2 - 44, right = W / 2 + 44;
      ASSERT_TRUE(Model3_SkinUpdate(m, id));
      const PixelImage still = Frame();
      EXPECT_TRUE(ColorNear(still.At(left, H / 2), RED, 3)) << ColorText(still.At(left, H / 2));
      EXPECT_TRUE(ColorNear(still.At(right, H / 2), BLUE, 3)) << ColorText(still.At(right, H / 2));
      mat.ScrollOffset[0] = 0.5;
      ASSERT_TRUE(Model3_SkinUpdate(m, id));
      const PixelImage moved = Frame();
      PngWrite(moved, "shader_scroll_" + std::to_string(mode) + (shader ? "_shader" : "_fixed"));
      EXPECT_TRUE(ColorNear(moved.At(left, H / 2), BLUE, 3)) << ColorText(moved.At(left, H / 2));
      EXPECT_TRUE(ColorNear(moved.At(right, H / 2), RED, 3)) << ColorText(moved.At(right, H / 2));
      s->Textures.clear();
      Model3_FreeAll();
      CharaObject_FreeAll();
    }
  texture->Release();
}

// The displaced copy of draw mode 8 is drawn with the model's corner colours, as mode 0 draws the
// model itself; a displacement texture of blue 0 leaves the copy where the model is.
TEST_F(ShaderPath, DrawModeEightKeepsTheModelsCornerColoursOnBothPaths) {
  KZ.LightFlag = 0;
  SysState.ShadowMap = false;
  LibOption.Bloom = false;
  constexpr D3DCOLOR QUAD = 0xFFC86432;  // (200, 100, 50)
  for (bool shader : {false, true})
    for (int mode : {0, 8}) {
      SCOPED_TRACE(testing::Message() << "mode " << mode << (shader ? ", shader path" : ", fixed path"));
      LibOption.ShaderMode = shader;
      int id;
      MODEL3_DATA* m = Scene::ModelNew(&id);
      Scene::QuadAdd(m, {}, Scene::Uniform(200, 100, 50, 255));
      m->ColorSource = 1;
      m->SubdivLevel = 0;
      m->TextureCount = 2;
      m->Textures.resize(2);
      m->Materials[0].DisplaceTexture = 1;
      Scene::Ready(m, id, 0);
      MODEL3_STATE* s = Model3_StateGet(id);
      s->Textures[1] = h_.MakeTexture(1, 1, {0xFF000000});
      Model3_DrawModeSet(m, mode);
      ASSERT_TRUE(Model3_BufferUpdate(m, id));
      if (mode == 8) {
        ASSERT_GE(Model3_MeshDisplaceId(id), 0);
      }
      Scene::Place(id, 0, 0, 0);
      const PixelImage image = Frame();
      PngWrite(image, "mode_" + std::to_string(mode) + (shader ? "_shader" : "_fixed"));
      EXPECT_TRUE(ColorNear(image.At(W / 2, H / 2), QUAD, 2)) << ColorText(image.At(W / 2, H / 2));
      EXPECT_TRUE(ColorNear(image.At(2, 2), 0xFF000000, 1)) << ColorText(image.At(2, 2));
      Model3_FreeAll();
      CharaObject_FreeAll();
    }
}

// A box of side 2, its six faces wound clockwise seen from outside, with outward normals.
MODEL3_DATA* BoxModel(int* id, float grey) {
  MODEL3_DATA* m = Scene::ModelNew(id);
  struct SIDE {
    D3DXVECTOR3 n, up;
  };
  const SIDE sides[6] = {{{0, 0, -1}, {0, 1, 0}}, {{0, 0, 1}, {0, 1, 0}}, {{-1, 0, 0}, {0, 1, 0}},
                         {{1, 0, 0}, {0, 1, 0}},  {{0, 1, 0}, {0, 0, 1}}, {{0, -1, 0}, {0, 0, 1}}};
  for (const SIDE& side : sides) {
    const D3DXVECTOR3 right(side.n.y * side.up.z - side.n.z * side.up.y, side.n.z * side.up.x - side.n.x * side.up.z,
                            side.n.x * side.up.y - side.n.y * side.up.x);
    const D3DXVECTOR3 corner[4] = {side.n - right + side.up, side.n + right + side.up, side.n + right - side.up,
                                   side.n - right - side.up};
    MODEL3_FACE face;
    face.CornerCount = 4;
    face.Normal[0] = side.n.x, face.Normal[1] = side.n.y, face.Normal[2] = side.n.z;
    for (int k = 0; k < 4; ++k) {
      const int i = m->PositionCount++;
      m->Positions.push_back(FLOAT3{corner[k].x, corner[k].y, corner[k].z});
      m->Normals.push_back(FLOAT3{side.n.x, side.n.y, side.n.z});
      m->Colors.push_back(FLOAT4{grey, grey, grey, 255});
      m->Uvs.push_back(FLOAT2{0, 0});
      m->SkinWeights.push_back(SKIN_WEIGHT{});
      m->SkinnedPositions.push_back(FLOAT3{});
      m->AveragedNormals.push_back(FLOAT3{});
      for (int c = 0; c < 4; ++c) face.Corner[k][c] = i;
    }
    m->Faces.push_back(face);
    m->FaceCount += 1;
  }
  m->NormalCount = m->ColorCount = m->UvCount = m->PositionCount;
  m->ColorSource = 1;
  m->LightFlag = 1;
  m->Materials[0].ShadowCaster = 1;
  Scene::Ready(m, *id, 0);
  return m;
}

// A lit box turned to the camera, the light from the left and above: its lit faces show exactly
// what they show without shadows (no dots of self-shadowing), and its face turned from the light
// is darkened evenly by the shadow colour, up to the edge it shares with a lit face.
TEST_F(ShaderPath, ABoxShadowingItselfShowsACleanLitSideAndACleanShadow) {
  SceneLight.Position[0] = -80, SceneLight.Position[1] = 30, SceneLight.Position[2] = 10;
  KZ.Camera_EyeSet(0, 3, -6);
  int id;
  BoxModel(&id, 200);
  const int o = Scene::Place(id, 0, -0.5f, 1.0f);
  CharaObject_Get(o)->Rotation[0] = 35.0f;
  CharaObject_MatrixUpdate(o);
  const PixelImage shadowed = Frame();
  SysState.ShadowMap = false;
  const PixelImage open = Frame();
  PngWrite(shadowed, "shader_box_shadowed");
  PngWrite(open, "shader_box_open");
  // Pixels inside a face: their neighbours two columns and rows around have their colour.
  auto inside = [&](UINT x, UINT y) {
    if (x < 2 || y < 2 || x + 2 >= W || y + 2 >= H) return false;
    for (int dy = -2; dy <= 2; ++dy)
      for (int dx = -2; dx <= 2; ++dx)
        if (!ColorNear(open.At(x + dx, y + dy), open.At(x, y), 2)) return false;
    return true;
  };
  int lit = 0, shade = 0, dotted = 0, uneven = 0;
  for (UINT y = 0; y < H; ++y)
    for (UINT x = 0; x < W; ++x) {
      const D3DCOLOR a = open.At(x, y), b = shadowed.At(x, y);
      if (!(a & 0xFFFFFF) || !inside(x, y)) continue;
      const int grey = Channel(a, 16);
      if (grey <= 90) {  // ambient only: the face turned from the light
        ++shade;
        if (std::abs(Channel(b, 16) - grey * 7 / 10) > 2) ++uneven;
      } else {
        ++lit;
        if (!ColorNear(a, b, 2)) ++dotted;
      }
    }
  EXPECT_GT(lit, 500);
  EXPECT_GT(shade, 300);
  EXPECT_EQ(dotted, 0) << "lit faces show no self-shadowing";
  EXPECT_EQ(uneven, 0) << "the face turned from the light is in shadow all over";
}

}  // namespace
