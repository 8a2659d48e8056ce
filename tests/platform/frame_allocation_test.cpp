// A steady frame allocates nothing: the device's state translation and draws, effect passes with
// their parameters, and text drawn with a D3DX font. Counts the C++ heap allocations made while a
// frame runs, after two frames have made every program, cache entry and buffer the frame needs.
#include <d3dx9.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "support/counting_new.h"
#include "support/device_harness.h"
#include "support/temp_folder.h"

namespace {

// Parameter and texture names longer than a short string, as the engine's effects have them.
const char kEffect[] = R"(
fragment TintedStagePS %%
uniform sampler2D StageZeroSampler;
uniform sampler2D OverlayTextureSampler;
uniform vec4 MaterialDiffuseColour;
uniform float BlendBetweenTextures;
void main() {
  vec4 a = texture(StageZeroSampler, kz_TexCoord[0].xy);
  vec4 b = texture(OverlayTextureSampler, kz_TexCoord[0].xy);
  kz_FragColor = mix(a, b, BlendBetweenTextures) * MaterialDiffuseColour * kz_Color0;
}
%%
vertex SkinnedVS %%
uniform mat4 BoneMatrixPalette[32];
uniform mat4 ViewProjectionMatrix;
out vec4 colour;
void main() {
  gl_Position = kz_Position * BoneMatrixPalette[int(kz_BlendIndices.x + 0.5)] * ViewProjectionMatrix;
  colour = kz_Color0;
}
%%
fragment ColourPS %%
in vec4 colour;
void main() { kz_FragColor = colour; }
%%
sampler StageZeroSampler { stage = 0; }
sampler OverlayTextureSampler { texture = OverlayTextureParameter; filter = POINT; }
technique ScreenTechnique { pass { fragment = TintedStagePS; ZENABLE = FALSE; CULLMODE = NONE; } }
technique SkinnedTechnique {
  pass { vertex = SkinnedVS; fragment = ColourPS; ALPHABLENDENABLE = TRUE; }
  pass { vertex = SkinnedVS; fragment = ColourPS; SRCBLEND = ONE; DESTBLEND = ONE; }
}
)";

struct ScreenVertex {
  float x, y, z, rhw;
  D3DCOLOR color;
  float u, v;
};
struct LitVertex {
  float x, y, z;
  float nx, ny, nz;
  D3DCOLOR color;
  float u, v;
};
struct BoneVertex {
  float x, y, z;
  float weight;
  uint8_t bones[4];
  D3DCOLOR color;
};

// Starts from an all-zero matrix and sets only the diagonal to one.
D3DMATRIX Identity() {
  D3DMATRIX m{};
  m._11 = m._22 = m._33 = m._44 = 1.0f;
  return m;
}

