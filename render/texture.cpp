// Texture loading by extension: kzi, PSD (render/psd.cpp reads it), and the D3DX loader for
// everything else.
#include "render/texture.h"

#include <d3dx9_diagnostics.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>
#include <win32_file.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <functional>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/byte_stream.h"
#include "core/d3dapp.h"
#include "core/files.h"
#include "core/kz.h"
#include "render/image_table.h"

uint8_t ToonFlag = 0;

namespace {

// Why a texture was not made when its file was read: the device's answer, not the file's.
constexpr const char* kNotMade = "texture not made";

// The loader's line, and after it why the file did not load.
void LogLoadError(const char* path, const char* reason) {
  KZ.Log_Print("*** ERROR *** %s Loadできませんでした。 : %s", path, reason);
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

// The texture of an image file of width × height: info gets the image's size, the texture the
// rounded size (*tw × *th), locked. Null, with the reason, when it cannot be made.
IDirect3DTexture9* ImageTexture(int width, int height, D3DXIMAGE_INFO* info, D3DLOCKED_RECT* locked, UINT* tw, UINT* th,
                                const char** reason) {
  info->Width = static_cast<UINT>(width);
  info->Height = static_cast<UINT>(height);
  *tw = RoundedSize(width);
  *th = RoundedSize(height);
  IDirect3DTexture9* t = LockedTexture(*tw, *th, locked);
  if (!t) *reason = kNotMade;
  return t;
}

uint32_t* Row(const D3DLOCKED_RECT& locked, UINT y) {
  return reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(locked.pBits) + static_cast<size_t>(y) * locked.Pitch);
}

// kzi: four int32 (width and height at offsets 8 and 12), then width × height pixels of bytes
// blue, green, red, alpha from the top row. A file that ends early leaves the rest zero.
void LoadKzi(IDirect3DTexture9** texture, const char* file, D3DXIMAGE_INFO* info, const char** reason) {
  std::vector<uint8_t> bytes;
  errno = 0;
  if (!ByteStream_LoadFile(file, &bytes)) {
    *reason = Win32_FileRefusal(errno);
    return;
  }
  BYTE_READER in(bytes.data(), bytes.size());
  int32_t header[4];
  const bool ok = in.I32Array(header, 4);
  *reason = !ok                                           ? "kzi header truncated"
            : !Texture_SizeAccepted(header[2], header[3]) ? "kzi size out of range"
            : !Texture_CutPlausible(static_cast<uint64_t>(header[2]) * static_cast<uint64_t>(header[3]) * 4,
                                    in.Remaining())
                ? "kzi data truncated"
                : nullptr;
  if (*reason) return;
  const int width = header[2], height = header[3];
  std::vector<uint32_t> pixels(static_cast<size_t>(width) * height, 0);
  // Copied as bytes, so that a pixel cut off by the file's end keeps only the bytes it has.
  in.Bytes(pixels.data(), std::min(pixels.size() * 4, in.Remaining()));
  std::vector<uint8_t>().swap(bytes);

  D3DLOCKED_RECT locked;
  UINT tw, th;
  IDirect3DTexture9* t = ImageTexture(width, height, info, &locked, &tw, &th, reason);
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
void LoadPsdTexture(IDirect3DTexture9** texture, const PSD_IMAGE& image, D3DXIMAGE_INFO* info, const char** reason) {
  const int width = image.Width, height = image.Height;
  D3DLOCKED_RECT locked;
  UINT tw, th;
  IDirect3DTexture9* t = ImageTexture(width, height, info, &locked, &tw, &th, reason);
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

// Everything else through D3DX, as the texture loads ask for it: default size, full mip chain,
// A8R8G8B8, managed pool, point filters and the colour key.
void LoadGeneric(IDirect3DTexture9** texture, const char* file, D3DCOLOR colorKey, D3DXIMAGE_INFO* info,
                 const char** reason) {
  char resolved[1024];
  const char* path = Win32_ResolvePath(file, resolved, sizeof resolved) ? resolved : file;
  if (FAILED(D3DXCreateTextureFromFileExA(D3DDevice, path, D3DX_DEFAULT, D3DX_DEFAULT, 0, 0, D3DFMT_A8R8G8B8,
                                          D3DPOOL_MANAGED, D3DX_FILTER_POINT, D3DX_FILTER_POINT, colorKey, info,
                                          nullptr, texture)))
    *texture = nullptr;
  if (!*texture) *reason = D3DXCreateTextureFromFile_LastError();
}

// ---- The share: one texture per file, whatever the name that led to it ----

// The readers, each of which decodes a file its own way.
enum class Reader : char { Kzi = 'k', Psd = 'p', Generic = 'g' };

// What tells a file apart from the one that was there when its texture was made.
struct FileStamp {
  dev_t device;
  ino_t inode;
  off_t size;
  int64_t modified, changed;  // nanoseconds
  bool operator==(const FileStamp&) const = default;
};

FileStamp StampOf(const struct stat& st) {
  return {st.st_dev, st.st_ino, st.st_size, int64_t{st.st_mtim.tv_sec} * 1000000000 + st.st_mtim.tv_nsec,
          int64_t{st.st_ctim.tv_sec} * 1000000000 + st.st_ctim.tv_nsec};
}

struct SharedTexture {
  FileStamp stamp;
  IDirect3DTexture9* texture;  // the share's own reference; null for a file that did not load
  D3DXIMAGE_INFO info;
  std::string refusal;  // why it did not load
};

// The share keeps a reference to each texture it made, and lets it go once nobody else holds it.
// A file that did not load is remembered too, so a list naming it many times decodes it once;
// those are forgotten at Texture_ShareTrim. Loads run on the main thread and on the loader thread.
struct TextureShare {
  std::mutex mutex;
  std::unordered_map<std::string, SharedTexture> entries;  // by reader, colour key and file
  size_t refusals = 0;                                     // entries of files that did not load
};
// Never destroyed: a texture released after the program's statics would find it gone.
TextureShare& Share() {
  static TextureShare* share = new TextureShare;
  return *share;
}

// Refused files remembered at most; past it they are all forgotten.
constexpr size_t kRefusalsMax = 4096;
// How long ago a refused file must have been written for its refusal to be remembered.
constexpr int64_t kSettledNanoseconds = 50'000'000;

// The references held to an object (the caller's among them).
ULONG RefsOf(IUnknown* object) {
  object->AddRef();
  return object->Release();
}

// Whether someone besides the share holds the entry's texture on the engine's device: only then
// is it given out again. A texture of a device that is gone, or only the share holds, is let go.
bool InUse(const SharedTexture& entry) {
  if (RefsOf(entry.texture) < 2) return false;
  IDirect3DDevice9* device = nullptr;
  if (FAILED(entry.texture->GetDevice(&device)) || !device) return false;
  device->Release();
  return device == D3DDevice;
}

void EraseLocked(TextureShare& share, std::unordered_map<std::string, SharedTexture>::iterator it) {
  if (it->second.texture)
    it->second.texture->Release();
  else
    --share.refusals;
  share.entries.erase(it);
}

enum class Trim { Unheld, UnheldAndRefusals, UnheldElsewhere };

// Lets go of every texture nobody else holds: Unheld also of those of another device than the
// engine's, UnheldAndRefusals besides forgets the refused files, and UnheldElsewhere (the device
// is being made anew) looks only at the references. The share's mutex is held.
void TrimLocked(TextureShare& share, Trim trim) {
  for (auto it = share.entries.begin(); it != share.entries.end();) {
    const SharedTexture& e = it->second;
    const bool keep = !e.texture                      ? trim != Trim::UnheldAndRefusals
                      : trim == Trim::UnheldElsewhere ? RefsOf(e.texture) > 1
                                                      : InUse(e);
    if (keep)
      ++it;
    else
      EraseLocked(share, it++);
  }
}

using Decode = std::function<void(IDirect3DTexture9** texture, D3DXIMAGE_INFO* info, const char** reason)>;

// Loads file into *texture (null beforehand) through the share: a file whose texture someone
// holds, unchanged since it was made, gives that texture (its info copied) instead of being
// decoded again, and one that did not load gives the same refusal. False with the reason when
// the file does not open or does not decode.
bool SharedLoad(IDirect3DTexture9** texture, const char* file, Reader reader, D3DCOLOR colorKey, D3DXIMAGE_INFO* info,
                const Decode& decode, std::string* reason) {
  const auto decodeHere = [&] {
    const char* why = nullptr;
    decode(texture, info, &why);
    if (!*texture) *reason = why && why[0] ? why : "file not readable";
    return *texture != nullptr;
  };
  const int fd = Win32_OpenDescriptor(file, O_RDONLY);
  if (fd < 0) {
    *reason = Win32_FileRefusal(errno);
    return false;
  }
  struct stat st {};
  const bool stamped = fstat(fd, &st) == 0;
  close(fd);
  if (!stamped) return decodeHere();
  // The file itself names the entry: every spelling of its name (case, separators, a relative or
  // an absolute form, a link) leads to it.
  const FileStamp stamp = StampOf(st);
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  const int64_t settled = int64_t{now.tv_sec} * 1000000000 + now.tv_nsec - kSettledNanoseconds;
  char key[64];
  std::snprintf(key, sizeof key, "%c%08X %llx:%llx", static_cast<char>(reader), static_cast<unsigned>(colorKey),
                static_cast<unsigned long long>(st.st_dev), static_cast<unsigned long long>(st.st_ino));

  TextureShare& share = Share();
  {
    std::lock_guard<std::mutex> hold(share.mutex);
    if (auto it = share.entries.find(key); it != share.entries.end()) {
      SharedTexture& e = it->second;
      if (e.stamp == stamp && !e.texture) {
        *reason = e.refusal;
        return false;
      }
      if (e.stamp == stamp && InUse(e)) {
        e.texture->AddRef();
        *texture = e.texture;
        *info = e.info;
        return true;
      }
      EraseLocked(share, it);
    }
  }
  // Decoded without the mutex, so a load on the other thread does not wait for it.
  const bool loaded = decodeHere();
  std::lock_guard<std::mutex> hold(share.mutex);
  TrimLocked(share, Trim::Unheld);
  if (auto it = share.entries.find(key); it != share.entries.end()) {
    // The other thread loaded the same file meanwhile: the first texture made is the one shared.
    SharedTexture& e = it->second;
    if (e.stamp == stamp && !loaded) return false;
    if (e.stamp == stamp && e.texture) {
      (*texture)->Release();
      e.texture->AddRef();
      *texture = e.texture;
      *info = e.info;
      return true;
    }
    EraseLocked(share, it);
  }
  if (!loaded) {
    // A file written moments before it was looked at may be written again within its time
    // stamp's granularity, the same size: its refusal is not remembered.
    if (stamp.modified > settled || stamp.changed > settled) return false;
    // Only what the file's bytes decide is remembered, not a device that is missing or out of room.
    if (!D3DDevice || *reason == kNotMade || *reason == "no device" || *reason == "invalid call") return false;
    if (share.refusals >= kRefusalsMax) TrimLocked(share, Trim::UnheldAndRefusals);
    share.entries.emplace(key, SharedTexture{stamp, nullptr, D3DXIMAGE_INFO{}, *reason});
    ++share.refusals;
    return false;
  }
  share.entries.emplace(key, SharedTexture{stamp, *texture, *info, {}});
  (*texture)->AddRef();
  return true;
}

}  // namespace

void Texture_Load(IDirect3DTexture9** texture, const char* /*folder*/, const char* file, D3DXIMAGE_INFO* info) {
  if (!file || !texture) return;
  if (*texture) (*texture)->Release();
  *texture = nullptr;
  D3DXIMAGE_INFO local;
  if (!info) info = &local;
  std::memset(info, 0, sizeof *info);

  const char* ext = Path_ExtGet(file);
  const Reader reader = strcasecmp(ext, "kzi") == 0   ? Reader::Kzi
                        : strcasecmp(ext, "psd") == 0 ? Reader::Psd
                                                      : Reader::Generic;
  const int* key = SysState.ColorKey;
  const D3DCOLOR colorKey = (static_cast<D3DCOLOR>(key[3]) << 24) + (static_cast<D3DCOLOR>(key[0]) << 16) +
                            (static_cast<D3DCOLOR>(key[1]) << 8) + static_cast<D3DCOLOR>(key[2]);
  const auto decode = [&](IDirect3DTexture9** t, D3DXIMAGE_INFO* i, const char** reason) {
    if (reader == Reader::Kzi) return LoadKzi(t, file, i, reason);
    if (reader == Reader::Psd) {
      if (PSD_IMAGE* image = PSD_Load(file)) {
        LoadPsdTexture(t, *image, i, reason);
        delete image;
        return;
      }
    }
    LoadGeneric(t, file, colorKey, i, reason);
  };
  std::string reason;
  // The kzi reader ignores the colour key, so its textures are shared whatever it is.
  if (!SharedLoad(texture, file, reader, reader == Reader::Kzi ? 0 : colorKey, info, decode, &reason)) {
    LogLoadError(file, reason.c_str());
    std::memset(info, 0, sizeof *info);
  }
}

bool Texture_LoadKeyed(IDirect3DTexture9** texture, const char* file, D3DCOLOR colorKey, D3DXIMAGE_INFO* info) {
  if (!texture) return false;
  if (*texture) (*texture)->Release();
  *texture = nullptr;
  D3DXIMAGE_INFO local;
  if (!info) info = &local;
  if (!file) return false;
  const auto decode = [&](IDirect3DTexture9** t, D3DXIMAGE_INFO* i, const char** reason) {
    LoadGeneric(t, file, colorKey, i, reason);
  };
  std::string reason;
  return SharedLoad(texture, file, Reader::Generic, colorKey, info, decode, &reason);
}

void Texture_Own(IDirect3DTexture9** texture) {
  if (!texture || !*texture) return;
  TextureShare& share = Share();
  std::lock_guard<std::mutex> hold(share.mutex);
  auto it = std::find_if(share.entries.begin(), share.entries.end(),
                         [&](const auto& entry) { return entry.second.texture == *texture; });
  if (it == share.entries.end()) return;
  // Held by the share and the caller alone: the share lets go of it and it is the caller's.
  if (RefsOf(*texture) <= 2) {
    EraseLocked(share, it);
    return;
  }
  if (IDirect3DTexture9* copy = D3DDevice ? Texture_Copy(*texture) : nullptr) {
    (*texture)->Release();
    *texture = copy;
  }
}

void Texture_ShareTrim() {
  TextureShare& share = Share();
  std::lock_guard<std::mutex> hold(share.mutex);
  TrimLocked(share, Trim::UnheldAndRefusals);
}

void Texture_ShareCarry(const std::function<void(IDirect3DTexture9** texture)>& carry) {
  TextureShare& share = Share();
  std::lock_guard<std::mutex> hold(share.mutex);
  // The engine's device is already the new one: what the holders still hold is carried.
  TrimLocked(share, Trim::UnheldElsewhere);
  for (auto it = share.entries.begin(); it != share.entries.end();) {
    if (!it->second.texture) {
      ++it;
      continue;
    }
    carry(&it->second.texture);
    // A texture the new device could not make a copy of is no longer shared.
    if (it->second.texture)
      ++it;
    else
      it = share.entries.erase(it);
  }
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

IDirect3DTexture9* Texture_Copy(IDirect3DTexture9* from) {
  D3DSURFACE_DESC desc{};
  if (FAILED(from->GetLevelDesc(0, &desc))) return nullptr;
  const DWORD levels = from->GetLevelCount();
  IDirect3DTexture9* to = nullptr;
  if (FAILED(D3DDevice->CreateTexture(desc.Width, desc.Height, levels, desc.Usage, desc.Format, desc.Pool, &to,
                                      nullptr)) ||
      !to)
    return nullptr;
  for (DWORD level = 0; level < levels; ++level) {
    D3DSURFACE_DESC at{};
    D3DLOCKED_RECT source{}, target{};
    if (FAILED(from->GetLevelDesc(level, &at)) || FAILED(from->LockRect(level, &source, nullptr, D3DLOCK_READONLY)))
      continue;
    if (SUCCEEDED(to->LockRect(level, &target, nullptr, 0))) {
      const size_t row = static_cast<size_t>(std::min(source.Pitch, target.Pitch));
      for (UINT y = 0; y < at.Height; ++y)
        std::memcpy(static_cast<uint8_t*>(target.pBits) + static_cast<size_t>(y) * target.Pitch,
                    static_cast<const uint8_t*>(source.pBits) + static_cast<size_t>(y) * source.Pitch, row);
      to->UnlockRect(level);
    }
    from->UnlockRect(level);
  }
  if (desc.Pool == D3DPOOL_MANAGED) to->SetLOD(from->GetLOD());
  return to;
}
