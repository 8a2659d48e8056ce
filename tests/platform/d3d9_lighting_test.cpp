// Fixed-function lighting on the GL device against a CPU reference of the Direct3D 9 lighting
// equation: one point light with attenuation and range, vertex colours as material source,
// material ambient and emissive, global ambient, specular (from the second vertex colour when the
// format has one, from the material otherwise) with a local viewer, normalised normals; Gouraud
// and flat shading, texture stage 0 modulating.
#include <d3d9.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <ostream>
#include <vector>

#include "support/device_harness.h"

namespace {

// Reference maths runs in double so its own rounding stays well under the two-step tolerance the
// pixel comparison allows.
struct Vec3 {
  double x, y, z;
};
Vec3 operator-(Vec3 a, Vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vec3 operator+(Vec3 a, Vec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
double Dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
// Divides by the length, so a zero vector yields NaN components; callers pass grid normals, whose
// z is always -1, light directions, and vectors between distinct points.
Vec3 Normalize(Vec3 a) {
  double l = std::sqrt(Dot(a, a));
  return {a.x / l, a.y / l, a.z / l};
}

struct Rgba {
  double r, g, b, a;
};
// D3DCOLOR packs A, R, G, B from the high byte down, and each byte maps 0..255 onto 0..1. For
// kAmbient 0xFF202830 that gives r = 32/255 ≈ 0.125, g ≈ 0.157, b ≈ 0.188 and a = 1.
Rgba FromColor(D3DCOLOR c) {
  return {((c >> 16) & 255) / 255.0, ((c >> 8) & 255) / 255.0, (c & 255) / 255.0, ((c >> 24) & 255) / 255.0};
}
Rgba FromValue(const D3DCOLORVALUE& v) { return {v.r, v.g, v.b, v.a}; }
// Direct3D saturates each lit vertex colour before interpolation, so the reference clamps at the
// same point; Shade clamps again after each texture and specular step.
double Clamp01(double v) { return v < 0 ? 0 : v > 1 ? 1 : v; }

// Format-neutral vertex: Draw converts it to FullVertex or PlainVertex and LightVertex reads the
// same values, so device and reference get the same inputs up to the float conversion. specular
// reaches the device only when the case uses the full format.
struct Vertex {
  Vec3 position, normal;
  D3DCOLOR diffuse, specular;
  float u, v;
};

// color0 is the lit diffuse colour with the vertex's alpha; color1 is the specular colour that
// Shade adds after texturing.
struct Lit {
  Rgba color0, color1;
};

// The Direct3D 9 lighting equation for one vertex in camera space (world and view are identity).
Lit LightVertex(const Vertex& vx, bool vertexSpecular, const D3DLIGHT9& light, const D3DMATERIAL9& m,
                D3DCOLOR globalAmbient) {
  // World and view are identity, so the model-space position already is the camera-space one and
  // the eye sits at the origin.
  Vec3 P = vx.position;
  // Matches D3DRS_NORMALIZENORMALS in SetCommonStates; the grid's normals (0.6x, 0.6y, -1) are not
  // unit length.
  Vec3 N = Normalize(vx.normal);
  Vec3 L;
  double att = 1.0;
  // For a point light Direction stays zeroed by SetCommonStates, so dir is NaN, but only the
  // directional and spot branches read it.
  Vec3 dir = Normalize(Vec3{light.Direction.x, light.Direction.y, light.Direction.z});
  if (light.Type == D3DLIGHT_DIRECTIONAL) {
    // L always points from the vertex towards the light, so for a directional light it is the
    // reverse of the direction the light travels.
    L = Vec3{-dir.x, -dir.y, -dir.z};
  } else {
    Vec3 lp{light.Position.x, light.Position.y, light.Position.z};
    Vec3 d = lp - P;
    double dist = std::sqrt(Dot(d, d));
    L = Vec3{d.x / dist, d.y / dist, d.z / dist};
    // Attenuation is 1 / (a0 + a1·d + a2·d²) within Range and zero beyond. For vertex (0, 0, 5)
    // and the light at (0.2, 0.3, 2), d ≈ 3.022, so att = 1 / (0.6 + 0.302 + 0.183) ≈ 0.922.
    att = dist <= light.Range
              ? 1.0 / (light.Attenuation0 + light.Attenuation1 * dist + light.Attenuation2 * dist * dist)
              : 0.0;
    if (light.Type == D3DLIGHT_SPOT) {
      // rho is the cosine between the light's axis and the ray from the light to the vertex; Theta
      // and Phi are full cone angles, hence the halves.
      double rho = -Dot(L, dir);
      double inner = std::cos(light.Theta / 2.0), outer = std::cos(light.Phi / 2.0);
      // The factor is 1 inside the inner cone, 0 at or outside the outer one, and a power of the
      // linear fraction between them. With Theta 0.4, Phi 0.9 and Falloff 1.5, inner ≈ 0.980 and
      // outer ≈ 0.900, and rho = 0.94 gives (0.04 / 0.08)^1.5 ≈ 0.354.
      double spot = rho > inner ? 1.0 : rho <= outer ? 0.0 : std::pow((rho - outer) / (inner - outer), light.Falloff);
      att *= spot;
    }
  }
  // The vertex's diffuse colour takes the place of the material's diffuse, as COLORVERTEX is on by
  // default; ambient and emissive always come from the material.
  Rgba Cd = FromColor(vx.diffuse);
  Rgba Ca = FromValue(m.Ambient);
  Rgba Cs = vertexSpecular ? FromColor(vx.specular) : FromValue(m.Specular);
  Rgba Ce = FromValue(m.Emissive);
  Rgba Ga = FromColor(globalAmbient);
  double NdotL = Dot(N, L);
  // Faces turned away from the light get no diffuse term; attenuation, including the spot factor,
  // scales both this and the specular term.
  double diff = NdotL > 0 ? NdotL * att : 0;
  double specular = 0;
  // Gating on NdotL keeps the unlit side free of highlights even where the half vector still faces
  // the normal.
  if (NdotL > 0) {
    // Local viewer: the view vector runs from the vertex to the eye at the origin rather than
    // being fixed along z.
    Vec3 V = Normalize(Vec3{-P.x, -P.y, -P.z});
    double NdotH = Dot(N, Normalize(V + L));
    // Blinn-Phong highlight: the half vector's cosine raised to the material Power, which is 12
    // here.
    if (NdotH > 0) specular = std::pow(NdotH, m.Power) * att;
  }
  Lit out;
  // Per channel: emissive + ambient × (global ambient + light ambient × att) + diffuse colour ×
  // light diffuse × diffuse factor, clamped. Alpha is the vertex diffuse alpha, unchanged.
  out.color0 = {Clamp01(Ce.r + Ca.r * (Ga.r + light.Ambient.r * att) + Cd.r * light.Diffuse.r * diff),
                Clamp01(Ce.g + Ca.g * (Ga.g + light.Ambient.g * att) + Cd.g * light.Diffuse.g * diff),
                Clamp01(Ce.b + Ca.b * (Ga.b + light.Ambient.b * att) + Cd.b * light.Diffuse.b * diff), Cd.a};
  out.color1 = {Clamp01(Cs.r * light.Specular.r * specular), Clamp01(Cs.g * light.Specular.g * specular),
                Clamp01(Cs.b * light.Specular.b * specular), Cs.a};
  return out;
}

// Texture stage 0 modulating, then the specular sum: the pixel Direct3D writes.
D3DCOLOR Shade(const Rgba& c0, const Rgba& c1, const Rgba& tex, bool specular) {
  // Rounds a clamped 0..1 value to the nearest of 256 steps, so 0.5 becomes 128.
  auto ch = [](double v) { return static_cast<unsigned>(std::lround(Clamp01(v) * 255.0)); };
  // Stage 0 MODULATE of texture and diffuse, as SetCommonStates configures it.
  double r = Clamp01(tex.r * c0.r), g = Clamp01(tex.g * c0.g), b = Clamp01(tex.b * c0.b);
  // The specular sum comes after the texture stages and touches only red, green and blue.
  if (specular) {
    r = Clamp01(r + c1.r);
    g = Clamp01(g + c1.g);
    b = Clamp01(b + c1.b);
  }
  // Alpha is texture alpha times diffuse alpha; the specular colour never reaches it.
  return (ch(tex.a * c0.a) << 24) | (ch(r) << 16) | (ch(g) << 8) | ch(b);
}

// Field order and size must follow the FVF layout, since Draw passes sizeof(FullVertex) as the
// stride.
struct FullVertex {  // XYZ | NORMAL | DIFFUSE | SPECULAR | TEX1
  float x, y, z, nx, ny, nz;
  D3DCOLOR diffuse, specular;
  float u, v;
};
// Same layout without the specular colour; lacking it, the device takes specular from the
// material.
struct PlainVertex {  // XYZ | NORMAL | DIFFUSE | TEX1
  float x, y, z, nx, ny, nz;
  D3DCOLOR diffuse;
  float u, v;
};

// vertexSpecular picks FullVertex and the vertex specular source, and flat picks D3DSHADE_FLAT.
// Two-field initialisers leave type as a point light.
struct LightCase {
  bool vertexSpecular;
  bool flat;
  D3DLIGHTTYPE type = D3DLIGHT_POINT;
};
// Lets googletest print a failing parameter readably; type appears as its enum number.
void PrintTo(const LightCase& c, std::ostream* os) {
  *os << "light " << c.type << (c.vertexSpecular ? ", vertex specular" : "") << (c.flat ? ", flat" : "");
}

class Lighting : public ::testing::TestWithParam<LightCase> {
 protected:
  // kSize is the square render target's side in pixels; kGrid quads per side give 4 × 4 quads, 32
  // triangles and 96 vertices.
  static constexpr UINT kSize = 96;
  static constexpr int kGrid = 4;

  // Every test here draws, so without a device the test stops with the harness's error text.
  void SetUp() override { ASSERT_TRUE(h_.Create(kSize, kSize)) << h_.Error(); }

  // A grid of quads in the plane z = 5 facing the camera, normals leaning outwards, colours
  // varying over the grid. Triangles in drawing order.
  std::vector<Vertex> Triangles() const {
    auto at = [](int i, int j) {
      // Grid indices 0..4 map to -0.9..0.9 in steps of 0.45, which is a 21.6-pixel quad on the
      // 96-pixel target under the orthographic projection.
      double x = -0.9 + 1.8 * i / kGrid, y = -0.9 + 1.8 * j / kGrid;
      Vertex v;
      v.position = {x, y, 5.0};
      // z = -1 faces the camera, which looks along +z; the x and y terms tilt the normals outwards
      // so that N·L and the highlight vary across the grid.
      v.normal = {x * 0.6, y * 0.6, -1.0};
      // Every channel stays within a byte for i and j in 0..4: alpha runs 80..240 and the others
      // reach at most 240.
      v.diffuse = D3DCOLOR_ARGB(160 + 20 * i, 80 + 40 * i, 60 + 45 * j, 200 - 30 * i + 10 * j);
      v.specular = D3DCOLOR_ARGB(255, 255 - 30 * j, 200, 120 + 30 * i);
      // Every vertex samples the middle of the 1×1 texture, so the texel is the same everywhere.
      v.u = v.v = 0.5f;
      return v;
    };
    std::vector<Vertex> tris;
    for (int j = 0; j < kGrid; ++j)
      for (int i = 0; i < kGrid; ++i) {
        // Each quad becomes triangles a, b, c and c, d, a, so in flat mode each triangle's colour
        // comes from its first listed vertex.
        Vertex a = at(i, j), b = at(i + 1, j), c = at(i + 1, j + 1), d = at(i, j + 1);
        tris.insert(tris.end(), {a, b, c, c, d, a});
      }
    return tris;
  }

  void SetCommonStates(D3DLIGHT9* light, D3DMATERIAL9* material, D3DLIGHTTYPE type = D3DLIGHT_POINT) {
    IDirect3DDevice9* d = h_.Device();
    // Identity world and view; the projection keeps x and y and scales z by 0.1, so the plane z =
    // 5 lands at depth 0.5.
    D3DMATRIX m{};
    m._11 = m._22 = m._33 = m._44 = 1.0f;
    d->SetTransform(D3DTS_WORLD, &m);
    d->SetTransform(D3DTS_VIEW, &m);
    m._33 = 0.1f;  // depth z / 10
    d->SetTransform(D3DTS_PROJECTION, &m);
    *light = D3DLIGHT9{};
    light->Type = D3DLIGHT_POINT;
    light->Diffuse = {0.9f, 0.8f, 0.7f, 1.0f};
    light->Specular = {1.0f, 1.0f, 1.0f, 1.0f};
    light->Ambient = {0.15f, 0.1f, 0.05f, 0.0f};
    // Sits between the eye and the plane z = 5, off centre, so distances and angles differ at
    // every vertex.
    light->Position = {0.2f, 0.3f, 2.0f};
    // Every vertex lies about 3 units away, well inside Range, so the cut-off never applies in
    // these cases.
    light->Range = 50.0f;
    light->Attenuation0 = 0.6f;
    light->Attenuation1 = 0.1f;
    light->Attenuation2 = 0.02f;
    if (type == D3DLIGHT_SPOT) {
      // A cone around +z from the light: full inside 0.4 rad, nothing outside 0.9 rad.
      light->Type = D3DLIGHT_SPOT;
      light->Direction = {0.0f, 0.0f, 1.0f};
      light->Theta = 0.4f;
      light->Phi = 0.9f;
      light->Falloff = 1.5f;
    } else if (type == D3DLIGHT_DIRECTIONAL) {
      light->Type = D3DLIGHT_DIRECTIONAL;
      // The reference normalises and negates this, so L ≈ (0.28, 0.19, -0.94) at every vertex.
      light->Direction = {-0.3f, -0.2f, 1.0f};
    }
    *material = D3DMATERIAL9{};
    material->Diffuse = {0.5f, 0.5f, 0.5f, 1.0f};
    material->Ambient = {0.6f, 0.5f, 0.4f, 1.0f};
    material->Specular = {0.7f, 0.6f, 0.5f, 1.0f};
    material->Emissive = {0.05f, 0.02f, 0.0f, 0.0f};
    material->Power = 12.0f;
    // The light index is only a slot on the device; the reference receives the D3DLIGHT9 itself.
    d->SetLight(1, light);
    d->LightEnable(1, TRUE);
    d->SetMaterial(material);
    // The same kAmbient is passed to LightVertex as the global ambient.
    d->SetRenderState(D3DRS_AMBIENT, kAmbient);
    // No culling, so the winding of the generated triangles cannot hide any of them.
    d->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    d->SetRenderState(D3DRS_NORMALIZENORMALS, TRUE);
    // Matches the lighting test, which always calls Shade with specular on.
    d->SetRenderState(D3DRS_SPECULARENABLE, TRUE);
    d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    d->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    d->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    d->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    d->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    d->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
  }

  // Draws the triangles in a scene of their own.
  void Draw(const std::vector<Vertex>& tris, bool vertexSpecular) {
    IDirect3DDevice9* d = h_.Device();
    // DrawPrimitiveUP takes a triangle count, and tris always holds whole triples.
    UINT count = static_cast<UINT>(tris.size() / 3);
    ASSERT_EQ(d->BeginScene(), D3D_OK);
    // Only the full format carries a second colour; without it the device falls back to the
    // material specular, as LightVertex does.
    if (vertexSpecular) {
      std::vector<FullVertex> v;
      for (const Vertex& t : tris)
        v.push_back({float(t.position.x), float(t.position.y), float(t.position.z), float(t.normal.x),
                     float(t.normal.y), float(t.normal.z), t.diffuse, t.specular, t.u, t.v});
      d->SetFVF(D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_DIFFUSE | D3DFVF_SPECULAR | D3DFVF_TEX1);
      ASSERT_EQ(d->DrawPrimitiveUP(D3DPT_TRIANGLELIST, count, v.data(), sizeof(FullVertex)), D3D_OK);
    } else {
      std::vector<PlainVertex> v;
      for (const Vertex& t : tris)
        v.push_back({float(t.position.x), float(t.position.y), float(t.position.z), float(t.normal.x),
                     float(t.normal.y), float(t.normal.z), t.diffuse, t.u, t.v});
      d->SetFVF(D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_DIFFUSE | D3DFVF_TEX1);
      ASSERT_EQ(d->DrawPrimitiveUP(D3DPT_TRIANGLELIST, count, v.data(), sizeof(PlainVertex)), D3D_OK);
    }
    ASSERT_EQ(d->EndScene(), D3D_OK);
  }

  // Screen position of a camera-space point (Direct3D: pixel centres at whole coordinates).
  static void ToScreen(const Vec3& p, double* sx, double* sy) {
    *sx = (p.x + 1.0) * 0.5 * kSize;
    *sy = (1.0 - p.y) * 0.5 * kSize;
  }

  // Calls check(pixel x, y, barycentrics, triangle index) for the pixels well inside each triangle.
  template <class F>
  static void ForInteriorPixels(const std::vector<Vertex>& tris, F check) {
    // t is the index of a triangle's first vertex, stepping by three; the bound skips any trailing
    // partial triple.
    for (size_t t = 0; t + 2 < tris.size(); t += 3) {
      double x[3], y[3];
      for (int k = 0; k < 3; ++k) ToScreen(tris[t + k].position, &x[k], &y[k]);
      // Twice the signed area; dividing the edge functions by it makes the weights positive inside
      // the triangle for either winding.
      double area = (x[1] - x[0]) * (y[2] - y[0]) - (x[2] - x[0]) * (y[1] - y[0]);
      for (int py = 0; py < static_cast<int>(kSize); ++py)
        for (int px = 0; px < static_cast<int>(kSize); ++px) {
          // Each weight is the signed area opposite its vertex over the whole, so w0 belongs to
          // tris[t], w1 to t + 1 and w2 to t + 2.
          double w0 = ((x[1] - px) * (y[2] - py) - (x[2] - px) * (y[1] - py)) / area;
          double w1 = ((x[2] - px) * (y[0] - py) - (x[0] - px) * (y[2] - py)) / area;
          double w2 = 1.0 - w0 - w1;
          // Pixels within 12% of an edge are skipped, so rasterisation rules and edge precision
          // never decide a result, and each tested pixel lies in exactly one triangle.
          if (w0 < 0.12 || w1 < 0.12 || w2 < 0.12) continue;
          check(px, py, w0, w1, w2, t);
        }
    }
  }

  static constexpr D3DCOLOR kAmbient = 0xFF202830;
  DeviceHarness h_;
};

TEST_P(Lighting, MatchesTheDirect3DLightingEquation) {
  const LightCase c = GetParam();
  IDirect3DDevice9* d = h_.Device();
  D3DLIGHT9 light;
  D3DMATERIAL9 material;
  SetCommonStates(&light, &material, c.type);
  // A 1×1 texture, so every pixel modulates by this one colour.
  const D3DCOLOR texel = 0xF0E0C0A0;
  IDirect3DTexture9* tex = h_.MakeTexture(1, 1, {texel});
  d->SetTexture(0, tex);
  d->SetRenderState(D3DRS_SHADEMODE, c.flat ? D3DSHADE_FLAT : D3DSHADE_GOURAUD);
  d->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
  std::vector<Vertex> tris = Triangles();
  Draw(tris, c.vertexSpecular);
  PixelImage img = h_.ReadBackBuffer();

  // lit runs parallel to tris, so lit[tri] is the first vertex of the triangle that
  // ForInteriorPixels reports.
  std::vector<Lit> lit;
  double brightest = 0;
  for (const Vertex& v : tris) {
    lit.push_back(LightVertex(v, c.vertexSpecular, light, material, kAmbient));
    // The green specular peak over all vertices shows the scene holds a highlight, so a device
    // that drops specular cannot pass by matching near-zero values.
    brightest = std::max(brightest, lit.back().color1.g);
  }
  ASSERT_GT(brightest, 0.3) << "the scene should hold a specular highlight";
  if (c.type == D3DLIGHT_SPOT) {
    // The cone's edge falls across the grid: some vertices lit fully, some partly, some not.
    int full = 0, none = 0;
    for (const Vertex& v : tris) {
      // Recomputes the ray from the light at (0.2, 0.3, 2). Since the spot points along +z, d.z is
      // the cosine to compare with the half-angles 0.2 and 0.45 set in SetCommonStates.
      Vec3 d = Normalize(Vec3{v.position.x - 0.2, v.position.y - 0.3, v.position.z - 2.0});
      full += d.z > std::cos(0.2);
      none += d.z <= std::cos(0.45);
    }
    ASSERT_GT(full, 0);
    ASSERT_GT(none, 0);
  }
  Rgba t = FromColor(texel);
  int checked = 0, wrong = 0;
  ForInteriorPixels(tris, [&](int px, int py, double w0, double w1, double w2, size_t tri) {
    Rgba c0, c1;
    // Flat shading takes both colours from the triangle's first vertex.
    if (c.flat) {
      c0 = lit[tri].color0;
      c1 = lit[tri].color1;
    } else {
      // Gouraud: both colours are interpolated linearly with the pixel's barycentric weights,
      // after per-vertex clamping.
      const Lit& a = lit[tri];
      const Lit& b = lit[tri + 1];
      const Lit& e = lit[tri + 2];
      auto mix = [&](const Rgba& p, const Rgba& q, const Rgba& r) {
        return Rgba{p.r * w0 + q.r * w1 + r.r * w2, p.g * w0 + q.g * w1 + r.g * w2, p.b * w0 + q.b * w1 + r.b * w2,
                    p.a * w0 + q.a * w1 + r.a * w2};
      };
      c0 = mix(a.color0, b.color0, e.color0);
      c1 = mix(a.color1, b.color1, e.color1);
    }
    D3DCOLOR want = Shade(c0, c1, t, true);
    D3DCOLOR got = img.At(px, py);
    ++checked;
    // Allows two steps per channel; every miss is counted, but only the first six are reported.
    if (!ColorNear(got, want, 2) && wrong++ < 6)
      ADD_FAILURE() << "pixel (" << px << ", " << py << ") is " << ColorText(got) << ", reference " << ColorText(want);
  });
  // Guards against the interior filter leaving too few pixels for the comparison to mean anything.
  EXPECT_GT(checked, 2000);
  EXPECT_EQ(wrong, 0);
  // The texture is unbound before the test drops its reference.
  d->SetTexture(0, nullptr);
  tex->Release();
}

// A separate fixture name lets this test have its own parameter list while reusing the drawing
// helpers.
class LightingOff : public Lighting {};

TEST_P(LightingOff, PassesTheVertexColourThrough) {
  const LightCase c = GetParam();
  IDirect3DDevice9* d = h_.Device();
  D3DLIGHT9 light;
  D3DMATERIAL9 material;
  SetCommonStates(&light, &material);
  // With lighting off the vertex diffuse colour passes through unlit, and with specular off the
  // full format's second colour adds nothing.
  d->SetRenderState(D3DRS_LIGHTING, FALSE);
  d->SetRenderState(D3DRS_SPECULARENABLE, FALSE);
  // Flat shading makes every interior pixel equal its first vertex's colour exactly, which is why
  // the check needs no tolerance.
  d->SetRenderState(D3DRS_SHADEMODE, D3DSHADE_FLAT);
  d->SetTexture(0, nullptr);  // an unbound stage reads white
  d->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
  std::vector<Vertex> tris = Triangles();
  Draw(tris, c.vertexSpecular);
  PixelImage img = h_.ReadBackBuffer();
  int wrong = 0;
  // Exact comparison, alpha included: modulating by the white of an unbound stage leaves all four
  // channels unchanged.
  ForInteriorPixels(tris, [&](int px, int py, double, double, double, size_t tri) {
    if (img.At(px, py) != tris[tri].diffuse && wrong++ < 6)
      ADD_FAILURE() << "pixel (" << px << ", " << py << ") is " << ColorText(img.At(px, py)) << ", vertex "
                    << ColorText(tris[tri].diffuse);
  });
  EXPECT_EQ(wrong, 0);
}

// Material colours stand in for vertex colours the vertex format lacks, and for all of them when
// COLORVERTEX is off.
TEST(LightingSources, MaterialColoursWhereTheVertexGivesNone) {
  DeviceHarness h;
  ASSERT_TRUE(h.Create(32, 32)) << h.Error();
  IDirect3DDevice9* d = h.Device();
  // The same camera as SetCommonStates: identity world and view, and depth z / 10.
  D3DMATRIX m{};
  m._11 = m._22 = m._33 = m._44 = 1.0f;
  d->SetTransform(D3DTS_WORLD, &m);
  d->SetTransform(D3DTS_VIEW, &m);
  m._33 = 0.1f;
  d->SetTransform(D3DTS_PROJECTION, &m);
  D3DLIGHT9 light{};
  light.Type = D3DLIGHT_DIRECTIONAL;
  light.Diffuse = {0.8f, 0.6f, 0.4f, 1.0f};
  light.Ambient = {0.1f, 0.1f, 0.1f, 0.0f};
  light.Direction = {0.0f, 0.0f, 1.0f};  // straight at the quad, whose normal faces back
  d->SetLight(0, &light);
  d->LightEnable(0, TRUE);
  D3DMATERIAL9 material{};
  material.Diffuse = {0.5f, 1.0f, 0.25f, 1.0f};
  material.Ambient = {1.0f, 0.5f, 0.0f, 1.0f};
  material.Emissive = {0.0f, 0.0f, 0.2f, 0.0f};
  d->SetMaterial(&material);
  d->SetRenderState(D3DRS_AMBIENT, 0xFF404040);
  // Reference for the facing quad: N·L = 1, there is no attenuation and the material has no
  // specular. With the material diffuse (0.5, 1, 0.25) and global ambient 0x40 ≈ 0.251, r = 0.351
  // + 0.4 = 0.751, g = 0.176 + 0.6 = 0.776 and b = 0.2 + 0.1 = 0.3.
  auto expected = [&](const Rgba& cd) {
    Rgba g = FromColor(0xFF404040);
    Rgba c0{Clamp01(0.0 + 1.0 * (g.r + 0.1) + cd.r * 0.8), Clamp01(0.0 + 0.5 * (g.g + 0.1) + cd.g * 0.6),
            Clamp01(0.2 + 0.0 * (g.b + 0.1) + cd.b * 0.4), cd.a};
    // No texture is bound, so stage 0 modulates by white.
    return Shade(c0, Rgba{0, 0, 0, 0}, Rgba{1, 1, 1, 1}, false);
  };
  struct PositionNormal {
    float x, y, z, nx, ny, nz;
  };
  struct PositionNormalColor {
    float x, y, z, nx, ny, nz;
    D3DCOLOR c;
  };
  // The quad spans most of the 32-pixel target and covers the centre pixel (16, 16) that every
  // check reads.
  const float e = 0.8f;
  // No vertex colour: the material's diffuse.
  PositionNormal plain[4] = {{-e, e, 5, 0, 0, -1}, {e, e, 5, 0, 0, -1}, {e, -e, 5, 0, 0, -1}, {-e, -e, 5, 0, 0, -1}};
  d->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
  d->SetFVF(D3DFVF_XYZ | D3DFVF_NORMAL);
  ASSERT_EQ(d->BeginScene(), D3D_OK);
  // Four fan vertices make two triangles.
  ASSERT_EQ(d->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, plain, sizeof(PositionNormal)), D3D_OK);
  d->EndScene();
  D3DCOLOR want = expected(FromValue(material.Diffuse));
  EXPECT_TRUE(ColorNear(h.ReadBackBuffer().At(16, 16), want, 2))
      << ColorText(h.ReadBackBuffer().At(16, 16)) << " not " << ColorText(want);
  // A vertex colour is the diffuse source by default...
  PositionNormalColor coloured[4];
  for (int i = 0; i < 4; ++i)
    coloured[i] = {plain[i].x, plain[i].y, plain[i].z, plain[i].nx, plain[i].ny, plain[i].nz, 0xFF2080C0};
  d->SetFVF(D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_DIFFUSE);
  ASSERT_EQ(d->BeginScene(), D3D_OK);
  d->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, coloured, sizeof(PositionNormalColor));
  d->EndScene();
  want = expected(FromColor(0xFF2080C0));
  EXPECT_TRUE(ColorNear(h.ReadBackBuffer().At(16, 16), want, 2))
      << ColorText(h.ReadBackBuffer().At(16, 16)) << " not " << ColorText(want);
  // ...and not with COLORVERTEX off.
  d->SetRenderState(D3DRS_COLORVERTEX, FALSE);
  // There is no Clear before this draw: the opaque quad overwrites the same pixels, so the read
  // shows only this draw.
  ASSERT_EQ(d->BeginScene(), D3D_OK);
  d->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, coloured, sizeof(PositionNormalColor));
  d->EndScene();
  want = expected(FromValue(material.Diffuse));
  EXPECT_TRUE(ColorNear(h.ReadBackBuffer().At(16, 16), want, 2))
      << ColorText(h.ReadBackBuffer().At(16, 16)) << " not " << ColorText(want);
}

