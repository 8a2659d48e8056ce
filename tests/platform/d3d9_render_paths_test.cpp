// Pixel tests of what the renderer's shadows, texture font and bump effects ask of the GL device:
// stencil comparisons in Direct3D's operand order with wrapping and saturating counts, the
// camera-space texture projection on stage 1, A4R4G4B4 blending, dynamic write-only vertex
// buffers refilled with discard and no-overwrite locks between draws, textures and buffers relocked
// between draws with no state set, state blocks holding the font's states, and a 44-byte
// declaration whose tangent reaches a vertex program.
#include <d3d9.h>
#include <d3d9_test.h>
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "d3d9/d3d9_internal.h"
#include "support/device_harness.h"

namespace {

// Pretransformed screen-space vertex: the fields follow kColorFvf's order (position with RHW, then
// diffuse), 20 bytes per vertex, and every quad here uses rhw 1.
struct ColorVertex {  // XYZRHW | DIFFUSE
  float x, y, z, rhw;
  D3DCOLOR color;
};
constexpr DWORD kColorFvf = D3DFVF_XYZRHW | D3DFVF_DIFFUSE;

// Each test gets a fresh 160x120 device from the harness, and TearDown releases it, so state a
// test leaves set does not reach the next test.
class RenderPaths : public ::testing::Test {
 protected:
  void SetUp() override {
    // ASSERT stops the test when the device cannot be made, and streams the harness's error text
    // into the failure message.
    ASSERT_TRUE(h_.Create(160, 120)) << h_.Error();
    d_ = h_.Device();
  }
  void TearDown() override { h_.Release(); }

  // A clockwise quad as two triangles of a list.
  static void Quad(ColorVertex* v, float x0, float y0, float x1, float y1, D3DCOLOR c) {
    // The corners are (x0,y0),(x1,y0),(x1,y1) then (x0,y0),(x1,y1),(x0,y1). With screen y growing
    // downward this winds clockwise, which Direct3D's default counterclockwise culling keeps.
    const ColorVertex q[6] = {{x0, y0, 0, 1, c}, {x1, y0, 0, 1, c}, {x1, y1, 0, 1, c},
                              {x0, y0, 0, 1, c}, {x1, y1, 0, 1, c}, {x0, y1, 0, 1, c}};
    // Copies exactly six vertices (120 bytes), so the caller's buffer must have room for six.
    std::memcpy(v, q, sizeof q);
  }
  // Sets the FVF on every call, so the up-pointer draw reads ColorVertex layout whatever an
  // earlier step left bound.
  void DrawQuad(float x0, float y0, float x1, float y1, D3DCOLOR c = 0xFFFFFFFF) {
    ColorVertex v[6];
    Quad(v, x0, y0, x1, y1, c);
    d_->SetFVF(kColorFvf);
    // Two triangles of a list read all six vertices Quad wrote.
    ASSERT_EQ(d_->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 2, v, sizeof(ColorVertex)), D3D_OK);
  }

  DeviceHarness h_;
  IDirect3DDevice9* d_ = nullptr;
};

