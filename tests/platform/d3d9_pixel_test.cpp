// Pixel tests on the headless GL device: Direct3D 9 pixel addressing, surface orientation,
// render-target chains, culling, fill modes, texture stages, blending, alpha, stencil and depth.
// Each runs with GL clip control and without it (y flip and depth remap in the programs).
#include <d3d9.h>
#include <d3d9_test.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "support/device_harness.h"

namespace {

// Pre-transformed vertex: x and y are pixel positions, z is depth directly and rhw is 1; field
// order follows kScreenFvf.
struct ScreenVertex {  // XYZRHW | DIFFUSE | TEX1
  float x, y, z, rhw;
  D3DCOLOR color;
  float u, v;
};
constexpr DWORD kScreenFvf = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1;

struct ColorVertex {  // XYZRHW | DIFFUSE
  float x, y, z, rhw;
  D3DCOLOR color;
};
constexpr DWORD kColorFvf = D3DFVF_XYZRHW | D3DFVF_DIFFUSE;

// The parameter goes to D3D9_ForceClipControl before Create, so each device is built with GL clip
// control (1) or without it (0).
class Pixels : public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override {
    D3D9_ForceClipControl(GetParam());
    ASSERT_TRUE(h_.Create(320, 240)) << h_.Error();
    d_ = h_.Device();
  }
  // The device is released first and the override is then set back to -1, so it does not carry
  // over into the next test.
  void TearDown() override {
    h_.Release();
    D3D9_ForceClipControl(-1);
  }

  // A quad from (x0, y0) to (x1, y1) in pixels, as a triangle fan (clockwise on screen).
  static void Quad(ScreenVertex* v, float x0, float y0, float x1, float y1, D3DCOLOR c, float u0 = 0, float v0 = 0,
                   float u1 = 1, float v1 = 1, float z = 0) {
    // Corners run top-left, top-right, bottom-right, bottom-left with y growing downwards, so the
    // fan is clockwise and survives the default counter-clockwise culling. Texture coordinates run
    // u0..u1 and v0..v1 across the quad.
    v[0] = {x0, y0, z, 1, c, u0, v0};
    v[1] = {x1, y0, z, 1, c, u1, v0};
    v[2] = {x1, y1, z, 1, c, u1, v1};
    v[3] = {x0, y1, z, 1, c, u0, v1};
  }
  // Untextured version of Quad with the same corner order, used where only colour, depth or
  // stencil matters.
  void DrawQuad(float x0, float y0, float x1, float y1, D3DCOLOR c, float z = 0) {
    ColorVertex v[4] = {{x0, y0, z, 1, c}, {x1, y0, z, 1, c}, {x1, y1, z, 1, c}, {x0, y1, z, 1, c}};
    d_->SetFVF(kColorFvf);
    ASSERT_EQ(d_->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, v, sizeof(ColorVertex)), D3D_OK);
  }

  // Identity world and view; x, y in -1..1 fill the viewport and z 0..10 gives depth 0..1.
  void OrthoCamera() {
    D3DMATRIX identity{};
    identity._11 = identity._22 = identity._33 = identity._44 = 1;
    d_->SetTransform(D3DTS_WORLD, &identity);
    d_->SetTransform(D3DTS_VIEW, &identity);
    D3DMATRIX ortho = identity;
    // Scaling z by 0.1 maps camera z 0..10 to depth 0..1.
    ortho._33 = 0.1f;
    d_->SetTransform(D3DTS_PROJECTION, &ortho);
  }

  DeviceHarness h_;
  // Set in SetUp and again whenever a test recreates the device.
  IDirect3DDevice9* d_ = nullptr;
};

// Every texel different, so a pixel shows exactly which texel it took.
D3DCOLOR PatternTexel(UINT x, UINT y) {
  // Red is 2x + 1 and green is 5y + 3, which stay distinct for x < 128 and y < 51, so every texel
  // of the 96×48 pattern differs.
  return D3DCOLOR_ARGB(255, (x * 2 + 1) & 0xFF, (y * 5 + 3) & 0xFF, (x * 7 + y * 11) & 0xFF);
}

// Expects exact texels over pixels 150..245 by 75..122, a 96×48 block, and the background
// everywhere else; only the first eight misses are reported.
void ExpectQuadShowsPattern(const PixelImage& img, D3DCOLOR background) {
  int wrong = 0;
  for (UINT y = 0; y < img.height; ++y)
    for (UINT x = 0; x < img.width; ++x) {
      bool inside = x >= 150 && x <= 245 && y >= 75 && y <= 122;
      D3DCOLOR want = inside ? PatternTexel(x - 150, y - 75) : background;
      if (img.At(x, y) != want && wrong++ < 8)
        ADD_FAILURE() << "pixel (" << x << ", " << y << ") is " << ColorText(img.At(x, y)) << ", not "
                      << ColorText(want);
    }
  EXPECT_EQ(wrong, 0);
}

TEST_P(Pixels, PreTransformedQuadCoversExactlyItsPixelsWithTheTexture) {
  std::vector<D3DCOLOR> pattern(96 * 48);
  for (UINT y = 0; y < 48; ++y)
    for (UINT x = 0; x < 96; ++x) pattern[y * 96 + x] = PatternTexel(x, y);
  IDirect3DTexture9* tex = h_.MakeTexture(96, 48, pattern);
  ASSERT_NE(tex, nullptr);
  ASSERT_EQ(d_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF102030, 1.0f, 0), D3D_OK);
  ASSERT_EQ(d_->BeginScene(), D3D_OK);
  d_->SetTexture(0, tex);
  d_->SetFVF(kScreenFvf);
  ScreenVertex v[4];
  // Pixel centres sit at whole coordinates, so corners 150..246 cover pixels 150..245, one texel
  // per pixel under the default point sampling.
  Quad(v, 150, 75, 246, 123, 0xFFFFFFFF);
  ASSERT_EQ(d_->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, v, sizeof(ScreenVertex)), D3D_OK);
  d_->EndScene();
  ExpectQuadShowsPattern(h_.ReadBackBuffer(), 0xFF102030);
  d_->SetTexture(0, nullptr);
  tex->Release();
}

// Direct3D's pixel centres sit at whole coordinates: a quad moved up-left by half a pixel covers
// the same pixels and, filtered linearly, samples each texel at its centre.
TEST_P(Pixels, HalfPixelOffsetQuadSamplesTexelCentres) {
  // A smooth pattern (neighbours differ by a few steps), still different at every texel.
  auto smooth = [](UINT x, UINT y) { return D3DCOLOR_ARGB(255, 10 + 2 * x, 20 + 4 * y, 128); };
  // Channels stay below 256 over the 96×48 grid: red reaches 200 and green 208.
  std::vector<D3DCOLOR> pattern(96 * 48);
  for (UINT y = 0; y < 48; ++y)
    for (UINT x = 0; x < 96; ++x) pattern[y * 96 + x] = smooth(x, y);
  IDirect3DTexture9* tex = h_.MakeTexture(96, 48, pattern);
  d_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF102030, 1.0f, 0);
  d_->SetTexture(0, tex);
  d_->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
  d_->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
  // Clamping keeps edge pixels from filtering in texels from the opposite side.
  d_->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
  d_->SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP);
  d_->SetFVF(kScreenFvf);
  ScreenVertex v[4];
  // Shifted by half a pixel, the centre of pixel 150 lies half a texel inside the quad, at u = 0.5
  // / 96, which is texel 0's centre, so bilinear filtering returns the texel unmixed.
  Quad(v, 149.5f, 74.5f, 245.5f, 122.5f, 0xFFFFFFFF);
  ASSERT_EQ(d_->BeginScene(), D3D_OK);
  ASSERT_EQ(d_->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, v, sizeof(ScreenVertex)), D3D_OK);
  d_->EndScene();
  PixelImage img = h_.ReadBackBuffer();
  int wrong = 0;
  // The window reaches five pixels beyond the quad, so any spill past its edges is caught.
  for (UINT y = 70; y < 128; ++y)
    for (UINT x = 145; x < 250; ++x) {
      bool inside = x >= 150 && x <= 245 && y >= 75 && y <= 122;
      D3DCOLOR want = inside ? smooth(x - 150, y - 75) : 0xFF102030;
      if (!ColorNear(img.At(x, y), want, 1) && wrong++ < 8)
        ADD_FAILURE() << "pixel (" << x << ", " << y << ") is " << ColorText(img.At(x, y)) << ", not "
                      << ColorText(want);
    }
  EXPECT_EQ(wrong, 0);
  d_->SetTexture(0, nullptr);
  tex->Release();
}

