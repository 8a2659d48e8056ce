// The cube-map routines of the shader path: the six faces of the cube target rendered around
// object 0, and the scene with object 0 mirroring that cube (see render/shader_targets.h).
#include <d3dx9.h>

#include "core/d3dapp.h"
#include "core/kz.h"
#include "models/chara_object.h"
#include "models/model3_access.h"
#include "render/model_draw.h"
#include "render/scene_draw.h"
#include "render/shader_targets.h"

namespace {

// a × b, row vectors as the engine's math.
inline D3DXMATRIX Mul(const D3DXMATRIX& a, const D3DXMATRIX& b) {
  D3DXMATRIX out;
  D3DXMatrixMultiply(&out, &a, &b);
  return out;
}

constexpr int SLOT_3D = 1;
constexpr D3DCOLOR OPAQUE_BLACK = 0xFF000000;
// The object whose model mirrors its surroundings.
constexpr int REFLECTIVE_OBJECT = 0;

// The cube face to render, with the look direction and up vector of the camera that renders it.
struct CUBE_FACE {
  D3DCUBEMAP_FACES Face;
  D3DXVECTOR3 Look;
  D3DXVECTOR3 Up;
};

// The ±Y faces use -Z and +Z as up because +Y would be parallel to their look direction.
const CUBE_FACE kFaces[6] = {
    {D3DCUBEMAP_FACE_POSITIVE_X, {1, 0, 0}, {0, 1, 0}},  {D3DCUBEMAP_FACE_NEGATIVE_X, {-1, 0, 0}, {0, 1, 0}},
    {D3DCUBEMAP_FACE_POSITIVE_Y, {0, 1, 0}, {0, 0, -1}}, {D3DCUBEMAP_FACE_NEGATIVE_Y, {0, -1, 0}, {0, 0, 1}},
    {D3DCUBEMAP_FACE_POSITIVE_Z, {0, 0, 1}, {0, 1, 0}},  {D3DCUBEMAP_FACE_NEGATIVE_Z, {0, 0, -1}, {0, 1, 0}},
};

// The render target and depth surface of the caller, kept and given back.
struct KEPT_TARGETS {
  // The Get calls add a reference to each surface. The destructor sets them back and then releases
  // them, so the targets are restored on every return. Copying is deleted so each reference is
  // released only once.
  IDirect3DSurface9* Target = nullptr;
  IDirect3DSurface9* Depth = nullptr;
  KEPT_TARGETS() {
    D3DDevice->GetRenderTarget(0, &Target);
    D3DDevice->GetDepthStencilSurface(&Depth);
  }
  ~KEPT_TARGETS() {
    if (Target) D3DDevice->SetRenderTarget(0, Target);
    D3DDevice->SetDepthStencilSurface(Depth);
    if (Target) Target->Release();
    if (Depth) Depth->Release();
  }
  KEPT_TARGETS(const KEPT_TARGETS&) = delete;
  KEPT_TARGETS& operator=(const KEPT_TARGETS&) = delete;
};

// A null colour surface leaves the current target in place, but the depth surface is always set,
// even when it is null.
void TargetSet(IDirect3DSurface9* color, IDirect3DSurface9* depth) {
  if (color) D3DDevice->SetRenderTarget(0, color);
  D3DDevice->SetDepthStencilSurface(depth);
}

D3DXVECTOR4 Normalized4(float x, float y, float z, float w) {
  D3DXVECTOR4 in{x, y, z, w}, out;
  D3DXVec4Normalize(&out, &in);
  return out;
}

}  // namespace

// The kept targets are taken before the first switch, so the early returns after the clear still
// give back the caller's targets. Each face is cleared to opaque black and then draws object 0
// from the eye point along that face's axis.
void RenderHLSL_Reflection() {
  if (!D3DDevice || !Render_SceneLoaded()) return;
  const SHADER_TARGETS& st = ShaderTargets;
  KEPT_TARGETS kept;
  TargetSet(st.ColorSurface[1], st.Depth);
  D3DDevice->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, OPAQUE_BLACK, 1.0f, 0);
  ID3DXEffect* fx = EffectSlot_Get(SLOT_3D);
  if (!fx) {
    KZ.Log_Print("*** Init Error *** RenderHLSL_Reflection()");
    return;
  }
  const CHARA_OBJECT_EXT* ext = CharaObject_ExtGet(REFLECTIVE_OBJECT);
  if (!ext || !st.Cube) return;
  D3DXMATRIX world, view, wview, projection, wvp;
  KZ.Matrix_Identity(&world);
  fx->SetMatrix("World", &world);
  // With w 0, this normalises (-25, 50, -25). Its length is sqrt(3750), about 61.24, which gives
  // about (-0.408, 0.816, -0.408, 0).
  const D3DXVECTOR4 light = Normalized4(-25.0f, 50.0f, -25.0f, 0.0f);
  fx->SetVector("Light", &light);
  const D3DXVECTOR4 ambient{1.0f, 1.0f, 1.0f, 1.0f};
  fx->SetVector("Ambient", &ambient);
  fx->SetTechnique("ReflectionBasicTechnique");
  D3DXMatrixPerspectiveLH(&projection, 1.0f, 1.0f, 0.1f, 10000.0f);
  // The eye is the object's world translation raised 2 units in y.
  const D3DXVECTOR3 eye(ext->World.m[3][0], ext->World.m[3][1] + 2.0f, ext->World.m[3][2]);
  for (const CUBE_FACE& face : kFaces) {
    fx->SetFloat("uv_rot", 0.0f);
    const D3DXVECTOR3 at = eye + face.Look;
    D3DXMatrixLookAtLH(&view, &eye, &at, &face.Up);
    wview = Mul(world, view);
    wvp = Mul(wview, projection);
    fx->SetMatrix("WView", &wview);
    fx->SetMatrix("WVProj", &wvp);
    IDirect3DSurface9* surface = nullptr;
    if (SUCCEEDED(st.Cube->GetCubeMapSurface(face.Face, 0, &surface)) && surface) {
      TargetSet(surface, st.Depth);
      surface->Release();  // the device holds it while it is the target
    }
    D3DDevice->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, OPAQUE_BLACK, 1.0f, 0);
    RenderHLSL_ReflectionObject(REFLECTIVE_OBJECT, fx);
  }
}

