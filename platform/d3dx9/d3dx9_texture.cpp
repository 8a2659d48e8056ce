// D3DX texture functions over the image readers and the device's lockable textures.
#include "d3dx9tex.h"

#include "d3dx9/d3dx9_image.h"
#include "win32_file.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

UINT RoundUpPow2(UINT v) {
  UINT p = 1;
  while (p < v && p < 0x80000000u) p <<= 1;
  return p;
}

UINT FullChain(UINT w, UINT h) {
  UINT levels = 1;
  while (w > 1 || h > 1) {
    w = std::max(1u, w / 2);
    h = std::max(1u, h / 2);
    ++levels;
  }
  return levels;
}

bool IsPointFilter(DWORD filter) {
  DWORD kind = filter & 0xFFFF;
  return kind == D3DX_FILTER_POINT || kind == D3DX_FILTER_NONE;
}

// Resamples src (w x h, srcPitch pixels a row) into dst (dw x dh, dstPitch pixels a row): point
// sampling at texel centres, or box averaging.
void ResampleInto(const uint32_t* src, int w, int h, size_t srcPitch, uint32_t* dst, int dw, int dh, size_t dstPitch,
                  bool point) {
  for (int y = 0; y < dh; ++y)
    for (int x = 0; x < dw; ++x) {
      if (point) {
        int sx = static_cast<int>((static_cast<long long>(2 * x + 1) * w) / (2LL * dw));
        int sy = static_cast<int>((static_cast<long long>(2 * y + 1) * h) / (2LL * dh));
        dst[static_cast<size_t>(y) * dstPitch + x] =
            src[static_cast<size_t>(std::min(sy, h - 1)) * srcPitch + std::min(sx, w - 1)];
        continue;
      }
      int x0 = static_cast<int>(static_cast<long long>(x) * w / dw);
      int x1 = std::max(x0 + 1, static_cast<int>(static_cast<long long>(x + 1) * w / dw));
      int y0 = static_cast<int>(static_cast<long long>(y) * h / dh);
      int y1 = std::max(y0 + 1, static_cast<int>(static_cast<long long>(y + 1) * h / dh));
      x1 = std::min(x1, w);
      y1 = std::min(y1, h);
      uint64_t sum[4] = {0, 0, 0, 0};
      for (int yy = y0; yy < y1; ++yy)
        for (int xx = x0; xx < x1; ++xx) {
          uint32_t p = src[static_cast<size_t>(yy) * srcPitch + xx];
          for (int c = 0; c < 4; ++c) sum[c] += (p >> (8 * c)) & 0xFF;
        }
      uint64_t n = static_cast<uint64_t>(x1 - x0) * (y1 - y0);
      uint32_t p = 0;
      for (int c = 0; c < 4; ++c) p |= static_cast<uint32_t>((sum[c] + n / 2) / n) << (8 * c);
      dst[static_cast<size_t>(y) * dstPitch + x] = p;
    }
}

std::vector<uint32_t> Resample(const uint32_t* src, int w, int h, int dw, int dh, bool point) {
  std::vector<uint32_t> out(static_cast<size_t>(dw) * dh);
  ResampleInto(src, w, h, static_cast<size_t>(w), out.data(), dw, dh, static_cast<size_t>(dw), point);
  return out;
}

