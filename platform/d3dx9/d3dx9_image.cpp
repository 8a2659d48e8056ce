// Decoders of PNG (libpng), JPEG (libjpeg), BMP and TGA (SDL2_image) and DDS (ours), each
// refusing truncated or oversized files with a message, and the BMP writer.
#include "d3dx9/d3dx9_image.h"

#include <SDL.h>
#include <SDL_image.h>
#include <jerror.h>
#include <jpeglib.h>
#include <png.h>
#include <sys/stat.h>
#include <win32_file.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>

#include "d3dx9/d3dx9_bytes.h"

namespace kzd3dx9 {
namespace {

void SetError(std::string* error, const char* text) {
  if (error) *error = text;
}

// Each side within the largest texture side, and the pixels within the budget.
bool SizeAccepted(long long w, long long h) {
  return w > 0 && h > 0 && w <= kMaxImageSide && h <= kMaxImageSide && w * h <= D3DX_TEXTURE_PIXELS_MAX;
}

// The rows of a CpuImage.
class ImageInMemory : public ImageRows {
 public:
  explicit ImageInMemory(CpuImage* image) : image_(image) {}
  bool Begin(int width, int height, uint64_t, uint64_t) override {
    image_->pixels.assign(static_cast<size_t>(width) * height, 0);
    return true;
  }
  uint32_t* Whole(size_t* pitch) override {
    *pitch = static_cast<size_t>(image_->width);
    return image_->pixels.data();
  }
  uint32_t* Row(int y) override { return &image_->pixels[static_cast<size_t>(y) * image_->width]; }
  void RowDone(int) override {}

 private:
  CpuImage* image_;
};

// ---- PNG (libpng: the simplified reader for the header, the full one for the pixels) ----

// Deflate's best ratio is about 1032 to 1; the margin covers the zlib and chunk framing.
constexpr uint64_t kDeflateRatioMax = 1100;

// A row of the PNG reader's samples (grey, grey and alpha, BGR or BGRA, 8 bits each) as pixels.
void ExpandPngRow(const uint8_t* in, int channels, int width, uint32_t* out) {
  for (int x = 0; x < width; ++x, in += channels) {
    switch (channels) {
      case 1: out[x] = 0xFF000000u | in[0] * 0x010101u; break;
      case 2: out[x] = static_cast<uint32_t>(in[1]) << 24 | in[0] * 0x010101u; break;
      case 3: out[x] = 0xFF000000u | static_cast<uint32_t>(in[2]) << 16 | in[1] << 8 | in[0]; break;
      default: std::memcpy(&out[x], in, 4);
    }
  }
}

struct PngSource {
  const uint8_t* data;
  size_t size;
  size_t at;
  jmp_buf jump;
  char message[128];
};

void PngRead(png_structp png, png_bytep out, size_t n) {
  auto* src = static_cast<PngSource*>(png_get_io_ptr(png));
  if (n > src->size - src->at) png_error(png, "PNG data truncated");
  std::memcpy(out, src->data + src->at, n);
  src->at += n;
}

[[noreturn]] void PngFail(png_structp png, png_const_charp message) {
  auto* src = static_cast<PngSource*>(png_get_error_ptr(png));
  std::snprintf(src->message, sizeof src->message, "%s", message && message[0] ? message : "PNG data not readable");
  std::longjmp(src->jump, 1);
}

void PngWarn(png_structp, png_const_charp) {}

// The rows of the file into rows[y], 8 bits a sample as they are stored: no gamma or colour
// conversion whatever the file's gAMA, sRGB, cHRM or iCCP chunks say (a texture's texels are
// its file's values, as the other image formats give them). A palette is expanded, transparency
// becomes alpha, 16-bit samples are scaled to 8 and fewer bits widened; with bgra, grey becomes
// BGR and opaque pixels get an alpha of 255, else the file's own channels are kept (grey, grey
// and alpha, BGR, BGRA); rowBytes is what a row of them takes. False with the message on a file
// that does not decode.
bool PngDecodeRows(PngSource* src, bool bgra, png_bytep* rows, size_t rowBytes) {
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, src, PngFail, PngWarn);
  if (!png) return std::snprintf(src->message, sizeof src->message, "no room for the PNG decoder"), false;
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    return std::snprintf(src->message, sizeof src->message, "no room for the PNG decoder"), false;
  }
  if (setjmp(src->jump)) {
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  png_set_read_fn(png, src, PngRead);
  png_read_info(png, info);
  const int type = png_get_color_type(png, info);
  png_set_expand(png);
  png_set_scale_16(png);
  if (type & PNG_COLOR_MASK_COLOR) png_set_bgr(png);
  if (bgra) {
    if (!(type & PNG_COLOR_MASK_COLOR)) png_set_gray_to_rgb(png);
    png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);  // no effect where the file has alpha
  }
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
  if (png_get_rowbytes(png, info) != rowBytes) png_error(png, "PNG data not readable");
  png_read_image(png, rows);
  png_destroy_read_struct(&png, &info, nullptr);
  return true;
}

