// Decoding of image files into processor-side pixels.
#include <SDL.h>
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <string>
#include <vector>

#include "d3dx9/d3dx9_image.h"
#include "support/image_files.h"

using kzd3dx9::CpuImage;

namespace {

// The top byte of an ARGB pixel.
uint32_t Alpha(uint32_t p) { return p >> 24; }

// True when each of the four 8-bit channels differs by no more than tolerance. For example,
// 0xFFAA0055 against 0xFFAB0054 passes with tolerance 1.
bool Near(uint32_t a, uint32_t b, int tolerance) {
  for (int s = 0; s < 32; s += 8) {
    int ca = (a >> s) & 0xFF, cb = (b >> s) & 0xFF;
    if (ca - cb > tolerance || cb - ca > tolerance) return false;
  }
  return true;
}

// Decodes and checks the result against expectOk, printing the decoder's error on a mismatch; the
// image is returned even when decoding fails.
CpuImage Decode(const std::vector<uint8_t>& bytes, bool expectOk = true) {
  CpuImage img;
  std::string error;
  bool ok = kzd3dx9::DecodeImage(bytes.data(), bytes.size(), &img, &error);
  EXPECT_EQ(ok, expectOk) << error;
  return img;
}

TEST(ImageDecode, PngKeepsAlphaAndReportsItsFormat) {
  std::vector<uint32_t> px = {0x80FF0000u, 0x00000000u, 0xFF00FF00u, 0x400000FFu};
  CpuImage img = Decode(testimg::Png(2, 2, px, true));
  ASSERT_EQ(img.width, 2);
  ASSERT_EQ(img.height, 2);
  EXPECT_EQ(img.sourceFormat, D3DFMT_A8R8G8B8);
  EXPECT_EQ(img.kind, kzd3dx9::ImageFileKind::Png);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(img.pixels[i], px[i]) << i;

  CpuImage rgb = Decode(testimg::Png(2, 2, px, false));
  EXPECT_EQ(rgb.sourceFormat, D3DFMT_X8R8G8B8);
  // Without alpha, a stored alpha of 0 comes back as 0xFF, so the fully transparent black pixel
  // reads 0xFF000000.
  EXPECT_EQ(rgb.pixels[1], 0xFF000000u);
  EXPECT_EQ(rgb.pixels[0], 0xFFFF0000u);
}

// The file's chunks with those naming a colour space (gAMA, sRGB, cHRM, iCCP) left out and the
// given one put after IHDR.
std::vector<uint8_t> WithColourChunk(const std::vector<uint8_t>& png, const char* type, std::vector<uint8_t> data) {
  // Reads a big-endian 32-bit value, as PNG stores chunk lengths.
  auto be32 = [](const uint8_t* p) { return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3]; };
  // 33 bytes are the 8-byte signature plus IHDR: 4 bytes of length, 4 of type, 13 of data and 4 of
  // CRC.
  std::vector<uint8_t> out(png.begin(), png.begin() + 33);  // the signature and IHDR
  std::vector<uint8_t> chunk(8);
  // Only the low byte of the length is set, so data must be shorter than 256 bytes.
  chunk[3] = static_cast<uint8_t>(data.size());
  std::memcpy(&chunk[4], type, 4);
  chunk.insert(chunk.end(), data.begin(), data.end());
  // The CRC covers the type and the data but not the length, and it is appended big-endian.
  const uint32_t crc = crc32(0, chunk.data() + 4, static_cast<uInt>(chunk.size() - 4));
  for (int i = 0; i < 4; ++i) chunk.push_back(static_cast<uint8_t>(crc >> (24 - 8 * i)));
  out.insert(out.end(), chunk.begin(), chunk.end());
  // Walks the chunks that follow IHDR. Each chunk is its data length plus 12 bytes of length, type
  // and CRC, and the loop stops once fewer than 12 bytes remain.
  for (size_t p = 33; p + 12 <= png.size();) {
    const size_t next = p + 12 + be32(&png[p]);
    const std::string id(png.begin() + static_cast<std::ptrdiff_t>(p) + 4,
                         png.begin() + static_cast<std::ptrdiff_t>(p) + 8);
    if (id != "gAMA" && id != "sRGB" && id != "cHRM" && id != "iCCP")
      out.insert(out.end(), png.begin() + static_cast<std::ptrdiff_t>(p),
                 png.begin() + static_cast<std::ptrdiff_t>(next));
    p = next;
  }
  return out;
}

