// Texture loading by extension: kzi, PSD (render/psd.cpp reads it), and the D3DX loader for
// everything else.
#include "render/texture.h"

#include "core/d3dapp.h"
#include "core/files.h"
#include "core/kz.h"
#include "render/image_table.h"

#include <win32_file.h>

#include <strings.h>
#include <algorithm>
#include <cstring>
#include <vector>

uint8_t ToonFlag = 0;

namespace {

void LogLoadError(const char* path) { KZ.Log_Print("*** ERROR *** %s Loadできませんでした。", path); }

// Sizes up to 512 round up to a power of two (1 stays 1); larger sizes are kept.
UINT RoundedSize(int size) {
  if (size > 512) return static_cast<UINT>(size);
  UINT p = 1;
  while (p < static_cast<UINT>(size)) p <<= 1;
  return p;
}

// A one-level A8R8G8B8 managed texture, locked at level 0; null when it cannot be made.
IDirect3DTexture9* LockedTexture(UINT width, UINT height, D3DLOCKED_RECT* locked) {
  IDirect3DTexture9* texture = nullptr;
  if (FAILED(D3DXCreateTexture(D3DDevice, width, height, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture)) || !texture)
    return nullptr;
  if (FAILED(texture->LockRect(0, locked, nullptr, 0))) {
    texture->Release();
    return nullptr;
  }
  return texture;
}

// The texture of an image file of width × height: info gets the image's size, the texture the
// rounded size (*tw × *th), locked. Null, with the load's log line, when it cannot be made.
IDirect3DTexture9* ImageTexture(const char* file, int width, int height, D3DXIMAGE_INFO* info, D3DLOCKED_RECT* locked,
                                UINT* tw, UINT* th) {
  info->Width = static_cast<UINT>(width);
  info->Height = static_cast<UINT>(height);
  *tw = RoundedSize(width);
  *th = RoundedSize(height);
  IDirect3DTexture9* t = LockedTexture(*tw, *th, locked);
  if (!t) LogLoadError(file);
  return t;
}

uint32_t* Row(const D3DLOCKED_RECT& locked, UINT y) {
  return reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(locked.pBits) + static_cast<size_t>(y) * locked.Pitch);
}

bool ReadInt32(FILE* f, int32_t* out) {
  uint8_t b[4];
  if (std::fread(b, 1, 4, f) != 4) return false;
  *out = static_cast<int32_t>(b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<uint32_t>(b[3]) << 24));
  return true;
}

// kzi: four int32 (width and height at offsets 8 and 12), then width × height pixels of bytes
// blue, green, red, alpha from the top row. A file that ends early leaves the rest zero.
void LoadKzi(IDirect3DTexture9** texture, const char* file, D3DXIMAGE_INFO* info) {
  FILE* f = Win32_OpenFile(file, "rb");
  if (!f) return;
  int32_t header[4];
  bool ok = true;
  for (int32_t& h : header) ok = ok && ReadInt32(f, &h);
  if (!ok || !Texture_SizeAccepted(header[2], header[3]) ||
      !Texture_CutPlausible(static_cast<uint64_t>(header[2]) * static_cast<uint64_t>(header[3]) * 4,
                            Texture_BytesLeft(f))) {
    std::fclose(f);
    LogLoadError(file);
    return;
  }
  const int width = header[2], height = header[3];
  std::vector<uint32_t> pixels(static_cast<size_t>(width) * height, 0);
  // Read as bytes, so that a pixel cut off by the file's end keeps only the bytes it has.
  (void)std::fread(pixels.data(), 1, pixels.size() * 4, f);
  std::fclose(f);

  D3DLOCKED_RECT locked;
  UINT tw, th;
  IDirect3DTexture9* t = ImageTexture(file, width, height, info, &locked, &tw, &th);
  if (!t) return;
  // Nearest sampling: texel (x, y) takes the pixel at int(width / W' × x), int(height / H' × y).
  std::vector<int> columns(tw);
  for (UINT x = 0; x < tw; ++x)
    columns[x] = std::min(width - 1, static_cast<int>(static_cast<float>(width) / static_cast<float>(tw) * x));
  for (UINT y = 0; y < th; ++y) {
    const int row = std::min(height - 1, static_cast<int>(static_cast<float>(height) / static_cast<float>(th) * y));
    uint32_t* out = Row(locked, y);
    const uint32_t* in = &pixels[static_cast<size_t>(row) * width];
    for (UINT x = 0; x < tw; ++x) out[x] = in[columns[x]];
  }
  t->UnlockRect(0);
  *texture = t;
}

