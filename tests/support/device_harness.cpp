// The headless device harness.
#include "support/device_harness.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "support/present_params.h"

namespace {

// Compares channels from the low byte up: 4 channels covers blue, green, red and alpha. Example:
// 0xFF102030 against 0xFF10202A differs by 6 in blue only, so it passes at tolerance 6 and fails
// at 5.
bool ChannelsNear(D3DCOLOR a, D3DCOLOR b, int tolerance, int channels) {
  for (int shift = 0; shift < 8 * channels; shift += 8) {
    int d = static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF);
    if (std::abs(d) > tolerance) return false;
  }
  return true;
}

}  // namespace

bool ColorNear(D3DCOLOR a, D3DCOLOR b, int tolerance) { return ChannelsNear(a, b, tolerance, 4); }

std::string ColorText(D3DCOLOR c) {
  char text[16];
  // Eight lowercase hex digits, alpha included.
  std::snprintf(text, sizeof text, "0x%08x", static_cast<unsigned>(c));
  return text;
}

bool RgbNear(D3DCOLOR a, D3DCOLOR b, int tolerance) { return RgbDifference(a, b) <= tolerance; }

std::string RgbText(D3DCOLOR c) {
  char text[16];
  // The mask drops alpha before printing six uppercase digits.
  std::snprintf(text, sizeof text, "0x%06X", static_cast<unsigned>(c & 0xFFFFFFu));
  return text;
}

// Takes the largest absolute difference over the blue, green and red bytes. Example: 0x000A0000
// against 0x00030005 gives red 7 and blue 5, so 7.
int RgbDifference(D3DCOLOR a, D3DCOLOR b) {
  int most = 0;
  for (int shift : {0, 8, 16}) {
    int d = static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF);
    most = std::max(most, std::abs(d));
  }
  return most;
}

DeviceHarness::~DeviceHarness() { Release(); }

// The device goes before the Direct3D object that made it; both are nulled, so a second call or
// the destructor does nothing.
void DeviceHarness::Release() {
  if (device_) device_->Release();
  if (d3d_) d3d_->Release();
  device_ = nullptr;
  d3d_ = nullptr;
}

bool DeviceHarness::Create(UINT width, UINT height, D3DFORMAT format, D3DMULTISAMPLE_TYPE multiSample) {
  // Any earlier device is dropped first, so calling Create again never holds two.
  Release();
  d3d_ = Direct3DCreate9(D3D_SDK_VERSION);
  if (!d3d_) {
    error_ = "Direct3DCreate9 failed";
    return false;
  }
  params_ = WindowedParams(width, height, format);
  params_.MultiSampleType = multiSample;
  // A lockable back buffer lets ReadSurface lock a multisampled back buffer directly.
  params_.Flags = D3DPRESENTFLAG_LOCKABLE_BACKBUFFER;
  HRESULT hr = d3d_->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, nullptr,
                                  D3DCREATE_HARDWARE_VERTEXPROCESSING | D3DCREATE_MULTITHREADED, &params_, &device_);
  if (FAILED(hr)) {
    char text[64];
    std::snprintf(text, sizeof text, "CreateDevice failed: 0x%08x", static_cast<unsigned>(hr));
    error_ = text;
    // Failure leaves the harness empty, with only error_ holding the HRESULT text.
    Release();
    return false;
  }
  return true;
}

PixelImage DeviceHarness::ReadSurface(IDirect3DSurface9* surface) {
  PixelImage image;
  D3DSURFACE_DESC desc;
  if (!surface || FAILED(surface->GetDesc(&desc))) return image;
  // Any other format yields an empty image of width 0.
  if (desc.Format != D3DFMT_A8R8G8B8 && desc.Format != D3DFMT_X8R8G8B8) return image;
  // A render target is read through a system-memory copy, as on Direct3D 9 (a render-target
  // texture level cannot be locked); a multisampled back buffer, which cannot be copied so, is
  // locked itself.
  IDirect3DSurface9* copy = nullptr;
  if ((desc.Usage & D3DUSAGE_RENDERTARGET) && device_ &&
      SUCCEEDED(device_->CreateOffscreenPlainSurface(desc.Width, desc.Height, desc.Format, D3DPOOL_SYSTEMMEM, &copy,
                                                     nullptr))) {
    if (SUCCEEDED(device_->GetRenderTargetData(surface, copy))) {
      surface = copy;
    } else {
      // When the copy fails, the surface itself is locked instead.
      copy->Release();
      copy = nullptr;
    }
  }
  D3DLOCKED_RECT locked;
  if (FAILED(surface->LockRect(&locked, nullptr, D3DLOCK_READONLY))) {
    if (copy) copy->Release();
    return image;
  }
  image.width = desc.Width;
  image.height = desc.Height;
  // Rows are copied one by one because locked.Pitch may be wider than Width * 4.
  image.pixels.resize(static_cast<size_t>(desc.Width) * desc.Height);
  for (UINT y = 0; y < desc.Height; ++y) {
    const uint8_t* row = static_cast<const uint8_t*>(locked.pBits) + static_cast<size_t>(y) * locked.Pitch;
    std::memcpy(&image.pixels[static_cast<size_t>(y) * desc.Width], row, desc.Width * 4);
    // X8R8G8B8 leaves the top byte undefined; setting it to 0xFF makes alpha read 255.
    if (desc.Format == D3DFMT_X8R8G8B8)
      for (UINT x = 0; x < desc.Width; ++x) image.pixels[static_cast<size_t>(y) * desc.Width + x] |= 0xFF000000;
  }
  surface->UnlockRect();
  // Only the system-memory copy is released here; the passed surface stays the caller's.
  if (copy) copy->Release();
  return image;
}

PixelImage DeviceHarness::ReadBackBuffer() {
  PixelImage image;
  if (!device_) return image;
  IDirect3DSurface9* bb = nullptr;
  // GetBackBuffer adds a reference, which is released once the pixels are read.
  if (FAILED(device_->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &bb))) return image;
  image = ReadSurface(bb);
  bb->Release();
  return image;
}

IDirect3DTexture9* DeviceHarness::MakeTexture(UINT width, UINT height, const std::vector<D3DCOLOR>& pixels,
                                              D3DPOOL pool) {
  // A pixel vector shorter than width * height gives null rather than a partial fill.
  if (!device_ || pixels.size() < static_cast<size_t>(width) * height) return nullptr;
  IDirect3DTexture9* texture = nullptr;
  // A default-pool texture is made dynamic so it can be locked; a managed one locks as is.
  DWORD usage = pool == D3DPOOL_DEFAULT ? D3DUSAGE_DYNAMIC : 0;
  if (FAILED(device_->CreateTexture(width, height, 1, usage, D3DFMT_A8R8G8B8, pool, &texture, nullptr))) return nullptr;
  D3DLOCKED_RECT locked;
  if (FAILED(texture->LockRect(0, &locked, nullptr, 0))) {
    texture->Release();
    return nullptr;
  }
  // Source row y starts at index y * width and goes to the pitch-strided row of the level.
  for (UINT y = 0; y < height; ++y)
    std::memcpy(static_cast<uint8_t*>(locked.pBits) + static_cast<size_t>(y) * locked.Pitch,
                &pixels[static_cast<size_t>(y) * width], width * 4);
  texture->UnlockRect(0);
  // The caller owns the returned reference and must release it.
  return texture;
}
