// D3DX effects on the recording device: loading, errors, the precompiled fallback, techniques,
// passes with their states, parameters and nesting.
#include <d3dx9.h>

#include <filesystem>

#include "d3dx9/d3dx9_effect_format.h"
#include "d3dx_device.h"
#include "support/not_a_file.h"
#include "support/temp_folder.h"

namespace {

const char kEffect[] = R"(
common %%
uniform mat4 World;
%%
vertex VS %%
uniform mat4 matWorld[32];
void main() { gl_Position = kz_Position * matWorld[0] * World; }
%%
fragment PS %%
uniform vec4 Diffuse;
uniform bool TexFlag;
uniform float op[3];
uniform sampler2D Tex1Sampler;
uniform sampler2D StageSampler;
void main() { kz_FragColor = TexFlag ? texture(Tex1Sampler, vec2(0.5)) : Diffuse * op[0] + texture(StageSampler, vec2(0.5)); }
%%
sampler Tex1Sampler { texture = Tex1; filter = POINT; address = CLAMP; }
sampler StageSampler { stage = 0; }
technique First { pass P0 { vertex = VS; fragment = PS; ZWRITEENABLE = FALSE; CULLMODE = NONE; } }
technique Second {
  pass { fragment = PS; ALPHABLENDENABLE = TRUE; }
  pass { fragment = PS; SRCBLEND = ONE; }
}
)";

class D3DXEffectTest : public RecordingDeviceTest {
 protected:
  std::string WriteText(const char* name, const std::string& text) {
    std::string path = Path(name);
    FileWrite(path, text);
    return path;
  }
  ID3DXEffect* Load(const std::string& text) {
    ID3DXEffect* fx = nullptr;
    ID3DXBuffer* errors = nullptr;
    HRESULT hr = D3DXCreateEffectFromFileA(device_, WriteText("e.fx", text).c_str(), nullptr, nullptr, D3DXSHADER_DEBUG,
                                           nullptr, &fx, &errors);
    EXPECT_EQ(hr, D3D_OK) << (errors ? static_cast<const char*>(errors->GetBufferPointer()) : "");
    if (errors) errors->Release();
    return fx;
  }
  static DWORD State(IDirect3DDevice9* d, D3DRENDERSTATETYPE s) {
    DWORD v = 0;
    d->GetRenderState(s, &v);
    return v;
  }
};

TEST_F(D3DXEffectTest, PassesSetTheirStatesAndEndRestoresThem) {
  ID3DXEffect* fx = Load(kEffect);
  ASSERT_NE(fx, nullptr);
  EXPECT_STREQ(fx->GetCurrentTechnique(), "First");
  device_->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
  ASSERT_EQ(fx->SetTechnique("Second"), D3D_OK);
  EXPECT_EQ(fx->SetTechnique("Nope"), D3DERR_INVALIDCALL);
  EXPECT_STREQ(fx->GetCurrentTechnique(), "Second");  // an unknown technique keeps the current one
  UINT passes = 0;
  ASSERT_EQ(fx->Begin(&passes, 0), D3D_OK);
  EXPECT_EQ(passes, 2u);
  ASSERT_EQ(fx->BeginPass(0), D3D_OK);
  EXPECT_EQ(State(device_, D3DRS_ALPHABLENDENABLE), 1u);
  EXPECT_EQ(fx->BeginPass(1), D3DERR_INVALIDCALL);  // one pass at a time
  ASSERT_EQ(fx->EndPass(), D3D_OK);
  ASSERT_EQ(fx->Pass(1), D3D_OK);
  EXPECT_EQ(State(device_, D3DRS_SRCBLEND), static_cast<DWORD>(D3DBLEND_ONE));
  EXPECT_EQ(State(device_, D3DRS_ALPHABLENDENABLE), 1u);  // kept from pass 0 until End
  ASSERT_EQ(fx->End(), D3D_OK);                           // also ends the active pass
  EXPECT_EQ(State(device_, D3DRS_SRCBLEND), static_cast<DWORD>(D3DBLEND_SRCALPHA));
  EXPECT_EQ(State(device_, D3DRS_ALPHABLENDENABLE), 0u);
  EXPECT_EQ(fx->BeginPass(0), D3DERR_INVALIDCALL);  // not begun
  fx->Release();
}

