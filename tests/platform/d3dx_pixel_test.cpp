// D3DX effects, fonts and meshes drawn on the headless GL device and read back.
#include <d3dx9.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#include "d3dx9/d3dx9_image.h"
#include "support/device_harness.h"
#include "support/temp_folder.h"

namespace {

// Pre-transformed vertex for D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1. Draws pass
// sizeof(ScreenVertex) as the stride, so the fields must keep the FVF's order: position with rhw,
// packed colour, then one u, v pair.
struct ScreenVertex {
  float x, y, z, rhw;
  D3DCOLOR color;
  float u, v;
};

// XYZB2 | LASTBETA_UBYTE4 | NORMAL | DIFFUSE | TEX1: the skinned vertex of the Bone effect.
struct BoneVertex {
  float x, y, z;
  // XYZB2 gives two betas after the position. LASTBETA_UBYTE4 turns the last one into the four
  // packed indices below, so the weight sits at offset 12 and the indices at 16, as the
  // declaration in DrawBoneQuad says.
  float weight;
  uint8_t bones[4];
  float nx, ny, nz;
  D3DCOLOR color;
  float u, v;
};
// 12 (position) + 4 (weight) + 4 (indices) + 12 (normal) + 4 (colour) + 8 (u, v) = 44. This is the
// stride DrawBoneQuad passes and the span its declaration offsets cover.
static_assert(sizeof(BoneVertex) == 44);
constexpr DWORD kBoneFvf = D3DFVF_XYZB2 | D3DFVF_LASTBETA_UBYTE4 | D3DFVF_NORMAL | D3DFVF_DIFFUSE | D3DFVF_TEX1;
// Ties the named flags to the FVF value used in the test name and in the comment of the FVF test.
static_assert(kBoneFvf == 0x1158);

// StagePS multiplies the stage-0 texel by the vertex colour and Tint. BoneVS rounds the first
// blend index (+0.5) to pick a matWorld entry. Its colour is non-zero only if the normal's z, the
// first texture u and the blend weight are all read from the right places. All three are 1 in
// DrawBoneQuad.
const char kEffect[] = R"(
fragment StagePS %%
uniform sampler2D Stage0;
uniform vec4 Tint;
void main() { kz_FragColor = texture(Stage0, kz_TexCoord[0].xy) * kz_Color0 * Tint; }
%%
vertex BoneVS %%
uniform mat4 matWorld[32];
uniform mat4 mViewProj;
out vec4 color;
void main() {
  int i = int(kz_BlendIndices.x + 0.5);
  vec4 p = kz_Position * matWorld[i];
  gl_Position = p * mViewProj;
  color = vec4(kz_Color0.rgb * kz_Normal.z * kz_TexCoord0.x * kz_BlendWeight.x, 1.0);
}
%%
fragment ColorPS %%
in vec4 color;
void main() { kz_FragColor = color; }
%%
sampler Stage0 { stage = 0; }
technique Screen { pass { fragment = StagePS; ZENABLE = FALSE; CULLMODE = NONE; } }
technique Bones { pass { vertex = BoneVS; fragment = ColorPS; ZENABLE = FALSE; CULLMODE = NONE; } }
)";

