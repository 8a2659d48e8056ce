// The per-mode draw of one material (see render/mode_draw.h).
#include "render/mode_draw.h"

#include <algorithm>

#include "core/d3dapp.h"
#include "core/kz.h"
#include "models/mesh_vertex.h"
#include "models/model3_access.h"
#include "render/bump_map.h"
#include "render/draw2d.h"
#include "render/mesh_tables.h"
#include "render/model_renderer.h"
#include "render/npatch.h"
#include "render/shader_targets.h"
#include "render/texture.h"

using KZ_Lib::At;
using KZ_Lib::Clamped;

namespace {

// Replaces the diffuse colour of every shell corner.
constexpr D3DCOLOR SHELL_COLOR = 0x00FF00FF;
// Shell corners are pushed this far along their normal.
constexpr float SHELL_OFFSET = 0.1f;
// Used when the application frame has no staging buffer (a multiple of 3).
constexpr int FALLBACK_STAGING = 3 * 2048;

// Logs once per kind that a material drawn outside its own draw is drawn as mode 0.
void FallbackLog(int kind, const char* what) {
  // One flag per kind, so kind must be 0; the message is logged once for the whole run.
  static bool logged[1] = {};
  if (logged[kind]) return;
  logged[kind] = true;
  KZ.Log_Print("%s の材質を描画モード 0 で描画します", what);
}

// The built triangles of one material: a bounded array that draws what it holds whenever the
// next triangle would not fit, so a material of any size never writes past it.
class STAGING {
 public:
  // Vertices are staged in the application's staging buffer, six per polygon of BufferPolygonMax,
  // when it has one.
  STAGING(int shading, int level) : shading_(shading), level_(level) {
    if (D3DApp.StagingBuffer && D3DApp.BufferPolygonMax > 0) {
      base_ = reinterpret_cast<WORLD_VERTEX*>(D3DApp.StagingBuffer);
      capacity_ = 6 * D3DApp.BufferPolygonMax;
    } else {
      // A single static array shared by every STAGING; only one staging may be filling it at a
      // time.
      static WORLD_VERTEX fallback[FALLBACK_STAGING];
      base_ = fallback;
      capacity_ = FALLBACK_STAGING;
    }
  }
  ~STAGING() { Flush(); }
  void Triangle(const WORLD_VERTEX& a, const WORLD_VERTEX& b, const WORLD_VERTEX& c) {
    // Flushing before a triangle that would overflow keeps count_ at most capacity_ and always a
    // multiple of 3.
    if (count_ + 3 > capacity_) Flush();
    base_[count_++] = a;
    base_[count_++] = b;
    base_[count_++] = c;
    // Every staged triangle is counted here, whether or not the built-mode counting flag is set.
    ModelRenderer.TrianglesDrawn += 1;
  }
  void Flush() {
    if (count_ == 0 || !D3DDevice) return;
    // The shading mode and FVF are applied only at the first flush that has vertices, so a
    // material with no triangles changes no device state.
    if (!statesSet_) {
      Shade_ModeApply(shading_);
      D3DDevice->SetFVF(WORLD_VERTEX_FVF);
      statesSet_ = true;
    }
    // Shading 5 sends each staged triangle to the N-patch draw at the model's subdivision level
    // instead of drawing the list directly.
    if (shading_ == 5) {
      for (int i = 0; i + 2 < count_; i += 3)
        NPatch_Triangle(PatchCorner(base_[i]), PatchCorner(base_[i + 1]), PatchCorner(base_[i + 2]), level_);
      count_ = 0;
      return;
    }
    D3DDevice->DrawPrimitiveUP(D3DPT_TRIANGLELIST, static_cast<UINT>(count_ / 3), base_, sizeof(WORLD_VERTEX));
    count_ = 0;
  }

