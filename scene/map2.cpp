// MAP2 tile maps: the map, its kind textures, the MAP2 reader and writer, and the draw.
#include "scene/map2.h"

#include <text_convert.h>
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "core/byte_stream.h"
#include "core/d3dapp.h"
#include "core/files.h"
#include "core/format_load.h"
#include "core/kz.h"
#include "render/draw2d.h"
#include "render/texture.h"

// Holds the engine's one tile map behind Map2, loads each kind's texture into Map2Textures, draws
// the grid and reads and writes the MAP2 bytes. MAP2_Load checks the version in the header and
// passes the whole file to MAP2_ReadMemory. That function parses into a fresh map and copies it
// over the target only when parsing succeeds; MAP2_Load then loads each kind's texture through the
// data folder. MAP2_Save stamps the current version and writes through MAP2_WriteMemory, which
// clamps the counts to the array bounds just as the draw does.
MAP2_DATA* Map2 = nullptr;

MAP2_DATA* MAP2_New() {
  // The old map is deleted before Map2 is replaced; the braces zero every field, Version included.
  MAP2_Free();
  Map2 = new MAP2_DATA{};
  return Map2;
}

void MAP2_Free() {
  delete Map2;
  Map2 = nullptr;
}

bool MAP2_TexLoad(int kind, const char* file) {
  if (!D3DDevice || kind < 0 || kind >= MAP2_KIND_MAX || !file) return false;
  IMAGE_SLOT& slot = Map2Textures[kind];
  Texture_LoadHere(&slot.Texture, file, &slot.Info);
  if (slot.Texture) return true;
  // A failed load leaves the slot reporting one cell's size, 32 x 32.
  slot.Info.Width = slot.Info.Height = MAP2_CELL;
  return false;
}

void MAP2_Default(MAP2_DATA* map) {
  if (!map) return;
  std::snprintf(map->KindFiles[0], sizeof map->KindFiles[0], "%s", "草.psd");
  std::snprintf(map->KindFiles[1], sizeof map->KindFiles[1], "%s", "川.psd");
  map->KindFlags[0] = 1;
  map->KindFlags[1] = 0;
  MAP2_TexLoad(0, map->KindFiles[0]);
  MAP2_TexLoad(1, map->KindFiles[1]);
  map->KindCount = 2;
  // Both sizes are set to 64, so the pattern below fills the whole Tiles array.
  map->Columns = map->Rows = MAP2_SIZE_MAX;
  for (int r = 0; r < MAP2_SIZE_MAX; ++r)
    for (int c = 0; c < MAP2_SIZE_MAX; ++c) map->Tiles[r][c] = r == 0 || c == 0 ? 1 : 0;
}

void MAP2_Draw(int x0, int y0) {
  if (!Map2 || !D3DDevice) return;
  // The sizes are clamped to 0..64 so that no size can index past Tiles: Rows 100 draws 64 rows,
  // and Rows -3 draws none.
  const int rows = Map2->Rows < 0 ? 0 : Map2->Rows > MAP2_SIZE_MAX ? MAP2_SIZE_MAX : Map2->Rows;
  const int columns = Map2->Columns < 0 ? 0 : Map2->Columns > MAP2_SIZE_MAX ? MAP2_SIZE_MAX : Map2->Columns;
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < columns; ++c) {
      const int32_t kind = Map2->Tiles[r][c];
      // The kind is range-checked before it indexes Map2Textures, so a bad tile value is skipped
      // rather than read out of bounds.
      if (kind < 0 || kind >= MAP2_KIND_MAX || !Map2Textures[kind].Texture) continue;
      D3DDevice->SetTexture(0, Map2Textures[kind].Texture);
      // For example, column 2, row 1 drawn from (10, 20) covers x 74..106 and y 52..84.
      const int x = x0 + MAP2_CELL * c, y = y0 + MAP2_CELL * r;
      // The corners run clockwise from the top left with UVs 0..1, so one texture stretches over
      // exactly one cell, in white at full alpha.
      Draw_Quad2D(x, y, 255, 255, 255, 255, 0.0f, 0.0f,                          //
                  x + MAP2_CELL, y, 255, 255, 255, 255, 1.0f, 0.0f,              //
                  x + MAP2_CELL, y + MAP2_CELL, 255, 255, 255, 255, 1.0f, 1.0f,  //
                  x, y + MAP2_CELL, 255, 255, 255, 255, 0.0f, 1.0f);
    }
}

// ---- The file ----