// Fixture with a 64 x 64 device and a fresh temporary folder for each test. Effect and image files
// are written into the folder and removed with it.
class D3DXPixels : public ::testing::Test {
 protected:
  void SetUp() override {
    // An ASSERT in SetUp stops the test body from running, so d_ is never used while null.
    ASSERT_TRUE(h_.Create(64, 64)) << h_.Error();
    d_ = h_.Device();
    char tmpl[] = "/tmp/kz_d3dx_px_XXXXXX";
    // mkdtemp replaces the XXXXXX of tmpl in place, so tmpl then holds the created folder's path.
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override {
    // The device is released before the folder goes. The folder is only files on disk, so this
    // order does not depend on the device.
    h_.Release();
    // The path is single-quoted for the shell. The mkdtemp template contains no quote.
    std::string cmd = "rm -rf '" + dir_ + "'";
    (void)std::system(cmd.c_str());
  }
  // Writes into the test's folder and returns the full path. Writing a name again overwrites the
  // earlier file.
  std::string Write(const char* name, const std::string& text) {
    std::string path = dir_ + "/" + name;
    FileWrite(path, text);
    return path;
  }
  // Every call rewrites e.fx, so an effect must be compiled before the next LoadEffect replaces
  // its file. On failure the effect is null. Any compiler text is copied out when errors is given,
  // and the buffer is released either way.
  ID3DXEffect* LoadEffect(const std::string& text, std::string* errors = nullptr) {
    ID3DXEffect* fx = nullptr;
    ID3DXBuffer* err = nullptr;
    D3DXCreateEffectFromFileA(d_, Write("e.fx", text).c_str(), nullptr, nullptr, D3DXSHADER_DEBUG, nullptr, &fx, &err);
    if (err) {
      if (errors) *errors = static_cast<const char*>(err->GetBufferPointer());
      err->Release();
    }
    return fx;
  }
  // Corners run clockwise for a two-triangle fan. The colour is white and u, v go from 0 to 1, so
  // the whole texture spans the quad, e.g. Quad(a, 0, 0, 32, 64) covers the left half of the 64 x
  // 64 target.
  static void Quad(ScreenVertex* v, float x0, float y0, float x1, float y1) {
    v[0] = {x0, y0, 0, 1, 0xFFFFFFFFu, 0, 0};
    v[1] = {x1, y0, 0, 1, 0xFFFFFFFFu, 1, 0};
    v[2] = {x1, y1, 0, 1, 0xFFFFFFFFu, 1, 1};
    v[3] = {x0, y1, 0, 1, 0xFFFFFFFFu, 0, 1};
  }

  DeviceHarness h_;
  IDirect3DDevice9* d_ = nullptr;
  std::string dir_;
};

TEST_F(D3DXPixels, FragmentOnlyPassSamplesStageZeroUnderTheAlphaTest) {
  ID3DXEffect* fx = LoadEffect(kEffect);
  ASSERT_NE(fx, nullptr);
  // Red and blue columns; the lower red texel is transparent.
  IDirect3DTexture9* tex = h_.MakeTexture(2, 2, {0xFFFF0000u, 0xFF0000FFu, 0x00FF0000u, 0xFF0000FFu});
  // Over a 32-pixel-wide quad each texel of the 2 x 2 texture covers 16 x 32 pixels: red left,
  // blue right.
  d_->SetTexture(0, tex);
  // Only fragments with alpha >= 0x80 pass. The lower red texel has alpha 0, so its pixels keep
  // the clear colour.
  d_->SetRenderState(D3DRS_ALPHATESTENABLE, TRUE);
  d_->SetRenderState(D3DRS_ALPHAREF, 0x80);
  d_->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATEREQUAL);
  // Opaque black is what every alpha-tested pixel must show.
  d_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000u, 1.0f, 0);
  d_->BeginScene();
  d_->SetFVF(D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1);
  D3DXVECTOR4 white{1, 1, 1, 1}, half{0.5f, 0.5f, 0.5f, 1};
  fx->SetTechnique("Screen");
  fx->SetVector("Tint", &white);
  UINT passes = 0;
  // The Screen technique has a single pass; the ASSERT checks Begin reports exactly that.
  ASSERT_EQ(fx->Begin(&passes, 0), D3D_OK);
  ASSERT_EQ(passes, 1u);
  fx->BeginPass(0);
  ScreenVertex a[4], b[4];
  Quad(a, 0, 0, 32, 64);
  // First quad, x 0..32, drawn with Tint white: texels show at full strength.
  d_->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, a, sizeof(ScreenVertex));
  fx->SetVector("Tint", &half);  // inside the pass: the next draw sees it
  Quad(b, 32, 0, 64, 64);
  // Second quad, x 32..64, sees the half Tint: red becomes 0x80 at x 40, blue becomes 0x80 at x
  // 56, and the lower left texel is still dropped at (40, 48).
  d_->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, b, sizeof(ScreenVertex));
  fx->EndPass();
  fx->End();
  d_->EndScene();
  PixelImage img = h_.ReadBackBuffer();
  struct Probe {
    UINT x, y;
    D3DCOLOR expected;
  } probes[] = {
      {8, 16, 0xFFFF0000u},  {24, 16, 0xFF0000FFu}, {8, 48, 0xFF000000u},  // alpha-tested away
      {24, 48, 0xFF0000FFu}, {40, 16, 0xFF800000u}, {56, 16, 0xFF000080u}, {40, 48, 0xFF000000u},
  };
  // ORing in 0xFF000000 sets alpha before comparing, so only the colour channels are checked.
  for (const Probe& p : probes)
    EXPECT_TRUE(ColorNear(img.At(p.x, p.y) | 0xFF000000u, p.expected, 2))
        << p.x << "," << p.y << ": " << ColorText(img.At(p.x, p.y));
  // Unbinds the texture before releasing it, so the device keeps no binding to a released texture.
  d_->SetTexture(0, nullptr);
  tex->Release();
  fx->Release();
}

