// The font rasteriser and the GDI text stand-ins.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <memory>
#include <string>

#include "d3dx9/d3dx9_font_raster.h"

namespace {

TEST(FontSubstitution, WindowsFacesMapToInstalledFamilies) {
  struct Case {
    const char* face;
    const char* family;
  } cases[] = {
      {"ＭＳ 明朝", "IPAMincho"},     {"ＭＳ Ｐ明朝", "IPAPMincho"},     {"MS Mincho", "IPAMincho"},
      {"ＭＳ ゴシック", "IPAGothic"}, {"ＭＳ Ｐゴシック", "IPAPGothic"}, {"MS PGothic", "IPAPGothic"},
      {"Arial", "Liberation Sans"},   {"DejaVu Sans", "DejaVu Sans"},
  };
  for (const Case& c : cases) EXPECT_EQ(kzd3dx9::SubstituteFamily(c.face), c.family) << c.face;

  kzd3dx9::FontRequest mincho;
  mincho.face = "ＭＳ 明朝";
  mincho.height = 21;
  mincho.charset = SHIFTJIS_CHARSET;
  auto face = kzd3dx9::FontFace::Create(mincho);
  ASSERT_TRUE(face);
  EXPECT_EQ(face->FamilyName(), "IPAMincho") << face->FilePath();
  EXPECT_EQ(face->Metrics().height, 21);  // a positive height is the cell height
  kzd3dx9::FontRequest arial;
  arial.face = "Arial";
  arial.height = -20;  // a negative height is the em height
  auto sans = kzd3dx9::FontFace::Create(arial);
  ASSERT_TRUE(sans);
  EXPECT_EQ(sans->FamilyName(), "Liberation Sans") << sans->FilePath();
  EXPECT_GE(sans->Metrics().height, 20);
  // Japanese characters come from the fallback face when the main face lacks them.
  EXPECT_GT(sans->Glyph(U'あ').advance, 0);
  EXPECT_GT(sans->Glyph(U'あ').width, 0);
}

// The text queue makes a font for every change of size, so the same few descriptions come back
// frame after frame: they get the face already open. Faces given up by the short list of recent
// ones close cleanly (under the lock that made them) and are made again when asked for.
TEST(FontSubstitution, RecentDescriptionsShareTheirFace) {
  kzd3dx9::FontRequest request;
  request.face = "ＭＳ 明朝";
  request.height = 21;
  request.charset = SHIFTJIS_CHARSET;
  std::shared_ptr<kzd3dx9::FontFace> first = kzd3dx9::FontFace::Create(request);
  ASSERT_TRUE(first);
  EXPECT_EQ(kzd3dx9::FontFace::Create(request), first);
  kzd3dx9::FontRequest bold = request;
  bold.weight = FW_BOLD;
  EXPECT_NE(kzd3dx9::FontFace::Create(bold), first);
  kzd3dx9::FontRequest gothic = request;
  gothic.face = "ＭＳ ゴシック";
  EXPECT_NE(kzd3dx9::FontFace::Create(gothic), first);
  // Many other sizes, none kept by the caller: the oldest faces are let go one by one.
  first.reset();
  for (int height = 30; height < 50; ++height) {
    kzd3dx9::FontRequest other = request;
    other.height = height;
    std::shared_ptr<kzd3dx9::FontFace> face = kzd3dx9::FontFace::Create(other);
    ASSERT_TRUE(face);
    EXPECT_EQ(face->Metrics().height, height);
  }
  std::shared_ptr<kzd3dx9::FontFace> again = kzd3dx9::FontFace::Create(request);
  ASSERT_TRUE(again);
  EXPECT_EQ(again->Metrics().height, 21);
  EXPECT_GT(again->Glyph(U'字').advance, 0);
}

// A memory context with a 32-bit top-down DIB section, white text on black, as the texture font
// paints its alphabet.
struct Canvas {
  // With ownFont the font is deleted after the context (a selected font cannot be deleted).
  Canvas(int w, int h, HFONT font, bool ownFont = false) : width(w), height(h), font(ownFont ? font : nullptr) {
    dc = CreateCompatibleDC(nullptr);
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    bi.bmiHeader.biWidth = w;
    bi.bmiHeader.biHeight = -h;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    bi.bmiHeader.biCompression = BI_RGB;
    bitmap = CreateDIBSection(dc, &bi, DIB_RGB_COLORS, reinterpret_cast<void**>(&bits), nullptr, 0);
    SelectObject(dc, bitmap);
    SelectObject(dc, font);
    SetMapMode(dc, MM_TEXT);
    SetTextColor(dc, RGB(255, 255, 255));
    SetBkColor(dc, 0x00000000);
    SetTextAlign(dc, TA_TOP);
  }
  ~Canvas() {
    DeleteDC(dc);
    DeleteObject(bitmap);
    if (font) {
      EXPECT_TRUE(DeleteObject(font));
    }
  }
  uint8_t Blue(int x, int y) const { return bits[y * width + x] & 0xFF; }
  // Bounding box of lit pixels; false when nothing is lit.
  bool Lit(RECT* box) const {
    *box = RECT{width, height, -1, -1};
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x)
        if (Blue(x, y) > 0) {
          box->left = std::min<LONG>(box->left, x);
          box->top = std::min<LONG>(box->top, y);
          box->right = std::max<LONG>(box->right, x + 1);
          box->bottom = std::max<LONG>(box->bottom, y + 1);
        }
    return box->right > 0;
  }
  int width, height;
  HDC dc;
  HBITMAP bitmap;
  HFONT font;
  uint32_t* bits = nullptr;
};

