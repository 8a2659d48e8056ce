// Blob and planar shadows, the shadow colour and quad, the stencil pass's draw steps and the toon
// stage's texture projection (see render/shadow.h). The volume build is render/shadow_volume.cpp.
#include "render/shadow.h"

#include <win32_file.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/d3dapp.h"
#include "core/kz.h"
#include "models/chara_object.h"
#include "models/model3_access.h"
#include "models/model3_state.h"
#include "render/draw2d.h"
#include "render/model_renderer.h"
#include "render/render_settings.h"

using KZ_Lib::At;
using KZ_Lib::Clamped;

// Draws the fixed path's shadows and keeps their device resources: a textured blob square under
// each blob caster, a planar shadow of each planar caster's faces flattened by a shadow matrix and
// lifted to the model's shadow height, and stencil volumes that mark shadowed pixels before a
// screen quad of the shadow colour darkens them. ShadowResources holds the quad vertex buffer and
// the blob texture, both made on first use and cleared by Shadow_Release, after which they are
// made again. Shadow_StencilDraw fixes the order of the stencil steps: refill the quad, build the
// volumes, draw them into the stencil buffer, then darken. Shadow_ColorSet refills the quad at
// once, and the toon routines set stage 1's texture projection from the light.
SHADOW_RESOURCES ShadowResources;

namespace {

// Used when the application frame has no staging buffer (a multiple of 3).
constexpr int PLANAR_FALLBACK = 3 * 1024;

// Scales a channel in [0, 1] to 0..255 by truncation: 0.5 gives 127 and 1.0 gives 255.
int Channel(float v) { return static_cast<int>(v * 255.0f); }

void BlobLoad() {
  // The flag is set before the load is tried, so a missing or broken file is tried only once,
  // until Shadow_Release clears the flag.
  if (ShadowResources.BlobTried) return;
  ShadowResources.BlobTried = true;
  char file[600], resolved[1024];
  std::snprintf(file, sizeof file, "%s\\System\\shadow2d.png", KZ.DataFolder);
  // The resolved path is used when Win32_ResolvePath succeeds, else the path as formatted.
  const char* path = Win32_ResolvePath(file, resolved, sizeof resolved) ? resolved : file;
  // Loaded into the managed pool as A8R8G8B8 with point filtering, and the colour key turns opaque
  // black texels fully transparent. On failure the pointer is cleared, so the blob squares are
  // drawn with no texture.
  if (FAILED(D3DXCreateTextureFromFileExA(D3DDevice, path, D3DX_DEFAULT, D3DX_DEFAULT, D3DX_DEFAULT, 0, D3DFMT_A8R8G8B8,
                                          D3DPOOL_MANAGED, D3DX_FILTER_POINT, D3DX_FILTER_POINT, 0xFF000000, nullptr,
                                          nullptr, &ShadowResources.Blob)))
    ShadowResources.Blob = nullptr;
}

// The planar shadow's triangles: a bounded array drawn whenever the next triangle would not fit
// and at the end, so a model of any size never writes past it.
class PLANAR_STAGING {
 public:
  // Uses the application frame's staging buffer when there is one, with room for 6 vertices per
  // polygon of BufferPolygonMax; otherwise a static array shared by every instance.
  PLANAR_STAGING() {
    if (D3DApp.StagingBuffer && D3DApp.BufferPolygonMax > 0) {
      base_ = reinterpret_cast<WORLD_VERTEX*>(D3DApp.StagingBuffer);
      capacity_ = 6 * D3DApp.BufferPolygonMax;
    } else {
      static WORLD_VERTEX fallback[PLANAR_FALLBACK];
      base_ = fallback;
      capacity_ = PLANAR_FALLBACK;
    }
  }
  // Flushes first when the triangle would not fit: with the fallback's 3072 vertices, the 1025th
  // triangle first draws the 1024 already stored. Every triangle counts toward
  // ModelRenderer.TrianglesDrawn, whether it is drawn now or at a later flush.
  void Triangle(const WORLD_VERTEX v[3]) {
    if (count_ + 3 > capacity_) Flush();
    for (int k = 0; k < 3; ++k) base_[count_++] = v[k];
    ModelRenderer.TrianglesDrawn += 1;
  }
  // Draws the stored vertices as a triangle list with the current world transform and states, then
  // empties the store; nothing is drawn for an empty store.
  void Flush() {
    if (count_ == 0) return;
    D3DDevice->SetFVF(WORLD_VERTEX_FVF);
    D3DDevice->DrawPrimitiveUP(D3DPT_TRIANGLELIST, static_cast<UINT>(count_ / 3), base_, sizeof(WORLD_VERTEX));
    count_ = 0;
  }

