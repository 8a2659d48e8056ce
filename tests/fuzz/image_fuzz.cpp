// Fuzzes the image decoders behind the D3DX texture functions (PNG, JPEG, BMP, TGA and our DDS
// reader): any input either fails with a reason or gives an image whose size is in range and
// whose pixels fill it.
#include "d3dx9_image.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kzx::CpuImage image;
  std::string error;
  if (!kzx::DecodeImage(data, size, &image, &error)) {
    if (error.empty() || image.width != 0 || !image.pixels.empty()) std::abort();
    return 0;
  }
  if (image.width <= 0 || image.height <= 0 || image.width > kzx::kMaxImageSide ||
      image.height > kzx::kMaxImageSide ||
      image.pixels.size() != static_cast<size_t>(image.width) * image.height)
    std::abort();
  return 0;
}