// Column edges are x 60 and 110, so stored values are 0 on [0,60), 1 on [60,110) and 2 on
// [110,160). Direct3D tests "ref func stored", e.g. LESS with ref 1 passes only where 1 < 2, the
// third column.
TEST_F(RenderPaths, StencilComparesTheReferenceAgainstTheStoredValue) {
  // Stored values 0, 1, 2 in three columns (clear to 0, increment twice and once), then each
  // function with reference 1 paints where "1 func stored" holds.
  const struct {
    D3DCMPFUNC func;
    bool column[3];
  } cases[] = {{D3DCMP_LESSEQUAL, {false, true, true}}, {D3DCMP_GREATEREQUAL, {true, true, false}},
               {D3DCMP_LESS, {false, false, true}},     {D3DCMP_GREATER, {true, false, false}},
               {D3DCMP_EQUAL, {false, true, false}},    {D3DCMP_NOTEQUAL, {true, false, true}}};
  for (const auto& c : cases) {
    // Clearing inside the loop resets every stencil count to 0 and the colour to black before each
    // function is tried.
    d_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, 0xFF000000, 1.0f, 0);
    ASSERT_EQ(d_->BeginScene(), D3D_OK);
    // Depth is off so the overlapping quads at z 0 are never rejected by depth and only the
    // stencil decides.
    d_->SetRenderState(D3DRS_ZENABLE, FALSE);
    d_->SetRenderState(D3DRS_STENCILENABLE, TRUE);
    d_->SetRenderState(D3DRS_STENCILFUNC, D3DCMP_ALWAYS);
    // With ALWAYS, each covered pixel's count goes up by one per quad drawn over it.
    d_->SetRenderState(D3DRS_STENCILPASS, D3DSTENCILOP_INCR);
    // A write mask of 0 makes the counting passes touch only stencil, so the back buffer stays
    // black.
    d_->SetRenderState(D3DRS_COLORWRITEENABLE, 0);
    DrawQuad(60, 0, 160, 120);   // columns 1 and 2
    DrawQuad(110, 0, 160, 120);  // column 2
    // 0x0F turns red, green, blue and alpha writes back on for the test quad.
    d_->SetRenderState(D3DRS_COLORWRITEENABLE, 0x0F);
    d_->SetRenderState(D3DRS_STENCILREF, 1);
    d_->SetRenderState(D3DRS_STENCILFUNC, c.func);
    d_->SetRenderState(D3DRS_STENCILPASS, D3DSTENCILOP_KEEP);
    // The full-screen white quad shows, in white, exactly the columns where the comparison passed.
    DrawQuad(0, 0, 160, 120, 0xFFFFFFFF);
    d_->EndScene();
    const PixelImage img = h_.ReadBackBuffer();
    // Samples x 25, 75 and 125 at y 60, one in each column. The mask drops alpha so only RGB is
    // compared.
    for (int k = 0; k < 3; ++k)
      EXPECT_EQ(img.At(25 + 50 * k, 60) & 0xFFFFFF, c.column[k] ? 0xFFFFFFu : 0u)
          << "func " << c.func << " column " << k;
  }
}

// Trace: DECR then KEEP goes 0, 255, 255 and 1 <= 255 passes. DECRSAT stays 0 and fails. DECR then
// INCR goes 0, 255, 0 and fails. DECR then INCRSAT goes 0, 255, 255 and passes.
TEST_F(RenderPaths, IncrementAndDecrementWrapWhileTheSaturatingOnesClamp) {
  // From 0: DECR wraps to 255 (passes 1 <= stored), DECRSAT stays 0 (fails); from 255 after a
  // DECR, INCR wraps to 0 (fails) and INCRSAT stays 255 (passes).
  const struct {
    D3DSTENCILOP first, second;
    // True means the test quad passes and the centre reads white (0xFFFFFF); false means it stays
    // black.
    bool darkened;
  } cases[] = {{D3DSTENCILOP_DECR, D3DSTENCILOP_KEEP, true},
               {D3DSTENCILOP_DECRSAT, D3DSTENCILOP_KEEP, false},
               {D3DSTENCILOP_DECR, D3DSTENCILOP_INCR, false},
               {D3DSTENCILOP_DECR, D3DSTENCILOP_INCRSAT, true}};
  for (const auto& c : cases) {
    d_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, 0xFF000000, 1.0f, 0);
    ASSERT_EQ(d_->BeginScene(), D3D_OK);
    d_->SetRenderState(D3DRS_ZENABLE, FALSE);
    d_->SetRenderState(D3DRS_STENCILENABLE, TRUE);
    d_->SetRenderState(D3DRS_STENCILFUNC, D3DCMP_ALWAYS);
    d_->SetRenderState(D3DRS_COLORWRITEENABLE, 0);
    d_->SetRenderState(D3DRS_STENCILPASS, c.first);
    // Colour writes are off, so the quad colour does not matter; each draw applies the operation
    // once to every pixel.
    DrawQuad(0, 0, 160, 120, 0);
    d_->SetRenderState(D3DRS_STENCILPASS, c.second);
    DrawQuad(0, 0, 160, 120, 0);
    d_->SetRenderState(D3DRS_COLORWRITEENABLE, 0x0F);
    d_->SetRenderState(D3DRS_STENCILREF, 1);
    // LESSEQUAL with ref 1 passes for any stored value of 1 or more, so it tells 0 apart from 255.
    d_->SetRenderState(D3DRS_STENCILFUNC, D3DCMP_LESSEQUAL);
    d_->SetRenderState(D3DRS_STENCILPASS, D3DSTENCILOP_KEEP);
    DrawQuad(0, 0, 160, 120, 0xFFFFFFFF);
    d_->EndScene();
    EXPECT_EQ(h_.ReadBackBuffer().At(80, 60) & 0xFFFFFF, c.darkened ? 0xFFFFFFu : 0u) << c.first << " " << c.second;
  }
}