// The scene is drawn with ReflectionBasicTechnique, an identity world, and the camera's view and
// device projection. Object 0 is then drawn with ReflectionTechnique, its own world, the cube as
// EnvTex, and a reflectivity of 0.2.
void RenderHLSL_ReflectionPass() {
  if (!D3DDevice) return;
  ID3DXEffect* fx = EffectSlot_Get(SLOT_3D);
  const CHARA_OBJECT_EXT* ext = CharaObject_ExtGet(REFLECTIVE_OBJECT);
  if (!fx || !ext) return;
  const SHADER_TARGETS& st = ShaderTargets;
  KEPT_TARGETS kept;
  TargetSet(st.ColorSurface[1], st.Depth);
  D3DXMATRIX world, view, wview, projection, wvp;
  KZ.Matrix_Identity(&world);
  fx->SetMatrix("World", &world);
  KZ.View_MatrixGet(&view);
  D3DDevice->GetTransform(D3DTS_PROJECTION, &projection);
  wview = Mul(world, view);
  wvp = Mul(wview, projection);
  fx->SetMatrix("WView", &wview);
  fx->SetMatrix("WVProj", &wvp);
  // Normalised, (1, -1, 1) is about (0.577, -0.577, 0.577, 0).
  const D3DXVECTOR4 light = Normalized4(1.0f, -1.0f, 1.0f, 0.0f);
  fx->SetVector("Light", &light);
  const D3DXVECTOR4 ambient{0.2f, 0.2f, 0.2f, 1.0f};
  fx->SetVector("Ambient", &ambient);
  TargetSet(st.ColorSurface[5], st.Depth);
  D3DDevice->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, OPAQUE_BLACK, 1.0f, 0);
  fx->SetTechnique("ReflectionBasicTechnique");
  fx->SetMatrix("World", &world);
  RenderHLSL_3D(fx);
  fx->SetTechnique("ReflectionTechnique");
  fx->SetMatrix("World", &ext->World);
  fx->SetTexture("EnvTex", st.Cube);
  fx->SetFloat("Reflectivity", 0.2f);
  RenderHLSL_ReflectionObject(REFLECTIVE_OBJECT, fx);
}

// Diffuse is set to white before any check, so the effect holds it even when nothing is drawn. The
// model and its visibility come from object 0, while World comes from objectIndex's extension.
// With Begin flags 0, the effect saves the device state and restores it at End.
void RenderHLSL_ReflectionObject(int objectIndex, ID3DXEffect* effect) {
  if (!D3DDevice || !effect) return;
  const D3DXVECTOR4 white{1.0f, 1.0f, 1.0f, 1.0f};
  effect->SetVector("Diffuse", &white);
  const KZ_Lib::CHARA_OBJECT* o = CharaObject_Get(REFLECTIVE_OBJECT);
  if (!o || !o->Visible) return;
  MODEL3_DATA* model = Model3_Get(o->ModelId);
  const CHARA_OBJECT_EXT* ext = CharaObject_ExtGet(objectIndex);
  if (!model || !ext) return;
  effect->SetMatrix("World", &ext->World);
  UINT passes = 0;
  if (FAILED(effect->Begin(&passes, 0))) return;
  for (UINT p = 0; p < passes; ++p) {
    effect->BeginPass(p);
    Model3_Draw(-1, o->ModelId, model);
    effect->EndPass();
  }
  effect->End();
}

// This method sets no matrices; it draws the model once per pass of whatever technique and
// parameters the caller has set.
void RenderHLSL_ObjectPasses(MODEL3_DATA* model, ID3DXEffect* effect) {
  if (!D3DDevice || !model || !effect) return;
  UINT passes = 0;
  if (FAILED(effect->Begin(&passes, 0))) return;
  for (UINT p = 0; p < passes; ++p) {
    effect->BeginPass(p);
    Model3_Draw(-1, model->ModelId, model);
    effect->EndPass();
  }
  effect->End();
}
