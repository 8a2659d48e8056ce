// GDI stand-ins over the FreeType rasteriser, and the bitmaps they draw into or are read from.
#include <win32_gdi.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <unordered_set>
#include <vector>

#include "d3dx9/d3dx9_font_raster.h"
#include "win32/cursor_bitmaps.h"

namespace {

// Lookup checks this tag, so a handle of one kind is never cast to another.
enum class Kind { Font, Bitmap, Dc };

// Every handle points at one of these. The virtual destructor lets DeleteObject delete through the
// base pointer.
struct GdiObject {
  explicit GdiObject(Kind k) : kind(k) {}
  virtual ~GdiObject() = default;
  Kind kind;
};

struct GdiFont : GdiObject {
  GdiFont() : GdiObject(Kind::Font) {}
  LOGFONTA lf{};
  std::shared_ptr<kzd3dx9::FontFace> face;  // opened on first use
  // Set once the face has been requested, so a font whose face could not be opened is not tried
  // again on each call.
  bool tried = false;
};

// A DIB section (24 or 32 bits, rows as its header ordered them) or a monochrome bitmap (1 bit,
// top row first, rows padded to 2 bytes, the most significant bit leftmost).
struct GdiBitmap : GdiObject {
  GdiBitmap() : GdiObject(Kind::Bitmap) {}
  int width = 0, height = 0;  // height > 0
  bool topDown = false;
  int bitsPerPixel = 32;
  int bytesPerPixel = 4;  // 0 for a monochrome bitmap
  bool section = true;    // a DIB section, whose memory the program holds
  // Bytes per stored row, padding included.
  size_t pitch = 0;
  std::vector<uint8_t> bits;
  // Number of contexts the bitmap is selected into; DeleteObject refuses it while this is above
  // zero.
  int selectedIn = 0;
};

struct GdiDc : GdiObject {
  GdiDc() : GdiObject(Kind::Dc) {}
  GdiFont* font = nullptr;  // null: the default font
  GdiBitmap* bitmap = nullptr;
  COLORREF textColor = 0x000000;
  COLORREF bkColor = 0xFFFFFF;
  int bkMode = OPAQUE;
  UINT align = TA_TOP | TA_LEFT;
  int mapMode = MM_TEXT;
  bool fromGetDC = false;  // released with ReleaseDC, not DeleteDC
};

// Live objects, so a stale or foreign handle is refused instead of followed.
std::mutex& Mutex() {
  // Constructed on first call, so it is ready whatever the order of other static initialization.
  // Every function that reads the live set or a registered object holds it.
  static std::mutex m;
  return m;
}
// Pointers to every object created and not yet deleted; the set is their only owner.
std::unordered_set<GdiObject*>& Live() {
  static std::unordered_set<GdiObject*> live;
  return live;
}

template <class T>
T* Lookup(const void* handle, Kind kind) {
  // Membership is checked before kind is read, so a deleted or foreign pointer is never
  // dereferenced. Callers hold the mutex.
  auto* obj = static_cast<GdiObject*>(const_cast<void*>(handle));
  if (!obj || !Live().count(obj) || obj->kind != kind) return nullptr;
  return static_cast<T*>(obj);
}

template <class T>
T* Register(std::unique_ptr<T> obj) {
  // Ownership passes to the live set; the object is freed only by DeleteObject, DeleteDC or
  // ReleaseDC.
  T* raw = obj.release();
  Live().insert(raw);
  return raw;
}

GdiFont& DefaultFont() {
  // This font is never registered, so Lookup refuses its address and DeleteObject cannot delete
  // it.
  static GdiFont font = [] {
    GdiFont f;
    f.lf.lfHeight = -12;
    f.lf.lfWeight = FW_NORMAL;
    f.lf.lfCharSet = DEFAULT_CHARSET;
    std::strcpy(f.lf.lfFaceName, "Liberation Sans");
    return f;
  }();
  return font;
}

kzd3dx9::FontFace* FaceOf(GdiFont* font) {
  // A null font means the default font, so the default face is also opened at most once.
  if (!font) font = &DefaultFont();
  if (!font->tried) {
    font->tried = true;
    kzd3dx9::FontRequest req;
    // The name is read up to LF_FACESIZE bytes, so an unterminated name is still bounded. Weight 0
    // is passed on as FW_NORMAL.
    req.face.assign(font->lf.lfFaceName, strnlen(font->lf.lfFaceName, LF_FACESIZE));
    req.height = font->lf.lfHeight;
    req.weight = font->lf.lfWeight == 0 ? FW_NORMAL : font->lf.lfWeight;
    req.italic = font->lf.lfItalic != 0;
    req.pitchAndFamily = font->lf.lfPitchAndFamily;
    req.charset = font->lf.lfCharSet;
    font->face = kzd3dx9::FontFace::Create(req);
  }
  return font->face.get();
}

size_t TextLength(LPCSTR text, int count) {
  if (!text) return 0;
  // A negative count means a null-terminated string.
  if (count < 0) return std::strlen(text);
  return static_cast<size_t>(count);
}

void PutPixel(GdiBitmap* bm, int x, int y, COLORREF color, int coverage) {
  if (bm->bytesPerPixel < 3) return;  // text is drawn into colour bitmaps only
  if (x < 0 || y < 0 || x >= bm->width || y >= bm->height) return;
  // Bottom-up bitmaps store the last row first.
  int row = bm->topDown ? y : bm->height - 1 - y;
  uint8_t* p = bm->bits.data() + static_cast<size_t>(row) * bm->pitch + static_cast<size_t>(x) * bm->bytesPerPixel;
  // DIB bytes run blue, green, red, so the colour is split in that order; a 32-bit pixel's fourth
  // byte is left as it was.
  const int src[3] = {GetBValue(color), GetGValue(color), GetRValue(color)};
  // Blends by coverage out of 255 with rounding: colour 255 over 0 at coverage 128 gives (32640 +
  // 127) / 255 = 128.
  for (int k = 0; k < 3; ++k) p[k] = static_cast<uint8_t>((src[k] * coverage + p[k] * (255 - coverage) + 127) / 255);
}

}  // namespace

