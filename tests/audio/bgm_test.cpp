// The music player: BGM_Play and BGM_Stop on generated MIDI, RMID and WAV files heard through the
// mixer's capture sink, the file kinds without a player, and the wrapper classes' rules.
#include "audio/bgm.h"

#include <dmusici.h>
#include <dsound_test.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "audio/music_system.h"
#include "audio/sound.h"
#include "support/address_space.h"
#include "support/log_sink.h"
#include "support/midi_builder.h"
#include "support/temp_folder.h"
#include "support/tone.h"
#include "support/wave_builder.h"

namespace {

bool HaveSoundFont() {
  for (const char* path : {"/usr/share/sounds/sf2/default-GM.sf2", "/usr/share/sounds/sf2/FluidR3_GM.sf2"})
    if (std::ifstream(path).good()) return true;
  return false;
}

// A constant 16-bit mono level at the mixer's rate.
std::vector<uint8_t> LevelWave(int16_t value, int frames) {
  std::vector<uint8_t> samples;
  for (int i = 0; i < frames; ++i) wave_test::Put16(&samples, static_cast<uint16_t>(value));
  return wave_test::Riff({wave_test::FmtChunk(1, 1, DSound_MixRate(), 16), wave_test::DataChunk(samples)});
}

class BgmTest : public ::testing::Test {
 protected:
  void SetUp() override {
    DSound_CaptureInstall(true);
    BGM_Init();
    ASSERT_NE(BGM_Manager, nullptr);
  }
  void TearDown() override {
    BGM_Release();
    DSound_CaptureInstall(false);
    EXPECT_FALSE(DSound_MixerExists());
  }

  std::string File(const std::string& name, const std::vector<uint8_t>& bytes) {
    folder_.Write(name, bytes);
    return folder_ / name;
  }
  std::vector<float> Pull(double seconds) {
    const size_t frames = static_cast<size_t>(seconds * DSound_MixRate());
    std::vector<float> out(2 * frames);
    DSound_CapturePull(out.data(), frames);
    return out;
  }