 private:
  // Splits the packed colours into 0..255 channels: red from bits 16 to 23, green 8 to 15, blue 0
  // to 7, and diffuse alpha from the top byte.
  static NPATCH_CORNER PatchCorner(const WORLD_VERTEX& v) {
    auto ch = [](D3DCOLOR c, int shift) { return static_cast<int>((c >> shift) & 0xFF); };
    return NPATCH_CORNER{v.x,
                         v.y,
                         v.z,
                         v.nx,
                         v.ny,
                         v.nz,
                         ch(v.diffuse, 16),
                         ch(v.diffuse, 8),
                         ch(v.diffuse, 0),
                         ch(v.diffuse, 24),
                         ch(v.specular, 16),
                         ch(v.specular, 8),
                         ch(v.specular, 0),
                         v.u,
                         v.v};
  }

  WORLD_VERTEX* base_;
  int capacity_;
  int count_ = 0;
  int shading_;
  int level_;
  bool statesSet_ = false;
};

// Same packing as the builders' colour rule, but computed as value x multiplier / 255.
D3DCOLOR Scaled(const float mul[4], const FLOAT4& c) {
  uint32_t v[4];
  for (int k = 0; k < 4; ++k) v[k] = static_cast<uint32_t>(static_cast<int>(c[k] * mul[k] / 255.0f)) & 0xFF;
  return (v[3] << 24) | (v[0] << 16) | (v[1] << 8) | v[2];
}

// The caller supplies the material, so unlike the builders' version no material range check is
// made.
FLOAT4 CornerColor(const MODEL3_DATA* m, const MODEL3_MATERIAL& mat, const MODEL3_FACE& face, int corner) {
  if (m->ColorSource == 1) return At(m->Colors, m->ColorCount, face.Corner[corner][KZ_Lib::CORNER_COLOR]);
  return FLOAT4{mat.Color[0], mat.Color[1], mat.Color[2], mat.Color[3]};
}

// Skinned data is used only while the model animates and both skinned lists cover every position;
// a negative PositionCount counts as 0.
bool SkinSource(const MODEL3_DATA* m) {
  return m->Animated && m->SkinnedPositions.size() >= static_cast<size_t>(std::max(m->PositionCount, 0)) &&
         m->AveragedNormals.size() >= static_cast<size_t>(std::max(m->PositionCount, 0));
}

// How the triangles of one material are built from a model's faces.
struct TRIANGLE_SOURCE {
  const MODEL3_DATA* Model;  // whose faces, lists, colours and bones are used
  const MODEL3_MATERIAL* Material;
  int MaterialIndex;
  // Skinned also switches the normals to the averaged normals, indexed by position.
  bool Skinned;  // positions and normals from the skinning
  bool Shell;
  bool Scroll;
};

// Builds one drawn corner; back marks the reversed copy of a double-sided face.
WORLD_VERTEX Corner(const TRIANGLE_SOURCE& src, const MODEL3_FACE& face, int corner, bool back) {
  const MODEL3_DATA* m = src.Model;
  const MODEL3_MATERIAL& mat = *src.Material;
  const int32_t* k = face.Corner[corner];
  const int32_t pi = k[KZ_Lib::CORNER_POSITION];
  WORLD_VERTEX v{};
  const FLOAT3 p = At(src.Skinned ? m->SkinnedPositions : m->Positions, m->PositionCount, pi);
  FLOAT3 n{face.Normal[0], face.Normal[1], face.Normal[2]};
  // Shading 3 keeps the face normal for every corner; otherwise the skinned averaged normal is
  // used, or the corner's own normal when the model has normals.
  if (mat.Shading != 3) {
    if (src.Skinned)
      n = At(m->AveragedNormals, m->PositionCount, pi);
    else if (m->NormalCount > 0)
      n = At(m->Normals, m->NormalCount, k[KZ_Lib::CORNER_NORMAL]);
  }
  v.x = p[0], v.y = p[1], v.z = p[2];
  v.nx = n[0], v.ny = n[1], v.nz = n[2];
  // Fill mode 3 ignores the model colours and picks one of two fixed colours: back corners by
  // whether the position's first bone is 0, front corners by whether the model has fewer than two
  // bones.
  if (m->FillMode == 3) {
    if (back)
      v.diffuse = At(m->SkinWeights, m->PositionCount, pi).BoneA == 0 ? 0xFFFF0000 : 0xFFFFFFFF;
    else
      v.diffuse = m->BoneCount < 2 ? 0xFFC40000 : 0xFFC4C4C4;
  } else {
    v.diffuse = Scaled(m->ColorMul, CornerColor(m, mat, face, corner));
  }
  // Back corners get no specular; front corners get the material's specular colour with full
  // alpha.
  v.specular = back ? 0 : Color_Pack(mat.SpecularColor[0], mat.SpecularColor[1], mat.SpecularColor[2], 255);
  const FLOAT2 uv = At(m->Uvs, m->UvCount, k[KZ_Lib::CORNER_UV]);
  v.u = uv[0], v.v = uv[1];
  // The scroll offset shifts only front corners, and only when both the draw and the material ask
  // for it.
  if (!back && src.Scroll && mat.UvScroll == 1) {
    v.u += static_cast<float>(mat.ScrollOffset[0]);
    v.v += static_cast<float>(mat.ScrollOffset[1]);
  }
  // The shell offset uses the normal before the back negation below, so front and back shell
  // corners move the same way.
  if (src.Shell) {
    v.x += v.nx * SHELL_OFFSET, v.y += v.ny * SHELL_OFFSET, v.z += v.nz * SHELL_OFFSET;
    v.diffuse = SHELL_COLOR;
  }
  if (back) v.nx = -v.nx, v.ny = -v.ny, v.nz = -v.nz;
  return v;
}

// Reflects a corner across the x = 0 plane; callers reverse the corner order so the winding stays
// front-facing.
WORLD_VERTEX Mirrored(WORLD_VERTEX v) {
  v.x = -v.x;
  v.nx = -v.nx;
  return v;
}

void TrianglesDraw(const TRIANGLE_SOURCE& src) {
  const MODEL3_DATA* m = src.Model;
  const MODEL3_MATERIAL& mat = *src.Material;
  // The staging's destructor draws whatever remains when this function returns.
  STAGING staging(mat.Shading, m->SubdivLevel);
  const int faces = Clamped(m->FaceCount, m->Faces.size());
  for (int f = 0; f < faces; ++f) {
    const MODEL3_FACE& face = m->Faces[f];
    const int n = std::min<int>(face.CornerCount, KZ_Lib::MODEL3_CORNER_MAX);
    if (face.Material != src.MaterialIndex || n < 3) continue;
    // Holds up to two fan triangles, which covers faces of at most four corners; the mirror pass
    // reuses them.
    WORLD_VERTEX front[2][3];
    for (int t = 0; t < n - 2; ++t) {
      WORLD_VERTEX* tri = front[t];
      tri[0] = Corner(src, face, 0, false);
      tri[1] = Corner(src, face, t + 1, false);
      tri[2] = Corner(src, face, t + 2, false);
      staging.Triangle(tri[0], tri[1], tri[2]);
    }
    if (mat.Mirror)
      for (int t = 0; t < n - 2; ++t)
        staging.Triangle(Mirrored(front[t][2]), Mirrored(front[t][1]), Mirrored(front[t][0]));
    // The back fan starts from the last corner in reverse order; for a quad it gives corners 3, 2,
    // 1 then 3, 1, 0.
    if (mat.DoubleSided)
      for (int t = 0; t < n - 2; ++t)
        staging.Triangle(Corner(src, face, n - 1, true), Corner(src, face, n - 2 - t, true),
                         Corner(src, face, n - 3 - t, true));
  }
}

void Mode0(const MODE_DRAW& d) {
  // Mode 0 builds every triangle of the material from the live model each frame, skinned when
  // skinned data is ready.
  TRIANGLE_SOURCE src{d.Model, &d.Model->Materials[d.Material], d.Material, SkinSource(d.Model), d.Shell, d.Scroll};
  TrianglesDraw(src);
}

void Mode8(const MODE_DRAW& d) {
  // Draws the displaced copy that draw mode 8 built; it is never skinned or scrolled, and its
  // shell follows DisplaceShell.
  const MODEL3_DATA* copy = Model3_Get(Model3_MeshDisplaceId(d.ModelId));
  if (!copy || d.Material >= Clamped(copy->MaterialCount, copy->Materials.size())) return;
  TRIANGLE_SOURCE src{copy, &copy->Materials[d.Material], d.Material, false, d.DisplaceShell, false};
  TrianglesDraw(src);
}

// Built modes add to the triangle count only when the draw asks for it.
void Count(const MODE_DRAW& d, int primitives) {
  if (d.CountBuilt) ModelRenderer.TrianglesDrawn += primitives;
}

// Null when there is no state, the material has no buffer entry, the entry holds no vertices, or
// it has no vertex buffer.
const MESH_BUFFER* Buffer(const MODE_DRAW& d) {
  if (!d.State || d.Material >= static_cast<int>(d.State->MeshBuffers.size())) return nullptr;
  const MESH_BUFFER& b = d.State->MeshBuffers[d.Material];
  return b.Count > 0 && b.VertexBuffer ? &b : nullptr;
}

void Mode1(const MODE_DRAW& d) {
  const SYSTEM_MESH* mesh = Mesh_SystemGet(d.ModelId);
  if (!mesh || d.Material >= static_cast<int>(mesh->Materials.size())) return;
  const std::vector<SYSTEM_VERTEX>& v = mesh->Materials[d.Material];
  const int primitives = static_cast<int>(v.size() / 3);
  if (primitives <= 0) return;
  D3DDevice->SetFVF(MESH_VERTEX_FVF);
  // The stride of 44 bytes steps over each vertex's face and corner fields, which the FVF does not
  // describe.
  D3DDevice->DrawPrimitiveUP(D3DPT_TRIANGLELIST, primitives, v.data(), sizeof(SYSTEM_VERTEX));
  Count(d, primitives);
}

void Mode2(const MODE_DRAW& d) {
  const MESH_BUFFER* b = Buffer(d);
  if (!b || b->Count / 3 <= 0) return;
  D3DDevice->SetFVF(MESH_VERTEX_FVF);
  D3DDevice->SetStreamSource(0, b->VertexBuffer, 0, sizeof(MESH_VERTEX));
  // Count is the vertex count, so Count / 3 triangles are drawn from the start of the buffer.
  D3DDevice->DrawPrimitive(D3DPT_TRIANGLELIST, 0, static_cast<UINT>(b->Count / 3));
  Count(d, b->Count / 3);
}

void Mode3(const MODE_DRAW& d) {
  const INDEXED_MESH* mesh = Mesh_IndexedGet(d.ModelId);
  const MESH_BUFFER* b = Buffer(d);
  if (!mesh || !b || !b->IndexBuffer || d.Material >= static_cast<int>(mesh->Materials.size())) return;
  const INDEXED_MATERIAL& im = mesh->Materials[d.Material];
  if (im.VertexCount <= 0 || im.TriangleCount <= 0) return;
  D3DDevice->SetFVF(MESH_VERTEX_FVF);
  D3DDevice->SetStreamSource(0, b->VertexBuffer, 0, sizeof(MESH_VERTEX));
  D3DDevice->SetIndices(b->IndexBuffer);
  // The vertex and triangle counts come from the indexed mesh built for the material, not from the
  // buffer entry.
  D3DDevice->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, static_cast<UINT>(im.VertexCount), 0,
                                  static_cast<UINT>(im.TriangleCount));
  Count(d, im.TriangleCount);
}