// Draws a quad of bone 31 with the Bones technique, the vertices given by the FVF or by the
// equivalent declaration, and checks that bone 31 moved it (or, with the device's alpha test set
// to refuse the program's opaque output, that nothing was drawn).
void DrawBoneQuad(DeviceHarness& h, ID3DXEffect* fx, bool declaration, bool alphaTestedAway = false) {
  IDirect3DDevice9* d = h.Device();
  // Every matrix moves far away except bone 31, which moves the quad right by half the screen.
  D3DXMATRIX bones[32];
  // Each bone is the identity plus a move of _41 along x. Bone 31 adds 1 in clip space, which is
  // 32 of the 64 pixels. The others add 10, so a quad moved by them lands far outside clip -1..1
  // and nothing shows.
  for (int i = 0; i < 32; ++i) {
    std::memset(&bones[i], 0, sizeof(D3DXMATRIX));
    bones[i]._11 = bones[i]._22 = bones[i]._33 = bones[i]._44 = 1.0f;
    // Worked: quad x -0.75..-0.25 becomes 0.25..0.75 with bone 31. Any other index gives
    // 9.25..9.75, off screen.
    bones[i]._41 = i == 31 ? 1.0f : 10.0f;
  }
  D3DXMATRIX identity;
  std::memset(&identity, 0, sizeof(identity));
  identity._11 = identity._22 = identity._33 = identity._44 = 1.0f;
  // The technique and parameters are set before Begin, so the pass starts with these values.
  fx->SetTechnique("Bones");
  fx->SetMatrixArray("matWorld", bones, 32);
  // Identity view-projection: clip position is the bone-moved position with z 0.5 and w 1.
  fx->SetMatrix("mViewProj", &identity);
  BoneVertex v[6];
  const float xy[6][2] = {{-0.75f, -0.5f}, {-0.25f, -0.5f}, {-0.25f, 0.5f},
                          {-0.75f, -0.5f}, {-0.25f, 0.5f},  {-0.75f, 0.5f}};
  // Each vertex has weight 1, first index 31, normal (0, 0, 1), green, u 1. Green times 1 times 1
  // times 1 is 0xFF00FF00, the colour expected where the quad moved.
  for (int i = 0; i < 6; ++i) v[i] = {xy[i][0], xy[i][1], 0.5f, 1.0f, {31, 0, 0, 0}, 0, 0, 1, 0xFF00FF00u, 1, 0};
  IDirect3DVertexDeclaration9* decl = nullptr;
  if (declaration) {
    // Offsets 0, 12, 16, 20, 32, 36 mirror BoneVertex. The declaration path and the kBoneFvf path
    // describe the same 44 bytes.
    const D3DVERTEXELEMENT9 elements[] = {
        {0, 0, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0},
        {0, 12, D3DDECLTYPE_FLOAT1, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_BLENDWEIGHT, 0},
        {0, 16, D3DDECLTYPE_UBYTE4, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_BLENDINDICES, 0},
        {0, 20, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_NORMAL, 0},
        {0, 32, D3DDECLTYPE_D3DCOLOR, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_COLOR, 0},
        {0, 36, D3DDECLTYPE_FLOAT2, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, 0},
        D3DDECL_END()};
    // An ASSERT here returns from DrawBoneQuad only; the calling test goes on to release its
    // effect.
    ASSERT_EQ(d->CreateVertexDeclaration(elements, &decl), D3D_OK);
  }
  d->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000u, 1.0f, 0);
  d->BeginScene();
  if (decl)
    d->SetVertexDeclaration(decl);
  else
    d->SetFVF(kBoneFvf);
  UINT passes = 0;
  fx->Begin(&passes, 0);
  fx->BeginPass(0);
  d->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 2, v, sizeof(BoneVertex));
  fx->EndPass();
  fx->End();
  d->EndScene();
  if (decl) {
    // The declaration is cleared from the device before it is released.
    d->SetVertexDeclaration(nullptr);
    decl->Release();
  }
  PixelImage img = h.ReadBackBuffer();
  // Clip x 0.25..0.75 is pixels 40..56; the quad's own place (8..24) stays empty. The colour
  // needs the normal, the texture coordinate and the weight read from their places.
  const D3DCOLOR moved = alphaTestedAway ? 0xFF000000u : 0xFF00FF00u;
  EXPECT_TRUE(ColorNear(img.At(48, 32), moved, 2)) << ColorText(img.At(48, 32));
  // The unmoved place (pixels 8..24) must be empty. If it isn't, the bone matrix was not applied.
  EXPECT_TRUE(ColorNear(img.At(16, 32), 0xFF000000u, 2)) << ColorText(img.At(16, 32));
  // Clip y -0.5..0.5 covers pixels 16..48, so row 8 lies above the quad.
  EXPECT_TRUE(ColorNear(img.At(48, 8), 0xFF000000u, 2)) << ColorText(img.At(48, 8));
}