TEST_P(Pixels, RenderTargetChainKeepsTheTopRowOnTop) {
  std::vector<D3DCOLOR> pattern(96 * 48);
  for (UINT y = 0; y < 48; ++y)
    for (UINT x = 0; x < 96; ++x) pattern[y * 96 + x] = PatternTexel(x, y);
  IDirect3DTexture9* tex = h_.MakeTexture(96, 48, pattern);
  IDirect3DTexture9* rt = nullptr;
  // A 1024-square target, larger than the 320×240 back buffer, so a flipped or offset copy would
  // show.
  ASSERT_EQ(d_->CreateTexture(1024, 1024, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &rt, nullptr),
            D3D_OK);
  IDirect3DSurface9* rtSurface = nullptr;
  rt->GetSurfaceLevel(0, &rtSurface);
  IDirect3DSurface9* bb = nullptr;
  d_->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &bb);

  // Pass 1: the quad into the render target.
  ASSERT_EQ(d_->BeginScene(), D3D_OK);
  ASSERT_EQ(d_->SetRenderTarget(0, rtSurface), D3D_OK);
  // Pass 1 runs without a depth surface, which is why its Clear touches only the target.
  d_->SetDepthStencilSurface(nullptr);
  ASSERT_EQ(d_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF102030, 1.0f, 0), D3D_OK);
  d_->SetTexture(0, tex);
  d_->SetFVF(kScreenFvf);
  ScreenVertex v[4];
  Quad(v, 150, 75, 246, 123, 0xFFFFFFFF);
  ASSERT_EQ(d_->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, v, sizeof(ScreenVertex)), D3D_OK);

  // Pass 2: the target's top-left 320x240 texels onto the back buffer, one texel per pixel.
  ASSERT_EQ(d_->SetRenderTarget(0, bb), D3D_OK);
  d_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFFFF00FF, 1.0f, 0);
  d_->SetTexture(0, rt);
  // u1 = 320 / 1024 and v1 = 240 / 1024 select exactly the target's top-left 320×240 texels, so
  // the same ExpectQuadShowsPattern check applies to the back buffer.
  Quad(v, 0, 0, 320, 240, 0xFFFFFFFF, 0, 0, 320.0f / 1024, 240.0f / 1024);
  ASSERT_EQ(d_->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, v, sizeof(ScreenVertex)), D3D_OK);
  d_->EndScene();
  ExpectQuadShowsPattern(h_.ReadBackBuffer(), 0xFF102030);

  // The target itself reads back the same way.
  PixelImage target = h_.ReadSurface(rtSurface);
  ASSERT_EQ(target.width, 1024u);
  EXPECT_EQ(target.At(150, 75), PatternTexel(0, 0));
  EXPECT_EQ(target.At(245, 122), PatternTexel(95, 47));
  // The pixel just left of the quad keeps the clear colour.
  EXPECT_EQ(target.At(149, 75), 0xFF102030u);

  d_->SetTexture(0, nullptr);
  bb->Release();
  rtSurface->Release();
  rt->Release();
  tex->Release();
}

TEST_P(Pixels, CullModesFollowDirect3DWinding) {
  struct Case {
    D3DCULL cull;
    bool clockwiseShown, counterClockwiseShown;
  };
  // D3DCULL_CW removes clockwise triangles and D3DCULL_CCW counter-clockwise ones; NONE keeps
  // both.
  const Case cases[] = {{D3DCULL_NONE, true, true}, {D3DCULL_CW, false, true}, {D3DCULL_CCW, true, false}};
  for (const Case& c : cases) {
    d_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
    d_->SetRenderState(D3DRS_CULLMODE, c.cull);
    d_->SetFVF(kColorFvf);
    // Clockwise on screen (y grows downwards), then the same shape wound the other way.
    ColorVertex cw[3] = {{20, 20, 0, 1, 0xFFFF0000}, {100, 20, 0, 1, 0xFFFF0000}, {20, 100, 0, 1, 0xFFFF0000}};
    ColorVertex ccw[3] = {{200, 20, 0, 1, 0xFF00FF00}, {200, 100, 0, 1, 0xFF00FF00}, {280, 20, 0, 1, 0xFF00FF00}};
    ASSERT_EQ(d_->BeginScene(), D3D_OK);
    d_->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, cw, sizeof(ColorVertex));
    d_->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, ccw, sizeof(ColorVertex));
    d_->EndScene();
    PixelImage img = h_.ReadBackBuffer();
    // (40, 40) lies inside the first triangle and (220, 40) inside the second; each pixel is
    // compared with its own triangle's colour.
    EXPECT_EQ(img.At(40, 40) == 0xFFFF0000u, c.clockwiseShown) << "cull " << c.cull;
    EXPECT_EQ(img.At(220, 40) == 0xFF00FF00u, c.counterClockwiseShown) << "cull " << c.cull;
  }
}

TEST_P(Pixels, WireframeDrawsEdgesOnly) {
  d_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
  d_->SetRenderState(D3DRS_FILLMODE, D3DFILL_WIREFRAME);
  ASSERT_EQ(d_->BeginScene(), D3D_OK);
  // The fan's diagonal runs from (40, 40) to (120, 100) and passes y = 85 at x = 100, so (100, 50)
  // lies well off every edge.
  DrawQuad(40, 40, 120, 100, 0xFFFFFFFF);
  d_->EndScene();
  PixelImage img = h_.ReadBackBuffer();
  EXPECT_EQ(img.At(100, 50), 0xFF000000u);  // inside, off the diagonal edge
  EXPECT_EQ(img.At(80, 40), 0xFFFFFFFFu);   // on the top edge
  EXPECT_EQ(img.At(40, 70), 0xFFFFFFFFu);   // on the left edge
  // Fill mode persists across scenes, so the solid draw needs it set back.
  d_->SetRenderState(D3DRS_FILLMODE, D3DFILL_SOLID);
  ASSERT_EQ(d_->BeginScene(), D3D_OK);
  DrawQuad(40, 40, 120, 100, 0xFF00FF00);
  d_->EndScene();
  EXPECT_EQ(h_.ReadBackBuffer().At(80, 70), 0xFF00FF00u);
}