// Writes A8R8G8B8 pixels into a locked level of the texture's format.
bool WriteLevel(const D3DLOCKED_RECT& lr, D3DFORMAT format, const uint32_t* pixels, UINT w, UINT h) {
  for (UINT y = 0; y < h; ++y) {
    uint8_t* row = static_cast<uint8_t*>(lr.pBits) + static_cast<size_t>(y) * lr.Pitch;
    const uint32_t* src = pixels + static_cast<size_t>(y) * w;
    switch (format) {
      case D3DFMT_A8R8G8B8: std::memcpy(row, src, static_cast<size_t>(w) * 4); break;
      case D3DFMT_X8R8G8B8:
        for (UINT x = 0; x < w; ++x) {
          uint32_t p = src[x] | 0xFF000000u;
          std::memcpy(row + x * 4, &p, 4);
        }
        break;
      case D3DFMT_A4R4G4B4:
        for (UINT x = 0; x < w; ++x) {
          uint32_t p = src[x];
          uint16_t v = static_cast<uint16_t>(((p >> 28) << 12) | (((p >> 20) & 0xF) << 8) | (((p >> 12) & 0xF) << 4) |
                                             ((p >> 4) & 0xF));
          std::memcpy(row + x * 2, &v, 2);
        }
        break;
      default: return false;
    }
  }
  return true;
}

// Reads a locked area of a surface of the given format as A8R8G8B8; false for formats not read.
bool ReadPixels(const D3DLOCKED_RECT& lr, D3DFORMAT format, UINT w, UINT h, std::vector<uint32_t>* out) {
  out->resize(static_cast<size_t>(w) * h);
  for (UINT y = 0; y < h; ++y) {
    const uint8_t* row = static_cast<const uint8_t*>(lr.pBits) + static_cast<size_t>(y) * lr.Pitch;
    uint32_t* dst = out->data() + static_cast<size_t>(y) * w;
    for (UINT x = 0; x < w; ++x) {
      switch (format) {
        case D3DFMT_A8R8G8B8: std::memcpy(&dst[x], row + x * 4, 4); break;
        case D3DFMT_X8R8G8B8: {
          uint32_t p;
          std::memcpy(&p, row + x * 4, 4);
          dst[x] = p | 0xFF000000u;
          break;
        }
        case D3DFMT_A4R4G4B4: {
          uint16_t v;
          std::memcpy(&v, row + x * 2, 2);
          uint32_t a = (v >> 12) & 0xF, r = (v >> 8) & 0xF, g = (v >> 4) & 0xF, b = v & 0xF;
          dst[x] = (a * 17u << 24) | (r * 17u << 16) | (g * 17u << 8) | (b * 17u);
          break;
        }
        case D3DFMT_R5G6B5: {
          uint16_t v;
          std::memcpy(&v, row + x * 2, 2);
          uint32_t r = (v >> 11) & 31, g = (v >> 5) & 63, b = v & 31;
          dst[x] = 0xFF000000u | (((r << 3) | (r >> 2)) << 16) | (((g << 2) | (g >> 4)) << 8) | ((b << 3) | (b >> 2));
          break;
        }
        default: return false;
      }
    }
  }
  return true;
}

bool HasAlpha(D3DFORMAT format) { return format == D3DFMT_A8R8G8B8 || format == D3DFMT_A4R4G4B4; }

HRESULT WriteBmp(LPCSTR file, const std::vector<uint32_t>& pixels, UINT w, UINT h, bool alpha) {
  std::vector<uint8_t> bmp = kzd3dx9::EncodeBmp(pixels.data(), static_cast<int>(w), static_cast<int>(h),
                                                static_cast<int>(w), alpha);
  // Through a temporary file renamed over the old one: a failed save leaves the old file whole.
  return Win32_ReplaceFile(file, bmp.data(), bmp.size()) ? D3D_OK : E_FAIL;
}

}  // namespace

HRESULT D3DXCreateTexture(LPDIRECT3DDEVICE9 device, UINT width, UINT height, UINT mipLevels, DWORD usage,
                          D3DFORMAT format, D3DPOOL pool, LPDIRECT3DTEXTURE9* texture) {
  if (!texture) return D3DERR_INVALIDCALL;
  *texture = nullptr;
  if (!device) return D3DERR_INVALIDCALL;
  if (width == 0 || width == D3DX_DEFAULT || width == D3DX_DEFAULT_NONPOW2) width = 256;
  if (height == 0 || height == D3DX_DEFAULT || height == D3DX_DEFAULT_NONPOW2) height = 256;
  if (mipLevels == D3DX_DEFAULT) mipLevels = 0;
  if (format == D3DFMT_UNKNOWN || format == D3DFMT_FROM_FILE) format = D3DFMT_A8R8G8B8;
  return device->CreateTexture(width, height, mipLevels, usage, format, pool, texture, nullptr);
}

