// The LWOB writer: one surface per distinct face colour (named "KZ0", "KZ1", ...), the points
// divided by 10, the faces as polygons and a SURF chunk per surface.
//
// Chunks are built in memory: a chunk holds its data and its parent; finishing it
// (Lwo_ChunkEnd) appends its big-endian uint32 size and its data to the parent, whose data
// already holds the chunk's id, or, for the outermost chunk, to the output.
#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <vector>

#include "core/byte_stream.h"
#include "core/kz.h"
#include "models/model3_access.h"
#include "models/model3_import.h"

namespace {

struct LWO_CHUNK {
  std::vector<uint8_t> Data;
  LWO_CHUNK* Parent = nullptr;
  std::vector<uint8_t>* Output = nullptr;  // only for the outermost chunk
};

void Put16(std::vector<uint8_t>& d, uint16_t v) {
  d.push_back(static_cast<uint8_t>(v >> 8));
  d.push_back(static_cast<uint8_t>(v));
}
void Put32(std::vector<uint8_t>& d, uint32_t v) {
  for (int s = 24; s >= 0; s -= 8) d.push_back(static_cast<uint8_t>(v >> s));
}
void PutF32(std::vector<uint8_t>& d, float f) {
  uint32_t u;
  std::memcpy(&u, &f, 4);
  Put32(d, u);
}
void PutId(std::vector<uint8_t>& d, const char* id) {
  for (int i = 0; i < 4; ++i) d.push_back(static_cast<uint8_t>(id[i]));
}
// A NUL-terminated name, with a zero byte after it when the name and NUL have odd length.
void PutName(std::vector<uint8_t>& d, const char* name) {
  const size_t n = std::strlen(name);
  d.insert(d.end(), name, name + n);
  d.push_back(0);
  if ((n + 1) % 2 != 0) d.push_back(0);
}

void Lwo_ChunkEnd(LWO_CHUNK* chunk) {
  std::vector<uint8_t>& to = chunk->Parent ? chunk->Parent->Data : *chunk->Output;
  Put32(to, static_cast<uint32_t>(chunk->Data.size()));
  to.insert(to.end(), chunk->Data.begin(), chunk->Data.end());
}

// Opens a chunk inside parent: the id goes to the parent now, the size when the chunk ends.
LWO_CHUNK Lwo_ChunkBegin(LWO_CHUNK* parent, const char* id) {
  PutId(parent->Data, id);
  LWO_CHUNK c;
  c.Parent = parent;
  return c;
}

void SubChunk(std::vector<uint8_t>& d, const char* id, const std::vector<uint8_t>& value) {
  PutId(d, id);
  Put16(d, static_cast<uint16_t>(value.size()));
  d.insert(d.end(), value.begin(), value.end());
}

uint8_t Byte(float v) { return static_cast<uint8_t>(std::clamp(static_cast<int>(v), 0, 255)); }

}  // namespace

