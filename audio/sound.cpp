// Sound effects: the device, the wave list and playing.
#include "audio/sound.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "core/byte_stream.h"
#include "core/files.h"
#include "core/kz.h"
#include "core/log.h"

SOUND_DEVICE* SoundDevice = nullptr;
IDirectSound* SoundObject = nullptr;
IDirectSoundBuffer* SoundPrimary = nullptr;
IDirectSoundBuffer* SoundBuffers[SOUND_BUFFER_SLOTS] = {};
int32_t SoundPan = 0;
int32_t SoundVolume = 0;
int32_t SoundSlotCounter = 1;

namespace {

constexpr DWORD kPrimaryFlags = DSBCAPS_PRIMARYBUFFER | DSBCAPS_STATIC | DSBCAPS_GLOBALFOCUS;
constexpr DWORD kSecondaryFlags = DSBCAPS_LOCSOFTWARE | DSBCAPS_CTRLFREQUENCY | DSBCAPS_CTRLPAN | DSBCAPS_CTRLVOLUME |
                                  DSBCAPS_GLOBALFOCUS;
constexpr int32_t kLoopSlot = 0;

// Takes the pointer by reference and nulls it after the release, so a second call on the same
// pointer does nothing.
template <class T>
void ReleaseInto(T*& object) {
  if (object) object->Release();
  object = nullptr;
}

// Releases the buffers, the primary buffer and the device, in that order; what is null is skipped.
void ReleaseDeviceObjects() {
  for (IDirectSoundBuffer*& buffer : SoundBuffers) ReleaseInto(buffer);
  ReleaseInto(SoundPrimary);
  ReleaseInto(SoundObject);
}

}  // namespace

// Sound_Shutdown has already released and nulled everything before its delete, so this second pass
// only skips nulls.
SOUND_DEVICE::~SOUND_DEVICE() { ReleaseDeviceObjects(); }

// Runs at exit and frees every wave still loaded.
WAVE_LIST::~WAVE_LIST() { Sound_ReleaseAll(); }

int32_t File_Size(const char* path) { return File_SizeGet(path); }

void Sound_Init() {
  if (SoundDevice) return;  // opened already
  SoundDevice = new SOUND_DEVICE;
  SoundDevice->Window = MainWindowCopy;
  // Each opening, including one after a shutdown, starts with every slot empty.
  for (IDirectSoundBuffer*& buffer : SoundBuffers) buffer = nullptr;

  if (FAILED(DirectSoundCreate(nullptr, &SoundObject, nullptr))) {
    SoundObject = nullptr;
    return;
  }
  // DirectSound needs a cooperative level on the recorded window before its buffers play.
  SoundObject->SetCooperativeLevel(SoundDevice->Window, DSSCL_NORMAL);
  DSBUFFERDESC desc{};
  desc.dwSize = sizeof desc;
  desc.dwFlags = kPrimaryFlags;
  // Ready marks only the primary buffer; Sound_Play checks SoundObject, so plays still go ahead
  // when the primary buffer could not be made.
  if (SUCCEEDED(SoundObject->CreateSoundBuffer(&desc, &SoundPrimary, nullptr))) SoundDevice->Ready = 1;
}

void Sound_Shutdown() {
  if (!SoundDevice) return;
  ReleaseDeviceObjects();
  SoundDevice->Ready = 0;
  delete SoundDevice;
  SoundDevice = nullptr;
}

int32_t Sound_Load(const char* path) {
  if (!path) return -1;
  if (!SoundObject) {
    KZ.Log_Print("*** ERROR *** %s Loadできませんでした。 : サウンドデバイスがありません", path);
    return -1;
  }
  // A file that is empty (or whose size cannot be told) is as unreadable as a missing one.
  std::vector<uint8_t> bytes;
  // File_Size answers -1 when the file does not open, so both that case and an empty file are
  // caught here.
  if (File_Size(path) <= 0 || !ByteStream_LoadFile(path, &bytes)) {
    KZ.Log_Print("*** ERROR *** %s Loadできませんでした。", path);
    return -1;
  }
  auto* wave = new WAVE_DATA;
  std::string reason;
  if (!Wave_Parse(bytes.data(), bytes.size(), wave, &reason)) {
    KZ.Log_Print("*** ERROR *** %s Loadできませんでした。 : %s", path, reason.c_str());
    delete wave;
    return -1;
  }
  std::vector<WAVE_DATA*>& list = WaveList.Entries;
  // The first free entry is reused: with entries {A, null, C}, the new wave gets index 1 and the
  // list does not grow.
  auto freeEntry = std::find(list.begin(), list.end(), nullptr);
  if (freeEntry != list.end()) {
    *freeEntry = wave;
    return static_cast<int32_t>(freeEntry - list.begin());
  }
  list.push_back(wave);
  return static_cast<int32_t>(list.size() - 1);
}

