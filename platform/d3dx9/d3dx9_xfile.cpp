// The DirectX X file reader: tokens of the text and binary forms, the object tree and MSZIP
// inflation; the merged mesh is built in d3dx9_xfile_mesh.cpp.
#include "d3dx9/d3dx9_xfile.h"

#include <strings.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <string_view>
#include <system_error>

#include "d3dx9/d3dx9_bytes.h"
#include "d3dx9/d3dx9_xfile_tree.h"

namespace kzd3dx9 {
namespace {

// ---------------------------------------------------------------------------------------------
// Tokens

enum class Tok {
  End,
  Error,
  Name,
  String,
  Number,
  Guid,
  OBrace,
  CBrace,
  Separator,  // , ;
  Template,
  Other,  // brackets, keywords of template bodies
};

// A token's text is a view into the parsed bytes, which outlive the parse.
struct Token {
  Tok kind = Tok::End;
  std::string_view text;
  double number = 0.0;
};

constexpr size_t kMaxNestedObjects = 64;
// What the object tree of one file may hold: its kept numbers, strings and its objects, each
// counted at twice its size (the lists holding them grow by doubling). A token of a few bytes
// becomes an object or a string of tens of bytes, so a compressed file could otherwise ask for
// gigabytes. At its most the tree holds about three million numbers, the largest mesh given.
constexpr size_t kMaxTreeBytes = size_t{48} << 20;
// The inflated size accepted from a compressed file: more than the text of any mesh the importer
// takes whole; with the tree, what keeps a small file within 128 MB.
constexpr size_t kMaxInflated = size_t{32} << 20;
// The fewest bytes a number takes: a character and the one that parts it from the next in text,
// an element of a list in binary.
constexpr size_t kTextNumberBytes = 2;
constexpr size_t kBinaryNumberBytes = 4;

class Tokenizer {
 public:
  Tokenizer(const uint8_t* data, size_t size, bool binary, bool doubles)
      : p_(data), end_(data + size), binary_(binary), doubles_(doubles) {}

  Token Next() { return binary_ ? NextBinary() : NextText(); }
  const std::string& Message() const { return message_; }
  // Whether the rest of the file can hold n more numbers.
  bool Holds(uint64_t n) const { return n <= Left() / (binary_ ? kBinaryNumberBytes : kTextNumberBytes) + 1; }

  enum class Run { Done, Error, Full };
  // After a number token: reads the numbers that follow it (with the separators between them in
  // text, the rest of the list in binary) onto out (or drops them when out is null), without a
  // token for each, until something else is next, which Next then gives. Full when a number is
  // next after budget numbers were read (Next then gives it); Error (with the message) when one
  // does not read. *read is how many were read.
  Run NumberRun(std::vector<double>* out, size_t budget, size_t* read) {
    *read = 0;
    if (binary_) {
      for (; listLeft_ > 0; ++*read) {
        if (*read == budget) return Run::Full;
        --listLeft_;
        const double d = ListElement();
        if (out) out->push_back(d);
      }
      return Run::Done;
    }
    for (;;) {
      SkipBlank(kBlank | kSeparator);
      if (p_ == end_ || !StartsNumber()) return Run::Done;
      if (*read == budget) return Run::Full;
      double d;
      if (!ScanNumber(&d)) {
        Fail("bad number");
        return Run::Error;
      }
      if (out) out->push_back(d);
      ++*read;
    }
  }

 private:
  Token Fail(const char* why) {
    message_ = why;
    Token t;
    t.kind = Tok::Error;
    return t;
  }
  size_t Left() const { return static_cast<size_t>(end_ - p_); }

