// Points, lines, rectangles, triangles and quads drawn from user memory, and the screen-space draw
// of the KZB objects.
#include "render/draw2d.h"

#include <algorithm>

#include "core/d3dapp.h"
#include "core/kz.h"
#include "models/kzb.h"
#include "render/model_renderer.h"

// The bone whose vertices KZB draw mode 3 shows in red; the rest show grey.
int KZB_EditBone = 0;

namespace {

// The line batch; LineBatchCount -1 while no batch is open.
SCREEN_VERTEX LineBatch[LINE_BATCH_VERTICES];
// -1 means closed; otherwise it is the number of vertices gathered.
int LineBatchCount = -1;

SCREEN_VERTEX Screen(int x, int y, int r, int g, int b, int a, float u, float v) {
  // Pixel coordinates are scaled by the text scale, so x = 100 at scale 1.5 lands at 150. z = 0
  // and rhw = 1 make it a pretransformed vertex.
  return SCREEN_VERTEX{static_cast<float>(x) * KZ.TextScaleX,
                       static_cast<float>(y) * KZ.TextScaleY,
                       0.0f,
                       1.0f,
                       Color_Pack(r, g, b, a),
                       u,
                       v};
}

WORLD_VERTEX World(float x, float y, float z, float nx, float ny, float nz, D3DCOLOR color, float u, float v) {
  return WORLD_VERTEX{x, y, z, nx, ny, nz, color, 0, u, v};
}

void DrawScreen(D3DPRIMITIVETYPE type, UINT count, const SCREEN_VERTEX* v) {
  // The FVF is set on every draw because other draws in this document set their own.
  D3DDevice->SetFVF(SCREEN_VERTEX_FVF);
  D3DDevice->DrawPrimitiveUP(type, count, v, sizeof(SCREEN_VERTEX));
}

void DrawWorld(D3DPRIMITIVETYPE type, UINT count, const WORLD_VERTEX* v) {
  D3DDevice->SetFVF(WORLD_VERTEX_FVF);
  D3DDevice->DrawPrimitiveUP(type, count, v, sizeof(WORLD_VERTEX));
}

// A world-space draw with lighting switched off for its length.
void DrawWorldUnlit(D3DPRIMITIVETYPE type, UINT count, const WORLD_VERTEX* v) {
  DWORD lighting = TRUE;
  D3DDevice->GetRenderState(D3DRS_LIGHTING, &lighting);
  // The earlier lighting state is put back afterwards, so a lit scene stays lit.
  D3DDevice->SetRenderState(D3DRS_LIGHTING, FALSE);
  DrawWorld(type, count, v);
  D3DDevice->SetRenderState(D3DRS_LIGHTING, lighting);
}

// For example, 300 becomes 255 and -5 becomes 0.
int Clamp255(int c) { return std::clamp(c, 0, 255); }

// A screen quad as a fan in the current blend mode, which then goes back to mode 0.
void QuadBlended(const SCREEN_VERTEX q[4]) {
  Blend_ModeApply();
  DrawScreen(D3DPT_TRIANGLEFAN, 2, q);
  // Going back to mode 0 means a blend mode set before one quad affects that quad only.
  Blend_ModeSet(0);
  Blend_ModeApply();
}

}  // namespace

// Draw_Line3D uses this; the other primitives pass their channels to Color_Pack as they are.
D3DCOLOR Color_PackClamped(int r, int g, int b, int a) {
  return Color_Pack(Clamp255(r), Clamp255(g), Clamp255(b), Clamp255(a));
}

void Draw_Point2D(int x, int y, int r, int g, int b, int a, float u, float v) {
  if (!D3DDevice) return;
  SCREEN_VERTEX p = Screen(x, y, r, g, b, a, u, v);
  DrawScreen(D3DPT_POINTLIST, 1, &p);
}

