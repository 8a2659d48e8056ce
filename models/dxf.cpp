// The DXF reader: the 3DFACE entities of a DXF text file become four-corner faces; everything
// else in the file is passed over. Positions keep the file's units and axes.
//
// A DXF file is a sequence of group-code and value line pairs. Lines are read as pairs with the
// blanks around them removed (writers align the codes with leading blanks, and files made on
// other systems end their lines with CR LF), so a value line that is empty or long stays in its
// pair. An entity runs from its "0" group to the next one; the corners of a 3DFACE are taken by
// their codes (1x, 2x, 3x: x, y, z of corner x), and a face written without its fourth corner
// repeats its third, as the format defines.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "core/byte_stream.h"
#include "core/kz.h"
#include "models/import_common.h"
#include "models/model3_access.h"
#include "models/model3_import.h"
#include "models/model3_services.h"

namespace {

using KZ_Lib::TEXT_LINES;

constexpr size_t kLineMax = 255;

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

struct DXF_FACE {
  float Corner[4][3] = {};
  bool Has[4][3] = {};
};

// One group: its code and value; false at the end of the file or at a code that is not a number.
bool Dxf_ReadGroup(TEXT_LINES& lines, int* code, std::string_view* value) {
  std::string_view c;
  do {
    if (!lines.Next(&c, kLineMax)) return false;
    c = Trim(c);
  } while (c.empty() && !lines.AtEnd());  // blank lines between pairs are passed over
  if (c.empty()) return false;
  for (char ch : c.substr(c[0] == '-' ? 1 : 0))
    if (ch < '0' || ch > '9') return false;
  *code = KZ_Lib::Import_Int(c);
  std::string_view v;
  if (!lines.Next(&v, kLineMax)) return false;
  *value = Trim(v);
  return true;
}

// Reads the file's 3DFACE entities. A face lacking a coordinate of corners 1 to 3 is dropped.
// cutInside gets the name of the entity the file ended in (a file cut short: its data ran out
// after an entity began, before the "EOF" group), else stays empty.
void Dxf_Faces(const uint8_t* data, size_t size, std::vector<DXF_FACE>* faces, std::string* cutInside) {
  TEXT_LINES lines(data, size);
  int code;
  std::string_view value;
  DXF_FACE face;
  bool inFace = false;
  std::string entity;  // the value of the last "0" group
  auto finish = [&]() {
    if (!inFace) return;
    inFace = false;
    for (int c = 0; c < 3; ++c)
      for (int k = 0; k < 3; ++k)
        if (!face.Has[c][k]) return;
    for (int k = 0; k < 3; ++k)
      if (!face.Has[3][k]) face.Corner[3][k] = face.Corner[2][k];
    faces->push_back(face);
  };
  while (Dxf_ReadGroup(lines, &code, &value)) {
    if (code == 0) {
      finish();
      entity.assign(value.substr(0, 64));
      if (value == "3DFACE") {
        inFace = true;
        face = DXF_FACE{};
      }
      continue;
    }
    if (!inFace || code < 10 || code > 33 || code % 10 > 3) continue;
    const int axis = code / 10 - 1, corner = code % 10;
    const double v = KZ_Lib::Import_Double(value);
    face.Corner[corner][axis] = std::isfinite(v) ? static_cast<float>(v) : 0.0f;
    face.Has[corner][axis] = true;
  }
  finish();
  if (lines.AtEnd() && !entity.empty() && entity != "EOF" && entity != "SECTION" && entity != "ENDSEC")
    *cutInside = entity;
}

}  // namespace

int Dxf_Stub() { return 0; }

bool Dxf_ReadMemory(MODEL3_DATA* m, const uint8_t* data, size_t size, const char* path) {
  if (!m) return false;
  std::vector<DXF_FACE> faces;
  std::string cutInside;
  Dxf_Faces(data, size, &faces, &cutInside);
  const size_t n = faces.size();
  if (!cutInside.empty())
    KZ.Log_Print("DXF 読み込み %s : ファイルが %s の途中で終わっています (面 %zu 個を読みました)", path ? path : "",
                 cutInside.c_str(), n);
  // A file without a face is no model: the record keeps what it held.
  if (n == 0) return KZ_Lib::Import_Refuse("DXF", path, "3DFACE がありません");
  if (n > static_cast<size_t>(std::max(PolygonMax, 0)) || n * 4 > static_cast<size_t>(std::max(VertexMax, 0))) {
    char reason[128];
    std::snprintf(reason, sizeof reason, "ポリゴン数 %zu が上限 %d を超えています", n, PolygonMax);
    return KZ_Lib::Import_Refuse("DXF", path, reason);
  }
  KZ_Lib::Import_FileName(m, path);
  KZ_Lib::Import_VertexLists(m, n * 4);
  KZ_Lib::EnsureSize(m->Faces, n);
  m->Colors[0] = FLOAT4{255.0f, 255.0f, 255.0f, 255.0f};
  m->ColorCount = 1;
  m->Uvs[0] = FLOAT2{0.0f, 0.0f};
  m->UvCount = 1;
  m->NormalCount = 0;
  // Corners 0 to 3 take the file's points 3, 2, 1 and 4: the polygon with its winding reversed.
  static constexpr int kFilePoint[4] = {2, 1, 0, 3};
  for (size_t k = 0; k < n; ++k) {
    MODEL3_FACE& f = m->Faces[k];
    f = MODEL3_FACE{};
    f.CornerCount = 4;
    f.Material = 0;
    for (int c = 0; c < 4; ++c) {
      const size_t p = 4 * k + static_cast<size_t>(c);
      const float* q = faces[k].Corner[kFilePoint[c]];
      m->Positions[p] = FLOAT3{q[0], q[1], q[2]};
      f.Corner[c][KZ_Lib::CORNER_POSITION] = static_cast<int32_t>(p);
    }
  }
  m->PositionCount = static_cast<int32_t>(n * 4);
  m->FaceCount = static_cast<int32_t>(n);
  if (m->Materials.empty()) m->Materials.resize(1);
  m->MaterialCount = std::max(m->MaterialCount, 1);
  MODEL3_MATERIAL& mat = m->Materials[0];
  mat.DoubleSided = 1;
  mat.Shading = 3;
  mat.Color[0] = mat.Color[1] = mat.Color[2] = 200.0f;
  mat.Color[3] = 255.0f;
  Model3_NormalCalc(m);
  m->BuffersDirty = 1;
  return true;
}

int Model3_DxfLoadMemory(int id, const char* path, const uint8_t* data, size_t size) {
  MODEL3_DATA* m = Model3_Get(id);
  if (!m || !path || !Dxf_ReadMemory(m, data, size, path)) return 0;
  KZ.Time_Reset();
  return 1;
}

int Model3_DxfLoad(int id, const char* path) { return KZ_Lib::Import_FileLoad(id, path, Model3_DxfLoadMemory); }
