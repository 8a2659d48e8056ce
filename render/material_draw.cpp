// The draw of one material of one object's model, for the draw lists and the shader passes.
#include "core/d3dapp.h"
#include "core/kz.h"
#include "models/chara_object.h"
#include "models/model3_access.h"
#include "models/model3_bone.h"
#include "render/bone_draw.h"
#include "render/mode_draw.h"
#include "render/model_draw.h"
#include "render/shader_targets.h"

namespace {

// The object with this index is drawn as a magenta shell (mode 0); in mode 8 the model with this
// id is.
constexpr int SHELL_INDEX = 252;
// The Bone.fx time value of the material draw; it only grows.
float BoneTime = 0.0f;

// An effect-owned object shows its own frame of the model, which is drawn in mode 0 from then on.
void EffectFrameStep(KZ_Lib::CHARA_OBJECT* o, MODEL3_DATA* m, int id) {
  m->Frame = o->FrameCounter;
  o->FrameCounter += 1;
  const int frames = (m->Motion >= 0 && m->Motion < KZ_Lib::MotionTotal(m)) ? m->Motions[m->Motion].FrameCount : 0;
  if (o->FrameCounter >= frames) o->FrameCounter = 0;
  Model3_BindPoseBuild(m, id);
  Model3_PoseBuild(m, id);
  Model3_SkinUpdate(m, id);
  m->DrawMode = 0;
}

}  // namespace

void Model3_MaterialDraw(DRAW_ITEM item) {
  if (!D3DDevice) return;
  KZ_Lib::CHARA_OBJECT* o = CharaObject_Get(item.ObjectIndex);
  MODEL3_DATA* m = Model3_Get(item.ModelId);
  if (o && m && o->EffectOwned) EffectFrameStep(o, m, item.ModelId);
  if (!m || !m->Visible || m->FaceCount <= 0) return;
  const int c = item.MaterialIndex;
  if (c < 0 || c >= KZ_Lib::Clamped(m->MaterialCount, m->Materials.size())) return;
  const MODEL3_MATERIAL& mat = m->Materials[c];
  MODEL3_STATE* s = Model3_StateGet(item.ModelId);

  ModeDraw_Prologue(m);
  Blend_ModeSet(mat.BlendMode);
  Blend_ModeApply();
  D3DDevice->SetRenderState(D3DRS_ZWRITEENABLE, mat.ZWrite ? TRUE : FALSE);

  if (m->DrawMode == 5 && !BoneDraw_Fits(m, c)) BoneDraw_FallBack(m, item.ModelId);
  if (m->DrawMode == 5) {
    BONE_DRAW b;
    b.Model = m;
    b.State = s;
    b.Material = c;
    b.Time = &BoneTime;
    b.LightSet = true;
    b.CountTriangles = true;
    BoneDraw_Material(b);
  } else if (ModeDraw_PassAllows(m, mat)) {
    Material_AlphaTestBegin(m, static_cast<int16_t>(c));
    IDirect3DTexture9* texture = ModeDraw_Texture(m, s, c, nullptr, -1);
    // Inside the passes of HLSL_3D the effect samples the material's texture itself.
    // A material without a texture found says so, so that the effect does not show the previous
    // material's texture.
    if (LibOption.ShaderMode && EffectSlots[1].Effect) {
      if (texture)
        EffectSlots[1].Effect->SetTexture("Tex1", texture);
      else
        EffectSlots[1].Effect->SetBool("TexFlag", FALSE);
    }
    ModeDraw_MaterialStates(mat, texture);
    MODE_DRAW d;
    d.Model = m;
    d.State = s;
    d.ModelId = item.ModelId;
    d.Material = c;
    d.Shell = item.ObjectIndex == SHELL_INDEX;
    d.DisplaceShell = item.ModelId == SHELL_INDEX;
    d.Scroll = true;
    d.CountBuilt = true;
    ModeDraw_Draw(d);
    ModeDraw_PointsLines(d);
    Material_AlphaTestEnd(m, static_cast<int16_t>(c));
  }

  D3DDevice->SetRenderState(D3DRS_FILLMODE, D3DFILL_SOLID);
  Blend_ModeSet(0);
  Blend_ModeApply();
  D3DDevice->SetTexture(0, nullptr);
}