  // ---- binary ----
  Token NextBinary() {
    Token t;
    if (listLeft_ > 0) {
      --listLeft_;
      t.kind = Tok::Number;
      t.number = ListElement();
      return t;
    }
    if (Left() == 0) return t;
    if (Left() < 2) return Fail("binary token cut short");
    uint16_t id = Le16(p_);
    p_ += 2;
    switch (id) {
      case 1:    // name
      case 2: {  // string
        if (Left() < 4) return Fail("binary name cut short");
        uint32_t len = Le32(p_);
        p_ += 4;
        if (len > Left()) return Fail("binary name longer than the file");
        t.text = std::string_view(reinterpret_cast<const char*>(p_), len);
        p_ += len;
        if (id == 2) {
          if (Left() < 2) return Fail("binary string cut short");
          p_ += 2;  // its terminating separator
          t.kind = Tok::String;
        } else {
          t.kind = Tok::Name;
        }
        return t;
      }
      case 3:
        if (Left() < 4) return Fail("binary integer cut short");
        t.kind = Tok::Number;
        t.number = Le32(p_);
        p_ += 4;
        return t;
      case 5:
        if (Left() < 16) return Fail("binary GUID cut short");
        p_ += 16;
        t.kind = Tok::Guid;
        return t;
      case 6:
      case 7: {
        if (Left() < 4) return Fail("binary list cut short");
        uint32_t count = Le32(p_);
        p_ += 4;
        size_t elem = (id == 7 && doubles_) ? 8 : 4;
        if (count > Left() / elem) return Fail("binary list longer than the file");
        listLeft_ = count;
        listFloats_ = id == 7;
        return NextBinary();
      }
      case 10: t.kind = Tok::OBrace; return t;
      case 11: t.kind = Tok::CBrace; return t;
      case 19:
      case 20: t.kind = Tok::Separator; return t;
      case 31: t.kind = Tok::Template; return t;
      default:
        if ((id >= 12 && id <= 18) || (id >= 40 && id <= 53)) {
          t.kind = Tok::Other;
          return t;
        }
        return Fail("unknown binary token");
    }
  }

  // The next element of a binary list (its size was checked against the file with the list's).
  double ListElement() {
    if (!listFloats_) {
      const uint32_t v = Le32(p_);
      p_ += 4;
      return v;
    }
    if (doubles_) {
      double d;
      std::memcpy(&d, p_, 8);
      p_ += 8;
      return d;
    }
    float f;
    std::memcpy(&f, p_, 4);
    p_ += 4;
    return f;
  }

  // ---- text ----
  static bool NameChar(uint8_t c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-' ||
           c == '.' || c >= 0x80;
  }
  static bool SjisLead(uint8_t c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); }

  // The longest characters of a number token read at once (a longer run is read as several).
  static constexpr ptrdiff_t kMaxNumberChars = 79;

  // Classes of the characters the text tokenizer steps over.
  enum : uint8_t { kBlank = 1, kSeparator = 2, kNumberChar = 4, kDigit = 8 };
  static constexpr std::array<uint8_t, 256> kClass = [] {
    std::array<uint8_t, 256> t{};
    for (uint8_t c : {' ', '\t', '\r', '\n', '\0'}) t[c] = kBlank;
    t[','] = t[';'] = kSeparator;
    for (int c = '0'; c <= '9'; ++c) t[c] = kNumberChar | kDigit;
    for (uint8_t c : {'-', '+', '.', 'e', 'E'}) t[c] = kNumberChar;
    return t;
  }();
  static bool Is(uint8_t c, uint8_t classes) { return (kClass[c] & classes) != 0; }

  // Exact powers of ten as doubles (10^22 is the last one a double holds exactly).
  static constexpr std::array<double, 23> kPowersOfTen = [] {
    std::array<double, 23> t{};
    double v = 1.0;
    for (double& x : t) {
      x = v;
      v *= 10.0;
    }
    return t;
  }();

