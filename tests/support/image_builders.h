// Image files built byte by byte: kzi, PSD and 24-bit BMP; and texture read-back.
#pragma once

#include <d3d9.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "support/temp_folder.h"

namespace imgfile {

using Bytes = std::vector<uint8_t>;

inline void Le32(Bytes& b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back((v >> (8 * i)) & 0xFF);
}
inline void Be16(Bytes& b, uint32_t v) {
  b.push_back((v >> 8) & 0xFF);
  b.push_back(v & 0xFF);
}
inline void Be32(Bytes& b, uint32_t v) {
  for (int i = 3; i >= 0; --i) b.push_back((v >> (8 * i)) & 0xFF);
}

// kzi: header ints 0, 0, width, height, then A8R8G8B8 pixels (bytes blue, green, red, alpha).
inline Bytes Kzi(int32_t width, int32_t height, const std::vector<uint32_t>& pixels) {
  Bytes b;
  Le32(b, 0);
  Le32(b, 0);
  Le32(b, static_cast<uint32_t>(width));
  Le32(b, static_cast<uint32_t>(height));
  for (uint32_t p : pixels) Le32(b, p);
  return b;
}

struct PsdHeader {
  char signature[5] = "8BPS";
  uint32_t version = 1;
  uint32_t channels = 3;
  uint32_t height = 1;
  uint32_t width = 1;
  uint32_t depth = 8;
  uint32_t mode = 3;
  uint32_t compression = 0;
  Bytes resources;  // the image-resource section's contents
};

// The header, the three sections and the compression field; image data follows.
inline Bytes Psd(const PsdHeader& h) {
  Bytes b(h.signature, h.signature + 4);
  Be16(b, h.version);
  b.insert(b.end(), 6, 0);
  Be16(b, h.channels);
  Be32(b, h.height);
  Be32(b, h.width);
  Be16(b, h.depth);
  Be16(b, h.mode);
  Be32(b, 0);  // colour-mode data
  Be32(b, static_cast<uint32_t>(h.resources.size()));
  b.insert(b.end(), h.resources.begin(), h.resources.end());
  Be32(b, 0);  // layer and mask information
  Be16(b, h.compression);
  return b;
}

// A 24-bit bottom-up BMP of A8R8G8B8 pixels given from the top row (alpha dropped).
inline Bytes Bmp(int w, int h, const std::vector<uint32_t>& pixels) {
  const int stride = (w * 3 + 3) & ~3;
  Bytes b = {'B', 'M'};
  Le32(b, static_cast<uint32_t>(54 + stride * h));
  Le32(b, 0);
  Le32(b, 54);
  Le32(b, 40);
  Le32(b, static_cast<uint32_t>(w));
  Le32(b, static_cast<uint32_t>(h));
  b.push_back(1), b.push_back(0), b.push_back(24), b.push_back(0);
  for (int i = 0; i < 6; ++i) Le32(b, 0);
  for (int y = h - 1; y >= 0; --y) {
    for (int x = 0; x < w; ++x) {
      uint32_t p = pixels[y * w + x];
      b.push_back(p & 0xFF), b.push_back((p >> 8) & 0xFF), b.push_back((p >> 16) & 0xFF);
    }
    b.insert(b.end(), stride - w * 3, 0);
  }
  return b;
}

inline void Write(const std::string& path, const Bytes& bytes) { FileWrite(path, bytes); }

// Level 0 of a texture, row by row from the top.
struct TexelImage {
  UINT width = 0, height = 0;
  std::vector<uint32_t> texels;
  uint32_t At(UINT x, UINT y) const { return texels[static_cast<size_t>(y) * width + x]; }
};

inline TexelImage ReadTexture(IDirect3DTexture9* texture) {
  TexelImage img;
  D3DSURFACE_DESC desc;
  D3DLOCKED_RECT locked;
  if (!texture || FAILED(texture->GetLevelDesc(0, &desc)) ||
      FAILED(texture->LockRect(0, &locked, nullptr, D3DLOCK_READONLY)))
    return img;
  img.width = desc.Width;
  img.height = desc.Height;
  img.texels.resize(static_cast<size_t>(desc.Width) * desc.Height);
  for (UINT y = 0; y < desc.Height; ++y)
    std::memcpy(&img.texels[static_cast<size_t>(y) * desc.Width],
                static_cast<const uint8_t*>(locked.pBits) + static_cast<size_t>(y) * locked.Pitch, desc.Width * 4);
  texture->UnlockRect(0);
  return img;
}

}  // namespace imgfile