// Trace for x 20 of 160: clip x ≈ -0.74, u ≈ 0.5·(-0.74)+0.5 ≈ 0.13, the red texel. At x 140, u ≈
// 0.88, the green texel. Modulating with the diffuse's full red and green and half blue leaves the
// texel colour unchanged.
TEST_F(RenderPaths, StageOneProjectsCameraSpacePositionsThroughItsTextureTransform) {
  // Stage 0 passes the diffuse colour; stage 1 modulates with a two-texel ramp addressed by
  // u = x / 2 + 0.5 of the camera-space position, 2 coordinates counted.
  IDirect3DTexture9* ramp = h_.MakeTexture(2, 1, {0xFFFF0000, 0xFF00FF00});
  d_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
  D3DMATRIX identity{};
  identity._11 = identity._22 = identity._33 = identity._44 = 1;
  d_->SetTransform(D3DTS_WORLD, &identity);
  d_->SetTransform(D3DTS_VIEW, &identity);
  D3DMATRIX ortho = identity;
  // _33 0.1 maps z 5 to depth 0.5 inside [0,1]. With _34 0 and _44 1, w stays 1, so x and y pass
  // through as clip coordinates spanning the whole screen.
  ortho._33 = 0.1f;
  d_->SetTransform(D3DTS_PROJECTION, &ortho);
  D3DMATRIX texm{};
  // With this row-vector matrix, u = 0.5x + 0.5 and v = 0.5 - 0.5y: _41 and _42 add the
  // translation, and the negative _22 flips y into texture space.
  texm._11 = 0.5f;
  texm._22 = -0.5f;
  texm._41 = 0.5f;
  texm._42 = 0.5f;
  d_->SetTransform(D3DTS_TEXTURE1, &texm);
  // Lighting is off so the vertex diffuse reaches stage 0 unchanged; the vertices carry no
  // normals.
  d_->SetRenderState(D3DRS_LIGHTING, FALSE);
  d_->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
  d_->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
  d_->SetTexture(1, ramp);
  d_->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_MODULATE);
  d_->SetTextureStageState(1, D3DTSS_COLORARG1, D3DTA_TEXTURE);
  d_->SetTextureStageState(1, D3DTSS_COLORARG2, D3DTA_CURRENT);
  // The camera-space position replaces texture coordinates as stage 1's input, which these
  // vertices do not have at all.
  d_->SetTextureStageState(1, D3DTSS_TEXCOORDINDEX, D3DTSS_TCI_CAMERASPACEPOSITION);
  // COUNT2 makes stage 1 use only u and v of the transformed result.
  d_->SetTextureStageState(1, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT2);
  struct V {
    float x, y, z;
    D3DCOLOR c;
  } v[4] = {{-1, 1, 5, 0xFFFFFF80}, {1, 1, 5, 0xFFFFFF80}, {1, -1, 5, 0xFFFFFF80}, {-1, -1, 5, 0xFFFFFF80}};
  d_->SetFVF(D3DFVF_XYZ | D3DFVF_DIFFUSE);
  ASSERT_EQ(d_->BeginScene(), D3D_OK);
  ASSERT_EQ(d_->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, v, sizeof(V)), D3D_OK);
  d_->EndScene();
  const PixelImage img = h_.ReadBackBuffer();
  EXPECT_EQ(img.At(20, 60), 0xFFFF0000u);  // red texel x yellowish diffuse
  EXPECT_EQ(img.At(140, 60), 0xFF00FF00u);
  // Unbinding drops the device's reference, so the Release below is the last one the test holds.
  d_->SetTexture(1, nullptr);
  ramp->Release();
}