HFONT CreateFontA(int height, int width, int escapement, int orientation, int weight, DWORD italic, DWORD underline,
                  DWORD strikeOut, DWORD charSet, DWORD outPrecision, DWORD clipPrecision, DWORD quality,
                  DWORD pitchAndFamily, LPCSTR faceName) {
  LOGFONTA lf{};
  lf.lfHeight = height;
  lf.lfWidth = width;
  lf.lfEscapement = escapement;
  lf.lfOrientation = orientation;
  lf.lfWeight = weight;
  lf.lfItalic = static_cast<BYTE>(italic);
  lf.lfUnderline = static_cast<BYTE>(underline);
  lf.lfStrikeOut = static_cast<BYTE>(strikeOut);
  lf.lfCharSet = static_cast<BYTE>(charSet);
  lf.lfOutPrecision = static_cast<BYTE>(outPrecision);
  lf.lfClipPrecision = static_cast<BYTE>(clipPrecision);
  lf.lfQuality = static_cast<BYTE>(quality);
  lf.lfPitchAndFamily = static_cast<BYTE>(pitchAndFamily);
  if (faceName) {
    // Cut at a character boundary so the stored name stays valid UTF-8.
    size_t n = std::min(std::strlen(faceName), static_cast<size_t>(LF_FACESIZE - 1));
    while (n > 0 && (static_cast<unsigned char>(faceName[n]) & 0xC0) == 0x80) --n;
    // lf was zero-initialized and n is at most LF_FACESIZE - 1, so the stored name always ends in
    // a zero byte.
    std::memcpy(lf.lfFaceName, faceName, n);
  }
  return CreateFontIndirectA(&lf);
}

HFONT CreateFontIndirectA(const LOGFONTA* font) {
  if (!font) return nullptr;
  auto f = std::make_unique<GdiFont>();
  f->lf = *font;
  // Forces a terminator in case the caller's name fills all LF_FACESIZE bytes.
  f->lf.lfFaceName[LF_FACESIZE - 1] = 0;
  std::lock_guard<std::mutex> lock(Mutex());
  return reinterpret_cast<HFONT>(static_cast<GdiObject*>(Register(std::move(f))));
}

