// The table-driven Metasequoia parser: the document header and its chunks.
#include "models/mqo_parse.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "core/byte_stream.h"
#include "models/import_common.h"

namespace {

// Pairs a keyword with the kind number that the switches in this file test.
struct KIND {
  const char* Keyword;
  int Kind;
};

// Kinds that Mqo_ParseMemory tests. It skips 2 and 5, parses 3 and 4, ends the line on 6 and
// passes over 7. Kind 1, or a keyword that is not listed (kind 0), fails the document.
constexpr KIND kChunkKinds[] = {{"TrialNoise", 1}, {"Scene", 2}, {"Material", 3}, {"Object", 4},
                                {"Blob", 5},       {"//", 6},    {"Eof", 7}};
// Attribute kinds for a material line; kind 10 ("//") stops reading that line's groups.
constexpr KIND kMaterialKinds[] = {{"col", 1},   {"dif", 2}, {"amb", 3},    {"emi", 4},  {"spc", 5},
                                   {"power", 6}, {"tex", 7}, {"aplane", 8}, {"bump", 9}, {"//", 10}};
// Keyword kinds inside an Object chunk; kind 9 ("//") drops the rest of the line.
constexpr KIND kObjectKinds[] = {{"patch", 1},  {"segment", 2}, {"shading", 3}, {"facet", 4}, {"color", 5},
                                 {"vertex", 6}, {"BVertex", 7}, {"face", 8},    {"//", 9}};

// Searches the table in order for an exact, case-sensitive match. A keyword in no entry gives 0,
// which every switch here sends to its default.
template <size_t N>
int KindOf(const KIND (&table)[N], const std::string& keyword) {
  for (const KIND& k : table)
    if (keyword == k.Keyword) return k.Kind;
  return 0;
}

// A cursor over the document: tokens split at blanks and line ends, lines, raw bytes.
class MQO_CURSOR {
 public:
  // The cursor keeps a pointer to the caller's bytes, so they must outlive it; reading starts at
  // position 0.
  MQO_CURSOR(const uint8_t* data, size_t size) : p_(reinterpret_cast<const char*>(data)), size_(size) {}

  // Whitespace counts as nothing here, so text that ends in blanks or empty lines is already at
  // its end.
  bool AtEnd() {
    SkipBlanks(true);
    return pos_ >= size_;
  }
  // The next token; "" at the end of the text.
  std::string Token() {
    // Blanks and line ends are skipped first. A token then runs to the next blank or line end, so
    // a brace or a quote only stands alone when blanks surround it.
    SkipBlanks(true);
    const size_t start = pos_;
    while (pos_ < size_ && !IsBlank(p_[pos_]) && !IsEnd(p_[pos_])) ++pos_;
    return std::string(p_ + start, pos_ - start);
  }
  // True when strtod used at least the first character: "12abc" gives 12 and true, while "abc" or
  // the end of the text gives false. A value too large for a double, such as 1e999, is stored as
  // 0.
  bool Number(double* v) {
    const std::string t = Token();
    if (t.empty()) return false;
    char* end;
    *v = std::strtod(t.c_str(), &end);
    if (!std::isfinite(*v)) *v = 0.0;
    return end != t.c_str();
  }
  // The rest of the current line (its end consumed).
  std::string Rest() {
    // Starts exactly at the cursor with no skipping, so after Token it returns whatever is left of
    // that line, possibly blanks or nothing.
    const size_t start = pos_;
    while (pos_ < size_ && !IsEnd(p_[pos_])) ++pos_;
    std::string s(p_ + start, pos_ - start);
    // Consumes one line end: a single '\n', a single '\r', or a "\r\n" pair taken together.
    if (pos_ < size_ && p_[pos_++] == '\r' && pos_ < size_ && p_[pos_] == '\n') ++pos_;
    return s;
  }
  // The next whole line; false at the end.
  bool Line(std::string* line) {
    // Empty lines and leading blanks are passed first, so a returned line is never empty and
    // starts at its first non-blank character.
    SkipBlanks(true);
    if (pos_ >= size_) return false;
    *line = Rest();
    return true;
  }
  bool Bytes(void* out, size_t n) {
    // Written as a comparison against the bytes left so that size_ - pos_ never wraps. A short
    // read copies nothing and leaves the cursor in place.
    if (n > size_ - pos_) return false;
    std::memcpy(out, p_ + pos_, n);
    pos_ += n;
    return true;
  }
  // Count divides this by a per-entry size to bound entry counts.
  size_t Left() const { return size_ - pos_; }

