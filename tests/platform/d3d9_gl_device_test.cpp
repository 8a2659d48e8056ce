// Tests of the GL device beyond single draws: the Direct3D object's enumeration and checks, Reset
// rules, resources filled on another thread, multisampled back buffers, Present pacing with an
// injected clock, cube render targets, vertex blending and the effect layer's GLSL programs.
#include <d3d9.h>
#include <d3d9/d3d9_internal.h>
#include <d3d9_test.h>
#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

#include "pixel_checks.h"
#include "support/device_harness.h"

namespace {

// Pretransformed vertex with one 2D texture coordinate. The field order follows kScreenFvf:
// position, rhw, diffuse, then u and v.
struct ScreenVertex {
  float x, y, z, rhw;
  D3DCOLOR color;
  float u, v;
};
constexpr DWORD kScreenFvf = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1;

// Draws a fan over the rectangle's corners clockwise from top-left, with texture coordinates
// spanning 0 to 1. For example, x0=0 and x1=8 with an 8-texel texture gives one texel per pixel.
// The FVF is set on each call because other draws change it, and an ASSERT failure returns from
// this helper only.
void DrawScreenQuad(IDirect3DDevice9* d, float x0, float y0, float x1, float y1, D3DCOLOR c) {
  ScreenVertex v[4] = {
      {x0, y0, 0, 1, c, 0, 0}, {x1, y0, 0, 1, c, 1, 0}, {x1, y1, 0, 1, c, 1, 1}, {x0, y1, 0, 1, c, 0, 1}};
  d->SetFVF(kScreenFvf);
  ASSERT_EQ(d->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, v, sizeof(ScreenVertex)), D3D_OK);
}

D3DMATRIX Identity() {
  D3DMATRIX m{};
  m._11 = m._22 = m._33 = m._44 = 1.0f;
  return m;
}

// Row-major w by h image whose two opaque colours alternate with the parity of x+y. For example,
// (0,0) gets 0xFF0080FF and (1,0) gets 0xFFFF8000.
std::vector<D3DCOLOR> Checker(UINT w, UINT h) {
  std::vector<D3DCOLOR> p(w * h);
  for (UINT y = 0; y < h; ++y)
    for (UINT x = 0; x < w; ++x) p[y * w + x] = ((x + y) & 1) ? 0xFFFF8000 : 0xFF0080FF;
  return p;
}

// ---- Direct3D object ----

TEST(GlDirect3D, EnumerationAndCapabilitiesDescribeTheGlDevice) {
  IDirect3D9* d3d = Direct3DCreate9(31);
  ASSERT_NE(d3d, nullptr);
  ASSERT_GE(d3d->GetAdapterCount(), 1u);
  D3DDISPLAYMODE desktop;
  ASSERT_EQ(d3d->GetAdapterDisplayMode(0, &desktop), D3D_OK);
  EXPECT_EQ(desktop.Format, D3DFMT_X8R8G8B8);
  EXPECT_GT(desktop.Width, 0u);
  // Every listed mode must have a non-zero width and refresh rate; the pacing test later divides
  // by the refresh rate.
  UINT modes = d3d->GetAdapterModeCount(0, D3DFMT_X8R8G8B8);
  ASSERT_GE(modes, 1u);
  for (UINT i = 0; i < modes; ++i) {
    D3DDISPLAYMODE m;
    ASSERT_EQ(d3d->EnumAdapterModes(0, D3DFMT_X8R8G8B8, i, &m), D3D_OK);
    EXPECT_GT(m.Width, 0u);
    EXPECT_GT(m.RefreshRate, 0u);
  }
  // R5G6B5 has no display modes, which matches the refused CheckDeviceType below.
  EXPECT_EQ(d3d->GetAdapterModeCount(0, D3DFMT_R5G6B5), 0u);

  D3DCAPS9 caps;
  ASSERT_EQ(d3d->GetDeviceCaps(0, D3DDEVTYPE_HAL, &caps), D3D_OK);
  EXPECT_TRUE(caps.DevCaps & D3DDEVCAPS_HWTRANSFORMANDLIGHT);
  // No pure-device cap, which agrees with CreateDevice refusing D3DCREATE_PUREDEVICE further down.
  EXPECT_FALSE(caps.DevCaps & D3DDEVCAPS_PUREDEVICE);
  EXPECT_GE(caps.VertexShaderVersion, static_cast<DWORD>(D3DVS_VERSION(3, 0)));
  EXPECT_GE(caps.PixelShaderVersion, static_cast<DWORD>(D3DPS_VERSION(3, 0)));
  EXPECT_EQ(caps.MaxVertexBlendMatrices, 4u);
  EXPECT_TRUE(caps.TextureCaps & D3DPTEXTURECAPS_ALPHA);
  // Exactly the two intervals the Present pacing test uses.
  EXPECT_EQ(caps.PresentationIntervals, D3DPRESENT_INTERVAL_IMMEDIATE | D3DPRESENT_INTERVAL_ONE);
  EXPECT_EQ(d3d->GetDeviceCaps(0, D3DDEVTYPE_REF, &caps), D3DERR_NOTAVAILABLE);

  const D3DFORMAT X8 = D3DFMT_X8R8G8B8;
  EXPECT_EQ(d3d->CheckDeviceType(0, D3DDEVTYPE_HAL, X8, D3DFMT_A8R8G8B8, TRUE), D3D_OK);
  EXPECT_EQ(d3d->CheckDeviceType(0, D3DDEVTYPE_HAL, X8, D3DFMT_A2R10G10B10, FALSE), D3DERR_NOTAVAILABLE);
  EXPECT_EQ(d3d->CheckDeviceType(0, D3DDEVTYPE_HAL, D3DFMT_R5G6B5, D3DFMT_R5G6B5, FALSE), D3DERR_NOTAVAILABLE);
  struct FormatCase {
    DWORD usage;
    D3DRESOURCETYPE type;
    D3DFORMAT format;
    HRESULT want;
  };
  // One CheckDeviceFormat call per row, each with its expected result. A failure prints the format
  // and usage numbers.
  const FormatCase formats[] = {
      {D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_SURFACE, D3DFMT_D24S8, D3D_OK},
      {D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_SURFACE, D3DFMT_D24X8, D3D_OK},
      {D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_SURFACE, D3DFMT_D16, D3D_OK},
      {D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_SURFACE, D3DFMT_D32, D3DERR_NOTAVAILABLE},
      {D3DUSAGE_RENDERTARGET | D3DUSAGE_QUERY_POSTPIXELSHADER_BLENDING, D3DRTYPE_SURFACE, D3DFMT_X8R8G8B8, D3D_OK},
      {D3DUSAGE_RENDERTARGET, D3DRTYPE_TEXTURE, D3DFMT_R32F, D3D_OK},
      {D3DUSAGE_RENDERTARGET, D3DRTYPE_TEXTURE, D3DFMT_R16F, D3D_OK},
      {0, D3DRTYPE_TEXTURE, D3DFMT_A4R4G4B4, D3D_OK},
      {0, D3DRTYPE_TEXTURE, D3DFMT_DXT1, D3DERR_NOTAVAILABLE},
      {0, D3DRTYPE_TEXTURE, D3DFMT_L8, D3DERR_NOTAVAILABLE},
      {0, D3DRTYPE_VOLUMETEXTURE, D3DFMT_A8R8G8B8, D3DERR_NOTAVAILABLE},
  };
  for (const FormatCase& f : formats)
    EXPECT_EQ(d3d->CheckDeviceFormat(0, D3DDEVTYPE_HAL, X8, f.usage, f.type, f.format), f.want)
        << "format " << f.format << " usage " << f.usage;
  EXPECT_EQ(d3d->CheckDepthStencilMatch(0, D3DDEVTYPE_HAL, X8, X8, D3DFMT_D24S8), D3D_OK);
  DWORD quality = 0;
  // The quality value receives a count of quality levels, so 1 means only level 0 exists for 4
  // samples. 16 samples is not offered at all.
  EXPECT_EQ(d3d->CheckDeviceMultiSampleType(0, D3DDEVTYPE_HAL, X8, FALSE, D3DMULTISAMPLE_4_SAMPLES, &quality), D3D_OK);
  EXPECT_EQ(quality, 1u);
  EXPECT_EQ(d3d->CheckDeviceMultiSampleType(0, D3DDEVTYPE_HAL, X8, FALSE, D3DMULTISAMPLE_16_SAMPLES, &quality),
            D3DERR_NOTAVAILABLE);

  // No reference device, and no pure device.
  D3DPRESENT_PARAMETERS pp{};
  pp.BackBufferWidth = 64;
  pp.BackBufferHeight = 64;
  pp.BackBufferFormat = D3DFMT_X8R8G8B8;
  pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
  pp.Windowed = TRUE;
  IDirect3DDevice9* device = nullptr;
  // REF is refused as not available, a pure device as an invalid call, and device stays null after
  // both.
  EXPECT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_REF, nullptr, D3DCREATE_SOFTWARE_VERTEXPROCESSING, &pp, &device),
            D3DERR_NOTAVAILABLE);
  EXPECT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING | D3DCREATE_PUREDEVICE,
                              &pp, &device),
            D3DERR_INVALIDCALL);
  EXPECT_EQ(device, nullptr);
  d3d->Release();
}