// Stage 0 defaults modulate the texel with the red diffuse and take alpha from the texel. Over
// black, SRCALPHA/INVSRCALPHA give red·alpha. Alpha 0xF gives 0xFF; alpha 0x8 is 8/15 ≈ 0.533,
// which gives 255·0.533 ≈ 136 = 0x88.
TEST_F(RenderPaths, AnA4R4G4B4TextureBlendsByItsAlpha) {
  IDirect3DTexture9* tex = nullptr;
  // One level in the managed pool, so the texture can be locked with no flags; a single row makes
  // the pitch irrelevant.
  ASSERT_EQ(d_->CreateTexture(2, 1, 1, 0, D3DFMT_A4R4G4B4, D3DPOOL_MANAGED, &tex, nullptr), D3D_OK);
  D3DLOCKED_RECT lr;
  ASSERT_EQ(tex->LockRect(0, &lr, nullptr, 0), D3D_OK);
  // The top nibble of each 16-bit texel is alpha, followed by red, green and blue.
  const uint16_t texels[2] = {0xFFFF, 0x8FFF};  // opaque white, half-transparent white
  std::memcpy(lr.pBits, texels, sizeof texels);
  tex->UnlockRect(0);
  d_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
  d_->SetRenderState(D3DRS_LIGHTING, FALSE);
  d_->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
  d_->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
  d_->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
  d_->SetTexture(0, tex);
  struct V {
    float x, y, z, rhw;
    D3DCOLOR c;
    float u, v;
  } v[4] = {{-0.5f, -0.5f, 0, 1, 0xFFFF0000, 0, 0},
            {159.5f, -0.5f, 0, 1, 0xFFFF0000, 1, 0},
            {159.5f, 119.5f, 0, 1, 0xFFFF0000, 1, 1},
            {-0.5f, 119.5f, 0, 1, 0xFFFF0000, 0, 1}};
  d_->SetFVF(D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1);
  ASSERT_EQ(d_->BeginScene(), D3D_OK);
  ASSERT_EQ(d_->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, v, sizeof(V)), D3D_OK);
  d_->EndScene();
  const PixelImage img = h_.ReadBackBuffer();
  // ORing in 0xFF000000 forces the alpha byte so only RGB is compared, within a tolerance for
  // rounding.
  EXPECT_TRUE(ColorNear(img.At(40, 60) | 0xFF000000, 0xFFFF0000, 1)) << ColorText(img.At(40, 60));
  EXPECT_TRUE(ColorNear(img.At(120, 60) | 0xFF000000, 0xFF880000, 2)) << ColorText(img.At(120, 60));
  d_->SetTexture(0, nullptr);
  tex->Release();
}

TEST_F(RenderPaths, ADynamicBufferRefilledBetweenDrawsKeepsWhatEachDrawSaw) {
  IDirect3DVertexBuffer9* vb = nullptr;
  // Room for twelve vertices: the first quad's six plus the six appended under no-overwrite.
  ASSERT_EQ(d_->CreateVertexBuffer(12 * sizeof(ColorVertex), D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY, kColorFvf,
                                   D3DPOOL_DEFAULT, &vb, nullptr),
            D3D_OK);
  d_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
  d_->SetRenderState(D3DRS_LIGHTING, FALSE);
  d_->SetFVF(kColorFvf);
  // The stride must match ColorVertex so DrawPrimitive's start vertex 6 lands on byte 120.
  d_->SetStreamSource(0, vb, 0, sizeof(ColorVertex));
  ASSERT_EQ(d_->BeginScene(), D3D_OK);
  void* p = nullptr;
  // Discard: red in the first six vertices; draw.
  ASSERT_EQ(vb->Lock(0, 0, &p, D3DLOCK_DISCARD), D3D_OK);
  Quad(static_cast<ColorVertex*>(p), 0, 0, 50, 120, 0xFFFF0000);
  vb->Unlock();
  ASSERT_EQ(d_->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 2), D3D_OK);
  // No overwrite: green appended after them; draw from vertex 6.
  ASSERT_EQ(vb->Lock(6 * sizeof(ColorVertex), 6 * sizeof(ColorVertex), &p, D3DLOCK_NOOVERWRITE), D3D_OK);
  Quad(static_cast<ColorVertex*>(p), 55, 0, 105, 120, 0xFF00FF00);
  vb->Unlock();
  ASSERT_EQ(d_->DrawPrimitive(D3DPT_TRIANGLELIST, 6, 2), D3D_OK);
  // Discard again: blue over the first six; the red quad already drawn stays red.
  ASSERT_EQ(vb->Lock(0, 0, &p, D3DLOCK_DISCARD), D3D_OK);
  Quad(static_cast<ColorVertex*>(p), 110, 0, 160, 120, 0xFF0000FF);
  vb->Unlock();
  ASSERT_EQ(d_->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 2), D3D_OK);
  d_->EndScene();
  const PixelImage img = h_.ReadBackBuffer();
  EXPECT_EQ(img.At(25, 60), 0xFFFF0000u);
  EXPECT_EQ(img.At(80, 60), 0xFF00FF00u);
  // Samples x 25, 80 and 135, one in each of the three 50-pixel-wide quads.
  EXPECT_EQ(img.At(135, 60), 0xFF0000FFu);
  // Unbinding the stream drops the device's reference before the buffer is released.
  d_->SetStreamSource(0, nullptr, 0, 0);
  vb->Release();
}

