// The shader path of a frame: the 3D passes of HLSL_3D.fx into the square shader targets and the
// post effect of HLSL_2D.fx onto the back buffer (see render/shader_targets.h).
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "core/d3dapp.h"
#include "core/game_hooks.h"
#include "core/kz.h"
#include "models/chara_object.h"
#include "models/model3_access.h"
#include "models/model3_state.h"
#include "render/draw2d.h"
#include "render/mesh_tables.h"
#include "render/mode_draw.h"
#include "render/model_draw.h"
#include "render/model_renderer.h"
#include "render/render_settings.h"
#include "render/render_states.h"
#include "render/scene_draw.h"
#include "render/shader_pass_test.h"
#include "render/shader_targets.h"
#include "render/stable_sort.h"

namespace {

// a × b, row vectors as the engine's math.
inline D3DXMATRIX Mul(const D3DXMATRIX& a, const D3DXMATRIX& b) {
  D3DXMATRIX out;
  D3DXMatrixMultiply(&out, &a, &b);
  return out;
}

constexpr int SLOT_2D = 0;
constexpr int SLOT_3D = 1;
constexpr D3DCOLOR OPAQUE_BLACK = 0xFF000000;

// The time values of the two effects; they only grow.
float Time2D = 0.0f;
float Time3D = 0.0f;

void (*PassMark)(SHADER_PASS) = nullptr;
inline void PassEnd(SHADER_PASS pass) {
  if (PassMark) PassMark(pass);
}

const char* const kPostEffectTechniques[] = {
    "RenderSceneTechnique", "RenderMonochromeTechnique", "RenderSepiaTechnique",   "RenderReverseTechnique",
    "RenderShadeTechnique", "RenderMosaicTechnique",     "RenderYuraYuraTechnique"};

D3DCOLOR Background() {
  return 0xFF000000u | (static_cast<D3DCOLOR>(KZ.BackColor[0] & 0xFF) << 16) |
         (static_cast<D3DCOLOR>(KZ.BackColor[1] & 0xFF) << 8) | static_cast<D3DCOLOR>(KZ.BackColor[2] & 0xFF);
}

void TargetSet(IDirect3DSurface9* color, IDirect3DSurface9* depth) {
  D3DDevice->SetRenderTarget(0, color);
  D3DDevice->SetDepthStencilSurface(depth);
}

D3DXVECTOR3 Normalized(const D3DXVECTOR3& v, const D3DXVECTOR3& fallback) {
  const float length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
  if (!(length > 1e-6f)) return fallback;
  return D3DXVECTOR3(v.x / length, v.y / length, v.z / length);
}

// The light's view and projection for the shadow map. The eye stands 200 units behind the light
// position along the light's direction; the up vector leaves (0, 1, 0) only when the light looks
// straight up or down, where a look-at with that up vector has no solution.
D3DXMATRIX LightViewProjection(const D3DXVECTOR3& position, const D3DXVECTOR3& direction) {
  const D3DXVECTOR3 target(SysState.LightTarget[0], SysState.LightTarget[1], SysState.LightTarget[2]);
  const D3DXVECTOR3 eye(position.x - direction.x * 200.0f, position.y - direction.y * 200.0f,
                        position.z - direction.z * 200.0f);
  D3DXVECTOR3 up(0.0f, 1.0f, 0.0f);
  if (std::fabs(direction.y) > 0.999f) up = D3DXVECTOR3(0.0f, 0.0f, 1.0f);
  D3DXMATRIX view, projection, out;
  D3DXMatrixLookAtLH(&view, &eye, &target, &up);
  D3DXMatrixPerspectiveLH(&projection, 1.0f, 1.0f, 1.0f, 1000.0f);
  D3DXMatrixMultiply(&out, &view, &projection);
  return out;
}

// The camera's view (the look-at of SysState) times the device's projection.
D3DXMATRIX CameraViewProjection() {
  D3DXMATRIX view, projection;
  const D3DXVECTOR3 eye(SysState.CameraEye[0], SysState.CameraEye[1], SysState.CameraEye[2]);
  const D3DXVECTOR3 at(SysState.CameraTarget[0], SysState.CameraTarget[1], SysState.CameraTarget[2]);
  const D3DXVECTOR3 up(SysState.CameraUp[0], SysState.CameraUp[1], SysState.CameraUp[2]);
  D3DXMatrixLookAtLH(&view, &eye, &at, &up);
  D3DDevice->GetTransform(D3DTS_PROJECTION, &projection);
  return Mul(view, projection);
}

void CommonParameters(ID3DXEffect* fx) {
  D3DXMATRIX identity;
  KZ.Matrix_Identity(&identity);
  const D3DXMATRIX wvp = Mul(identity, CameraViewProjection());
  fx->SetMatrix("World", &identity);
  fx->SetMatrix("WVProj", &wvp);
  const D3DXVECTOR4 ambient{KZ.Ambient[0], KZ.Ambient[1], KZ.Ambient[2], 0.0f};
  fx->SetVector("Ambient", &ambient);
  const D3DXVECTOR3 position(SceneLight.Position[0], SceneLight.Position[1], SceneLight.Position[2]);
  const D3DXVECTOR3 target(SysState.LightTarget[0], SysState.LightTarget[1], SysState.LightTarget[2]);
  const D3DXVECTOR3 direction = Normalized(target - position, D3DXVECTOR3(0.0f, -1.0f, 0.0f));
  const D3DXVECTOR4 lightDir{direction.x, direction.y, direction.z, 0.3f};
  fx->SetVector("vLightDir", &lightDir);
  fx->SetBool("LightFlag", KZ.LightFlag ? TRUE : FALSE);
  fx->SetBool("ShadowMapFlag", SysState.ShadowMap ? TRUE : FALSE);
  const D3DXVECTOR4 shadow{SysState.ShadowColor[0], SysState.ShadowColor[1], SysState.ShadowColor[2],
                           SysState.ShadowColor[3]};
  fx->SetVector("LightColor", &shadow);
  fx->SetFloat("Margin", 0.001f);
  const D3DXMATRIX lightVProj = LightViewProjection(position, direction);
  fx->SetMatrix("LightVProj", &lightVProj);
}

// An object's world matrix from its side block; identity when it has none.
D3DXMATRIX ObjectWorld(int index) {
  D3DXMATRIX m;
  KZ.Matrix_Identity(&m);
  if (const CHARA_OBJECT_EXT* ext = CharaObject_ExtGet(index)) m = ext->World;
  return m;
}

// Only ready models are looked at, as the draw list does: a model still on the loader thread is
// being written there, and its materials become visible through Model3_IsReady's acquire.
bool AnyReflectiveMaterial() {
  for (int i = 0; i < CharaObject_Count(); ++i) {
    const KZ_Lib::CHARA_OBJECT* o = CharaObject_Get(i);
    if (!CharaObject_IsDrawable(o)) continue;
    const MODEL3_DATA* m = Model3_Get(o->ModelId);
    if (!Model3_IsReady(m)) continue;
    const int n = KZ_Lib::Clamped(m->MaterialCount, m->Materials.size());
    for (int c = 0; c < n; ++c)
      if (m->Materials[c].ReflectFlag) return true;
  }
  return false;
}

// Whether the scene copy and the scene pass save the work the picture does not need (test seam).
bool WorkSaving = true;

// A rectangle of texels of the square targets: columns [X0, X1), rows [Y0, Y1).
struct TEXEL_RECT {
  int X0 = 0, Y0 = 0, X1 = 0, Y1 = 0;
};

// How far the pseudo reflection's ripple moves its read, as a fraction of the target (the
// surface normal's x and z, at most 1 each, times 0.03; see ReflectionModokiPS), with a little
// room besides.
constexpr float kRippleReach = 0.03f + 0.005f;

// Grows box (left, top, right, bottom as fractions of the target, y down) by a point of a model
// through wvp (world, view, projection); false when the point lies behind the eye.
bool ScreenBoxGrow(const FLOAT3& p, const D3DXMATRIX& wvp, float box[4]) {
  // The row vector (p, 1) times wvp, as the vertex program takes it.
  const float cx = p[0] * wvp._11 + p[1] * wvp._21 + p[2] * wvp._31 + wvp._41;
  const float cy = p[0] * wvp._12 + p[1] * wvp._22 + p[2] * wvp._32 + wvp._42;
  const float cw = p[0] * wvp._14 + p[1] * wvp._24 + p[2] * wvp._34 + wvp._44;
  if (!(cw > 1e-4f)) return false;
  const float x = cx / cw * 0.5f + 0.5f, y = 0.5f - cy / cw * 0.5f;
  if (!std::isfinite(x) || !std::isfinite(y)) return false;
  box[0] = std::min(box[0], x), box[1] = std::min(box[1], y);
  box[2] = std::max(box[2], x), box[3] = std::max(box[3], y);
  return true;
}

// Grows box by every point of the list, the first count of them; false as ScreenBoxGrow.
bool ScreenBoxGrowAll(const std::vector<FLOAT3>& points, int count, const D3DXMATRIX& wvp, float box[4]) {
  const int n = KZ_Lib::Clamped(count, points.size());
  for (int i = 0; i < n; ++i)
    if (!ScreenBoxGrow(points[static_cast<size_t>(i)], wvp, box)) return false;
  return true;
}

// Grows box by the screen points of a reflective material's corners, through its object's world
// matrix and the camera. A draw takes its corners from the model's positions or, when the model
// animates, from their skinned copy (the last skinning wrote it and the draw mode's buffers
// alike), each list kept per material in draw modes 3 and 4: the box takes both. False when a
// corner lies behind the eye or the draw takes its corners from elsewhere (skinned by the bone
// effect, displaced): the screen area is not known then. The bump-mapped modes do not draw in the
// pseudo reflection.
bool MaterialScreenBoxGrow(const MODEL3_DATA* m, int modelId, int material, const D3DXMATRIX& wvp, float box[4]) {
  switch (m->DrawMode) {
    case 3: {
      INDEXED_MESH* mesh = Mesh_IndexedGet(modelId);
      if (!mesh || material >= static_cast<int>(mesh->Materials.size())) return false;
      const INDEXED_MATERIAL& im = mesh->Materials[static_cast<size_t>(material)];
      return ScreenBoxGrowAll(im.Positions, im.VertexCount, wvp, box) &&
             (!m->Animated || ScreenBoxGrowAll(im.SkinnedPositions, im.VertexCount, wvp, box));
    }
    case 4: {
      const MODEL3_MATERIAL& mat = m->Materials[static_cast<size_t>(material)];
      return ScreenBoxGrowAll(mat.Positions, mat.VertexCount, wvp, box) &&
             (!m->Animated || ScreenBoxGrowAll(mat.WorkPositions, mat.VertexCount, wvp, box));
    }
    case 0:
    case 1:
    case 2:
    case 9: break;
    case 6:
    case 7: return true;
    default: return false;
  }
  const int faces = KZ_Lib::Clamped(m->FaceCount, m->Faces.size());
  for (const std::vector<FLOAT3>* source : {&m->Positions, &m->SkinnedPositions}) {
    if (source == &m->SkinnedPositions && !m->Animated) break;
    const int positions = KZ_Lib::Clamped(m->PositionCount, source->size());
    for (int f = 0; f < faces; ++f) {
      const MODEL3_FACE& face = m->Faces[static_cast<size_t>(f)];
      if (face.Material != material || face.CornerCount < 3) continue;
      for (int k = 0; k < std::min<int>(face.CornerCount, KZ_Lib::MODEL3_CORNER_MAX); ++k) {
        const int32_t i = face.Corner[k][KZ_Lib::CORNER_POSITION];
        if (i >= 0 && i < positions && !ScreenBoxGrow((*source)[static_cast<size_t>(i)], wvp, box)) return false;
      }
    }
  }
  return true;
}

// The texels of the scene target the pseudo reflection reads: the mirror (upside down) of the
// reflective materials' screen area, widened by the ripple's reach and by the filtered tap's
// neighbour. The whole target when that area is not known.
TEXEL_RECT ReflectionReadRect() {
  const int s = ShaderTexSize;
  const TEXEL_RECT whole{0, 0, s, s};
  if (!WorkSaving) return whole;
  const D3DXMATRIX viewProjection = CameraViewProjection();
  float box[4] = {2.0f, 2.0f, -2.0f, -2.0f};
  for (int i = 0; i < CharaObject_Count(); ++i) {
    const KZ_Lib::CHARA_OBJECT* o = CharaObject_Get(i);
    if (!CharaObject_IsDrawable(o)) continue;
    const MODEL3_DATA* m = Model3_Get(o->ModelId);
    if (!Model3_IsReady(m)) continue;
    const D3DXMATRIX wvp = Mul(ObjectWorld(i), viewProjection);
    const int n = KZ_Lib::Clamped(m->MaterialCount, m->Materials.size());
    for (int c = 0; c < n; ++c)
      if (m->Materials[c].ReflectFlag && !MaterialScreenBoxGrow(m, o->ModelId, c, wvp, box)) return whole;
  }
  if (box[0] > box[2] || box[1] > box[3]) return TEXEL_RECT{};
  // Only what is drawn of the area is read: its part on the screen.
  const float left = std::clamp(box[0], 0.0f, 1.0f), right = std::clamp(box[2], 0.0f, 1.0f);
  const float top = std::clamp(box[1], 0.0f, 1.0f), bottom = std::clamp(box[3], 0.0f, 1.0f);
  // The read point at a screen point (x, y) is (x, 1 - y) moved by the ripple, clamped to the target.
  const float u0 = std::max(left - kRippleReach, 0.0f), u1 = std::min(right + kRippleReach, 1.0f);
  const float v0 = std::max(1.0f - bottom - kRippleReach, 0.0f), v1 = std::min(1.0f - top + kRippleReach, 1.0f);
  // A filtered tap at u reads texels floor(u s - 1/2) and the one after; one more on each side for
  // the rounding of the points.
  auto first = [s](float f) { return std::clamp(static_cast<int>(std::floor(f * s - 0.5f)) - 1, 0, s); };
  auto end = [s](float f) { return std::clamp(static_cast<int>(std::floor(f * s - 0.5f)) + 3, 0, s); };
  return TEXEL_RECT{first(u0), first(v0), end(u1), end(v1)};
}

void PseudoReflection(ID3DXEffect* fx) {
  const SHADER_TARGETS& st = ShaderTargets;
  if (!AnyReflectiveMaterial()) return;
  const TEXEL_RECT read = ReflectionReadRect();
  if (read.X1 > read.X0 && read.Y1 > read.Y0) RenderHLSL_SceneCopy(read.X0, read.Y0, read.X1, read.Y1);
  fx->SetTechnique("ReflectionModokiTechnique");
  fx->SetTexture("Tex2", st.Color[1]);
  const D3DXVECTOR4 white{1.0f, 1.0f, 1.0f, 1.0f};
  fx->SetVector("Diffuse", &white);
  TargetSet(st.ColorSurface[4], st.Depth);
  for (int i = 0; i < CharaObject_Count(); ++i) {
    const KZ_Lib::CHARA_OBJECT* o = CharaObject_Get(i);
    if (!CharaObject_IsDrawable(o)) continue;
    const MODEL3_DATA* m = Model3_Get(o->ModelId);
    if (!Model3_IsReady(m)) continue;
    const D3DXMATRIX world = ObjectWorld(i);
    fx->SetMatrix("World", &world);
    const int n = KZ_Lib::Clamped(m->MaterialCount, m->Materials.size());
    for (int c = 0; c < n; ++c) {
      if (!m->Materials[c].ReflectFlag) continue;
      fx->SetFloat("Reflectivity", m->Materials[c].Reflectivity);
      DRAW_ITEM item;
      item.ObjectIndex = i;
      item.ModelId = o->ModelId;
      item.MaterialIndex = c;
      RenderHLSL_3DSubset(fx, item);
    }
  }
}

// Whether every vertex colour of a model has alpha 255, looked at once a frame per model (the
// answers are cleared when the scene pass orders its list).
std::vector<int8_t> OpaqueColors;  // per model id: -1 not looked at yet, else the answer

bool ColorsOpaque(const MODEL3_DATA* m, int modelId) {
  if (modelId < 0) return false;
  if (static_cast<size_t>(modelId) >= OpaqueColors.size()) OpaqueColors.resize(static_cast<size_t>(modelId) + 1, -1);
  int8_t& known = OpaqueColors[static_cast<size_t>(modelId)];
  if (known < 0) {
    known = 1;
    const int n = KZ_Lib::Clamped(m->ColorCount, m->Colors.size());
    for (int i = 0; i < n && known; ++i)
      if (m->Colors[static_cast<size_t>(i)][3] != 255.0f) known = 0;
  }
  return known == 1;
}

// Whether an opaque item's pixels hide what lies behind them whatever was drawn before, so that
// the items of a run of such items may be drawn in any order for the same picture (up to surfaces
// at exactly the same depth): depth written, no alpha test, and alpha blending of a colour whose
// alpha is 1 (every vertex colour's alpha 255 and a texture without alpha). A material the lit
// scene pass does not draw hides nothing and changes nothing.
bool HidesWhatIsBehind(const DRAW_ITEM& item) {
  const MODEL3_DATA* m = Model3_Get(item.ModelId);
  if (!m || !CharaObject_Get(item.ObjectIndex)) return false;
  if (item.MaterialIndex < 0 || item.MaterialIndex >= KZ_Lib::Clamped(m->MaterialCount, m->Materials.size()))
    return false;
  const MODEL3_MATERIAL& mat = m->Materials[static_cast<size_t>(item.MaterialIndex)];
  if (!ModeDraw_PassAllows(m, mat)) return true;
  // Bump-mapped materials draw with effects of their own, whose states are theirs.
  if (m->DrawMode == 6 || m->DrawMode == 7) return false;
  if (mat.BlendMode != 0 || !mat.ZWrite || mat.AlphaTest) return false;
  if (m->ColorMul[3] != 255.0f) return false;
  if (m->ColorSource == 1) {
    if (!ColorsOpaque(m, item.ModelId)) return false;
  } else if (mat.Color[3] != 255.0f) {
    return false;
  }
  // The texture's alpha: 1 throughout when its file has none (the texture made from it is then
  // opaque whatever its format); a texture that a material key picks is not looked at.
  const MODEL3_STATE* state = Model3_StateGet(item.ModelId);
  IDirect3DTexture9* keyed = nullptr;
  if (ModeDraw_TrackTexture(m, state, item.MaterialIndex, &keyed)) return keyed == nullptr;
  if (ModeDraw_Texture(m, state, item.MaterialIndex, nullptr, -1)) {
    const int n = mat.TextureNo;
    if (!state || n < 0 || n >= static_cast<int>(state->ImageInfos.size())) return false;
    switch (state->ImageInfos[static_cast<size_t>(n)].Format) {
      case D3DFMT_R8G8B8:
      case D3DFMT_X8R8G8B8:
      case D3DFMT_R5G6B5:
      case D3DFMT_X1R5G5B5:
      case D3DFMT_L8: break;
      default: return false;
    }
  }
  return true;
}

// The distance from the eye to the farthest corner of an item's material box, through its
// object's world matrix: small for a thing near the eye, large for a floor or a sky that reaches
// far, even where it passes close by.
float FarReach(const DRAW_ITEM& item, const D3DXVECTOR3& eye) {
  const MODEL3_DATA* m = Model3_Get(item.ModelId);
  const D3DXMATRIX w = ObjectWorld(item.ObjectIndex);
  const MODEL3_MATERIAL& mat = m->Materials[static_cast<size_t>(item.MaterialIndex)];
  float most = 0.0f;
  for (int k = 0; k < 8; ++k) {
    const float x = (k & 1) ? mat.BoundsMax[0] : mat.BoundsMin[0];
    const float y = (k & 2) ? mat.BoundsMax[1] : mat.BoundsMin[1];
    const float z = (k & 4) ? mat.BoundsMax[2] : mat.BoundsMin[2];
    const float dx = x * w._11 + y * w._21 + z * w._31 + w._41 - eye.x;
    const float dy = x * w._12 + y * w._22 + z * w._32 + w._42 - eye.y;
    const float dz = x * w._13 + y * w._23 + z * w._33 + w._43 - eye.z;
    most = std::max(most, dx * dx + dy * dy + dz * dz);
  }
  return std::sqrt(most);
}

// The order of the opaque list for the lit scene pass: in each run of items that hide what lies
// behind them, the objects nearest first (by the largest FarReach of their items in the run, ties
// in list order), so that the depth test turns away the pixels of what they hide before those are
// shaded. An object's items keep their order, as the surfaces of one model that meet at the same
// depth (a cap on a pillar) must; every item that does not hide what is behind it keeps its place
// between the runs. The scratch list grows with the draw list only.
struct ORDERED {
  int Index;
  float Key;
  bool Hides;
};
std::vector<ORDERED> OpaqueOrder;
std::vector<ORDERED> OrderScratch;

void RunSort(size_t begin, size_t end) {
  const DRAW_LIST& list = ModelRenderer.Opaque;
  for (size_t i = begin; i < end;) {
    size_t j = i;
    float key = 0.0f;
    for (; j < end && list.Items[static_cast<size_t>(OpaqueOrder[j].Index)].ObjectIndex ==
                          list.Items[static_cast<size_t>(OpaqueOrder[i].Index)].ObjectIndex;
         ++j)
      key = std::max(key, OpaqueOrder[j].Key);
    for (size_t k = i; k < j; ++k) OpaqueOrder[k].Key = key;
    i = j;
  }
  // By key, through a scratch list that grows with the draw list.
  if (end - begin < 2) return;
  if (OrderScratch.size() < OpaqueOrder.size()) OrderScratch.resize(OpaqueOrder.size());
  StableMergeSort(OpaqueOrder.data() + begin, end - begin, OrderScratch.data(),
                  [](const ORDERED& a, const ORDERED& b) { return a.Key < b.Key; });
}

void OpaqueOrderBuild() {
  const DRAW_LIST& list = ModelRenderer.Opaque;
  const size_t n = static_cast<size_t>(std::max(list.Count, 0));
  OpaqueOrder.resize(n);
  std::fill(OpaqueColors.begin(), OpaqueColors.end(), int8_t{-1});
  const D3DXVECTOR3 eye(SysState.CameraEye[0], SysState.CameraEye[1], SysState.CameraEye[2]);
  size_t run = 0;  // where the current run of hiding items began
  for (size_t i = 0; i <= n; ++i) {
    const bool hides = i < n && HidesWhatIsBehind(list.Items[i]);
    if (i < n) OpaqueOrder[i] = ORDERED{static_cast<int>(i), hides ? FarReach(list.Items[i], eye) : 0.0f, hides};
    if (hides) continue;
    RunSort(run, i);
    run = i + 1;
  }
}

// The lit scene pass of RenderHLSL_3D: the opaque list, drawn by drawOpaque, then the
// transparent one.
template <typename DrawOpaque>
void Lists3D(ID3DXEffect* fx, DrawOpaque drawOpaque) {
  if (!Render_3DPassGet()) return;
  Time3D += 0.01f;
  fx->SetFloat("g_fTime", Time3D);
  drawOpaque();
  for (int i = 0; i < ModelRenderer.Transparent.Count; ++i)
    RenderHLSL_3DSubset(fx, ModelRenderer.Transparent.Items[static_cast<size_t>(i)]);
  D3DDevice->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
}

// The opaque list in the order of OpaqueOrderBuild.
void OrderedOpaqueDraw(ID3DXEffect* fx) {
  OpaqueOrderBuild();
  // Of two surfaces at the same depth the one drawn later shows (the depth test passes on equal
  // depths). An item drawn before the items of its run that it followed in the list, and after
  // none that it followed, takes the strict test: it gives way to them, as it did.
  DWORD zfunc = D3DCMP_LESSEQUAL;
  D3DDevice->GetRenderState(D3DRS_ZFUNC, &zfunc);
  int first = 0, last = -1;  // the list places of the current run's items drawn so far
  for (const ORDERED& o : OpaqueOrder) {
    const bool before = o.Hides && last >= first && o.Index < first;
    if (!o.Hides || last < first) first = last = o.Index;
    first = std::min(first, o.Index), last = std::max(last, o.Index);
    if (!o.Hides) last = first - 1;
    D3DDevice->SetRenderState(D3DRS_ZFUNC, before ? D3DCMP_LESS : zfunc);
    RenderHLSL_3DSubset(fx, ModelRenderer.Opaque.Items[static_cast<size_t>(o.Index)]);
  }
  D3DDevice->SetRenderState(D3DRS_ZFUNC, zfunc);
}

// The lit scene pass: RenderHLSL_3D with the opaque list in the order of OpaqueOrderBuild.
void SceneListsDraw(ID3DXEffect* fx) {
  if (!WorkSaving) {
    RenderHLSL_3D(fx);
    return;
  }
  Lists3D(fx, [fx] { OrderedOpaqueDraw(fx); });
}

// The engine's effect parts and the game's 3D hook, with the fixed-function pipeline.
void FixedFunction3D(ID3DXEffect* fx) {
  D3DXMATRIX identity;
  KZ.Matrix_Identity(&identity);
  D3DDevice->SetTransform(D3DTS_WORLD, &identity);
  fx->SetMatrix("World", &identity);
  fx->SetTexture("g_txScene", SysState.NullTexture);
  Render_EffectsDraw3D();
  KZ.Device_WorldSet(0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f);
  D3DDevice->SetTexture(0, nullptr);
  Game_Draw3D();
}

void Bloom(ID3DXEffect* fx) {
  const SHADER_TARGETS& st = ShaderTargets;
  TargetSet(st.ColorSurface[2], st.Depth);
  fx->SetTexture("Tex2", st.Color[0]);
  D3DDevice->Clear(0, nullptr, D3DCLEAR_TARGET, OPAQUE_BLACK, 1.0f, 0);
  fx->SetTechnique(WorkSaving ? "BloomPolyTechnique" : "BloomPolyFullTechnique");
  ModelRenderer.PassSelector = PASS_BLOOM;
  RenderHLSL_3D(fx);
  ModelRenderer.PassSelector = PASS_NORMAL;

  TargetSet(st.ColorSurface[3], st.Depth);
  // The copies' row, with a row of black below for the filtered taps at their edge, is all that
  // is ever read of this target; the quads draw without depth.
  const D3DRECT copies{0, 0, ShaderTexSize, ShaderTexSize / 8 + 2};
  D3DDevice->Clear(1, &copies, D3DCLEAR_TARGET, OPAQUE_BLACK, 1.0f, 0);
  RenderHLSL_BloomCopies(fx);
}

// The blend's quad reads the targets from 1% in at the top and left.
constexpr float kBlendUv[8] = {0.01f, 0.01f, 1.0f, 0.01f, 1.0f, 1.0f, 0.01f, 1.0f};

// A square of the scratch colour target 1 along its top, from column x0, drawn by a technique of
// the blend: texel i of the square holds the source point (i + 0.5) / side, which is where the
// blend's filtered taps find it.
void ScratchQuad(ID3DXEffect* fx, const char* technique, float x0, float side) {
  TargetSet(ShaderTargets.ColorSurface[1], ShaderTargets.Depth);
  D3DDevice->SetFVF(SCREEN_VERTEX_FVF);
  const float uv[8] = {0, 0, 1, 0, 1, 1, 0, 1};
  fx->SetTechnique(technique);
  RenderHLSL_QuadPasses(fx, Screen_PixelRect(x0, 0.0f, x0 + side, side), uv);
}

// The blend's smooth parts, into the scratch colour target 1 (free once the pseudo reflection has
// drawn), then bound as "Tex4" for the blend.
void BlendScratch(ID3DXEffect* fx) {
  RenderHLSL_BlendSoft(fx);
  if (LibOption.Bloom) RenderHLSL_BlendGlow(fx);
  fx->SetTexture("Tex4", ShaderTargets.Color[1]);
}

}  // namespace