// ---- Reset ----

TEST(GlDevice, ResetNeedsDefaultPoolGoneAndKeepsManagedTextures) {
  DeviceHarness h;
  ASSERT_TRUE(h.Create(64, 48)) << h.Error();
  IDirect3DDevice9* d = h.Device();
  // A texture from the harness, filled with the 8 by 8 checker that is compared after Reset.
  IDirect3DTexture9* managed = h.MakeTexture(8, 8, Checker(8, 8));
  d->SetTexture(0, managed);
  ASSERT_EQ(d->BeginScene(), D3D_OK);
  DrawScreenQuad(d, 0, 0, 8, 8, 0xFFFFFFFF);  // uploads it
  d->EndScene();
  // The default-pool render target and dynamic buffer are what block Reset until both are
  // released.
  IDirect3DTexture9* target = nullptr;
  ASSERT_EQ(d->CreateTexture(32, 32, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &target, nullptr),
            D3D_OK);
  IDirect3DVertexBuffer9* dynamicVb = nullptr;
  ASSERT_EQ(d->CreateVertexBuffer(9600, D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY, 0, D3DPOOL_DEFAULT, &dynamicVb, nullptr),
            D3D_OK);
  // Set away from its default, so the check after Reset shows render states returning to defaults.
  d->SetRenderState(D3DRS_LIGHTING, FALSE);

  D3DPRESENT_PARAMETERS pp = h.Params();
  pp.BackBufferWidth = 100;
  pp.BackBufferHeight = 80;
  // Refused while default-pool resources live, and the refusal leaves the device reporting
  // DEVICENOTRESET.
  EXPECT_EQ(d->Reset(&pp), D3DERR_INVALIDCALL);
  EXPECT_EQ(d->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);
  target->Release();
  EXPECT_EQ(d->Reset(&pp), D3DERR_INVALIDCALL);  // the dynamic buffer is still there
  dynamicVb->Release();
  // Accepted once both default-pool objects are gone.
  ASSERT_EQ(d->Reset(&pp), D3D_OK);
  EXPECT_EQ(d->TestCooperativeLevel(), D3D_OK);

  DWORD lighting = 0;
  d->GetRenderState(D3DRS_LIGHTING, &lighting);
  EXPECT_EQ(lighting, static_cast<DWORD>(TRUE));  // defaults again
  D3DVIEWPORT9 vp;
  d->GetViewport(&vp);
  // The viewport follows the new back buffer size, 100 by 80.
  EXPECT_EQ(vp.Width, 100u);
  EXPECT_EQ(vp.Height, 80u);
  IDirect3DBaseTexture9* bound = nullptr;
  d->GetTexture(0, &bound);
  // Reset unbinds textures, which is why the texture is bound again before the draw.
  EXPECT_EQ(bound, nullptr);

  // The managed texture still holds its texels.
  d->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
  d->SetTexture(0, managed);
  ASSERT_EQ(d->BeginScene(), D3D_OK);
  // An 8-pixel quad at (10,10), so pixel (10+x, 10+y) must show checker texel (x,y) exactly.
  DrawScreenQuad(d, 10, 10, 18, 18, 0xFFFFFFFF);
  d->EndScene();
  PixelImage img = h.ReadBackBuffer();
  // A width of 100 confirms the read-back has the size set by Reset.
  ASSERT_EQ(img.width, 100u);
  std::vector<D3DCOLOR> want = Checker(8, 8);
  for (UINT y = 0; y < 8; ++y)
    for (UINT x = 0; x < 8; ++x) EXPECT_EQ(img.At(10 + x, 10 + y), want[y * 8 + x]) << x << "," << y;
  d->SetTexture(0, nullptr);
  managed->Release();
}