void Draw_PointColor2D(int x, int y, int r, int g, int b, int a) { Draw_Point2D(x, y, r, g, b, a, 0.0f, 0.0f); }

void Draw_Point3D(float x, float y, float z, int r, int g, int b, int a, float u, float v) {
  if (!D3DDevice) return;
  WORLD_VERTEX p = World(x, y, z, 0.0f, 0.0f, 0.0f, Color_Pack(r, g, b, a), u, v);
  DrawWorldUnlit(D3DPT_POINTLIST, 1, &p);
}

void Draw_Line2D(int x0, int y0, int r0, int g0, int b0, int a0, float u0, float v0, int x1, int y1, int r1, int g1,
                 int b1, int a1, float u1, float v1) {
  if (!D3DDevice) return;
  SCREEN_VERTEX line[2] = {Screen(x0, y0, r0, g0, b0, a0, u0, v0), Screen(x1, y1, r1, g1, b1, a1, u1, v1)};
  // Outside a batch, each line is its own draw call.
  if (LineBatchCount < 0) {
    DrawScreen(D3DPT_LINELIST, 1, line);
    return;
  }
  LineBatch[LineBatchCount++] = line[0];
  LineBatch[LineBatchCount++] = line[1];
  // Draw_LineFlush closes the batch, so the count is set back to 0 to keep it open for the lines
  // still to come.
  if (LineBatchCount >= LINE_BATCH_VERTICES) {
    Draw_LineFlush();
    LineBatchCount = 0;
  }
}

void Draw_LineColor2D(int x0, int y0, int x1, int y1, int r, int g, int b, int a) {
  Draw_Line2D(x0, y0, r, g, b, a, 0.0f, 0.0f, x1, y1, r, g, b, a, 0.0f, 0.0f);
}

// The batch restarts at zero vertices; anything gathered and not flushed before is not drawn.
void Draw_LineBatchBegin() { LineBatchCount = 0; }

void Draw_LineFlush() {
  // Draws count / 2 lines from the batch, then closes it.
  if (LineBatchCount > 0 && D3DDevice) DrawScreen(D3DPT_LINELIST, static_cast<UINT>(LineBatchCount / 2), LineBatch);
  LineBatchCount = -1;
}

// Closes the batch without drawing what it holds.
void Draw_LineBatchCancel() { LineBatchCount = -1; }

void Draw_Line3D(float x0, float y0, float z0, int r0, int g0, int b0, int a0, float u0, float v0, float x1, float y1,
                 float z1, int r1, int g1, int b1, int a1, float u1, float v1) {
  if (!D3DDevice) return;
  WORLD_VERTEX line[2] = {World(x0, y0, z0, 0.0f, 0.0f, 0.0f, Color_PackClamped(r0, g0, b0, a0), u0, v0),
                          World(x1, y1, z1, 0.0f, 0.0f, 0.0f, Color_PackClamped(r1, g1, b1, a1), u1, v1)};
  DrawWorldUnlit(D3DPT_LINELIST, 1, line);
}

void Draw_Rect2D(int x0, int y0, int x1, int y1, int r, int g, int b, int a) {
  // Four separate lines: top, right, bottom, left. In Draw_RectLoop2D each edge starts where the
  // one before it ended.
  Draw_LineColor2D(x0, y0, x1, y0, r, g, b, a);
  Draw_LineColor2D(x1, y0, x1, y1, r, g, b, a);
  Draw_LineColor2D(x0, y1, x1, y1, r, g, b, a);
  Draw_LineColor2D(x0, y0, x0, y1, r, g, b, a);
}

void Draw_RectLoop2D(int x0, int y0, int x1, int y1, int r, int g, int b, int a) {
  Draw_LineColor2D(x0, y0, x0, y1, r, g, b, a);
  Draw_LineColor2D(x0, y1, x1, y1, r, g, b, a);
  Draw_LineColor2D(x1, y1, x1, y0, r, g, b, a);
  Draw_LineColor2D(x1, y0, x0, y0, r, g, b, a);
}