 private:
  WORLD_VERTEX* base_;
  int capacity_;
  // Vertices stored and not yet drawn; a multiple of 3, since only whole triangles are added.
  int count_ = 0;
};

// The flattened, lifted corner of a planar shadow.
WORLD_VERTEX PlanarCorner(const float p[3], const D3DXMATRIX& flatten, float height, FLOAT2 uv) {
  // Only x and z come from the flattened point, while y is replaced by the given height, so every
  // corner of one shadow lies on a single horizontal plane. The normal points up and the colour is
  // opaque black.
  D3DXVECTOR3 q;
  KZ.Vec3_TransformPoint(&q, p[0], p[1], p[2], flatten);
  WORLD_VERTEX v{};
  v.x = q.x;
  v.y = height;
  v.z = q.z;
  v.ny = 1.0f;
  v.diffuse = 0xFF000000;
  v.u = uv[0];
  v.v = uv[1];
  return v;
}

// Feeds the faces to the staging as triangle fans: a face of n corners gives n − 2 triangles, so
// corners 0, 1, 2, 3 give (0, 1, 2) and (0, 2, 3). The height is the model's ShadowSize.
void PlanarModel(const MODEL3_DATA* m, const D3DXMATRIX& flatten, PLANAR_STAGING& staging) {
  const float h = m->ShadowSize;
  // Shadow model 1 uses the separate shadow mesh, with faces capped at 4 corners. Its animated
  // work positions are used only when the work array covers every shadow vertex, and its triangles
  // carry no texture coordinates.
  if (m->ShadowModel == 1) {
    const bool work = m->Animated && m->ShadowWork.size() >= m->ShadowVertices.size();
    const int nv = Clamped(m->ShadowVertexCount, m->ShadowVertices.size());
    const int nf = Clamped(m->ShadowFaceCount, m->ShadowFaces.size());
    auto position = [&](int i) -> const float* {
      static const float zero[3] = {};
      // A corner index outside the counted vertices reads the origin instead.
      if (i < 0 || i >= nv) return zero;
      return work ? m->ShadowWork[i].data() : m->ShadowVertices[i].Position;
    };
    for (int f = 0; f < nf; ++f) {
      const SHADOW_FACE& face = m->ShadowFaces[f];
      const int n = std::min<int>(face.CornerCount, 4);
      for (int t = 0; t + 2 < n; ++t) {
        const int c[3] = {0, t + 1, t + 2};
        WORLD_VERTEX tri[3];
        for (int k = 0; k < 3; ++k)
          tri[k] = PlanarCorner(position(face.Corner[c[k]][KZ_Lib::CORNER_POSITION]), flatten, h, FLOAT2{});
        staging.Triangle(tri);
      }
    }
    return;
  }
  // Otherwise the model's own faces are used, through the skinned positions only when they hold
  // PositionCount entries. The texture coordinates come from each corner's UV index.
  const bool skinned = m->Animated && m->SkinnedPositions.size() >= static_cast<size_t>(std::max(m->PositionCount, 0));
  const int nf = Clamped(m->FaceCount, m->Faces.size());
  for (int f = 0; f < nf; ++f) {
    const MODEL3_FACE& face = m->Faces[f];
    const int n = std::min<int>(face.CornerCount, KZ_Lib::MODEL3_CORNER_MAX);
    for (int t = 0; t + 2 < n; ++t) {
      const int c[3] = {0, t + 1, t + 2};
      WORLD_VERTEX tri[3];
      for (int k = 0; k < 3; ++k) {
        const int32_t* corner = face.Corner[c[k]];
        const FLOAT3 p = At(skinned ? m->SkinnedPositions : m->Positions, m->PositionCount,
                            corner[KZ_Lib::CORNER_POSITION]);
        tri[k] = PlanarCorner(p.data(), flatten, h, At(m->Uvs, m->UvCount, corner[KZ_Lib::CORNER_UV]));
      }
      staging.Triangle(tri);
    }
  }
}

}  // namespace

// Stores the colour in SysState and refills the quad right away.
void Shadow_ColorSet(float r, float g, float b, float a) {
  float* c = SysState.ShadowColor;
  c[0] = r, c[1] = g, c[2] = b, c[3] = a;
  Shadow_QuadSet();
}

void Shadow_ColorGet(float out[4]) { std::copy(SysState.ShadowColor, SysState.ShadowColor + 4, out); }