// Channel arithmetic of the stage tests, on 0..255 values.
D3DCOLOR Map(D3DCOLOR a, D3DCOLOR b, int (*f)(int, int)) {
  // Applies f to each byte of both colours, alpha included, and saturates the result to 0..255.
  D3DCOLOR out = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    int v = f(static_cast<int>((a >> shift) & 0xFF), static_cast<int>((b >> shift) & 0xFF));
    out |= static_cast<D3DCOLOR>(v < 0 ? 0 : v > 255 ? 255 : v) << shift;
  }
  return out;
}
D3DCOLOR Mul(D3DCOLOR a, D3DCOLOR b) {
  // Rounded product on the 0..255 scale: 0xC0 × 0x80 gives (24576 + 127) / 255 = 96.
  return Map(a, b, [](int x, int y) { return (x * y + 127) / 255; });
}
D3DCOLOR Add(D3DCOLOR a, D3DCOLOR b) {
  // Saturating sum: 0xC0 + 0x80 = 320 clamps to 255.
  return Map(a, b, [](int x, int y) { return x + y; });
}

TEST_P(Pixels, TextureStageOperationsAndArguments) {
  // T is the texel, D the vertex colour and F the texture factor; each case builds its expected
  // colour from them with Mul and Add.
  const D3DCOLOR T = 0xC0402080, D = 0x80604020, F = 0x40103050;
  IDirect3DTexture9* tex = h_.MakeTexture(1, 1, {T});
  struct Stage {
    DWORD colorOp, colorArg1, colorArg2, alphaOp, alphaArg1, alphaArg2;
  };
  struct Case {
    const char* name;
    Stage s0, s1;
    bool textured;
    D3DCOLOR want;
  };
  // Both operations disabled, which ends the chain at the stage where it is used.
  const Stage off = {D3DTOP_DISABLE, D3DTA_TEXTURE, D3DTA_CURRENT, D3DTOP_DISABLE, D3DTA_TEXTURE, D3DTA_CURRENT};
  const Case cases[] = {
      {"modulate texture diffuse",
       {D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_DIFFUSE},
       off,
       true,
       Mul(T, D)},
      {"select texture",
       {D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_DIFFUSE},
       off,
       true,
       T},
      {"select diffuse",
       {D3DTOP_SELECTARG2, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTOP_SELECTARG2, D3DTA_TEXTURE, D3DTA_DIFFUSE},
       off,
       true,
       D},
      {"add",
       {D3DTOP_ADD, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTOP_ADD, D3DTA_TEXTURE, D3DTA_DIFFUSE},
       off,
       true,
       Add(T, D)},
      {"tfactor times current",
       {D3DTOP_MODULATE, D3DTA_TFACTOR, D3DTA_CURRENT, D3DTOP_SELECTARG1, D3DTA_TFACTOR, D3DTA_CURRENT},
       off,
       true,
       D3DCOLOR((F & 0xFF000000) | (Mul(F, D) & 0xFFFFFF))},
      {"second stage adds tfactor",
       {D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_DIFFUSE},
       {D3DTOP_ADD, D3DTA_CURRENT, D3DTA_TFACTOR, D3DTOP_SELECTARG1, D3DTA_CURRENT, D3DTA_TFACTOR},
       true,
       D3DCOLOR((T & 0xFF000000) | (Add(T, F) & 0xFFFFFF))},
      {"first stage disabled", off, off, true, D},
      {"unbound stage reads white",
       {D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_DIFFUSE},
       off,
       false,
       D},
  };
  // Set once, since no case changes the texture factor.
  d_->SetRenderState(D3DRS_TEXTUREFACTOR, F);
  for (const Case& c : cases) {
    d_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
    // A null texture exercises the unbound-stage rule, under which the stage reads white.
    d_->SetTexture(0, c.textured ? tex : nullptr);
    // Stage states persist between draws, so every case sets all six states of both stages.
    const Stage* stages[2] = {&c.s0, &c.s1};
    for (DWORD i = 0; i < 2; ++i) {
      d_->SetTextureStageState(i, D3DTSS_COLOROP, stages[i]->colorOp);
      d_->SetTextureStageState(i, D3DTSS_COLORARG1, stages[i]->colorArg1);
      d_->SetTextureStageState(i, D3DTSS_COLORARG2, stages[i]->colorArg2);
      d_->SetTextureStageState(i, D3DTSS_ALPHAOP, stages[i]->alphaOp);
      d_->SetTextureStageState(i, D3DTSS_ALPHAARG1, stages[i]->alphaArg1);
      d_->SetTextureStageState(i, D3DTSS_ALPHAARG2, stages[i]->alphaArg2);
    }
    d_->SetFVF(kScreenFvf);
    ScreenVertex v[4];
    // The vertex colour is D, the diffuse argument; the quad covers the pixel (30, 30) read below.
    Quad(v, 10, 10, 50, 50, D);
    ASSERT_EQ(d_->BeginScene(), D3D_OK);
    d_->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, v, sizeof(ScreenVertex));
    d_->EndScene();
    D3DCOLOR got = h_.ReadBackBuffer().At(30, 30);
    // A tolerance of 1 absorbs rounding differences in the modulate cases.
    EXPECT_TRUE(ColorNear(got, c.want, 1)) << c.name << ": " << ColorText(got) << " not " << ColorText(c.want);
  }
  d_->SetTexture(0, nullptr);
  tex->Release();
}

TEST_P(Pixels, BlendModesOverGrey) {
  const int sr = 200, sg = 100, sb = 40, sa = 0x60, g = 0x80;
  // Rounds to nearest and saturates, as an 8-bit target stores the value.
  auto clamp = [](double v) { return v < 0 ? 0 : v > 255 ? 255 : static_cast<int>(v + 0.5); };
  auto rgb = [&](double r, double gg, double b) { return D3DCOLOR_ARGB(255, clamp(r), clamp(gg), clamp(b)); };
  // 0x60 / 255 ≈ 0.376. For red, alpha blending gives 200 × 0.376 + 128 × 0.624 ≈ 155, additive
  // without alpha saturates 200 + 128 to 255, and REVSUBTRACT (destination minus source) gives 128
  // − 75.3 ≈ 53.
  double a = sa / 255.0;
  struct Case {
    const char* name;
    DWORD op, src, dst;
    D3DCOLOR want;
  };
  const Case cases[] = {
      {"alpha blending", D3DBLENDOP_ADD, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA,
       rgb(sr * a + g * (1 - a), sg * a + g * (1 - a), sb * a + g * (1 - a))},
      {"additive", D3DBLENDOP_ADD, D3DBLEND_SRCALPHA, D3DBLEND_ONE, rgb(sr * a + g, sg * a + g, sb * a + g)},
      {"subtractive", D3DBLENDOP_REVSUBTRACT, D3DBLEND_SRCALPHA, D3DBLEND_ONE, rgb(g - sr * a, g - sg * a, g - sb * a)},
      {"additive without alpha", D3DBLENDOP_ADD, D3DBLEND_ONE, D3DBLEND_ONE, rgb(sr + g, sg + g, sb + g)},
  };
  // Blending stays on for every case; only the operation and factors change.
  d_->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
  // Alpha from the vertex colour (the default takes the stage's texture, white when unbound).
  d_->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
  for (const Case& c : cases) {
    // The grey 0x80 clear is the destination of every blend.
    d_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF808080, 1.0f, 0);
    d_->SetRenderState(D3DRS_BLENDOP, c.op);
    d_->SetRenderState(D3DRS_SRCBLEND, c.src);
    d_->SetRenderState(D3DRS_DESTBLEND, c.dst);
    ASSERT_EQ(d_->BeginScene(), D3D_OK);
    DrawQuad(10, 10, 50, 50, D3DCOLOR_ARGB(sa, sr, sg, sb));
    d_->EndScene();
    // The target's alpha after blending is not part of the comparison, so it is forced opaque.
    D3DCOLOR got = h_.ReadBackBuffer().At(30, 30) | 0xFF000000;
    EXPECT_TRUE(ColorNear(got, c.want, 2)) << c.name << ": " << ColorText(got) << " not " << ColorText(c.want);
  }
}

