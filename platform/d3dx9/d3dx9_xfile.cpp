// The DirectX X file reader: tokens of the text and binary forms, the object tree, MSZIP
// inflation and the mesh builder that merges every frame's meshes in world space.
#include "d3dx9_xfile.h"

#include "d3dx9_bytes.h"
#include "text_convert.h"

#include <zlib.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <unordered_map>
#include <unordered_set>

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

struct Token {
  Tok kind = Tok::End;
  std::string text;
  double number = 0.0;
};

constexpr size_t kMaxNestedObjects = 64;
// Vertices and triangles of the merged mesh. A frame may instance a mesh by reference any number
// of times, so a small file could otherwise ask for more than memory holds.
constexpr size_t kMaxMergedVertices = size_t{1} << 22;
constexpr size_t kMaxMergedFaces = size_t{1} << 22;
// The numbers (coordinates, counts, indices) of every mesh instance together: bounds the work of
// merging before it starts.
constexpr size_t kMaxMergedNumbers = size_t{1} << 24;
// The numbers of the whole file: a compressed file inflates to at most kMaxInflated bytes, whose
// numbers would otherwise be held eight bytes each.
constexpr size_t kMaxFileNumbers = size_t{1} << 24;
// The inflated size accepted from a compressed file.
constexpr size_t kMaxInflated = 256u << 20;

class Tokenizer {
 public:
  Tokenizer(const uint8_t* data, size_t size, bool binary, bool doubles)
      : p_(data), end_(data + size), binary_(binary), doubles_(doubles) {}

  Token Next() { return binary_ ? NextBinary() : NextText(); }
  const std::string& Message() const { return message_; }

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
      if (listFloats_) {
        if (doubles_) {
          double d;
          std::memcpy(&d, p_, 8);
          p_ += 8;
          t.number = d;
        } else {
          float f;
          std::memcpy(&f, p_, 4);
          p_ += 4;
          t.number = f;
        }
      } else {
        t.number = Le32(p_);
        p_ += 4;
      }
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
        t.text.assign(reinterpret_cast<const char*>(p_), len);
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