std::vector<uint8_t> Lwo_WriteMemory(const MODEL3_DATA* m) {
  const int faces = KZ_Lib::Clamped(m->FaceCount, m->Faces.size());
  const int np = KZ_Lib::Clamped(m->PositionCount, m->Positions.size());
  // Surfaces by colour, numbered from 1 in order of first use.
  std::vector<std::array<uint8_t, 3>> surfaces;
  std::vector<int> faceSurface(static_cast<size_t>(faces));
  for (int f = 0; f < faces; ++f) {
    const FLOAT4 c = KZ_Lib::At(m->Colors, m->ColorCount, m->Faces[f].Corner[0][KZ_Lib::CORNER_COLOR]);
    const std::array<uint8_t, 3> rgb{Byte(c[0]), Byte(c[1]), Byte(c[2])};
    auto it = std::find(surfaces.begin(), surfaces.end(), rgb);
    if (it == surfaces.end()) it = surfaces.insert(surfaces.end(), rgb);
    faceSurface[f] = static_cast<int>(it - surfaces.begin()) + 1;
  }

  std::vector<uint8_t> out;
  PutId(out, "FORM");
  LWO_CHUNK form;
  form.Output = &out;
  PutId(form.Data, "LWOB");
  char name[32];
  {
    LWO_CHUNK c = Lwo_ChunkBegin(&form, "SRFS");
    for (size_t k = 0; k < surfaces.size(); ++k) {
      std::snprintf(name, sizeof name, "KZ%zu", k);
      PutName(c.Data, name);
    }
    Lwo_ChunkEnd(&c);
  }
  {
    LWO_CHUNK c = Lwo_ChunkBegin(&form, "PNTS");
    for (int i = 0; i < np; ++i)
      for (int k = 0; k < 3; ++k) PutF32(c.Data, m->Positions[i][k] / 10.0f);
    Lwo_ChunkEnd(&c);
  }
  {
    LWO_CHUNK c = Lwo_ChunkBegin(&form, "POLS");
    for (int f = 0; f < faces; ++f) {
      const MODEL3_FACE& face = m->Faces[f];
      const int corners = std::min<int>(face.CornerCount, KZ_Lib::MODEL3_CORNER_MAX);
      Put16(c.Data, static_cast<uint16_t>(corners));
      for (int k = 0; k < corners; ++k)
        Put16(c.Data, static_cast<uint16_t>(face.Corner[k][KZ_Lib::CORNER_POSITION] & 0xFFFF));
      Put16(c.Data, static_cast<uint16_t>(faceSurface[f]));
    }
    Lwo_ChunkEnd(&c);
  }
  for (size_t k = 0; k < surfaces.size(); ++k) {
    LWO_CHUNK c = Lwo_ChunkBegin(&form, "SURF");
    std::snprintf(name, sizeof name, "KZ%zu", k);
    PutName(c.Data, name);
    SubChunk(c.Data, "COLR", {surfaces[k][0], surfaces[k][1], surfaces[k][2], 0});
    SubChunk(c.Data, "FLAG", {0x01, 0x04});
    SubChunk(c.Data, "SMAN", {0x3F, 0x46, 0xD3, 0xF2});
    SubChunk(c.Data, "DIFF", {0x01, 0x00});
    SubChunk(c.Data, "TRAN", {0, 0});
    SubChunk(c.Data, "SPEC", {0, 0});
    SubChunk(c.Data, "GLOS", {0, 0});
    Lwo_ChunkEnd(&c);
  }
  Lwo_ChunkEnd(&form);
  return out;
}

int Model3_LwoSave(int id, const char* path) {
  const MODEL3_DATA* m = Model3_Get(id);
  if (!m || !path) return 0;
  // Only what the reader takes back is written: point numbers are 16-bit in the file, the reader
  // holds at most 256 surfaces, and every corner must name a written point.
  const int np = KZ_Lib::Clamped(m->PositionCount, m->Positions.size());
  if (m->PositionCount > 65536) {
    KZ.Log_Print("*** Error *** LWO 書き込み失敗 %s : 頂点数 %d が 65536 を超えています", path, m->PositionCount);
    return 0;
  }
  const int faces = KZ_Lib::Clamped(m->FaceCount, m->Faces.size());
  std::vector<std::array<uint8_t, 3>> colours;
  for (int f = 0; f < faces; ++f) {
    const MODEL3_FACE& face = m->Faces[f];
    const FLOAT4 c = KZ_Lib::At(m->Colors, m->ColorCount, face.Corner[0][KZ_Lib::CORNER_COLOR]);
    const std::array<uint8_t, 3> rgb{Byte(c[0]), Byte(c[1]), Byte(c[2])};
    if (std::find(colours.begin(), colours.end(), rgb) == colours.end()) colours.push_back(rgb);
    for (int k = 0; k < std::min<int>(face.CornerCount, KZ_Lib::MODEL3_CORNER_MAX); ++k) {
      const int32_t p = face.Corner[k][KZ_Lib::CORNER_POSITION];
      if (p < 0 || p >= np) {
        KZ.Log_Print("*** Error *** LWO 書き込み失敗 %s : 面 %d の頂点番号 %d が範囲外です", path, f, p);
        return 0;
      }
    }
  }
  if (colours.size() > static_cast<size_t>(KZ_Lib::MODEL3_MATERIAL_MAX)) {
    KZ.Log_Print("*** Error *** LWO 書き込み失敗 %s : 面の色 %zu 種類が上限 %d を超えています", path, colours.size(),
                 KZ_Lib::MODEL3_MATERIAL_MAX);
    return 0;
  }
  const std::vector<uint8_t> bytes = Lwo_WriteMemory(m);
  return ByteStream_SaveFile(path, bytes.data(), bytes.size()) ? 1 : 0;
}