// ---- Threads ----

TEST(GlDevice, TextureMadeOnAnotherThreadIsDrawnByTheMainThread) {
  DeviceHarness h;
  ASSERT_TRUE(h.Create(64, 64)) << h.Error();
  IDirect3DDevice9* d = h.Device();
  IDirect3DTexture9* tex = nullptr;
  IDirect3DVertexBuffer9* vb = nullptr;
  // Written by the loader thread and read only after join, as are tex and vb.
  HRESULT lockTarget = D3D_OK;
  // Created on the main thread, so the loader thread only tries to lock it.
  IDirect3DTexture9* target = nullptr;
  ASSERT_EQ(d->CreateTexture(8, 8, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &target, nullptr),
            D3D_OK);
  // Any failure returns early and leaves tex or vb null, which the ASSERT_NE lines after join
  // report.
  std::thread loader([&] {
    if (FAILED(d->CreateTexture(16, 16, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &tex, nullptr))) return;
    D3DLOCKED_RECT lr;
    if (FAILED(tex->LockRect(0, &lr, nullptr, 0))) return;
    std::vector<D3DCOLOR> c = Checker(16, 16);
    // Copies 16 pixels (64 bytes) per row, stepping by Pitch because rows may be wider than the
    // data.
    for (UINT y = 0; y < 16; ++y) std::memcpy(static_cast<uint8_t*>(lr.pBits) + y * lr.Pitch, &c[y * 16], 64);
    tex->UnlockRect(0);
    // A 16-pixel quad at (20,20), one pixel per texel of the 16 by 16 checker.
    ScreenVertex v[4] = {{20, 20, 0, 1, 0xFFFFFFFF, 0, 0},
                         {36, 20, 0, 1, 0xFFFFFFFF, 1, 0},
                         {36, 36, 0, 1, 0xFFFFFFFF, 1, 1},
                         {20, 36, 0, 1, 0xFFFFFFFF, 0, 1}};
    if (FAILED(d->CreateVertexBuffer(sizeof v, D3DUSAGE_WRITEONLY, kScreenFvf, D3DPOOL_MANAGED, &vb, nullptr))) return;
    void* p = nullptr;
    vb->Lock(0, 0, &p, 0);
    std::memcpy(p, v, sizeof v);
    vb->Unlock();
    // A render target's pixels live in GL: reading them here would need GL, so it is refused.
    D3DLOCKED_RECT lr2;
    lockTarget = target->LockRect(0, &lr2, nullptr, D3DLOCK_READONLY);
  });
  // Joined before any of the values the thread wrote are read.
  loader.join();
  ASSERT_NE(tex, nullptr);
  ASSERT_NE(vb, nullptr);
  EXPECT_EQ(lockTarget, D3DERR_INVALIDCALL);
  target->Release();
  d->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
  d->SetTexture(0, tex);
  d->SetFVF(kScreenFvf);
  d->SetStreamSource(0, vb, 0, sizeof(ScreenVertex));
  ASSERT_EQ(d->BeginScene(), D3D_OK);
  ASSERT_EQ(d->DrawPrimitive(D3DPT_TRIANGLEFAN, 0, 2), D3D_OK);
  d->EndScene();
  PixelImage img = h.ReadBackBuffer();
  std::vector<D3DCOLOR> want = Checker(16, 16);
  int wrong = 0;
  for (UINT y = 0; y < 16; ++y)
    for (UINT x = 0; x < 16; ++x) wrong += img.At(20 + x, 20 + y) != want[y * 16 + x];
  EXPECT_EQ(wrong, 0);
  // Released on the other thread too; the GL names go at the device's next call.
  d->SetTexture(0, nullptr);
  d->SetStreamSource(0, nullptr, 0, 0);
  std::thread releaser([&] {
    tex->Release();
    vb->Release();
  });
  releaser.join();
  // The next call on the device must still succeed after names released on another thread.
  EXPECT_EQ(d->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0), D3D_OK);
}

// ---- Multisampling ----

TEST(GlDevice, MultisampledBackBufferReadsBackResolved) {
  DeviceHarness h;
  // A 4-sample back buffer. ReadBackBuffer must give single-sample pixels of the same 128 by 64
  // size.
  ASSERT_TRUE(h.Create(128, 64, D3DFMT_X8R8G8B8, D3DMULTISAMPLE_4_SAMPLES)) << h.Error();
  IDirect3DDevice9* d = h.Device();
  d->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF204060, 1.0f, 0);
  ASSERT_EQ(d->BeginScene(), D3D_OK);
  DrawScreenQuad(d, 32, 16, 96, 48, 0xFFFF0000);
  d->EndScene();
  PixelImage img = h.ReadBackBuffer();
  ASSERT_EQ(img.width, 128u);
  EXPECT_EQ(img.At(64, 32), 0xFFFF0000u);
  EXPECT_EQ(img.At(10, 10), 0xFF204060u);
  // The quad spans 32..96 by 16..48. The rectangle checked stays one pixel inside those edges,
  // where every sample is red.
  ExpectFilledRect(img, {33, 17, 95, 47}, 0xFFFF0000u, 0xFF204060u, 2);
  // Edges on whole coordinates run through Direct3D's pixel centres: those pixels are partly
  // covered, which only a multisampled buffer shows.
  D3DCOLOR edge = img.At(32, 30);
  EXPECT_NE(edge, 0xFFFF0000u);
  EXPECT_NE(edge, 0xFF204060u);
  EXPECT_EQ(d->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
}

