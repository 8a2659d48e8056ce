// Little-endian bytes for the tests' builders of binary files: writers that append to a plain
// byte vector, and a byte list with named marks at the offsets of chosen fields.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace test_bytes {

using Bytes = std::vector<uint8_t>;

inline void I16(Bytes& b, int v) {
  b.push_back(static_cast<uint8_t>(v & 0xFF));
  b.push_back(static_cast<uint8_t>((v >> 8) & 0xFF));
}
inline void I32(Bytes& b, int32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i)));
}
inline void F32(Bytes& b, float f) {
  uint32_t u;
  std::memcpy(&u, &f, 4);
  I32(b, static_cast<int32_t>(u));
}
inline void Floats(Bytes& b, const float* f, int n) {
  for (int i = 0; i < n; ++i) F32(b, f[i]);
}

// Bytes with named marks: Mark records the offset of the field written next, the Patch writers
// overwrite a field at its mark.
class MarkedBytes {
 public:
  std::vector<uint8_t> data;
  std::map<std::string, size_t> marks;

  void Mark(const std::string& name) { marks[name] = data.size(); }
  void U8(int v) { data.push_back(static_cast<uint8_t>(v)); }
  void I16(int v) { Raw(static_cast<uint16_t>(v)); }
  void U16(int v) { Raw(static_cast<uint16_t>(v)); }
  void I32(int64_t v) { Raw(static_cast<uint32_t>(v)); }
  void F32(float v) { Raw(v); }
  // An int32 length and the bytes of s.
  void Str(const std::string& s) {
    I32(static_cast<int64_t>(s.size()));
    data.insert(data.end(), s.begin(), s.end());
  }
  void PatchI32(const std::string& mark, int64_t v) {
    const uint32_t u = static_cast<uint32_t>(v);
    std::memcpy(&data.at(marks.at(mark)), &u, 4);
  }
  void PatchI16(const std::string& mark, int v) {
    const uint16_t u = static_cast<uint16_t>(v);
    std::memcpy(&data.at(marks.at(mark)), &u, 2);
  }
  void PatchU8(const std::string& mark, int v) { data.at(marks.at(mark)) = static_cast<uint8_t>(v); }

 private:
  template <class T>
  void Raw(T v) {
    uint8_t b[sizeof(T)];
    std::memcpy(b, &v, sizeof v);
    data.insert(data.end(), b, b + sizeof(T));
  }
};

}  // namespace test_bytes