TEST_P(Pixels, AlphaTestGreaterEqualAgainstAlphaRef) {
  // Four texels of alpha 0x7E, 0x7F, 0x80, 0x81, one per 20-pixel block.
  IDirect3DTexture9* tex = h_.MakeTexture(4, 1, {0x7EFF0000, 0x7FFF0000, 0x80FF0000, 0x81FF0000});
  d_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
  d_->SetRenderState(D3DRS_ALPHATESTENABLE, TRUE);
  d_->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATEREQUAL);
  // Against 0x80 with GREATEREQUAL, the 0x7E and 0x7F blocks are discarded and the 0x80 and 0x81
  // blocks drawn, so the reference value itself passes.
  d_->SetRenderState(D3DRS_ALPHAREF, 0x80);
  d_->SetTexture(0, tex);
  d_->SetFVF(kScreenFvf);
  ScreenVertex v[4];
  // 80 pixels over 4 texels gives 20 pixels per texel; the checks sample each block in the middle.
  Quad(v, 0, 0, 80, 20, 0xFFFFFFFF);
  ASSERT_EQ(d_->BeginScene(), D3D_OK);
  d_->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, v, sizeof(ScreenVertex));
  d_->EndScene();
  PixelImage img = h_.ReadBackBuffer();
  EXPECT_EQ(img.At(10, 10), 0xFF000000u);
  EXPECT_EQ(img.At(30, 10), 0xFF000000u);
  // Only colour is checked; alpha is masked off.
  EXPECT_EQ(img.At(50, 10) & 0xFFFFFF, 0xFF0000u);
  EXPECT_EQ(img.At(70, 10) & 0xFFFFFF, 0xFF0000u);
  // Switched off, every block is drawn.
  d_->SetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
  // There is no Clear, so the second draw lands over the first and the formerly discarded block
  // turns red.
  ASSERT_EQ(d_->BeginScene(), D3D_OK);
  d_->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, v, sizeof(ScreenVertex));
  d_->EndScene();
  EXPECT_EQ(h_.ReadBackBuffer().At(10, 10) & 0xFFFFFF, 0xFF0000u);
  d_->SetTexture(0, nullptr);
  tex->Release();
}

TEST_P(Pixels, StencilIncrementDecrementThenLessEqualPassDarkens) {
  // Stencil starts at 0 everywhere.
  d_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, 0xFFC0C0C0, 1.0f, 0);
  // Volume passes: no colour, stencil always, pass increments front faces, then decrements back
  // faces.
  d_->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
  d_->SetRenderState(D3DRS_STENCILENABLE, TRUE);
  d_->SetRenderState(D3DRS_STENCILFUNC, D3DCMP_ALWAYS);
  d_->SetRenderState(D3DRS_STENCILREF, 1);
  // Blending with ZERO and ONE leaves the colour untouched while the volume geometry still updates
  // the stencil.
  d_->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
  d_->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ZERO);
  d_->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
  d_->SetFVF(kColorFvf);
  auto front = [&](float x0, float y0, float x1, float y1) {  // clockwise
    ColorVertex v[4] = {
        {x0, y0, 0, 1, 0xFFFFFFFF}, {x1, y0, 0, 1, 0xFFFFFFFF}, {x1, y1, 0, 1, 0xFFFFFFFF}, {x0, y1, 0, 1, 0xFFFFFFFF}};
    d_->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, v, sizeof(ColorVertex));
  };
  auto back = [&](float x0, float y0, float x1, float y1) {  // counter-clockwise
    ColorVertex v[4] = {
        {x0, y0, 0, 1, 0xFFFFFFFF}, {x0, y1, 0, 1, 0xFFFFFFFF}, {x1, y1, 0, 1, 0xFFFFFFFF}, {x1, y0, 0, 1, 0xFFFFFFFF}};
    d_->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, v, sizeof(ColorVertex));
  };
  auto geometry = [&] {
    front(20, 20, 120, 120);  // R1
    front(40, 40, 60, 60);    // R3 inside R1
    back(80, 80, 100, 100);   // R2 inside R1
    back(200, 20, 220, 40);   // R4 alone: decrement wraps to 255
  };
  ASSERT_EQ(d_->BeginScene(), D3D_OK);
  d_->SetRenderState(D3DRS_STENCILPASS, D3DSTENCILOP_INCR);
  // Culling counter-clockwise faces keeps only the front rectangles, so this pass increments R1
  // and R3.
  d_->SetRenderState(D3DRS_CULLMODE, D3DCULL_CCW);
  geometry();
  d_->SetRenderState(D3DRS_STENCILPASS, D3DSTENCILOP_DECR);
  // Culling clockwise faces keeps only the back rectangles, so this pass decrements R2 and R4.
  d_->SetRenderState(D3DRS_CULLMODE, D3DCULL_CW);
  geometry();
  // Darkening pass over the whole screen where 1 <= stencil.
  d_->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
  d_->SetRenderState(D3DRS_CULLMODE, D3DCULL_CCW);
  // Depth testing is off so the full-screen quad reaches every pixel whatever the depth buffer
  // holds.
  d_->SetRenderState(D3DRS_ZENABLE, FALSE);
  d_->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
  d_->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
  // LESSEQUAL compares the reference with the stored value and passes where 1 <= stencil, so
  // pixels with stencil 0 stay lit.
  d_->SetRenderState(D3DRS_STENCILFUNC, D3DCMP_LESSEQUAL);
  d_->SetRenderState(D3DRS_STENCILPASS, D3DSTENCILOP_KEEP);
  // Half-alpha black over 0xC0 gives 192 × (1 − 0x80 / 255) ≈ 96 = 0x60, the dark value below.
  DrawQuad(0, 0, 320, 240, 0x80000000);
  d_->EndScene();
  PixelImage img = h_.ReadBackBuffer();
  const D3DCOLOR lit = 0xFFC0C0C0, dark = 0xFF606060;
  // Stencil 1 in R1, 2 in R3, 0 in R2 (incremented, then decremented), 255 in R4: every pixel of
  // R1 but R2 darkens, and R4; nothing else.
  auto inside = [](UINT x, UINT y, UINT x0, UINT y0, UINT x1, UINT y1) {
    return x >= x0 && x < x1 && y >= y0 && y < y1;
  };
  int wrong = 0;
  for (UINT y = 0; y < img.height; ++y)
    for (UINT x = 0; x < img.width; ++x) {
      bool darkened = (inside(x, y, 20, 20, 120, 120) && !inside(x, y, 80, 80, 100, 100)) ||
                      inside(x, y, 200, 20, 220, 40);
      // Alpha is forced opaque before comparing, with a tolerance of 2 for the blend's rounding.
      if (!ColorNear(img.At(x, y) | 0xFF000000, darkened ? dark : lit, 2) && wrong++ < 8)
        ADD_FAILURE() << "(" << x << ", " << y << ") is " << ColorText(img.At(x, y)) << ", not "
                      << ColorText(darkened ? dark : lit);
    }
  EXPECT_EQ(wrong, 0);
}

