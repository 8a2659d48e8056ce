// The X reader's mesh builder: every mesh of every frame merged into one mesh in world space,
// faces fanned into triangles, a vertex used with a second normal split into a copy.
#include <strings.h>
#include <text_convert.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <unordered_map>
#include <unordered_set>

#include "d3dx9/d3dx9_xfile_tree.h"

namespace kzd3dx9 {
namespace {

// The numbers (coordinates, counts, indices) of every mesh instance together: bounds the work of
// merging before it starts.
constexpr size_t kMaxMergedNumbers = size_t{1} << 24;

// A 4x4 matrix in the row-vector convention the builder uses: a point p maps to p times the
// matrix, with the translation in row 3, as the position transform in AddMesh reads it.
struct Matrix {
  double m[4][4];
  static Matrix Identity() {
    Matrix r{};
    for (int i = 0; i < 4; ++i) r.m[i][i] = 1.0;
    return r;
  }
};

// Computes the product a times b in double. AddFrame passes the frame's own matrix first and its
// parent's second, so a frame's transform applies before each of its ancestors' transforms.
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

// A cursor over one object's numbers, read front to back. It holds a reference to the vector, so
// the object must outlive it.
class Values {
 public:
  explicit Values(const std::vector<double>& v) : v_(v) {}
  // The numbers not yet read. Every count taken from the file is compared with this, divided by
  // the numbers one entry takes, before anything is sized by it.
  size_t Left() const { return v_.size() - pos_; }
  bool Count(uint32_t* out) {
    if (pos_ >= v_.size()) return false;
    double d = v_[pos_++];
    // The negated comparison also refuses NaN, along with negatives, fractions and values past 32
    // bits: 3.0 reads as 3, while 3.5, -1 and 4294967296 fail.
    if (!(d >= 0.0) || d > 4294967295.0 || d != std::floor(d)) return false;
    *out = static_cast<uint32_t>(d);
    return true;
  }
  // False only at the end. Callers that first test a count against Left() do not check the result.
  bool Float(float* out) {
    if (pos_ >= v_.size()) return false;
    *out = static_cast<float>(v_[pos_++]);
    return true;
  }

 private:
  const std::vector<double>& v_;
  size_t pos_ = 0;
};

// Type names compare without regard to case, so "mesh" matches "Mesh".
bool TypeIs(const XObject& o, const char* type) { return strcasecmp(o.type.c_str(), type) == 0; }

// The merged mesh is held to the reader's limits: a frame may instance a mesh by reference any
// number of times, so a small file could otherwise ask for more than memory holds.
const char* MergedTooLarge() {
  // Built once, on first use. Because the string is static, the returned pointer stays valid for
  // Fail to copy.
  static const std::string text = "merged mesh larger than " + std::to_string(kXVerticesMax) + " vertices or " +
                                  std::to_string(kXFacesMax) + " faces";
  return text.c_str();
}

// Room for at least n more entries, growing geometrically when a frame adds mesh after mesh.
template <class T>
void ReserveMore(std::vector<T>& list, size_t n) {
  // When room runs short, the capacity at least doubles, so a frame that instances one mesh many
  // times reallocates only a logarithmic number of times.
  if (list.capacity() - list.size() < n) list.reserve(std::max(list.size() + n, list.capacity() * 2));
}

// Appends each mesh instance to *out in file order. Only the first failure's message is kept.
class MeshBuilder {
 public:
  MeshBuilder(const std::vector<XObject>& top, XMeshData* out) : top_(top), out_(out) {}