void Mode4(const MODE_DRAW& d) {
  const MESH_BUFFER* b = Buffer(d);
  const MODEL3_MATERIAL& mat = d.Model->Materials[d.Material];
  if (!b || !b->IndexBuffer || mat.VertexCount <= 0 || mat.FaceCount <= 0) return;
  D3DDevice->SetFVF(MESH_VERTEX_FVF);
  D3DDevice->SetStreamSource(0, b->VertexBuffer, 0, sizeof(MESH_VERTEX));
  D3DDevice->SetIndices(b->IndexBuffer);
  // Counts come from the model's material, with the triangles capped at the buffer's Count / 3;
  // this mode adds nothing to TrianglesDrawn.
  D3DDevice->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, static_cast<UINT>(mat.VertexCount), 0,
                                  static_cast<UINT>(std::min(mat.FaceCount, b->Count / 3)));
}

void Mode9(const MODE_DRAW& d) {
  const ARRAY_MESH* mesh = Mesh_ArraysGet(d.ModelId);
  if (!mesh || d.Material >= static_cast<int>(mesh->Materials.size())) return;
  const ARRAY_MATERIAL& am = mesh->Materials[d.Material];
  const int primitives = am.IndexCount / 3;
  if (primitives <= 0 || am.VertexCount <= 0) return;
  D3DDevice->SetFVF(MESH_VERTEX_FVF);
  // Indices and vertices are drawn straight from system memory with 32-bit indices.
  D3DDevice->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, static_cast<UINT>(am.VertexCount),
                                    static_cast<UINT>(primitives), am.Indices.data(), D3DFMT_INDEX32,
                                    am.Vertices.data(), sizeof(MESH_VERTEX));
  Count(d, primitives);
}

}  // namespace

