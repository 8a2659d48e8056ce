// The DirectSound device and its mixer, heard through the capture sink: what reaches the output
// for each buffer setting, format conversion and resampling, looping, the limiter of loud sums,
// and refused formats.
#include <SDL.h>
#include <dsound.h>
#include <dsound_test.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>
#include <utility>
#include <vector>

#include "support/tone.h"

namespace {

// Block alignment is channels times bytes per sample, e.g. 2 channels of 16 bits give 4 and then
// 88200 bytes a second at 22050 Hz; 12 bits give 1*12/8 = 1 by integer division.
WAVEFORMATEX Pcm(int channels, int rate, int bits) {
  WAVEFORMATEX f{};
  f.wFormatTag = WAVE_FORMAT_PCM;
  f.nChannels = static_cast<WORD>(channels);
  f.nSamplesPerSec = static_cast<DWORD>(rate);
  f.wBitsPerSample = static_cast<WORD>(bits);
  f.nBlockAlign = static_cast<WORD>(channels * bits / 8);
  f.nAvgBytesPerSec = f.nBlockAlign * f.nSamplesPerSec;
  return f;
}

class MixerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Installed before the device is created, so the mixer fills Pull's buffers on demand instead
    // of an audio device.
    DSound_CaptureInstall(true);
    ASSERT_EQ(DirectSoundCreate(nullptr, &ds_, nullptr), DS_OK);
    ASSERT_TRUE(DSound_MixerExists());
  }
  void TearDown() override {
    // Buffers are released before the device; once both are gone the mixer must have shut down.
    for (IDirectSoundBuffer* b : buffers_) b->Release();
    if (ds_) ds_->Release();
    DSound_CaptureInstall(false);
    EXPECT_FALSE(DSound_MixerExists());
  }

  // A secondary buffer holding bytes of format.
  IDirectSoundBuffer* Buffer(const WAVEFORMATEX& format, const std::vector<uint8_t>& bytes) {
    // A local copy gives lpwfxFormat something to point at during the call.
    WAVEFORMATEX f = format;
    DSBUFFERDESC desc{};
    desc.dwSize = sizeof desc;
    // Volume and pan can be set only on buffers created with these control flags.
    desc.dwFlags = DSBCAPS_CTRLPAN | DSBCAPS_CTRLVOLUME;
    desc.dwBufferBytes = static_cast<DWORD>(bytes.size());
    desc.lpwfxFormat = &f;
    IDirectSoundBuffer* b = nullptr;
    EXPECT_EQ(ds_->CreateSoundBuffer(&desc, &b, nullptr), DS_OK);
    if (!b) return nullptr;
    void* p1 = nullptr;
    void* p2 = nullptr;
    DWORD n1 = 0, n2 = 0;
    // Locking from 0 for the whole size never wraps, so the second region stays empty.
    EXPECT_EQ(b->Lock(0, desc.dwBufferBytes, &p1, &n1, &p2, &n2, 0), DS_OK);
    EXPECT_EQ(n1, desc.dwBufferBytes);
    EXPECT_EQ(n2, 0u);
    std::memcpy(p1, bytes.data(), n1);
    EXPECT_EQ(b->Unlock(p1, n1, p2, n2), DS_OK);
    // Recorded so TearDown releases it.
    buffers_.push_back(b);
    return b;
  }

  // Interleaved stereo floats, two per frame, mixed on demand through the capture sink.
  std::vector<float> Pull(size_t frames) {
    std::vector<float> out(2 * frames);
    EXPECT_TRUE(DSound_CapturePull(out.data(), frames));
    return out;
  }

  IDirectSound* ds_ = nullptr;
  std::vector<IDirectSoundBuffer*> buffers_;
};

