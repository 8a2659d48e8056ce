// Pixel tests on the headless GL device for the fixed-function states beyond colour and depth:
// fog (vertex, table and specular-alpha factors), the scissor test, user clip planes, two-sided
// stencil and depth bias. Each runs with GL clip control and without it.
#include <d3d9.h>
#include <d3d9_test.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "pixel_checks.h"
#include "support/device_harness.h"

namespace {

struct ColorVertex {  // XYZRHW | DIFFUSE
  float x, y, z, rhw;
  D3DCOLOR color;
};
constexpr DWORD kColorFvf = D3DFVF_XYZRHW | D3DFVF_DIFFUSE;

struct SpecularVertex {  // XYZRHW | DIFFUSE | SPECULAR
  float x, y, z, rhw;
  D3DCOLOR color, specular;
};

struct WorldVertex {  // XYZ | DIFFUSE
  float x, y, z;
  D3DCOLOR color;
};
constexpr DWORD kWorldFvf = D3DFVF_XYZ | D3DFVF_DIFFUSE;

DWORD Bits(float f) {
  DWORD d;
  std::memcpy(&d, &f, sizeof d);
  return d;
}

D3DMATRIX Identity() {
  D3DMATRIX m{};
  m._11 = m._22 = m._33 = m._44 = 1.0f;
  return m;
}

// A left-handed perspective projection with a 90-degree field of view (x and y over z), near 1,
// far 100: clip w is the eye depth.
D3DMATRIX Perspective() {
  const float zn = 1.0f, zf = 100.0f, q = zf / (zf - zn);
  D3DMATRIX m{};
  m._11 = m._22 = 1.0f;
  m._33 = q;
  m._34 = 1.0f;
  m._43 = -q * zn;
  return m;
}

// The colour Direct3D's fog gives: f of the colour and 1 - f of the fog colour, per channel.
D3DCOLOR Fogged(D3DCOLOR color, D3DCOLOR fog, double f) {
  auto ch = [&](int shift) {
    double c = ((color >> shift) & 0xFF) * f + ((fog >> shift) & 0xFF) * (1.0 - f);
    return static_cast<DWORD>(std::lround(c)) << shift;
  };
  return (color & 0xFF000000) | ch(16) | ch(8) | ch(0);
}

class FfpStates : public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override {
    D3D9_ForceClipControl(GetParam());
    ASSERT_TRUE(h_.Create(320, 240)) << h_.Error();
    d_ = h_.Device();
    ASSERT_EQ(d_->BeginScene(), D3D_OK);
  }
  void TearDown() override {
    if (d_) d_->EndScene();
    h_.Release();
    D3D9_ForceClipControl(-1);
  }

  void ScreenQuad(float x0, float y0, float x1, float y1, D3DCOLOR c, float z = 0, bool clockwise = true) {
    ColorVertex v[4] = {{x0, y0, z, 1, c}, {x1, y0, z, 1, c}, {x1, y1, z, 1, c}, {x0, y1, z, 1, c}};
    if (!clockwise) std::swap(v[1], v[3]);
    d_->SetFVF(kColorFvf);
    ASSERT_EQ(d_->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, v, sizeof(ColorVertex)), D3D_OK);
  }
  // A quad in world space at depth z, from (x0, y0) to (x1, y1), clockwise as seen from the eye.
  void WorldQuad(float x0, float y0, float x1, float y1, float z, D3DCOLOR c) {
    WorldVertex v[4] = {{x0, y1, z, c}, {x1, y1, z, c}, {x1, y0, z, c}, {x0, y0, z, c}};
    d_->SetFVF(kWorldFvf);
    ASSERT_EQ(d_->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, v, sizeof(WorldVertex)), D3D_OK);
  }
  void Transforms(const D3DMATRIX& view, const D3DMATRIX& proj) {
    const D3DMATRIX id = Identity();
    d_->SetTransform(D3DTS_WORLD, &id);
    d_->SetTransform(D3DTS_VIEW, &view);
    d_->SetTransform(D3DTS_PROJECTION, &proj);
    d_->SetRenderState(D3DRS_LIGHTING, FALSE);
  }

  DeviceHarness h_;
  IDirect3DDevice9* d_ = nullptr;
};

