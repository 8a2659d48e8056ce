// The Photoshop PSD reader (all numbers big-endian).
#include "render/psd.h"

#include "render/texture.h"

#include <win32_file.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

namespace {

bool ReadBytes(FILE* f, void* out, size_t n) { return std::fread(out, 1, n, f) == n; }

bool ReadU16(FILE* f, uint32_t* out) {
  uint8_t b[2];
  if (!ReadBytes(f, b, 2)) return false;
  *out = (static_cast<uint32_t>(b[0]) << 8) | b[1];
  return true;
}

bool ReadU32(FILE* f, uint32_t* out) {
  uint8_t b[4];
  if (!ReadBytes(f, b, 4)) return false;
  *out = (static_cast<uint32_t>(b[0]) << 24) | (static_cast<uint32_t>(b[1]) << 16) |
         (static_cast<uint32_t>(b[2]) << 8) | b[3];
  return true;
}

bool Skip(FILE* f, uint64_t n) {
  if (n == 0) return true;
  return std::fseek(f, static_cast<long>(n), SEEK_CUR) == 0;
}

// The header up to the compression field; false when refused.
bool PsdHeader(FILE* f, PSD_IMAGE* image, uint32_t* compression) {
  char signature[4];
  uint32_t version, channels, height, width, depth, mode, length;
  if (!ReadBytes(f, signature, 4) || std::memcmp(signature, "8BPS", 4) != 0) return false;
  if (!ReadU16(f, &version) || version != 1) return false;
  if (!Skip(f, 6)) return false;
  if (!ReadU16(f, &channels) || channels > 16) return false;
  if (!ReadU32(f, &height) || !ReadU32(f, &width)) return false;
  if (!ReadU16(f, &depth) || depth != 8) return false;
  if (!ReadU16(f, &mode) || mode != 3) return false;
  if (channels < 3) return false;  // RGB needs its three colour planes
  if (!Texture_SizeAccepted(width, height)) return false;
  for (int section = 0; section < 3; ++section)
    if (!ReadU32(f, &length) || !Skip(f, length)) return false;
  if (!ReadU16(f, compression) || *compression > 1) return false;
  image->Width = static_cast<int32_t>(width);
  image->Height = static_cast<int32_t>(height);
  image->Channels = static_cast<int32_t>(channels);
  image->Planes = static_cast<int32_t>(std::min(channels, 4u));
  return true;
}

// PackBits decodes a plane from a header byte n at a time: 0..127, the next n + 1 bytes are
// samples; 129..255, the next byte repeated 257 - n times; 128, nothing. The densest encoding
// is a run of 128 in two bytes, and a run stops at the end of its plane.
constexpr uint64_t kRunMax = 128;
uint64_t PackBitsSmallest(uint64_t plane, uint64_t planes) { return planes * ((plane + kRunMax - 1) / kRunMax * 2); }

// Decodes one plane from in; returns where its code ends (end when the data ran out, the rest of
// the plane then staying 0).
const uint8_t* PackBitsPlane(const uint8_t* in, const uint8_t* end, uint8_t* plane, size_t size) {
  size_t pos = 0;
  while (pos < size && in < end) {
    const int header = *in++;
    if (header < 128) {
      const size_t n = std::min<size_t>(static_cast<size_t>(header) + 1, static_cast<size_t>(end - in));
      const size_t kept = std::min(n, size - pos);
      std::memcpy(plane + pos, in, kept);
      pos += kept;
      in += n;
    } else if (header > 128) {
      if (in == end) break;
      const size_t n = std::min<size_t>(static_cast<size_t>(257 - header), size - pos);
      std::memset(plane + pos, *in++, n);
      pos += n;
    }
  }
  return in;
}

}  // namespace

PSD_IMAGE* PSD_Load(const char* path) {
  FILE* f = Win32_OpenFile(path, "rb");
  if (!f) return nullptr;
  std::unique_ptr<FILE, int (*)(FILE*)> closer(f, std::fclose);
  PSD_IMAGE header;
  uint32_t compression = 0;
  if (!PsdHeader(f, &header, &compression)) return nullptr;
  const uint64_t plane = static_cast<uint64_t>(header.Width) * static_cast<uint64_t>(header.Height);
  const uint64_t planes = static_cast<uint64_t>(header.Planes);
  const uint64_t held = Texture_BytesLeft(f);
  // PackBits: the row byte counts (two bytes a row of each channel, skipped), then the planes,
  // which must be producible from the bytes present. Raw: a byte a sample; a file cut inside
  // its samples is read as far as it goes.
  const uint64_t table = static_cast<uint64_t>(header.Height) * static_cast<uint64_t>(header.Channels) * 2;
  if (compression == 1 ? held < table || held - table < PackBitsSmallest(plane, planes)
                       : !Texture_CutPlausible(plane * planes, held))
    return nullptr;

  auto* image = new (std::nothrow) PSD_IMAGE(header);
  if (!image) return nullptr;
  const size_t planeSize = static_cast<size_t>(plane);
  image->Samples.assign(planeSize * static_cast<size_t>(planes), 0);
  if (compression == 0) {
    (void)std::fread(image->Samples.data(), 1, image->Samples.size(), f);
    return image;
  }
  std::vector<uint8_t> code;
  if (Skip(f, table)) {
    code.resize(static_cast<size_t>(held - table));
    code.resize(std::fread(code.data(), 1, code.size(), f));
  }
  const uint8_t* in = code.data();
  const uint8_t* end = in + code.size();
  for (size_t i = 0; i < planes; ++i) in = PackBitsPlane(in, end, image->Samples.data() + planeSize * i, planeSize);
  return image;
}

void PSD_ResolutionRead(float* horizontal, float* vertical, FILE* file, int byteCount) {
  if (!file) return;
  int64_t remaining = byteCount;
  while (remaining > 0) {
    uint8_t signature[4];
    uint32_t id, size;
    if (!ReadBytes(file, signature, 4) || !ReadU16(file, &id)) return;
    const int nameLength = std::fgetc(file);
    if (nameLength == EOF) return;
    const uint32_t nameSkip = static_cast<uint32_t>(nameLength) | 1u;
    if (!Skip(file, nameSkip) || !ReadU32(file, &size)) return;
    const uint64_t data = static_cast<uint64_t>(size) + (size & 1u);
    const uint64_t block = nameSkip + data + 11;
    if (block > static_cast<uint64_t>(remaining)) return;
    if (id == 1005) {
      uint32_t h, v, unit;
      if (data < 16) return;
      if (!ReadU32(file, &h) || !ReadU16(file, &unit) || !ReadU16(file, &unit) || !ReadU32(file, &v) ||
          !ReadU16(file, &unit) || !ReadU16(file, &unit))
        return;
      Skip(file, data - 16);
      if (horizontal) *horizontal = static_cast<float>(h) * 0.0006011963f;
      if (vertical) *vertical = static_cast<float>(v) * 0.0006011963f;
      return;
    }
    if (!Skip(file, data)) return;
    remaining -= static_cast<int64_t>(block);
  }
}
