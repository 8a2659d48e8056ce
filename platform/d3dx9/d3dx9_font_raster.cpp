// Face matching through fontconfig with the Windows family substitutes, FreeType faces sized
// the GDI way, and glyphs rasterised into a processor-side atlas.
#include "d3dx9/d3dx9_font_raster.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_SYNTHESIS_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>

namespace kzd3dx9 {
namespace {

// Recursive: a face let go while it is held (a face given up by the list of recent faces, or one
// that failed to open) closes its FreeType faces under it too.
std::recursive_mutex& LibraryMutex() {
  static std::recursive_mutex m;
  return m;
}

// One FreeType library for the program; faces are created under LibraryMutex.
FT_Library Library() {
  static FT_Library lib = [] {
    FT_Library l = nullptr;
    if (FT_Init_FreeType(&l) != 0) l = nullptr;
    return l;
  }();
  return lib;
}

bool Contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

struct FontFile {
  std::string path;
  int index = 0;
  bool bold = false;    // the file is a bold face
  bool italic = false;  // the file is an italic or oblique face
};

// The font matcher's own fontconfig configuration, given back at exit. It is kept apart from
// fontconfig's default configuration, which the desktop dialogs' toolkit holds too: finishing that
// one at exit (FcFini) while the toolkit still held its caches aborted the program.
FcConfig* FontConfig() {
  struct Owned {
    FcConfig* config = FcInitLoadConfigAndFonts();
    ~Owned() {
      if (config) FcConfigDestroy(config);
    }
  };
  static Owned owned;
  return owned.config;
}

// fontconfig's best file for a family, weight, slant and language.
bool MatchFont(const std::string& family, int weight, bool italic, bool japanese, FontFile* out) {
  FcConfig* config = FontConfig();
  if (!config) return false;
  FcPattern* pat = FcPatternCreate();
  if (!pat) return false;
  if (!family.empty()) FcPatternAddString(pat, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
  FcPatternAddInteger(pat, FC_WEIGHT, weight >= 600 ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
  FcPatternAddInteger(pat, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
  if (japanese) FcPatternAddString(pat, FC_LANG, reinterpret_cast<const FcChar8*>("ja"));
  FcPatternAddBool(pat, FC_SCALABLE, FcTrue);
  FcConfigSubstitute(config, pat, FcMatchPattern);
  FcDefaultSubstitute(pat);
  FcResult result;
  FcPattern* match = FcFontMatch(config, pat, &result);
  FcPatternDestroy(pat);
  if (!match) return false;
  FcChar8* file = nullptr;
  bool ok = FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch && file;
  if (ok) {
    out->path = reinterpret_cast<const char*>(file);
    int index = 0, w = FC_WEIGHT_REGULAR, slant = FC_SLANT_ROMAN;
    FcPatternGetInteger(match, FC_INDEX, 0, &index);
    FcPatternGetInteger(match, FC_WEIGHT, 0, &w);
    FcPatternGetInteger(match, FC_SLANT, 0, &slant);
    out->index = index;
    out->bold = w >= FC_WEIGHT_DEMIBOLD;
    out->italic = slant != FC_SLANT_ROMAN;
  }
  FcPatternDestroy(match);
  return ok;
}

}  // namespace

std::string SubstituteFamily(std::string_view face) {
  std::string lower = Lower(face);
  // "Ｐ" (full-width P) or "MS P..." marks the proportional faces.
  bool proportional = Contains(face, "\xEF\xBC\xB0") || Contains(lower, "ms p") || Contains(lower, "mspgothic") ||
                      Contains(lower, "mspmincho");
  if (Contains(face, "明朝") || Contains(lower, "mincho")) return proportional ? "IPAPMincho" : "IPAMincho";
  if (Contains(face, "ゴシック") || Contains(lower, "gothic")) return proportional ? "IPAPGothic" : "IPAGothic";
  if (lower == "arial") return "Liberation Sans";
  return std::string(face);
}

struct FontFace::Impl {
  FT_Face face = nullptr;
  FT_Face fallback = nullptr;  // Japanese glyphs the main face lacks
  bool emboldenMain = false, obliqueMain = false;
  bool emboldenFallback = false, obliqueFallback = false;
  bool mono = false;
};

FontFace::~FontFace() {
  if (!impl_) return;
  std::lock_guard<std::recursive_mutex> lock(LibraryMutex());
  if (impl_->face) FT_Done_Face(impl_->face);
  if (impl_->fallback) FT_Done_Face(impl_->fallback);
}

namespace {

// Sets the face's size from a GDI height and gives the cell metrics. Cell metrics come from the
// OS/2 table's Windows ascent and descent where present, as GDI takes them.
void SizeFace(FT_Face face, int height, FontMetrics* m) {
  double upem = face->units_per_EM ? face->units_per_EM : 1000;
  double asc = face->ascender, desc = -face->descender;
  TT_OS2* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
  if (os2 && os2->version != 0xFFFF && os2->usWinAscent + os2->usWinDescent > 0) {
    asc = os2->usWinAscent;
    desc = os2->usWinDescent;
  }
  if (asc + desc <= 0) {
    asc = upem * 0.88;
    desc = upem * 0.12;
  }
  if (height == 0) height = 16;
  double em;
  if (height > 0) {
    em = height * upem / (asc + desc);
    m->height = height;
    m->ascent = static_cast<int>(std::lround(height * asc / (asc + desc)));
    m->descent = height - m->ascent;
  } else {
    em = -static_cast<double>(height);
    m->ascent = static_cast<int>(std::lround(em * asc / upem));
    m->descent = static_cast<int>(std::lround(em * desc / upem));
    m->height = m->ascent + m->descent;
  }
  int emPixels = std::max(1, static_cast<int>(std::lround(em)));
  FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(emPixels));
  m->internalLeading = std::max(0, m->height - emPixels);
  m->maxCharWidth = static_cast<int>(std::lround((face->max_advance_width * em) / upem));
}

}  // namespace

namespace {

// The faces made last, by what chose them. The text queue makes a new font whenever a line asks
// for another size, so a frame mixing two sizes asks for the same two faces again and again;
// handing out the face already open (with its glyphs) spares the match, the file and the
// rasterising. A few are kept, so sizes that keep changing do not pile up faces.
struct FaceKey {
  std::string family;
  int height = 0;
  bool bold = false, italic = false, japanese = false;
  bool operator==(const FaceKey& o) const {
    return family == o.family && height == o.height && bold == o.bold && italic == o.italic && japanese == o.japanese;
  }
};
constexpr size_t kRecentFaces = 8;
std::vector<std::pair<FaceKey, std::shared_ptr<FontFace>>>& RecentFaces() {                // under LibraryMutex
  static auto* recent = new std::vector<std::pair<FaceKey, std::shared_ptr<FontFace>>>();  // kept to exit
  return *recent;
}

}  // namespace

std::shared_ptr<FontFace> FontFace::Create(const FontRequest& request) {
  std::lock_guard<std::recursive_mutex> lock(LibraryMutex());
  FT_Library lib = Library();
  if (!lib) return nullptr;
  bool japanese = request.charset == 128;
  FaceKey key{SubstituteFamily(request.face), request.height == 0 ? 16 : request.height, request.weight >= 600,
              request.italic, japanese};
  auto& recent = RecentFaces();
  for (size_t i = 0; i < recent.size(); ++i)
    if (recent[i].first == key) {
      std::shared_ptr<FontFace> found = recent[i].second;
      std::rotate(recent.begin(), recent.begin() + static_cast<ptrdiff_t>(i),
                  recent.begin() + static_cast<ptrdiff_t>(i) + 1);
      return found;
    }
  std::shared_ptr<FontFace> made = Open(request, key.family, japanese);
  if (!made) return nullptr;
  if (recent.size() >= kRecentFaces) recent.pop_back();
  recent.insert(recent.begin(), {std::move(key), made});
  return made;
}

// Opens the face of a request (LibraryMutex held).
std::shared_ptr<FontFace> FontFace::Open(const FontRequest& request, const std::string& family, bool japanese) {
  FT_Library lib = Library();
  FontFile main;
  if (!MatchFont(family, request.weight, request.italic, japanese, &main)) return nullptr;
  std::shared_ptr<FontFace> f(new FontFace());
  f->impl_ = std::make_unique<Impl>();
  if (FT_New_Face(lib, main.path.c_str(), main.index, &f->impl_->face) != 0) {
    f->impl_->face = nullptr;
    return nullptr;
  }
  f->path_ = main.path;
  if (f->impl_->face->family_name) f->family_ = f->impl_->face->family_name;
  bool wantBold = request.weight >= 600, wantItalic = request.italic;
  f->impl_->emboldenMain = wantBold && !main.bold;
  f->impl_->obliqueMain = wantItalic && !main.italic;
  FontFile fb;
  if (MatchFont("IPAGothic", request.weight, request.italic, true, &fb) && fb.path != main.path) {
    if (FT_New_Face(lib, fb.path.c_str(), fb.index, &f->impl_->fallback) != 0) f->impl_->fallback = nullptr;
    f->impl_->emboldenFallback = wantBold && !fb.bold;
    f->impl_->obliqueFallback = wantItalic && !fb.italic;
  }
  SizeFace(f->impl_->face, request.height, &f->metrics_);
  if (f->impl_->fallback) {
    FontMetrics ignored;
    // The fallback takes the same em size as the main face.
    FT_Set_Pixel_Sizes(f->impl_->fallback, 0, f->impl_->face->size->metrics.y_ppem);
    (void)ignored;
  }
  // Average width from the lower-case letters, as GDI reports for Latin faces.
  FT_Face face = f->impl_->face;
  long sum = 0;
  int count = 0;
  for (char c = 'a'; c <= 'z'; ++c)
    if (FT_Load_Char(face, c, FT_LOAD_DEFAULT) == 0) {
      sum += face->glyph->advance.x >> 6;
      ++count;
    }
  f->metrics_.aveCharWidth = count ? static_cast<int>((sum + count / 2) / count) : f->metrics_.height / 2;
  if (f->metrics_.maxCharWidth <= 0) f->metrics_.maxCharWidth = f->metrics_.height;
  return f;
}

const GlyphBitmap& FontFace::Glyph(char32_t c) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = cache_.find(c);
  if (it != cache_.end()) return it->second;
  GlyphBitmap& g = cache_[c];
  if (c < 32) return g;
  char32_t shown = c == 0xFFFD ? U'?' : c;
  FT_Face face = impl_->face;
  bool embolden = impl_->emboldenMain, oblique = impl_->obliqueMain;
  FT_UInt index = FT_Get_Char_Index(face, shown);
  if (index == 0 && impl_->fallback) {
    FT_UInt fbIndex = FT_Get_Char_Index(impl_->fallback, shown);
    if (fbIndex != 0) {
      face = impl_->fallback;
      index = fbIndex;
      embolden = impl_->emboldenFallback;
      oblique = impl_->obliqueFallback;
    }
  }
  if (FT_Load_Glyph(face, index, FT_LOAD_DEFAULT | FT_LOAD_NO_BITMAP) != 0) return g;
  FT_GlyphSlot slot = face->glyph;
  if (oblique) FT_GlyphSlot_Oblique(slot);
  if (embolden) FT_GlyphSlot_Embolden(slot);
  if (FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) != 0) return g;
  g.advance = static_cast<int>((slot->advance.x + 32) >> 6);
  g.left = slot->bitmap_left;
  g.top = slot->bitmap_top;
  const FT_Bitmap& bm = slot->bitmap;
  g.width = static_cast<int>(bm.width);
  g.height = static_cast<int>(bm.rows);
  g.coverage.resize(static_cast<size_t>(g.width) * g.height);
  for (int row = 0; row < g.height; ++row) {
    const unsigned char* src = bm.buffer + static_cast<ptrdiff_t>(row) * bm.pitch;
    if (bm.pixel_mode == FT_PIXEL_MODE_MONO) {
      for (int col = 0; col < g.width; ++col)
        g.coverage[static_cast<size_t>(row) * g.width + col] = (src[col >> 3] & (0x80 >> (col & 7))) ? 255 : 0;
    } else {
      std::copy(src, src + g.width, g.coverage.begin() + static_cast<ptrdiff_t>(row) * g.width);
    }
  }
  return g;
}

int FontFace::TextWidth(std::string_view utf8) {
  int width = 0;
  size_t pos = 0;
  while (pos < utf8.size()) width += Glyph(NextUtf8(utf8, &pos)).advance;
  return width;
}

const GlyphAtlas::Entry& GlyphAtlas::Get(FontFace& face, char32_t c) {
  auto it = entries_.find(c);
  if (it != entries_.end()) return it->second;
  const GlyphBitmap& g = face.Glyph(c);
  Entry e;
  e.left = g.left;
  e.top = g.top;
  e.advance = g.advance;
  e.width = std::min(g.width, pageSize_ - 2);
  e.height = std::min(g.height, pageSize_ - 2);
  if (e.width > 0 && e.height > 0) {
    // One texel of padding keeps neighbours out of the sampled area.
    if (pages_.empty() || shelfX_ + e.width + 1 > pageSize_) {
      shelfY_ += shelfHeight_ + 1;
      shelfX_ = 1;
      shelfHeight_ = 0;
    }
    if (pages_.empty() || shelfY_ + e.height + 1 > pageSize_) {
      pages_.emplace_back();
      pages_.back().coverage.assign(static_cast<size_t>(pageSize_) * pageSize_, 0);
      shelfX_ = 1;
      shelfY_ = 1;
      shelfHeight_ = 0;
    }
    e.page = static_cast<int>(pages_.size()) - 1;
    e.x = shelfX_;
    e.y = shelfY_;
    Page& page = pages_.back();
    for (int row = 0; row < e.height; ++row)
      std::copy(g.coverage.begin() + static_cast<ptrdiff_t>(row) * g.width,
                g.coverage.begin() + static_cast<ptrdiff_t>(row) * g.width + e.width,
                page.coverage.begin() + static_cast<ptrdiff_t>(e.y + row) * pageSize_ + e.x);
    page.dirty = true;
    shelfX_ += e.width + 1;
    shelfHeight_ = std::max(shelfHeight_, e.height);
  }
  return entries_.emplace(c, e).first->second;
}

void GlyphAtlas::Clear() {
  pages_.clear();
  entries_.clear();
  shelfX_ = shelfY_ = shelfHeight_ = 0;
}

}  // namespace kzd3dx9
