// The recorder's frame filled from a saved screenshot (the BMP file the screenshot code writes).
#include "audio/avi_frame.h"

#include <algorithm>

#include "core/byte_stream.h"

namespace {

// The largest screenshot read: 16384 × 16384 pixels of 4 bytes and the headers.
constexpr uint64_t kBmpBytesMax = uint64_t{16384} * 16384 * 4 + 1024;

}  // namespace

bool Bmp_Read(const char* path, int* width, int* height, std::vector<uint32_t>* pixels) {
  if (!path || !width || !height || !pixels) return false;
  std::vector<uint8_t> data;
  if (!ByteStream_LoadFile(path, &data, kBmpBytesMax) || data.size() < 54 || data[0] != 'B' || data[1] != 'M')
    return false;
  // File header from the offset field on, then the info header up to the compression field.
  BYTE_READER in(data.data(), data.size());
  uint32_t offset = 0, headerSize = 0, compression = 0;
  int32_t w = 0, h = 0;
  uint16_t bits = 0;
  in.Skip(10);
  in.U32(&offset);
  in.U32(&headerSize);
  in.I32(&w);
  in.I32(&h);
  in.Skip(2);  // planes
  in.U16(&bits);
  in.U32(&compression);
  if (!in.Ok()) return false;
  if (headerSize < 40 || 14 + static_cast<size_t>(headerSize) > data.size()) return false;
  if (w <= 0 || w > 16384 || h == 0 || h < -16384 || h > 16384) return false;
  if ((bits != 24 && bits != 32) || compression != 0) return false;
  const bool topDown = h < 0;
  const int rows = topDown ? -h : h;
  const size_t bytesPerPixel = bits / 8;
  const size_t rowBytes = (static_cast<size_t>(w) * bytesPerPixel + 3) & ~static_cast<size_t>(3);
  if (offset > data.size() || rowBytes * static_cast<size_t>(rows) > data.size() - offset) return false;
  pixels->assign(static_cast<size_t>(w) * static_cast<size_t>(rows), 0);
  for (int y = 0; y < rows; ++y) {
    const uint8_t* row = &data[offset + rowBytes * static_cast<size_t>(topDown ? y : rows - 1 - y)];
    uint32_t* out = pixels->data() + static_cast<size_t>(y) * static_cast<size_t>(w);
    for (int x = 0; x < w; ++x) {
      const uint8_t* p = row + static_cast<size_t>(x) * bytesPerPixel;
      const uint32_t alpha = bits == 32 ? p[3] : 0xFFu;
      out[x] = alpha << 24 | static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[1]) << 8 | p[0];
    }
  }
  *width = w;
  *height = rows;
  return true;
}

void AVI_FrameCopy(uint8_t* frame, const uint32_t* pixels, int width, int height) {
  if (!frame || !pixels || width <= 0 || height <= 0) return;
  // The frame is bottom-up, 3 bytes a pixel; a smaller image fills only its own part.
  const int copyWidth = std::min(width, kAviFrameWidth);
  const int copyHeight = std::min(height, kAviFrameHeight);
  const size_t frameRow = static_cast<size_t>(kAviFrameWidth) * 3;
  for (int y = 0; y < copyHeight; ++y) {
    uint8_t* out = frame + frameRow * static_cast<size_t>(kAviFrameHeight - 1 - y);
    const uint32_t* in = pixels + static_cast<size_t>(y) * static_cast<size_t>(width);
    for (int x = 0; x < copyWidth; ++x) {
      out[x * 3 + 0] = static_cast<uint8_t>(in[x]);
      out[x * 3 + 1] = static_cast<uint8_t>(in[x] >> 8);
      out[x * 3 + 2] = static_cast<uint8_t>(in[x] >> 16);
    }
  }
}