TEST_P(FfpStates, CapsReportTheAppliedStates) {
  D3DCAPS9 caps{};
  ASSERT_EQ(d_->GetDeviceCaps(&caps), D3D_OK);
  const DWORD raster = D3DPRASTERCAPS_FOGVERTEX | D3DPRASTERCAPS_FOGTABLE | D3DPRASTERCAPS_FOGRANGE |
                       D3DPRASTERCAPS_WFOG | D3DPRASTERCAPS_SCISSORTEST | D3DPRASTERCAPS_DEPTHBIAS |
                       D3DPRASTERCAPS_SLOPESCALEDEPTHBIAS;
  EXPECT_EQ(caps.RasterCaps & raster, raster);
  EXPECT_TRUE(caps.StencilCaps & D3DSTENCILCAPS_TWOSIDED);
  EXPECT_EQ(caps.MaxPointSize, 1.0f);
  ASSERT_GT(caps.MaxUserClipPlanes, 0u);
  const float plane[4] = {1, 2, 3, 4};
  float back[4] = {};
  EXPECT_EQ(d_->SetClipPlane(caps.MaxUserClipPlanes - 1, plane), D3D_OK);
  EXPECT_EQ(d_->GetClipPlane(caps.MaxUserClipPlanes - 1, back), D3D_OK);
  EXPECT_EQ(std::memcmp(plane, back, sizeof plane), 0);
  EXPECT_EQ(d_->SetClipPlane(caps.MaxUserClipPlanes, plane), D3DERR_INVALIDCALL);
  EXPECT_EQ(d_->SetClipPlane(0, nullptr), D3DERR_INVALIDCALL);
  EXPECT_EQ(d_->SetScissorRect(nullptr), D3DERR_INVALIDCALL);
}

// A recorded block holds the rectangle and the planes set while it records, without setting them;
// a full block captures them and brings them back.
TEST_P(FfpStates, StateBlocksHoldTheScissorRectAndClipPlanes) {
  const RECT before{1, 2, 3, 4}, recorded{10, 20, 30, 40};
  const float planeBefore[4] = {1, 0, 0, 0}, planeRecorded[4] = {0, 1, 0, -2};
  d_->SetScissorRect(&before);
  d_->SetClipPlane(2, planeBefore);
  ASSERT_EQ(d_->BeginStateBlock(), D3D_OK);
  d_->SetScissorRect(&recorded);
  d_->SetClipPlane(2, planeRecorded);
  IDirect3DStateBlock9* block = nullptr;
  ASSERT_EQ(d_->EndStateBlock(&block), D3D_OK);
  RECT r{};
  float p[4] = {};
  d_->GetScissorRect(&r);
  d_->GetClipPlane(2, p);
  EXPECT_EQ(r.left, before.left);
  EXPECT_EQ(p[0], 1.0f);
  block->Apply();
  d_->GetScissorRect(&r);
  d_->GetClipPlane(2, p);
  EXPECT_EQ(r.bottom, recorded.bottom);
  EXPECT_EQ(std::memcmp(p, planeRecorded, sizeof p), 0);
  block->Release();

  ASSERT_EQ(d_->CreateStateBlock(D3DSBT_ALL, &block), D3D_OK);
  d_->SetScissorRect(&before);
  d_->SetClipPlane(2, planeBefore);
  block->Apply();
  d_->GetScissorRect(&r);
  d_->GetClipPlane(2, p);
  EXPECT_EQ(r.right, recorded.right);
  EXPECT_EQ(p[3], -2.0f);
  block->Release();
}

