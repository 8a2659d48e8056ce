// The music player's classes over DirectMusic: CMusicSystem owns the loader and the performance
// and makes segments and scripts; CMusicSegment wraps a loaded segment, C3DMusicSegment one on
// its own 3D audio path; CMusicScript wraps a script.
//
// Segments and scripts hold the loader and the performance without owning them: the
// CMusicSystem they came from must outlive them. Every operation returns DirectMusic's result
// unchanged, and CO_E_NOTINITIALIZED when an object it needs is missing. Main thread only.
#pragma once

#include <dmusici.h>

#include <cstdint>

class CMusicSegment;
class C3DMusicSegment;
class CMusicScript;

class CMusicSystem {
 public:
  // Initialises COM for the thread.
  CMusicSystem();
  // Releases the loader and the listener, stops, closes and releases the performance, and
  // uninitialises COM when the constructor initialised it.
  ~CMusicSystem();
  CMusicSystem(const CMusicSystem&) = delete;
  CMusicSystem& operator=(const CMusicSystem&) = delete;

  // Creates the loader and the performance and starts the performance's audio (the failure of
  // InitAudio is returned); then reads the 3D listener of the default path, whose failure still
  // answers success.
  HRESULT Initialize(HWND window, DWORD channels, DWORD defaultPathType, IDirectSound* sound);

  HRESULT SegmentFromFile(CMusicSegment** segment, const char* file, bool download, bool standardMidi);
  HRESULT Segment3DFromFile(C3DMusicSegment** segment, const char* file, bool download, bool standardMidi,
                            IDirectMusicAudioPath8* path);
  // E_FAIL when the program has no such resource.
  HRESULT SegmentFromResource(CMusicSegment** segment, const char* name, const char* type, bool download,
                              bool standardMidi);
  HRESULT ScriptFromFile(CMusicScript** script, const char* file);
  HRESULT StyleFromFile(IDirectMusicStyle8** style, const char* file);
  HRESULT ChordMapFromFile(IDirectMusicChordMap8** chordMap, const char* file);
  // 0 (and no segment) when the style cannot be had.
  HRESULT MotifFromStyle(IDirectMusicSegment8** segment, const char* styleFile, const char* motifName);
  // E_UNEXPECTED without loader, E_INVALIDARG without folder.
  HRESULT SearchFolderSet(const char* folder);
  void GarbageCollect();
  // The performance's default path (a reference the caller releases); null without performance.
  IDirectMusicAudioPath8* DefaultPathGet();
  void ListenerFactorsSet(float distance, float doppler, float rolloff);
  void StopAll();

  int32_t ComInitialized = 0;
  IDirectMusicLoader8* Loader = nullptr;
  IDirectMusicPerformance8* Performance = nullptr;
  IDirectSound3DListener* Listener = nullptr;
  DS3DLISTENER ListenerParams{};

 private:
  // Wraps a loaded segment, sets the standard-MIDI parameter and downloads as asked.
  HRESULT Wrap(CMusicSegment* wrapper, bool download, bool standardMidi);
};

class CMusicSegment {
 public:
  // Takes over the reference to segment; when it carries an audio-path configuration, holds an
  // activated path made from it.
  CMusicSegment(IDirectMusicPerformance8* performance, IDirectMusicLoader8* loader, IDirectMusicSegment8* segment);
  // The loader drops the segment; downloaded instruments are unloaded; the own path and the
  // segment are released.
  virtual ~CMusicSegment();
  CMusicSegment(const CMusicSegment&) = delete;
  CMusicSegment& operator=(const CMusicSegment&) = delete;

  // E_FAIL before a download. Plays on path, else the own path, else the performance's default.
  virtual HRESULT Play(DWORD flags, IDirectMusicAudioPath8* path);
  HRESULT Download(IDirectMusicAudioPath8* path);
  HRESULT Unload(IDirectMusicAudioPath8* path);
  HRESULT SetRepeats(DWORD count);
  HRESULT Stop(DWORD flags);
  bool IsPlaying();
  HRESULT StyleGet(IDirectMusicStyle8** style, DWORD index);

  IDirectMusicSegment8* Segment = nullptr;
  IDirectMusicLoader8* Loader = nullptr;
  IDirectMusicPerformance8* Performance = nullptr;
  IDirectMusicAudioPath8* AudioPath = nullptr;
  int32_t Downloaded = 0;

 protected:
  // The download target: path, else the own path, else the performance.
  IUnknown* Target(IDirectMusicAudioPath8* path) const;
};

class C3DMusicSegment : public CMusicSegment {
 public:
  // path may be null: Path3DInit then makes one and owns it.
  C3DMusicSegment(IDirectMusicPerformance8* performance, IDirectMusicLoader8* loader, IDirectMusicSegment8* segment,
                  IDirectMusicAudioPath8* path);
  ~C3DMusicSegment() override;

  // Makes the 3D path when none was given, fetches its 3D buffer and sets it head-relative.
  HRESULT Path3DInit();
  // On path, else on the 3D path.
  HRESULT Play(DWORD flags, IDirectMusicAudioPath8* path) override;
  void DistancesSet(float minimum, float maximum);
  void MotionSet(const D3DVECTOR* position, const D3DVECTOR* velocity);

  IDirectMusicAudioPath8* Path3D = nullptr;
  IDirectSound3DBuffer* Buffer3D = nullptr;
  DS3DBUFFER Params{};
  int32_t Deferred = 0;
  int32_t OwnsPath = 0;
};

class CMusicScript {
 public:
  CMusicScript(IDirectMusicPerformance8* performance, IDirectMusicLoader8* loader, IDirectMusicScript8* script);
  virtual ~CMusicScript();
  CMusicScript(const CMusicScript&) = delete;
  CMusicScript& operator=(const CMusicScript&) = delete;

  HRESULT RoutineCall(const char* name);
  HRESULT NumberGet(const char* name, LONG* value);
  HRESULT NumberSet(const char* name, LONG value);
  HRESULT ObjectGet(const char* name, REFIID iid, void** object);
  HRESULT ObjectSet(const char* name, IUnknown* object);

  IDirectMusicScript8* Script = nullptr;
  IDirectMusicLoader8* Loader = nullptr;
  IDirectMusicPerformance8* Performance = nullptr;
};