// Packs the bytes as A, R, G, B: a shadow colour of (0, 0, 0, 0.5) gives 0x7F000000.
D3DCOLOR Shadow_QuadColor() {
  const float* c = SysState.ShadowColor;
  return static_cast<D3DCOLOR>(Channel(c[3])) * 0x1000000u + static_cast<D3DCOLOR>(Channel(c[0])) * 0x10000u +
         static_cast<D3DCOLOR>(Channel(c[1])) * 0x100u + static_cast<D3DCOLOR>(Channel(c[2]));
}

// Does nothing until the quad buffer exists, or when the lock fails. The quad covers the back
// buffer's pixel rectangle as a two-triangle strip (bottom-left, top-left, bottom-right,
// top-right) at depth 0 and rhw 1, every corner in the shadow colour.
void Shadow_QuadSet() {
  if (!ShadowResources.Quad) return;
  void* data = nullptr;
  if (FAILED(ShadowResources.Quad->Lock(0, 0, &data, 0)) || !data) return;
  const float w = static_cast<float>(D3DApp.BackBufferDesc.Width);
  const float h = static_cast<float>(D3DApp.BackBufferDesc.Height);
  const D3DCOLOR color = Shadow_QuadColor();
  const SCREEN_RECT r = Screen_PixelRect(0.0f, 0.0f, w, h);
  const SHADOW_QUAD_VERTEX strip[4] = {{r.Left, r.Bottom, 0, 1, color},
                                       {r.Left, r.Top, 0, 1, color},
                                       {r.Right, r.Bottom, 0, 1, color},
                                       {r.Right, r.Top, 0, 1, color}};
  std::copy(strip, strip + 4, static_cast<SHADOW_QUAD_VERTEX*>(data));
  ShadowResources.Quad->Unlock();
}

// Draws a textured horizontal square in world space for each ready object of shadow kind 1 or 11;
// objects without an extension record are skipped.
void Shadow_BlobDraw() {
  if (!D3DDevice || Model3_Count() <= 0) return;
  BlobLoad();
  const int objects = CharaObject_Count();
  for (int i = 0; i < objects; ++i) {
    KZ_Lib::CHARA_OBJECT* o = CharaObject_Get(i);
    CHARA_OBJECT_EXT* ext = CharaObject_ExtGet(i);
    const MODEL3_DATA* m = o ? Model3_Get(o->ModelId) : nullptr;
    // A model the loader thread is still filling is not looked at (see Model3_IsReady).
    if (!Model3_IsReady(m) || !ext || (m->ShadowKind != 1 && m->ShadowKind != 11)) continue;
    // Half the square's side is five times the first shadow parameter. The height is the shadow
    // height plus 0.001 per object index (object 3 is lifted by 0.003), so the squares of
    // different objects never lie at exactly the same height.
    const float s = m->ShadowParams[0] * 5.0f;
    const float y = m->ShadowSize + static_cast<float>(i) * 0.001f;
    D3DDevice->SetTexture(0, ShadowResources.Blob);
    D3DDevice->SetTransform(D3DTS_WORLD, &ext->World);
    // The corners run (-s, s), (s, s), (s, -s), (-s, -s), each with an up normal, opaque white
    // colour and texture coordinates (0,0), (1,0), (1,1), (0,1).
    Draw_Quad3D(-s, y, s, 0, 1, 0, 255, 255, 255, 255, 0, 0,  //
                s, y, s, 0, 1, 0, 255, 255, 255, 255, 1, 0,   //
                s, y, -s, 0, 1, 0, 255, 255, 255, 255, 1, 1,  //
                -s, y, -s, 0, 1, 0, 255, 255, 255, 255, 0, 1);
  }
}

// Each ready object of shadow kind 3 or 21 gets its own staging, flushed before the next object's
// world transform is set.
void Shadow_PlanarDraw() {
  if (!D3DDevice || Model3_Count() <= 0) return;
  const int objects = CharaObject_Count();
  for (int i = 0; i < objects; ++i) {
    KZ_Lib::CHARA_OBJECT* o = CharaObject_Get(i);
    CHARA_OBJECT_EXT* ext = CharaObject_ExtGet(i);
    MODEL3_DATA* m = o ? Model3_Get(o->ModelId) : nullptr;
    if (!Model3_IsReady(m) || !ext || (m->ShadowKind != 3 && m->ShadowKind != 21)) continue;
    // Fixed values are written into the model's shadow parameters 1 to 3 on every draw.
    m->ShadowParams[1] = 0.0f, m->ShadowParams[2] = 1.0f, m->ShadowParams[3] = 0.0f;
    D3DXVECTOR3 dir(0.0f, 1.0f, 0.0f);
    // Kind 21 turns the up direction by a matrix made from the object's first rotation value,
    // while kind 3 keeps (0, 1, 0).
    if (m->ShadowKind == 21) {
      D3DXMATRIX turn;
      KZ.Matrix_World(&turn, 0, 0, 0, o->Rotation[0], 0, 0, 1, 1, 1);
      KZ.Vec3_TransformPoint(&dir, dir.x, dir.y, dir.z, turn);
    }
    D3DXMATRIX flatten;
    KZ.Matrix_ShadowFlatten(&flatten, dir.x, dir.y, dir.z);
    D3DDevice->SetTransform(D3DTS_WORLD, &ext->World);
    // The flat black triangles are drawn with solid fill, no lighting and no texture.
    D3DDevice->SetRenderState(D3DRS_FILLMODE, D3DFILL_SOLID);
    D3DDevice->SetRenderState(D3DRS_LIGHTING, FALSE);
    D3DDevice->SetTexture(0, nullptr);
    PLANAR_STAGING staging;
    PlanarModel(m, flatten, staging);
    staging.Flush();
  }
  D3DDevice->SetRenderState(D3DRS_FILLMODE, D3DFILL_SOLID);
}

