// A plain RGBA picture for the generator and the preview tool, with a few drawing helpers.
#include "image_io.h"

#include <jpeglib.h>
#include <png.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace datagen {

namespace {

// 5 x 7 capitals, digits and a few signs; '#' marks a set pixel.
struct Glyph {
  char c;
  const char* rows[7];
};
// Each row string holds exactly five characters, and Text reads indices 0 to 4 of each without
// checking length, so new glyphs must keep that shape.
const Glyph kFont[] = {
    {'A', {" ### ", "#   #", "#   #", "#####", "#   #", "#   #", "#   #"}},
    {'B', {"#### ", "#   #", "#   #", "#### ", "#   #", "#   #", "#### "}},
    {'C', {" ### ", "#   #", "#    ", "#    ", "#    ", "#   #", " ### "}},
    {'D', {"#### ", "#   #", "#   #", "#   #", "#   #", "#   #", "#### "}},
    {'E', {"#####", "#    ", "#    ", "#### ", "#    ", "#    ", "#####"}},
    {'F', {"#####", "#    ", "#    ", "#### ", "#    ", "#    ", "#    "}},
    {'G', {" ### ", "#   #", "#    ", "# ###", "#   #", "#   #", " ####"}},
    {'H', {"#   #", "#   #", "#   #", "#####", "#   #", "#   #", "#   #"}},
    {'I', {" ### ", "  #  ", "  #  ", "  #  ", "  #  ", "  #  ", " ### "}},
    {'J', {"  ###", "   # ", "   # ", "   # ", "   # ", "#  # ", " ##  "}},
    {'K', {"#   #", "#  # ", "# #  ", "##   ", "# #  ", "#  # ", "#   #"}},
    {'L', {"#    ", "#    ", "#    ", "#    ", "#    ", "#    ", "#####"}},
    {'M', {"#   #", "## ##", "# # #", "# # #", "#   #", "#   #", "#   #"}},
    {'N', {"#   #", "##  #", "# # #", "#  ##", "#   #", "#   #", "#   #"}},
    {'O', {" ### ", "#   #", "#   #", "#   #", "#   #", "#   #", " ### "}},
    {'P', {"#### ", "#   #", "#   #", "#### ", "#    ", "#    ", "#    "}},
    {'Q', {" ### ", "#   #", "#   #", "#   #", "# # #", "#  # ", " ## #"}},
    {'R', {"#### ", "#   #", "#   #", "#### ", "# #  ", "#  # ", "#   #"}},
    {'S', {" ####", "#    ", "#    ", " ### ", "    #", "    #", "#### "}},
    {'T', {"#####", "  #  ", "  #  ", "  #  ", "  #  ", "  #  ", "  #  "}},
    {'U', {"#   #", "#   #", "#   #", "#   #", "#   #", "#   #", " ### "}},
    {'V', {"#   #", "#   #", "#   #", "#   #", "#   #", " # # ", "  #  "}},
    {'W', {"#   #", "#   #", "#   #", "# # #", "# # #", "## ##", "#   #"}},
    {'X', {"#   #", "#   #", " # # ", "  #  ", " # # ", "#   #", "#   #"}},
    {'Y', {"#   #", "#   #", " # # ", "  #  ", "  #  ", "  #  ", "  #  "}},
    {'Z', {"#####", "    #", "   # ", "  #  ", " #   ", "#    ", "#####"}},
    {'0', {" ### ", "#   #", "#  ##", "# # #", "##  #", "#   #", " ### "}},
    {'1', {"  #  ", " ##  ", "  #  ", "  #  ", "  #  ", "  #  ", " ### "}},
    {'2', {" ### ", "#   #", "    #", "   # ", "  #  ", " #   ", "#####"}},
    {'3', {"#####", "   # ", "  #  ", "   # ", "    #", "#   #", " ### "}},
    {'4', {"   # ", "  ## ", " # # ", "#  # ", "#####", "   # ", "   # "}},
    {'5', {"#####", "#    ", "#### ", "    #", "    #", "#   #", " ### "}},
    {'6', {"  ## ", " #   ", "#    ", "#### ", "#   #", "#   #", " ### "}},
    {'7', {"#####", "    #", "   # ", "  #  ", " #   ", " #   ", " #   "}},
    {'8', {" ### ", "#   #", "#   #", " ### ", "#   #", "#   #", " ### "}},
    {'9', {" ### ", "#   #", "#   #", " ####", "    #", "   # ", " ##  "}},
    {'!', {"  #  ", "  #  ", "  #  ", "  #  ", "  #  ", "     ", "  #  "}},
    {'?', {" ### ", "#   #", "    #", "   # ", "  #  ", "     ", "  #  "}},
    {'-', {"     ", "     ", "     ", "#####", "     ", "     ", "     "}},
    {'.', {"     ", "     ", "     ", "     ", "     ", " ##  ", " ##  "}},
    {'>', {"#    ", " #   ", "  #  ", "   # ", "  #  ", " #   ", "#    "}},
    {'<', {"    #", "   # ", "  #  ", " #   ", "  #  ", "   # ", "    #"}},
};

// Linear search over kFont. Any character not listed, lower case included, gives nullptr, and Text
// then leaves that cell blank.
const Glyph* Find(char c) {
  for (const Glyph& g : kFont)
    if (g.c == c) return &g;
  return nullptr;
}

}  // namespace

