// The DirectSound device: primary and secondary buffers over the mixer.
#include <dsound.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "media/sample_voice.h"

namespace kzmedia {

// Fills the buffer with the format's silence (0x80 for unsigned 8-bit, else 0) and keeps only
// whole frames playable; for example, 16-bit stereo has 4-byte frames, so 1001 bytes leave 1000
// playable.
SampleVoice::SampleVoice(SDL_AudioFormat format, int channels, int rate, size_t bytes)
    : Voice(format, channels, rate), bytes_(bytes, format == AUDIO_U8 ? 0x80 : 0) {
  // A frame size of zero or less is treated as 1 so the division below cannot divide by zero.
  const size_t frame = FrameBytes() > 0 ? static_cast<size_t>(FrameBytes()) : 1;
  playable_ = bytes / frame * frame;
}

// An offset equal to the size is accepted. The offset is rounded down to a frame and capped at the
// playable length: with 4-byte frames, 1003 bytes and 1000 playable, an offset of 1003 gives
// position 1000.
bool SampleVoice::SetPositionLocked(size_t offset) {
  if (offset > bytes_.size()) return false;
  const size_t frame = static_cast<size_t>(FrameBytes());
  position_ = std::min(offset / frame * frame, playable_);
  ClearLocked();
  return true;
}

// Copies from the position up to the playable end and wraps to the start while repeats remain. A
// negative repeat count is never decremented, so it repeats without end; zero stops, and fewer
// than maxBytes are returned.
size_t SampleVoice::Produce(uint8_t* out, size_t maxBytes) {
  size_t written = 0;
  while (written < maxBytes && playable_ > 0) {
    if (position_ >= playable_) {
      if (repeatsLeft_ == 0) break;
      if (repeatsLeft_ > 0) --repeatsLeft_;
      position_ = 0;
    }
    const size_t n = std::min(maxBytes - written, playable_ - position_);
    std::memcpy(out + written, bytes_.data() + position_, n);
    written += n;
    position_ += n;
  }
  return written;
}

// Returns 0 for any format the check refuses; 8-bit maps to unsigned samples and 16-bit to signed
// little-endian.
SDL_AudioFormat PcmFormatOf(const WAVEFORMATEX& f) {
  if (!DSound_FormatCheck(f)) return 0;
  return f.wBitsPerSample == 8 ? AUDIO_U8 : AUDIO_S16LSB;
}

namespace {

// A primary buffer holds no data. Every call here is refused, so callers can only create and
// release it.
class PrimaryBuffer final : public RefCounted<IDirectSoundBuffer> {
 public:
  HRESULT Lock(DWORD, DWORD, LPVOID*, LPDWORD, LPVOID*, LPDWORD, DWORD) override { return DSERR_PRIORITYLEVELNEEDED; }
  HRESULT Unlock(LPVOID, DWORD, LPVOID, DWORD) override { return DSERR_INVALIDCALL; }
  HRESULT SetVolume(LONG) override { return DSERR_CONTROLUNAVAIL; }
  HRESULT SetPan(LONG) override { return DSERR_CONTROLUNAVAIL; }
  HRESULT Play(DWORD, DWORD, DWORD) override { return DSERR_INVALIDCALL; }
  HRESULT Stop() override { return DSERR_INVALIDCALL; }
  HRESULT SetCurrentPosition(DWORD) override { return DSERR_INVALIDCALL; }
};

class SecondaryBuffer final : public RefCounted<IDirectSoundBuffer> {
 public:
  SecondaryBuffer(SDL_AudioFormat format, int channels, int rate, size_t bytes)
      : voice_(format, channels, rate, bytes) {}
  // On false the voice is not attached, and the caller releases the buffer.
  bool Start(std::shared_ptr<Mixer> mixer) {
    if (!voice_.Valid()) return false;
    voice_.Attach(std::move(mixer));
    return true;
  }

