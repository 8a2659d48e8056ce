// The rok reader: a line-oriented text model of points, edges, faces built from edges and a
// 13-colour palette. Every face gets its own corner positions and a palette colour.
//
// Every value stands on its own line; at most 19 characters of a line are taken (the rest of a
// longer line is read as the next line). Section markers are whole lines. The sections are read
// into working tables and checked (numbering, indices, the palette's size); only a file that
// passes every check is written into the model.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

#include "core/byte_stream.h"
#include "core/kz.h"
#include "models/import_common.h"
#include "models/model3_access.h"
#include "models/model3_import.h"
#include "models/model3_services.h"

namespace {

using KZ_Lib::TEXT_LINES;

constexpr size_t kLineMax = 19;
constexpr int kPaletteSize = 13;
const char kTruncated[] = "ファイルが途中で終わっています";

struct ROK_FACE {
  int Corners = 0;
  int Palette = 0;
  int Edge[4] = {};
  int Point[4] = {};
};

class ROK_READER {
 public:
  ROK_READER(const uint8_t* data, size_t size) : lines_(data, size) {}

  bool Run();
  const char* Reason() const { return reason_; }

  std::vector<std::array<float, 3>> points;
  std::vector<std::array<int, 2>> edges;
  std::vector<ROK_FACE> faces;
  float palette[kPaletteSize + 1][3] = {{128.0f / 255.0f, 128.0f / 255.0f, 128.0f / 255.0f}};

 private:
  // Rok_ReadLine: the next line; at the end of the file the text "no", which matches no marker.
  std::string_view Line() {
    std::string_view s;
    if (!lines_.Next(&s, kLineMax)) {
      ended_ = true;
      return "no";
    }
    return s;
  }
  int Int() { return KZ_Lib::Import_Int(Line()); }
  float Float() {
    const double v = KZ_Lib::Import_Double(Line());
    return std::isfinite(v) ? static_cast<float>(v) : 0.0f;
  }
  // Skips lines up to the marker; false at the end of the file.
  bool SkipTo(std::string_view marker) {
    while (!ended_)
      if (Line() == marker) return true;
    return false;
  }
  bool Fail(const char* reason) {
    reason_ = reason;
    return false;
  }
  bool ReadPoints();
  bool ReadEdges();
  bool ReadFaces();
  bool ReadPalette();
  bool FaceCorners();

  TEXT_LINES lines_;
  bool ended_ = false;
  const char* reason_ = "";
};

// Records of a section follow each other up to the next section's marker.
bool ROK_READER::ReadPoints() {
  if (!SkipTo("POINT")) return Fail("POINT が見つかりません");
  for (;;) {
    const std::string_view first = Line();
    if (first == "LINE0" || ended_) break;
    if (KZ_Lib::Import_Int(first) != static_cast<int>(points.size()) + 1) return Fail("頂点番号が連続していません");
    if (points.size() >= static_cast<size_t>(std::max(VertexMax, 0))) return Fail("頂点数が上限を超えています");
    for (int i = 0; i < 4; ++i) Line();
    std::array<float, 3> p;
    for (float& v : p) v = Float();
    points.push_back(p);
  }
  if (ended_) return Fail(kTruncated);
  if (points.empty()) return Fail("頂点がありません");
  return true;
}

bool ROK_READER::ReadEdges() {
  for (;;) {
    const std::string_view first = Line();
    if (first == "FACE0" || ended_) break;
    const int a = KZ_Lib::Import_Int(first), b = Int();
    Line();
    Line();
    const int n = static_cast<int>(points.size());
    if (a < 1 || a > n || b < 1 || b > n) return Fail("辺の頂点番号が範囲外です");
    if (edges.size() >= static_cast<size_t>(std::max(VertexMax, 0))) return Fail("辺の数が上限を超えています");
    edges.push_back({a - 1, b - 1});
  }
  if (ended_) return Fail(kTruncated);
  if (edges.empty()) return Fail("辺がありません");
  return true;
}

bool ROK_READER::ReadFaces() {
  for (;;) {
    const std::string_view first = Line();
    if (first == "END00" || ended_) break;
    ROK_FACE f;
    f.Corners = KZ_Lib::Import_Int(first);
    if (f.Corners != 3 && f.Corners != 4) return Fail("面の角数が 3 でも 4 でもありません");
    f.Palette = Int();
    if (f.Palette < 0 || f.Palette > kPaletteSize) return Fail("パレット番号が範囲外です");
    if (Int() != static_cast<int>(faces.size()) + 1) return Fail("面番号が連続していません");
    for (int k = 0; k < f.Corners; ++k) {
      const int e = Int();
      if (e < 1 || e > static_cast<int>(edges.size())) return Fail("面の辺番号が範囲外です");
      f.Edge[k] = e - 1;
    }
    if (faces.size() >= static_cast<size_t>(std::max(PolygonMax, 0)) ||
        (faces.size() + 1) * 4 > static_cast<size_t>(std::max(VertexMax, 0)))
      return Fail("ポリゴン数が上限を超えています");
    faces.push_back(f);
  }
  if (ended_) return Fail(kTruncated);
  if (faces.empty()) return Fail("面がありません");
  return true;
}

bool ROK_READER::ReadPalette() {
  if (!SkipTo("PALC0")) return Fail("PALC0 が見つかりません");
  if (Int() != kPaletteSize) return Fail("パレットの数が 13 ではありません");
  Line();
  int records = 0;
  for (;;) {
    const std::string_view first = Line();
    if (first == "ENDP0" || ended_) break;
    int c[6];
    c[0] = KZ_Lib::Import_Int(first);
    for (int i = 1; i < 6; ++i) c[i] = Int();
    Line();
    if (records < kPaletteSize)
      for (int k = 0; k < 3; ++k)
        palette[records + 1][k] = static_cast<float>(static_cast<int64_t>(c[k]) + c[k + 3]) / 510.0f;
    ++records;
  }
  if (ended_) return Fail(kTruncated);
  if (records != kPaletteSize) return Fail("パレットが 13 色ではありません");
  return true;
}

// Rok_FaceCorners: the corner points follow the chain of the face's edges; corner 1 is the point
// the first two edges share.
bool ROK_READER::FaceCorners() {
  for (ROK_FACE& f : faces) {
    const auto& e1 = edges[f.Edge[0]];
    const auto& e2 = edges[f.Edge[1]];
    if (e1[0] == e2[0] || e1[0] == e2[1]) {
      f.Point[0] = e1[1];
      f.Point[1] = e1[0];
    } else {
      f.Point[0] = e1[0];
      f.Point[1] = e1[1];
    }
    f.Point[2] = e2[0] == f.Point[1] ? e2[1] : e2[0];
    if (f.Corners == 4) {
      const auto& e3 = edges[f.Edge[2]];
      f.Point[3] = e3[0] == f.Point[2] ? e3[1] : e3[0];
    }
  }
  return true;
}

bool ROK_READER::Run() { return ReadPoints() && ReadEdges() && ReadFaces() && ReadPalette() && FaceCorners(); }

}  // namespace