TEST_F(D3DXPixels, VertexProgramReadsSkinnedVerticesBySemanticAndABoneArray) {
  ID3DXEffect* fx = LoadEffect(kEffect);
  ASSERT_NE(fx, nullptr);
  DrawBoneQuad(h_, fx, true);
  fx->Release();
}

// The same vertices through FVF 0x1158, as the Bone effect's draws give them.
TEST_F(D3DXPixels, VertexProgramReadsFvf1158Vertices) {
  ID3DXEffect* fx = LoadEffect(kEffect);
  ASSERT_NE(fx, nullptr);
  DrawBoneQuad(h_, fx, false);
  fx->Release();
}

// The device's alpha test holds under a pass with its own vertex program too.
TEST_F(D3DXPixels, AlphaTestAppliesUnderAVertexProgram) {
  ID3DXEffect* fx = LoadEffect(kEffect);
  ASSERT_NE(fx, nullptr);
  // With ALPHAREF 0x80 and LESS, an output alpha of 1.0 (255) fails the test and the first draw
  // leaves black. GREATEREQUAL then lets the same draw through.
  d_->SetRenderState(D3DRS_ALPHATESTENABLE, TRUE);
  d_->SetRenderState(D3DRS_ALPHAREF, 0x80);
  d_->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_LESS);  // the program writes alpha 1
  DrawBoneQuad(h_, fx, false, true);
  d_->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATEREQUAL);
  DrawBoneQuad(h_, fx, false);
  // Restores alpha testing to off, its default.
  d_->SetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
  fx->Release();
}

TEST_F(D3DXPixels, BrokenProgramGivesTheCompilerText) {
  std::string errors;
  // The fragment program lacks the semicolon after vec4(1.0), so compiling fails. The test expects
  // no effect and compiler text that names the program Bad and runs longer than 20 characters.
  ID3DXEffect* fx = LoadEffect(
      "fragment Bad %%\nvoid main() { kz_FragColor = vec4(1.0) }\n%%\n"
      "technique T { pass { fragment = Bad; } }\n",
      &errors);
  EXPECT_EQ(fx, nullptr);
  EXPECT_NE(errors.find("Bad"), std::string::npos) << errors;
  EXPECT_GT(errors.size(), 20u) << errors;
  // Releases the effect only if it was made after all.
  if (fx) fx->Release();
}

// The samplers are bound to the texture parameters Picture and Environment, not to a stage.
// UseCube 0 gives the 2D texel and 1 the cube texel in the +X direction, each times Tint.
const char kParameterEffect[] = R"(
fragment ParamPS %%
uniform sampler2D Picture2D;
uniform samplerCube EnvironmentCube;
uniform float UseCube;
uniform vec4 Tint;
void main() {
  vec4 picture = texture(Picture2D, kz_TexCoord[0].xy);
  vec4 env = texture(EnvironmentCube, vec3(1.0, 0.0, 0.0));
  kz_FragColor = mix(picture, env, UseCube) * Tint;
}
%%
sampler Picture2D { texture = Picture; filter = POINT; address = CLAMP; }
sampler EnvironmentCube { texture = Environment; filter = POINT; }
technique T { pass { fragment = ParamPS; ZENABLE = FALSE; CULLMODE = NONE; } }
)";

// Fills every face of a one-texel cube texture, +X with its own colour.
IDirect3DCubeTexture9* MakeCube(IDirect3DDevice9* d, D3DCOLOR positiveX, D3DCOLOR others) {
  // One-texel cube with a single level in the managed pool; null if creation fails.
  IDirect3DCubeTexture9* cube = nullptr;
  if (FAILED(d->CreateCubeTexture(1, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &cube, nullptr))) return nullptr;
  for (int f = 0; f < 6; ++f) {
    D3DLOCKED_RECT lr;
    // Faces are numbered 0..5, with +X at 0. A face that fails to lock is skipped and keeps
    // whatever it held.
    if (FAILED(cube->LockRect(static_cast<D3DCUBEMAP_FACES>(f), 0, &lr, nullptr, 0))) continue;
    *static_cast<D3DCOLOR*>(lr.pBits) = f == D3DCUBEMAP_FACE_POSITIVE_X ? positiveX : others;
    cube->UnlockRect(static_cast<D3DCUBEMAP_FACES>(f), 0);
  }
  return cube;
}

