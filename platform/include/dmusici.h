// The DirectMusic interface the music player uses: the loader, the performance, segments, audio
// paths, and the script, style and chord-map interfaces.
//
// What this layer plays: standard MIDI files and RIFF MIDI (RMID) files, rendered by FluidSynth
// with the General MIDI sound font of the system, and WAV files, played like a sound buffer.
// Segment (DMSG), style, chord-map, script, band and DLS files have no player here: loading
// them, or any other content, answers DMUS_E_UNSUPPORTED_STREAM. The loader decides by a
// file's content, not its name.
//
// Timing: every segment starts and stops at once, whatever alignment flag (DMUS_SEGF_BEAT and
// the like) asks for a later boundary. A primary segment replaces the one that plays; secondary
// segments are not carried out (E_NOTIMPL). Playing on a 3D audio path applies its 3D buffer's
// distance attenuation and pan (dsound.h). Only AddRef and Release of the COM base are
// meaningful; QueryInterface answers E_NOINTERFACE.
#pragma once

#include "dsound.h"
#include "objbase.h"
#include "windows.h"  // before the interfaces: GetObject is a macro there, as on Windows

typedef LONG MUSIC_TIME;
typedef LONGLONG REFERENCE_TIME;

struct IDirectMusic;
struct IDirectMusicSegmentState;
struct IStream;
struct DMUS_AUDIOPARAMS;
struct DMUS_SCRIPT_ERRORINFO;

struct DMUS_VERSION {
  DWORD dwVersionMS;
  DWORD dwVersionLS;
};

#define DMUS_MAX_NAME 64
#define DMUS_MAX_CATEGORY 64
#define DMUS_MAX_FILENAME MAX_PATH

// What a loader request names (dwValidData says which fields are given).
struct DMUS_OBJECTDESC {
  DWORD dwSize;
  DWORD dwValidData;
  GUID guidObject;
  GUID guidClass;
  FILETIME ftDate;
  DMUS_VERSION vVersion;
  WCHAR wszName[DMUS_MAX_NAME];
  WCHAR wszCategory[DMUS_MAX_CATEGORY];
  WCHAR wszFileName[DMUS_MAX_FILENAME];
  LONGLONG llMemLength;
  LPBYTE pbMemData;
  IStream* pStream;
};

#define DMUS_OBJ_OBJECT 0x00000001
#define DMUS_OBJ_CLASS 0x00000002
#define DMUS_OBJ_NAME 0x00000004
#define DMUS_OBJ_CATEGORY 0x00000008
#define DMUS_OBJ_FILENAME 0x00000010
#define DMUS_OBJ_FULLPATH 0x00000020
#define DMUS_OBJ_MEMORY 0x00000400
#define DMUS_OBJ_STREAM 0x00000800

#define DMUS_SEGF_SECONDARY 0x00000080
#define DMUS_SEGF_BEAT 0x00001000
#define DMUS_SEG_REPEAT_INFINITE 0xFFFFFFFFu

#define DMUS_APATH_SHARED_STEREOPLUSREVERB 1
#define DMUS_APATH_DYNAMIC_3D 6
#define DMUS_APATH_DYNAMIC_MONO 7
#define DMUS_APATH_DYNAMIC_STEREO 8
#define DMUS_AUDIOF_ALL 0x3F

#define DMUS_PCHANNEL_ALL 0xFFFFFFFFu
#define DMUS_PATH_BUFFER 0x6000
#define DMUS_PATH_PRIMARY_BUFFER 0x8000

// Result codes of this layer (DirectMusic facility).
#define MAKE_DMHRESULTERROR(code) MAKE_HRESULT(1, 0x878, code)
#define DMUS_E_NOT_INIT MAKE_DMHRESULTERROR(0x1180)
#define DMUS_E_NOT_FOUND MAKE_DMHRESULTERROR(0x1181)
#define DMUS_E_UNSUPPORTED_STREAM MAKE_DMHRESULTERROR(0x1182)
#define DMUS_E_LOADER_FAILEDOPEN MAKE_DMHRESULTERROR(0x1183)
#define DMUS_E_LOADER_BADPATH MAKE_DMHRESULTERROR(0x1184)
#define DMUS_E_NO_AUDIOPATH_CONFIG MAKE_DMHRESULTERROR(0x1185)
#define DMUS_E_AUDIOPATH_INACTIVE MAKE_DMHRESULTERROR(0x1186)
#define DMUS_E_TYPE_UNSUPPORTED MAKE_DMHRESULTERROR(0x1187)
#define DMUS_E_ALREADY_INITED MAKE_DMHRESULTERROR(0x1188)
#define DMUS_E_NO_SOUNDFONT MAKE_DMHRESULTERROR(0x1189)

