// The process's one mixer: every voice (a sound buffer, a music synthesiser) is converted and
// resampled by its own SDL_AudioStream into float stereo at kMixRate and summed with its two
// channel gains, in SDL's audio callback or, with the capture sink of the tests, when asked.
//
// Locking: the mixer's mutex guards the voice list and every voice's mixing state (playing,
// gains, its stream and source position). The mixing pass holds it throughout; voices change
// their state only with it held (Mixer::Guard). Nothing outside this layer is called with it held.
#pragma once

#include <SDL.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace kzmedia {

constexpr int kMixRate = 48000;
constexpr int kMixPeriodFrames = 1024;

// Hundredths of a decibel of attenuation as an amplitude factor; -10000 and below is silence.
float AttenuationGain(long hundredthsOfDb);

// The mix's limiter, applied to every output sample: values up to 0.8 in magnitude unchanged, larger
// ones bent smoothly into (0.8, 1], so a sum of loud voices stays inside [-1, 1].
float SoftLimit(float x);

class Mixer;

// A source of samples. Construct, check Valid(), then Attach to a mixer; Detach before the
// source's own members go away (the destructor of a subclass), the mixer may be mixing it.
class Voice {
 public:
  Voice(SDL_AudioFormat format, int channels, int rate);
  virtual ~Voice();
  Voice(const Voice&) = delete;
  Voice& operator=(const Voice&) = delete;

  bool Valid() const { return stream_ != nullptr; }
  void Attach(std::shared_ptr<Mixer> mixer);
  void Detach();
  Mixer* Owner() const { return mixer_.get(); }

  // The calls below need the mixer lock.
  // Starts mixing (from where the source stands); a voice that plays already goes on.
  void StartLocked();
  // Stops mixing and drops what the stream had converted ahead.
  void StopLocked();
  // Drops what the stream had converted ahead (after the source position moved).
  void ClearLocked();
  bool PlayingLocked() const { return playing_; }
  void SetGainsLocked(float left, float right) {
    gain_[0] = left;
    gain_[1] = right;
  }

 protected:
  // Writes up to maxBytes (whole frames) of source bytes; 0 when the source has ended. Called
  // with the mixer lock held, on the mixing thread.
  virtual size_t Produce(uint8_t* out, size_t maxBytes) = 0;
  // The source ended and everything it gave was mixed; the voice stops by itself. Lock held.
  virtual void EndedLocked() {}
  // Called before each period the voice is mixed in (to follow settings such as a 3D
  // position). Lock held.
  virtual void BeforeMixLocked() {}

  int FrameBytes() const { return frameBytes_; }
  int Rate() const { return rate_; }

 private:
  friend class Mixer;
  // Adds frames of this voice to out (stereo float); false when the voice ended.
  bool MixInto(float* out, int frames, uint8_t* sourceScratch, size_t scratchBytes, float* converted);
  // The source has ended: its silence, then the stream's flush.
  void DrainLocked(uint8_t* sourceScratch, size_t scratchBytes);

  SDL_AudioStream* stream_ = nullptr;
  bool widen_ = false;  // unsigned 8-bit source bytes go to the stream as signed 16-bit
  int frameBytes_ = 0;
  int rate_ = 0;
  float gain_[2] = {1.0f, 1.0f};
  bool playing_ = false;
  bool drained_ = false;
  // Since the stream was last cleared: source frames put, mixed frames taken, and once drained
  // the mixed frames the source makes (what the stream gives past them is the silence put in).
  uint64_t sourceFrames_ = 0;
  uint64_t mixedFrames_ = 0;
  uint64_t mixedEnd_ = 0;
  std::shared_ptr<Mixer> mixer_;
};

class Mixer {
 public:
  // The process's mixer, made on first use: with an SDL audio device, or without one when the
  // capture sink is installed. Null when SDL has no audio device to give.
  static std::shared_ptr<Mixer> Acquire();
  // The mixer that exists now, if any.
  static std::shared_ptr<Mixer> Current();
  ~Mixer();

  std::unique_lock<std::mutex> Guard() { return std::unique_lock<std::mutex>(mutex_); }
  // Mixes frames of every playing voice into out (interleaved stereo), replacing its contents.
  void Mix(float* out, size_t frames);
  bool HasDevice() const { return device_ != 0; }
  int PlayingVoices();

 private:
  friend class Voice;
  Mixer() = default;
  bool OpenDevice();
  void MixPeriod(float* out, int frames);
  static void Callback(void* user, Uint8* stream, int len);

  std::mutex mutex_;
  std::vector<Voice*> voices_;
  std::vector<uint8_t> sourceScratch_;
  std::vector<float> converted_;
  SDL_AudioDeviceID device_ = 0;
};

}  // namespace kzmedia