  // The common spelling [-]digits[.digits] of at most 19 digits, read at p_ when the number
  // characters end with it: its digits as an integer of at most 2^53 divided by a power of ten
  // of at most 10^22 are both exact doubles, so the one division gives the correctly rounded
  // value, the value from_chars gives. False, with p_ where it was, for any other spelling.
  bool ReadPlainDecimal(double* out) {
    const uint8_t* q = p_;
    const bool negative = *q == '-';
    if (negative) ++q;
    const uint8_t* const digits = q;
    uint64_t mantissa = 0;
    for (uint8_t d; q < end_ && (d = static_cast<uint8_t>(*q - '0')) <= 9; ++q) mantissa = mantissa * 10 + d;
    const ptrdiff_t whole = q - digits;
    ptrdiff_t fraction = 0;
    if (q < end_ && *q == '.') {
      const uint8_t* const point = ++q;
      for (uint8_t d; q < end_ && (d = static_cast<uint8_t>(*q - '0')) <= 9; ++q) mantissa = mantissa * 10 + d;
      fraction = q - point;
      if (fraction == 0) return false;
    }
    if (whole == 0 || whole + fraction > 19 || mantissa > (uint64_t{1} << 53) || (q < end_ && Is(*q, kNumberChar)))
      return false;
    const double value = static_cast<double>(mantissa) / kPowersOfTen[static_cast<size_t>(fraction)];
    *out = negative ? -value : value;
    p_ = q;
    return true;
  }

  // A decimal number at the start of [first, last): an optional sign, digits with an optional
  // point, an optional exponent. A value past the range of double reads as 0. False when no
  // number starts there.
  static bool ReadNumber(const char* first, const char* last, double* out) {
    if (first < last && *first == '+') {
      ++first;
      if (first < last && (*first == '-' || *first == '+')) return false;
    }
    double value = 0.0;
    const std::from_chars_result r = std::from_chars(first, last, value, std::chars_format::general);
    if (r.ec == std::errc::invalid_argument) return false;
    *out = r.ec == std::errc() && std::isfinite(value) ? value : 0.0;
    return true;
  }

  // Skips white space, NUL bytes and comments (# or // to the end of the line), and the
  // separators too when they are asked for.
  void SkipBlank(uint8_t classes = kBlank) {
    for (;;) {
      while (p_ < end_ && Is(*p_, classes)) ++p_;
      if (p_ == end_) return;
      if (*p_ == '#' || (*p_ == '/' && p_ + 1 < end_ && p_[1] == '/')) {
        while (p_ < end_ && *p_ != '\n') ++p_;
        continue;
      }
      return;
    }
  }

  // A digit, a sign, or a point followed by a digit (a point alone belongs to "[...]").
  bool StartsNumber() const {
    const uint8_t c = *p_;
    if (c == '.') return p_ + 1 < end_ && p_[1] >= '0' && p_[1] <= '9';
    return (c >= '0' && c <= '9') || c == '-' || c == '+';
  }

  // Reads the number at p_ (where StartsNumber holds) and what follows it of a special value.
  bool ScanNumber(double* out) {
    // Other than the common spelling: the characters a number may hold, at most kMaxNumberChars
    // of them; the number is the longest prefix of them that reads as one (as strtod reads it).
    if (!ReadPlainDecimal(out)) {
      const char* start = reinterpret_cast<const char*>(p_);
      const uint8_t* stop = end_ - p_ > kMaxNumberChars ? p_ + kMaxNumberChars : end_;
      while (p_ < stop && Is(*p_, kNumberChar)) ++p_;
      if (!ReadNumber(start, reinterpret_cast<const char*>(p_), out)) return false;
    }
    // Exporters sometimes write special values such as 1.#QNAN0: take the digits, drop the rest.
    while (p_ < end_ && (*p_ == '#' || (*p_ >= 'A' && *p_ <= 'Z') || (*p_ >= '0' && *p_ <= '9'))) ++p_;
    return true;
  }

