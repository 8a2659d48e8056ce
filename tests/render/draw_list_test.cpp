// The draw lists on the recording device: which materials get entries and in which list, the
// far-to-near order, growth by ten, and the world transform of billboards.
#include "render/model_draw.h"
#include "support/model_recording.h"

namespace {

using DrawLists = ModelCalls;

TEST_F(DrawLists, AnObjectWithoutAModelStateGetsNoEntryAndIsNotCounted) {
  int id;
  Quad(0, &id);
  const int o = Scene::Place(id, 0, 0, 0);
  // Model id 300 has no state, so object 0 is skipped and not counted. The only entry is object 1.
  CharaObject_Get(o)->ModelId = 300;
  Scene::Place(id, 0, 0, 0);
  DrawList_Build();
  EXPECT_EQ(ModelRenderer.ObjectsDrawn, 1);
  EXPECT_EQ(ModelRenderer.Opaque.Count, 1);
  EXPECT_EQ(ModelRenderer.Opaque.Items[0].ObjectIndex, 1);
}

TEST_F(DrawLists, TransparencyComesFromAlphaAlphaTestOrAnAlphaTextureFile) {
  struct Case {
    const char* what;
    float alpha;
    uint8_t alphaTest;
    int textureNo;
    D3DFORMAT source;
    bool transparent;
  };
  // A material is transparent when its alpha is below 255, when its alpha test is set, or when its
  // texture's source format has alpha. Texture numbers outside the two image infos (5 and -1)
  // ignore the format.
  for (Case c :
       {Case{"opaque", 255, 0, 1, D3DFMT_X8R8G8B8, false}, Case{"alpha 254", 254, 0, 0, D3DFMT_UNKNOWN, true},
        Case{"alpha test", 255, 1, 0, D3DFMT_UNKNOWN, true}, Case{"alpha texture", 255, 0, 1, D3DFMT_A8R8G8B8, true},
        Case{"number past the images", 255, 0, 5, D3DFMT_A8R8G8B8, false},
        Case{"negative number", 255, 0, -1, D3DFMT_A8R8G8B8, false}}) {
    SCOPED_TRACE(c.what);
    int id;
    MODEL3_DATA* m = Quad(0, &id);
    m->Materials[0].Color[3] = c.alpha;
    m->Materials[0].AlphaTest = c.alphaTest;
    m->Materials[0].TextureNo = c.textureNo;
    MODEL3_STATE* s = Model3_StateGet(id);
    // Two image infos mean only texture numbers 0 and 1 have a source format to check.
    s->ImageInfos.assign(2, D3DXIMAGE_INFO{});
    s->ImageInfos[1].Format = c.source;
    Scene::Place(id, 0, 0, 0);
    DrawList_Build();
    EXPECT_EQ(ModelRenderer.Transparent.Count, c.transparent ? 1 : 0);
    EXPECT_EQ(ModelRenderer.Opaque.Count, c.transparent ? 0 : 1);
    // Freeing models and objects after each case lets the next case start again from one object
    // and empty lists.
    Model3_FreeAll();
    CharaObject_FreeAll();
  }
}

TEST_F(DrawLists, TheShaderModeLeavesReflectiveMaterialsToItsReflectionPass) {
  int id;
  MODEL3_DATA* m = Quad(0, &id);
  m->Materials.resize(2);
  m->MaterialCount = 2;
  m->Materials[1].ReflectFlag = 1;
  Scene::Place(id, 0, 0, 0);
  DrawList_Build();
  EXPECT_EQ(ModelRenderer.Opaque.Count, 2);
  // With shader mode on, the material flagged as reflective is left out, so only material 0 stays
  // in the opaque list.
  LibOption.ShaderMode = true;
  DrawList_Build();
  LibOption.ShaderMode = false;
  ASSERT_EQ(ModelRenderer.Opaque.Count, 1);
  EXPECT_EQ(ModelRenderer.Opaque.Items[0].MaterialIndex, 0);
}

TEST_F(DrawLists, TransparentEntriesAreSortedFarToNearAndDrawnInThatOrder) {
  int id;
  MODEL3_DATA* m = Quad(0, &id);
  m->Materials[0].Color[3] = 128;
  // Distances 5, 9, 7 and again 7 (the equal ones keep object order).
  for (float z : {0.0f, 4.0f, 2.0f, 2.0f}) Scene::Place(id, 0, 0, z);
  DrawList_Build();
  ASSERT_EQ(ModelRenderer.Transparent.Count, 4);
  const DRAW_ITEM* items = ModelRenderer.Transparent.Items.data();
  EXPECT_NEAR(items[0].Distance, 9.0f, 1e-4f);
  EXPECT_NEAR(items[1].Distance, 7.0f, 1e-4f);
  EXPECT_NEAR(items[3].Distance, 5.0f, 1e-4f);
  // Objects 2 and 3 share distance 7 and keep their object order in the list.
  EXPECT_EQ(items[0].ObjectIndex, 1);
  EXPECT_EQ(items[1].ObjectIndex, 2);
  EXPECT_EQ(items[2].ObjectIndex, 3);
  EXPECT_EQ(items[3].ObjectIndex, 0);

  D3D9_ClearRecordedCalls();
  DrawList_Draw();
  std::vector<float> z;
  for (const D3D9Call& c : Calls("SetTransform"))
    if (c.args[0] == static_cast<double>(D3DTS_WORLD)) z.push_back(static_cast<float>(c.args[1 + 14]));
  EXPECT_EQ(z, (std::vector<float>{4, 2, 2, 0}));
  EXPECT_EQ(Texts("SetRenderState").back(), "SetRenderState(14, 1)") << "Z writing back on";
}

TEST_F(DrawLists, TheListsGrowByTenAndKeepTheirStorage) {
  int id;
  MODEL3_DATA* m = Quad(0, &id);
  m->Materials.resize(11);
  m->MaterialCount = 11;
  Scene::Place(id, 0, 0, 0);
  DrawList_Build();
  EXPECT_EQ(ModelRenderer.Opaque.Count, 11);
  // Eleven entries grow the list in steps of ten, from 10 to a capacity of 20.
  EXPECT_EQ(ModelRenderer.Opaque.Capacity(), 20);
  const DRAW_ITEM* storage = ModelRenderer.Opaque.Items.data();
  for (int frame = 0; frame < 3; ++frame) DrawList_Build();
  // Rebuilding three more frames reuses the same storage, because the count never passes the
  // capacity.
  EXPECT_EQ(ModelRenderer.Opaque.Items.data(), storage);
  EXPECT_EQ(ModelRenderer.Opaque.Capacity(), 20);
}

TEST_F(DrawLists, ABillboardFacesTheCameraWithoutTheObjectsRotationOrScale) {
  int id;
  MODEL3_DATA* m = Quad(0, &id);
  m->Billboard = 1;
  const int o = Scene::Place(id, 3, 2, 1);
  CharaObject_RotationSetXYZ(CharaObject_Get(o), 40, 20, 10);
  CharaObject_ScaleSetXYZ(CharaObject_Get(o), 2, 2, 2);
  CharaObject_MatrixUpdate(o);
  DrawList_Build();
  D3D9_ClearRecordedCalls();
  DrawList_Draw();
  std::vector<double> world;
  for (const D3D9Call& c : Calls("SetTransform"))
    if (c.args[0] == static_cast<double>(D3DTS_WORLD)) world.assign(c.args.begin() + 1, c.args.end());
  ASSERT_EQ(world.size(), 16u);
  // The camera looks down +z: the inverse view from the target to the eye turns the model half
  // way round about y and keeps unit scale.
  const double want[16] = {-1, 0, 0, 0, 0, 1, 0, 0, 0, 0, -1, 0, 3, 2, 1, 1};
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(world[i], want[i], 1e-5) << i;
}

}  // namespace