  // The order matters: names are indexed before FrameNumbers or AddFrame resolve a reference, and
  // the merged size is bounded before any vertex is built.
  bool Build(std::string* why) {
    // Named meshes and materials, the first of each name in file order.
    for (const XObject& o : top_) IndexNames(o);
    // Meshes referenced from frames are instanced there; the others at the top level load as they are.
    std::unordered_set<std::string> referenced;
    // Recursion stops at any child that is not a frame. So only references placed directly in some
    // frame count, and a reference inside a material list does not keep a top-level mesh from
    // loading.
    for (const XObject& o : top_) CollectFrameReferences(o, &referenced);
    // An unnamed mesh can never be referenced, so it always loads at the top level.
    auto loadsAtTop = [&](const XObject& mesh) { return mesh.name.empty() || !referenced.count(mesh.name); };
    // What the instances will merge, bounded before any of it is built.
    size_t numbers = 0;
    for (const XObject& o : top_) {
      if (TypeIs(o, "Frame"))
        numbers += FrameNumbers(o, kMaxMergedNumbers);
      else if (TypeIs(o, "Mesh") && loadsAtTop(o))
        numbers += o.numbers.size();
      // Tested after each top-level object, so the sum may pass the limit by one object's share
      // before failing.
      if (numbers > kMaxMergedNumbers) {
        *why = "merged mesh larger than the reader accepts";
        return false;
      }
    }
    for (const XObject& o : top_) {
      if (TypeIs(o, "Frame")) {
        // A failing frame or mesh stops the walk, and message_ then holds the reason.
        if (!AddFrame(o, Matrix::Identity(), 0)) break;
      } else if (TypeIs(o, "Mesh")) {
        if (loadsAtTop(o) && !AddMesh(o, Matrix::Identity())) break;
      }
    }
    if (!message_.empty()) {
      *why = message_;
      return false;
    }
    // Vertices with no triangle, for example when every face has fewer than three corners, also
    // count as no mesh.
    if (out_->positions.empty() || out_->attributes.empty()) {
      *why = "no mesh in the file";
      return false;
    }
    return true;
  }

 private:
  // Keeps only the first reason, so the failures reported while the calls unwind do not overwrite
  // it. It returns false so callers can write return Fail(...).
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

  // emplace leaves an existing entry in place, so the first object of a name wins. Names match
  // case-sensitively, unlike types. Every child is searched, so materials nested inside meshes are
  // indexed too.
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
      // The check sits at the top of the loop: with a limit of 10 and children of 8 and 5 numbers,
      // the result is 13, enough for the caller's test to fail.
      if (n > limit) break;
      if (c.isReference) {
        const XObject* mesh = FindNamed("Mesh", c.name);
        // A reference to an unknown name adds nothing; AddFrame skips it in the same way.
        if (mesh) n += mesh->numbers.size();
      } else if (TypeIs(c, "Mesh")) {
        n += c.numbers.size();
      } else if (TypeIs(c, "Frame")) {
        // n is at most limit here, so limit - n cannot wrap.
        n += FrameNumbers(c, limit - n);
      }
    }
    return n;
  }

  const XObject* FindNamed(const char* type, const std::string& name) const {
    // An empty name never matches, so an empty reference resolves to nothing.
    if (name.empty()) return nullptr;
    const auto& index = strcasecmp(type, "Mesh") == 0 ? meshes_ : materials_;
    auto it = index.find(name);
    return it == index.end() ? nullptr : it->second;
  }