HRESULT D3DXCreateTextureFromFileExA(LPDIRECT3DDEVICE9 device, LPCSTR file, UINT width, UINT height, UINT mipLevels,
                                     DWORD usage, D3DFORMAT format, D3DPOOL pool, DWORD filter, DWORD mipFilter,
                                     D3DCOLOR colorKey, D3DXIMAGE_INFO* info, PALETTEENTRY* palette,
                                     LPDIRECT3DTEXTURE9* texture) {
  if (!texture) return D3DERR_INVALIDCALL;
  *texture = nullptr;
  if (!device || !file) return D3DERR_INVALIDCALL;
  std::vector<uint8_t> bytes;
  if (!kzd3dx9::ReadWholeFile(file, &bytes)) return D3DERR_INVALIDCALL;
  kzd3dx9::CpuImage image;
  if (!kzd3dx9::DecodeImage(bytes.data(), bytes.size(), &image)) return D3DXERR_INVALIDDATA;
  if (info) {
    info->Width = static_cast<UINT>(image.width);
    info->Height = static_cast<UINT>(image.height);
    info->Depth = 1;
    info->MipLevels = 1;
    info->Format = image.sourceFormat;
    info->ResourceType = D3DRTYPE_TEXTURE;
    info->ImageFileFormat = static_cast<D3DXIMAGE_FILEFORMAT>(image.kind);
  }
  if (palette) std::memset(palette, 0, sizeof(PALETTEENTRY) * 256);

  // Size and levels.
  UINT w = width, h = height;
  if (w == 0 || w == D3DX_DEFAULT)
    w = RoundUpPow2(static_cast<UINT>(image.width));
  else if (w == D3DX_DEFAULT_NONPOW2 || w == D3DX_FROM_FILE)
    w = static_cast<UINT>(image.width);
  if (h == 0 || h == D3DX_DEFAULT)
    h = RoundUpPow2(static_cast<UINT>(image.height));
  else if (h == D3DX_DEFAULT_NONPOW2 || h == D3DX_FROM_FILE)
    h = static_cast<UINT>(image.height);
  D3DCAPS9 caps{};
  if (SUCCEEDED(device->GetDeviceCaps(&caps)) && caps.MaxTextureWidth > 0 && caps.MaxTextureHeight > 0) {
    w = std::min<UINT>(w, caps.MaxTextureWidth);
    h = std::min<UINT>(h, caps.MaxTextureHeight);
  }
  if (w > static_cast<UINT>(kzd3dx9::kMaxImageSide) || h > static_cast<UINT>(kzd3dx9::kMaxImageSide))
    return D3DERR_INVALIDCALL;
  // A size past the pixel budget (an image rounded up to powers of two, or a size asked for) is
  // halved, the longer side first, until it is within: the budget cuts it as the device's
  // largest sides do.
  while (static_cast<int64_t>(w) * h > kzd3dx9::kMaxImagePixels) {
    if (w >= h)
      w /= 2;
    else
      h /= 2;
  }
  UINT levels = mipLevels;
  if (levels == D3DX_FROM_FILE) levels = 1;
  if (levels == 0 || levels == D3DX_DEFAULT || levels > FullChain(w, h)) levels = FullChain(w, h);
  if (format == D3DFMT_UNKNOWN || format == D3DFMT_FROM_FILE ||
      (format != D3DFMT_A8R8G8B8 && format != D3DFMT_X8R8G8B8 && format != D3DFMT_A4R4G4B4))
    format = D3DFMT_A8R8G8B8;

  if (colorKey != 0)
    for (uint32_t& p : image.pixels)
      if (p == colorKey) p = 0;

  if (filter == D3DX_DEFAULT) filter = D3DX_FILTER_TRIANGLE;
  if (mipFilter == D3DX_DEFAULT) mipFilter = D3DX_FILTER_BOX;
  LPDIRECT3DTEXTURE9 tex = nullptr;
  HRESULT hr = device->CreateTexture(w, h, levels, usage, format, pool, &tex, nullptr);
  if (FAILED(hr) || !tex) return FAILED(hr) ? hr : E_FAIL;
  // Each level is made from the one above, the first from the image, whose pixels are given up
  // then. An A8R8G8B8 texture holds its levels as they are made, so they are made in it (the
  // level above stays locked while the next is made from it): the texture is all that is held
  // beside the image. Other formats make each level apart and convert it into the texture.
  const bool inPlace = format == D3DFMT_A8R8G8B8;
  const bool sameSize = static_cast<int>(w) == image.width && static_cast<int>(h) == image.height;
  std::vector<uint32_t> level;
  D3DLOCKED_RECT above{};
  int aboveLevel = -1;  // the level locked as the one above, -1 when none is
  UINT lw = w, lh = h;  // the size of the level above (of the first, while it is made)
  bool ok = true;
  for (UINT l = 0; ok && l < tex->GetLevelCount(); ++l) {
    const UINT nw = l ? std::max(1u, lw / 2) : w, nh = l ? std::max(1u, lh / 2) : h;
    D3DLOCKED_RECT lr;
    if (FAILED(tex->LockRect(l, &lr, nullptr, 0))) {
      ok = false;
      break;
    }
    if (inPlace) {
      auto* out = static_cast<uint32_t*>(lr.pBits);
      const size_t pitch = static_cast<size_t>(lr.Pitch) / 4;
      if (l == 0 && sameSize) {
        for (UINT y = 0; y < h; ++y)
          std::memcpy(out + y * pitch, &image.pixels[static_cast<size_t>(y) * w], static_cast<size_t>(w) * 4);
      } else if (l == 0) {
        ResampleInto(image.pixels.data(), image.width, image.height, static_cast<size_t>(image.width), out,
                     static_cast<int>(w), static_cast<int>(h), pitch, IsPointFilter(filter));
      } else {
        ResampleInto(static_cast<const uint32_t*>(above.pBits), static_cast<int>(lw), static_cast<int>(lh),
                     static_cast<size_t>(above.Pitch) / 4, out, static_cast<int>(nw), static_cast<int>(nh), pitch,
                     IsPointFilter(mipFilter));
        tex->UnlockRect(l - 1);
      }
      above = lr;
      aboveLevel = static_cast<int>(l);
    } else {
      if (l == 0)
        level = sameSize ? std::move(image.pixels)
                         : Resample(image.pixels.data(), image.width, image.height, static_cast<int>(w),
                                    static_cast<int>(h), IsPointFilter(filter));
      else
        level = Resample(level.data(), static_cast<int>(lw), static_cast<int>(lh), static_cast<int>(nw),
                         static_cast<int>(nh), IsPointFilter(mipFilter));
      ok = WriteLevel(lr, format, level.data(), nw, nh);
      tex->UnlockRect(l);
    }
    if (l == 0) std::vector<uint32_t>().swap(image.pixels);
    lw = nw;
    lh = nh;
  }
  if (aboveLevel >= 0) tex->UnlockRect(static_cast<UINT>(aboveLevel));
  if (!ok) {
    tex->Release();
    return E_FAIL;
  }
  *texture = tex;
  return D3D_OK;
}

