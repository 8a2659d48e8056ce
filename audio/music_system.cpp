// CMusicSystem: the loader and the performance, and the segments, scripts and styles made
// through them.
#include "audio/music_system.h"

#include <new>

#include "core/util.h"

namespace {

template <class T>
void ReleaseInto(T*& object) {
  if (object) object->Release();
  object = nullptr;
}

// File and object names go to DirectMusic as wide text of at most MAX_PATH characters.
struct WIDE_NAME {
  WCHAR Text[MAX_PATH];
  HRESULT Result;
  // Result holds the conversion's HRESULT; Text is usable only when it succeeded.
  explicit WIDE_NAME(const char* name) : Result(Str_ToWideN(Text, name, MAX_PATH)) {}
};

// Loads an object of the class from the file through the loader.
template <class T>
HRESULT LoadFromFile(IDirectMusicLoader8* loader, REFGUID classId, REFIID iid, const char* file, T** object) {
  WIDE_NAME name(file);
  if (FAILED(name.Result)) return name.Result;
  return loader->LoadObjectFromFile(classId, iid, name.Text, reinterpret_cast<void**>(object));
}

// A loaded object that is not kept: the loader drops its reference and the object is released.
// Returns why.
HRESULT Drop(IDirectMusicLoader8* loader, IUnknown* object, HRESULT why) {
  // Both steps are needed: the loader keeps its own reference to what it loaded, so releasing the
  // pointer alone would leave the object in its cache.
  loader->ReleaseObjectByUnknown(object);
  object->Release();
  return why;
}

}  // namespace

// S_FALSE, COM already started on this thread, also counts as success and also needs a matching
// CoUninitialize, which the destructor makes only when ComInitialized is set.
CMusicSystem::CMusicSystem() { ComInitialized = SUCCEEDED(CoInitialize(nullptr)) ? 1 : 0; }

CMusicSystem::~CMusicSystem() {
  // The performance is stopped and closed down before its release, and COM is left last, after
  // every interface is gone.
  ReleaseInto(Loader);
  ReleaseInto(Listener);
  if (Performance) {
    Performance->Stop(nullptr, nullptr, 0, 0);
    Performance->CloseDown();
    ReleaseInto(Performance);
  }
  if (ComInitialized) CoUninitialize();
}

HRESULT CMusicSystem::Initialize(HWND window, DWORD channels, DWORD defaultPathType, IDirectSound* sound) {
  // Each failure returns at once; objects already created stay in their members for the destructor
  // to release.
  HRESULT hr = CoCreateInstance(CLSID_DirectMusicLoader, nullptr, CLSCTX_INPROC, IID_IDirectMusicLoader8,
                                reinterpret_cast<void**>(&Loader));
  if (FAILED(hr)) return hr;
  hr = CoCreateInstance(CLSID_DirectMusicPerformance, nullptr, CLSCTX_INPROC, IID_IDirectMusicPerformance8,
                        reinterpret_cast<void**>(&Performance));
  if (FAILED(hr)) return hr;
  // A null sound lets the performance create its own DirectSound; defaultPathType and channels
  // shape the default audio path, and DMUS_AUDIOF_ALL asks for every audio feature.
  hr = Performance->InitAudio(nullptr, sound ? &sound : nullptr, window, defaultPathType, channels, DMUS_AUDIOF_ALL,
                              nullptr);
  if (FAILED(hr)) return hr;

  IDirectMusicAudioPath8* path = nullptr;
  // The 3D listener is optional: without it Listener stays null, S_OK still comes back, and
  // ListenerFactorsSet then only stores its values.
  if (SUCCEEDED(Performance->GetDefaultAudioPath(&path))) {
    if (SUCCEEDED(path->GetObjectInPath(DMUS_PCHANNEL_ALL, DMUS_PATH_PRIMARY_BUFFER, 0, GUID_All_Objects, 0,
                                        IID_IDirectSound3DListener, reinterpret_cast<void**>(&Listener)))) {
      ListenerParams.dwSize = sizeof ListenerParams;
      Listener->GetAllParameters(&ListenerParams);
    }
    path->Release();
  }
  return S_OK;
}