TEST_F(MixerTest, VolumeAndPanScaleTheChannels) {
  const int rate = DSound_MixRate();
  // At the mixer's own rate, so no resampling blurs the peaks.
  const auto sine = tone::SinePcm(rate, 1, 16, 1000.0, 0.5, rate / 2);
  struct Case {
    LONG volume, pan;
    double left, right;  // expected peak relative to full volume
  } cases[] = {
      {0, 0, 1.0, 1.0},      {-2000, 0, 0.1, 0.1}, {-10000, 0, 0.0, 0.0},     {0, 10000, 0.0, 1.0},
      {0, -10000, 1.0, 0.0}, {0, 2000, 0.1, 1.0},  {-2000, -2000, 0.1, 0.01},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "volume " << c.volume << " pan " << c.pan);
    IDirectSoundBuffer* b = Buffer(Pcm(1, rate, 16), sine);
    ASSERT_NE(b, nullptr);
    ASSERT_EQ(b->SetVolume(c.volume), DS_OK);
    ASSERT_EQ(b->SetPan(c.pan), DS_OK);
    ASSERT_EQ(b->Play(0, 0, 0), DS_OK);
    const auto out = Pull(rate / 4);
    const float full = 0.5f;
    // The tolerance is 1% of the expected peak, plus 1e-6 so a zero expectation needs near
    // silence.
    EXPECT_NEAR(tone::Peak(tone::Channel(out, 0)), c.left * full, 0.01 * c.left * full + 1e-6);
    EXPECT_NEAR(tone::Peak(tone::Channel(out, 1)), c.right * full, 0.01 * c.right * full + 1e-6);
    // Stopped so the next case is heard alone; the buffer stays in buffers_ until TearDown.
    b->Stop();
  }
}

TEST_F(MixerTest, SettingsOutsideTheirRangesAreRefused) {
  // 100 bytes of 8-bit silence, whose midpoint is 0x80.
  IDirectSoundBuffer* b = Buffer(Pcm(1, 22050, 8), std::vector<uint8_t>(100, 0x80));
  ASSERT_NE(b, nullptr);
  // Volume ranges from -10000 to 0; pan from -10000 to 10000.
  EXPECT_EQ(b->SetVolume(1), DSERR_INVALIDPARAM);
  EXPECT_EQ(b->SetVolume(-10001), DSERR_INVALIDPARAM);
  EXPECT_EQ(b->SetPan(10001), DSERR_INVALIDPARAM);
  EXPECT_EQ(b->SetCurrentPosition(101), DSERR_INVALIDPARAM);
  void *p1, *p2;
  DWORD n1, n2;
  // Offset 100 is one past the last byte.
  EXPECT_EQ(b->Lock(100, 1, &p1, &n1, &p2, &n2, 0), DSERR_INVALIDPARAM);
  EXPECT_EQ(b->Lock(0, 101, &p1, &n1, &p2, &n2, 0), DSERR_INVALIDPARAM);
  // A lock across the end wraps into the second region.
  ASSERT_EQ(b->Lock(90, 20, &p1, &n1, &p2, &n2, 0), DS_OK);
  EXPECT_EQ(n1, 10u);
  EXPECT_EQ(n2, 10u);
  EXPECT_EQ(static_cast<uint8_t*>(p1) - static_cast<uint8_t*>(p2), 90);
}

TEST_F(MixerTest, TonesPlayAtTheirPitchWhateverTheFormat) {
  struct Case {
    int rate, channels, bits;
    double hz;
  } cases[] = {{22050, 1, 8, 441.0}, {48000, 2, 16, 1000.0}, {44100, 2, 8, 523.25}, {11025, 1, 16, 220.0}};
  for (const Case& c : cases) {
    // Each case is resampled to the mixer's rate; mono sources must reach both output channels.
    SCOPED_TRACE(testing::Message() << c.rate << " Hz, " << c.channels << " ch, " << c.bits << " bits");
    IDirectSoundBuffer* b = Buffer(Pcm(c.channels, c.rate, c.bits),
                                   tone::SinePcm(c.rate, c.channels, c.bits, c.hz, 0.8, c.rate));
    ASSERT_NE(b, nullptr);
    ASSERT_EQ(b->Play(0, 0, 0), DS_OK);
    const auto out = Pull(DSound_MixRate() / 2);
    for (int ch = 0; ch < 2; ++ch) {
      EXPECT_NEAR(tone::Frequency(tone::Channel(out, ch), DSound_MixRate()), c.hz, c.hz * 0.01);
      EXPECT_NEAR(tone::Peak(tone::Channel(out, ch)), 0.8, 0.03);
    }
    b->Stop();
  }
}