// A multisampled back buffer keeps its samples only where draws need them: the picture is the one
// drawn with every draw through the samples. The same frames are drawn twice, once as they are and
// once with the depth test on (always passing), which takes every draw through the samples.
struct SampledFrames {
  // One harness per picture, so the two pictures are drawn on separate devices.
  DeviceHarness h;
  bool throughSamples = false;

  // Depth testing is on only when throughSamples is set. With ZFUNC always and no depth writes it
  // never changes a pixel. SELECTARG2 with the default second argument passes the vertex colour
  // through at stage 0, and blending is source alpha over inverse source alpha when asked.
  void States(bool blend) {
    IDirect3DDevice9* d = h.Device();
    d->SetRenderState(D3DRS_ZENABLE, throughSamples ? D3DZB_TRUE : D3DZB_FALSE);
    d->SetRenderState(D3DRS_ZFUNC, D3DCMP_ALWAYS);
    d->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
    d->SetRenderState(D3DRS_LIGHTING, FALSE);
    d->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    d->SetRenderState(D3DRS_ALPHABLENDENABLE, blend ? TRUE : FALSE);
    d->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    d->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
    d->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG2);
  }
  // Whole pixels x0..x1 by y0..y1, the ends left out.
  void Pixels(int x0, int y0, int x1, int y1, D3DCOLOR c, bool blend) {
    States(blend);
    // The half-pixel shift puts the edges between pixel centres. For example, Pixels(0,0,97,30)
    // fully covers rows 0 to 29 and no part of row 30.
    DrawScreenQuad(h.Device(), x0 - 0.5f, y0 - 0.5f, x1 - 0.5f, y1 - 0.5f, c);
  }
  // Fractional corners put the edges across pixels, so edge pixels are partly covered.
  void Triangle(float x0, float y0, float x1, float y1, float x2, float y2, D3DCOLOR c) {
    States(false);
    const ScreenVertex v[3] = {{x0, y0, 0, 1, c, 0, 0}, {x1, y1, 0, 1, c, 0, 0}, {x2, y2, 0, 1, c, 0, 0}};
    h.Device()->SetFVF(kScreenFvf);
    EXPECT_EQ(h.Device()->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, v, sizeof(ScreenVertex)), D3D_OK);
  }
};

TEST(GlDevice, MultisampledBackBufferKeepsThePictureOfEveryDrawThroughItsSamples) {
  // kHalfWhite has alpha 0x80, so blending takes about half of white over what is beneath.
  constexpr D3DCOLOR kRed = 0xFFFF0000, kBlue = 0xFF0000FF, kGreen = 0xFF00FF00, kHalfWhite = 0x80FFFFFF;
  // Everything runs once for each value given to D3D9_ForceClipControl, and -1 is set again after
  // the loop.
  for (int clipControl : {-1, 0}) {
    SCOPED_TRACE(clipControl ? "with clip control" : "without clip control");
    D3D9_ForceClipControl(clipControl);
    // Set 0 is drawn as the frames are; set 1 takes every draw through the samples. Their
    // read-backs are compared step by step at the end.
    SampledFrames frames[2];
    frames[1].throughSamples = true;
    // images[k][step] holds set k's read-back after each of the four steps.
    PixelImage images[2][4];
    for (int k = 0; k < 2; ++k) {
      SampledFrames& f = frames[k];
      ASSERT_TRUE(f.h.Create(97, 61, D3DFMT_X8R8G8B8, D3DMULTISAMPLE_4_SAMPLES)) << f.h.Error();
      IDirect3DDevice9* d = f.h.Device();
      // A frame of another colour shown first, as the game's frames follow one another.
      ASSERT_EQ(d->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF808080, 1.0f, 0), D3D_OK);
      ASSERT_EQ(d->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
      ASSERT_EQ(d->BeginScene(), D3D_OK);
      // Opaque whole pixels over everything: red above row 30, blue below.
      f.Pixels(0, 0, 97, 30, kRed, false);
      f.Pixels(0, 30, 97, 61, kBlue, false);
      // A triangle across both, its edges through pixels; then half-white over the left half.
      f.Triangle(20.3f, 12.7f, 70.1f, 25.2f, 41.6f, 52.9f, kGreen);
      f.Pixels(0, 0, 48, 61, kHalfWhite, true);
      d->EndScene();
      images[k][0] = f.h.ReadBackBuffer();
      // A part cleared, then another triangle over it and the rest.
      const D3DRECT part{10, 40, 60, 58};
      // Only the rectangle 10..60 by 40..58 is cleared.
      ASSERT_EQ(d->Clear(1, &part, D3DCLEAR_TARGET, 0xFFFFFF00, 1.0f, 0), D3D_OK);
      ASSERT_EQ(d->BeginScene(), D3D_OK);
      f.Triangle(5.5f, 50.25f, 90.75f, 35.5f, 60.2f, 59.6f, kRed);
      d->EndScene();
      images[k][1] = f.h.ReadBackBuffer();
      // Shown, then drawn on: the picture shown stays under the next draws.
      ASSERT_EQ(d->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
      ASSERT_EQ(d->BeginScene(), D3D_OK);
      f.Triangle(80.4f, 2.2f, 95.1f, 20.8f, 60.7f, 14.3f, kBlue);
      f.Pixels(50, 20, 90, 45, kGreen, false);
      d->EndScene();
      images[k][2] = f.h.ReadBackBuffer();
      // Cleared whole, then covered by an opaque quad and drawn on.
      ASSERT_EQ(d->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF808080, 1.0f, 0), D3D_OK);
      ASSERT_EQ(d->BeginScene(), D3D_OK);
      f.Pixels(0, 0, 97, 61, kBlue, false);
      f.Triangle(3.3f, 4.1f, 50.6f, 9.9f, 20.2f, 40.7f, kRed);
      d->EndScene();
      images[k][3] = f.h.ReadBackBuffer();
    }
    D3D9_ForceClipControl(-1);
    const PixelImage& first = images[0][0];
    ASSERT_EQ(first.width, 97u);
    // The picture itself: the blend over red and blue, the unblended colours, the triangle's
    // inside and its partly covered edge pixels.
    const D3DCOLOR redWhite = 0xFFFF7F7F, blueWhite = 0xFF7F7FFF;
    EXPECT_TRUE(ColorNear(first.At(2, 2), redWhite, 1)) << ColorText(first.At(2, 2));
    EXPECT_TRUE(ColorNear(first.At(22, 20), redWhite, 1))
        << "red under the triangle's box: " << ColorText(first.At(22, 20));
    EXPECT_TRUE(ColorNear(first.At(30, 45), blueWhite, 1))
        << "blue under the triangle's box: " << ColorText(first.At(30, 45));
    EXPECT_EQ(first.At(60, 40), kBlue) << "right of the blend, in the triangle's box";
    EXPECT_EQ(first.At(66, 5), kRed);
    EXPECT_EQ(first.At(55, 30), kGreen) << "inside the triangle";
    // Counts pixels in the right half, which is not blended, that are none of the three pure
    // colours. Only partly covered triangle edges give those.
    int partly = 0;
    for (UINT x = 48; x < 97; ++x)
      for (UINT y = 0; y < 61; ++y) {
        const D3DCOLOR c = first.At(x, y);
        partly += c != kRed && c != kBlue && c != kGreen;
      }
    EXPECT_GT(partly, 10) << "the triangle's edges keep their samples";
    EXPECT_EQ(images[0][3].At(90, 50), kBlue) << "the opaque quad over the cleared frame";
    // Every pixel of every step must match across the two sets. ASSERT stops at the first
    // difference to avoid thousands of messages.
    for (int step = 0; step < 4; ++step)
      for (UINT y = 0; y < 61; ++y)
        for (UINT x = 0; x < 97; ++x) {
          const D3DCOLOR a = images[0][step].At(x, y), b = images[1][step].At(x, y);
          ASSERT_TRUE(ColorNear(a, b, 1)) << "step " << step << ", pixel (" << x << ", " << y << "): " << ColorText(a)
                                          << " against " << ColorText(b) << " through the samples";
        }
  }
}