// Draws with no state set between them still see what a lock changed: the texture's texels and
// the vertex buffer's vertices of the draw before.
TEST_F(RenderPaths, DrawsWithUnchangedStatesSeeTheirTextureAndVertexBufferRelocked) {
  // 24-byte vertex with position, RHW and one coordinate pair, matching kTexFvf; it has no
  // diffuse.
  struct TexVertex {
    float x, y, z, rhw, u, v;
  };
  constexpr DWORD kTexFvf = D3DFVF_XYZRHW | D3DFVF_TEX1;
  // Full-height quad from x0 to x1, with u and v running 0 to 1 so the whole 2x2 texture is
  // stretched across it.
  auto quad = [](TexVertex* v, float x0, float x1) {
    const TexVertex q[6] = {{x0, 0, 0, 1, 0, 0}, {x1, 0, 0, 1, 1, 0},   {x1, 120, 0, 1, 1, 1},
                            {x0, 0, 0, 1, 0, 0}, {x1, 120, 0, 1, 1, 1}, {x0, 120, 0, 1, 0, 1}};
    std::memcpy(v, q, sizeof q);
  };
  IDirect3DVertexBuffer9* vb = nullptr;
  // A non-dynamic managed buffer locked with no flags, so the relock is an ordinary lock rather
  // than a discard.
  ASSERT_EQ(d_->CreateVertexBuffer(12 * sizeof(TexVertex), D3DUSAGE_WRITEONLY, kTexFvf, D3DPOOL_MANAGED, &vb, nullptr),
            D3D_OK);
  void* p = nullptr;
  ASSERT_EQ(vb->Lock(0, 0, &p, 0), D3D_OK);
  quad(static_cast<TexVertex*>(p), 0, 50);
  quad(static_cast<TexVertex*>(p) + 6, 55, 105);
  vb->Unlock();
  IDirect3DTexture9* t = nullptr;
  ASSERT_EQ(d_->CreateTexture(2, 2, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &t, nullptr), D3D_OK);
  auto fill = [&](uint32_t color) {
    D3DLOCKED_RECT r{};
    ASSERT_EQ(t->LockRect(0, &r, nullptr, 0), D3D_OK);
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 2; ++x) std::memcpy(static_cast<uint8_t*>(r.pBits) + y * r.Pitch + x * 4, &color, 4);
    t->UnlockRect(0);
  };
  d_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
  d_->SetRenderState(D3DRS_LIGHTING, FALSE);
  d_->SetFVF(kTexFvf);
  d_->SetStreamSource(0, vb, 0, sizeof(TexVertex));
  d_->SetTexture(0, t);
  // SELECTARG1 with stage 0's default first argument outputs the texel colour alone, since the
  // vertices carry no colour.
  d_->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
  ASSERT_EQ(d_->BeginScene(), D3D_OK);
  // Each fill relocks the bound texture with no state call between it and the next draw.
  fill(0xFFFF0000);
  ASSERT_EQ(d_->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 2), D3D_OK);  // left: red
  fill(0xFF00FF00);
  ASSERT_EQ(d_->DrawPrimitive(D3DPT_TRIANGLELIST, 6, 2), D3D_OK);  // middle: the texture relocked green
  // Rewrites only the first six vertices, moving the quad the red draw used to x 110–160.
  ASSERT_EQ(vb->Lock(0, 6 * sizeof(TexVertex), &p, 0), D3D_OK);
  quad(static_cast<TexVertex*>(p), 110, 160);
  vb->Unlock();
  ASSERT_EQ(d_->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 2), D3D_OK);  // right: the first quad moved there
  d_->EndScene();
  const PixelImage img = h_.ReadBackBuffer();
  // Red on the left needs the first draw to keep the texels it saw despite the later green fill.
  // Green on the right needs the last draw to see both the relocked vertices and the green
  // texture.
  EXPECT_EQ(img.At(25, 60), 0xFFFF0000u);
  EXPECT_EQ(img.At(80, 60), 0xFF00FF00u);
  EXPECT_EQ(img.At(135, 60), 0xFF00FF00u);
  d_->SetTexture(0, nullptr);
  d_->SetStreamSource(0, nullptr, 0, 0);
  // Puts stage 0 back to MODULATE, its default, after the SELECTARG1 set above.
  d_->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
  t->Release();
  vb->Release();
}