// The texels are the file's stored values whatever gamma the file names (linear data such as
// normal maps and masks is tagged gAMA 1.0); 16-bit samples are scaled to 8 bits.
TEST(ImageDecode, PngSamplesAreTheStoredValuesWhateverTheFilesGamma) {
  std::vector<uint32_t> px(256);
  // Each channel follows its own ramp so that swapped channels would show up: alpha is 255-v, red
  // v, green 7v mod 256, blue 255-v. For v = 2 that gives 0xFD020EFD.
  for (uint32_t v = 0; v < 256; ++v) px[v] = (255 - v) << 24 | v << 16 | ((v * 7) & 0xFF) << 8 | (255 - v);
  std::vector<uint8_t> grey(256), grey16, rgb16;
  for (int v = 0; v < 256; ++v) {
    grey[static_cast<size_t>(v)] = static_cast<uint8_t>(v);
    for (int c = 0; c < 3; ++c) {
      // Multiplying by 257 widens an 8-bit value exactly (255 becomes 65535), so scaling back to 8
      // bits must return the original v.
      const uint16_t wide = static_cast<uint16_t>((c == 0 ? v : c == 1 ? (v * 7) & 0xFF : 255 - v) * 257);
      rgb16.insert(rgb16.end(), {static_cast<uint8_t>(wide), static_cast<uint8_t>(wide >> 8)});  // host order
    }
    grey16.insert(grey16.end(), {static_cast<uint8_t>(v * 257), static_cast<uint8_t>((v * 257) >> 8)});
  }
  const auto be = [](uint32_t g) {
    return std::vector<uint8_t>{static_cast<uint8_t>(g >> 24), static_cast<uint8_t>(g >> 16),
                                static_cast<uint8_t>(g >> 8), static_cast<uint8_t>(g)};
  };
  const std::vector<uint8_t> bgra = testimg::Png(256, 1, px, true), bgr = testimg::Png(256, 1, px, false);
  const std::vector<uint8_t> y8 = testimg::EncodePng(256, 1, PNG_FORMAT_GRAY, grey);
  const struct {
    const char* what;
    std::vector<uint8_t> file;
    bool alpha, greyOnly;
  } cases[] = {
      {"BGRA, gAMA 1.0", WithColourChunk(bgra, "gAMA", be(100000)), true, false},
      {"BGR, gAMA 1.0", WithColourChunk(bgr, "gAMA", be(100000)), false, false},
      {"grey, gAMA 1.0", WithColourChunk(y8, "gAMA", be(100000)), false, true},
      {"BGRA, gAMA 2.2", WithColourChunk(bgra, "gAMA", be(220000)), true, false},
      {"BGRA, gAMA 1/2.2", WithColourChunk(bgra, "gAMA", be(45455)), true, false},
      {"BGRA, sRGB", WithColourChunk(bgra, "sRGB", {0}), true, false},
      {"BGR, no colour chunk", WithColourChunk(bgr, "tEXt", {'a', 0, 'b'}), false, false},
      {"16-bit grey (gAMA 1.0)", testimg::EncodePng(256, 1, PNG_FORMAT_LINEAR_Y, grey16), false, true},
      {"16-bit RGB (gAMA 1.0)", testimg::EncodePng(256, 1, PNG_FORMAT_LINEAR_RGB, rgb16), false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const CpuImage img = Decode(c.file);
    ASSERT_EQ(img.pixels.size(), 256u);
    int wrong = 0;
    for (uint32_t v = 0; v < 256; ++v) {
      // A grey sample v must come back as an opaque grey with equal channels: v = 0x40 gives
      // 0xFF404040.
      uint32_t want = c.greyOnly ? 0xFF000000u | v * 0x010101u : px[v];
      if (!c.alpha) want |= 0xFF000000u;
      // Every mismatch is counted, but only the first four are printed.
      if (img.pixels[v] != want && wrong++ < 4) ADD_FAILURE() << v << ": " << std::hex << img.pixels[v] << " " << want;
    }
    EXPECT_EQ(wrong, 0);
  }
}

TEST(ImageDecode, JpegDecodesOpaqueColours) {
  std::vector<uint32_t> px(32 * 16);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 32; ++x) px[y * 32 + x] = x < 16 ? 0xFFFF0000u : 0xFF0000FFu;
  CpuImage img = Decode(testimg::Jpeg(32, 16, px));
  ASSERT_EQ(img.width, 32);
  EXPECT_EQ(img.sourceFormat, D3DFMT_X8R8G8B8);
  EXPECT_EQ(img.kind, kzd3dx9::ImageFileKind::Jpg);
  EXPECT_TRUE(Near(img.At(4, 8), 0xFFFF0000u, 12)) << std::hex << img.At(4, 8);
  EXPECT_TRUE(Near(img.At(28, 8), 0xFF0000FFu, 12)) << std::hex << img.At(28, 8);
}