// ---- Present pacing ----

double gFakeNow = 0.0;
// Total time slept. FakeSleep also moves the fake clock forward by the same amount, so no real
// time passes.
double gSlept = 0.0;
double FakeNow() { return gFakeNow; }
void FakeSleep(double s) {
  gSlept += s;
  gFakeNow += s;
}

TEST(GlDevice, PresentIntervalOnePacesToTheRefreshRateAndImmediateDoesNotWait) {
  DeviceHarness h;
  ASSERT_TRUE(h.Create(32, 32)) << h.Error();
  IDirect3DDevice9* d = h.Device();
  D3DDISPLAYMODE mode;
  d->GetDisplayMode(0, &mode);
  // Seconds per refresh. For example, 60 Hz gives 1/60 s.
  const double period = 1.0 / mode.RefreshRate;
  gFakeNow = 1000.0;
  gSlept = 0.0;
  // The clock is installed before Reset, so the interval set by Reset is paced with it.
  D3D9_SetPresentClock(FakeNow, FakeSleep);
  D3DPRESENT_PARAMETERS pp = h.Params();
  pp.PresentationInterval = D3DPRESENT_INTERVAL_ONE;
  ASSERT_EQ(d->Reset(&pp), D3D_OK);
  EXPECT_EQ(d->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
  EXPECT_DOUBLE_EQ(gSlept, 0.0);  // the first frame sets the cadence
  // A quarter of a period passes, so the next Present sleeps the remaining 0.75 of a period.
  gFakeNow += 0.25 * period;
  d->Present(nullptr, nullptr, nullptr, nullptr);
  EXPECT_NEAR(gSlept, 0.75 * period, 1e-9);
  // No time passes between calls, so this Present sleeps a full period, for a total of 1.75
  // periods.
  d->Present(nullptr, nullptr, nullptr, nullptr);
  EXPECT_NEAR(gSlept, 1.75 * period, 1e-9);
  // A frame that took longer than a period starts a new cadence instead of catching up.
  gFakeNow += 3 * period;
  double before = gSlept;
  d->Present(nullptr, nullptr, nullptr, nullptr);
  // Three periods late, so there is no sleep at all.
  EXPECT_DOUBLE_EQ(gSlept, before);

  // With the immediate interval, three Presents must add no sleep.
  pp.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
  ASSERT_EQ(d->Reset(&pp), D3D_OK);
  before = gSlept;
  for (int i = 0; i < 3; ++i) d->Present(nullptr, nullptr, nullptr, nullptr);
  EXPECT_DOUBLE_EQ(gSlept, before);
  // The injected clock is cleared at the end.
  D3D9_SetPresentClock(nullptr, nullptr);
}

// ---- Cube targets ----

TEST(GlDevice, CubeFacesRenderAndSampleByDirection) {
  DeviceHarness h;
  ASSERT_TRUE(h.Create(64, 64)) << h.Error();
  IDirect3DDevice9* d = h.Device();
  IDirect3DCubeTexture9* cube = nullptr;
  ASSERT_EQ(d->CreateCubeTexture(16, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &cube, nullptr),
            D3D_OK);
  // One colour per face, indexed in the order of D3DCUBEMAP_FACES: +X, -X, +Y, -Y, +Z, -Z.
  const D3DCOLOR faceColor[6] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFF00, 0xFF00FFFF, 0xFFFF00FF};
  IDirect3DSurface9* bb = nullptr;
  d->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &bb);
  IDirect3DSurface9* depth = nullptr;
  // The depth surface is kept with a reference and unbound while the 16 by 16 faces are cleared,
  // then bound again at 653.
  d->GetDepthStencilSurface(&depth);
  d->SetDepthStencilSurface(nullptr);
  for (int f = 0; f < 6; ++f) {
    IDirect3DSurface9* face = nullptr;
    ASSERT_EQ(cube->GetCubeMapSurface(static_cast<D3DCUBEMAP_FACES>(f), 0, &face), D3D_OK);
    ASSERT_EQ(d->SetRenderTarget(0, face), D3D_OK);
    d->Clear(0, nullptr, D3DCLEAR_TARGET, faceColor[f], 1.0f, 0);
    // Each face is read straight after its clear, showing the clear reached that face alone.
    PixelImage img = h.ReadSurface(face);
    ASSERT_EQ(img.width, 16u);
    EXPECT_EQ(img.At(8, 8), faceColor[f]);
    face->Release();
  }
  d->SetRenderTarget(0, bb);
  d->SetDepthStencilSurface(depth);
  // Sample with three-component coordinates: each quad looks along one axis.
  struct V {
    float x, y, z, rhw;
    float s, t, r;
  };
  // Same order as faceColor, so quad f looks along the axis of face f.
  const float dirs[6][3] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
  d->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
  d->SetTexture(0, cube);
  // Texture coordinate set 0 has three components, the direction looked along.
  d->SetFVF(D3DFVF_XYZRHW | D3DFVF_TEX1 | D3DFVF_TEXCOORDSIZE3(0));
  ASSERT_EQ(d->BeginScene(), D3D_OK);
  for (int f = 0; f < 6; ++f) {
    // Quad f covers x from 10f to 10f+10 and y from 0 to 10, so its centre (10f+5, 5) is checked.
    float x0 = 10.0f * f, x1 = x0 + 10;
    const float* g = dirs[f];
    V v[4] = {{x0, 0, 0, 1, g[0], g[1], g[2]},
              {x1, 0, 0, 1, g[0], g[1], g[2]},
              {x1, 10, 0, 1, g[0], g[1], g[2]},
              {x0, 10, 0, 1, g[0], g[1], g[2]}};
    ASSERT_EQ(d->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, v, sizeof(V)), D3D_OK);
  }
  d->EndScene();
  PixelImage img = h.ReadBackBuffer();
  for (int f = 0; f < 6; ++f) EXPECT_EQ(img.At(10 * f + 5, 5), faceColor[f]) << "face " << f;
  d->SetTexture(0, nullptr);
  depth->Release();
  bb->Release();
  cube->Release();
}

