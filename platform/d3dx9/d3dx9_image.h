// Image files decoded to 32-bit pixels on the processor, and the BMP writer. Used by the D3DX
// texture functions; independent of the device, so it runs on any thread.
#pragma once

#include "d3d9types.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace kzd3dx9 {

// File kinds, numbered like D3DXIMAGE_FILEFORMAT.
enum class ImageFileKind : int { Bmp = 0, Jpg = 1, Tga = 2, Png = 3, Dds = 4 };

// A decoded image: rows from the top, each pixel a D3DCOLOR (A8R8G8B8: bytes blue, green, red,
// alpha in memory). Sources without alpha decode with alpha 255.
struct CpuImage {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> pixels;
  D3DFORMAT sourceFormat = D3DFMT_UNKNOWN;  // the file's own pixel format
  ImageFileKind kind = ImageFileKind::Bmp;

  uint32_t At(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

// Largest side accepted from a file (the largest texture side of the device).
constexpr int kMaxImageSide = 16384;

// The pixel budget of an image and of the texture made from it: 4096 x 2048 pixels, 32 MB a
// level. A texture holds the decoded image, its first level and its mip chain at once, and a
// small PNG or JPEG can ask for any size, so within this budget any image file of a few kilobytes
// costs less than 128 MB; an image past it is refused before its pixels are allocated.
constexpr int64_t kMaxImagePixels = int64_t{4096} * 2048;

// Every decoder also refuses a header that asks for more pixels than the bytes after it can
// code, before anything is sized by it, at the densest coding the format allows:
// - PNG: deflate packs at most about 1032 bytes of rows into one (a match of 258 bytes in two
//   bits); rows of more than 1100 times the file's size are refused.
// - JPEG (Huffman-coded): every 8 x 8 block of the first scan takes at least one bit, and a
//   progressive file begins with its DC scan. A file of more than kMaxJpegScans scans is refused:
//   each scan runs over the whole picture, so a few bytes a scan would buy seconds of decoding.
// - BMP run-length (RLE8, RLE4): a run codes at most 255 pixels in two bytes. Uncompressed rows
//   must all be there (the last without its padding).
// - TGA run-length: a packet codes at most 128 pixels in a header byte and one pixel.
//   Uncompressed pixels must all be there.
// - DDS: every block or pixel of the top level must be there.
constexpr int kMaxJpegScans = 100;

// Decodes an image from memory; the kind is found from the contents (PNG, JPEG, BMP, DDS by their
// signatures, TGA by a plausible header). False with a reason in *error when it does not decode.
bool DecodeImage(const uint8_t* data, size_t size, CpuImage* out, std::string* error = nullptr);

// Reads and decodes a file (path as given, UTF-8).
bool ReadImageFile(const char* path, CpuImage* out, std::string* error = nullptr);

// Opens a file the way the engine names it: '\\' separates folders, and a name not found as
// written is looked up in its folder without regard to ASCII case.
FILE* OpenFile(const char* path, const char* mode);

// Reads a whole file into memory (opened with OpenFile); false when it cannot be opened or read.
bool ReadWholeFile(const char* path, std::vector<uint8_t>* out);

// Encodes pixels (rows from the top, A8R8G8B8) as an uncompressed bottom-up BMP: 32 bits per
// pixel keeping alpha when withAlpha is set, else 24 bits.
std::vector<uint8_t> EncodeBmp(const uint32_t* pixels, int width, int height, int pitchPixels, bool withAlpha);

// Decodes the uncompressed and DXT1/3/5 layouts of a DDS file (top-level image only).
bool DecodeDds(const uint8_t* data, size_t size, CpuImage* out, std::string* error);

// Decodes one 4x4 DXT block into 16 pixels (A8R8G8B8). format is D3DFMT_DXT1 ... D3DFMT_DXT5.
void DecodeDxtBlock(D3DFORMAT format, const uint8_t* block, uint32_t out[16]);

}  // namespace kzd3dx9