void Draw_Triangle2D(int x0, int y0, int r0, int g0, int b0, int a0, float u0, float v0,  //
                     int x1, int y1, int r1, int g1, int b1, int a1, float u1, float v1,  //
                     int x2, int y2, int r2, int g2, int b2, int a2, float u2, float v2) {
  if (!D3DDevice) return;
  SCREEN_VERTEX t[3] = {Screen(x0, y0, r0, g0, b0, a0, u0, v0), Screen(x1, y1, r1, g1, b1, a1, u1, v1),
                        Screen(x2, y2, r2, g2, b2, a2, u2, v2)};
  DrawScreen(D3DPT_TRIANGLELIST, 1, t);
}

void Draw_Quad2D(int x0, int y0, int r0, int g0, int b0, int a0, float u0, float v0,  //
                 int x1, int y1, int r1, int g1, int b1, int a1, float u1, float v1,  //
                 int x2, int y2, int r2, int g2, int b2, int a2, float u2, float v2,  //
                 int x3, int y3, int r3, int g3, int b3, int a3, float u3, float v3) {
  if (!D3DDevice) {
    // Even with no device the blend mode goes back to 0, as after a drawn quad.
    Blend_ModeSet(0);
    return;
  }
  SCREEN_VERTEX q[4] = {Screen(x0, y0, r0, g0, b0, a0, u0, v0), Screen(x1, y1, r1, g1, b1, a1, u1, v1),
                        Screen(x2, y2, r2, g2, b2, a2, u2, v2), Screen(x3, y3, r3, g3, b3, a3, u3, v3)};
  QuadBlended(q);
}

SCREEN_RECT Screen_PixelRect(float x0, float y0, float x1, float y1) {
  // Half a pixel is taken off each edge so texels line up with pixels in D3D9. For example, (0, 0,
  // 64, 64) becomes (-0.5, -0.5, 63.5, 63.5).
  return SCREEN_RECT{x0 - 0.5f, y0 - 0.5f, x1 - 0.5f, y1 - 0.5f};
}

void Screen_RectQuad(const SCREEN_RECT& r, D3DCOLOR color, const float uv[8], SCREEN_VERTEX out[4]) {
  // Corners run top-left, top-right, bottom-right, bottom-left, with the uv pairs in the same
  // order, so a fan of two triangles covers the rectangle.
  out[0] = SCREEN_VERTEX{r.Left, r.Top, 0.0f, 1.0f, color, uv[0], uv[1]};
  out[1] = SCREEN_VERTEX{r.Right, r.Top, 0.0f, 1.0f, color, uv[2], uv[3]};
  out[2] = SCREEN_VERTEX{r.Right, r.Bottom, 0.0f, 1.0f, color, uv[4], uv[5]};
  out[3] = SCREEN_VERTEX{r.Left, r.Bottom, 0.0f, 1.0f, color, uv[6], uv[7]};
}

void Screen_QuadDraw(const SCREEN_RECT& rect, const float uv[8]) {
  SCREEN_VERTEX v[4];
  Screen_RectQuad(rect, 0xFFFFFFFF, uv, v);
  // No FVF is set here; the caller must have set the screen vertex format.
  D3DDevice->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, v, sizeof(SCREEN_VERTEX));
}

void Draw_PixelQuad2D(int x0, int y0, int x1, int y1, int r, int g, int b, int a, const float uv[8]) {
  if (!D3DDevice) {
    Blend_ModeSet(0);
    return;
  }
  SCREEN_VERTEX q[4];
  // Coordinates are scaled first, then shifted by half a pixel.
  Screen_RectQuad(Screen_PixelRect(static_cast<float>(x0) * KZ.TextScaleX, static_cast<float>(y0) * KZ.TextScaleY,
                                   static_cast<float>(x1) * KZ.TextScaleX, static_cast<float>(y1) * KZ.TextScaleY),
                  Color_Pack(r, g, b, a), uv, q);
  QuadBlended(q);
}