// The pixel count is multiplied in size_t so large pictures do not overflow int. Every pixel then
// goes through Set, so the default fill is the Rgba default of opaque black.
Image::Image(int w, int h, Rgba fill) : width(w), height(h), rgba(static_cast<size_t>(w) * h * 4) {
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) Set(x, y, fill);
}

// Coordinates outside the picture read as the default Rgba {0, 0, 0, 255} instead of touching
// memory.
Rgba Image::At(int x, int y) const {
  if (x < 0 || y < 0 || x >= width || y >= height) return {};
  // Row-major with four bytes per pixel. In a 256-wide picture, (3, 2) starts at byte (2 * 256 +
  // 3) * 4 = 2060.
  const uint8_t* p = &rgba[(static_cast<size_t>(y) * width + x) * 4];
  return {p[0], p[1], p[2], p[3]};
}

void Image::Set(int x, int y, Rgba c) {
  if (x < 0 || y < 0 || x >= width || y >= height) return;
  uint8_t* p = &rgba[(static_cast<size_t>(y) * width + x) * 4];
  p[0] = c.r, p[1] = c.g, p[2] = c.b, p[3] = c.a;
}

// The effective alpha a is the clamped coverage times c's alpha over 255. Each colour channel
// moves from the old value toward c by a, rounded. For example, coverage 0.5 with c.a 255 and src
// 200 over dst 0 gives 0 + 200 * 0.5 + 0.5 = 100.5, stored as 100.
void Image::Blend(int x, int y, Rgba c, float coverage) {
  if (x < 0 || y < 0 || x >= width || y >= height) return;
  const float a = std::clamp(coverage, 0.0f, 1.0f) * c.a / 255.0f;
  const Rgba d = At(x, y);
  auto mix = [a](uint8_t dst, uint8_t src) {
    return static_cast<uint8_t>(std::clamp(dst + (src - dst) * a + 0.5f, 0.0f, 255.0f));
  };
  // Source-over alpha: a + old alpha * (1 - a). For example, a of 0.5 over a pixel of alpha 0
  // gives 0.5, stored as 128.
  const float outA = a + d.a / 255.0f * (1.0f - a);
  Set(x, y,
      {mix(d.r, c.r), mix(d.g, c.g), mix(d.b, c.b),
       static_cast<uint8_t>(std::clamp(outA * 255.0f + 0.5f, 0.0f, 255.0f))});
}

// The loop bounds are clipped to the picture first, so partly or wholly outside rectangles cost
// only the clip. Empty or inverted ranges draw nothing.
void Image::FillRect(int x0, int y0, int x1, int y1, Rgba c) {
  for (int y = std::max(y0, 0); y < std::min(y1, height); ++y)
    for (int x = std::max(x0, 0); x < std::min(x1, width); ++x) Set(x, y, c);
}

