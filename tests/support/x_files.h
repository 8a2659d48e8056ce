// MSZIP-compressed X files built in memory by the tests (and the fuzz seeds).
#pragma once

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace xfile_test {

// The compressed form of a body after the header (binary or text): the inflated size, then MSZIP
// blocks of raw deflate data of at most 65535 bytes each. The body is head, then unit count
// times, then tail; a block equal to the one before is packed once.
inline std::vector<uint8_t> Mszip(const std::string& head, const std::string& unit, size_t count,
                                  const std::string& tail, const char* header) {
  std::vector<uint8_t> out(header, header + 16);
  auto put = [&](uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
  };
  const size_t repeated = unit.size() * count, total = head.size() + repeated + tail.size();
  put(static_cast<uint32_t>(total + 16), 4);
  std::string pattern;  // the unit repeated past a block's length, read from any phase
  while (!unit.empty() && pattern.size() < 65535 + unit.size()) pattern += unit;
  std::string raw, previous;
  std::vector<uint8_t> packed;
  for (size_t at = 0; at < total; at += 65535) {
    const size_t n = std::min<size_t>(65535, total - at);
    raw.clear();
    for (size_t i = at; i < at + n;) {
      if (i < head.size()) {
        const size_t k = std::min(head.size(), at + n) - i;
        raw.append(head, i, k);
        i += k;
      } else if (i < head.size() + repeated) {
        const size_t k = std::min(head.size() + repeated, at + n) - i;
        raw.append(pattern, (i - head.size()) % unit.size(), k);
        i += k;
      } else {
        const size_t k = at + n - i;
        raw.append(tail, i - head.size() - repeated, k);
        i += k;
      }
    }
    if (raw != previous) {
      packed.resize(70000);
      z_stream zs{};
      deflateInit2(&zs, 9, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
      zs.next_in = reinterpret_cast<Bytef*>(raw.data());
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
  return Mszip(std::string(head.begin(), head.end()), std::string(1, '\0'), zeros,
               std::string(tail.begin(), tail.end()), "xof 0303bzip0032");
}

// A compressed text body: head, then unit count times, then tail.
inline std::vector<uint8_t> CompressedText(const std::string& head, const std::string& unit, size_t count,
                                           const std::string& tail) {
  return Mszip(head, unit, count, tail, "xof 0303tzip0032");
}

}  // namespace xfile_test
