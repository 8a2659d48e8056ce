// The bump ground of draw mode 7: a fixed mesh with a decal and a normal map, drawn with
// BumpGround.fx under a light orbiting it (see render/bump_map.h).
#include <win32_file.h>
#include <windows.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "core/d3dapp.h"
#include "core/kz.h"
#include "render/bump_map.h"
#include "render/shader_targets.h"

namespace {

// The effect slot that holds BumpGround.fx.
constexpr int GROUND_SLOT = 4;
const char* const DECAL = "BumpGround\\BumpGround.jpg";
const char* const NORMAL_MAP = "BumpGround\\BumpGroundNormal.tga";
// Every mesh slot loads this same file.
const char* const MESH = "BumpGround\\BumpGround.x";
const char* const INIT_ERROR = "*** Init Error *** BUMP_GROUND()";

// The file layer's spelling of a path built the engine's way.
std::string Resolved(const char* path) {
  // When Win32_ResolvePath fails, the path comes back as it was given.
  char out[1024];
  return Win32_ResolvePath(path, out, sizeof out) ? std::string(out) : std::string(path);
}

std::string DataPath(const char* relative) {
  char path[800];
  // The path is cut off at 799 characters.
  std::snprintf(path, sizeof path, "%s\\%s", KZ.DataFolder, relative);
  return Resolved(path);
}

IDirect3DTexture9* TextureLoad(const std::string& path) {
  IDirect3DTexture9* t = nullptr;
  // A failed load gives null, so callers test the pointer only.
  if (FAILED(D3DXCreateTextureFromFileA(D3DDevice, path.c_str(), &t))) return nullptr;
  return t;
}

// Every pointer is released and nulled and every slot reset, so a second call releases nothing.
// Clearing Initialised makes BumpGround_ModeDraw load again.
void GroundRelease() {
  BUMP_GROUND_STATE& g = BumpGroundState;
  if (g.Decal) g.Decal->Release();
  if (g.NormalMap) g.NormalMap->Release();
  g.Decal = g.NormalMap = nullptr;
  for (BUMP_GROUND_MESH& slot : g.Meshes) {
    if (slot.Mesh) slot.Mesh->Release();
    for (IDirect3DTexture9* t : slot.Textures)
      if (t) t->Release();
    // Resetting the slot also empties its material and texture vectors and zeroes MaterialCount.
    slot = BUMP_GROUND_MESH{};
  }
  g.Initialised = 0;
}

bool MeshLoad(BUMP_GROUND_MESH* slot) {
  ID3DXBuffer* materials = nullptr;
  DWORD count = 0;
  if (FAILED(D3DXLoadMeshFromXA(DataPath(MESH).c_str(), D3DXMESH_SYSTEMMEM, D3DDevice, nullptr, &materials, nullptr,
                                &count, &slot->Mesh))) {
    slot->Mesh = nullptr;
    KZ.Log_Print("%s", INIT_ERROR);
    return false;
  }
  slot->MaterialCount = count;
  // Both vectors are sized to count before filling, so materials with no texture name keep a null
  // texture and a default material when no material buffer came back.
  slot->Materials.assign(count, D3DMATERIAL9{});
  slot->Textures.assign(count, nullptr);
  const D3DXMATERIAL* m = materials ? static_cast<const D3DXMATERIAL*>(materials->GetBufferPointer()) : nullptr;
  for (DWORD k = 0; m && k < count; ++k) {
    slot->Materials[k] = m[k].MatD3D;
    // The ambient colour is copied from the diffuse colour.
    slot->Materials[k].Ambient = slot->Materials[k].Diffuse;
    if (!m[k].pTextureFilename || !m[k].pTextureFilename[0]) continue;
    slot->Textures[k] = TextureLoad(Resolved(m[k].pTextureFilename));
    // A texture name is tried as written, then one folder up ("..\" in front).
    if (!slot->Textures[k])
      slot->Textures[k] = TextureLoad(Resolved((std::string("..\\") + m[k].pTextureFilename).c_str()));
    // A missing texture is logged but does not fail the load; that subset is drawn with a null
    // texture.
    if (!slot->Textures[k]) KZ.Log_Print("%s", INIT_ERROR);
  }
  if (materials) materials->Release();
  return true;
}

// xyz is scaled to unit length unless it is zero, and w is replaced. For example, (3, 0, 4) with w
// = -0.3 gives (0.6, 0, 0.8, -0.3).
D3DXVECTOR4 Normalised(D3DXVECTOR4 v, float w) {
  const float len = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
  if (len > 0) v.x /= len, v.y /= len, v.z /= len;
  v.w = w;
  return v;
}

}  // namespace

D3DXVECTOR4 BumpGround_Light(float t) {
  // At t = 0 the light is at (0, -50, -10). One orbit takes 2π/5 ≈ 1.257 time units, which at 0.01
  // per draw is about 126 ground draws.
  return D3DXVECTOR4{50.0f * std::sin(5.0f * t), -50.0f * std::cos(5.0f * t), -10.0f, 0.0f};
}

