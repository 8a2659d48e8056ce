// KZO slots and parts: initialisation, part models and textures, part edits and queries.
#include "models/kzo.h"

#include <text_convert.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "core/files.h"
#include "core/kz.h"
#include "models/model3.h"
#include "models/model_mesh.h"

// One object and one draw block per slot, made on demand by KZO_New and read by every function
// here.
KZO_OBJECT* KZO_Table[KZO_SLOT_MAX] = {};
KZO_DRAW* KZO_DrawTable[KZO_SLOT_MAX] = {};

namespace {

bool SlotOk(int slot) { return slot >= 0 && slot < KZO_SLOT_MAX; }
bool PartOk(int part) { return part >= 0 && part < KZO_PART_MAX; }

void CopyName(char* out, size_t size, const char* text) { std::snprintf(out, size, "%s", text); }

}  // namespace

// Any call resets the given part's keys and pivot and sets every motion's KeyCount to 1. Part 0
// also resets the object's placement, motion list and name list.
void KZO_New(int slot, int part) {
  if (!SlotOk(slot) || !PartOk(part)) return;
  if (!KZO_Table[slot]) {
    KZO_Table[slot] = new KZO_OBJECT{};
    KZO_Table[slot]->Slot = slot;
  }
  KZO_OBJECT* o = KZO_Table[slot];
  // The part's model id is cleared to -1 until KZO_PartLoad sets it.
  KZ.KZO_PartModel[slot][part] = -1;
  KZO_PART& p = o->Parts[part];
  // Each motion's key vector is refilled with KZO_KEY_MAX default keys.
  for (std::vector<KZO_KEY>& keys : p.Keys) keys.assign(KZO_KEY_MAX, KZO_KEY{});
  for (KZO_MOTION& motion : o->Motions) motion.KeyCount = 1;
  o->MotionCapacity = KZO_MOTION_MAX;
  o->Pivot[part][0] = o->Pivot[part][1] = o->Pivot[part][2] = 0.0f;
  if (part >= 1) CopyName(p.Name, sizeof p.Name, "新規.KZP");
  if (part == 0) {
    o->Version = KZO_VERSION;
    CopyName(p.Name, sizeof p.Name, "新規.KZO");
    for (int i = 0; i < 3; ++i) {
      o->Position[i] = 0.0f;
      o->Rotation[i] = 0.0f;
      o->Scale[i] = 1.0f;
    }
    for (KZO_MOTION& motion : o->Motions) {
      motion.InUse = 0;
      motion.Name[0] = '\0';
      motion.FrameCount = 60;
    }
    o->MotionCount = 1;
    o->Motions[0].InUse = 1;
    CopyName(o->Motions[0].Name, sizeof o->Motions[0].Name, "モーション名");
    o->NameCount = 1;
    CopyName(o->NameList[0], sizeof o->NameList[0], "なし");
  }
  if (!KZO_DrawTable[slot]) KZO_DrawTable[slot] = new KZO_DRAW{};
}

bool KZO_PartLoad(int slot, int part, const char* path) {
  if (!SlotOk(slot) || !PartOk(part) || !path || !KZO_Table[slot]) return false;
  KZO_OBJECT* o = KZO_Table[slot];
  // The part count grows to cover this part even when the load below fails.
  if (o->PartCount < part + 1) o->PartCount = part + 1;
  const int id = Model3_LoadWaitHere(path);
  // The id is recorded at once and set back to -1 if the model did not load.
  KZ.KZO_PartModel[slot][part] = id;
  MODEL3_DATA* m = Model3_Get(id);
  // The wait ends also when the load failed: only a model that really loaded is kept.
  if (!m || !Model3_IsLoaded(id)) {
    if (m) Model3_Release(id);
    KZ.KZO_PartModel[slot][part] = -1;
    KZ.Log_Print("*** Error *** KZO パーツ %d のモデル %s を読み込めませんでした", part, path);
    return false;
  }
  Utf8_CopyBounded(o->Parts[part].Name, sizeof o->Parts[part].Name, path);
  const int textures = std::min<int>(m->TextureCount, static_cast<int>(m->Textures.size()));
  // The model's texture names are opened from the current folder: one that leads out loads nothing.
  for (int n = 0; n < textures; ++n) {
    char texture[2048];
    if (m->Textures[n].Used == 1)
      KZO_PartTexLoad(
          slot, part, n,
          Path_DataJoinHere(texture, sizeof texture, m->Textures[n].File, "KZO_PartLoad") ? texture : nullptr);
  }
  m->BuffersDirty = 1;
  KZ.KZO_PartLoaded[slot][part] = 1;
  KZ.Time_Reset();
  return true;
}