TEST(ImageDecode, TgaOfBothDepths) {
  std::vector<uint32_t> px = {0x11223344u, 0xFF808080u, 0x00FFFFFFu, 0xC0102030u, 0xFF000000u, 0x7F7F7F7Fu};
  CpuImage a = Decode(testimg::Tga(3, 2, px, 32));
  ASSERT_EQ(a.width, 3);
  ASSERT_EQ(a.height, 2);
  EXPECT_EQ(a.sourceFormat, D3DFMT_A8R8G8B8);
  EXPECT_EQ(a.kind, kzd3dx9::ImageFileKind::Tga);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(a.pixels[i], px[i]) << i;
  CpuImage b = Decode(testimg::Tga(3, 2, px, 24));
  EXPECT_EQ(b.sourceFormat, D3DFMT_R8G8B8);
  // A 24-bit TGA stores no alpha, so each pixel is expected to come back opaque.
  for (int i = 0; i < 6; ++i) EXPECT_EQ(b.pixels[i], px[i] | 0xFF000000u) << i;
}

TEST(ImageDecode, BmpWriterRoundTrips) {
  std::vector<uint32_t> px = {0xFF102030u, 0x80405060u, 0x00708090u, 0xFFA0B0C0u, 0x01020304u, 0xFFFFFFFFu};
  // The pixels are written as a bitmap by the library's own encoder and then read back. With the
  // alpha flag set the format is A8R8G8B8; without it the format is R8G8B8 and alpha comes back as
  // 0xFF.
  CpuImage a = Decode(kzd3dx9::EncodeBmp(px.data(), 3, 2, 3, true));
  ASSERT_EQ(a.width, 3);
  ASSERT_EQ(a.height, 2);
  EXPECT_EQ(a.sourceFormat, D3DFMT_A8R8G8B8);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(a.pixels[i], px[i]) << i;
  CpuImage b = Decode(kzd3dx9::EncodeBmp(px.data(), 3, 2, 3, false));
  EXPECT_EQ(b.sourceFormat, D3DFMT_R8G8B8);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(b.pixels[i], px[i] | 0xFF000000u) << i;
}