// ---- Vertex blending ----

TEST(GlDevice, VertexBlendingMixesTwoWorldMatrices) {
  DeviceHarness h;
  ASSERT_TRUE(h.Create(100, 100)) << h.Error();
  IDirect3DDevice9* d = h.Device();
  D3DMATRIX m = Identity();
  d->SetTransform(D3DTS_VIEW, &m);
  // View identity and projection identity except _33, so x and y pass through as clip coordinates
  // and z 5 maps to depth 0.5.
  m._33 = 0.1f;
  d->SetTransform(D3DTS_PROJECTION, &m);
  D3DMATRIX w0 = Identity(), w1 = Identity();
  w1._41 = 1.0f;  // world 1 moves right by half the screen
  d->SetTransform(D3DTS_WORLD, &w0);
  d->SetTransform(D3DTS_WORLD1, &w1);
  d->SetRenderState(D3DRS_LIGHTING, FALSE);
  // With one weight per vertex, position = weight × world 0 + (1 − weight) × world 1.
  d->SetRenderState(D3DRS_VERTEXBLEND, D3DVBF_1WEIGHTS);
  struct V {
    float x, y, z, weight;
    D3DCOLOR c;
  };
  // The quad spans clip x −0.9..−0.5 and y 0.9..0.5, pixels 5..25 on a 100-pixel buffer, with
  // centre (15,15). World 1 adds 1 clip unit, 50 pixels, giving centre (65,15); weight 0.5 adds 25
  // pixels, giving (40,15).
  auto quad = [&](float weight, D3DCOLOR c) {
    V v[4] = {{-0.9f, 0.9f, 5, weight, c},
              {-0.5f, 0.9f, 5, weight, c},
              {-0.5f, 0.5f, 5, weight, c},
              {-0.9f, 0.5f, 5, weight, c}};
    d->SetFVF(D3DFVF_XYZB1 | D3DFVF_DIFFUSE);
    // This ASSERT returns from the lambda only.
    ASSERT_EQ(d->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, v, sizeof(V)), D3D_OK);
  };
  d->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
  ASSERT_EQ(d->BeginScene(), D3D_OK);
  quad(1.0f, 0xFFFF0000);  // all world 0
  quad(0.0f, 0xFF00FF00);  // all world 1
  quad(0.5f, 0xFF0000FF);  // half way
  d->EndScene();
  PixelImage img = h.ReadBackBuffer();
  EXPECT_EQ(img.At(15, 15), 0xFFFF0000u);
  EXPECT_EQ(img.At(65, 15), 0xFF00FF00u);
  EXPECT_EQ(img.At(40, 15), 0xFF0000FFu);
  // Switched off, world 0 alone places the vertices.
  d->SetRenderState(D3DRS_VERTEXBLEND, D3DVBF_DISABLE);
  ASSERT_EQ(d->BeginScene(), D3D_OK);
  // Weight 0 would place the quad by world 1 if blending were on. With blending off it lands at
  // (15,15).
  quad(0.0f, 0xFFFFFFFF);
  d->EndScene();
  EXPECT_EQ(h.ReadBackBuffer().At(15, 15), 0xFFFFFFFFu);
}

// ---- Effect programs ----