  TempFolder folder_;
};

TEST_F(BgmTest, MidiAndRmidFilesPlayThroughTheSynthesiserAndStopAtOnce) {
  if (!HaveSoundFont()) GTEST_SKIP() << "no General MIDI sound font installed";
  const auto midi = midi_test::Notes({60, 64, 67});
  for (const std::string& name : {std::string("song.mid"), std::string("song.rmi")}) {
    SCOPED_TRACE(name);
    const std::string file = File(name, name == "song.mid" ? midi : midi_test::Rmid(midi));
    BGM_Play(file.c_str(), 1);
    ASSERT_NE(BGM_Segment, nullptr);
    EXPECT_EQ(BGM_Segment->Downloaded, 1);
    EXPECT_STREQ(BGM_Name, file.c_str());
    EXPECT_GT(tone::Peak(Pull(0.5)), 0.01f);
    EXPECT_TRUE(BGM_Segment->IsPlaying());

    // Asking again for the same name changes nothing.
    CMusicSegment* playing = BGM_Segment;
    BGM_Play(file.c_str(), 1);
    EXPECT_EQ(BGM_Segment, playing);
    EXPECT_GT(tone::Peak(Pull(0.1)), 0.01f);

    EXPECT_EQ(BGM_Stop(), S_OK);
    std::vector<float> period(2 * DSound_MixPeriodFrames());
    DSound_CapturePull(period.data(), DSound_MixPeriodFrames());
    EXPECT_EQ(tone::AudibleFrames(period, 0.0f), 0u);
    EXPECT_FALSE(BGM_Segment->IsPlaying());
    EXPECT_STREQ(BGM_Name, "");
    EXPECT_EQ(BGM_Stop(), 0);
  }
}

TEST_F(BgmTest, LoopedMidiRepeatsEndlesslyAndAOneOffEnds) {
  if (!HaveSoundFont()) GTEST_SKIP() << "no General MIDI sound font installed";
  // A quarter of a second of music.
  const std::string looped = File("loop.mid", midi_test::Notes({72}, 120));
  BGM_Play(looped.c_str(), 1);
  Pull(3.0);
  EXPECT_GT(tone::Peak(Pull(0.5)), 0.01f);
  EXPECT_TRUE(BGM_Segment->IsPlaying());

  const std::string once = File("once.mid", midi_test::Notes({72}, 120));
  BGM_Play(once.c_str(), 0);
  EXPECT_GT(tone::Peak(Pull(0.2)), 0.01f);
  Pull(3.0);
  EXPECT_EQ(tone::AudibleFrames(Pull(0.5)), 0u);
  EXPECT_FALSE(BGM_Segment->IsPlaying());
  EXPECT_EQ(DSound_PlayingVoices(), 0);
}

TEST_F(BgmTest, LoopedMidiGoesOnFromItsStartWithoutAGap) {
  if (!HaveSoundFont()) GTEST_SKIP() << "no General MIDI sound font installed";
  // Two notes held to the end of the track, half a second: four seams in two seconds.
  BGM_Play(File("seam.mid", midi_test::Notes({60, 67}, 240)).c_str(), 1);
  const std::vector<float> heard = Pull(2.0);
  EXPECT_LE(tone::LongestGap(heard), static_cast<size_t>(DSound_MixRate() / 1000));
}

TEST_F(BgmTest, WaveFilesPlayAsSegmentsAndRepeatEndlessly) {
  const std::string file = File("jingle.wav", LevelWave(8192, DSound_MixRate() / 10));
  BGM_Play(file.c_str(), 1);
  ASSERT_NE(BGM_Segment, nullptr);
  const auto out = Pull(1.0);
  EXPECT_EQ(tone::AudibleFrames(out), out.size() / 2);
  EXPECT_FLOAT_EQ(out[1000], 0.25f);

  // Played once it ends after its tenth of a second.
  BGM_Stop();
  BGM_Play(file.c_str(), 0);
  EXPECT_EQ(tone::AudibleFrames(Pull(0.5)), static_cast<size_t>(DSound_MixRate() / 10));

  // A data chunk that claims nearly 4 GiB plays the samples that are there.
  std::vector<uint8_t> samples;
  for (int i = 0; i < 480; ++i) wave_test::Put16(&samples, 8192);
  const std::string claims = File("claims.wav", wave_test::Riff({wave_test::FmtChunk(1, 1, DSound_MixRate(), 16),
                                                                 wave_test::DataChunk(samples, 0xFF000000)}));
  BGM_Play(claims.c_str(), 0);
  ASSERT_NE(BGM_Segment, nullptr);
  EXPECT_EQ(tone::AudibleFrames(Pull(0.1)), 480u);
}

TEST_F(BgmTest, FilesWithoutAPlayerAndBadNamesAreRefusedWithALogLine) {
  LogCapture log;
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"intro.sgt", wave_test::Riff({{"segh", std::vector<uint8_t>(24)}}, "DMSG")},
      {"style.sty", wave_test::Riff({{"styh", std::vector<uint8_t>(24)}}, "DMST")},
      {"band.bnd", wave_test::Riff({{"bnd ", std::vector<uint8_t>(8)}}, "DMBD")},
      {"bank.dls", wave_test::Riff({{"colh", std::vector<uint8_t>(4)}}, "DLS ")},
      {"broken.mid", {'M', 'T', 'h'}},
      {"cut track.mid",
       [] {
         auto m = midi_test::Notes({60});
         m.resize(m.size() - 3);
         return m;
       }()},
      {"no end of track.mid",
       [] {
         auto m = midi_test::Notes({60});
         m[m.size() - 3] = 0x7F;
         return m;
       }()},
      {"more tracks announced.mid",
       [] {
         auto m = midi_test::Notes({60});
         m[11] = 2;
         return m;
       }()},
      {"timecode division.mid",
       [] {
         auto m = midi_test::Notes({60});
         m[12] = 0xE7;
         return m;
       }()},
      {"running status first.mid",
       [] {
         auto m = midi_test::Notes({60});
         m[23] = 0x40;
         return m;
       }()},
      {"rmid without midi.rmi", wave_test::Riff({{"data", {1, 2, 3, 4}}}, "RMID")},
      {"text.wav", {'h', 'e', 'l', 'l', 'o'}},
      {"truncated.wav",
       [] {
         auto w = LevelWave(1, 100);
         w.resize(30);
         return w;
       }()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string file = File(c.name, c.bytes);
    CMusicSegment* segment = nullptr;
    const HRESULT hr = BGM_Manager->SegmentFromFile(&segment, file.c_str(), true, false);
    EXPECT_LT(hr, 0);
    EXPECT_EQ(segment, nullptr);
    EXPECT_TRUE(BGM_Load(nullptr, file.c_str()));
    EXPECT_EQ(BGM_Segment, nullptr);
    ASSERT_FALSE(log.Lines().empty());
    EXPECT_EQ(log.Lines().back().rfind("*** Error *** BGM_Load() " + file + " : ", 0), 0u) << log.Lines().back();
  }
  const size_t lines = log.Lines().size();
  const std::string missing = folder_ / "missing.mid";
  EXPECT_TRUE(BGM_Load(nullptr, missing.c_str()));
  EXPECT_EQ(log.Lines().size(), lines + 1);

