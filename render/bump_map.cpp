// The BumpMap.fx draw of draw mode 6 (see render/bump_map.h). The ground of mode 7 is
// render/bump_ground.cpp.
#include "render/bump_map.h"

#include <windows.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "core/d3dapp.h"
#include "core/kz.h"
#include "models/model3_access.h"
#include "render/mode_draw.h"
#include "render/model_renderer.h"
#include "render/render_settings.h"
#include "render/shader_targets.h"

using KZ_Lib::At;
using KZ_Lib::Clamped;

// Shared with the ground draw in render/bump_ground.cpp, which advances it.
float BumpGroundTime = 0.0f;

namespace {

constexpr int BUMP_SLOT = 3;

// The offsets 0, 12, 24 and 36 match BUMP_VERTEX's position, normal, tangent and uv fields (44
// bytes).
const D3DVERTEXELEMENT9 BUMP_DECLARATION[] = {
    {0, 0, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0},
    {0, 12, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_NORMAL, 0},
    {0, 24, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TANGENT, 0},
    {0, 36, D3DDECLTYPE_FLOAT2, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, 0},
    D3DDECL_END()};

// One material's vertices; drawn whenever full and at the material's end.
BUMP_VERTEX Work[BUMP_MAP_VERTEX_MAX];

// Returns null on failure. Any error text replaces *errors, and the text buffer is released either
// way.
ID3DXEffect* Load(const char* path, std::string* errors) {
  ID3DXEffect* effect = nullptr;
  ID3DXBuffer* text = nullptr;
  if (FAILED(D3DXCreateEffectFromFileA(D3DDevice, path, nullptr, nullptr, 1, nullptr, &effect, &text)))
    effect = nullptr;
  if (text) {
    if (errors && text->GetBufferPointer() && text->GetBufferSize() > 0)
      errors->assign(static_cast<const char*>(text->GetBufferPointer()), text->GetBufferSize());
    text->Release();
  }
  return effect;
}

IDirect3DTexture9* StateTexture(const MODEL3_STATE* s, int n) {
  // Texture number 0, a negative number or one past the list gives null, so 0 means no texture.
  if (!s || n <= 0 || n >= static_cast<int>(s->Textures.size())) return nullptr;
  return s->Textures[n];
}

// The stage-0 texture: the current key of the material's track, else its texture number.
IDirect3DTexture9* DecalOf(const MODEL3_DATA* m, const MODEL3_STATE* s, int material) {
  // A key from the material's track takes precedence over its TextureNo.
  if (IDirect3DTexture9* keyed = nullptr; ModeDraw_TrackTexture(m, s, material, &keyed)) return keyed;
  return StateTexture(s, m->Materials[material].TextureNo);
}

// Gathers one material's vertices in Work and draws them when Work is full and when the builder is
// destroyed. The shade mode is applied once, just before the first draw, so a material with no
// triangles changes no state.
class MATERIAL_BUILD {
 public:
  explicit MATERIAL_BUILD(int shading) : shading_(shading) {}
  ~MATERIAL_BUILD() { Flush(); }
  void Vertex(const BUMP_VERTEX& v) {
    // BUMP_MAP_VERTEX_MAX is a multiple of 3, so flushing at full never splits a triangle.
    if (count_ == BUMP_MAP_VERTEX_MAX) Flush();
    Work[count_++] = v;
  }
  void Flush() {
    if (count_ == 0) return;
    if (!applied_) Shade_ModeApply(shading_);
    applied_ = true;
    // Shade mode 5 still applies its mode and empties the buffer, but draws nothing.
    if (shading_ != 5) D3DDevice->DrawPrimitiveUP(D3DPT_TRIANGLELIST, count_ / 3, Work, sizeof(BUMP_VERTEX));
    count_ = 0;
  }

