// 2D and 3D primitives: scaling, the line batch, colours, blend modes, world-space draws and the
// KZB screen draw, on the recording device and on the headless GL device.
#include <array>
#include <tuple>

#include "support/render_fixture.h"

namespace {

using Primitives = RecordingTest;

// Packs the channels as a device colour with alpha in the top byte, then red, green and blue; for
// example, Packed(10, 20, 30, 40) gives 0x280A141E. The channels are shifted without masking, so
// callers keep them within 0 to 255.
D3DCOLOR Packed(int r, int g, int b, int a) { return (static_cast<D3DCOLOR>(a) << 24) | (r << 16) | (g << 8) | b; }

// The authored frame is 1280 by 720 and the back buffer is 1920 by 1080, so each coordinate is
// multiplied by 1.5; the far corner (1280, 720) lands at (1920, 1080).
TEST_F(Primitives, LineScalesTheAuthoredFrameToTheBackBuffer) {
  Draw_LineColor2D(0, 0, 1280, 720, 10, 20, 30, 40);
  auto calls = D3D9_RecordedCalls();
  ASSERT_GE(calls.size(), 2u);
  // The screen-vertex format is set as the last step before the single line draw.
  EXPECT_EQ(calls[calls.size() - 2].text, "SetFVF(0x144)");
  auto draws = Calls("DrawPrimitiveUP");
  ASSERT_EQ(draws.size(), 1u);
  EXPECT_EQ(draws[0].args[0], D3DPT_LINELIST);
  EXPECT_EQ(draws[0].args[1], 1);
  auto v = Vertices<SCREEN_VERTEX>(draws[0]);
  ASSERT_EQ(v.size(), 2u);
  EXPECT_FLOAT_EQ(v[0].x, 0.0f);
  EXPECT_FLOAT_EQ(v[0].y, 0.0f);
  EXPECT_FLOAT_EQ(v[1].x, 1920.0f);
  EXPECT_FLOAT_EQ(v[1].y, 1080.0f);
  EXPECT_FLOAT_EQ(v[1].rhw, 1.0f);
  EXPECT_EQ(v[1].color, Packed(10, 20, 30, 40));
}

// A batch holds up to 5000 lines. The first 4999 only queue, and the 5000th makes the batch draw
// all of them in one call.
TEST_F(Primitives, TheBatchDrawsItselfAtItsFiveThousandthLineAndReopens) {
  Draw_LineBatchBegin();
  for (int i = 0; i < 4999; ++i) Draw_LineColor2D(i % 1280, 0, i % 1280, 10, 255, 255, 255, 255);
  EXPECT_TRUE(Calls("DrawPrimitiveUP").empty());
  Draw_LineColor2D(7, 7, 8, 8, 255, 255, 255, 255);
  auto draws = Calls("DrawPrimitiveUP");
  ASSERT_EQ(draws.size(), 1u);
  EXPECT_EQ(draws[0].args[1], 5000);
  // The last queued line ends at x 8, which scales by 1.5 to 12.
  EXPECT_EQ(Vertices<SCREEN_VERTEX>(draws[0]).back().x, 8 * 1.5f);

  // The next line starts a new batch: it waits for the flush.
  D3D9_ClearRecordedCalls();
  // After drawing itself the batch stays open, so this line waits in a fresh batch until the
  // flush.
  Draw_LineColor2D(1, 2, 3, 4, 255, 255, 255, 255);
  EXPECT_TRUE(Calls("DrawPrimitiveUP").empty());
  Draw_LineFlush();
  draws = Calls("DrawPrimitiveUP");
  ASSERT_EQ(draws.size(), 1u);
  EXPECT_EQ(draws[0].args[1], 1);

  // The flush closed the batch: lines draw at once again.
  D3D9_ClearRecordedCalls();
  // The flush closed the batch, so this line draws at once in its own call.
  Draw_LineColor2D(1, 2, 3, 4, 255, 255, 255, 255);
  EXPECT_EQ(Calls("DrawPrimitiveUP").size(), 1u);
}

// An open batch with nothing queued draws nothing when flushed. A cancel drops the three queued
// lines, so the flush after it also draws nothing, and the cancel leaves no batch open.
TEST_F(Primitives, AnEmptyFlushOrACancelDrawsNothingAndClosesTheBatch) {
  Draw_LineBatchBegin();
  Draw_LineFlush();
  EXPECT_TRUE(Calls("DrawPrimitiveUP").empty());
  Draw_LineBatchBegin();
  for (int i = 0; i < 3; ++i) Draw_LineColor2D(0, 0, 5, 5, 1, 2, 3, 4);
  Draw_LineBatchCancel();
  Draw_LineFlush();
  EXPECT_TRUE(Calls("DrawPrimitiveUP").empty());
  Draw_LineColor2D(0, 0, 5, 5, 1, 2, 3, 4);
  EXPECT_EQ(Calls("DrawPrimitiveUP").size(), 1u);
}

// Screen colours keep only the low byte: 300 becomes 300 & 0xFF = 44 and -5 becomes 251. World
// lines clamp to 0 through 255 instead.
TEST_F(Primitives, ScreenColoursKeepTheLowByteWhileWorldLinesClamp) {
  struct Case {
    int value;
    int screen;
    int world;
  };
  for (Case c : {Case{300, 44, 255}, Case{-5, 251, 0}, Case{128, 128, 128}}) {
    D3D9_ClearRecordedCalls();
    Draw_LineColor2D(0, 0, 1, 1, c.value, 0, 0, 255);
    // The first end at the origin is coloured (value, 0, 0, 255) and the second at (1, 1, 1) is
    // coloured (0, value, 0, 255). Both ends use texture coordinates (0, 0).
    Draw_Line3D(0, 0, 0, c.value, 0, 0, 255, 0, 0, 1, 1, 1, 0, c.value, 0, 255, 0, 0);
    auto draws = Calls("DrawPrimitiveUP");
    ASSERT_EQ(draws.size(), 2u);
    EXPECT_EQ(Vertices<SCREEN_VERTEX>(draws[0])[0].color, Packed(c.screen, 0, 0, 255)) << c.value;
    auto world = Vertices<WORLD_VERTEX>(draws[1]);
    ASSERT_EQ(world.size(), 2u);
    EXPECT_EQ(world[0].diffuse, Packed(c.world, 0, 0, 255)) << c.value;
    EXPECT_EQ(world[1].diffuse, Packed(0, c.world, 0, 255)) << c.value;
    EXPECT_EQ(world[0].specular, 0u);
  }
}

// Lighting is switched on first so the test can see each world draw turn it off and then restore
// it.
TEST_F(Primitives, WorldLinesAndPointsDrawUnlitAndGiveTheLightingBack) {
  D3DDevice->SetRenderState(D3DRS_LIGHTING, TRUE);
  D3D9_ClearRecordedCalls();
  Draw_Line3D(1, 2, 3, 255, 255, 255, 255, 0, 0, 4, 5, 6, 255, 255, 255, 255, 1, 1);
  Draw_Point3D(1, 2, 3, 9, 8, 7, 6, 0.5f, 0.25f);
  std::vector<std::string> relevant;
  // Keeps only lighting-state changes, format settings and draws, each cut at its first comma.
  // What remains is the state number or the draw's primitive type.
  for (const std::string& t : D3D9_RecordedCallTexts())
    if (t.rfind("SetRenderState(137", 0) == 0 || t.rfind("SetFVF", 0) == 0 || t.rfind("DrawPrimitiveUP", 0) == 0)
      relevant.push_back(t.substr(0, t.find(',') == std::string::npos ? t.size() : t.find(',')));
  // Each draw follows the order lighting off, format, draw, lighting back on. The line draws as
  // primitive type 2 and the point as type 1.
  EXPECT_EQ(relevant, (std::vector<std::string>{"SetRenderState(137", "SetFVF(0x1d2)", "DrawPrimitiveUP(2",
                                                "SetRenderState(137", "SetRenderState(137", "SetFVF(0x1d2)",
                                                "DrawPrimitiveUP(1", "SetRenderState(137"}));
  EXPECT_EQ(LastRenderState(D3DRS_LIGHTING), TRUE);
  auto draws = Calls("SetRenderState");
  // The first state change recorded is the one that switches lighting off.
  EXPECT_EQ(draws[0].args[1], FALSE);
  auto point = Vertices<WORLD_VERTEX>(Calls("DrawPrimitiveUP")[1]);
  ASSERT_EQ(point.size(), 1u);
  EXPECT_EQ(point[0].diffuse, Packed(9, 8, 7, 6));
  EXPECT_FLOAT_EQ(point[0].u, 0.5f);
  // Points carry a zero normal, along with the given colour and texture coordinates.
  EXPECT_FLOAT_EQ(point[0].nx, 0.0f);
}

TEST_F(Primitives, RectanglesDrawTheirSidesInOrder) {
  // With both scales at 1, the recorded sides equal the given coordinates.
  KZ.TextScaleX = KZ.TextScaleY = 1.0f;
  using Side = std::array<float, 4>;
  auto sides = [] {
    std::vector<Side> out;
    for (auto& v : ScreenDraws()) out.push_back({v[0].x, v[0].y, v[1].x, v[1].y});
    return out;
  };
  Draw_Rect2D(1, 2, 30, 40, 255, 255, 255, 255);
  // Draw_Rect2D draws its sides as top, right, bottom, then left, each going left to right or top
  // to bottom. Draw_RectLoop2D instead walks the corners as one loop: down the left, along the
  // bottom, up the right, and back along the top.
  EXPECT_EQ(sides(), (std::vector<Side>{{1, 2, 30, 2}, {30, 2, 30, 40}, {1, 40, 30, 40}, {1, 2, 1, 40}}));
  D3D9_ClearRecordedCalls();
  Draw_RectLoop2D(1, 2, 30, 40, 255, 255, 255, 255);
  EXPECT_EQ(sides(), (std::vector<Side>{{1, 2, 1, 40}, {1, 40, 30, 40}, {30, 40, 30, 2}, {30, 2, 1, 2}}));
}

TEST_F(Primitives, AQuadAppliesTheBlendModeThenGoesBackToAlphaBlending) {
  struct Case {
    int mode;
    long long op, src, dest;  // -1: nothing set before the draw
  };
  // Modes 0 to 3 each set their own operation and factors before the draw. Mode 7 sets none of
  // them.
  const Case cases[] = {{0, D3DBLENDOP_ADD, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA},
                        {1, D3DBLENDOP_ADD, D3DBLEND_SRCALPHA, D3DBLEND_ONE},
                        {2, D3DBLENDOP_REVSUBTRACT, D3DBLEND_SRCALPHA, D3DBLEND_ONE},
                        {3, D3DBLENDOP_ADD, D3DBLEND_ONE, D3DBLEND_ONE},
                        {7, -1, -1, -1}};
  for (const Case& c : cases) {
    D3D9_ClearRecordedCalls();
    Blend_ModeSet(c.mode);
    // Each corner is given as x, y, then red, green, blue, alpha, then u, v; here a red square of
    // side 10.
    Draw_Quad2D(0, 0, 255, 0, 0, 255, 0, 0, 10, 0, 255, 0, 0, 255, 1, 0, 10, 10, 255, 0, 0, 255, 1, 1, 0, 10, 255, 0, 0,
                255, 0, 1);
    // The states given before the draw, and those after it.
    std::vector<D3D9Call> before, after;
    bool drawn = false;
    // Render states are split at the draw into those set before it and those set after it.
    for (D3D9Call& call : D3D9_RecordedCalls()) {
      if (call.method == "DrawPrimitiveUP") {
        drawn = true;
        EXPECT_EQ(call.args[0], D3DPT_TRIANGLEFAN);
        EXPECT_EQ(call.args[1], 2);
      } else if (call.method == "SetRenderState") {
        (drawn ? after : before).push_back(call);
      }
    }
    ASSERT_TRUE(drawn);
    // Returns the last value set for the state in the list, or -1 if the list never sets it.
    auto value = [](const std::vector<D3D9Call>& list, D3DRENDERSTATETYPE s) {
      long long v = -1;
      for (const D3D9Call& call : list)
        if (call.args[0] == static_cast<double>(s)) v = static_cast<long long>(call.args[1]);
      return v;
    };
    EXPECT_EQ(value(before, D3DRS_BLENDOP), c.op) << c.mode;
    EXPECT_EQ(value(before, D3DRS_SRCBLEND), c.src) << c.mode;
    EXPECT_EQ(value(before, D3DRS_DESTBLEND), c.dest) << c.mode;
    // After every draw the states return to normal alpha blending, whatever mode was chosen, and
    // the stored mode goes back to 0.
    EXPECT_EQ(value(after, D3DRS_BLENDOP), D3DBLENDOP_ADD);
    EXPECT_EQ(value(after, D3DRS_SRCBLEND), D3DBLEND_SRCALPHA);
    EXPECT_EQ(value(after, D3DRS_DESTBLEND), D3DBLEND_INVSRCALPHA);
    EXPECT_EQ(BlendMode, 0);
  }
}

TEST_F(Primitives, WorldQuadsAreTwoTrianglesSharingCornerZero) {
  // Each corner is given as position, normal, red, green, blue, alpha, then u, v.
  Draw_Quad3D(0, 0, 0, 0, 1, 0, 255, 0, 0, 255, 0, 0,  //
              1, 0, 0, 0, 1, 0, 0, 255, 0, 255, 1, 0,  //
              1, 0, 1, 0, 1, 0, 0, 0, 255, 255, 1, 1,  //
              0, 0, 1, 0, 1, 0, 9, 9, 9, 255, 0, 1);
  auto draws = Calls("DrawPrimitiveUP");
  ASSERT_EQ(draws.size(), 2u);
  std::vector<std::array<float, 2>> corners;
  for (const D3D9Call& d : draws) {
    EXPECT_EQ(d.args[0], D3DPT_TRIANGLELIST);
    EXPECT_EQ(d.args[2], sizeof(WORLD_VERTEX));
    for (const WORLD_VERTEX& v : Vertices<WORLD_VERTEX>(d)) {
      corners.push_back({v.x, v.z});
      EXPECT_FLOAT_EQ(v.ny, 1.0f);
    }
  }
  // The quad splits into triangles (0, 1, 2) and (0, 2, 3), drawn as two separate triangle lists.
  EXPECT_EQ(corners, (std::vector<std::array<float, 2>>{{0, 0}, {1, 0}, {1, 1}, {0, 0}, {1, 1}, {0, 1}}));
  EXPECT_EQ(Calls("SetFVF")[0].text, "SetFVF(0x1d2)");
}

// With no device, neither the single draws nor the batch nor the KZB pass records a draw, and the
// device pointer is put back afterwards.
TEST_F(Primitives, NothingIsDrawnWithoutADevice) {
  IDirect3DDevice9* device = D3DDevice;
  D3DDevice = nullptr;
  Draw_LineColor2D(0, 0, 1, 1, 1, 1, 1, 1);
  Draw_Point3D(0, 0, 0, 1, 1, 1, 1, 0, 0);
  Draw_Quad2D(0, 0, 1, 1, 1, 1, 0, 0, 1, 0, 1, 1, 1, 1, 0, 0, 1, 1, 1, 1, 1, 1, 0, 0, 0, 1, 1, 1, 1, 1, 0, 0);
  Draw_LineBatchBegin();
  Draw_LineColor2D(0, 0, 1, 1, 1, 1, 1, 1);
  Draw_LineFlush();
  KZB_DrawAll();
  D3DDevice = device;
  EXPECT_TRUE(Calls("DrawPrimitiveUP").empty());
}

// ---- KZB objects ----

// A KZB object of quads laid side by side, all in group 0.
struct KzbObject {
  // Quad q covers x from 10q to 10q + 10 and y from 0 to 20. Corners 1 and 2 have u = 1 and
  // corners 2 and 3 have v = 1. Corner k has red 10k, and its skin names bone k, which the
  // bone-view test relies on.
  explicit KzbObject(int quads) {
    std::memset(&object, 0, sizeof object);
    for (int q = 0; q < quads; ++q) {
      const float x = static_cast<float>(q * 10);
      const float corners[4][2] = {{x, 0}, {x + 10, 0}, {x + 10, 20}, {x, 20}};
      for (int k = 0; k < 4; ++k) {
        screen.push_back({corners[k][0], corners[k][1]});
        uv.push_back({k == 1 || k == 2 ? 1.0f : 0.0f, k >= 2 ? 1.0f : 0.0f});
        colors.push_back({10.0f * k, 100.0f, 200.0f, 255.0f});
        skins.push_back(KZB_SKIN{static_cast<uint16_t>(k), 0, 1.0f, 1});
      }
      KZB_POLYGON p{};
      p.Enabled = 1;
      p.CornerCount = 4;
      for (int k = 0; k < 4; ++k) {
        const auto i = static_cast<uint16_t>(q * 4 + k);
        p.Corners[k] = KZB_CORNER{i, i, i};
      }
      polygons.push_back(p);
    }
    // Each vertex uses the same index for its position, colour and texture coordinate, so the
    // three counts are equal.
    object.VertexCount = object.ColorCount = object.TexCoordCount = static_cast<uint16_t>(screen.size());
    // The object points into these vectors. They must not grow once it is built, and a copy of a
    // KzbObject would still point into the original's vectors.
    object.ScreenVertices = reinterpret_cast<float(*)[2]>(screen.data());
    object.TexCoords = reinterpret_cast<float(*)[2]>(uv.data());
    object.Colors = reinterpret_cast<float(*)[4]>(colors.data());
    object.Skins = skins.data();
    object.PolygonCount = static_cast<int32_t>(polygons.size());
    object.Polygons = polygons.data();
    object.GroupCount = 1;
    // One group holds every polygon, with texture 5 and colour 200 on every channel. The half
    // pixel on y does not show up in the drawn vertices, which sit at y 50.
    object.Groups[0].TextureNo = 5;
    object.Groups[0].Visible = 4;
    for (int c = 0; c < 4; ++c) object.Groups[0].Color[c] = 200.0f;
    for (float& m : object.ColorMul) m = 255.0f;
    object.DrawMode = 2;
    object.Position[0] = 100.0f;
    object.Position[1] = 50.5f;
  }
  // A slot is drawn only while it holds the object and is also marked loaded.
  void Load(int slot) {
    KZB_Table[slot] = &object;
    KZ.KZB_Loaded[slot] = 1;
  }