  Token NextText() {
    Token t;
    SkipBlank();
    if (p_ == end_) return t;
    uint8_t c = *p_;
    switch (c) {
      case '{':
        ++p_;
        t.kind = Tok::OBrace;
        return t;
      case '}':
        ++p_;
        t.kind = Tok::CBrace;
        return t;
      case ',':
      case ';':
        ++p_;
        t.kind = Tok::Separator;
        return t;
      case '[':
      case ']':
      case '(':
      case ')':
        ++p_;
        t.kind = Tok::Other;
        return t;
      case '<': {
        const uint8_t* q = p_ + 1;
        while (q < end_ && *q != '>') ++q;
        if (q == end_) return Fail("GUID not closed");
        p_ = q + 1;
        t.kind = Tok::Guid;
        return t;
      }
      case '"': {
        const uint8_t* q = p_ + 1;
        while (q < end_ && *q != '"') ++q;
        if (q == end_) return Fail("string not closed");
        t.text = std::string_view(reinterpret_cast<const char*>(p_ + 1), q - p_ - 1);
        p_ = q + 1;
        t.kind = Tok::String;
        return t;
      }
      default: break;
    }
    if (StartsNumber()) {
      if (!ScanNumber(&t.number)) return Fail("bad number");
      t.kind = Tok::Number;
      return t;
    }
    if (c == '.') {
      while (p_ < end_ && *p_ == '.') ++p_;  // "[...]" of an open template
      t.kind = Tok::Other;
      return t;
    }
    if (NameChar(c)) {
      const uint8_t* q = p_;
      while (q < end_ && NameChar(*q)) {
        if (SjisLead(*q) && q + 1 < end_) ++q;  // a Shift-JIS trail byte may be any character
        ++q;
      }
      t.text = std::string_view(reinterpret_cast<const char*>(p_), q - p_);
      p_ = q;
      t.kind = t.text == "template" ? Tok::Template : Tok::Name;
      return t;
    }
    return Fail("unexpected character");
  }

  const uint8_t* p_;
  const uint8_t* end_;
  bool binary_;
  bool doubles_;
  uint32_t listLeft_ = 0;
  bool listFloats_ = false;
  std::string message_;
};

// ---------------------------------------------------------------------------------------------
// The data-object tree (XObject, d3dx9_xfile_tree.h)

class Parser {
 public:
  explicit Parser(Tokenizer& tok) : tok_(tok) {}

  bool ParseFile(std::vector<XObject>* top) {
    for (;;) {
      Token t = tok_.Next();
      switch (t.kind) {
        case Tok::End: return true;
        case Tok::Error: return Fail(tok_.Message());
        case Tok::Template:
          if (!SkipTemplate()) return false;
          break;
        case Tok::Name: {
          top->emplace_back();
          if (!ParseObject(t.text, &top->back(), 0)) return false;
          break;
        }
        case Tok::Separator: break;
        default: return Fail("unexpected token at the top level");
      }
    }
  }

  const std::string& Message() const { return message_; }

 private:
  bool Fail(const std::string& why) {
    if (message_.empty()) message_ = why;
    return false;
  }

  bool SkipTemplate() {
    int depth = 0;
    for (;;) {
      Token t = tok_.Next();
      if (t.kind == Tok::Error) return Fail(tok_.Message());
      if (t.kind == Tok::End) return Fail("template not closed");
      if (t.kind == Tok::OBrace) ++depth;
      if (t.kind == Tok::CBrace && --depth <= 0) return true;
    }
  }

  // Counts what the tree holds (bytes of it, at twice their size) against its budget; false
  // (with the reason) past it.
  bool Charge(size_t bytes, const char* past) {
    if (2 * bytes > kMaxTreeBytes - treeBytes_) return Fail(past);
    treeBytes_ += 2 * bytes;
    return true;
  }

  // A number of obj at index at (kept when keep is set). The counts of a Mesh are checked as
  // soon as they are read, against the largest mesh given and against the rest of the file: the
  // vertex count (its first number), then the face count (after three numbers a vertex);
  // *checkAt is the index of the next count, SIZE_MAX when there is none.
  bool TakeNumber(double value, XObject* obj, bool keep, size_t at, size_t* checkAt) {
    if (keep) {
      if (!Charge(sizeof(double), kPastNumbers)) return false;
      obj->numbers.push_back(value);
    }
    if (at != *checkAt) return true;
    *checkAt = SIZE_MAX;
    // What is not a count is left to the mesh builder to refuse.
    if (!(value >= 0.0) || value != std::floor(value)) return true;
    if (at == 0) {
      if (value > kXVerticesMax) return Fail("mesh of more than " + std::to_string(kXVerticesMax) + " vertices");
      if (!tok_.Holds(3 * static_cast<uint64_t>(value))) return Fail("mesh vertex count past the end of the file");
      *checkAt = 1 + 3 * static_cast<size_t>(value);
    } else {
      if (value > kXFacesMax) return Fail("mesh of more than " + std::to_string(kXFacesMax) + " faces");
      if (!tok_.Holds(static_cast<uint64_t>(value))) return Fail("mesh face count past the end of the file");
    }
    return true;
  }

