// The Metasequoia text model reader: materials (colour and texture) and every object's vertices
// and faces with their per-corner texture coordinates. A vertex (x, y, z) of the file is the
// model position 0.1 × (x, y, −z).
//
// The document is read line by line to its "Eof" line; chunks the reader does not use (Scene,
// BackImage, vertexattr and others, nested or not) are passed over by their braces. Face lines
// are read by their attribute names (V, M, UV; COL, UID and the others are passed over) in any
// order, each list read whole however long its line (faces of up to 1024 corners). Polygons of
// more than four corners are cut into triangles. Every count, index and capacity is checked; a
// refused file leaves the model as it was apart from its file name.
#include <text_convert.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "core/byte_stream.h"
#include "core/kz.h"
#include "models/import_common.h"
#include "models/lwo_triangulate.h"
#include "models/model3_access.h"
#include "models/model3_import.h"
#include "models/model3_services.h"

namespace {

using KZ_Lib::TEXT_LINES;

constexpr size_t kLineMax = 65535;  // longer than any line a writer makes; a line is one record
constexpr int kObjectVertexMax = 160000;

struct MQO_MATERIAL {
  float Color[4] = {255.0f, 255.0f, 255.0f, 255.0f};
  std::string Texture;  // file name, empty for none
  int Mirror = 0;
};

struct MQO_FACE {
  int Corners = 0;
  int32_t Position[4] = {};
  int32_t Uv[4] = {};  // 0: the model's uv 0 (0, 0)
  int32_t Material = 0;
};

// The numbers inside "name(a b c ...)" of a token, at most max of them.
int Numbers(const char* token, double* out, int max) {
  const char* p = std::strchr(token, '(');
  return p ? KZ_Lib::Import_Numbers(p + 1, out, max) : 0;
}

bool Prefix(const char* token, const char* name) { return std::strncmp(token, name, std::strlen(name)) == 0; }

class MQO_READER {
 public:
  MQO_READER(const uint8_t* data, size_t size, const char* path) : lines_(data, size), path_(path ? path : "") {}
  bool Run();
  const char* Reason() const { return reason_; }

  std::vector<MQO_MATERIAL> materials;
  int objects = 0;
  std::vector<FLOAT3> positions;
  std::vector<FLOAT2> uvs{FLOAT2{0.0f, 0.0f}};
  std::vector<MQO_FACE> faces;

 private:
  bool Fail(const char* reason) {
    reason_ = reason;
    return false;
  }
  bool Line() {
    std::string_view s;
    if (!lines_.Next(&s, kLineMax)) return false;
    line_.assign(s.data(), s.size());
    // A token is never longer than its line: a face's V( and UV( lists are read whole.
    if (tokenBuf_.size() < line_.size() + 1) tokenBuf_.resize(line_.size() + 1);
    return true;
  }
  // The first token of the current line; rest_ is the rest of the line or null.
  void First() {
    rest_ = Mqo_Token(line_.c_str(), tokenBuf_.data(), tokenBuf_.size());
    token_ = tokenBuf_.data();
  }
  bool Next() {
    if (!rest_) return false;
    rest_ = Mqo_Token(rest_, tokenBuf_.data(), tokenBuf_.size());
    token_ = tokenBuf_.data();
    return token_[0] != '\0' || rest_;
  }
  bool Materials();
  bool Object();
  bool Face(int32_t base);
  bool EmitFace(const std::vector<int32_t>& pos, const std::vector<int32_t>& uv, int32_t material);

