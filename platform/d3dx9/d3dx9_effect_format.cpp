// Reading effect files: the pass syntax's names and values, the tokens, the parser of the text
// form and the reader and writer of the precompiled form.
#include "d3dx9/d3dx9_effect_format.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <map>
#include <set>
#include <unordered_map>

namespace kzd3dx9 {
namespace {

// ---- names and values of the pass syntax ----

struct NamedValue {
  const char* name;
  uint32_t value;
};

// Picks the name table that a render state's word values are looked up in. Number states have no
// words and take only numbers.
enum class ValueKind {
  Number,
  Bool,
  Blend,
  Cull,
  Cmp,
  Fill,
  Shade,
  BlendOp,
  StencilOp,
  ZEnable,
  MaterialSource,
  VertexBlend
};

struct StateInfo {
  const char* name;
  uint32_t state;
  ValueKind kind;
};

// Render states a pass may set: the name written in the effect (matched without case), the state
// number that Begin and BeginPass hand to SetRenderState, and the kind of words its value may use.
const StateInfo kStates[] = {
    {"ZENABLE", 7, ValueKind::ZEnable},
    {"FILLMODE", 8, ValueKind::Fill},
    {"SHADEMODE", 9, ValueKind::Shade},
    {"ZWRITEENABLE", 14, ValueKind::Bool},
    {"ALPHATESTENABLE", 15, ValueKind::Bool},
    {"LASTPIXEL", 16, ValueKind::Bool},
    {"SRCBLEND", 19, ValueKind::Blend},
    {"DESTBLEND", 20, ValueKind::Blend},
    {"CULLMODE", 22, ValueKind::Cull},
    {"ZFUNC", 23, ValueKind::Cmp},
    {"ALPHAREF", 24, ValueKind::Number},
    {"ALPHAFUNC", 25, ValueKind::Cmp},
    {"DITHERENABLE", 26, ValueKind::Bool},
    {"ALPHABLENDENABLE", 27, ValueKind::Bool},
    {"FOGENABLE", 28, ValueKind::Bool},
    {"SPECULARENABLE", 29, ValueKind::Bool},
    {"FOGCOLOR", 34, ValueKind::Number},
    {"STENCILENABLE", 52, ValueKind::Bool},
    {"STENCILFAIL", 53, ValueKind::StencilOp},
    {"STENCILZFAIL", 54, ValueKind::StencilOp},
    {"STENCILPASS", 55, ValueKind::StencilOp},
    {"STENCILFUNC", 56, ValueKind::Cmp},
    {"STENCILREF", 57, ValueKind::Number},
    {"STENCILMASK", 58, ValueKind::Number},
    {"STENCILWRITEMASK", 59, ValueKind::Number},
    {"TEXTUREFACTOR", 60, ValueKind::Number},
    {"CLIPPING", 136, ValueKind::Bool},
    {"LIGHTING", 137, ValueKind::Bool},
    {"AMBIENT", 139, ValueKind::Number},
    {"COLORVERTEX", 141, ValueKind::Bool},
    {"NORMALIZENORMALS", 143, ValueKind::Bool},
    {"DIFFUSEMATERIALSOURCE", 145, ValueKind::MaterialSource},
    {"SPECULARMATERIALSOURCE", 146, ValueKind::MaterialSource},
    {"AMBIENTMATERIALSOURCE", 147, ValueKind::MaterialSource},
    {"EMISSIVEMATERIALSOURCE", 148, ValueKind::MaterialSource},
    {"VERTEXBLEND", 151, ValueKind::VertexBlend},
    {"INDEXEDVERTEXBLENDENABLE", 167, ValueKind::Bool},
    {"COLORWRITEENABLE", 168, ValueKind::Number},
    {"BLENDOP", 171, ValueKind::BlendOp},
    {"SCISSORTESTENABLE", 174, ValueKind::Bool},
    {"SLOPESCALEDEPTHBIAS", 175, ValueKind::Number},
    {"DEPTHBIAS", 195, ValueKind::Number},
    {"SEPARATEALPHABLENDENABLE", 206, ValueKind::Bool},
    {"SRCBLENDALPHA", 207, ValueKind::Blend},
    {"DESTBLENDALPHA", 208, ValueKind::Blend},
    {"BLENDOPALPHA", 209, ValueKind::BlendOp},
};

// Word values for each kind, matched without case. A number can always be written in place of a
// word.
const NamedValue kBool[] = {{"FALSE", 0}, {"TRUE", 1}};
const NamedValue kZEnable[] = {{"FALSE", 0}, {"TRUE", 1}, {"USEW", 2}};
const NamedValue kBlend[] = {{"ZERO", 1},           {"ONE", 2},           {"SRCCOLOR", 3},     {"INVSRCCOLOR", 4},
                             {"SRCALPHA", 5},       {"INVSRCALPHA", 6},   {"DESTALPHA", 7},    {"INVDESTALPHA", 8},
                             {"DESTCOLOR", 9},      {"INVDESTCOLOR", 10}, {"SRCALPHASAT", 11}, {"BLENDFACTOR", 14},
                             {"INVBLENDFACTOR", 15}};
const NamedValue kCull[] = {{"NONE", 1}, {"CW", 2}, {"CCW", 3}};
const NamedValue kCmp[] = {{"NEVER", 1},   {"LESS", 2},     {"EQUAL", 3},        {"LESSEQUAL", 4},
                           {"GREATER", 5}, {"NOTEQUAL", 6}, {"GREATEREQUAL", 7}, {"ALWAYS", 8}};
const NamedValue kFill[] = {{"POINT", 1}, {"WIREFRAME", 2}, {"SOLID", 3}};
const NamedValue kShade[] = {{"FLAT", 1}, {"GOURAUD", 2}, {"PHONG", 3}};
const NamedValue kBlendOp[] = {{"ADD", 1}, {"SUBTRACT", 2}, {"REVSUBTRACT", 3}, {"MIN", 4}, {"MAX", 5}};
const NamedValue kStencilOp[] = {{"KEEP", 1},    {"ZERO", 2},   {"REPLACE", 3}, {"INCRSAT", 4},
                                 {"DECRSAT", 5}, {"INVERT", 6}, {"INCR", 7},    {"DECR", 8}};
const NamedValue kMaterialSource[] = {{"MATERIAL", 0}, {"COLOR1", 1}, {"COLOR2", 2}};
const NamedValue kVertexBlend[] = {{"DISABLE", 0},  {"1WEIGHTS", 1},   {"2WEIGHTS", 2},
                                   {"3WEIGHTS", 3}, {"TWEENING", 255}, {"0WEIGHTS", 256}};
// Filter and address words are read by ParseSampler directly, not through ValueOf.
const NamedValue kFilter[] = {{"NONE", 0}, {"POINT", 1}, {"LINEAR", 2}, {"ANISOTROPIC", 3}};
const NamedValue kAddress[] = {{"WRAP", 1}, {"MIRROR", 2}, {"CLAMP", 3}, {"BORDER", 4}, {"MIRRORONCE", 5}};

bool EqualNoCase(std::string_view a, std::string_view b) {
  // Compares byte by byte with toupper on unsigned char; texts of different lengths never match.
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

template <size_t N>
bool Lookup(const NamedValue (&table)[N], std::string_view name, uint32_t* value) {
  for (const NamedValue& v : table)
    if (EqualNoCase(v.name, name)) {
      *value = v.value;
      return true;
    }
  return false;
}

bool ValueOf(ValueKind kind, std::string_view text, uint32_t* value) {
  switch (kind) {
    // A word for a Number state fails here, so ParsePass reports it as a bad value.
    case ValueKind::Number: return false;
    case ValueKind::Bool: return Lookup(kBool, text, value);
    case ValueKind::ZEnable: return Lookup(kZEnable, text, value);
    case ValueKind::Blend: return Lookup(kBlend, text, value);
    case ValueKind::Cull: return Lookup(kCull, text, value);
    case ValueKind::Cmp: return Lookup(kCmp, text, value);
    case ValueKind::Fill: return Lookup(kFill, text, value);
    case ValueKind::Shade: return Lookup(kShade, text, value);
    case ValueKind::BlendOp: return Lookup(kBlendOp, text, value);
    case ValueKind::StencilOp: return Lookup(kStencilOp, text, value);
    case ValueKind::MaterialSource: return Lookup(kMaterialSource, text, value);
    case ValueKind::VertexBlend: return Lookup(kVertexBlend, text, value);
  }
  return false;
}

// ---- tokens of the effect syntax ----

enum class T { End, Ident, Number, Raw, Punct, Error };

struct Tok {
  T kind = T::End;
  std::string text;
  // Line on which the token starts, counted from 1.
  uint32_t line = 0;
};

class Lexer {
 public:
  explicit Lexer(std::string_view s) : s_(s) {}

  Tok Next() {
    SkipSpace();
    Tok t;
    t.line = line_;
    if (pos_ >= s_.size()) return t;
    char c = s_[pos_];
    // "%%" opens raw program text: the rest of that line is skipped, and the text runs to the next
    // "%%". line_ then advances by the text's newlines, so later tokens keep their true lines. An
    // unclosed block becomes an error token.
    if (c == '%' && pos_ + 1 < s_.size() && s_[pos_ + 1] == '%') {
      pos_ += 2;
      // The raw text starts on the line after the opening marker.
      while (pos_ < s_.size() && s_[pos_] != '\n') ++pos_;
      if (pos_ < s_.size()) {
        ++pos_;
        ++line_;
      }
      t.line = line_;
      size_t end = s_.find("%%", pos_);
      if (end == std::string_view::npos) {
        t.kind = T::Error;
        t.text = "program text not closed by %%";
        return t;
      }
      t.kind = T::Raw;
      t.text.assign(s_.substr(pos_, end - pos_));
      for (char ch : t.text)
        if (ch == '\n') ++line_;
      pos_ = end + 2;
      return t;
    }
    if (std::isalpha(static_cast<unsigned char>(c)) || c == '_') {
      size_t start = pos_;
      while (pos_ < s_.size() && (std::isalnum(static_cast<unsigned char>(s_[pos_])) || s_[pos_] == '_')) ++pos_;
      t.kind = T::Ident;
      t.text.assign(s_.substr(start, pos_ - start));
      return t;
    }
    // A number starts with a digit or '-' and runs over letters, digits and dots, so "0xFF", "1.5"
    // and "-3" are each one token. Whether the text really is a number is decided later by
    // ParseNumber.
    if (std::isdigit(static_cast<unsigned char>(c)) || c == '-') {
      size_t start = pos_++;
      while (pos_ < s_.size() && (std::isalnum(static_cast<unsigned char>(s_[pos_])) || s_[pos_] == '.')) ++pos_;
      t.kind = T::Number;
      t.text.assign(s_.substr(start, pos_ - start));
      return t;
    }
    if (c == '{' || c == '}' || c == '=' || c == ';') {
      ++pos_;
      t.kind = T::Punct;
      t.text.assign(1, c);
      return t;
    }
    // Any other character becomes an error token, which stops the parser at its first Get.
    t.kind = T::Error;
    t.text = std::string("unexpected character '") + c + "'";
    return t;
  }

 private:
  // Skips blanks and both comment kinds while counting newlines. An unclosed block comment runs to
  // the end of the text.
  void SkipSpace() {
    while (pos_ < s_.size()) {
      char c = s_[pos_];
      if (c == '\n') {
        ++line_;
        ++pos_;
      } else if (std::isspace(static_cast<unsigned char>(c))) {
        ++pos_;
      } else if (c == '/' && pos_ + 1 < s_.size() && s_[pos_ + 1] == '/') {
        while (pos_ < s_.size() && s_[pos_] != '\n') ++pos_;
      } else if (c == '/' && pos_ + 1 < s_.size() && s_[pos_ + 1] == '*') {
        size_t end = s_.find("*/", pos_ + 2);
        size_t stop = end == std::string_view::npos ? s_.size() : end + 2;
        for (size_t i = pos_; i < stop; ++i)
          if (s_[i] == '\n') ++line_;
        pos_ = stop;
      } else {
        break;
      }
    }
  }

  std::string_view s_;
  size_t pos_ = 0;
  uint32_t line_ = 1;
};

bool ParseNumber(const std::string& text, uint32_t* value) {
  if (text.empty()) return false;
  char* end = nullptr;
  if (text.find('.') != std::string::npos) {
    // A float state value (depth bias) is stored as its bits, as SetRenderState takes it.
    float f = std::strtof(text.c_str(), &end);
    if (*end) return false;
    std::memcpy(value, &f, 4);
    return true;
  }
  // strtoll with base 0 reads the prefix: "0x10" is 16 and "010" is 8. Any leftover character
  // fails. Values from -2147483648 to 4294967295 keep their 32-bit pattern, so "-1" gives
  // 0xFFFFFFFF.
  long long v = std::strtoll(text.c_str(), &end, 0);
  if (*end || v < -2147483648LL || v > 4294967295LL) return false;
  *value = static_cast<uint32_t>(v);
  return true;
}

// ---- the parser ----

class EffectParser {
 public:
  EffectParser(std::string_view text, const std::string& file, EffectDesc* out) : lex_(text), file_(file), out_(out) {}

  bool Run(std::string* errors) {
    // The three stages run in order and stop at the first failure; the first message recorded is
    // the one reported.
    bool ok = ParseItems() && Check() && ScanUniforms();
    if (!ok && errors) *errors = error_;
    return ok;
  }

 private:
  bool Fail(uint32_t line, const std::string& message) {
    // Keeps only the first message, formatted as "file(line): error: message". It returns false so
    // callers can return its result directly.
    if (error_.empty()) error_ = file_ + "(" + std::to_string(line) + "): error: " + message;
    return false;
  }
  Tok Get() {
    Tok t = lex_.Next();
    // Lexer errors are recorded here, so callers only need to check the token kind.
    if (t.kind == T::Error) Fail(t.line, t.text);
    return t;
  }
  bool Expect(const char* punct, Tok* got = nullptr) {
    Tok t = Get();
    if (got) *got = t;
    if (t.kind == T::Error) return false;
    if (t.kind != T::Punct || t.text != punct)
      return Fail(t.line, std::string("'") + punct + "' expected" + (t.text.empty() ? "" : " before '" + t.text + "'"));
    return true;
  }
  bool Ident(Tok* t, const char* what) {
    *t = Get();
    if (t->kind == T::Error) return false;
    if (t->kind != T::Ident) return Fail(t->line, std::string(what) + " expected");
    return true;
  }

  bool ParseItems() {
    for (;;) {
      Tok t = Get();
      if (t.kind == T::Error) return false;
      if (t.kind == T::End) return true;
      if (t.kind != T::Ident) return Fail(t.line, "'common', 'vertex', 'fragment', 'sampler' or 'technique' expected");
      // "common" may appear more than once: its texts are joined, and commonLine keeps the first
      // one's line.
      if (t.text == "common") {
        Tok raw = Get();
        if (raw.kind != T::Raw) return Fail(raw.line, "%% expected after 'common'");
        out_->common += raw.text;
        if (out_->commonLine == 0) out_->commonLine = raw.line;
      } else if (t.text == "vertex" || t.text == "fragment") {
        Tok name, raw;
        if (!Ident(&name, "program name")) return false;
        // Vertex and fragment programs share one set of names, and a name may be defined once.
        if (out_->Program(name.text)) return Fail(name.line, "program '" + name.text + "' defined twice");
        raw = Get();
        if (raw.kind != T::Raw) return Fail(raw.line, "%% expected after the program name");
        out_->programs.push_back(EffectProgram{name.text, t.text == "vertex", raw.text, raw.line});
      } else if (t.text == "sampler") {
        if (!ParseSampler()) return false;
      } else if (t.text == "technique") {
        if (!ParseTechnique()) return false;
      } else {
        return Fail(t.line, "unknown item '" + t.text + "'");
      }
    }
  }

  bool ParseSampler() {
    Tok name;
    if (!Ident(&name, "sampler name") || !Expect("{")) return false;
    EffectSampler s;
    s.name = name.text;
    // Each setting is "key = value;" with the key matched without case. "filter" and "address" set
    // several fields at once, and a later key overrides an earlier one: "filter = LINEAR;
    // mipfilter = POINT;" leaves the mip filter POINT.
    for (;;) {
      Tok key = Get();
      if (key.kind == T::Error) return false;
      if (key.kind == T::Punct && key.text == "}") break;
      if (key.kind != T::Ident) return Fail(key.line, "sampler setting expected");
      Tok value;
      if (!Expect("=")) return false;
      value = Get();
      if (value.kind != T::Ident && value.kind != T::Number) return Fail(value.line, "value expected");
      if (!Expect(";")) return false;
      uint32_t v = 0;
      if (EqualNoCase(key.text, "texture")) {
        if (value.kind != T::Ident) return Fail(value.line, "texture parameter name expected");
        s.texture = value.text;
      } else if (EqualNoCase(key.text, "stage")) {
        if (!ParseNumber(value.text, &v) || v > 7) return Fail(value.line, "stage 0 to 7 expected");
        s.stage = static_cast<int>(v);
      } else if (EqualNoCase(key.text, "filter") || EqualNoCase(key.text, "minfilter") ||
                 EqualNoCase(key.text, "magfilter") || EqualNoCase(key.text, "mipfilter")) {
        if (!Lookup(kFilter, value.text, &v))
          return Fail(value.line, "filter NONE, POINT, LINEAR or ANISOTROPIC expected");
        if (EqualNoCase(key.text, "filter")) s.minFilter = s.magFilter = v;
        if (EqualNoCase(key.text, "minfilter")) s.minFilter = v;
        if (EqualNoCase(key.text, "magfilter")) s.magFilter = v;
        if (EqualNoCase(key.text, "mipfilter")) s.mipFilter = v;
      } else if (EqualNoCase(key.text, "address") || EqualNoCase(key.text, "addressu") ||
                 EqualNoCase(key.text, "addressv") || EqualNoCase(key.text, "addressw")) {
        if (!Lookup(kAddress, value.text, &v))
          return Fail(value.line, "address WRAP, MIRROR, CLAMP or BORDER expected");
        if (EqualNoCase(key.text, "address")) s.addressU = s.addressV = s.addressW = v;
        if (EqualNoCase(key.text, "addressu")) s.addressU = v;
        if (EqualNoCase(key.text, "addressv")) s.addressV = v;
        if (EqualNoCase(key.text, "addressw")) s.addressW = v;
      } else {
        return Fail(key.line, "unknown sampler setting '" + key.text + "'");
      }
    }
    // Exactly one of texture and stage must be given: a sampler with both, or with neither, is
    // refused.
    if (s.texture.empty() == (s.stage < 0))
      return Fail(name.line, "sampler '" + s.name + "' needs either a texture or a stage");
    out_->samplers.push_back(s);
    // Each texture parameter name is listed once, however many samplers use it.
    if (!s.texture.empty() && !out_->IsTexture(s.texture)) out_->textures.push_back(s.texture);
    return true;
  }

  bool ParseTechnique() {
    Tok name;
    if (!Ident(&name, "technique name") || !Expect("{")) return false;
    if (out_->Technique(name.text) >= 0) return Fail(name.line, "technique '" + name.text + "' defined twice");
    EffectTechnique tech;
    tech.name = name.text;
    for (;;) {
      Tok t = Get();
      if (t.kind == T::Error) return false;
      if (t.kind == T::Punct && t.text == "}") break;
      if (t.kind != T::Ident || t.text != "pass") return Fail(t.line, "'pass' expected");
      EffectPass pass;
      Tok n = Get();
      // A pass name is optional: both "pass {" and "pass p0 {" parse.
      if (n.kind == T::Ident) {
        pass.name = n.text;
        n = Get();
      }
      if (n.kind != T::Punct || n.text != "{") return Fail(n.line, "'{' expected after 'pass'");
      if (!ParsePass(&pass, n.line)) return false;
      tech.passes.push_back(std::move(pass));
    }
    if (tech.passes.empty()) return Fail(name.line, "technique '" + tech.name + "' has no pass");
    out_->techniques.push_back(std::move(tech));
    return true;
  }

  bool ParsePass(EffectPass* pass, uint32_t line) {
    for (;;) {
      Tok key = Get();
      if (key.kind == T::Error) return false;
      if (key.kind == T::Punct && key.text == "}") break;
      if (key.kind != T::Ident) return Fail(key.line, "pass setting expected");
      if (!Expect("=")) return false;
      Tok value = Get();
      if (value.kind != T::Ident && value.kind != T::Number) return Fail(value.line, "value expected");
      if (!Expect(";")) return false;
      if (key.text == "vertex" || key.text == "fragment") {
        // A program key must name a program already defined above and of the matching kind, so
        // programs come before the techniques that use them.
        const EffectProgram* p = out_->Program(value.text);
        if (!p) return Fail(value.line, "unknown program '" + value.text + "'");
        if (p->vertex != (key.text == "vertex"))
          return Fail(value.line, "'" + value.text + "' is not a " + key.text + " program");
        (key.text == "vertex" ? pass->vertex : pass->fragment) = value.text;
        continue;
      }
      const StateInfo* info = nullptr;
      for (const StateInfo& s : kStates)
        if (EqualNoCase(s.name, key.text)) info = &s;
      if (!info) return Fail(key.line, "unknown render state '" + key.text + "'");
      uint32_t v = 0;
      // A number is accepted for every state, while a word is looked up in the state's own table.
      // "CULLMODE = NONE" and "CULLMODE = 1" give the same value.
      if (!(value.kind == T::Number ? ParseNumber(value.text, &v) : ValueOf(info->kind, value.text, &v)))
        return Fail(value.line, "bad value '" + value.text + "' for " + info->name);
      pass->states.emplace_back(info->state, v);
    }
    // Every pass needs a fragment program; the vertex program is optional.
    if (pass->fragment.empty()) return Fail(line, "pass without a fragment program");
    return true;
  }

  bool Check() {
    if (out_->techniques.empty()) return Fail(1, "no technique");
    return true;
  }

  // The uniforms declared by the common text and the programs.
  bool ScanUniforms() {
    if (!ScanGlsl(out_->common, out_->commonLine)) return false;
    for (const EffectProgram& p : out_->programs)
      if (!ScanGlsl(p.source, p.line)) return false;
    return true;
  }

  bool ScanGlsl(const std::string& src, uint32_t firstLine) {
    // Words and punctuation with their lines, comments dropped.
    std::vector<std::string> words;
    std::vector<uint32_t> lines;
    // Lines count from where the raw text started, so a uniform's line points into the effect
    // file.
    uint32_t line = firstLine ? firstLine : 1;
    auto countLines = [&](size_t from, size_t to) {
      for (size_t k = from; k < to; ++k)
        if (src[k] == '\n') ++line;
    };
    size_t i = 0;
    while (i < src.size()) {
      char c = src[i];
      if (c == '/' && i + 1 < src.size() && src[i + 1] == '/') {
        while (i < src.size() && src[i] != '\n') ++i;
      } else if (c == '/' && i + 1 < src.size() && src[i + 1] == '*') {
        size_t e = src.find("*/", i + 2);
        size_t stop = e == std::string::npos ? src.size() : e + 2;
        countLines(i, stop);
        i = stop;
      } else if (std::isalnum(static_cast<unsigned char>(c)) || c == '_') {
        size_t s = i;
        while (i < src.size() && (std::isalnum(static_cast<unsigned char>(src[i])) || src[i] == '_')) ++i;
        words.emplace_back(src.substr(s, i - s));
        lines.push_back(line);
      } else if (std::isspace(static_cast<unsigned char>(c))) {
        if (c == '\n') ++line;
        ++i;
      } else {
        words.emplace_back(1, c);
        lines.push_back(line);
        ++i;
      }
    }
    // Reads declarations of the form "uniform [precision] type name[N], name ...;". "uniform highp
    // vec4 a, b[4];" gives a vec4 a and a four-element vec4 b. A name found earlier keeps its
    // first entry, and an unknown type word gives Other.
    for (size_t k = 0; k < words.size(); ++k) {
      if (words[k] != "uniform") continue;
      size_t j = k + 1;
      while (j < words.size() && (words[j] == "lowp" || words[j] == "mediump" || words[j] == "highp")) ++j;
      if (j >= words.size()) break;
      UniformType type = TypeOf(words[j]);
      ++j;
      while (j < words.size() && words[j] != ";") {
        if (words[j] == ",") {
          ++j;
          continue;
        }
        EffectUniform u;
        u.name = words[j];
        u.type = type;
        ++j;
        // The size must be a single word between brackets. A size that is not a number reads as 0,
        // and one that is too big fails the parse.
        if (j + 2 < words.size() && words[j] == "[" && words[j + 2] == "]") {
          // The parameter keeps a value for every element: a size no program can have is refused
          // here rather than allocated.
          unsigned long long n = std::strtoull(words[j + 1].c_str(), nullptr, 10);
          if (n > kMaxUniformArray)
            return Fail(lines[j + 1],
                        "array '" + u.name + "' has more than " + std::to_string(kMaxUniformArray) + " elements");
          u.arraySize = static_cast<uint32_t>(n);
          j += 3;
        }
        if (!out_->Uniform(u.name)) out_->uniforms.push_back(u);
      }
      // k is left on the ';', and the loop's ++k steps past it.
      k = j;
    }
    return true;
  }

  static UniformType TypeOf(const std::string& t) {
    if (t == "bool") return UniformType::Bool;
    if (t == "int") return UniformType::Int;
    if (t == "float") return UniformType::Float;
    if (t == "vec2") return UniformType::Vec2;
    if (t == "vec3") return UniformType::Vec3;
    if (t == "vec4") return UniformType::Vec4;
    if (t == "mat3") return UniformType::Mat3;
    if (t == "mat4") return UniformType::Mat4;
    if (t == "sampler2D") return UniformType::Sampler2D;
    if (t == "samplerCube") return UniformType::SamplerCube;
    return UniformType::Other;
  }

  Lexer lex_;
  std::string file_;
  EffectDesc* out_;
  std::string error_;
};

// ---- precompiled form ----

const char kFxoMagic[8] = {'K', 'Z', 'F', 'X', 'O', 0, 0, 0};
constexpr uint32_t kFxoVersion = 1;

class Out {
 public:
  // Writes little-endian. Strings go out as their length followed by their bytes, with no
  // terminator.
  void U32(uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes.push_back((v >> (8 * i)) & 0xFF);
  }
  void Str(const std::string& s) {
    U32(static_cast<uint32_t>(s.size()));
    bytes.insert(bytes.end(), s.begin(), s.end());
  }
  std::vector<uint8_t> bytes;
};

class In {
 public:
  In(const uint8_t* d, size_t n) : d_(d), n_(n) {}
  bool U32(uint32_t* v) {
    // p_ never passes n_, so n_ - p_ cannot wrap, and reads past the end fail instead of touching
    // memory.
    if (n_ - p_ < 4) return false;
    *v = static_cast<uint32_t>(d_[p_]) | (static_cast<uint32_t>(d_[p_ + 1]) << 8) |
         (static_cast<uint32_t>(d_[p_ + 2]) << 16) | (static_cast<uint32_t>(d_[p_ + 3]) << 24);
    p_ += 4;
    return true;
  }
  bool Str(std::string* s) {
    uint32_t len;
    // A length longer than the bytes left fails before anything is copied.
    if (!U32(&len) || len > n_ - p_) return false;
    s->assign(reinterpret_cast<const char*>(d_ + p_), len);
    p_ += len;
    return true;
  }
  // A count of records each taking at least minBytes.
  bool Count(uint32_t* v, size_t minBytes) { return U32(v) && *v <= (n_ - p_) / minBytes; }
  bool AtEnd() const { return p_ == n_; }

 private:
  const uint8_t* d_;
  size_t n_;
  size_t p_ = 0;
};

// ---- what the compiler's preprocessor makes of a program ----
//
// The device hands each program's text (the common text, then the program) to the GL driver,
// whose preprocessor expands the macros before anything else: forty nested doublings in 4 KB
// would ask it for 2^40 tokens. The expansion is therefore run here first, as the preprocessor
// runs it (object- and function-like macros, arguments expanded before they are put in, `##`,
// the rescan with each token's hide set), counting the bytes it would give without keeping them,
// and stopped at the limit. Where the preprocessor's answer depends on what this pass does not
// evaluate, it counts at least as much: every branch of #if/#ifdef counts, a macro once defined
// stays defined (#undef is not followed), and a name defined more than once expands to all its
// definitions one after the other.

class MacroExpansion {
 public:
  // At most limit bytes out, and at most workLimit steps (each expansion and each token it
  // gives: macros that expand to nothing still cost the preprocessor its work).
  MacroExpansion(size_t limit, size_t workLimit) : limit_(limit), workLimit_(workLimit) { Spell(""); }

  // Adds the bytes the text expands to; false once the total is past the limit (or the
  // expansion is refused for its nesting), with the reason in *why.
  bool Add(std::string_view text, std::string* why) {
    Work(text.size() / 16);  // reading the text, blank or not
    // Reversed, so back() is the next token. #define lines reach the scan as markers and take
    // effect in text order.
    std::vector<Tok> stack = Tokens(text);
    std::reverse(stack.begin(), stack.end());
    Scan(&stack, nullptr);
    if (refused_.empty()) return true;
    *why = refused_;
    return false;
  }
  size_t Bytes() const { return bytes_; }
  size_t Steps() const { return work_; }

 private:
  // A token: its spelling in the pool, its hide set; a negative spelling is a #define to take
  // effect when the scan reaches it.
  struct Tok {
    // spell indexes pool_; id 0 is the empty spelling the constructor interns first. hide is a
    // hide-set id, where 0 is the empty set.
    int32_t spell = 0;
    uint32_t hide = 0;
  };
  struct Macro {
    bool function = false;
    std::vector<int32_t> params;
    std::vector<Tok> body;
  };

  int32_t Spell(std::string_view text) {
    // Equal texts share one id, so tokens compare by id. Each new spelling costs its length in
    // steps.
    auto it = spells_.find(std::string(text));
    if (it != spells_.end()) return it->second;
    const int32_t id = static_cast<int32_t>(pool_.size());
    pool_.emplace_back(text);
    spells_.emplace(pool_.back(), id);
    Work(text.size());
    return id;
  }

  // ---- tokens ----

  // The text as the preprocessor's lines: continuations joined, comments as one space.
  static std::string Cleaned(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
      const char c = text[i];
      if (c == '\\' && i + 1 < text.size() && text[i + 1] == '\n') {
        ++i;
      } else if (c == '/' && i + 1 < text.size() && text[i + 1] == '/') {
        while (i + 1 < text.size() && text[i + 1] != '\n') ++i;
        out += ' ';
      } else if (c == '/' && i + 1 < text.size() && text[i + 1] == '*') {
        const size_t end = text.find("*/", i + 2);
        const size_t stop = end == std::string_view::npos ? text.size() : end + 2;
        for (size_t k = i; k < stop; ++k)
          if (text[k] == '\n') out += '\n';  // the lines stay where they were
        out += ' ';
        i = stop - 1;
      } else {
        out += c;
      }
    }
    return out;
  }

  // The tokens of one line from pos on.
  void LineTokens(const std::string& s, size_t* pos, std::vector<Tok>* out) {
    size_t i = *pos;
    while (i < s.size() && s[i] != '\n') {
      const unsigned char c = static_cast<unsigned char>(s[i]);
      size_t start = i;
      if (std::isspace(c)) {
        ++i;
        continue;
      }
      if (std::isalpha(c) || c == '_') {
        while (i < s.size() && (std::isalnum(static_cast<unsigned char>(s[i])) || s[i] == '_')) ++i;
      } else if (std::isdigit(c) ||
                 (c == '.' && i + 1 < s.size() && std::isdigit(static_cast<unsigned char>(s[i + 1])))) {
        // Scans a preprocessing number, allowing a sign right after an exponent letter, so
        // "1.5e-3" stays one token.
        while (i < s.size() && (std::isalnum(static_cast<unsigned char>(s[i])) || s[i] == '.' || s[i] == '_' ||
                                ((s[i] == '+' || s[i] == '-') && (s[i - 1] == 'e' || s[i - 1] == 'E'))))
          ++i;
      } else if (c == '#' && i + 1 < s.size() && s[i + 1] == '#') {
        // "##" is one token; every other punctuation character is a token of its own.
        i += 2;
      } else {
        ++i;
      }
      out->push_back(Tok{Spell(std::string_view(s).substr(start, i - start)), 0});
      Work(1);
    }
    *pos = i;
  }

  std::vector<Tok> Tokens(std::string_view text) {
    const std::string s = Cleaned(text);
    std::vector<Tok> out;
    size_t i = 0;
    while (i < s.size()) {
      size_t first = i;
      while (first < s.size() && s[first] != '\n' && std::isspace(static_cast<unsigned char>(s[first]))) ++first;
      // Of the directives, only #define and #if/#elif are read, and any other directive line is
      // dropped. Conditions are never evaluated, so the lines of every branch are tokenized and
      // counted.
      if (first < s.size() && s[first] == '#') {
        std::vector<Tok> line;
        i = first + 1;
        LineTokens(s, &i, &line);
        const std::string directive = line.empty() ? std::string() : pool_[static_cast<size_t>(line[0].spell)];
        if (directive == "define") {
          Define(s, first, &out);
        } else if (directive == "if" || directive == "elif") {
          // The condition is expanded too.
          out.insert(out.end(), line.begin() + 1, line.end());
        }
      } else {
        i = first;
        LineTokens(s, &i, &out);
      }
      if (i < s.size()) ++i;  // the newline
      if (!refused_.empty()) break;
    }
    return out;
  }

  // Reads the #define on the line that starts at hash and leaves its marker in out.
  void Define(const std::string& s, size_t hash, std::vector<Tok>* out) {
    // A name followed at once by "(" makes a function-like macro, while "#define F (x)" is
    // object-like with body "( x )". A directive with no name after it is skipped.
    size_t i = s.find("define", hash) + 6;
    while (i < s.size() && s[i] != '\n' && std::isspace(static_cast<unsigned char>(s[i]))) ++i;
    size_t start = i;
    while (i < s.size() && (std::isalnum(static_cast<unsigned char>(s[i])) || s[i] == '_')) ++i;
    if (i == start) return;  // not a macro: the compiler says so
    Macro m;
    const int32_t name = Spell(std::string_view(s).substr(start, i - start));
    if (i < s.size() && s[i] == '(') {
      m.function = true;
      std::vector<Tok> params;
      ++i;
      const size_t close = s.find_first_of(")\n", i);
      // A parameter list not closed on its own line leaves the macro undefined.
      if (close == std::string::npos || s[close] != ')') return;
      std::string list = s.substr(i, close - i);
      size_t at = 0;
      LineTokens(list, &at, &params);
      for (const Tok& p : params)
        if (pool_[static_cast<size_t>(p.spell)] != ",") m.params.push_back(p.spell);
      i = close + 1;
    }
    LineTokens(s, &i, &m.body);
    Work(m.body.size() + m.params.size());
    macros_.push_back({name, std::move(m)});
    // The nth macro read is marked -n: the first is -1, and TakeEffect maps that back to index 0.
    out->push_back(Tok{-static_cast<int32_t>(macros_.size()), 0});
  }

  void TakeEffect(int32_t marker) {
    // A definition identical to one the name already has is not added again. A different one is
    // appended, so the name expands to all of its definitions in turn.
    const size_t index = static_cast<size_t>(-marker - 1);
    std::vector<size_t>& defs = names_[macros_[index].first];
    const Macro& m = macros_[index].second;
    for (size_t d : defs) {
      const Macro& o = macros_[d].second;
      bool same = o.function == m.function && o.params == m.params && o.body.size() == m.body.size();
      for (size_t k = 0; same && k < m.body.size(); ++k) same = o.body[k].spell == m.body[k].spell;
      if (same) return;
    }
    defs.push_back(index);
  }

  // ---- hide sets ----

  struct SetHash {
    size_t operator()(const std::vector<int32_t>& v) const {
      // Hash over the set's size and its elements in order.
      size_t h = v.size();
      for (int32_t x : v) h = h * 1000003u ^ static_cast<uint32_t>(x);
      return h;
    }
  };
  static uint64_t Key(uint32_t a, uint32_t b) { return (static_cast<uint64_t>(a) << 32) | b; }

  uint32_t HideSet(std::vector<int32_t> names) {
    // Interns hide sets as sorted vectors, with id 0 the empty set. Singletons and the results of
    // set_union and set_intersection on sorted inputs are sorted, which the binary_search in
    // Hidden depends on.
    auto it = hideIds_.find(names);
    if (it != hideIds_.end()) return it->second;
    Work(names.size());
    const uint32_t id = static_cast<uint32_t>(hideSets_.size());
    hideSets_.push_back(names);
    hideIds_.emplace(std::move(names), id);
    return id;
  }
  bool Hidden(uint32_t set, int32_t name) const {
    const std::vector<int32_t>& s = hideSets_[set];
    return std::binary_search(s.begin(), s.end(), name);
  }
  // The set two sets (or a set and a name) make, made once per pair.
  template <typename Make>
  static uint32_t Memo(std::unordered_map<uint64_t, uint32_t>& memo, uint64_t key, Make make) {
    if (auto it = memo.find(key); it != memo.end()) return it->second;
    const uint32_t id = make();
    memo.emplace(key, id);
    return id;
  }
  uint32_t Union(uint32_t a, uint32_t b) {
    // Joining with the empty set or with itself returns the set unchanged. Other pairs are made
    // once and memoized by their ordered ids.
    if (a == b || b == 0) return a;
    if (a == 0) return b;
    return Memo(unions_, Key(a, b), [&] {
      std::vector<int32_t> both;
      std::set_union(hideSets_[a].begin(), hideSets_[a].end(), hideSets_[b].begin(), hideSets_[b].end(),
                     std::back_inserter(both));
      return HideSet(std::move(both));
    });
  }
  uint32_t Intersection(uint32_t a, uint32_t b) {
    // Intersecting with the empty set gives the empty set.
    if (a == b || a == 0) return a;
    if (b == 0) return 0;
    return Memo(intersections_, Key(a, b), [&] {
      std::vector<int32_t> both;
      std::set_intersection(hideSets_[a].begin(), hideSets_[a].end(), hideSets_[b].begin(), hideSets_[b].end(),
                            std::back_inserter(both));
      return HideSet(std::move(both));
    });
  }
  uint32_t With(uint32_t set, int32_t name) {
    return Memo(withs_, Key(set, static_cast<uint32_t>(name)), [&] { return Union(set, HideSet({name})); });
  }

  // ---- the expansion ----

  void Work(size_t units) {
    work_ += units;
    // The message names kMaxExpandedText because Expanded passes that same number as the step
    // bound.
    if (work_ > workLimit_ && refused_.empty())
      refused_ = "macros take more than " + std::to_string(kMaxExpandedText) + " steps to expand";
  }
  bool Stopped() const { return !refused_.empty(); }

  bool IsSpell(const Tok& t, const char* text) const {
    return t.spell >= 0 && pool_[static_cast<size_t>(t.spell)] == text;
  }

  void Emit(const Tok& t, std::vector<Tok>* sink) {
    // With a sink, the token is kept for the caller. Otherwise only its size is counted, with one
    // extra byte for a separator: "vec4" adds 5.
    if (sink) {
      sink->push_back(t);
      Work(1);
      return;
    }
    bytes_ += pool_[static_cast<size_t>(t.spell)].size() + 1;
    if (bytes_ > limit_ && refused_.empty())
      refused_ = "the programs expand past " + std::to_string(kMaxExpandedText) + " bytes for the compiler";
  }

  // Scans the tokens (last first), expanding macros, into sink (or counting them).
  void Scan(std::vector<Tok>* stack, std::vector<Tok>* sink) {
    // Takes tokens from the back. A token is emitted as it is if it is not a macro name, or if its
    // hide set already holds that name.
    while (!stack->empty() && !Stopped()) {
      const Tok t = stack->back();
      stack->pop_back();
      if (t.spell < 0) {
        TakeEffect(t.spell);
        continue;
      }
      auto named = names_.find(t.spell);
      if (named == names_.end() || Hidden(t.hide, t.spell)) {
        Emit(t, sink);
        continue;
      }
      bool function = false, object = false;
      // One name can have both function-like and object-like definitions.
      for (size_t d : named->second) (macros_[d].second.function ? function : object) = true;
      std::vector<Tok> result;
      std::vector<std::vector<Tok>> args;
      std::vector<Tok> taken;  // the argument list as written, for a name that is also object-like
      Tok close;
      size_t next = stack->size();
      while (next > 0 && (*stack)[next - 1].spell < 0) --next;
      if (function && next > 0 && IsSpell((*stack)[next - 1], "(") && Arguments(stack, &args, &taken, &close)) {
        // For a function-like expansion, the hide set is what the name's and the ")"'s sets share,
        // plus the name itself.
        const uint32_t hide = With(Intersection(t.hide, close.hide), t.spell);
        for (size_t d : named->second) {
          const Macro& m = macros_[d].second;
          // Object-like definitions of the same name expand too, each followed by the argument
          // list as it was written.
          Substitute(m, m.function ? args : std::vector<std::vector<Tok>>(), m.function ? hide : With(t.hide, t.spell),
                     &result);
          if (!m.function) {
            result.insert(result.end(), taken.begin(), taken.end());
            Work(taken.size());
          }
        }
      } else if (object) {
        for (size_t d : named->second)
          if (!macros_[d].second.function) Substitute(macros_[d].second, {}, With(t.hide, t.spell), &result);
      } else {
        // A function-like name without an argument list, and with no object-like definition, stays
        // as it is.
        Emit(t, sink);
        continue;
      }
      Work(1);
      // Pushed back so the result's first token comes next and is rescanned with its new hide
      // sets.
      stack->insert(stack->end(), result.rbegin(), result.rend());
    }
  }

  // Takes "( a, b, ... )" off the stack; false (the stack as it was) when it is not closed.
  bool Arguments(std::vector<Tok>* stack, std::vector<std::vector<Tok>>* args, std::vector<Tok>* taken, Tok* close) {
    std::vector<Tok> popped;
    // depth counts parentheses, and commas at depth 1 separate the arguments. "F(a, (b, c))" gives
    // two arguments, and "F()" gives none. Definition markers met inside take effect at once.
    int depth = 0;
    args->emplace_back();
    while (!stack->empty()) {
      const Tok t = stack->back();
      stack->pop_back();
      popped.push_back(t);
      if (t.spell < 0) {
        TakeEffect(t.spell);
        continue;
      }
      taken->push_back(t);
      if (IsSpell(t, "(")) {
        if (depth++ == 0) continue;
      } else if (IsSpell(t, ")")) {
        if (--depth == 0) {
          *close = t;
          if (args->size() == 1 && args->front().empty()) args->clear();
          Work(popped.size());
          return true;
        }
      } else if (depth == 1 && IsSpell(t, ",")) {
        args->emplace_back();
        continue;
      }
      args->back().push_back(t);
    }
    Work(popped.size());  // an open list met again at each name before it costs each time
    stack->insert(stack->end(), popped.rbegin(), popped.rend());
    args->clear();
    taken->clear();
    return false;
  }

  // The macro's body with its parameters replaced, hide set added, onto out.
  void Substitute(const Macro& m, const std::vector<std::vector<Tok>>& args, uint32_t hide, std::vector<Tok>* out) {
    const size_t start = out->size();
    // Substitutes the macro's parameters and pastes the tokens joined by "##".
    size_t pasteAt = 0;  // where the token after a ## starts, 0 for none
    for (size_t i = 0; i < m.body.size() && !Stopped(); ++i) {
      const Tok& b = m.body[i];
      if (IsSpell(b, "##")) {
        // A "##" with nothing before it in this expansion sets no paste point and is dropped.
        pasteAt = out->size() > start ? out->size() : 0;
        continue;
      }
      const size_t itemAt = out->size();
      size_t p = m.params.size();
      if (m.function)
        for (size_t k = 0; k < m.params.size(); ++k)
          if (m.params[k] == b.spell) p = k;
      if (p < m.params.size()) {
        static const std::vector<Tok> kNone;
        const std::vector<Tok>& arg = p < args.size() ? args[p] : kNone;
        // An argument next to "##" goes in as written; every other argument is expanded on its own
        // first.
        const bool pasted = pasteAt || (i + 1 < m.body.size() && IsSpell(m.body[i + 1], "##"));
        if (pasted) {
          out->insert(out->end(), arg.begin(), arg.end());
        } else {
          Expanded(arg, out);
        }
      } else {
        out->push_back(b);
      }
      Work(out->size() - itemAt);  // a parameter used many times copies its argument each time
      // Joins the last token before the "##" with the first token of this item: a body "a ## b"
      // with arguments x and y gives the single token "xy". An empty item leaves the left token
      // alone.
      if (pasteAt && out->size() > itemAt) {
        const std::string joined = pool_[static_cast<size_t>((*out)[pasteAt - 1].spell)] +
                                   pool_[static_cast<size_t>((*out)[itemAt].spell)];
        Work(joined.size());
        (*out)[pasteAt - 1] = Tok{Spell(joined), 0};
        out->erase(out->begin() + static_cast<std::ptrdiff_t>(itemAt));
      }
      pasteAt = 0;
    }
    // Every token this expansion produced, including pasted ones, takes on the expansion's hide
    // set.
    for (size_t k = start; k < out->size(); ++k) (*out)[k].hide = Union((*out)[k].hide, hide);
  }

  // An argument expanded on its own, as it is before it is put in.
  void Expanded(const std::vector<Tok>& arg, std::vector<Tok>* out) {
    // Each argument expansion inside another counts one level, and nesting deeper than kNestingMax
    // refuses the whole text.
    if (++depth_ > kNestingMax) {
      if (refused_.empty()) refused_ = "macro arguments nest more than " + std::to_string(kNestingMax) + " deep";
    } else {
      std::vector<Tok> stack(arg.rbegin(), arg.rend());
      Work(arg.size());
      Scan(&stack, out);
    }
    --depth_;
  }

  static constexpr int kNestingMax = 64;
  const size_t limit_, workLimit_;
  size_t bytes_ = 0, work_ = 0;
  int depth_ = 0;
  std::string refused_;
  std::vector<std::string> pool_;
  std::unordered_map<std::string, int32_t> spells_;
  std::vector<std::pair<int32_t, Macro>> macros_;
  std::unordered_map<int32_t, std::vector<size_t>> names_;
  std::vector<std::vector<int32_t>> hideSets_{{}};
  std::unordered_map<std::vector<int32_t>, uint32_t, SetHash> hideIds_{{{}, 0}};
  std::unordered_map<uint64_t, uint32_t> unions_, intersections_, withs_;
};

// The bytes the driver's preprocessor makes of the effect, within limit: each distinct pair of
// programs a pass names is compiled, each program behind the common text. The steps of all the
// programs' expansions share one bound of the same number.
size_t Expanded(const EffectDesc& d, size_t limit, std::string* why) {
  // sizes remembers each program's expanded bytes, so a program is expanded only once however many
  // passes name it.
  std::map<std::string, size_t> sizes;
  size_t steps = 0;
  auto sizeOf = [&](const std::string& name, size_t room) -> size_t {
    auto it = sizes.find(name);
    if (it != sizes.end()) return it->second;
    const EffectProgram* p = d.Program(name);
    // The byte bound is the room the total has left. The step bound is what earlier expansions
    // left of limit, so all of them share one budget.
    MacroExpansion expansion(room, limit - std::min(steps, limit));
    const bool within = p && expansion.Add(d.common + "\n" + p->source, why);
    steps += expansion.Steps();
    // A refused or missing program counts as limit + 1, so the caller always sees it as too big.
    if (!within) return limit + 1;
    sizes.emplace(name, expansion.Bytes());
    return expansion.Bytes();
  };
  std::set<std::pair<std::string, std::string>> compiled;
  size_t total = 0;
  for (const EffectTechnique& t : d.techniques)
    for (const EffectPass& p : t.passes) {
      // Each distinct (vertex, fragment) pair is counted once. A program used in two different
      // pairs adds its bytes in each one.
      if (!compiled.insert({p.vertex, p.fragment}).second) continue;
      for (const std::string* name : {&p.vertex, &p.fragment}) {
        // A pass without a vertex program names only its fragment program.
        if (name->empty()) continue;
        const size_t bytes = sizeOf(*name, limit - total);
        if (bytes > limit - total) {
          // Keeps the expansion's own reason when there is one, and adds where it was found.
          if (why->empty()) *why = "the programs expand past " + std::to_string(limit) + " bytes for the compiler";
          *why += " (technique " + t.name + ", program " + *name + ")";
          return limit + 1;
        }
        total += bytes;
      }
    }
  return total;
}

}  // namespace

const EffectProgram* EffectDesc::Program(std::string_view name) const {
  // Linear search; the first program with the name is returned.
  for (const EffectProgram& p : programs)
    if (p.name == name) return &p;
  return nullptr;
}

const EffectUniform* EffectDesc::Uniform(std::string_view name) const {
  for (const EffectUniform& u : uniforms)
    if (u.name == name) return &u;
  return nullptr;
}

int EffectDesc::Technique(std::string_view name) const {
  // Returns the technique's index, or -1 when there is none with the name.
  for (size_t i = 0; i < techniques.size(); ++i)
    if (techniques[i].name == name) return static_cast<int>(i);
  return -1;
}

bool EffectDesc::IsTexture(std::string_view name) const {
  for (const std::string& t : textures)
    if (t == name) return true;
  return false;
}

bool ParseEffect(std::string_view text, const std::string& fileName, EffectDesc* out, std::string* errors) {
  *out = EffectDesc();
  EffectParser parser(text, fileName, out);
  if (!parser.Run(errors)) {
    *out = EffectDesc();
    return false;
  }
  std::string why;
  if (Expanded(*out, kMaxExpandedText, &why) > kMaxExpandedText) {
    if (errors) *errors = fileName + "(" + std::to_string(out->commonLine ? out->commonLine : 1) + "): error: " + why;
    *out = EffectDesc();
    return false;
  }
  return true;
}

size_t ExpandedTextBytes(const EffectDesc& desc) {
  std::string why;
  // Returns kMaxExpandedText + 1 when the programs expand past the bound.
  return Expanded(desc, kMaxExpandedText, &why);
}

bool IsFxo(const uint8_t* data, size_t size) {
  // Null data, or data shorter than the magic, is not FXO.
  return data && size >= sizeof(kFxoMagic) && std::memcmp(data, kFxoMagic, sizeof(kFxoMagic)) == 0;
}

// The field order must match ReadFxo exactly. A stage of -1 is written as 0xFFFFFFFF and read back
// as -1 by the cast.
std::vector<uint8_t> WriteFxo(const EffectDesc& d) {
  Out o;
  o.bytes.assign(kFxoMagic, kFxoMagic + sizeof(kFxoMagic));
  o.U32(kFxoVersion);
  o.Str(d.common);
  o.U32(d.commonLine);
  o.U32(static_cast<uint32_t>(d.programs.size()));
  for (const EffectProgram& p : d.programs) {
    o.Str(p.name);
    o.U32(p.vertex ? 1 : 0);
    o.Str(p.source);
    o.U32(p.line);
  }
  o.U32(static_cast<uint32_t>(d.samplers.size()));
  for (const EffectSampler& s : d.samplers) {
    o.Str(s.name);
    o.Str(s.texture);
    o.U32(static_cast<uint32_t>(s.stage));
    for (uint32_t v : {s.minFilter, s.magFilter, s.mipFilter, s.addressU, s.addressV, s.addressW}) o.U32(v);
  }
  o.U32(static_cast<uint32_t>(d.techniques.size()));
  for (const EffectTechnique& t : d.techniques) {
    o.Str(t.name);
    o.U32(static_cast<uint32_t>(t.passes.size()));
    for (const EffectPass& p : t.passes) {
      o.Str(p.name);
      o.Str(p.vertex);
      o.Str(p.fragment);
      o.U32(static_cast<uint32_t>(p.states.size()));
      for (const auto& s : p.states) {
        o.U32(s.first);
        o.U32(s.second);
      }
    }
  }
  o.U32(static_cast<uint32_t>(d.uniforms.size()));
  for (const EffectUniform& u : d.uniforms) {
    o.Str(u.name);
    o.U32(static_cast<uint32_t>(u.type));
    o.U32(u.arraySize);
  }
  o.U32(static_cast<uint32_t>(d.textures.size()));
  for (const std::string& t : d.textures) o.Str(t);
  return std::move(o.bytes);
}

bool ReadFxo(const uint8_t* data, size_t size, EffectDesc* out, std::string* errors) {
  *out = EffectDesc();
  auto fail = [&](const char* why) {
    *out = EffectDesc();
    if (errors) *errors = std::string("fxo: ") + why;
    return false;
  };
  if (!IsFxo(data, size)) return fail("not a precompiled effect");
  In in(data + sizeof(kFxoMagic), size - sizeof(kFxoMagic));
  uint32_t version, n;
  if (!in.U32(&version) || version != kFxoVersion) return fail("unsupported version");
  EffectDesc& d = *out;
  if (!in.Str(&d.common) || !in.U32(&d.commonLine)) return fail("cut short");
  // Count caps a count by the bytes left: 100 bytes with records of at least 16 bytes allow at
  // most 6. A corrupt count therefore cannot make resize allocate more records than the file could
  // hold.
  if (!in.Count(&n, 16)) return fail("program count out of range");
  d.programs.resize(n);
  for (EffectProgram& p : d.programs) {
    uint32_t vertex;
    if (!in.Str(&p.name) || !in.U32(&vertex) || !in.Str(&p.source) || !in.U32(&p.line)) return fail("cut short");
    p.vertex = vertex != 0;
  }
  if (!in.Count(&n, 36)) return fail("sampler count out of range");
  d.samplers.resize(n);
  for (EffectSampler& s : d.samplers) {
    uint32_t stage;
    if (!in.Str(&s.name) || !in.Str(&s.texture) || !in.U32(&stage)) return fail("cut short");
    s.stage = static_cast<int32_t>(stage);
    for (uint32_t* v : {&s.minFilter, &s.magFilter, &s.mipFilter, &s.addressU, &s.addressV, &s.addressW})
      if (!in.U32(v)) return fail("cut short");
    // The same sampler rule as the text form: a stage from -1 to 7, and exactly one of texture or
    // stage.
    if (s.stage > 7 || s.stage < -1 || s.texture.empty() == (s.stage < 0)) return fail("bad sampler");
  }
  if (!in.Count(&n, 8)) return fail("technique count out of range");
  d.techniques.resize(n);
  for (EffectTechnique& t : d.techniques) {
    if (!in.Str(&t.name) || !in.Count(&n, 16)) return fail("cut short");
    t.passes.resize(n);
    for (EffectPass& p : t.passes) {
      if (!in.Str(&p.name) || !in.Str(&p.vertex) || !in.Str(&p.fragment) || !in.Count(&n, 8)) return fail("cut short");
      p.states.resize(n);
      for (auto& s : p.states)
        if (!in.U32(&s.first) || !in.U32(&s.second)) return fail("cut short");
      const EffectProgram* fp = d.Program(p.fragment);
      const EffectProgram* vp = p.vertex.empty() ? nullptr : d.Program(p.vertex);
      // Applies the text form's rules to each pass: the fragment program must exist and be a
      // fragment program, and a named vertex program must exist and be a vertex program.
      if (!fp || fp->vertex || (!p.vertex.empty() && (!vp || !vp->vertex))) return fail("pass names a missing program");
    }
  }
  if (d.techniques.empty()) return fail("no technique");
  if (!in.Count(&n, 12)) return fail("uniform count out of range");
  d.uniforms.resize(n);
  for (EffectUniform& u : d.uniforms) {
    uint32_t type;
    if (!in.Str(&u.name) || !in.U32(&type) || !in.U32(&u.arraySize)) return fail("cut short");
    // A type number beyond the enumeration's last value is refused before the cast.
    if (type > static_cast<uint32_t>(UniformType::Other)) return fail("bad uniform type");
    if (u.arraySize > kMaxUniformArray) return fail("uniform array size out of range");
    u.type = static_cast<UniformType>(type);
  }
  if (!in.Count(&n, 4)) return fail("texture count out of range");
  d.textures.resize(n);
  for (std::string& t : d.textures)
    if (!in.Str(&t)) return fail("cut short");
  // Every byte must be used; bytes left after the texture list fail the read.
  if (!in.AtEnd()) return fail("trailing data");
  std::string why;
  // A precompiled effect must pass the same expansion bound as effect text.
  if (Expanded(d, kMaxExpandedText, &why) > kMaxExpandedText) return fail(why.c_str());
  return true;
}

}  // namespace kzd3dx9
