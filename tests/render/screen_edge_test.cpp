// The full-screen passes of both paths on a multisampled back buffer, as the game's is: the post
// effects, the blend into the result target, the bloom copies, the fade and the stencil shadow's
// quad each cover the first row and column of their target with every sample, as the rest; and
// no pass carries the light at one edge of the screen round to the opposite edge.
#include <algorithm>
#include <cmath>

#include "render/render_settings.h"
#include "render/shadow.h"
#include "shader_fixture.h"

namespace {

using ShaderScene::H;
using ShaderScene::W;

constexpr D3DCOLOR CLEARED = 0xFFFF00FF;  // what the target held before the pass

class ScreenEdges : public ShaderScene::ShaderPixels {
 protected:
  ScreenEdges() : ShaderPixels(D3DMULTISAMPLE_4_SAMPLES) {}

  // A frame over a back buffer cleared to CLEARED, on the background (200, 100, 50) or the one given.
  PixelImage FrameOverCleared(int r = 200, int g = 100, int b = 50) {
    KZ.BackColor[0] = r, KZ.BackColor[1] = g, KZ.BackColor[2] = b;
    D3DDevice->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, CLEARED, 1.0f, 0);
    return Frame();
  }
};

// Every pixel of the first row and column of a target that a pass filled with one colour has the
// colour of its centre, which is not the colour the target was cleared to; so has every pixel of
// the last row and column.
void ExpectEvenEdges(const PixelImage& image, UINT width, UINT height) {
  ASSERT_EQ(image.width, width);
  const D3DCOLOR centre = image.At(width / 2, height / 2);
  EXPECT_FALSE(ColorNear(centre, CLEARED, 8)) << ColorText(centre);
  auto expectCentre = [&](UINT x, UINT y) {
    return ColorNear(image.At(x, y), centre, 2) ? testing::AssertionSuccess()
                                                : testing::AssertionFailure()
                                                      << "at " << x << ", " << y << ": " << ColorText(image.At(x, y))
                                                      << ", centre " << ColorText(centre);
  };
  for (UINT x = 0; x < width; ++x) {
    ASSERT_TRUE(expectCentre(x, 0));
    ASSERT_TRUE(expectCentre(x, height - 1));
  }
  for (UINT y = 0; y < height; ++y) {
    ASSERT_TRUE(expectCentre(0, y));
    ASSERT_TRUE(expectCentre(width - 1, y));
  }
}

TEST_F(ScreenEdges, EveryPostEffectCoversTheWholeBackBuffer) {
  // Nothing drawn: each post effect turns the even background into an even image of its own.
  for (int type = 0; type < 7; ++type) {
    SCOPED_TRACE(type);
    KZ.PostEffectParams.technique = type;
    const PixelImage image = FrameOverCleared();
    ShaderScene::PngWrite(image, "screen_edges_post_" + std::to_string(type));
    ExpectEvenEdges(image, W, H);
  }
}

TEST_F(ScreenEdges, TheBlendAndTheBloomCopiesCoverTheFirstRowAndColumnOfTheirTargets) {
  // A glowing quad filling the view: the scene, the bloom source and its copies are even.
  KZ.LightFlag = 0;
  SysState.ShadowMap = false;
  int id;
  MODEL3_DATA* m = Quad(&id, {-20, -20, 20, 20, 0}, 200, 100, 50);
  m->LightFlag = 0;
  m->Materials[0].Glow = 1;
  Scene::Place(id, 0, 0, 0);
  FrameOverCleared();  // makes the shader targets
  const SHADER_TARGETS& st = ShaderTargets;
  ASSERT_NE(st.ColorSurface[3], nullptr);
  ASSERT_NE(st.ColorSurface[5], nullptr);
  auto clearTargets = [&] {
    IDirect3DSurface9* back = nullptr;
    D3DDevice->GetRenderTarget(0, &back);
    for (int t : {3, 5}) {
      D3DDevice->SetRenderTarget(0, st.ColorSurface[t]);
      D3DDevice->Clear(0, nullptr, D3DCLEAR_TARGET, CLEARED, 1.0f, 0);
    }
    D3DDevice->SetRenderTarget(0, back);
    back->Release();
  };
  const UINT side = static_cast<UINT>(ShaderTexSize);

  clearTargets();
  FrameOverCleared();
  // Copy k starts at column 256 k and is a 1/8, 1/16, 1/32 and 1/48 of the target wide and high.
  const PixelImage copies = h_.ReadSurface(st.ColorSurface[3]);
  ASSERT_EQ(copies.width, side);
  const UINT divisors[4] = {8, 16, 32, 48};
  for (UINT k = 0; k < 4; ++k) {
    SCOPED_TRACE(k);
    const UINT x0 = 256 * k, n = side / divisors[k];
    const D3DCOLOR inside = copies.At(x0 + n / 2, n / 2);
    EXPECT_FALSE(ColorNear(inside, 0xFF000000, 8)) << ColorText(inside);
    for (UINT i = 0; i < n; ++i) {
      EXPECT_TRUE(ColorNear(copies.At(x0 + i, 0), inside, 2)) << "row 0, column " << x0 + i;
      EXPECT_TRUE(ColorNear(copies.At(x0, i), inside, 2)) << "column " << x0 << ", row " << i;
    }
    EXPECT_TRUE(ColorNear(copies.At(x0 + n + 1, 0), 0xFF000000, 0)) << "beside the copy: the cleared black";
  }

  // The blend without the glow, whose filtered taps fade at the copies' far edges.
  LibOption.Bloom = false;
  clearTargets();
  FrameOverCleared();
  ExpectEvenEdges(h_.ReadSurface(st.ColorSurface[5]), side, side);
}