TEST_P(Pixels, DepthLessEqualWithDepthWritesOff) {
  // Depth is cleared to 1.0; a pre-transformed z is written as depth directly.
  d_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
  d_->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
  ASSERT_EQ(d_->BeginScene(), D3D_OK);
  DrawQuad(10, 10, 60, 60, 0xFFFF0000, 0.5f);  // writes depth 0.5
  // From here on every draw is tested against the 0.5 written above and writes no depth itself.
  d_->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
  DrawQuad(10, 10, 60, 60, 0xFF00FF00, 0.5f);  // equal: passes
  DrawQuad(10, 10, 60, 60, 0xFF0000FF, 0.7f);  // behind: fails
  d_->EndScene();
  EXPECT_EQ(h_.ReadBackBuffer().At(30, 30), 0xFF00FF00u);
  ASSERT_EQ(d_->BeginScene(), D3D_OK);
  DrawQuad(10, 10, 35, 60, 0xFFFFFF00, 0.3f);  // in front, writes nothing
  DrawQuad(10, 10, 60, 60, 0xFFFFFFFF, 0.4f);  // still in front of 0.5
  d_->EndScene();
  PixelImage img = h_.ReadBackBuffer();
  // (20, 30) lies in the yellow quad's half and (50, 30) outside it; white covers both because
  // neither earlier draw changed the depth buffer.
  EXPECT_EQ(img.At(20, 30), 0xFFFFFFFFu);
  EXPECT_EQ(img.At(50, 30), 0xFFFFFFFFu);
  ASSERT_EQ(d_->BeginScene(), D3D_OK);
  DrawQuad(10, 10, 60, 60, 0xFF00FFFF, 0.6f);  // the depth buffer still holds 0.5
  d_->EndScene();
  // 0.6 fails against 0.5, so the white stays.
  EXPECT_EQ(h_.ReadBackBuffer().At(30, 30), 0xFFFFFFFFu);
}

TEST_P(Pixels, CameraSpacePositionTexGenWithCount2Transform) {
  // Left texel red, right texel green; u = x / 2 + 0.5 of the camera-space position.
  IDirect3DTexture9* tex = h_.MakeTexture(2, 1, {0xFFFF0000, 0xFF00FF00});
  d_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
  OrthoCamera();
  D3DMATRIX texm{};
  // _11 and _41 produce u from camera-space x; _22 and _42 give v = 0.5 − y / 2, which a one-row
  // texture ignores.
  texm._11 = 0.5f;
  texm._22 = -0.5f;
  texm._41 = 0.5f;
  texm._42 = 0.5f;
  d_->SetTransform(D3DTS_TEXTURE0, &texm);
  d_->SetTextureStageState(0, D3DTSS_TEXCOORDINDEX, D3DTSS_TCI_CAMERASPACEPOSITION);
  // COUNT2 passes the first two transformed coordinates to the sampler.
  d_->SetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT2);
  // The vertices carry no normals, so lighting is switched off.
  d_->SetRenderState(D3DRS_LIGHTING, FALSE);
  d_->SetTexture(0, tex);
  struct V {
    float x, y, z;
    D3DCOLOR c;
  } v[4] = {{-1, 1, 5, 0xFFFFFFFF}, {1, 1, 5, 0xFFFFFFFF}, {1, -1, 5, 0xFFFFFFFF}, {-1, -1, 5, 0xFFFFFFFF}};
  d_->SetFVF(D3DFVF_XYZ | D3DFVF_DIFFUSE);
  ASSERT_EQ(d_->BeginScene(), D3D_OK);
  ASSERT_EQ(d_->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, v, sizeof(V)), D3D_OK);
  d_->EndScene();
  PixelImage img = h_.ReadBackBuffer();
  EXPECT_EQ(img.At(40, 120), 0xFFFF0000u);
  EXPECT_EQ(img.At(280, 120), 0xFF00FF00u);
  // Screen x 155 maps to camera x ≈ −0.03 and u ≈ 0.48, the left texel, and x 165 to u ≈ 0.52, the
  // right one. Checking the top and bottom rows shows the split stays on the centre line whatever
  // the y handling.
  EXPECT_EQ(img.At(155, 10), 0xFFFF0000u);
  EXPECT_EQ(img.At(165, 230), 0xFF00FF00u);
  d_->SetTexture(0, nullptr);
  tex->Release();
}

TEST_P(Pixels, CameraSpaceNormalAndReflectionVectorTexGen) {
  // A quad facing away from the eye (normal +z) at depth 5; u = z / 4 + 0.5 of the generated
  // vector picks the left texel (red) for z = -1 and the right one (green) for z = +1. The
  // normal is +z everywhere; the reflection of the eye's ray off it is about -z everywhere.
  IDirect3DTexture9* tex = h_.MakeTexture(2, 1, {0xFFFF0000, 0xFF00FF00});
  OrthoCamera();
  D3DMATRIX texm{};
  // _31 weights the input z into u, and _41 and _42 add 0.5, giving u = 0.75 for the normal along
  // +z and about 0.25 for a reflection near −z.
  texm._31 = 0.25f;
  texm._41 = 0.5f;
  texm._42 = 0.5f;
  d_->SetTransform(D3DTS_TEXTURE0, &texm);
  d_->SetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT2);
  // SELECTARG1 shows the texel alone, without the vertex colour.
  d_->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
  d_->SetRenderState(D3DRS_LIGHTING, FALSE);
  d_->SetTexture(0, tex);
  struct V {
    float x, y, z, nx, ny, nz;
  } v[4] = {{-1, 1, 5, 0, 0, 1}, {1, 1, 5, 0, 0, 1}, {1, -1, 5, 0, 0, 1}, {-1, -1, 5, 0, 0, 1}};
  d_->SetFVF(D3DFVF_XYZ | D3DFVF_NORMAL);
  struct Case {
    DWORD mode;
    D3DCOLOR want;
  };
  for (Case c :
       {Case{D3DTSS_TCI_CAMERASPACENORMAL, 0xFF00FF00u}, Case{D3DTSS_TCI_CAMERASPACEREFLECTIONVECTOR, 0xFFFF0000u}}) {
    // Each mode's failures are labelled with its value.
    SCOPED_TRACE(c.mode);
    d_->SetTextureStageState(0, D3DTSS_TEXCOORDINDEX, c.mode);
    d_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
    ASSERT_EQ(d_->BeginScene(), D3D_OK);
    ASSERT_EQ(d_->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, v, sizeof(V)), D3D_OK);
    d_->EndScene();
    const PixelImage img = h_.ReadBackBuffer();
    // Left, centre and right of the row: every pixel of the quad must read the same texel.
    for (UINT x : {10u, 160u, 310u}) EXPECT_EQ(img.At(x, 120), c.want) << x << " " << ColorText(img.At(x, 120));
  }
  d_->SetTexture(0, nullptr);
  tex->Release();
}