void Draw_Triangle3D(float x0, float y0, float z0, float nx0, float ny0, float nz0, int r0, int g0, int b0, int a0,
                     float u0, float v0,  //
                     float x1, float y1, float z1, float nx1, float ny1, float nz1, int r1, int g1, int b1, int a1,
                     float u1, float v1,  //
                     float x2, float y2, float z2, float nx2, float ny2, float nz2, int r2, int g2, int b2, int a2,
                     float u2, float v2) {
  if (!D3DDevice) return;
  WORLD_VERTEX t[3] = {World(x0, y0, z0, nx0, ny0, nz0, Color_Pack(r0, g0, b0, a0), u0, v0),
                       World(x1, y1, z1, nx1, ny1, nz1, Color_Pack(r1, g1, b1, a1), u1, v1),
                       World(x2, y2, z2, nx2, ny2, nz2, Color_Pack(r2, g2, b2, a2), u2, v2)};
  // Unlike points and lines, triangles keep the device's lighting state.
  DrawWorld(D3DPT_TRIANGLELIST, 1, t);
}

void Draw_Quad3D(float x0, float y0, float z0, float nx0, float ny0, float nz0, int r0, int g0, int b0, int a0,
                 float u0, float v0,  //
                 float x1, float y1, float z1, float nx1, float ny1, float nz1, int r1, int g1, int b1, int a1,
                 float u1, float v1,  //
                 float x2, float y2, float z2, float nx2, float ny2, float nz2, int r2, int g2, int b2, int a2,
                 float u2, float v2,  //
                 float x3, float y3, float z3, float nx3, float ny3, float nz3, int r3, int g3, int b3, int a3,
                 float u3, float v3) {
  // The quad is split along the 0–2 diagonal into (0, 1, 2) and (0, 2, 3).
  Draw_Triangle3D(x0, y0, z0, nx0, ny0, nz0, r0, g0, b0, a0, u0, v0,  //
                  x1, y1, z1, nx1, ny1, nz1, r1, g1, b1, a1, u1, v1,  //
                  x2, y2, z2, nx2, ny2, nz2, r2, g2, b2, a2, u2, v2);
  Draw_Triangle3D(x0, y0, z0, nx0, ny0, nz0, r0, g0, b0, a0, u0, v0,  //
                  x2, y2, z2, nx2, ny2, nz2, r2, g2, b2, a2, u2, v2,  //
                  x3, y3, z3, nx3, ny3, nz3, r3, g3, b3, a3, u3, v3);
}

// ---- KZB objects ----