  bool AddFrame(const XObject& frame, const Matrix& parent, size_t depth) {
    Matrix local = Matrix::Identity();
    for (const XObject& c : frame.children) {
      // Only the first FrameTransformMatrix is used. A frame without one uses the identity.
      if (c.isReference || !TypeIs(c, "FrameTransformMatrix")) continue;
      if (c.numbers.size() < 16) return Fail("frame matrix cut short");
      // The file's numbers fill the matrix row by row.
      for (int i = 0; i < 16; ++i) local.m[i / 4][i % 4] = c.numbers[i];
      break;
    }
    Matrix world = Multiply(local, parent);
    for (const XObject& c : frame.children) {
      if (c.isReference) {
        const XObject* mesh = FindNamed("Mesh", c.name);
        // A mesh referenced from several frames is added once per reference, each time with that
        // frame's transform. A reference to an undefined mesh is skipped.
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
    // Eleven floats: diffuse RGBA, power, specular RGB and emissive RGB. The alpha of specular and
    // emissive is set to 1.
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
    // Three numbers must remain for each vertex: with 10 left after the count, at most 3 vertices
    // pass.
    if (!v.Count(&nv) || nv > v.Left() / 3) return Fail("mesh vertex count past the end of the file");
    std::vector<D3DVECTOR> pos(nv);
    for (D3DVECTOR& p : pos) {
      v.Float(&p.x);
      v.Float(&p.y);
      v.Float(&p.z);
    }
    // Every face takes at least its corner-count number, so nf cannot exceed what remains.
    if (!v.Count(&nf) || nf > v.Left()) return Fail("mesh face count past the end of the file");
    // faceStart[f] is the offset of face f's first corner in corners, and faceStart[nf] is the
    // end, so face f has faceStart[f+1] - faceStart[f] corners.
    std::vector<uint32_t> faceStart(nf + 1);  // into corners
    std::vector<uint32_t> corners;
    corners.reserve(static_cast<size_t>(nf) * 3);
    for (uint32_t f = 0; f < nf; ++f) {
      uint32_t n = 0;
      if (!v.Count(&n) || n > v.Left()) return Fail("face corner count past the end of the file");
      faceStart[f] = static_cast<uint32_t>(corners.size());
      for (uint32_t k = 0; k < n; ++k) {
        uint32_t idx = 0;
        // Every corner is checked against nv here, so the later pos[vi], uv[vi], colors[vi] and
        // firstNormal[vi] stay in range.
        if (!v.Count(&idx) || idx >= nv) return Fail("face vertex index out of range");
        corners.push_back(idx);
      }
    }
    faceStart[nf] = static_cast<uint32_t>(corners.size());
    // The vertices a vertex split by its normal adds are counted as they are made.
    size_t triangles = 0;
    // A face with n corners fans into n-2 triangles, and a face with fewer than 3 corners gives
    // none: a pentagon gives 3.
    for (uint32_t f = 0; f < nf; ++f) triangles += std::max<uint32_t>(faceStart[f + 1] - faceStart[f], 2) - 2;
    // Checked before this mesh appends anything. The copies made for split normals are checked
    // later, in emit.
    if (out_->positions.size() + nv > kXVerticesMax || out_->attributes.size() + triangles > kXFacesMax)
      return Fail(MergedTooLarge());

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
      // Only the first child of each kind is read; later ones are ignored.
      if (TypeIs(c, "MeshNormals") && !haveNormals) {
        if (!ReadNormals(c, nf, faceStart, &normals, &normalCorners)) return false;
        haveNormals = !normals.empty();
      } else if (TypeIs(c, "MeshTextureCoords") && !haveUv) {
        Values t(c.numbers);
        uint32_t n = 0;
        // Two floats for each coordinate. Entries past nv are read and dropped, and vertices past
        // n keep (0, 0).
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
        // Five numbers for each entry: a vertex index and RGBA. An index past nv is skipped rather
        // than failing the file.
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
            // Each channel is clamped to 0..1, scaled and rounded, then packed as D3DCOLOR ARGB: r
            // 1, g 0.5, b 0, a 1 becomes 0xFFFF8000, since 127.5 rounds to 128.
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
    // Without a material list, every face keeps index 0, so one default material is supplied.
    if (!haveMaterials) materials.emplace_back();

    // Normals for the transform: the inverse transpose of the upper 3x3, from its cofactors.
    const double(&m)[4][4] = world.m;
    double cof[3][3];
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) {
        int i1 = (i + 1) % 3, i2 = (i + 2) % 3, j1 = (j + 1) % 3, j2 = (j + 2) % 3;
        // The cyclic indices give signed cofactors without a sign table. Divided by det, cof is
        // the inverse transpose.
        cof[i][j] = m[i1][j1] * m[i2][j2] - m[i1][j2] * m[i2][j1];
      }
    double det = m[0][0] * cof[0][0] + m[0][1] * cof[0][1] + m[0][2] * cof[0][2];
    // Only the sign of det is kept because the normal is normalized afterwards. This keeps a
    // mirroring matrix from flipping normals, and a singular matrix counts as positive.
    double sign = det < 0 ? -1.0 : 1.0;

    // The file's vertices keep their order; a vertex used with a second normal is split into a
    // copy after them.
    const uint32_t base = static_cast<uint32_t>(out_->positions.size());
    // Moves this mesh's face material indices past the materials of earlier meshes.
    const uint32_t materialBase = static_cast<uint32_t>(out_->materials.size());
    // 0xFFFFFFFF marks a vertex with no normal yet. The first corner that uses a vertex decides
    // the normal of its original slot, and an unused vertex gets a zero normal.
    std::vector<uint32_t> firstNormal(nv, 0xFFFFFFFFu);
    if (haveNormals)
      for (size_t k = 0; k < corners.size(); ++k)
        if (firstNormal[corners[k]] == 0xFFFFFFFFu) firstNormal[corners[k]] = normalCorners[k];
    auto push = [&](uint32_t vi, uint32_t ni) {
      const D3DVECTOR& p = pos[vi];
      // The row vector times the matrix, with the translation taken from row 3.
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
        // A zero-length result leaves the normal at zero.
        if (len > 0) wn = {static_cast<float>(x / len), static_cast<float>(y / len), static_cast<float>(z / len)};
      }
      out_->positions.push_back(wp);
      out_->normals.push_back(wn);
      out_->texCoords.push_back(haveUv ? uv[vi] : XTexCoord{0.0f, 0.0f});
      out_->colors.push_back(haveColors ? colors[vi] : 0xFFFFFFFFu);
    };
    ReserveMore(out_->positions, nv);
    ReserveMore(out_->normals, nv);
    ReserveMore(out_->texCoords, nv);
    ReserveMore(out_->colors, nv);
    ReserveMore(out_->indices, triangles * 3);
    ReserveMore(out_->attributes, triangles);
    // The file's vertices are pushed first and in order, so base + vi is their index.
    for (uint32_t vi = 0; vi < nv; ++vi) push(vi, firstNormal[vi]);
    std::unordered_map<uint64_t, uint32_t> split;
    bool tooLarge = false;
    auto emit = [&](uint32_t vi, uint32_t ni) -> uint32_t {
      if (!haveNormals || firstNormal[vi] == ni) return base + vi;
      // The key pairs a vertex with a normal index, so each distinct pair makes one copy, and
      // later corners reuse it.
      uint64_t key = (static_cast<uint64_t>(vi) << 32) | ni;
      auto it = split.find(key);
      if (it != split.end()) return it->second;
      // At the limit, the corner falls back to the original vertex and the mesh fails after the
      // loop.
      if (out_->positions.size() >= kXVerticesMax) {
        tooLarge = true;
        return base + vi;
      }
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
      // The fan runs from the first corner: corners a, b, c, d give (a, b, c) and (a, c, d).
      for (uint32_t k = 2; k < n; ++k) {
        uint32_t cur = emit(corners[s + k], haveNormals ? normalCorners[s + k] : 0);
        out_->indices.push_back(c0);
        out_->indices.push_back(prev);
        out_->indices.push_back(cur);
        out_->attributes.push_back(mat);
        prev = cur;
      }
    }
    if (tooLarge) return Fail(MergedTooLarge());
    // The flags cover the whole merge: one part with normals sets hasNormals, and parts without
    // normals keep zero normals.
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
    // Normals are used only when they list the same number of faces, each with the same corner
    // count, as the mesh.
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
    // Even when the normals are discarded, every index has already been checked, so a bad index
    // still fails the file.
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
      // Indices past the mesh's faces are read and dropped.
      if (i < nf) (*faceMaterial)[i] = idx;
      last = idx;
    }
    // Faces beyond the listed ones take the last material listed.
    for (uint32_t i = ni; i < nf; ++i) (*faceMaterial)[i] = last;
    for (const XObject& m : c.children) {
      if (materials->size() >= nm) break;
      // Children that are neither Material objects nor references are skipped. An unresolved
      // reference takes a default, so later materials keep their positions.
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
    // With nm 0, every index fails, so ni was 0. Every face then uses the single default material.
    if (nm == 0) {
      materials->emplace_back();
      for (uint32_t& a : *faceMaterial) a = 0;
    }
    return true;
  }

  // The maps hold pointers into this tree, so the tree must outlive the builder.
  const std::vector<XObject>& top_;
  XMeshData* out_;
  std::string message_;
  std::unordered_map<std::string, const XObject*> meshes_, materials_;
};

}  // namespace

// Case-insensitive, like TypeIs. The list matches the types the builder reads.
bool XObjectKeepsValues(const std::string& type) {
  for (const char* read : {"Mesh", "MeshNormals", "MeshTextureCoords", "MeshVertexColors", "MeshMaterialList",
                           "Material", "TextureFilename", "FrameTransformMatrix", "SkinWeights"})
    if (strcasecmp(type.c_str(), read) == 0) return true;
  return false;
}

bool BuildMergedMesh(const std::vector<XObject>& top, XMeshData* out, std::string* why) {
  MeshBuilder builder(top, out);
  return builder.Build(why);
}

}  // namespace kzd3dx9
