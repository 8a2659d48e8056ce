// Little-endian fields of the files the platform reads (X files, BMP, TGA, DDS, RIFF chunks). They
// read and do not bound: the caller has already checked that the bytes are there.
#pragma once

#include <cstdint>

namespace kzplatform {

inline uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

inline uint32_t Le32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}

}  // namespace kzplatform
