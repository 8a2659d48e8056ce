// Sound effects: the WAV reader on hand-built files, the wave list, the slot rotation and what
// the plays sound like through the mixer's capture sink.
#include "audio/sound.h"

#include <dsound_test.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "support/log_sink.h"
#include "support/not_a_file.h"
#include "support/temp_folder.h"
#include "support/tone.h"
#include "support/wave_builder.h"

namespace {

using wave_test::Chunk;
using wave_test::DataChunk;
using wave_test::FmtChunk;
using wave_test::Riff;

// Each test starts with the capture sink installed and a ready device, and TearDown puts back the
// globals the tests read, at the values those tests expect at their start.
class SoundTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The sink goes in before Sound_Init and comes out only after Sound_Shutdown, so the whole
    // life of the device falls inside the capture that DSound_CapturePull reads.
    DSound_CaptureInstall(true);
    Sound_Init();
    ASSERT_NE(SoundObject, nullptr);
    ASSERT_EQ(SoundDevice->Ready, 1);
  }
  void TearDown() override {
    // Waves are released after the shutdown, then the globals are reset. The rotation test expects
    // its first one-shot to land in slot 2 from a counter of 1, and the volume and pan tests start
    // from 0. The last check fails any test that leaves the mixer open.
    Sound_Shutdown();
    Sound_ReleaseAll();
    SoundSlotCounter = 1;
    SoundPan = 0;
    SoundVolume = 0;
    DSound_CaptureInstall(false);
    EXPECT_FALSE(DSound_MixerExists());
  }

  // Load always writes to s.wav, so each case overwrites the previous file, and the error lines
  // the tests expect name folder_ / "s.wav".
  std::string File(const std::string& name, const std::vector<uint8_t>& bytes) {
    folder_.Write(name, bytes);
    return folder_ / name;
  }
  int32_t Load(const std::vector<uint8_t>& bytes) { return Sound_Load(File("s.wav", bytes).c_str()); }

  // Each frame takes two floats, left then right: the pan test reads frame 100 as out[200] (left)
  // and out[201] (right), and tone::Channel(..., 0) takes the left.
  std::vector<float> Pull(size_t frames) {
    std::vector<float> out(2 * frames);
    DSound_CapturePull(out.data(), frames);
    return out;
  }

  TempFolder folder_;
};

// Byte i is i × 7 + 1 kept to 8 bits, e.g. 0 → 1, 1 → 8, 37 → 4 (260 − 256). Samples(n) is always
// a prefix of any longer Samples, so a load cut to 8 bytes can be checked against Samples(8).
std::vector<uint8_t> Samples(size_t n) {
  std::vector<uint8_t> s(n);
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<uint8_t>(i * 7 + 1);
  return s;
}

// A constant 16-bit mono signal at the mixer's rate (value / 32768 in the mix).
std::vector<uint8_t> Level(int16_t value, int frames) {
  std::vector<uint8_t> s;
  // The cast to uint16_t keeps the two's-complement bits of a negative level.
  for (int i = 0; i < frames; ++i) wave_test::Put16(&s, static_cast<uint16_t>(value));
  return s;
}