void Shadow_StencilDraw() {
  // Nothing is drawn without a device, with a skinning level of 0 or less, or with the stencil
  // option off.
  if (!D3DDevice || KZ.SkinningLevel <= 0 || !LibOption.Stencil) return;
  // The quad buffer is made on the first call. When that fails, the whole stencil pass is skipped
  // for this frame and the buffer is tried again on the next.
  if (!ShadowResources.Quad &&
      FAILED(D3DDevice->CreateVertexBuffer(4 * sizeof(SHADOW_QUAD_VERTEX), D3DUSAGE_WRITEONLY, SHADOW_QUAD_FVF,
                                           D3DPOOL_MANAGED, &ShadowResources.Quad, nullptr))) {
    ShadowResources.Quad = nullptr;
    return;
  }
  // Refilled every frame so that it follows the current back-buffer size.
  Shadow_QuadSet();
  Shadow_VolumeBuild();
  Shadow_VolumeDraw();
  Shadow_Darken();
}

void Shadow_VolumePass() {
  D3DDevice->SetFVF(D3DFVF_XYZ);
  // Volume i belongs to object i, so only indices that both arrays hold are drawn, and volumes
  // with fewer than 3 vertices are skipped. Each volume is in its object's own space, which is why
  // that object's world transform is set.
  const int n = std::min<int>(static_cast<int>(ShadowVolumes.size()), CharaObject_Count());
  for (int i = 0; i < n; ++i) {
    const SHADOW_VOLUME& v = ShadowVolumes[i];
    CHARA_OBJECT_EXT* ext = CharaObject_ExtGet(i);
    if (v.Count < 3 || !ext) continue;
    D3DDevice->SetTransform(D3DTS_WORLD, &ext->World);
    D3DDevice->DrawPrimitiveUP(D3DPT_TRIANGLELIST, static_cast<UINT>(v.Count / 3), v.Vertices.data(),
                               sizeof(D3DXVECTOR3));
  }
}

void Shadow_VolumeDraw() {
  IDirect3DDevice9* d = D3DDevice;
  // Depth is tested but not written, and the blend (source × 0 + destination × 1) leaves the
  // colour buffer unchanged, so these passes change only the stencil.
  d->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
  d->SetRenderState(D3DRS_STENCILENABLE, TRUE);
  d->SetRenderState(D3DRS_SHADEMODE, D3DSHADE_FLAT);
  d->SetRenderState(D3DRS_STENCILFUNC, D3DCMP_ALWAYS);
  d->SetRenderState(D3DRS_STENCILZFAIL, D3DSTENCILOP_KEEP);
  d->SetRenderState(D3DRS_STENCILFAIL, D3DSTENCILOP_KEEP);
  d->SetRenderState(D3DRS_STENCILREF, 1);
  d->SetRenderState(D3DRS_STENCILMASK, 0xFFFFFFFF);
  d->SetRenderState(D3DRS_STENCILWRITEMASK, 0xFFFFFFFF);
  d->SetRenderState(D3DRS_STENCILPASS, D3DSTENCILOP_INCR);
  d->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
  d->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ZERO);
  d->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
  // The first pass keeps the current cull mode and increments where the depth test passes. The
  // second culls clockwise faces and decrements, so the two windings cancel wherever both lie in
  // front of the scene.
  Shadow_VolumePass();
  d->SetRenderState(D3DRS_CULLMODE, D3DCULL_CW);
  d->SetRenderState(D3DRS_STENCILPASS, D3DSTENCILOP_DECR);
  Shadow_VolumePass();
  // Restores Gouraud shading, counter-clockwise culling and depth writes, and turns stencil and
  // blending off for the draws that follow.
  d->SetRenderState(D3DRS_SHADEMODE, D3DSHADE_GOURAUD);
  d->SetRenderState(D3DRS_CULLMODE, D3DCULL_CCW);
  d->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
  d->SetRenderState(D3DRS_STENCILENABLE, FALSE);
  d->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
}

