// The WAV reader: the RIFF walk that finds the format and the samples.
#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>

#include "audio/sound.h"
#include "core/byte_stream.h"

namespace {

constexpr size_t kFormatBytes = 16;  // the PCM fields read from a format chunk
constexpr uint16_t kTagExtensible = 0xFFFE;
// The format chunk of an extensible tag: 16 bytes, the extra size, valid bits, channel mask and a
// sub-format GUID whose first two bytes are a format tag and whose other 14 are these.
constexpr size_t kExtensibleBytes = 40;
constexpr uint8_t kSubFormatTail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                        0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

struct FOUND_FORMAT {
  bool Found = false;
  uint16_t Tag = 0;
  uint16_t SubTag = 0;  // of an extensible format; 0 when its sub-format names no tag
  uint16_t Channels = 0;
  uint32_t SamplesPerSec = 0;
  uint32_t AvgBytesPerSec = 0;
  uint16_t BlockAlign = 0;
  uint16_t BitsPerSample = 0;
};

bool ReadFormat(const uint8_t* payload, size_t present, FOUND_FORMAT* f) {
  BYTE_READER in(payload, present);
  *f = FOUND_FORMAT{};
  f->Found = true;
  in.U16(&f->Tag);
  in.U16(&f->Channels);
  in.U32(&f->SamplesPerSec);
  in.U32(&f->AvgBytesPerSec);
  in.U16(&f->BlockAlign);
  in.U16(&f->BitsPerSample);
  if (!in.Ok()) return false;
  if (f->Tag == kTagExtensible && present >= kExtensibleBytes) {
    const uint8_t* guid = payload + kExtensibleBytes - 16;
    if (std::memcmp(guid + 2, kSubFormatTail, sizeof kSubFormatTail) == 0)
      f->SubTag = static_cast<uint16_t>(guid[0] | guid[1] << 8);
  }
  return true;
}

WAVEFORMATEX FormatOf(const FOUND_FORMAT& f) {
  WAVEFORMATEX w{};
  w.wFormatTag = WAVE_FORMAT_PCM;
  w.nChannels = f.Channels;
  w.nSamplesPerSec = f.SamplesPerSec;
  w.nAvgBytesPerSec = f.AvgBytesPerSec;
  w.nBlockAlign = f.BlockAlign;
  w.wBitsPerSample = f.BitsPerSample;
  return w;
}

// The sound buffers play 8- and 16-bit PCM (the PCM tag, or the extensible one naming PCM) in
// the layouts and at the rates the device takes. Empty when the format plays, else the reason.
std::string NotPlayable(const FOUND_FORMAT& f) {
  char text[160];
  const uint16_t tag = f.Tag == kTagExtensible ? f.SubTag : f.Tag;
  if (tag == WAVE_FORMAT_PCM && (f.BitsPerSample == 8 || f.BitsPerSample == 16)) {
    char why[96];
    if (DSound_FormatCheck(FormatOf(f), why, sizeof why)) return {};
    std::snprintf(text, sizeof text, "%s: 再生できない形式です", why);
  } else if (f.Tag == kTagExtensible) {
    std::snprintf(text, sizeof text, "フォーマットタグ %u (サブフォーマット %u), %u ビット: 再生できない形式です",
                  unsigned{f.Tag}, unsigned{f.SubTag}, unsigned{f.BitsPerSample});
  } else {
    std::snprintf(text, sizeof text, "フォーマットタグ %u, %u ビット: 再生できない形式です", unsigned{f.Tag},
                  unsigned{f.BitsPerSample});
  }
  return text;
}

// True when a chunk header fits at offset and its identifier is four printable characters.
bool ChunkAt(const uint8_t* bytes, size_t size, uint64_t offset) {
  if (offset + 8 > size) return false;
  for (int i = 0; i < 4; ++i)
    if (bytes[offset + i] < 0x20 || bytes[offset + i] > 0x7E) return false;
  return true;
}

}  // namespace

bool Wave_Parse(const uint8_t* bytes, size_t size, WAVE_DATA* wave, std::string* reason) {
  std::string ignored;
  std::string& why = reason ? *reason : ignored;
  why.clear();
  if (!wave) return false;
  if (!bytes || size < 12 || std::memcmp(bytes, "RIFF", 4) != 0 || std::memcmp(bytes + 8, "WAVE", 4) != 0) {
    why = "RIFF WAVE 形式ではありません";
    return false;
  }

  FOUND_FORMAT format;
  uint64_t chunk = 12;  // 64-bit: a chunk size near 4 GiB must not wrap the offset
  while (chunk + 8 <= size) {
    BYTE_READER header(bytes + chunk, 8);
    char id[4];
    uint32_t payloadSize = 0;
    header.Bytes(id, 4);
    header.U32(&payloadSize);
    const uint64_t payload = chunk + 8;
    const size_t present = static_cast<size_t>(std::min<uint64_t>(payloadSize, size - payload));

    if (std::memcmp(id, "fmt", 3) == 0) {
      if (payloadSize < kFormatBytes || present < kFormatBytes || !ReadFormat(bytes + payload, present, &format)) {
        why = "fmt チャンクが短すぎます";
        return false;
      }
    } else if (std::memcmp(id, "data", 4) == 0) {
      if (format.Found) {
        why = NotPlayable(format);
        if (!why.empty()) return false;
      }
      uint64_t dataSize = payloadSize;
      if (dataSize > present) {
        dataSize = present;
        if (format.BlockAlign > 0) dataSize -= dataSize % format.BlockAlign;
      }
      if (dataSize > static_cast<uint64_t>(INT32_MAX)) {
        why = "data チャンクが大きすぎます";
        return false;
      }
      uint8_t* copy = new uint8_t[dataSize > 0 ? dataSize : 1];
      std::memcpy(copy, bytes + payload, static_cast<size_t>(dataSize));
      delete[] wave->Data;
      wave->Data = copy;
      wave->DataSize = static_cast<int32_t>(dataSize);
      wave->Format = FormatOf(format);
      return true;
    }
    // A chunk of odd size is followed by a pad byte. Some writers leave it out: where no chunk
    // starts after the pad but one starts right after the payload, that one is taken.
    chunk = payload + payloadSize;
    if (payloadSize % 2 == 1 && (ChunkAt(bytes, size, chunk + 1) || !ChunkAt(bytes, size, chunk))) ++chunk;
  }
  why = "data チャンクがありません";
  return false;
}