// Linear start 1, end 11; EXP and EXP2 with density 0.1. The quads stand at one eye depth (or, for
// range fog, have all four corners at one distance), so the whole quad takes one factor.
TEST_P(FfpStates, FogBlendsTheFogColourByEachModesFactor) {
  struct Case {
    const char* name;
    DWORD vertexMode, tableMode;
    bool range;
    float depth;
    double f;
  } cases[] = {
      {"vertex linear", D3DFOG_LINEAR, D3DFOG_NONE, false, 6.0f, 0.5},
      {"vertex linear near", D3DFOG_LINEAR, D3DFOG_NONE, false, 3.0f, 0.8},
      {"vertex linear past the end", D3DFOG_LINEAR, D3DFOG_NONE, false, 20.0f, 0.0},
      {"vertex exp", D3DFOG_EXP, D3DFOG_NONE, false, 6.0f, std::exp(-0.6)},
      {"vertex range", D3DFOG_LINEAR, D3DFOG_NONE, true, 4.0f, (11.0 - std::sqrt(4.0 * 4.0 + 2 * 2.0 * 2.0)) / 10.0},
      {"table linear", D3DFOG_NONE, D3DFOG_LINEAR, false, 6.0f, 0.5},
      {"table exp2", D3DFOG_NONE, D3DFOG_EXP2, false, 6.0f, std::exp(-0.36)},
      {"table wins over vertex", D3DFOG_EXP, D3DFOG_LINEAR, false, 8.0f, 0.3},
  };
  const D3DCOLOR color = 0xFFF0A020, fog = 0xFF2040C0;
  Transforms(Identity(), Perspective());
  d_->SetRenderState(D3DRS_FOGCOLOR, fog);
  d_->SetRenderState(D3DRS_FOGSTART, Bits(1.0f));
  d_->SetRenderState(D3DRS_FOGEND, Bits(11.0f));
  d_->SetRenderState(D3DRS_FOGDENSITY, Bits(0.1f));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    d_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
    d_->SetRenderState(D3DRS_FOGENABLE, TRUE);
    d_->SetRenderState(D3DRS_FOGVERTEXMODE, c.vertexMode);
    d_->SetRenderState(D3DRS_FOGTABLEMODE, c.tableMode);
    d_->SetRenderState(D3DRS_RANGEFOGENABLE, c.range ? TRUE : FALSE);
    // Range cases put the corners at (+-2, +-2); the others cover half the screen at any depth.
    const float a = c.range ? 2.0f : c.depth * 0.5f;
    WorldQuad(-a, -a, a, a, c.depth, color);
    PixelImage img = h_.ReadBackBuffer();
    const D3DCOLOR want = Fogged(color, fog, c.f);
    EXPECT_TRUE(ColorNear(img.At(160, 120), want, 2)) << ColorText(img.At(160, 120)) << " not " << ColorText(want);
    EXPECT_EQ(img.At(2, 2), 0xFF000000u);  // the background is not fogged
  }
  // Fog off again: the same draw keeps its colour.
  d_->SetRenderState(D3DRS_FOGENABLE, FALSE);
  d_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
  WorldQuad(-3, -3, 3, 3, 6.0f, color);
  EXPECT_TRUE(ColorNear(h_.ReadBackBuffer().At(160, 120), color, 1));
}

// With both modes NONE, or a vertex mode on vertices already transformed, the factor is the
// vertex's specular alpha. Table fog reads the eye depth 1 / rhw under a perspective projection
// and the depth-buffer z under an affine one.
TEST_P(FfpStates, FogOfTransformedVerticesTakesTheSpecularAlphaOrThePixelDepth) {
  const D3DCOLOR color = 0xFF20F040, fog = 0xFFC02080;
  d_->SetRenderState(D3DRS_FOGENABLE, TRUE);
  d_->SetRenderState(D3DRS_FOGCOLOR, fog);
  d_->SetRenderState(D3DRS_FOGSTART, Bits(0.0f));
  d_->SetRenderState(D3DRS_FOGEND, Bits(10.0f));
  d_->SetFVF(D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_SPECULAR);
  struct Case {
    DWORD vertexMode, tableMode;
    bool perspective;
    double f;
  } cases[] = {{D3DFOG_NONE, D3DFOG_NONE, false, 0x40 / 255.0},
               {D3DFOG_LINEAR, D3DFOG_NONE, false, 0x40 / 255.0},
               {D3DFOG_NONE, D3DFOG_LINEAR, true, 0.75},    // w 2.5 of 0..10
               {D3DFOG_NONE, D3DFOG_LINEAR, false, 0.95}};  // z 0.5 of 0..10
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "vertex " << c.vertexMode << " table " << c.tableMode << " perspective "
                                    << c.perspective);
    const D3DMATRIX proj = c.perspective ? Perspective() : Identity();
    d_->SetTransform(D3DTS_PROJECTION, &proj);
    d_->SetRenderState(D3DRS_FOGVERTEXMODE, c.vertexMode);
    d_->SetRenderState(D3DRS_FOGTABLEMODE, c.tableMode);
    d_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
    const float rhw = 1.0f / 2.5f;
    SpecularVertex v[4] = {{40, 40, 0.5f, rhw, color, 0x40000000},
                           {280, 40, 0.5f, rhw, color, 0x40000000},
                           {280, 200, 0.5f, rhw, color, 0x40000000},
                           {40, 200, 0.5f, rhw, color, 0x40000000}};
    ASSERT_EQ(d_->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, v, sizeof(SpecularVertex)), D3D_OK);
    const D3DCOLOR want = Fogged(color, fog, c.f);
    const D3DCOLOR got = h_.ReadBackBuffer().At(160, 120);
    EXPECT_TRUE(ColorNear(got, want, 2)) << ColorText(got) << " not " << ColorText(want);
  }
}