void ShaderPass_MarkSet(void (*mark)(SHADER_PASS pass)) { PassMark = mark; }

void ShaderPass_WorkSavingSet(bool on) { WorkSaving = on; }

const char* PostEffect_TechniqueName(int type) {
  if (type < 0 || type >= static_cast<int>(sizeof(kPostEffectTechniques) / sizeof(kPostEffectTechniques[0])))
    return nullptr;
  return kPostEffectTechniques[type];
}

void RenderHLSL() {
  if (!D3DDevice) return;
  if (!ShaderTargets.ShadowMapSurface) {
    LibOption.ShaderMode = false;
    KZ.Log_Print("ShadowMap 未対応のため、シェーダーモードを使用できません。");
    // No 3D image this frame: the background instead of whatever the back buffer held.
    D3DDevice->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, Background(), 1.0f, 0);
    return;
  }
  Render_DefaultStates();
  RenderHLSL_3DPasses();
  RenderHLSL_2D();
  PassEnd(SHADER_PASS_POST_EFFECT);
}

void RenderHLSL_3DPasses() {
  const SHADER_TARGETS& st = ShaderTargets;
  IDirect3DSurface9* keptTarget = nullptr;
  IDirect3DSurface9* keptDepth = nullptr;
  D3DDevice->GetRenderTarget(0, &keptTarget);
  D3DDevice->GetDepthStencilSurface(&keptDepth);

  ID3DXEffect* fx = EffectSlot_Get(SLOT_3D);
  if (!fx) {
    // Nothing reaches colour target 5: it shows the background rather than undefined content.
    TargetSet(st.ColorSurface[5], st.Depth);
    D3DDevice->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, Background(), 1.0f, 0);
  } else {
    CommonParameters(fx);
    PassEnd(SHADER_PASS_SETUP);

    fx->SetTechnique("ShadowMapTexZ_Technique");
    fx->SetTexture("ShadowTex", st.ShadowMap);
    TargetSet(st.ShadowMapSurface, st.ShadowDepth);
    D3DDevice->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFFFFFFFF, 1.0f, 0);
    ModelRenderer.PassSelector = PASS_SHADOW_MAP;
    RenderHLSL_3D(fx);
    ModelRenderer.PassSelector = PASS_NORMAL;
    PassEnd(SHADER_PASS_SHADOW_MAP);

    TargetSet(st.ColorSurface[4], st.Depth);
    D3DDevice->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, Background(), 1.0f, 0);
    fx->SetTechnique("ShadowMapTechnique");
    SceneListsDraw(fx);
    PassEnd(SHADER_PASS_SCENE);

    PseudoReflection(fx);
    PassEnd(SHADER_PASS_REFLECTION);
    TargetSet(st.ColorSurface[4], st.Depth);
    FixedFunction3D(fx);
    PassEnd(SHADER_PASS_FIXED_3D);

    TargetSet(st.ColorSurface[0], st.Depth);
    D3DDevice->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, OPAQUE_BLACK, 1.0f, 0);
    fx->SetFloat("bloom_power", KZ.PostEffectParams.bloom_power);
    fx->SetTexture("Tex1", st.Color[0]);
    fx->SetTechnique(WorkSaving ? "DepthOfFieldTexTechnique" : "DepthOfFieldTexFullTechnique");
    RenderHLSL_3D(fx);
    PassEnd(SHADER_PASS_DEPTH_OF_FIELD);

    fx->SetBool("BloomFlag", LibOption.Bloom ? TRUE : FALSE);
    if (LibOption.Bloom) Bloom(fx);
    PassEnd(SHADER_PASS_BLOOM);

    fx->SetTexture("Tex1", st.Color[0]);
    fx->SetTexture("Tex2", st.Color[4]);
    if (LibOption.Bloom) fx->SetTexture("Tex3", st.Color[3]);
    // An effect file without the scratch steps blends in one step.
    if (fx->GetTechniqueByName("BlendSoftTechnique")) BlendScratch(fx);
    RenderHLSL_Blend(fx);
    PassEnd(SHADER_PASS_BLEND);
  }

  if (keptTarget) D3DDevice->SetRenderTarget(0, keptTarget);
  D3DDevice->SetDepthStencilSurface(keptDepth);
  if (keptTarget) keptTarget->Release();
  if (keptDepth) keptDepth->Release();
}

