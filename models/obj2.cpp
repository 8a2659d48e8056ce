// Obj2 objects: the two parallel lists, new records, setters, deletion requests and textures.
#include "models/obj2.h"

#include <text_convert.h>

#include <algorithm>
#include <cstdio>

#include "core/d3dapp.h"
#include "core/kz.h"

namespace {

// Texture slots 0 to OBJ2_TEXTURE_MAX - 1.
bool TextureOk(int n) { return n >= 0 && n < OBJ2_TEXTURE_MAX; }

}  // namespace

// Null for a negative id, an id past the end, or a slot that holds null.
OBJ2_DRAW* Obj2_DrawGet(int id) {
  const auto& list = SysState.Obj2DrawList;
  return id >= 0 && static_cast<size_t>(id) < list.size() ? list[static_cast<size_t>(id)] : nullptr;
}

void Obj2_New(OBJ2_DATA* d) {
  if (!d) return;
  // The same version that Obj2_WriteMemory writes.
  d->Version = 2004050;
  std::snprintf(d->File, sizeof d->File, "%s", "新規.KZA");
  d->TextureCount = 0;
  // Starts with two parts: the root part 0 and one more.
  d->PartCount = 2;
  for (auto& name : d->TextureNames) name[0] = '\0';
  for (auto& name : d->PartNames) name[0] = '\0';
  for (int32_t& parent : d->Parent) parent = 0;
  // Every part gets all OBJ2_MOTION_MAX key lists, each holding its default single key.
  for (OBJ2_PART& part : d->Parts) part.KeyLists.assign(OBJ2_MOTION_MAX, OBJ2_KEY_LIST{});
  // Motions and NameList both start with one entry.
  d->Motions.assign(1, OBJ2_MOTION{});
  std::snprintf(d->Motions[0].Name, sizeof d->Motions[0].Name, "%s", "モーション名");
  d->NameCount = 1;
  std::snprintf(d->NameList[0], sizeof d->NameList[0], "%s", "なし");
  d->InUse = 1;
  d->Visible = 1;
  d->Frame = 0;
  d->Tick = 0.0f;
  d->Motion = 0;
  d->ScreenX = d->ScreenY = 0.0f;
}

// Allocated with new, to be deleted by Obj2_DataFree.
OBJ2_DATA* Obj2_DataCreate() {
  OBJ2_DATA* d = new OBJ2_DATA{};
  Obj2_New(d);
  return d;
}

// Reuses the first id whose data record is not in use and has a draw record. Only the draw record
// is cleared; the data record is returned as it stands. Otherwise both lists grow by one together,
// so data and draw records keep the same id.
int Obj2_Create() {
  auto& data = SysState.Obj2DataList;
  auto& draws = SysState.Obj2DrawList;
  for (size_t i = 0; i < data.size() && i < draws.size(); ++i)
    if (data[i] && !data[i]->InUse && draws[i]) {
      Obj2_DrawClear(draws[i]);
      KZ.Log_Debug("Obj2_Create() ID:%d", static_cast<int>(i));
      return static_cast<int>(i);
    }
  // The new id is the current list size, also stored in the record as Id.
  const int id = static_cast<int>(data.size());
  OBJ2_DATA* d = Obj2_DataCreate();
  d->Id = id;
  data.push_back(d);
  OBJ2_DRAW* draw = new OBJ2_DRAW{};
  Obj2_DrawClear(draw);
  draws.push_back(draw);
  KZ.Log_Debug("Obj2_Create() ID:%d", id);
  return id;
}

OBJ2_DATA* Obj2_Get(int id) {
  const auto& list = SysState.Obj2DataList;
  return id >= 0 && static_cast<size_t>(id) < list.size() ? list[static_cast<size_t>(id)] : nullptr;
}

int Obj2_Count() { return static_cast<int>(SysState.Obj2DataList.size()); }

// Only flags the draw record; nothing is freed here. Returns null when the id has no data record
// or no draw record.
OBJ2_DRAW* Obj2_Delete(int id) {
  OBJ2_DRAW* draw = Obj2_Get(id) ? Obj2_DrawGet(id) : nullptr;
  if (draw) draw->DeleteRequested = 1;
  return draw;
}

// Ids 0 to 7; ids that do not exist are passed over.
void Obj2_DeleteFirst8() {
  for (int id = 0; id < 8; ++id) Obj2_Delete(id);
}

