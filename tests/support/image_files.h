// Small image files built in memory by the tests (and the fuzz seeds): PNG and JPEG through the
// libraries, run-length BMP, TGA and DDS byte by byte.
#pragma once

#include <jpeglib.h>
#include <png.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace testimg {

// A PNG of w x h samples of the given libpng format, rows from the top.
inline std::vector<uint8_t> EncodePng(int w, int h, png_uint_32 format, const std::vector<uint8_t>& samples) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = w;
  image.height = h;
  image.format = format;
  png_alloc_size_t size = 0;
  png_image_write_to_memory(&image, nullptr, &size, 0, samples.data(), 0, nullptr);
  std::vector<uint8_t> out(size);
  png_image_write_to_memory(&image, out.data(), &size, 0, samples.data(), 0, nullptr);
  out.resize(size);
  return out;
}

// A JPEG of w x h of the given components and colour space: setup(c) after libjpeg's defaults,
// row(y, samples) fills each row from the top.
template <class Setup, class Row>
inline std::vector<uint8_t> EncodeJpeg(int w, int h, int components, J_COLOR_SPACE space, Setup setup, Row row) {
  jpeg_compress_struct c;
  jpeg_error_mgr err;
  c.err = jpeg_std_error(&err);
  jpeg_create_compress(&c);
  unsigned char* mem = nullptr;
  unsigned long memSize = 0;
  jpeg_mem_dest(&c, &mem, &memSize);
  c.image_width = w;
  c.image_height = h;
  c.input_components = components;
  c.in_color_space = space;
  jpeg_set_defaults(&c);
  setup(c);
  jpeg_start_compress(&c, TRUE);
  std::vector<uint8_t> samples(static_cast<size_t>(w) * components);
  for (int y = 0; y < h; ++y) {
    row(y, samples.data());
    JSAMPROW r = samples.data();
    jpeg_write_scanlines(&c, &r, 1);
  }
  jpeg_finish_compress(&c);
  std::vector<uint8_t> out(mem, mem + memSize);
  jpeg_destroy_compress(&c);
  std::free(mem);
  return out;
}

// pixels: A8R8G8B8 values, rows from the top.
inline std::vector<uint8_t> Png(int w, int h, const std::vector<uint32_t>& pixels, bool alpha) {
  std::vector<uint8_t> packed;
  for (uint32_t p : pixels) {
    packed.push_back(p & 0xFF);
    packed.push_back((p >> 8) & 0xFF);
    packed.push_back((p >> 16) & 0xFF);
    if (alpha) packed.push_back(p >> 24);
  }
  return EncodePng(w, h, alpha ? PNG_FORMAT_BGRA : PNG_FORMAT_BGR, packed);
}

inline std::vector<uint8_t> Jpeg(int w, int h, const std::vector<uint32_t>& pixels, int quality = 95) {
  return EncodeJpeg(
      w, h, 3, JCS_RGB, [&](jpeg_compress_struct& c) { jpeg_set_quality(&c, quality, TRUE); },
      [&](int y, uint8_t* row) {
        for (int x = 0; x < w; ++x) {
          uint32_t p = pixels[y * w + x];
          row[x * 3] = (p >> 16) & 0xFF;
          row[x * 3 + 1] = (p >> 8) & 0xFF;
          row[x * 3 + 2] = p & 0xFF;
        }
      });
}

// Uncompressed true-colour TGA (24 or 32 bits), rows stored from the top.
inline std::vector<uint8_t> Tga(int w, int h, const std::vector<uint32_t>& pixels, int bits) {
  std::vector<uint8_t> out(18, 0);
  out[2] = 2;
  out[12] = w & 0xFF;
  out[13] = w >> 8;
  out[14] = h & 0xFF;
  out[15] = h >> 8;
  out[16] = static_cast<uint8_t>(bits);
  out[17] = 0x20 | (bits == 32 ? 8 : 0);  // top-left origin, alpha bits
  for (uint32_t p : pixels) {
    out.push_back(p & 0xFF);
    out.push_back((p >> 8) & 0xFF);
    out.push_back((p >> 16) & 0xFF);
    if (bits == 32) out.push_back(p >> 24);
  }
  return out;
}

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
    Put32(v, 92, 0xFF0000);
    Put32(v, 96, 0xFF00);
    Put32(v, 100, 0xFF);
    Put32(v, 104, 0xFF000000u);
  }
  return v;
}