  KZB_OBJECT object;
  std::vector<std::array<float, 2>> screen, uv;
  std::vector<std::array<float, 4>> colors;
  std::vector<KZB_SKIN> skins;
  std::vector<KZB_POLYGON> polygons;
};

class KzbDraw : public RecordingTest {
 protected:
  void SetUp() override {
    RecordingTest::SetUp();
    // Unit text scales keep the drawn coordinates unscaled, and bone 0 starts as the edited bone.
    KZ.TextScaleX = KZ.TextScaleY = 1.0f;
    KZB_EditBone = 0;
  }
  // Joins the vertices of every screen draw in call order, so triangle order can be checked across
  // chunks.
  std::vector<SCREEN_VERTEX> AllVertices() {
    std::vector<SCREEN_VERTEX> out;
    for (auto& d : ScreenDraws()) out.insert(out.end(), d.begin(), d.end());
    return out;
  }
};

// The quad at the origin is offset by the object position (100, 50) and drawn as triangles (0, 1,
// 2) and (0, 2, 3). The texture comes from row 3 (the slot) at column 5 (the group's texture
// number).
TEST_F(KzbDraw, DrawsTheFanOfEachQuadAtTheObjectPositionWithTheGroupTexture) {
  KzbObject k(1);
  // The group colour 200 times 127.5 / 255 gives red 100, while the other channels keep 200.
  k.object.ColorMul[0] = 127.5f;  // half of red
  IDirect3DTexture9* texture = nullptr;
  ASSERT_EQ(D3DDevice->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr), D3D_OK);
  KZB_Textures[3][5] = texture;
  k.Load(3);
  KZB_DrawAll();
  EXPECT_EQ(LastRenderState(D3DRS_FILLMODE), D3DFILL_SOLID);
  EXPECT_EQ(LastRenderState(D3DRS_ALPHABLENDENABLE), TRUE);
  auto textures = Calls("SetTexture");
  ASSERT_EQ(textures.size(), 1u);
  EXPECT_NE(textures[0].args[1], 0);
  auto v = AllVertices();
  ASSERT_EQ(v.size(), 6u);
  const float want[6][4] = {{100, 50, 0, 0}, {110, 50, 1, 0}, {110, 70, 1, 1},
                            {100, 50, 0, 0}, {110, 70, 1, 1}, {100, 70, 0, 1}};
  for (int i = 0; i < 6; ++i) {
    EXPECT_FLOAT_EQ(v[i].x, want[i][0]) << i;
    EXPECT_FLOAT_EQ(v[i].y, want[i][1]) << i;
    EXPECT_FLOAT_EQ(v[i].u, want[i][2]) << i;
    EXPECT_FLOAT_EQ(v[i].v, want[i][3]) << i;
    EXPECT_EQ(v[i].color, Packed(100, 200, 200, 200)) << i;
  }
  EXPECT_EQ(Render_TriangleCountGet(), 2);
}