// Class, interface, parameter and notification identities. They identify objects inside this
// layer only (no file stored here holds them).
extern const GUID GUID_NULL;
extern const CLSID CLSID_DirectMusicLoader;
extern const CLSID CLSID_DirectMusicPerformance;
extern const CLSID CLSID_DirectMusicSegment;
extern const CLSID CLSID_DirectMusicScript;
extern const CLSID CLSID_DirectMusicStyle;
extern const CLSID CLSID_DirectMusicChordMap;
extern const GUID GUID_DirectMusicAllTypes;
extern const IID IID_IDirectMusicLoader8;
extern const IID IID_IDirectMusicPerformance8;
extern const IID IID_IDirectMusicSegment8;
extern const IID IID_IDirectMusicAudioPath8;
extern const IID IID_IDirectMusicScript8;
extern const IID IID_IDirectMusicStyle8;
extern const IID IID_IDirectMusicChordMap8;
extern const IID IID_IDirectSound3DListener;
extern const IID IID_IDirectSound3DBuffer;
extern const GUID GUID_All_Objects;
extern const GUID GUID_StandardMIDIFile;
extern const GUID GUID_IDirectMusicStyle;
extern const GUID GUID_NOTIFICATION_SEGMENT;

struct IDirectMusicSegment : IUnknown {
  // Plays repeats times more after the first (DMUS_SEG_REPEAT_INFINITE: endlessly); applies to
  // later plays.
  virtual HRESULT SetRepeats(DWORD repeats) = 0;
  // GUID_IDirectMusicStyle: DMUS_E_NOT_FOUND (no segment here carries a style).
  virtual HRESULT GetParam(REFGUID type, DWORD group, DWORD index, MUSIC_TIME time, MUSIC_TIME* next, void* param) = 0;
  // GUID_StandardMIDIFile (param unused) marks a MIDI segment for General MIDI instruments;
  // another type: DMUS_E_TYPE_UNSUPPORTED.
  virtual HRESULT SetParam(REFGUID type, DWORD group, DWORD index, MUSIC_TIME time, void* param) = 0;
};

struct IDirectMusicSegment8 : IDirectMusicSegment {
  // DMUS_E_NO_AUDIOPATH_CONFIG: no segment here carries an audio-path configuration.
  virtual HRESULT GetAudioPathConfig(IUnknown** config) = 0;
  // Makes the instruments ready on the performance or audio path given: a MIDI segment loads
  // the General MIDI sound font into the performance's synthesiser (DMUS_E_NO_SOUNDFONT when
  // the system has none); a wave segment needs nothing.
  virtual HRESULT Download(IUnknown* target) = 0;
  virtual HRESULT Unload(IUnknown* target) = 0;
};

struct IDirectMusicAudioPath8 : IUnknown {
  // DMUS_PATH_PRIMARY_BUFFER with IID_IDirectSound3DListener: the performance's listener;
  // DMUS_PATH_BUFFER with IID_IDirectSound3DBuffer on a 3D path: its 3D buffer. Otherwise
  // DMUS_E_NOT_FOUND.
  virtual HRESULT GetObjectInPath(DWORD pchannel, DWORD stage, DWORD buffer, REFGUID guidObject, DWORD index,
                                  REFIID iid, void** object) = 0;
  // An inactive path plays nothing: what plays on it stops.
  virtual HRESULT Activate(BOOL activate) = 0;
};

