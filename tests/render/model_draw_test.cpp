// The per-material and whole-model draws on the recording device: triangles built per frame,
// back faces and mirror copies, points and lines, pass filters, textures, the shell, the draw
// call of every built mode and the bounded staging array.
#include "render/model_draw.h"

#include <cstdlib>

#include "models/kzo.h"
#include "render/draw2d.h"
#include "render/mesh_tables.h"
#include "support/model_recording.h"

namespace {

using ModelDraw = ModelCalls;

// A draw item for one material of one model in one placed object. The material defaults to the
// first.
DRAW_ITEM Item(int object, int model, int material = 0) {
  DRAW_ITEM item;
  item.ObjectIndex = object;
  item.ModelId = model;
  item.MaterialIndex = material;
  return item;
}

// The x of each vertex of a quad of Scene's default layout: corners at x -1, 1, 1, -1.
std::vector<float> Xs(const std::vector<WORLD_VERTEX>& v) {
  std::vector<float> out;
  for (const WORLD_VERTEX& w : v) out.push_back(w.x);
  return out;
}

TEST_F(ModelDraw, AQuadDrawsItsFanThenItsBackFacesFromTheNamedCorners) {
  int id;
  MODEL3_DATA* m = Quad(0, &id);
  m->Materials[0].DoubleSided = 1;
  // Only corner 3's uv changes, so a u of 0.25 on a back vertex proves that vertex came from
  // corner 3.
  m->Uvs[3] = FLOAT2{0.25f, 0.75f};
  const int o = Scene::Place(id, 0, 0, 0);
  Model3_MaterialDraw(Item(o, id));
  const std::vector<WORLD_VERTEX> v = Triangles();
  // Two front and two back triangles at three vertices each.
  ASSERT_EQ(v.size(), 12u);
  // Front (0, 1, 2), (0, 2, 3); back (3, 2, 1), (3, 1, 0).
  const float ys[12] = {1, 1, -1, 1, -1, -1, -1, -1, 1, -1, 1, 1};
  for (int i = 0; i < 12; ++i) EXPECT_EQ(v[i].y, ys[i]) << i;
  EXPECT_EQ(v[0].nz, -1.0f);
  EXPECT_EQ(v[6].nz, 1.0f) << "back faces turn the normal";
  EXPECT_EQ(v[6].u, 0.25f) << "every attribute comes from the corner named";
  // Back vertices carry no specular, while front ones carry 0xFF404040.
  EXPECT_EQ(v[6].specular, 0u);
  EXPECT_EQ(v[0].specular, 0xFF404040u);
  // The counter includes the back faces: 2 front + 2 back.
  EXPECT_EQ(ModelRenderer.TrianglesDrawn, 4);
}

TEST_F(ModelDraw, TheMirrorDrawsEveryTriangleAgainMirroredAndReversed) {
  int id;
  // The quad spans x from 0.5 to 2, so mirrored vertices are told apart by their negative x.
  MODEL3_DATA* m = Quad(0, &id, {0.5f, -1, 2, 1, 0});
  m->Materials[0].Mirror = 1;
  Model3_MaterialDraw(Item(Scene::Place(id, 0, 0, 0), id));
  const std::vector<WORLD_VERTEX> v = Triangles();
  ASSERT_EQ(v.size(), 12u);
  // Each mirrored triangle negates x and reverses its corner order. For example, front (0.5, 2, 2)
  // becomes (−2, −2, −0.5); reversing the order keeps the winding after the flip.
  EXPECT_EQ(Xs(v), (std::vector<float>{0.5f, 2, 2, 0.5f, 2, 0.5f, -2, -2, -0.5f, -0.5f, -2, -0.5f}));
  EXPECT_EQ(ModelRenderer.TrianglesDrawn, 4);
}

TEST_F(ModelDraw, PointAndLineFacesDrawInEveryDrawMode) {
  for (int mode : {0, 1, 2, 3, 4, 8, 9}) {
    SCOPED_TRACE(mode);
    int id;
    MODEL3_DATA* m = Scene::ModelNew(&id);
    Scene::QuadAdd(m, {}, Scene::Uniform(255, 255, 255, 255));
    for (int corners : {1, 2}) {
      MODEL3_FACE face;
      face.CornerCount = static_cast<uint8_t>(corners);
      for (int k = 0; k < corners; ++k)
        for (int c = 0; c < 4; ++c) face.Corner[k][c] = k;
      m->Faces.push_back(face);
      m->FaceCount += 1;
    }
    Scene::Ready(m, id, mode);
    m->DrawMode = mode;  // mode 8 without its texture fell back; its points still draw
    // Recorded calls and the counter are cleared so only this draw is seen, not the buffer setup
    // from Ready.
    D3D9_ClearRecordedCalls();
    ModelRenderer.TrianglesDrawn = 0;
    Model3_MaterialDraw(Item(Scene::Place(id, 0, 0, 0), id));
    int points = 0, lines = 0;
    for (const D3D9Call& c : Calls("DrawPrimitiveUP")) {
      // The recorder stores arguments as doubles, so the primitive type is compared as one.
      points += c.args[0] == static_cast<double>(D3DPT_POINTLIST);
      lines += c.args[0] == static_cast<double>(D3DPT_LINELIST);
    }
    EXPECT_EQ(points, 1);
    EXPECT_EQ(lines, 1);
    Model3_FreeAll();
    CharaObject_FreeAll();
  }
}

TEST_F(ModelDraw, PassFiltersPickTheMaterialsOfEachPass) {
  struct Case {
    int pass;
    int shading, glow, lightFlag, caster;
    bool drawn;
  };
  // A shadow-map case with either the model's LightFlag or the material's ShadowCaster at 0 is not
  // drawn; both set draws. Pass 7 draws nothing even with every flag set.
  for (Case c : {Case{PASS_NORMAL, 4, 0, 0, 0, true}, Case{PASS_NORMAL, 0, 1, 1, 1, false},
                 Case{PASS_BLOOM, 4, 0, 1, 1, false}, Case{PASS_BLOOM, 0, 1, 0, 0, true},
                 Case{PASS_SHADOW_MAP, 4, 0, 1, 1, true}, Case{PASS_SHADOW_MAP, 4, 0, 0, 1, false},
                 Case{PASS_SHADOW_MAP, 4, 0, 1, 0, false}, Case{7, 4, 1, 1, 1, false}}) {
    SCOPED_TRACE(testing::Message() << "pass " << c.pass << " shading " << c.shading);
    int id;
    MODEL3_DATA* m = Quad(0, &id);
    m->Materials[0].Shading = c.shading;
    m->Materials[0].Glow = static_cast<uint8_t>(c.glow);
    m->Materials[0].ShadowCaster = static_cast<uint8_t>(c.caster);
    m->LightFlag = c.lightFlag;
    ModelRenderer.PassSelector = c.pass;
    D3D9_ClearRecordedCalls();
    Model3_MaterialDraw(Item(Scene::Place(id, 0, 0, 0), id));
    EXPECT_EQ(!Triangles().empty(), c.drawn);
    // The selector is a global, so it is restored before the next case and the next test.
    ModelRenderer.PassSelector = PASS_NORMAL;
    Model3_FreeAll();
    CharaObject_FreeAll();
  }
}

TEST_F(ModelDraw, TextureNumberZeroDrawsUntexturedAndUvScrollShiftsFrontFacesOnly) {
  int id;
  MODEL3_DATA* m = Quad(0, &id);
  MODEL3_STATE* s = Model3_StateGet(id);
  s->Textures.assign(2, nullptr);
  // Slot 0 holds a real texture, so a null binding shows that number 0 means untextured rather
  // than an empty slot.
  ASSERT_EQ(D3DDevice->CreateTexture(1, 1, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &s->Textures[0], nullptr), D3D_OK);
  m->Materials[0].TextureOn = 1;
  m->Materials[0].TextureNo = 0;
  m->Materials[0].DoubleSided = 1;
  m->Materials[0].UvScroll = 1;
  m->Materials[0].ScrollOffset[0] = 0.25;
  Model3_MaterialDraw(Item(Scene::Place(id, 0, 0, 0), id));
  // Every stage-0 binding made during the draw must be the null one.
  for (const std::string& t : Texts("SetTexture"))
    if (t.rfind("SetTexture(0,", 0) == 0) {
      EXPECT_EQ(t, "SetTexture(0, null)");
    }
  const std::vector<WORLD_VERTEX> v = Triangles();
  ASSERT_EQ(v.size(), 12u);
  // The front face at corner 0 is shifted by the scroll offset 0.25.
  EXPECT_FLOAT_EQ(v[0].u, 0.25f);  // corner 0, u 0
  // The last back vertex is corner 0 again, and it keeps u = 0.
  EXPECT_FLOAT_EQ(v[11].u, 0.0f);  // back face, corner 0
}

TEST_F(ModelDraw, ObjectTwoFiftyTwoIsAMagentaShellOutsideTheModel) {
  int id;
  Quad(0, &id);
  // Object index 252 exists only after 253 placements.
  for (int i = 0; i < 253; ++i) Scene::Place(id, 0, 0, 0);
  Model3_MaterialDraw(Item(252, id));
  const std::vector<WORLD_VERTEX> v = Triangles();
  ASSERT_FALSE(v.empty());
  EXPECT_EQ(v[0].diffuse, 0x00FF00FFu);
  // The quad lies at z = 0, so the shell is drawn 0.1 nearer the camera in magenta.
  EXPECT_FLOAT_EQ(v[0].z, -0.1f);
  D3D9_ClearRecordedCalls();
  Model3_MaterialDraw(Item(251, id));
  // Object 251 draws the quad in its own white.
  EXPECT_EQ(Triangles()[0].diffuse, 0xFFFFFFFFu);
}

TEST_F(ModelDraw, EveryBuiltModeIssuesItsOwnDrawCall) {
  struct Case {
    int mode;
    const char* method;
    int counted;
  };
  for (Case c : {Case{1, "DrawPrimitiveUP", 2}, Case{2, "DrawPrimitive", 2}, Case{3, "DrawIndexedPrimitive", 2},
                 Case{4, "DrawIndexedPrimitive", 0}, Case{9, "DrawIndexedPrimitiveUP", 2}}) {
    SCOPED_TRACE(c.mode);
    int id;
    Quad(c.mode, &id);
    D3D9_ClearRecordedCalls();
    ModelRenderer.TrianglesDrawn = 0;
    Model3_MaterialDraw(Item(Scene::Place(id, 0, 0, 0), id));
    const std::vector<D3D9Call> draws = Calls(c.method);
    ASSERT_EQ(draws.size(), 1u);
    // In mode 4 the draw call is made but the triangle counter is not raised.
    EXPECT_EQ(ModelRenderer.TrianglesDrawn, c.counted);
    // The vertex format in force at the draw.
    std::string fvf;
    // The format in force is the last SetFVF recorded before the first draw call of the method.
    for (const D3D9Call& call : D3D9_RecordedCalls()) {
      if (call.method == "SetFVF") fvf = call.text;
      if (call.method == c.method) break;
    }
    EXPECT_EQ(fvf, "SetFVF(0x152)");
    if (c.mode == 9) {
      // Triangle list, minimum 0, the material's four vertices, two triangles, 32-bit indices,
      // stride 36.
      EXPECT_EQ(std::vector<double>(draws[0].args.begin(), draws[0].args.begin() + 6),
                (std::vector<double>{D3DPT_TRIANGLELIST, 0, 4, 2, D3DFMT_INDEX32, 36}));
    }
    if (c.mode == 3) {
      // Argument 3 of DrawIndexedPrimitive is the vertex count: the six corners of the quad's two
      // triangles share four vertices.
      EXPECT_EQ(draws[0].args[3], 4) << "the de-duplicated vertex count";
    }
    Model3_FreeAll();
    CharaObject_FreeAll();
  }
}

TEST_F(ModelDraw, AMaterialLargerThanTheStagingArrayDrawsInSeveralCalls) {
  // Room for two polygons of six vertices, then 64 guard bytes filled with 0xEE.
  std::vector<uint8_t> staging(2 * 6 * sizeof(WORLD_VERTEX) + 64, 0xEE);
  D3DApp.StagingBuffer = staging.data();
  D3DApp.BufferPolygonMax = 2;  // room for 12 vertices
  int id;
  MODEL3_DATA* m = Scene::ModelNew(&id);
  for (int i = 0; i < 5; ++i) Scene::QuadAdd(m, {}, Scene::Uniform(255, 255, 255, 255));
  m->Materials[0].Mirror = 1;
  m->Materials[0].DoubleSided = 1;
  Scene::Ready(m, id, 0);
  Model3_MaterialDraw(Item(Scene::Place(id, 0, 0, 0), id));
  // The globals are cleared before any assertion, so a failure cannot leave them pointing at this
  // local vector.
  D3DApp.StagingBuffer = nullptr;
  D3DApp.BufferPolygonMax = 0;
  int triangles = 0;
  for (const D3D9Call& c : Calls("DrawPrimitiveUP")) {
    // Argument 1 of DrawPrimitiveUP is the triangle count. Twelve vertices allow at most four
    // triangles per call.
    EXPECT_LE(c.args[1], 4);
    triangles += static_cast<int>(c.args[1]);
  }
  // Five quads give 30 triangles in all, six per quad with mirror and double-sided on.
  EXPECT_EQ(triangles, 30);
  EXPECT_EQ(ModelRenderer.TrianglesDrawn, 30);
  // No byte after the first 12 vertices may have been written.
  for (size_t i = 12 * sizeof(WORLD_VERTEX); i < staging.size(); ++i) ASSERT_EQ(staging[i], 0xEE) << "written past";
}

TEST_F(ModelDraw, AKzoPartBindsItsPartTableTextureAndKeepsTheBlendMode) {
  int id;
  MODEL3_DATA* m = Quad(0, &id);
  m->Materials[0].TextureOn = 1;
  m->Materials[0].TextureNo = 3;
  MODEL3_STATE* s = Model3_StateGet(id);
  s->Textures.assign(4, nullptr);
  IDirect3DTexture9 *own = nullptr, *part = nullptr;
  ASSERT_EQ(D3DDevice->CreateTexture(1, 1, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &own, nullptr), D3D_OK);
  ASSERT_EQ(D3DDevice->CreateTexture(1, 1, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &part, nullptr), D3D_OK);
  s->Textures[3] = own;
  auto* draw = new KZO_DRAW();
  // The part table's texture sits at the same number, 3, as the state's own texture, so only the
  // source differs.
  draw->PartTextures[2][3] = part;
  KZO_DrawTable[5] = draw;
  KZ.KZO_PartModel[5][2] = id;
  // The blend mode is set beforehand so the check after the draw shows the part draw left it as it
  // was.
  Blend_ModeSet(1);
  D3D9_ClearRecordedCalls();
  Model3_Draw(5, 2, m);
  EXPECT_EQ(BlendMode, 1);
  bool bound = false;
  for (const D3D9Call& c : Calls("SetTexture")) {
    // Only stage 0 bindings of a non-null texture count.
    if (c.args[0] != 0 || c.args[1] == 0) continue;
    bound = true;
    EXPECT_NE(c.text.find("tex"), std::string::npos);
  }
  EXPECT_TRUE(bound);
  // The bound texture is the part table's, not the state's.
  std::vector<std::string> texts = Texts("SetTexture");
  D3D9_ClearRecordedCalls();
  // Binding the part texture once more yields its recorded text, which must appear among the
  // draw's bindings.
  D3DDevice->SetTexture(0, part);
  const std::string partText = Texts("SetTexture")[0];
  EXPECT_NE(std::find(texts.begin(), texts.end(), partText), texts.end());
  // The tables are global, so slot 5 is emptied before the local draw record is deleted.
  KZO_DrawTable[5] = nullptr;
  KZ.KZO_PartModel[5][2] = 0;
  delete draw;
  part->Release();
  Blend_ModeSet(0);
}

TEST_F(ModelDraw, AModeFiveModelPastTheBonePaletteFallsBackToModeZeroWithOneLogLine) {
  int id;
  MODEL3_DATA* m = Quad(0, &id);
  m->DrawMode = 5;
  m->BoneCount = 40;  // more bones than the Bone.fx palette holds
  const int o = Scene::Place(id, 0, 0, 0);
  Model3_MaterialDraw(Item(o, id));
  // The fallback draws the quad as mode 0 does: two triangles, six vertices.
  EXPECT_EQ(Triangles().size(), 6u);
  EXPECT_TRUE(Logged("描画モード 5"));
}

TEST_F(ModelDraw, AHiddenModelOrAMaterialOutsideTheModelTouchesNoState) {
  int id;
  MODEL3_DATA* m = Quad(0, &id);
  const int o = Scene::Place(id, 0, 0, 0);
  // Each draw below must return before any device call: a hidden model, material 1 and −1 of a
  // one-material quad, and a model id of 999.
  m->Visible = 0;
  Model3_MaterialDraw(Item(o, id));
  m->Visible = 1;
  Model3_MaterialDraw(Item(o, id, 1));
  Model3_MaterialDraw(Item(o, id, -1));
  Model3_MaterialDraw(Item(o, 999));
  EXPECT_TRUE(D3D9_RecordedCalls().empty());
}

}  // namespace
