// Fog and user clip planes under effect programs on the headless GL device: fog blends the colour
// of the pass's fragment program (by the fixed vertex stage's factor, the vertex program's
// kz_VertexFog or per pixel), and a vertex program's clip planes are in clip space.
#include <d3d9.h>
#include <d3dx9.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "support/device_harness.h"
#include "support/temp_folder.h"

namespace {

const char kEffect[] = R"(
vertex OwnVS %%
void main() { gl_Position = vec4(kz_Position.xyz, 1.0); kz_VertexFog = 0.25; }
%%
fragment RedPS %%
void main() { kz_FragColor = vec4(1.0, 0.0, 0.0, 1.0); }
%%
technique FixedVertex { pass { fragment = RedPS; ZENABLE = FALSE; CULLMODE = NONE; FOGENABLE = TRUE;
                               FOGCOLOR = 0xFF0000FF; } }
technique OwnVertex { pass { vertex = OwnVS; fragment = RedPS; ZENABLE = FALSE; CULLMODE = NONE;
                             FOGENABLE = TRUE; FOGCOLOR = 0xFF0000FF; } }
)";

struct SpecularVertex {  // XYZRHW | DIFFUSE | SPECULAR
  float x, y, z, rhw;
  D3DCOLOR color, specular;
};
struct Vertex {  // XYZ
  float x, y, z;
};

class EffectStates : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(h_.Create(64, 16)) << h_.Error();
    d_ = h_.Device();
    char tmpl[] = "/tmp/kz_fx_states_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    const std::string path = dir_ + "/states.fx";
    FileWrite(path, kEffect);
    ASSERT_EQ(D3DXCreateEffectFromFileA(d_, path.c_str(), nullptr, nullptr, 0, nullptr, &fx_, nullptr), D3D_OK);
  }
  void TearDown() override {
    if (fx_) fx_->Release();
    h_.Release();
    (void)std::system(("rm -rf '" + dir_ + "'").c_str());
  }
  // Runs the technique's one pass around draw, in a scene.
  template <class Draw>
  void RunPass(const char* technique, Draw draw) {
    d_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    ASSERT_EQ(d_->BeginScene(), D3D_OK);
    ASSERT_EQ(fx_->SetTechnique(fx_->GetTechniqueByName(technique)), D3D_OK);
    UINT passes = 0;
    ASSERT_EQ(fx_->Begin(&passes, 0), D3D_OK);
    ASSERT_EQ(fx_->BeginPass(0), D3D_OK);
    draw();
    fx_->EndPass();
    fx_->End();
    d_->EndScene();
  }
  void FullQuad() {
    const Vertex v[4] = {{-1, 1, 0.5f}, {1, 1, 0.5f}, {1, -1, 0.5f}, {-1, -1, 0.5f}};
    d_->SetFVF(D3DFVF_XYZ);
    ASSERT_EQ(d_->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, v, sizeof(Vertex)), D3D_OK);
  }

  DeviceHarness h_;
  IDirect3DDevice9* d_ = nullptr;
  ID3DXEffect* fx_ = nullptr;
  std::string dir_;
};

TEST_F(EffectStates, FogBlendsTheFragmentProgramsColour) {
  // Over the fixed vertex stage, without fog modes: the specular alpha (0x40) is the factor.
  RunPass("FixedVertex", [&] {
    const SpecularVertex v[4] = {{0, 0, 0, 1, 0xFFFFFFFF, 0x40000000},
                                 {64, 0, 0, 1, 0xFFFFFFFF, 0x40000000},
                                 {64, 16, 0, 1, 0xFFFFFFFF, 0x40000000},
                                 {0, 16, 0, 1, 0xFFFFFFFF, 0x40000000}};
    d_->SetFVF(D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_SPECULAR);
    ASSERT_EQ(d_->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, v, sizeof(SpecularVertex)), D3D_OK);
  });
  PixelImage img = h_.ReadBackBuffer();
  EXPECT_TRUE(ColorNear(img.At(32, 8), 0xFF4000BF, 2)) << ColorText(img.At(32, 8));
  // A vertex program's kz_VertexFog (0.25).
  RunPass("OwnVertex", [&] { FullQuad(); });
  img = h_.ReadBackBuffer();
  EXPECT_TRUE(ColorNear(img.At(32, 8), 0xFF4000BF, 2)) << ColorText(img.At(32, 8));
  // A table mode fogs per pixel instead: linear over the depth-buffer z 0.5 from 0 to 1.
  d_->SetRenderState(D3DRS_FOGTABLEMODE, D3DFOG_LINEAR);
  RunPass("OwnVertex", [&] { FullQuad(); });
  img = h_.ReadBackBuffer();
  EXPECT_TRUE(ColorNear(img.At(32, 8), 0xFF800080, 2)) << ColorText(img.At(32, 8));
  d_->SetRenderState(D3DRS_FOGTABLEMODE, D3DFOG_NONE);
}

TEST_F(EffectStates, VertexProgramClipPlanesAreInClipSpace) {
  const float plane[4] = {1.0f, 0.0f, 0.0f, 0.0f};  // clip x >= 0: the right half
  ASSERT_EQ(d_->SetClipPlane(0, plane), D3D_OK);
  d_->SetRenderState(D3DRS_CLIPPLANEENABLE, 1);
  d_->SetRenderState(D3DRS_FOGENABLE, FALSE);
  RunPass("OwnVertex", [&] { FullQuad(); });
  d_->SetRenderState(D3DRS_CLIPPLANEENABLE, 0);
  PixelImage img = h_.ReadBackBuffer();
  EXPECT_EQ(img.At(16, 8), 0xFF000000u);
  EXPECT_NE(img.At(48, 8), 0xFF000000u);
  EXPECT_NE(img.At(33, 8), 0xFF000000u);
  EXPECT_EQ(img.At(30, 8), 0xFF000000u);
}

}  // namespace