 private:
  int shading_;
  int count_ = 0;
  bool applied_ = false;
};

void MaterialDraw(ID3DXEffect* effect, const MODEL3_DATA* m, const MODEL3_STATE* s, int c) {
  const MODEL3_MATERIAL& mat = m->Materials[c];
  // Shade mode 0 is skipped before any texture is bound.
  if (mat.Shading == 0) return;
  IDirect3DTexture9* decal = DecalOf(m, s, c);
  D3DDevice->SetTexture(0, decal);
  effect->SetTexture(BumpMapState.DecalTex, decal);
  effect->SetTexture(BumpMapState.NormalMap, StateTexture(s, mat.BumpTexture));

  // A negative position count counts as 0.
  const size_t np = static_cast<size_t>(std::max(m->PositionCount, 0));
  // Skinned data is used only when both skinned arrays cover every position; otherwise the base
  // positions and normals are used.
  const bool skinned = m->Animated && m->SkinnedPositions.size() >= np && m->AveragedNormals.size() >= np;
  D3DXMATRIX turn;
  KZ.Matrix_RotationY(&turn, -90.0f);
  MATERIAL_BUILD build(mat.Shading);
  const int faces = Clamped(m->FaceCount, m->Faces.size());
  for (int f = 0; f < faces; ++f) {
    const MODEL3_FACE& face = m->Faces[f];
    const int n = std::min<int>(face.CornerCount, KZ_Lib::MODEL3_CORNER_MAX);
    if (face.Material != c) continue;
    D3DXVECTOR3 tangent;
    // One tangent per face, the face normal rotated -90° about Y, is shared by all of the face's
    // corners.
    KZ.Vec3_TransformPoint(&tangent, face.Normal[0], face.Normal[1], face.Normal[2], turn);
    // Fan triangulation: a 4-corner face gives (0, 1, 2) and (0, 2, 3).
    for (int t = 0; t + 2 < n; ++t) {
      for (int k : {0, t + 1, t + 2}) {
        const int32_t* corner = face.Corner[k];
        const int pi = corner[KZ_Lib::CORNER_POSITION];
        const FLOAT3 p = At(skinned ? m->SkinnedPositions : m->Positions, m->PositionCount, pi);
        FLOAT3 nn{face.Normal[0], face.Normal[1], face.Normal[2]};
        // Shade mode 3 keeps the flat face normal. Other modes take averaged normals when skinned,
        // else per-corner normals when the model has any.
        if (mat.Shading != 3) {
          if (skinned)
            nn = At(m->AveragedNormals, m->PositionCount, pi);
          else if (m->NormalCount > 0)
            nn = At(m->Normals, m->NormalCount, corner[KZ_Lib::CORNER_NORMAL]);
        }
        const FLOAT2 uv = At(m->Uvs, m->UvCount, corner[KZ_Lib::CORNER_UV]);
        build.Vertex(BUMP_VERTEX{p[0], p[1], p[2], nn[0], nn[1], nn[2], tangent.x, tangent.y, tangent.z, uv[0], uv[1]});
      }
      // One per triangle built, shade mode 5 included.
      ModelRenderer.TrianglesDrawn += 1;
    }
  }
}

}  // namespace