  TEXT_LINES lines_;
  std::string line_;
  const char* rest_ = nullptr;
  std::vector<char> tokenBuf_ = std::vector<char>(256, '\0');
  const char* token_ = tokenBuf_.data();
  const char* reason_ = "";
  uint64_t budget_ = LWO_TRIANGULATE_BUDGET;
  bool fanned_ = false;
  const char* path_;
  int face_ = 0;  // the face's number in its object's face chunk
};

bool MQO_READER::Materials() {
  Next();
  const int n = KZ_Lib::Import_Int(token_);
  if (n < 0 || n > KZ_Lib::MODEL3_MATERIAL_MAX) return Fail("マテリアル数が範囲外です (上限 256)");
  materials.assign(static_cast<size_t>(n), MQO_MATERIAL{});
  for (int j = 0; j < n; ++j) {
    if (!Line()) return Fail("ファイルが途中で終わっています");
    First();
    if (token_[0] == '}') break;
    MQO_MATERIAL& mat = materials[static_cast<size_t>(j)];
    while (Next()) {
      if (Prefix(token_, "col(")) {
        double c[4] = {1.0, 1.0, 1.0, 1.0};
        Numbers(token_, c, 4);
        for (int k = 0; k < 4; ++k) mat.Color[k] = static_cast<float>(c[k] * 255.0);
      } else if (Prefix(token_, "tex(")) {
        const char* q = std::strchr(token_, '"');
        std::string_view path = q ? std::string_view(q + 1) : std::string_view(token_ + 4);
        const size_t close = path.find_first_of("\")");
        if (close != std::string_view::npos) path = path.substr(0, close);
        mat.Texture = std::string(KZ_Lib::Import_BaseName(KZ_Lib::Import_Name(path)));
      }
    }
  }
  return true;
}

bool MQO_READER::EmitFace(const std::vector<int32_t>& pos, const std::vector<int32_t>& uv, int32_t material) {
  auto add = [&](const int* idx, int n) {
    if (faces.size() >= static_cast<size_t>(std::max(PolygonMax, 0))) return Fail("ポリゴン数が上限を超えています");
    MQO_FACE f;
    f.Corners = n;
    f.Material = material;
    for (int k = 0; k < n; ++k) {
      f.Position[k] = pos[static_cast<size_t>(idx[k])];
      f.Uv[k] = uv[static_cast<size_t>(idx[k])];
    }
    faces.push_back(f);
    return true;
  };
  const int n = static_cast<int>(pos.size());
  if (n <= 4) {
    const int idx[4] = {0, 1, 2, 3};
    return add(idx, n);
  }
  std::vector<FLOAT3> corners;
  for (int32_t p : pos) corners.push_back(positions[static_cast<size_t>(p)]);
  std::vector<std::array<int32_t, 3>> triangles;
  if (!Lwo_Triangulate(corners, &triangles, &budget_) && !fanned_) {
    fanned_ = true;  // one line: every later polygon is cut as a fan too
    KZ.Log_Print(
        "MQO 読み込み %s : オブジェクト %d の面 %d (%d 角) から先は三角形分割の作業上限を超えたため扇形に分けます",
        path_, objects - 1, face_, n);
  }
  for (const auto& t : triangles) {
    const int idx[3] = {t[0], t[1], t[2]};
    if (!add(idx, 3)) return false;
  }
  return true;
}

// "n V(...) M(m) UV(...)": corner count, vertex numbers, material, texture coordinates.
bool MQO_READER::Face(int32_t base) {
  First();
  const int n = KZ_Lib::Import_Int(token_);
  if (n < 2) return true;  // not a polygon: stored as nothing
  if (n > 1024) return Fail("面の角数が範囲外です");
  // One number more than the lists should hold: a list that is too long shows.
  std::vector<double> v(static_cast<size_t>(n) + 1), uv(2 * static_cast<size_t>(n) + 1);
  int nv = 0, nuv = -1;  // -1: no UV( list
  int32_t material = 0;
  while (Next()) {
    if (Prefix(token_, "V(")) {
      nv = Numbers(token_, v.data(), n + 1);
    } else if (Prefix(token_, "M(")) {
      double m = 0.0;
      if (Numbers(token_, &m, 1) == 1) material = static_cast<int32_t>(std::clamp(m, -1.0, 1e6));
    } else if (Prefix(token_, "UV(")) {
      nuv = Numbers(token_, uv.data(), 2 * n + 1);
    }
  }
  if (nv != n) return Fail("面の頂点番号の数が角数と合いません");
  if (nuv >= 0 && nuv != 2 * n) return Fail("面の UV の数が角数と合いません");
  if (material < 0) material = 0;  // M(-1): no material
  const int32_t objectVertices = static_cast<int32_t>(positions.size()) - base;
  std::vector<int32_t> pos(static_cast<size_t>(n)), uvIndex(static_cast<size_t>(n), 0);
  for (int k = 0; k < n; ++k) {
    if (v[k] < 0 || v[k] >= objectVertices) return Fail("面の頂点番号が範囲外です");
    pos[k] = base + static_cast<int32_t>(v[k]);
  }
  if (nuv == 2 * n) {
    if (uvs.size() + static_cast<size_t>(n) > static_cast<size_t>(std::max(VertexMax, 0)))
      return Fail("UV の数が上限を超えています");
    for (int k = 0; k < n; ++k) {
      uvIndex[k] = static_cast<int32_t>(uvs.size());
      uvs.push_back(FLOAT2{static_cast<float>(uv[2 * k]), static_cast<float>(uv[2 * k + 1])});
    }
  }
  return EmitFace(pos, uvIndex, material);
}

bool MQO_READER::Object() {
  const int index = objects++;
  const int32_t base = static_cast<int32_t>(positions.size());
  int depth = 1;
  while (depth > 0) {
    if (!Line()) return Fail("ファイルが途中で終わっています");
    First();
    if (std::strcmp(token_, "mirror") == 0) {
      // Material k belongs to object k: an object beyond the material chunk gets a white entry
      // that keeps its flag.
      if (index >= KZ_Lib::MODEL3_MATERIAL_MAX) continue;
      if (index >= static_cast<int>(materials.size())) materials.resize(static_cast<size_t>(index) + 1);
      materials[static_cast<size_t>(index)].Mirror = 1;
    } else if (std::strcmp(token_, "vertex") == 0) {
      Next();
      const int n = KZ_Lib::Import_Int(token_);
      if (n < 0) return Fail("頂点数が負です");
      if (n > kObjectVertexMax) return true;  // the object ends here, its vertices unread
      if (positions.size() + static_cast<size_t>(n) > static_cast<size_t>(std::max(VertexMax, 0)))
        return Fail("頂点数が上限を超えています");
      ++depth;
      for (int i = 0; i < n; ++i) {
        if (!Line()) return Fail("ファイルが途中で終わっています");
        double x[3] = {};
        const char* p = line_.c_str();
        for (double& c : x) {
          char* end;
          c = std::strtod(p, &end);
          if (!std::isfinite(c)) c = 0.0;
          p = end;
        }
        positions.push_back(
            FLOAT3{static_cast<float>(0.1 * x[0]), static_cast<float>(0.1 * x[1]), static_cast<float>(-0.1 * x[2])});
      }
    } else if (std::strcmp(token_, "face") == 0) {
      Next();
      const int n = KZ_Lib::Import_Int(token_);
      if (n < 0) return Fail("面数が負です");
      ++depth;
      for (int i = 0; i < n; ++i) {
        if (!Line()) return Fail("ファイルが途中で終わっています");
        face_ = i;
        if (!Face(base)) return false;
      }
    } else if (std::strcmp(token_, "BVertex") == 0) {
      return true;  // binary vertex chunks are not read: the object ends here
    } else if (token_[0] == '}') {
      --depth;
    } else if (!line_.empty() && line_.find_last_not_of(" \t") != std::string::npos &&
               line_[line_.find_last_not_of(" \t")] == '{') {
      ++depth;  // a chunk the reader does not use (vertexattr and its parts)
    }
  }
  return true;
}

bool MQO_READER::Run() {
  if (!Line() || !Line()) return Fail("ファイルが途中で終わっています");
  for (;;) {
    if (!Line()) return Fail("Eof がありません");
    if (line_.compare(0, 3, "Eof") == 0 || line_.compare(0, 3, "eof") == 0) break;
    First();
    if (std::strcmp(token_, "Material") == 0) {
      if (!Materials()) return false;
    } else if (std::strcmp(token_, "Object") == 0) {
      if (!Object()) return false;
    }
  }
  return true;
}

}  // namespace