  // The object's numbers and strings are kept when the mesh builder reads its kind
  // (XObjectKeepsValues), else read and dropped; its children are kept whatever it is.
  bool ParseObject(std::string_view type, XObject* obj, size_t depth) {
    if (depth >= kMaxNestedObjects) return Fail("objects nested too deep");
    obj->type = type;
    Token t = tok_.Next();
    if (t.kind == Tok::Name) {
      obj->name = t.text;
      t = tok_.Next();
    }
    if (!Charge(sizeof(XObject) + obj->type.size() + obj->name.size(), kPastObjects)) return false;
    if (t.kind != Tok::OBrace) return Fail(t.kind == Tok::Error ? tok_.Message() : "object without a brace");
    const bool keep = XObjectKeepsValues(obj->type);
    size_t numbers = 0;
    size_t checkAt = strcasecmp(obj->type.c_str(), "Mesh") == 0 ? 0 : SIZE_MAX;
    for (;;) {
      t = tok_.Next();
      switch (t.kind) {
        case Tok::CBrace: return true;
        case Tok::Number: {
          if (!TakeNumber(t.number, obj, keep, numbers++, &checkAt)) return false;
          // The numbers after it, up to the next count to check.
          size_t budget = keep ? (kMaxTreeBytes - treeBytes_) / (2 * sizeof(double)) : SIZE_MAX;
          if (checkAt != SIZE_MAX) budget = std::min(budget, checkAt - numbers);
          size_t read = 0;
          const Tokenizer::Run run = tok_.NumberRun(keep ? &obj->numbers : nullptr, budget, &read);
          numbers += read;
          if (keep) treeBytes_ += 2 * read * sizeof(double);
          if (run == Tokenizer::Run::Error) return Fail(tok_.Message());
          if (run == Tokenizer::Run::Full && numbers != checkAt) return Fail(kPastNumbers);
          break;
        }
        case Tok::String:
          if (keep) {
            if (!Charge(sizeof(std::string) + t.text.size(), kPastObjects)) return false;
            obj->strings.emplace_back(t.text);
          }
          break;
        case Tok::Separator:
        case Tok::Guid: break;
        case Tok::Name: {
          obj->children.emplace_back();
          if (!ParseObject(t.text, &obj->children.back(), depth + 1)) return false;
          break;
        }
        case Tok::OBrace: {
          XObject ref;
          ref.isReference = true;
          Token n = tok_.Next();
          if (n.kind == Tok::Name) {
            ref.name = n.text;
            n = tok_.Next();
          }
          if (n.kind == Tok::Guid) n = tok_.Next();
          if (n.kind != Tok::CBrace) return Fail(n.kind == Tok::Error ? tok_.Message() : "reference not closed");
          if (!Charge(sizeof(XObject) + ref.name.size(), kPastObjects)) return false;
          obj->children.push_back(std::move(ref));
          break;
        }
        case Tok::Error: return Fail(tok_.Message());
        case Tok::End: return Fail("object not closed");
        default: return Fail("unexpected token in an object");
      }
    }
  }

  static constexpr const char* kPastNumbers = "more numbers than the reader accepts";
  static constexpr const char* kPastObjects = "more objects than the reader accepts";