// Each case is a whole RIFF file. Among the sizes that are cut, 10 bytes of 4-byte stereo blocks
// keep 8, while a size of 0xFFFFFFFF over 12 bytes keeps all 12, which are already whole blocks. A
// format found only after the data leaves the fields zero; such a file still loads but makes no
// buffer, and so does one with empty data.
TEST_F(SoundTest, WaveFilesReadAsTheFormatAllows) {
  const auto pcm = FmtChunk(1, 2, 22050, 16);
  struct Case {
    const char* what;
    std::vector<uint8_t> file;
    bool loads;
    int channels, rate, block, bits;
    int32_t dataSize;
    bool plays;  // a buffer is made for it
  } cases[] = {
      {"plain PCM", Riff({pcm, DataChunk(Samples(40))}), true, 2, 22050, 4, 16, 40, true},
      {"format after the data: zero format", Riff({DataChunk(Samples(40)), pcm}), true, 0, 0, 0, 0, 40, false},
      {"data size past the end: cut to whole blocks", Riff({pcm, DataChunk(Samples(10), 1000)}), true, 2, 22050, 4, 16,
       8, true},
      {"data size of 4 GiB - 1", Riff({pcm, DataChunk(Samples(12), 0xFFFFFFFF)}), true, 2, 22050, 4, 16, 12, true},
      {"a format chunk of 14 bytes", Riff({{"fmt ", std::vector<uint8_t>(14, 1)}, DataChunk(Samples(8))}), false},
      {"a format chunk cut by the end of the file", Riff({{"fmt ", std::vector<uint8_t>(10, 1), 16}}), false},
      {"a compressed tag", Riff({FmtChunk(2, 1, 11025, 4), DataChunk(Samples(9))}), false},
      {"an 18-byte format with extra bytes",
       Riff({{"fmt ", wave_test::Fmt(1, 1, 8000, 16, {0, 0})}, DataChunk(Samples(6))}), true, 1, 8000, 2, 16, 6, true},
      {"identifier beginning with fmt", Riff({{"fmtX", wave_test::Fmt(1, 1, 8000, 8)}, DataChunk(Samples(5))}), true, 1,
       8000, 1, 8, 5, true},
      {"the later format wins", Riff({FmtChunk(1, 1, 8000, 8), FmtChunk(1, 2, 44100, 16), DataChunk(Samples(8))}), true,
       2, 44100, 4, 16, 8, true},
      {"odd chunk without a pad byte", Riff({{"LIST", {1, 2, 3}}, pcm, DataChunk(Samples(4))}), true, 2, 22050, 4, 16,
       4, true},
      {"odd chunk with its pad byte", Riff({{"LIST", {1, 2, 3, 0}, 3}, pcm, DataChunk(Samples(4))}), true, 2, 22050, 4,
       16, 4, true},
      {"two odd chunks with their pad bytes",
       Riff({pcm, {"cue ", {'d', 'a', 't', 'a', 'x', 0}, 5}, {"LIST", {'d', 0}, 1}, DataChunk(Samples(8))}), true, 2,
       22050, 4, 16, 8, true},
      {"empty data", Riff({pcm, DataChunk({})}), true, 2, 22050, 4, 16, 0, false},
      {"24-bit samples", Riff({FmtChunk(1, 1, 22050, 24), DataChunk(Samples(9))}), false},
      {"a layout the device refuses", Riff({FmtChunk(1, 9, 22050, 16), DataChunk(Samples(36))}), false},
      {"no data chunk", Riff({pcm, {"LIST", Samples(20)}}), false},
      {"a chunk size that jumps past the end", Riff({{"junk", Samples(4), 0xFFFFFFF0}, pcm, DataChunk(Samples(4))}),
       false},
      {"not WAVE", Riff({pcm, DataChunk(Samples(4))}, "AVI "), false},
      {"not RIFF",
       [&] {
         auto f = Riff({pcm, DataChunk(Samples(4))});
         f[0] = 'X';
         return f;
       }(),
       false},
      {"eleven bytes", {'R', 'I', 'F', 'F', 4, 0, 0, 0, 'W', 'A', 'V'}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The size is taken before the load, so a refused file is shown to add no entry.
    const size_t before = WaveList.Entries.size();
    LogCapture log;
    const int32_t index = Load(c.file);
    if (!c.loads) {
      EXPECT_EQ(index, -1);
      EXPECT_EQ(WaveList.Entries.size(), before);
      // The file and why it does not read.
      ASSERT_EQ(log.Lines().size(), 1u);
      // rfind from position 0 can match only at the start, so this checks that the line begins
      // with the error prefix and the path.
      EXPECT_EQ(log.Lines()[0].rfind("*** ERROR *** " + (folder_ / "s.wav") + " Loadできませんでした。 : ", 0), 0u);
      // The line must not end right after the separator: some reason text has to follow it.
      EXPECT_NE(log.Lines()[0].substr(log.Lines()[0].size() - 3), " : ");  // a reason follows
      continue;
    }
    EXPECT_TRUE(log.Lines().empty());
    ASSERT_GE(index, 0);
    const WAVE_DATA& w = *WaveList.Entries[index];
    EXPECT_EQ(w.Format.wFormatTag, WAVE_FORMAT_PCM);
    EXPECT_EQ(w.Format.nChannels, c.channels);
    EXPECT_EQ(w.Format.nSamplesPerSec, static_cast<DWORD>(c.rate));
    EXPECT_EQ(w.Format.nBlockAlign, c.block);
    EXPECT_EQ(w.Format.wBitsPerSample, c.bits);
    EXPECT_EQ(w.Format.cbSize, 0);
    ASSERT_EQ(w.DataSize, c.dataSize);
    // Comparing with Samples(dataSize) works for cut data too, because the bytes kept are the
    // first ones of the file's samples.
    EXPECT_EQ(std::vector<uint8_t>(w.Data, w.Data + w.DataSize), std::vector<uint8_t>(Samples(c.dataSize)));
    // A format the device refuses still counts as played.
    EXPECT_TRUE(Sound_Play(index, 0));
    // After a one-shot play, SoundSlotCounter names the slot that play took, so this checks
    // whether a buffer was made there.
    EXPECT_EQ(SoundBuffers[SoundSlotCounter] != nullptr, c.plays);
    // The index is released so the next case's load can take it again.
    Sound_Release(index);
  }
}

// The format chunk of the extensible tag: the PCM fields, then 22 extra bytes (valid bits, channel
// mask, sub-format GUID) naming the sub-format's tag.
Chunk ExtensibleChunk(int subTag, int channels, int rate, int bits) {
  // Put16(22) is the count of extra bytes. The 22 that follow are valid bits (2), mask (4) and a
  // 16-byte GUID whose first two bytes are subTag, followed by a fixed 14-byte tail.
  std::vector<uint8_t> extra;
  wave_test::Put16(&extra, 22);
  wave_test::Put16(&extra, static_cast<uint32_t>(bits));
  wave_test::Put32(&extra, channels == 1 ? 0x4 : 0x3);
  wave_test::Put16(&extra, static_cast<uint32_t>(subTag));
  for (uint8_t b : {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71})
    extra.push_back(b);
  return {"fmt ", wave_test::Fmt(0xFFFE, channels, rate, bits, extra)};
}

// The line gives the tag in decimal (0x11 → 17, 0x55 → 85, 0xFFFE → 65534). For the extensible tag
// it also gives the sub-format taken from the GUID, which is 0 when the extra bytes are absent.
// The cases bracket the limits: 8 channels load but 0 and 10 do not, and 200000 Hz loads but 99
// and 384000 do not.
TEST_F(SoundTest, FormatsTheBuffersCannotPlayAreRefusedWithALineNamingThem) {
  struct Case {
    const char* what;
    Chunk format;
    const char* refusal;  // what the line says after the path; null: the file loads and plays
  } cases[] = {
      {"PCM, 8 bits", FmtChunk(1, 1, 11025, 8), nullptr},
      {"PCM, 16 bits", FmtChunk(1, 2, 44100, 16), nullptr},
      {"extensible PCM, 16 bits", ExtensibleChunk(1, 2, 48000, 16), nullptr},
      {"PCM, 24 bits", FmtChunk(1, 2, 48000, 24), "フォーマットタグ 1, 24 ビット: 再生できない形式です"},
      {"PCM, 32 bits", FmtChunk(1, 1, 48000, 32), "フォーマットタグ 1, 32 ビット: 再生できない形式です"},
      {"float", FmtChunk(3, 2, 44100, 32), "フォーマットタグ 3, 32 ビット: 再生できない形式です"},
      {"Microsoft ADPCM", FmtChunk(2, 1, 22050, 4), "フォーマットタグ 2, 4 ビット: 再生できない形式です"},
      {"IMA ADPCM", FmtChunk(0x11, 1, 22050, 4), "フォーマットタグ 17, 4 ビット: 再生できない形式です"},
      {"A-law", FmtChunk(6, 1, 8000, 8), "フォーマットタグ 6, 8 ビット: 再生できない形式です"},
      {"mu-law", FmtChunk(7, 1, 8000, 8), "フォーマットタグ 7, 8 ビット: 再生できない形式です"},
      {"MPEG layer 3", FmtChunk(0x55, 2, 44100, 0), "フォーマットタグ 85, 0 ビット: 再生できない形式です"},
      {"extensible float", ExtensibleChunk(3, 2, 48000, 32),
       "フォーマットタグ 65534 (サブフォーマット 3), 32 ビット: 再生できない形式です"},
      {"extensible without its extra bytes", FmtChunk(0xFFFE, 1, 48000, 16),
       "フォーマットタグ 65534 (サブフォーマット 0), 16 ビット: 再生できない形式です"},
      {"PCM, 8 channels", FmtChunk(1, 8, 22050, 16), nullptr},
      {"PCM, 10 channels", FmtChunk(1, 10, 22050, 16), "チャンネル数 10: 再生できない形式です"},
      {"PCM, no channels", FmtChunk(1, 0, 22050, 16), "チャンネル数 0: 再生できない形式です"},
      {"extensible PCM, 10 channels", ExtensibleChunk(1, 10, 48000, 16), "チャンネル数 10: 再生できない形式です"},
      {"PCM at 200 kHz", FmtChunk(1, 1, 200000, 16), nullptr},
      {"PCM at 384 kHz", FmtChunk(1, 2, 384000, 16), "サンプリングレート 384000 Hz: 再生できない形式です"},
      {"PCM at 99 Hz", FmtChunk(1, 1, 99, 8), "サンプリングレート 99 Hz: 再生できない形式です"},
      {"a block alignment of 3 for 16-bit stereo",
       [] {
         Chunk c = FmtChunk(1, 2, 44100, 16);
         // In the PCM format fields, tag (2), channels (2), rate (4) and byte rate (4) come first,
         // so byte 12 is the low byte of the block alignment; 16-bit stereo needs 4 there.
         c.payload[12] = 3;
         return c;
       }(),
       "16 ビット 2 チャンネルでブロックアライン 3: 再生できない形式です"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LogCapture log;
    const int32_t index = Load(Riff({c.format, DataChunk(Samples(48))}));
    if (c.refusal) {
      EXPECT_EQ(index, -1);
      // There must be exactly one line, and the whole of it is checked: prefix, path and the
      // refusal.
      EXPECT_EQ(log.Lines(), (std::vector<std::string>{"*** ERROR *** " + (folder_ / "s.wav") +
                                                       " Loadできませんでした。 : " + c.refusal}));
      continue;
    }
    ASSERT_GE(index, 0);
    EXPECT_TRUE(log.Lines().empty());
    EXPECT_TRUE(Sound_Play(index, 0));
    // Every format accepted here gets a buffer in the slot the play took, unlike the layout the
    // device refuses in the first table.
    EXPECT_NE(SoundBuffers[SoundSlotCounter], nullptr);
    Sound_Release(index);
  }
}

// A path that cannot be read at all logs only the prefix and the path, with no " : " and no
// reason, unlike a file that opens but fails to parse.
TEST_F(SoundTest, UnreadableFilesAndLoadsWithoutADeviceAreLogged) {
  LogCapture log;
  const std::string missing = folder_ / "missing.wav";
  EXPECT_EQ(Sound_Load(missing.c_str()), -1);
  const std::string empty = File("empty.wav", {});
  EXPECT_EQ(Sound_Load(empty.c_str()), -1);
  // A folder or a FIFO in place of the file is refused the same way; nothing waits on the FIFO.
  const std::string folder = folder_ / "folder.wav", fifo = folder_ / "fifo.wav";
  folder_.MakeFolder("folder.wav");
  ASSERT_TRUE(MakeFifo(fifo));
  {
    FifoWatchdog watchdog({fifo});
    EXPECT_EQ(Sound_Load(folder.c_str()), -1);
    EXPECT_EQ(Sound_Load(fifo.c_str()), -1);
    EXPECT_FALSE(watchdog.Fired());
  }
  EXPECT_EQ(log.Lines(), (std::vector<std::string>{"*** ERROR *** " + missing + " Loadできませんでした。",
                                                   "*** ERROR *** " + empty + " Loadできませんでした。",
                                                   "*** ERROR *** " + folder + " Loadできませんでした。",
                                                   "*** ERROR *** " + fifo + " Loadできませんでした。"}));

  // Without a device nothing loads, and the log says so.
  Sound_Shutdown();
  EXPECT_EQ(SoundDevice, nullptr);
  log.Clear();
  EXPECT_EQ(Load(Riff({FmtChunk(1, 1, 8000, 8), DataChunk(Samples(4))})), -1);
  EXPECT_EQ(log.Lines(), (std::vector<std::string>{"*** ERROR *** " + (folder_ / "s.wav") +
                                                   " Loadできませんでした。 : サウンドデバイスがありません"}));
}

// Releasing nulls the entry but keeps its place. A second release, -1 and an index past the end
// change nothing. The next load fills the hole at 1 instead of growing the list to 4, and
// ReleaseAll frees the storage, capacity included.
TEST_F(SoundTest, ReleasedIndexesAreReusedAndTheListNeverShrinks) {
  const auto file = Riff({FmtChunk(1, 1, 8000, 8), DataChunk(Samples(4))});
  EXPECT_EQ(Load(file), 0);
  EXPECT_EQ(Load(file), 1);
  EXPECT_EQ(Load(file), 2);
  Sound_Release(1);
  EXPECT_EQ(WaveList.Entries[1], nullptr);
  Sound_Release(1);
  Sound_Release(-1);
  Sound_Release(3);
  EXPECT_EQ(Load(file), 1);
  EXPECT_EQ(WaveList.Entries.size(), 3u);
  Sound_ReleaseAll();
  EXPECT_TRUE(WaveList.Entries.empty());
  EXPECT_EQ(WaveList.Entries.capacity(), 0u);
}

// A refused play leaves SoundSlotCounter at 1, the value TearDown set. A released index is refused
// even as a loop, and slot 0 stays empty.
TEST_F(SoundTest, PlaysRefuseIndexesOutsideTheListAndAfterShutdown) {
  const int32_t index = Load(Riff({FmtChunk(1, 1, 8000, 8), DataChunk(Samples(4))}));
  ASSERT_EQ(index, 0);
  EXPECT_FALSE(Sound_Play(-1, 0));
  EXPECT_FALSE(Sound_Play(1, 0));
  EXPECT_EQ(SoundSlotCounter, 1);
  Sound_Release(0);
  EXPECT_FALSE(Sound_Play(0, 1));
  EXPECT_EQ(SoundBuffers[0], nullptr);

  EXPECT_EQ(Load(Riff({FmtChunk(1, 1, 8000, 8), DataChunk(Samples(4))})), 0);
  Sound_Shutdown();
  EXPECT_FALSE(Sound_Play(0, 0));
  EXPECT_EQ(SoundSlotCounter, 1);
}

// The wave is one second of sound at the mix rate, so no voice ends during the eight plays. The
// counter advances before each one-shot and wraps from 7 to 1, so starting from 1 the slots go 2
// to 7, then 1, then 2.
TEST_F(SoundTest, OneShotsRotateThroughSlotsOneToSevenAndLoopsUseSlotZero) {
  const int32_t index = Load(Riff({FmtChunk(1, 1, DSound_MixRate(), 16), DataChunk(Level(1000, 48000))}));
  ASSERT_EQ(index, 0);
  const int expected[] = {2, 3, 4, 5, 6, 7, 1, 2};
  for (int i = 0; i < 8; ++i) {
    ASSERT_TRUE(Sound_Play(index, 0));
    EXPECT_EQ(SoundSlotCounter, expected[i]);
    EXPECT_NE(SoundBuffers[expected[i]], nullptr);
    // The eighth play took the first one's slot and stopped it: still seven play.
    EXPECT_EQ(DSound_PlayingVoices(), std::min(i + 1, 7));
  }
  EXPECT_EQ(SoundBuffers[0], nullptr);
  // A loop takes slot 0 and leaves the counter at 2.
  ASSERT_TRUE(Sound_Play(index, 1));
  IDirectSoundBuffer* looped = SoundBuffers[0];
  EXPECT_NE(looped, nullptr);
  EXPECT_EQ(SoundSlotCounter, 2);
  // A second loop replaces the first in slot 0: seven one-shots plus one loop make 8 voices, not
  // 9.
  ASSERT_TRUE(Sound_Play(index, 1));
  EXPECT_EQ(DSound_PlayingVoices(), 8);
}

// For volume, 0 and below give -10000 and 100 and above give 0. Between them the cases fit (v −
// 100) × 40, e.g. 1 → −3960 and 50 → −2000. For pan, the value is v × 100 clamped to ±10000, e.g.
// 37 → 3700.
TEST_F(SoundTest, VolumeAndPanAreClampedAndConverted) {
  struct Case {
    int32_t in, volume;
  } volumes[] = {{0, -10000}, {-5, -10000}, {1, -3960}, {50, -2000}, {100, 0}, {150, 0}};
  for (const Case& c : volumes) {
    Sound_SetVolume(c.in);
    EXPECT_EQ(SoundVolume, c.volume) << c.in;
  }
  struct PanCase {
    int32_t in, pan;
  } pans[] = {{150, 10000}, {-150, -10000}, {37, 3700}, {0, 0}};
  for (const PanCase& c : pans) {
    Sound_SetPan(c.in);
    EXPECT_EQ(SoundPan, c.pan) << c.in;
  }
}

TEST_F(SoundTest, AnEightBitOneShotPlaysToItsEndWithoutAClick) {
  // 44 cycles of a quiet 8-bit tone at 22.05 kHz, ending on a zero crossing.
  const int rate = 22050, frames = 2200;
  const int32_t index = Load(
      Riff({FmtChunk(1, 1, rate, 8), DataChunk(tone::SinePcm(rate, 1, 8, 441.0, 0.25, frames))}));
  ASSERT_GE(index, 0);
  ASSERT_TRUE(Sound_Play(index, 0));
  const int mixRate = DSound_MixRate();
  // The pull covers 0.2 s of mix, twice the tone's length, so the voice has ended before the
  // checks.
  const auto out = tone::Channel(Pull(mixRate / 5), 0);
  EXPECT_EQ(DSound_PlayingVoices(), 0) << "the one-shot ended";
  // Its last samples stay within the tone, and what follows is silence.
  const size_t end = static_cast<size_t>(frames) * mixRate / rate;
  // The 480 frames before the end stay within the 0.25 amplitude plus a small margin. From the end
  // on, 0.01 allows only near silence.
  EXPECT_LE(tone::Peak(out, end - 480, end), 0.27f);
  EXPECT_LE(tone::Peak(out, end, out.size()), 0.01f);
  EXPECT_LE(tone::Peak(out), 0.27f);
}

TEST_F(SoundTest, PlaysSoundWithTheLastVolumeAndPanAndAReleasedWavePlaysToItsEnd) {
  const int rate = DSound_MixRate();
  // The file's rate equals the mix rate, so the level reaches the mix as 8192 / 32768 = 0.25 for
  // rate / 10 frames.
  const int32_t index = Load(Riff({FmtChunk(1, 1, rate, 16), DataChunk(Level(8192, rate / 10))}));
  ASSERT_EQ(index, 0);
  Sound_SetVolume(50);  // -2000: a tenth
  Sound_SetPan(100);    // the left channel silent
  ASSERT_TRUE(Sound_Play(index, 0));
  Sound_SetVolume(100);  // later plays only
  Sound_Release(index);
  const auto out = Pull(rate / 5);
  // A quarter times a tenth gives 0.025 on the right of frame 100, while the left is exactly 0.
  // Volume 100, set after the play, did not change this play.
  EXPECT_NEAR(out[201], 0.025f, 1e-5f);
  EXPECT_EQ(out[200], 0.0f);
  // Released before the pull, the wave still sounds for all of its rate / 10 frames.
  EXPECT_EQ(tone::AudibleFrames(out), static_cast<size_t>(rate / 10));
  EXPECT_EQ(DSound_PlayingVoices(), 0);
}

// Every frame of a file reaches the mix, whatever its rate: SDL's stream keeps back the last
// ~10 ms of a source above the mix rate when flushed, which cut the tone off mid-wave (a click).
TEST_F(SoundTest, AToneOfEveryRatePlaysItsWholeLengthAndEndsWithoutAStep) {
  const int mixRate = DSound_MixRate();
  // 8000 Hz lies below the mix rate and 192000 Hz above it, so both directions of resampling are
  // covered.
  for (int rate : {8000, 44100, 48000, 88200, 96000, 192000}) {
    SCOPED_TRACE(std::to_string(rate) + " Hz");
    // 0.4 s of 500 Hz: 200 whole cycles, ending where the wave comes back to zero.
    const int32_t index = Load(
        Riff({FmtChunk(1, 1, rate, 16), DataChunk(tone::SinePcm(rate, 1, 16, 500.0, 0.5, rate * 2 / 5))}));
    ASSERT_GE(index, 0);
    ASSERT_TRUE(Sound_Play(index, 0));
    const std::vector<float> out = tone::Channel(Pull(static_cast<size_t>(mixRate)), 0);
    EXPECT_EQ(DSound_PlayingVoices(), 0);
    // first and last mark the audible part (above 1e-3). Its length must match 0.4 s of mix within
    // 1 ms, so a tail kept back fails the check.
    size_t first = out.size(), last = 0;
    for (size_t i = 0; i < out.size(); ++i)
      if (std::fabs(out[i]) > 1e-3f) first = std::min(first, i), last = i;
    ASSERT_LT(first, out.size());
    EXPECT_NEAR(static_cast<double>(last + 1 - first), 0.4 * mixRate, mixRate / 1000.0);
    // No step larger than the tone's own (2π × 500 / 48000 × 0.5 = 0.033), the end included.
    float step = 0.0f;
    for (size_t i = 1; i < out.size(); ++i) step = std::max(step, std::fabs(out[i] - out[i - 1]));
    // The bound 0.08 leaves room above the tone's own step, while a cut near a peak of the 0.5
    // amplitude would exceed it.
    EXPECT_LT(step, 0.08f);
    Sound_Release(index);
  }
}

}  // namespace