void RenderHLSL_3D(ID3DXEffect* effect) {
  if (!effect) {
    KZ.Log_Print("*** Error *** RenderHLSL_3D() fx == NULL");
    return;
  }
  Lists3D(effect, [effect] {
    for (int i = 0; i < ModelRenderer.Opaque.Count; ++i) RenderHLSL_3DSubset(effect, ModelRenderer.Opaque.Items[i]);
  });
}

void RenderHLSL_3DSubset(ID3DXEffect* effect, const DRAW_ITEM& item) {
  const KZ_Lib::CHARA_OBJECT* o = CharaObject_Get(item.ObjectIndex);
  const MODEL3_DATA* m = Model3_Get(item.ModelId);
  if (!effect || !o || !m) return;
  if (item.MaterialIndex < 0 || item.MaterialIndex >= KZ_Lib::Clamped(m->MaterialCount, m->Materials.size())) return;
  const MODEL3_MATERIAL& mat = m->Materials[item.MaterialIndex];
  const D3DXMATRIX world = ObjectWorld(item.ObjectIndex);
  effect->SetMatrix("World", &world);
  // The draws that run an effect of their own (Bone.fx, BumpMap.fx, BumpGround.fx) build their
  // matrices from the device's world transform, as on the fixed path.
  D3DDevice->SetTransform(D3DTS_WORLD, &world);
  effect->SetBool("ModelLightFlag", m->LightFlag ? TRUE : FALSE);
  if (mat.TextureOn && mat.TextureNo != 0) {
    effect->SetBool("TexFlag", TRUE);
  } else {
    effect->SetBool("TexFlag", FALSE);
    const D3DXVECTOR4 diffuse{mat.Color[0] / 255.0f, mat.Color[1] / 255.0f, mat.Color[2] / 255.0f,
                              mat.Color[3] / 255.0f};
    effect->SetVector("Diffuse", &diffuse);
  }
  effect->SetTexture("g_txScene", SysState.NullTexture);
  effect->SetFloat("uv_offset_u", static_cast<float>(mat.ScrollOffset[0]));
  effect->SetFloat("uv_offset_v", static_cast<float>(mat.ScrollOffset[1]));
  UINT passes = 0;
  if (FAILED(effect->Begin(&passes, 0))) return;
  for (UINT p = 0; p < passes; ++p) {
    effect->BeginPass(p);
    Model3_MaterialDraw(item);
    effect->EndPass();
  }
  effect->End();
}

