// The bitmaps the window layer gives its standard cursors as their masks (GetIconInfo). Declared
// here for the cursors, defined by the GDI stand-in (gdi/): they are GDI objects like any other,
// which GetObject, GetDIBits and DeleteObject take.
#pragma once

#include <win32_gdi.h>

#include <cstddef>
#include <cstdint>

namespace kzgdi {

// A monochrome bitmap of width x height from rows of 1-bit pixels, top row first, rowBytes apart,
// the most significant bit leftmost. Null for a side outside 1..16384, null rows or rows too short.
HBITMAP MonochromeBitmapCreate(int width, int height, const uint8_t* rows, size_t rowBytes);

}  // namespace kzgdi
