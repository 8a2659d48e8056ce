// Shadows: the stencil volumes darkening the floor under a cube on the GL device, the planar
// silhouette, blob heights, the stencil pass's calls and gates on the recording device, the
// volume build of a lit cube, the shadow colour and the toon texture projection.
#include "render/shadow.h"

#include <d3d9.h>
#include <gtest/gtest.h>

#include <cmath>

#include "support/device_harness.h"
#include "support/frame_pixel_fixture.h"
#include "support/model_recording.h"
#include "support/png_dump.h"

namespace {

// Appends a 4-corner face of one colour (corners clockwise as seen from outside) with its normal.
void FaceAdd(MODEL3_DATA* m, const FLOAT3 (&p)[4], FLOAT3 n, FLOAT4 color) {
  Scene::FaceAdd(m, p, n, {color, color, color, color});
}

// A unit cube centred on (0, cy, 0) of its model, each face wound clockwise from outside.
void CubeAdd(MODEL3_DATA* m, FLOAT4 color, float cy = 0) {
  const float h = 0.5f, t = cy + h, b = cy - h;
  FaceAdd(m, {{-h, t, -h}, {-h, t, h}, {h, t, h}, {h, t, -h}}, {0, 1, 0}, color);     // top
  FaceAdd(m, {{-h, b, -h}, {h, b, -h}, {h, b, h}, {-h, b, h}}, {0, -1, 0}, color);    // bottom
  FaceAdd(m, {{-h, t, -h}, {h, t, -h}, {h, b, -h}, {-h, b, -h}}, {0, 0, -1}, color);  // front
  FaceAdd(m, {{h, t, h}, {-h, t, h}, {-h, b, h}, {h, b, h}}, {0, 0, 1}, color);       // back
  FaceAdd(m, {{h, t, -h}, {h, t, h}, {h, b, h}, {h, b, -h}}, {1, 0, 0}, color);       // right
  FaceAdd(m, {{-h, t, h}, {-h, t, -h}, {-h, b, -h}, {-h, b, h}}, {-1, 0, 0}, color);  // left
}

// A floor square of half size s at y 0, facing up.
void FloorAdd(MODEL3_DATA* m, float s, FLOAT4 color) {
  FaceAdd(m, {{-s, 0, s}, {s, 0, s}, {s, 0, -s}, {-s, 0, -s}}, {0, 1, 0}, color);
}

constexpr UINT W = 320, H = 240;
const FLOAT4 kFloor{200, 200, 200, 255};
const FLOAT4 kCube{255, 128, 0, 255};
constexpr D3DCOLOR kFloorColor = 0xFFC8C8C8;

class ShadowPixels : public FramePixelTest {
 protected:
  ShadowPixels() : FramePixelTest(W, H) {}
  void SetUp() override {
    FramePixelTest::SetUp();
    if (HasFatalFailure()) return;
    KZ.Camera_EyeSet(0, 10, -4);
    KZ.SkinningLevel = 1;
  }
  void TearDown() override {
    Shadow_Release();
    KZ.SkinningLevel = 0;
    SysState.ShadowColor[0] = SysState.ShadowColor[1] = SysState.ShadowColor[2] = 0;
    SysState.ShadowColor[3] = 0.2f;
    FramePixelTest::TearDown();
  }

  // The floor and a cube whose centre is at height 1.5 above its object's origin (which stands
  // on the floor), the cube casting the given kind.
  void SceneBuild(int kind) {
    int floor, cube;
    MODEL3_DATA* f = Scene::ModelNew(&floor);
    FloorAdd(f, 4, kFloor);
    f->ColorSource = 1;
    Scene::Ready(f, floor, 0);
    Scene::Place(floor, 0, 0, 0);
    MODEL3_DATA* c = Scene::ModelNew(&cube);
    CubeAdd(c, kCube, 1.5f);
    c->ColorSource = 1;
    c->ShadowKind = kind;
    c->ShadowSize = 0.01f;
    Scene::Ready(c, cube, 0);
    Scene::Place(cube, 0, 0, 0);
  }