bool DecodePng(const uint8_t* data, size_t size, ImageRows* rows, ImageHeader* out, std::string* error) {
  png_image image;
  std::memset(&image, 0, sizeof(image));
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, data, size)) {
    SetError(error, image.message[0] ? image.message : "PNG header not readable");
    png_image_free(&image);
    return false;
  }
  const png_uint_32 fileFormat = image.format;
  const png_uint_32 width = image.width, height = image.height;
  png_image_free(&image);
  if (!SizeAccepted(width, height)) {
    SetError(error, "PNG size out of range");
    return false;
  }
  // The pixels are sized from the header: a file too short to hold its rows even at deflate's
  // best ratio (about 1032 to 1) is refused before that. The rows from IHDR (which libpng has
  // checked): bit depth at 24, colour type at 25, interlace at 28; an interlaced image has a
  // filter byte in each row of each pass, counted here as none.
  const uint32_t depth = data[24], colourType = data[25];
  const uint32_t channels = colourType == 2 ? 3 : colourType == 4 ? 2 : colourType == 6 ? 4 : 1;
  const uint64_t rowBytes = (static_cast<uint64_t>(width) * channels * depth + 7) / 8;
  const uint64_t leastRaw = static_cast<uint64_t>(height) * (rowBytes + (data[28] ? 0 : 1));
  if (leastRaw > static_cast<uint64_t>(size) * kDeflateRatioMax) {
    SetError(error, "PNG data truncated");
    return false;
  }
  D3DFORMAT src;
  if (fileFormat & PNG_FORMAT_FLAG_COLORMAP) {
    src = D3DFMT_P8;
  } else if (fileFormat & PNG_FORMAT_FLAG_COLOR) {
    if (fileFormat & PNG_FORMAT_FLAG_LINEAR)
      src = D3DFMT_A16B16G16R16;
    else
      src = (fileFormat & PNG_FORMAT_FLAG_ALPHA) ? D3DFMT_A8R8G8B8 : D3DFMT_X8R8G8B8;
  } else {
    if (fileFormat & PNG_FORMAT_FLAG_LINEAR)
      src = D3DFMT_L16;
    else
      src = (fileFormat & PNG_FORMAT_FLAG_ALPHA) ? D3DFMT_A8L8 : D3DFMT_L8;
  }
  const int w = static_cast<int>(width), h = static_cast<int>(height);
  out->width = w;
  out->height = h;
  out->sourceFormat = src;
  out->kind = ImageFileKind::Png;
  // Rows that cannot be written where they go are decoded first at the file's own channels (8
  // bits each), which for a grey file is a quarter of the pixels.
  const int ownChannels = ((fileFormat & PNG_FORMAT_FLAG_COLOR) ? 3 : 1) +
                          ((fileFormat & PNG_FORMAT_FLAG_ALPHA) ? 1 : 0);
  const uint64_t ownBytes = static_cast<uint64_t>(w) * h * ownChannels;
  if (!rows->Begin(w, h, 0, ownBytes)) {
    SetError(error, "no room for the PNG's texture");
    return false;
  }
  PngSource source{data, size, 0, {}, {}};
  std::vector<png_bytep> rowPointers(static_cast<size_t>(h));
  size_t pitch = 0;
  if (uint32_t* whole = rows->Whole(&pitch)) {
    for (int y = 0; y < h; ++y) rowPointers[static_cast<size_t>(y)] = reinterpret_cast<png_bytep>(whole + y * pitch);
    if (!PngDecodeRows(&source, true, rowPointers.data(), static_cast<size_t>(w) * 4)) {
      SetError(error, source.message);
      return false;
    }
    for (int y = 0; y < h; ++y) rows->RowDone(y);
    return true;
  }
  const size_t ownRow = static_cast<size_t>(w) * ownChannels;
  std::vector<uint8_t> samples(ownBytes);
  for (int y = 0; y < h; ++y) rowPointers[static_cast<size_t>(y)] = &samples[static_cast<size_t>(y) * ownRow];
  if (!PngDecodeRows(&source, false, rowPointers.data(), ownRow)) {
    SetError(error, source.message);
    return false;
  }
  for (int y = 0; y < h; ++y) {
    ExpandPngRow(&samples[static_cast<size_t>(y) * ownRow], ownChannels, w, rows->Row(y));
    rows->RowDone(y);
  }
  return true;
}

// ---- JPEG (libjpeg; errors and a premature end of data jump out of the decoder) ----

struct JpegError {
  jpeg_error_mgr mgr;
  jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};

void JpegErrorExit(j_common_ptr cinfo) {
  JpegError* err = reinterpret_cast<JpegError*>(cinfo->err);
  (*cinfo->err->format_message)(cinfo, err->message);
  std::longjmp(err->jump, 1);
}

void JpegMessage(j_common_ptr cinfo, int level) {
  // A file that ends inside its data is a failure, not a half-grey picture.
  if (level < 0 && cinfo->err->msg_code == JWRN_JPEG_EOF) JpegErrorExit(cinfo);
}

// The 8 x 8 blocks of all components (before the padding of whole MCUs).
uint64_t JpegBlocks(const jpeg_decompress_struct* cinfo) {
  uint64_t blocks = 0;
  for (int i = 0; i < cinfo->num_components; ++i)
    blocks += static_cast<uint64_t>(cinfo->comp_info[i].width_in_blocks) * cinfo->comp_info[i].height_in_blocks;
  return blocks;
}

