// The model renderer's construction and destruction, its counters, the shading and alpha-test
// routines of the model draws and the shader release of a device reset. The blend mode is in
// render/blend_mode.cpp.
#include "render/model_renderer.h"

#include "core/d3dapp.h"
#include "core/kz.h"
#include "models/model3_access.h"
#include "render/shader_targets.h"

EFFECT_SLOT EffectSlots[EFFECT_SLOT_COUNT];

MODEL_RENDERER::MODEL_RENDERER() {}

MODEL_RENDERER::~MODEL_RENDERER() {
  for (EFFECT_SLOT& slot : EffectSlots) {
    if (slot.Effect) slot.Effect->Release();
    slot.Effect = nullptr;
  }
  std::vector<DRAW_ITEM>().swap(Transparent.Items);
  std::vector<DRAW_ITEM>().swap(Opaque.Items);
  // SysState is destroyed after this object and frees every model, mesh data included: it must
  // find these tables empty, not freed.
  Meshes = MESH_TABLES{};
}

void ModelRenderer_ListsReset() {
  ModelRenderer.Opaque.Count = 0;
  ModelRenderer.Transparent.Count = 0;
}

DRAW_ITEM& DRAW_LIST::Append() {
  if (Count >= Capacity()) Items.resize(Items.size() + DRAW_LIST_GROWTH);
  DRAW_ITEM& item = Items[static_cast<size_t>(Count++)];
  item = DRAW_ITEM{};
  return item;
}

void Shade_ModeApply(int shading) {
  if (!D3DDevice) return;
  DWORD fill, shade;
  switch (shading) {
    case 1: fill = D3DFILL_POINT, shade = D3DSHADE_GOURAUD; break;
    case 2: fill = D3DFILL_WIREFRAME, shade = D3DSHADE_GOURAUD; break;
    case 3: fill = D3DFILL_SOLID, shade = D3DSHADE_FLAT; break;
    case 4:
    case 5: fill = D3DFILL_SOLID, shade = D3DSHADE_GOURAUD; break;
    default: return;
  }
  D3DDevice->SetRenderState(D3DRS_FILLMODE, fill);
  D3DDevice->SetRenderState(D3DRS_SHADEMODE, shade);
}

namespace {
const MODEL3_MATERIAL* MaterialOf(const MODEL3_DATA* m, int16_t material) {
  if (!m || material < 0 || material >= KZ_Lib::Clamped(m->MaterialCount, m->Materials.size())) return nullptr;
  return &m->Materials[static_cast<size_t>(material)];
}
}  // namespace

void Material_AlphaTestBegin(const MODEL3_DATA* m, int16_t material) {
  const MODEL3_MATERIAL* mat = MaterialOf(m, material);
  if (!mat || !D3DDevice) return;
  if (mat->AlphaTest) {
    D3DDevice->SetRenderState(D3DRS_ALPHATESTENABLE, TRUE);
    D3DDevice->SetRenderState(D3DRS_ALPHAREF, static_cast<DWORD>(mat->AlphaRef));
  } else {
    D3DDevice->SetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
  }
}

void Material_AlphaTestEnd(const MODEL3_DATA* m, int16_t material) {
  const MODEL3_MATERIAL* mat = MaterialOf(m, material);
  if (mat && mat->AlphaTest && D3DDevice) D3DDevice->SetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
}

void ModelRenderer_PostDraw() {}

int Render_ObjectCountGet() { return ModelRenderer.ObjectsDrawn; }
int Render_TriangleCountGet() { return ModelRenderer.TrianglesDrawn; }

void Shader_Release() {
  for (EFFECT_SLOT& slot : EffectSlots) {
    slot.Reload = 1;
    if (slot.Effect) slot.Effect->Release();
    slot.Effect = nullptr;
  }
  ShaderTargets_Release();
}