// With the corner-colour flag set, each vertex takes its own colour, so corner k has red 10k. In
// draw mode 3 with bone 2 being edited, vertices on other bones take the grey group colour and the
// vertex on bone 2 is drawn red.
TEST_F(KzbDraw, CornerColoursAndTheBoneViewChooseEachCornersColour) {
  KzbObject k(1);
  k.Load(0);
  k.object.CornerColorFlag = 1;
  KZB_DrawAll();
  auto v = AllVertices();
  ASSERT_EQ(v.size(), 6u);
  EXPECT_EQ(v[1].color, Packed(10, 100, 200, 255));  // corner 1
  EXPECT_EQ(v[2].color, Packed(20, 100, 200, 255));  // corner 2

  D3D9_ClearRecordedCalls();
  k.object.DrawMode = 3;
  KZB_EditBone = 2;
  KZB_DrawAll();
  v = AllVertices();
  ASSERT_EQ(v.size(), 6u);
  EXPECT_EQ(v[0].color, Packed(200, 200, 200, 255));
  EXPECT_EQ(v[2].color, Packed(255, 0, 0, 255));  // vertex 2 follows bone 2
}

// Texture number 300 is outside the texture row, so the group binds no texture. Quad 0 has Enabled
// 2 and quad 1 has only two corners, so neither draws. Quad 2's second corner points past the
// vertices, so its first triangle is dropped. That leaves 1 + 2 = 3 triangles, or 9 vertices.
TEST_F(KzbDraw, SkipsWhatIsNotDrawableAndWhatLiesOutOfRange) {
  KzbObject k(4);
  k.Load(1);
  k.object.Groups[0].TextureNo = 300;  // outside the texture row: drawn untextured
  k.polygons[0].Enabled = 2;
  k.polygons[1].CornerCount = 2;
  k.polygons[2].Corners[1].Vertex = 999;
  k.object.ScreenVertices = reinterpret_cast<float(*)[2]>(k.screen.data());
  KZB_DrawAll();
  auto textures = Calls("SetTexture");
  ASSERT_EQ(textures.size(), 1u);
  EXPECT_EQ(textures[0].args[1], 0);
  // Quad 2 keeps its second triangle (0, 2, 3); quad 3 is whole.
  EXPECT_EQ(AllVertices().size(), 9u);

  D3D9_ClearRecordedCalls();
  // A group with Visible 0 draws nothing, and an unloaded slot draws nothing even when its group
  // is visible.
  k.object.Groups[0].Visible = 0;
  KZB_DrawAll();
  EXPECT_TRUE(AllVertices().empty());
  k.object.Groups[0].Visible = 1;
  KZ.KZB_Loaded[1] = 0;
  KZB_DrawAll();
  EXPECT_TRUE(AllVertices().empty());
}

