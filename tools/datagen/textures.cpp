// Painted pictures: the stage's textures, the title and HUD images and the blob shadow.
#include "textures.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace datagen {

namespace {

// Clamps to 0..255, then adds 0.5 before the cast truncates, so the value rounds to the nearest
// byte: 127.6 becomes 128.1, stored as 128.
uint8_t Byte(float v) { return static_cast<uint8_t>(std::clamp(v, 0.0f, 255.0f) + 0.5f); }
// Scales only the colour channels and keeps alpha: {150, 140, 118} at 0.9 gives {135, 126, 106}.
Rgba Scaled(Rgba c, float k) { return {Byte(c.r * k), Byte(c.g * k), Byte(c.b * k), c.a}; }

// Smooth noise: bilinear between hashed lattice points spaced by cell, wrapping at period.
float Smooth(int x, int y, int cell, int period, int seed) {
  // With the non-negative coordinates the callers pass, x / cell picks the lattice cell and the
  // remainder over cell gives the position inside it, from 0 up to just under 1.
  const int gx = x / cell, gy = y / cell;
  const float fx = static_cast<float>(x % cell) / cell, fy = static_cast<float>(y % cell) / cell;
  // n lattice points span one period, and lattice index n wraps to 0. In the ground texture (cell
  // 8, period 128, n 16), x 127 blends lattice 15 with lattice 0, so the right edge meets the left
  // one.
  const int n = period / cell;
  auto at = [&](int i, int j) { return Noise((i % n + n) % n, (j % n + n) % n, seed); };
  const float a = at(gx, gy), b = at(gx + 1, gy), c = at(gx, gy + 1), d = at(gx + 1, gy + 1);
  // Interpolates along x on the upper and lower lattice rows, then along y between those two
  // results.
  return (a + (b - a) * fx) * (1 - fy) + (c + (d - c) * fx) * fy;
}

}  // namespace

// Mixes the coordinates and the seed with multiplications that wrap in 32-bit unsigned arithmetic,
// then xor-shifts. The low 24 bits over 0xFFFFFF give a value in 0..1, and equal inputs always
// give equal output.
float Noise(int x, int y, int seed) {
  uint32_t h = static_cast<uint32_t>(x) * 374761393u + static_cast<uint32_t>(y) * 668265263u +
               static_cast<uint32_t>(seed) * 2246822519u;
  h = (h ^ (h >> 13)) * 1274126177u;
  h ^= h >> 16;
  return static_cast<float>(h & 0xFFFFFF) / static_cast<float>(0xFFFFFF);
}

Image GroundTexture() {
  Image img(128, 128);
  for (int y = 0; y < 128; ++y)
    for (int x = 0; x < 128; ++x) {
      // Four slabs, each of its own tone, with dark joints and a grain.
      const int slab = (x / 64) + 2 * (y / 64);
      const float tone = 0.9f + 0.12f * Noise(slab, 0, 7);
      // Grain lies in 0.85..1.13. Its smooth part repeats every 128 pixels, the texture's own
      // size, so tiles join without a step.
      const float grain = 0.85f + 0.2f * Smooth(x, y, 8, 128, 3) + 0.08f * Noise(x, y, 5);
      // The joint covers the first two pixels of each 64, so a tile's left and top edges carry
      // half of the dark line.
      const bool joint = x % 64 < 2 || y % 64 < 2;
      Rgba base{150, 140, 118, 255};
      img.Set(x, y, joint ? Rgba{70, 66, 58, 255} : Scaled(base, tone * grain));
    }
  return img;
}

Image BrickTexture() {
  Image img(128, 64);
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 128; ++x) {
      // Rows are 16 pixels high, and odd rows shift by 16, half of a 32-pixel brick, so the joints
      // alternate from row to row.
      const int row = y / 16;
      const int shifted = x + (row % 2) * 16;
      const int brick = shifted / 32;
      const bool mortar = y % 16 < 2 || shifted % 32 < 2;
      // Noise keyed by brick and row gives each brick one tone, 0.85..1.1, plus a small per-pixel
      // speckle.
      const float k = 0.85f + 0.25f * Noise(brick, row, 11) + 0.08f * Noise(x, y, 12);
      img.Set(x, y, mortar ? Rgba{165, 160, 150, 255} : Scaled({150, 80, 60, 255}, k));
    }
  return img;
}

