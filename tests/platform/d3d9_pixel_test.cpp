// Pixel tests on the headless GL device: Direct3D 9 pixel addressing, surface orientation,
// render-target chains, culling, fill modes, texture stages, blending, alpha, stencil and depth.
// Each runs with GL clip control and without it (y flip and depth remap in the programs).
#include <d3d9.h>
#include <d3d9_test.h>
#include <device_harness.h>

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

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

class Pixels : public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override {
    D3D9_ForceClipControl(GetParam());
    ASSERT_TRUE(h_.Create(320, 240)) << h_.Error();
    d_ = h_.Device();
  }
  void TearDown() override {
    h_.Release();
    D3D9_ForceClipControl(-1);
  }

  // A quad from (x0, y0) to (x1, y1) in pixels, as a triangle fan (clockwise on screen).
  static void Quad(ScreenVertex* v, float x0, float y0, float x1, float y1, D3DCOLOR c, float u0 = 0,
                   float v0 = 0, float u1 = 1, float v1 = 1, float z = 0) {
    v[0] = {x0, y0, z, 1, c, u0, v0};
    v[1] = {x1, y0, z, 1, c, u1, v0};
    v[2] = {x1, y1, z, 1, c, u1, v1};
    v[3] = {x0, y1, z, 1, c, u0, v1};
  }
  void DrawQuad(float x0, float y0, float x1, float y1, D3DCOLOR c, float z = 0) {
    ColorVertex v[4] = {{x0, y0, z, 1, c}, {x1, y0, z, 1, c}, {x1, y1, z, 1, c}, {x0, y1, z, 1, c}};
    d_->SetFVF(kColorFvf);
    ASSERT_EQ(d_->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, v, sizeof(ColorVertex)), D3D_OK);
  }

  DeviceHarness h_;
  IDirect3DDevice9* d_ = nullptr;
};

// Every texel different, so a pixel shows exactly which texel it took.
D3DCOLOR PatternTexel(UINT x, UINT y) {
  return D3DCOLOR_ARGB(255, (x * 2 + 1) & 0xFF, (y * 5 + 3) & 0xFF, (x * 7 + y * 11) & 0xFF);
}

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
  Quad(v, 150, 75, 246, 123, 0xFFFFFFFF);
  ASSERT_EQ(d_->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, v, sizeof(ScreenVertex)), D3D_OK);
  d_->EndScene();
  ExpectQuadShowsPattern(h_.ReadBackBuffer(), 0xFF102030);
  d_->SetTexture(0, nullptr);
  tex->Release();
}

TEST_P(Pixels, RenderTargetChainKeepsTheTopRowOnTop) {
  std::vector<D3DCOLOR> pattern(96 * 48);
  for (UINT y = 0; y < 48; ++y)
    for (UINT x = 0; x < 96; ++x) pattern[y * 96 + x] = PatternTexel(x, y);
  IDirect3DTexture9* tex = h_.MakeTexture(96, 48, pattern);
  IDirect3DTexture9* rt = nullptr;
  ASSERT_EQ(d_->CreateTexture(1024, 1024, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT,
                              &rt, nullptr),
            D3D_OK);
  IDirect3DSurface9* rtSurface = nullptr;
  rt->GetSurfaceLevel(0, &rtSurface);
  IDirect3DSurface9* bb = nullptr;
  d_->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &bb);

  // Pass 1: the quad into the render target.
  ASSERT_EQ(d_->SetRenderTarget(0, rtSurface), D3D_OK);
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
  Quad(v, 0, 0, 320, 240, 0xFFFFFFFF, 0, 0, 320.0f / 1024, 240.0f / 1024);
  ASSERT_EQ(d_->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, v, sizeof(ScreenVertex)), D3D_OK);
  ExpectQuadShowsPattern(h_.ReadBackBuffer(), 0xFF102030);

  // The target itself reads back the same way.
  PixelImage target = h_.ReadSurface(rtSurface);
  ASSERT_EQ(target.width, 1024u);
  EXPECT_EQ(target.At(150, 75), PatternTexel(0, 0));
  EXPECT_EQ(target.At(245, 122), PatternTexel(95, 47));
  EXPECT_EQ(target.At(149, 75), 0xFF102030u);

  d_->SetTexture(0, nullptr);
  bb->Release();
  rtSurface->Release();
  rt->Release();
  tex->Release();
}

INSTANTIATE_TEST_SUITE_P(ClipConvention, Pixels, ::testing::Values(1, 0),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return info.param ? std::string("ClipControl") : std::string("Flipped");
                         });

}  // namespace
