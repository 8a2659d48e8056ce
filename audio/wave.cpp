// The WAV reader: the RIFF walk that finds the format and the samples.
#include <algorithm>
#include <climits>
#include <cstring>

#include "audio/sound.h"
#include "core/byte_stream.h"

namespace {

constexpr size_t kFormatBytes = 16;  // the PCM fields read from a format chunk

struct FOUND_FORMAT {
  uint16_t Channels = 0;
  uint32_t SamplesPerSec = 0;
  uint32_t AvgBytesPerSec = 0;
  uint16_t BlockAlign = 0;
  uint16_t BitsPerSample = 0;
};

bool ReadFormat(const uint8_t* payload, size_t present, FOUND_FORMAT* f) {
  BYTE_READER in(payload, present);
  uint16_t tag = 0;
  in.U16(&tag);  // the tag is taken as PCM whatever it says
  in.U16(&f->Channels);
  in.U32(&f->SamplesPerSec);
  in.U32(&f->AvgBytesPerSec);
  in.U16(&f->BlockAlign);
  in.U16(&f->BitsPerSample);
  return in.Ok();
}

}  // namespace

bool Wave_Parse(const uint8_t* bytes, size_t size, WAVE_DATA* wave, const char** reason) {
  const char* ignored = nullptr;
  const char*& why = reason ? *reason : ignored;
  why = "";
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
      wave->Format.wFormatTag = WAVE_FORMAT_PCM;
      wave->Format.nChannels = format.Channels;
      wave->Format.nSamplesPerSec = format.SamplesPerSec;
      wave->Format.nAvgBytesPerSec = format.AvgBytesPerSec;
      wave->Format.nBlockAlign = format.BlockAlign;
      wave->Format.wBitsPerSample = format.BitsPerSample;
      wave->Format.cbSize = 0;
      return true;
    }
    chunk = payload + payloadSize;
  }
  why = "data チャンクがありません";
  return false;
}