// The PSD image at the top left of a texture of the rounded size; the other texels are zero.
void LoadPsdTexture(IDirect3DTexture9** texture, const char* file, const PSD_IMAGE& image, D3DXIMAGE_INFO* info) {
  const int width = image.Width, height = image.Height;
  D3DLOCKED_RECT locked;
  UINT tw, th;
  IDirect3DTexture9* t = ImageTexture(file, width, height, info, &locked, &tw, &th);
  if (!t) return;
  const uint8_t* red = image.Plane(0);
  const uint8_t* green = image.Plane(1);
  const uint8_t* blue = image.Plane(2);
  const uint8_t* alpha = image.Planes > 3 ? image.Plane(3) : nullptr;
  for (UINT y = 0; y < th; ++y) {
    uint32_t* out = Row(locked, y);
    std::fill(out, out + tw, 0u);
    if (y >= static_cast<UINT>(height)) continue;
    for (int x = 0; x < width; ++x) {
      const size_t i = static_cast<size_t>(y) * width + x;
      const uint32_t r = red[i], g = green[i], b = blue[i];
      // A file of three channels is opaque but where it is black.
      const uint32_t a = alpha ? alpha[i] : (r | g | b) ? 255 : 0;
      out[x] = (a << 24) | (r << 16) | (g << 8) | b;
    }
  }
  t->UnlockRect(0);
  *texture = t;
}

}  // namespace

bool Texture_SizeAccepted(int64_t width, int64_t height) {
  return width > 0 && height > 0 && width <= TEXTURE_SIDE_MAX && height <= TEXTURE_SIDE_MAX &&
         width * height <= TEXTURE_PIXELS_MAX;
}

uint64_t Texture_BytesLeft(FILE* f) {
  const long here = std::ftell(f);
  if (here < 0 || std::fseek(f, 0, SEEK_END) != 0) return 0;
  const long end = std::ftell(f);
  std::fseek(f, here, SEEK_SET);
  return end > here ? static_cast<uint64_t>(end - here) : 0;
}

bool Texture_CutPlausible(uint64_t bytes, uint64_t held) {
  constexpr uint64_t kCutShare = 16;
  return held * kCutShare >= bytes;
}

void Texture_Load(IDirect3DTexture9** texture, const char* folder, const char* file, D3DXIMAGE_INFO* info) {
  if (!file || !texture) return;
  if (*texture) (*texture)->Release();
  *texture = nullptr;
  D3DXIMAGE_INFO local;
  if (!info) info = &local;
  std::memset(info, 0, sizeof *info);

  const char* ext = Path_ExtGet(file);
  if (strcasecmp(ext, "kzi") == 0) {
    LoadKzi(texture, file, info);
    return;
  }
  if (strcasecmp(ext, "psd") == 0) {
    if (PSD_IMAGE* image = PSD_Load(file)) {
      LoadPsdTexture(texture, file, *image, info);
      delete image;
      return;
    }
  }
  char resolved[1024];
  const char* path = Win32_ResolvePath(file, resolved, sizeof resolved) ? resolved : file;
  const int* key = SysState.ColorKey;
  const D3DCOLOR colorKey = (static_cast<D3DCOLOR>(key[3]) << 24) + (static_cast<D3DCOLOR>(key[0]) << 16) +
                            (static_cast<D3DCOLOR>(key[1]) << 8) + static_cast<D3DCOLOR>(key[2]);
  if (FAILED(D3DXCreateTextureFromFileExA(D3DDevice, path, D3DX_DEFAULT, D3DX_DEFAULT, 0, 0, D3DFMT_A8R8G8B8,
                                          D3DPOOL_MANAGED, D3DX_FILTER_POINT, D3DX_FILTER_POINT, colorKey, info,
                                          nullptr, texture)))
    *texture = nullptr;
  if (!*texture) LogLoadError(file);
}

void Texture_LoadHere(IDirect3DTexture9** texture, const char* file, D3DXIMAGE_INFO* info) {
  Texture_Load(texture, ".", file, info);
}

void Texture_ColorKeySet(int r, int g, int b, int a) {
  SysState.ColorKey[0] = r;
  SysState.ColorKey[1] = g;
  SysState.ColorKey[2] = b;
  SysState.ColorKey[3] = a;
}