// The intensity-weighted centre of an image's red channel, in pixels.
std::pair<double, double> Centroid(const PixelImage& image) {
  double sum = 0, sx = 0, sy = 0;
  for (UINT y = 0; y < image.height; ++y)
    for (UINT x = 0; x < image.width; ++x) {
      const double v = ShaderScene::Channel(image.At(x, y), 16);
      sum += v, sx += v * x, sy += v * y;
    }
  return {sx / sum, sy / sum};
}

TEST_F(ScreenEdges, TheShaderPathsImageLiesWhereTheFixedPathsDoes) {
  // The scene passes through the square targets and back onto the back buffer without moving.
  KZ.LightFlag = 0;
  SysState.ShadowMap = false;
  LibOption.Bloom = false;
  int id;
  MODEL3_DATA* m = Quad(&id, {-1.3f, -0.7f, 0.9f, 1.1f, 0}, 255, 255, 255);
  m->LightFlag = 0;
  Scene::Place(id, 0, 0, 0);
  LibOption.ShaderMode = false;
  const auto fixed = Centroid(FrameOverCleared(0, 0, 0));
  LibOption.ShaderMode = true;
  const auto shader = Centroid(FrameOverCleared(0, 0, 0));
  // Pixel centres lie on whole coordinates (Direct3D's rule): a point the fixed path draws at
  // pixel p of a side of n pixels lies at the fraction p / n + 1 / 2S of the scene target's side
  // S. The blend reads that target from 1% in at the top and left, and the post effect shows the
  // fraction f of the result at pixel f n - 1/2.
  auto expected = [](double p, double n) {
    const double f = (p / n + 0.5 / ShaderTexSize - 0.01) / 0.99;
    return f * n - 0.5;
  };
  EXPECT_NEAR(shader.first, expected(fixed.first, W), 0.25);
  EXPECT_NEAR(shader.second, expected(fixed.second, H), 0.25);
}

TEST_F(ScreenEdges, TheFadeCoversTheWholeBackBufferOnBothPaths) {
  for (bool shader : {false, true})
    for (float level : {0.0f, 0.5f}) {
      SCOPED_TRACE(testing::Message() << (shader ? "shader path" : "fixed path") << ", fade " << level);
      LibOption.ShaderMode = shader;
      Fade_LevelSet(level);
      const PixelImage image = FrameOverCleared();
      ExpectEvenEdges(image, W, H);
      // Black of alpha 255 - trunc(255 x level) over the background's red 200.
      const int alpha = 255 - static_cast<int>(level * 255.0f);
      EXPECT_NEAR(ShaderScene::Channel(image.At(W / 2, H / 2), 16), 200 * (255 - alpha) / 255.0, 2);
    }
}