int GetObjectA(HGDIOBJ object, int size, LPVOID out) {
  std::lock_guard<std::mutex> lock(Mutex());
  if (GdiFont* f = Lookup<GdiFont>(object, Kind::Font)) {
    // A buffer too small for the whole structure gets nothing and the call returns 0.
    if (!out || size < static_cast<int>(sizeof(LOGFONTA))) return 0;
    std::memcpy(out, &f->lf, sizeof(LOGFONTA));
    return sizeof(LOGFONTA);
  }
  if (GdiBitmap* b = Lookup<GdiBitmap>(object, Kind::Bitmap)) {
    if (!out || size < static_cast<int>(sizeof(BITMAP))) return 0;
    BITMAP bm{};
    bm.bmWidth = b->width;
    bm.bmHeight = b->height;
    bm.bmWidthBytes = static_cast<LONG>(b->pitch);
    bm.bmPlanes = 1;
    bm.bmBitsPixel = static_cast<WORD>(b->bitsPerPixel);
    // Only a DIB section exposes its pixel memory; a monochrome bitmap reports null bits.
    bm.bmBits = b->section ? b->bits.data() : nullptr;
    std::memcpy(out, &bm, sizeof bm);
    return sizeof(BITMAP);
  }
  // Context handles and unknown handles give 0.
  return 0;
}

// The source context is not consulted. The new context has no bitmap, so text can be measured in
// it but is drawn only once a bitmap is selected.
HDC CreateCompatibleDC(HDC) {
  std::lock_guard<std::mutex> lock(Mutex());
  return reinterpret_cast<HDC>(static_cast<GdiObject*>(Register(std::make_unique<GdiDc>())));
}

HDC GetDC(HWND) {
  std::lock_guard<std::mutex> lock(Mutex());
  auto dc = std::make_unique<GdiDc>();
  dc->fromGetDC = true;
  return reinterpret_cast<HDC>(static_cast<GdiObject*>(Register(std::move(dc))));
}

int ReleaseDC(HWND, HDC dc) {
  std::lock_guard<std::mutex> lock(Mutex());
  GdiDc* d = Lookup<GdiDc>(dc, Kind::Dc);
  if (!d || !d->fromGetDC) return 0;
  // Dropping the bitmap's selection count lets it be deleted afterwards.
  if (d->bitmap) --d->bitmap->selectedIn;
  Live().erase(d);
  delete d;
  return 1;
}

BOOL DeleteDC(HDC dc) {
  std::lock_guard<std::mutex> lock(Mutex());
  GdiDc* d = Lookup<GdiDc>(dc, Kind::Dc);
  if (!d || d->fromGetDC) return FALSE;
  if (d->bitmap) --d->bitmap->selectedIn;
  Live().erase(d);
  delete d;
  return TRUE;
}

HGDIOBJ SelectObject(HDC dc, HGDIOBJ object) {
  std::lock_guard<std::mutex> lock(Mutex());
  GdiDc* d = Lookup<GdiDc>(dc, Kind::Dc);
  if (!d) return nullptr;
  if (GdiFont* f = Lookup<GdiFont>(object, Kind::Font)) {
    // When no font was set, the previous font is returned as the default font's address, so
    // selecting that address back restores the default.
    GdiObject* old = d->font ? static_cast<GdiObject*>(d->font) : static_cast<GdiObject*>(&DefaultFont());
    d->font = f;
    return old;
  }
  // The default font is not in the live set, so it is matched by address here.
  if (object == static_cast<void*>(&DefaultFont())) {
    GdiObject* old = d->font ? static_cast<GdiObject*>(d->font) : static_cast<GdiObject*>(&DefaultFont());
    d->font = nullptr;
    return old;
  }
  if (GdiBitmap* b = Lookup<GdiBitmap>(object, Kind::Bitmap)) {
    // Returns the previous bitmap, or null if the context had none. Reselecting the same bitmap
    // lowers and raises its count, leaving it unchanged.
    GdiBitmap* old = d->bitmap;
    if (old) --old->selectedIn;
    d->bitmap = b;
    ++b->selectedIn;
    return old;
  }
  // Any other handle selects nothing and returns null.
  return nullptr;
}

BOOL DeleteObject(HGDIOBJ object) {
  std::lock_guard<std::mutex> lock(Mutex());
  auto* obj = static_cast<GdiObject*>(object);
  if (!obj || !Live().count(obj) || obj->kind == Kind::Dc) return FALSE;
  // An object still selected into a context is not deleted, as on Windows.
  if (obj->kind == Kind::Bitmap && static_cast<GdiBitmap*>(obj)->selectedIn > 0) return FALSE;
  // A font is refused while any live context still has it selected, found by walking every live
  // object.
  if (obj->kind == Kind::Font)
    for (GdiObject* o : Live())
      if (o->kind == Kind::Dc && static_cast<GdiDc*>(o)->font == obj) return FALSE;
  Live().erase(obj);
  delete obj;
  return TRUE;
}