void RenderHLSL_2D() {
  ID3DXEffect* fx = EffectSlot_Get(SLOT_2D);
  if (!fx) {
    // No post effect: the background colour under the 2D pass, not the last frame's pixels.
    D3DDevice->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, Background(), 1.0f, 0);
    return;
  }
  if (const char* technique = PostEffect_TechniqueName(KZ.PostEffectParams.technique)) fx->SetTechnique(technique);
  Time2D += 0.001f;
  fx->SetFloat("g_fTime", Time2D);
  fx->SetFloatArray("op", KZ.PostEffectParams.op, 3);
  const float w = static_cast<float>(ScreenWidth), h = static_cast<float>(ScreenHeight);
  const float uv[8] = {0, 0, 1, 0, 1, 1, 0, 1};
  UINT passes = 0;
  if (FAILED(fx->Begin(&passes, 0))) return;
  for (UINT p = 0; p < passes; ++p) {
    fx->BeginPass(p);
    D3DDevice->SetTexture(0, ShaderTargets.Color[5]);
    D3DDevice->SetFVF(SCREEN_VERTEX_FVF);
    Screen_QuadDraw(Screen_PixelRect(0.0f, 0.0f, w, h), uv);
    fx->EndPass();
  }
  fx->End();
}

void RenderHLSL_QuadPasses(ID3DXEffect* effect, const SCREEN_RECT& rect, const float uv[8]) {
  UINT passes = 0;
  if (FAILED(effect->Begin(&passes, 0))) return;
  for (UINT p = 0; p < passes; ++p) {
    effect->BeginPass(p);
    Screen_QuadDraw(rect, uv);
    effect->EndPass();
  }
  effect->End();
}