struct IDirectMusicPerformance8 : IUnknown {
  // Opens the mixer and makes the default audio path of the given type. music and sound may
  // be null; a DirectSound given is not used (the process has one mixer).
  virtual HRESULT InitAudio(IDirectMusic** music, IDirectSound** sound, HWND window, DWORD defaultPathType,
                            DWORD pchannelCount, DWORD flags, DMUS_AUDIOPARAMS* params) = 0;
  // Plays a segment (the source) on the audio path given, else on the default path. state,
  // when given, receives null. transition and from are not used.
  virtual HRESULT PlaySegmentEx(IUnknown* source, WCHAR* segmentName, IUnknown* transition, DWORD flags,
                                LONGLONG startTime, IDirectMusicSegmentState** state, IUnknown* from,
                                IUnknown* audioPath) = 0;
  // Stops the segment (every segment when null) at once; silent from the next mixer period.
  virtual HRESULT Stop(IDirectMusicSegment* segment, IDirectMusicSegmentState* state, MUSIC_TIME time, DWORD flags) = 0;
  // S_OK while the segment plays, S_FALSE otherwise.
  virtual HRESULT IsPlaying(IDirectMusicSegment* segment, IDirectMusicSegmentState* state) = 0;
  // Stops everything and lets go of the mixer and the synthesiser; later calls DMUS_E_NOT_INIT.
  virtual HRESULT CloseDown() = 0;
  // GUID_NOTIFICATION_SEGMENT: the notification handle is signalled when a segment starts and
  // when it is stopped. Other types: E_NOTIMPL.
  virtual HRESULT AddNotificationType(REFGUID type) = 0;
  virtual HRESULT SetNotificationHandle(HANDLE event, REFERENCE_TIME keep) = 0;
  virtual HRESULT GetDefaultAudioPath(IDirectMusicAudioPath8** path) = 0;
  virtual HRESULT CreateAudioPath(IUnknown* config, BOOL activate, IDirectMusicAudioPath8** path) = 0;
  virtual HRESULT CreateStandardAudioPath(DWORD type, DWORD pchannelCount, BOOL activate,
                                          IDirectMusicAudioPath8** path) = 0;
};

struct IDirectMusicLoader8 : IUnknown {
  // A segment from a file (DMUS_OBJ_FILENAME, relative to the search folder unless
  // DMUS_OBJ_FULLPATH) or from memory (DMUS_OBJ_MEMORY: llMemLength bytes at pbMemData, copied).
  // The class must be CLSID_DirectMusicSegment; scripts, styles and chord maps cannot be
  // loaded (DMUS_E_UNSUPPORTED_STREAM).
  virtual HRESULT GetObject(DMUS_OBJECTDESC* desc, REFIID iid, void** object) = 0;
  // DMUS_E_LOADER_BADPATH when the folder does not exist.
  virtual HRESULT SetSearchDirectory(REFGUID classGuid, WCHAR* path, BOOL clear) = 0;
  // Drops the loader's references to objects that nobody else holds.
  virtual HRESULT CollectGarbage() = 0;
  // Drops the loader's reference to an object it gave; S_FALSE when it holds none.
  virtual HRESULT ReleaseObjectByUnknown(IUnknown* object) = 0;
  virtual HRESULT LoadObjectFromFile(REFGUID classGuid, REFIID iid, WCHAR* file, void** object) = 0;
};

struct IDirectMusicScript8 : IUnknown {
  virtual HRESULT Init(IDirectMusicPerformance8* performance, DMUS_SCRIPT_ERRORINFO* error) = 0;
  virtual HRESULT CallRoutine(WCHAR* name, DMUS_SCRIPT_ERRORINFO* error) = 0;
  virtual HRESULT SetVariableNumber(WCHAR* name, LONG value, DMUS_SCRIPT_ERRORINFO* error) = 0;
  virtual HRESULT GetVariableNumber(WCHAR* name, LONG* value, DMUS_SCRIPT_ERRORINFO* error) = 0;
  virtual HRESULT SetVariableObject(WCHAR* name, IUnknown* object, DMUS_SCRIPT_ERRORINFO* error) = 0;
  virtual HRESULT GetVariableObject(WCHAR* name, REFIID iid, LPVOID* object, DMUS_SCRIPT_ERRORINFO* error) = 0;
};

struct IDirectMusicStyle8 : IUnknown {
  virtual HRESULT GetMotif(WCHAR* name, IDirectMusicSegment** segment) = 0;
};

struct IDirectMusicChordMap8 : IUnknown {};