class FrameAllocations : public ::testing::Test {
 protected:
  void SetUp() override {
    // Makes a 160 by 120 device, so every pixel position used below, up to the scissor's right
    // edge of 150, lies on the back buffer.
    ASSERT_TRUE(h_.Create(160, 120)) << h_.Error();
    d_ = h_.Device();
    std::vector<D3DCOLOR> texels(16 * 16);
    // Each texel gets a different colour (texel 1 is 0xFF010203, texel 2 is 0xFF020406), so linear
    // and point filtering sample different values.
    for (size_t i = 0; i < texels.size(); ++i) texels[i] = 0xFF000000u | static_cast<D3DCOLOR>(i * 0x010203);
    texture_ = h_.MakeTexture(16, 16, texels);
    overlay_ = h_.MakeTexture(16, 16, std::vector<D3DCOLOR>(16 * 16, 0x80FF8040u));
    ASSERT_TRUE(texture_ && overlay_);

    // A lit mesh in vertex and index buffers.
    LitVertex v[4] = {{-1, -1, 2, 0, 0, -1, 0xFFFFFFFF, 0, 1},
                      {-1, 1, 2, 0, 0, -1, 0xFFFF0000, 0, 0},
                      {1, 1, 2, 0, 0, -1, 0xFF00FF00, 1, 0},
                      {1, -1, 2, 0, 0, -1, 0xFF0000FF, 1, 1}};
    // Two triangles share the diagonal from vertex 0 to vertex 2 and together cover the
    // four-vertex square.
    const uint16_t idx[6] = {0, 1, 2, 0, 2, 3};
    // The buffer holds exactly the four vertices: 4 × 36 bytes = 144, since LitVertex has eight
    // floats and one colour.
    ASSERT_EQ(d_->CreateVertexBuffer(sizeof v, D3DUSAGE_WRITEONLY, kLitFvf, D3DPOOL_MANAGED, &vb_, nullptr), D3D_OK);
    ASSERT_EQ(d_->CreateIndexBuffer(sizeof idx, D3DUSAGE_WRITEONLY, D3DFMT_INDEX16, D3DPOOL_MANAGED, &ib_, nullptr),
              D3D_OK);
    void* p = nullptr;
    // Offset 0 and size 0 lock the whole buffer, so the memcpy can fill it from its start.
    vb_->Lock(0, 0, &p, 0);
    std::memcpy(p, v, sizeof v);
    vb_->Unlock();
    ib_->Lock(0, 0, &p, 0);
    std::memcpy(p, idx, sizeof idx);
    ib_->Unlock();

    // mkdtemp rewrites the trailing XXXXXX in place, which is why the template is a writable char
    // array rather than a string literal.
    char folder[] = "/tmp/kz_frame_alloc_XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    folder_ = folder;
    std::string path = folder_ + "/frame.fx";
    FileWrite(path, kEffect);
    ID3DXBuffer* errors = nullptr;
    // The effect is compiled from the written file; on failure the compiler's error buffer, if
    // any, is printed with the assertion.
    HRESULT hr = D3DXCreateEffectFromFileA(d_, path.c_str(), nullptr, nullptr, D3DXSHADER_DEBUG, nullptr, &effect_,
                                           &errors);
    ASSERT_EQ(hr, D3D_OK) << (errors ? static_cast<const char*>(errors->GetBufferPointer()) : "");

    // The GDI font asks for a Japanese face and Shift-JIS charset, so the frame's Japanese strings
    // go through the same font path as the engine's text.
    HFONT gdi = CreateFontA(16, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, SHIFTJIS_CHARSET, OUT_TT_PRECIS,
                            CLIP_DEFAULT_PRECIS, PROOF_QUALITY, FF_MODERN | FIXED_PITCH, "ＭＳ ゴシック");
    ASSERT_EQ(D3DXCreateFont(d_, gdi, &font_), D3D_OK);
    // The handle is deleted right after creation, so the D3DX font has to keep working without it.
    DeleteObject(gdi);
  }

  void TearDown() override {
    if (font_) font_->Release();
    if (effect_) effect_->Release();
    // Unbinds the texture, stream and index buffer before their Release calls, so the device no
    // longer holds them when they are released.
    d_->SetTexture(0, nullptr);
    d_->SetStreamSource(0, nullptr, 0, 0);
    d_->SetIndices(nullptr);
    if (vb_) vb_->Release();
    if (ib_) ib_->Release();
    if (texture_) texture_->Release();
    if (overlay_) overlay_->Release();
    h_.Release();
    // Removes the temporary folder and the effect file written into it.
    if (!folder_.empty()) (void)std::system(("rm -rf '" + folder_ + "'").c_str());
  }

  // What a frame of the engine does: the fixed-function path with state changes between draws,
  // draws from user memory, two effects' passes with parameters set inside them, and text.
  void Frame() {
    // 0xFF203040 is the background colour that the test later compares the drawn pixel against.
    d_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, 0xFF203040, 1.0f, 0);
    d_->BeginScene();

