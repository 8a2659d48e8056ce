// Small image files built in memory by the tests: PNG and JPEG through the libraries, TGA and DDS
// byte by byte.
#pragma once

#include <jpeglib.h>
#include <png.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace testimg {

// pixels: A8R8G8B8 values, rows from the top.
inline std::vector<uint8_t> Png(int w, int h, const std::vector<uint32_t>& pixels, bool alpha) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = w;
  image.height = h;
  // Blue is the low byte of an A8R8G8B8 value, so the BGR(A) order takes bytes from the bottom up.
  // For example, 0x80FF2010 packs as 10 20 FF 80.
  image.format = alpha ? PNG_FORMAT_BGRA : PNG_FORMAT_BGR;
  std::vector<uint8_t> packed;
  for (uint32_t p : pixels) {
    packed.push_back(p & 0xFF);
    packed.push_back((p >> 8) & 0xFF);
    packed.push_back((p >> 16) & 0xFF);
    if (alpha) packed.push_back(p >> 24);
  }
  // The first call has a null buffer, so it only sets size to the bytes needed. The second call
  // fills out, and resize trims out to the size actually written. A row stride of 0 lets the
  // library work it out from the width.
  png_alloc_size_t size = 0;
  png_image_write_to_memory(&image, nullptr, &size, 0, packed.data(), 0, nullptr);
  std::vector<uint8_t> out(size);
  png_image_write_to_memory(&image, out.data(), &size, 0, packed.data(), 0, nullptr);
  out.resize(size);
  return out;
}

// JPEG has no alpha, so the top byte of each pixel is dropped and rows are written as RGB.
inline std::vector<uint8_t> Jpeg(int w, int h, const std::vector<uint32_t>& pixels, int quality = 95) {
  jpeg_compress_struct c;
  jpeg_error_mgr err;
  c.err = jpeg_std_error(&err);
  jpeg_create_compress(&c);
  unsigned char* mem = nullptr;
  unsigned long memSize = 0;
  // The library allocates mem and grows it as output arrives. It is copied into out and released
  // with free after destroy.
  jpeg_mem_dest(&c, &mem, &memSize);
  c.image_width = w;
  c.image_height = h;
  c.input_components = 3;
  c.in_color_space = JCS_RGB;
  jpeg_set_defaults(&c);
  jpeg_set_quality(&c, quality, TRUE);
  jpeg_start_compress(&c, TRUE);
  std::vector<uint8_t> row(w * 3);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      uint32_t p = pixels[y * w + x];
      // JCS_RGB wants red first, and red sits in bits 16 to 23.
      row[x * 3] = (p >> 16) & 0xFF;
      row[x * 3 + 1] = (p >> 8) & 0xFF;
      row[x * 3 + 2] = p & 0xFF;
    }
    JSAMPROW r = row.data();
    jpeg_write_scanlines(&c, &r, 1);
  }
  jpeg_finish_compress(&c);
  std::vector<uint8_t> out(mem, mem + memSize);
  jpeg_destroy_compress(&c);
  std::free(mem);
  return out;
}

// Uncompressed true-colour TGA (24 or 32 bits), rows stored from the top.
inline std::vector<uint8_t> Tga(int w, int h, const std::vector<uint32_t>& pixels, int bits) {
  // The header is 18 bytes, and type 2 is uncompressed true-colour. Width and height are 16-bit
  // little-endian, so only the low 16 bits of a larger size are kept.
  std::vector<uint8_t> out(18, 0);
  out[2] = 2;
  out[12] = w & 0xFF;
  out[13] = w >> 8;
  out[14] = h & 0xFF;
  out[15] = h >> 8;
  out[16] = static_cast<uint8_t>(bits);
  // Bit 5 sets a top-left origin. The low bits give 8 alpha bits only for 32-bit pixels.
  out[17] = 0x20 | (bits == 32 ? 8 : 0);  // top-left origin, alpha bits
  for (uint32_t p : pixels) {
    out.push_back(p & 0xFF);
    out.push_back((p >> 8) & 0xFF);
    out.push_back((p >> 16) & 0xFF);
    if (bits == 32) out.push_back(p >> 24);
  }
  return out;
}

// Writes x little-endian. v must already hold bytes at through at+3.
inline void Put32(std::vector<uint8_t>& v, size_t at, uint32_t x) {
  for (int i = 0; i < 4; ++i) v[at + i] = (x >> (8 * i)) & 0xFF;
}

// A DDS header for the given size; fourcc 0 means uncompressed 32-bit A8R8G8B8.
inline std::vector<uint8_t> DdsHeader(int w, int h, const char* fourcc) {
  std::vector<uint8_t> v(128, 0);
  v[0] = 'D';
  v[1] = 'D';
  v[2] = 'S';
  v[3] = ' ';
  // The 124 header bytes plus the four magic bytes fill the 128-byte vector. Height is stored
  // before width.
  Put32(v, 4, 124);
  Put32(v, 8, 0x1007);
  Put32(v, 12, h);
  Put32(v, 16, w);
  Put32(v, 76, 32);
  if (fourcc) {
    Put32(v, 80, 0x4);
    v[84] = fourcc[0];
    v[85] = fourcc[1];
    v[86] = fourcc[2];
    v[87] = fourcc[3];
  } else {
    Put32(v, 80, 0x41);
    Put32(v, 88, 32);
    // The masks give red, green, blue and alpha in turn, matching the A8R8G8B8 layout.
    Put32(v, 92, 0xFF0000);
    Put32(v, 96, 0xFF00);
    Put32(v, 100, 0xFF);
    Put32(v, 104, 0xFF000000u);
  }
  return v;
}

// Returns false only when the file cannot be opened. An empty vector still creates an empty file.
inline bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
  return true;
}

}  // namespace testimg