TEST_P(Pixels, MirrorOnceAddressingIsClaimedAndDrawnOnlyWhereTheDriverHasIt) {
  // u runs from -1 at the left to 0 at the right over a red | green texture: mirrored once, the
  // left reads green and the right red.
  for (bool hide : {false, true}) {
    SCOPED_TRACE(hide ? "without the driver's mirror clamp" : "with it");
    // The device is recreated on each pass because the hide switch takes effect when the device is
    // created; it is set back to false right after, so later devices keep the driver's mirror
    // clamp.
    h_.Release();
    D3D9_HideMirrorClamp(hide);
    ASSERT_TRUE(h_.Create(320, 240)) << h_.Error();
    D3D9_HideMirrorClamp(false);
    d_ = h_.Device();
    D3DCAPS9 caps{};
    d_->GetDeviceCaps(&caps);
    // The cap bit follows the switch and is advertised only when the driver's mirror clamp is
    // visible.
    EXPECT_EQ((caps.TextureAddressCaps & D3DPTADDRESSCAPS_MIRRORONCE) != 0, !hide);
    IDirect3DTexture9* tex = h_.MakeTexture(2, 1, {0xFFFF0000, 0xFF00FF00});
    ScreenVertex v[4];
    // u runs −1..0 across the full target; MIRRORONCE reflects it to 1..0, so the left edge
    // samples the green texel and the right edge the red one.
    Quad(v, 0, 0, 320, 240, 0xFFFFFFFF, -1, 0, 0, 1);
    d_->SetFVF(kScreenFvf);
    d_->SetTexture(0, tex);
    d_->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    d_->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_MIRRORONCE);
    d_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    ASSERT_EQ(d_->BeginScene(), D3D_OK);
    // Without the capability the draw is refused, and the black clear must remain.
    EXPECT_EQ(d_->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, v, sizeof(ScreenVertex)), hide ? D3DERR_INVALIDCALL : D3D_OK);
    d_->EndScene();
    const PixelImage img = h_.ReadBackBuffer();
    EXPECT_EQ(img.At(20, 120), hide ? 0xFF000000u : 0xFF00FF00u) << ColorText(img.At(20, 120));
    EXPECT_EQ(img.At(300, 120), hide ? 0xFF000000u : 0xFFFF0000u) << ColorText(img.At(300, 120));
    d_->SetTexture(0, nullptr);
    tex->Release();
  }
}

TEST_P(Pixels, TextureFormatsSampleAsDirect3DDoes) {
  struct Case {
    D3DFORMAT format;
    uint32_t texel;  // in the format's own layout
    D3DCOLOR want;
    int tolerance;
  };
  // A4R4G4B4 expands each nibble by repetition: 8 becomes 0x88, F becomes 0xFF and 4 becomes 0x44.
  // R5G6B5 scales 31/31 to 255, 32/63 to about 130 (0x82) and 8/31 to about 66 (0x42), hence its
  // tolerance of 2.
  const Case cases[] = {
      {D3DFMT_A8R8G8B8, 0x80FF8040, 0x80FF8040, 0},
      {D3DFMT_X8R8G8B8, 0x00FF8040, 0xFFFF8040, 0},  // no alpha: reads opaque
      {D3DFMT_A4R4G4B4, 0x8F84, 0x88FF8844, 0},
      {D3DFMT_R5G6B5, 0xF800 | (0x20 << 5) | 0x08, 0xFFFF8242, 2},
      {D3DFMT_R32F, 0x3F000000, 0xFF80FFFF, 1},  // 0.5 in red, green and blue read one
      {D3DFMT_R16F, 0x3800, 0xFF80FFFF, 1},      // 0.5 as a half
  };
  d_->SetRenderState(D3DRS_LIGHTING, FALSE);
  for (const Case& c : cases) {
    IDirect3DTexture9* tex = nullptr;
    // The managed pool allows LockRect on the texture.
    ASSERT_EQ(d_->CreateTexture(1, 1, 1, 0, c.format, D3DPOOL_MANAGED, &tex, nullptr), D3D_OK);
    D3DLOCKED_RECT lr;
    ASSERT_EQ(tex->LockRect(0, &lr, nullptr, 0), D3D_OK);
    // Copies 2 bytes for the 16-bit formats and 4 for the others; taking the low half of the
    // uint32_t relies on little-endian byte order.
    std::memcpy(lr.pBits, &c.texel,
                c.format == D3DFMT_A4R4G4B4 || c.format == D3DFMT_R5G6B5 || c.format == D3DFMT_R16F ? 2 : 4);
    tex->UnlockRect(0);
    d_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
    d_->SetTexture(0, tex);
    // Alpha comes from the texel alone, so X8R8G8B8 and the float formats must read opaque.
    d_->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    d_->SetFVF(kScreenFvf);
    ScreenVertex v[4];
    // The white vertex colour lets the default colour modulate leave the texel unchanged.
    Quad(v, 10, 10, 30, 30, 0xFFFFFFFF);
    ASSERT_EQ(d_->BeginScene(), D3D_OK);
    d_->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, v, sizeof(ScreenVertex));
    d_->EndScene();
    D3DCOLOR got = h_.ReadBackBuffer().At(20, 20);
    EXPECT_TRUE(ColorNear(got, c.want, c.tolerance))
        << "format " << c.format << ": " << ColorText(got) << " not " << ColorText(c.want);
    d_->SetTexture(0, nullptr);
    tex->Release();
  }
}

