// The draw lists: one entry per material of every drawable object, opaque in object order and
// transparent far to near, drawn through the per-material draw; and the KZO part draw.
#include <cmath>

#include "core/d3dapp.h"
#include "core/kz.h"
#include "models/chara_object.h"
#include "models/kzo.h"
#include "models/model3.h"
#include "models/model3_access.h"
#include "models/model3_state.h"
#include "render/model_draw.h"
#include "render/model_renderer.h"
#include "render/render_settings.h"
#include "render/stable_sort.h"

namespace {

// A material goes to the transparent list when its texture index is in range and that image's
// format is A8R8G8B8, when its colour alpha is below 255, or when it uses alpha testing. For
// example, TextureNo -1, alpha 255 and no alpha test gives opaque.
bool Transparent(const MODEL3_DATA* m, const MODEL3_STATE* s, const MODEL3_MATERIAL& mat) {
  const int n = mat.TextureNo;
  if (n >= 0 && n < static_cast<int>(s->ImageInfos.size()) &&
      s->ImageInfos[static_cast<size_t>(n)].Format == D3DFMT_A8R8G8B8)
    return true;
  (void)m;
  return mat.Color[3] < 255.0f || mat.AlphaTest;
}

// Transforms the point as a row vector by the view matrix, divides by w, and returns the length of
// the result, which is the distance from the camera. For example, with an identity view, (3, 4, 0)
// gives 5.
float ViewDistance(const D3DXMATRIX& view, const float p[3]) {
  const float x = p[0] * view._11 + p[1] * view._21 + p[2] * view._31 + view._41;
  const float y = p[0] * view._12 + p[1] * view._22 + p[2] * view._32 + view._42;
  const float z = p[0] * view._13 + p[1] * view._23 + p[2] * view._33 + view._43;
  float w = p[0] * view._14 + p[1] * view._24 + p[2] * view._34 + view._44;
  // A w of 0 is taken as 1 so the division below stays finite.
  if (w == 0.0f) w = 1.0f;
  return std::sqrt((x / w) * (x / w) + (y / w) * (y / w) + (z / w) * (z / w));
}

// Stable sort by distance, largest first, as repeated passes of neighbour swaps would order it;
// the scratch list grows with the list.
void SortFarToNear(DRAW_LIST& list, std::vector<DRAW_ITEM>& scratch) {
  const size_t n = static_cast<size_t>(list.Count);
  if (n < 2) return;
  // The scratch buffer grows to the full size of Items rather than to Count, so a later frame with
  // the same capacity does not grow it again.
  if (scratch.size() < n) scratch.resize(list.Items.size());
  StableMergeSort(list.Items.data(), n, scratch.data(),
                  [](const DRAW_ITEM& a, const DRAW_ITEM& b) { return a.Distance > b.Distance; });
}

// Kept across frames so the merge sort's buffer is reused.
std::vector<DRAW_ITEM> SortScratch;

}  // namespace

bool CharaObject_IsDrawable(const KZ_Lib::CHARA_OBJECT* o) {
  return o && o->InUse && o->Visible && o->ModelId >= 0 && !o->Culled;
}

// Both counts are reset on every call, so the lists describe only the current frame. When no
// models exist, both lists are left empty. Only the transparent list is sorted; the opaque list
// keeps its order of object index, then material index.
void DrawList_Build() {
  ModelRenderer.Opaque.Count = 0;
  ModelRenderer.Transparent.Count = 0;
  if (Model3_Count() <= 0) return;
  for (int i = 0; i < CharaObject_Count(); ++i) {
    const KZ_Lib::CHARA_OBJECT* o = CharaObject_Get(i);
    if (CharaObject_IsDrawable(o)) DrawList_Add(i, o->ModelId);
  }
  SortFarToNear(ModelRenderer.Transparent, SortScratch);
}

