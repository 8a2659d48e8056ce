// The mixer: voices, their streams and the mixing pass.
#include "media/mixer.h"

#include <dsound_test.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace kzmedia {

namespace {

std::mutex g_mixerMutex;  // guards g_mixer and g_capture
std::weak_ptr<Mixer> g_mixer;
bool g_capture = false;

// The mix passes unchanged up to this level; above it a soft knee bends it towards full scale, so
// voices that add up past full scale are never clipped by the conversion to the device format.
constexpr float kLimitThreshold = 0.8f;

// Source bytes read per step of a voice: enough for a period of most sources, small enough to
// keep the read-ahead of a looping voice short.
constexpr size_t kSourceScratchBytes = 16384;

}  // namespace

float AttenuationGain(long hundredthsOfDb) {
  if (hundredthsOfDb <= -10000) return 0.0f;
  if (hundredthsOfDb >= 0) return 1.0f;
  return std::pow(10.0f, static_cast<float>(hundredthsOfDb) / 2000.0f);
}

float SoftLimit(float x) {
  const float magnitude = std::fabs(x);
  if (!(magnitude > kLimitThreshold)) return x;  // a NaN passes as it came
  constexpr float kKnee = 1.0f - kLimitThreshold;
  // Continuous in value and slope at the threshold, below 1 for every input.
  const float bent = kLimitThreshold + kKnee * std::tanh((magnitude - kLimitThreshold) / kKnee);
  return std::copysign(std::min(bent, 1.0f), x);
}

// ---- Voice ----

Voice::Voice(SDL_AudioFormat format, int channels, int rate) {
  // The stream's flush pads the resampler with zero bytes of its input format, full negative
  // scale in unsigned 8-bit: such a source is widened to signed 16-bit, whose zero is silence.
  widen_ = format == AUDIO_U8;
  stream_ = SDL_NewAudioStream(widen_ ? AUDIO_S16SYS : format, static_cast<Uint8>(channels), rate, AUDIO_F32SYS, 2,
                               kMixRate);
  frameBytes_ = channels * static_cast<int>(SDL_AUDIO_BITSIZE(format) / 8);
  rate_ = rate;
}

Voice::~Voice() {
  Detach();
  if (stream_) SDL_FreeAudioStream(stream_);
}

void Voice::Attach(std::shared_ptr<Mixer> mixer) {
  if (!mixer || mixer_) return;
  auto guard = mixer->Guard();
  mixer->voices_.push_back(this);
  mixer_ = std::move(mixer);
}

void Voice::Detach() {
  if (!mixer_) return;
  {
    auto guard = mixer_->Guard();
    auto& list = mixer_->voices_;
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
  }
  mixer_.reset();
}

void Voice::StartLocked() {
  if (playing_) return;
  playing_ = true;
  drained_ = false;
}

void Voice::StopLocked() {
  playing_ = false;
  ClearLocked();
}

void Voice::ClearLocked() {
  if (stream_) SDL_AudioStreamClear(stream_);
  drained_ = false;
  sourceFrames_ = mixedFrames_ = mixedEnd_ = 0;
}

void Voice::DrainLocked(uint8_t* sourceScratch, size_t scratchBytes) {
  // SDL's stream keeps back the last ~10 ms of a source above the mix rate when it is flushed
  // (about 512 mixed frames): 1/16 s of the source's silence goes in first, so every frame of the
  // source comes out, and the voice ends where the source does (mixedEnd_).
  const size_t frameBytes = static_cast<size_t>(widen_ ? 2 * frameBytes_ : frameBytes_);
  const size_t chunk = scratchBytes / frameBytes * frameBytes;
  std::memset(sourceScratch, 0, chunk);  // silence in every format the stream takes from us
  for (size_t left = (static_cast<size_t>(rate_) / 16 + 1) * frameBytes; left > 0 && chunk > 0;) {
    const size_t n = std::min(left, chunk);
    if (SDL_AudioStreamPut(stream_, sourceScratch, static_cast<int>(n)) != 0) break;
    left -= n;
  }
  SDL_AudioStreamFlush(stream_);
  drained_ = true;
  mixedEnd_ = (sourceFrames_ * kMixRate + static_cast<uint64_t>(rate_) - 1) / static_cast<uint64_t>(rate_);
}