inline bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
  return true;
}

// Image files of one grey, as small as their formats make them.

// An 8-bit grey PNG.
inline std::vector<uint8_t> GreyPng(int w, int h) {
  return EncodePng(w, h, PNG_FORMAT_GRAY, std::vector<uint8_t>(static_cast<size_t>(w) * h, 0x80));
}

// A grey JPEG: baseline, progressive in libjpeg's own scans, or progressive with successive
// approximation in two scans a coefficient (128 in all).
enum class Scans { Baseline, Progressive, OfEveryBit };
inline std::vector<uint8_t> GreyJpeg(int w, int h, Scans kind) {
  std::vector<jpeg_scan_info> scans;
  if (kind == Scans::OfEveryBit)
    for (int k = 0; k < 64; ++k) {
      scans.push_back(jpeg_scan_info{1, {0}, k, k, 0, 1});
      scans.push_back(jpeg_scan_info{1, {0}, k, k, 1, 0});
    }
  return EncodeJpeg(
      w, h, 1, JCS_GRAYSCALE,
      [&](jpeg_compress_struct& c) {
        if (kind == Scans::Progressive) jpeg_simple_progression(&c);
        if (!scans.empty()) {
          c.scan_info = scans.data();
          c.num_scans = static_cast<int>(scans.size());
        }
      },
      [&](int, uint8_t* row) { std::fill(row, row + w, uint8_t{0x80}); });
}

// A two-colour run-length BMP (RLE8) of w x h: its header, then the code as given.
inline std::vector<uint8_t> Rle8Bmp(int w, int h, const std::vector<uint8_t>& code) {
  std::vector<uint8_t> b(62, 0);
  b[0] = 'B';
  b[1] = 'M';
  Put32(b, 2, static_cast<uint32_t>(62 + code.size()));
  Put32(b, 10, 62);
  Put32(b, 14, 40);
  Put32(b, 18, static_cast<uint32_t>(w));
  Put32(b, 22, static_cast<uint32_t>(h));
  b[26] = 1;
  b[28] = 8;
  b[30] = 1;  // BI_RLE8
  Put32(b, 34, static_cast<uint32_t>(code.size()));
  Put32(b, 46, 2);            // colours used
  Put32(b, 58, 0x00FFFFFFu);  // colour 1: white (colour 0 black)
  b.insert(b.end(), code.begin(), code.end());
  return b;
}

// A run-length grey TGA (type 11) of w x h in packets of 128 pixels.
// RLE8 code of w x h of colour 1: each row in runs of at most 255 and its end, then the end of
// the picture.
inline std::vector<uint8_t> Rle8Rows(int w, int h) {
  std::vector<uint8_t> code;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; x += 255) code.insert(code.end(), {static_cast<uint8_t>(std::min(255, w - x)), 1});
    code.insert(code.end(), {0, 0});
  }
  code.insert(code.end(), {0, 1});
  return code;
}

inline std::vector<uint8_t> RleGreyTga(int w, int h) {
  std::vector<uint8_t> t(18, 0);
  t[2] = 11;
  t[12] = static_cast<uint8_t>(w);
  t[13] = static_cast<uint8_t>(w >> 8);
  t[14] = static_cast<uint8_t>(h);
  t[15] = static_cast<uint8_t>(h >> 8);
  t[16] = 8;
  t[17] = 0x20;
  for (size_t left = static_cast<size_t>(w) * h; left > 0; left -= std::min<size_t>(left, 128)) {
    t.push_back(static_cast<uint8_t>(0x80 | (std::min<size_t>(left, 128) - 1)));
    t.push_back(0x80);
  }
  return t;
}

}  // namespace testimg
