// The image tables: loads, releases and screen-space draws; the model, KZB and KZO part texture
// loads.
#include "render/image_table.h"

#include <text_convert.h>
#include <win32_file.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

#include "core/d3dapp.h"
#include "core/kz.h"
#include "models/kzb.h"
#include "models/kzo.h"
#include "models/model3.h"
#include "models/model3_state.h"
#include "models/model_mesh.h"
#include "render/draw2d.h"
#include "render/texture.h"

// Every entry starts at -1, so no slot number can be drawn through ImageHandles before a
// successful load records it.
IMAGE_HANDLE_TABLE::IMAGE_HANDLE_TABLE() {
  for (int& h : Handles) ImageHandle_Init(&h);
}

namespace {

// First-table slots live by value in this vector, so a push_back in Image_SlotAlloc can move them;
// a reference to a slot is good only until the next allocation.
std::vector<IMAGE_SLOT>& Table() { return SysState.ImageTable; }

// No slot of the first table before this one is free (Image_Release lowers it).
size_t firstFree = 0;

// A negative index, -1 included, fails this test.
bool InTable(int index) { return index >= 0 && index < static_cast<int>(Table().size()); }

// "%s\\%s" of folder and file.
void JoinPath(char* out, size_t size, const char* folder, const char* file) {
  // A null folder or file is joined as an empty string; snprintf cuts the result to size.
  std::snprintf(out, size, "%s\\%s", folder ? folder : "", file ? file : "");
}

// A slot whose load left no texture reports 32 × 32, so size queries on a failed image still get a
// nonzero extent.
void FailedSize(IMAGE_SLOT* slot) {
  slot->Info.Width = 32;
  slot->Info.Height = 32;
}

// Loads into the slot; true when it has a texture.
bool LoadInto(IMAGE_SLOT* slot, const char* path) {
  // Texture_LoadHere writes the slot's texture pointer and image info in place; success is judged
  // only by the pointer being non-null afterwards.
  Texture_LoadHere(&slot->Texture, path, &slot->Info);
  if (slot->Texture) return true;
  FailedSize(slot);
  return false;
}

// Loads folder\file into the slot, which keeps the file as its name, the folder, the file and the
// joined path; true when it has a texture.
bool LoadFolderInto(IMAGE_SLOT* slot, const char* folder, const char* file) {
  // The joined path is built in a 1024-byte buffer and used whole for the load, while the slot
  // keeps at most 256 bytes of it in Path.
  char path[1024];
  JoinPath(path, sizeof path, folder, file);
  Utf8_CopyBounded(slot->Name, sizeof slot->Name, file);
  Utf8_CopyBounded(slot->Folder, sizeof slot->Folder, folder);
  Utf8_CopyBounded(slot->File, sizeof slot->File, file);
  Utf8_CopyBounded(slot->Path, sizeof slot->Path, path);
  return LoadInto(slot, path);
}

// The slot of a handle for drawing; null for a null pointer, an index outside the table or
// (when asked) a free slot.
const IMAGE_SLOT* DrawSlot(const int* handle, bool needUsed) {
  // A draw needs the device as well as a valid index; without D3DDevice every handle draw returns
  // false.
  if (!handle || !InTable(*handle) || !D3DDevice) return nullptr;
  const IMAGE_SLOT& slot = Table()[*handle];
  // Image_DrawUV passes needUsed false; a released slot then reaches DrawCorners with the null
  // Texture Image_Release left, so no texture is bound.
  if (needUsed && slot.Used != 1) return nullptr;
  return &slot;
}

// Four corners in drawing order; AxisCorners fills them top-left, top-right, bottom-right,
// bottom-left, with u, v as texture coordinates of each.
struct Corners {
  int x[4], y[4];
  float u[4], v[4];
};

// The inset range 0.01 .. 0.99, corner by corner.
constexpr float kInsetU[4] = {0.01f, 0.99f, 0.99f, 0.01f};
// The inset draws sample from 0.01 to 0.99; only Image_Draw uses the full 0 to 1.
constexpr float kInsetV[4] = {0.01f, 0.01f, 0.99f, 0.99f};

void InsetUV(Corners* c) {
  for (int i = 0; i < 4; ++i) {
    c->u[i] = kInsetU[i];
    c->v[i] = kInsetV[i];
  }
}

// (x, y) is the top-left corner; callers pass the image's own size, so these quads are unscaled.
void AxisCorners(Corners* c, int x, int y, int w, int h) {
  c->x[0] = x, c->y[0] = y;
  c->x[1] = x + w, c->y[1] = y;
  c->x[2] = x + w, c->y[2] = y + h;
  c->x[3] = x, c->y[3] = y + h;
}

// Corners about (x, y) with half extents hw, hh, turned by degrees (clockwise on screen).
void RotatedCorners(Corners* c, int x, int y, double hw, double hh, double degrees) {
  // Degrees to radians. With y growing downward, 90 degrees turns corner 0's offset (-hw, -hh)
  // into (hh, -hw), so the top-left corner moves to the top right.
  const double theta = degrees / 360.0 * 2.0 * 3.14159265358979323846;
  const double cs = std::cos(theta), sn = std::sin(theta);
  const double dx[4] = {-hw, hw, hw, -hw};
  const double dy[4] = {-hh, -hh, hh, hh};
  for (int i = 0; i < 4; ++i) {
    // Offsets are truncated toward zero: a 31-pixel-wide image at 0 degrees has hw 15.5 and
    // corners at x-15 and x+15, 30 pixels apart.
    c->x[i] = x + static_cast<int>(dx[i] * cs - dy[i] * sn);
    c->y[i] = y + static_cast<int>(dy[i] * cs + dx[i] * sn);
  }
}

void DrawCorners(const IMAGE_SLOT& slot, const Corners& c, int r, int g, int b, int a) {
  // Binds the texture to stage 0 before the quad and leaves it bound afterwards; a null Texture
  // binds none.
  D3DDevice->SetTexture(0, slot.Texture);
  Draw_Quad2D(c.x[0], c.y[0], r, g, b, a, c.u[0], c.v[0],  //
              c.x[1], c.y[1], r, g, b, a, c.u[1], c.v[1],  //
              c.x[2], c.y[2], r, g, b, a, c.u[2], c.v[2],  //
              c.x[3], c.y[3], r, g, b, a, c.u[3], c.v[3]);
}

int Width(const IMAGE_SLOT& slot) { return static_cast<int>(slot.Info.Width); }
int Height(const IMAGE_SLOT& slot) { return static_cast<int>(slot.Info.Height); }

}  // namespace