 private:
  static bool IsBlank(char c) { return c == ' ' || c == '\t'; }
  static bool IsEnd(char c) { return c == '\n' || c == '\r'; }
  void SkipBlanks(bool lines) {
    while (pos_ < size_ && (IsBlank(p_[pos_]) || (lines && IsEnd(p_[pos_])))) ++pos_;
  }

  const char* p_;
  size_t size_;
  size_t pos_ = 0;
};

// The groups "keyword(arguments)" of a line, in order.
struct GROUP {
  std::string Keyword, Arguments;
};
// Splits `col(1 1 1 1) dif(0.8)` into {col, "1 1 1 1"} and {dif, "0.8"}. A keyword is the run of
// non-blank characters right before a '(', so other words in front of it are dropped. A "//" where
// a group would begin adds one "//" group and ends the split, and so does a line with no further
// '('.
std::vector<GROUP> Groups(const std::string& line) {
  std::vector<GROUP> out;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    if (line.compare(i, 2, "//") == 0) {
      out.push_back({"//", ""});
      break;
    }
    const size_t open = line.find('(', i);
    if (open == std::string::npos) break;
    // Without a ')', the arguments run to the end of the line and this group is the last.
    const size_t close = line.find(')', open);
    size_t keyStart = open;
    while (keyStart > i && line[keyStart - 1] != ' ' && line[keyStart - 1] != '\t') --keyStart;
    out.push_back({line.substr(keyStart, open - keyStart),
                   line.substr(open + 1, (close == std::string::npos ? line.size() : close) - open - 1)});
    if (close == std::string::npos) break;
    i = close + 1;
  }
  return out;
}

// Reads the numbers in a group's arguments into out, with max as the room given; callers compare
// the result with the count they need.
int Numbers(const std::string& text, double* out, int max) { return KZ_Lib::Import_Numbers(text.c_str(), out, max); }

// A quoted file name without its first character (the opening quote) and its closing one.
std::string Quoted(const std::string& arguments) {
  // The first character is dropped whether or not it is a quote, and one trailing quote is
  // removed: both `"a.bmp"` and `"a.bmp` give a.bmp.
  std::string s = arguments.size() > 1 ? arguments.substr(1) : std::string();
  if (!s.empty() && s.back() == '"') s.pop_back();
  return KZ_Lib::Import_Name(s);
}

// Each "{" adds one to the depth and each "}" takes one off. It returns true once a "}" brings the
// depth to zero or below, and false when the text ends first. Called with the opening "{" still
// unread, it passes a whole chunk, nested braces included.
bool SkipChunk(MQO_CURSOR& in) {
  int depth = 0;
  for (;;) {
    const std::string t = in.Token();
    if (t.empty()) return false;
    if (t == "{") ++depth;
    if (t == "}" && --depth <= 0) return true;
  }
}

// The count must be a whole, non-negative number no larger than the bytes left divided by
// perEntryBytes, the fewest bytes one entry can take. With 100 bytes left and 4 per entry, 25
// passes and 26 fails, so a count the remaining text could not hold is refused up front.
bool Count(MQO_CURSOR& in, size_t* n, size_t perEntryBytes) {
  double v;
  if (!in.Number(&v) || v < 0 || v != std::floor(v) || v > static_cast<double>(in.Left() / perEntryBytes)) return false;
  *n = static_cast<size_t>(v);
  return true;
}