TEST_F(D3DXEffectTest, ParametersByNameReachTheActivePass) {
  ID3DXEffect* fx = Load(kEffect);
  ASSERT_NE(fx, nullptr);
  D3DXHANDLE world = fx->GetParameterByName(nullptr, "World");
  ASSERT_NE(world, nullptr);
  EXPECT_STREQ(world, "World");
  EXPECT_EQ(fx->GetParameterByName(nullptr, "Missing"), nullptr);
  EXPECT_STREQ(fx->GetTechniqueByName("Second"), "Second");
  EXPECT_EQ(fx->GetTechniqueByName("Third"), nullptr);

  D3DXMATRIX m{};
  EXPECT_EQ(fx->SetMatrix("World", &m), D3D_OK);  // before Begin: kept for the pass
  EXPECT_EQ(fx->SetFloat("Missing", 1.0f), D3DERR_INVALIDCALL);
  D3D9_ClearRecordedCalls();
  UINT passes = 0;
  fx->Begin(&passes, 0);
  fx->BeginPass(0);
  std::vector<std::string> sets = D3D9_RecordedCallTexts("ProgramSet");
  auto has = [&](const char* name) {
    for (const std::string& s : sets)
      if (s.rfind(std::string("ProgramSet ") + name + "(", 0) == 0) return true;
    return false;
  };
  EXPECT_TRUE(has("World"));
  EXPECT_TRUE(has("matWorld"));
  EXPECT_TRUE(has("Tex1Sampler"));
  EXPECT_TRUE(has("StageSampler"));

  // Changes inside the pass go to the program at once (for the next draw).
  D3D9_ClearRecordedCalls();
  D3DXMATRIX bones[40] = {};
  D3DXVECTOR4 diffuse{1, 0.5f, 0.25f, 1};
  const float op[3] = {0.1f, 0.2f, 0.3f};
  EXPECT_EQ(fx->SetMatrixArray("matWorld", bones, 40), D3D_OK);  // beyond 32 is cut
  EXPECT_EQ(fx->SetVector("Diffuse", &diffuse), D3D_OK);
  EXPECT_EQ(fx->SetBool("TexFlag", TRUE), D3D_OK);
  EXPECT_EQ(fx->SetFloatArray("op", op, 3), D3D_OK);
  EXPECT_EQ(fx->SetFloat("Nothing", 2.0f), D3DERR_INVALIDCALL);
  sets = D3D9_RecordedCallTexts("ProgramSet");
  EXPECT_TRUE(has("matWorld"));
  EXPECT_TRUE(has("Diffuse"));
  EXPECT_TRUE(has("TexFlag"));
  EXPECT_TRUE(has("op"));
  EXPECT_EQ(sets.size(), 4u);

  // A texture parameter rides on an effect stage while the pass lasts.
  IDirect3DTexture9* tex = nullptr;
  ASSERT_EQ(device_->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &tex, nullptr), D3D_OK);
  EXPECT_EQ(fx->SetTexture("Tex1", tex), D3D_OK);
  EXPECT_EQ(fx->SetTexture("World", tex), D3DERR_INVALIDCALL);
  IDirect3DBaseTexture9* bound = nullptr;
  device_->GetTexture(8, &bound);
  EXPECT_EQ(bound, tex);
  if (bound) bound->Release();
  DWORD filter = 0;
  device_->GetSamplerState(8, D3DSAMP_MINFILTER, &filter);
  EXPECT_EQ(filter, static_cast<DWORD>(D3DTEXF_POINT));
  fx->EndPass();
  fx->End();
  device_->GetTexture(8, &bound);
  EXPECT_EQ(bound, nullptr);  // the stage is given back empty
  fx->Release();
  tex->Release();  // the effect let go of it too
}