  // A range running past the end wraps into a second region at the start. For example, size 1000,
  // offset 900 and 300 bytes give 100 bytes at 900 and 200 bytes at 0. DSBLOCK_ENTIREBUFFER
  // replaces the byte count, but the offset is still checked.
  HRESULT Lock(DWORD offset, DWORD bytes, LPVOID* region1, LPDWORD bytes1, LPVOID* region2, LPDWORD bytes2,
               DWORD flags) override {
    if (!region1 || !bytes1) return DSERR_INVALIDPARAM;
    const size_t size = voice_.Size();
    if (flags & DSBLOCK_ENTIREBUFFER) bytes = static_cast<DWORD>(size);
    if (flags & DSBLOCK_FROMWRITECURSOR) return DSERR_INVALIDPARAM;  // no write cursor here
    if (offset >= size || bytes == 0 || bytes > size) return DSERR_INVALIDPARAM;
    const size_t first = std::min<size_t>(bytes, size - offset);
    const size_t second = bytes - first;
    if (second > 0 && (!region2 || !bytes2)) return DSERR_INVALIDPARAM;
    *region1 = voice_.Data() + offset;
    *bytes1 = static_cast<DWORD>(first);
    if (region2) *region2 = second > 0 ? voice_.Data() : nullptr;
    if (bytes2) *bytes2 = static_cast<DWORD>(second);
    return DS_OK;
  }
  // The regions handed out by Lock point straight into the voice's bytes, so there is nothing to
  // copy back. This only checks that each non-empty region lies inside the buffer.
  HRESULT Unlock(LPVOID region1, DWORD bytes1, LPVOID region2, DWORD bytes2) override {
    uint8_t* begin = voice_.Data();
    uint8_t* end = begin + voice_.Size();
    auto inside = [&](LPVOID p, DWORD n) {
      auto* b = static_cast<uint8_t*>(p);
      return n == 0 || (b >= begin && b <= end && n <= static_cast<size_t>(end - b));
    };
    return inside(region1, bytes1) && inside(region2, bytes2) ? DS_OK : DSERR_INVALIDPARAM;
  }
  HRESULT SetVolume(LONG volume) override {
    if (volume < DSBVOLUME_MIN || volume > DSBVOLUME_MAX) return DSERR_INVALIDPARAM;
    volume_ = volume;
    ApplyGains();
    return DS_OK;
  }
  HRESULT SetPan(LONG pan) override {
    if (pan < DSBPAN_LEFT || pan > DSBPAN_RIGHT) return DSERR_INVALIDPARAM;
    pan_ = pan;
    ApplyGains();
    return DS_OK;
  }
  // A looping play sets repeats to -1, which Produce never counts down; a plain play sets 0 and
  // ends after one pass.
  HRESULT Play(DWORD, DWORD, DWORD flags) override {
    auto guard = voice_.Owner()->Guard();
    voice_.SetRepeatsLocked((flags & DSBPLAY_LOOPING) ? -1 : 0);
    voice_.StartLocked();
    return DS_OK;
  }
  HRESULT Stop() override {
    auto guard = voice_.Owner()->Guard();
    voice_.StopLocked();
    return DS_OK;
  }
  HRESULT SetCurrentPosition(DWORD position) override {
    auto guard = voice_.Owner()->Guard();
    return voice_.SetPositionLocked(position) ? DS_OK : DSERR_INVALIDPARAM;
  }

 private:
  // The volume's gain applies to both channels. A pan above zero further attenuates the first gain
  // by -pan, and a pan below zero attenuates the second by pan.
  void ApplyGains() {
    const float gain = AttenuationGain(volume_);
    auto guard = voice_.Owner()->Guard();
    voice_.SetGainsLocked(gain * AttenuationGain(pan_ > 0 ? -pan_ : 0), gain * AttenuationGain(pan_ < 0 ? pan_ : 0));
  }

  SampleVoice voice_;
  // Both settings are kept so that each setter can recompute both gains together.
  LONG volume_ = 0;
  LONG pan_ = 0;
};

class Device final : public RefCounted<IDirectSound> {
 public:
  explicit Device(std::shared_ptr<Mixer> mixer) : mixer_(std::move(mixer)) {}

