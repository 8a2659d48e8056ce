// Fuzzes the image decoders behind the D3DX texture functions (PNG, JPEG, BMP, TGA and our DDS
// reader): any input either fails with a reason or gives an image whose size is in range (its
// sides and the pixel budget) and whose pixels fill it.
#include <cstdlib>

#include "d3dx9/d3dx9_image.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kzd3dx9::CpuImage image;
  std::string error;
  if (!kzd3dx9::DecodeImage(data, size, &image, &error)) {
    if (error.empty() || image.width != 0 || !image.pixels.empty()) std::abort();
    return 0;
  }
  if (image.width <= 0 || image.height <= 0 || image.width > kzd3dx9::kMaxImageSide ||
      image.height > kzd3dx9::kMaxImageSide || int64_t{image.width} * image.height > D3DX_TEXTURE_PIXELS_MAX ||
      image.pixels.size() != static_cast<size_t>(image.width) * image.height)
    std::abort();
  return 0;
}