// ObjectsDrawn counts each accepted object once, even when every one of its materials is skipped.
// The view matrix is read from the device once per call and stays identity when there is no
// device.
void DrawList_Add(int objectIndex, int modelId) {
  const KZ_Lib::CHARA_OBJECT* o = CharaObject_Get(objectIndex);
  if (!o || modelId < 0 || modelId >= SysState.Model3StateTable.Count()) return;
  const MODEL3_DATA* m = Model3_Get(modelId);
  const MODEL3_STATE* s = Model3_StateGet(modelId);
  if (!m || !s || !Model3_IsReady(m)) return;
  ModelRenderer.ObjectsDrawn += 1;
  D3DXMATRIX view;
  KZ.Matrix_Identity(&view);
  if (D3DDevice) D3DDevice->GetTransform(D3DTS_VIEW, &view);
  const int materials = KZ_Lib::Clamped(m->MaterialCount, m->Materials.size());
  for (int j = 0; j < materials; ++j) {
    const MODEL3_MATERIAL& mat = m->Materials[static_cast<size_t>(j)];
    // In shader mode, reflective materials get no list entry.
    if (LibOption.ShaderMode && mat.ReflectFlag) continue;
    DRAW_LIST& list = Transparent(m, s, mat) ? ModelRenderer.Transparent : ModelRenderer.Opaque;
    DRAW_ITEM& item = list.Append();
    item.ObjectIndex = objectIndex;
    item.ModelId = modelId;
    item.MaterialIndex = j;
    for (int k = 0; k < 3; ++k) item.Centre[k] = mat.Centre[k];
    // The distance is measured at the object's position plus the material centre, without the
    // object's rotation or scale.
    const float p[3] = {o->Position[0] + mat.Centre[0], o->Position[1] + mat.Centre[1], o->Position[2] + mat.Centre[2]};
    item.Distance = ViewDistance(view, p);
  }
}

// The opaque list is drawn first and the transparent list after it, far to near, so transparent
// materials are drawn over what is already there. An item whose object has no extension is
// skipped. An item with a negative ObjectIndex is drawn with whatever world transform is already
// set.
void DrawList_Draw() {
  if (Model3_Count() <= 0 || !D3DDevice) return;
  for (const DRAW_LIST* list : {&ModelRenderer.Opaque, &ModelRenderer.Transparent}) {
    for (int i = 0; i < list->Count; ++i) {
      const DRAW_ITEM& item = list->Items[static_cast<size_t>(i)];
      const MODEL3_DATA* m = Model3_Get(item.ModelId);
      if (item.ObjectIndex >= 0) {
        const CHARA_OBJECT_EXT* ext = CharaObject_ExtGet(item.ObjectIndex);
        if (!ext) continue;
        if (m && m->Billboard) {
          // Faces the camera: the inverse of a view from the target towards the eye, placed at
          // the object's position; the object's rotation and scale are not used.
          const D3DXVECTOR3 eye(SysState.CameraTarget[0], SysState.CameraTarget[1], SysState.CameraTarget[2]);
          const D3DXVECTOR3 at(SysState.CameraEye[0], SysState.CameraEye[1], SysState.CameraEye[2]);
          const D3DXVECTOR3 up(SysState.CameraUp[0], SysState.CameraUp[1], SysState.CameraUp[2]);
          D3DXMATRIX look, world;
          D3DXMatrixLookAtLH(&look, &eye, &at, &up);
          D3DXMatrixInverse(&world, nullptr, &look);
          // The inverse look matrix carries the target as its translation; this replaces it with
          // the object's position.
          world._41 = ext->World._41;
          world._42 = ext->World._42;
          world._43 = ext->World._43;
          D3DDevice->SetTransform(D3DTS_WORLD, &world);
        } else {
          D3DDevice->SetTransform(D3DTS_WORLD, &ext->World);
        }
      }
      Model3_MaterialDraw(item);
    }
  }
  // Depth writes are switched on after both lists, whatever state the material draws left.
  D3DDevice->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
}

// A slot is drawn only when its part 0 flag is 1, it has a draw-table entry, and its placement can
// be read. Parts start at 1 and stop before min(PartCount, KZO_PART_MAX). Each part's world is its
// part matrix followed by the slot's placement matrix.
void KZO_DrawAll() {
  if (!D3DDevice) return;
  for (int slot = 0; slot < KZO_SLOT_MAX; ++slot) {
    if (KZ.KZO_PartLoaded[slot][0] != 1) continue;
    const KZO_DRAW* draw = KZO_DrawTable[slot];
    KZO_PLACEMENT place;
    if (!draw || !KZO_PlacementGet(slot, &place)) continue;
    D3DXMATRIX world;
    KZ.Matrix_World(&world, place.Position[0], place.Position[1], place.Position[2], place.Rotation[0],
                    place.Rotation[1], place.Rotation[2], place.Scale[0], place.Scale[1], place.Scale[2]);
    const int parts = std::min(place.PartCount, KZO_PART_MAX);
    for (int p = 1; p < parts; ++p) {
      if (KZ.KZO_PartLoaded[slot][p] != 1) continue;
      MODEL3_DATA* m = Model3_Get(KZ.KZO_PartModel[slot][p]);
      if (!m) continue;
      D3DXMATRIX partWorld;
      KZ.Matrix_Multiply(&partWorld, draw->PartMatrices[p], world);
      D3DDevice->SetTransform(D3DTS_WORLD, &partWorld);
      D3DDevice->SetRenderState(D3DRS_FILLMODE, D3DFILL_SOLID);
      Light_EnableSet(1);
      Model3_Draw(slot, p, m);
    }
  }
}
