// Texture loading by extension: kzi, PSD, and the D3DX loader for everything else.
#include "render/texture.h"

#include "core/d3dapp.h"
#include "core/files.h"
#include "core/kz.h"
#include "render/image_table.h"

#include <win32_file.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <strings.h>

uint8_t ToonFlag = 0;

namespace {

void LogLoadError(const char* path) { KZ.Log_Print("*** ERROR *** %s Loadできませんでした。", path); }

bool SizeAccepted(int64_t width, int64_t height) {
  return width > 0 && height > 0 && width <= TEXTURE_SIDE_MAX && height <= TEXTURE_SIDE_MAX &&
         width * height <= TEXTURE_PIXELS_MAX;
}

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

uint32_t* Row(const D3DLOCKED_RECT& locked, UINT y) {
  return reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(locked.pBits) + static_cast<size_t>(y) * locked.Pitch);
}

// The bytes between the read position and the end of the file; 0 when that cannot be told.
uint64_t BytesLeft(FILE* f) {
  const long here = std::ftell(f);
  if (here < 0 || std::fseek(f, 0, SEEK_END) != 0) return 0;
  const long end = std::ftell(f);
  std::fseek(f, here, SEEK_SET);
  return end > here ? static_cast<uint64_t>(end - here) : 0;
}

// A file cut inside its pixel data still loads, but one that holds less than a sixteenth of the
// smallest encoding of the pixels its header promises is refused before they are allocated.
constexpr uint64_t kCutShare = 16;
bool PixelDataPlausible(uint64_t smallestEncoding, uint64_t held) { return held * kCutShare >= smallestEncoding; }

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
  if (!ok || !SizeAccepted(header[2], header[3]) ||
      !PixelDataPlausible(static_cast<uint64_t>(header[2]) * static_cast<uint64_t>(header[3]) * 4, BytesLeft(f))) {
    std::fclose(f);
    LogLoadError(file);
    return;
  }
  const int width = header[2], height = header[3];
  info->Width = static_cast<UINT>(width);
  info->Height = static_cast<UINT>(height);
  std::vector<uint32_t> pixels(static_cast<size_t>(width) * height, 0);
  // Read as bytes, so that a pixel cut off by the file's end keeps only the bytes it has.
  (void)std::fread(pixels.data(), 1, pixels.size() * 4, f);
  std::fclose(f);

  const UINT tw = RoundedSize(width), th = RoundedSize(height);
  D3DLOCKED_RECT locked;
  IDirect3DTexture9* t = LockedTexture(tw, th, &locked);
  if (!t) {
    LogLoadError(file);
    return;
  }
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
  info->Width = static_cast<UINT>(width);
  info->Height = static_cast<UINT>(height);
  const UINT tw = RoundedSize(width), th = RoundedSize(height);
  D3DLOCKED_RECT locked;
  IDirect3DTexture9* t = LockedTexture(tw, th, &locked);
  if (!t) {
    LogLoadError(file);
    return;
  }
  const size_t plane = static_cast<size_t>(width) * height;
  const int32_t* red = image.Samples.data();
  const int32_t* green = red + plane;
  const int32_t* blue = green + plane;
  const int32_t* alpha = blue + plane;
  for (UINT y = 0; y < th; ++y) {
    uint32_t* out = Row(locked, y);
    std::fill(out, out + tw, 0u);
    if (y >= static_cast<UINT>(height)) continue;
    for (int x = 0; x < width; ++x) {
      const size_t i = static_cast<size_t>(y) * width + x;
      const uint32_t r = red[i] & 0xFF, g = green[i] & 0xFF, b = blue[i] & 0xFF;
      uint32_t a;
      if (image.Channels == 3)
        a = (r | g | b) ? 255 : 0;
      else
        a = alpha[i] & 0xFF;
      out[x] = (a << 24) | (r << 16) | (g << 8) | b;
    }
  }
  t->UnlockRect(0);
  *texture = t;
}

// ---- PSD reading (big-endian) ----

bool ReadBytes(FILE* f, void* out, size_t n) { return std::fread(out, 1, n, f) == n; }

bool ReadU16(FILE* f, uint32_t* out) {
  uint8_t b[2];
  if (!ReadBytes(f, b, 2)) return false;
  *out = (static_cast<uint32_t>(b[0]) << 8) | b[1];
  return true;
}

bool ReadU32(FILE* f, uint32_t* out) {
  uint8_t b[4];
  if (!ReadBytes(f, b, 4)) return false;
  *out = (static_cast<uint32_t>(b[0]) << 24) | (static_cast<uint32_t>(b[1]) << 16) |
         (static_cast<uint32_t>(b[2]) << 8) | b[3];
  return true;
}

bool Skip(FILE* f, uint64_t n) {
  if (n == 0) return true;
  return std::fseek(f, static_cast<long>(n), SEEK_CUR) == 0;
}