Image CrateTexture() {
  Image img(64, 64);
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) {
      const bool frame = x < 6 || x >= 58 || y < 6 || y >= 58;
      const bool diagonal = std::abs(x - y) < 4;
      const bool seam = (y % 13) == 0;
      // Multiplying x by 4 makes the noise change four times faster across than down. The period
      // of 256 equals 64 × 4, so the grain wraps across the width.
      const float grain = 0.85f + 0.15f * Smooth(x * 4, y, 8, 256, 21);
      Rgba wood{170, 120, 65, 255};
      if (frame || diagonal) wood = {135, 90, 45, 255};
      // Seams fall on rows 13, 26, 39 and 52. Row 0 is inside the frame.
      if (seam && !frame && !diagonal) wood = {100, 65, 35, 255};
      img.Set(x, y, Scaled(wood, grain));
    }
  return img;
}

Image SignTexture(const std::string& text, Rgba board, Rgba ink) {
  Image img(128, 64, board);
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 128; ++x) {
      if (x < 4 || x >= 124 || y < 4 || y >= 60) img.Set(x, y, Scaled(board, 0.55f));
    }
  // Picks the largest scale from 4 down to 1 whose text is at most 112 wide, leaving 8 pixels each
  // side. At scale 1 it stops even if the text is wider.
  int scale = 4;
  while (scale > 1 && Image::TextWidth(text, scale) > 112) --scale;
  const int w = Image::TextWidth(text, scale);
  // Centres the text, taking its height as 7 × scale: at scale 4 the top is (64 − 28) / 2 = 18.
  img.Text((128 - w) / 2, (64 - 7 * scale) / 2, text, scale, ink);
  return img;
}

Image PadTexture() {
  Image img(64, 64);
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) {
      const float dx = (x - 31.5f) / 32.0f, dy = (y - 31.5f) / 32.0f;
      const float r = std::sqrt(dx * dx + dy * dy);
      // The ring is brightest at radius 0.75 and fades to zero 0.125 either side of it.
      const float ring = std::max(0.0f, 1.0f - std::fabs(r - 0.75f) * 8.0f);
      // The head spans rows 12..31 and narrows from half-width 20 to 1. A shaft of half-width 7
      // fills rows 32..51.
      const bool arrow = (std::abs(x - 32) < 20 - (y - 12) && y >= 12 && y < 32) ||
                         (std::abs(x - 32) < 7 && y >= 32 && y < 52);
      const float k = std::max(ring, arrow ? 1.0f : 0.0f);
      img.Set(x, y, {Byte(40 + 60 * k), Byte(90 + 150 * k), Byte(160 + 95 * k), 255});
    }
  return img;
}

Image TitleImage() {
  Image img(640, 480);
  for (int y = 0; y < 480; ++y)
    for (int x = 0; x < 640; ++x) {
      const float t = y / 479.0f;  // dusk sky over a dark plain
      Rgba sky{Byte(30 + 170 * t), Byte(30 + 70 * t), Byte(80 + 40 * t), 255};
      // Roughly 0.15% of pixels above row 250 become stars.
      if (Noise(x, y, 31) > 0.9985f && y < 250) sky = {255, 250, 220, 255};
      img.Set(x, y, sky);
    }
  // A far range of hills and a walled town in silhouette.
  for (int x = 0; x < 640; ++x) {
    const int hill = 330 + static_cast<int>(20 * std::sin(x * 0.013f) + 12 * std::sin(x * 0.041f + 1.0f));
    for (int y = hill; y < 480; ++y) img.Set(x, y, {45, 35, 60, 255});
    // In every third 40-pixel block the wall rises 30 to make a tower. In the other blocks only
    // the first 8 pixels rise 8. It is drawn after the hills, so it covers them.
    const int wall = 380 - ((x / 40) % 3 == 1 ? 30 : 0) - (x % 40 < 8 && (x / 40) % 3 != 1 ? 8 : 0);
    for (int y = wall; y < 480; ++y) img.Set(x, y, {22, 18, 30, 255});
  }
  // Lit windows.
  for (int i = 0; i < 24; ++i) {
    const int x = 20 + static_cast<int>(Noise(i, 1, 41) * 600), y = 395 + static_cast<int>(Noise(i, 2, 41) * 60);
    img.FillRect(x, y, x + 5, y + 7, {250, 200, 90, 255});
  }
  const std::string title = "VELMORA";
  const int scale = 12;
  const int w = Image::TextWidth(title, scale);
  // The dark copy, 5 right and 5 down, is drawn first so the gold title covers it and leaves a
  // shadow.
  img.Text((640 - w) / 2 + 5, 125, title, scale, {20, 10, 30, 255});
  img.Text((640 - w) / 2, 120, title, scale, {250, 215, 120, 255});
  const std::string sub = "A SMALL ACTION GAME";
  img.Text((640 - Image::TextWidth(sub, 3)) / 2, 230, sub, 3, {230, 220, 240, 255});
  return img;
}

