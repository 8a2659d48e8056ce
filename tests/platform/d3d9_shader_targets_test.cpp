// The render targets of the shader path on the headless GL device: float targets and their
// format checks, depth surfaces of another size than the colour target, and a texture sampled
// while it is the target being drawn.
#include <d3d9.h>
#include <d3d9/d3d9_internal.h>
#include <d3d9_test.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/device_harness.h"

namespace {

// Fields follow XYZRHW | DIFFUSE | TEX1 order, 28 bytes per vertex.
struct ScreenVertex {
  float x, y, z, rhw;
  D3DCOLOR color;
  float u, v;
};

// Draws a screen-space fan with u and v spanning 0–1 at depth z, and returns the draw's result so
// tests can expect a refused draw.
HRESULT Quad(IDirect3DDevice9* d, float x0, float y0, float x1, float y1, D3DCOLOR c, float z = 0) {
  const ScreenVertex v[4] = {
      {x0, y0, z, 1, c, 0, 0}, {x1, y0, z, 1, c, 1, 0}, {x1, y1, z, 1, c, 1, 1}, {x0, y1, z, 1, c, 0, 1}};
  d->SetFVF(D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1);
  return d->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, v, sizeof(ScreenVertex));
}

class ShaderTargets : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(h_.Create(128, 128)) << h_.Error();
    d_ = h_.Device();
  }
  void TearDown() override {
    // Empties the list of formats a test denied, then unbinds the program before the programs it
    // might be using are released.
    D3D9_GlDenyFormats({});
    if (d_) D3D9_ProgramUse(d_, nullptr);
    for (D3D9Program* p : programs_) D3D9_ProgramRelease(p);
    h_.Release();
  }
  // Passes no vertex source. Failure is only an EXPECT, so a null return must be checked by the
  // caller. Every program made is kept and released in TearDown.
  D3D9Program* Program(const char* fs) {
    D3D9Program* p = nullptr;
    std::string errors;
    EXPECT_EQ(D3D9_ProgramCreate(d_, nullptr, fs, &p, &errors), D3D_OK) << errors;
    if (p) programs_.push_back(p);
    return p;
  }
  HRESULT RenderTargetCheck(D3DFORMAT f) {
    // Asks whether a texture of format f can be a render target on adapter 0 with an X8R8G8B8
    // display mode.
    return h_.Direct3D()->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DUSAGE_RENDERTARGET, D3DRTYPE_TEXTURE,
                                            f);
  }
  IDirect3DTexture9* Target(UINT size, D3DFORMAT f) {
    IDirect3DTexture9* t = nullptr;
    // Returns null on failure instead of asserting, so tests can expect a format to be refused.
    if (FAILED(d_->CreateTexture(size, size, 1, D3DUSAGE_RENDERTARGET, f, D3DPOOL_DEFAULT, &t, nullptr)))
      return nullptr;
    return t;
  }
  IDirect3DSurface9* Depth(UINT size) {
    IDirect3DSurface9* s = nullptr;
    EXPECT_EQ(d_->CreateDepthStencilSurface(size, size, D3DFMT_D24X8, D3DMULTISAMPLE_NONE, 0, TRUE, &s, nullptr),
              D3D_OK);
    return s;
  }
  // GetSurfaceLevel adds a reference, so the caller must release the returned surface.
  static IDirect3DSurface9* Level0(IDirect3DTexture9* t) {
    IDirect3DSurface9* s = nullptr;
    t->GetSurfaceLevel(0, &s);
    return s;
  }
  // The returned back buffer carries a reference the caller must release.
  IDirect3DSurface9* BackBuffer() {
    IDirect3DSurface9* s = nullptr;
    d_->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &s);
    return s;
  }

  DeviceHarness h_;
  IDirect3DDevice9* d_ = nullptr;
  std::vector<D3D9Program*> programs_;
};

