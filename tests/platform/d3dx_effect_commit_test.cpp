// Effect parameters changed inside a pass, on the headless GL device: each draw shows the values
// set before it, a texture parameter included, and an inner effect begun inside the pass leaves
// the outer pass its own values.
#include <d3d9.h>
#include <d3dx9.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "support/device_harness.h"
#include "support/temp_folder.h"

namespace {

// The layout follows Quad's FVF, XYZRHW | DIFFUSE | TEX1: a pretransformed screen position, a
// diffuse colour, then one u, v pair.
struct ScreenVertex {
  float x, y, z, rhw;
  D3DCOLOR color;
  float u, v;
};

// The outer fragment program multiplies Tint by the point-sampled Picture texture. The inner one
// draws Tint alone, so its colour does not depend on any texture.
const char kOuter[] = R"(
fragment TintPS %%
uniform vec4 Tint;
uniform sampler2D Image;
void main() { kz_FragColor = Tint * texture(Image, kz_TexCoord[0].xy); }
%%
sampler Image { texture = Picture; filter = POINT; }
technique T { pass { fragment = TintPS; ZENABLE = FALSE; CULLMODE = NONE; } }
)";
const char kInner[] = R"(
fragment FlatPS %%
uniform vec4 Tint;
void main() { kz_FragColor = Tint; }
%%
technique T { pass { fragment = FlatPS; ZENABLE = FALSE; CULLMODE = NONE; } }
)";

class EffectCommit : public ::testing::Test {
 protected:
  void SetUp() override {
    // A 64 by 16 target holds four 16-pixel columns, one per Quad.
    ASSERT_TRUE(h_.Create(64, 16)) << h_.Error();
    d_ = h_.Device();
    char tmpl[] = "/tmp/kz_fx_commit_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override {
    h_.Release();
    (void)std::system(("rm -rf '" + dir_ + "'").c_str());
  }
  // Writes the effect text into the temp folder and loads it. On failure it records a failed
  // expectation and returns null.
  ID3DXEffect* Load(const char* text, const char* name) {
    const std::string path = dir_ + "/" + name;
    FileWrite(path, text);
    ID3DXEffect* fx = nullptr;
    EXPECT_EQ(D3DXCreateEffectFromFileA(d_, path.c_str(), nullptr, nullptr, 0, nullptr, &fx, nullptr), D3D_OK);
    return fx;
  }
  // Covers screen columns x0 to x1 over the full height as a two-triangle fan. Its u, v run from 0
  // to 1 across the quad.
  void Quad(float x0, float x1) {
    const ScreenVertex v[4] = {{x0, 0, 0, 1, 0xFFFFFFFF, 0, 0},
                               {x1, 0, 0, 1, 0xFFFFFFFF, 1, 0},
                               {x1, 16, 0, 1, 0xFFFFFFFF, 1, 1},
                               {x0, 16, 0, 1, 0xFFFFFFFF, 0, 1}};
    d_->SetFVF(D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1);
    ASSERT_EQ(d_->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, v, sizeof(ScreenVertex)), D3D_OK);
  }
  DeviceHarness h_;
  IDirect3DDevice9* d_ = nullptr;
  std::string dir_;
};

TEST_F(EffectCommit, ValuesChangedInsideAPassReachTheNextDrawAndSurviveAnInnerEffect) {
  ID3DXEffect* outer = Load(kOuter, "outer.fx");
  ID3DXEffect* inner = Load(kInner, "inner.fx");
  ASSERT_TRUE(outer && inner);
  IDirect3DTexture9* white = h_.MakeTexture(1, 1, {0xFFFFFFFF});
  IDirect3DTexture9* grey = h_.MakeTexture(1, 1, {0xFF808080});
  const D3DXVECTOR4 red{1, 0, 0, 1}, green{0, 1, 0, 1}, blue{0, 0, 1, 1};
  // A black clear means any column a draw misses reads as black.
  d_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
  d_->BeginScene();
  outer->SetTexture("Picture", white);
  outer->SetVector("Tint", &red);
  UINT passes = 0;
  outer->Begin(&passes, 0);
  outer->BeginPass(0);
  Quad(0, 16);  // red
  outer->SetVector("Tint", &green);
  Quad(16, 32);  // green, no CommitChanges needed
  inner->SetVector("Tint", &blue);
  inner->Begin(&passes, 0);
  inner->BeginPass(0);
  Quad(32, 48);  // the inner effect's blue
  inner->EndPass();
  inner->End();
  outer->SetTexture("Picture", grey);
  Quad(48, 64);  // the outer pass again: green, now over the grey texture
  outer->EndPass();
  outer->End();
  d_->EndScene();
  const PixelImage img = h_.ReadBackBuffer();
  // Each column is sampled at its centre, with a tolerance of 1 per channel.
  EXPECT_TRUE(ColorNear(img.At(8, 8), 0xFFFF0000, 1)) << ColorText(img.At(8, 8));
  EXPECT_TRUE(ColorNear(img.At(24, 8), 0xFF00FF00, 1)) << ColorText(img.At(24, 8));
  EXPECT_TRUE(ColorNear(img.At(40, 8), 0xFF0000FF, 1)) << ColorText(img.At(40, 8));
  // Grey 0x80 times the green tint gives 0xFF008000.
  EXPECT_TRUE(ColorNear(img.At(56, 8), 0xFF008000, 1)) << ColorText(img.At(56, 8));
  white->Release();
  grey->Release();
  inner->Release();
  outer->Release();
}

}  // namespace