HRESULT CMusicSystem::Wrap(CMusicSegment* wrapper, bool download, bool standardMidi) {
  // Marks the segment as a standard MIDI file on all track groups before download; SetParam's
  // result is not checked.
  if (standardMidi) wrapper->Segment->SetParam(GUID_StandardMIDIFile, 0xFFFFFFFF, 0, 0, nullptr);
  // Without download the result is S_OK, but the segment cannot Play until Download succeeds.
  return download ? wrapper->Download(nullptr) : S_OK;
}

HRESULT CMusicSystem::SegmentFromFile(CMusicSegment** segment, const char* file, bool download, bool standardMidi) {
  if (!segment || !file) return E_INVALIDARG;
  *segment = nullptr;
  if (!Loader || !Performance) return CO_E_NOTINITIALIZED;
  IDirectMusicSegment8* loaded = nullptr;
  const HRESULT hr = LoadFromFile(Loader, CLSID_DirectMusicSegment, IID_IDirectMusicSegment8, file, &loaded);
  if (FAILED(hr)) return hr;
  *segment = new (std::nothrow) CMusicSegment(Performance, Loader, loaded);
  // The wrapper could not be made, so the loaded segment is dropped from the loader and released
  // here.
  if (!*segment) return Drop(Loader, loaded, E_OUTOFMEMORY);
  return Wrap(*segment, download, standardMidi);
}

HRESULT CMusicSystem::Segment3DFromFile(C3DMusicSegment** segment, const char* file, bool download, bool standardMidi,
                                        IDirectMusicAudioPath8* path) {
  if (!segment || !file) return E_INVALIDARG;
  *segment = nullptr;
  if (!Loader || !Performance) return CO_E_NOTINITIALIZED;
  IDirectMusicSegment8* loaded = nullptr;
  HRESULT hr = LoadFromFile(Loader, CLSID_DirectMusicSegment, IID_IDirectMusicSegment8, file, &loaded);
  if (FAILED(hr)) return hr;
  *segment = new (std::nothrow) C3DMusicSegment(Performance, Loader, loaded, path);
  if (!*segment) return Drop(Loader, loaded, E_OUTOFMEMORY);
  hr = Wrap(*segment, download, standardMidi);
  if (FAILED(hr)) return hr;
  // The 3D path and buffer are set up only after the download succeeded, so a failed download
  // returns without a 3D buffer.
  return (*segment)->Path3DInit();
}

HRESULT CMusicSystem::SegmentFromResource(CMusicSegment** segment, const char* name, const char* type, bool download,
                                          bool standardMidi) {
  if (!segment) return E_INVALIDARG;
  *segment = nullptr;
  if (!Loader || !Performance) return CO_E_NOTINITIALIZED;
  // A null module means the executable's own resources; each step runs only when the one before
  // gave something, and a missing or empty resource ends in E_FAIL.
  HRSRC resource = FindResourceA(nullptr, name, type);
  HGLOBAL handle = resource ? LoadResource(nullptr, resource) : nullptr;
  void* bytes = handle ? LockResource(handle) : nullptr;
  const DWORD size = resource ? SizeofResource(nullptr, resource) : 0;
  if (!bytes || size == 0) return E_FAIL;

  DMUS_OBJECTDESC desc{};
  desc.dwSize = sizeof desc;
  // The loader reads the segment from the resource bytes in memory (DMUS_OBJ_MEMORY) rather than
  // from a file.
  desc.dwValidData = DMUS_OBJ_CLASS | DMUS_OBJ_MEMORY;
  desc.guidClass = CLSID_DirectMusicSegment;
  desc.llMemLength = size;
  desc.pbMemData = static_cast<LPBYTE>(bytes);
  IDirectMusicSegment8* loaded = nullptr;
  const HRESULT hr = Loader->GetObject(&desc, IID_IDirectMusicSegment8, reinterpret_cast<void**>(&loaded));
  if (FAILED(hr)) return hr;
  *segment = new (std::nothrow) CMusicSegment(Performance, Loader, loaded);
  if (!*segment) return Drop(Loader, loaded, E_OUTOFMEMORY);
  return Wrap(*segment, download, standardMidi);
}