// Reads `Material n {`, then n lines of the form `"name" attr(args) ...`, then "}". Each line
// becomes one material, in document order, so a face's M(k) names the k-th material read so far.
// On 0, any materials already added stay until Mqo_ParseMemory clears the document.
int Mqo_ParseMaterials(MQO_CURSOR& in, MQO_DOCUMENT* doc) {
  size_t n;
  if (!Count(in, &n, 4) || in.Token() != "{") return 0;
  for (size_t j = 0; j < n; ++j) {
    std::string line;
    if (!in.Line(&line)) return 0;
    MQO_PARSED_MATERIAL mat;
    // q2 is the second quote. When either quote is missing, the name stays empty and the whole
    // line is split into groups.
    const size_t q = line.find('"'), q2 = q == std::string::npos ? q : line.find('"', q + 1);
    if (q2 != std::string::npos) mat.Name = KZ_Lib::Import_Name(line.substr(q + 1, q2 - q - 1));
    // Groups start after the closing quote, so a '(' inside the name is not taken as an attribute.
    for (const GROUP& g : Groups(q2 == std::string::npos ? line : line.substr(q2 + 1))) {
      const int kind = Mqo_MaterialKind(g.Keyword);
      if (kind == 10) break;
      switch (kind) {
        // col reads into the four colour values and each other number attribute into one field;
        // anything not given keeps the MQO_PARSED_MATERIAL defaults.
        case 1: Numbers(g.Arguments, mat.Color, 4); break;
        case 2: Numbers(g.Arguments, &mat.Diffuse, 1); break;
        case 3: Numbers(g.Arguments, &mat.Ambient, 1); break;
        case 4: Numbers(g.Arguments, &mat.Emissive, 1); break;
        case 5: Numbers(g.Arguments, &mat.Specular, 1); break;
        case 6: Numbers(g.Arguments, &mat.Power, 1); break;
        case 7: mat.Texture = Quoted(g.Arguments); break;
        case 8: mat.AlphaPlane = Quoted(g.Arguments); break;
        case 9: mat.Bump = Quoted(g.Arguments); break;
        default: break;
      }
    }
    doc->Materials.push_back(std::move(mat));
  }
  return in.Token() == "}" ? 1 : 0;
}

// Reads `face n {`, then n lines, then "}". Each line must begin with the corner count 3 and hold
// a V(a b c) group; M(k) and UV(...) are optional, and other groups are ignored. Vertex numbers
// are checked against the vertices the object has read so far, so its vertex chunk must come
// first.
int Mqo_ParseFaces(MQO_CURSOR& in, MQO_PARSED_OBJECT* o, size_t materials) {
  size_t n;
  if (!Count(in, &n, 8) || in.Token() != "{") return 0;
  for (size_t i = 0; i < n; ++i) {
    std::string line;
    if (!in.Line(&line)) return 0;
    // atoi reads the leading integer, so a line starting "4" or with a letter (giving 0) fails the
    // document.
    if (std::atoi(line.c_str()) != 3) return 0;
    MQO_PARSED_FACE f;
    bool vertices = false;
    for (const GROUP& g : Groups(line)) {
      double v[6] = {};
      if (g.Keyword == "V") {
        if (Numbers(g.Arguments, v, 3) != 3) return 0;
        for (int k = 0; k < 3; ++k) {
          // Each index must lie in [0, vertex count): with 8 vertices, 7 passes and 8 fails.
          if (v[k] < 0 || v[k] >= static_cast<double>(o->Vertices.size())) return 0;
          f.Vertex[k] = static_cast<int32_t>(v[k]);
        }
        vertices = true;
      } else if (g.Keyword == "M") {
        // Accepts -1 as well as 0 to materials - 1; with no Material chunk read yet, only M(-1)
        // passes.
        if (Numbers(g.Arguments, v, 1) != 1 || v[0] < -1 || v[0] >= static_cast<double>(materials)) return 0;
        f.Material = static_cast<int32_t>(v[0]);
      } else if (g.Keyword == "UV") {
        // The number of UV values is not checked.
        Numbers(g.Arguments, f.Uv, 6);
      }
    }
    if (!vertices) return 0;
    o->Faces.push_back(f);
  }
  return in.Token() == "}" ? 1 : 0;
}

