// The performance, its audio paths and their 3D listener and buffers.
#include <win32_sys.h>

#include <algorithm>

#include "media/music_internal.h"

namespace kzmedia {

namespace {

// Any other type makes InitAudio, CreateStandardAudioPath and MakePath fail with E_INVALIDARG.
bool KnownPathType(DWORD type) {
  return type == DMUS_APATH_SHARED_STEREOPLUSREVERB || type == DMUS_APATH_DYNAMIC_3D ||
         type == DMUS_APATH_DYNAMIC_MONO || type == DMUS_APATH_DYNAMIC_STEREO;
}

// Every read and write takes the mixer guard, because PathGains reads the same listener state
// while mixing.
class Listener3D final : public RefCounted<IDirectSound3DListener> {
 public:
  // paths_ is the performance's list of path states. It is held weakly, so the listener never
  // keeps a released path alive.
  Listener3D(std::shared_ptr<Mixer> mixer, std::shared_ptr<ListenerState> state,
             std::shared_ptr<std::vector<std::weak_ptr<PathState>>> paths)
      : mixer_(std::move(mixer)), state_(std::move(state)), paths_(std::move(paths)) {}

  HRESULT GetAllParameters(DS3DLISTENER* params) override {
    if (!params || params->dwSize != sizeof(DS3DLISTENER)) return DSERR_INVALIDPARAM;
    auto guard = mixer_->Guard();
    *params = state_->params;
    return DS_OK;
  }
  // A deferred call replaces any earlier pending set wholesale. An immediate call leaves a pending
  // set in place, so a later commit overwrites it.
  HRESULT SetAllParameters(const DS3DLISTENER* params, DWORD apply) override {
    if (!params || params->dwSize != sizeof(DS3DLISTENER)) return DSERR_INVALIDPARAM;
    auto guard = mixer_->Guard();
    if (apply == DS3D_DEFERRED) {
      state_->pending = *params;
      state_->hasPending = true;
    } else {
      state_->params = *params;
    }
    return DS_OK;
  }
  // One call applies the pending listener settings and those of every path still alive, so
  // deferred buffer changes take effect together with listener ones.
  HRESULT CommitDeferredSettings() override {
    auto guard = mixer_->Guard();
    if (state_->hasPending) state_->params = state_->pending;
    state_->hasPending = false;
    for (const auto& weak : *paths_)
      if (auto path = weak.lock()) {
        if (path->hasPending) path->params = path->pending;
        path->hasPending = false;
      }
    return DS_OK;
  }

 private:
  std::shared_ptr<Mixer> mixer_;
  std::shared_ptr<ListenerState> state_;
  std::shared_ptr<std::vector<std::weak_ptr<PathState>>> paths_;
};

// Edits the 3D settings in one audio path's PathState, which PathGains reads on each mixing pass.
class Buffer3D final : public RefCounted<IDirectSound3DBuffer> {
 public:
  Buffer3D(std::shared_ptr<Mixer> mixer, std::shared_ptr<PathState> state)
      : mixer_(std::move(mixer)), state_(std::move(state)) {}

  HRESULT GetAllParameters(DS3DBUFFER* params) override {
    if (!params || params->dwSize != sizeof(DS3DBUFFER)) return DSERR_INVALIDPARAM;
    auto guard = mixer_->Guard();
    *params = state_->params;
    return DS_OK;
  }
  HRESULT SetAllParameters(const DS3DBUFFER* params, DWORD apply) override {
    // dwMode values above DS3DMODE_DISABLE are rejected.
    if (!params || params->dwSize != sizeof(DS3DBUFFER) || params->dwMode > DS3DMODE_DISABLE) return DSERR_INVALIDPARAM;
    return Change(apply, [&](DS3DBUFFER& b) { b = *params; });
  }
  HRESULT SetMinDistance(D3DVALUE distance, DWORD apply) override {
    // The negated test also rejects NaN, along with zero and negative distances.
    if (!(distance > 0.0f)) return DSERR_INVALIDPARAM;
    return Change(apply, [&](DS3DBUFFER& b) { b.flMinDistance = distance; });
  }
  HRESULT SetMaxDistance(D3DVALUE distance, DWORD apply) override {
    if (!(distance > 0.0f)) return DSERR_INVALIDPARAM;
    return Change(apply, [&](DS3DBUFFER& b) { b.flMaxDistance = distance; });
  }
  HRESULT SetPosition(D3DVALUE x, D3DVALUE y, D3DVALUE z, DWORD apply) override {
    return Change(apply, [&](DS3DBUFFER& b) { b.vPosition = {x, y, z}; });
  }
  HRESULT SetVelocity(D3DVALUE x, D3DVALUE y, D3DVALUE z, DWORD apply) override {
    return Change(apply, [&](DS3DBUFFER& b) { b.vVelocity = {x, y, z}; });
  }

