// The mixer's cost: eight sound-effect voices of mixed formats (most of them resampled) plus a
// MIDI segment rendered by the synthesiser, pulled through the capture sink one second of audio
// per iteration. The CPU time of an iteration is the share of one core the audio takes.
#include <benchmark/benchmark.h>
#include <dmusici.h>
#include <dsound_test.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// Writes the most significant byte first, as MIDI chunk lengths require; 0x0102 becomes 00 00 01
// 02.
void PutBe32(std::vector<uint8_t>* out, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out->push_back(static_cast<uint8_t>(v >> shift));
}

// Two bars of four-note chords on three channels (piano, strings, bass) at 120 beats per minute.
std::vector<uint8_t> Song() {
  // Three program changes at delta 0, on channels 0, 1 and 2.
  std::vector<uint8_t> track = {0x00, 0xC0, 0, 0x00, 0xC1, 48, 0x00, 0xC2, 33};
  // Each row holds four MIDI note numbers that are played together.
  const int chords[4][4] = {{60, 64, 67, 72}, {57, 60, 64, 69}, {53, 57, 60, 65}, {55, 59, 62, 67}};
  for (const auto& chord : chords) {
    // Each key gets a note-on on channel 0 at delta 0 with velocity 90.
    for (int key : chord) track.insert(track.end(), {0x00, 0x90, static_cast<uint8_t>(key), 90});
    // Channel 1 doubles the chord's first key 12 semitones up, and channel 2 plays it 24 down.
    track.insert(track.end(), {0x00, 0x91, static_cast<uint8_t>(chord[0] + 12), 70});
    track.insert(track.end(), {0x00, 0x92, static_cast<uint8_t>(chord[0] - 24), 100});
    // The variable-length delta 0x87 0x40 is (7 << 7) + 0x40 = 960, which is two beats at the
    // header's 480 ticks per beat.
    uint8_t delta[2] = {0x87, 0x40};  // 960 ticks (two beats) before the first note-off
    for (int key : chord) {
      // Only the first note-off carries the two-byte delta; after delta[0] is zeroed, one zero
      // byte is written, so the remaining notes stop at the same tick.
      track.insert(track.end(), delta, delta + (delta[0] ? 2 : 1));
      track.insert(track.end(), {0x80, static_cast<uint8_t>(key), 0});
      delta[0] = 0;
    }
    track.insert(track.end(), {0x00, 0x81, static_cast<uint8_t>(chord[0] + 12), 0});
    track.insert(track.end(), {0x00, 0x82, static_cast<uint8_t>(chord[0] - 24), 0});
  }
  // The end-of-track meta event closes the track.
  track.insert(track.end(), {0x00, 0xFF, 0x2F, 0x00});
  // The header is a 6-byte chunk for format 0 with one track and 0x01E0 = 480 ticks per quarter.
  // With no tempo event, MIDI's default of 120 BPM applies, so each chord lasts one second.
  std::vector<uint8_t> file = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0x01, 0xE0, 'M', 'T', 'r', 'k'};
  // The track length follows "MTrk" and is computed after the events are built.
  PutBe32(&file, static_cast<uint32_t>(track.size()));
  file.insert(file.end(), track.begin(), track.end());
  return file;
}

IDirectSoundBuffer* LoopingTone(IDirectSound* ds, int rate, int channels, int bits, double hz) {
  WAVEFORMATEX f{};
  f.wFormatTag = WAVE_FORMAT_PCM;
  f.nChannels = static_cast<WORD>(channels);
  f.nSamplesPerSec = static_cast<DWORD>(rate);
  f.wBitsPerSample = static_cast<WORD>(bits);
  // With 44100 Hz, 2 channels and 16 bits, the block is 4 bytes and the rate is 176400 bytes a
  // second.
  f.nBlockAlign = static_cast<WORD>(channels * bits / 8);
  f.nAvgBytesPerSec = f.nBlockAlign * f.nSamplesPerSec;
  DSBUFFERDESC desc{};
  desc.dwSize = sizeof desc;
  // Since hz is a whole multiple of 220, the buffer holds a whole number of cycles, so the loop
  // joins without a jump.
  desc.dwBufferBytes = f.nAvgBytesPerSec;  // one second
  desc.lpwfxFormat = &f;
  IDirectSoundBuffer* b = nullptr;
  if (FAILED(ds->CreateSoundBuffer(&desc, &b, nullptr))) return nullptr;
  void *p1, *p2;
  DWORD n1, n2;
  b->Lock(0, desc.dwBufferBytes, &p1, &n1, &p2, &n2, 0);
  auto* bytes = static_cast<uint8_t*>(p1);
  for (int i = 0; i < rate; ++i)
    for (int c = 0; c < channels; ++c) {
      // The amplitude is 0.2 of full scale, so eight voices mixed together stay at moderate
      // levels.
      const double v = 0.2 * std::sin(2.0 * 3.14159265358979 * hz * i / rate);
      // 8-bit samples are unsigned around 128, while 16-bit samples are signed.
      if (bits == 8) {
        *bytes++ = static_cast<uint8_t>(128 + 127 * v);
      } else {
        // memcpy stores the sample without assuming the byte pointer is aligned.
        const auto s = static_cast<int16_t>(32767 * v);
        std::memcpy(bytes, &s, 2);
        bytes += 2;
      }
    }
  b->Unlock(p1, n1, p2, n2);
  // -600 hundredths of a decibel is a 6 dB cut.
  b->SetVolume(-600);
  b->Play(0, 0, DSBPLAY_LOOPING);
  return b;
}