TEST_F(MixerTest, SilentOneShotsStaySilentToTheirEndAtEveryRate) {
  // A resampled voice is flushed at its end; the flush must add silence in every format.
  struct Case {
    int rate, channels, bits;
  } cases[] = {{8000, 1, 8},  {11025, 1, 8},  {22050, 2, 8}, {44100, 1, 8},
               {48000, 1, 8}, {11025, 1, 16}, {22050, 2, 16}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.rate << " Hz, " << c.channels << " ch, " << c.bits << " bits");
    // 50 ms of sound, e.g. 1102 frames * 2 channels * 2 bytes = 4408 at 22050 Hz stereo 16-bit.
    const size_t bytes = static_cast<size_t>(c.rate / 20) * c.channels * (c.bits / 8);
    IDirectSoundBuffer* b = Buffer(Pcm(c.channels, c.rate, c.bits),
                                   std::vector<uint8_t>(bytes, c.bits == 8 ? 0x80 : 0));
    ASSERT_NE(b, nullptr);
    ASSERT_EQ(b->Play(0, 0, 0), DS_OK);
    // 100 ms pulled, twice the sound's length, so the voice must have ended by then.
    const auto out = Pull(DSound_MixRate() / 10);
    EXPECT_EQ(DSound_PlayingVoices(), 0) << "the one-shot ended";
    EXPECT_LE(tone::Peak(out), 1e-4f);
  }
}

