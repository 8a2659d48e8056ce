// What a music file holds: standard MIDI files (checked event by event, so that the
// synthesiser's player only meets files it can read), RMID files and WAV files.
#include <cstring>

#include "common/little_endian.h"
#include "media/music_internal.h"

namespace kzmedia {

namespace {

using kzplatform::Le32;

bool Is(const uint8_t* p, const char* tag) { return std::memcmp(p, tag, 4) == 0; }

// The "data" chunk of an RMID file: RIFF chunks, padded to an even size.
bool RmidData(const uint8_t* bytes, size_t size, std::vector<uint8_t>* out) {
  uint64_t chunk = 12;
  while (chunk + 8 <= size) {
    const uint64_t payload = chunk + 8;
    const uint64_t length = Le32(bytes + chunk + 4);
    if (Is(bytes + chunk, "data")) {
      const uint64_t present = std::min<uint64_t>(length, size - payload);
      out->assign(bytes + payload, bytes + payload + present);
      return true;
    }
    chunk = payload + length + (length & 1);
  }
  return false;
}

uint32_t Be32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 | static_cast<uint32_t>(p[2]) << 8 |
         p[3];
}

// A variable-length quantity of at most four bytes.
bool VarLen(const uint8_t* bytes, size_t end, size_t* pos, uint32_t* value) {
  *value = 0;
  for (int i = 0; i < 4; ++i) {
    if (*pos >= end) return false;
    const uint8_t b = bytes[(*pos)++];
    *value = (*value << 7) | (b & 0x7F);
    if (!(b & 0x80)) return true;
  }
  return false;
}

// One track's events, up to and including its end-of-track event, inside [pos, end).
bool ValidTrack(const uint8_t* bytes, size_t pos, size_t end) {
  uint8_t running = 0;
  while (pos < end) {
    uint32_t delta, length;
    if (!VarLen(bytes, end, &pos, &delta) || pos >= end) return false;
    uint8_t status = bytes[pos];
    if (status < 0x80) {
      if (running == 0) return false;
      status = running;
    } else {
      ++pos;
    }
    if (status < 0xF0) {
      running = status;
      const size_t data = (status & 0xF0) == 0xC0 || (status & 0xF0) == 0xD0 ? 1 : 2;
      if (end - pos < data) return false;
      pos += data;
    } else if (status == 0xF0 || status == 0xF7) {
      running = 0;
      if (!VarLen(bytes, end, &pos, &length) || end - pos < length) return false;
      pos += length;
    } else if (status == 0xFF) {
      running = 0;
      if (pos >= end) return false;
      const uint8_t type = bytes[pos++];
      if (!VarLen(bytes, end, &pos, &length) || end - pos < length) return false;
      pos += length;
      if (type == 0x2F) return true;
    } else {
      return false;
    }
  }
  return false;
}

// A standard MIDI file the synthesiser's player can read: the header (format 0 to 2, at least
// one track, metrical timing) and as many whole, well-formed tracks as it announces.
bool ValidMidi(const uint8_t* bytes, size_t size) {
  if (size < 14 || !Is(bytes, "MThd")) return false;
  const uint32_t headerSize = Be32(bytes + 4);
  if (headerSize < 6 || headerSize > size - 8) return false;
  const unsigned format = bytes[8] << 8 | bytes[9];
  const unsigned tracks = bytes[10] << 8 | bytes[11];
  const unsigned division = bytes[12] << 8 | bytes[13];
  if (format > 2 || tracks == 0 || division == 0 || (division & 0x8000)) return false;
  uint64_t chunk = 8 + static_cast<uint64_t>(headerSize);
  unsigned found = 0;
  while (found < tracks && chunk + 8 <= size) {
    const uint64_t payload = chunk + 8;
    const uint64_t length = Be32(bytes + chunk + 4);
    if (length > size - payload) return false;
    if (Is(bytes + chunk, "MTrk")) {
      if (!ValidTrack(bytes, static_cast<size_t>(payload), static_cast<size_t>(payload + length))) return false;
      ++found;
    }
    chunk = payload + length;
  }
  return found == tracks;
}

void PutLe32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// A copy of a RIFF image whose size fields claim no more than the bytes present: SDL's reader
// allocates what a chunk claims before it reads, so a hostile size must not reach it.
std::vector<uint8_t> WithSizesCut(const uint8_t* bytes, size_t size) {
  std::vector<uint8_t> copy(bytes, bytes + size);
  if (Le32(copy.data() + 4) > size - 8) PutLe32(copy.data() + 4, static_cast<uint32_t>(size - 8));
  uint64_t chunk = 12;
  while (chunk + 8 <= size) {
    const uint64_t payload = chunk + 8;
    uint64_t length = Le32(copy.data() + chunk + 4);
    if (length > size - payload) {
      length = size - payload;
      PutLe32(copy.data() + chunk + 4, static_cast<uint32_t>(length));
    }
    chunk = payload + length + (length & 1);
  }
  return copy;
}

HRESULT ParseWave(const uint8_t* original, size_t size, SegmentContent* out) {
  if (size > static_cast<size_t>(INT32_MAX)) return DMUS_E_UNSUPPORTED_STREAM;
  const std::vector<uint8_t> image = WithSizesCut(original, size);
  const uint8_t* bytes = image.data();
  SDL_RWops* rw = SDL_RWFromConstMem(bytes, static_cast<int>(size));
  if (!rw) return E_OUTOFMEMORY;
  SDL_AudioSpec wav{};
  Uint8* samples = nullptr;
  Uint32 length = 0;
  if (!SDL_LoadWAV_RW(rw, 1, &wav, &samples, &length)) return DMUS_E_UNSUPPORTED_STREAM;
  const int frame = wav.channels * static_cast<int>(SDL_AUDIO_BITSIZE(wav.format) / 8);
  const bool usable = wav.channels >= 1 && wav.channels <= 8 && wav.freq >= DSBFREQUENCY_MIN &&
                      wav.freq <= DSBFREQUENCY_MAX && frame > 0;
  if (usable) {
    out->kind = SegmentContent::WAVE;
    out->bytes.assign(samples, samples + length / frame * frame);
    out->format = wav.format;
    out->channels = wav.channels;
    out->rate = wav.freq;
  }
  SDL_FreeWAV(samples);
  return usable ? S_OK : DMUS_E_UNSUPPORTED_STREAM;
}

}  // namespace

HRESULT ParseSegmentContent(const uint8_t* bytes, size_t size, SegmentContent* out) {
  if (!bytes || !out) return E_POINTER;
  if (size >= 4 && Is(bytes, "MThd")) {
    if (!ValidMidi(bytes, size)) return DMUS_E_UNSUPPORTED_STREAM;
    out->kind = SegmentContent::MIDI;
    out->bytes.assign(bytes, bytes + size);
    return S_OK;
  }
  if (size >= 12 && Is(bytes, "RIFF") && Is(bytes + 8, "RMID")) {
    std::vector<uint8_t> midi;
    if (!RmidData(bytes, size, &midi) || !ValidMidi(midi.data(), midi.size())) return DMUS_E_UNSUPPORTED_STREAM;
    out->kind = SegmentContent::MIDI;
    out->bytes = std::move(midi);
    return S_OK;
  }
  if (size >= 12 && Is(bytes, "RIFF") && Is(bytes + 8, "WAVE")) return ParseWave(bytes, size, out);
  return DMUS_E_UNSUPPORTED_STREAM;
}

}  // namespace kzmedia