// Bitmaps of the old 12-byte header (16-bit sides) and of run-length rows decode as they are.
TEST(ImageDecode, BmpOfTheOldHeaderAndOfRunLengthRows) {
  // 2 x 2, 24 bits, bottom-up: rows of 6 bytes padded to 8.
  std::vector<uint8_t> core = {'B', 'M', 42, 0, 0, 0, 0, 0, 0, 0, 26, 0, 0, 0, 12, 0, 0, 0, 2, 0, 2, 0, 1, 0, 24, 0};
  // The first stored row is the bottom one, read in BGR order: 0x102030 and white, then 2 padding
  // bytes. The second stored row is the top one: red and green.
  const uint8_t rows[16] = {0x30, 0x20, 0x10, 0xFF, 0xFF, 0xFF, 0, 0, 0x00, 0x00, 0xFF, 0x00, 0xFF, 0x00, 0, 0};
  core.insert(core.end(), rows, rows + 16);
  CpuImage a = Decode(core);
  ASSERT_EQ(a.width, 2);
  ASSERT_EQ(a.height, 2);
  EXPECT_EQ(a.sourceFormat, D3DFMT_R8G8B8);
  // Decoded pixels are in top-down order, so the second stored row appears at y = 0.
  EXPECT_EQ(a.At(0, 0), 0xFFFF0000u);
  EXPECT_EQ(a.At(1, 0), 0xFF00FF00u);
  EXPECT_EQ(a.At(0, 1), 0xFF102030u);
  EXPECT_EQ(a.At(1, 1), 0xFFFFFFFFu);

  // RLE8 of 3 x 2 over black and white: the bottom row a run of 3 white, the top row one black and
  // two white, each row ended, then the end of the picture.
  CpuImage b = Decode(testimg::Rle8Bmp(3, 2, {3, 1, 0, 0, 1, 0, 2, 1, 0, 0, 0, 1}));
  ASSERT_EQ(b.width, 3);
  ASSERT_EQ(b.height, 2);
  EXPECT_EQ(b.sourceFormat, D3DFMT_P8);
  // Rows come out top-down here as well: the run-length stream's second row (black, white, white)
  // comes first.
  EXPECT_EQ(b.pixels,
            (std::vector<uint32_t>{0xFF000000u, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu}));
}

