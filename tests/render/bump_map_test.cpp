// Bump mapping: a mode-6 quad lit through a two-tone normal map and the moving light of the bump
// ground on the GL device (with the built data folder's effects and generated ground), and the
// BumpMap draw's vertices, chunks, effect calls and retries through a counting effect.
#include "render/bump_map.h"

#include <cmath>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <tuple>

#include "render/model_draw.h"
#include "support/frame_pixel_fixture.h"
#include "support/model_recording.h"
#include "support/png_dump.h"

namespace {

// An effect that counts its calls and keeps the values set, for the recording device.
class COUNTING_EFFECT final : public ID3DXEffect {
 public:
  // QueryInterface refuses every interface, so code under test can only use this effect through
  // the pointer the fixture puts in the effect slots.
  HRESULT QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
  ULONG AddRef() override { return ++refs; }
  // The object deletes itself when the count reaches zero, which is why the destructor is private.
  // The fixture's starting reference of 1 is dropped by TearDown's release of each slot that holds
  // the effect.
  ULONG Release() override {
    const ULONG r = --refs;
    if (r == 0) delete this;
    return r;
  }
  HRESULT GetDevice(LPDIRECT3DDEVICE9*) override { return E_FAIL; }
  // Technique and parameter lookups both return the interned name, so the maps below are keyed by
  // the same string the code under test asked for.
  D3DXHANDLE GetTechniqueByName(LPCSTR name) override { return Known(name); }
  D3DXHANDLE GetParameterByName(D3DXHANDLE, LPCSTR name) override { return Known(name); }
  D3DXHANDLE GetCurrentTechnique() override { return nullptr; }
  // A null handle is stored as the empty name, since a std::string cannot be built from a null
  // pointer.
  HRESULT SetTechnique(D3DXHANDLE t) override {
    technique = t ? t : "";
    return D3D_OK;
  }
  HRESULT SetBool(D3DXHANDLE, BOOL) override { return D3D_OK; }
  HRESULT SetInt(D3DXHANDLE, INT) override { return D3D_OK; }
  // Each name keeps only its last value, so a test sees what the final call of a draw set.
  HRESULT SetFloat(D3DXHANDLE p, FLOAT v) override {
    floats[p ? p : ""] = v;
    return D3D_OK;
  }
  HRESULT SetFloatArray(D3DXHANDLE, const FLOAT*, UINT) override { return D3D_OK; }
  HRESULT SetVector(D3DXHANDLE p, const D3DXVECTOR4* v) override {
    vectors[p ? p : ""] = *v;
    return D3D_OK;
  }
  // Matrix sets are only counted per name and their values are not kept, so a test can check how
  // often mWVP was set but not what it held.
  HRESULT SetMatrix(D3DXHANDLE p, const D3DXMATRIX*) override {
    ++matrices[p ? p : ""];
    return D3D_OK;
  }
  HRESULT SetMatrixArray(D3DXHANDLE, const D3DXMATRIX*, UINT) override { return D3D_OK; }
  HRESULT SetTexture(D3DXHANDLE p, LPDIRECT3DBASETEXTURE9 t) override {
    textures[p ? p : ""] = t;
    return D3D_OK;
  }
  // Begin always reports one pass, so a draw loop runs its pass body once. The begins and ends
  // counters let tests check that each Begin is matched by an End.
  HRESULT Begin(UINT* passes, DWORD) override {
    ++begins;
    if (passes) *passes = 1;
    return D3D_OK;
  }
  HRESULT BeginPass(UINT) override { return D3D_OK; }
  HRESULT Pass(UINT) override {
    ++passes;
    return D3D_OK;
  }
  HRESULT CommitChanges() override { return D3D_OK; }
  HRESULT EndPass() override { return D3D_OK; }
  HRESULT End() override {
    ++ends;
    return D3D_OK;
  }
  HRESULT OnLostDevice() override { return D3D_OK; }
  HRESULT OnResetDevice() override { return D3D_OK; }

