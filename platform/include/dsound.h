// The DirectSound interface the engine plays sound effects through: the device, its primary and
// secondary buffers, and the 3D listener and buffer that the music player's audio paths carry.
//
// One process-wide mixer plays every buffer (float stereo at 48000 Hz over one SDL audio device).
// A secondary buffer owns its sample bytes: what is written through Lock stays in the buffer until
// it is released, whatever happens to the memory it was copied from. Releasing a buffer's last
// reference stops it. Only AddRef and Release of the COM base are meaningful; QueryInterface
// answers E_NOINTERFACE.
//
// Formats a secondary buffer takes: PCM, 1 to 8 channels, 8 or 16 bits, 100 to 200000 frames per
// second, a block alignment of channels × bytes per sample; the format tag is not examined. Any
// other format fails CreateSoundBuffer with DSERR_BADFORMAT. DSound_FormatCheck makes the same
// check, so that a file reader refuses what no buffer would play.
#pragma once

#include <cstddef>

#include "d3d9types.h"
#include "mmreg.h"
#include "win32_types.h"

#ifndef KZ_IUNKNOWN_DEFINED
#define KZ_IUNKNOWN_DEFINED
struct IUnknown {
  virtual HRESULT QueryInterface(REFIID riid, void** object) = 0;
  virtual ULONG AddRef() = 0;
  virtual ULONG Release() = 0;

 protected:
  ~IUnknown() = default;
};
typedef IUnknown* LPUNKNOWN;
#endif

typedef const GUID* LPCGUID;
typedef float D3DVALUE;

#define FACILITY_DIRECTSOUND 0x878
#define MAKE_DSHRESULT(code) MAKE_HRESULT(1, FACILITY_DIRECTSOUND, code)
#define DS_OK S_OK
#define DSERR_ALLOCATED MAKE_DSHRESULT(10)
#define DSERR_CONTROLUNAVAIL MAKE_DSHRESULT(30)
#define DSERR_INVALIDPARAM E_INVALIDARG
#define DSERR_INVALIDCALL MAKE_DSHRESULT(50)
#define DSERR_PRIORITYLEVELNEEDED MAKE_DSHRESULT(70)
#define DSERR_OUTOFMEMORY E_OUTOFMEMORY
#define DSERR_BADFORMAT MAKE_DSHRESULT(100)
#define DSERR_NODRIVER MAKE_DSHRESULT(120)

#define DSSCL_NORMAL 0x00000001

#define DSBCAPS_PRIMARYBUFFER 0x00000001
#define DSBCAPS_STATIC 0x00000002
#define DSBCAPS_LOCHARDWARE 0x00000004
#define DSBCAPS_LOCSOFTWARE 0x00000008
#define DSBCAPS_CTRL3D 0x00000010
#define DSBCAPS_CTRLFREQUENCY 0x00000020
#define DSBCAPS_CTRLPAN 0x00000040
#define DSBCAPS_CTRLVOLUME 0x00000080
#define DSBCAPS_GLOBALFOCUS 0x00008000

#define DSBPLAY_LOOPING 0x00000001
#define DSBLOCK_FROMWRITECURSOR 0x00000001
#define DSBLOCK_ENTIREBUFFER 0x00000002

#define DSBSIZE_MIN 4
#define DSBSIZE_MAX 0x0FFFFFFF
#define DSBFREQUENCY_MIN 100
#define DSBFREQUENCY_MAX 200000

// Volume and pan in hundredths of a decibel of attenuation: 0 is full volume and -10000 (or a
// pan of ±10000 on the far channel) is silence.
#define DSBVOLUME_MIN (-10000)
#define DSBVOLUME_MAX 0
#define DSBPAN_LEFT (-10000)
#define DSBPAN_CENTER 0
#define DSBPAN_RIGHT 10000

// 3D settings take effect at once, or with DS3D_DEFERRED when the listener commits them.
#define DS3D_IMMEDIATE 0x00000000
#define DS3D_DEFERRED 0x00000001
#define DS3DMODE_NORMAL 0x00000000
#define DS3DMODE_HEADRELATIVE 0x00000001
#define DS3DMODE_DISABLE 0x00000002
#define DS3D_DEFAULTMINDISTANCE 1.0f
#define DS3D_DEFAULTMAXDISTANCE 1000000000.0f

// True when a secondary buffer takes the format (the tag is not examined). Otherwise false, and
// when why is given the first value refused is named in it ("チャンネル数 10",
// "サンプリングレート 384000 Hz", "16 ビット 2 チャンネルでブロックアライン 3", "24 ビット").
bool DSound_FormatCheck(const WAVEFORMATEX& format, char* why = nullptr, size_t whySize = 0);

struct DSBUFFERDESC {
  DWORD dwSize;
  DWORD dwFlags;
  DWORD dwBufferBytes;
  DWORD dwReserved;
  LPWAVEFORMATEX lpwfxFormat;
  GUID guid3DAlgorithm;
};
typedef const DSBUFFERDESC* LPCDSBUFFERDESC;