void ModeDraw_Prologue(const MODEL3_DATA* m) {
  // Fill modes 2 and 3 both draw solid; any other value leaves the current fill mode.
  switch (m->FillMode) {
    case 0: D3DDevice->SetRenderState(D3DRS_FILLMODE, D3DFILL_POINT); break;
    case 1: D3DDevice->SetRenderState(D3DRS_FILLMODE, D3DFILL_WIREFRAME); break;
    case 2:
    case 3: D3DDevice->SetRenderState(D3DRS_FILLMODE, D3DFILL_SOLID); break;
    default: break;
  }
  // Lighting is on only when toon shading is off and both the global and the model's light flags
  // are 1.
  const bool lit = !ToonFlag && KZ.LightFlag == 1 && m->LightFlag == 1;
  D3DDevice->SetRenderState(D3DRS_LIGHTING, lit ? TRUE : FALSE);
  if (m->DrawMode >= 1 && m->DrawMode <= 3) D3DDevice->SetFVF(MESH_VERTEX_FVF);
}

// Shading 0 hides a material from the normal pass; the shadow map pass also needs a lit model and
// a shadow-casting material; unknown passes draw nothing.
bool ModeDraw_PassAllows(const MODEL3_DATA* m, const MODEL3_MATERIAL& mat) {
  switch (ModelRenderer.PassSelector) {
    case PASS_NORMAL: return mat.Shading != 0;
    case PASS_BLOOM: return mat.Glow != 0;
    case PASS_SHADOW_MAP: return mat.Shading != 0 && m->LightFlag == 1 && mat.ShadowCaster == 1;
    default: return false;
  }
}

