// MSZIP-compressed X files built in memory by the tests (and the fuzz seeds).
#pragma once

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace xfile_test {

// The compressed form of a body of total bytes, byteAt(i) each, after the header (binary or text):
// the inflated size, then MSZIP blocks of raw deflate data of at most 65535 bytes each. A block
// equal to the one before is packed once.
template <class ByteAt>
inline std::vector<uint8_t> Mszip(size_t total, ByteAt byteAt, const char* header = "xof 0303bzip0032") {
  std::vector<uint8_t> out(header, header + 16);
  auto put = [&](uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
  };
  put(static_cast<uint32_t>(total + 16), 4);
  std::vector<uint8_t> raw, previous, packed;
  for (size_t at = 0; at < total; at += 65535) {
    size_t n = std::min<size_t>(65535, total - at);
    raw.resize(n);
    for (size_t i = 0; i < n; ++i) raw[i] = byteAt(at + i);
    if (raw != previous) {
      packed.resize(70000);
      z_stream zs{};
      deflateInit2(&zs, 9, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
      zs.next_in = raw.data();
      zs.avail_in = static_cast<uInt>(n);
      zs.next_out = packed.data();
      zs.avail_out = static_cast<uInt>(packed.size());
      deflate(&zs, Z_FINISH);
      packed.resize(packed.size() - zs.avail_out);
      deflateEnd(&zs);
      previous = raw;
    }
    put(static_cast<uint32_t>(n), 2);
    put(static_cast<uint32_t>(packed.size() + 2), 2);
    out.push_back('C');
    out.push_back('K');
    out.insert(out.end(), packed.begin(), packed.end());
  }
  return out;
}

// A compressed binary body: head, then zeros bytes of zero, then tail.
inline std::vector<uint8_t> Compressed(const std::vector<uint8_t>& head, size_t zeros,
                                       const std::vector<uint8_t>& tail) {
  return Mszip(head.size() + zeros + tail.size(), [&](size_t i) -> uint8_t {
    if (i < head.size()) return head[i];
    if (i < head.size() + zeros) return 0;
    return tail[i - head.size() - zeros];
  });
}

// A compressed text body: head, then unit count times, then tail.
inline std::vector<uint8_t> CompressedText(const std::string& head, const std::string& unit, size_t count,
                                           const std::string& tail) {
  const size_t repeated = unit.size() * count;
  return Mszip(
      head.size() + repeated + tail.size(),
      [&](size_t i) -> uint8_t {
        if (i < head.size()) return static_cast<uint8_t>(head[i]);
        if (i < head.size() + repeated) return static_cast<uint8_t>(unit[(i - head.size()) % unit.size()]);
        return static_cast<uint8_t>(tail[i - head.size() - repeated]);
      },
      "xof 0303tzip0032");
}

}  // namespace xfile_test