class Programs : public ::testing::Test {
 protected:
  // Each test starts on a 320 by 240 back buffer cleared to black.
  void SetUp() override {
    ASSERT_TRUE(h_.Create(320, 240)) << h_.Error();
    d_ = h_.Device();
    d_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
  }
  void TearDown() override {
    // The program is unbound before its release, and every program Make kept is released.
    if (d_) D3D9_ProgramUse(d_, nullptr);
    for (D3D9Program* p : programs_) D3D9_ProgramRelease(p);
  }
  // Without an errors string, a failed compile fails the test and prints the compiler text. With
  // one, failure is left to the caller to check. Only created programs are kept for TearDown.
  D3D9Program* Make(const char* vs, const char* fs, std::string* errors = nullptr) {
    D3D9Program* p = nullptr;
    std::string local;
    HRESULT hr = D3D9_ProgramCreate(d_, vs, fs, &p, errors ? errors : &local);
    EXPECT_TRUE(errors || SUCCEEDED(hr)) << local;
    if (p) programs_.push_back(p);
    return p;
  }
  DeviceHarness h_;
  IDirect3DDevice9* d_ = nullptr;
  std::vector<D3D9Program*> programs_;
};

TEST_F(Programs, FragmentProgramOverTheFixedVertexStage) {
  D3D9Program* p = Make(nullptr,
                        "uniform vec4 tint;\n"
                        "uniform sampler2D image;\n"
                        "void main() {\n"
                        "  kz_FragColor = texture(image, kz_TexCoord[0].xy) * kz_Color0 * tint;\n"
                        "}\n");
  ASSERT_NE(p, nullptr);
  EXPECT_TRUE(D3D9_ProgramHasUniform(p, "tint"));
  EXPECT_FALSE(D3D9_ProgramHasUniform(p, "kz_FragColor"));
  const float tint[4] = {1.0f, 0.5f, 1.0f, 1.0f};
  // Setting a uniform the program does not declare is refused.
  EXPECT_EQ(D3D9_ProgramSetFloats(p, "tint", tint, 4), D3D_OK);
  EXPECT_EQ(D3D9_ProgramSetFloats(p, "missing", tint, 4), D3DERR_INVALIDCALL);
  // The sampler reads stage 3, which is where the texture is bound.
  ASSERT_EQ(D3D9_ProgramSetSamplerStage(p, "image", 3), D3D_OK);
  IDirect3DTexture9* tex = h_.MakeTexture(2, 1, {0xFFFF0000, 0xFF00FFFF});
  d_->SetTexture(3, tex);
  ASSERT_EQ(D3D9_ProgramUse(d_, p), D3D_OK);
  ASSERT_EQ(d_->BeginScene(), D3D_OK);
  // 40 pixels over 2 texels. With tint (1,0.5,1,1) and grey 0x80, the red texel gives 0x800000 and
  // the cyan texel gives green 0x40 and blue 0x80.
  DrawScreenQuad(d_, 100, 100, 140, 120, 0xFF808080);  // left texel, right texel
  d_->EndScene();
  PixelImage img = h_.ReadBackBuffer();
  EXPECT_TRUE(ColorNear(img.At(110, 110), 0xFF800000, 1)) << ColorText(img.At(110, 110));
  EXPECT_TRUE(ColorNear(img.At(130, 110), 0xFF004080, 1)) << ColorText(img.At(130, 110));
  // Back to the fixed-function stages: stage 0 has no texture, so the vertex colour shows.
  D3D9_ProgramUse(d_, nullptr);
  ASSERT_EQ(d_->BeginScene(), D3D_OK);
  DrawScreenQuad(d_, 200, 100, 220, 120, 0xFF00FF00);
  d_->EndScene();
  EXPECT_EQ(h_.ReadBackBuffer().At(210, 110), 0xFF00FF00u);
  d_->SetTexture(3, nullptr);
  tex->Release();
}

TEST_F(Programs, AlphaTestHoldsUnderPrograms) {
  D3D9Program* p = Make(nullptr, "uniform float alpha;\nvoid main() { kz_FragColor = vec4(1.0, 1.0, 1.0, alpha); }\n");
  ASSERT_NE(p, nullptr);
  d_->SetRenderState(D3DRS_ALPHATESTENABLE, TRUE);
  d_->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATEREQUAL);
  d_->SetRenderState(D3DRS_ALPHAREF, 0x80);
  D3D9_ProgramUse(d_, p);
  // ALPHAREF 0x80 with GREATEREQUAL: 0x7F/255 fails, so that quad leaves the black clear, and
  // 0x80/255 passes.
  const float low = 0x7F / 255.0f, high = 0x80 / 255.0f;
  ASSERT_EQ(d_->BeginScene(), D3D_OK);
  D3D9_ProgramSetFloats(p, "alpha", &low, 1);
  DrawScreenQuad(d_, 10, 10, 30, 30, 0xFFFFFFFF);
  D3D9_ProgramSetFloats(p, "alpha", &high, 1);  // values may change between draws
  DrawScreenQuad(d_, 40, 10, 60, 30, 0xFFFFFFFF);
  d_->EndScene();
  PixelImage img = h_.ReadBackBuffer();
  EXPECT_EQ(img.At(20, 20), 0xFF000000u);
  // Only RGB is compared.
  EXPECT_EQ(img.At(50, 20) & 0xFFFFFF, 0xFFFFFFu);
}

