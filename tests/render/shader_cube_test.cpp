// The cube-map routine of the shader path on the recording device: the six faces are rendered
// around object 0 with object 0's model, whatever model id the scene's sub-model has.
#include <win32_test.h>

#include "app/frame_render.h"
#include "models/chara_object.h"
#include "models/model3_loop.h"
#include "models/model3_state.h"
#include "render/shader_targets.h"
#include "scene/kzc.h"
#include "support/render_fixture.h"

namespace {

// Each test runs on the recording device with shader mode on and every message box answered OK;
// TearDown turns these back and frees every model and object the test made.
class ShaderCube : public RecordingTest {
 protected:
  void SetUp() override {
    // The lock is initialized only while its impl is still null, so running SetUp again does not
    // initialize it a second time.
    if (!KZ.Model3Lock.impl) InitializeCriticalSection(&KZ.Model3Lock);
    RecordingTest::SetUp();
    std::snprintf(KZ.DataFolder, sizeof KZ.DataFolder, "%s", KZ_SOURCE_DATA_DIR);
    Win32_MessageBoxCapture([](HWND, const char*, const char*, UINT) { return IDOK; });
    LibOption.ShaderMode = true;
    // Releasing the shaders here makes every effect load on its first use inside the test.
    Shader_Release();
  }
  void TearDown() override {
    Shader_Release();
    LibOption.ShaderMode = false;
    Win32_MessageBoxCapture(nullptr);
    KZ.DataFolder[0] = '\0';
    Model3_FreeAll();
    CharaObject_FreeAll();
    RecordingTest::TearDown();
  }

  // A ready model of one triangle, and an object showing it at x.
  static int TriangleObject(float x) {
    const int id = Model3_Alloc();
    MODEL3_DATA* m = Model3_Get(id);
    m->Positions = {FLOAT3{0, 1, 0}, FLOAT3{1, -1, 0}, FLOAT3{-1, -1, 0}};
    m->Normals = {FLOAT3{0, 0, -1}, FLOAT3{0, 0, -1}, FLOAT3{0, 0, -1}};
    m->Colors = {FLOAT4{255, 255, 255, 255}, FLOAT4{255, 255, 255, 255}, FLOAT4{255, 255, 255, 255}};
    m->Uvs = {FLOAT2{0, 0}, FLOAT2{1, 0}, FLOAT2{0, 1}};
    m->SkinWeights.assign(3, SKIN_WEIGHT{});
    m->SkinnedPositions.assign(3, FLOAT3{});
    m->AveragedNormals.assign(3, FLOAT3{});
    m->PositionCount = m->NormalCount = m->ColorCount = m->UvCount = 3;
    MODEL3_FACE face;
    face.CornerCount = 3;
    for (int k = 0; k < 3; ++k)
      for (int c = 0; c < 4; ++c) face.Corner[k][c] = k;
    m->Faces.assign(1, face);
    m->FaceCount = 1;
    m->BoneCount = 1;
    m->DrawMode = 0;  // built from the faces each frame
    m->MaterialCount = static_cast<int>(m->Materials.size());
    Model3_StateResize(Model3_StateGet(id));
    m->Loaded.store(1);
    Model3_ReadyMark();
    const int o = CharaObject_Create();
    KZ_Lib::CHARA_OBJECT* obj = CharaObject_Get(o);
    obj->ModelId = id;
    CharaObject_PositionSetXYZ(obj, x, 0, 0);
    CharaObject_MatrixUpdate(o);
    return o;
  }
};

TEST_F(ShaderCube, TheCubeFacesFollowObjectZeroWhateverTheSubModelId) {
  // Object 0 must be this triangle, as it is the first object created after the previous test
  // freed all of them.
  ASSERT_EQ(TriangleObject(3.0f), 0);
  RenderFrame();  // makes the targets
  // The global scene is swapped for a local one and restored right after the call, before any
  // assertion could leave the test early.
  KZC_SCENE* kept = Scene;
  KZC_SCENE scene;
  scene.Loaded = 1;
  scene.SubModelModelId = 77;  // no object has that index
  Scene = &scene;
  D3D9_ClearRecordedCalls();
  RenderHLSL_Reflection();
  Scene = kept;
  // rfind(prefix, 0) == 0 tests that a call's text starts with the prefix; six faces fetched and
  // six draws means one draw of the triangle per face.
  int faces = 0, draws = 0;
  for (const std::string& t : D3D9_RecordedCallTexts()) {
    if (t.rfind("IDirect3DCubeTexture9::GetCubeMapSurface", 0) == 0) ++faces;
    if (t.rfind("Draw", 0) == 0) ++draws;
  }
  EXPECT_EQ(faces, 6);
  EXPECT_EQ(draws, 6) << "object 0's model in every face";
}

TEST_F(ShaderCube, WithoutASceneOrWithoutObjectZeroNothingIsDrawn) {
  RenderFrame();
  KZC_SCENE* kept = Scene;
  KZC_SCENE scene;
  scene.Loaded = 1;
  Scene = &scene;
  D3D9_ClearRecordedCalls();
  // The first call has a loaded scene but no object 0, the second no scene at all; neither may
  // record any call starting with "Draw".
  RenderHLSL_Reflection();  // no object 0
  Scene = nullptr;
  RenderHLSL_Reflection();
  Scene = kept;
  for (const std::string& t : D3D9_RecordedCallTexts()) EXPECT_NE(t.rfind("Draw", 0), 0u) << t;
}

}  // namespace