TEST_F(RenderPaths, AStateBlockRecordedWithTheFontsStatesCapturesAndAppliesThemAll) {
  IDirect3DTexture9* tex = h_.MakeTexture(1, 1, {0xFFFFFFFF});
  const struct {
    D3DRENDERSTATETYPE state;
    DWORD font, other;
  } states[] = {
      {D3DRS_ZENABLE, FALSE, TRUE},
      {D3DRS_ALPHABLENDENABLE, TRUE, FALSE},
      {D3DRS_SRCBLEND, D3DBLEND_SRCALPHA, D3DBLEND_ONE},
      {D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA, D3DBLEND_ZERO},
      {D3DRS_ALPHATESTENABLE, TRUE, FALSE},
      {D3DRS_ALPHAREF, 0x08, 0x80},
      {D3DRS_ALPHAFUNC, D3DCMP_GREATEREQUAL, D3DCMP_ALWAYS},
      {D3DRS_FILLMODE, D3DFILL_SOLID, D3DFILL_WIREFRAME},
      {D3DRS_CULLMODE, D3DCULL_CCW, D3DCULL_NONE},
      {D3DRS_STENCILENABLE, FALSE, TRUE},
      {D3DRS_CLIPPING, TRUE, FALSE},
      {D3DRS_CLIPPLANEENABLE, 0, 0},
      {D3DRS_VERTEXBLEND, D3DVBF_DISABLE, D3DVBF_DISABLE},
      {D3DRS_INDEXEDVERTEXBLENDENABLE, FALSE, FALSE},
      {D3DRS_FOGENABLE, FALSE, TRUE},
      {D3DRS_COLORWRITEENABLE, 0x0F, 0x07},
  };
  // Every Set call until EndStateBlock is recorded into the block, and the check below confirms it
  // is not applied to the device.
  ASSERT_EQ(d_->BeginStateBlock(), D3D_OK);
  d_->SetTexture(0, tex);
  for (const auto& s : states) ASSERT_EQ(d_->SetRenderState(s.state, s.font), D3D_OK) << s.state;
  d_->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
  d_->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_POINT);
  IDirect3DStateBlock9* block = nullptr;
  ASSERT_EQ(d_->EndStateBlock(&block), D3D_OK);
  // Recording changed nothing on the device.
  IDirect3DBaseTexture9* bound = tex;
  d_->GetTexture(0, &bound);
  EXPECT_EQ(bound, nullptr);

  // Every recorded state gets a different value, except the rows whose two values match, which
  // only check that they survive recording and Apply.
  for (const auto& s : states) d_->SetRenderState(s.state, s.other);
  d_->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_ADD);
  d_->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
  // Apply must restore each recorded render state, stage 1's colour op, sampler 0's min filter and
  // the texture binding.
  ASSERT_EQ(block->Apply(), D3D_OK);
  for (const auto& s : states) {
    DWORD v = 0;
    d_->GetRenderState(s.state, &v);
    EXPECT_EQ(v, s.font) << s.state;
  }
  DWORD op = 0, filter = 0;
  d_->GetTextureStageState(1, D3DTSS_COLOROP, &op);
  d_->GetSamplerState(0, D3DSAMP_MINFILTER, &filter);
  EXPECT_EQ(op, static_cast<DWORD>(D3DTOP_DISABLE));
  EXPECT_EQ(filter, static_cast<DWORD>(D3DTEXF_POINT));
  d_->GetTexture(0, &bound);
  EXPECT_EQ(bound, tex);
  // GetTexture adds a reference to a non-null result, so it is released here; the null results
  // above need none.
  if (bound) bound->Release();

  // Capture takes the device's current values of the same states; Apply puts them back.
  for (const auto& s : states) d_->SetRenderState(s.state, s.other);
  d_->SetTexture(0, nullptr);
  // Capture refreshes only the states the block recorded, including the texture binding, now null.
  ASSERT_EQ(block->Capture(), D3D_OK);
  for (const auto& s : states) d_->SetRenderState(s.state, s.font);
  ASSERT_EQ(block->Apply(), D3D_OK);
  for (const auto& s : states) {
    DWORD v = 0;
    d_->GetRenderState(s.state, &v);
    EXPECT_EQ(v, s.other) << s.state;
  }
  d_->GetTexture(0, &bound);
  EXPECT_EQ(bound, nullptr);
  block->Release();
  tex->Release();
}

