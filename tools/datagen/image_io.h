// A plain RGBA picture for the generator and the preview tool, with the few drawing helpers they
// use, and its encoders (PNG through libpng, JPEG through libjpeg, BMP and TGA by hand). The
// encoders store no time stamp or other varying field, so equal pictures give equal bytes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace datagen {

struct Rgba {
  uint8_t r = 0, g = 0, b = 0, a = 255;
};

struct Image {
  Image() = default;
  Image(int width, int height, Rgba fill = {});
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgba;  // top row first

  Rgba At(int x, int y) const;
  void Set(int x, int y, Rgba c);  // outside the picture: nothing
  // Draws c over the pixel with coverage a (0..1) times c's own alpha.
  void Blend(int x, int y, Rgba c, float coverage = 1.0f);
  void FillRect(int x0, int y0, int x1, int y1, Rgba c);  // x1, y1 exclusive
  // Text in the built-in 5 x 7 capitals font, each font pixel scale × scale; '\n' starts a line.
  // Letters the font lacks are left as gaps.
  void Text(int x, int y, const std::string& text, int scale, Rgba c);
  static int TextWidth(const std::string& text, int scale);
};

bool EncodePng(const Image& image, bool alpha, std::vector<uint8_t>* out);
bool EncodeJpeg(const Image& image, int quality, std::vector<uint8_t>* out);
std::vector<uint8_t> EncodeBmp24(const Image& image);
std::vector<uint8_t> EncodeTga32(const Image& image);

}  // namespace datagen