// Seven cases: a point light in all four format and shading combinations, a spot light in two and
// a directional light in one.
INSTANTIATE_TEST_SUITE_P(Formats, Lighting,
                         ::testing::Values(LightCase{true, false}, LightCase{true, true}, LightCase{false, false},
                                           LightCase{false, true}, LightCase{true, false, D3DLIGHT_SPOT},
                                           LightCase{false, true, D3DLIGHT_SPOT},
                                           LightCase{true, false, D3DLIGHT_DIRECTIONAL}),
                         [](const ::testing::TestParamInfo<LightCase>& info) {
                           // Test names must be unique within the suite, and each case differs in
                           // at least one of light type, specular source or shading.
                           const char* type = info.param.type == D3DLIGHT_SPOT          ? "Spot"
                                              : info.param.type == D3DLIGHT_DIRECTIONAL ? "Directional"
                                                                                        : "Point";
                           return std::string(type) + (info.param.vertexSpecular ? "WithSpecular" : "NoSpecular") +
                                  (info.param.flat ? "Flat" : "Gouraud");
                         });

// Names come from vertexSpecular alone, which differs between these two cases; flat plays no part
// because the test always shades flat.
INSTANTIATE_TEST_SUITE_P(Formats, LightingOff, ::testing::Values(LightCase{true, false}, LightCase{false, true}),
                         [](const ::testing::TestParamInfo<LightCase>& info) {
                           return std::string(info.param.vertexSpecular ? "WithSpecular" : "NoSpecular");
                         });

}  // namespace