// True when the current motion has keys for this material; the track then decides the texture,
// which is null when the current key or its texture number is out of range. False leaves texture
// untouched.
bool ModeDraw_TrackTexture(const MODEL3_DATA* m, const MODEL3_STATE* s, int material, IDirect3DTexture9** texture) {
  if (m->Motion < 0 || m->Motion >= KZ_Lib::MotionTotal(m) || material >= KZ_Lib::MODEL3_MATERIAL_MAX) return false;
  const MATERIAL_TRACK& track = m->Motions[m->Motion].Tracks[material];
  if (track.KeyCount <= 0) return false;
  *texture = nullptr;
  const int key = track.CurrentKey;
  if (key < 0 || key >= KZ_Lib::MODEL3_TRACK_KEY_MAX) return true;
  const int n = track.Keys[key].TextureNo;
  if (n >= 0 && s && n < static_cast<int>(s->Textures.size())) *texture = s->Textures[n];
  return true;
}

IDirect3DTexture9* ModeDraw_Texture(const MODEL3_DATA* m, const MODEL3_STATE* s, int material, const KZO_DRAW* kzo,
                                    int part) {
  const MODEL3_MATERIAL& mat = m->Materials[material];
  if (!mat.TextureOn || !s) return nullptr;
  const int textures = static_cast<int>(s->Textures.size());
  // A keyed track overrides the material's own texture, even with a null one.
  if (IDirect3DTexture9* keyed = nullptr; ModeDraw_TrackTexture(m, s, material, &keyed)) return keyed;
  const int n = mat.TextureNo;
  // Texture number 0 means no texture.
  if (n == 0) return nullptr;
  if (kzo) {
    // With a part draw the number indexes that part's own textures; otherwise it indexes the
    // state's textures from 1 up.
    if (part < 0 || part >= KZO_PART_MAX || n < 0 || n >= KZO_PART_TEXTURE_MAX) return nullptr;
    return kzo->PartTextures[part][n];
  }
  return n > 0 && n < textures ? s->Textures[n] : nullptr;
}