  // A name that does not fit the current-name buffer: refused, nothing changes.
  const std::string longName(300, 'a');
  BGM_Play(longName.c_str(), 1);
  EXPECT_STREQ(BGM_Name, "");
  EXPECT_TRUE(BGM_Load(nullptr, longName.c_str()));
  EXPECT_EQ(log.Lines().size(), lines + 3);
  EXPECT_NE(log.Lines().back().find("too long"), std::string::npos);
}

// Without a sound font a MIDI file does not load: the line names the file and the sound font
// looked for; a wave file needs none and still plays.
TEST_F(BgmTest, AMidiLoadWithoutTheSoundFontSaysWhichSoundFontIsMissing) {
  const std::string none = folder_ / "none.sf2";
  DMusic_SoundFontOverride(none.c_str());
  struct Restore {
    ~Restore() { DMusic_SoundFontOverride(nullptr); }
  } restore;
  LogCapture log;
  const std::string midi = File("song.mid", midi_test::Notes({60}));
  BGM_Play(midi.c_str(), 1);
  EXPECT_EQ(tone::AudibleFrames(Pull(0.2)), 0u);
  ASSERT_FALSE(log.Lines().empty());
  EXPECT_EQ(log.Lines().back(), "*** Error *** BGM_Load() " + midi +
                                    " : General MIDI のサウンドフォントがありません (" + none + ") (0x88781189)");
  BGM_Play(File("jingle.wav", LevelWave(8192, DSound_MixRate() / 10)).c_str(), 0);
  EXPECT_GT(tone::AudibleFrames(Pull(0.2)), 0u);
}

TEST_F(BgmTest, LoadingStopsAndFreesTheCurrentSegment) {
  const std::string a = File("a.wav", LevelWave(8192, DSound_MixRate()));
  const std::string b = File("b.wav", LevelWave(4096, DSound_MixRate()));
  BGM_Play(a.c_str(), 1);
  EXPECT_FLOAT_EQ(Pull(0.05)[100], 0.25f);
  EXPECT_FALSE(BGM_Load(nullptr, b.c_str()));  // loaded, not played
  EXPECT_EQ(tone::AudibleFrames(Pull(0.05)), 0u);
  BGM_Play(b.c_str(), 0);
  EXPECT_FLOAT_EQ(Pull(0.05)[100], 0.125f);
}

