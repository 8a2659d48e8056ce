// The part animations' side in the renderer: the part textures and the screen-space quads of the
// 2D pass.
#include <text_convert.h>

#include <algorithm>

#include "core/d3dapp.h"
#include "core/kz.h"
#include "models/model_mesh.h"
#include "models/obj2.h"
#include "render/draw2d.h"
#include "render/texture.h"

namespace {

// Clamps PartCount to 0..OBJ2_PART_MAX, so a negative or oversized count never lets the loops
// index past Parts.
int PartTotal(const OBJ2_DATA* d) { return std::clamp(d->PartCount, 0, OBJ2_PART_MAX); }

// Texture slots run from 0 to OBJ2_TEXTURE_MAX - 1; every per-slot array here is indexed only
// after this check.
bool TextureOk(int n) { return n >= 0 && n < OBJ2_TEXTURE_MAX; }

// A screen coordinate cut to a whole number, held inside the int range (NaN gives 0).
int32_t Whole(float v) {
  // Casting a float outside the int32 range to int is undefined, so the value is clamped to ±2^30
  // first; for example 3e9 becomes 1073741824, and NaN fails v == v and gives 0.
  constexpr float kLimit = 1073741824.0f;
  return v == v ? static_cast<int32_t>(std::clamp(v, -kLimit, kLimit)) : 0;
}

}  // namespace

void Obj2_PartTexLoad(int id, int n, const char* file) {
  OBJ2_DATA* d = Obj2_Get(id);
  OBJ2_DRAW* draw = Obj2_DrawGet(id);
  if (!D3DDevice || !d || !draw || !TextureOk(n) || !file) return;
  // The info record is created on the first load of a slot and reused by later loads of the same
  // slot.
  if (!draw->TexInfos[n]) draw->TexInfos[n] = new OBJ2_TEXINFO{};
  OBJ2_TEXINFO* info = draw->TexInfos[n];
  Utf8_CopyBounded(d->TextureNames[n], sizeof d->TextureNames[n], file);
  Utf8_CopyBounded(info->Name, sizeof info->Name, file);
  // The old texture is released before loading. If the load fails, the slot stays null and
  // Obj2_Draw skips every part that uses it.
  if (draw->Textures[n]) draw->Textures[n]->Release();
  draw->Textures[n] = nullptr;
  D3DXIMAGE_INFO image{};
  Texture_LoadHere(&draw->Textures[n], file, &image);
  // A failed load still records a 32 × 32 size, so the slot's size fields always hold a usable
  // value.
  info->Width = draw->Textures[n] ? static_cast<int32_t>(image.Width) : 32;
  info->Height = draw->Textures[n] ? static_cast<int32_t>(image.Height) : 32;
}

void Obj2_Draw(OBJ2_DATA* d) {
  if (!d || !d->Visible || d->PartCount < 2) return;
  OBJ2_DRAW* draw = Obj2_DrawGet(d->Id);
  if (!draw) return;
  // This fills draw->World for every part; the corner and origin transforms below read it.
  Obj2_PartMatrices(d->Id);
  // Corner order is top-left, top-right, bottom-right, bottom-left, and each coordinate samples 1%
  // inside the texture edge.
  static constexpr float kU[4] = {0.01f, 0.99f, 0.99f, 0.01f};
  static constexpr float kV[4] = {0.01f, 0.01f, 0.99f, 0.99f};
  // The loop starts at 1, so part 0 never gets a quad.
  for (int i = 1; i < PartTotal(d); ++i) {
    const OBJ2_PART& p = d->Parts[i];
    const int n = p.TextureNo;
    if (!p.Visible || n < 0 || n >= OBJ2_TEXTURE_MAX || !draw->Textures[n] || !draw->TexInfos[n]) continue;
    const float w = static_cast<float>(draw->TexInfos[n]->Width), h = static_cast<float>(draw->TexInfos[n]->Height);
    // The pivot is indexed by texture slot, not by part, so parts sharing a texture share a pivot.
    // With w=64, h=32, cx=32, cy=16 the local corners are (-32,-16), (32,-16), (32,16) and
    // (-32,16).
    const float cx = static_cast<float>(d->CentreX[n]), cy = static_cast<float>(d->CentreY[n]);
    const float local[4][2] = {{-cx, -cy}, {w - cx, -cy}, {w - cx, h - cy}, {-cx, h - cy}};
    int x[4], y[4];
    for (int c = 0; c < 4; ++c) {
      D3DXVECTOR3 v;
      KZ.Vec3_TransformPoint(&v, local[c][0], local[c][1], 0.0f, draw->World[i]);
      // The screen offset is added after the part transform, and the result is kept in Corners as
      // well as passed to the draw.
      x[c] = draw->Corners[i][c][0] = Whole(v.x + d->ScreenX);
      y[c] = draw->Corners[i][c][1] = Whole(v.y + d->ScreenY);
    }
    const int r = std::clamp(p.Color[0], 0, 255), g = std::clamp(p.Color[1], 0, 255);
    const int b = std::clamp(p.Color[2], 0, 255), a = std::clamp(p.Color[3], 0, 255);
    // Corners and Origins are updated even without a device; only the quad draw needs one.
    if (D3DDevice) {
      D3DDevice->SetTexture(0, draw->Textures[n]);
      Draw_Quad2D(x[0], y[0], r, g, b, a, kU[0], kV[0], x[1], y[1], r, g, b, a, kU[1], kV[1],  //
                  x[2], y[2], r, g, b, a, kU[2], kV[2], x[3], y[3], r, g, b, a, kU[3], kV[3]);
    }
    D3DXVECTOR3 origin;
    KZ.Vec3_TransformPoint(&origin, 0.0f, 0.0f, 0.0f, draw->World[i]);
    // Unlike the corners, the stored origin has no ScreenX/ScreenY offset.
    draw->Origins[i][0] = Whole(origin.x);
    draw->Origins[i][1] = Whole(origin.y);
  }
}

void Obj2_DrawAll() {
  for (OBJ2_DATA* d : SysState.Obj2DataList) Obj2_Draw(d);
}