  Tokenizer& tok_;
  std::string message_;
  size_t treeBytes_ = 0;
};

// ---------------------------------------------------------------------------------------------
// MSZIP: blocks of raw deflate data, each continuing the previous one's history.

bool Inflate(const uint8_t* data, size_t size, std::vector<uint8_t>* out, std::string* why) {
  // After the 16-byte header: the size of the whole uncompressed file (header included), then
  // blocks of {uncompressed size, compressed size} words, "CK" and the deflate data.
  if (size < 20) {
    *why = "compressed header cut short";
    return false;
  }
  uint32_t total = Le32(data + 16);
  if (total < 16 || total - 16 > kMaxInflated) {
    *why = "compressed size out of range";
    return false;
  }
  size_t want = total - 16;
  out->clear();
  out->reserve(want < (size_t{64} << 20) ? want : (size_t{64} << 20));
  size_t pos = 20;
  while (out->size() < want) {
    if (size - pos < 4) {
      *why = "compressed block cut short";
      return false;
    }
    uint16_t rawSize = Le16(data + pos), packed = Le16(data + pos + 2);
    pos += 4;
    if (packed < 2 || packed > size - pos || data[pos] != 'C' || data[pos + 1] != 'K') {
      *why = "bad compressed block";
      return false;
    }
    if (rawSize == 0 || rawSize > want - out->size()) {
      *why = "compressed block size out of range";
      return false;
    }
    z_stream zs;
    std::memset(&zs, 0, sizeof(zs));
    if (inflateInit2(&zs, -MAX_WBITS) != Z_OK) {
      *why = "inflate failed";
      return false;
    }
    size_t history = out->size() < 32768 ? out->size() : 32768;
    if (history > 0) inflateSetDictionary(&zs, out->data() + out->size() - history, static_cast<uInt>(history));
    size_t start = out->size();
    out->resize(start + rawSize);
    zs.next_in = const_cast<Bytef*>(data + pos + 2);
    zs.avail_in = packed - 2;
    zs.next_out = out->data() + start;
    zs.avail_out = rawSize;
    int r = inflate(&zs, Z_FINISH);
    size_t produced = rawSize - zs.avail_out;
    inflateEnd(&zs);
    if ((r != Z_STREAM_END && r != Z_OK && r != Z_BUF_ERROR) || produced != rawSize) {
      *why = "compressed data corrupt";
      return false;
    }
    pos += packed;
  }
  return true;
}

}  // namespace

uint32_t XMeshData::Fvf() const {
  uint32_t fvf = 0x002;
  if (hasNormals) fvf |= 0x010;
  if (hasColors) fvf |= 0x040;
  if (hasTexCoords) fvf |= 0x100;
  return fvf;
}

bool ParseXFile(const uint8_t* data, size_t size, XMeshData* out, std::string* error) {
  *out = XMeshData();
  std::string why;
  auto fail = [&](const std::string& w) {
    *out = XMeshData();
    if (error) *error = w;
    return false;
  };
  if (!data || size < 16 || std::memcmp(data, "xof ", 4) != 0) return fail("not an X file");
  if (data[4] != '0' || data[5] != '3') return fail("unsupported X file version");
  const char* fmt = reinterpret_cast<const char*>(data + 8);
  bool binary, compressed;
  if (std::memcmp(fmt, "txt ", 4) == 0) {
    binary = false;
    compressed = false;
  } else if (std::memcmp(fmt, "bin ", 4) == 0) {
    binary = true;
    compressed = false;
  } else if (std::memcmp(fmt, "tzip", 4) == 0) {
    binary = false;
    compressed = true;
  } else if (std::memcmp(fmt, "bzip", 4) == 0) {
    binary = true;
    compressed = true;
  } else {
    return fail("unknown X file format");
  }
  bool doubles;
  if (std::memcmp(data + 12, "0032", 4) == 0)
    doubles = false;
  else if (std::memcmp(data + 12, "0064", 4) == 0)
    doubles = true;
  else
    return fail("unknown float size");

  std::vector<uint8_t> inflated;
  const uint8_t* body = data + 16;
  size_t bodySize = size - 16;
  if (compressed) {
    if (!Inflate(data, size, &inflated, &why)) return fail(why);
    body = inflated.data();
    bodySize = inflated.size();
  }
  Tokenizer tok(body, bodySize, binary, doubles);
  Parser parser(tok);
  std::vector<XObject> top;
  if (!parser.ParseFile(&top)) return fail(parser.Message());
  // The tree holds what the mesh is built from: the inflated bytes are given up first.
  std::vector<uint8_t>().swap(inflated);
  if (!BuildMergedMesh(top, out, &why)) return fail(why);
  return true;
}

}  // namespace kzd3dx9