TEST_F(BgmTest, SegmentRulesOfTheWrapperClasses) {
  const std::string file = File("a.wav", LevelWave(8192, DSound_MixRate()));
  CMusicSegment* segment = nullptr;
  ASSERT_EQ(BGM_Manager->SegmentFromFile(&segment, file.c_str(), false, false), S_OK);
  EXPECT_EQ(segment->Play(0, nullptr), E_FAIL);  // not downloaded
  EXPECT_EQ(segment->Download(nullptr), S_OK);
  EXPECT_EQ(segment->Play(0, nullptr), S_OK);
  EXPECT_TRUE(segment->IsPlaying());
  IDirectMusicStyle8* style = nullptr;
  EXPECT_LT(segment->StyleGet(&style, 0), 0);
  delete segment;  // the performance plays it on until it is stopped
  BGM_Manager->StopAll();
  EXPECT_EQ(DSound_PlayingVoices(), 0);

  CMusicScript* script = nullptr;
  EXPECT_LT(BGM_Manager->ScriptFromFile(&script, file.c_str()), 0);
  EXPECT_EQ(script, nullptr);
  EXPECT_LT(BGM_Manager->StyleFromFile(&style, file.c_str()), 0);
  IDirectMusicChordMap8* chords = nullptr;
  EXPECT_LT(BGM_Manager->ChordMapFromFile(&chords, file.c_str()), 0);
  IDirectMusicSegment8* motif = reinterpret_cast<IDirectMusicSegment8*>(1);
  EXPECT_EQ(BGM_Manager->MotifFromStyle(&motif, file.c_str(), "motif"), 0);
  EXPECT_EQ(motif, nullptr);
  EXPECT_EQ(BGM_Manager->SegmentFromResource(&segment, "BGM", "MIDI", true, true), E_FAIL);

  // The search folder: relative names are found in it.
  EXPECT_EQ(BGM_Manager->SearchFolderSet(nullptr), E_INVALIDARG);
  EXPECT_LT(BGM_Manager->SearchFolderSet((folder_ / "none").c_str()), 0);
  ASSERT_EQ(BGM_Manager->SearchFolderSet(folder_.path().c_str()), S_OK);
  ASSERT_EQ(BGM_Manager->SegmentFromFile(&segment, "a.wav", true, false), S_OK);
  delete segment;

  CMusicSystem idle;
  EXPECT_EQ(idle.SegmentFromFile(&segment, file.c_str(), true, false), CO_E_NOTINITIALIZED);
  EXPECT_EQ(idle.SearchFolderSet("x"), E_UNEXPECTED);
  EXPECT_EQ(idle.DefaultPathGet(), nullptr);
}

TEST_F(BgmTest, ThreeDimensionalSegmentsAttenuateWithDistanceAndPan) {
  const std::string file = File("a.wav", LevelWave(8192, DSound_MixRate()));  // 0.25 at full volume
  C3DMusicSegment* segment = nullptr;
  ASSERT_EQ(BGM_Manager->Segment3DFromFile(&segment, file.c_str(), true, false, nullptr), S_OK);
  EXPECT_EQ(segment->OwnsPath, 1);
  ASSERT_NE(segment->Buffer3D, nullptr);
  EXPECT_EQ(segment->Params.dwMode, static_cast<DWORD>(DS3DMODE_HEADRELATIVE));
  segment->DistancesSet(1.0f, 100.0f);
  ASSERT_EQ(segment->SetRepeats(DMUS_SEG_REPEAT_INFINITE), S_OK);
  ASSERT_EQ(segment->Play(DMUS_SEGF_BEAT, nullptr), S_OK);
  struct Case {
    D3DVECTOR position;
    float left, right;
  } cases[] = {
      {{0, 0, 0.5f}, 0.25f, 0.25f},      // inside the minimum distance
      {{0, 0, 2}, 0.125f, 0.125f},       // twice the minimum: half
      {{4, 0, 0}, 0.0f, 0.0625f},        // to the right: the left channel silent
      {{-2, 0, 0}, 0.125f, 0.0f},        // to the left
      {{0, 0, 1000}, 0.0025f, 0.0025f},  // past the maximum: as at the maximum
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.position.x << ", " << c.position.y << ", " << c.position.z);
    segment->MotionSet(&c.position, nullptr);
    const auto out = Pull(0.05);
    EXPECT_NEAR(out[1000], c.left, 1e-5f);
    EXPECT_NEAR(out[1001], c.right, 1e-5f);
  }
  // The listener's rolloff factor scales the attenuation.
  BGM_Manager->ListenerFactorsSet(1.0f, 1.0f, 0.0f);
  const D3DVECTOR far = {0, 0, 50};
  segment->MotionSet(&far, nullptr);
  EXPECT_NEAR(Pull(0.05)[1000], 0.25f, 1e-5f);
  delete segment;
  EXPECT_EQ(DSound_PlayingVoices(), 0);
}

}  // namespace