TEST_P(Pixels, EveryDrawPathAndVertexFormatGivesTheSameQuad) {
  d_->SetRenderState(D3DRS_LIGHTING, FALSE);
  // Two triangles of one quad, clockwise, in 16-bit and 32-bit indices.
  const ColorVertex quad[4] = {
      {30, 20, 0, 1, 0xFF2040C0}, {90, 20, 0, 1, 0xFF2040C0}, {90, 60, 0, 1, 0xFF2040C0}, {30, 60, 0, 1, 0xFF2040C0}};
  // The same two clockwise triangles in each index width.
  const uint16_t idx16[6] = {0, 1, 2, 0, 2, 3};
  const uint32_t idx32[6] = {0, 1, 2, 0, 2, 3};
  IDirect3DVertexBuffer9* vb = nullptr;
  // Leaves room for 8 unused vertices ahead of the quad, so the stream offset or base vertex must
  // be applied to find it.
  ASSERT_EQ(d_->CreateVertexBuffer(sizeof quad + 8 * sizeof(ColorVertex), D3DUSAGE_WRITEONLY, kColorFvf,
                                   D3DPOOL_MANAGED, &vb, nullptr),
            D3D_OK);
  void* p = nullptr;
  vb->Lock(0, 0, &p, 0);
  std::memcpy(static_cast<uint8_t*>(p) + 8 * sizeof(ColorVertex), quad, sizeof quad);  // from vertex 8
  vb->Unlock();
  IDirect3DIndexBuffer9* ib16 = nullptr;
  IDirect3DIndexBuffer9* ib32 = nullptr;
  // Four spare bytes: the indices start at byte 4, which is index 2.
  d_->CreateIndexBuffer(sizeof idx16 + 4, 0, D3DFMT_INDEX16, D3DPOOL_MANAGED, &ib16, nullptr);
  d_->CreateIndexBuffer(sizeof idx32, 0, D3DFMT_INDEX32, D3DPOOL_MANAGED, &ib32, nullptr);
  ib16->Lock(0, 0, &p, 0);
  std::memcpy(static_cast<uint8_t*>(p) + 4, idx16, sizeof idx16);  // from index 2
  ib16->Unlock();
  ib32->Lock(0, 0, &p, 0);
  std::memcpy(p, idx32, sizeof idx32);
  ib32->Unlock();
  // The same vertices described by a declaration with the colour in a second stream.
  const D3DVERTEXELEMENT9 elements[] = {{1, 0, D3DDECLTYPE_D3DCOLOR, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_COLOR, 0},
                                        {0, 0, D3DDECLTYPE_FLOAT4, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITIONT, 0},
                                        D3DDECL_END()};
  // Elements need not follow stream order: the colour, listed first, comes from stream 1 at offset
  // 0 and the position from stream 0.
  IDirect3DVertexDeclaration9* decl = nullptr;
  ASSERT_EQ(d_->CreateVertexDeclaration(elements, &decl), D3D_OK);

  // The triangle list spelled out for the non-indexed user-pointer path.
  const ColorVertex triangles[6] = {quad[0], quad[1], quad[2], quad[0], quad[2], quad[3]};
  enum Path { kUP, kIndexedUP, kBuffer, kIndexed16, kIndexed32, kDeclaration };
  for (int path = kUP; path <= kDeclaration; ++path) {
    d_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
    // Set on every iteration because the declaration path replaces the FVF.
    d_->SetFVF(kColorFvf);
    ASSERT_EQ(d_->BeginScene(), D3D_OK);
    HRESULT hr = E_FAIL;
    switch (path) {
      case kUP: hr = d_->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 2, triangles, sizeof(ColorVertex)); break;
      case kIndexedUP:
        // MinVertexIndex 0 and four vertices, with idx16 read straight from memory.
        hr = d_->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, 4, 2, idx16, D3DFMT_INDEX16, quad, sizeof(ColorVertex));
        break;
      case kBuffer:
        // The stream offset skips the 8 spare vertices, and the fan draws the quad's four corners
        // in order.
        d_->SetStreamSource(0, vb, 8 * sizeof(ColorVertex), sizeof(ColorVertex));
        hr = d_->DrawPrimitive(D3DPT_TRIANGLEFAN, 0, 2);
        break;
      case kIndexed16:
        d_->SetStreamSource(0, vb, 0, sizeof(ColorVertex));
        d_->SetIndices(ib16);
        // Base vertex 8 shifts every index onto the quad, and start index 2 skips the buffer's two
        // spare slots.
        hr = d_->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 8, 0, 4, 2, 2);
        break;
      case kIndexed32:
        d_->SetStreamSource(0, vb, 0, sizeof(ColorVertex));
        d_->SetIndices(ib32);
        // The 32-bit buffer holds its indices from the start.
        hr = d_->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 8, 0, 4, 0, 2);
        break;
      case kDeclaration: {
        struct Position {
          float x, y, z, rhw;
        } positions[4];
        D3DCOLOR colors[4];
        for (int i = 0; i < 4; ++i) {
          positions[i] = {quad[i].x, quad[i].y, quad[i].z, quad[i].rhw};
          colors[i] = quad[i].color;
        }
        IDirect3DVertexBuffer9* pos = nullptr;
        IDirect3DVertexBuffer9* col = nullptr;
        d_->CreateVertexBuffer(sizeof positions, 0, 0, D3DPOOL_MANAGED, &pos, nullptr);
        d_->CreateVertexBuffer(sizeof colors, 0, 0, D3DPOOL_MANAGED, &col, nullptr);
        pos->Lock(0, 0, &p, 0);
        std::memcpy(p, positions, sizeof positions);
        pos->Unlock();
        col->Lock(0, 0, &p, 0);
        std::memcpy(p, colors, sizeof colors);
        col->Unlock();
        d_->SetVertexDeclaration(decl);
        d_->SetStreamSource(0, pos, 0, sizeof(Position));
        d_->SetStreamSource(1, col, 0, sizeof(D3DCOLOR));
        hr = d_->DrawPrimitive(D3DPT_TRIANGLEFAN, 0, 2);
        // Stream 1 is unbound again so later paths see only stream 0.
        d_->SetStreamSource(1, nullptr, 0, 0);
        pos->Release();
        col->Release();
        break;
      }
    }
    d_->EndScene();
    EXPECT_EQ(hr, D3D_OK) << "path " << path;
    PixelImage img = h_.ReadBackBuffer();
    int covered = 0;
    for (UINT y = 0; y < 80; ++y)
      for (UINT x = 0; x < 120; ++x) {
        bool inside = x >= 30 && x < 90 && y >= 20 && y < 60;
        // Counts every pixel of the 120×80 window that matches the quad's colour inside 30..89 by
        // 20..59 and black outside it, so all 9600 must match.
        if (img.At(x, y) == (inside ? 0xFF2040C0u : 0xFF000000u)) ++covered;
      }
    EXPECT_EQ(covered, 120 * 80) << "path " << path;
  }
  // An index range past the end of the buffer is refused.
  d_->SetFVF(kColorFvf);
  d_->SetStreamSource(0, vb, 0, sizeof(ColorVertex));
  d_->SetIndices(ib32);
  ASSERT_EQ(d_->BeginScene(), D3D_OK);
  // Start index 1 with two triangles needs indices 1..6, one past the six the 32-bit buffer holds.
  EXPECT_EQ(d_->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 8, 0, 4, 1, 2), D3DERR_INVALIDCALL);
  d_->EndScene();
  d_->SetIndices(nullptr);
  d_->SetStreamSource(0, nullptr, 0, 0);
  decl->Release();
  ib16->Release();
  ib32->Release();
  vb->Release();
}

// A fresh device and a reset one draw the same: point sampling with wrapping, stage 0 modulating
// texture and vertex colour, counter-clockwise faces culled, LESSEQUAL depth, no blending.
TEST_P(Pixels, DefaultStatesAtCreationAndAfterReset) {
  IDirect3DTexture9* tex = h_.MakeTexture(2, 1, {0xFFFF0000, 0xFF00FF00});
  auto drawAndCheck = [&](const char* when) {
    d_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
    d_->SetTexture(0, tex);
    d_->SetFVF(kScreenFvf);
    ScreenVertex v[4];
    // 20 pixels over u 0..2: with wrapping and point sampling, pixels 0..4 and 10..14 read red and
    // 5..9 and 15..19 green, checked at 2, 7, 12 and 17.
    Quad(v, 0, 0, 20, 10, 0x00808080, 0, 0, 2, 1, 0.5f);  // u runs 0..2: the texture twice
    ASSERT_EQ(d_->BeginScene(), D3D_OK);
    d_->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, v, sizeof(ScreenVertex));
    // A blue quad at depth 0.5; it is untextured, so the white of an unbound stage leaves its
    // colour.
    Quad(v, 0, 20, 20, 30, 0xFF0000FF, 0, 0, 1, 1, 0.5f);
    d_->SetTexture(0, nullptr);
    d_->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, v, sizeof(ScreenVertex));
    Quad(v, 0, 20, 10, 30, 0xFFFFFFFF, 0, 0, 1, 1, 0.5f);  // same depth: LESSEQUAL passes
    d_->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, v, sizeof(ScreenVertex));
    // Counter-clockwise on screen, so the default culling removes it.
    ColorVertex ccw[3] = {{40, 0, 0, 1, 0xFFFFFFFF}, {40, 20, 0, 1, 0xFFFFFFFF}, {60, 0, 0, 1, 0xFFFFFFFF}};
    d_->SetFVF(kColorFvf);
    d_->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, ccw, sizeof(ColorVertex));
    d_->EndScene();
    PixelImage img = h_.ReadBackBuffer();
    const D3DCOLOR red = 0xFF800000, green = 0xFF008000;  // texel times grey; alpha from the texture
    const UINT xs[4] = {2, 7, 12, 17};
    const D3DCOLOR want[4] = {red, green, red, green};
    for (int i = 0; i < 4; ++i)
      EXPECT_TRUE(ColorNear(img.At(xs[i], 5), want[i], 1))
          << when << " x " << xs[i] << ": " << ColorText(img.At(xs[i], 5));
    EXPECT_EQ(img.At(5, 25), 0xFFFFFFFFu) << when;
    EXPECT_EQ(img.At(15, 25), 0xFF0000FFu) << when;
    EXPECT_EQ(img.At(44, 4), 0xFF000000u) << when;  // culled
  };
  drawAndCheck("after creation");
  // Each state changed here would alter a check: no culling shows the triangle, LESS rejects the
  // equal-depth white quad, clamping turns x 12 green and SELECTARG2 gives plain grey. Reset must
  // put them back.
  d_->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
  d_->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESS);
  d_->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
  d_->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
  d_->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
  d_->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
  d_->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
  D3DPRESENT_PARAMETERS pp = h_.Params();
  ASSERT_EQ(d_->Reset(&pp), D3D_OK);
  drawAndCheck("after reset");
  tex->Release();
}