TEST_F(MixerTest, LoopingBufferLoopsWithoutASeamAndOneShotStopsAtItsEnd) {
  // Ten cycles of 1 kHz at 24 kHz: the loop point falls on a zero crossing, so a seamless loop
  // is an unbroken sine after resampling.
  const int rate = 24000;
  // 240 frames at 24 kHz is 10 ms, ten 1 kHz cycles.
  const auto cycle = tone::SinePcm(rate, 1, 16, 1000.0, 0.5, 240);
  IDirectSoundBuffer* looped = Buffer(Pcm(1, rate, 16), cycle);
  ASSERT_NE(looped, nullptr);
  ASSERT_EQ(looped->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
  const int mixRate = DSound_MixRate();
  const auto out = tone::Channel(Pull(mixRate / 2), 0);  // 50 loops
  // The steepest step of a sine of amplitude A and frequency f at rate R is about 2*pi*f*A/R; a
  // seam would jump by more.
  const double maxStep = 2.0 * tone::kPi * 1000.0 / mixRate * 0.5;
  for (size_t i = 200; i + 1 < out.size(); ++i)
    ASSERT_LE(std::fabs(out[i + 1] - out[i]), maxStep * 1.05) << "at frame " << i;
  // Every window of 48 frames must still reach the 0.5 peak, so no loop pass drops out.
  for (size_t from = 200; from + 48 <= out.size(); from += 48)
    ASSERT_NEAR(tone::Peak(out, from, from + 48), 0.5, 0.02) << "in the cycle from " << from;
  EXPECT_NEAR(tone::Frequency(out, mixRate), 1000.0, 10.0);
  looped->Stop();

  // The same buffer played once: 10 ms of sound, then silence, and the voice ends.
  ASSERT_EQ(looped->SetCurrentPosition(0), DS_OK);
  ASSERT_EQ(looped->Play(0, 0, 0), DS_OK);
  const auto once = Pull(mixRate / 10);
  // 10 ms of sound is mixRate / 100 frames at the mixer's rate, give or take 8.
  EXPECT_NEAR(static_cast<double>(tone::AudibleFrames(once)), mixRate / 100.0, 8.0);
  EXPECT_EQ(DSound_PlayingVoices(), 0);
}

TEST_F(MixerTest, VoicesAddUpAndStopSilencesAtOnce) {
  const int rate = DSound_MixRate();
  // One second of 16-bit mono.
  std::vector<uint8_t> dc(2 * rate);
  for (size_t i = 0; i < dc.size(); i += 2) dc[i + 1] = 0x10;  // 4096 / 32768 = 0.125
  IDirectSoundBuffer* a = Buffer(Pcm(1, rate, 16), dc);
  IDirectSoundBuffer* b = Buffer(Pcm(1, rate, 16), dc);
  ASSERT_TRUE(a && b);
  a->Play(0, 0, 0);
  b->Play(0, 0, 0);
  auto out = Pull(DSound_MixPeriodFrames());
  // Two voices of 0.125 sum to 0.25, below the limiter's threshold, so the sum is exact.
  EXPECT_FLOAT_EQ(out[100], 0.25f);
  EXPECT_EQ(DSound_PlayingVoices(), 2);
  a->Stop();
  out = Pull(DSound_MixPeriodFrames());
  // Both the first and last sample of the next period hold only b's 0.125, so Stop takes effect at
  // once.
  EXPECT_FLOAT_EQ(out[0], 0.125f);
  EXPECT_FLOAT_EQ(out[2 * DSound_MixPeriodFrames() - 1], 0.125f);
  // Releasing a playing buffer stops it.
  b->Release();
  // Removed so TearDown does not release it a second time.
  buffers_.erase(std::find(buffers_.begin(), buffers_.end(), b));
  EXPECT_EQ(tone::AudibleFrames(Pull(DSound_MixPeriodFrames())), 0u);
}

TEST_F(MixerTest, LoudSumsAreLimitedInsideFullScaleAndQuietOnesPassUnchanged) {
  // 16-bit voices at the mixer's rate reach the mix unresampled: the plain sum of their samples is
  // known exactly.
  const int rate = DSound_MixRate();
  const int frames = rate / 10;
  struct Case {
    int voices;
    double amplitude;
  } cases[] = {{1, 0.5}, {1, 0.9}, {2, 0.9}, {4, 0.9}, {8, 0.9}};
  float lastPeak = 0.0f;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.voices << " voices of " << c.amplitude);
    const auto pcm = tone::SinePcm(rate, 1, 16, 220.0, c.amplitude, frames);
    std::vector<IDirectSoundBuffer*> playing;
    for (int v = 0; v < c.voices; ++v) {
      IDirectSoundBuffer* b = Buffer(Pcm(1, rate, 16), pcm);
      ASSERT_NE(b, nullptr);
      playing.push_back(b);
    }
    for (IDirectSoundBuffer* b : playing) ASSERT_EQ(b->Play(0, 0, 0), DS_OK);
    const auto out = Pull(static_cast<size_t>(frames));
    std::vector<std::pair<float, float>> curve;  // plain sum, what was mixed
    for (int i = 0; i < frames; ++i) {
      // Little-endian decode of frame i, e.g. bytes 0x33, 0x73 give 29491.
      const auto sample = static_cast<int16_t>(pcm[2 * i] | pcm[2 * i + 1] << 8);
      // With 2 voices, 29491 / 32768 * 2 is about 1.8, above the 0.8 threshold.
      const float plain = static_cast<float>(c.voices) * static_cast<float>(sample) / 32768.0f;
      const float mixed = out[2 * static_cast<size_t>(i)];
      ASSERT_LE(std::fabs(mixed), 1.0f) << "at frame " << i;
      // The mono voices reach both channels equally.
      ASSERT_EQ(out[2 * static_cast<size_t>(i) + 1], mixed);
      if (std::fabs(plain) <= 0.8f)
        ASSERT_NEAR(mixed, plain, 1e-6f) << "at frame " << i;  // unity gain below the threshold
      else
        ASSERT_TRUE(std::fabs(mixed) > 0.8f && std::fabs(mixed) <= std::fabs(plain) && (mixed > 0) == (plain > 0))
            << "at frame " << i << ": " << plain << " mixed as " << mixed;
      curve.emplace_back(plain, mixed);
    }
    // Above the threshold the level still rises with the sum: bent, not flattened.
    std::sort(curve.begin(), curve.end());
    for (size_t i = 1; i < curve.size(); ++i) ASSERT_GE(curve[i].second, curve[i - 1].second);
    const float peak = tone::Peak(tone::Channel(out, 0));
    // Louder cases must give at least the peak of the quieter one before.
    EXPECT_GE(peak, lastPeak);
    lastPeak = peak;
    for (IDirectSoundBuffer* b : playing) b->Stop();
  }
  // Eight voices at 0.9, a plain peak of 7.2, are pushed close to full scale.
  EXPECT_GT(lastPeak, 0.99f);
}