int Rok_Stub() { return 0; }

bool Rok_ReadMemory(MODEL3_DATA* m, const uint8_t* data, size_t size, const char* path) {
  if (!m) return false;
  KZ_Lib::Import_FileName(m, path);
  ROK_READER r(data, size);
  if (!r.Run()) return KZ_Lib::Import_Refuse("rok", path, r.Reason());

  const size_t n = r.faces.size();
  KZ_Lib::Import_VertexLists(m, n * 4);
  KZ_Lib::EnsureSize(m->Faces, n);
  for (size_t j = 0; j < n; ++j) {
    const ROK_FACE& rf = r.faces[j];
    MODEL3_FACE& f = m->Faces[j];
    f = MODEL3_FACE{};
    f.CornerCount = static_cast<uint8_t>(rf.Corners);
    f.Material = 0;
    const float* colour = r.palette[rf.Palette];
    for (int k = 0; k < 4; ++k) {
      const size_t i = 4 * j + static_cast<size_t>(k);
      if (k < rf.Corners) {
        const auto& p = r.points[static_cast<size_t>(rf.Point[k])];
        m->Positions[i] = FLOAT3{10.0f * p[0], -10.0f * p[1], 10.0f * p[2]};
        f.Corner[k][KZ_Lib::CORNER_POSITION] = static_cast<int32_t>(i);
        f.Corner[k][KZ_Lib::CORNER_COLOR] = static_cast<int32_t>(i);
      } else {
        m->Positions[i] = FLOAT3{};
      }
      m->Colors[i] = FLOAT4{colour[0] * 255.0f, colour[1] * 255.0f, colour[2] * 255.0f, 255.0f};
    }
  }
  m->PositionCount = m->ColorCount = static_cast<int32_t>(n * 4);
  m->FaceCount = static_cast<int32_t>(n);
  KZ_Lib::Import_VertexLists(m, 1);
  m->Uvs[0] = FLOAT2{0.0f, 0.0f};
  m->UvCount = 1;
  if (m->Materials.empty()) m->Materials.resize(1);
  m->MaterialCount = std::max(m->MaterialCount, 1);
  for (MODEL3_MATERIAL& mat : m->Materials) mat.DoubleSided = 1;
  m->Materials[0].Shading = 3;
  m->BuffersDirty = 1;
  return true;
}

int Model3_RokLoadMemory(int id, const char* path, const uint8_t* data, size_t size) {
  MODEL3_DATA* m = Model3_Get(id);
  if (!m || !path || !Rok_ReadMemory(m, data, size, path)) return 0;
  KZ.Time_Reset();
  return 1;
}

int Model3_RokLoad(int id, const char* path) { return KZ_Lib::Import_FileLoad(id, path, Model3_RokLoadMemory); }