// A float target keeps a depth-like value in red beyond 8 bits and is read back by a program.
TEST_F(ShaderTargets, FloatTargetsHoldFineRedValuesAndTheChecksTellWhatIsBuilt) {
  // The half-float four-channel format must be reported unavailable and must also fail to create.
  EXPECT_EQ(RenderTargetCheck(D3DFMT_A16B16G16R16F), D3DERR_NOTAVAILABLE) << "not built, so not offered";
  EXPECT_EQ(Target(64, D3DFMT_A16B16G16R16F), nullptr);
  D3D9Program* write = Program("uniform float value;\nvoid main() { kz_FragColor = vec4(value, 0.0, 0.0, 1.0); }\n");
  // Reads the stored value back and shows 256 times its distance from 0.5: only a float target
  // keeps the small difference.
  D3D9Program* read = Program(
      "uniform sampler2D stored;\n"
      "void main() { float v = texture(stored, kz_TexCoord[0].xy).r;\n"
      "  kz_FragColor = vec4(clamp((v - 0.5) * 256.0, 0.0, 1.0), 0.0, 0.0, 1.0); }\n");
  ASSERT_TRUE(write && read);
  D3D9_ProgramSetSamplerStage(read, "stored", 0);
  IDirect3DSurface9* back = BackBuffer();
  // For R16F the step near 0.5 is 2^-11 and the offset 0.25/256 is two steps, so half precision
  // holds it exactly.
  for (D3DFORMAT f : {D3DFMT_R32F, D3DFMT_R16F}) {
    SCOPED_TRACE(f);
    EXPECT_EQ(RenderTargetCheck(f), D3D_OK);
    IDirect3DTexture9* t = Target(64, f);
    ASSERT_NE(t, nullptr);
    IDirect3DSurface9* s = Level0(t);
    d_->SetRenderTarget(0, s);
    d_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFFFFFFFF, 1.0f, 0);
    ASSERT_EQ(d_->BeginScene(), D3D_OK);
    // A quarter of the way to red 255 in the read-back; an 8-bit target would keep 128 / 255
    // and show 128.
    const float value = 0.5f + 0.25f / 256.0f;
    D3D9_ProgramSetFloats(write, "value", &value, 1);
    D3D9_ProgramUse(d_, write);
    // Writes only x 0–32 of the 64-wide target; the cleared right half checks the 1.0 path.
    ASSERT_EQ(Quad(d_, 0, 0, 32, 64, 0xFFFFFFFF), D3D_OK);
    d_->SetRenderTarget(0, back);
    d_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    d_->SetTexture(0, t);
    D3D9_ProgramUse(d_, read);
    // The -0.5 offsets map the 64x64 target texel for texel onto the back buffer's top-left
    // corner.
    ASSERT_EQ(Quad(d_, -0.5f, -0.5f, 63.5f, 63.5f, 0xFFFFFFFF), D3D_OK);
    d_->EndScene();
    D3D9_ProgramUse(d_, nullptr);
    d_->SetTexture(0, nullptr);
    const PixelImage img = h_.ReadBackBuffer();
    EXPECT_NEAR(static_cast<int>((img.At(16, 32) >> 16) & 0xFF), 64, 3) << "the value drawn";
    // A cleared 1.0 gives (1.0 - 0.5)·256, clamped to 1, so 255.
    EXPECT_EQ((img.At(48, 32) >> 16) & 0xFF, 255u) << "the clear to 1.0";
    s->Release();
    t->Release();
  }
  back->Release();

  // After denial, both checks and creation must fail, while the unaffected A8R8G8B8 stays
  // available.
  D3D9_GlDenyFormats({D3DFMT_R32F, D3DFMT_R16F});
  EXPECT_EQ(RenderTargetCheck(D3DFMT_R32F), D3DERR_NOTAVAILABLE);
  EXPECT_EQ(RenderTargetCheck(D3DFMT_R16F), D3DERR_NOTAVAILABLE);
  EXPECT_EQ(Target(64, D3DFMT_R32F), nullptr);
  EXPECT_EQ(Target(64, D3DFMT_R16F), nullptr);
  EXPECT_EQ(RenderTargetCheck(D3DFMT_A8R8G8B8), D3D_OK);
}