HRESULT CMusicSystem::ScriptFromFile(CMusicScript** script, const char* file) {
  if (!script || !file) return E_INVALIDARG;
  *script = nullptr;
  if (!Loader || !Performance) return CO_E_NOTINITIALIZED;
  IDirectMusicScript8* loaded = nullptr;
  HRESULT hr = LoadFromFile(Loader, CLSID_DirectMusicScript, IID_IDirectMusicScript8, file, &loaded);
  if (FAILED(hr)) return hr;
  // The script is bound to the performance before it is wrapped; a failed Init drops the loaded
  // script and returns its reason.
  hr = loaded->Init(Performance, nullptr);
  if (FAILED(hr)) return Drop(Loader, loaded, hr);
  *script = new (std::nothrow) CMusicScript(Performance, Loader, loaded);
  if (!*script) return Drop(Loader, loaded, E_OUTOFMEMORY);
  return S_OK;
}

HRESULT CMusicSystem::StyleFromFile(IDirectMusicStyle8** style, const char* file) {
  if (!style || !file) return E_INVALIDARG;
  *style = nullptr;
  if (!Loader) return CO_E_NOTINITIALIZED;
  // The style is handed back with the reference from the load; the caller releases it.
  return LoadFromFile(Loader, CLSID_DirectMusicStyle, IID_IDirectMusicStyle8, file, style);
}

HRESULT CMusicSystem::ChordMapFromFile(IDirectMusicChordMap8** chordMap, const char* file) {
  if (!chordMap || !file) return E_INVALIDARG;
  *chordMap = nullptr;
  if (!Loader) return CO_E_NOTINITIALIZED;
  return LoadFromFile(Loader, CLSID_DirectMusicChordMap, IID_IDirectMusicChordMap8, file, chordMap);
}

HRESULT CMusicSystem::MotifFromStyle(IDirectMusicSegment8** segment, const char* styleFile, const char* motifName) {
  if (!segment || !motifName) return E_INVALIDARG;
  *segment = nullptr;
  IDirectMusicStyle8* style = nullptr;
  if (FAILED(StyleFromFile(&style, styleFile)) || !style) return 0;
  WIDE_NAME name(motifName);
  IDirectMusicSegment* motif = nullptr;
  HRESULT hr = SUCCEEDED(name.Result) ? style->GetMotif(name.Text, &motif) : name.Result;
  if (SUCCEEDED(hr) && motif) {
    // QueryInterface adds the caller's reference, so the motif's own from GetMotif is released
    // right after, and the style too before returning.
    hr = motif->QueryInterface(IID_IDirectMusicSegment8, reinterpret_cast<void**>(segment));
    motif->Release();
  }
  style->Release();
  return hr;
}

HRESULT CMusicSystem::SearchFolderSet(const char* folder) {
  // A missing loader gives E_UNEXPECTED, unlike the CO_E_NOTINITIALIZED of the loading methods.
  if (!Loader) return E_UNEXPECTED;
  if (!folder) return E_INVALIDARG;
  WIDE_NAME name(folder);
  if (FAILED(name.Result)) return name.Result;
  // The folder applies to every object type; FALSE keeps the objects the loader has cached.
  return Loader->SetSearchDirectory(GUID_DirectMusicAllTypes, name.Text, FALSE);
}

void CMusicSystem::GarbageCollect() {
  if (Loader) Loader->CollectGarbage();
}

// A path returned here carries a reference the caller must release.
IDirectMusicAudioPath8* CMusicSystem::DefaultPathGet() {
  if (!Performance) return nullptr;
  IDirectMusicAudioPath8* path = nullptr;
  if (FAILED(Performance->GetDefaultAudioPath(&path))) return nullptr;
  return path;
}

void CMusicSystem::ListenerFactorsSet(float distance, float doppler, float rolloff) {
  // Stored even without a listener; with one, all its parameters are written at once.
  ListenerParams.flDistanceFactor = distance;
  ListenerParams.flDopplerFactor = doppler;
  ListenerParams.flRolloffFactor = rolloff;
  if (Listener) Listener->SetAllParameters(&ListenerParams, DS3D_IMMEDIATE);
}

void CMusicSystem::StopAll() {
  // Null segment and flags 0 stop everything the performance plays, at once.
  if (Performance) Performance->Stop(nullptr, nullptr, 0, 0);
}