// Reads `Object "name" {` and its keywords up to the object's "}". Vertices and faces are kept.
// Segment, shading, facet and color values are read and dropped. Any other keyword is skipped with
// its line, or with its chunk when that line opens one. The object is added only once its closing
// brace is reached.
int Mqo_ParseObject(MQO_CURSOR& in, MQO_DOCUMENT* doc) {
  MQO_PARSED_OBJECT o;
  std::string name = in.Token();
  // Quotes are removed only when the token both starts and ends with one.
  if (name.size() >= 2 && name.front() == '"' && name.back() == '"') name = name.substr(1, name.size() - 2);
  o.Name = KZ_Lib::Import_Name(name);
  if (in.Token() != "{") return 0;
  for (;;) {
    const std::string keyword = in.Token();
    if (keyword.empty()) return 0;
    if (keyword == "}") break;
    double v;
    size_t n;
    switch (Mqo_ObjectKind(keyword)) {
      case 1:
        // patch must read as 0; any other value, or no number, fails the document.
        if (!in.Number(&v) || v != 0.0) return 0;
        break;
      case 2:
      case 3:
      // The number is read and dropped; a missing one is not an error.
      case 4: in.Number(&v); break;
      case 5:
        for (int k = 0; k < 3; ++k) in.Number(&v);
        break;
      case 6:
        // Six bytes is the least room a text vertex takes ("0 0 0" plus a line end). Its three
        // numbers are read as tokens, so line breaks may fall anywhere between them.
        if (!Count(in, &n, 6) || in.Token() != "{") return 0;
        for (size_t i = 0; i < n; ++i) {
          std::array<double, 3> p{};
          for (double& c : p)
            if (!in.Number(&c)) return 0;
          o.Vertices.push_back(p);
        }
        if (in.Token() != "}") return 0;
        break;
      case 7: {
        // "BVertex n {", "Vector n [bytes]", then n float32 triples, then "}".
        if (!Count(in, &n, 12) || in.Token() != "{" || in.Token() != "Vector") return 0;
        // Drops the rest of the Vector line, its line end included, so the raw data starts on the
        // next byte.
        in.Rest();
        // Each vertex is 12 bytes copied straight into three floats in the machine's byte order; a
        // NaN or infinite coordinate becomes 0.
        for (size_t i = 0; i < n; ++i) {
          float p[3];
          if (!in.Bytes(p, sizeof p)) return 0;
          o.Vertices.push_back(
              {std::isfinite(p[0]) ? p[0] : 0.0, std::isfinite(p[1]) ? p[1] : 0.0, std::isfinite(p[2]) ? p[2] : 0.0});
        }
        if (in.Token() != "}") return 0;
        break;
      }
      case 8:
        // Face material numbers are checked against the materials read before this object.
        if (!Mqo_ParseFaces(in, &o, doc->Materials.size())) return 0;
        break;
      case 9: in.Rest(); break;
      default:
        // Passed over: a keyword's values up to the end of its line, or a chunk of its own.
        if (in.Rest().find('{') != std::string::npos && !SkipChunk(in)) return 0;
        break;
    }
  }
  doc->Objects.push_back(std::move(o));
  return 1;
}

// A function-local static holding the tables that Mqo_Parse fills and Mqo_Tables hands out. It is
// built on first use and kept for the rest of the run.
MQO_DOCUMENT& Tables() {
  static MQO_DOCUMENT tables;
  return tables;
}

}  // namespace

int Mqo_ChunkKind(const std::string& keyword) { return KindOf(kChunkKinds, keyword); }
int Mqo_MaterialKind(const std::string& keyword) { return KindOf(kMaterialKinds, keyword); }
int Mqo_ObjectKind(const std::string& keyword) { return KindOf(kObjectKinds, keyword); }

// Clears the document, checks the two header lines, then reads chunk after chunk until only
// whitespace remains. Any failure clears the document again, so the caller sees either a whole
// document or empty tables.
int Mqo_ParseMemory(const uint8_t* data, size_t size, MQO_DOCUMENT* doc) {
  *doc = MQO_DOCUMENT{};
  MQO_CURSOR in(data, size);
  std::string line;
  // Line trims leading blanks and the line end, so each header line must match exactly apart from
  // those; trailing blanks fail.
  if (!in.Line(&line) || line != "Metasequoia Document") return 0;
  if (!in.Line(&line) || line != "Format Text Ver 1.0") return 0;
  while (!in.AtEnd()) {
    const std::string keyword = in.Token();
    int ok = 1;
    switch (Mqo_ChunkKind(keyword)) {
      case 2:
      // Scene and Blob chunks are passed whole, nested braces included.
      case 5: ok = SkipChunk(in) ? 1 : 0; break;
      case 3: ok = Mqo_ParseMaterials(in, doc); break;
      case 4: ok = Mqo_ParseObject(in, doc); break;
      case 6: in.Rest(); break;
      // Eof is passed over, and reading goes on with the next token.
      case 7: break;
      default: ok = 0; break;  // TrialNoise, or a chunk the format does not know
    }
    if (!ok) {
      *doc = MQO_DOCUMENT{};
      return 0;
    }
  }
  return 1;
}

int Mqo_Parse(const char* path) {
  std::vector<uint8_t> bytes;
  // Cleared before the load, so a file that cannot be read also leaves empty tables.
  Tables() = MQO_DOCUMENT{};
  if (!path || !ByteStream_LoadFile(path, &bytes)) return 0;
  return Mqo_ParseMemory(bytes.data(), bytes.size(), &Tables());
}

const MQO_DOCUMENT& Mqo_Tables() { return Tables(); }
