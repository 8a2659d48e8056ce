// LightWave objects of the first generation (IFF FORM of type LWOB): points, polygons, surface
// names and each surface's base colour, read and written. Big-endian throughout. A point
// (x, y, z) of the file is the model position 10 × (x, y, z).
//
// The reader checks every chunk against the file and every polygon against the point and
// surface lists. Polygons of more than four points (LightWave allows any number, concave ones
// included) are cut into triangles by ear clipping in the polygon's plane; detail polygons are
// read as polygons of their own.
#include <algorithm>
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

constexpr size_t kSurfaceNameMax = 127;

// The big-endian reader of n bytes at p, inside bounds the caller has checked.
BYTE_READER BigEndianAt(const uint8_t* p, size_t n) {
  BYTE_READER in(p, n);
  in.BigEndian();
  return in;
}

uint32_t Be32(const uint8_t* p) {
  uint32_t v = 0;
  BigEndianAt(p, 4).U32(&v);
  return v;
}

struct LWO_SURFACE {
  std::string Name;
  float Color[3] = {128.0f, 128.0f, 128.0f};
  bool Colored = false;
};

struct LWO_POLYGON {
  std::vector<int32_t> Points;
  int Surface = 0;   // 0-based
  size_t Index = 0;  // in the file's POLS, from 0
};

