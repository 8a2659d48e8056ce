// The standard cursors of the window layer (arrow, I-beam, wait, cross): their handles and their
// shapes, drawn here as 32 by 32 monochrome masks with a hot spot, as GetIconInfo hands them out.
#pragma once

#include <win32_types.h>

#include <cstdint>

namespace kzwin32 {

constexpr int kCursorSide = 32;
constexpr int kCursorRowBytes = kCursorSide / 8;

// A cursor's masks, top row first, the most significant bit leftmost. A pixel is drawn black
// (AND 0, XOR 0), white (AND 0, XOR 1), transparent (AND 1, XOR 0) or inverting what is under it
// (AND 1, XOR 1).
struct CursorMasks {
  uint8_t andMask[kCursorSide * kCursorRowBytes];
  uint8_t xorMask[kCursorSide * kCursorRowBytes];
  int hotX, hotY;
};

// The handle LoadCursorA gives for a resource id; every id gets one, the standard ones a shape.
HCURSOR CursorHandle(uintptr_t id);
// The masks of a standard cursor; false for any other handle (null, an icon, an unknown id).
bool StandardCursorMasks(HCURSOR cursor, CursorMasks* out);

}  // namespace kzwin32