bool Texture_NullLoad() {
  char path[512];
  std::snprintf(path, sizeof path, "%s\\System\\tex_null.bmp", KZ.DataFolder);
  D3DXIMAGE_INFO info;
  Texture_LoadHere(&SysState.NullTexture, path, &info);
  if (!SysState.NullTexture) KZ.Log_Print("*** LoadError *** Data/System/tex_null.bmp");
  SysState.VertexWork.assign(static_cast<size_t>(std::max(VertexMax, 0)) * 8, 0);
  return true;
}

bool Texture_ToonLoad() {
  if (!D3DDevice) return false;
  char path[512];
  std::snprintf(path, sizeof path, "%s\\System\\Toon.JPG", KZ.DataFolder);
  Texture_LoadHere(&ToonTexture.Texture, path, &ToonTexture.Info);
  if (ToonTexture.Texture) {
    ToonFlag = 1;
    return true;
  }
  ToonTexture.Info.Width = 32;
  ToonTexture.Info.Height = 32;
  return false;
}

void NormalMap_Create() {
  constexpr int kGrid = 256;
  char path[512];
  std::snprintf(path, sizeof path, "%s/KZ_Heightmap.jpg", KZ.ProgramFolder);
  const int index = Image_Load(path);
  if (index < 0 || index >= static_cast<int>(SysState.ImageTable.size())) return;
  IDirect3DTexture9* heightMap = SysState.ImageTable[index].Texture;
  if (!heightMap) return;
  D3DSURFACE_DESC desc;
  D3DLOCKED_RECT locked;
  if (FAILED(heightMap->GetLevelDesc(0, &desc)) || desc.Width == 0 || desc.Height == 0 ||
      FAILED(heightMap->LockRect(0, &locked, nullptr, D3DLOCK_READONLY)))
    return;

  struct Cell {
    int v[4];
  };
  std::vector<Cell> heights(kGrid * kGrid, Cell{});
  for (UINT y = 0; y < desc.Height; ++y) {
    const uint8_t* row = static_cast<const uint8_t*>(locked.pBits) + static_cast<size_t>(y) * locked.Pitch;
    const int cy = std::min(kGrid - 1, static_cast<int>(static_cast<float>(kGrid) / desc.Height * y));
    for (UINT x = 0; x < desc.Width; ++x) {
      const int cx = std::min(kGrid - 1, static_cast<int>(static_cast<float>(kGrid) / desc.Width * x));
      const uint8_t* texel = row + x * 4;
      heights[cy * kGrid + cx] = Cell{{texel[0], texel[1], texel[2], 255}};
    }
  }
  heightMap->UnlockRect(0);

  std::vector<Cell> normals = heights;
  for (int y = 0; y < kGrid; ++y)
    for (int x = 0; x < kGrid; ++x) {
      Cell& n = normals[y * kGrid + x];
      const Cell& h = heights[y * kGrid + x];
      if (x < kGrid - 1) n.v[0] = std::clamp(h.v[0] - heights[y * kGrid + x + 1].v[0] + 128, 0, 255);
      if (y < kGrid - 1) n.v[1] = std::clamp(heights[(y + 1) * kGrid + x].v[1] - h.v[1] + 128, 0, 255);
      n.v[2] = 255;
      n.v[3] = 255;
    }

  D3DLOCKED_RECT out;
  IDirect3DTexture9* normalMap = LockedTexture(kGrid, kGrid, &out);
  if (!normalMap) return;
  for (int y = 0; y < kGrid; ++y) {
    uint8_t* row = static_cast<uint8_t*>(out.pBits) + static_cast<size_t>(y) * out.Pitch;
    for (int x = 0; x < kGrid; ++x) {
      const Cell& n = normals[y * kGrid + x];
      row[x * 4 + 0] = static_cast<uint8_t>(n.v[2]);
      row[x * 4 + 1] = static_cast<uint8_t>(n.v[1]);
      row[x * 4 + 2] = static_cast<uint8_t>(n.v[0]);
      row[x * 4 + 3] = static_cast<uint8_t>(n.v[3]);
    }
  }
  normalMap->UnlockRect(0);
  std::snprintf(path, sizeof path, "%s/KZ_Normalmap.BMP", KZ.ProgramFolder);
  char resolved[1024];
  D3DXSaveTextureToFileA(Win32_ResolvePath(path, resolved, sizeof resolved) ? resolved : path, D3DXIFF_BMP, normalMap,
                         nullptr);
  normalMap->Release();
}