// The scans read so far and the coefficients they visit, against the limits.
struct JpegProgress {
  jpeg_progress_mgr mgr;  // first, so the decoder's pointer to it is one to this
  int scan = 0;           // the last scan counted
  uint64_t visits = 0;    // blocks times the coefficients each scan codes of them
  uint64_t visitsMax = 0;
};

// Refuses the file when it passes kMaxJpegScans scans, or its scans visit more than
// kMaxJpegPasses times every coefficient; called by the decoder as it reads the scans, each
// counted before its data is decoded.
void JpegScanCount(j_common_ptr common) {
  auto* cinfo = reinterpret_cast<j_decompress_ptr>(common);
  auto* progress = reinterpret_cast<JpegProgress*>(cinfo->progress);
  if (cinfo->input_scan_number == progress->scan) return;
  progress->scan = cinfo->input_scan_number;
  JpegError* err = reinterpret_cast<JpegError*>(cinfo->err);
  if (progress->scan > kMaxJpegScans) {
    std::snprintf(err->message, sizeof(err->message), "JPEG of more than %d scans", kMaxJpegScans);
    std::longjmp(err->jump, 1);
  }
  uint64_t blocks = 0;
  for (int i = 0; i < cinfo->comps_in_scan; ++i)
    blocks += static_cast<uint64_t>(cinfo->cur_comp_info[i]->width_in_blocks) *
              cinfo->cur_comp_info[i]->height_in_blocks;
  const int coefficients = cinfo->progressive_mode ? std::max(1, cinfo->Se - cinfo->Ss + 1) : DCTSIZE2;
  progress->visits += blocks * static_cast<uint64_t>(coefficients);
  if (progress->visits > progress->visitsMax) {
    std::snprintf(err->message, sizeof(err->message), "JPEG scans of more than %d passes over its coefficients",
                  kMaxJpegPasses);
    std::longjmp(err->jump, 1);
  }
}

// The decoder is run in two steps kept apart from C++ objects, so the long jump skips no
// destructor: the header, with the checks of the size, then the pixels, written into the rows
// that are made ready between the two. *held: the bytes of the coefficients of a file of
// several scans, which the decoder keeps until its last row.
bool JpegHeader(jpeg_decompress_struct* cinfo, JpegError* err, JpegProgress* progress, const uint8_t* data, size_t size,
                int* w, int* h, bool* gray, uint64_t* held) {
  if (setjmp(err->jump)) return false;
  jpeg_mem_src(cinfo, data, static_cast<unsigned long>(size));
  jpeg_read_header(cinfo, TRUE);
  if (!SizeAccepted(cinfo->image_width, cinfo->image_height)) {
    std::snprintf(err->message, sizeof(err->message), "JPEG size out of range");
    return false;
  }
  if (cinfo->jpeg_color_space == JCS_CMYK || cinfo->jpeg_color_space == JCS_YCCK) {
    std::snprintf(err->message, sizeof(err->message), "CMYK JPEG not supported");
    return false;
  }
  // A progressive file codes each component's DC coefficients before anything else of it.
  if (cinfo->progressive_mode && (cinfo->Ss != 0 || cinfo->Ah != 0)) {
    std::snprintf(err->message, sizeof(err->message), "JPEG scans out of order");
    return false;
  }
  // The bytes after the first scan's header: at least a bit for each block of every component
  // (a Huffman code is at least one bit long, and every component's DC coefficients are coded
  // block by block, in the first scan or a later one; arithmetic coding has no such least).
  const uint64_t blocks = JpegBlocks(cinfo);
  if (!cinfo->arith_code && static_cast<uint64_t>(cinfo->src->bytes_in_buffer) * 8 < blocks) {
    std::snprintf(err->message, sizeof(err->message), "JPEG data truncated");
    return false;
  }
  progress->visitsMax = blocks * DCTSIZE2 * kMaxJpegPasses;
  // A file of several scans keeps every coefficient until its last row, as the decoder
  // allocates them: each component's blocks in whole MCUs, 64 coefficients a block.
  *held = 0;
  if (jpeg_has_multiple_scans(cinfo))
    for (int i = 0; i < cinfo->num_components; ++i) {
      const jpeg_component_info& c = cinfo->comp_info[i];
      const uint64_t across = (c.width_in_blocks + c.h_samp_factor - 1) / c.h_samp_factor * c.h_samp_factor;
      const uint64_t down = (c.height_in_blocks + c.v_samp_factor - 1) / c.v_samp_factor * c.v_samp_factor;
      *held += across * down * sizeof(JBLOCK);
    }
  *gray = cinfo->jpeg_color_space == JCS_GRAYSCALE;
  cinfo->out_color_space = JCS_EXT_BGRA;
  jpeg_calc_output_dimensions(cinfo);
  *w = static_cast<int>(cinfo->output_width);
  *h = static_cast<int>(cinfo->output_height);
  return true;
}