class LWO_READER {
 public:
  LWO_READER(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  bool Run();
  const char* Reason() const { return reason_; }

  std::vector<LWO_SURFACE> surfaces;
  std::vector<FLOAT3> points;
  std::vector<int16_t> words;  // the POLS chunk

 private:
  bool Fail(const char* reason) {
    reason_ = reason;
    return false;
  }
  // A NUL-terminated name inside [p, end), padded to even length; advances p. False when the
  // name has no terminator inside.
  bool Name(size_t* p, size_t end, std::string* name) {
    const size_t start = *p;
    while (*p < end && data_[*p] != 0) ++*p;
    if (*p >= end) return false;
    name->assign(reinterpret_cast<const char*>(data_ + start), std::min(*p - start, kSurfaceNameMax));
    ++*p;
    if ((*p - start) % 2 != 0 && *p < end) ++*p;
    return true;
  }
  bool ReadSurface(size_t p, size_t end);

  const uint8_t* data_;
  size_t size_;
  size_t current_ = 0;
  const char* reason_ = "";
};

bool LWO_READER::ReadSurface(size_t p, size_t end) {
  std::string name;
  if (!Name(&p, end, &name)) return Fail("SURF の名前が終わっていません");
  for (size_t i = 0; i < surfaces.size(); ++i)
    if (surfaces[i].Name == name) {
      current_ = i;
      break;
    }
  while (p + 6 <= end) {
    uint16_t sub = 0;
    BigEndianAt(data_ + p + 4, 2).U16(&sub);
    if (sub > end - p - 6) return Fail("SURF のサブチャンクがチャンクの外に出ています");
    if (std::memcmp(data_ + p, "COLR", 4) == 0 && sub >= 3 && current_ < surfaces.size()) {
      for (int k = 0; k < 3; ++k) surfaces[current_].Color[k] = data_[p + 6 + static_cast<size_t>(k)];
      surfaces[current_].Colored = true;
    }
    p += 6 + sub;
  }
  ++current_;
  return true;
}

bool LWO_READER::Run() {
  if (size_ < 12 || data_[0] != 'F' || std::memcmp(data_ + 8, "LWOB", 4) != 0)
    return Fail("FORM LWOB のファイルではありません");
  const uint64_t form = Be32(data_ + 4);
  const size_t end = static_cast<size_t>(std::min<uint64_t>(size_, form + 8));
  bool srfs = false, pnts = false, pols = false;
  size_t p = 12;
  while (p + 8 <= end) {
    const uint8_t* id = data_ + p;
    const uint64_t chunk = Be32(data_ + p + 4);
    if (chunk > size_ - p - 8) return Fail("チャンクがファイルの外に出ています");
    const size_t body = p + 8, bodyEnd = body + static_cast<size_t>(chunk);
    if (std::memcmp(id, "PNTS", 4) == 0) {
      const size_t n = static_cast<size_t>(chunk / 12);
      if (n > static_cast<size_t>(std::max(VertexMax, 0))) return Fail("頂点数が上限を超えています");
      points.resize(n);
      BYTE_READER in = BigEndianAt(data_ + body, static_cast<size_t>(chunk));
      for (size_t i = 0; i < n; ++i)
        for (int k = 0; k < 3; ++k) {
          float f = 0;
          in.F32(&f);
          points[i][k] = std::isfinite(f) ? f : 0.0f;
        }
      pnts = true;
    } else if (std::memcmp(id, "SRFS", 4) == 0) {
      size_t q = body;
      while (q < bodyEnd) {
        std::string name;
        if (!Name(&q, bodyEnd, &name)) return Fail("SRFS の名前が終わっていません");
        if (surfaces.size() >= static_cast<size_t>(KZ_Lib::MODEL3_MATERIAL_MAX))
          return Fail("面の種類が 256 を超えています");
        surfaces.push_back(LWO_SURFACE{name});
      }
      srfs = true;
    } else if (std::memcmp(id, "POLS", 4) == 0) {
      const size_t n = static_cast<size_t>(chunk / 2);
      words.resize(n);
      BYTE_READER in = BigEndianAt(data_ + body, static_cast<size_t>(chunk));
      for (int16_t& word : words) in.I16(&word);
      pols = true;
    } else if (std::memcmp(id, "SURF", 4) == 0) {
      if (!ReadSurface(body, bodyEnd)) return false;
    }
    p = bodyEnd;
  }
  if (!srfs || !pnts || !pols) return Fail("SRFS・PNTS・POLS のどれかがありません");
  return true;
}

// The polygons of the POLS words. A negative surface number marks the detail polygons that
// follow (their count comes next); they are read like the others.
bool Polygons(const LWO_READER& r, std::vector<LWO_POLYGON>* out, const char** reason) {
  const std::vector<int16_t>& w = r.words;
  size_t i = 0;
  for (size_t index = 0; i < w.size(); ++index) {
    const int n = static_cast<uint16_t>(w[i]);
    if (i + 1 + static_cast<size_t>(n) >= w.size()) return *reason = "POLS が途中で終わっています", false;
    LWO_POLYGON poly;
    for (int k = 0; k < n; ++k) {
      const int32_t pt = static_cast<uint16_t>(w[i + 1 + static_cast<size_t>(k)]);
      if (pt >= static_cast<int32_t>(r.points.size())) return *reason = "頂点番号が範囲外です", false;
      poly.Points.push_back(pt);
    }
    int surface = w[i + 1 + static_cast<size_t>(n)];
    i += static_cast<size_t>(n) + 2;
    if (surface < 0) {
      surface = -surface;
      ++i;  // the detail polygon count
    }
    if (surface < 1 || surface > static_cast<int>(r.surfaces.size()))
      return *reason = "面の種類の番号が範囲外です", false;
    poly.Surface = surface - 1;
    poly.Index = index;
    if (n >= 2) out->push_back(std::move(poly));
  }
  return true;
}

}  // namespace