// ---- Table 1 ----

void ImageHandle_Init(int* handle) {
  // -1 is the index that every InTable test in this file rejects.
  if (handle) *handle = -1;
}

void ImageSlot_Clear(IMAGE_SLOT* slot) {
  // Zeroing clears Used, the names and the texture pointer without releasing that texture, so
  // callers reusing a slot release it first.
  if (slot) std::memset(slot, 0, sizeof *slot);
}

int Image_SlotAlloc() {
  // A free slot reused below may still hold a texture; it is released before the clear so that
  // pointer is not dropped while still held.
  auto& table = Table();
  // A list of thousands of images allocates its slots one after the other: the search starts at
  // the first slot that may be free instead of walking the used ones each time.
  for (size_t i = std::min(firstFree, table.size()); i < table.size(); ++i) {
    IMAGE_SLOT& slot = table[i];
    if (slot.Used != 0) continue;
    if (slot.Texture) slot.Texture->Release();
    ImageSlot_Clear(&slot);
    slot.Used = 1;
    // With slots 0 to 4 used and 2 released, firstFree is 2; this takes slot 2 and sets firstFree
    // to 3, where the next search starts.
    firstFree = i + 1;
    return static_cast<int>(i);
  }
  // No free slot: a zeroed slot marked used is appended, and its index is the new last index.
  IMAGE_SLOT slot;
  ImageSlot_Clear(&slot);
  slot.Used = 1;
  table.push_back(slot);
  firstFree = table.size();
  return static_cast<int>(table.size() - 1);
}

int Image_LoadFolder(const char* folder, const char* file) {
  // The slot is taken before the load, so a failed load leaves it used with the 32 × 32 size while
  // -1 is returned.
  const int index = Image_SlotAlloc();
  IMAGE_SLOT& slot = Table()[index];
  if (!LoadFolderInto(&slot, folder, file)) return -1;
  // Only a successful load records the index in ImageHandles, and only for slots below 1024.
  if (index < IMAGE_HANDLE_COUNT) ImageHandles[index] = index;
  return index;
}

int Image_Load(const char* path) {
  const int index = Image_SlotAlloc();
  IMAGE_SLOT& slot = Table()[index];
  // Only Name is set; Folder, File and Path stay empty from the clear.
  Utf8_CopyBounded(slot.Name, sizeof slot.Name, path);
  if (!LoadInto(&slot, path)) return -1;
  if (index < IMAGE_HANDLE_COUNT) ImageHandles[index] = index;
  return index;
}