// Returns the longest line in pixels. Each character advances 6 font pixels (5 plus a gap) and the
// last gap is dropped, so "AB" at scale 2 gives 2 * 6 * 2 - 2 = 22. Characters missing from the
// font still count, as Text also advances over them.
int Image::TextWidth(const std::string& text, int scale) {
  size_t longest = 0, run = 0;
  for (char ch : text) {
    run = ch == '\n' ? 0 : run + 1;
    longest = std::max(longest, run);
  }
  return longest == 0 ? 0 : static_cast<int>(longest) * 6 * scale - scale;
}

// A newline returns to x and moves down 9 font pixels, 7 rows plus 2 of spacing, times scale.
void Image::Text(int x, int y, const std::string& text, int scale, Rgba c) {
  int cx = x, cy = y;
  for (char ch : text) {
    if (ch == '\n') {
      cx = x;
      cy += 9 * scale;
      continue;
    }
    if (const Glyph* g = Find(ch))
      for (int r = 0; r < 7; ++r)
        for (int k = 0; k < 5; ++k)
          if (g->rows[r][k] == '#')
            FillRect(cx + k * scale, cy + r * scale, cx + (k + 1) * scale, cy + (r + 1) * scale, c);
    // The advance also happens for unknown glyphs, so each leaves a letter-wide gap.
    cx += 6 * scale;
  }
}

namespace {

// libpng write callback. It appends every chunk to the vector that EncodePng registered as the io
// pointer.
void PngWrite(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + length);
}
// Output goes to memory, so there is nothing to flush.
void PngFlush(png_structp) {}

}  // namespace