TEST(ImageDecode, DxtBlocks) {
  // DXT1, four-colour mode: c0 = pure red, c1 = pure blue, indices 0,1,2,3 in the first row.
  std::vector<uint8_t> dxt1 = testimg::DdsHeader(4, 4, "DXT1");
  // The colours are little-endian RGB565: 0xF800 is red and 0x001F is blue. c0 > c1 selects
  // four-colour mode. The index byte 0xE4 holds the 2-bit indices 0, 1, 2, 3 from its low bits up.
  uint8_t b1[8] = {0x00, 0xF8, 0x1F, 0x00, 0xE4, 0xE4, 0xE4, 0xE4};
  dxt1.insert(dxt1.end(), b1, b1 + 8);
  CpuImage a = Decode(dxt1);
  EXPECT_EQ(a.sourceFormat, D3DFMT_DXT1);
  EXPECT_EQ(a.At(0, 0), 0xFFFF0000u);
  EXPECT_EQ(a.At(1, 0), 0xFF0000FFu);
  // Index 2 is (2·c0 + c1)/3, giving 0xAA red and 0x55 blue; index 3 is (c0 + 2·c1)/3. The
  // tolerance of 1 allows for rounding.
  EXPECT_TRUE(Near(a.At(2, 0), 0xFFAA0055u, 1)) << std::hex << a.At(2, 0);
  EXPECT_TRUE(Near(a.At(3, 0), 0xFF5500AAu, 1)) << std::hex << a.At(3, 0);

  // DXT1 three-colour mode (c0 <= c1): index 3 is transparent black.
  std::vector<uint8_t> dxt1t = testimg::DdsHeader(4, 4, "DXT1");
  // c0 = 0x001F and c1 = 0xF800, so c0 <= c1. Every index byte is 0xFF, which sets every texel to
  // index 3.
  uint8_t b2[8] = {0x1F, 0x00, 0x00, 0xF8, 0xFF, 0xFF, 0xFF, 0xFF};
  dxt1t.insert(dxt1t.end(), b2, b2 + 8);
  EXPECT_EQ(Decode(dxt1t).At(2, 2), 0x00000000u);

  // DXT5: alpha 255 and 0 with 8-step interpolation; colour white.
  std::vector<uint8_t> dxt5 = testimg::DdsHeader(4, 4, "DXT5");
  // The 3-bit alpha indices start at byte 2. 0x08 puts 0 in bits 0–2 for pixel 0 and 1 in bits 3–5
  // for pixel 1. Index 1 names alpha1, which is 0.
  uint8_t b5[16] = {255,  0,    0x08, 0,    0, 0, 0, 0,  // pixel 0 index 0 (255), pixel 1 index 1 (0)
                    0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0};
  dxt5.insert(dxt5.end(), b5, b5 + 16);
  CpuImage c = Decode(dxt5);
  EXPECT_EQ(c.sourceFormat, D3DFMT_DXT5);
  EXPECT_EQ(c.At(0, 0), 0xFFFFFFFFu);
  EXPECT_EQ(c.At(1, 0), 0x00FFFFFFu);
  // Pixel 2's index is also 0, so it gets alpha0, which is 255.
  EXPECT_EQ(Alpha(c.At(2, 0)), 255u);

  // Uncompressed 32-bit with masks.
  std::vector<uint8_t> raw = testimg::DdsHeader(2, 1, nullptr);
  uint8_t p[8] = {0x30, 0x20, 0x10, 0x80, 0xFF, 0xFF, 0xFF, 0x00};
  raw.insert(raw.end(), p, p + 8);
  CpuImage d = Decode(raw);
  EXPECT_EQ(d.sourceFormat, D3DFMT_A8R8G8B8);
  // The four stored bytes 30 20 10 80, read as a little-endian word, give ARGB 0x80102030.
  EXPECT_EQ(d.At(0, 0), 0x80102030u);
  EXPECT_EQ(d.At(1, 0), 0x00FFFFFFu);
}