int Image_LoadHandle(int* handle, const char* path) {
  const int index = Image_SlotAlloc();
  // *handle holds the index during the load and goes back to -1 on failure, while the slot stays
  // used.
  if (handle) *handle = index;
  IMAGE_SLOT& slot = Table()[index];
  Utf8_CopyBounded(slot.Name, sizeof slot.Name, path);
  if (!LoadInto(&slot, path)) {
    if (handle) *handle = -1;
    return -1;
  }
  return index;
}

void Image_Release(int* handle) {
  if (!handle) return;
  // An invalid handle skips the release but is still set to -1 below.
  if (InTable(*handle)) {
    IMAGE_SLOT& slot = Table()[*handle];
    slot.Used = 0;
    if (slot.Texture) slot.Texture->Release();
    // Setting Texture null means a later Image_SlotAlloc of this slot has nothing left to release.
    slot.Texture = nullptr;
    // Lowering firstFree to the freed index lets the next allocation reuse it; firstFree 7 and a
    // release of 3 gives 3.
    firstFree = std::min(firstFree, static_cast<size_t>(*handle));
    Texture_ShareTrim();
  }
  *handle = -1;
}

void Image_SizeGet(const int* handle, D3DXVECTOR2* out) {
  if (!out) return;
  // The output is zeroed first, so every early return leaves (0, 0).
  out->x = out->y = 0.0f;
  if (!handle || !InTable(*handle)) return;
  const IMAGE_SLOT& slot = Table()[*handle];
  // A failed load keeps Used at 1, so it reports 32 × 32 here instead of (0, 0).
  if (slot.Used == 0) return;
  out->x = static_cast<float>(slot.Info.Width);
  out->y = static_cast<float>(slot.Info.Height);
}

void Image_TextureSet(int index) {
  if (!D3DDevice) return;
  // An index outside the table unbinds stage 0 instead of leaving the previous texture bound.
  D3DDevice->SetTexture(0, InTable(index) ? Table()[index].Texture : nullptr);
}

void Image_ReleaseAll() {
  auto& table = Table();
  for (size_t i = 0; i < table.size(); ++i) {
    if (table[i].Texture) table[i].Texture->Release();
    // Only entries of slots that exist are reset; entries at or above the table's size keep their
    // values.
    if (i < static_cast<size_t>(IMAGE_HANDLE_COUNT)) ImageHandles[static_cast<int>(i)] = -1;
  }
  table.clear();
  // The table is empty, so allocation starts again from slot 0.
  firstFree = 0;
  // The second table owns its ids and slots on the heap; both are deleted here before the vectors
  // are cleared.
  for (int* id : SysState.Image2Ids) delete id;
  for (IMAGE_SLOT* slot : SysState.ImageTable2) {
    if (slot && slot->Texture) slot->Texture->Release();
    delete slot;
  }
  SysState.Image2Ids.clear();
  SysState.ImageTable2.clear();
  Texture_ShareTrim();
}

// ---- Table 2 ----

int Image2_Count() { return static_cast<int>(SysState.ImageTable2.size()); }

int Image2_SlotAlloc() {
  auto& ids = SysState.Image2Ids;
  auto& slots = SysState.ImageTable2;
  // A slot is reused when its id entry holds -1; the id is set back to the slot's index and any
  // texture still held is released before the clear.
  for (size_t i = 0; i < ids.size() && i < slots.size(); ++i) {
    if (*ids[i] != -1) continue;
    *ids[i] = static_cast<int>(i);
    if (slots[i]->Texture) slots[i]->Texture->Release();
    ImageSlot_Clear(slots[i]);
    return static_cast<int>(i);
  }
  // Allocation does not throw; if either allocation fails, both are deleted, -1 is returned and
  // the vectors are unchanged.
  auto* id = new (std::nothrow) int(static_cast<int>(slots.size()));
  auto* slot = new (std::nothrow) IMAGE_SLOT;
  if (!id || !slot) {
    delete id;
    delete slot;
    return -1;
  }
  ImageSlot_Clear(slot);
  ids.push_back(id);
  slots.push_back(slot);
  // The new id holds the slot's index, the vector size before the push.
  return *id;
}

int Image2_LoadFolder(const char* folder, const char* file) {
  const int index = Image2_SlotAlloc();
  if (index < 0) return -1;
  IMAGE_SLOT& slot = *SysState.ImageTable2[index];
  if (!LoadFolderInto(&slot, folder, file)) return -1;
  // Unlike the first table, Used is set only after a successful load, so a failed image here stays
  // undrawable.
  slot.Used = 1;
  return index;
}

