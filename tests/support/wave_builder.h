// Builds RIFF WAVE files byte by byte for the tests: chunks in any order, with any size field,
// so that every variant of the format and every malformed file can be written down as data.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace wave_test {

struct Chunk {
  std::string id;                // four bytes
  std::vector<uint8_t> payload;  // the bytes written
  int64_t sizeField = -1;        // the size stored; -1: the payload's size
};

inline void Put16(std::vector<uint8_t>* out, uint32_t v) {
  out->push_back(static_cast<uint8_t>(v));
  out->push_back(static_cast<uint8_t>(v >> 8));
}
inline void Put32(std::vector<uint8_t>* out, uint32_t v) {
  Put16(out, v & 0xFFFF);
  Put16(out, v >> 16);
}

// A format payload of the usual 16 bytes (extra bytes appended when given).
inline std::vector<uint8_t> Fmt(int tag, int channels, int rate, int bits, std::vector<uint8_t> extra = {}) {
  std::vector<uint8_t> p;
  const int block = channels * bits / 8;
  Put16(&p, static_cast<uint32_t>(tag));
  Put16(&p, static_cast<uint32_t>(channels));
  Put32(&p, static_cast<uint32_t>(rate));
  Put32(&p, static_cast<uint32_t>(rate * block));
  Put16(&p, static_cast<uint32_t>(block));
  Put16(&p, static_cast<uint32_t>(bits));
  p.insert(p.end(), extra.begin(), extra.end());
  return p;
}

inline Chunk FmtChunk(int tag, int channels, int rate, int bits) { return {"fmt ", Fmt(tag, channels, rate, bits)}; }
inline Chunk DataChunk(std::vector<uint8_t> samples, int64_t sizeField = -1) {
  return {"data", std::move(samples), sizeField};
}

// "RIFF", the size of what follows, "WAVE" (or the given form) and the chunks, without pad bytes.
inline std::vector<uint8_t> Riff(const std::vector<Chunk>& chunks, const char* form = "WAVE") {
  std::vector<uint8_t> body(form, form + 4);
  for (const Chunk& c : chunks) {
    body.insert(body.end(), c.id.begin(), c.id.begin() + 4);
    Put32(&body, static_cast<uint32_t>(c.sizeField >= 0 ? c.sizeField : static_cast<int64_t>(c.payload.size())));
    body.insert(body.end(), c.payload.begin(), c.payload.end());
  }
  std::vector<uint8_t> out = {'R', 'I', 'F', 'F'};
  Put32(&out, static_cast<uint32_t>(body.size()));
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

}  // namespace wave_test
