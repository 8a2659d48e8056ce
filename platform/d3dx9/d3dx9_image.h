// Image files decoded to 32-bit pixels on the processor, and the BMP writer. Used by the D3DX
// texture functions; independent of the device, so it runs on any thread.
#pragma once

#include <d3d9types.h>
#include <d3dx9tex.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace kzd3dx9 {

// File kinds, numbered like D3DXIMAGE_FILEFORMAT.
enum class ImageFileKind : int { Bmp = 0, Jpg = 1, Tga = 2, Png = 3, Dds = 4 };

// What a decoder tells of an image: its size, from the header, and once it is decoded the
// file's own pixel format.
struct ImageHeader {
  int width = 0;
  int height = 0;
  D3DFORMAT sourceFormat = D3DFMT_UNKNOWN;  // the file's own pixel format
  ImageFileKind kind = ImageFileKind::Bmp;
};

// A decoded image: rows from the top, each pixel a D3DCOLOR (A8R8G8B8: bytes blue, green, red,
// alpha in memory). Sources without alpha decode with alpha 255.
struct CpuImage : ImageHeader {
  std::vector<uint32_t> pixels;

  uint32_t At(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

// Where a decoder writes an image's rows, from the top, each of width pixels laid out as in
// CpuImage. What is made from the image (a texture's first level) is made as the rows come, so
// the whole image need not be held beside it.
class ImageRows {
 public:
  virtual ~ImageRows() = default;
  // The size, before any row. held: the bytes the decoder keeps while it writes the rows (a
  // JPEG's coefficients when it has several scans, the picture SDL decoded a BMP or TGA into);
  // heldUnlessWhole: the bytes it keeps besides unless Whole() takes the rows (a PNG is then
  // decoded at its own channels first). False stops the decoder.
  virtual bool Begin(int width, int height, uint64_t held, uint64_t heldUnlessWhole) = 0;
  // Where the decoder may write all the rows at once, *pitch pixels apart; null where it may not.
  virtual uint32_t* Whole(size_t* pitch) = 0;
  // Where row y is written; RowDone(y) once it is (for every row, also after a write to Whole()).
  virtual uint32_t* Row(int y) = 0;
  virtual void RowDone(int y) = 0;
  // After Begin: by how much (1, 2, 4 or 8) the decoder may divide the image's sides as it
  // decodes, where what is made from it was halved to fit and is that much smaller anyway (a
  // JPEG's DCT scaling). A decoder that divides them tells the sides of the rows it then writes
  // with Scaled, before the first row.
  virtual int ScaleDown() const { return 1; }
  virtual void Scaled(int /*width*/, int /*height*/) {}
};

// Largest side accepted from a file (the largest texture side of the device).
constexpr int kMaxImageSide = 16384;

// An image's pixels are within D3DX_TEXTURE_PIXELS_MAX (4096 x 4096): a small PNG or JPEG can
// ask for any size, and an image past it is refused before anything is sized by it.
//
// Every decoder also refuses a header that asks for more pixels than the bytes after it can
// code, before anything is sized by it, at the densest coding the format allows:
// - PNG: deflate packs at most about 1032 bytes of rows into one (a match of 258 bytes in two
//   bits); rows of more than 1100 times the file's size are refused.
// - JPEG (Huffman-coded): every 8 x 8 block of every component takes at least one bit (each
//   component's DC coefficients are coded block by block before anything else of it), and a
//   progressive file begins with a DC scan. Past kMaxJpegScans scans, or scans that together
//   visit more than kMaxJpegPasses times every coefficient, a file is refused: a scan of a few
//   bytes (a run of empty blocks) covers all its component's blocks, so a few bytes a scan would
//   buy seconds of decoding. Arithmetic-coded scans, which take no least number of bits a
//   block, are held to the same passes.
// - BMP run-length (RLE8, RLE4): a run codes at most 255 pixels in two bytes. Uncompressed rows
//   must all be there (the last without its padding).
// - TGA run-length: a packet codes at most 128 pixels in a header byte and one pixel.
//   Uncompressed pixels must all be there.
// - DDS: every block or pixel of the top level must be there.
constexpr int kMaxJpegScans = 100;
constexpr int kMaxJpegPasses = 6;

// What a texture made from a small image file may cost. Its first level (at most 64 MB, within
// D3DX_TEXTURE_PIXELS_MAX) is made from the rows as they are decoded, and its mip chain (a third
// of it) once the decoder is done; beside the first level the decoder may hold memory of its
// own (ImageRows::Begin). Where the two pass kLoadBytesMax and the decoder holds more than
// kHeldPerFileByteMax bytes for each byte of the file, the texture is halved, longer side first,
// until they are within (a JPEG is then decoded at the DCT scale that still covers it, for less
// work: ImageRows::ScaleDown). A progressive JPEG keeps 128 bytes of coefficients for each 8 x 8
// block, so one of 64 KB can hold 64 MB of them, and with arithmetic coding a few hundred bytes
// can hold 96 MB; a photograph has several bytes a block, and a real file keeps its whole
// texture. So an image file of at most 64 KB costs less than 128 MB.
constexpr uint64_t kLoadBytesMax = uint64_t{112} << 20;
constexpr uint64_t kHeldPerFileByteMax = 256;

// Decodes an image from memory; the kind is found from the contents (PNG, JPEG, BMP, DDS by their
// signatures, TGA by a plausible header). False with a reason in *error when it does not decode.
bool DecodeImage(const uint8_t* data, size_t size, CpuImage* out, std::string* error = nullptr);

// Decodes an image from memory into rows, as DecodeImage does: *header gets the size before
// rows->Begin and the source format once the rows are written.
bool DecodeImageRows(const uint8_t* data, size_t size, ImageRows* rows, ImageHeader* header,
                     std::string* error = nullptr);

// Reads and decodes a file (path as given, UTF-8).
bool ReadImageFile(const char* path, CpuImage* out, std::string* error = nullptr);

// Reads a whole file into memory through the file layer ('\\' separates folders, and a name not
// found as written is looked up in its folder without regard to ASCII case); false when it cannot
// be opened or read.
bool ReadWholeFile(const char* path, std::vector<uint8_t>* out);

// Encodes pixels (rows from the top, A8R8G8B8) as an uncompressed bottom-up BMP: 32 bits per
// pixel keeping alpha when withAlpha is set, else 24 bits.
std::vector<uint8_t> EncodeBmp(const uint32_t* pixels, int width, int height, int pitchPixels, bool withAlpha);

// Decodes the uncompressed and DXT1/3/5 layouts of a DDS file (top-level image only).
bool DecodeDds(const uint8_t* data, size_t size, CpuImage* out, std::string* error);

// Decodes one 4x4 DXT block into 16 pixels (A8R8G8B8). format is D3DFMT_DXT1 ... D3DFMT_DXT5.
void DecodeDxtBlock(D3DFORMAT format, const uint8_t* block, uint32_t out[16]);

}  // namespace kzd3dx9