// Left-handed perspective: depth 0 at the near plane and 1 at the far plane, both clipped beyond;
// the depth of a transformed vertex and of a pre-transformed z compare on the same 0..1 scale.
TEST_P(Pixels, PerspectiveDepthRunsZeroToOne) {
  // yScale is the cotangent of half a 45° vertical field of view, and _11 divides it by the
  // 320/240 aspect.
  const float zn = 1.0f, zf = 100.0f, yScale = 1.0f / std::tan(3.14159265f / 8);
  D3DMATRIX proj{};
  proj._11 = yScale * 240.0f / 320.0f;
  proj._22 = yScale;
  // _34 = 1 copies view z into w, so depth = _33 + _43 / z, which is 0 at z = zn and 1 at z = zf.
  proj._33 = zf / (zf - zn);
  proj._34 = 1.0f;
  proj._43 = -zn * zf / (zf - zn);
  D3DMATRIX identity{};
  identity._11 = identity._22 = identity._33 = identity._44 = 1.0f;
  d_->SetTransform(D3DTS_WORLD, &identity);
  d_->SetTransform(D3DTS_VIEW, &identity);
  d_->SetTransform(D3DTS_PROJECTION, &proj);
  d_->SetRenderState(D3DRS_LIGHTING, FALSE);
  d_->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
  d_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
  struct V {
    float x, y, z;
    D3DCOLOR c;
  };
  auto worldQuad = [&](float z, D3DCOLOR c) {
    // The half-extent grows with z, so every quad projects to the same size, about 58 pixels each
    // way from the centre.
    float e = z * 0.2f;
    V v[4] = {{-e, e, z, c}, {e, e, z, c}, {e, -e, z, c}, {-e, -e, z, c}};
    d_->SetFVF(D3DFVF_XYZ | D3DFVF_DIFFUSE);
    d_->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, v, sizeof(V));
  };
  ASSERT_EQ(d_->BeginScene(), D3D_OK);
  worldQuad(50.0f, 0xFFFF0000);
  worldQuad(120.0f, 0xFF0000FF);  // past the far plane
  worldQuad(0.5f, 0xFFFFFF00);    // before the near plane
  d_->EndScene();
  // Blue and yellow are clipped away, so the red quad drawn first still shows.
  EXPECT_EQ(h_.ReadBackBuffer().At(160, 120), 0xFFFF0000u);
  // Depth of the red quad: 100/99 − 100/(99 × 50) ≈ 0.990.
  const float depth50 = zf / (zf - zn) - zn * zf / (zf - zn) / 50.0f;
  ASSERT_EQ(d_->BeginScene(), D3D_OK);
  // Offsetting the pre-transformed z by ±0.002 brackets that value on the same scale.
  DrawQuad(150, 110, 170, 130, 0xFF00FF00, depth50 - 0.002f);  // just in front
  DrawQuad(150, 110, 170, 130, 0xFFFFFFFF, depth50 + 0.002f);  // just behind
  d_->EndScene();
  EXPECT_EQ(h_.ReadBackBuffer().At(160, 120), 0xFF00FF00u);
}

TEST_P(Pixels, SetRenderTargetResetsTheViewportForClears) {
  IDirect3DTexture9* rt = nullptr;
  ASSERT_EQ(d_->CreateTexture(64, 64, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &rt, nullptr),
            D3D_OK);
  IDirect3DSurface9* surface = nullptr;
  rt->GetSurfaceLevel(0, &surface);
  IDirect3DSurface9* bb = nullptr;
  d_->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &bb);
  IDirect3DSurface9* depth = nullptr;
  d_->GetDepthStencilSurface(&depth);
  d_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
  // Covers pixels 10..29 in each direction.
  D3DVIEWPORT9 vp{10, 10, 20, 20, 0.0f, 1.0f};
  ASSERT_EQ(d_->SetViewport(&vp), D3D_OK);
  d_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF00FF00, 1.0f, 0);  // only the viewport
  PixelImage img = h_.ReadBackBuffer();
  EXPECT_EQ(img.At(15, 15), 0xFF00FF00u);
  EXPECT_EQ(img.At(5, 5), 0xFF000000u);
  EXPECT_EQ(img.At(30, 30), 0xFF000000u);
  // Setting a render target resets the viewport to the whole 64×64 surface, so the next Clear
  // covers all of it.
  ASSERT_EQ(d_->SetRenderTarget(0, surface), D3D_OK);
  // The small target has no depth surface, hence the target-only clears.
  d_->SetDepthStencilSurface(nullptr);
  d_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF0000FF, 1.0f, 0);  // the whole target
  PixelImage target = h_.ReadSurface(surface);
  EXPECT_EQ(target.At(0, 0), 0xFF0000FFu);
  EXPECT_EQ(target.At(63, 63), 0xFF0000FFu);
  // Clipped to x 40..63 and y 40..49; the rectangle's right and bottom edges are exclusive, so
  // (50, 50) stays blue.
  D3DRECT rect{40, 40, 200, 50};  // clipped to the target
  d_->Clear(1, &rect, D3DCLEAR_TARGET, 0xFFFF0000, 1.0f, 0);
  target = h_.ReadSurface(surface);
  EXPECT_EQ(target.At(50, 45), 0xFFFF0000u);
  EXPECT_EQ(target.At(39, 45), 0xFF0000FFu);
  EXPECT_EQ(target.At(50, 50), 0xFF0000FFu);
  d_->SetRenderTarget(0, bb);
  // Back on the back buffer the viewport again spans the whole buffer, so (5, 5), outside the old
  // 20×20 viewport, is cleared.
  d_->SetDepthStencilSurface(depth);
  d_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFFFFFFFF, 1.0f, 0);
  EXPECT_EQ(h_.ReadBackBuffer().At(5, 5), 0xFFFFFFFFu);
  depth->Release();
  bb->Release();
  surface->Release();
  rt->Release();
}

// 1 runs with clip control and 0 with the flipped path; both must produce the same expected
// pixels.
INSTANTIATE_TEST_SUITE_P(ClipConvention, Pixels, ::testing::Values(1, 0),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return info.param ? std::string("ClipControl") : std::string("Flipped");
                         });

}  // namespace