TEST_P(FfpStates, ScissorRectClipsAFullScreenQuadAtItsEdges) {
  RECT whole{};
  ASSERT_EQ(d_->GetScissorRect(&whole), D3D_OK);
  EXPECT_EQ(whole.right, 320);
  EXPECT_EQ(whole.bottom, 240);
  d_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
  const RECT rect{40, 30, 200, 100};
  ASSERT_EQ(d_->SetScissorRect(&rect), D3D_OK);
  d_->SetRenderState(D3DRS_SCISSORTESTENABLE, TRUE);
  ScreenQuad(0, 0, 320, 240, 0xFFFF0000);
  ExpectFilledRect(h_.ReadBackBuffer(), {40, 30, 199, 99}, 0xFFFF0000, 0xFF000000);
  // A rectangle reaching past the target is clamped to it; switching the test off draws all.
  const RECT past{300, -20, 400, 10};
  d_->SetScissorRect(&past);
  ScreenQuad(0, 0, 320, 240, 0xFF00FF00);
  PixelImage img = h_.ReadBackBuffer();
  EXPECT_EQ(img.At(310, 5), 0xFF00FF00u);
  EXPECT_EQ(img.At(310, 12), 0xFF000000u);
  EXPECT_EQ(img.At(100, 50), 0xFFFF0000u);
  d_->SetRenderState(D3DRS_SCISSORTESTENABLE, FALSE);
  ScreenQuad(0, 0, 320, 240, 0xFF0000FF);
  img = h_.ReadBackBuffer();
  EXPECT_EQ(img.At(0, 239), 0xFF0000FFu);
  EXPECT_EQ(img.At(100, 50), 0xFF0000FFu);
  // A new render target resets the rectangle to its size.
  IDirect3DSurface9* back = nullptr;
  d_->GetRenderTarget(0, &back);
  d_->SetScissorRect(&rect);
  d_->SetRenderTarget(0, back);
  RECT reset{};
  d_->GetScissorRect(&reset);
  EXPECT_EQ(reset.left, 0);
  EXPECT_EQ(reset.right, 320);
  EXPECT_EQ(reset.bottom, 240);
  back->Release();
}

// Planes are in world space: with the view moving the world 0.5 to the right, the plane x >= 0
// falls at view x 0.5, screen x 240 (an orthographic view of x -1..1 over 320 pixels).
TEST_P(FfpStates, ClipPlaneCutsAQuadAtWorldXZero) {
  D3DMATRIX view = Identity();
  view._41 = 0.5f;
  Transforms(view, Identity());
  const float plane[4] = {1.0f, 0.0f, 0.0f, 0.0f};
  ASSERT_EQ(d_->SetClipPlane(0, plane), D3D_OK);
  d_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
  d_->SetRenderState(D3DRS_CLIPPLANEENABLE, D3DCLIPPLANE0);
  // World x -2..0.25 is view x -1.5..0.75: screen 240..279 stays, the rest is cut.
  WorldQuad(-2.0f, -0.5f, 0.25f, 0.5f, 0.5f, 0xFFFFFF00);
  PixelImage img = h_.ReadBackBuffer();
  ExpectFilledRect(img, {240, 60, 279, 179}, 0xFFFFFF00, 0xFF000000);
  EXPECT_EQ(img.At(200, 120), 0xFF000000u);
  // Off again: the whole quad.
  d_->SetRenderState(D3DRS_CLIPPLANEENABLE, 0);
  WorldQuad(-2.0f, -0.5f, 0.25f, 0.5f, 0.5f, 0xFF00FFFF);
  img = h_.ReadBackBuffer();
  EXPECT_EQ(img.At(10, 120), 0xFF00FFFFu);
  EXPECT_EQ(img.At(270, 120), 0xFF00FFFFu);
}