HFONT ArialFont(int height) {
  return CreateFontA(-MulDiv(height, 96, 72), 0, 0, 0, FW_BOLD, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                     OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, ANTIALIASED_QUALITY, VARIABLE_PITCH, "Arial");
}

TEST(Gdi, TextPaintsInsideItsMeasuredCell) {
  HFONT font = ArialFont(12);
  ASSERT_NE(font, nullptr);
  Canvas c(128, 64, font, true);
  ASSERT_NE(c.bits, nullptr);
  TEXTMETRICA tm;
  ASSERT_TRUE(GetTextMetricsA(c.dc, &tm));
  EXPECT_EQ(tm.tmHeight, tm.tmAscent + tm.tmDescent);
  EXPECT_GE(tm.tmHeight, 16);
  EXPECT_EQ(tm.tmWeight, FW_BOLD);
  SIZE one, two;
  ASSERT_TRUE(GetTextExtentPoint32A(c.dc, "W", 1, &one));
  ASSERT_TRUE(GetTextExtentPoint32A(c.dc, "WW", 2, &two));
  EXPECT_EQ(two.cx, 2 * one.cx);
  EXPECT_EQ(one.cy, tm.tmHeight);

  ASSERT_TRUE(TextOutA(c.dc, 10, 5, "W", 1));
  RECT box;
  ASSERT_TRUE(c.Lit(&box));
  EXPECT_GE(box.left, 10 - 1);
  EXPECT_LE(box.right, 10 + one.cx + 1);
  EXPECT_GE(box.top, 5);
  EXPECT_LE(box.bottom, 5 + tm.tmHeight);
  EXPECT_NEAR(box.bottom, 5 + tm.tmAscent, 1);  // "W" stands on the baseline
}

TEST(Gdi, JapaneseAndInvalidBytes) {
  HFONT font = CreateFontA(21, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, SHIFTJIS_CHARSET, OUT_TT_PRECIS,
                           CLIP_DEFAULT_PRECIS, PROOF_QUALITY, FF_MODERN | FIXED_PITCH, "ＭＳ 明朝");
  Canvas c(256, 32, font, true);
  const char* text = "日本語テキスト";
  SIZE s;
  ASSERT_TRUE(GetTextExtentPoint32A(c.dc, text, static_cast<int>(std::strlen(text)), &s));
  EXPECT_EQ(s.cy, 21);
  EXPECT_GE(s.cx, 7 * 18);  // seven full-width characters
  ASSERT_TRUE(TextOutA(c.dc, 0, 0, text, -1));
  RECT box;
  ASSERT_TRUE(c.Lit(&box));
  EXPECT_LE(box.right, s.cx + 1);
  // Bytes that are not valid UTF-8 (here Shift-JIS, and a cut sequence) draw without failing.
  const char bad[] = "\x93\xfa\x96\x7b A \xe3\x81";
  EXPECT_TRUE(TextOutA(c.dc, 0, 0, bad, sizeof(bad) - 1));
  EXPECT_TRUE(GetTextExtentPoint32A(c.dc, bad, sizeof(bad) - 1, &s));
  EXPECT_GT(s.cx, 0);
}