TEST_F(ScreenEdges, TheStencilShadowQuadCoversTheWholeBackBuffer) {
  // The stencil marks every pixel as in shadow: the quad darkens the whole frame by half.
  Keep(KZ.SkinningLevel);
  KZ.SkinningLevel = 1;
  LibOption.ShaderMode = false;
  LibOption.Stencil = true;
  Shadow_ColorSet(0, 0, 0, 0.5f);
  ASSERT_EQ(D3DDevice->BeginScene(), D3D_OK);
  D3DDevice->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, 0xFFFFFFFF, 1.0f, 1);
  Shadow_StencilDraw();
  D3DDevice->EndScene();
  const PixelImage image = h_.ReadBackBuffer();
  ExpectEvenEdges(image, W, H);
  EXPECT_TRUE(ColorNear(image.At(W / 2, H / 2) | 0xFF000000, 0xFF808080, 2)) << ColorText(image.At(W / 2, H / 2));
  Shadow_Release();
}

// A light at one edge of the view only, on a black background: the other edge stays black. The
// bloom copies take their taps up to 6 texels past the copy's edge, the post effect's first
// pixel centre lies before the result's first texel once the screen is wider than the target.
struct ONE_EDGE {
  const char* name;
  UINT width, height;
  bool glow;  // a glowing band along the bottom, else a plain white strip
  int side;   // the strip's side: 1 right, -1 left (the band is always at the bottom)
};

class LightAtOneEdge : public ShaderScene::ShaderPixels, public testing::WithParamInterface<ONE_EDGE> {
 protected:
  LightAtOneEdge() : ShaderPixels(D3DMULTISAMPLE_4_SAMPLES, GetParam().width, GetParam().height) {}
};

// The brightest channel of any pixel of a rectangle of an image.
int Brightest(const PixelImage& image, UINT x0, UINT y0, UINT x1, UINT y1) {
  int most = 0;
  for (UINT y = y0; y < y1; ++y)
    for (UINT x = x0; x < x1; ++x)
      for (int shift : {0, 8, 16}) most = std::max(most, ShaderScene::Channel(image.At(x, y), shift));
  return most;
}

TEST_P(LightAtOneEdge, LeavesTheOppositeEdgeBlack) {
  const ONE_EDGE& c = GetParam();
  KZ.LightFlag = 0;
  SysState.ShadowMap = false;
  KZ.BackColor[0] = KZ.BackColor[1] = KZ.BackColor[2] = 0;
  // The view's half height and width at z 0 (45 degrees of field, the eye 5 units away).
  const float hh = 5.0f * std::tan(3.14159265f / 8.0f), hw = hh * static_cast<float>(c.width) / c.height;
  int id;
  MODEL3_DATA* m = nullptr;
  if (c.glow) {
    m = Quad(&id, {-1.5f * hw, -1.5f * hh, 1.5f * hw, -0.85f * hh, 0}, 255, 255, 255);
    m->Materials[0].Glow = 1;
  } else {
    const float inner = 0.95f * hw * c.side, outer = 1.5f * hw * c.side;
    m = Quad(&id, {std::min(inner, outer), -1.5f * hh, std::max(inner, outer), 1.5f * hh, 0}, 255, 255, 255);
  }
  m->LightFlag = 0;
  Scene::Place(id, 0, 0, 0);
  const PixelImage image = Frame();
  ShaderScene::PngWrite(image, std::string("screen_edges_one_edge_") + c.name);
  ASSERT_EQ(image.width, c.width);
  if (c.glow) {
    EXPECT_GT(Brightest(image, 0, c.height - 2, c.width, c.height), 200) << "the band";
    EXPECT_LE(Brightest(image, 0, 0, c.width, c.height / 10), 1) << "the top rows";
  } else {
    const UINT lit = c.side > 0 ? c.width - 1 : 0, far = c.side > 0 ? 0 : c.width - 1;
    EXPECT_GT(Brightest(image, lit, 0, lit + 1, c.height), 200) << "the strip";
    EXPECT_LE(Brightest(image, far, 0, far + 1, c.height), 1) << "the opposite column";
  }
}

// The bloom's wrap shows at any size; the post effect's only on a screen wider than the targets.
INSTANTIATE_TEST_SUITE_P(ScreenEdges, LightAtOneEdge,
                         testing::Values(ONE_EDGE{"glow_even", W, H, true, 0},
                                         ONE_EDGE{"glow_odd", W + 1, H + 1, true, 0},
                                         ONE_EDGE{"right_even", 1280, 720, false, 1},
                                         ONE_EDGE{"right_odd", 1281, 721, false, 1},
                                         ONE_EDGE{"left_odd", 1281, 721, false, -1}),
                         [](const testing::TestParamInfo<ONE_EDGE>& info) { return std::string(info.param.name); });

}  // namespace
