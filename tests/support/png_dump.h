// Writes a read-back frame as a PNG into the folder named by KZ_PIXEL_DUMP, so a pixel test's
// frame can be looked at by eye; nothing when the variable is unset.
#pragma once

#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "support/device_harness.h"

inline void PixelDump(const PixelImage& image, const char* name) {
  const char* folder = std::getenv("KZ_PIXEL_DUMP");
  if (!folder || !*folder || image.width == 0) return;
  std::vector<unsigned char> raw;
  raw.reserve(static_cast<size_t>(image.height) * (image.width * 4 + 1));
  for (UINT y = 0; y < image.height; ++y) {
    // Each PNG scanline starts with a filter-type byte, and 0 means no filter. That makes rows
    // width*4+1 bytes, as reserved above.
    raw.push_back(0);
    for (UINT x = 0; x < image.width; ++x) {
      const D3DCOLOR c = image.At(x, y);
      // D3DCOLOR is laid out 0xAARRGGBB, so the shifts pick red, green, blue, then alpha, the byte
      // order PNG colour type 6 wants.
      raw.insert(raw.end(), {static_cast<unsigned char>(c >> 16), static_cast<unsigned char>(c >> 8),
                             static_cast<unsigned char>(c), static_cast<unsigned char>(c >> 24)});
    }
  }
  // compress emits a zlib stream, which is what IDAT holds. packedSize goes in as the bound and
  // comes back as the bytes actually used.
  uLongf packedSize = compressBound(static_cast<uLong>(raw.size()));
  std::vector<unsigned char> packed(packedSize);
  if (compress(packed.data(), &packedSize, raw.data(), static_cast<uLong>(raw.size())) != Z_OK) return;
  packed.resize(packedSize);
  std::vector<unsigned char> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  auto be32 = [](std::vector<unsigned char>& v, uint32_t n) {
    for (int s = 24; s >= 0; s -= 8) v.push_back(static_cast<unsigned char>(n >> s));
  };
  // Each chunk is a big-endian length, the four-byte type, the body, then a CRC-32 over type and
  // body (not the length).
  auto chunk = [&](const char* type, const std::vector<unsigned char>& body) {
    be32(out, static_cast<uint32_t>(body.size()));
    std::vector<unsigned char> crcd(type, type + 4);
    crcd.insert(crcd.end(), body.begin(), body.end());
    out.insert(out.end(), crcd.begin(), crcd.end());
    be32(out, static_cast<uint32_t>(crc32(0, crcd.data(), static_cast<uInt>(crcd.size()))));
  };
  std::vector<unsigned char> header;
  be32(header, image.width);
  be32(header, image.height);
  // Bit depth 8, colour type 6 (RGBA), then compression, filter and interlace methods all 0.
  header.insert(header.end(), {8, 6, 0, 0, 0});
  chunk("IHDR", header);
  chunk("IDAT", packed);
  chunk("IEND", {});
  const std::string path = std::string(folder) + "/" + name + ".png";
  // A file that cannot be opened is skipped without any report.
  if (FILE* f = std::fopen(path.c_str(), "wb")) {
    std::fwrite(out.data(), 1, out.size(), f);
    std::fclose(f);
  }
}