 private:
  // A deferred change goes to the pending settings (starting from the current ones).
  template <class F>
  HRESULT Change(DWORD apply, F change) {
    auto guard = mixer_->Guard();
    if (apply == DS3D_DEFERRED) {
      // Seeding pending only when none is pending lets deferred calls accumulate. For example, a
      // deferred SetPosition followed by a deferred SetVelocity both survive until
      // CommitDeferredSettings.
      if (!state_->hasPending) state_->pending = state_->params;
      change(state_->pending);
      state_->hasPending = true;
    } else {
      change(state_->params);
    }
    return DS_OK;
  }

  std::shared_ptr<Mixer> mixer_;
  std::shared_ptr<PathState> state_;
};

}  // namespace

// ---- Audio path ----

AudioPath::AudioPath(Performance* performance, std::shared_ptr<PathState> state, bool holdsPerformance)
    : performance_(performance), holdsPerformance_(holdsPerformance), state_(std::move(state)) {
  // When holdsPerformance is set, the path keeps the performance alive with its own reference,
  // which the destructor drops.
  if (holdsPerformance_) performance_->AddRef();
}

// Releasing buffer3D_ drops only the path's reference. A caller still holding that buffer keeps
// the PathState alive through its shared_ptr.
AudioPath::~AudioPath() {
  if (buffer3D_) buffer3D_->Release();
  // Any segment playing on this path is stopped while the performance reference is still held;
  // only then is that reference dropped.
  performance_->StopOnPath(state_.get());
  if (holdsPerformance_) performance_->Release();
}

HRESULT AudioPath::GetObjectInPath(DWORD, DWORD stage, DWORD, REFGUID, DWORD index, REFIID iid, void** object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  if (!performance_->Ready()) return DMUS_E_NOT_INIT;
  // Only index 0 exists.
  if (index != 0) return DMUS_E_NOT_FOUND;
  if (stage == DMUS_PATH_PRIMARY_BUFFER && iid == IID_IDirectSound3DListener && performance_->Listener()) {
    IDirectSound3DListener* listener = performance_->Listener();
    listener->AddRef();
    *object = listener;
    return S_OK;
  }
  // The buffer is offered only for 3D paths. It is made on the first request and reused after
  // that.
  if (stage == DMUS_PATH_BUFFER && iid == IID_IDirectSound3DBuffer && state_->threeD) {
    if (!buffer3D_) buffer3D_ = NewBuffer3D(performance_->MixerOf(), state_);
    // buffer3D_ keeps the creation reference; this AddRef is the caller's.
    buffer3D_->AddRef();
    *object = buffer3D_;
    return S_OK;
  }
  return DMUS_E_NOT_FOUND;
}

HRESULT AudioPath::Activate(BOOL activate) {
  if (!performance_->Ready()) return DMUS_E_NOT_INIT;
  {
    auto guard = performance_->MixerOf()->Guard();
    // Written under the guard because PathGains reads active during mixing.
    state_->active = activate != FALSE;
  }
  // Done after the guarded block, because StopOnPath takes the guard itself.
  if (!activate) performance_->StopOnPath(state_.get());
  return S_OK;
}

// ---- Performance ----

Performance::~Performance() { CloseDown(); }

HRESULT Performance::InitAudio(IDirectMusic** music, IDirectSound** sound, HWND, DWORD defaultPathType,
                               DWORD pchannelCount, DWORD, DMUS_AUDIOPARAMS*) {
  // A second call fails without touching any state.
  if (mixer_) return DMUS_E_ALREADY_INITED;
  if (music) *music = nullptr;
  // A defaultPathType of 0 means no default path. Otherwise the type and count are checked before
  // the mixer is acquired, so a bad argument acquires nothing.
  if (defaultPathType != 0 && (!KnownPathType(defaultPathType) || pchannelCount == 0)) return E_INVALIDARG;
  // A set mixer_ is the initialized state that the methods here test before doing anything.
  mixer_ = Mixer::Acquire();
  if (!mixer_) return DSERR_NODRIVER;
  listenerState_ = std::make_shared<ListenerState>();
  paths_ = std::make_shared<std::vector<std::weak_ptr<PathState>>>();
  listener_ = NewListener3D(mixer_, listenerState_, paths_);
  // The result is ignored: the type and count were validated above, so MakePath returns S_OK.
  if (defaultPathType != 0) MakePath(defaultPathType, pchannelCount, TRUE, true, &defaultPath_);
  return S_OK;
}

HRESULT Performance::EnsureSynth() {
  if (!mixer_) return DMUS_E_NOT_INIT;
  // The synthesizer is made once, on first MIDI use. A failure leaves synth_ empty, so a later
  // call tries again, and it is attached only after loading succeeds.
  if (synth_) return S_OK;
  auto synth = std::make_unique<SynthVoice>();
  if (!synth->Valid() || !synth->LoadSoundFont()) return DMUS_E_NO_SOUNDFONT;  // loaded before mixing
  synth->Attach(mixer_);
  synth_ = std::move(synth);
  return S_OK;
}

// Needs the guard held. Stops both voices, whichever was playing, but leaves current_ to the
// caller, which must release that segment after dropping the guard.
void Performance::StopCurrentLocked() {
  if (synth_) synth_->StopPlayerLocked();
  if (wave_) wave_->StopLocked();
  currentPath_ = nullptr;
}

void Performance::Notify() {
  // Signals only after AddNotificationType enabled segment notices and a handle was set.
  if (notifySegments_ && notifyEvent_) SetEvent(notifyEvent_);
}

HRESULT Performance::PlaySegmentEx(IUnknown* source, WCHAR*, IUnknown*, DWORD flags, LONGLONG,
                                   IDirectMusicSegmentState** state, IUnknown*, IUnknown* audioPath) {
  if (state) *state = nullptr;
  if (!mixer_) return DMUS_E_NOT_INIT;
  auto* segment = dynamic_cast<Segment*>(source);
  if (!segment) return E_POINTER;
  // Secondary segments are not supported; only one primary segment plays at a time, and starting
  // one stops the current one.
  if (flags & DMUS_SEGF_SECONDARY) return E_NOTIMPL;
  AudioPath* path = audioPath ? dynamic_cast<AudioPath*>(audioPath) : defaultPath_;
  // dynamic_cast gives null for an object that is not a path, reported as E_INVALIDARG. With no
  // path given and no default path, the path counts as inactive.
  if (!path) return audioPath ? E_INVALIDARG : DMUS_E_AUDIOPATH_INACTIVE;
  const SegmentContent& content = segment->Content();
  {
    auto guard = mixer_->Guard();
    if (!path->State()->active) return DMUS_E_AUDIOPATH_INACTIVE;
  }

  // Steps that can fail (synthesizer setup, wave voice creation) run before the guarded swap, so
  // such a failure leaves the current segment playing.
  std::unique_ptr<PathSampleVoice> wave;
  if (content.kind == SegmentContent::MIDI) {
    const HRESULT ready = EnsureSynth();
    if (FAILED(ready)) return ready;
  } else {
    wave = std::make_unique<PathSampleVoice>(content, path->State());
    if (!wave->Valid()) return DMUS_E_UNSUPPORTED_STREAM;
    wave->Attach(mixer_);
  }

  std::unique_ptr<PathSampleVoice> previous;
  Segment* previousSegment = nullptr;
  {
    auto guard = mixer_->Guard();
    StopCurrentLocked();
    previous = std::move(wave_);
    previousSegment = current_;
    current_ = nullptr;
    bool started = false;
    if (content.kind == SegmentContent::MIDI) {
      started = synth_->StartLocked(content.bytes, segment->Repeats(), path->State());
    } else {
      wave_ = std::move(wave);
      const DWORD repeats = segment->Repeats();
      wave_->SetRepeatsLocked(
          repeats == DMUS_SEG_REPEAT_INFINITE ? -1 : static_cast<int>(std::min<DWORD>(repeats, INT32_MAX)));
      wave_->StartLocked();
      started = true;
    }
    // A MIDI start can fail when the player rejects the data. Then nothing is current, yet the
    // previous segment has already been stopped.
    if (started) {
      current_ = segment;
      currentPath_ = path->State().get();
      // The performance holds its own reference on the current segment, released when it is
      // replaced or stopped.
      segment->AddRef();
    }
  }
  // Voices are detached (and segments released) outside the mixing pass's lock.
  previous.reset();
  if (previousSegment) previousSegment->Release();
  if (!current_) return DMUS_E_UNSUPPORTED_STREAM;
  Notify();
  return S_OK;
}

HRESULT Performance::Stop(IDirectMusicSegment* segment, IDirectMusicSegmentState*, MUSIC_TIME, DWORD) {
  if (!mixer_) return DMUS_E_NOT_INIT;
  Segment* stopped = nullptr;
  {
    auto guard = mixer_->Guard();
    // A segment that is not the current one is ignored with S_OK; a null segment stops whatever is
    // current.
    if (segment && static_cast<IDirectMusicSegment*>(current_) != segment) return S_OK;
    StopCurrentLocked();
    stopped = current_;
    current_ = nullptr;
  }
  if (stopped) {
    stopped->Release();
    Notify();
  }
  return S_OK;
}

// Checks under the guard, then calls Stop outside it, which takes the guard again.
void Performance::StopOnPath(const PathState* path) {
  if (!mixer_) return;
  bool onPath = false;
  {
    auto guard = mixer_->Guard();
    onPath = current_ && currentPath_ == path;
  }
  if (onPath) Stop(nullptr, nullptr, 0, 0);
}

HRESULT Performance::IsPlaying(IDirectMusicSegment* segment, IDirectMusicSegmentState*) {
  if (!mixer_) return DMUS_E_NOT_INIT;
  if (!segment) return E_POINTER;
  auto guard = mixer_->Guard();
  if (static_cast<IDirectMusicSegment*>(current_) != segment) return S_FALSE;
  // synth_ exists here, because a MIDI segment becomes current only after EnsureSynth succeeded.
  const bool playing = current_->Content().kind == SegmentContent::MIDI ? synth_->PlayerActiveLocked()
                                                                        : wave_ && wave_->PlayingLocked();
  return playing ? S_OK : S_FALSE;
}

HRESULT Performance::CloseDown() {
  // Returns at once if InitAudio never ran, so the destructor can call it unconditionally.
  if (!mixer_) return S_OK;
  Stop(nullptr, nullptr, 0, 0);
  AudioPath* path = defaultPath_;
  defaultPath_ = nullptr;
  // The default path's destructor calls StopOnPath, which still needs mixer_; that is why the
  // mixer is reset last.
  if (path) path->Release();
  if (listener_) listener_->Release();
  listener_ = nullptr;
  synth_.reset();
  wave_.reset();
  mixer_.reset();
  return S_OK;
}

HRESULT Performance::AddNotificationType(REFGUID type) {
  if (!mixer_) return DMUS_E_NOT_INIT;
  if (!(type == GUID_NOTIFICATION_SEGMENT)) return E_NOTIMPL;
  // Once enabled, segment notices stay on.
  notifySegments_ = true;
  return S_OK;
}

HRESULT Performance::SetNotificationHandle(HANDLE event, REFERENCE_TIME) {
  if (!mixer_) return DMUS_E_NOT_INIT;
  // The handle is stored as given and is never closed here.
  notifyEvent_ = event;
  return S_OK;
}

HRESULT Performance::GetDefaultAudioPath(IDirectMusicAudioPath8** path) {
  if (!path) return E_POINTER;
  *path = nullptr;
  if (!mixer_) return DMUS_E_NOT_INIT;
  if (!defaultPath_) return DMUS_E_AUDIOPATH_INACTIVE;
  // The caller receives its own reference.
  defaultPath_->AddRef();
  *path = defaultPath_;
  return S_OK;
}

HRESULT Performance::CreateAudioPath(IUnknown* config, BOOL, IDirectMusicAudioPath8** path) {
  if (path) *path = nullptr;
  if (!mixer_) return DMUS_E_NOT_INIT;
  if (!config || !path) return E_POINTER;
  // Once the arguments pass the checks, this always fails.
  return DMUS_E_NO_AUDIOPATH_CONFIG;  // no object here is an audio-path configuration
}

HRESULT Performance::CreateStandardAudioPath(DWORD type, DWORD pchannelCount, BOOL activate,
                                             IDirectMusicAudioPath8** path) {
  if (!path) return E_POINTER;
  *path = nullptr;
  if (!mixer_) return DMUS_E_NOT_INIT;
  AudioPath* made = nullptr;
  const HRESULT hr = MakePath(type, pchannelCount, activate, true, &made);
  *path = made;
  return hr;
}

HRESULT Performance::MakePath(DWORD type, DWORD pchannelCount, BOOL activate, bool holdsPerformance, AudioPath** path) {
  if (!KnownPathType(type) || pchannelCount == 0) return E_INVALIDARG;
  auto state = std::make_shared<PathState>();
  state->threeD = type == DMUS_APATH_DYNAMIC_3D;
  state->active = activate != FALSE;
  state->listener = listenerState_;
  {
    auto guard = mixer_->Guard();
    auto& list = *paths_;
    // Expired entries are dropped before appending, so the list does not grow with every path
    // created and released. It is edited under the guard because CommitDeferredSettings walks it.
    list.erase(std::remove_if(list.begin(), list.end(), [](const auto& w) { return w.expired(); }), list.end());
    list.push_back(state);
  }
  *path = new AudioPath(this, std::move(state), holdsPerformance);
  return S_OK;
}

IDirectSound3DListener* NewListener3D(std::shared_ptr<Mixer> mixer, std::shared_ptr<ListenerState> state,
                                      std::shared_ptr<std::vector<std::weak_ptr<PathState>>> paths) {
  return new Listener3D(std::move(mixer), std::move(state), std::move(paths));
}

IDirectSound3DBuffer* NewBuffer3D(std::shared_ptr<Mixer> mixer, std::shared_ptr<PathState> state) {
  return new Buffer3D(std::move(mixer), std::move(state));
}

}  // namespace kzmedia
