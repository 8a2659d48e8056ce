// MAP2 tile maps: a grid of up to 64 x 64 cells, each naming one of up to 16 tile kinds, each kind
// with a texture in Map2Textures. The engine holds one map behind Map2 (null until created); the
// draw puts every cell on the screen as a 32-pixel square. Main thread only.
//
// The MAP2 format, versions 2005000 and 2008000 (the same layout; 2008000 is written),
// little-endian: tag "MAP2" (not compared), int32 version, int32 kind count, per kind a uint8 flag,
// an int32 length n and n Shift-JIS bytes of the texture file (nothing when n <= 0), int32
// columns, int32 rows, then row after row columns x int32 kind index. The readers refuse, with a
// log line, a kind count outside 0..16, columns or rows outside 0..64, a name longer than 255 bytes
// and a file that ends early; a refused file leaves the map as it was.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/byte_stream.h"
#include "render/image_table.h"

constexpr int MAP2_KIND_MAX = 16;
constexpr int MAP2_SIZE_MAX = 64;
constexpr int MAP2_CELL = 32;  // pixels per cell side
constexpr int32_t MAP2_VERSION_CURRENT = 2008000;

struct MAP2_DATA {
  int32_t Version;  // 0 in a new map
  char Reserved[256];
  uint8_t KindFlags[MAP2_KIND_MAX];                            // kept and written back
  char KindFiles[MAP2_KIND_MAX][KZ_Lib::SJIS_TEXT_FIELD_MAX];  // the longest stored name as UTF-8
  int32_t KindCount;
  int32_t Tiles[MAP2_SIZE_MAX][MAP2_SIZE_MAX];  // [row][column]: kind index
  int32_t Columns;
  int32_t Rows;
};

extern MAP2_DATA* Map2;
extern IMAGE_SLOT Map2Textures[MAP2_KIND_MAX];

// Frees the current map and makes a zeroed one current; the new map.
MAP2_DATA* MAP2_New();
// Frees the map; Map2 becomes null.
void MAP2_Free();
// Kind 0 "草.psd" (flag 1) and kind 1 "川.psd" (flag 0), both textures loaded from the current
// folder; 64 x 64 cells, row 0 and column 0 of kind 1, the others of kind 0.
void MAP2_Default(MAP2_DATA* map);
// Loads a texture file from the current folder into the kind's slot. False without a device or
// for a kind outside 0..15; false too when no texture resulted (the slot then reports 32 x 32).
bool MAP2_TexLoad(int kind, const char* file);
// Reads a file of version 2005000 or 2008000 into the map and loads its kinds' textures. False
// for an empty path, a file that does not open, no map, another version (a message box for those
// below and above) or a refused body.
bool MAP2_Load(MAP2_DATA* map, const char* path);
// The readers of the two versions: the body of the file into Map2. False (log line) when the file
// does not open or is refused.
bool MAP2_Read2005000(const char* path);
bool MAP2_Read2008000(const char* path);
// The same from the bytes of a whole file; path only names the file in the log line.
bool MAP2_ReadMemory(MAP2_DATA* map, int32_t version, const uint8_t* bytes, size_t size, const char* path);
void MAP2_WriteMemory(const MAP2_DATA& map, std::vector<uint8_t>* bytes);
// Sets the version to 2008000 and writes the file; false when it cannot be created.
bool MAP2_Save(MAP2_DATA* map, const char* path);
// Draws the cells of Map2 as 32-pixel screen quads from (x, y), each with its kind's texture; a
// cell whose kind has no texture (or lies outside 0..15) is skipped.
void MAP2_Draw(int x, int y);
