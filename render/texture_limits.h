// The limits the kzi and PSD readers share: the largest image either accepts, and how short of
// its pixels a file may be cut.
#pragma once

#include <d3dx9tex.h>

#include <cstdint>

// Width and height of kzi and PSD images are refused beyond these. The pixels are the limit every
// image file shares, which the D3DX loader owns: a small file can ask for any size, and the
// texture made from it must stay within what a load may cost.
constexpr int TEXTURE_SIDE_MAX = 8192;
constexpr int64_t TEXTURE_PIXELS_MAX = int64_t{4096} * 4096;
static_assert(TEXTURE_PIXELS_MAX == D3DX_TEXTURE_PIXELS_MAX, "kzi and PSD images share the D3DX pixel limit");

// A size within the limits above.
constexpr bool Texture_SizeAccepted(int64_t width, int64_t height) {
  return width > 0 && height > 0 && width <= TEXTURE_SIDE_MAX && height <= TEXTURE_SIDE_MAX &&
         width * height <= TEXTURE_PIXELS_MAX;
}

// Whether a file holding held bytes of pixel data that take bytes is only cut short (a file cut
// inside its pixels still loads) or promises far more than it holds (less than a sixteenth),
// which is refused before allocating.
constexpr bool Texture_CutPlausible(uint64_t bytes, uint64_t held) {
  constexpr uint64_t kCutShare = 16;
  return held * kCutShare >= bytes;
}