// Element offsets 0, 12, 24 and 36 plus an 8-byte FLOAT2 give the 44-byte stride. The colour is
// tangent·u plus |normal.z| in blue: (1,0,0)·1 + (0,0,1) = (1,0,1), i.e. 0xFFFF00FF.
TEST_F(RenderPaths, TheTangentOfAFortyFourByteDeclarationReachesTheVertexProgram) {
  const D3DVERTEXELEMENT9 elements[] = {{0, 0, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0},
                                        {0, 12, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_NORMAL, 0},
                                        {0, 24, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TANGENT, 0},
                                        {0, 36, D3DDECLTYPE_FLOAT2, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, 0},
                                        D3DDECL_END()};
  IDirect3DVertexDeclaration9* decl = nullptr;
  ASSERT_EQ(d_->CreateVertexDeclaration(elements, &decl), D3D_OK);
  D3D9Program* program = nullptr;
  std::string errors;
  ASSERT_EQ(D3D9_ProgramCreate(d_,
                               "out vec4 colour;\n"
                               "void main() {\n"
                               "  colour = vec4(kz_Tangent.xyz, 1.0) * vec4(vec3(kz_TexCoord0.x), 1.0)\n"
                               "         + vec4(0.0, 0.0, abs(kz_Normal.z), 0.0);\n"
                               "  gl_Position = vec4(kz_Position.xyz, 1.0);\n"
                               "}\n",
                               "in vec4 colour;\nvoid main() { kz_FragColor = colour; }\n", &program, &errors),
            D3D_OK)
      << errors;
  struct V {
    float p[3], n[3], t[3], uv[2];
  };
  // Checks at compile time that V has no padding, so the stride passed to the draw equals the
  // declaration's 44 bytes.
  static_assert(sizeof(V) == 44);
  // If the tangent were fetched from the normal's offset, red would be 0; if the u coordinate were
  // not reached, red would be 0 as well.
  const V v[4] = {{{-1, 1, 0.5f}, {0, 0, -1}, {1, 0, 0}, {1, 0}},
                  {{1, 1, 0.5f}, {0, 0, -1}, {1, 0, 0}, {1, 0}},
                  {{1, -1, 0.5f}, {0, 0, -1}, {1, 0, 0}, {1, 0}},
                  {{-1, -1, 0.5f}, {0, 0, -1}, {1, 0, 0}, {1, 0}}};
  d_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
  d_->SetVertexDeclaration(decl);
  ASSERT_EQ(D3D9_ProgramUse(d_, program), D3D_OK);
  ASSERT_EQ(d_->BeginScene(), D3D_OK);
  ASSERT_EQ(d_->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, v, sizeof(V)), D3D_OK);
  d_->EndScene();
  // Unbinding the program returns the device to the fixed-function path before the read-back and
  // release.
  D3D9_ProgramUse(d_, nullptr);
  // Tangent (1, 0, 0) in red, the normal's z in blue.
  EXPECT_EQ(h_.ReadBackBuffer().At(80, 60), 0xFFFF00FFu);
  D3D9_ProgramRelease(program);
  decl->Release();
}

}  // namespace
