// The standard cursors' bitmaps as GetIconInfo gives them, and GetObject and GetDIBits reading
// them (and DIB sections) as on Windows.
#include <gtest/gtest.h>
#include <win32_dialog.h>
#include <windows.h>

#include <cstring>
#include <vector>

namespace {

// A BITMAPINFO with room for a two-entry colour table.
struct DibInfo {
  // The header is followed directly by two RGBQUADs, matching the layout of BITMAPINFO with a
  // two-entry colour table, which is what a 1-bit read fills in.
  BITMAPINFOHEADER header;
  RGBQUAD colors[2];
  // The cast is valid because the header is the struct's first member.
  BITMAPINFO* get() { return reinterpret_cast<BITMAPINFO*>(this); }
};

// biSizeImage is left at 0. A negative height asks for rows top-down, a positive one for rows
// bottom-up.
DibInfo Request(int width, int height, WORD bits) {
  DibInfo info{};
  info.header.biSize = sizeof info.header;
  info.header.biWidth = width;
  info.header.biHeight = height;
  info.header.biPlanes = 1;
  info.header.biBitCount = bits;
  info.header.biCompression = BI_RGB;
  return info;
}

// A cursor's mask read as 32-bit pixels, top row first: 64 rows, the AND mask above the XOR mask.
struct MaskPixels {
  std::vector<DWORD> rows;  // 32 x 64, top row first
  // Row-major index: pixel (x, y) is entry y * 32 + x. Callers pass y from 0 to 31 and add 32 to
  // reach the XOR half.
  DWORD At(int x, int y) const { return rows[static_cast<size_t>(y) * 32 + x]; }
  // The usual AND/XOR cursor rule: an AND bit set with XOR clear lets the screen show through,
  // both clear paints black, and AND clear with XOR set paints white.
  bool Transparent(int x, int y) const { return At(x, y) != 0 && At(x, y + 32) == 0; }
  bool Black(int x, int y) const { return At(x, y) == 0 && At(x, y + 32) == 0; }
  bool White(int x, int y) const { return At(x, y) == 0 && At(x, y + 32) != 0; }
};

MaskPixels ReadMask(HDC dc, HBITMAP mask) {
  // Height -64 asks for top-down rows, so entry row 0 is the AND mask's top row and row 32 is the
  // XOR mask's top row.
  DibInfo info = Request(32, -64, 32);
  MaskPixels m;
  // The fill value marks any entry that GetDIBits did not write.
  m.rows.assign(32 * 64, 0xDEADBEEF);
  EXPECT_EQ(GetDIBits(dc, mask, 0, 64, m.rows.data(), info.get(), DIB_RGB_COLORS), 64);
  return m;
}

class CursorBitmaps : public ::testing::Test {
 protected:
  // A memory context compatible with the screen, which GetDIBits needs.
  void SetUp() override { dc_ = CreateCompatibleDC(nullptr); }
  void TearDown() override { DeleteDC(dc_); }
  HDC dc_ = nullptr;
};

TEST_F(CursorBitmaps, EachStandardCursorIsAMonochromeDoubleHeightMaskWithItsHotSpot) {
  enum Pixel { kBlack, kWhite };
  const struct {
    LPCSTR id;
    DWORD hotX, hotY;
    Pixel atHotSpot;
  } shapes[] = {
      {IDC_ARROW, 0, 0, kBlack},
      {IDC_IBEAM, 3, 8, kBlack},
      {IDC_WAIT, 5, 8, kWhite},
      {IDC_CROSS, 9, 9, kBlack},
  };
  for (const auto& s : shapes) {
    // The IDC_ ids are numeric resource ids rather than strings, so they are traced as integers.
    SCOPED_TRACE(reinterpret_cast<uintptr_t>(s.id));
    ICONINFO info{};
    ASSERT_TRUE(GetIconInfo(LoadCursorA(nullptr, s.id), &info));
    EXPECT_FALSE(info.fIcon);
    EXPECT_EQ(info.xHotspot, s.hotX);
    EXPECT_EQ(info.yHotspot, s.hotY);
    EXPECT_EQ(info.hbmColor, nullptr);
    ASSERT_NE(info.hbmMask, nullptr);
    BITMAP bm{};
    // GetObjectA returns the number of bytes it wrote, which is the whole BITMAP.
    ASSERT_EQ(GetObjectA(info.hbmMask, sizeof bm, &bm), static_cast<int>(sizeof bm));
    EXPECT_EQ(bm.bmType, 0);
    EXPECT_EQ(bm.bmWidth, 32);
    EXPECT_EQ(bm.bmHeight, 64);
    // 32 one-bit pixels take 4 bytes per row.
    EXPECT_EQ(bm.bmWidthBytes, 4);
    EXPECT_EQ(bm.bmPlanes, 1);
    EXPECT_EQ(bm.bmBitsPixel, 1);
    // A null bmBits means this is not a DIB section; compare the section test, where bmBits is the
    // section's memory.
    EXPECT_EQ(bm.bmBits, nullptr);
    const MaskPixels m = ReadMask(dc_, info.hbmMask);
    EXPECT_TRUE(s.atHotSpot == kBlack ? m.Black(s.hotX, s.hotY) : m.White(s.hotX, s.hotY));
    // (31, 31) is the last row of the AND half.
    EXPECT_TRUE(m.Transparent(31, 31)) << "the corner away from the drawing";
    int black = 0, white = 0;
    for (int y = 0; y < 32; ++y)
      for (int x = 0; x < 32; ++x) {
        black += m.Black(x, y);
        white += m.White(x, y);
        // Only the four kinds of pixel exist: mask and colour are 0 or white.
        EXPECT_TRUE((m.At(x, y) == 0 || m.At(x, y) == 0x00FFFFFF) &&
                    (m.At(x, y + 32) == 0 || m.At(x, y + 32) == 0x00FFFFFF));
      }
    EXPECT_GT(black, 10);
    EXPECT_GT(white, 10) << "outlined for every background";
    // The caller owns the bitmap.
    EXPECT_TRUE(DeleteObject(info.hbmMask));
    // After the first delete the handle is gone, so a second delete and GetObjectA both fail.
    EXPECT_FALSE(DeleteObject(info.hbmMask));
    EXPECT_EQ(GetObjectA(info.hbmMask, sizeof bm, &bm), 0);
  }
}

TEST_F(CursorBitmaps, TheArrowReadsBottomUpTopDownAndAtOneBit) {
  ICONINFO info{};
  ASSERT_TRUE(GetIconInfo(LoadCursorA(nullptr, IDC_ARROW), &info));
  const MaskPixels top = ReadMask(dc_, info.hbmMask);
  EXPECT_TRUE(top.Black(0, 0));
  EXPECT_TRUE(top.Transparent(1, 0));
  EXPECT_TRUE(top.White(1, 2));

  // Bottom-up: the first row stored is the XOR mask's last.
  DibInfo up = Request(32, 64, 32);
  std::vector<DWORD> rows(32 * 64);
  // A positive height means bottom-up rows: stored row 63 - y holds top-down row y.
  ASSERT_EQ(GetDIBits(dc_, info.hbmMask, 0, 64, rows.data(), up.get(), DIB_RGB_COLORS), 64);
  for (int y = 0; y < 64; ++y)
    ASSERT_EQ(0, std::memcmp(&rows[static_cast<size_t>(63 - y) * 32], &top.rows[static_cast<size_t>(y) * 32], 32 * 4))
        << "row " << y;

  // Lines counted from the bottom, cut at the bitmap's height.
  rows.assign(32 * 10, 0xDEADBEEF);
  EXPECT_EQ(GetDIBits(dc_, info.hbmMask, 60, 10, rows.data(), up.get(), DIB_RGB_COLORS), 4);
  EXPECT_EQ(0, std::memcmp(rows.data(), &top.rows[3 * 32], 32 * 4)) << "line 60 is row 3 from the top";
  EXPECT_EQ(rows[4 * 32], 0xDEADBEEFu) << "nothing past the lines written";

  // One bit per pixel, top-down: the AND mask's first row is the tip alone, 0111 1111 ...
  DibInfo mono = Request(32, -64, 1);
  // Both the colour table and the bits are prefilled, so the checks below only pass if the call
  // writes them.
  std::memset(mono.colors, 0x55, sizeof mono.colors);
  std::vector<uint8_t> bits(4 * 64, 0xAA);
  ASSERT_EQ(GetDIBits(dc_, info.hbmMask, 0, 64, bits.data(), mono.get(), DIB_RGB_COLORS), 64);
  // The leftmost pixel is the high bit. 0x7F is 0111 1111: pixel 0 has an AND bit of 0, which
  // matches Black(0, 0) above, and pixels 1 to 7 have AND bits of 1.
  EXPECT_EQ(bits[0], 0x7F);
  EXPECT_EQ(bits[1], 0xFF);
  // Row 2 starts at byte 8. 0x1F is 0001 1111, so pixels 0 to 2 have AND bits of 0.
  EXPECT_EQ(bits[2 * 4], 0x1F) << "row 2: #.#";
  // The XOR row 2 is row 34 overall, at byte 136. 0x40 is 0100 0000: only pixel 1 is set, which
  // matches White(1, 2).
  EXPECT_EQ(bits[34 * 4], 0x40) << "XOR row 2: the white pixel";
  // Colour-table entry 0 is black and entry 1 is white.
  EXPECT_EQ(mono.colors[0].rgbRed | mono.colors[0].rgbGreen | mono.colors[0].rgbBlue, 0);
  EXPECT_EQ(mono.colors[1].rgbRed & mono.colors[1].rgbGreen & mono.colors[1].rgbBlue, 255);
  DeleteObject(info.hbmMask);
}

TEST_F(CursorBitmaps, ANullBitsPointerDescribesTheBitmapOrTheRequest) {
  ICONINFO info{};
  ASSERT_TRUE(GetIconInfo(LoadCursorA(nullptr, IDC_ARROW), &info));
  // Only biSize and biXPelsPerMeter are set. With null bits, GetDIBits fills the header in from
  // the bitmap itself.
  DibInfo own{};
  own.header.biSize = sizeof own.header;
  own.header.biXPelsPerMeter = 77;
  EXPECT_NE(GetDIBits(dc_, info.hbmMask, 0, 64, nullptr, own.get(), DIB_RGB_COLORS), 0);
  EXPECT_EQ(own.header.biSize, sizeof own.header);
  EXPECT_EQ(own.header.biWidth, 32);
  EXPECT_EQ(own.header.biHeight, 64);
  EXPECT_EQ(own.header.biPlanes, 1);
  EXPECT_EQ(own.header.biBitCount, 1);
  EXPECT_EQ(own.header.biCompression, static_cast<DWORD>(BI_RGB));
  // 4 bytes per row times 64 rows is 256. The resolution fields are reset to 0.
  EXPECT_EQ(own.header.biSizeImage, 4u * 64);
  EXPECT_EQ(own.header.biXPelsPerMeter, 0);

  DibInfo wide = Request(32, 64, 32);
  EXPECT_NE(GetDIBits(dc_, info.hbmMask, 0, 64, nullptr, wide.get(), DIB_RGB_COLORS), 0);
  // A request that names its own format keeps that format: 32 px × 4 bytes × 64 rows = 8192.
  EXPECT_EQ(wide.header.biSizeImage, 32u * 4 * 64);
  DibInfo odd = Request(3, -2, 1);
  EXPECT_NE(GetDIBits(dc_, info.hbmMask, 0, 2, nullptr, odd.get(), DIB_RGB_COLORS), 0);
  // 3 pixels at one bit need 3 bits, padded to one 4-byte row. Two rows make 8, whatever the sign
  // of the height.
  EXPECT_EQ(odd.header.biSizeImage, 4u * 2) << "rows padded to 4 bytes";
  DeleteObject(info.hbmMask);
}

TEST_F(CursorBitmaps, ADibSectionReadsAsStoredOrAsTheNearerOfBlackAndWhite) {
  DibInfo section = Request(4, -1, 32);
  DWORD* pixels = nullptr;
  HBITMAP bitmap = CreateDIBSection(dc_, section.get(), DIB_RGB_COLORS, reinterpret_cast<void**>(&pixels), nullptr, 0);
  ASSERT_NE(bitmap, nullptr);
  const DWORD stored[4] = {0x00FFFFFF, 0x12000000, 0x00C0C0C0, 0x00404040};
  // The section's memory is written directly through the pointer CreateDIBSection returned.
  std::memcpy(pixels, stored, sizeof stored);
  BITMAP bm{};
  ASSERT_EQ(GetObjectA(bitmap, sizeof bm, &bm), static_cast<int>(sizeof bm));
  EXPECT_EQ(bm.bmWidth, 4);
  EXPECT_EQ(bm.bmHeight, 1);
  // 4 pixels × 4 bytes = 16 bytes per row.
  EXPECT_EQ(bm.bmWidthBytes, 16);
  EXPECT_EQ(bm.bmBitsPixel, 32);
  EXPECT_EQ(bm.bmBits, pixels);
  // GetObjectA refuses a buffer one byte smaller than a BITMAP.
  EXPECT_EQ(GetObjectA(bitmap, sizeof bm - 1, &bm), 0);

  DibInfo wide = Request(6, 1, 32);  // wider than the bitmap: the extra columns read 0
  DWORD read[6];
  std::memset(read, 0xEE, sizeof read);
  ASSERT_EQ(GetDIBits(dc_, bitmap, 0, 1, read, wide.get(), DIB_RGB_COLORS), 1);
  EXPECT_EQ(0, std::memcmp(read, stored, sizeof stored));
  EXPECT_EQ(read[4], 0u);
  EXPECT_EQ(read[5], 0u);
  DibInfo mono = Request(4, 1, 1);
  uint8_t bits[4] = {0xFF, 0xFF, 0xFF, 0xFF};
  ASSERT_EQ(GetDIBits(dc_, bitmap, 0, 1, bits, mono.get(), DIB_RGB_COLORS), 1);
  // 0xA0 is 1010 0000. White is 1. 0x12000000 has a colour of zero, because only its top byte is
  // set, so it is 0. 0xC0C0C0 is nearer white, so 1. 0x404040 is nearer black, so 0.
  EXPECT_EQ(bits[0], 0xA0) << "white and light grey are 1, black and dark grey 0";
  EXPECT_EQ(bits[1] | bits[2] | bits[3], 0) << "the row's padding is cleared";
  DeleteObject(bitmap);
}

TEST_F(CursorBitmaps, NullAndBadHandlesAndRequestsFailCleanly) {
  ICONINFO info{};
  // The record is prefilled with non-zero values, so a failed call must clear them.
  info.fIcon = TRUE;
  info.hbmMask = reinterpret_cast<HBITMAP>(1);
  // The list holds a null handle, an icon, a numeric id that is not a standard cursor, a named
  // cursor and a handle value that was never returned.
  const HCURSOR notShapes[] = {nullptr, LoadIconA(nullptr, IDI_APPLICATION), LoadCursorA(nullptr, MAKEINTRESOURCEA(1)),
                               LoadCursorA(nullptr, "named"), reinterpret_cast<HCURSOR>(0x12345)};
  for (HCURSOR c : notShapes) {
    EXPECT_FALSE(GetIconInfo(c, &info)) << c;
    EXPECT_EQ(info.hbmMask, nullptr);
    EXPECT_EQ(info.fIcon, FALSE);
  }
  EXPECT_FALSE(GetIconInfo(LoadCursorA(nullptr, IDC_ARROW), nullptr));

  ASSERT_TRUE(GetIconInfo(LoadCursorA(nullptr, IDC_ARROW), &info));
  HBITMAP mask = info.hbmMask;
  HFONT font = CreateFontA(12, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, "Arial");
  std::vector<DWORD> rows(32 * 64);
  // request is taken by value, and get() points into that copy, which lives for the whole
  // GetDIBits call.
  const auto get = [&](HDC dc, HBITMAP bm, DibInfo request, UINT usage = DIB_RGB_COLORS) {
    return GetDIBits(dc, bm, 0, 64, rows.data(), request.get(), usage);
  };
  DibInfo tooSmall = Request(32, 64, 32);
  // 12 is smaller than a BITMAPINFOHEADER.
  tooSmall.header.biSize = 12;
  DibInfo bitfields = Request(32, 64, 32);
  // 3 is BI_BITFIELDS.
  bitfields.header.biCompression = 3;
  const struct {
    const char* what;
    int result;
  } cases[] = {
      {"null context", get(nullptr, mask, Request(32, 64, 32))},
      {"a font for a context", get(reinterpret_cast<HDC>(font), mask, Request(32, 64, 32))},
      {"null bitmap", get(dc_, nullptr, Request(32, 64, 32))},
      {"a font for a bitmap", get(dc_, reinterpret_cast<HBITMAP>(font), Request(32, 64, 32))},
      {"8 bits per pixel", get(dc_, mask, Request(32, 64, 8))},
      {"24 bits per pixel", get(dc_, mask, Request(32, 64, 24))},
      {"bit fields", get(dc_, mask, bitfields)},
      {"palette colours", get(dc_, mask, Request(32, 64, 32), 1)},
      {"a header too small", get(dc_, mask, tooSmall)},
      {"no width", get(dc_, mask, Request(0, 64, 32))},
      {"no height", get(dc_, mask, Request(32, 0, 32))},
      {"a width past the limit", get(dc_, mask, Request(100000, 64, 32))},
      {"a start past the bitmap", GetDIBits(dc_, mask, 64, 1, rows.data(), Request(32, 64, 32).get(), DIB_RGB_COLORS)},
      {"no header", GetDIBits(dc_, mask, 0, 64, rows.data(), nullptr, DIB_RGB_COLORS)},
  };
  for (const auto& c : cases) EXPECT_EQ(c.result, 0) << c.what;
  EXPECT_TRUE(DeleteObject(mask));
  // The deleted bitmap is refused like any other bad handle.
  EXPECT_EQ(get(dc_, mask, Request(32, 64, 32)), 0) << "a deleted bitmap";
  DeleteObject(font);
}

}  // namespace