bool Lwo_ReadMemory(MODEL3_DATA* m, const uint8_t* data, size_t size, const char* path) {
  if (!m) return false;
  KZ_Lib::Import_FileName(m, path);
  LWO_READER r(data, size);
  if (!r.Run()) return KZ_Lib::Import_Refuse("LWO", path, r.Reason());
  std::vector<LWO_POLYGON> polygons;
  const char* reason = "";
  if (!Polygons(r, &polygons, &reason)) return KZ_Lib::Import_Refuse("LWO", path, reason);

  // Faces: quads, triangles and lines as they are; larger polygons as triangles.
  std::vector<MODEL3_FACE> faces;
  std::vector<int> faceSurface;
  uint64_t budget = LWO_TRIANGULATE_BUDGET;
  bool fanned = false;
  for (const LWO_POLYGON& poly : polygons) {
    std::vector<std::array<int32_t, 3>> triangles;
    if (poly.Points.size() > 4) {
      std::vector<FLOAT3> corners;
      for (int32_t p : poly.Points) corners.push_back(r.points[static_cast<size_t>(p)]);
      if (!Lwo_Triangulate(corners, &triangles, &budget) && !fanned) {
        fanned = true;  // one line: every later polygon is cut as a fan too
        KZ.Log_Print("LWO 読み込み %s : 多角形 %zu (%zu 角) から先は三角形分割の作業上限を超えたため扇形に分けます",
                     path ? path : "", poly.Index, poly.Points.size());
      }
    }
    auto add = [&](const int32_t* pts, int n) {
      MODEL3_FACE f;
      f.CornerCount = static_cast<uint8_t>(n);
      for (int k = 0; k < n; ++k) f.Corner[k][KZ_Lib::CORNER_POSITION] = pts[k];
      faces.push_back(f);
      faceSurface.push_back(poly.Surface);
    };
    if (poly.Points.size() <= 4)
      add(poly.Points.data(), static_cast<int>(poly.Points.size()));
    else
      for (const auto& t : triangles) {
        const int32_t pts[3] = {poly.Points[t[0]], poly.Points[t[1]], poly.Points[t[2]]};
        add(pts, 3);
      }
    if (faces.size() > static_cast<size_t>(std::max(PolygonMax, 0)))
      return KZ_Lib::Import_Refuse("LWO", path, "ポリゴン数が上限を超えています");
  }
  if (faces.size() > static_cast<size_t>(std::max(VertexMax, 0)))
    return KZ_Lib::Import_Refuse("LWO", path, "色の数が上限を超えています");

  const size_t np = r.points.size(), nf = faces.size();
  KZ_Lib::Import_VertexLists(m, std::max(np, nf));
  const size_t ns = r.surfaces.size();
  m->Materials.assign(std::max<size_t>(ns, 1), MODEL3_MATERIAL{});
  for (size_t s = 0; s < ns; ++s) {
    const LWO_SURFACE& surface = r.surfaces[s];
    for (int k = 0; k < 3; ++k) m->Materials[s].Color[k] = surface.Color[k];
    m->Materials[s].Color[3] = 255.0f;
  }
  m->MaterialCount = static_cast<int32_t>(m->Materials.size());
  KZ_Lib::EnsureSize(m->Faces, nf);
  for (size_t i = 0; i < nf; ++i) {
    MODEL3_FACE& f = m->Faces[i];
    f = faces[i];
    const float* c = r.surfaces[static_cast<size_t>(faceSurface[i])].Color;
    m->Colors[i] = FLOAT4{c[0], c[1], c[2], 255.0f};
    for (int k = 0; k < f.CornerCount; ++k) f.Corner[k][KZ_Lib::CORNER_COLOR] = static_cast<int32_t>(i);
    // The last material of this colour: surfaces of equal colour share one material.
    f.Material = 0;
    for (size_t s = 0; s < ns; ++s)
      if (m->Materials[s].Color[0] == c[0] && m->Materials[s].Color[1] == c[1] && m->Materials[s].Color[2] == c[2])
        f.Material = static_cast<int32_t>(s);
  }
  m->FaceCount = static_cast<int32_t>(nf);
  for (size_t i = 0; i < np; ++i)
    m->Positions[i] = FLOAT3{10.0f * r.points[i][0], 10.0f * r.points[i][1], 10.0f * r.points[i][2]};
  m->PositionCount = static_cast<int32_t>(np);
  m->ColorCount = static_cast<int32_t>(nf);
  for (float& c : m->ColorMul) c = 255.0f;
  Model3_NormalCalc(m);
  m->BuffersDirty = 1;
  return true;
}

int Model3_LwoLoadMemory(int id, const char* path, const uint8_t* data, size_t size) {
  MODEL3_DATA* m = Model3_Get(id);
  if (!m || !path || !Lwo_ReadMemory(m, data, size, path)) return 0;
  Model3_AfterLoadHook(id);
  return 1;
}

int Model3_LwoLoad(int id, const char* path) { return KZ_Lib::Import_FileLoad(id, path, Model3_LwoLoadMemory); }