bool JpegPixels(jpeg_decompress_struct* cinfo, JpegError* err, ImageRows* rows) {
  if (setjmp(err->jump)) return false;
  // Where the rows are to be shrunk anyway, the inverse DCT makes them smaller for less work.
  if (const int scale = rows->ScaleDown(); scale > 1) {
    cinfo->scale_num = 1;
    cinfo->scale_denom = static_cast<unsigned int>(scale);
    jpeg_calc_output_dimensions(cinfo);
    rows->Scaled(static_cast<int>(cinfo->output_width), static_cast<int>(cinfo->output_height));
  }
  jpeg_start_decompress(cinfo);
  while (cinfo->output_scanline < cinfo->output_height) {
    const int y = static_cast<int>(cinfo->output_scanline);
    uint32_t* row = rows->Row(y);
    JSAMPROW samples = reinterpret_cast<JSAMPROW>(row);
    jpeg_read_scanlines(cinfo, &samples, 1);
    for (JDIMENSION x = 0; x < cinfo->output_width; ++x) row[x] |= 0xFF000000u;
    rows->RowDone(y);
  }
  jpeg_finish_decompress(cinfo);
  return true;
}

bool DecodeJpeg(const uint8_t* data, size_t size, ImageRows* rows, ImageHeader* out, std::string* error) {
  jpeg_decompress_struct cinfo;
  JpegError err;
  err.message[0] = 0;
  cinfo.err = jpeg_std_error(&err.mgr);
  err.mgr.error_exit = JpegErrorExit;
  err.mgr.emit_message = JpegMessage;
  jpeg_create_decompress(&cinfo);
  JpegProgress progress{};
  progress.mgr.progress_monitor = JpegScanCount;
  cinfo.progress = &progress.mgr;
  int w = 0, h = 0;
  bool gray = false;
  uint64_t held = 0;
  bool ok = JpegHeader(&cinfo, &err, &progress, data, size, &w, &h, &gray, &held);
  if (ok) {
    out->width = w;
    out->height = h;
    out->sourceFormat = gray ? D3DFMT_L8 : D3DFMT_X8R8G8B8;
    out->kind = ImageFileKind::Jpg;
    ok = rows->Begin(w, h, held, 0);
    if (!ok) std::snprintf(err.message, sizeof(err.message), "no room for the JPEG's texture");
  }
  if (ok) ok = JpegPixels(&cinfo, &err, rows);
  jpeg_destroy_decompress(&cinfo);
  if (!ok) {
    SetError(error, err.message[0] ? err.message : "JPEG not readable");
    return false;
  }
  return true;
}

// ---- BMP and TGA (SDL2_image from memory) ----

// SDL keeps per-thread data (its error text) for every thread that calls it, and frees it by
// itself only on the threads it made. Images are decoded on the engine's own threads too (the
// model loader), so a thread that decoded one gives that data back when it ends.
struct SdlThreadData {
  ~SdlThreadData() { SDL_TLSCleanup(); }
};

// Writes the picture SDL decodes into the rows; *alpha (where given) tells whether any pixel is
// not opaque.
bool DecodeWithSdl(const uint8_t* data, size_t size, const char* type, ImageRows* rows, ImageHeader* out, bool* alpha,
                   std::string* error) {
  static thread_local SdlThreadData threadData;
  (void)threadData;
  SDL_RWops* rw = SDL_RWFromConstMem(data, static_cast<int>(size));
  if (!rw) {
    SetError(error, "out of memory");
    return false;
  }
  SDL_Surface* surface = IMG_LoadTyped_RW(rw, 1, type);
  if (!surface) {
    SetError(error, IMG_GetError());
    return false;
  }
  if (!SizeAccepted(surface->w, surface->h)) {
    SDL_FreeSurface(surface);
    SetError(error, "image size out of range");
    return false;
  }
  const int w = surface->w, h = surface->h;
  // A colour key, which SDL's conversion turns into alpha, goes through that conversion first.
  // The picture is then copied into the rows as it is converted (no blending, no key).
  if (SDL_HasColorKey(surface)) {
    SDL_Surface* keyed = SDL_ConvertSurfaceFormat(surface, SDL_PIXELFORMAT_ARGB8888, 0);
    SDL_FreeSurface(surface);
    surface = keyed;
    if (!surface) {
      SetError(error, SDL_GetError());
      return false;
    }
    SDL_SetColorKey(surface, SDL_FALSE, 0);
  }
  if (SDL_SetSurfaceBlendMode(surface, SDL_BLENDMODE_NONE) != 0) {
    SDL_FreeSurface(surface);
    SetError(error, SDL_GetError());
    return false;
  }
  out->width = w;
  out->height = h;
  if (!rows->Begin(w, h, static_cast<uint64_t>(surface->pitch) * h, 0)) {
    SDL_FreeSurface(surface);
    SetError(error, "no room for the image's texture");
    return false;
  }
  // All the rows at once where they are one block, else one at a time through a line.
  size_t pitch = 0;
  uint32_t* whole = rows->Whole(&pitch);
  std::vector<uint32_t> line(whole ? 0 : static_cast<size_t>(w));
  SDL_Surface* into = SDL_CreateRGBSurfaceWithFormatFrom(whole ? whole : line.data(), w, whole ? h : 1, 32,
                                                         static_cast<int>(whole ? pitch * 4 : line.size() * 4),
                                                         SDL_PIXELFORMAT_ARGB8888);
  bool ok = into != nullptr;
  if (ok && whole) ok = SDL_BlitSurface(surface, nullptr, into, nullptr) == 0;
  if (alpha) *alpha = false;
  for (int y = 0; ok && y < h; ++y) {
    uint32_t* row = whole ? whole + static_cast<size_t>(y) * pitch : rows->Row(y);
    if (!whole) {
      SDL_Rect from{0, y, w, 1};
      ok = SDL_BlitSurface(surface, &from, into, nullptr) == 0;
      std::memcpy(row, line.data(), line.size() * 4);
    }
    for (int x = 0; alpha && x < w && !*alpha; ++x) *alpha = (row[x] >> 24) != 0xFF;
    if (ok) rows->RowDone(y);
  }
  if (!ok) SetError(error, SDL_GetError());
  if (into) SDL_FreeSurface(into);
  SDL_FreeSurface(surface);
  return ok;
}