HRESULT D3DXCreateTextureFromFileA(LPDIRECT3DDEVICE9 device, LPCSTR file, LPDIRECT3DTEXTURE9* texture) {
  return D3DXCreateTextureFromFileExA(device, file, D3DX_DEFAULT, D3DX_DEFAULT, D3DX_DEFAULT, 0, D3DFMT_A8R8G8B8,
                                      D3DPOOL_MANAGED, D3DX_DEFAULT, D3DX_DEFAULT, 0, nullptr, nullptr, texture);
}

// A surface whose pixels can be locked: the surface itself, or for a render target a copy in system
// memory made by GetRenderTargetData (render targets of the default pool are not lockable). The
// back buffer may be locked directly where the copy is refused (a multisampled one). Null on failure.
static IDirect3DSurface9* LockableSurface(IDirect3DSurface9* surface, const D3DSURFACE_DESC& desc) {
  if (!(desc.Usage & D3DUSAGE_RENDERTARGET)) {
    surface->AddRef();
    return surface;
  }
  IDirect3DDevice9* device = nullptr;
  if (FAILED(surface->GetDevice(&device)) || !device) return nullptr;
  IDirect3DSurface9* copy = nullptr;
  if (FAILED(device->CreateOffscreenPlainSurface(desc.Width, desc.Height, desc.Format, D3DPOOL_SYSTEMMEM, &copy,
                                                 nullptr)) ||
      FAILED(device->GetRenderTargetData(surface, copy))) {
    if (copy) copy->Release();
    copy = nullptr;
    IDirect3DSurface9* back = nullptr;
    if (SUCCEEDED(device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back)) && back) {
      if (back == surface)
        copy = back;
      else
        back->Release();
    }
  }
  device->Release();
  return copy;
}