void BumpMap_Init() {
  EFFECT_SLOT& slot = EffectSlots[BUMP_SLOT];
  if (!D3DDevice) return;
  // What an earlier attempt left is released first, so a retry never leaks.
  if (slot.Effect) slot.Effect->Release();
  slot.Effect = nullptr;
  if (BumpMapState.Declaration) BumpMapState.Declaration->Release();
  // The reset drops every handle, so none from an earlier effect outlives it.
  BumpMapState = BUMP_MAP_STATE{};

  char path[600];
  std::string errors;
  std::snprintf(path, sizeof path, "%s/System/HLSL/BumpMap.fx", KZ.DataFolder);
  ID3DXEffect* effect = Load(path, &errors);
  // BumpMap.fx is tried first, then BumpMap.fxo. The message shows the last error text caught,
  // else the path.
  if (!effect) {
    KZ.Log_Debug("*** ERROR *** BumpMap.fx");
    std::snprintf(path, sizeof path, "%s/System/HLSL/BumpMap.fxo", KZ.DataFolder);
    effect = Load(path, &errors);
    if (!effect) {
      KZ.Log_Debug("*** ERROR *** BumpMap.fxo");
      MessageBoxA(nullptr, errors.empty() ? path : errors.c_str(), "ERROR", MB_OK);
    }
  }
  slot.Effect = effect;

  // A failed declaration returns before Reload is cleared, so BumpMap_ModeDraw calls this again
  // next time.
  if (FAILED(D3DDevice->CreateVertexDeclaration(BUMP_DECLARATION, &BumpMapState.Declaration))) {
    BumpMapState.Declaration = nullptr;
    return;
  }
  // Without an effect the handles stay null, and BumpMap_Draw returns at once because the slot is
  // empty.
  if (slot.Effect) {
    BumpMapState.Technique = slot.Effect->GetTechniqueByName("BumpMapDraw");
    BumpMapState.WorldViewProj = slot.Effect->GetParameterByName(nullptr, "mWVP");
    BumpMapState.LightDir = slot.Effect->GetParameterByName(nullptr, "vLightDir");
    BumpMapState.EyePos = slot.Effect->GetParameterByName(nullptr, "vEyePos");
    BumpMapState.DecalTex = slot.Effect->GetParameterByName(nullptr, "DecaleTex");
    BumpMapState.NormalMap = slot.Effect->GetParameterByName(nullptr, "NormalMap");
  }
  // Cleared even when no effect loaded, so a missing effect is not retried until the flag is set
  // again.
  slot.Reload = 0;
}

void BumpMap_Draw(MODEL3_DATA* m, MODEL3_STATE* s, int material) {
  ID3DXEffect* effect = EffectSlots[BUMP_SLOT].Effect;
  if (!D3DDevice || !effect || !m) return;
  D3DXMATRIX world, view, proj, wvp, inverse;
  D3DDevice->GetTransform(D3DTS_WORLD, &world);
  D3DDevice->GetTransform(D3DTS_VIEW, &view);
  D3DDevice->GetTransform(D3DTS_PROJECTION, &proj);
  effect->SetTechnique(BumpMapState.Technique);
  UINT passes = 0;
  effect->Begin(&passes, 0);
  effect->Pass(0);
  // The vertex declaration set below replaces this FVF, and the declaration is what the draws use.
  D3DDevice->SetFVF(D3DFVF_XYZ | D3DFVF_NORMAL);
  KZ.Matrix_Multiply(&wvp, world, view);
  KZ.Matrix_Multiply(&wvp, wvp, proj);
  effect->SetMatrix(BumpMapState.WorldViewProj, &wvp);

  // The light position is taken into model space through the inverse world matrix; w = 0.8 is sent
  // with it.
  KZ.Matrix_Inverse(&inverse, world);
  const D3DXVECTOR4 light{SceneLight.Position[0], SceneLight.Position[1], SceneLight.Position[2], 0.0f};
  D3DXVECTOR4 l;
  D3DXVec4Transform(&l, &light, &inverse);
  const float len = std::sqrt(l.x * l.x + l.y * l.y + l.z * l.z);
  if (len > 0) l.x /= len, l.y /= len, l.z /= len;
  l.w = 0.8f;
  effect->SetVector(BumpMapState.LightDir, &l);
  // The eye stays in world space while the light is in model space.
  const D3DXVECTOR4 eye{SysState.CameraEye[0], SysState.CameraEye[1], SysState.CameraEye[2], 0.0f};
  effect->SetVector(BumpMapState.EyePos, &eye);
  D3DDevice->SetVertexDeclaration(BumpMapState.Declaration);

  const int materials = Clamped(m->MaterialCount, m->Materials.size());
  for (int c = 0; c < materials; ++c)
    if (material < 0 || c == material) MaterialDraw(effect, m, s, c);
  effect->End();
}

void BumpMap_ModeDraw(MODEL3_DATA* model, MODEL3_STATE* state, int material) {
  // The frame that reloads draws nothing.
  if (EffectSlots[BUMP_SLOT].Reload) {
    BumpMap_Init();
    return;
  }
  BumpMap_Draw(model, state, material);
}
