// D3DX texture functions over the image readers and the device's lockable textures.
#include <d3dx9_diagnostics.h>
#include <d3dx9tex.h>
#include <win32_file.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "d3dx9/d3dx9_image.h"

namespace {

// Why the calling thread's last load from a file made no texture ("" when it made one).
thread_local std::string t_textureError;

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

// Resamples an image of w x h, given a row at a time from the top, into dw x dh rows: point
// sampling at texel centres, or box averaging. Each row of the result is written as soon as the
// rows it takes are in.
class Resampler {
 public:
  Resampler(int w, int h, int dw, int dh, bool point) : h_(h), dw_(dw), dh_(dh), point_(point), from_(dw) {
    for (int x = 0; x < dw; ++x) from_[x] = First(x, w, dw, point);
    if (point) return;
    to_.resize(dw);
    for (int x = 0; x < dw; ++x) to_[x] = End(x, w, dw);
    rowSums_.resize(static_cast<size_t>(dw) * 4);
    sums_.assign(static_cast<size_t>(dw) * 4, 0);
  }

  // Row sy of the source, the rows in order; out(y) is where row y of the result goes.
  template <class Out>
  void Add(int sy, const uint32_t* row, Out out) {
    if (point_) {
      for (; next_ < dh_ && FirstRow(next_) == sy; ++next_) {
        uint32_t* dst = out(next_);
        for (int x = 0; x < dw_; ++x) dst[x] = row[from_[x]];
      }
      return;
    }
    // A row of the result averages the source rows FirstRow(y) to EndRow(y) - 1: shrunk, each
    // source row is in one of them; enlarged, rows of the result that follow each other may take
    // the same source row.
    std::fill(rowSums_.begin(), rowSums_.end(), 0);
    for (int x = 0; x < dw_; ++x)
      for (int xx = from_[x]; xx < to_[x]; ++xx)
        for (int c = 0; c < 4; ++c) rowSums_[static_cast<size_t>(x) * 4 + c] += (row[xx] >> (8 * c)) & 0xFF;
    for (; next_ < dh_ && FirstRow(next_) <= sy; ++next_) {
      for (size_t i = 0; i < sums_.size(); ++i) sums_[i] += rowSums_[i];
      const int end = EndRow(next_);
      if (sy + 1 < end) return;
      const uint64_t rows = static_cast<uint64_t>(end - FirstRow(next_));
      uint32_t* dst = out(next_);
      for (int x = 0; x < dw_; ++x) {
        const uint64_t n = static_cast<uint64_t>(to_[x] - from_[x]) * rows;
        uint32_t p = 0;
        for (int c = 0; c < 4; ++c) {
          uint64_t& sum = sums_[static_cast<size_t>(x) * 4 + c];
          p |= static_cast<uint32_t>((sum + n / 2) / n) << (8 * c);
          sum = 0;
        }
        dst[x] = p;
      }
    }
  }

 private:
  // Of n source columns (rows) shrunk or enlarged to dn: the first that i takes (point: the one
  // under its centre), and, for a box, the one after its last.
  static int First(int i, int n, int dn, bool point) {
    return point ? std::min(n - 1, static_cast<int>((static_cast<long long>(2 * i + 1) * n) / (2LL * dn)))
                 : static_cast<int>(static_cast<long long>(i) * n / dn);
  }
  static int End(int i, int n, int dn) {
    return std::min(n, std::max(First(i, n, dn, false) + 1, static_cast<int>(static_cast<long long>(i + 1) * n / dn)));
  }
  int FirstRow(int y) const { return First(y, h_, dh_, point_); }
  int EndRow(int y) const { return End(y, h_, dh_); }