namespace {

// Triangles of one group are gathered here and drawn whenever it is full and at the group's end.
constexpr int KZB_CHUNK_TRIANGLES = 2048;
SCREEN_VERTEX KzbChunk[KZB_CHUNK_TRIANGLES * 3];
int KzbChunkTriangles = 0;

void KzbChunkFlush() {
  if (KzbChunkTriangles > 0) DrawScreen(D3DPT_TRIANGLELIST, static_cast<UINT>(KzbChunkTriangles), KzbChunk);
  KzbChunkTriangles = 0;
}

// int(m / 255 × c) per channel.
D3DCOLOR KzbTint(const float* m, const float* c) {
  int v[4];
  // For example, m = 128 with c = 255 gives 128, and m = 255 with c = 100 gives 100.
  for (int i = 0; i < 4; ++i) v[i] = static_cast<int>(m[i] / 255.0f * c[i]);
  return Color_Pack(v[0], v[1], v[2], v[3]);
}

// The corner as a screen vertex; false when one of its indices lies outside its array.
bool KzbCorner(const KZB_OBJECT& o, const KZB_GROUP& group, const KZB_CORNER& c, SCREEN_VERTEX* out) {
  // Refused when the vertex or uv index reaches its count, or when the positions or uvs are
  // missing.
  if (c.Vertex >= o.VertexCount || c.TexCoord >= o.TexCoordCount || !o.ScreenVertices || !o.TexCoords) return false;
  D3DCOLOR color;
  // Draw mode 3 ignores tints and shows only whether the vertex's first bone is the edit bone.
  if (o.DrawMode == 3) {
    bool selected = o.Skins && o.Skins[c.Vertex].BoneA == KZB_EditBone;
    color = selected ? Color_Pack(255, 0, 0, 255) : Color_Pack(200, 200, 200, 255);
  } else if (o.CornerColorFlag == 1) {
    if (c.Color >= o.ColorCount || !o.Colors) return false;
    color = KzbTint(o.ColorMul, o.Colors[c.Color]);
  } else {
    color = KzbTint(o.ColorMul, group.Color);
  }
  // The authored position is truncated to whole units, then scaled like every 2D primitive.
  int x = static_cast<int>(o.ScreenVertices[c.Vertex][0] + o.Position[0]);
  int y = static_cast<int>(o.ScreenVertices[c.Vertex][1] + o.Position[1]);
  *out = SCREEN_VERTEX{static_cast<float>(x) * KZ.TextScaleX,
                       static_cast<float>(y) * KZ.TextScaleY,
                       0.0f,
                       1.0f,
                       color,
                       o.TexCoords[c.TexCoord][0],
                       o.TexCoords[c.TexCoord][1]};
  return true;
}

void KzbDrawGroup(int slot, const KZB_OBJECT& o, int g) {
  const KZB_GROUP& group = o.Groups[g];
  const int textureNo = group.TextureNo;
  // The texture is bound even if the group has no polygons; an out-of-range texture number binds
  // none.
  D3DDevice->SetTexture(0, textureNo >= 0 && textureNo < KZB_TEXTURE_MAX ? KZB_Textures[slot][textureNo] : nullptr);
  if (!o.Polygons) return;
  for (int p = 0; p < o.PolygonCount; ++p) {
    const KZB_POLYGON& poly = o.Polygons[p];
    if (poly.Enabled != 1 || poly.Group != g || poly.CornerCount <= 2) continue;
    const int corners = std::min<int>(poly.CornerCount, KZB_CORNER_MAX);
    for (int k = 0; k + 2 < corners; ++k) {
      // Corners are written straight into the next chunk slot; a refused triangle leaves the count
      // alone, so the next triangle overwrites that slot.
      SCREEN_VERTEX* t = &KzbChunk[KzbChunkTriangles * 3];
      if (!KzbCorner(o, group, poly.Corners[0], &t[0]) || !KzbCorner(o, group, poly.Corners[k + 1], &t[1]) ||
          !KzbCorner(o, group, poly.Corners[k + 2], &t[2]))
        continue;
      ++ModelRenderer.TrianglesDrawn;
      if (++KzbChunkTriangles == KZB_CHUNK_TRIANGLES) KzbChunkFlush();
    }
  }
  // Flushing at the group's end keeps the next group's texture off these triangles.
  KzbChunkFlush();
}

}  // namespace

void KZB_DrawAll() {
  if (!D3DDevice) return;
  for (int slot = 0; slot < KZB_SLOT_MAX; ++slot) {
    const KZB_OBJECT* o = KZB_Table[slot];
    if (KZ.KZB_Loaded[slot] != 1 || !o) continue;
    // Solid fill and alpha blending are set again for each loaded slot.
    D3DDevice->SetRenderState(D3DRS_FILLMODE, D3DFILL_SOLID);
    D3DDevice->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    // Groups past KZB_GROUP_MAX are not drawn.
    const int groups = std::min(o->GroupCount, KZB_GROUP_MAX);
    for (int g = 0; g < groups; ++g)
      if (o->Groups[g].Visible) KzbDrawGroup(slot, *o, g);
  }
}
