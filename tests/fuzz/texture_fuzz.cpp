// Fuzzes the texture load by extension through one of its readers (the engine's kzi reader, its
// PSD reader with the D3DX loader behind it, or the D3DX loader itself for every other
// extension), on the recording device: any input either gives no texture or a texture within the
// limits of the reader that made it. KZ_FUZZ_EXTENSION names the reader: the input is written to a
// file of that extension.
#include <d3d9.h>
#include <d3d9_test.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/engine_objects.inc"
#include "core/d3dapp.h"
#include "d3dx9/d3dx9_image.h"
#include "render/texture.h"
#include "support/present_params.h"

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

std::string folder, path;

void RemoveFiles() {
  std::remove(path.c_str());
  std::remove(folder.c_str());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  char made[] = "/tmp/kz_fuzz_XXXXXX";
  Check(mkdtemp(made) != nullptr);
  folder = made;
  path = folder + "/fuzz." KZ_FUZZ_EXTENSION;
  std::atexit(RemoveFiles);
  D3D9_RecordingInstall();
  IDirect3D9* d3d = Direct3DCreate9(D3D_SDK_VERSION);
  Check(d3d != nullptr);
  D3DPRESENT_PARAMETERS pp = WindowedParams(64, 64);
  Check(d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp, &D3DDevice) == D3D_OK);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FILE* f = std::fopen(path.c_str(), "wb");
  Check(f != nullptr);
  Check(std::fwrite(data, 1, size, f) == size);
  Check(std::fclose(f) == 0);
  IDirect3DTexture9* texture = nullptr;
  D3DXIMAGE_INFO info{};
  Texture_LoadHere(&texture, path.c_str(), &info);
  if (texture) {
    D3DSURFACE_DESC desc;
    Check(SUCCEEDED(texture->GetLevelDesc(0, &desc)));
    Check(info.Width >= 1 && info.Height >= 1);
    if (info.Depth == 0) {
      // The engine's own readers (which fill only the size): an image within their limits, and a
      // texture of its rounded size.
      Check(info.Width <= TEXTURE_SIDE_MAX && info.Height <= TEXTURE_SIDE_MAX);
      Check(desc.Width >= info.Width && desc.Height >= info.Height);
    } else {
      // The D3DX loader: an image within its sides, and a texture within the pixel budget.
      Check(info.Width <= kzd3dx9::kMaxImageSide && info.Height <= kzd3dx9::kMaxImageSide);
      Check(int64_t{desc.Width} * desc.Height <= D3DX_TEXTURE_PIXELS_MAX);
    }
    texture->Release();
  }
  D3D9_ClearRecordedCalls();
  return 0;
}
