// CMusicSegment, C3DMusicSegment and CMusicScript: the wrappers of loaded objects.
#include "audio/music_system.h"
#include "core/util.h"

namespace {

// Nulling after Release makes a second call, or a later destructor step, do nothing.
template <class T>
void ReleaseInto(T*& object) {
  if (object) object->Release();
  object = nullptr;
}

// The name as wide text of at most MAX_PATH characters, then call(name).
template <class F>
HRESULT WithWideName(const char* name, F call) {
  // When the conversion fails the call is skipped and the conversion's HRESULT is returned.
  WCHAR wide[MAX_PATH];
  const HRESULT hr = Str_ToWideN(wide, name, MAX_PATH);
  return FAILED(hr) ? hr : call(wide);
}

}  // namespace

// ---- CMusicSegment ----

CMusicSegment::CMusicSegment(IDirectMusicPerformance8* performance, IDirectMusicLoader8* loader,
                             IDirectMusicSegment8* segment)
    : Segment(segment), Loader(loader), Performance(performance) {
  IUnknown* config = nullptr;
  // A segment that carries its own audio path configuration gets an active path made from it, kept
  // in AudioPath; the configuration is released once the path exists. Otherwise AudioPath keeps
  // its initial value and Target falls back to the performance.
  if (Segment && Performance && SUCCEEDED(Segment->GetAudioPathConfig(&config)) && config) {
    Performance->CreateAudioPath(config, TRUE, &AudioPath);
    config->Release();
  }
}

CMusicSegment::~CMusicSegment() {
  if (Segment) {
    // The loader drops its cached reference first, then the instruments are unloaded from the same
    // target Download(nullptr) used, and only while Downloaded says they are there.
    if (Loader) Loader->ReleaseObjectByUnknown(Segment);
    if (Downloaded) Segment->Unload(Target(nullptr));
  }
  // The audio path is released before the segment it plays.
  ReleaseInto(AudioPath);
  ReleaseInto(Segment);
}

// Precedence: the path given, then the segment's own path, then the whole performance.
IUnknown* CMusicSegment::Target(IDirectMusicAudioPath8* path) const {
  if (path) return path;
  if (AudioPath) return AudioPath;
  return Performance;
}

HRESULT CMusicSegment::Play(DWORD flags, IDirectMusicAudioPath8* path) {
  if (!Segment || !Performance) return CO_E_NOTINITIALIZED;
  // Play needs a successful Download first, else E_FAIL; a null path here leaves PlaySegmentEx on
  // the performance's default path.
  if (!Downloaded) return E_FAIL;
  IDirectMusicAudioPath8* on = path ? path : AudioPath;
  return Performance->PlaySegmentEx(Segment, nullptr, nullptr, flags, 0, nullptr, nullptr, on);
}

HRESULT CMusicSegment::Download(IDirectMusicAudioPath8* path) {
  if (!Segment || !Performance) return CO_E_NOTINITIALIZED;
  const HRESULT hr = Segment->Download(Target(path));
  // Downloaded records that the instruments are loaded, so Unload and the destructor know to
  // remove them.
  if (SUCCEEDED(hr)) Downloaded = 1;
  return hr;
}

HRESULT CMusicSegment::Unload(IDirectMusicAudioPath8* path) {
  if (!Segment || !Performance) return CO_E_NOTINITIALIZED;
  const HRESULT hr = Segment->Unload(Target(path));
  if (SUCCEEDED(hr)) Downloaded = 0;
  return hr;
}

// DMUS_SEG_REPEAT_INFINITE repeats endlessly, 0 plays once, as BGM_Play uses it.
HRESULT CMusicSegment::SetRepeats(DWORD count) {
  if (!Segment) return CO_E_NOTINITIALIZED;
  return Segment->SetRepeats(count);
}

HRESULT CMusicSegment::Stop(DWORD flags) {
  if (!Segment || !Performance) return CO_E_NOTINITIALIZED;
  // Stops every playing instance of this segment; flags 0 stops at once, DMUS_SEGF_BEAT on the
  // next beat.
  return Performance->Stop(Segment, nullptr, 0, flags);
}

bool CMusicSegment::IsPlaying() {
  if (!Segment || !Performance) return false;
  // IsPlaying gives S_FALSE when idle, so only S_OK means playing and an error reads as not
  // playing.
  return Performance->IsPlaying(Segment, nullptr) == S_OK;
}

HRESULT CMusicSegment::StyleGet(IDirectMusicStyle8** style, DWORD index) {
  if (!Segment) return CO_E_NOTINITIALIZED;
  // 0xFFFFFFFF searches every track group; index picks which style when the segment holds several.
  return Segment->GetParam(GUID_IDirectMusicStyle, 0xFFFFFFFF, index, 0, nullptr, style);
}

// ---- C3DMusicSegment ----

C3DMusicSegment::C3DMusicSegment(IDirectMusicPerformance8* performance, IDirectMusicLoader8* loader,
                                 IDirectMusicSegment8* segment, IDirectMusicAudioPath8* path)
    : CMusicSegment(performance, loader, segment), Path3D(path) {
  // DirectSound reads dwSize to know the structure; it must be set before GetAllParameters fills
  // Params.
  Params.dwSize = sizeof Params;
}