  // The floor point seen through a pixel centre.
  D3DXVECTOR3 FloorAt(UINT px, UINT py) {
    D3DXMATRIX view, proj, vp, inv;
    D3DDevice->GetTransform(D3DTS_VIEW, &view);
    D3DDevice->GetTransform(D3DTS_PROJECTION, &proj);
    D3DXMatrixMultiply(&vp, &view, &proj);
    D3DXMatrixInverse(&inv, nullptr, &vp);
    const float x = (px + 0.5f) / W * 2 - 1, y = 1 - (py + 0.5f) / H * 2;
    D3DXVECTOR4 a, b;
    const D3DXVECTOR4 na{x, y, 0, 1}, nb{x, y, 1, 1};
    D3DXVec4Transform(&a, &na, &inv);
    D3DXVec4Transform(&b, &nb, &inv);
    const D3DXVECTOR3 p(a.x / a.w, a.y / a.w, a.z / a.w), q(b.x / b.w, b.y / b.w, b.z / b.w);
    const float t = p.y / (p.y - q.y);
    return D3DXVECTOR3(p.x + (q.x - p.x) * t, 0, p.z + (q.z - p.z) * t);
  }

  // The pixel a world point lands on.
  void PixelOf(float x, float y, float z, UINT* px, UINT* py) {
    D3DXMATRIX view, proj, vp;
    D3DDevice->GetTransform(D3DTS_VIEW, &view);
    D3DDevice->GetTransform(D3DTS_PROJECTION, &proj);
    D3DXMatrixMultiply(&vp, &view, &proj);
    D3DXVECTOR4 c;
    const D3DXVECTOR4 p{x, y, z, 1};
    D3DXVec4Transform(&c, &p, &vp);
    *px = static_cast<UINT>((c.x / c.w + 1) / 2 * W);
    *py = static_cast<UINT>((1 - c.y / c.w) / 2 * H);
  }
};

// Whether the ray from floor point f toward the light direction l hits the cube of half size h
// centred at c (slab test).
bool RayHitsCube(D3DXVECTOR3 f, D3DXVECTOR3 l, D3DXVECTOR3 c, float h) {
  float t0 = 0, t1 = 1e9f;
  const float o[3] = {f.x - c.x, f.y - c.y, f.z - c.z}, d[3] = {l.x, l.y, l.z};
  for (int a = 0; a < 3; ++a) {
    if (std::fabs(d[a]) < 1e-6f) {
      if (std::fabs(o[a]) > h) return false;
      continue;
    }
    float ta = (-h - o[a]) / d[a], tb = (h - o[a]) / d[a];
    if (ta > tb) std::swap(ta, tb);
    t0 = std::max(t0, ta), t1 = std::min(t1, tb);
  }
  return t0 <= t1;
}

TEST_F(ShadowPixels, AStencilVolumeDarkensExactlyTheShadowedFloorPixels) {
  SceneBuild(4);
  SceneLight.Position[0] = 3, SceneLight.Position[1] = 10, SceneLight.Position[2] = -3;
  LibOption.Stencil = false;
  const PixelImage plain = Frame();
  LibOption.Stencil = true;
  const PixelImage shadowed = Frame();
  PixelDump(plain, "shadow_stencil_off");
  PixelDump(shadowed, "shadow_stencil_on");

  // The volume extrudes along the light vector taken in the cube's space.
  const D3DXVECTOR3 lo(3, 10, -3), centre(0, 1.5f, 0);
  int dark = 0, lit = 0;
  for (UINT y = 0; y < H; ++y)
    for (UINT x = 0; x < W; ++x) {
      // The frame's alpha channel is not shown; only colour is compared.
      const D3DCOLOR a = plain.At(x, y) | 0xFF000000, b = shadowed.At(x, y) | 0xFF000000;
      if (!ColorNear(a, kFloorColor, 1)) {
        ASSERT_TRUE(ColorNear(a, b, 1)) << x << "," << y << " " << ColorText(a) << " " << ColorText(b);
        continue;
      }
      const D3DXVECTOR3 f = FloorAt(x, y);
      if (RayHitsCube(f, lo, centre, 0.45f)) {
        const int v = static_cast<int>(200 * 0.8f + 0.5f);
        ASSERT_TRUE(ColorNear(b, D3DCOLOR(0xFF000000 | v << 16 | v << 8 | v), 2))
            << x << "," << y << " " << ColorText(b);
        ++dark;
      } else if (!RayHitsCube(f, lo, centre, 0.55f)) {
        ASSERT_TRUE(ColorNear(a, b, 1)) << x << "," << y << " " << ColorText(b);
        ++lit;
      }
    }
  EXPECT_GT(dark, 200);
  EXPECT_GT(lit, 10000);
}

TEST_F(ShadowPixels, APlanarShadowIsAnOpaqueBlackSilhouetteAtTheShadowHeight) {
  SceneBuild(3);
  const PixelImage image = Frame();
  PixelDump(image, "shadow_planar");
  UINT x, y;
  PixelOf(0, 0.01f, -0.4f, &x, &y);  // under the cube, in front of it from the camera
  EXPECT_EQ(image.At(x, y) | 0xFF000000, 0xFF000000u) << ColorText(image.At(x, y));
  PixelOf(1.5f, 0, -1.5f, &x, &y);  // floor beside it
  EXPECT_TRUE(ColorNear(image.At(x, y), kFloorColor, 1)) << ColorText(image.At(x, y));
}

// ---- Calls ----

class ShadowCalls : public ModelCalls {
 protected:
  void TearDown() override {
    Shadow_Release();
    KZ.SkinningLevel = 0;
    LibOption.Stencil = false;
    ModelCalls::TearDown();
  }
  int Cube(int kind, float x, float y, float z, int* object = nullptr) {
    int id;
    MODEL3_DATA* m = Scene::ModelNew(&id);
    CubeAdd(m, kCube);
    m->ShadowKind = kind;
    m->ShadowParams[0] = 1.0f;
    m->ShadowSize = 0.25f;
    Scene::Ready(m, id, 0);
    const int o = Scene::Place(id, x, y, z);
    if (object) *object = o;
    return id;
  }
  // The render-state values given to state, in order.
  static std::vector<long long> StateValues(D3DRENDERSTATETYPE state) {
    std::vector<long long> out;
    for (const D3D9Call& c : Calls("SetRenderState"))
      if (c.args[0] == static_cast<double>(state)) out.push_back(static_cast<long long>(c.args[1]));
    return out;
  }
};

TEST_F(ShadowCalls, TwoBlobsAtOnePlaceLieOneThousandthApart) {
  Cube(1, 0, 0, 0);
  Cube(11, 0, 0, 0);
  D3D9_ClearRecordedCalls();
  Shadow_BlobDraw();
  const std::vector<WORLD_VERTEX> v = Triangles();
  ASSERT_EQ(v.size(), 12u);  // two quads of two triangles
  for (int k = 0; k < 6; ++k) EXPECT_FLOAT_EQ(v[k].y, 0.25f);
  for (int k = 6; k < 12; ++k) EXPECT_FLOAT_EQ(v[k].y, 0.251f);
  EXPECT_FLOAT_EQ(v[0].x, -5.0f);  // parameter 1 x 5
  EXPECT_FLOAT_EQ(v[1].x, 5.0f);
}

TEST_F(ShadowCalls, ThePlanarShadowIsBlackAndFlatAtTheShadowSize) {
  const int id = Cube(3, 0, 2, 0);
  D3D9_ClearRecordedCalls();
  Shadow_PlanarDraw();
  const std::vector<WORLD_VERTEX> v = Triangles();
  ASSERT_EQ(v.size(), 36u);
  for (const WORLD_VERTEX& w : v) {
    EXPECT_FLOAT_EQ(w.y, 0.25f);
    EXPECT_EQ(w.diffuse, 0xFF000000u);
    EXPECT_FLOAT_EQ(std::fabs(w.x), 0.5f);
  }
  EXPECT_EQ(Calls("DrawPrimitiveUP").size(), 1u);
  EXPECT_EQ(LastRenderState(D3DRS_LIGHTING), FALSE);
  EXPECT_FLOAT_EQ(Model3_Get(id)->ShadowParams[2], 1.0f);  // the direction is stored
}

TEST_F(ShadowCalls, SkinningLevelZeroOrTheStencilSwitchOffDrawsNoStencilPass) {
  Cube(4, 0, 0, 0);
  for (int level : {0, 1})
    for (bool stencil : {false, true}) {
      KZ.SkinningLevel = static_cast<int16_t>(level);
      LibOption.Stencil = stencil;
      D3D9_ClearRecordedCalls();
      Shadow_StencilDraw();
      const bool drawn = level > 0 && stencil;
      EXPECT_EQ(!StateValues(D3DRS_STENCILENABLE).empty(), drawn) << level << stencil;
      EXPECT_EQ(!Calls("DrawPrimitive").empty(), drawn);
    }
}

TEST_F(ShadowCalls, TheStencilPassIncrementsFrontFacesThenDecrementsBackFacesThenDarkens) {
  SceneLight.Position[1] = 10;
  Cube(4, 0, 0, 0);
  KZ.SkinningLevel = 1;
  LibOption.Stencil = true;
  D3DDevice->SetTexture(0, nullptr);
  D3D9_ClearRecordedCalls();
  Shadow_StencilDraw();
  // The order of the calls that matter.
  std::vector<std::string> seq;
  for (const D3D9Call& c : D3D9_RecordedCalls()) {
    if (c.method == "SetRenderState" &&
        (c.args[0] == static_cast<double>(D3DRS_CULLMODE) || c.args[0] == static_cast<double>(D3DRS_STENCILPASS) ||
         c.args[0] == static_cast<double>(D3DRS_STENCILFUNC)))
      seq.push_back(c.text);
    if (c.method == "DrawPrimitiveUP" || c.method == "DrawPrimitive" || c.method == "SetTexture") seq.push_back(c.text);
  }
  const std::string incr = "SetRenderState(55, 7)", decr = "SetRenderState(55, 8)", cw = "SetRenderState(22, 2)";
  auto at = [&](const std::string& s, size_t from = 0) {
    for (size_t i = from; i < seq.size(); ++i)
      if (seq[i].rfind(s, 0) == 0) return i;
    return seq.size();
  };
  const size_t i1 = at(incr), up1 = at("DrawPrimitiveUP", i1), c2 = at(cw, up1), d2 = at(decr, up1),
               up2 = at("DrawPrimitiveUP", std::max(c2, d2)), unbind = at("SetTexture(0, null)", up2),
               lesseq = at("SetRenderState(56, 4)", up2), quad = at("DrawPrimitive(5, 0, 2)", up2);
  EXPECT_LT(i1, up1);
  EXPECT_LT(up1, c2);
  EXPECT_LT(up1, d2);
  EXPECT_LT(up2, unbind);
  EXPECT_LT(unbind, quad);
  EXPECT_LT(lesseq, quad);
  EXPECT_LT(quad, seq.size());
  EXPECT_EQ(StateValues(D3DRS_STENCILENABLE).back(), FALSE);
  EXPECT_EQ(StateValues(D3DRS_ZENABLE).back(), TRUE);
}

TEST_F(ShadowCalls, ACubeLitFromAboveExtrudesTheEdgesOfItsFacesAwayFromTheLight) {
  SceneLight.Position[1] = 10;
  int object;
  Cube(4, 0, 0, 0, &object);
  Shadow_VolumeBuild();
  ASSERT_GT(ShadowVolumes.size(), static_cast<size_t>(object));
  const SHADOW_VOLUME& v = ShadowVolumes[object];
  // Bottom and the four sides face away (or edge-on): 10 triangles, 30 edges, 6 vertices each.
  ASSERT_EQ(v.Count, 180);
  for (int k = 0; k < v.Count; k += 6) {
    EXPECT_FLOAT_EQ(v.Vertices[k + 2].y, v.Vertices[k].y - 100.0f);  // A' = A - 10 x light
    EXPECT_FLOAT_EQ(v.Vertices[k + 4].y, v.Vertices[k + 1].y - 100.0f);
  }
  // A model without shadow kind 4, or an invisible object, casts nothing.
  CharaObject_Get(object)->Visible = 0;
  Shadow_VolumeBuild();
  EXPECT_EQ(ShadowVolumes[object].Count, 0);
}

TEST_F(ShadowCalls, EveryObjectUpToTheObjectLimitGetsItsVolume) {
  SceneLight.Position[1] = 10;
  int id;
  MODEL3_DATA* m = Scene::ModelNew(&id);
  CubeAdd(m, kCube);
  m->ShadowKind = 4;
  Scene::Ready(m, id, 0);
  int last = -1;
  for (int o; (o = CharaObject_Create()) >= 0;) {
    CharaObject_Get(o)->ModelId = id;
    CharaObject_MatrixUpdate(o);
    last = o;
  }
  ASSERT_EQ(last, KZ_Lib::CHARA_OBJECT_MAX - 1);
  Shadow_VolumeBuild();
  ASSERT_EQ(ShadowVolumes.size(), static_cast<size_t>(KZ_Lib::CHARA_OBJECT_MAX));
  EXPECT_EQ(ShadowVolumes[last].Count, 180);
}

TEST_F(ShadowCalls, TheShadowColourGivesTheQuadColour) {
  Shadow_ColorSet(0, 0, 0, 0.5f);
  EXPECT_EQ(Shadow_QuadColor(), 0x7F000000u);
  float c[4];
  Shadow_ColorGet(c);
  EXPECT_FLOAT_EQ(c[3], 0.5f);
  Shadow_ColorSet(1, 0.5f, 0.25f, 0.2f);
  EXPECT_EQ(Shadow_QuadColor(), 0x33FF7F3Fu);
  // Once the quad exists it is refilled for the back buffer.
  KZ.SkinningLevel = 1;
  LibOption.Stencil = true;
  Shadow_StencilDraw();
  ASSERT_NE(ShadowResources.Quad, nullptr);
  Shadow_ColorSet(0, 0, 0, 0.5f);
  void* data = nullptr;
  ASSERT_EQ(ShadowResources.Quad->Lock(0, 0, &data, D3DLOCK_READONLY), D3D_OK);
  const SHADOW_QUAD_VERTEX* q = static_cast<const SHADOW_QUAD_VERTEX*>(data);
  EXPECT_EQ(q[0].color, 0x7F000000u);
  // Over every pixel of the back buffer, its corners half a pixel before the pixels' edges.
  EXPECT_FLOAT_EQ(q[0].y, 1079.5f);
  EXPECT_FLOAT_EQ(q[1].x, -0.5f);
  EXPECT_FLOAT_EQ(q[1].y, -0.5f);
  EXPECT_FLOAT_EQ(q[3].x, 1919.5f);
  ShadowResources.Quad->Unlock();
  SysState.ShadowColor[0] = SysState.ShadowColor[1] = SysState.ShadowColor[2] = 0;
  SysState.ShadowColor[3] = 0.2f;
}

TEST_F(ShadowCalls, TheToonProjectionIsFiniteForEveryLightAndUsesCameraSpacePositions) {
  const float lights[][3] = {{0, 0, 0}, {0, 10, 0}, {0, -10, 0}, {5, 10, -5}};
  for (const auto& l : lights) {
    SceneLight.Position[0] = l[0], SceneLight.Position[1] = l[1], SceneLight.Position[2] = l[2];
    D3D9_ClearRecordedCalls();
    Toon_TexMatrixSet();
    D3DXMATRIX m;
    ASSERT_EQ(D3DDevice->GetTransform(D3DTS_TEXTURE1, &m), D3D_OK);
    for (int r = 0; r < 4; ++r)
      for (int c = 0; c < 4; ++c) EXPECT_TRUE(std::isfinite(m.m[r][c])) << l[0] << "," << l[1] << "," << l[2];
  }
  DWORD index = 0, flags = 0;
  D3DDevice->GetTextureStageState(1, D3DTSS_TEXCOORDINDEX, &index);
  D3DDevice->GetTextureStageState(1, D3DTSS_TEXTURETRANSFORMFLAGS, &flags);
  EXPECT_EQ(index, static_cast<DWORD>(D3DTSS_TCI_CAMERASPACEPOSITION));
  EXPECT_EQ(flags, static_cast<DWORD>(D3DTTFF_COUNT2));
  // The light at the origin gives no direction: identity.
  SceneLight = LIGHT_SETTINGS{};
  D3DXMATRIX view;
  Toon_LightView(&view);
  EXPECT_FLOAT_EQ(view.m[0][0], 1.0f);
  EXPECT_FLOAT_EQ(view.m[3][2], 0.0f);
}

}  // namespace
