// The headless 1280 x 720 device of the benchmarks that draw on the screen.
#include "bench_screen.h"

#include "core/d3dapp.h"

IDirect3DDevice9* Bench_ScreenDeviceCreate(IDirect3D9* d3d) {
  D3DPRESENT_PARAMETERS pp{};
  pp.BackBufferWidth = 1280;
  pp.BackBufferHeight = 720;
  pp.BackBufferFormat = D3DFMT_X8R8G8B8;
  pp.BackBufferCount = 1;
  pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
  pp.Windowed = TRUE;
  pp.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
  IDirect3DDevice9* device = nullptr;
  // On failure D3DDevice is left as it was.
  if (FAILED(d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp, &device)))
    return nullptr;
  D3DDevice = device;
  IDirect3DSurface9* backBuffer = nullptr;
  // If the back buffer cannot be fetched, D3DApp.BackBufferDesc keeps whatever it held before; the
  // device is still returned and made the engine's.
  if (SUCCEEDED(device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &backBuffer))) {
    backBuffer->GetDesc(&D3DApp.BackBufferDesc);
    backBuffer->Release();
  }
  return device;
}