Image IconImage() {
  Image img(128, 128, {0, 0, 0, 255});  // black is the colour key
  for (int y = 0; y < 128; ++y)
    for (int x = 0; x < 128; ++x) {
      const float dx = (x - 63.5f) / 50.0f, dy = (y - 70.0f) / 46.0f;
      const float r = dx * dx + dy * dy;
      if (r < 1.0f) img.Set(x, y, {Byte(250 - 30 * r), Byte(205 - 30 * r), Byte(160 - 30 * r), 255});
      // Orange hair over the top.
      if (r < 1.05f && y < 52 + static_cast<int>(6 * std::sin(x * 0.3f))) img.Set(x, y, {235, 140, 40, 255});
    }
  img.FillRect(40, 62, 52, 80, {30, 30, 40, 255});
  img.FillRect(76, 62, 88, 80, {30, 30, 40, 255});
  img.FillRect(52, 96, 76, 101, {150, 70, 60, 255});
  img.FillRect(30, 108, 98, 118, {220, 40, 40, 255});  // the scarf
  return img;
}

Image ExplosionImage() {
  Image img(64, 64, {0, 0, 0, 0});
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) {
      const float dx = x - 31.5f, dy = y - 31.5f;
      const float r = std::sqrt(dx * dx + dy * dy) / 31.5f;
      const float a = std::atan2(dy, dx);
      // The radius factor varies with the angle between 0.5 and 1, which makes the uneven spikes.
      const float spikes = 0.75f + 0.25f * std::cos(a * 7.0f) * std::cos(a * 3.0f + 1.0f);
      const float k = std::clamp(1.0f - r / spikes, 0.0f, 1.0f);
      if (k <= 0.0f) continue;
      // Alpha is full once k reaches about 0.56, and green and blue rise with k, so the centre
      // comes out near white.
      img.Set(x, y, {255, Byte(120 + 135 * k), Byte(30 + 200 * k * k), Byte(255 * std::min(1.0f, k * 1.8f))});
    }
  return img;
}

Image CrosshairImage() {
  Image img(128, 80, {0, 0, 0, 0});
  const Rgba line{120, 255, 140, 230};
  for (int y = 0; y < 80; ++y)
    for (int x = 0; x < 128; ++x) {
      // Sampling pixel centres makes the shape symmetric about (64, 40). Arms with |dy| < 1 cover
      // rows 39 and 40.
      const float dx = x + 0.5f - 64.0f, dy = y + 0.5f - 40.0f;
      const float r = std::sqrt(dx * dx + dy * dy);
      if (std::fabs(r - 22.0f) < 1.2f) img.Set(x, y, line);
      const bool arm = (std::fabs(dy) < 1.0f && std::fabs(dx) > 8 && std::fabs(dx) < 34) ||
                       (std::fabs(dx) < 1.0f && std::fabs(dy) > 8 && std::fabs(dy) < 34);
      if (arm) img.Set(x, y, line);
      // The red dot is set last, so it overwrites the ring and arms at the centre.
      if (r < 1.6f) img.Set(x, y, {255, 80, 80, 255});
    }
  return img;
}

Image BlobShadowImage() {
  Image img(64, 64, {0, 0, 0, 0});
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) {
      const float dx = (x - 31.5f) / 31.5f, dy = (y - 31.5f) / 31.5f;
      const float r = std::sqrt(dx * dx + dy * dy);
      const float k = std::clamp(1.0f - r, 0.0f, 1.0f);
      // Smoothstep 3k² − 2k³ gives opaque at the centre and clear at the edge. k 0.5 gives 0.5,
      // which stores 128.
      img.Set(x, y, {0, 0, 0, Byte(255 * k * k * (3 - 2 * k))});
    }
  return img;
}

}  // namespace datagen