// Samplers naming a texture parameter read what SetTexture gave them, 2D and cube alike.
TEST_F(D3DXPixels, SamplersReadTextureParameters) {
  ID3DXEffect* fx = LoadEffect(kParameterEffect);
  ASSERT_NE(fx, nullptr);
  // 2 x 1 texture over the 32-wide first quad: x 8 reads red and x 24 reads green.
  IDirect3DTexture9* picture = h_.MakeTexture(2, 1, {0xFFFF0000u, 0xFF00FF00u});
  IDirect3DCubeTexture9* cube = MakeCube(d_, 0xFF0000FFu, 0xFFFFFF00u);
  ASSERT_NE(cube, nullptr);
  D3DXVECTOR4 white{1, 1, 1, 1};
  // SetTexture by parameter name feeds the sampler that names it, Picture2D here and
  // EnvironmentCube below.
  EXPECT_EQ(fx->SetTexture("Picture", picture), D3D_OK);
  EXPECT_EQ(fx->SetTexture("Environment", cube), D3D_OK);
  fx->SetVector("Tint", &white);
  d_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000u, 1.0f, 0);
  d_->SetFVF(D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1);
  UINT passes = 0;
  ASSERT_EQ(d_->BeginScene(), D3D_OK);
  fx->Begin(&passes, 0);
  fx->BeginPass(0);
  ScreenVertex v[4];
  // UseCube changes inside the pass between draws; each draw sees the value set just before it.
  fx->SetFloat("UseCube", 0.0f);
  Quad(v, 0, 0, 32, 32);
  d_->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, v, sizeof(ScreenVertex));
  // Second quad, x 32..64, samples the cube's +X face, blue at x 48. Point filtering and a white
  // Tint allow exact equality.
  fx->SetFloat("UseCube", 1.0f);
  Quad(v, 32, 0, 64, 32);
  d_->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, v, sizeof(ScreenVertex));
  fx->EndPass();
  fx->End();
  d_->EndScene();
  PixelImage img = h_.ReadBackBuffer();
  EXPECT_EQ(img.At(8, 16), 0xFFFF0000u) << ColorText(img.At(8, 16));
  EXPECT_EQ(img.At(24, 16), 0xFF00FF00u) << ColorText(img.At(24, 16));
  EXPECT_EQ(img.At(48, 16), 0xFF0000FFu) << ColorText(img.At(48, 16));
  fx->Release();
  cube->Release();
  picture->Release();
}

// An effect begun inside another's pass draws with its own program, values and textures; when it
// ends, the outer pass draws as before it began.
TEST_F(D3DXPixels, InnerEffectInsideAPassGivesTheOuterPassBack) {
  // Two effects from the same text, each holding its own textures and values.
  ID3DXEffect* outer = LoadEffect(kParameterEffect);
  ID3DXEffect* inner = LoadEffect(kParameterEffect);
  ASSERT_TRUE(outer && inner);
  IDirect3DTexture9* red = h_.MakeTexture(1, 1, {0xFFFF0000u});
  IDirect3DTexture9* green = h_.MakeTexture(1, 1, {0xFF00FF00u});
  D3DXVECTOR4 white{1, 1, 1, 1}, half{0.5f, 0.5f, 0.5f, 1};
  outer->SetTexture("Picture", red);
  outer->SetVector("Tint", &white);
  outer->SetFloat("UseCube", 0.0f);
  inner->SetTexture("Picture", green);
  inner->SetVector("Tint", &half);
  inner->SetFloat("UseCube", 0.0f);
  d_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000u, 1.0f, 0);
  d_->SetFVF(D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1);
  ScreenVertex v[4];
  UINT passes = 0;
  ASSERT_EQ(d_->BeginScene(), D3D_OK);
  outer->Begin(&passes, 0);
  outer->BeginPass(0);
  Quad(v, 0, 0, 20, 20);
  d_->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, v, sizeof(ScreenVertex));
  // The inner effect begins inside the outer pass, reusing passes. It draws green at half Tint,
  // 0xFF008000 at x 30.
  inner->Begin(&passes, 0);
  inner->BeginPass(0);
  Quad(v, 20, 0, 40, 20);
  d_->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, v, sizeof(ScreenVertex));
  inner->EndPass();
  inner->End();
  // After inner End, this quad at x 40..60 must be red at full Tint again, as the outer pass set
  // it.
  Quad(v, 40, 0, 60, 20);
  d_->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, v, sizeof(ScreenVertex));
  outer->EndPass();
  outer->End();
  d_->EndScene();
  PixelImage img = h_.ReadBackBuffer();
  EXPECT_EQ(img.At(10, 10), 0xFFFF0000u) << ColorText(img.At(10, 10));
  EXPECT_TRUE(ColorNear(img.At(30, 10), 0xFF008000u, 1)) << ColorText(img.At(30, 10));
  EXPECT_EQ(img.At(50, 10), 0xFFFF0000u) << ColorText(img.At(50, 10));
  inner->Release();
  outer->Release();
  green->Release();
  red->Release();
}

