// Immediate-mode primitives drawn from user memory: points, lines (with an optional batch),
// rectangles, triangles and quads, in screen space (authored for the 1280 x 720 frame and scaled
// by KZ.TextScaleX and KZ.TextScaleY) and in world space. None binds a texture; each sets its FVF.
#pragma once

#include <d3d9.h>

#include <cstdint>

struct OBJ2_DATA;

struct SCREEN_VERTEX {
  float x, y, z, rhw;  // back-buffer pixels, z 0, rhw 1
  D3DCOLOR color;
  float u, v;
};
static_assert(sizeof(SCREEN_VERTEX) == 28);
constexpr DWORD SCREEN_VERTEX_FVF = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1;  // 0x144

struct WORLD_VERTEX {
  float x, y, z;
  float nx, ny, nz;
  D3DCOLOR diffuse;
  D3DCOLOR specular;
  float u, v;
};
static_assert(sizeof(WORLD_VERTEX) == 40);
constexpr DWORD WORLD_VERTEX_FVF = D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_DIFFUSE | D3DFVF_SPECULAR |
                                   D3DFVF_TEX1;  // 0x1D2

// The line batch holds this many vertices (5000 lines) before it draws by itself.
constexpr int LINE_BATCH_VERTICES = 10000;

// alpha<<24 | red<<16 | green<<8 | blue of the low 8 bits of each.
inline D3DCOLOR Color_Pack(int r, int g, int b, int a) {
  return (static_cast<D3DCOLOR>(a & 0xFF) << 24) | (static_cast<D3DCOLOR>(r & 0xFF) << 16) |
         (static_cast<D3DCOLOR>(g & 0xFF) << 8) | static_cast<D3DCOLOR>(b & 0xFF);
}
// The same with each channel clamped to 0..255.
D3DCOLOR Color_PackClamped(int r, int g, int b, int a);

void Draw_Point2D(int x, int y, int r, int g, int b, int a, float u, float v);
void Draw_PointColor2D(int x, int y, int r, int g, int b, int a);
void Draw_Point3D(float x, float y, float z, int r, int g, int b, int a, float u, float v);

void Draw_Line2D(int x0, int y0, int r0, int g0, int b0, int a0, float u0, float v0, int x1, int y1, int r1, int g1,
                 int b1, int a1, float u1, float v1);
void Draw_LineColor2D(int x0, int y0, int x1, int y1, int r, int g, int b, int a);
// Opens the batch: Draw_Line2D appends to it until it is flushed or cancelled.
void Draw_LineBatchBegin();
// Draws the batch when it holds vertices, then closes it.
void Draw_LineFlush();
void Draw_LineBatchCancel();
// Colours clamped to 0..255; lighting off during the draw.
void Draw_Line3D(float x0, float y0, float z0, int r0, int g0, int b0, int a0, float u0, float v0, float x1, float y1,
                 float z1, int r1, int g1, int b1, int a1, float u1, float v1);

// Top, right, bottom, left.
void Draw_Rect2D(int x0, int y0, int x1, int y1, int r, int g, int b, int a);
// The same outline as a loop from (x0, y0) down the left side.
void Draw_RectLoop2D(int x0, int y0, int x1, int y1, int r, int g, int b, int a);

void Draw_Triangle2D(int x0, int y0, int r0, int g0, int b0, int a0, float u0, float v0,  //
                     int x1, int y1, int r1, int g1, int b1, int a1, float u1, float v1,  //
                     int x2, int y2, int r2, int g2, int b2, int a2, float u2, float v2);
// Applies the current blend mode, draws a fan of the four corners, then sets blend mode 0.
void Draw_Quad2D(int x0, int y0, int r0, int g0, int b0, int a0, float u0, float v0,  //
                 int x1, int y1, int r1, int g1, int b1, int a1, float u1, float v1,  //
                 int x2, int y2, int r2, int g2, int b2, int a2, float u2, float v2,  //
                 int x3, int y3, int r3, int g3, int b3, int a3, float u3, float v3);

// A screen quad over whole pixels: columns x0 to x1 - 1 and rows y0 to y1 - 1 of the target (in
// its pixels). Direct3D 9 puts a pixel's centre at its whole coordinates, so the corners lie half
// a pixel before those edges: every sample of the edge pixels is covered, on a multisampled target
// too, and a texture with as many texels as the quad has pixels is read at its texels' centres.
// Full-screen passes draw through it.
struct SCREEN_RECT {
  float Left, Top, Right, Bottom;  // corner coordinates of the vertices
};
SCREEN_RECT Screen_PixelRect(float x0, float y0, float x1, float y1);
// The quad of a rectangle as a fan: top left, top right, bottom right, bottom left, in one colour,
// with the texture coordinates uv (u and v of each corner in that order).
void Screen_RectQuad(const SCREEN_RECT& rect, D3DCOLOR color, const float uv[8], SCREEN_VERTEX out[4]);
// That quad in white, drawn as it is (the stream's format and states left as the caller set them).
void Screen_QuadDraw(const SCREEN_RECT& rect, const float uv[8]);
// Draw_Quad2D of the rectangle (x0, y0)-(x1, y1) in authored coordinates, its corners placed by
// Screen_PixelRect: the fade's quad over the frame.
void Draw_PixelQuad2D(int x0, int y0, int x1, int y1, int r, int g, int b, int a, const float uv[8]);

void Draw_Triangle3D(float x0, float y0, float z0, float nx0, float ny0, float nz0, int r0, int g0, int b0, int a0,
                     float u0, float v0,  //
                     float x1, float y1, float z1, float nx1, float ny1, float nz1, int r1, int g1, int b1, int a1,
                     float u1, float v1,  //
                     float x2, float y2, float z2, float nx2, float ny2, float nz2, int r2, int g2, int b2, int a2,
                     float u2, float v2);
// Triangles of corners (0, 1, 2) and (0, 2, 3).
void Draw_Quad3D(float x0, float y0, float z0, float nx0, float ny0, float nz0, int r0, int g0, int b0, int a0,
                 float u0, float v0,  //
                 float x1, float y1, float z1, float nx1, float ny1, float nz1, int r1, int g1, int b1, int a1,
                 float u1, float v1,  //
                 float x2, float y2, float z2, float nx2, float ny2, float nz2, int r2, int g2, int b2, int a2,
                 float u2, float v2,  //
                 float x3, float y3, float z3, float nx3, float ny3, float nz3, int r3, int g3, int b3, int a3,
                 float u3, float v3);

// The bone whose vertices the KZB bone view (draw mode 3) shows in red.
extern int KZB_EditBone;
// Draws the visible groups of every loaded KZB object in screen space.
void KZB_DrawAll();
// Draws the parts of one part animation on the screen through Draw_Quad2D.
void Obj2_Draw(OBJ2_DATA* object);
// In the 2D pass: draws every part animation that is shown.
void Obj2_DrawAll();
