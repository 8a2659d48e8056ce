// An image for the 2D benchmarks, drawn into a texture and written as a BMP.
#include "bench_image.h"

#include <d3dx9.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "render/image_table.h"

// Fills a managed one-level texture from pixel(), saves it as a BMP under a unique temporary name
// and hands that file to Image_Load, so the image goes through the same file path a game's image
// does.
int Bench_ImageLoad(IDirect3DDevice9* device, int width, int height, uint32_t (*pixel)(int x, int y)) {
  IDirect3DTexture9* texture = nullptr;
  if (FAILED(D3DXCreateTexture(device, width, height, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture))) return -1;
  D3DLOCKED_RECT locked;
  if (FAILED(texture->LockRect(0, &locked, nullptr, 0))) {
    texture->Release();
    return -1;
  }
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) static_cast<uint32_t*>(locked.pBits)[y * locked.Pitch / 4 + x] = pixel(x, y);
  texture->UnlockRect(0);
  char path[] = "/tmp/kz_bench_image_XXXXXX.bmp";
  // The 4 keeps ".bmp" as the suffix while XXXXXX is replaced; the file is created here and closed
  // at once so D3DX can write it by name.
  const int fd = mkstemps(path, 4);
  const bool saved = fd >= 0 && close(fd) == 0 &&
                     SUCCEEDED(D3DXSaveTextureToFileA(path, D3DXIFF_BMP, texture, nullptr));
  texture->Release();
  const int index = saved ? Image_Load(path) : -1;
  // Removed whenever mkstemps made it, whether or not saving or loading worked.
  if (fd >= 0) std::remove(path);
  return index;
}