bool Obj2_PositionSet(OBJ2_DATA* o, int x, int y) {
  return Obj2_PositionSetF(o, static_cast<float>(x), static_cast<float>(y));
}
bool Obj2_PositionSetF(OBJ2_DATA* o, float x, float y) {
  if (!o) return false;
  o->ScreenX = x, o->ScreenY = y;
  return true;
}
bool Obj2_VisibleSet(OBJ2_DATA* o, uint8_t visible) {
  if (!o) return false;
  // Any non-zero value is stored as 1.
  o->Visible = visible ? 1 : 0;
  return true;
}
bool Obj2_FrameSet(OBJ2_DATA* o, int frame) {
  if (!o) return false;
  o->Frame = frame;
  return true;
}
bool Obj2_ValueSet(OBJ2_DATA* o, int value) {
  if (!o) return false;
  o->Value = value;
  return true;
}

void Obj2_DataFree(OBJ2_DATA* data) { delete data; }

// Deletes each texture info and nulls its pointer, so a second call deletes nothing; it also
// resets Flag.
void Obj2_TexInfoFree(OBJ2_DRAW* draw) {
  if (!draw) return;
  for (OBJ2_TEXINFO*& info : draw->TexInfos) {
    delete info;
    info = nullptr;
  }
  draw->Flag = 0;
}

// Resets flags and pointers only; unlike Obj2_DrawFree, it deletes and releases nothing.
void Obj2_DrawClear(OBJ2_DRAW* draw) {
  if (!draw) return;
  draw->Flag = 0;
  draw->DeleteRequested = 0;
  for (OBJ2_TEXINFO*& info : draw->TexInfos) info = nullptr;
  for (IDirect3DTexture9*& texture : draw->Textures) texture = nullptr;
}

// Frees the texture infos first, then releases and nulls each texture once, then deletes the
// record itself; the draw pointer is invalid afterwards.
void Obj2_DrawFree(OBJ2_DRAW* draw) {
  if (!draw) return;
  Obj2_TexInfoFree(draw);
  for (IDirect3DTexture9*& texture : draw->Textures) {
    if (texture) texture->Release();
    texture = nullptr;
  }
  delete draw;
}

// Sets the centre to half the texture's size, truncated: 33 by 20 texels gives 16, 10. Does
// nothing for a missing object, draw record, slot or texture info.
void Obj2_TexCentreReset(int id, int n) {
  OBJ2_DATA* d = Obj2_Get(id);
  OBJ2_DRAW* draw = Obj2_DrawGet(id);
  if (!d || !draw || !TextureOk(n) || !draw->TexInfos[n]) return;
  d->CentreX[n] = static_cast<int32_t>(static_cast<float>(draw->TexInfos[n]->Width) * 0.5f);
  d->CentreY[n] = static_cast<int32_t>(static_cast<float>(draw->TexInfos[n]->Height) * 0.5f);
}

// 0 for a missing object, slot or texture info.
int Obj2_TexWidth(int id, int n) {
  OBJ2_DRAW* draw = Obj2_Get(id) ? Obj2_DrawGet(id) : nullptr;
  return draw && TextureOk(n) && draw->TexInfos[n] ? draw->TexInfos[n]->Width : 0;
}

int Obj2_TexHeight(int id, int n) {
  OBJ2_DRAW* draw = Obj2_Get(id) ? Obj2_DrawGet(id) : nullptr;
  return draw && TextureOk(n) && draw->TexInfos[n] ? draw->TexInfos[n]->Height : 0;
}

// Width and height are maxima taken separately over the first TextureCount slots, clamped to 0–32.
// Textures of 64×16 and 32×48 give 64×48, and none gives 0×0.
D3DXVECTOR2 Obj2_TexSizeMax(int id) {
  D3DXVECTOR2 size{0.0f, 0.0f};
  const OBJ2_DATA* d = Obj2_Get(id);
  const OBJ2_DRAW* draw = Obj2_DrawGet(id);
  if (!d || !draw) return size;
  const int count = std::clamp(d->TextureCount, 0, OBJ2_TEXTURE_MAX);
  for (int n = 0; n < count; ++n)
    if (const OBJ2_TEXINFO* info = draw->TexInfos[n]) {
      size.x = std::max(size.x, static_cast<float>(info->Width));
      size.y = std::max(size.y, static_cast<float>(info->Height));
    }
  return size;
}
