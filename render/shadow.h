// Shadows of the fixed-function path: blob shadows (kinds 1 and 11), planar shadows (kinds 3 and
// 21) and stencil shadow volumes (kind 4), drawn after the draw lists in that order; and the toon
// stage's texture projection.
//
// Stencil volumes: every frame the casting objects' silhouette edges (edges of the triangles
// facing away from the light, not merged) are extruded away from the light into quads; the
// quads are drawn twice into the stencil buffer only (front faces increment, back faces
// decrement), then a screen quad of the shadow colour darkens every pixel whose stencil value is
// 1 or more. The volume arrays are kept between frames and reused, so a steady frame does not
// allocate. Main thread only, inside the scene.
#pragma once

#include <d3d9.h>
#include <d3dx9.h>

#include <cstdint>
#include <vector>

// One object's shadow volume, in the object's own space: count vertices, a triangle list.
struct SHADOW_VOLUME {
  std::vector<D3DXVECTOR3> Vertices;
  int Count = 0;
};
// Indexed by object index; grown to the object count when needed.
extern std::vector<SHADOW_VOLUME>& ShadowVolumes;

// The stencil quad: 4 pre-transformed vertices (FVF 0x44), made by the first stencil draw.
struct SHADOW_QUAD_VERTEX {
  float x, y, z, rhw;
  D3DCOLOR color;
};
static_assert(sizeof(SHADOW_QUAD_VERTEX) == 20);
constexpr DWORD SHADOW_QUAD_FVF = D3DFVF_XYZRHW | D3DFVF_DIFFUSE;  // 0x44

struct SHADOW_RESOURCES {
  IDirect3DVertexBuffer9* Quad = nullptr;  // managed pool
  IDirect3DTexture9* Blob = nullptr;       // "System\shadow2d.png"; null when missing
  bool BlobTried = false;                  // the blob texture is loaded once
};
extern SHADOW_RESOURCES ShadowResources;

// The shadow colour (SysState.ShadowColor, red, green, blue, alpha); the set refills the quad.
void Shadow_ColorSet(float r, float g, float b, float a);
void Shadow_ColorGet(float out[4]);
// The quad's colour: int(a*255) << 24 | int(r*255) << 16 | int(g*255) << 8 | int(b*255).
D3DCOLOR Shadow_QuadColor();
// Refills the quad for the back-buffer size and the shadow colour; nothing before it exists.
void Shadow_QuadSet();

void Shadow_BlobDraw();
void Shadow_PlanarDraw();
// Nothing unless KZ.SkinningLevel > 0 and LibOption.Stencil: quad, volume build, volume draw,
// darken.
void Shadow_StencilDraw();

// The steps of the stencil pass.
void Shadow_VolumeBuild();
void Shadow_VolumePass();
void Shadow_VolumeDraw();
void Shadow_Darken();
// Appends the edge (a, b) of 16-bit corner indices to the build's edge list.
void Shadow_EdgeAdd(uint16_t a, uint16_t b);

// Releases the quad, the blob texture and the volumes (engine shutdown, tests).
void Shadow_Release();

// The view of the light: a left-handed look-at from the origin toward the light position, up
// (0, 1, 0), or up (-light y, 0, 0) when the light's x and z are both 0; identity for a light
// at the origin.
void Toon_LightView(D3DXMATRIX* out);
// Stage 1's texture transform from the light, with camera-space positions as its coordinates
// (2 counted); set before the fixed-path scene when the toon ramp is loaded.
void Toon_TexMatrixSet();
