// Builds mx files byte by byte for the tests: the header of section sizes, the unused records,
// the faces (corner 3 first) and the names.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace mx_test {

// Every corner has a different position, so a reader that takes the corners in the wrong order
// gets different values.
struct MxFace {
  float pos[4][3] = {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}, {10, 11, 12}};
  float uv[4][2] = {{128, 64}, {0, 0}, {256, 0}, {0, 256}};
  uint32_t colour = 0xFF8000;
  int16_t texture = -1, material = 0;
};

// Each face takes 168 bytes: positions 4 × 4 floats (64), normals 64, UVs 32, colour 4, texture 2
// and material 2.
inline std::vector<uint8_t> Mx(const std::vector<MxFace>& faces, const std::vector<std::string>& names,
                               int records = 1) {
  std::vector<uint8_t> b;
  // Writes 32 bits, least significant byte first.
  auto i32 = [&](int32_t v) {
    for (int s = 0; s < 32; s += 8) b.push_back(static_cast<uint8_t>(static_cast<uint32_t>(v) >> s));
  };
  // Copies the float's bits so they are written unchanged.
  auto f32 = [&](float f) {
    int32_t u;
    std::memcpy(&u, &f, 4);
    i32(u);
  };
  for (char c : {'M', 'X', 'F', '\0'}) b.push_back(static_cast<uint8_t>(c));
  i32(256);
  i32(60 * records);
  i32(32);
  i32(static_cast<int32_t>(faces.size() * 168));
  i32(92);
  i32(static_cast<int32_t>(names.size() * 16));
  i32(0);
  // The records are zero-filled, 60 bytes each.
  b.resize(b.size() + 60 * static_cast<size_t>(records));
  for (const MxFace& f : faces) {
    // The fourth float of each corner position is 1.
    for (int c = 3; c >= 0; --c) {  // corner 3 first, at offset 0
      for (float v : f.pos[c]) f32(v);
      f32(1.0f);
    }
    // Each corner's normal is written as (0, 0, 1) with a fourth float of 0.
    for (int c = 3; c >= 0; --c) {
      f32(0), f32(0), f32(1), f32(0);
    }
    // UVs are written in corner order 0 to 3, unlike the positions.
    for (const auto& t : f.uv) f32(t[0]), f32(t[1]);
    i32(static_cast<int32_t>(f.colour));
    // Texture and material are written as 16-bit values, low byte first.
    b.push_back(static_cast<uint8_t>(f.texture)), b.push_back(static_cast<uint8_t>(f.texture >> 8));
    b.push_back(static_cast<uint8_t>(f.material)), b.push_back(static_cast<uint8_t>(f.material >> 8));
  }
  for (const std::string& n : names) {
    std::string padded = n;
    // The name is padded with zeros to 16 bytes, and a longer name is cut to 16.
    padded.resize(16, '\0');
    b.insert(b.end(), padded.begin(), padded.end());
  }
  return b;
}

}  // namespace mx_test