namespace {

constexpr const char* kTruncated = BYTE_READER::kTruncated;

bool Parse(BYTE_READER& in, MAP2_DATA* m) {
  // This skips the 4-byte tag and the 4-byte version, which the caller passes in rather than
  // having them re-read here.
  if (!in.Skip(8) || !in.I32(&m->KindCount)) return in.Refuse("%s", kTruncated);
  if (m->KindCount < 0 || m->KindCount > MAP2_KIND_MAX)
    return in.Refuse("種類数 %d が範囲外です (0 から %d)", m->KindCount, MAP2_KIND_MAX);
  for (int k = 0; k < m->KindCount; ++k) {
    if (!in.U8(&m->KindFlags[k])) return in.Refuse("%s", kTruncated);
    if (!in.SjisText(m->KindFiles[k], sizeof m->KindFiles[k], SJIS_TEXT_STORED_MAX, "ファイル名", true)) return false;
  }
  if (!in.I32(&m->Columns) || !in.I32(&m->Rows)) return in.Refuse("%s", kTruncated);
  if (m->Columns < 0 || m->Columns > MAP2_SIZE_MAX || m->Rows < 0 || m->Rows > MAP2_SIZE_MAX)
    return in.Refuse("大きさ %d x %d が範囲外です (0 から %d)", m->Columns, m->Rows, MAP2_SIZE_MAX);
  // Each row reads Columns values into the start of its 64-wide row; the cells past it keep the
  // zeros of the fresh map.
  for (int r = 0; r < m->Rows; ++r)
    if (!in.I32Array(m->Tiles[r], static_cast<size_t>(m->Columns))) return in.Refuse("%s", kTruncated);
  return true;
}

bool ReadFile(int32_t version, const char* path) {
  std::vector<uint8_t> bytes;
  if (!Map2 || !FormatLoad_Bytes(path, &bytes)) return false;
  return MAP2_ReadMemory(Map2, version, bytes.data(), bytes.size(), path);
}

}  // namespace

bool MAP2_ReadMemory(MAP2_DATA* map, int32_t version, const uint8_t* bytes, size_t size, const char* path) {
  if (!map || (version != 2005000 && version != 2008000)) return false;
  // Read aside, so that a refused file leaves the map as it was.
  auto read = std::make_unique<MAP2_DATA>();
  BYTE_READER in(bytes, size);
  if (!Parse(in, read.get())) {
    KZ.Log_Print("*** Error *** MAP2 読み込み失敗 %s : %s", path ? path : "", in.Reason());
    return false;
  }
  // The version stored is the one the caller passed, not the one in the bytes.
  read->Version = version;
  // Reserved is not in the file, so the target's bytes are carried into the copy before the whole
  // struct overwrites the target.
  std::memcpy(read->Reserved, map->Reserved, sizeof read->Reserved);
  *map = *read;
  return true;
}

bool MAP2_Read2005000(const char* path) { return ReadFile(2005000, path); }
bool MAP2_Read2008000(const char* path) { return ReadFile(2008000, path); }

void MAP2_WriteMemory(const MAP2_DATA& m, std::vector<uint8_t>* bytes) {
  BYTE_WRITER out;
  out.Bytes("MAP2", 4);
  out.I32(MAP2_VERSION_CURRENT);
  // The kind count is clamped to 0..16 so that the count written matches the number of entries
  // that follow it.
  const int kinds = m.KindCount < 0 ? 0 : m.KindCount > MAP2_KIND_MAX ? MAP2_KIND_MAX : m.KindCount;
  out.I32(kinds);
  for (int k = 0; k < kinds; ++k) {
    out.U8(m.KindFlags[k]);
    out.SjisText(std::string_view(m.KindFiles[k], strnlen(m.KindFiles[k], sizeof m.KindFiles[k])));
  }
  // Columns and rows are clamped to 0..64 just as in the draw.
  const int columns = m.Columns < 0 ? 0 : m.Columns > MAP2_SIZE_MAX ? MAP2_SIZE_MAX : m.Columns;
  const int rows = m.Rows < 0 ? 0 : m.Rows > MAP2_SIZE_MAX ? MAP2_SIZE_MAX : m.Rows;
  out.I32(columns);
  out.I32(rows);
  for (int r = 0; r < rows; ++r) out.I32Array(m.Tiles[r], static_cast<size_t>(columns));
  *bytes = out.Data();
}

bool MAP2_Save(MAP2_DATA* map, const char* path) {
  if (!map || !path || !path[0]) return false;
  map->Version = MAP2_VERSION_CURRENT;
  std::vector<uint8_t> bytes;
  MAP2_WriteMemory(*map, &bytes);
  return ByteStream_SaveFile(path, bytes.data(), bytes.size());
}

bool MAP2_Load(MAP2_DATA* map, const char* path) {
  std::vector<uint8_t> bytes;
  if (!FormatLoad_NameGiven(path) || !FormatLoad_Bytes(path, &bytes)) return false;
  int32_t version = 0;
  FormatLoad_Version(bytes, 4, &version);  // a file too short for it reads as version 0
  if (!map) return false;
  // Every version up to 2004999 is refused as too old, with a message.
  if (version <= 2004999) {
    FormatLoad_TooOld("ＭＡＰ２", path);
    return false;
  }
  if (version > MAP2_VERSION_CURRENT) {
    FormatLoad_TooNew("ＭＡＰ２", path);
    return false;
  }
  // The versions between the two that are read have no reader.
  if (!MAP2_ReadMemory(map, version, bytes.data(), bytes.size(), path)) return false;
  // The names come from the file: one that would lead out of the data folder loads nothing.
  for (int k = 0; k < map->KindCount; ++k) {
    char file[4096 + 1024];
    // A name that cannot be joined, or a texture that fails to load, leaves only that kind without
    // a texture; the load still succeeds.
    if (Path_DataJoinHere(file, sizeof file, map->KindFiles[k], "MAP2_Load")) MAP2_TexLoad(k, file);
  }
  KZ.Time_Reset();
  return true;
}