bool Voice::MixInto(float* out, int frames, uint8_t* sourceScratch, size_t scratchBytes, float* converted) {
  const int needBytes = frames * 2 * static_cast<int>(sizeof(float));
  // Source frames for this period, a few more for the resampler's look-ahead.
  const size_t perPeriod = (static_cast<size_t>(frames) * static_cast<size_t>(rate_) / kMixRate + 16) *
                           static_cast<size_t>(frameBytes_);
  // A widened source takes twice its bytes in the scratch.
  const size_t room = (widen_ ? scratchBytes / 2 : scratchBytes) / frameBytes_ * frameBytes_;
  const size_t step = std::max<size_t>(frameBytes_, std::min(perPeriod, room));
  while (!drained_ && SDL_AudioStreamAvailable(stream_) < needBytes) {
    size_t n = Produce(sourceScratch, step);
    if (n == 0) {
      DrainLocked(sourceScratch, scratchBytes);
      break;
    }
    sourceFrames_ += n / static_cast<size_t>(frameBytes_);
    if (widen_) {
      // From the last sample down, so that no byte is overwritten before it is read.
      for (size_t i = n; i-- > 0;) {
        const int16_t wide = static_cast<int16_t>((sourceScratch[i] - 128) * 256);
        std::memcpy(sourceScratch + 2 * i, &wide, sizeof wide);
      }
      n *= 2;
    }
    if (SDL_AudioStreamPut(stream_, sourceScratch, static_cast<int>(n)) != 0) {
      drained_ = true;
      mixedEnd_ = UINT64_MAX;  // whatever the stream still holds
      break;
    }
  }
  int want = needBytes;
  if (drained_ && mixedEnd_ - std::min(mixedEnd_, mixedFrames_) < static_cast<uint64_t>(frames))
    want = static_cast<int>(mixedEnd_ - std::min(mixedEnd_, mixedFrames_)) * 2 * static_cast<int>(sizeof(float));
  const int got = want > 0 ? std::max(0, SDL_AudioStreamGet(stream_, converted, want)) : 0;
  const int gotFrames = got / static_cast<int>(2 * sizeof(float));
  mixedFrames_ += static_cast<uint64_t>(gotFrames);
  const float left = gain_[0], right = gain_[1];
  for (int i = 0; i < gotFrames; ++i) {
    out[2 * i] += converted[2 * i] * left;
    out[2 * i + 1] += converted[2 * i + 1] * right;
  }
  return !(drained_ && (mixedFrames_ >= mixedEnd_ || (got < needBytes && SDL_AudioStreamAvailable(stream_) == 0)));
}

// ---- Mixer ----

std::shared_ptr<Mixer> Mixer::Acquire() {
  std::lock_guard<std::mutex> guard(g_mixerMutex);
  if (auto existing = g_mixer.lock()) return existing;
  std::shared_ptr<Mixer> mixer(new Mixer);
  mixer->sourceScratch_.resize(kSourceScratchBytes);
  mixer->converted_.resize(2 * kMixPeriodFrames);
  mixer->voices_.reserve(32);
  if (!g_capture && !mixer->OpenDevice()) return nullptr;
  g_mixer = mixer;
  return mixer;
}

std::shared_ptr<Mixer> Mixer::Current() {
  std::lock_guard<std::mutex> guard(g_mixerMutex);
  return g_mixer.lock();
}

bool Mixer::OpenDevice() {
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
  SDL_AudioSpec want{};
  want.freq = kMixRate;
  want.format = AUDIO_F32SYS;
  want.channels = 2;
  want.samples = kMixPeriodFrames;
  want.callback = &Mixer::Callback;
  want.userdata = this;
  SDL_AudioSpec have{};
  device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  if (device_ == 0) {
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return false;
  }
  SDL_PauseAudioDevice(device_, 0);
  return true;
}

Mixer::~Mixer() {
  if (device_ != 0) {
    SDL_CloseAudioDevice(device_);  // waits for a callback in progress
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
  }
}

void Mixer::Callback(void* user, Uint8* stream, int len) {
  static_cast<Mixer*>(user)->Mix(reinterpret_cast<float*>(stream), static_cast<size_t>(len) / (2 * sizeof(float)));
}

void Mixer::Mix(float* out, size_t frames) {
  auto guard = Guard();
  while (frames > 0) {
    const int n = static_cast<int>(std::min<size_t>(frames, kMixPeriodFrames));
    MixPeriod(out, n);
    out += 2 * static_cast<size_t>(n);
    frames -= static_cast<size_t>(n);
  }
}

void Mixer::MixPeriod(float* out, int frames) {
  std::fill(out, out + 2 * frames, 0.0f);
  for (Voice* voice : voices_) {
    if (!voice->playing_ || !voice->stream_) continue;
    voice->BeforeMixLocked();
    if (!voice->MixInto(out, frames, sourceScratch_.data(), sourceScratch_.size(), converted_.data())) {
      voice->playing_ = false;
      voice->ClearLocked();
      voice->EndedLocked();
    }
  }
  for (int i = 0; i < 2 * frames; ++i) out[i] = SoftLimit(out[i]);
}

int Mixer::PlayingVoices() {
  auto guard = Guard();
  int n = 0;
  for (const Voice* voice : voices_)
    if (voice->playing_) ++n;
  return n;
}

}  // namespace kzmedia

// ---- Test seam ----

void DSound_CaptureInstall(bool on) {
  std::lock_guard<std::mutex> guard(kzmedia::g_mixerMutex);
  kzmedia::g_capture = on;
}

bool DSound_CapturePull(float* stereo, size_t frames) {
  auto mixer = kzmedia::Mixer::Current();
  if (!mixer || mixer->HasDevice()) {
    std::fill(stereo, stereo + 2 * frames, 0.0f);
    return false;
  }
  mixer->Mix(stereo, frames);
  return true;
}

int DSound_MixRate() { return kzmedia::kMixRate; }
int DSound_MixPeriodFrames() { return kzmedia::kMixPeriodFrames; }

int DSound_PlayingVoices() {
  auto mixer = kzmedia::Mixer::Current();
  return mixer ? mixer->PlayingVoices() : 0;
}

bool DSound_MixerExists() { return kzmedia::Mixer::Current() != nullptr; }