void BUMP_GROUND() {
  if (!D3DDevice) return;
  // What an earlier, failed attempt loaded is released first, so a retry never leaks.
  GroundRelease();
  BUMP_GROUND_STATE& g = BumpGroundState;
  // Each failure below returns with Initialised still 0, so BumpGround_ModeDraw calls this again
  // on its next call.
  g.Decal = TextureLoad(DataPath(DECAL));
  if (!g.Decal) {
    KZ.Log_Print("*** Load Error *** %s", DECAL);
    return;
  }
  g.NormalMap = TextureLoad(DataPath(NORMAL_MAP));
  if (!g.NormalMap) {
    KZ.Log_Print("%s", INIT_ERROR);
    return;
  }
  for (BUMP_GROUND_MESH& slot : g.Meshes)
    if (!MeshLoad(&slot)) return;
  g.Initialised = 1;
}

void BumpGround_Draw() {
  ID3DXEffect* effect = EffectSlots[GROUND_SLOT].Effect;
  // Only the first mesh slot is drawn.
  const BUMP_GROUND_MESH& slot = BumpGroundState.Meshes[0];
  if (!D3DDevice || !effect) return;
  D3DXMATRIX world, view, proj, wvp;
  D3DDevice->GetTransform(D3DTS_WORLD, &world);
  D3DDevice->GetTransform(D3DTS_VIEW, &view);
  D3DDevice->GetTransform(D3DTS_PROJECTION, &proj);
  // Time advances once per ground draw and drives both g_fTime and the light's orbit.
  BumpGroundTime += 0.01f;
  effect->SetFloat("g_fTime", BumpGroundTime);
  effect->SetTechnique("RenderScene");
  KZ.Matrix_Multiply(&wvp, world, view);
  KZ.Matrix_Multiply(&wvp, wvp, proj);
  effect->SetMatrix("g_mWorldViewProjection", &wvp);

  D3DXMATRIX turn, move, ground, groundInv, groundView, groundViewInv;
  KZ.Matrix_RotationY(&turn, 0.0f);
  // The ground sits at (0, 19, -55) with no turn, whatever the device's world transform.
  KZ.Matrix_Translation(&move, 0.0f, 19.0f, -55.0f);
  KZ.Matrix_Multiply(&ground, turn, move);
  effect->SetMatrix("g_mWorld", &ground);
  effect->SetMatrix("g_mWorldInv", &ground);
  // The inverse takes the light into the ground's model space for vLightDir; ground itself takes
  // it out for vLightInv.
  KZ.Matrix_Inverse(&groundInv, ground);
  KZ.Matrix_Multiply(&groundView, ground, view);
  KZ.Matrix_Inverse(&groundViewInv, groundView);

  UINT passes = 0;
  if (FAILED(effect->Begin(&passes, 0))) return;
  for (UINT p = 0; p < passes; ++p) {
    effect->Pass(p);
    const D3DXVECTOR4 light = BumpGround_Light(BumpGroundTime);
    D3DXVECTOR4 v;
    D3DXVec4Transform(&v, &light, &groundInv);
    v = Normalised(v, -0.3f);
    effect->SetVector("vLightDir", &v);
    D3DXVec4Transform(&v, &light, &ground);
    v = Normalised(v, -0.3f);
    effect->SetVector("vLightInv", &v);
    const D3DXVECTOR4 origin{0, 0, 0, 1};
    // The view origin sent through the inverse of ground × view is the camera position in the
    // ground's model space; its z is then forced to -10.
    D3DXVec4Transform(&v, &origin, &groundViewInv);
    v.z = -10.0f;
    effect->SetVector("vEyePos", &v);
    // Nothing is drawn while the mesh is null; both textures are set again before each subset.
    for (DWORD m = 0; slot.Mesh && m < slot.MaterialCount; ++m) {
      effect->SetTexture("g_txScene", BumpGroundState.Decal);
      effect->SetTexture("g_tex_nor", BumpGroundState.NormalMap);
      slot.Mesh->DrawSubset(m);
    }
  }
  effect->End();
}

void BumpGround_ModeDraw() {
  EFFECT_SLOT& slot = EffectSlots[GROUND_SLOT];
  if (slot.Reload) {
    slot.Reload = 0;
    // A reload first resets DataFolder to ProgramFolder\Data, with the program folder cut off at
    // 240 characters.
    std::snprintf(KZ.DataFolder, sizeof KZ.DataFolder, "%.240s\\Data", KZ.ProgramFolder);
    if (slot.Effect) slot.Effect->Release();
    slot.Effect = nullptr;
    char path[600];
    std::snprintf(path, sizeof path, "%s/System/HLSL/BumpGround.fx", KZ.DataFolder);
    ID3DXBuffer* errors = nullptr;
    if (FAILED(D3DXCreateEffectFromFileA(D3DDevice, path, nullptr, nullptr, 1, nullptr, &slot.Effect, &errors))) {
      slot.Effect = nullptr;
      std::string text = path;
      if (errors && errors->GetBufferPointer() && errors->GetBufferSize() > 0)
        text.assign(static_cast<const char*>(errors->GetBufferPointer()), errors->GetBufferSize());
      MessageBoxA(nullptr, text.c_str(), "ERROR", MB_OK);
    }
    if (errors) errors->Release();
  }
  // The frame that loads draws nothing, and a failed load is tried again on every call.
  if (!BumpGroundState.Initialised) {
    BUMP_GROUND();
    return;
  }
  BumpGround_Draw();
}

void BumpMap_Release() {
  if (BumpMapState.Declaration) BumpMapState.Declaration->Release();
  // Resetting the state drops the technique and parameter handles along with the declaration.
  BumpMapState = BUMP_MAP_STATE{};
  GroundRelease();
}