void RenderHLSL_SceneCopy(int texelX0, int texelY0, int texelX1, int texelY1) {
  const SHADER_TARGETS& st = ShaderTargets;
  TargetSet(st.ColorSurface[1], st.Depth);
  D3DDevice->SetRenderState(D3DRS_ZENABLE, FALSE);
  D3DDevice->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
  D3DDevice->SetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
  D3DDevice->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_POINT);
  D3DDevice->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_POINT);
  D3DDevice->SetTexture(0, st.Color[4]);
  D3DDevice->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
  D3DDevice->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
  D3DDevice->SetFVF(SCREEN_VERTEX_FVF);
  const float s = static_cast<float>(ShaderTexSize);
  const float x0 = static_cast<float>(texelX0), y0 = static_cast<float>(texelY0);
  const float x1 = static_cast<float>(texelX1), y1 = static_cast<float>(texelY1);
  const float uv[8] = {x0 / s, y0 / s, x1 / s, y0 / s, x1 / s, y1 / s, x0 / s, y1 / s};
  Screen_QuadDraw(Screen_PixelRect(x0, y0, x1, y1), uv);
  D3DDevice->SetTexture(0, nullptr);
  D3DDevice->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
  D3DDevice->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
  D3DDevice->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
  D3DDevice->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
  D3DDevice->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
  D3DDevice->SetRenderState(D3DRS_ZENABLE, TRUE);
}