  // ---- text ----
  static bool NameChar(uint8_t c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-' ||
           c == '.' || c >= 0x80;
  }
  static bool SjisLead(uint8_t c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); }

  Token NextText() {
    Token t;
    for (;;) {
      while (p_ < end_ && (*p_ == ' ' || *p_ == '\t' || *p_ == '\r' || *p_ == '\n' || *p_ == 0)) ++p_;
      if (p_ == end_) return t;
      if (*p_ == '#' || (*p_ == '/' && p_ + 1 < end_ && p_[1] == '/')) {
        while (p_ < end_ && *p_ != '\n') ++p_;
        continue;
      }
      break;
    }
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
        t.text.assign(reinterpret_cast<const char*>(p_ + 1), q - p_ - 1);
        p_ = q + 1;
        t.kind = Tok::String;
        return t;
      }
      default: break;
    }
    if (c == '.' && !(p_ + 1 < end_ && p_[1] >= '0' && p_[1] <= '9')) {
      while (p_ < end_ && *p_ == '.') ++p_;  // "[...]" of an open template
      t.kind = Tok::Other;
      return t;
    }
    if ((c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.') {
      char buf[80];
      size_t n = 0;
      while (p_ < end_ && n + 1 < sizeof(buf) &&
             ((*p_ >= '0' && *p_ <= '9') || *p_ == '-' || *p_ == '+' || *p_ == '.' || *p_ == 'e' || *p_ == 'E'))
        buf[n++] = static_cast<char>(*p_++);
      buf[n] = 0;
      char* stop = nullptr;
      t.number = std::strtod(buf, &stop);
      if (stop == buf) return Fail("bad number");
      // Exporters sometimes write special values such as 1.#QNAN0: take the digits, drop the rest.
      while (p_ < end_ && (*p_ == '#' || (*p_ >= 'A' && *p_ <= 'Z') || (*p_ >= '0' && *p_ <= '9'))) ++p_;
      if (!std::isfinite(t.number)) t.number = 0.0;
      t.kind = Tok::Number;
      return t;
    }
    if (NameChar(c)) {
      const uint8_t* q = p_;
      while (q < end_ && NameChar(*q)) {
        if (SjisLead(*q) && q + 1 < end_) ++q;  // a Shift-JIS trail byte may be any character
        ++q;
      }
      t.text.assign(reinterpret_cast<const char*>(p_), q - p_);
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
// The data-object tree

struct XObject {
  std::string type;
  std::string name;
  bool isReference = false;  // { Name }: refers to an object defined elsewhere
  std::vector<double> numbers;
  std::vector<std::string> strings;
  std::vector<XObject> children;
};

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
          if (!ParseObject(std::move(t.text), &top->back(), 0)) return false;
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

  bool ParseObject(std::string type, XObject* obj, size_t depth) {
    if (depth >= kMaxNestedObjects) return Fail("objects nested too deep");
    obj->type = std::move(type);
    Token t = tok_.Next();
    if (t.kind == Tok::Name) {
      obj->name = std::move(t.text);
      t = tok_.Next();
    }
    if (t.kind != Tok::OBrace) return Fail(t.kind == Tok::Error ? tok_.Message() : "object without a brace");
    for (;;) {
      t = tok_.Next();
      switch (t.kind) {
        case Tok::CBrace: return true;
        case Tok::Number:
          if (++numbers_ > kMaxFileNumbers) return Fail("more numbers than the reader accepts");
          obj->numbers.push_back(t.number);
          break;
        case Tok::String: obj->strings.push_back(std::move(t.text)); break;
        case Tok::Separator:
        case Tok::Guid: break;
        case Tok::Name: {
          obj->children.emplace_back();
          if (!ParseObject(std::move(t.text), &obj->children.back(), depth + 1)) return false;
          break;
        }
        case Tok::OBrace: {
          XObject ref;
          ref.isReference = true;
          Token n = tok_.Next();
          if (n.kind == Tok::Name) {
            ref.name = std::move(n.text);
            n = tok_.Next();
          }
          if (n.kind == Tok::Guid) n = tok_.Next();
          if (n.kind != Tok::CBrace) return Fail(n.kind == Tok::Error ? tok_.Message() : "reference not closed");
          obj->children.push_back(std::move(ref));
          break;
        }
        case Tok::Error: return Fail(tok_.Message());
        case Tok::End: return Fail("object not closed");
        default: return Fail("unexpected token in an object");
      }
    }
  }

  Tokenizer& tok_;
  std::string message_;
  size_t numbers_ = 0;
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

// ---------------------------------------------------------------------------------------------
// Building the merged mesh

struct Matrix {
  double m[4][4];
  static Matrix Identity() {
    Matrix r{};
    for (int i = 0; i < 4; ++i) r.m[i][i] = 1.0;
    return r;
  }
};

Matrix Multiply(const Matrix& a, const Matrix& b) {
  Matrix r{};
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) {
      double s = 0;
      for (int k = 0; k < 4; ++k) s += a.m[i][k] * b.m[k][j];
      r.m[i][j] = s;
    }
  return r;
}

class Values {
 public:
  explicit Values(const std::vector<double>& v) : v_(v) {}
  size_t Left() const { return v_.size() - pos_; }
  bool Count(uint32_t* out) {
    if (pos_ >= v_.size()) return false;
    double d = v_[pos_++];
    if (!(d >= 0.0) || d > 4294967295.0 || d != std::floor(d)) return false;
    *out = static_cast<uint32_t>(d);
    return true;
  }
  bool Float(float* out) {
    if (pos_ >= v_.size()) return false;
    *out = static_cast<float>(v_[pos_++]);
    return true;
  }

 private:
  const std::vector<double>& v_;
  size_t pos_ = 0;
};

bool TypeIs(const XObject& o, const char* type) { return strcasecmp(o.type.c_str(), type) == 0; }

class MeshBuilder {
 public:
  MeshBuilder(const std::vector<XObject>& top, XMeshData* out) : top_(top), out_(out) {}

  bool Build(std::string* why) {
    // Named meshes and materials, the first of each name in file order.
    for (const XObject& o : top_) IndexNames(o);
    // Meshes referenced from frames are instanced there; the others at the top level load as they are.
    std::unordered_set<std::string> referenced;
    for (const XObject& o : top_) CollectFrameReferences(o, &referenced);
    auto loadsAtTop = [&](const XObject& mesh) { return mesh.name.empty() || !referenced.count(mesh.name); };
    // What the instances will merge, bounded before any of it is built.
    size_t numbers = 0;
    for (const XObject& o : top_) {
      if (TypeIs(o, "Frame"))
        numbers += FrameNumbers(o, kMaxMergedNumbers);
      else if (TypeIs(o, "Mesh") && loadsAtTop(o))
        numbers += o.numbers.size();
      if (numbers > kMaxMergedNumbers) {
        *why = "merged mesh larger than the reader accepts";
        return false;
      }
    }
    for (const XObject& o : top_) {
      if (TypeIs(o, "Frame")) {
        if (!AddFrame(o, Matrix::Identity(), 0)) break;
      } else if (TypeIs(o, "Mesh")) {
        if (loadsAtTop(o) && !AddMesh(o, Matrix::Identity())) break;
      }
    }
    if (!message_.empty()) {
      *why = message_;
      return false;
    }
    if (out_->positions.empty() || out_->attributes.empty()) {
      *why = "no mesh in the file";
      return false;
    }
    return true;
  }

 private:
  bool Fail(const char* why) {
    if (message_.empty()) message_ = why;
    return false;
  }

  void CollectFrameReferences(const XObject& o, std::unordered_set<std::string>* names) {
    if (!TypeIs(o, "Frame")) return;
    for (const XObject& c : o.children) {
      if (c.isReference) names->insert(c.name);
      CollectFrameReferences(c, names);
    }
  }

  void IndexNames(const XObject& o) {
    if (!o.isReference && !o.name.empty()) {
      if (TypeIs(o, "Mesh"))
        meshes_.emplace(o.name, &o);
      else if (TypeIs(o, "Material"))
        materials_.emplace(o.name, &o);
    }
    for (const XObject& c : o.children) IndexNames(c);
  }

  // The numbers of the meshes a frame instances, counted up to limit (past it the count stops).
  size_t FrameNumbers(const XObject& frame, size_t limit) const {
    size_t n = 0;
    for (const XObject& c : frame.children) {
      if (n > limit) break;
      if (c.isReference) {
        const XObject* mesh = FindNamed("Mesh", c.name);
        if (mesh) n += mesh->numbers.size();
      } else if (TypeIs(c, "Mesh")) {
        n += c.numbers.size();
      } else if (TypeIs(c, "Frame")) {
        n += FrameNumbers(c, limit - n);
      }
    }
    return n;
  }

  const XObject* FindNamed(const char* type, const std::string& name) const {
    if (name.empty()) return nullptr;
    const auto& index = strcasecmp(type, "Mesh") == 0 ? meshes_ : materials_;
    auto it = index.find(name);
    return it == index.end() ? nullptr : it->second;
  }

  bool AddFrame(const XObject& frame, const Matrix& parent, size_t depth) {
    Matrix local = Matrix::Identity();
    for (const XObject& c : frame.children) {
      if (c.isReference || !TypeIs(c, "FrameTransformMatrix")) continue;
      if (c.numbers.size() < 16) return Fail("frame matrix cut short");
      for (int i = 0; i < 16; ++i) local.m[i / 4][i % 4] = c.numbers[i];
      break;
    }
    Matrix world = Multiply(local, parent);
    for (const XObject& c : frame.children) {
      if (c.isReference) {
        const XObject* mesh = FindNamed("Mesh", c.name);
        if (mesh && !AddMesh(*mesh, world)) return false;
      } else if (TypeIs(c, "Mesh")) {
        if (!AddMesh(c, world)) return false;
      } else if (TypeIs(c, "Frame")) {
        if (!AddFrame(c, world, depth + 1)) return false;
      }
    }
    return true;
  }

  bool ReadMaterial(const XObject& m, XMaterial* out) {
    Values v(m.numbers);
    float f[11];
    for (float& x : f)
      if (!v.Float(&x)) return Fail("material cut short");
    out->diffuse = {f[0], f[1], f[2], f[3]};
    out->power = f[4];
    out->specular = {f[5], f[6], f[7], 1.0f};
    out->emissive = {f[8], f[9], f[10], 1.0f};
    for (const XObject& c : m.children)
      if (!c.isReference && TypeIs(c, "TextureFilename") && !c.strings.empty()) {
        out->texture = Sjis_ToUtf8(c.strings[0]);
        break;
      }
    return true;
  }

  bool AddMesh(const XObject& mesh, const Matrix& world) {
    Values v(mesh.numbers);
    uint32_t nv = 0, nf = 0;
    if (!v.Count(&nv) || nv > v.Left() / 3) return Fail("mesh vertex count past the end of the file");
    std::vector<D3DVECTOR> pos(nv);
    for (D3DVECTOR& p : pos) {
      v.Float(&p.x);
      v.Float(&p.y);
      v.Float(&p.z);
    }
    if (!v.Count(&nf) || nf > v.Left()) return Fail("mesh face count past the end of the file");
    std::vector<uint32_t> faceStart(nf + 1);  // into corners
    std::vector<uint32_t> corners;
    for (uint32_t f = 0; f < nf; ++f) {
      uint32_t n = 0;
      if (!v.Count(&n) || n > v.Left()) return Fail("face corner count past the end of the file");
      faceStart[f] = static_cast<uint32_t>(corners.size());
      for (uint32_t k = 0; k < n; ++k) {
        uint32_t idx = 0;
        if (!v.Count(&idx) || idx >= nv) return Fail("face vertex index out of range");
        corners.push_back(idx);
      }
    }
    faceStart[nf] = static_cast<uint32_t>(corners.size());
    // At most one vertex more per corner (split by its normal) and one triangle per corner.
    if (out_->positions.size() + nv + corners.size() > kMaxMergedVertices ||
        out_->attributes.size() + corners.size() > kMaxMergedFaces)
      return Fail("merged mesh larger than 4194304 vertices or faces");

    // Optional parts.
    std::vector<D3DVECTOR> normals;
    std::vector<uint32_t> normalCorners;
    std::vector<XTexCoord> uv;
    std::vector<uint32_t> colors;
    std::vector<uint32_t> faceMaterial(nf, 0);
    std::vector<XMaterial> materials;
    bool haveNormals = false, haveUv = false, haveColors = false, haveMaterials = false;
    for (const XObject& c : mesh.children) {
      if (c.isReference) continue;
      if (TypeIs(c, "MeshNormals") && !haveNormals) {
        if (!ReadNormals(c, nf, faceStart, &normals, &normalCorners)) return false;
        haveNormals = !normals.empty();
      } else if (TypeIs(c, "MeshTextureCoords") && !haveUv) {
        Values t(c.numbers);
        uint32_t n = 0;
        if (!t.Count(&n) || n > t.Left() / 2) return Fail("texture coordinate count past the end of the file");
        uv.assign(nv, XTexCoord{0.0f, 0.0f});
        for (uint32_t i = 0; i < n; ++i) {
          XTexCoord tc{};
          t.Float(&tc.u);
          t.Float(&tc.v);
          if (i < nv) uv[i] = tc;
        }
        haveUv = true;
      } else if (TypeIs(c, "MeshVertexColors") && !haveColors) {
        Values t(c.numbers);
        uint32_t n = 0;
        if (!t.Count(&n) || n > t.Left() / 5) return Fail("vertex colour count past the end of the file");
        colors.assign(nv, 0xFFFFFFFFu);
        for (uint32_t i = 0; i < n; ++i) {
          uint32_t idx = 0;
          float rgba[4];
          if (!t.Count(&idx)) return Fail("vertex colour index not a count");
          for (float& x : rgba) t.Float(&x);
          if (idx >= nv) continue;
          uint32_t ch[4];
          for (int k = 0; k < 4; ++k) {
            float x = rgba[k] < 0.0f ? 0.0f : (rgba[k] > 1.0f ? 1.0f : rgba[k]);
            ch[k] = static_cast<uint32_t>(std::lround(x * 255.0f));
          }
          colors[idx] = (ch[3] << 24) | (ch[0] << 16) | (ch[1] << 8) | ch[2];
        }
        haveColors = true;
      } else if (TypeIs(c, "MeshMaterialList") && !haveMaterials) {
        if (!ReadMaterialList(c, nf, &faceMaterial, &materials)) return false;
        haveMaterials = true;
      } else if (TypeIs(c, "SkinWeights")) {
        // Skinning is not read, but a file whose weights name vertices the mesh lacks is broken.
        Values t(c.numbers);
        uint32_t n = 0;
        if (!t.Count(&n) || n > t.Left() / 2) return Fail("skin weight count past the end of the file");
        for (uint32_t i = 0; i < n; ++i) {
          uint32_t idx = 0;
          if (!t.Count(&idx) || idx >= nv) return Fail("skin weight vertex index out of range");
        }
      }
    }
    if (!haveMaterials) materials.emplace_back();

    // Normals for the transform: the inverse transpose of the upper 3x3, from its cofactors.
    const double(&m)[4][4] = world.m;
    double cof[3][3];
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) {
        int i1 = (i + 1) % 3, i2 = (i + 2) % 3, j1 = (j + 1) % 3, j2 = (j + 2) % 3;
        cof[i][j] = m[i1][j1] * m[i2][j2] - m[i1][j2] * m[i2][j1];
      }
    double det = m[0][0] * cof[0][0] + m[0][1] * cof[0][1] + m[0][2] * cof[0][2];
    double sign = det < 0 ? -1.0 : 1.0;

    // The file's vertices keep their order; a vertex used with a second normal is split into a
    // copy after them.
    const uint32_t base = static_cast<uint32_t>(out_->positions.size());
    const uint32_t materialBase = static_cast<uint32_t>(out_->materials.size());
    std::vector<uint32_t> firstNormal(nv, 0xFFFFFFFFu);
    if (haveNormals)
      for (size_t k = 0; k < corners.size(); ++k)
        if (firstNormal[corners[k]] == 0xFFFFFFFFu) firstNormal[corners[k]] = normalCorners[k];
    auto push = [&](uint32_t vi, uint32_t ni) {
      const D3DVECTOR& p = pos[vi];
      D3DVECTOR wp{static_cast<float>(p.x * m[0][0] + p.y * m[1][0] + p.z * m[2][0] + m[3][0]),
                   static_cast<float>(p.x * m[0][1] + p.y * m[1][1] + p.z * m[2][1] + m[3][1]),
                   static_cast<float>(p.x * m[0][2] + p.y * m[1][2] + p.z * m[2][2] + m[3][2])};
      D3DVECTOR wn{0.0f, 0.0f, 0.0f};
      if (haveNormals && ni != 0xFFFFFFFFu) {
        const D3DVECTOR& n = normals[ni];
        double x = sign * (n.x * cof[0][0] + n.y * cof[1][0] + n.z * cof[2][0]);
        double y = sign * (n.x * cof[0][1] + n.y * cof[1][1] + n.z * cof[2][1]);
        double z = sign * (n.x * cof[0][2] + n.y * cof[1][2] + n.z * cof[2][2]);
        double len = std::sqrt(x * x + y * y + z * z);
        if (len > 0) wn = {static_cast<float>(x / len), static_cast<float>(y / len), static_cast<float>(z / len)};
      }
      out_->positions.push_back(wp);
      out_->normals.push_back(wn);
      out_->texCoords.push_back(haveUv ? uv[vi] : XTexCoord{0.0f, 0.0f});
      out_->colors.push_back(haveColors ? colors[vi] : 0xFFFFFFFFu);
    };
    for (uint32_t vi = 0; vi < nv; ++vi) push(vi, firstNormal[vi]);
    std::unordered_map<uint64_t, uint32_t> split;
    auto emit = [&](uint32_t vi, uint32_t ni) -> uint32_t {
      if (!haveNormals || firstNormal[vi] == ni) return base + vi;
      uint64_t key = (static_cast<uint64_t>(vi) << 32) | ni;
      auto it = split.find(key);
      if (it != split.end()) return it->second;
      uint32_t slot = static_cast<uint32_t>(out_->positions.size());
      push(vi, ni);
      split.emplace(key, slot);
      return slot;
    };

    for (uint32_t f = 0; f < nf; ++f) {
      uint32_t s = faceStart[f], n = faceStart[f + 1] - s;
      if (n < 3) continue;
      uint32_t mat = materialBase + faceMaterial[f];
      uint32_t c0 = emit(corners[s], haveNormals ? normalCorners[s] : 0);
      uint32_t prev = emit(corners[s + 1], haveNormals ? normalCorners[s + 1] : 0);
      for (uint32_t k = 2; k < n; ++k) {
        uint32_t cur = emit(corners[s + k], haveNormals ? normalCorners[s + k] : 0);
        out_->indices.push_back(c0);
        out_->indices.push_back(prev);
        out_->indices.push_back(cur);
        out_->attributes.push_back(mat);
        prev = cur;
      }
    }
    out_->hasNormals |= haveNormals;
    out_->hasTexCoords |= haveUv;
    out_->hasColors |= haveColors;
    for (XMaterial& mm : materials) out_->materials.push_back(std::move(mm));
    return true;
  }

  // Normals with their own per-corner indices. A normals block whose faces do not match the
  // mesh's faces is ignored (the mesh then has none); an index out of range fails the file.
  bool ReadNormals(const XObject& c, uint32_t nf, const std::vector<uint32_t>& faceStart,
                   std::vector<D3DVECTOR>* normals, std::vector<uint32_t>* corners) {
    Values t(c.numbers);
    uint32_t nn = 0, nfn = 0;
    if (!t.Count(&nn) || nn > t.Left() / 3) return Fail("normal count past the end of the file");
    normals->resize(nn);
    for (D3DVECTOR& n : *normals) {
      t.Float(&n.x);
      t.Float(&n.y);
      t.Float(&n.z);
    }
    if (!t.Count(&nfn) || nfn > t.Left()) return Fail("normal face count past the end of the file");
    bool matches = nfn == nf;
    corners->clear();
    for (uint32_t f = 0; f < nfn; ++f) {
      uint32_t n = 0;
      if (!t.Count(&n) || n > t.Left()) return Fail("normal face corner count past the end of the file");
      if (f < nf && n != faceStart[f + 1] - faceStart[f]) matches = false;
      for (uint32_t k = 0; k < n; ++k) {
        uint32_t idx = 0;
        if (!t.Count(&idx) || idx >= nn) return Fail("normal index out of range");
        corners->push_back(idx);
      }
    }
    if (!matches || nn == 0) {
      normals->clear();
      corners->clear();
    }
    return true;
  }

  bool ReadMaterialList(const XObject& c, uint32_t nf, std::vector<uint32_t>* faceMaterial,
                        std::vector<XMaterial>* materials) {
    Values t(c.numbers);
    uint32_t nm = 0, ni = 0;
    if (!t.Count(&nm) || !t.Count(&ni) || ni > t.Left()) return Fail("material list past the end of the file");
    // Missing material objects are made up as defaults, but never more than the faces could use.
    if (nm > c.children.size() && nm > nf) return Fail("material count out of range");
    uint32_t last = 0;
    for (uint32_t i = 0; i < ni; ++i) {
      uint32_t idx = 0;
      if (!t.Count(&idx) || idx >= nm) return Fail("face material index out of range");
      if (i < nf) (*faceMaterial)[i] = idx;
      last = idx;
    }
    // Faces beyond the listed ones take the last material listed.
    for (uint32_t i = ni; i < nf; ++i) (*faceMaterial)[i] = last;
    for (const XObject& m : c.children) {
      if (materials->size() >= nm) break;
      const XObject* mat = m.isReference ? FindNamed("Material", m.name) : (TypeIs(m, "Material") ? &m : nullptr);
      if (!mat) {
        if (m.isReference) materials->emplace_back();
        continue;
      }
      XMaterial x;
      if (!ReadMaterial(*mat, &x)) return false;
      materials->push_back(std::move(x));
    }
    while (materials->size() < nm) materials->emplace_back();
    if (nm == 0) {
      materials->emplace_back();
      for (uint32_t& a : *faceMaterial) a = 0;
    }
    return true;
  }

  const std::vector<XObject>& top_;
  XMeshData* out_;
  std::string message_;
  std::unordered_map<std::string, const XObject*> meshes_, materials_;
};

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
  MeshBuilder builder(top, out);
  if (!builder.Build(&why)) return fail(why);
  return true;
}

}  // namespace kzd3dx9