HRESULT D3DXSaveTextureToFileA(LPCSTR file, D3DXIMAGE_FILEFORMAT format, LPDIRECT3DBASETEXTURE9 texture,
                               const PALETTEENTRY* palette) {
  if (!file || !texture || format != D3DXIFF_BMP || texture->GetType() != D3DRTYPE_TEXTURE) return D3DERR_INVALIDCALL;
  auto* tex = static_cast<IDirect3DTexture9*>(texture);
  IDirect3DSurface9* level = nullptr;
  if (FAILED(tex->GetSurfaceLevel(0, &level)) || !level) return D3DERR_INVALIDCALL;
  const HRESULT hr = D3DXSaveSurfaceToFileA(file, format, level, palette, nullptr);
  level->Release();
  return hr;
}

HRESULT D3DXSaveSurfaceToFileA(LPCSTR file, D3DXIMAGE_FILEFORMAT format, LPDIRECT3DSURFACE9 surface,
                               const PALETTEENTRY*, const RECT* rect) {
  if (!file || !surface || format != D3DXIFF_BMP) return D3DERR_INVALIDCALL;
  D3DSURFACE_DESC desc;
  if (FAILED(surface->GetDesc(&desc))) return D3DERR_INVALIDCALL;
  RECT r{0, 0, static_cast<LONG>(desc.Width), static_cast<LONG>(desc.Height)};
  if (rect) {
    if (rect->left < 0 || rect->top < 0 || rect->right > r.right || rect->bottom > r.bottom ||
        rect->left >= rect->right || rect->top >= rect->bottom)
      return D3DERR_INVALIDCALL;
    r = *rect;
  }
  IDirect3DSurface9* source = LockableSurface(surface, desc);
  if (!source) return D3DERR_INVALIDCALL;
  D3DLOCKED_RECT lr;
  if (FAILED(source->LockRect(&lr, rect ? &r : nullptr, D3DLOCK_READONLY))) {
    source->Release();
    return D3DERR_INVALIDCALL;
  }
  UINT w = static_cast<UINT>(r.right - r.left), h = static_cast<UINT>(r.bottom - r.top);
  std::vector<uint32_t> pixels;
  bool ok = ReadPixels(lr, desc.Format, w, h, &pixels);
  source->UnlockRect();
  source->Release();
  if (!ok) return D3DERR_INVALIDCALL;
  return WriteBmp(file, pixels, w, h, HasAlpha(desc.Format));
}