void RenderHLSL_BloomCopies(ID3DXEffect* fx) {
  const SHADER_TARGETS& st = ShaderTargets;
  static constexpr float kDivisors[4] = {8.0f, 16.0f, 32.0f, 48.0f};
  const float uv[8] = {0, 0, 1, 0, 1, 1, 0, 1};
  for (int k = 0; k < 4; ++k) {
    D3DDevice->SetTexture(0, st.Color[2]);
    D3DDevice->SetFVF(SCREEN_VERTEX_FVF);
    fx->SetTechnique("BloomTexTechnique");
    fx->SetTexture("Tex1", st.Color[2]);
    fx->SetTexture("Tex2", st.Color[0]);
    // The copies stand at whole coordinates (the blend's glow reads them half a texel in); their
    // target is never multisampled, so their first row and column are covered all the same.
    const float x0 = 256.0f * static_cast<float>(k);
    const float side = static_cast<float>(ShaderTexSize) / kDivisors[k];
    RenderHLSL_QuadPasses(fx, SCREEN_RECT{x0, 0.0f, x0 + side, side}, uv);
  }
  D3DDevice->SetTexture(0, nullptr);
}

void RenderHLSL_BlendSoft(ID3DXEffect* fx) {
  const float half = static_cast<float>(ShaderTexSize) / 2.0f;
  ScratchQuad(fx, "BlendSoftTechnique", 0.0f, half);
}

void RenderHLSL_BlendGlow(ID3DXEffect* fx) {
  const float half = static_cast<float>(ShaderTexSize) / 2.0f;
  ScratchQuad(fx, "BlendGlowTechnique", half, half / 2.0f);
}

void RenderHLSL_Blend(ID3DXEffect* fx) {
  // The blend's quad covers the whole target and draws without depth: nothing to clear.
  TargetSet(ShaderTargets.ColorSurface[5], ShaderTargets.Depth);
  fx->SetTechnique("BlendTechnique");
  D3DDevice->SetFVF(SCREEN_VERTEX_FVF);
  const float s = static_cast<float>(ShaderTexSize);
  RenderHLSL_QuadPasses(fx, Screen_PixelRect(0.0f, 0.0f, s, s), kBlendUv);
}
