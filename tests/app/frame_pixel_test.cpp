// The frame render on the headless GL device: models placed as objects and drawn by RenderFrame,
// read back and compared with what the draw modes, lighting, blending and the fade must give.
#include <d3d9.h>
#include <gtest/gtest.h>

#include <cmath>

#include "app/frame_render.h"
#include "core/d3dapp.h"
#include "core/kz.h"
#include "models/model3_bone.h"
#include "render/image_table.h"
#include "render/text_queue.h"
#include "support/device_harness.h"
#include "support/frame_pixel_fixture.h"
#include "support/model_scene.h"

namespace {

// Every frame in this file is rendered at this size. W / 2, H / 2 is the centre where each quad
// lands, and (2, 2) is a corner pixel it does not cover.
constexpr UINT W = 320, H = 180;

class FramePixels : public FramePixelTest {
 protected:
  FramePixels() : FramePixelTest(W, H) {}

  // A quad model of the given corner colours (colour source 1) in a draw mode.
  MODEL3_DATA* Quad(int mode, int* id, const std::array<FLOAT4, 4>& colors, Scene::QUAD q = {}) {
    // The colour source is set to 1, so the corner colours are used, before Scene::Ready prepares
    // the model in the given draw mode.
    MODEL3_DATA* m = Scene::ModelNew(id);
    Scene::QuadAdd(m, q, colors);
    m->ColorSource = 1;
    Scene::Ready(m, *id, mode);
    return m;
  }
};

// Red, green, blue and white corners, so any difference in how draw modes interpolate colour shows
// up in the compare.
const std::array<FLOAT4, 4> kCorners = {FLOAT4{255, 0, 0, 255}, FLOAT4{0, 255, 0, 255}, FLOAT4{0, 0, 255, 255},
                                        FLOAT4{255, 255, 255, 255}};

TEST_F(FramePixels, ATexturedVertexColouredQuadLooksTheSameInEveryBuiltDrawMode) {
  // Four grey levels in a 2 by 2 texture multiply the corner colours. Slot 1 can only be filled
  // after the state's texture list has grown to two entries.
  std::vector<D3DCOLOR> texels = {0xFFFFFFFF, 0xFF808080, 0xFFC0C0C0, 0xFF404040};
  PixelImage reference;
  for (int mode : {0, 1, 2, 3, 4, 9}) {
    SCOPED_TRACE(mode);
    int id;
    MODEL3_DATA* m = Quad(mode, &id, kCorners);
    m->Materials[0].TextureOn = 1;
    m->Materials[0].TextureNo = 1;
    MODEL3_STATE* s = Model3_StateGet(id);
    s->Textures.resize(2, nullptr);
    s->Textures[1] = h_.MakeTexture(2, 2, texels);
    Scene::Place(id, 0, 0, 0);
    PixelImage image = Frame();
    EXPECT_NE(image.At(W / 2, H / 2) & 0xFFFFFF, 0u) << "the quad is drawn";
    EXPECT_EQ(image.At(2, 2) & 0xFFFFFF, 0u) << "the background stays";
    if (reference.pixels.empty()) {
      reference = image;
    } else {
      // The largest difference over the red, green and blue bytes of all pixels, with alpha in the
      // top byte left out, must be at most 1.
      int worst = 0;
      for (size_t i = 0; i < image.pixels.size(); ++i)
        for (int shift : {0, 8, 16}) {
          const int a = (image.pixels[i] >> shift) & 0xFF, b = (reference.pixels[i] >> shift) & 0xFF;
          worst = std::max(worst, std::abs(a - b));
        }
      EXPECT_LE(worst, 1) << "differs from mode 0";
    }
    // Freeing models and objects between modes leaves each frame with only that mode's quad.
    Model3_FreeAll();
    CharaObject_FreeAll();
  }
}

TEST_F(FramePixels, ALitModelMatchesTheFixedFunctionLightingEquation) {
  int id;
  MODEL3_DATA* m = Quad(0, &id, Scene::Uniform(200, 150, 100, 255));
  m->LightFlag = 1;
  KZ.LightFlag = 1;
  KZ.Ambient[0] = 0.2f, KZ.Ambient[1] = 0.1f, KZ.Ambient[2] = 0.05f;
  Light_PositionSet(0, 0, -10);
  Light_ColorSet(0.8f, 0.6f, 0.4f);
  Scene::Place(id, 0, 0, 0);
  const PixelImage image = Frame();
  // Every corner sees the light at the same angle: N.L = 10 / sqrt(102); range and attenuation
  // (1, 0, 0) leave it unscaled; the ambient material is white, the diffuse one the vertex colour.
  const float ndotl = 10.0f / std::sqrt(102.0f);
  const float vertex[3] = {200 / 255.0f, 150 / 255.0f, 100 / 255.0f};
  const float ambient[3] = {0.2f, 0.1f, 0.05f}, diffuse[3] = {0.8f, 0.6f, 0.4f};
  int expected[3];
  // Worked for red: 0.2 + 0.784 × 0.8 × 0.990 ≈ 0.821, which rounds to 209. The min with 1 clamps
  // a channel that would pass 255.
  for (int k = 0; k < 3; ++k)
    expected[k] = static_cast<int>(std::lround(255.0f * std::min(1.0f, ambient[k] + vertex[k] * diffuse[k] * ndotl)));
  const D3DCOLOR want = 0xFF000000u | (expected[0] << 16) | (expected[1] << 8) | expected[2];
  EXPECT_TRUE(ColorNear(image.At(W / 2, H / 2), want, 2))
      << ColorText(image.At(W / 2, H / 2)) << " want " << ColorText(want);
}

TEST_F(FramePixels, TransparentObjectsCompositeFarToNear) {
  // Distances 5, 9 and 7 from the camera; each half transparent in its own colour.
  const FLOAT4 colors[3] = {{255, 0, 0, 128}, {0, 255, 0, 128}, {0, 0, 255, 128}};
  const float z[3] = {0, 4, 2};
  for (int i = 0; i < 3; ++i) {
    int id;
    MODEL3_DATA* m = Scene::ModelNew(&id);
    Scene::QuadAdd(m, {}, Scene::Uniform(colors[i][0], colors[i][1], colors[i][2], colors[i][3]));
    m->ColorSource = 1;
    // The material alpha is also 128, besides the vertex alpha.
    m->Materials[0].Color[3] = 128;
    Scene::Ready(m, id, 0);
    Scene::Place(id, 0, 0, z[i]);
  }
  const PixelImage image = Frame();
  float dest[3] = {0, 0, 0};
  // Blending is replayed from farthest to nearest: green at z 4, blue at z 2, then red at z 0.
  // Each mixes its colour at alpha 128/255 over the result so far, which starts at 0 in every
  // channel.
  for (int i : {1, 2, 0}) {
    const float a = 128 / 255.0f;
    for (int k = 0; k < 3; ++k) dest[k] = colors[i][k] / 255.0f * a + dest[k] * (1 - a);
  }
  const D3DCOLOR want = 0xFF000000u | (std::lround(dest[0] * 255) << 16) | (std::lround(dest[1] * 255) << 8) |
                        std::lround(dest[2] * 255);
  // Or-ing 0xFF000000 into the read pixel makes its alpha irrelevant, so only the colour is
  // compared.
  EXPECT_TRUE(ColorNear(image.At(W / 2, H / 2) | 0xFF000000u, want, 2))
      << ColorText(image.At(W / 2, H / 2)) << " want " << ColorText(want);
}

TEST_F(FramePixels, AdditiveAndSubtractiveMaterialsOverGrey) {
  struct Case {
    int blend;
    D3DCOLOR want;
  };
  // Worked: additive adds (100, 50, 25) to grey 128, giving (228, 178, 153) = 0xE4B299.
  // Subtractive takes them from 128, giving (28, 78, 103) = 0x1C4E67.
  for (Case c : {Case{1, 0xFFE4B299}, Case{2, 0xFF1C4E67}}) {
    SCOPED_TRACE(c.blend);
    KZ.BackColor[0] = KZ.BackColor[1] = KZ.BackColor[2] = 128;
    int id;
    MODEL3_DATA* m = Quad(0, &id, Scene::Uniform(100, 50, 25, 255));
    m->Materials[0].BlendMode = static_cast<int16_t>(c.blend);
    Scene::Place(id, 0, 0, 0);
    const PixelImage image = Frame();
    EXPECT_TRUE(ColorNear(image.At(W / 2, H / 2) | 0xFF000000u, c.want, 2)) << ColorText(image.At(W / 2, H / 2));
    // Outside the quad the grey background is unchanged by either blend.
    EXPECT_TRUE(ColorNear(image.At(2, 2) | 0xFF000000u, 0xFF808080, 1));
    Model3_FreeAll();
    CharaObject_FreeAll();
  }
}

TEST_F(FramePixels, TheFadeQuadCoversTheFrame) {
  KZ.BackColor[0] = 200, KZ.BackColor[1] = 100, KZ.BackColor[2] = 50;
  int id;
  Quad(0, &id, Scene::Uniform(255, 255, 255, 255));
  Scene::Place(id, 0, 0, 0);
  // Level 0 covers everything, the white model included, with opaque black.
  Fade_LevelSet(0.0f);
  PixelImage image = Frame();
  for (UINT x : {0u, W / 2, W - 1})
    for (UINT y : {0u, H / 2, H - 1})
      EXPECT_TRUE(ColorNear(image.At(x, y) | 0xFF000000u, 0xFF000000, 1)) << x << "," << y;

  // 0.999 leaves alpha 1: the frame darkens by one part in 255.
  Fade_LevelSet(0.999f);
  image = Frame();
  // Worked: 200, 100 and 50 times 254/255 are 199.2, 99.6 and 49.8, read back as 0xC7, 0x63 and
  // 0x31; the white quad becomes 0xFE.
  EXPECT_TRUE(ColorNear(image.At(2, 2) | 0xFF000000u, 0xFFC76331, 1)) << ColorText(image.At(2, 2));
  EXPECT_TRUE(ColorNear(image.At(W / 2, H / 2) | 0xFF000000u, 0xFFFEFEFE, 1)) << ColorText(image.At(W / 2, H / 2));
}

// A quad bound to bone 1, skinned with bone 1 moved one unit to the right.
TEST_F(FramePixels, SkinnedIndexedAndArrayModelsFollowTheirBones) {
  for (int mode : {3, 9}) {
    SCOPED_TRACE(mode);
    int id;
    MODEL3_DATA* m = Scene::ModelNew(&id);
    // The quad spans -0.5 to 0.5, and every vertex gets the same weight entry.
    Scene::QuadAdd(m, {-0.5f, -0.5f, 0.5f, 0.5f, 0}, Scene::Uniform(255, 255, 255, 255));
    m->BoneCount = 2;
    for (SKIN_WEIGHT& w : m->SkinWeights) w = SKIN_WEIGHT{1, 0, 1.0f, 0};
    Scene::Ready(m, id, mode);
    Scene::Place(id, 0, 0, 0);
    const PixelImage rest = Frame();

    // Only once the model is marked animated and bone 1's pose is set does Model3_SkinUpdate
    // produce the moved vertices; a false return stops this mode's check.
    m->Animated = 1;
    KZ.Matrix_Translation(&Model3_StateGet(id)->BoneMatrices[1].Pose, 1.0f, 0.0f, 0.0f);
    ASSERT_TRUE(Model3_SkinUpdate(m, id));
    const PixelImage moved = Frame();

    // Finds the first and last lit column on the middle row. The start values W and 0 mean nothing
    // was found, which the ASSERT_LT checks catch.
    auto litColumns = [](const PixelImage& image, UINT* first, UINT* last) {
      *first = W, *last = 0;
      for (UINT x = 0; x < W; ++x)
        if (image.At(x, H / 2) & 0xFFFFFF) *first = std::min(*first, x), *last = std::max(*last, x);
    };
    UINT r0, r1, m0, m1;
    litColumns(rest, &r0, &r1);
    litColumns(moved, &m0, &m1);
    ASSERT_LT(r0, r1);
    ASSERT_LT(m0, m1);
    // One unit at distance 5 with a 45 degree view is H / (2 * 5 * tan(22.5)) pixels.
    const float unit = H / (2 * 5 * std::tan(3.14159265f / 8));
    EXPECT_NEAR(static_cast<float>(m0) - r0, unit, 2.0f);
    EXPECT_NEAR(static_cast<float>(m1) - r1, unit, 2.0f);
    Model3_FreeAll();
    CharaObject_FreeAll();
  }
}

}  // namespace