TEST_F(D3DXEffectTest, AnEffectMayBeginInsideAnotherEffectsPass) {
  ID3DXEffect* outer = Load(kEffect);
  ID3DXEffect* inner = Load(kEffect);
  ASSERT_TRUE(outer && inner);
  inner->SetTechnique("Second");
  D3D9_ClearRecordedCalls();
  UINT n;
  outer->Begin(&n, 0);
  outer->BeginPass(0);
  inner->Begin(&n, 0);
  inner->BeginPass(0);
  inner->EndPass();
  inner->End();
  EXPECT_EQ(State(device_, D3DRS_ZWRITEENABLE), 0u);  // the outer pass's state stays
  outer->EndPass();
  outer->End();
  std::vector<std::string> uses = D3D9_RecordedCallTexts("ProgramUse");
  ASSERT_EQ(uses.size(), 4u);
  EXPECT_EQ(uses[0], uses[2]);  // the outer program comes back after the inner pass
  EXPECT_NE(uses[0], uses[1]);
  EXPECT_EQ(uses[3], "ProgramUse(null)");
  EXPECT_EQ(State(device_, D3DRS_ZWRITEENABLE), 1u);
  inner->Release();
  outer->Release();
}

TEST_F(D3DXEffectTest, BrokenEffectsGiveTheCompilerText) {
  ID3DXEffect* fx = nullptr;
  ID3DXBuffer* errors = nullptr;
  std::string path = WriteText("Broken.fx",
                               "fragment PS %%\nvoid main() {}\n%%\ntechnique T {\n pass { fragment = QS; }\n}\n");
  EXPECT_TRUE(FAILED(D3DXCreateEffectFromFileA(device_, path.c_str(), nullptr, nullptr, 1, nullptr, &fx, &errors)));
  EXPECT_EQ(fx, nullptr);
  ASSERT_NE(errors, nullptr);
  std::string text = static_cast<const char*>(errors->GetBufferPointer());
  EXPECT_NE(text.find("Broken.fx(5): error: unknown program 'QS'"), std::string::npos) << text;
  errors->Release();
  // An injected compile failure fails a sound effect the same way, with the compiler's text.
  D3D9_RecordingScript().programCompileFails = true;
  errors = nullptr;
  EXPECT_TRUE(FAILED(D3DXCreateEffectFromFileA(device_, WriteText("e.fx", kEffect).c_str(), nullptr, nullptr, 1,
                                               nullptr, &fx, &errors)));
  EXPECT_EQ(fx, nullptr);
  ASSERT_NE(errors, nullptr);
  text = static_cast<const char*>(errors->GetBufferPointer());
  EXPECT_NE(text.find("compile failure injected"), std::string::npos) << text;
  errors->Release();
  D3D9_RecordingScript().programCompileFails = false;
  // A missing file has no compiler text.
  errors = nullptr;
  EXPECT_TRUE(
      FAILED(D3DXCreateEffectFromFileA(device_, Path("none.fx").c_str(), nullptr, nullptr, 1, nullptr, &fx, &errors)));
  EXPECT_EQ(errors, nullptr);
  // So has a folder or a FIFO in its place; nothing waits on the FIFO.
  std::filesystem::create_directory(Path("Folder.fx"));
  ASSERT_TRUE(MakeFifo(Path("Fifo.fxo")));
  FifoWatchdog watchdog({Path("Fifo.fxo")});
  for (const char* name : {"Folder.fx", "Fifo.fxo"}) {
    EXPECT_TRUE(
        FAILED(D3DXCreateEffectFromFileA(device_, Path(name).c_str(), nullptr, nullptr, 1, nullptr, &fx, &errors)))
        << name;
    EXPECT_EQ(fx, nullptr);
    EXPECT_EQ(errors, nullptr);
  }
  EXPECT_FALSE(watchdog.Fired());
}