// Builds the PNG in memory through PngWrite. libpng reports errors by longjmp back to the setjmp
// below, which frees the structs and returns false. Without alpha each row carries 3 bytes per
// pixel and the alpha channel is dropped.
bool EncodePng(const Image& image, bool alpha, std::vector<uint8_t>* out) {
  out->clear();
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  // The setjmp must be armed before the first libpng call that can fail. After a failure, out may
  // hold a partial stream.
  if (!info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, info ? &info : nullptr);
    return false;
  }
  png_set_write_fn(png, out, PngWrite, PngFlush);
  png_set_IHDR(png, info, static_cast<png_uint_32>(image.width), static_cast<png_uint_32>(image.height), 8,
               alpha ? PNG_COLOR_TYPE_RGBA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  // Level 9 is zlib's strongest compression: slower to write, smaller files.
  png_set_compression_level(png, 9);
  png_write_info(png, info);
  // Sized for four channels. In RGB mode only the first width * 3 bytes are filled and written.
  std::vector<uint8_t> row(static_cast<size_t>(image.width) * 4);
  for (int y = 0; y < image.height; ++y) {
    size_t k = 0;
    for (int x = 0; x < image.width; ++x) {
      const Rgba c = image.At(x, y);
      row[k++] = c.r, row[k++] = c.g, row[k++] = c.b;
      if (alpha) row[k++] = c.a;
    }
    png_write_row(png, row.data());
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

// Alpha is dropped and each row is copied as 3-byte RGB. The function returns true
// unconditionally, leaving error handling to libjpeg's standard error manager.
bool EncodeJpeg(const Image& image, int quality, std::vector<uint8_t>* out) {
  jpeg_compress_struct cinfo;
  jpeg_error_mgr jerr;
  cinfo.err = jpeg_std_error(&jerr);
  jpeg_create_compress(&cinfo);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  // libjpeg allocates and grows buffer itself. Its contents are copied into out after compression,
  // and the buffer is then released with std::free.
  jpeg_mem_dest(&cinfo, &buffer, &size);
  cinfo.image_width = static_cast<JDIMENSION>(image.width);
  cinfo.image_height = static_cast<JDIMENSION>(image.height);
  cinfo.input_components = 3;
  cinfo.in_color_space = JCS_RGB;
  jpeg_set_defaults(&cinfo);
  // TRUE limits the quantisation tables to baseline JPEG values.
  jpeg_set_quality(&cinfo, quality, TRUE);
  jpeg_start_compress(&cinfo, TRUE);
  std::vector<uint8_t> row(static_cast<size_t>(image.width) * 3);
  // Each jpeg_write_scanlines call advances next_scanline, so the loop writes one row per pass.
  while (cinfo.next_scanline < cinfo.image_height) {
    const int y = static_cast<int>(cinfo.next_scanline);
    for (int x = 0; x < image.width; ++x) {
      const Rgba c = image.At(x, y);
      row[x * 3] = c.r, row[x * 3 + 1] = c.g, row[x * 3 + 2] = c.b;
    }
    JSAMPROW rows[1] = {row.data()};
    jpeg_write_scanlines(&cinfo, rows, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  out->assign(buffer, buffer + size);
  std::free(buffer);
  return true;
}

namespace {

// Little-endian writers for the BMP and TGA headers. Put16 keeps only the low 16 bits of v.
void Put16(std::vector<uint8_t>* b, uint32_t v) {
  b->push_back(static_cast<uint8_t>(v));
  b->push_back(static_cast<uint8_t>(v >> 8));
}
void Put32(std::vector<uint8_t>* b, uint32_t v) {
  Put16(b, v & 0xFFFF);
  Put16(b, v >> 16);
}

}  // namespace

// The pixels follow a 54-byte header: the 14-byte file header plus the 40-byte info header. A
// positive height marks bottom-up rows, which is why the loop runs from the last row. Channels are
// written in BGR order and alpha is dropped.
std::vector<uint8_t> EncodeBmp24(const Image& image) {
  // Rows are padded to a multiple of 4 bytes. Width 5 gives 15 bytes, rounded by (15 + 3) & ~3 to
  // a stride of 16.
  const uint32_t stride = (static_cast<uint32_t>(image.width) * 3 + 3) & ~3u;
  const uint32_t pixels = stride * static_cast<uint32_t>(image.height);
  std::vector<uint8_t> b;
  b.push_back('B'), b.push_back('M');
  // Total file size: the header plus the padded pixel rows.
  Put32(&b, 54 + pixels);
  Put32(&b, 0);
  Put32(&b, 54);
  // Size of the info header, followed by width and height.
  Put32(&b, 40);
  Put32(&b, static_cast<uint32_t>(image.width));
  Put32(&b, static_cast<uint32_t>(image.height));  // bottom row first
  // One plane at 24 bits per pixel. The zero that follows means no compression.
  Put16(&b, 1);
  Put16(&b, 24);
  Put32(&b, 0);
  Put32(&b, pixels);
  Put32(&b, 2835), Put32(&b, 2835);  // 72 dpi
  Put32(&b, 0), Put32(&b, 0);
  for (int y = image.height - 1; y >= 0; --y) {
    for (int x = 0; x < image.width; ++x) {
      const Rgba c = image.At(x, y);
      b.push_back(c.b), b.push_back(c.g), b.push_back(c.r);
    }
    // Zero padding from width * 3 up to the stride.
    for (uint32_t k = static_cast<uint32_t>(image.width) * 3; k < stride; ++k) b.push_back(0);
  }
  return b;
}

// The 18-byte header declares an uncompressed true-colour image with no ID, no colour map and
// origin 0, then width, height and depth. The pixels follow in BGRA order, in the top-first row
// order that 0x28 declares.
std::vector<uint8_t> EncodeTga32(const Image& image) {
  std::vector<uint8_t> b = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  Put16(&b, static_cast<uint32_t>(image.width));
  Put16(&b, static_cast<uint32_t>(image.height));
  b.push_back(32);
  b.push_back(0x28);  // 8 alpha bits, top row first
  for (int y = 0; y < image.height; ++y)
    for (int x = 0; x < image.width; ++x) {
      const Rgba c = image.At(x, y);
      b.push_back(c.b), b.push_back(c.g), b.push_back(c.r), b.push_back(c.a);
    }
  return b;
}

}  // namespace datagen