bool DecodeBmp(const uint8_t* data, size_t size, ImageRows* rows, ImageHeader* out, std::string* error) {
  // SDL allocates the surface from the header before it reads any pixel: refuse absurd sizes and
  // pixels the data cannot hold first. The header: the old 12-byte form (16-bit sides, bits at
  // 24, no compression) or the longer ones (32-bit sides, bits at 28, the compression at 30 when
  // the header holds it).
  const uint32_t headerSize = size >= 18 ? Le32(data + 14) : 0;
  const bool core = headerSize == 12;
  if (size < (core ? 26 : 54)) {
    SetError(error, "BMP too short");
    return false;
  }
  const int32_t w = core ? Le16(data + 18) : static_cast<int32_t>(Le32(data + 18));
  const int32_t h = core ? Le16(data + 20) : static_cast<int32_t>(Le32(data + 22));
  const long long ah = h < 0 ? -static_cast<long long>(h) : h;
  if (!SizeAccepted(w, ah)) {
    SetError(error, "BMP size out of range");
    return false;
  }
  const uint16_t bits = Le16(data + (core ? 24 : 28));
  const uint32_t compression = headerSize >= 20 ? Le32(data + 30) : 0;
  const uint32_t offset = Le32(data + 10);
  const uint64_t held = offset < size ? size - offset : 0;
  const uint64_t pixels = static_cast<uint64_t>(w) * static_cast<uint64_t>(ah);
  // Uncompressed rows must be there (the last one may lack its padding); a run codes at most 255
  // pixels in two bytes.
  const bool uncompressed = compression == 0 || compression == 3 || compression == 6;
  bool truncated = false;
  if (uncompressed && bits > 0 && bits <= 32) {
    const uint64_t rowBits = static_cast<uint64_t>(w) * bits;
    const uint64_t stride = (rowBits + 31) / 32 * 4;
    truncated = stride * static_cast<uint64_t>(ah - 1) + (rowBits + 7) / 8 > held;
  } else if (compression == 1 || compression == 2) {
    truncated = (pixels + 254) / 255 * 2 > held;
  }
  if (truncated) {
    SetError(error, "BMP data truncated");
    return false;
  }
  out->kind = ImageFileKind::Bmp;
  switch (bits) {
    case 1:
    case 4:
    case 8: out->sourceFormat = D3DFMT_P8; break;
    case 16:
      out->sourceFormat = D3DFMT_X1R5G5B5;
      if (compression == 3 && size >= 58 && Le32(data + 54) == 0xF800) out->sourceFormat = D3DFMT_R5G6B5;
      break;
    case 24: out->sourceFormat = D3DFMT_R8G8B8; break;
    default: out->sourceFormat = D3DFMT_UNKNOWN;  // from the pixels: with alpha or without
  }
  bool alpha = false;
  if (!DecodeWithSdl(data, size, "BMP", rows, out, &alpha, error)) return false;
  if (out->sourceFormat == D3DFMT_UNKNOWN) out->sourceFormat = alpha ? D3DFMT_A8R8G8B8 : D3DFMT_X8R8G8B8;
  return true;
}

bool LooksLikeTga(const uint8_t* data, size_t size) {
  if (size < 18) return false;
  uint8_t cmapType = data[1], type = data[2], depth = data[16];
  if (cmapType > 1) return false;
  bool typeOk = type == 1 || type == 2 || type == 3 || type == 9 || type == 10 || type == 11;
  bool depthOk = depth == 8 || depth == 15 || depth == 16 || depth == 24 || depth == 32;
  return typeOk && depthOk && Le16(data + 12) > 0 && Le16(data + 14) > 0;
}

bool DecodeTga(const uint8_t* data, size_t size, ImageRows* rows, ImageHeader* out, std::string* error) {
  if (!LooksLikeTga(data, size)) {
    SetError(error, "unknown image format");
    return false;
  }
  uint8_t type = data[2], depth = data[16];
  const uint16_t w = Le16(data + 12), h = Le16(data + 14);
  // SDL allocates the picture from the header before it reads any pixel: refuse what cannot be
  // there first.
  if (!SizeAccepted(w, h)) {
    SetError(error, "TGA size out of range");
    return false;
  }
  const size_t cmapBytes = data[1] ? static_cast<size_t>(Le16(data + 5)) * ((data[7] + 7) / 8) : 0;
  const size_t pixelBytes = (depth + 7) / 8;
  const size_t pixels = static_cast<size_t>(w) * h;
  // Uncompressed data must be all there (the decoder would not tell); run-length data needs at
  // least one packet of a header byte and a pixel for every 128 pixels.
  const size_t packed = type <= 3 ? pixels * pixelBytes : (pixels + 127) / 128 * (1 + pixelBytes);
  if (size < 18 + data[0] + cmapBytes + packed) {
    SetError(error, "TGA data truncated");
    return false;
  }
  out->kind = ImageFileKind::Tga;
  if (!DecodeWithSdl(data, size, "TGA", rows, out, nullptr, error)) return false;
  if (type == 1 || type == 9)
    out->sourceFormat = D3DFMT_P8;
  else if (type == 3 || type == 11)
    out->sourceFormat = D3DFMT_L8;
  else if (depth == 32)
    out->sourceFormat = D3DFMT_A8R8G8B8;
  else if (depth == 24)
    out->sourceFormat = D3DFMT_R8G8B8;
  else
    out->sourceFormat = (data[17] & 0x0F) ? D3DFMT_A1R5G5B5 : D3DFMT_X1R5G5B5;
  return true;
}