// Lit pixels' bounding box, or an empty box.
RECT LitBox(const PixelImage& img) {
  // The box starts inverted (left = width, right = -1). An image with nothing lit returns right <
  // left, which callers read as nothing drawn.
  RECT box{static_cast<LONG>(img.width), static_cast<LONG>(img.height), -1, -1};
  for (UINT y = 0; y < img.height; ++y)
    for (UINT x = 0; x < img.width; ++x) {
      D3DCOLOR c = img.At(x, y);
      // A pixel counts as lit when any colour channel exceeds 40; alpha is ignored.
      if (((c >> 16) & 0xFF) > 40 || ((c >> 8) & 0xFF) > 40 || (c & 0xFF) > 40) {
        box.left = std::min<LONG>(box.left, x);
        box.top = std::min<LONG>(box.top, y);
        // Right and bottom are exclusive: a lone lit pixel at x 5 gives left 5, right 6.
        box.right = std::max<LONG>(box.right, x + 1);
        box.bottom = std::max<LONG>(box.bottom, y + 1);
      }
    }
  return box;
}

// Fixture with a 320 x 96 device, wide enough for a line of text starting at x 20.
class D3DXTextPixels : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(h_.Create(320, 96)) << h_.Error(); }
  void TearDown() override { h_.Release(); }
  // Draws one line as the text queue does and gives the lit box and the measured one.
  RECT DrawLine(int height, const char* text, RECT* measured) {
    IDirect3DDevice9* d = h_.Device();
    // GDI font of the given cell height in the Shift-JIS character set with fixed pitch, wrapped
    // below by D3DXCreateFont.
    HFONT gdi = CreateFontA(height, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, SHIFTJIS_CHARSET, OUT_TT_PRECIS,
                            CLIP_DEFAULT_PRECIS, PROOF_QUALITY, FF_MODERN | FIXED_PITCH, "ＭＳ 明朝");
    ID3DXFont* font = nullptr;
    EXPECT_EQ(D3DXCreateFont(d, gdi, &font), D3D_OK);
    // Stays {-1, -1, -1, -1} if no font was made; right equals left, so the caller's "nothing
    // drawn" check fails.
    RECT box{-1, -1, -1, -1};
    if (font) {
      *measured = RECT{20, 10, 20, 10};
      font->DrawTextA(nullptr, text, -1, measured, DT_CALCRECT | DT_NOCLIP, 0xFFFFFFFFu);
      d->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000u, 1.0f, 0);
      d->BeginScene();
      // Drawing starts from the same empty rectangle. DT_NOCLIP keeps its zero size from clipping
      // the text.
      RECT r{20, 10, 20, 10};
      font->Begin();
      font->DrawTextA(nullptr, text, -1, &r, DT_NOCLIP | DT_NOPREFIX, 0xFFFFFFFFu);
      font->End();
      d->EndScene();
      box = LitBox(h_.ReadBackBuffer());
      font->Release();
    }
    // The GDI font is deleted only after the D3DX font made from it is released.
    DeleteObject(gdi);
    return box;
  }
  DeviceHarness h_;
};