struct DS3DLISTENER {
  DWORD dwSize;
  D3DVECTOR vPosition;
  D3DVECTOR vVelocity;
  D3DVECTOR vOrientFront;
  D3DVECTOR vOrientTop;
  D3DVALUE flDistanceFactor;
  D3DVALUE flRolloffFactor;
  D3DVALUE flDopplerFactor;
};

struct DS3DBUFFER {
  DWORD dwSize;
  D3DVECTOR vPosition;
  D3DVECTOR vVelocity;
  DWORD dwInsideConeAngle;
  DWORD dwOutsideConeAngle;
  D3DVECTOR vConeOrientation;
  LONG lConeOutsideVolume;
  D3DVALUE flMinDistance;
  D3DVALUE flMaxDistance;
  DWORD dwMode;
};
static_assert(sizeof(DS3DLISTENER) == 64 && sizeof(DS3DBUFFER) == 64, "3D parameter record sizes");

struct IDirectSoundBuffer : IUnknown {
  // The buffer's bytes from offset for bytes bytes (the whole buffer with DSBLOCK_ENTIREBUFFER):
  // the first region up to the buffer's end, the rest from its start in the second (null, 0 when
  // it is empty). Pointers into the buffer's own memory, valid until Release. Write only into a
  // buffer that is not playing. The primary buffer cannot be locked.
  virtual HRESULT Lock(DWORD offset, DWORD bytes, LPVOID* region1, LPDWORD bytes1, LPVOID* region2, LPDWORD bytes2,
                       DWORD flags) = 0;
  virtual HRESULT Unlock(LPVOID region1, DWORD bytes1, LPVOID region2, DWORD bytes2) = 0;
  // DSBVOLUME_MIN..DSBVOLUME_MAX; outside: DSERR_INVALIDPARAM. Applies at once, also while playing.
  virtual HRESULT SetVolume(LONG volume) = 0;
  // DSBPAN_LEFT..DSBPAN_RIGHT: a positive pan attenuates the left channel by that much, a
  // negative one the right. Outside: DSERR_INVALIDPARAM.
  virtual HRESULT SetPan(LONG pan) = 0;
  // Plays from the current position; with DSBPLAY_LOOPING it wraps to the start at the end,
  // otherwise it stops there (and the position goes back to 0).
  virtual HRESULT Play(DWORD reserved, DWORD priority, DWORD flags) = 0;
  // Stops; a later Play goes on from where the mixer had read to (at most one mixer period on).
  virtual HRESULT Stop() = 0;
  // Byte offset of the next sample to play, rounded down to a block; past the end: DSERR_INVALIDPARAM.
  virtual HRESULT SetCurrentPosition(DWORD position) = 0;
};
typedef IDirectSoundBuffer* LPDIRECTSOUNDBUFFER;

struct IDirectSound : IUnknown {
  // A primary buffer (DSBCAPS_PRIMARYBUFFER, no bytes, no format; it stands for the mixer's
  // output and takes no calls but Release) or a secondary buffer of dwBufferBytes
  // (DSBSIZE_MIN..DSBSIZE_MAX) bytes of the given format, filled with silence.
  virtual HRESULT CreateSoundBuffer(LPCDSBUFFERDESC desc, LPDIRECTSOUNDBUFFER* buffer, LPUNKNOWN outer) = 0;
  virtual HRESULT SetCooperativeLevel(HWND window, DWORD level) = 0;
};
typedef IDirectSound* LPDIRECTSOUND;

struct IDirectSound3DListener : IUnknown {
  virtual HRESULT GetAllParameters(DS3DLISTENER* params) = 0;
  // Size field must be 64. Applied at once or (DS3D_DEFERRED) at the next commit.
  virtual HRESULT SetAllParameters(const DS3DLISTENER* params, DWORD apply) = 0;
  // Applies every deferred setting of this listener and of the 3D buffers of its performance.
  virtual HRESULT CommitDeferredSettings() = 0;
};
typedef IDirectSound3DListener* LPDIRECTSOUND3DLISTENER;

// The 3D position of what plays on a 3D audio path: distance attenuation (full volume up to the
// minimum distance, then minimum / distance, no further attenuation past the maximum distance,
// scaled by the listener's rolloff factor) and a pan from the direction of the sound seen from
// the listener (the listener itself in head-relative mode).
struct IDirectSound3DBuffer : IUnknown {
  virtual HRESULT GetAllParameters(DS3DBUFFER* params) = 0;
  virtual HRESULT SetAllParameters(const DS3DBUFFER* params, DWORD apply) = 0;
  virtual HRESULT SetMinDistance(D3DVALUE distance, DWORD apply) = 0;
  virtual HRESULT SetMaxDistance(D3DVALUE distance, DWORD apply) = 0;
  virtual HRESULT SetPosition(D3DVALUE x, D3DVALUE y, D3DVALUE z, DWORD apply) = 0;
  virtual HRESULT SetVelocity(D3DVALUE x, D3DVALUE y, D3DVALUE z, DWORD apply) = 0;
};
typedef IDirectSound3DBuffer* LPDIRECTSOUND3DBUFFER;

// Opens the default device (guid null); any other device: DSERR_NODRIVER, and so is an audio
// system SDL cannot open.
HRESULT DirectSoundCreate(LPCGUID guid, LPDIRECTSOUND* sound, LPUNKNOWN outer);