// Every malformed file is a clean failure.
TEST(ImageDecode, MalformedFilesFail) {
  std::vector<uint32_t> px(16 * 16, 0xFF336699u);
  std::vector<uint8_t> png = testimg::Png(16, 16, px, true);
  std::vector<uint8_t> jpg = testimg::Jpeg(16, 16, px);
  std::vector<uint8_t> bmp = kzd3dx9::EncodeBmp(px.data(), 16, 16, 16, false);
  std::vector<uint8_t> tga = testimg::Tga(16, 16, px, 32);
  std::vector<uint8_t> dds = testimg::DdsHeader(16, 16, "DXT5");
  // Room for the 16 DXT5 blocks of 16 bytes that a 16 × 16 image needs.
  dds.resize(dds.size() + 16 * 16);
  std::vector<uint8_t> hugeBmp = bmp;
  // Offset 18 is the width field of the bitmap's info header.
  testimg::Put32(hugeBmp, 18, 0x7FFFFFFF);
  std::vector<uint8_t> hugeDds = dds;
  // Offset 12 is the height field of the DDS header, after the 4-byte magic, the size and the
  // flags.
  testimg::Put32(hugeDds, 12, 0x40000000);
  std::vector<uint8_t> unknownDds = dds;
  // Offset 84 is the first byte of the pixel format's compression code.
  unknownDds[84] = 'A';
  std::vector<uint8_t> badTga = tga;
  // 7 is not a defined TGA image type.
  badTga[2] = 7;
  // Headers that promise far more pixels than the file can hold are refused before anything is
  // sized by them: run-length TGA of 2048 x 2048 in 40 bytes, a PNG whose IHDR says 2048 x 2048;
  // past the pixel budget, whatever the bytes: 16000 x 16000, 16384 x 16384.
  std::vector<uint8_t> hugeRleTga(tga.begin(), tga.begin() + 40);
  // Type 10 is run-length true colour; the width and height are little-endian 16-bit values at
  // offsets 12 and 14.
  hugeRleTga[2] = 10;
  hugeRleTga[13] = hugeRleTga[15] = 0x08;
  std::vector<uint8_t> overBudgetTga = hugeRleTga;
  overBudgetTga[12] = overBudgetTga[14] = 0x80;
  // 0x3E80 is 16000 on each side.
  overBudgetTga[13] = overBudgetTga[15] = 0x3E;
  std::vector<uint8_t> wideTga = tga;
  wideTga[12] = 0x20;
  wideTga[13] = 0x4E;  // 20000
  // Overwrites IHDR's width and height and recomputes its CRC over the type and the 13 data bytes
  // (offsets 12 to 28), then stores the CRC big-endian at 29 to 32. Without the new CRC, the file
  // would fail on its checksum instead of its size.
  auto pngOfSide = [&](uint32_t bigEndianSide) {
    std::vector<uint8_t> out = png;
    testimg::Put32(out, 16, bigEndianSide);
    testimg::Put32(out, 20, bigEndianSide);
    uint32_t crc = crc32(0, out.data() + 12, 17);
    for (int i = 0; i < 4; ++i) out[29 + i] = static_cast<uint8_t>(crc >> (24 - 8 * i));
    return out;
  };
  std::vector<uint8_t> hugePng = pngOfSide(0x00080000u);        // big-endian 2048
  std::vector<uint8_t> overBudgetPng = pngOfSide(0x00400000u);  // 16384

  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    const char* reason = nullptr;
  } cases[] = {
      {"zero bytes", {}},
      {"truncated png", std::vector<uint8_t>(png.begin(), png.begin() + png.size() / 2)},
      {"png signature only", std::vector<uint8_t>(png.begin(), png.begin() + 8)},
      {"truncated jpeg", std::vector<uint8_t>(jpg.begin(), jpg.begin() + jpg.size() / 2)},
      {"truncated bmp", std::vector<uint8_t>(bmp.begin(), bmp.begin() + 60)},
      {"bmp header only", std::vector<uint8_t>(bmp.begin(), bmp.begin() + 20)},
      {"bmp of absurd width", hugeBmp},
      {"truncated tga", std::vector<uint8_t>(tga.begin(), tga.begin() + 40)},
      {"tga of unknown type", badTga},
      {"truncated dds", std::vector<uint8_t>(dds.begin(), dds.begin() + 200)},
      {"dds of absurd height", hugeDds},
      {"dds of unknown compression", unknownDds},
      {"text", std::vector<uint8_t>{'h', 'e', 'l', 'l', 'o'}},
      {"bmp cut inside its rows", std::vector<uint8_t>(bmp.begin(), bmp.end() - 100), "BMP data truncated"},
      {"run-length tga promising 2048 x 2048", hugeRleTga, "TGA data truncated"},
      {"run-length tga of 16000 x 16000", overBudgetTga, "TGA size out of range"},
      {"tga wider than any texture", wideTga, "TGA size out of range"},
      {"png promising 2048 x 2048", hugePng, "PNG data truncated"},
      {"png of 16384 x 16384", overBudgetPng, "PNG size out of range"},
  };
  for (const Case& c : cases) {
    CpuImage img;
    std::string error;
    EXPECT_FALSE(kzd3dx9::DecodeImage(c.bytes.data(), c.bytes.size(), &img, &error)) << c.name;
    // On any failure the output must hold no pixels and the error must say something; when a case
    // names a reason, the error must match it exactly.
    EXPECT_TRUE(img.pixels.empty()) << c.name;
    EXPECT_FALSE(error.empty()) << c.name;
    if (c.reason) {
      EXPECT_EQ(error, c.reason) << c.name;
    }
  }
}

}  // namespace