bool Sound_Play(int32_t index, uint8_t loop) {
  const std::vector<WAVE_DATA*>& list = WaveList.Entries;
  // Rejects negative indexes, indexes past the end and released entries before any device check.
  if (index < 0 || static_cast<size_t>(index) >= list.size() || !list[index]) return false;
  if (!SoundObject) return false;  // shut down: nothing to play on
  const WAVE_DATA& wave = *list[index];

  // All looped plays share slot 0, so a new loop stops the previous one.
  int32_t slot = kLoopSlot;
  if (!loop) {
    // Starting from 1, successive one-shots take slots 2, 3, …, 7, then 1, then 2 again; slot 0 is
    // never reached.
    if (++SoundSlotCounter >= SOUND_BUFFER_SLOTS) SoundSlotCounter = 1;
    slot = SoundSlotCounter;
  }
  if (IDirectSoundBuffer* old = SoundBuffers[slot]) {
    old->Stop();
    old->Release();
    SoundBuffers[slot] = nullptr;
  }

  DSBUFFERDESC desc{};
  desc.dwSize = sizeof desc;
  desc.dwFlags = kSecondaryFlags;
  desc.dwBufferBytes = static_cast<DWORD>(wave.DataSize);
  desc.lpwfxFormat = const_cast<WAVEFORMATEX*>(&wave.Format);
  IDirectSoundBuffer* buffer = nullptr;
  // When the format or size is refused, the slot stays empty but the call still answers true, as
  // the header states.
  if (FAILED(SoundObject->CreateSoundBuffer(&desc, &buffer, nullptr)) || !buffer) return true;
  SoundBuffers[slot] = buffer;

  void* region1 = nullptr;
  void* region2 = nullptr;
  DWORD bytes1 = 0, bytes2 = 0;
  // A lock can return two regions; both are filled from consecutive parts of the samples, region 2
  // after the bytes1 bytes of region 1.
  if (SUCCEEDED(buffer->Lock(0, desc.dwBufferBytes, &region1, &bytes1, &region2, &bytes2, 0))) {
    std::memcpy(region1, wave.Data, bytes1);
    if (bytes2 > 0) std::memcpy(region2, wave.Data + bytes1, bytes2);
    buffer->Unlock(region1, bytes1, region2, bytes2);
  }
  buffer->SetPan(SoundPan);
  buffer->SetVolume(SoundVolume);
  // The cursor is put at the start so the play always begins at the first sample.
  buffer->Stop();
  buffer->SetCurrentPosition(0);
  buffer->Play(0, 0, loop ? DSBPLAY_LOOPING : 0);
  return true;
}

// A scale of 100 maps the -100..100 range onto DirectSound's -10000..10000; for example, 50
// becomes 5000.
void Sound_SetPan(int32_t pan) { SoundPan = std::clamp(pan, -100, 100) * 100; }

void Sound_SetVolume(int32_t volume) {
  volume = std::clamp(volume, 0, 100);
  // 40 hundredths of a decibel per step: 50 gives -2000 (-20 dB), 1 gives -3960, and 0 jumps to
  // full silence.
  SoundVolume = volume == 0 ? DSBVOLUME_MIN : (volume - 100) * 40;
}

void Sound_Release(int32_t index) {
  std::vector<WAVE_DATA*>& list = WaveList.Entries;
  if (index < 0 || static_cast<size_t>(index) >= list.size() || !list[index]) return;
  delete list[index];
  // Nulling the entry frees the index for reuse by Sound_Load.
  list[index] = nullptr;
}

void Sound_ReleaseAll() {
  for (size_t i = 0; i < WaveList.Entries.size(); ++i) Sound_Release(static_cast<int32_t>(i));
  // Swapping with an empty vector releases the storage itself, which clear would keep.
  std::vector<WAVE_DATA*>().swap(WaveList.Entries);
}
