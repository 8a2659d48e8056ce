// A headless Direct3D 9 device for pixel tests: make a GL device of a given size, draw, read the
// back buffer (or any colour surface) back as A8R8G8B8 pixels, top row first.
#pragma once

#include <d3d9.h>

#include <string>
#include <vector>

struct PixelImage {
  UINT width = 0;
  UINT height = 0;
  std::vector<D3DCOLOR> pixels;
  D3DCOLOR At(UINT x, UINT y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

// True when every channel of a and b differs by at most tolerance.
bool ColorNear(D3DCOLOR a, D3DCOLOR b, int tolerance);
std::string ColorText(D3DCOLOR c);
// The same for red, green and blue alone, for pixels read from a window, whose alpha is not kept;
// the text is "0xRRGGBB".
bool RgbNear(D3DCOLOR a, D3DCOLOR b, int tolerance);
std::string RgbText(D3DCOLOR c);
// The largest of the red, green and blue differences of a and b (alpha left out).
int RgbDifference(D3DCOLOR a, D3DCOLOR b);

class DeviceHarness {
 public:
  DeviceHarness() = default;
  ~DeviceHarness();
  DeviceHarness(const DeviceHarness&) = delete;
  DeviceHarness& operator=(const DeviceHarness&) = delete;

  // A windowless GL device with a back buffer of this size and format, a D24S8 depth-stencil
  // surface and no present wait. False (with the reason in Error()) when none can be made.
  bool Create(UINT width, UINT height, D3DFORMAT format = D3DFMT_A8R8G8B8,
              D3DMULTISAMPLE_TYPE multiSample = D3DMULTISAMPLE_NONE);
  void Release();
  IDirect3DDevice9* Device() const { return device_; }
  IDirect3D9* Direct3D() const { return d3d_; }
  const D3DPRESENT_PARAMETERS& Params() const { return params_; }
  const std::string& Error() const { return error_; }

  PixelImage ReadBackBuffer();
  // A colour surface of format A8R8G8B8 or X8R8G8B8 (X8 reads alpha 255).
  PixelImage ReadSurface(IDirect3DSurface9* surface);
  // A managed 2D texture of one level filled with pixels (A8R8G8B8), row by row from the top.
  IDirect3DTexture9* MakeTexture(UINT width, UINT height, const std::vector<D3DCOLOR>& pixels,
                                 D3DPOOL pool = D3DPOOL_MANAGED);

 private:
  IDirect3D9* d3d_ = nullptr;
  IDirect3DDevice9* device_ = nullptr;
  D3DPRESENT_PARAMETERS params_{};
  std::string error_;
};
