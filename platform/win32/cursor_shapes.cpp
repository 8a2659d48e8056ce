// The standard cursors' shapes, drawn as text: '#' black, '.' white, ' ' transparent, '~' inverting.
// Rows and columns past a drawing are transparent. GetIconInfo gives a shape as Windows does for a
// monochrome cursor: one mask bitmap of twice the height (AND mask above the XOR mask), no colour
// bitmap.
#include "win32/cursor_shapes.h"

#include <win32_dialog.h>
#include <win32_ui.h>

#include <cstring>

#include "win32/cursor_bitmaps.h"

namespace kzwin32 {
namespace {

// Every standard cursor handle is this value ORed with a resource id in its low 16 bits; ShapeOf
// accepts a handle only when all bits above those 16 equal it, so null and unrelated handles fall
// out.
constexpr uintptr_t kCursorBase = 0x200000;

struct CursorShape {
  uintptr_t id;
  int hotX, hotY;
  const char* const* rows;
  int rowCount;
};

// clang-format off
constexpr const char* kArrow[] = {
    "#",
    "##",
    "#.#",
    "#..#",
    "#...#",
    "#....#",
    "#.....#",
    "#......#",
    "#.......#",
    "#........#",
    "#.........#",
    "#......#####",
    "#...#..#",
    "#..# #..#",
    "#.#  #..#",
    "##    #..#",
    "#     #..#",
    "       #..#",
    "       #..#",
    "        ##",
};

constexpr const char* kIBeam[] = {
    ".......",
    ".##.##.",
    "...#...",
    "  .#.",
    "  .#.",
    "  .#.",
    "  .#.",
    "  .#.",
    "  .#.",
    "  .#.",
    "  .#.",
    "  .#.",
    "  .#.",
    "  .#.",
    "  .#.",
    "...#...",
    ".##.##.",
    ".......",
};

constexpr const char* kWait[] = {
    "###########",
    "#.........#",
    "###########",
    " #.......#",
    " #.......#",
    " #.#####.#",
    "  #.###.#",
    "   #.#.#",
    "    #.#",
    "    #.#",
    "   #...#",
    "  #..#..#",
    " #...#...#",
    " #..###..#",
    " #.#####.#",
    "###########",
    "#.........#",
    "###########",
};

constexpr const char* kCross[] = {
    "        .#.",
    "        .#.",
    "        .#.",
    "        .#.",
    "        .#.",
    "        .#.",
    "        .#.",
    "        .#.",
    ".........#.........",
    "###################",
    ".........#.........",
    "        .#.",
    "        .#.",
    "        .#.",
    "        .#.",
    "        .#.",
    "        .#.",
    "        .#.",
    "        .#.",
};
// clang-format on

template <size_t N>
constexpr CursorShape Shape(uintptr_t id, int hotX, int hotY, const char* const (&rows)[N]) {
  // N is deduced from the drawing array, so rowCount always matches the number of rows written.
  return CursorShape{id, hotX, hotY, rows, static_cast<int>(N)};
}

// A hot spot is the column and row of the drawn pixel that marks the pointer position: (9, 9) is
// the centre of the 19 by 19 cross, (3, 8) lies on the I-beam's stem.
constexpr CursorShape kShapes[] = {
    Shape(32512, 0, 0, kArrow),  // IDC_ARROW
    Shape(32513, 3, 8, kIBeam),  // IDC_IBEAM
    Shape(32514, 5, 8, kWait),   // IDC_WAIT
    Shape(32515, 9, 9, kCross),  // IDC_CROSS
};

const CursorShape* ShapeOf(HCURSOR cursor) {
  const uintptr_t value = reinterpret_cast<uintptr_t>(cursor);
  // For example id 32513 gives the handle 0x207F01; masking off the low 16 bits leaves the base,
  // and the low bits then pick the shape.
  if ((value & ~static_cast<uintptr_t>(0xFFFF)) != kCursorBase) return nullptr;
  for (const CursorShape& s : kShapes)
    if (s.id == (value & 0xFFFF)) return &s;
  return nullptr;
}

}  // namespace

HCURSOR CursorHandle(uintptr_t id) { return reinterpret_cast<HCURSOR>(kCursorBase | (id & 0xFFFF)); }

bool StandardCursorMasks(HCURSOR cursor, CursorMasks* out) {
  const CursorShape* shape = ShapeOf(cursor);
  if (!shape || !out) return false;
  // Both masks start fully transparent (AND 1, XOR 0), so any pixel past the end of a row or below
  // the last row stays transparent.
  std::memset(out->andMask, 0xFF, sizeof out->andMask);
  std::memset(out->xorMask, 0, sizeof out->xorMask);
  for (int y = 0; y < shape->rowCount && y < kCursorSide; ++y) {
    const char* row = shape->rows[y];
    // Stopping at the terminator keeps short rows from being read past their end; columns beyond
    // 31 are cut off.
    for (int x = 0; x < kCursorSide && row[x]; ++x) {
      // Worked example: x = 10 on row 2 lands in byte 2 * 4 + 1 = 9, with bit 0x80 >> 2 = 0x20.
      const uint8_t bit = static_cast<uint8_t>(0x80 >> (x % 8));
      const size_t at = static_cast<size_t>(y) * kCursorRowBytes + x / 8;
      // '#' clears AND only (black), '.' clears AND and sets XOR (white), '~' sets XOR only
      // (inverting); a space changes nothing.
      if (row[x] == '#' || row[x] == '.') out->andMask[at] &= static_cast<uint8_t>(~bit);
      if (row[x] == '.' || row[x] == '~') out->xorMask[at] |= bit;
    }
  }
  out->hotX = shape->hotX;
  out->hotY = shape->hotY;
  return true;
}

}  // namespace kzwin32

HCURSOR LoadCursorA(HINSTANCE, LPCSTR name) {
  const uintptr_t value = reinterpret_cast<uintptr_t>(name);
  // Numeric names keep their id; a string name maps to id 0xFFFF, which has no shape, so it yields
  // a handle whose GetIconInfo fails.
  return kzwin32::CursorHandle(value < 0x10000 ? value : 0xFFFF);
}

BOOL GetIconInfo(HICON icon, PICONINFO info) {
  if (!info) return FALSE;
  *info = ICONINFO{};
  // info is cleared first, so every failure leaves hbmMask null and the hot spot zero.
  kzwin32::CursorMasks masks;
  if (!kzwin32::StandardCursorMasks(icon, &masks)) return FALSE;
  // One bitmap of twice the height: the AND mask above the XOR mask.
  uint8_t rows[2 * sizeof masks.andMask];
  std::memcpy(rows, masks.andMask, sizeof masks.andMask);
  std::memcpy(rows + sizeof masks.andMask, masks.xorMask, sizeof masks.xorMask);
  // The bitmap is 32 wide and 64 high with 4-byte rows: rows 0 to 31 come from the AND mask and
  // rows 32 to 63 from the XOR mask.
  HBITMAP mask = kzgdi::MonochromeBitmapCreate(kzwin32::kCursorSide, 2 * kzwin32::kCursorSide, rows,
                                               kzwin32::kCursorRowBytes);
  if (!mask) return FALSE;
  info->fIcon = FALSE;
  info->xHotspot = static_cast<DWORD>(masks.hotX);
  info->yHotspot = static_cast<DWORD>(masks.hotY);
  info->hbmMask = mask;
  return TRUE;
}