TEST_F(D3DXTextPixels, JapaneseAndAsciiLightOnlyInsideTheirBox) {
  const char* text = "日本語のテキスト ABC xyz";
  RECT m21, m42;
  RECT small = DrawLine(21, text, &m21);
  ASSERT_GT(small.right, small.left) << "nothing drawn";
  EXPECT_GE(small.left, m21.left);
  EXPECT_GE(small.top, m21.top);
  // The lit box may reach one pixel past the measured right edge; every other edge must stay
  // inside.
  EXPECT_LE(small.right, m21.right + 1);
  EXPECT_LE(small.bottom, m21.bottom);
  // The measured height equals the requested cell height, 21 here and 42 below.
  EXPECT_EQ(m21.bottom - m21.top, 21);
  RECT large = DrawLine(42, text, &m42);
  EXPECT_EQ(m42.bottom - m42.top, 42);
  // The 42-pixel font must light a taller box and reach at least as far right as the 21-pixel one.
  EXPECT_GT(large.bottom - large.top, small.bottom - small.top);
  EXPECT_GE(large.right, small.right);
  EXPECT_LE(large.bottom, m42.bottom);
}

TEST_F(D3DXTextPixels, BytesThatAreNotTextDrawWithoutCrashing) {
  RECT m;
  // These bytes do not form valid text, but something must still be drawn inside the measured
  // bottom.
  RECT box = DrawLine(16, "A\x93\xfa\xe3\x81 B\xff", &m);
  EXPECT_GT(box.right, box.left);
  EXPECT_LE(box.bottom, m.bottom);
}

// A mesh loaded on another thread (as the loader thread does) draws on the main thread.
TEST_F(D3DXPixels, MeshLoadedOnAnotherThreadDraws) {
  ID3DXMesh* mesh = nullptr;
  std::thread loader([&] {
    // The loader thread fills mesh. The join below comes before any read, so the main thread sees
    // the pointer it wrote.
    D3DXLoadMeshFromXA((std::string(KZ_FIXTURE_ROOT) + "/x/test_cube_compressed.x").c_str(), D3DXMESH_SYSTEMMEM, d_,
                       nullptr, nullptr, nullptr, nullptr, &mesh);
  });
  loader.join();
  ASSERT_NE(mesh, nullptr);
  D3DMATRIX world{}, view{}, proj{};
  world._11 = world._22 = world._33 = world._44 = 1.0f;
  view = world;
  view._43 = 5.0f;  // the eye 5 units in front, looking along +z
  proj._11 = proj._22 = 1.0f;
  // Perspective with near 1 and far 100: _33 = far / (far - near) = 100/99 and _43 = -near * far /
  // (far - near) = -100/99. _34 = 1 divides by view z.
  proj._33 = 100.0f / 99.0f;
  proj._34 = 1.0f;
  proj._43 = -100.0f / 99.0f;
  d_->SetTransform(D3DTS_WORLD, &world);
  d_->SetTransform(D3DTS_VIEW, &view);
  d_->SetTransform(D3DTS_PROJECTION, &proj);
  // Lighting and culling are off, so the mesh draws whichever way its faces wind.
  d_->SetRenderState(D3DRS_LIGHTING, FALSE);
  d_->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
  d_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000u, 1.0f, 0);
  d_->BeginScene();
  mesh->DrawSubset(0);
  d_->EndScene();
  PixelImage img = h_.ReadBackBuffer();
  // The mesh must cover the centre in white while a corner keeps the black clear.
  EXPECT_TRUE(ColorNear(img.At(32, 32), 0xFFFFFFFFu, 2)) << ColorText(img.At(32, 32));
  EXPECT_TRUE(ColorNear(img.At(2, 2), 0xFF000000u, 2)) << ColorText(img.At(2, 2));
  mesh->Release();
}