// Draws without an alpha test run a form of the program without it; the test, and the values the
// program was given meanwhile, hold again when it is switched back on. Both kinds of program.
TEST_F(Programs, TheAlphaTestComesBackAfterDrawsWithoutIt) {
  const char* fs = "uniform float alpha;\nvoid main() { kz_FragColor = vec4(1.0, 1.0, 1.0, alpha); }\n";
  for (bool ownVertex : {false, true}) {
    SCOPED_TRACE(ownVertex);
    // With its own vertex stage the program takes positions as given, so the quads are drawn in
    // clip coordinates.
    D3D9Program* p = Make(ownVertex ? "void main() { gl_Position = kz_Position; }\n" : nullptr, fs);
    ASSERT_NE(p, nullptr);
    d_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
    d_->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATEREQUAL);
    d_->SetRenderState(D3DRS_ALPHAREF, 0x80);
    D3D9_ProgramUse(d_, p);
    const float low = 0x7F / 255.0f, high = 0x80 / 255.0f;
    // Column k of the back buffer's left half, 32 pixels wide, in screen or clip coordinates.
    auto draw = [&](int k) {
      if (!ownVertex) return DrawScreenQuad(d_, 32.0f * k + 4, 10, 32.0f * k + 28, 30, 0xFFFFFFFF);
      // Pixel 32k+4 maps to clip (32k+4)/160 − 1 on a 320-wide buffer. y 0.9..0.7 covers rows
      // 12..36, which is why row 24 is read.
      const float x0 = (32.0f * k + 4) / 160.0f - 1.0f, x1 = (32.0f * k + 28) / 160.0f - 1.0f;
      const float v[4][3] = {{x0, 0.9f, 0.5f}, {x1, 0.9f, 0.5f}, {x1, 0.7f, 0.5f}, {x0, 0.7f, 0.5f}};
      d_->SetFVF(D3DFVF_XYZ);
      d_->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, v, sizeof v[0]);
    };
    ASSERT_EQ(d_->BeginScene(), D3D_OK);
    D3D9_ProgramSetFloats(p, "alpha", &low, 1);
    // Column 3 draws with the test off, and column 4 has it back on with low alpha. So column 4
    // must be hidden, showing the test returned after a draw without it.
    const bool test[5] = {false, true, true, false, true};
    const float* alpha[5] = {&low, &low, &high, &low, &low};
    for (int k = 0; k < 5; ++k) {
      d_->SetRenderState(D3DRS_ALPHATESTENABLE, test[k] ? TRUE : FALSE);
      D3D9_ProgramSetFloats(p, "alpha", alpha[k], 1);
      draw(k);
    }
    d_->EndScene();
    const PixelImage img = h_.ReadBackBuffer();
    for (int k = 0; k < 5; ++k) {
      // Shown when the test is off or alpha is the high value, chosen by pointer: columns 0, 2 and
      // 3 show, and columns 1 and 4 stay black.
      const bool shown = !test[k] || alpha[k] == &high;
      const D3DCOLOR c = img.At(32 * k + 16, ownVertex ? 24 : 20);
      EXPECT_EQ(c & 0xFFFFFF, shown ? 0xFFFFFFu : 0u) << k << " " << ColorText(c);
    }
    // Unbound before the next program is made and used.
    D3D9_ProgramUse(d_, nullptr);
  }
  d_->SetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
}

TEST_F(Programs, VertexAndFragmentProgramWithMatrices) {
  D3D9Program* p = Make(
      "uniform mat4 transform;\n"
      "out vec4 colour;\n"
      "void main() { gl_Position = kz_Position * transform; colour = kz_Color0; }\n",
      "in vec4 colour;\n"
      "void main() { kz_FragColor = colour; }\n");
  ASSERT_NE(p, nullptr);
  D3DMATRIX m = Identity();
  m._41 = 0.25f;  // row-vector translation: a quarter of the half-width to the right
  // The shader multiplies a row vector by the matrix, so _41 adds 0.25 clip units, 40 pixels, to
  // x.
  ASSERT_EQ(D3D9_ProgramSetMatrices(p, "transform", &m, 1), D3D_OK);
  D3D9_ProgramUse(d_, p);
  struct V {
    float x, y, z;
    D3DCOLOR c;
  } v[4] = {{-0.5f, 0.5f, 0.5f, 0xFF3060C0},
            {0.5f, 0.5f, 0.5f, 0xFF3060C0},
            {0.5f, -0.5f, 0.5f, 0xFF3060C0},
            {-0.5f, -0.5f, 0.5f, 0xFF3060C0}};
  d_->SetFVF(D3DFVF_XYZ | D3DFVF_DIFFUSE);
  ASSERT_EQ(d_->BeginScene(), D3D_OK);
  ASSERT_EQ(d_->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, v, sizeof(V)), D3D_OK);
  d_->EndScene();
  PixelImage img = h_.ReadBackBuffer();
  // x -0.25..0.75 covers pixels 120..279, y 0.5..-0.5 rows 60..179, as Direct3D places them.
  ExpectFilledRect(img, {120, 60, 279, 179}, 0xFF3060C0u, 0xFF000000u);
}

TEST_F(Programs, CompileErrorsComeBackAsText) {
  std::string errors;
  // The compiler text must name the undeclared identifier.
  D3D9Program* p = Make(nullptr, "void main() { kz_FragColor = undefined_thing; }\n", &errors);
  EXPECT_EQ(p, nullptr);
  EXPECT_NE(errors.find("undefined_thing"), std::string::npos) << errors;
  errors.clear();
  // An error in the vertex source alone also yields no program and some text.
  p = Make("void main() { gl_Position = kz_Position * missing_matrix; }\n",
           "void main() { kz_FragColor = vec4(1.0); }\n", &errors);
  EXPECT_EQ(p, nullptr);
  EXPECT_FALSE(errors.empty());
}

TEST_F(Programs, TextureNamesAndContextForTheEffectLayer) {
  IDirect3DTexture9* tex = h_.MakeTexture(1, 1, {0xFF123456});
  // A texture gets a non-zero name, and the same one on a second call.
  unsigned name = D3D9_TextureGLName(tex);
  EXPECT_NE(name, 0u);
  EXPECT_EQ(D3D9_TextureGLName(tex), name);
  EXPECT_TRUE(D3D9_MakeCurrent(d_));
  unsigned fromThread = 1;
  // Asked from a thread other than the one made current, the call gives 0, as it does for a null
  // texture.
  std::thread other([&] { fromThread = D3D9_TextureGLName(tex); });
  other.join();
  EXPECT_EQ(fromThread, 0u);
  EXPECT_EQ(D3D9_TextureGLName(nullptr), 0u);
  tex->Release();
}

}  // namespace
