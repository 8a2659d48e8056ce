// Checks of a filled rectangle in a read-back image, so a test states the rectangle and its two
// colours instead of listing pixels.
#pragma once

#include <gtest/gtest.h>

#include "support/device_harness.h"

// Pixels left..right and top..bottom, both ends included.
struct PixelRect {
  UINT left, top, right, bottom;
};

// Expects `inside` at the four corner pixels of rect and `outside` at the middle of each edge,
// `gap` pixels beyond it (a gap of 2 steps over an edge pixel a multisampled buffer covers partly).
inline void ExpectFilledRect(const PixelImage& img, PixelRect rect, D3DCOLOR inside, D3DCOLOR outside, UINT gap = 1) {
  const UINT midX = (rect.left + rect.right) / 2, midY = (rect.top + rect.bottom) / 2;
  const struct {
    UINT x, y;
    D3DCOLOR want;
  } probes[] = {
      {rect.left, rect.top, inside},     {rect.right, rect.top, inside},     {rect.left, rect.bottom, inside},
      {rect.right, rect.bottom, inside}, {rect.left - gap, midY, outside},   {rect.right + gap, midY, outside},
      {midX, rect.top - gap, outside},   {midX, rect.bottom + gap, outside},
  };
  for (const auto& p : probes)
    EXPECT_EQ(img.At(p.x, p.y), p.want) << "pixel (" << p.x << ", " << p.y << "): " << ColorText(img.At(p.x, p.y));
}