// 5000 quads make 10000 triangles, drawn in calls of at most 2048 triangles each. The last vertex
// drawn is corner 3 of quad 4999, at x = 100 + 4999 * 10.
TEST_F(KzbDraw, AGroupLargerThanTheScratchRoomDrawsInChunks) {
  KzbObject k(5000);  // 10000 triangles
  k.Load(31);
  KZB_DrawAll();
  size_t triangles = 0;
  for (const D3D9Call& d : Calls("DrawPrimitiveUP")) {
    EXPECT_EQ(d.args[0], D3DPT_TRIANGLELIST);
    EXPECT_LE(d.args[1], 2048);
    triangles += static_cast<size_t>(d.args[1]);
  }
  EXPECT_EQ(triangles, 10000u);
  EXPECT_EQ(Render_TriangleCountGet(), 10000);
  auto v = AllVertices();
  EXPECT_FLOAT_EQ(v.back().x, 100.0f + 49990.0f);
}

// ---- Pixels ----

using PrimitivePixels = PixelTest;

// Draws a solid rectangle in authored coordinates, with its corners in order from (x0, y0) and
// texture coordinates spanning 0 to 1.
void Quad(int x0, int y0, int x1, int y1, int r, int g, int b, int a) {
  Draw_Quad2D(x0, y0, r, g, b, a, 0, 0, x1, y0, r, g, b, a, 1, 0, x1, y1, r, g, b, a, 1, 1, x0, y1, r, g, b, a, 0, 1);
}