int SetMapMode(HDC dc, int mode) {
  std::lock_guard<std::mutex> lock(Mutex());
  GdiDc* d = Lookup<GdiDc>(dc, Kind::Dc);
  if (!d) return 0;
  int old = d->mapMode;
  d->mapMode = mode;  // only MM_TEXT is drawn: one logical unit per pixel
  return old;
}

int GetDeviceCaps(HDC, int index) {
  // A fixed 96 dots per inch; every other index reads 0.
  if (index == LOGPIXELSX || index == LOGPIXELSY) return 96;
  return 0;
}

COLORREF SetTextColor(HDC dc, COLORREF color) {
  std::lock_guard<std::mutex> lock(Mutex());
  GdiDc* d = Lookup<GdiDc>(dc, Kind::Dc);
  if (!d) return CLR_INVALID;
  COLORREF old = d->textColor;
  // The top byte of the COLORREF is dropped, keeping only red, green and blue.
  d->textColor = color & 0xFFFFFF;
  return old;
}

COLORREF SetBkColor(HDC dc, COLORREF color) {
  std::lock_guard<std::mutex> lock(Mutex());
  GdiDc* d = Lookup<GdiDc>(dc, Kind::Dc);
  if (!d) return CLR_INVALID;
  COLORREF old = d->bkColor;
  d->bkColor = color & 0xFFFFFF;
  return old;
}

int SetBkMode(HDC dc, int mode) {
  std::lock_guard<std::mutex> lock(Mutex());
  GdiDc* d = Lookup<GdiDc>(dc, Kind::Dc);
  // Any mode other than TRANSPARENT or OPAQUE is refused with 0, and the old mode stays.
  if (!d || (mode != TRANSPARENT && mode != OPAQUE)) return 0;
  int old = d->bkMode;
  d->bkMode = mode;
  return old;
}

UINT SetTextAlign(HDC dc, UINT align) {
  std::lock_guard<std::mutex> lock(Mutex());
  GdiDc* d = Lookup<GdiDc>(dc, Kind::Dc);
  if (!d) return GDI_ERROR;
  UINT old = d->align;
  d->align = align;
  return old;
}

// Drawing happens at once inside each call, so there is nothing to flush.
BOOL GdiFlush() { return TRUE; }

HBITMAP CreateDIBSection(HDC, const BITMAPINFO* info, UINT usage, void** bits, HANDLE, DWORD) {
  // Cleared first so every failure path leaves *bits null.
  if (bits) *bits = nullptr;
  if (!info || usage != DIB_RGB_COLORS) return nullptr;
  const BITMAPINFOHEADER& h = info->bmiHeader;
  if (h.biCompression != BI_RGB || (h.biBitCount != 32 && h.biBitCount != 24)) return nullptr;
  // Widening before negating keeps the most negative biHeight from overflowing. A negative height
  // means top-down rows.
  long long height = h.biHeight < 0 ? -static_cast<long long>(h.biHeight) : h.biHeight;
  if (h.biWidth <= 0 || height <= 0 || h.biWidth > 16384 || height > 16384) return nullptr;
  auto b = std::make_unique<GdiBitmap>();
  b->width = h.biWidth;
  b->height = static_cast<int>(height);
  b->topDown = h.biHeight < 0;
  b->bitsPerPixel = h.biBitCount;
  b->bytesPerPixel = h.biBitCount / 8;
  // Rows pad to 4 bytes: width 3 at 24 bits needs 9 bytes and gets 12.
  b->pitch = (static_cast<size_t>(b->width) * b->bytesPerPixel + 3) & ~static_cast<size_t>(3);
  b->bits.assign(b->pitch * b->height, 0);
  // bits is never resized after this, so the pointer stays valid until the bitmap is deleted.
  if (bits) *bits = b->bits.data();
  // Only registration needs the lock; the allocation above runs without it.
  std::lock_guard<std::mutex> lock(Mutex());
  return reinterpret_cast<HBITMAP>(static_cast<GdiObject*>(Register(std::move(b))));
}

