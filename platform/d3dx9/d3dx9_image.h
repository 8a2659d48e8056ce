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