void BM_MixEightVoicesAndMidi(benchmark::State& state) {
  // Installed first and removed last, so every DirectSound object made here lies between these two
  // calls.
  DSound_CaptureInstall(true);
  IDirectSound* ds = nullptr;
  DirectSoundCreate(nullptr, &ds, nullptr);
  const struct {
    int rate, channels, bits;
  } formats[8] = {{22050, 1, 8}, {22050, 1, 16}, {44100, 2, 16}, {44100, 1, 16},
                  {11025, 1, 8}, {48000, 2, 16}, {32000, 2, 16}, {22050, 2, 16}};
  std::vector<IDirectSoundBuffer*> buffers;
  for (int i = 0; i < 8; ++i)
    buffers.push_back(LoopingTone(ds, formats[i].rate, formats[i].channels, formats[i].bits, 220.0 * (i + 1)));

  // COM must be initialised before the CoCreateInstance calls below.
  CoInitialize(nullptr);
  IDirectMusicLoader8* loader = nullptr;
  IDirectMusicPerformance8* performance = nullptr;
  CoCreateInstance(CLSID_DirectMusicLoader, nullptr, CLSCTX_INPROC, IID_IDirectMusicLoader8,
                   reinterpret_cast<void**>(&loader));
  CoCreateInstance(CLSID_DirectMusicPerformance, nullptr, CLSCTX_INPROC, IID_IDirectMusicPerformance8,
                   reinterpret_cast<void**>(&performance));
  performance->InitAudio(nullptr, nullptr, nullptr, DMUS_APATH_DYNAMIC_STEREO, 128, DMUS_AUDIOF_ALL, nullptr);
  std::vector<uint8_t> song = Song();
  DMUS_OBJECTDESC desc{};
  desc.dwSize = sizeof desc;
  // The segment is built from the in-memory MIDI bytes instead of a file.
  desc.dwValidData = DMUS_OBJ_CLASS | DMUS_OBJ_MEMORY;
  desc.guidClass = CLSID_DirectMusicSegment;
  desc.llMemLength = static_cast<LONGLONG>(song.size());
  desc.pbMemData = song.data();
  IDirectMusicSegment8* segment = nullptr;
  loader->GetObject(&desc, IID_IDirectMusicSegment8, reinterpret_cast<void**>(&segment));
  // If loading or downloading fails, the run measures the voices alone, and the "music" counter
  // reports that.
  const bool music = segment && SUCCEEDED(segment->Download(performance));
  if (music) {
    // Infinite repeats keep the song playing through every iteration.
    segment->SetRepeats(DMUS_SEG_REPEAT_INFINITE);
    performance->PlaySegmentEx(segment, nullptr, nullptr, 0, 0, nullptr, nullptr, nullptr);
  }

  // Two floats per frame give one second of stereo; at 48000 Hz that is 96000 floats.
  std::vector<float> second(2 * static_cast<size_t>(DSound_MixRate()));
  // This untimed pull gets every voice and the song going before measurement starts.
  DSound_CapturePull(second.data(), DSound_MixRate());  // past the start of every voice
  for (auto _ : state) {
    DSound_CapturePull(second.data(), DSound_MixRate());
    benchmark::DoNotOptimize(second.data());
  }
  state.counters["voices"] = DSound_PlayingVoices();
  state.counters["music"] = music ? 1 : 0;
  state.SetLabel("CPU time per second of audio");

  if (segment) segment->Release();
  // The performance is closed down before it is released, and COM is uninitialised only after
  // every DirectMusic object is gone.
  performance->CloseDown();
  performance->Release();
  loader->Release();
  CoUninitialize();
  for (IDirectSoundBuffer* b : buffers)
    if (b) b->Release();
  ds->Release();
  DSound_CaptureInstall(false);
}
// Process CPU time includes the mixer's and synthesiser's threads, not only the calling one.
BENCHMARK(BM_MixEightVoicesAndMidi)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

}  // namespace

BENCHMARK_MAIN();