void ModeDraw_MaterialStates(const MODEL3_MATERIAL& mat, IDirect3DTexture9* texture) {
  D3DDevice->SetTexture(0, texture);
  // Toon shading modulates the toon texture on stage 1 with the result of stage 0.
  if (ToonFlag) {
    D3DDevice->SetTexture(1, ToonTexture.Texture);
    D3DDevice->SetTextureStageState(1, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    D3DDevice->SetTextureStageState(1, D3DTSS_COLORARG2, D3DTA_CURRENT);
    D3DDevice->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_MODULATE);
  }
  D3DDevice->SetRenderState(D3DRS_SPECULARENABLE, mat.Specular ? TRUE : FALSE);
}

void ModeDraw_Draw(const MODE_DRAW& d) {
  switch (d.Model->DrawMode) {
    case 0: Mode0(d); break;
    case 1: Mode1(d); break;
    case 2: Mode2(d); break;
    case 3: Mode3(d); break;
    case 4: Mode4(d); break;
    // Mode 5 logs once and then draws as mode 0.
    case 5:
      FallbackLog(0, "描画モード 5");
      Mode0(d);
      break;
    case 6:
      // Modes 6 and 7 draw only when the effect slot allows its own draw; unknown modes draw
      // nothing.
      if (EffectSlot_OwnDrawAllowed()) BumpMap_ModeDraw(d.Model, d.State, d.Material);
      break;
    case 7:
      if (EffectSlot_OwnDrawAllowed()) BumpGround_ModeDraw();
      break;
    case 8: Mode8(d); break;
    case 9: Mode9(d); break;
    default: break;
  }
}

// Draws the material's one-corner faces as points and two-corner faces as lines; faces of three or
// more corners are left to the triangle draws.
void ModeDraw_PointsLines(const MODE_DRAW& d) {
  const MODEL3_DATA* m = d.Model;
  const MODEL3_MATERIAL& mat = m->Materials[d.Material];
  const bool skinned = SkinSource(m);
  const int faces = Clamped(m->FaceCount, m->Faces.size());
  for (int f = 0; f < faces; ++f) {
    const MODEL3_FACE& face = m->Faces[f];
    if (face.Material != d.Material || face.CornerCount < 1 || face.CornerCount > 2) continue;
    FLOAT3 p[2];
    D3DCOLOR c[2];
    FLOAT2 uv[2];
    for (int k = 0; k < face.CornerCount; ++k) {
      p[k] = At(skinned ? m->SkinnedPositions : m->Positions, m->PositionCount,
                face.Corner[k][KZ_Lib::CORNER_POSITION]);
      c[k] = Scaled(m->ColorMul, CornerColor(m, mat, face, k));
      uv[k] = At(m->Uvs, m->UvCount, face.Corner[k][KZ_Lib::CORNER_UV]);
    }
    auto ch = [](D3DCOLOR v, int shift) { return static_cast<int>((v >> shift) & 0xFF); };
    // A mirrored material draws a second copy with x negated; each copy counts as one drawn
    // primitive.
    for (int mirror = 0; mirror < (mat.Mirror ? 2 : 1); ++mirror) {
      const float sx = mirror ? -1.0f : 1.0f;
      if (face.CornerCount == 1)
        Draw_Point3D(sx * p[0][0], p[0][1], p[0][2], ch(c[0], 16), ch(c[0], 8), ch(c[0], 0), ch(c[0], 24), uv[0][0],
                     uv[0][1]);
      else
        Draw_Line3D(sx * p[0][0], p[0][1], p[0][2], ch(c[0], 16), ch(c[0], 8), ch(c[0], 0), ch(c[0], 24), uv[0][0],
                    uv[0][1], sx * p[1][0], p[1][1], p[1][2], ch(c[1], 16), ch(c[1], 8), ch(c[1], 0), ch(c[1], 24),
                    uv[1][0], uv[1][1]);
      ModelRenderer.TrianglesDrawn += 1;
    }
  }
}