// Draws the quad over the whole screen with depth off and alpha blending. Reference 1 with
// LESSEQUAL lets through only pixels whose stored stencil value is at least 1, and those are
// darkened by the shadow colour's alpha. Nothing is drawn without the quad.
void Shadow_Darken() {
  IDirect3DDevice9* d = D3DDevice;
  if (!ShadowResources.Quad) return;
  d->SetRenderState(D3DRS_ZENABLE, FALSE);
  d->SetRenderState(D3DRS_STENCILENABLE, TRUE);
  d->SetRenderState(D3DRS_FOGENABLE, FALSE);
  d->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
  d->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
  d->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
  // Whatever the last model left on stage 0 would tint the shadow: the quad is untextured.
  d->SetTexture(0, nullptr);
  // Stage 0 modulates both colour and alpha by the vertex colour.
  d->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
  d->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
  d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
  d->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
  d->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
  d->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
  d->SetRenderState(D3DRS_STENCILREF, 1);
  d->SetRenderState(D3DRS_STENCILFUNC, D3DCMP_LESSEQUAL);
  d->SetRenderState(D3DRS_STENCILPASS, D3DSTENCILOP_KEEP);
  d->SetFVF(SHADOW_QUAD_FVF);
  d->SetStreamSource(0, ShadowResources.Quad, 0, sizeof(SHADOW_QUAD_VERTEX));
  d->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2);
  // Depth testing comes back on and stencil goes off; blending and the stage states stay as set
  // here.
  d->SetRenderState(D3DRS_ZENABLE, TRUE);
  d->SetRenderState(D3DRS_STENCILENABLE, FALSE);
}

// The struct reset also clears BlobTried, so the blob file is loaded again on next use. The volume
// array is emptied and its memory freed.
void Shadow_Release() {
  if (ShadowResources.Quad) ShadowResources.Quad->Release();
  if (ShadowResources.Blob) ShadowResources.Blob->Release();
  ShadowResources = SHADOW_RESOURCES{};
  ShadowVolumes.clear();
  ShadowVolumes.shrink_to_fit();
}

void Toon_LightView(D3DXMATRIX* out) {
  const float* l = SceneLight.Position;
  // A light at the origin gives no direction, hence identity.
  if (l[0] == 0.0f && l[1] == 0.0f && l[2] == 0.0f) {
    KZ.Matrix_Identity(out);
    return;
  }
  const D3DXVECTOR3 eye(0, 0, 0), at(l[0], l[1], l[2]);
  // A light on the y axis gives a look direction parallel to (0, 1, 0), which cannot serve as up.
  // So (-y, 0, 0) is used instead: a light at (0, 5, 0) gives up (-5, 0, 0).
  const D3DXVECTOR3 up = (l[0] == 0.0f && l[2] == 0.0f) ? D3DXVECTOR3(-l[1], 0, 0) : D3DXVECTOR3(0, 1, 0);
  D3DXMatrixLookAtLH(out, &eye, &at, &up);
}

// Builds light view × rotation of −90° about x × scale (0.49, −0.49, 1) × move (0.5, 0.5, 0),
// applied in that order. After the rotation, x = 1 maps to 0.99 and x = −1 to 0.01, and y is
// flipped, keeping the projection inside [0.01, 0.99].
void Toon_TexMatrixSet() {
  if (!D3DDevice) return;
  D3DXMATRIX view, turn, scale, move, m;
  Toon_LightView(&view);
  D3DXMatrixRotationX(&turn, -3.14159265f / 2.0f);
  D3DXMatrixScaling(&scale, 0.49f, -0.49f, 1.0f);
  D3DXMatrixTranslation(&move, 0.5f, 0.5f, 0.0f);
  KZ.Matrix_Multiply(&m, view, turn);
  KZ.Matrix_Multiply(&m, m, scale);
  KZ.Matrix_Multiply(&m, m, move);
  D3DDevice->SetTransform(D3DTS_TEXTURE1, &m);
  // Stage 1 takes the camera-space position as its input and uses only the first two transformed
  // coordinates.
  D3DDevice->SetTextureStageState(1, D3DTSS_TEXCOORDINDEX, D3DTSS_TCI_CAMERASPACEPOSITION);
  D3DDevice->SetTextureStageState(1, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT2);
}
