// Texture pixel caches (see pixel_cache.h).
#include "models/pixel_cache.h"

#include <strings.h>

#include <algorithm>
#include <cstdlib>

#include "core/files.h"
#include "core/kz.h"
#include "models/kzb.h"
#include "models/model3.h"
#include "models/model3_services.h"
#include "models/model3_state.h"
#include "models/obj2.h"

int32_t* Obj2PixelCache = nullptr;

namespace {

// Cells of each row of SysState.TexturePixelCache, and of Obj2PixelCache.
int32_t RowCells[KZB_TEXTURE_MAX] = {};
int32_t Obj2Cells = 0;

// The texture loader writes a PSD image at the top left of its rounded-up texture and leaves the
// texels beyond it empty; every other image is stretched over its whole texture.
bool PlacedTopLeft(const char* file) { return strcasecmp(Path_ExtGet(file), "psd") == 0; }

// Frees *row and builds it anew from level 0 of the texture for an image of width x height. A
// stretched image is spread over the cells by nearest texel; an image placed at the top left
// gives each cell the texel at its own column and row.
void RowBuild(int32_t** row, int32_t* cells, IDirect3DTexture9* texture, int width, int height, bool topLeft) {
  std::free(*row);
  *row = nullptr;
  *cells = 0;
  if (!texture || width <= 0 || height <= 0) return;
  D3DSURFACE_DESC desc{};
  if (FAILED(texture->GetLevelDesc(0, &desc)) || desc.Width == 0 || desc.Height == 0) return;
  const size_t total = static_cast<size_t>(width) * static_cast<size_t>(height);
  int32_t* out = static_cast<int32_t*>(std::calloc(total, sizeof(int32_t)));
  if (!out) return;
  *row = out;
  *cells = static_cast<int32_t>(total);
  if (desc.Format != D3DFMT_A8R8G8B8 && desc.Format != D3DFMT_X8R8G8B8) return;
  D3DLOCKED_RECT rect{};
  if (FAILED(texture->LockRect(0, &rect, nullptr, D3DLOCK_READONLY))) return;
  const float fy = static_cast<float>(height) / static_cast<float>(desc.Height);
  const float fx = static_cast<float>(width) / static_cast<float>(desc.Width);
  for (UINT k = 0; k < desc.Height; ++k) {
    const uint8_t* line = static_cast<const uint8_t*>(rect.pBits) + static_cast<size_t>(rect.Pitch) * k;
    const int cy = topLeft ? static_cast<int>(k) : static_cast<int>(fy * static_cast<float>(k));
    for (UINT g = 0; g < desc.Width; ++g) {
      const int cx = topLeft ? static_cast<int>(g) : static_cast<int>(fx * static_cast<float>(g));
      const size_t index = static_cast<size_t>(width) * static_cast<size_t>(cy) + static_cast<size_t>(cx);
      if (cx >= width || cy >= height || index >= total) continue;
      const uint8_t* t = line + 4 * static_cast<size_t>(g);  // B, G, R, A
      out[index] = static_cast<int32_t>((uint32_t{t[3]} << 24) | (uint32_t{t[0]} << 16) | (uint32_t{t[1]} << 8) | t[2]);
    }
  }
  texture->UnlockRect(0);
}

void RowFree(int n) {
  std::free(SysState.TexturePixelCache[n]);
  SysState.TexturePixelCache[n] = nullptr;
  RowCells[n] = 0;
}

}  // namespace

void KZB_TexturePixelMake(int slot) {
  if (slot < 0 || slot >= KZB_SLOT_MAX) return;
  const KZB_OBJECT* o = KZB_Table[slot];
  for (int n = 0; n < KZB_TEXTURE_MAX; ++n) {
    RowFree(n);
    // KZB textures come through the D3DX loader, which stretches every image.
    if (o && o->Textures[n].Used == 1)
      RowBuild(&SysState.TexturePixelCache[n], &RowCells[n], KZB_Textures[slot][n], o->Textures[n].Width,
               o->Textures[n].Height, false);
  }
}

void Model3_TexturePixelMake(int id) {
  const MODEL3_DATA* m = Model3_Get(id);
  const MODEL3_STATE* state = Model3_StateGet(id);
  if (!m) return;
  const int count = std::min<int>(m->TextureCount, static_cast<int>(m->Textures.size()));
  for (int n = 0; n < KZB_TEXTURE_MAX; ++n) {
    RowFree(n);
    if (n >= count) continue;
    IDirect3DTexture9* texture = state && static_cast<size_t>(n) < state->Textures.size()
                                     ? state->Textures[static_cast<size_t>(n)]
                                     : nullptr;
    RowBuild(&SysState.TexturePixelCache[n], &RowCells[n], texture, m->Textures[n].Width, m->Textures[n].Height,
             PlacedTopLeft(m->Textures[n].File));
  }
}

int32_t TexturePixelGet(int number, int index) {
  if (number < 0 || number >= KZB_TEXTURE_MAX || !SysState.TexturePixelCache[number]) return 0;
  if (index < 0 || index >= RowCells[number]) return 0;
  return SysState.TexturePixelCache[number][index];
}

int32_t TexturePixelGet2(int number, int index) { return TexturePixelGet(number, index); }

void Obj2_TexturePixelMake(int id, int n) {
  if (n < 0 || n >= OBJ2_TEXTURE_MAX) return;
  std::free(Obj2PixelCache);
  Obj2PixelCache = nullptr;
  Obj2Cells = 0;
  const OBJ2_DATA* d = Obj2_Get(id);
  const auto& draws = SysState.Obj2DrawList;
  const OBJ2_DRAW* draw = d && static_cast<size_t>(id) < draws.size() ? draws[static_cast<size_t>(id)] : nullptr;
  if (!draw || !draw->TexInfos[n]) return;
  const OBJ2_TEXINFO& info = *draw->TexInfos[n];
  RowBuild(&Obj2PixelCache, &Obj2Cells, draw->Textures[n], info.Width, info.Height, PlacedTopLeft(info.Name));
}

int32_t Obj2_TexturePixelGet(int index) {
  if (!Obj2PixelCache || index < 0 || index >= Obj2Cells) return 0;
  return Obj2PixelCache[index];
}

void TexturePixelHook(int) {}

void Model3_AfterLoadHook(int) {}
