// The DirectMusic stand-in's objects: segments (MIDI or wave content), the 3D state of audio
// paths and of the listener, and the voices that play segments.
//
// Every field of ListenerState and PathState is guarded by the mixer lock: the mixing thread
// reads them each period to set a voice's gains.
#pragma once

#include <dmusici.h>
#include <fluidsynth.h>

#include <memory>
#include <string>
#include <vector>

#include "media/sample_voice.h"

namespace kzmedia {

struct ListenerState {
  DS3DLISTENER params{};
  DS3DLISTENER pending{};
  bool hasPending = false;
  ListenerState();
};

struct PathState {
  bool threeD = false;
  bool active = true;
  DS3DBUFFER params{};
  DS3DBUFFER pending{};
  bool hasPending = false;
  std::shared_ptr<ListenerState> listener;
  PathState();
};

// Left and right gains of what plays on a path: 1, 1 off 3D; distance attenuation and pan on a
// 3D path (see IDirectSound3DBuffer). 0, 0 on an inactive path. Lock held.
void PathGains(const PathState& path, float* left, float* right);

// The content of a loaded segment.
struct SegmentContent {
  enum Kind { MIDI, WAVE } kind = MIDI;
  std::vector<uint8_t> bytes;  // the standard MIDI file, or the samples
  SDL_AudioFormat format = 0;  // wave only
  int channels = 0;
  int rate = 0;
};

// Decides a file's content: a standard MIDI file, an RMID file's MIDI data, or a WAV file's
// samples (through SDL's reader). DMUS_E_UNSUPPORTED_STREAM for anything else.
HRESULT ParseSegmentContent(const uint8_t* bytes, size_t size, SegmentContent* out);

class Segment final : public RefCounted<IDirectMusicSegment8> {
 public:
  explicit Segment(SegmentContent content) : content_(std::move(content)) {}
  const SegmentContent& Content() const { return content_; }
  DWORD Repeats() const { return repeats_; }

  HRESULT SetRepeats(DWORD repeats) override {
    repeats_ = repeats;
    return S_OK;
  }
  HRESULT GetParam(REFGUID type, DWORD, DWORD, MUSIC_TIME, MUSIC_TIME*, void* param) override;
  HRESULT SetParam(REFGUID type, DWORD, DWORD, MUSIC_TIME, void*) override;
  HRESULT GetAudioPathConfig(IUnknown** config) override {
    if (config) *config = nullptr;
    return DMUS_E_NO_AUDIOPATH_CONFIG;
  }
  HRESULT Download(IUnknown* target) override;
  HRESULT Unload(IUnknown* target) override { return target ? S_OK : E_POINTER; }

 private:
  SegmentContent content_;
  DWORD repeats_ = 0;
  bool standardMidi_ = false;
};

// The FluidSynth synthesiser of a performance, rendering float stereo at the mixer's rate. One
// MIDI player at a time.
class SynthVoice final : public Voice {
 public:
  SynthVoice();
  ~SynthVoice() override;
  // False when the synthesiser cannot be made or no General MIDI sound font loads (no lock needed:
  // call before Attach).
  bool LoadSoundFont();

  // Lock held.
  bool StartLocked(const std::vector<uint8_t>& midi, DWORD repeats, std::shared_ptr<PathState> path);
  void StopPlayerLocked();
  bool PlayerActiveLocked() const;

 protected:
  size_t Produce(uint8_t* out, size_t maxBytes) override;
  void BeforeMixLocked() override;

 private:
  fluid_settings_t* settings_ = nullptr;
  fluid_synth_t* synth_ = nullptr;
  fluid_player_t* player_ = nullptr;
  std::shared_ptr<PathState> path_;
};

// A wave segment playing on a path.
class PathSampleVoice final : public SampleVoice {
 public:
  PathSampleVoice(const SegmentContent& wave, std::shared_ptr<PathState> path);
  ~PathSampleVoice() override { Detach(); }

 protected:
  void BeforeMixLocked() override;