int Image2_Load(const char* path) {
  const int index = Image2_SlotAlloc();
  if (index < 0) return -1;
  IMAGE_SLOT& slot = *SysState.ImageTable2[index];
  Utf8_CopyBounded(slot.Name, sizeof slot.Name, path);
  if (!LoadInto(&slot, path)) return -1;
  slot.Used = 1;
  return index;
}

// ---- Model, KZB and KZO part textures ----

void Model3_TexLoad(int id, int textureNo, const char* path) {
  // textureNo must lie within the model texture limit; the state vectors then grow to reach it,
  // with null textures and zeroed info in new entries.
  if (textureNo < 0 || textureNo >= KZ_Lib::MODEL3_TEXTURE_MAX) return;
  MODEL3_STATE* state = Model3_StateGet(id);
  if (!state) return;
  const size_t n = static_cast<size_t>(textureNo);
  if (state->Textures.size() <= n) state->Textures.resize(n + 1, nullptr);
  if (state->ImageInfos.size() <= n) state->ImageInfos.resize(n + 1, D3DXIMAGE_INFO{});
  Texture_LoadHere(&state->Textures[n], path, &state->ImageInfos[n]);
  // The loaded size goes into the model's texture record only when the model exists and already
  // has a record at that number.
  if (MODEL3_DATA* model = Model3_Get(id); model && n < model->Textures.size()) {
    model->Textures[n].Width = static_cast<int32_t>(state->ImageInfos[n].Width);
    model->Textures[n].Height = static_cast<int32_t>(state->ImageInfos[n].Height);
  }
}

void Model3_TextureOwn(int id, int textureNo) {
  // Does nothing for a missing state or a number the state has not grown to.
  MODEL3_STATE* state = Model3_StateGet(id);
  if (state && textureNo >= 0 && static_cast<size_t>(textureNo) < state->Textures.size())
    Texture_Own(&state->Textures[static_cast<size_t>(textureNo)]);
}

namespace {

// The KZB objects' and KZO parts' texture load: releases *texture, then loads path (its resolved
// name) through D3DX, point filtered, with the fixed colour key 0xFF000000. False, *texture null,
// for a null path or a file that does not load.
bool KeyedTextureLoad(IDirect3DTexture9** texture, const char* path, D3DXIMAGE_INFO* info) {
  return Texture_LoadKeyed(texture, path, 0xFF000000, info);
}

}  // namespace

void KZB_TexLoad(int slot, int number, const char* path) {
  if (slot < 0 || slot >= KZB_SLOT_MAX || number < 0 || number >= KZB_TEXTURE_MAX) return;
  D3DXIMAGE_INFO info{};
  // A failed load returns before the object's recorded size is touched, so the old size stays.
  if (!KeyedTextureLoad(&KZB_Textures[slot][number], path, &info)) return;
  if (KZB_OBJECT* object = KZB_Table[slot]) {
    object->Textures[number].Width = static_cast<int32_t>(info.Width);
    object->Textures[number].Height = static_cast<int32_t>(info.Height);
  }
}

void KZO_PartTexLoad(int slot, int part, int number, const char* file) {
  if (slot < 0 || slot >= KZO_SLOT_MAX || part < 0 || part >= KZO_PART_MAX || number < 0 ||
      number >= KZO_PART_TEXTURE_MAX)
    return;
  KZO_DRAW* block = KZO_DrawTable[slot];
  // Only a slot with a draw block can take part textures.
  if (!block) return;
  // Without a device the old texture is still released, and nothing is loaded.
  D3DXIMAGE_INFO info{};
  if (!KeyedTextureLoad(&block->PartTextures[part][number], D3DDevice ? file : nullptr, &info)) return;
  // The size goes to the model drawn for this part, when it exists and has a record at this
  // number.
  MODEL3_DATA* m = Model3_Get(KZ.KZO_PartModel[slot][part]);
  if (m && static_cast<size_t>(number) < m->Textures.size()) {
    m->Textures[number].Width = static_cast<int32_t>(info.Width);
    m->Textures[number].Height = static_cast<int32_t>(info.Height);
  }
}

// ---- Draws ----

bool Image_Draw(const int* handle, int x, int y) {
  const IMAGE_SLOT* slot = DrawSlot(handle, true);
  if (!slot) return false;
  Corners c;
  AxisCorners(&c, x, y, Width(*slot), Height(*slot));
  // Full 0 to 1 coordinates, opaque white, at the image's own size.
  const float u[4] = {0, 1, 1, 0}, v[4] = {0, 0, 1, 1};
  std::copy(u, u + 4, c.u);
  std::copy(v, v + 4, c.v);
  DrawCorners(*slot, c, 255, 255, 255, 255);
  return true;
}