// A declared array size becomes the size of the parameter's storage: an absurd one is a load
// failure with its reason, not an allocation.
TEST_F(D3DXEffectTest, HugeUniformArrayIsRefused) {
  ID3DXEffect* fx = nullptr;
  ID3DXBuffer* errors = nullptr;
  std::string path = WriteText("Huge.fx",
                               "fragment PS %%\nuniform mat4 bones[1000000000];\nvoid main() {}\n%%\n"
                               "technique T { pass { fragment = PS; } }\n");
  EXPECT_TRUE(FAILED(D3DXCreateEffectFromFileA(device_, path.c_str(), nullptr, nullptr, 1, nullptr, &fx, &errors)));
  EXPECT_EQ(fx, nullptr);
  ASSERT_NE(errors, nullptr);
  std::string text = static_cast<const char*>(errors->GetBufferPointer());
  EXPECT_NE(text.find("Huge.fx(2): error: array 'bones'"), std::string::npos) << text;
  errors->Release();
}

TEST_F(D3DXEffectTest, PrecompiledFormLoadsWhenTheTextIsMissing) {
  kzd3dx9::EffectDesc desc;
  ASSERT_TRUE(kzd3dx9::ParseEffect(kEffect, "Bone.fx", &desc, nullptr));
  std::vector<uint8_t> fxo = kzd3dx9::WriteFxo(desc);
  std::string fxoPath = Path("Bone.fxo");
  FileWrite(fxoPath, fxo);
  // As the engine does: the .fx first, then the .fxo.
  ID3DXEffect* fx = nullptr;
  ID3DXBuffer* errors = nullptr;
  HRESULT hr = D3DXCreateEffectFromFileA(device_, Path("Bone.fx").c_str(), nullptr, nullptr, 1, nullptr, &fx, &errors);
  EXPECT_TRUE(FAILED(hr));
  if (FAILED(hr)) hr = D3DXCreateEffectFromFileA(device_, fxoPath.c_str(), nullptr, nullptr, 1, nullptr, &fx, &errors);
  ASSERT_EQ(hr, D3D_OK);
  EXPECT_STREQ(fx->GetTechniqueByName("Second"), "Second");
  UINT passes = 0;
  fx->SetTechnique("Second");
  fx->Begin(&passes, 0);
  EXPECT_EQ(passes, 2u);
  fx->End();
  fx->Release();
  // A damaged .fxo is refused with a reason.
  fxo.resize(fxo.size() / 2);
  FileWrite(fxoPath, fxo);
  EXPECT_TRUE(FAILED(D3DXCreateEffectFromFileA(device_, fxoPath.c_str(), nullptr, nullptr, 1, nullptr, &fx, &errors)));
  ASSERT_NE(errors, nullptr);
  EXPECT_NE(std::string(static_cast<const char*>(errors->GetBufferPointer())).find("fxo"), std::string::npos);
  errors->Release();
}

// An effect whose macros would take the driver's compiler past the limit fails to load with the
// text the engine shows in its error box, and no program reaches the device.
TEST_F(D3DXEffectTest, MacrosThatExpandPastTheLimitNeverReachTheDevice) {
  std::string doublings = "#define A0 1.0\n";
  for (int i = 1; i <= 40; ++i)
    doublings += "#define A" + std::to_string(i) + " A" + std::to_string(i - 1) + " + A" + std::to_string(i - 1) + "\n";
  const std::string path = WriteText("HLSL_2D.fx",
                                     "common %%\n" + doublings + "const float kz_Big = A40;\n%%\n" +
                                         "fragment PS %%\nvoid main() { kz_FragColor = vec4(kz_Big); }\n%%\n" +
                                         "technique RenderSceneTechnique { pass { fragment = PS; } }\n");
  D3D9_ClearRecordedCalls();
  ID3DXEffect* fx = nullptr;
  ID3DXBuffer* errors = nullptr;
  EXPECT_TRUE(FAILED(D3DXCreateEffectFromFileA(device_, path.c_str(), nullptr, nullptr, 1, nullptr, &fx, &errors)));
  EXPECT_EQ(fx, nullptr);
  ASSERT_NE(errors, nullptr);
  const std::string text = static_cast<const char*>(errors->GetBufferPointer());
  EXPECT_NE(text.find("HLSL_2D.fx(2): error: "), std::string::npos) << text;
  EXPECT_NE(text.find("technique RenderSceneTechnique, program PS"), std::string::npos) << text;
  errors->Release();
  EXPECT_EQ(D3D9_RecordedCallTexts("ProgramCreate"), std::vector<std::string>{});
}

}  // namespace