const char* Mqo_Token(const char* text, char* token, size_t tokenSize) {
  size_t n = 0;
  auto put = [&](char c) {
    if (n + 1 < tokenSize) token[n++] = c;
  };
  const char* p = text;
  while (*p == ' ' || *p == '\t') ++p;
  if (*p == '"') {
    ++p;
    while (*p && *p != '"') put(*p++);
    if (*p == '"') ++p;
  } else {
    while (*p && *p != ' ' && *p != '\t' && *p != '\n' && *p != '\r') {
      if (*p == '(') {
        while (*p && *p != ')') put(*p++);
        if (*p == ')') put(*p++);
        continue;
      }
      put(*p++);
    }
  }
  if (tokenSize) token[n] = '\0';
  while (*p == ' ' || *p == '\t') ++p;
  if (*p == '\0' || *p == '\n' || *p == '\r') return nullptr;
  return p;
}

bool Mqo_ReadMemory(MODEL3_DATA* m, const uint8_t* data, size_t size, const char* path) {
  if (!m) return false;
  KZ_Lib::Import_FileName(m, path);
  MQO_READER r(data, size, path);
  if (!r.Run()) return KZ_Lib::Import_Refuse("MQO", path, r.Reason());

  const size_t np = r.positions.size(), nu = r.uvs.size(), nf = r.faces.size();
  KZ_Lib::Import_VertexLists(m, std::max<size_t>({np, nu, 1}));
  std::copy(r.positions.begin(), r.positions.end(), m->Positions.begin());
  std::copy(r.uvs.begin(), r.uvs.end(), m->Uvs.begin());
  m->PositionCount = static_cast<int32_t>(np);
  m->UvCount = static_cast<int32_t>(nu);
  m->Colors[0] = FLOAT4{255.0f, 255.0f, 255.0f, 255.0f};
  m->ColorCount = 1;
  m->NormalCount = 0;
  KZ_Lib::EnsureSize(m->Faces, nf);
  for (size_t i = 0; i < nf; ++i) {
    const MQO_FACE& src = r.faces[i];
    MODEL3_FACE& f = m->Faces[i];
    f = MODEL3_FACE{};
    f.CornerCount = static_cast<uint8_t>(src.Corners);
    f.Material = src.Material;
    for (int k = 0; k < src.Corners; ++k) {
      f.Corner[k][KZ_Lib::CORNER_POSITION] = src.Position[k];
      f.Corner[k][KZ_Lib::CORNER_UV] = src.Uv[k];
    }
  }
  m->FaceCount = static_cast<int32_t>(nf);
  // One material per object at least (as many as the table holds); the table holds the entries of
  // the material chunk too. A face naming a material past the table takes material 0, as the X
  // importer does; the count covers every material a face names.
  int32_t count = std::clamp(r.objects, 1, KZ_Lib::MODEL3_MATERIAL_MAX);
  const size_t materials = std::max<size_t>(r.materials.size(), static_cast<size_t>(count));
  m->Materials.assign(materials, MODEL3_MATERIAL{});
  for (size_t i = 0; i < nf; ++i) {
    int32_t& material = m->Faces[i].Material;
    if (material >= static_cast<int32_t>(materials)) material = 0;
    count = std::max(count, material + 1);
  }
  m->MaterialCount = count;
  m->Textures.assign(1, MODEL3_TEXTURE{});
  for (size_t j = 0; j < r.materials.size(); ++j) {
    const MQO_MATERIAL& src = r.materials[j];
    MODEL3_MATERIAL& mat = m->Materials[j];
    std::copy(src.Color, src.Color + 4, mat.Color);
    mat.Mirror = src.Mirror;
    if (src.Texture.empty() || j + 1 >= static_cast<size_t>(KZ_Lib::MODEL3_TEXTURE_MAX)) continue;
    KZ_Lib::EnsureSize(m->Textures, j + 2);
    MODEL3_TEXTURE& t = m->Textures[j + 1];
    t.Used = 1;
    Utf8_CopyBounded(t.File, sizeof t.File, src.Texture.c_str());
    mat.TextureOn = 1;
    mat.TextureNo = static_cast<int32_t>(j + 1);
  }
  for (MODEL3_MATERIAL& mat : m->Materials) mat.UvMapKind = 10;
  m->TextureCount = static_cast<int16_t>(m->Textures.size());
  Model3_NormalCalc(m);
  m->BuffersDirty = 1;
  return true;
}

int Model3_MqoLoadMemory(int id, const char* path, const uint8_t* data, size_t size) {
  MODEL3_DATA* m = Model3_Get(id);
  if (!m || !path || !Mqo_ReadMemory(m, data, size, path)) return 0;
  KZ_Lib::Import_TexturesLoad(id, m);
  return 1;
}

int Model3_MqoLoad(int id, const char* path) { return KZ_Lib::Import_FileLoad(id, path, Model3_MqoLoadMemory); }