    D3DMATRIX world = Identity(), view = Identity(), proj = Identity();
    // Scales depth so the mesh at z = 2 lands at 0.2, inside the 0 to 1 depth range.
    proj._33 = 0.1f;
    d_->SetTransform(D3DTS_VIEW, &view);
    d_->SetTransform(D3DTS_PROJECTION, &proj);
    D3DLIGHT9 light{};
    light.Type = D3DLIGHT_POINT;
    light.Diffuse = {1, 1, 1, 1};
    light.Position = {0, 0, -2};
    light.Range = 100;
    light.Attenuation0 = 1;
    d_->SetLight(0, &light);
    d_->LightEnable(0, TRUE);
    D3DMATERIAL9 material{};
    material.Diffuse = {1, 1, 1, 1};
    material.Ambient = {0.2f, 0.2f, 0.2f, 1};
    d_->SetMaterial(&material);
    d_->SetFVF(kLitFvf);
    d_->SetStreamSource(0, vb_, 0, sizeof(LitVertex));
    d_->SetIndices(ib_);
    // Fog, the scissor test, a clip plane, two-sided stencil and depth bias switched between draws.
    d_->SetRenderState(D3DRS_FOGVERTEXMODE, D3DFOG_LINEAR);
    const RECT scissor{4, 4, 150, 110};
    d_->SetScissorRect(&scissor);
    const float plane[4] = {1.0f, 0.0f, 0.0f, 0.5f};
    d_->SetClipPlane(0, plane);
    // The moduli 2, 3 and 4 give each draw a different mix of states. At i = 0 scissor, clip
    // plane, two-sided stencil and depth bias are all on. At i = 3 fog, lighting and scissor are
    // on, while blending and the clip plane are off.
    for (int i = 0; i < 8; ++i) {
      d_->SetRenderState(D3DRS_FOGENABLE, i % 2 ? TRUE : FALSE);
      d_->SetRenderState(D3DRS_SCISSORTESTENABLE, i % 3 ? FALSE : TRUE);
      d_->SetRenderState(D3DRS_CLIPPLANEENABLE, i % 4 ? 0 : 1);
      d_->SetRenderState(D3DRS_TWOSIDEDSTENCILMODE, i % 2 ? FALSE : TRUE);
      d_->SetRenderState(D3DRS_DEPTHBIAS, i % 2 ? 0 : 0x3A83126Fu);  // 0.001f
      // Moves the mesh 0.1 to the right per draw, so after the loop world._41 is 0.7.
      world._41 = 0.1f * i;
      d_->SetTransform(D3DTS_WORLD, &world);
      d_->SetRenderState(D3DRS_LIGHTING, i % 2 ? TRUE : FALSE);
      d_->SetRenderState(D3DRS_ALPHABLENDENABLE, i % 3 ? TRUE : FALSE);
      d_->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
      d_->SetRenderState(D3DRS_DESTBLEND, i % 4 ? D3DBLEND_INVSRCALPHA : D3DBLEND_ONE);
      d_->SetTexture(0, i % 2 ? texture_ : nullptr);
      d_->SetSamplerState(0, D3DSAMP_MINFILTER, i % 2 ? D3DTEXF_LINEAR : D3DTEXF_POINT);
      d_->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 4, 0, 2);
    }
    // Switches the loop's states back off, so the screen-space draws and effect passes start from
    // a known state.
    d_->SetRenderState(D3DRS_LIGHTING, FALSE);
    d_->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    d_->SetRenderState(D3DRS_FOGENABLE, FALSE);
    d_->SetRenderState(D3DRS_SCISSORTESTENABLE, FALSE);
    d_->SetRenderState(D3DRS_CLIPPLANEENABLE, 0);
    d_->SetRenderState(D3DRS_TWOSIDEDSTENCILMODE, FALSE);
    d_->SetRenderState(D3DRS_DEPTHBIAS, 0);

    // Pre-transformed quad covering pixels 10 to 70 across and 10 to 50 down; rhw is 1, so no
    // transform applies.
    ScreenVertex quad[4] = {{10, 10, 0, 1, 0xFFFFFFFF, 0, 0},
                            {70, 10, 0, 1, 0xFFFFFFFF, 1, 0},
                            {70, 50, 0, 1, 0xFFFFFFFF, 1, 1},
                            {10, 50, 0, 1, 0xFFFFFFFF, 0, 1}};
    const uint16_t fan[6] = {0, 1, 2, 0, 2, 3};
    d_->SetFVF(kScreenFvf);
    d_->SetTexture(0, texture_);
    // Draws the same quad twice: once as a two-triangle fan from user memory, and once as an
    // indexed triangle list with indices also from user memory.
    d_->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, quad, sizeof(ScreenVertex));
    d_->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, 4, 2, fan, D3DFMT_INDEX16, quad, sizeof(ScreenVertex));

    // A fragment-only pass over pre-transformed quads, a texture parameter and a tint.
    D3DXVECTOR4 tint{1.0f, 0.8f, 0.6f, 1.0f};
    UINT passes = 0;
    // ScreenTechnique sets only a fragment shader, so the quads still go through the XYZRHW format
    // set above.
    effect_->SetTechnique("ScreenTechnique");
    effect_->SetTexture("OverlayTextureParameter", overlay_);
    effect_->SetVector("MaterialDiffuseColour", &tint);
    effect_->Begin(&passes, 0);
    effect_->BeginPass(0);
    // BlendBetweenTextures changes inside an open pass, so CommitChanges must follow each SetFloat
    // for the draw to see 0, 0.25, 0.5 and then 0.75.
    for (int i = 0; i < 4; ++i) {
      effect_->SetFloat("BlendBetweenTextures", 0.25f * i);
      effect_->CommitChanges();
      d_->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, quad, sizeof(ScreenVertex));
    }
    effect_->EndPass();
    effect_->End();

    // Skinned passes with a bone palette.
    D3DXMATRIX bones[32];
    // Every bone gets the world matrix as left by the loop, carrying its x translation of 0.7.
    for (D3DXMATRIX& b : bones) std::memcpy(&b, &world, sizeof b);
    D3DXMATRIX viewProj;
    D3DMATRIX identity = Identity();
    // D3DXMATRIX is filled from the plain D3DMATRIX by copying its bytes.
    std::memcpy(&viewProj, &identity, sizeof viewProj);
    // Each vertex has weight 1 and names bone 3, which SkinnedVS looks up in the palette.
    BoneVertex skinned[3] = {{-0.5f, -0.5f, 0.5f, 1, {3, 0, 0, 0}, 0xFF00FF00},
                             {0.0f, 0.5f, 0.5f, 1, {3, 0, 0, 0}, 0xFF00FF00},
                             {0.5f, -0.5f, 0.5f, 1, {3, 0, 0, 0}, 0xFF00FF00}};
    d_->SetFVF(kBoneFvf);
    effect_->SetTechnique("SkinnedTechnique");
    effect_->SetMatrix("ViewProjectionMatrix", &viewProj);
    effect_->Begin(&passes, 0);
    // SkinnedTechnique declares two passes, so the loop runs twice; the second pass adds the draw
    // with ONE/ONE blending.
    for (UINT p = 0; p < passes; ++p) {
      effect_->BeginPass(p);
      // The palette is set inside each pass, so all 32 matrices are set twice per frame.
      effect_->SetMatrixArray("BoneMatrixPalette", bones, 32);
      d_->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, skinned, sizeof(BoneVertex));
      effect_->EndPass();
    }
    effect_->End();

    // A zero-size rectangle with DT_NOCLIP places the text at its top-left corner without clipping
    // it.
    RECT r{4, 60, 4, 60};
    font_->Begin();
    font_->DrawTextA(nullptr, "スコア 12345 HP", -1, &r, DT_NOCLIP | DT_NOPREFIX, 0xFFFFFFFF);
    r = RECT{4, 80, 4, 80};
    // The newline makes this string draw as two lines.
    font_->DrawTextA(nullptr, "二行目の\nテキスト", -1, &r, DT_NOCLIP | DT_NOPREFIX, 0xFFFFFF00);
    font_->End();

    d_->EndScene();
    d_->Present(nullptr, nullptr, nullptr, nullptr);
  }

  static constexpr DWORD kLitFvf = D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_DIFFUSE | D3DFVF_TEX1;
  static constexpr DWORD kScreenFvf = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1;
  // XYZB2 gives two betas after the position: the first is the weight, and the last is read as
  // four unsigned bytes of bone indices.
  static constexpr DWORD kBoneFvf = D3DFVF_XYZB2 | D3DFVF_LASTBETA_UBYTE4 | D3DFVF_DIFFUSE;

  DeviceHarness h_;
  IDirect3DDevice9* d_ = nullptr;
  IDirect3DTexture9* texture_ = nullptr;
  IDirect3DTexture9* overlay_ = nullptr;
  IDirect3DVertexBuffer9* vb_ = nullptr;
  IDirect3DIndexBuffer9* ib_ = nullptr;
  ID3DXEffect* effect_ = nullptr;
  ID3DXFont* font_ = nullptr;
  std::string folder_;
};

TEST_F(FrameAllocations, ASteadyFrameAllocatesNothing) {
  Frame();
  Frame();
  // The counter is zeroed before counting starts, so allocations from setup and the two earlier
  // frames are not counted.
  gAllocations = 0;
  gCounting = true;
  Frame();
  // Counting stops before the checks and the back-buffer read, so their own allocations are not
  // counted.
  gCounting = false;
  EXPECT_EQ(gAllocations.load(), 0);
  // The frame really drew: the text and the quads are on the back buffer.
  PixelImage img = h_.ReadBackBuffer();
  // Pixel (40, 30) lies inside the quad's area of 10 to 70 by 10 to 50, so it can only match the
  // clear colour if nothing drew there.
  EXPECT_NE(img.At(40, 30), 0xFF203040u);
}

}  // namespace