  const int h_, dw_, dh_;
  const bool point_;
  std::vector<int> from_, to_;     // the source columns each column of the result takes
  std::vector<uint64_t> rowSums_;  // box: each column's sums over the source row being added
  std::vector<uint64_t> sums_;     // box: the sums of the row of the result being made
  int next_ = 0;                   // the next row of the result to be made
};

// Resamples src (w x h, srcPitch pixels a row) into dst (dw x dh, dstPitch pixels a row).
void ResampleInto(const uint32_t* src, int w, int h, size_t srcPitch, uint32_t* dst, int dw, int dh, size_t dstPitch,
                  bool point) {
  Resampler resampler(w, h, dw, dh, point);
  for (int y = 0; y < h; ++y)
    resampler.Add(y, src + static_cast<size_t>(y) * srcPitch,
                  [&](int row) { return dst + static_cast<size_t>(row) * dstPitch; });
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

// What a load from a file asks for beside the file.
struct TextureRequest {
  UINT width, height, mipLevels;
  DWORD usage;
  D3DFORMAT format;
  D3DPOOL pool;
  DWORD filter, mipFilter;
  D3DCOLOR colorKey;
};

// The texture an image file loads into. Its size is settled once the image's size is known;
// its first level is made from the image's rows as they are decoded (resampled with the filter
// where the sizes differ), and the mip chain after the last row, each level from the one above.
// An A8R8G8B8 texture holds its levels as they are made, so they are made in it (the level above
// stays locked while the next is made from it); other formats make each level apart and convert
// it into the texture.
class TextureRows : public kzd3dx9::ImageRows {
 public:
  TextureRows(IDirect3DDevice9* device, const TextureRequest& request, size_t fileBytes)
      : device_(device), request_(request), fileBytes_(fileBytes) {
    if (request_.filter == D3DX_DEFAULT) request_.filter = D3DX_FILTER_TRIANGLE;
    if (request_.mipFilter == D3DX_DEFAULT) request_.mipFilter = D3DX_FILTER_BOX;
    D3DFORMAT& format = request_.format;
    if (format != D3DFMT_A8R8G8B8 && format != D3DFMT_X8R8G8B8 && format != D3DFMT_A4R4G4B4) format = D3DFMT_A8R8G8B8;
    inPlace_ = format == D3DFMT_A8R8G8B8;
  }
  ~TextureRows() override {
    if (!tex_) return;
    if (lockedLevel_ >= 0) tex_->UnlockRect(static_cast<UINT>(lockedLevel_));
    tex_->Release();
  }

  bool Begin(int width, int height, uint64_t held, uint64_t heldUnlessWhole) override {
    UINT w = request_.width, h = request_.height;
    if (w == 0 || w == D3DX_DEFAULT)
      w = RoundUpPow2(static_cast<UINT>(width));
    else if (w == D3DX_DEFAULT_NONPOW2 || w == D3DX_FROM_FILE)
      w = static_cast<UINT>(width);
    if (h == 0 || h == D3DX_DEFAULT)
      h = RoundUpPow2(static_cast<UINT>(height));
    else if (h == D3DX_DEFAULT_NONPOW2 || h == D3DX_FROM_FILE)
      h = static_cast<UINT>(height);
    D3DCAPS9 caps{};
    if (SUCCEEDED(device_->GetDeviceCaps(&caps)) && caps.MaxTextureWidth > 0 && caps.MaxTextureHeight > 0) {
      w = std::min<UINT>(w, caps.MaxTextureWidth);
      h = std::min<UINT>(h, caps.MaxTextureHeight);
    }
    if (w > static_cast<UINT>(kzd3dx9::kMaxImageSide) || h > static_cast<UINT>(kzd3dx9::kMaxImageSide)) {
      hr_ = D3DERR_INVALIDCALL;
      return false;
    }
    // A size past the pixel budget (an image rounded up to powers of two, or a size asked for) is
    // halved, the longer side first, until it is within: the budget cuts it as the device's
    // largest sides do. So is one whose first level would not fit beside what the decoder keeps
    // of a file that small (see kLoadBytesMax).
    auto halve = [&] {
      halved_ = true;
      if (w >= h)
        w /= 2;
      else
        h /= 2;
    };
    while (static_cast<int64_t>(w) * h > D3DX_TEXTURE_PIXELS_MAX) halve();
    auto kept = [&] {
      return held + (w == static_cast<UINT>(width) && h == static_cast<UINT>(height) ? 0 : heldUnlessWhole);
    };
    while ((w > 1 || h > 1) && kept() + uint64_t{w} * h * 4 > kzd3dx9::kLoadBytesMax &&
           kept() > kzd3dx9::kHeldPerFileByteMax * fileBytes_)
      halve();
    UINT levels = request_.mipLevels;
    if (levels == D3DX_FROM_FILE) levels = 1;
    if (levels == 0 || levels == D3DX_DEFAULT || levels > FullChain(w, h)) levels = FullChain(w, h);
    hr_ = device_->CreateTexture(w, h, levels, request_.usage, request_.format, request_.pool, &tex_, nullptr);
    if (FAILED(hr_) || !tex_) {
      if (SUCCEEDED(hr_)) hr_ = E_FAIL;
      tex_ = nullptr;
      return false;
    }
    w_ = w;
    h_ = h;
    if (inPlace_) {
      if (FAILED(tex_->LockRect(0, &top_, nullptr, 0))) {
        hr_ = E_FAIL;
        return false;
      }
      lockedLevel_ = 0;
    } else {
      level_.assign(static_cast<size_t>(w) * h, 0);
    }
    SetRows(width, height);
    return true;
  }

  // Where the texture was halved to fit, the largest division of the image's sides that keeps
  // them at least the texture's (the rows are then shrunk the rest of the way with the filter).
  int ScaleDown() const override {
    int scale = 1;
    while (halved_ && scale < 8 && (imageWidth_ + 2 * scale - 1) / (2 * scale) >= static_cast<int>(w_) &&
           (imageHeight_ + 2 * scale - 1) / (2 * scale) >= static_cast<int>(h_))
      scale *= 2;
    return scale;
  }
  void Scaled(int width, int height) override { SetRows(width, height); }

  uint32_t* Whole(size_t* pitch) override {
    if (!direct_) return nullptr;
    *pitch = inPlace_ ? static_cast<size_t>(top_.Pitch) / 4 : w_;
    return LevelRow(0);
  }

  uint32_t* Row(int y) override { return direct_ ? LevelRow(y) : line_.data(); }

  void RowDone(int y) override {
    uint32_t* row = Row(y);
    if (request_.colorKey != 0)
      for (int x = 0; x < imageWidth_; ++x)
        if (row[x] == request_.colorKey) row[x] = 0;
    if (!direct_) resampler_->Add(y, row, [this](int r) { return LevelRow(r); });
  }

  // Once the last row is in: the mip chain, and the texture handed over.
  HRESULT Finish(IDirect3DTexture9** texture) {
    bool ok = true;
    std::vector<uint32_t> level = std::move(level_);
    if (!inPlace_) {
      D3DLOCKED_RECT lr;
      ok = SUCCEEDED(tex_->LockRect(0, &lr, nullptr, 0));
      if (ok) {
        ok = WriteLevel(lr, request_.format, level.data(), w_, h_);
        tex_->UnlockRect(0);
      }
    }
    const bool point = IsPointFilter(request_.mipFilter);
    D3DLOCKED_RECT above = top_;
    UINT lw = w_, lh = h_;  // the size of the level above
    for (UINT l = 1; ok && l < tex_->GetLevelCount(); ++l) {
      const UINT nw = std::max(1u, lw / 2), nh = std::max(1u, lh / 2);
      D3DLOCKED_RECT lr;
      if (FAILED(tex_->LockRect(l, &lr, nullptr, 0))) {
        ok = false;
        break;
      }
      if (inPlace_) {
        ResampleInto(static_cast<const uint32_t*>(above.pBits), static_cast<int>(lw), static_cast<int>(lh),
                     static_cast<size_t>(above.Pitch) / 4, static_cast<uint32_t*>(lr.pBits), static_cast<int>(nw),
                     static_cast<int>(nh), static_cast<size_t>(lr.Pitch) / 4, point);
        tex_->UnlockRect(l - 1);
        lockedLevel_ = static_cast<int>(l);
        above = lr;
      } else {
        level = Resample(level.data(), static_cast<int>(lw), static_cast<int>(lh), static_cast<int>(nw),
                         static_cast<int>(nh), point);
        ok = WriteLevel(lr, request_.format, level.data(), nw, nh);
        tex_->UnlockRect(l);
      }
      lw = nw;
      lh = nh;
    }
    if (lockedLevel_ >= 0) tex_->UnlockRect(static_cast<UINT>(lockedLevel_));
    lockedLevel_ = -1;
    if (!ok) return E_FAIL;  // the texture goes with this
    *texture = tex_;
    tex_ = nullptr;
    return D3D_OK;
  }

  // Why the load failed when the decoder did: what stopped Begin, else a file that does not decode.
  HRESULT Failure() const { return FAILED(hr_) ? hr_ : D3DXERR_INVALIDDATA; }

 private:
  // The rows the decoder writes are width x height: the first level's own where the sizes are
  // the same, else resampled into it.
  void SetRows(int width, int height) {
    imageWidth_ = width;
    imageHeight_ = height;
    direct_ = w_ == static_cast<UINT>(width) && h_ == static_cast<UINT>(height);
    resampler_.reset();
    if (!direct_)
      resampler_ = std::make_unique<Resampler>(width, height, static_cast<int>(w_), static_cast<int>(h_),
                                               IsPointFilter(request_.filter));
    line_.assign(direct_ ? 0 : static_cast<size_t>(width), 0);
  }

  uint32_t* LevelRow(int y) {
    if (!inPlace_) return &level_[static_cast<size_t>(y) * w_];
    return reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(top_.pBits) + static_cast<size_t>(y) * top_.Pitch);
  }

  IDirect3DDevice9* const device_;
  TextureRequest request_;
  const size_t fileBytes_;
  bool inPlace_ = false;
  HRESULT hr_ = D3DXERR_INVALIDDATA;
  IDirect3DTexture9* tex_ = nullptr;
  int lockedLevel_ = -1;                  // the level of tex_ locked, -1 when none is
  D3DLOCKED_RECT top_{};                  // the first level, locked, when made in place
  std::vector<uint32_t> level_;           // the first level, when made apart
  UINT w_ = 0, h_ = 0;                    // the texture's size
  int imageWidth_ = 0, imageHeight_ = 0;  // the rows the decoder writes
  bool halved_ = false;                   // the texture was halved to fit the budget
  bool direct_ = false;                   // the rows are the first level's (same size)
  std::unique_ptr<Resampler> resampler_;
  std::vector<uint32_t> line_;  // a row of the image, where it is resampled
};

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
  t_textureError = !device ? "no device" : "invalid call";
  if (!texture) return D3DERR_INVALIDCALL;
  *texture = nullptr;
  if (!device || !file) return D3DERR_INVALIDCALL;
  std::vector<uint8_t> bytes;
  errno = 0;
  if (!kzd3dx9::ReadWholeFile(file, &bytes)) {
    t_textureError = Win32_FileRefusal(errno);
    return D3DERR_INVALIDCALL;
  }
  TextureRows rows(device, TextureRequest{width, height, mipLevels, usage, format, pool, filter, mipFilter, colorKey},
                   bytes.size());
  kzd3dx9::ImageHeader image;
  std::string error;
  const bool decoded = kzd3dx9::DecodeImageRows(bytes.data(), bytes.size(), &rows, &image, &error);
  std::vector<uint8_t>().swap(bytes);  // not needed for the mip chain
  if (!decoded) {
    t_textureError = error.empty() ? "image not readable" : error;
    return rows.Failure();
  }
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
  const HRESULT hr = rows.Finish(texture);
  t_textureError = SUCCEEDED(hr) ? "" : "texture not made";
  return hr;
}

const char* D3DXCreateTextureFromFile_LastError() { return t_textureError.c_str(); }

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