// ---- DDS ----

uint32_t Expand565(uint16_t c) {
  uint32_t r = (c >> 11) & 31, g = (c >> 5) & 63, b = c & 31;
  r = (r << 3) | (r >> 2);
  g = (g << 2) | (g >> 4);
  b = (b << 3) | (b >> 2);
  return (r << 16) | (g << 8) | b;
}

uint32_t Mix(uint32_t a, uint32_t b, int wa, int wb, int div) {
  uint32_t out = 0;
  for (int shift = 0; shift <= 16; shift += 8) {
    uint32_t ca = (a >> shift) & 0xFF, cb = (b >> shift) & 0xFF;
    out |= ((ca * wa + cb * wb) / div) << shift;
  }
  return out;
}

// Colour part of a DXT block: 16 pixels (RGB, alpha 255, or transparent black for DXT1's
// fourth colour in three-colour mode).
void DecodeColorBlock(const uint8_t* b, bool dxt1, uint32_t out[16]) {
  uint16_t c0 = Le16(b), c1 = Le16(b + 2);
  uint32_t col[4];
  col[0] = Expand565(c0) | 0xFF000000u;
  col[1] = Expand565(c1) | 0xFF000000u;
  if (c0 > c1 || !dxt1) {
    col[2] = Mix(col[0], col[1], 2, 1, 3) | 0xFF000000u;
    col[3] = Mix(col[0], col[1], 1, 2, 3) | 0xFF000000u;
  } else {
    col[2] = Mix(col[0], col[1], 1, 1, 2) | 0xFF000000u;
    col[3] = 0;
  }
  uint32_t bits = Le32(b + 4);
  for (int i = 0; i < 16; ++i) out[i] = col[(bits >> (2 * i)) & 3];
}

struct MaskChannel {
  int shift = 0;
  int bits = 0;
};

MaskChannel ChannelOf(uint32_t mask) {
  MaskChannel c;
  if (!mask) return c;
  while (!((mask >> c.shift) & 1)) ++c.shift;
  while (c.shift + c.bits < 32 && ((mask >> (c.shift + c.bits)) & 1)) ++c.bits;
  return c;
}

uint32_t Extract(uint32_t v, MaskChannel c, uint32_t missing) {
  if (c.bits == 0) return missing;
  uint32_t x = (v >> c.shift) & ((c.bits >= 32) ? 0xFFFFFFFFu : ((1u << c.bits) - 1));
  if (c.bits >= 8) return x >> (c.bits - 8);
  uint32_t maxv = (1u << c.bits) - 1;
  return (x * 255 + maxv / 2) / maxv;
}

D3DFORMAT UncompressedFormat(uint32_t flags, uint32_t bits, uint32_t r, uint32_t g, uint32_t b, uint32_t a) {
  bool alpha = (flags & 0x1) != 0;
  if (flags & 0x20000) return alpha ? D3DFMT_A8L8 : D3DFMT_L8;
  if ((flags & 0x2) && !(flags & 0x40)) return D3DFMT_A8;
  if (bits == 32 && r == 0xFF0000 && g == 0xFF00 && b == 0xFF)
    return alpha && a == 0xFF000000u ? D3DFMT_A8R8G8B8 : D3DFMT_X8R8G8B8;
  if (bits == 32 && r == 0xFF && g == 0xFF00 && b == 0xFF0000)
    return alpha && a == 0xFF000000u ? D3DFMT_A8B8G8R8 : D3DFMT_X8B8G8R8;
  if (bits == 24) return D3DFMT_R8G8B8;
  if (bits == 16 && r == 0xF800) return D3DFMT_R5G6B5;
  if (bits == 16 && r == 0x7C00) return alpha ? D3DFMT_A1R5G5B5 : D3DFMT_X1R5G5B5;
  if (bits == 16 && r == 0x0F00) return alpha ? D3DFMT_A4R4G4B4 : D3DFMT_X4R4G4B4;
  return D3DFMT_UNKNOWN;
}

}  // namespace