bool Image_DrawColor(const int* handle, int x, int y, int r, int g, int b, int a) {
  const IMAGE_SLOT* slot = DrawSlot(handle, true);
  if (!slot) return false;
  Corners c;
  AxisCorners(&c, x, y, Width(*slot), Height(*slot));
  InsetUV(&c);
  // Only this draw clamps the colour; the others pass r, g, b, a to Draw_Quad2D as given.
  DrawCorners(*slot, c, std::clamp(r, 0, 255), std::clamp(g, 0, 255), std::clamp(b, 0, 255), std::clamp(a, 0, 255));
  return true;
}

bool Image_DrawEx(const int* handle, int x, int y, float degrees, float scaleX, float scaleY, int r, int g, int b,
                  int a) {
  const IMAGE_SLOT* slot = DrawSlot(handle, true);
  if (!slot) return false;
  Corners c;
  // Half extents are scaled before the turn: a 64 × 32 image at scales 2 and 0.5 gets hw 64 and hh
  // 8, a 128 × 16 quad centred on (x, y).
  RotatedCorners(&c, x, y, Width(*slot) / 2.0f * scaleX, Height(*slot) / 2.0f * scaleY, degrees);
  InsetUV(&c);
  DrawCorners(*slot, c, r, g, b, a);
  return true;
}

bool Image_DrawRot(const int* handle, int x, int y, double degrees, int r, int g, int b, int a) {
  const IMAGE_SLOT* slot = DrawSlot(handle, true);
  if (!slot) return false;
  Corners c;
  // The same turn as Image_DrawEx at scale 1, taking a double angle.
  RotatedCorners(&c, x, y, Width(*slot) / 2.0, Height(*slot) / 2.0, degrees);
  InsetUV(&c);
  DrawCorners(*slot, c, r, g, b, a);
  return true;
}

bool Image_DrawQuad(const int* handle, int x0, int y0, int x1, int y1, int x2, int y2, int x3, int y3, int r, int g,
                    int b, int a) {
  const IMAGE_SLOT* slot = DrawSlot(handle, true);
  if (!slot) return false;
  // Corners are used in the order given; the inset uvs map corner 0 to the image's top-left and
  // corner 2 to its bottom-right.
  Corners c{{x0, x1, x2, x3}, {y0, y1, y2, y3}, {}, {}};
  InsetUV(&c);
  DrawCorners(*slot, c, r, g, b, a);
  return true;
}

bool Image_DrawUV(const int* handle, double x0, double y0, double x1, double y1, double x2, double y2, double x3,
                  double y3, double u0, double v0, double u1, double v1, double u2, double v2, double u3, double v3,
                  int r, int g, int b, int a) {
  const IMAGE_SLOT* slot = DrawSlot(handle, false);
  if (!slot) return false;
  // Texel positions are divided by the image size: u 64 on a 128-wide image gives 0.5. A zero size
  // divides by 1 instead.
  const double w = slot->Info.Width ? slot->Info.Width : 1, h = slot->Info.Height ? slot->Info.Height : 1;
  Corners c{
      {static_cast<int>(x0), static_cast<int>(x1), static_cast<int>(x2), static_cast<int>(x3)},
      {static_cast<int>(y0), static_cast<int>(y1), static_cast<int>(y2), static_cast<int>(y3)},
      {static_cast<float>(u0 / w), static_cast<float>(u1 / w), static_cast<float>(u2 / w), static_cast<float>(u3 / w)},
      {static_cast<float>(v0 / h), static_cast<float>(v1 / h), static_cast<float>(v2 / h), static_cast<float>(v3 / h)}};
  DrawCorners(*slot, c, r, g, b, a);
  return true;
}

bool Image2_Draw(int index, int x, int y) { return Image2_DrawFlip(index, x, y, 0, 0); }

bool Image2_DrawFlip(int index, int x, int y, uint8_t flipHorizontal, uint8_t flipVertical) {
  // The second table is indexed directly; an index outside it, or no device, gives false.
  if (index < 0 || index >= Image2_Count() || !D3DDevice) return false;
  const IMAGE_SLOT* slot = SysState.ImageTable2[index];
  if (!slot || slot->Used != 1) return false;
  D3DDevice->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
  D3DDevice->SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP);
  Corners c;
  AxisCorners(&c, x, y, Width(*slot), Height(*slot));
  InsetUV(&c);
  if (flipHorizontal)
    for (float& u : c.u) u = u == kInsetU[0] ? kInsetU[1] : kInsetU[0];
  if (flipVertical)
    for (float& v : c.v) v = v == kInsetV[0] ? kInsetV[2] : kInsetV[0];
  DrawCorners(*slot, c, 255, 255, 255, 255);
  return true;
}