// A texture file loaded on another thread (as the loader thread loads model textures) draws on
// the main thread: default size, full chain, colour key, as the engine's texture loader asks.
TEST_F(D3DXPixels, TextureLoadedOnAnotherThreadDraws) {
  // Red, green / blue, opaque black (the colour key makes it transparent).
  const uint32_t px[4] = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFF000000u};
  // 2 x 2 BMP of the four pixels, written to the test's folder for the loader thread to read.
  std::vector<uint8_t> bmp = kzd3dx9::EncodeBmp(px, 2, 2, 2, false);
  std::string path = Write("tex.bmp", std::string(bmp.begin(), bmp.end()));
  IDirect3DTexture9* tex = nullptr;
  D3DXIMAGE_INFO info{};
  HRESULT hr = E_FAIL;
  std::thread loader([&] {
    // The loader thread writes hr, tex and info, all read only after the join. Key 0xFF000000
    // turns the opaque black texel transparent. Mip levels 0 ask for the full chain: 2 x 2 and 1 x
    // 1, the two checked below.
    hr = D3DXCreateTextureFromFileExA(d_, path.c_str(), D3DX_DEFAULT, D3DX_DEFAULT, 0, 0, D3DFMT_A8R8G8B8,
                                      D3DPOOL_MANAGED, D3DX_FILTER_POINT, D3DX_FILTER_POINT, 0xFF000000u, &info,
                                      nullptr, &tex);
  });
  loader.join();
  ASSERT_EQ(hr, D3D_OK);
  ASSERT_NE(tex, nullptr);
  EXPECT_EQ(info.Width, 2u);
  // info reports the file's own format, while the texture itself was asked for as A8R8G8B8.
  EXPECT_EQ(info.Format, D3DFMT_R8G8B8);
  EXPECT_EQ(tex->GetLevelCount(), 2u);
  d_->SetTexture(0, tex);
  // The alpha test drops the keyed texel's pixels.
  d_->SetRenderState(D3DRS_ALPHATESTENABLE, TRUE);
  d_->SetRenderState(D3DRS_ALPHAREF, 0x80);
  d_->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATEREQUAL);
  d_->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
  d_->SetFVF(D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1);
  // Clears to grey so the dropped quadrant is told apart from a black texel.
  d_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF404040u, 1.0f, 0);
  d_->BeginScene();
  ScreenVertex v[4];
  // Full-screen quad: each texel covers 32 x 32 pixels, and the probes sit at their centres, 16
  // and 48.
  Quad(v, 0, 0, 64, 64);
  d_->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, v, sizeof(ScreenVertex));
  d_->EndScene();
  d_->SetTexture(0, nullptr);
  d_->SetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
  PixelImage img = h_.ReadBackBuffer();
  const struct {
    UINT x, y;
    D3DCOLOR expected;
  } probes[] = {{16, 16, 0xFFFF0000u}, {48, 16, 0xFF00FF00u}, {16, 48, 0xFF0000FFu}, {48, 48, 0xFF404040u}};
  for (const auto& p : probes)
    EXPECT_TRUE(ColorNear(img.At(p.x, p.y) | 0xFF000000u, p.expected, 2))
        << p.x << "," << p.y << ": " << ColorText(img.At(p.x, p.y));
  tex->Release();
}

// Screenshots: the back buffer, whole or a rectangle of it, saved as BMP, reads back as drawn.
TEST_F(D3DXPixels, BackBufferSavesAsBmpWholeOrARectangle) {
  d_->SetRenderState(D3DRS_LIGHTING, FALSE);
  d_->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
  d_->SetFVF(D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1);
  d_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF102030u, 1.0f, 0);
  d_->BeginScene();
  ScreenVertex v[4];
  Quad(v, 16, 8, 48, 24);  // white
  d_->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, v, sizeof(ScreenVertex));
  d_->EndScene();
  IDirect3DSurface9* back = nullptr;
  // GetBackBuffer returns a reference, released once both files are saved.
  ASSERT_EQ(d_->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back), D3D_OK);
  const std::string whole = dir_ + "/whole.bmp", part = dir_ + "/part.bmp";
  ASSERT_EQ(D3DXSaveSurfaceToFileA(whole.c_str(), D3DXIFF_BMP, back, nullptr, nullptr), D3D_OK);
  // The rectangle from (8, 4) to (40, 20) saves a 32 x 16 image.
  const RECT r{8, 4, 40, 20};
  ASSERT_EQ(D3DXSaveSurfaceToFileA(part.c_str(), D3DXIFF_BMP, back, nullptr, &r), D3D_OK);
  back->Release();
  kzd3dx9::CpuImage a, b;
  ASSERT_TRUE(kzd3dx9::ReadImageFile(whole.c_str(), &a));
  ASSERT_TRUE(kzd3dx9::ReadImageFile(part.c_str(), &b));
  ASSERT_EQ(a.width, 64);
  ASSERT_EQ(a.height, 64);
  ASSERT_EQ(b.width, 32);
  ASSERT_EQ(b.height, 16);
  // (32, 16) lies inside the white quad (16..48 by 8..24); (2, 2) and (32, 40) lie outside it.
  EXPECT_EQ(a.At(32, 16), 0xFFFFFFFFu);
  EXPECT_EQ(a.At(2, 2), 0xFF102030u);
  EXPECT_EQ(a.At(32, 40), 0xFF102030u);
  // Each pixel of the part must equal the whole's pixel offset by the rectangle's corner, e.g.
  // part (0, 0) against whole (8, 4).
  for (int y = 0; y < b.height; ++y)
    for (int x = 0; x < b.width; ++x) ASSERT_EQ(b.At(x, y), a.At(x + r.left, y + r.top)) << x << "," << y;
}

}  // namespace