void DecodeDxtBlock(D3DFORMAT format, const uint8_t* block, uint32_t out[16]) {
  if (format == D3DFMT_DXT1) {
    DecodeColorBlock(block, true, out);
    return;
  }
  DecodeColorBlock(block + 8, false, out);
  if (format == D3DFMT_DXT2 || format == D3DFMT_DXT3) {
    for (int i = 0; i < 16; ++i) {
      uint32_t a4 = (block[i / 2] >> ((i & 1) * 4)) & 0xF;
      out[i] = (out[i] & 0xFFFFFF) | ((a4 * 17) << 24);
    }
    return;
  }
  uint32_t a0 = block[0], a1 = block[1];
  uint32_t alpha[8];
  alpha[0] = a0;
  alpha[1] = a1;
  if (a0 > a1) {
    for (int i = 1; i < 7; ++i) alpha[i + 1] = ((7 - i) * a0 + i * a1) / 7;
  } else {
    for (int i = 1; i < 5; ++i) alpha[i + 1] = ((5 - i) * a0 + i * a1) / 5;
    alpha[6] = 0;
    alpha[7] = 255;
  }
  uint64_t bits = 0;
  for (int i = 0; i < 6; ++i) bits |= static_cast<uint64_t>(block[2 + i]) << (8 * i);
  for (int i = 0; i < 16; ++i) {
    uint32_t idx = static_cast<uint32_t>((bits >> (3 * i)) & 7);
    out[i] = (out[i] & 0xFFFFFF) | (alpha[idx] << 24);
  }
}

namespace {

// Begins the rows of a DDS whose pixels are `count` units of `unit` bytes, once the `avail` bytes
// after the header are known to hold them, so that a short file cannot ask for a huge texture.
bool DdsRowsBegin(size_t avail, size_t unit, size_t count, D3DFORMAT src, ImageRows* rows, ImageHeader* out,
                  std::string* error) {
  if (avail / unit < count) {
    SetError(error, "DDS data truncated");
    return false;
  }
  out->sourceFormat = src;
  if (!rows->Begin(out->width, out->height, 0, 0)) {
    SetError(error, "no room for the DDS's texture");
    return false;
  }
  return true;
}

bool DecodeDdsRows(const uint8_t* data, size_t size, ImageRows* rows, ImageHeader* out, std::string* error) {
  if (size < 128 || std::memcmp(data, "DDS ", 4) != 0 || Le32(data + 4) != 124) {
    SetError(error, "DDS header not readable");
    return false;
  }
  uint32_t height = Le32(data + 12), width = Le32(data + 16);
  if (!SizeAccepted(width, height)) {
    SetError(error, "DDS size out of range");
    return false;
  }
  const uint8_t* pf = data + 76;
  uint32_t pfFlags = Le32(pf + 4), fourcc = Le32(pf + 8), bitCount = Le32(pf + 12);
  uint32_t rMask = Le32(pf + 16), gMask = Le32(pf + 20), bMask = Le32(pf + 24), aMask = Le32(pf + 28);
  const uint8_t* pix = data + 128;
  size_t avail = size - 128;
  out->width = static_cast<int>(width);
  out->height = static_cast<int>(height);
  out->kind = ImageFileKind::Dds;
  if (pfFlags & 0x4) {
    const D3DFORMAT src = static_cast<D3DFORMAT>(fourcc);
    if (src != D3DFMT_DXT1 && src != D3DFMT_DXT2 && src != D3DFMT_DXT3 && src != D3DFMT_DXT4 && src != D3DFMT_DXT5) {
      SetError(error, "DDS compression not supported");
      return false;
    }
    size_t blockBytes = src == D3DFMT_DXT1 ? 8 : 16;
    size_t bw = (width + 3) / 4, bh = (height + 3) / 4;
    if (!DdsRowsBegin(avail, blockBytes, bw * bh, src, rows, out, error)) return false;
    // A row of blocks at a time: its four rows of pixels, then each into the rows.
    std::vector<uint32_t> band(static_cast<size_t>(bw) * 4 * 4);
    const size_t bandPitch = bw * 4;
    uint32_t block[16];
    for (size_t by = 0; by < bh; ++by) {
      for (size_t bx = 0; bx < bw; ++bx) {
        DecodeDxtBlock(src, pix + (by * bw + bx) * blockBytes, block);
        for (int i = 0; i < 16; ++i) band[static_cast<size_t>(i >> 2) * bandPitch + bx * 4 + (i & 3)] = block[i];
      }
      for (size_t r = 0; r < 4 && by * 4 + r < height; ++r) {
        const int y = static_cast<int>(by * 4 + r);
        std::memcpy(rows->Row(y), &band[r * bandPitch], static_cast<size_t>(width) * 4);
        rows->RowDone(y);
      }
    }
    return true;
  }
  if (bitCount != 8 && bitCount != 16 && bitCount != 24 && bitCount != 32) {
    SetError(error, "DDS pixel format not supported");
    return false;
  }
  D3DFORMAT src = UncompressedFormat(pfFlags, bitCount, rMask, gMask, bMask, aMask);
  if (src == D3DFMT_UNKNOWN) src = bitCount == 32 ? D3DFMT_A8R8G8B8 : D3DFMT_X8R8G8B8;
  size_t bpp = bitCount / 8;
  size_t pitch = width * bpp;
  if (!DdsRowsBegin(avail, pitch, height, src, rows, out, error)) return false;
  bool luminance = (pfFlags & 0x20000) != 0;
  bool alphaOnly = (pfFlags & 0x2) && !(pfFlags & 0x40) && !luminance;
  bool hasAlpha = (pfFlags & 0x1) || alphaOnly;
  MaskChannel r = ChannelOf(rMask), g = ChannelOf(gMask), b = ChannelOf(bMask);
  MaskChannel a = ChannelOf(hasAlpha ? aMask : 0);
  for (uint32_t y = 0; y < height; ++y) {
    uint32_t* row = rows->Row(static_cast<int>(y));
    for (uint32_t x = 0; x < width; ++x) {
      const uint8_t* p = pix + y * pitch + x * bpp;
      uint32_t v = 0;
      for (size_t k = 0; k < bpp; ++k) v |= static_cast<uint32_t>(p[k]) << (8 * k);
      uint32_t rr, gg, bb, aa;
      if (alphaOnly) {
        rr = gg = bb = 0;
        aa = Extract(v, a.bits ? a : ChannelOf(0xFF), 255);
      } else if (luminance) {
        rr = gg = bb = Extract(v, r, 0);
        aa = Extract(v, a, 255);
      } else {
        rr = Extract(v, r, 0);
        gg = Extract(v, g, 0);
        bb = Extract(v, b, 0);
        aa = Extract(v, a, 255);
      }
      row[x] = (aa << 24) | (rr << 16) | (gg << 8) | bb;
    }
    rows->RowDone(static_cast<int>(y));
  }
  return true;
}

// A decoder of rows run into a CpuImage, which is left empty when the image does not decode.
bool DecodeInMemory(bool (*decode)(const uint8_t*, size_t, ImageRows*, ImageHeader*, std::string*), const uint8_t* data,
                    size_t size, CpuImage* out, std::string* error) {
  *out = CpuImage();
  ImageInMemory rows(out);
  if (decode(data, size, &rows, out, error)) return true;
  *out = CpuImage();
  return false;
}

}  // namespace

