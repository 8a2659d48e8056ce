// Glyph rasteriser over FreeType and fontconfig, with the face substitution of the engine's
// Windows fonts, and a glyph atlas on the processor. Used by the GDI stand-ins and by the D3DX
// font; independent of the device, so any thread may use it.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "d3dx9/d3dx9_text.h"

namespace kzd3dx9 {

// A GDI-style font description (the fields of LOGFONT that choose the face and size).
struct FontRequest {
  std::string face;  // UTF-8
  int height = 0;    // < 0: character (em) height in pixels; > 0: cell height; 0: default
  int weight = 400;  // 400 normal, 700 bold
  bool italic = false;
  int pitchAndFamily = 0;
  int charset = 1;  // 128: Shift-JIS (Japanese)
};

// The fontconfig family used for a Windows face name: the Mincho and Gothic families map to the
// IPA fonts (the proportional ones for the "P" faces), Arial to Liberation Sans; other names pass
// through unchanged.
std::string SubstituteFamily(std::string_view face);

struct GlyphBitmap {
  int width = 0, height = 0;      // coverage bitmap size
  int left = 0;                   // from the pen position to the bitmap's left edge
  int top = 0;                    // from the baseline up to the bitmap's top row
  int advance = 0;                // pen advance in pixels
  std::vector<uint8_t> coverage;  // width * height, 0..255
};

struct FontMetrics {
  int ascent = 0, descent = 0, height = 0;  // height = ascent + descent (the cell)
  int internalLeading = 0;
  int aveCharWidth = 0, maxCharWidth = 0;
};

// One face at one size. Characters the face lacks come from a Japanese fallback face.
class FontFace {
 public:
  // Null when no font file can be found or opened. The same description gives the same face
  // while it is among the few made last.
  static std::shared_ptr<FontFace> Create(const FontRequest& request);
  ~FontFace();
  FontFace(const FontFace&) = delete;
  FontFace& operator=(const FontFace&) = delete;

  const FontMetrics& Metrics() const { return metrics_; }
  const std::string& FilePath() const { return path_; }
  const std::string& FamilyName() const { return family_; }

  // The glyph of a character (rasterised once, then cached). Characters below 32 have no glyph
  // and no advance; U+FFFD (from bytes that are not valid text) draws as '?'.
  const GlyphBitmap& Glyph(char32_t c);

  // Width (sum of advances) and height (the cell) of a UTF-8 text; '\n' is not special.
  int TextWidth(std::string_view utf8);

  // Calls plot(x, y, coverage) for every covered pixel of the text drawn with its cell's top-left
  // corner at (x, y).
  template <class Plot>
  void Render(std::string_view utf8, int x, int y, Plot&& plot);

 private:
  FontFace() = default;
  static std::shared_ptr<FontFace> Open(const FontRequest& request, const std::string& family, bool japanese);
  struct Impl;
  std::unique_ptr<Impl> impl_;
  FontMetrics metrics_;
  std::string path_;
  std::string family_;
  std::mutex mutex_;
  std::unordered_map<char32_t, GlyphBitmap> cache_;
};

template <class Plot>
void FontFace::Render(std::string_view utf8, int x, int y, Plot&& plot) {
  int pen = x;
  int baseline = y + metrics_.ascent;
  size_t pos = 0;
  while (pos < utf8.size()) {
    char32_t c = NextUtf8(utf8, &pos);
    const GlyphBitmap& g = Glyph(c);
    for (int row = 0; row < g.height; ++row)
      for (int col = 0; col < g.width; ++col) {
        uint8_t cov = g.coverage[static_cast<size_t>(row) * g.width + col];
        if (cov) plot(pen + g.left + col, baseline - g.top + row, cov);
      }
    pen += g.advance;
  }
}

// A glyph atlas: square 8-bit coverage pages packed in shelves. Pages are marked dirty when a
// glyph is added so the owner can upload them.
class GlyphAtlas {
 public:
  struct Entry {
    int page = -1;
    int x = 0, y = 0, width = 0, height = 0;
    int left = 0, top = 0, advance = 0;
  };
  struct Page {
    std::vector<uint8_t> coverage;
    bool dirty = true;
  };

  explicit GlyphAtlas(int pageSize = 512) : pageSize_(pageSize) {}

  // The atlas entry of a character of the face (added on first use).
  const Entry& Get(FontFace& face, char32_t c);
  std::vector<Page>& Pages() { return pages_; }
  void Clear();

 private:
  int pageSize_;
  std::vector<Page> pages_;
  std::unordered_map<char32_t, Entry> entries_;
  int shelfX_ = 0, shelfY_ = 0, shelfHeight_ = 0;
};

}  // namespace kzd3dx9
