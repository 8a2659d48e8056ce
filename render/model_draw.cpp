// The draw of every material of one model: KZO parts and the whole-model routines of the shader
// path. The per-mode code is the material draw's (render/mode_draw.h).
#include "render/model_draw.h"

#include "core/d3dapp.h"
#include "core/kz.h"
#include "models/kzo.h"
#include "models/model3_access.h"
#include "render/bone_draw.h"
#include "render/mode_draw.h"

namespace {
// The slot argument that draws the magenta shell.
constexpr int SHELL_SLOT = 252;
// The Bone.fx time value of the whole-model draw, apart from the material draw's; it only grows.
float BoneTime = 0.0f;
}  // namespace

void Model3_Draw(int kzoSlot, int partOrModelId, MODEL3_DATA* model) {
  if (!D3DDevice) return;
  int id = partOrModelId;
  const KZO_DRAW* kzo = nullptr;
  if (kzoSlot >= 0) {
    if (kzoSlot >= KZO_SLOT_MAX || partOrModelId < 0 || partOrModelId >= KZO_PART_MAX) return;
    id = KZ.KZO_PartModel[kzoSlot][partOrModelId];
    kzo = KZO_DrawTable[kzoSlot];
  }
  MODEL3_DATA* m = Model3_Get(id);
  if (!m || !m->Visible || !model || model->FaceCount <= 0) return;
  MODEL3_STATE* s = Model3_StateGet(id);

  ModeDraw_Prologue(model);
  const int materials = KZ_Lib::Clamped(model->MaterialCount, model->Materials.size());
  for (int c = 0; c < materials; ++c) {
    const MODEL3_MATERIAL& mat = model->Materials[c];
    if (model->DrawMode == 5 && !BoneDraw_Fits(model, c)) BoneDraw_FallBack(model, id);
    if (model->DrawMode == 5) {
      BONE_DRAW b;
      b.Model = model;
      b.State = s;
      b.Material = c;
      b.Kzo = kzo;
      b.Part = kzoSlot >= 0 ? partOrModelId : -1;
      b.Time = &BoneTime;
      BoneDraw_Material(b);
      continue;
    }
    if (!ModeDraw_PassAllows(model, mat)) continue;
    Material_AlphaTestBegin(model, static_cast<int16_t>(c));
    ModeDraw_MaterialStates(mat, ModeDraw_Texture(model, s, c, kzo, kzoSlot >= 0 ? partOrModelId : -1));
    MODE_DRAW d;
    d.Model = model;
    d.State = s;
    d.ModelId = id;
    d.Material = c;
    d.Shell = d.DisplaceShell = kzoSlot == SHELL_SLOT;
    d.Scroll = false;
    d.CountBuilt = false;
    ModeDraw_Draw(d);
    ModeDraw_PointsLines(d);
    Material_AlphaTestEnd(model, static_cast<int16_t>(c));
  }
  D3DDevice->SetRenderState(D3DRS_FILLMODE, D3DFILL_SOLID);
  D3DDevice->SetTexture(0, nullptr);
}
