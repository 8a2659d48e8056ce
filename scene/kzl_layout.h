// KZL layouts: 2D screen compositions, each a list of image files and a list of placements that
// put one of those images at a pixel position of the 1280 x 720 frame, drawn together at a common
// offset. The layouts live in SysState.Layouts; a layout's id is its index there. Main thread only.
//
// The KZL format, version 2012000 only, little-endian: tag "KZL " (not compared), int32 version,
// int32 placement count, per placement four int32 (image index, x, y, spare), int32 image count,
// per image an int32 length n and n Shift-JIS bytes of the file name (nothing when n <= 0). The
// reader refuses, with a log line, negative counts, counts the bytes cannot hold and names longer
// than 255 bytes; a refused file leaves the layout as it was.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/byte_stream.h"

constexpr int32_t KZL_VERSION_CURRENT = 2012000;

struct KZL_PLACEMENT {
  int32_t Image;  // index into the layout's images; below 0 or past them draws nothing
  int32_t X, Y;
  int32_t Spare;  // kept and written back
};

struct KZL_IMAGE {
  char File[KZ_Lib::SJIS_TEXT_FIELD_MAX] = {};  // the longest stored name as UTF-8
  int32_t Handle = -1;                          // image handle once loaded
};

struct KZL_LAYOUT {
  KZL_LAYOUT();
  ~KZL_LAYOUT();
  KZL_LAYOUT(const KZL_LAYOUT&) = default;
  KZL_LAYOUT& operator=(const KZL_LAYOUT&) = default;

  // Lists emptied, not in use, id -1, version 2012000, offsets 0.
  void Reset();
  // Frees the lists' storage.
  void Free();

  std::vector<KZL_PLACEMENT> Placements;  // in drawing order
  std::vector<KZL_IMAGE> Images;
  int32_t Id = -1;
  uint8_t InUse = 0;
  char Name[256] = {};
  char Path[768] = {};  // of the file last loaded
  int32_t Version = KZL_VERSION_CURRENT;
  int32_t OffsetX = 0, OffsetY = 0;
  int32_t Reserved = 0;
};

extern KZL_LAYOUT Layout;

// The first layout not in use, or a new one at the end; marked in use. Its id.
int KZL_Create();
// Loads a KZL file into layout id (-1: a new one). The id, or -1 for an id that is neither -1 nor a
// layout, an empty path ("ファイル名が指定されていません。"), a file that does not open, a version
// other than 2012000 (its message box) or a refused body. A path whose extension is not "kzl" (in
// any case) reads nothing and returns the id. Image files load relative to the current folder.
int KZL_Load(int id, const char* path);
int KZL_LoadHere(const char* path);
// Reads the body of a file into the layout, replacing its lists. False (log line) when the file
// does not open or is refused.
bool KZL_Read2012000(KZL_LAYOUT* layout, const char* path);
// The same from the bytes of a whole file; path only names the file in the log line.
bool KZL_ReadMemory(KZL_LAYOUT* layout, const uint8_t* bytes, size_t size, const char* path);
void KZL_WriteMemory(const KZL_LAYOUT& layout, std::vector<uint8_t>* bytes);
// Writes version 2012000 (the layout's version is set to it first); false when the file cannot be
// created.
bool KZL_Save(KZL_LAYOUT* layout, const char* path);
// Draws every placement whose image index names one of the layout's images at offset + (x, y).
void KZL_Draw(const KZL_LAYOUT* layout);
int KZL_PlacementAdd(KZL_LAYOUT* layout, int32_t image, int32_t x, int32_t y, int32_t spare);
void KZL_OffsetSet(KZL_LAYOUT* layout, int32_t x, int32_t y);
// Empties the layout's lists and clears its in-use byte.
void KZL_Release(int id);
// Releases every layout and empties the table (shutdown).
void KZL_ClearAll();
// Null outside 0..count-1.
KZL_LAYOUT* KZL_Get(int id);
int KZL_Count();