// The authored square 100 to 200 covers pixels 150 to 300, so (225, 225) is inside it and (100,
// 100) is outside. Red 255 at alpha 128 over black reads about 0x80.
TEST_F(PrimitivePixels, HalfAlphaRedOverBlackReadsHalfRed) {
  Begin();
  Quad(100, 100, 200, 200, 255, 0, 0, 128);
  PixelImage img = End();
  // The colour channels; the back buffer's alpha blends too.
  const D3DCOLOR inside = img.At(225, 225) | 0xFF000000;
  EXPECT_TRUE(ColorNear(inside, 0xFF800000, 1)) << ColorText(inside);
  EXPECT_TRUE(ColorNear(img.At(100, 100), 0xFF000000, 0)) << ColorText(img.At(100, 100));
}

// The additive quad adds red 100 to grey 100, giving 0xC8 red with the other channels unchanged.
// The next quad blends normally at full alpha, so it replaces the grey with pure 0x64 red. The
// authored x ranges 0 to 100 and 200 to 300 cover pixels 0 to 150 and 300 to 450.
TEST_F(PrimitivePixels, AnAdditiveQuadAddsAndTheNextBlendsNormally) {
  Begin(0xFF646464);  // grey 100
  Blend_ModeSet(1);
  Quad(0, 0, 100, 100, 100, 0, 0, 255);
  Quad(200, 0, 300, 100, 100, 0, 0, 255);
  PixelImage img = End();
  EXPECT_TRUE(ColorNear(img.At(75, 75), 0xFFC86464, 1)) << ColorText(img.At(75, 75));
  EXPECT_TRUE(ColorNear(img.At(375, 75), 0xFF640000, 1)) << ColorText(img.At(375, 75));
}

TEST_F(PrimitivePixels, TheFrameDiagonalReachesTheBackBuffersCorner) {
  Begin();
  Draw_LineColor2D(0, 0, 1280, 720, 255, 255, 255, 255);
  PixelImage img = End();
  // Each check allows one pixel either way around y = x * 1080 / 1920; for example, x 960 gives y
  // 540.
  for (int x : {4, 960, 1900}) {
    const int y = x * 1080 / 1920;
    bool lit = false;
    for (int dy = -1; dy <= 1; ++dy)
      for (int dx = -1; dx <= 1; ++dx) lit = lit || img.At(x + dx, y + dy) == 0xFFFFFFFF;
    EXPECT_TRUE(lit) << x << ", " << y;
  }
  EXPECT_EQ(img.At(1900, 100), 0xFF000000u);
}

}  // namespace