namespace {

constexpr int kMaxBitmapSide = 16384;
// Black for index 0 and white for index 1, in RGBQUAD's blue, green, red, reserved order.
constexpr RGBQUAD kMonochromeTable[2] = {{0, 0, 0, 0}, {255, 255, 255, 0}};

// Bytes of one row of an uncompressed DIB: padded to 4 bytes.
size_t DibStride(int width, int bitsPerPixel) {
  // Example: width 10 gives 4 bytes at 1 bit per pixel and 40 bytes at 32.
  return ((static_cast<size_t>(width) * static_cast<size_t>(bitsPerPixel) + 31) / 32) * 4;
}

// Pixel (x, y), top row first, as a DIB's 32-bit value (blue in the low byte).
uint32_t PixelAt(const GdiBitmap& b, int x, int y) {
  const int row = b.topDown ? y : b.height - 1 - y;
  const uint8_t* line = b.bits.data() + static_cast<size_t>(row) * b.pitch;
  // A set bit reads as white and a clear one as black.
  if (b.bitsPerPixel == 1) return (line[x / 8] & (0x80 >> (x % 8))) ? 0x00FFFFFFu : 0u;
  const uint8_t* p = line + static_cast<size_t>(x) * b.bytesPerPixel;
  // A 24-bit pixel has no alpha byte, so its alpha reads 0.
  const uint32_t alpha = b.bytesPerPixel == 4 ? p[3] : 0;
  return p[0] | (p[1] << 8) | (p[2] << 16) | (alpha << 24);
}

// A colour is nearer white than black when its squared distance to white is smaller.
bool NearerWhite(uint32_t bgra) {
  int toBlack = 0, toWhite = 0;
  for (int shift = 0; shift < 24; shift += 8) {
    const int c = static_cast<int>((bgra >> shift) & 0xFF);
    toBlack += c * c;
    toWhite += (255 - c) * (255 - c);
  }
  // Ties go to black. Mid-grey 128 is nearer white (48387 against 49152), and 127 is nearer black.
  return toWhite < toBlack;
}

// The caller's buffer must have room for two RGBQUAD entries after the header.
void ColorTableWrite(BITMAPINFO* info) {
  // The table follows the header, whose size the caller gave.
  std::memcpy(reinterpret_cast<uint8_t*>(info) + info->bmiHeader.biSize, kMonochromeTable, sizeof kMonochromeTable);
}

}  // namespace

namespace kzgdi {

HBITMAP MonochromeBitmapCreate(int width, int height, const uint8_t* rows, size_t rowBytes) {
  if (!rows || width <= 0 || height <= 0 || width > kMaxBitmapSide || height > kMaxBitmapSide) return nullptr;
  // rows holds (width + 7) / 8 bytes per row at a stride of rowBytes, top row first.
  if (rowBytes < (static_cast<size_t>(width) + 7) / 8) return nullptr;
  auto b = std::make_unique<GdiBitmap>();
  b->width = width;
  b->height = height;
  b->topDown = true;
  b->bitsPerPixel = 1;
  b->bytesPerPixel = 0;
  b->section = false;
  // Stored rows pad to 2 bytes: width 20 copies 3 bytes into a 4-byte row.
  b->pitch = ((static_cast<size_t>(width) + 15) / 16) * 2;
  b->bits.assign(b->pitch * height, 0);
  for (int y = 0; y < height; ++y)
    std::memcpy(b->bits.data() + static_cast<size_t>(y) * b->pitch, rows + static_cast<size_t>(y) * rowBytes,
                (static_cast<size_t>(width) + 7) / 8);
  std::lock_guard<std::mutex> lock(Mutex());
  return reinterpret_cast<HBITMAP>(static_cast<GdiObject*>(Register(std::move(b))));
}

}  // namespace kzgdi