TEST(Gdi, HandlesAreCheckedAndSelectedObjectsKept) {
  HFONT font = ArialFont(10);
  LOGFONTA lf;
  ASSERT_EQ(GetObjectA(font, sizeof(lf), &lf), static_cast<int>(sizeof(lf)));
  EXPECT_STREQ(lf.lfFaceName, "Arial");
  EXPECT_EQ(lf.lfWeight, FW_BOLD);
  {
    Canvas c(8, 8, font);
    EXPECT_FALSE(DeleteObject(c.bitmap));  // still selected
    EXPECT_FALSE(DeleteObject(font));
    EXPECT_FALSE(DeleteObject(c.dc));  // contexts go through DeleteDC
  }
  EXPECT_TRUE(DeleteObject(font));
  EXPECT_FALSE(DeleteObject(font));  // already gone
  // A window's context, as the AVI recorder takes one to make its memory context.
  HDC screen = GetDC(nullptr);
  ASSERT_NE(screen, nullptr);
  HDC memory = CreateCompatibleDC(screen);
  EXPECT_FALSE(DeleteDC(screen));  // window contexts are released, not deleted
  EXPECT_EQ(ReleaseDC(nullptr, screen), 1);
  EXPECT_EQ(ReleaseDC(nullptr, memory), 0);
  EXPECT_TRUE(DeleteDC(memory));
  EXPECT_EQ(GetObjectA(font, sizeof(lf), &lf), 0);
  SIZE s;
  EXPECT_FALSE(GetTextExtentPoint32A(reinterpret_cast<HDC>(font), "a", 1, &s));
  EXPECT_FALSE(TextOutA(nullptr, 0, 0, "a", 1));
  BITMAPINFO bi{};
  bi.bmiHeader.biWidth = 100000;
  bi.bmiHeader.biHeight = 10;
  bi.bmiHeader.biBitCount = 32;
  void* bits = reinterpret_cast<void*>(1);
  EXPECT_EQ(CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0), nullptr);
  EXPECT_EQ(bits, nullptr);
}

TEST(Gdi, MulDivRoundsHalfAwayFromZero) {
  struct Case {
    int a, b, c, result;
  } cases[] = {{12, 96, 72, 16}, {5, 1, 2, 3}, {-5, 1, 2, -3}, {5, -1, 2, -3}, {7, 3, 0, -1}, {1 << 30, 8, 2, -1}};
  for (const Case& k : cases) EXPECT_EQ(MulDiv(k.a, k.b, k.c), k.result) << k.a << " " << k.b << " " << k.c;
}

TEST(GlyphAtlas, PacksGlyphsWithoutOverlap) {
  kzd3dx9::FontRequest req;
  req.face = "ＭＳ ゴシック";
  req.height = 24;
  auto face = kzd3dx9::FontFace::Create(req);
  ASSERT_TRUE(face);
  kzd3dx9::GlyphAtlas atlas(64);
  std::vector<kzd3dx9::GlyphAtlas::Entry> entries;
  for (char32_t c : std::u32string(U"あいうえおかきくけこABCxyz日本")) entries.push_back(atlas.Get(*face, c));
  EXPECT_GT(atlas.Pages().size(), 1u);  // 64-texel pages overflow
  for (size_t i = 0; i < entries.size(); ++i) {
    const auto& a = entries[i];
    ASSERT_GE(a.page, 0);
    EXPECT_LE(a.x + a.width, 64);
    EXPECT_LE(a.y + a.height, 64);
    for (size_t j = i + 1; j < entries.size(); ++j) {
      const auto& b = entries[j];
      bool apart = a.page != b.page || a.x + a.width <= b.x || b.x + b.width <= a.x || a.y + a.height <= b.y ||
                   b.y + b.height <= a.y;
      EXPECT_TRUE(apart) << i << " " << j;
    }
  }
  // The same character comes back from the cache at the same place.
  const auto& again = atlas.Get(*face, U'あ');
  EXPECT_EQ(again.x, entries[0].x);
  EXPECT_EQ(again.page, entries[0].page);
}

}  // namespace
