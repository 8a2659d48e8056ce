// The Photoshop PSD reader (all numbers big-endian).
#include "render/psd.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "render/texture_limits.h"

namespace {

bool ReadU16(BYTE_READER& in, uint32_t* out) {
  uint16_t v;
  if (!in.U16(&v)) return false;
  *out = v;
  return true;
}

// The header up to the compression field; false when refused.
bool PsdHeader(BYTE_READER& in, PSD_IMAGE* image, uint32_t* compression) {
  char signature[4];
  uint32_t version, channels, height, width, depth, mode, length;
  if (!in.Bytes(signature, 4) || std::memcmp(signature, "8BPS", 4) != 0) return false;
  if (!ReadU16(in, &version) || version != 1) return false;
  if (!in.Skip(6)) return false;
  if (!ReadU16(in, &channels) || channels > 16) return false;
  if (!in.U32(&height) || !in.U32(&width)) return false;
  if (!ReadU16(in, &depth) || depth != 8) return false;
  if (!ReadU16(in, &mode) || mode != 3) return false;
  if (channels < 3) return false;  // RGB needs its three colour planes
  if (!Texture_SizeAccepted(width, height)) return false;
  for (int section = 0; section < 3; ++section)
    if (!in.U32(&length) || !in.Skip(length)) return false;
  if (!ReadU16(in, compression) || *compression > 1) return false;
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
  std::vector<uint8_t> bytes;
  if (!ByteStream_LoadFile(path, &bytes)) return nullptr;
  BYTE_READER in(bytes.data(), bytes.size());
  in.BigEndian();
  PSD_IMAGE header;
  uint32_t compression = 0;
  if (!PsdHeader(in, &header, &compression)) return nullptr;
  const uint64_t plane = static_cast<uint64_t>(header.Width) * static_cast<uint64_t>(header.Height);
  const uint64_t planes = static_cast<uint64_t>(header.Planes);
  const uint64_t held = in.Remaining();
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
    in.Bytes(image->Samples.data(), std::min(image->Samples.size(), in.Remaining()));
    return image;
  }
  in.Skip(static_cast<size_t>(table));
  const uint8_t* code = bytes.data() + in.Offset();
  const uint8_t* end = bytes.data() + bytes.size();
  for (size_t i = 0; i < planes; ++i) code = PackBitsPlane(code, end, image->Samples.data() + planeSize * i, planeSize);
  return image;
}

void PSD_ResolutionRead(float* horizontal, float* vertical, BYTE_READER* in, int byteCount) {
  if (!in) return;
  in->BigEndian();
  int64_t remaining = byteCount;
  while (remaining > 0) {
    uint8_t signature[4], nameLength;
    uint16_t id;
    uint32_t size;
    if (!in->Bytes(signature, 4) || !in->U16(&id) || !in->U8(&nameLength)) return;
    const uint32_t nameSkip = static_cast<uint32_t>(nameLength) | 1u;
    if (!in->Skip(nameSkip) || !in->U32(&size)) return;
    const uint64_t data = static_cast<uint64_t>(size) + (size & 1u);
    const uint64_t block = nameSkip + data + 11;
    if (block > static_cast<uint64_t>(remaining)) return;
    if (id == 1005) {
      uint32_t h, v;
      uint16_t unit;
      if (data < 16) return;
      if (!in->U32(&h) || !in->U16(&unit) || !in->U16(&unit) || !in->U32(&v) || !in->U16(&unit) || !in->U16(&unit))
        return;
      in->Skip(static_cast<size_t>(data - 16));
      if (horizontal) *horizontal = static_cast<float>(h) * 0.0006011963f;
      if (vertical) *vertical = static_cast<float>(v) * 0.0006011963f;
      return;
    }
    if (!in->Skip(static_cast<size_t>(data))) return;
    remaining -= static_cast<int64_t>(block);
  }
}