// There are two modes. With bits null and biBitCount 0, the header is filled with the bitmap's own
// format. Otherwise rows are converted to 1 or 32 bits per pixel.
int GetDIBits(HDC dc, HBITMAP bitmap, UINT start, UINT lines, LPVOID bits, BITMAPINFO* info, UINT usage) {
  if (!info || usage != DIB_RGB_COLORS) return 0;
  std::lock_guard<std::mutex> lock(Mutex());
  GdiBitmap* b = Lookup<GdiBitmap>(bitmap, Kind::Bitmap);
  // The context must be live but is otherwise unused.
  if (!Lookup<GdiDc>(dc, Kind::Dc) || !b) return 0;
  BITMAPINFOHEADER& h = info->bmiHeader;
  if (h.biSize < sizeof(BITMAPINFOHEADER)) return 0;
  if (!bits && h.biBitCount == 0) {
    // The bitmap's own format.
    const DWORD size = h.biSize;
    h = BITMAPINFOHEADER{};
    h.biSize = size;
    h.biWidth = b->width;
    // The reported height is positive, a bottom-up layout, whatever row order the bitmap stores.
    h.biHeight = b->height;
    h.biPlanes = 1;
    h.biBitCount = static_cast<WORD>(b->bitsPerPixel);
    h.biCompression = BI_RGB;
    h.biSizeImage = static_cast<DWORD>(DibStride(b->width, b->bitsPerPixel) * b->height);
    return 1;
  }
  if ((h.biBitCount != 1 && h.biBitCount != 32) || h.biCompression != BI_RGB) return 0;
  const long long height = h.biHeight < 0 ? -static_cast<long long>(h.biHeight) : h.biHeight;
  if (h.biWidth <= 0 || height == 0 || h.biWidth > kMaxBitmapSide || height > kMaxBitmapSide) return 0;
  const size_t stride = DibStride(h.biWidth, h.biBitCount);
  // A 1-bit request gets the black and white table written even when only the size is asked for.
  if (h.biBitCount == 1) ColorTableWrite(info);
  // With bits null only the image size is reported.
  if (!bits) {
    h.biSizeImage = static_cast<DWORD>(stride * static_cast<size_t>(height));
    return 1;
  }
  if (start >= static_cast<UINT>(b->height)) return 0;
  const UINT count = std::min<UINT>(lines, static_cast<UINT>(b->height) - start);
  const bool topDown = h.biHeight < 0;
  // Columns beyond the bitmap's width stay zero from the memset.
  const int columns = std::min<int>(h.biWidth, b->width);
  for (UINT line = 0; line < count; ++line) {
    const int scan = static_cast<int>(start + line);
    const int y = topDown ? scan : b->height - 1 - scan;
    uint8_t* out = static_cast<uint8_t*>(bits) + static_cast<size_t>(line) * stride;
    std::memset(out, 0, stride);
    for (int x = 0; x < columns; ++x) {
      const uint32_t pixel = PixelAt(*b, x, y);
      // A 32-bit request copies the pixel as is. For 1 bit, a monochrome source keeps its bits and
      // a colour source is thresholded with NearerWhite.
      if (h.biBitCount == 32)
        std::memcpy(out + static_cast<size_t>(x) * 4, &pixel, 4);
      else if (b->bitsPerPixel == 1 ? pixel != 0 : NearerWhite(pixel))
        out[x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
    }
  }
  // Returns the number of lines written; the caller's buffer must hold that many strides.
  return static_cast<int>(count);
}

BOOL ExtTextOutA(HDC dc, int x, int y, UINT options, const RECT* rect, LPCSTR text, UINT count, const INT*) {
  std::lock_guard<std::mutex> lock(Mutex());
  GdiDc* d = Lookup<GdiDc>(dc, Kind::Dc);
  if (!d) return FALSE;
  // The face is looked up before the text is checked, so even an empty call loads the font.
  kzd3dx9::FontFace* face = FaceOf(d->font);
  std::string_view s(text ? text : "", text ? count : 0);
  GdiBitmap* bm = d->bitmap;
  // The opaque rectangle is filled, clipped to the bitmap, before the text check, so the fill
  // happens even with no text or no face.
  if (bm && rect && (options & ETO_OPAQUE))
    for (int yy = std::max<LONG>(0, rect->top); yy < std::min<LONG>(bm->height, rect->bottom); ++yy)
      for (int xx = std::max<LONG>(0, rect->left); xx < std::min<LONG>(bm->width, rect->right); ++xx)
        PutPixel(bm, xx, yy, d->bkColor, 255);
  // Empty text succeeds; non-empty text with no face fails.
  if (!face || s.empty()) return face != nullptr || s.empty();
  const kzd3dx9::FontMetrics& m = face->Metrics();
  int width = face->TextWidth(s);
  // TA_CENTER includes the TA_RIGHT bit, so it is tested whole first, and TA_BASELINE likewise
  // includes TA_BOTTOM. Example: width 40 centred at x = 100 starts at 80.
  if ((d->align & TA_CENTER) == TA_CENTER)
    x -= width / 2;
  else if (d->align & TA_RIGHT)
    x -= width;
  if ((d->align & TA_BASELINE) == TA_BASELINE)
    y -= m.ascent;
  else if (d->align & TA_BOTTOM)
    y -= m.height;
  // Without a selected bitmap the call succeeds after layout and draws nothing.
  if (!bm) return TRUE;
  // The opaque background covers the text cell, width by line height, and is clipped only by the
  // bitmap, not by rect.
  if (d->bkMode == OPAQUE)
    for (int yy = y; yy < y + m.height; ++yy)
      for (int xx = x; xx < x + width; ++xx) PutPixel(bm, xx, yy, d->bkColor, 255);
  const bool clip = rect && (options & ETO_CLIPPED);
  // The callback runs with the mutex held, so it must not call back into these functions.
  face->Render(s, x, y, [&](int px, int py, uint8_t cov) {
    if (clip && (px < rect->left || px >= rect->right || py < rect->top || py >= rect->bottom)) return;
    PutPixel(bm, px, py, d->textColor, cov);
  });
  return TRUE;
}

BOOL TextOutA(HDC dc, int x, int y, LPCSTR text, int count) {
  // Passes no options, so no rectangle is filled or clipped.
  return ExtTextOutA(dc, x, y, 0, nullptr, text, static_cast<UINT>(TextLength(text, count)), nullptr);
}

BOOL GetTextExtentPoint32A(HDC dc, LPCSTR text, int count, SIZE* size) {
  // A negative count is refused here, unlike TextOutA, which reads it as null-terminated.
  if (!size || count < 0) return FALSE;
  std::lock_guard<std::mutex> lock(Mutex());
  GdiDc* d = Lookup<GdiDc>(dc, Kind::Dc);
  if (!d) return FALSE;
  kzd3dx9::FontFace* face = FaceOf(d->font);
  if (!face) return FALSE;
  size->cx = face->TextWidth(std::string_view(text ? text : "", text ? count : 0));
  size->cy = face->Metrics().height;
  return TRUE;
}

BOOL GetTextMetricsA(HDC dc, TEXTMETRICA* tm) {
  if (!tm) return FALSE;
  std::lock_guard<std::mutex> lock(Mutex());
  GdiDc* d = Lookup<GdiDc>(dc, Kind::Dc);
  if (!d) return FALSE;
  // The default font is resolved here because its LOGFONTA supplies the weight, style and charset
  // fields below.
  GdiFont* font = d->font ? d->font : &DefaultFont();
  kzd3dx9::FontFace* face = FaceOf(font);
  if (!face) return FALSE;
  const kzd3dx9::FontMetrics& m = face->Metrics();
  std::memset(tm, 0, sizeof(*tm));
  tm->tmHeight = m.height;
  tm->tmAscent = m.ascent;
  tm->tmDescent = m.descent;
  tm->tmInternalLeading = m.internalLeading;
  tm->tmAveCharWidth = m.aveCharWidth;
  tm->tmMaxCharWidth = m.maxCharWidth;
  // Weight 0 reads back as FW_NORMAL, matching what FaceOf requested.
  tm->tmWeight = font->lf.lfWeight == 0 ? FW_NORMAL : font->lf.lfWeight;
  tm->tmDigitizedAspectX = 96;
  tm->tmDigitizedAspectY = 96;
  tm->tmFirstChar = 32;
  tm->tmLastChar = 255;
  tm->tmDefaultChar = '?';
  tm->tmBreakChar = ' ';
  tm->tmItalic = font->lf.lfItalic;
  tm->tmUnderlined = font->lf.lfUnderline;
  tm->tmStruckOut = font->lf.lfStrikeOut;
  tm->tmPitchAndFamily = font->lf.lfPitchAndFamily;
  tm->tmCharSet = font->lf.lfCharSet;
  return TRUE;
}

int MulDiv(int a, int b, int c) {
  // A zero divisor and a result outside int both give -1.
  if (c == 0) return -1;
  long long p = static_cast<long long>(a) * b;
  long long half = (c < 0 ? -static_cast<long long>(c) : c) / 2;
  // Rounds half away from zero by adding half the divisor with the quotient's sign, then
  // truncating. MulDiv(3, 1, 2) gives (3 + 1) / 2 = 2, and MulDiv(-3, 1, 2) gives (-3 - 1) / 2 =
  // -2.
  long long q = ((p < 0) != (c < 0)) ? (p - ((p < 0) ? half : -half)) / c : (p + ((p < 0) ? -half : half)) / c;
  if (q > 2147483647LL || q < -2147483647LL - 1) return -1;
  return static_cast<int>(q);
}