namespace {

// As LibInit and the engine shutdown use them, on the audio device itself (SDL's dummy driver
// in CI): both open on the main window copy and the mixer goes with the last of them.
TEST(AudioDevicesTest, OpenOnTheAudioDeviceAndCloseWithTheEngine) {
  DSound_CaptureInstall(false);
  HWND saved = MainWindowCopy;
  MainWindowCopy = reinterpret_cast<HWND>(0x1234);
  BGM_Init();
  Sound_Init();
  MainWindowCopy = saved;
  ASSERT_NE(BGM_Manager, nullptr);
  ASSERT_NE(SoundDevice, nullptr);
  EXPECT_EQ(SoundDevice->Window, reinterpret_cast<HWND>(0x1234));
  EXPECT_EQ(SoundDevice->Ready, 1);
  EXPECT_NE(SoundPrimary, nullptr);
  EXPECT_TRUE(DSound_MixerExists());
  EXPECT_FALSE(DSound_CapturePull(nullptr, 0));  // a real device, not the capture sink

  BGM_Release();
  EXPECT_EQ(BGM_Manager, nullptr);
  EXPECT_TRUE(DSound_MixerExists());
  Sound_Shutdown();
  EXPECT_EQ(SoundDevice, nullptr);
  EXPECT_EQ(SoundObject, nullptr);
  EXPECT_EQ(SoundPrimary, nullptr);
  EXPECT_FALSE(DSound_MixerExists());
}

#if ADDRESS_SPACE_LIMITS
// In a process of its own: loads the file as a segment through the music loader with 1 GiB of
// address space left; 0 when the load is refused.
int LoadWithLittleAddressSpace(const std::string& path) {
  if (!AddressSpaceLeave(rlim_t{1} << 30)) return 2;
  WCHAR name[1024];
  if (MultiByteToWideChar(CP_UTF8, 0, path.c_str(), -1, name, 1024) <= 0) return 3;
  CoInitialize(nullptr);
  IDirectMusicLoader8* loader = nullptr;
  if (FAILED(CoCreateInstance(CLSID_DirectMusicLoader, nullptr, CLSCTX_INPROC, IID_IDirectMusicLoader8,
                              reinterpret_cast<void**>(&loader))))
    return 4;
  void* segment = nullptr;
  const HRESULT hr = loader->LoadObjectFromFile(CLSID_DirectMusicSegment, IID_IDirectMusicSegment8, name, &segment);
  return hr == DMUS_E_LOADER_FAILEDOPEN && !segment ? 0 : 1;
}
#endif

// A music file is read as every data file is: one past the limit of a whole read (sparse, so it
// costs no disk) is refused before anything is allocated for it, and one whose bytes the memory
// cannot hold is refused without ending the program.
TEST(MusicFileTest, AFileLargerThanTheMemoryIsRefused) {
#if !ADDRESS_SPACE_LIMITS
  GTEST_SKIP() << "no address-space limit under the sanitizers";
#else
  TempFolder folder;
  const std::string path = folder / "huge.mid";
  folder.Write("huge.mid", "");
  for (const off_t size : {off_t{3} << 30, off_t{3} << 29}) {  // 3 GiB and 1.5 GiB
    SCOPED_TRACE(size);
    ASSERT_EQ(truncate(path.c_str(), size), 0);
    EXPECT_EXIT(_exit(LoadWithLittleAddressSpace(path)), ::testing::ExitedWithCode(0), "");
  }
#endif
}

}  // namespace