bool DecodeDds(const uint8_t* data, size_t size, CpuImage* out, std::string* error) {
  return DecodeInMemory(DecodeDdsRows, data, size, out, error);
}

bool DecodeImageRows(const uint8_t* data, size_t size, ImageRows* rows, ImageHeader* header, std::string* error) {
  *header = ImageHeader();
  if (!data || size == 0) {
    SetError(error, "empty file");
    return false;
  }
  if (size >= 8 && std::memcmp(data, "\x89PNG\r\n\x1a\n", 8) == 0) return DecodePng(data, size, rows, header, error);
  if (size >= 3 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF)
    return DecodeJpeg(data, size, rows, header, error);
  if (size >= 2 && data[0] == 'B' && data[1] == 'M') return DecodeBmp(data, size, rows, header, error);
  if (size >= 4 && std::memcmp(data, "DDS ", 4) == 0) return DecodeDdsRows(data, size, rows, header, error);
  return DecodeTga(data, size, rows, header, error);
}

bool DecodeImage(const uint8_t* data, size_t size, CpuImage* out, std::string* error) {
  return DecodeInMemory(DecodeImageRows, data, size, out, error);
}

bool ReadWholeFile(const char* path, std::vector<uint8_t>* out) { return Win32_ReadWholeFile(path, out); }

bool ReadImageFile(const char* path, CpuImage* out, std::string* error) {
  std::vector<uint8_t> bytes;
  if (!ReadWholeFile(path, &bytes)) {
    *out = CpuImage();
    SetError(error, "file not found");
    return false;
  }
  return DecodeImage(bytes.data(), bytes.size(), out, error);
}

std::vector<uint8_t> EncodeBmp(const uint32_t* pixels, int width, int height, int pitchPixels, bool withAlpha) {
  int bpp = withAlpha ? 4 : 3;
  size_t rowBytes = (static_cast<size_t>(width) * bpp + 3) & ~static_cast<size_t>(3);
  size_t imageBytes = rowBytes * height;
  std::vector<uint8_t> out(54 + imageBytes, 0);
  auto put16 = [&](size_t at, uint32_t v) {
    out[at] = v & 0xFF;
    out[at + 1] = (v >> 8) & 0xFF;
  };
  auto put32 = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) out[at + i] = (v >> (8 * i)) & 0xFF;
  };
  out[0] = 'B';
  out[1] = 'M';
  put32(2, static_cast<uint32_t>(out.size()));
  put32(10, 54);
  put32(14, 40);
  put32(18, static_cast<uint32_t>(width));
  put32(22, static_cast<uint32_t>(height));
  put16(26, 1);
  put16(28, static_cast<uint32_t>(bpp * 8));
  put32(30, 0);
  put32(34, static_cast<uint32_t>(imageBytes));
  put32(38, 2835);
  put32(42, 2835);
  for (int y = 0; y < height; ++y) {
    uint8_t* row = out.data() + 54 + rowBytes * (height - 1 - y);
    const uint32_t* src = pixels + static_cast<size_t>(y) * pitchPixels;
    for (int x = 0; x < width; ++x) {
      uint32_t p = src[x];
      row[x * bpp + 0] = p & 0xFF;
      row[x * bpp + 1] = (p >> 8) & 0xFF;
      row[x * bpp + 2] = (p >> 16) & 0xFF;
      if (withAlpha) row[x * bpp + 3] = (p >> 24) & 0xFF;
    }
  }
  return out;
}

}  // namespace kzd3dx9