 private:
  std::shared_ptr<PathState> path_;
};

class Performance;

class AudioPath final : public RefCounted<IDirectMusicAudioPath8> {
 public:
  // Every path holds its performance (the default path too, so CloseDown must come before the
  // performance's last Release, as DirectMusic requires); a path left after CloseDown answers
  // DMUS_E_NOT_INIT.
  AudioPath(Performance* performance, std::shared_ptr<PathState> state, bool holdsPerformance);
  ~AudioPath() override;
  const std::shared_ptr<PathState>& State() const { return state_; }
  Performance* OwnerPerformance() const { return performance_; }

  HRESULT GetObjectInPath(DWORD pchannel, DWORD stage, DWORD buffer, REFGUID guidObject, DWORD index, REFIID iid,
                          void** object) override;
  HRESULT Activate(BOOL activate) override;

 private:
  Performance* performance_;
  bool holdsPerformance_;
  std::shared_ptr<PathState> state_;
  IDirectSound3DBuffer* buffer3D_ = nullptr;  // made on first request
};

// 3D objects over the shared states; each holds the mixer for its lock.
IDirectSound3DListener* NewListener3D(std::shared_ptr<Mixer> mixer, std::shared_ptr<ListenerState> state,
                                      std::shared_ptr<std::vector<std::weak_ptr<PathState>>> paths);
IDirectSound3DBuffer* NewBuffer3D(std::shared_ptr<Mixer> mixer, std::shared_ptr<PathState> state);

class Performance final : public RefCounted<IDirectMusicPerformance8> {
 public:
  Performance() = default;
  ~Performance() override;

  HRESULT InitAudio(IDirectMusic** music, IDirectSound** sound, HWND window, DWORD defaultPathType, DWORD pchannelCount,
                    DWORD flags, DMUS_AUDIOPARAMS* params) override;
  HRESULT PlaySegmentEx(IUnknown* source, WCHAR* segmentName, IUnknown* transition, DWORD flags, LONGLONG startTime,
                        IDirectMusicSegmentState** state, IUnknown* from, IUnknown* audioPath) override;
  HRESULT Stop(IDirectMusicSegment* segment, IDirectMusicSegmentState* state, MUSIC_TIME time, DWORD flags) override;
  HRESULT IsPlaying(IDirectMusicSegment* segment, IDirectMusicSegmentState* state) override;
  HRESULT CloseDown() override;
  HRESULT AddNotificationType(REFGUID type) override;
  HRESULT SetNotificationHandle(HANDLE event, REFERENCE_TIME keep) override;
  HRESULT GetDefaultAudioPath(IDirectMusicAudioPath8** path) override;
  HRESULT CreateAudioPath(IUnknown* config, BOOL activate, IDirectMusicAudioPath8** path) override;
  HRESULT CreateStandardAudioPath(DWORD type, DWORD pchannelCount, BOOL activate,
                                  IDirectMusicAudioPath8** path) override;

  // For segments and paths.
  HRESULT EnsureSynth();
  HRESULT MakePath(DWORD type, DWORD pchannelCount, BOOL activate, bool holdsPerformance, AudioPath** path);
  bool Ready() const { return mixer_ != nullptr; }
  const std::shared_ptr<Mixer>& MixerOf() const { return mixer_; }
  IDirectSound3DListener* Listener() const { return listener_; }
  void StopOnPath(const PathState* path);

 private:
  void StopCurrentLocked();
  void Notify();

  std::shared_ptr<Mixer> mixer_;
  std::shared_ptr<ListenerState> listenerState_;
  std::shared_ptr<std::vector<std::weak_ptr<PathState>>> paths_;
  IDirectSound3DListener* listener_ = nullptr;
  AudioPath* defaultPath_ = nullptr;
  std::unique_ptr<SynthVoice> synth_;
  std::unique_ptr<PathSampleVoice> wave_;
  Segment* current_ = nullptr;  // held while it plays
  const PathState* currentPath_ = nullptr;
  HANDLE notifyEvent_ = nullptr;
  bool notifySegments_ = false;
};

}  // namespace kzmedia