TEST_F(MixerTest, FormatsTheMixerCannotTakeFailBufferCreation) {
  struct Case {
    const char* what;
    WAVEFORMATEX format;
  } cases[] = {
      {"no channels", Pcm(0, 22050, 16)},
      {"12 bits", Pcm(1, 22050, 12)},
      {"32 bits", Pcm(1, 22050, 32)},
      {"rate 0", Pcm(1, 0, 16)},
      {"rate above the maximum", Pcm(1, 400000, 16)},
      {"block alignment 0",
       [] {
         auto f = Pcm(2, 22050, 16);
         f.nBlockAlign = 0;
         return f;
       }()},
      {"block alignment of another layout",
       [] {
         auto f = Pcm(2, 22050, 16);
         // Two channels of 16 bits need a block alignment of 4, not 2.
         f.nBlockAlign = 2;
         return f;
       }()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WAVEFORMATEX f = c.format;
    DSBUFFERDESC desc{};
    desc.dwSize = sizeof desc;
    desc.dwBufferBytes = 1000;
    desc.lpwfxFormat = &f;
    // Starts non-null so the check below shows a failed creation writes null into it.
    IDirectSoundBuffer* b = reinterpret_cast<IDirectSoundBuffer*>(1);
    EXPECT_EQ(ds_->CreateSoundBuffer(&desc, &b, nullptr), DSERR_BADFORMAT);
    EXPECT_EQ(b, nullptr);
  }
  // Sizes outside the device's limits, and a primary buffer that asks for bytes.
  WAVEFORMATEX f = Pcm(1, 22050, 16);
  DSBUFFERDESC desc{};
  desc.dwSize = sizeof desc;
  desc.lpwfxFormat = &f;
  IDirectSoundBuffer* b = nullptr;
  // A secondary buffer needs at least one byte.
  desc.dwBufferBytes = 0;
  EXPECT_EQ(ds_->CreateSoundBuffer(&desc, &b, nullptr), DSERR_INVALIDPARAM);
  desc.dwBufferBytes = DSBSIZE_MAX + 1u;
  EXPECT_EQ(ds_->CreateSoundBuffer(&desc, &b, nullptr), DSERR_INVALIDPARAM);
  // A primary buffer must ask for no bytes and no format; 16 bytes are refused.
  desc.dwFlags = DSBCAPS_PRIMARYBUFFER;
  desc.dwBufferBytes = 16;
  EXPECT_EQ(ds_->CreateSoundBuffer(&desc, &b, nullptr), DSERR_INVALIDPARAM);
  desc.dwBufferBytes = 0;
  desc.lpwfxFormat = nullptr;
  ASSERT_EQ(ds_->CreateSoundBuffer(&desc, &b, nullptr), DS_OK);
  void *p1, *p2;
  DWORD n1, n2;
  // No cooperative level was set, so the primary buffer cannot be locked.
  EXPECT_EQ(b->Lock(0, 4, &p1, &n1, &p2, &n2, 0), DSERR_PRIORITYLEVELNEEDED);
  b->Release();
}

// With a real audio device (SDL's dummy driver in CI) the mixer runs on SDL's thread: a short
// sound plays out by itself.
TEST(MixerDeviceTest, MixerRunsOnTheAudioDevice) {
  if (SDL_GetNumAudioDrivers() == 0) GTEST_SKIP() << "SDL has no audio driver";
  // Without the capture sink, the mixer plays through SDL's audio device.
  DSound_CaptureInstall(false);
  IDirectSound* ds = nullptr;
  ASSERT_EQ(DirectSoundCreate(nullptr, &ds, nullptr), DS_OK);
  WAVEFORMATEX f = Pcm(1, 22050, 16);
  DSBUFFERDESC desc{};
  desc.dwSize = sizeof desc;
  // 2205 frames of 16-bit mono at 22050 Hz.
  desc.dwBufferBytes = 2 * 2205;  // 0.1 s
  desc.lpwfxFormat = &f;
  IDirectSoundBuffer* b = nullptr;
  ASSERT_EQ(ds->CreateSoundBuffer(&desc, &b, nullptr), DS_OK);
  ASSERT_EQ(b->Play(0, 0, 0), DS_OK);
  EXPECT_EQ(DSound_PlayingVoices(), 1);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  // Polls for up to 5 s while SDL's thread plays the voice to its end.
  while (DSound_PlayingVoices() > 0 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(DSound_PlayingVoices(), 0);
  b->Release();
  ds->Release();
  // With the buffer and the device released, the mixer is gone.
  EXPECT_FALSE(DSound_MixerExists());
}

}  // namespace