C3DMusicSegment::~C3DMusicSegment() {
  ReleaseInto(Buffer3D);
  // Only a path that Path3DInit created is released here; a path handed to the constructor stays
  // the caller's.
  if (OwnsPath) ReleaseInto(Path3D);
}

HRESULT C3DMusicSegment::Path3DInit() {
  if (!Performance) return CO_E_NOTINITIALIZED;
  if (!Path3D) {
    // A dynamic 3D path of 64 channels, made active (TRUE); OwnsPath marks it for release by the
    // destructor.
    const HRESULT hr = Performance->CreateStandardAudioPath(DMUS_APATH_DYNAMIC_3D, 64, TRUE, &Path3D);
    if (FAILED(hr)) return hr;
    OwnsPath = 1;
  }
  HRESULT hr = Path3D->GetObjectInPath(DMUS_PCHANNEL_ALL, DMUS_PATH_BUFFER, 0, GUID_NULL, 0, IID_IDirectSound3DBuffer,
                                       reinterpret_cast<void**>(&Buffer3D));
  if (FAILED(hr)) return hr;
  Params.dwSize = sizeof Params;
  // The current parameters are read back so only the mode changes: head-relative places the sound
  // relative to the listener.
  hr = Buffer3D->GetAllParameters(&Params);
  if (FAILED(hr)) return hr;
  Params.dwMode = DS3DMODE_HEADRELATIVE;
  return Buffer3D->SetAllParameters(&Params, DS3D_IMMEDIATE);
}

HRESULT C3DMusicSegment::Play(DWORD flags, IDirectMusicAudioPath8* path) {
  // Without a path given, a 3D segment plays on its 3D path rather than on the base class's own
  // path.
  return CMusicSegment::Play(flags, path ? path : Path3D);
}

void C3DMusicSegment::DistancesSet(float minimum, float maximum) {
  // The values stay in Params even before a buffer exists; a buffer gets them only when Buffer3D
  // is set.
  Params.flMinDistance = minimum;
  Params.flMaxDistance = maximum;
  if (!Buffer3D) return;
  // With Deferred set the changes wait until the listener commits deferred settings, so several
  // moves apply together.
  const DWORD apply = Deferred ? DS3D_DEFERRED : DS3D_IMMEDIATE;
  Buffer3D->SetMinDistance(minimum, apply);
  Buffer3D->SetMaxDistance(maximum, apply);
}

void C3DMusicSegment::MotionSet(const D3DVECTOR* position, const D3DVECTOR* velocity) {
  // A null position or velocity leaves that part unchanged, both in Params and in the buffer.
  if (position) Params.vPosition = *position;
  if (velocity) Params.vVelocity = *velocity;
  if (!Buffer3D) return;
  const DWORD apply = Deferred ? DS3D_DEFERRED : DS3D_IMMEDIATE;
  if (position) Buffer3D->SetPosition(position->x, position->y, position->z, apply);
  if (velocity) Buffer3D->SetVelocity(velocity->x, velocity->y, velocity->z, apply);
}

// ---- CMusicScript ----

CMusicScript::CMusicScript(IDirectMusicPerformance8* performance, IDirectMusicLoader8* loader,
                           IDirectMusicScript8* script)
    : Script(script), Loader(loader), Performance(performance) {}

CMusicScript::~CMusicScript() {
  // As for segments, the loader drops its cached reference before the script's own is released.
  if (Script && Loader) Loader->ReleaseObjectByUnknown(Script);
  ReleaseInto(Script);
}

HRESULT CMusicScript::RoutineCall(const char* name) {
  if (!Script) return CO_E_NOTINITIALIZED;
  // The routine runs with no error information asked for; a failed name conversion returns before
  // the script is called.
  return WithWideName(name, [&](WCHAR* wide) { return Script->CallRoutine(wide, nullptr); });
}

HRESULT CMusicScript::NumberGet(const char* name, LONG* value) {
  if (!Script) return CO_E_NOTINITIALIZED;
  return WithWideName(name, [&](WCHAR* wide) { return Script->GetVariableNumber(wide, value, nullptr); });
}

HRESULT CMusicScript::NumberSet(const char* name, LONG value) {
  if (!Script) return CO_E_NOTINITIALIZED;
  return WithWideName(name, [&](WCHAR* wide) { return Script->SetVariableNumber(wide, value, nullptr); });
}

HRESULT CMusicScript::ObjectGet(const char* name, REFIID iid, void** object) {
  if (!Script) return CO_E_NOTINITIALIZED;
  return WithWideName(name, [&](WCHAR* wide) { return Script->GetVariableObject(wide, iid, object, nullptr); });
}

HRESULT CMusicScript::ObjectSet(const char* name, IUnknown* object) {
  if (!Script) return CO_E_NOTINITIALIZED;
  return WithWideName(name, [&](WCHAR* wide) { return Script->SetVariableObject(wide, object, nullptr); });
}
