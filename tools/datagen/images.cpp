// The game's pictures (title, HUD icon, explosion, crosshair) and the engine's shared ones (the
// blob shadow, the bump ground's decal, normal map and mesh).
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "assets.h"
#include "textures.h"

namespace datagen {

namespace {

// The && short-circuits, so a failed encode creates no file.
bool Png(const std::string& path, const Image& img, bool alpha) {
  std::vector<uint8_t> bytes;
  return EncodePng(img, alpha, &bytes) && WriteBytes(path, bytes);
}

// Every JPEG here is written at quality 90.
bool Jpeg(const std::string& path, const Image& img) {
  std::vector<uint8_t> bytes;
  return EncodeJpeg(img, 90, &bytes) && WriteBytes(path, bytes);
}

// A flagstone decal and the normal map of its relief (joints sunk between the stones).
Image BumpDecal() {
  // Stones are 32 x 32 cells on a 256 picture, so the pattern tiles without a seam.
  Image img(256, 256);
  for (int y = 0; y < 256; ++y)
    for (int x = 0; x < 256; ++x) {
      // The first noise term is keyed per cell: x / 32 spans 0-7 and 8 * (y / 32) spans 0-56,
      // giving one of 64 indices, so each stone gets a single tone. The second term adds per-pixel
      // grain.
      const float k = 0.8f + 0.2f * Noise(x / 32 + 8 * (y / 32), 0, 91) + 0.1f * Noise(x, y, 92);
      // Joints are the first two pixel rows and columns of each cell.
      const bool joint = x % 32 < 2 || y % 32 < 2;
      const Rgba c = joint ? Rgba{80, 75, 70, 255}
                           : Rgba{static_cast<uint8_t>(160 * k), static_cast<uint8_t>(150 * k),
                                  static_cast<uint8_t>(130 * k), 255};
      img.Set(x, y, c);
    }
  return img;
}

// The height rises from 0 on a joint line to 1 three pixels away. It is the smaller of the x and y
// distances to the nearest multiple of 32, divided by 3, so x = 1, y = 16 gives 1 / 3.
Image BumpNormals() {
  Image img(256, 256);
  auto height = [](int x, int y) {
    const int jx = std::min(x % 32, 32 - x % 32), jy = std::min(y % 32, 32 - y % 32);
    return std::min(1.0f, std::min(jx, jy) / 3.0f);
  };
  for (int y = 0; y < 256; ++y)
    for (int x = 0; x < 256; ++x) {
      // Central differences that wrap: (x + 255) % 256 is x - 1, so the normals tile like the
      // decal.
      const float dx = height((x + 1) % 256, y) - height((x + 255) % 256, y);
      const float dy = height(x, (y + 1) % 256) - height(x, (y + 255) % 256);
      // The height field's normal (-dx, -dy, 1) is normalised, then each component from -1 to 1 is
      // mapped to the byte range. A flat spot gives (127, 127, 254).
      float nx = -dx, ny = -dy, nz = 1.0f;
      const float len = std::sqrt(nx * nx + ny * ny + nz * nz);
      nx /= len, ny /= len, nz /= len;
      img.Set(x, y,
              {static_cast<uint8_t>(127.5f + 127.0f * nx), static_cast<uint8_t>(127.5f + 127.0f * ny),
               static_cast<uint8_t>(127.5f + 127.0f * nz), 255});
    }
  return img;
}

// The bump ground's mesh as a text X file: a 60 x 60 square of 6 x 6 quads facing up, with
// normals, texture coordinates and one material.
std::string BumpMesh() {
  // There are 7 x 7 = 49 vertices spaced 10 apart, from -30 to 30 in x and z, all at y = 0.
  const int n = 6;
  const float size = 60.0f;
  std::string s = "xof 0303txt 0032\n\nMesh BumpGround {\n";
  char line[160];
  std::snprintf(line, sizeof line, " %d;\n", (n + 1) * (n + 1));
  s += line;
  for (int j = 0; j <= n; ++j)
    for (int i = 0; i <= n; ++i) {
      const bool last = i == n && j == n;
      // X-file lists separate entries with ',' and end the last with ';', and that extra ';'
      // closes the list.
      std::snprintf(line, sizeof line, " %.3f;0.000;%.3f;%s\n", -size / 2 + size * i / n, -size / 2 + size * j / n,
                    last ? ";" : ",");
      s += line;
    }
  std::snprintf(line, sizeof line, " %d;\n", n * n);
  s += line;
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < n; ++i) {
      const int a = j * (n + 1) + i;
      const bool last = i == n - 1 && j == n - 1;
      // Corner order a, a + n + 1, a + n + 2, a + 1 (0, 7, 8, 1 for the first quad) gives a cross
      // product along +y, so every quad faces up.
      std::snprintf(line, sizeof line, " 4;%d,%d,%d,%d;%s\n", a, a + n + 1, a + n + 2, a + 1, last ? ";" : ",");
      s += line;
    }
  // A single shared normal (0, 1, 0); each face's four corners index it as entry 0.
  s += " MeshNormals {\n  1;\n  0.000;1.000;0.000;;\n";
  std::snprintf(line, sizeof line, "  %d;\n", n * n);
  s += line;
  for (int k = 0; k < n * n; ++k) {
    std::snprintf(line, sizeof line, "  4;0,0,0,0;%s\n", k == n * n - 1 ? ";" : ",");
    s += line;
  }
  s += " }\n MeshTextureCoords {\n";
  std::snprintf(line, sizeof line, "  %d;\n", (n + 1) * (n + 1));
  s += line;
  for (int j = 0; j <= n; ++j)
    for (int i = 0; i <= n; ++i) {
      // UVs span 0 to 2, so the decal repeats twice across the square; v falls from 2 to 0 as j
      // grows.
      std::snprintf(line, sizeof line, "  %.3f;%.3f;%s\n", 2.0f * i / n, 2.0f - 2.0f * j / n,
                    i == n && j == n ? ";" : ",");
      s += line;
    }
  s += " }\n MeshMaterialList {\n  1;\n";
  std::snprintf(line, sizeof line, "  %d;\n", n * n);
  s += line;
  // Every face uses material 0, the only one listed.
  for (int k = 0; k < n * n; ++k) s += k == n * n - 1 ? "  0;;\n" : "  0,\n";
  s += "  Material {\n   1.000;1.000;1.000;1.000;;\n   10.000;\n   0.200;0.200;0.200;;\n   0.000;0.000;0.000;;\n  }\n";
  s += " }\n}\n";
  return s;
}

}  // namespace

// ok sits on the right of &&, so every write still runs after a failure. The result is false if
// any write failed.
bool WriteImages(const std::string& game) {
  bool ok = true;
  ok = Jpeg(game + "/title.jpg", TitleImage()) && ok;
  ok = WriteBytes(game + "/pupu.BMP", EncodeBmp24(IconImage())) && ok;
  ok = Png(game + "/爆発.png", ExplosionImage(), true) && ok;
  ok = Png(game + "/照準.png", CrosshairImage(), true) && ok;
  return ok;
}

// These shared files go under the data folder itself, not the game folder; the writes follow the
// same keep-going pattern.
bool WriteSystemImages(const std::string& data) {
  bool ok = Png(data + "/System/shadow2d.png", BlobShadowImage(), true);
  ok = Jpeg(data + "/BumpGround/BumpGround.jpg", BumpDecal()) && ok;
  ok = WriteBytes(data + "/BumpGround/BumpGroundNormal.tga", EncodeTga32(BumpNormals())) && ok;
  ok = WriteText(data + "/BumpGround/BumpGround.x", BumpMesh()) && ok;
  return ok;
}

}  // namespace datagen