// One pass with culling off: clockwise faces increment, counter-clockwise ones decrement.
TEST_P(FfpStates, TwoSidedStencilCountsFrontAndBackFacesInOnePass) {
  for (bool twoSided : {true, false}) {
    SCOPED_TRACE(twoSided ? "two-sided" : "one-sided");
    d_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, 0xFF000000, 1.0f, 5);
    d_->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    d_->SetRenderState(D3DRS_ZENABLE, FALSE);
    d_->SetRenderState(D3DRS_STENCILENABLE, TRUE);
    d_->SetRenderState(D3DRS_TWOSIDEDSTENCILMODE, twoSided ? TRUE : FALSE);
    d_->SetRenderState(D3DRS_STENCILFUNC, D3DCMP_ALWAYS);
    d_->SetRenderState(D3DRS_STENCILPASS, D3DSTENCILOP_INCR);
    d_->SetRenderState(D3DRS_CCW_STENCILFUNC, D3DCMP_ALWAYS);
    d_->SetRenderState(D3DRS_CCW_STENCILPASS, D3DSTENCILOP_DECR);
    d_->SetRenderState(D3DRS_COLORWRITEENABLE, 0);
    ScreenQuad(20, 20, 120, 120, 0xFFFFFFFF, 0, true);   // clockwise
    ScreenQuad(80, 20, 180, 120, 0xFFFFFFFF, 0, false);  // counter-clockwise, overlapping 80..120
    d_->SetRenderState(D3DRS_COLORWRITEENABLE, 0xF);
    d_->SetRenderState(D3DRS_TWOSIDEDSTENCILMODE, FALSE);
    d_->SetRenderState(D3DRS_STENCILPASS, D3DSTENCILOP_KEEP);
    d_->SetRenderState(D3DRS_STENCILFUNC, D3DCMP_EQUAL);
    const struct {
      DWORD ref;
      D3DCOLOR color;
    } marks[] = {{6, 0xFFFF0000}, {4, 0xFF00FF00}, {7, 0xFF0000FF}};
    for (const auto& m : marks) {
      d_->SetRenderState(D3DRS_STENCILREF, m.ref);
      ScreenQuad(0, 0, 320, 240, m.color);
    }
    d_->SetRenderState(D3DRS_STENCILENABLE, FALSE);
    PixelImage img = h_.ReadBackBuffer();
    if (twoSided) {
      EXPECT_EQ(img.At(50, 70), 0xFFFF0000u);   // front only: 6
      EXPECT_EQ(img.At(100, 70), 0xFF000000u);  // both: back to 5
      EXPECT_EQ(img.At(150, 70), 0xFF00FF00u);  // back only: 4
    } else {
      EXPECT_EQ(img.At(50, 70), 0xFFFF0000u);   // 6
      EXPECT_EQ(img.At(100, 70), 0xFF0000FFu);  // 7: both faces increment
      EXPECT_EQ(img.At(150, 70), 0xFFFF0000u);  // 6
    }
    EXPECT_EQ(img.At(250, 70), 0xFF000000u);
  }
}

// A quad drawn again at the same depth under LESS loses, unless a negative bias (in depth units)
// pulls it forward; a positive one pushes it back. On a D24 and on a D16 depth surface.
TEST_P(FfpStates, DepthBiasLetsACoplanarQuadWin) {
  IDirect3DSurface9* autoDepth = nullptr;
  d_->GetDepthStencilSurface(&autoDepth);
  IDirect3DSurface9* d16 = nullptr;
  ASSERT_EQ(d_->CreateDepthStencilSurface(320, 240, D3DFMT_D16, D3DMULTISAMPLE_NONE, 0, FALSE, &d16, nullptr), D3D_OK);
  const struct {
    IDirect3DSurface9* depth;
    const char* name;
  } surfaces[] = {{autoDepth, "D24S8"}, {d16, "D16"}};
  const struct {
    float bias, slope;
    bool wins;
  } cases[] = {{0.0f, 0.0f, false}, {-0.002f, 0.0f, true}, {0.002f, 0.0f, false}, {0.0f, -2.0f, false}};
  for (const auto& s : surfaces)
    for (const auto& c : cases) {
      SCOPED_TRACE(testing::Message() << s.name << " bias " << c.bias << " slope " << c.slope);
      d_->SetDepthStencilSurface(s.depth);
      d_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
      d_->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
      d_->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESS);
      d_->SetRenderState(D3DRS_DEPTHBIAS, 0);
      d_->SetRenderState(D3DRS_SLOPESCALEDEPTHBIAS, 0);
      ScreenQuad(40, 40, 280, 200, 0xFFFF0000, 0.5f);
      d_->SetRenderState(D3DRS_DEPTHBIAS, Bits(c.bias));
      d_->SetRenderState(D3DRS_SLOPESCALEDEPTHBIAS, Bits(c.slope));
      ScreenQuad(40, 40, 280, 200, 0xFF00FF00, 0.5f);
      const D3DCOLOR got = h_.ReadBackBuffer().At(160, 120);
      EXPECT_EQ(got, c.wins ? 0xFF00FF00u : 0xFFFF0000u) << ColorText(got);
    }
  d_->SetRenderState(D3DRS_DEPTHBIAS, 0);
  d_->SetRenderState(D3DRS_SLOPESCALEDEPTHBIAS, 0);
  d_->SetDepthStencilSurface(autoDepth);
  autoDepth->Release();
  d16->Release();
}

INSTANTIATE_TEST_SUITE_P(ClipConvention, FfpStates, ::testing::Values(1, 0),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return info.param ? std::string("ClipControl") : std::string("Flipped");
                         });

}  // namespace