// The header up to the compression field; false when refused.
bool PsdHeader(FILE* f, PSD_IMAGE* image, uint32_t* compression) {
  char signature[4];
  uint32_t version, channels, height, width, depth, mode, length;
  if (!ReadBytes(f, signature, 4) || std::memcmp(signature, "8BPS", 4) != 0) return false;
  if (!ReadU16(f, &version) || version != 1) return false;
  if (!Skip(f, 6)) return false;
  if (!ReadU16(f, &channels) || channels > 16) return false;
  if (!ReadU32(f, &height) || !ReadU32(f, &width)) return false;
  if (!ReadU16(f, &depth) || depth != 8) return false;
  if (!ReadU16(f, &mode) || mode != 3) return false;
  if (channels < 3) return false;  // RGB needs its three colour planes
  if (!SizeAccepted(width, height)) return false;
  for (int section = 0; section < 3; ++section)
    if (!ReadU32(f, &length) || !Skip(f, length)) return false;
  if (!ReadU16(f, compression) || *compression > 1) return false;
  image->Width = static_cast<int32_t>(width);
  image->Height = static_cast<int32_t>(height);
  image->Channels = static_cast<int32_t>(channels);
  return true;
}

// PackBits into one plane; false when the file ended (the rest of the plane stays zero).
bool PackBitsPlane(FILE* f, int32_t* plane, size_t size) {
  size_t pos = 0;
  while (pos < size) {
    const int header = std::fgetc(f);
    if (header == EOF) return false;
    if (header < 128) {
      for (int k = 0; k <= header; ++k) {
        const int c = std::fgetc(f);
        if (c == EOF) return false;
        if (pos < size) plane[pos++] = c;
      }
    } else if (header > 128) {
      const int c = std::fgetc(f);
      if (c == EOF) return false;
      for (int k = 0; k < 257 - header && pos < size; ++k) plane[pos++] = c;
    }
  }
  return true;
}

// Raw samples into one plane; false when the file ended.
bool RawPlane(FILE* f, int32_t* plane, size_t size) {
  uint8_t buffer[4096];
  size_t pos = 0;
  while (pos < size) {
    const size_t want = std::min(sizeof buffer, size - pos);
    const size_t got = std::fread(buffer, 1, want, f);
    for (size_t k = 0; k < got; ++k) plane[pos++] = buffer[k];
    if (got < want) return false;
  }
  return true;
}

}  // namespace

PSD_IMAGE* PSD_Load(const char* path) {
  FILE* f = Win32_OpenFile(path, "rb");
  if (!f) return nullptr;
  PSD_IMAGE header;
  uint32_t compression = 0;
  if (!PsdHeader(f, &header, &compression)) {
    std::fclose(f);
    return nullptr;
  }
  // Raw samples take a byte each; PackBits repeats at best 128 samples from 2 bytes, after a
  // table of two bytes per row of each channel.
  const uint64_t plane = static_cast<uint64_t>(header.Width) * static_cast<uint64_t>(header.Height);
  const uint64_t planes = static_cast<uint64_t>(std::min(header.Channels, 4));
  const uint64_t smallest = compression == 1 ? static_cast<uint64_t>(header.Height) * header.Channels * 2 +
                                                   (plane * planes + 127) / 128 * 2
                                             : plane * planes;
  if (!PixelDataPlausible(smallest, BytesLeft(f))) {
    std::fclose(f);
    return nullptr;
  }
  auto* image = new (std::nothrow) PSD_IMAGE(header);
  if (!image) {
    std::fclose(f);
    return nullptr;
  }
  const size_t planeSize = static_cast<size_t>(plane);
  image->Samples.assign(planeSize * 4, 0);
  bool more = true;
  if (compression == 1) more = Skip(f, static_cast<uint64_t>(image->Height) * image->Channels * 2);
  for (uint64_t i = 0; i < planes && more; ++i) {
    int32_t* samples = image->Samples.data() + planeSize * i;
    more = compression == 1 ? PackBitsPlane(f, samples, planeSize) : RawPlane(f, samples, planeSize);
  }
  std::fclose(f);
  return image;
}

void PSD_ResolutionRead(float* horizontal, float* vertical, FILE* file, int byteCount) {
  if (!file) return;
  int64_t remaining = byteCount;
  while (remaining > 0) {
    uint8_t signature[4];
    uint32_t id, size;
    if (!ReadBytes(file, signature, 4) || !ReadU16(file, &id)) return;
    const int nameLength = std::fgetc(file);
    if (nameLength == EOF) return;
    const uint32_t nameSkip = static_cast<uint32_t>(nameLength) | 1u;
    if (!Skip(file, nameSkip) || !ReadU32(file, &size)) return;
    const uint64_t data = static_cast<uint64_t>(size) + (size & 1u);
    const uint64_t block = nameSkip + data + 11;
    if (block > static_cast<uint64_t>(remaining)) return;
    if (id == 1005) {
      uint32_t h, v, unit;
      if (data < 16) return;
      if (!ReadU32(file, &h) || !ReadU16(file, &unit) || !ReadU16(file, &unit) || !ReadU32(file, &v) ||
          !ReadU16(file, &unit) || !ReadU16(file, &unit))
        return;
      Skip(file, data - 16);
      if (horizontal) *horizontal = static_cast<float>(h) * 0.0006011963f;
      if (vertical) *vertical = static_cast<float>(v) * 0.0006011963f;
      return;
    }
    if (!Skip(file, data)) return;
    remaining -= static_cast<int64_t>(block);
  }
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