  // These fields are public so the tests can read what was set; refs starts at 1 for the creator's
  // reference.
  ULONG refs = 1;
  int begins = 0, passes = 0, ends = 0;
  std::string technique;
  std::map<std::string, float> floats;
  std::map<std::string, D3DXVECTOR4> vectors;
  std::map<std::string, int> matrices;
  std::map<std::string, IDirect3DBaseTexture9*> textures;

 private:
  ~COUNTING_EFFECT() = default;
  // Handles are the names themselves, kept alive by the set.
  D3DXHANDLE Known(const char* name) { return names_.emplace(name).first->c_str(); }
  // Set elements never move on insertion, and a repeated name finds its existing node, so each
  // name has one stable handle for the effect's lifetime.
  std::set<std::string> names_;
};

// Puts the counting effect in slot 3, empties slot 4, and fills BumpMapState's handles from the
// effect so every call the bump draw makes is recorded by name.
class BumpCalls : public ModelCalls {
 protected:
  void SetUp() override {
    ModelCalls::SetUp();
    effect_ = new COUNTING_EFFECT;
    // Reload is 0, so the draw uses this effect as it stands instead of loading one from the data
    // folder. Slot 3 takes over the fixture's only reference.
    EffectSlots[3] = EFFECT_SLOT{effect_, 0};
    EffectSlots[4] = EFFECT_SLOT{};
    BumpMapState = BUMP_MAP_STATE{};
    // Handle maps each name to its BumpMapState field, so after this loop each state handle is the
    // interned string and the effect's maps can be read by name.
    for (const char* n : {"mWVP", "vLightDir", "vEyePos", "DecaleTex", "NormalMap"})
      *Handle(n) = effect_->GetParameterByName(nullptr, n);
    BumpMapState.Technique = effect_->GetTechniqueByName("BumpMapDraw");
  }
  // Releasing every slot drops the counting effect's last reference and deletes it. Resetting the
  // ground time lets the next test start its clock from zero.
  void TearDown() override {
    for (EFFECT_SLOT& s : EffectSlots) {
      if (s.Effect) s.Effect->Release();
      s = EFFECT_SLOT{};
    }
    BumpMap_Release();
    BumpGroundTime = 0;
    ModelCalls::TearDown();
  }
  // Any name not listed falls through to the normal-map field.
  D3DXHANDLE* Handle(const char* n) {
    const std::string s = n;
    if (s == "mWVP") return &BumpMapState.WorldViewProj;
    if (s == "vLightDir") return &BumpMapState.LightDir;
    if (s == "vEyePos") return &BumpMapState.EyePos;
    if (s == "DecaleTex") return &BumpMapState.DecalTex;
    return &BumpMapState.NormalMap;
  }
  // The 44-byte vertices of every triangle-list draw from user memory.
  static std::vector<BUMP_VERTEX> BumpVertices(size_t* draws = nullptr) {
    std::vector<BUMP_VERTEX> out;
    size_t n = 0;
    for (const D3D9Call& c : Calls("DrawPrimitiveUP"))
      if (c.args[2] == sizeof(BUMP_VERTEX)) {
        ++n;
        for (const BUMP_VERTEX& v : Vertices<BUMP_VERTEX>(c)) out.push_back(v);
      }
    // The draw count is optional; callers that pass a pointer get the number of matching draws as
    // well as their vertices.
    if (draws) *draws = n;
    return out;
  }
  COUNTING_EFFECT* effect_ = nullptr;
};

TEST_F(BumpCalls, AQuadBuildsTangentSpaceVerticesAndTheLightInObjectSpace) {
  int id;
  MODEL3_DATA* m = Quad(6, &id);
  // The light sits at (3, 4, 0), length 5, so the expected direction in x and y is (0.6, 0.8). The
  // translation-only world must leave that direction unchanged.
  SceneLight.Position[0] = 3, SceneLight.Position[1] = 4, SceneLight.Position[2] = 0;
  D3DXMATRIX world;
  KZ.Matrix_Translation(&world, 10, 0, 0);  // the inverse world turns nothing: w is 0
  D3DDevice->SetTransform(D3DTS_WORLD, &world);
  ModelRenderer.TrianglesDrawn = 0;
  BumpMap_Draw(m, Model3_StateGet(id));
  const std::vector<BUMP_VERTEX> v = BumpVertices();
  // One quad is two triangles sent unindexed, so 6 vertices and a TrianglesDrawn of 2.
  ASSERT_EQ(v.size(), 6u);
  for (const BUMP_VERTEX& b : v) {
    EXPECT_NEAR(b.tx, 1.0f, 1e-5f);  // the normal (0, 0, -1) turned by -90 degrees about Y
    EXPECT_NEAR(b.tz, 0.0f, 1e-5f);
    EXPECT_EQ(b.nz, -1.0f);
  }
  EXPECT_EQ(ModelRenderer.TrianglesDrawn, 2);
  EXPECT_EQ(effect_->technique, "BumpMapDraw");
  EXPECT_EQ(effect_->begins, 1);
  EXPECT_EQ(effect_->ends, 1);
  const D3DXVECTOR4 l = effect_->vectors["vLightDir"];
  EXPECT_NEAR(l.x, 0.6f, 1e-5f);
  EXPECT_NEAR(l.y, 0.8f, 1e-5f);
  EXPECT_FLOAT_EQ(l.w, 0.8f);
  EXPECT_EQ(effect_->matrices["mWVP"], 1);
  // One vertex declaration is set for the whole draw, not one per triangle.
  EXPECT_EQ(Texts("SetVertexDeclaration").size(), 1u);
}

TEST_F(BumpCalls, ShadeModeZeroDrawsNothingButBeginsAndEndsAndShadeModeFiveOnlyCounts) {
  int id;
  MODEL3_DATA* m = Quad(6, &id);
  // Each case is (shading, triangles counted, bump draws). Mode 0 neither draws nor counts, mode 5
  // counts the quad's two triangles without a draw, and mode 4 draws once. Every mode still begins
  // and ends the effect exactly once.
  for (const auto& [shading, triangles, draws] : {std::tuple{0, 0, 0u}, std::tuple{5, 2, 0u}, std::tuple{4, 2, 1u}}) {
    m->Materials[0].Shading = shading;
    ModelRenderer.TrianglesDrawn = 0;
    // Clearing the record in each round makes BumpVertices count only this round's draws.
    D3D9_ClearRecordedCalls();
    const int begins = effect_->begins, ends = effect_->ends;
    BumpMap_Draw(m, Model3_StateGet(id));
    size_t n;
    BumpVertices(&n);
    EXPECT_EQ(n, draws) << shading;
    EXPECT_EQ(ModelRenderer.TrianglesDrawn, triangles) << shading;
    EXPECT_EQ(effect_->begins, begins + 1);
    EXPECT_EQ(effect_->ends, ends + 1);
  }
}

TEST_F(BumpCalls, AMaterialOfMoreThanTenThousandVerticesDrawsInChunks) {
  int id;
  MODEL3_DATA* m = Scene::ModelNew(&id);
  // 2000 quads give 4000 triangles, or 12000 vertices, which is over the per-draw limit of ten
  // thousand.
  for (int k = 0; k < 2000; ++k) Scene::QuadAdd(m, Scene::QUAD{}, Scene::Uniform(255, 255, 255, 255));
  Scene::Ready(m, id, 6);
  ModelRenderer.TrianglesDrawn = 0;
  BumpMap_Draw(m, Model3_StateGet(id));
  std::vector<double> counts;
  // DrawPrimitiveUP's second argument is the primitive count. 3333 triangles are 9999 vertices,
  // the most under ten thousand, and the remaining 667 make up the 4000.
  for (const D3D9Call& c : Calls("DrawPrimitiveUP")) counts.push_back(c.args[1]);
  EXPECT_EQ(counts, (std::vector<double>{3333, 667}));
  EXPECT_EQ(ModelRenderer.TrianglesDrawn, 4000);
}

TEST_F(BumpCalls, TheMaterialDrawGivesTheModelAndOnlyItsOwnMaterial) {
  int id;
  MODEL3_DATA* m = Scene::ModelNew(&id);
  Scene::QuadAdd(m, Scene::QUAD{}, Scene::Uniform(255, 255, 255, 255), 0);
  m->Materials.resize(2);
  Scene::QuadAdd(m, Scene::QUAD{}, Scene::Uniform(255, 255, 255, 255), 1);
  Scene::Ready(m, id, 6);
  const int o = Scene::Place(id, 0, 0, 0);
  DRAW_ITEM item;
  item.ObjectIndex = o;
  item.ModelId = id;
  item.MaterialIndex = 1;
  Model3_MaterialDraw(item);
  EXPECT_EQ(BumpVertices().size(), 6u);  // one quad, not the whole model
  // While the slot's reload flag is set the effect loads and nothing is drawn.
  char folder[256];
  // The data folder is saved and pointed at the built data so the reload can find the effect file.
  // It is restored at the end.
  std::snprintf(folder, sizeof folder, "%s", KZ.DataFolder);
  std::snprintf(KZ.DataFolder, sizeof KZ.DataFolder, "%s", KZ_BUILT_DATA);
  EffectSlots[3].Reload = 1;
  D3D9_ClearRecordedCalls();
  Model3_MaterialDraw(item);
  EXPECT_TRUE(BumpVertices().empty());
  EXPECT_EQ(EffectSlots[3].Reload, 0);
  std::snprintf(KZ.DataFolder, sizeof KZ.DataFolder, "%s", folder);
}

TEST_F(BumpCalls, ARepeatedInitReleasesTheEffectAndDeclarationItHeld) {
  char folder[256];
  std::snprintf(folder, sizeof folder, "%s", KZ.DataFolder);
  std::snprintf(KZ.DataFolder, sizeof KZ.DataFolder, "%s", KZ_BUILT_DATA);
  // The counting effect is dropped and the slot is marked for reload, so BumpMap_Init loads the
  // real effect from the built data.
  EffectSlots[3].Effect->Release();
  EffectSlots[3] = EFFECT_SLOT{nullptr, 1};
  BumpMap_Init();
  ASSERT_NE(EffectSlots[3].Effect, nullptr);
  EXPECT_EQ(EffectSlots[3].Reload, 0);
  ID3DXEffect* first = EffectSlots[3].Effect;
  IDirect3DVertexDeclaration9* declaration = BumpMapState.Declaration;
  // The test takes its own references on the first effect and declaration. After the second Init,
  // each Release returning 0 shows that Init dropped exactly the references it held, no more and
  // no fewer.
  first->AddRef();
  declaration->AddRef();
  EffectSlots[3].Reload = 1;
  BumpMap_Init();
  EXPECT_NE(EffectSlots[3].Effect, first);
  EXPECT_EQ(first->Release(), 0u);
  EXPECT_EQ(declaration->Release(), 0u);
  std::snprintf(KZ.DataFolder, sizeof KZ.DataFolder, "%s", folder);
}

TEST_F(BumpCalls, TheGroundTimeStartsAtOneHundredthAndTheLightOrbits) {
  // Slot 4 shares the counting effect with slot 3, so it takes a second reference; TearDown then
  // releases one reference per slot.
  EffectSlots[4] = EFFECT_SLOT{effect_, 0};
  effect_->AddRef();
  BumpGroundTime = 0;
  BumpGround_Draw();
  EXPECT_FLOAT_EQ(effect_->floats["g_fTime"], 0.01f);
  EXPECT_EQ(effect_->technique, "RenderScene");
  // With time 0.01 the expected angle is 0.05, so the light orbits at radius 50 in x and y with an
  // angle of five times the time.
  const D3DXVECTOR4 l = BumpGround_Light(0.01f);
  EXPECT_FLOAT_EQ(l.x, 50 * std::sin(0.05f));
  EXPECT_FLOAT_EQ(l.y, -50 * std::cos(0.05f));
  const float len = std::sqrt(l.x * l.x + l.y * l.y + l.z * l.z);
  const D3DXVECTOR4 d = effect_->vectors["vLightDir"];
  EXPECT_NEAR(d.x, l.x / len, 1e-5f);  // the ground is only moved: the direction stays
  EXPECT_NEAR(d.y, l.y / len, 1e-5f);
  // Each Draw call advances the ground time by 0.01, from 0 to 0.01 and then to 0.02.
  EXPECT_FLOAT_EQ(d.w, -0.3f);
  EXPECT_FLOAT_EQ(effect_->vectors["vEyePos"].z, -10.0f);
  BumpGround_Draw();
  EXPECT_FLOAT_EQ(effect_->floats["g_fTime"], 0.02f);
}

TEST_F(BumpCalls, AFailedGroundLoadLogsAndARetryKeepsNothingOfTheFirstTry) {
  TempFolder temp;
  const std::filesystem::path root = temp.path();
  // Only the decal image is copied into the temporary data folder. With that layout the ground's
  // initialisation fails and logs an Init Error.
  std::filesystem::create_directories(root / "BumpGround");
  std::filesystem::copy_file(std::filesystem::path(KZ_BUILT_DATA) / "BumpGround/BumpGround.jpg",
                             root / "BumpGround/BumpGround.jpg");
  char folder[256];
  std::snprintf(folder, sizeof folder, "%s", KZ.DataFolder);
  std::snprintf(KZ.DataFolder, sizeof KZ.DataFolder, "%s", temp.path().c_str());
  // AddRef followed by Release returns the device's reference count without changing it.
  auto refs = [] {
    D3DDevice->AddRef();
    return D3DDevice->Release();
  };
  BUMP_GROUND();
  EXPECT_TRUE(Logged("*** Init Error *** BUMP_GROUND()"));
  EXPECT_EQ(BumpGroundState.Initialised, 0);
  const ULONG after = refs();
  // If the failed first try had left anything holding the device, the retry would add to it and
  // the count would rise.
  BUMP_GROUND();
  EXPECT_EQ(refs(), after) << "the retry leaked the decal";
  // Once the decal file is also gone, the failure is reported as a Load Error naming the image
  // path.
  std::filesystem::remove(root / "BumpGround/BumpGround.jpg");
  BUMP_GROUND();
  EXPECT_TRUE(Logged("*** Load Error *** BumpGround\\BumpGround.jpg"));
  std::snprintf(KZ.DataFolder, sizeof KZ.DataFolder, "%s", folder);
}

// ---- Pixels ----

constexpr UINT W = 320, H = 180;

class BumpPixels : public FramePixelTest {
 protected:
  BumpPixels() : FramePixelTest(W, H) {}
  // Points the data and program folders at the built data. Every effect slot is marked for reload,
  // so the first frame of each test loads the effects and draws nothing.
  void SetUp() override {
    FramePixelTest::SetUp();
    if (HasFatalFailure()) return;
    std::snprintf(folder_, sizeof folder_, "%s", KZ.DataFolder);
    std::snprintf(program_, sizeof program_, "%s", KZ.ProgramFolder);
    std::snprintf(KZ.DataFolder, sizeof KZ.DataFolder, "%s", KZ_BUILT_DATA);
    std::snprintf(KZ.ProgramFolder, sizeof KZ.ProgramFolder, "%s",
                  std::filesystem::path(KZ_BUILT_DATA).parent_path().c_str());
    for (EFFECT_SLOT& s : EffectSlots) s = EFFECT_SLOT{nullptr, 1};
  }
  // Releases whatever effects the frames loaded, then restores both folders that SetUp overwrote.
  void TearDown() override {
    for (EFFECT_SLOT& s : EffectSlots) {
      if (s.Effect) s.Effect->Release();
      s = EFFECT_SLOT{};
    }
    BumpMap_Release();
    BumpGroundTime = 0;
    std::snprintf(KZ.DataFolder, sizeof KZ.DataFolder, "%s", folder_);
    std::snprintf(KZ.ProgramFolder, sizeof KZ.ProgramFolder, "%s", program_);
    FramePixelTest::TearDown();
  }
  char folder_[256] = {}, program_[256] = {};
};

TEST_F(BumpPixels, ATwoToneNormalMapShowsABrightHalfAndADarkHalf) {
  int id;
  MODEL3_DATA* m = Scene::ModelNew(&id);
  Scene::QuadAdd(m, Scene::QUAD{}, Scene::Uniform(255, 255, 255, 255));
  m->Materials[0].TextureNo = 1;
  m->Materials[0].BumpTexture = 2;
  Scene::Ready(m, id, 6);
  MODEL3_STATE* s = Model3_StateGet(id);
  // Three texture entries: number 1 is a white 1 × 1 decal and number 2 is the 16 × 1 normal map.
  // Entry 0 stays null.
  s->Textures.assign(3, nullptr);
  s->Textures[1] = h_.MakeTexture(1, 1, {0xFFFFFFFF});
  // Tangent-space normals tilted toward +u on the left half and toward -u on the right half.
  std::vector<D3DCOLOR> normals(16);
  for (int x = 0; x < 16; ++x) normals[x] = x < 8 ? 0xFFDA80DA : 0xFF2580DA;
  s->Textures[2] = h_.MakeTexture(16, 1, normals);
  Scene::Place(id, 0, 0, 0);
  SceneLight.Position[0] = 100, SceneLight.Position[2] = -100;  // to the right, in front

  // The first frame only loads the effect because SetUp set the reload flags, so the centre stays
  // black.
  const PixelImage loading = Frame();  // the effect loads: nothing drawn
  EXPECT_EQ(loading.At(W / 2, H / 2) & 0xFFFFFF, 0u);
  const PixelImage image = Frame();
  PixelDump(image, "bump_two_tone");
  ASSERT_NE(EffectSlots[3].Effect, nullptr);
  // The quad spans about x 113..207 on screen; the quarters are clear of the filter's blend.
  const D3DCOLOR left = image.At(W / 2 - 25, H / 2), right = image.At(W / 2 + 25, H / 2);
  EXPECT_TRUE(ColorNear(left, 0xFFFFFFFF, 3)) << ColorText(left);
  EXPECT_TRUE(ColorNear(right | 0xFF000000, 0xFF333333, 3)) << ColorText(right);
  // The textures were made by the test, not loaded through the model, so the test releases them
  // and empties the list itself.
  for (UINT t = 0; t < 3; ++t)
    if (s->Textures[t]) s->Textures[t]->Release();
  s->Textures.clear();
}

TEST_F(BumpPixels, TheGroundIsLitByALightThatMoves) {
  int id;
  MODEL3_DATA* m = Scene::ModelNew(&id);
  Scene::QuadAdd(m, Scene::QUAD{}, Scene::Uniform(255, 255, 255, 255));
  Scene::Ready(m, id, 7);
  Scene::Place(id, 0, 0, 0);
  // Mode 7 draws the bump ground. The camera is raised and pulled back so the ground fills much of
  // the frame.
  KZ.Camera_EyeSet(0, 40, -50);
  EXPECT_EQ(Frame().At(W / 2, H / 2) & 0xFFFFFF, 0u);  // the effect and the ground load
  ASSERT_EQ(BumpGroundState.Initialised, 1);
  ASSERT_NE(EffectSlots[4].Effect, nullptr);
  const PixelImage first = Frame();
  // The loading frame does not advance the clock: after the first drawn frame the time is one step
  // of 0.01.
  EXPECT_FLOAT_EQ(BumpGroundTime, 0.01f);
  for (int k = 0; k < 30; ++k) RenderFrame();
  const PixelImage later = Frame();
  PixelDump(first, "bump_ground_first");
  PixelDump(later, "bump_ground_later");
  // More than a quarter of the pixels must be lit. After 30 more frames, over 1000 pixels must
  // differ by more than 8 per channel, which shows the light has moved.
  int lit = 0, changed = 0;
  for (UINT y = 0; y < H; ++y)
    for (UINT x = 0; x < W; ++x) {
      lit += (first.At(x, y) & 0xFFFFFF) != 0;
      changed += !ColorNear(first.At(x, y), later.At(x, y), 8);
    }
  EXPECT_GT(lit, static_cast<int>(W * H / 4));
  EXPECT_GT(changed, 1000);
}

}  // namespace