  HRESULT CreateSoundBuffer(LPCDSBUFFERDESC desc, LPDIRECTSOUNDBUFFER* buffer, LPUNKNOWN outer) override {
    if (!buffer) return DSERR_INVALIDPARAM;
    *buffer = nullptr;
    // *buffer is already null, so every failure leaves it null. A dwSize reaching at least
    // guid3DAlgorithm's offset is accepted, so the shorter form of the struct is allowed.
    if (!desc || desc->dwSize < offsetof(DSBUFFERDESC, guid3DAlgorithm) || outer) return DSERR_INVALIDPARAM;
    if (desc->dwFlags & DSBCAPS_PRIMARYBUFFER) {
      if (desc->dwBufferBytes != 0 || desc->lpwfxFormat) return DSERR_INVALIDPARAM;
      *buffer = new PrimaryBuffer;
      return DS_OK;
    }
    if (!desc->lpwfxFormat) return DSERR_INVALIDPARAM;
    if (desc->dwBufferBytes < DSBSIZE_MIN || desc->dwBufferBytes > DSBSIZE_MAX) return DSERR_INVALIDPARAM;
    const WAVEFORMATEX& format = *desc->lpwfxFormat;
    const SDL_AudioFormat sdlFormat = PcmFormatOf(format);
    if (sdlFormat == 0) return DSERR_BADFORMAT;
    auto* made = new SecondaryBuffer(sdlFormat, format.nChannels, static_cast<int>(format.nSamplesPerSec),
                                     desc->dwBufferBytes);
    // Release undoes the creation when the voice cannot start; nothing is handed out.
    if (!made->Start(mixer_)) {
      made->Release();
      return DSERR_BADFORMAT;
    }
    *buffer = made;
    return DS_OK;
  }
  HRESULT SetCooperativeLevel(HWND, DWORD level) override {
    // Only levels 1 to 3 pass; the window is ignored and no state is kept.
    return level >= 1 && level <= 3 ? DS_OK : DSERR_INVALIDPARAM;
  }

 private:
  std::shared_ptr<Mixer> mixer_;
};

}  // namespace
}  // namespace kzmedia

// On refusal the reason is written into why when it is given. refuse always passes three numbers,
// and formats using fewer ignore the rest. For example, 16-bit stereo needs nBlockAlign 4.
bool DSound_FormatCheck(const WAVEFORMATEX& f, char* why, size_t whySize) {
  auto refuse = [&](const char* text, unsigned a, unsigned b = 0, unsigned c = 0) {
    if (why && whySize > 0) std::snprintf(why, whySize, text, a, b, c);
    return false;
  };
  if (f.nChannels < 1 || f.nChannels > 8) return refuse("チャンネル数 %u", f.nChannels);
  if (f.nSamplesPerSec < DSBFREQUENCY_MIN || f.nSamplesPerSec > DSBFREQUENCY_MAX)
    return refuse("サンプリングレート %u Hz", static_cast<unsigned>(f.nSamplesPerSec));
  if (f.wBitsPerSample != 8 && f.wBitsPerSample != 16) return refuse("%u ビット", f.wBitsPerSample);
  if (f.nBlockAlign != f.nChannels * (f.wBitsPerSample / 8))
    return refuse("%u ビット %u チャンネルでブロックアライン %u", f.wBitsPerSample, f.nChannels, f.nBlockAlign);
  if (why && whySize > 0) why[0] = '\0';
  return true;
}

// Only the default device (a null guid) is served. Aggregation is refused, and a missing mixer is
// reported as no driver.
HRESULT DirectSoundCreate(LPCGUID guid, LPDIRECTSOUND* sound, LPUNKNOWN outer) {
  if (!sound) return DSERR_INVALIDPARAM;
  *sound = nullptr;
  if (outer) return DSERR_INVALIDPARAM;
  if (guid) return DSERR_NODRIVER;
  std::shared_ptr<kzmedia::Mixer> mixer = kzmedia::Mixer::Acquire();
  if (!mixer) return DSERR_NODRIVER;
  *sound = new kzmedia::Device(std::move(mixer));
  return DS_OK;
}