void KZO_PartClear(int slot, int part) {
  if (SlotOk(slot) && PartOk(part)) KZ.KZO_PartLoaded[slot][part] = 0;
}

bool KZO_PartCopy(KZO_OBJECT* o, int from, int to) {
  if (!o) return false;
  if (!PartOk(from) || !PartOk(to)) return false;
  // The part's model goes to the slot of the object edited. The name may be a file's that its load
  // refused: it is loaded only when it stays inside the data folder.
  if (SlotOk(o->Slot) && KZO_Table[o->Slot] == o) {
    if (Path_DataNameHere(o->Parts[from].Name, "KZO_PartCopy"))
      KZO_PartLoad(o->Slot, to, o->Parts[from].Name);
    else
      KZ.KZO_PartModel[o->Slot][to] = -1;
  }
  // The pivot and every motion's keys are copied by value, so later edits to one part do not touch
  // the other.
  for (int i = 0; i < 3; ++i) o->Pivot[to][i] = o->Pivot[from][i];
  for (int m = 0; m < KZO_MOTION_MAX; ++m) o->Parts[to].Keys[m] = o->Parts[from].Keys[m];
  const int larger = from > to ? from : to;
  if (o->PartCount < larger) o->PartCount = larger;
  return true;
}

bool KZO_PartDelete(KZO_OBJECT* o, int part) {
  if (!o) return false;
  // Parts after part move down one at a time, each through KZO_PartCopy, so each part's model is
  // reloaded at its new index. For example, PartCount 4 and part 1 copies 2 to 1, then 3 to 2.
  for (int p = part; p >= 0 && p < o->PartCount - 1 && p + 1 < KZO_PART_MAX; ++p) KZO_PartCopy(o, p + 1, p);
  // The count never drops below 1.
  if (o->PartCount > 1) --o->PartCount;
  return true;
}

D3DXVECTOR3 KZO_PartPivotGet(int slot, int part) {
  D3DXVECTOR3 v(0.0f, 0.0f, 0.0f);
  if (!SlotOk(slot) || !PartOk(part) || !KZO_DrawTable[slot]) return v;
  // Transforming the origin gives the matrix's translation, which is the part's pivot point.
  KZ.Vec3_TransformPoint(&v, 0.0f, 0.0f, 0.0f, KZO_DrawTable[slot]->PivotMatrices[part]);
  return v;
}

D3DXVECTOR3 KZO_PartPositionGet(int slot, int part) {
  D3DXVECTOR3 v(0.0f, 0.0f, 0.0f);
  if (!SlotOk(slot) || !PartOk(part) || !KZO_DrawTable[slot]) return v;
  KZ.Vec3_TransformPoint(&v, 0.0f, 0.0f, 0.0f, KZO_DrawTable[slot]->PartMatrices[part]);
  return v;
}

void KZO_DrawRelease(KZO_DRAW* block) {
  if (!block) return;
  // Both texture tables are walked, and each texture is released and its entry nulled, so a second
  // call releases nothing again.
  for (auto* table : {&block->PartTextures, &block->SpareTextures[0]})
    for (auto& row : *table)
      for (IDirect3DTexture9*& texture : row) {
        if (texture) texture->Release();
        texture = nullptr;
      }
}

// Copies position, rotation, scale and part count, and returns false when the slot has no object
// or out is null.
bool KZO_PlacementGet(int slot, KZO_PLACEMENT* out) {
  if (!SlotOk(slot) || !KZO_Table[slot] || !out) return false;
  const KZO_OBJECT* o = KZO_Table[slot];
  for (int i = 0; i < 3; ++i) {
    out->Position[i] = o->Position[i];
    out->Rotation[i] = o->Rotation[i];
    out->Scale[i] = o->Scale[i];
  }
  out->PartCount = o->PartCount;
  return true;
}