TEST_F(ShaderTargets, ALargerDepthSurfaceServesASmallerTargetAndASmallerOneIsRefused) {
  IDirect3DTexture9* small = Target(64, D3DFMT_A8R8G8B8);
  IDirect3DTexture9* large = Target(256, D3DFMT_A8R8G8B8);
  ASSERT_TRUE(small && large);
  IDirect3DSurface9* smallSurface = Level0(small);
  IDirect3DSurface9* largeSurface = Level0(large);
  // A 128-square depth surface sits between the 64 and 256 targets.
  IDirect3DSurface9* depth = Depth(128);
  d_->SetRenderTarget(0, smallSurface);
  d_->SetDepthStencilSurface(depth);
  d_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
  d_->SetRenderState(D3DRS_ZENABLE, TRUE);
  ASSERT_EQ(d_->BeginScene(), D3D_OK);
  EXPECT_EQ(Quad(d_, 0, 0, 64, 64, 0xFF00FF00, 0.2f), D3D_OK);
  // Drawn after green at greater depth, it fails the default depth test, so green must remain.
  EXPECT_EQ(Quad(d_, 0, 0, 64, 64, 0xFFFF0000, 0.6f), D3D_OK);  // behind: hidden
  d_->EndScene();
  const PixelImage img = h_.ReadSurface(smallSurface);
  EXPECT_EQ(img.At(0, 0), 0xFF00FF00u);
  // The far corner shows the viewport follows the 64x64 target, not the 128 depth surface.
  EXPECT_EQ(img.At(63, 63), 0xFF00FF00u) << "the whole target, not a part of it";

  d_->SetRenderTarget(0, largeSurface);
  // Pairing the 256 target with the 128 depth surface must make both Clear and draws fail until
  // the depth surface is removed.
  EXPECT_EQ(d_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0), D3DERR_INVALIDCALL);
  ASSERT_EQ(d_->BeginScene(), D3D_OK);
  EXPECT_EQ(Quad(d_, 0, 0, 64, 64, 0xFFFFFFFF), D3DERR_INVALIDCALL) << "a depth surface smaller than the target";
  d_->SetDepthStencilSurface(nullptr);
  EXPECT_EQ(Quad(d_, 0, 0, 64, 64, 0xFFFFFFFF), D3D_OK);
  d_->EndScene();
  IDirect3DSurface9* back = BackBuffer();
  d_->SetRenderTarget(0, back);
  back->Release();
  depth->Release();
  smallSurface->Release();
  largeSurface->Release();
  small->Release();
  large->Release();
}

// If the target were sampled as its cleared 0xFF102030, modulating would turn red 0x40 into about
// 0x40·0x10/255 ≈ 4, so the exact vertex colour shows the texture counted as absent.
TEST_F(ShaderTargets, ATextureSampledWhileItIsTheTargetReadsAsNoTexture) {
  IDirect3DTexture9* t = Target(64, D3DFMT_A8R8G8B8);
  ASSERT_NE(t, nullptr);
  IDirect3DSurface9* s = Level0(t);
  d_->SetRenderTarget(0, s);
  d_->SetDepthStencilSurface(nullptr);
  d_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF102030, 1.0f, 0);
  d_->SetTexture(0, t);  // stage 0 modulates its texture with the vertex colour
  ASSERT_EQ(d_->BeginScene(), D3D_OK);
  ASSERT_EQ(Quad(d_, 0, 0, 64, 64, 0xFF4080C0), D3D_OK);
  d_->EndScene();
  EXPECT_EQ(h_.ReadSurface(s).At(32, 32), 0xFF4080C0u) << "the vertex colour alone";
  d_->SetTexture(0, nullptr);
  IDirect3DSurface9* back = BackBuffer();
  d_->SetRenderTarget(0, back);
  back->Release();
  s->Release();
  t->Release();
}

}  // namespace
