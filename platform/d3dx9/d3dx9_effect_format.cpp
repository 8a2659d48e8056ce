// Reading effect files: the pass syntax's names and values, the tokens, the parser of the text
// form and the reader and writer of the precompiled form.
#include "d3dx9/d3dx9_effect_format.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

namespace kzd3dx9 {
namespace {

// ---- names and values of the pass syntax ----

struct NamedValue {
  const char* name;
  uint32_t value;
};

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
const NamedValue kFilter[] = {{"NONE", 0}, {"POINT", 1}, {"LINEAR", 2}, {"ANISOTROPIC", 3}};
const NamedValue kAddress[] = {{"WRAP", 1}, {"MIRROR", 2}, {"CLAMP", 3}, {"BORDER", 4}, {"MIRRORONCE", 5}};

bool EqualNoCase(std::string_view a, std::string_view b) {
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
    t.kind = T::Error;
    t.text = std::string("unexpected character '") + c + "'";
    return t;
  }

 private:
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
    bool ok = ParseItems() && Check() && ScanUniforms();
    if (!ok && errors) *errors = error_;
    return ok;
  }

 private:
  bool Fail(uint32_t line, const std::string& message) {
    if (error_.empty()) error_ = file_ + "(" + std::to_string(line) + "): error: " + message;
    return false;
  }
  Tok Get() {
    Tok t = lex_.Next();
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
      if (t.text == "common") {
        Tok raw = Get();
        if (raw.kind != T::Raw) return Fail(raw.line, "%% expected after 'common'");
        out_->common += raw.text;
        if (out_->commonLine == 0) out_->commonLine = raw.line;
      } else if (t.text == "vertex" || t.text == "fragment") {
        Tok name, raw;
        if (!Ident(&name, "program name")) return false;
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
    if (s.texture.empty() == (s.stage < 0))
      return Fail(name.line, "sampler '" + s.name + "' needs either a texture or a stage");
    out_->samplers.push_back(s);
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
      if (!(value.kind == T::Number ? ParseNumber(value.text, &v) : ValueOf(info->kind, value.text, &v)))
        return Fail(value.line, "bad value '" + value.text + "' for " + info->name);
      pass->states.emplace_back(info->state, v);
    }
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
    if (n_ - p_ < 4) return false;
    *v = static_cast<uint32_t>(d_[p_]) | (static_cast<uint32_t>(d_[p_ + 1]) << 8) |
         (static_cast<uint32_t>(d_[p_ + 2]) << 16) | (static_cast<uint32_t>(d_[p_ + 3]) << 24);
    p_ += 4;
    return true;
  }
  bool Str(std::string* s) {
    uint32_t len;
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

}  // namespace

const EffectProgram* EffectDesc::Program(std::string_view name) const {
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
  return true;
}

bool IsFxo(const uint8_t* data, size_t size) {
  return data && size >= sizeof(kFxoMagic) && std::memcmp(data, kFxoMagic, sizeof(kFxoMagic)) == 0;
}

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
      if (!fp || fp->vertex || (!p.vertex.empty() && (!vp || !vp->vertex))) return fail("pass names a missing program");
    }
  }
  if (d.techniques.empty()) return fail("no technique");
  if (!in.Count(&n, 12)) return fail("uniform count out of range");
  d.uniforms.resize(n);
  for (EffectUniform& u : d.uniforms) {
    uint32_t type;
    if (!in.Str(&u.name) || !in.U32(&type) || !in.U32(&u.arraySize)) return fail("cut short");
    if (type > static_cast<uint32_t>(UniformType::Other)) return fail("bad uniform type");
    if (u.arraySize > kMaxUniformArray) return fail("uniform array size out of range");
    u.type = static_cast<UniformType>(type);
  }
  if (!in.Count(&n, 4)) return fail("texture count out of range");
  d.textures.resize(n);
  for (std::string& t : d.textures)
    if (!in.Str(&t)) return fail("cut short");
  if (!in.AtEnd()) return fail("trailing data");
  return true;
}

}  // namespace kzd3dx9
