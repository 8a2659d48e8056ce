// Sound effects: WAV files loaded once into the wave list and played by index through the
// DirectSound device, as a one-shot or as a loop, with the pan and volume last set.
//
// Main thread only. Slot 0 of the eight secondary buffers holds the looped sound, slots 1 to 7
// the one-shots, taken in turn (the slot used last is SoundSlotCounter); a new play into a slot
// stops and releases what the slot held. Every play makes a new buffer with its own copy of the
// samples, so releasing a wave does not cut off a buffer that plays it.
#pragma once

#include <dsound.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// One loaded wave: its format (tag always PCM, extra size 0) and its sample bytes.
struct WAVE_DATA {
  WAVEFORMATEX Format{};
  int32_t DataSize = 0;
  uint8_t* Data = nullptr;  // DataSize bytes owned by the record (null before a parse)

  WAVE_DATA() = default;
  ~WAVE_DATA() { delete[] Data; }
  WAVE_DATA(const WAVE_DATA&) = delete;
  WAVE_DATA& operator=(const WAVE_DATA&) = delete;
};

// The loaded waves; the sound index is the position and a null entry is a free slot. The list
// never shrinks while the program runs; its destruction at exit releases every entry and frees
// the list.
struct WAVE_LIST {
  ~WAVE_LIST();
  std::vector<WAVE_DATA*> Entries;
};

extern WAVE_LIST WaveList;

// The device record, alive from Sound_Init to Sound_Shutdown (SoundDevice is null otherwise).
struct SOUND_DEVICE {
  int32_t Ready = 0;  // 1 once the primary buffer exists
  HWND Window = nullptr;
  ~SOUND_DEVICE();
};

constexpr int SOUND_BUFFER_SLOTS = 8;

extern SOUND_DEVICE* SoundDevice;
extern IDirectSound* SoundObject;  // null when the device could not be opened
extern IDirectSoundBuffer* SoundPrimary;
extern IDirectSoundBuffer* SoundBuffers[SOUND_BUFFER_SLOTS];
extern int32_t SoundPan;          // -10000 (left) .. 10000 (right)
extern int32_t SoundVolume;       // hundredths of a decibel: 0 full, -10000 silent
extern int32_t SoundSlotCounter;  // the one-shot slot used last, 1..7

// Parses a RIFF WAVE image into wave (format, data size, a copy of the samples). False, wave
// unchanged, when there is no usable wave: no "RIFF"/"WAVE" marks, no "data" chunk within the
// bytes, a format chunk of fewer than 16 bytes, or a format the sound buffers cannot play (they
// play 8- and 16-bit PCM, under the PCM tag or the extensible one naming PCM; the reason names
// the tag and the bits), nor in a layout or at a rate the device refuses (DSound_FormatCheck: the
// reason names the value). A chunk whose identifier begins with "fmt" gives the format (a later
// one replaces an earlier one) and "data" ends the walk; a chunk of odd size is followed by its
// pad byte (or, where no chunk starts after it, by the next chunk at once); format values stay
// zero when no format chunk comes before the data. A data chunk that runs past the bytes is cut to the bytes present,
// rounded down to the block alignment. False with the reason (when reason is given) for bytes
// that are not such a file.
bool Wave_Parse(const uint8_t* bytes, size_t size, WAVE_DATA* wave, std::string* reason = nullptr);

// The size of a file in bytes, -1 when it does not open.
int32_t File_Size(const char* path);

// Opens the sound device on the main window copy (LibInit). Failure leaves SoundObject null.
void Sound_Init();
// Releases the eight buffers, the primary buffer and the device (engine shutdown); the waves
// survive until the list's destruction.
void Sound_Shutdown();
// The new sound index, or -1: no device (silently), a file that does not open or is empty
// ("*** ERROR *** %s Loadできませんでした。"), or no usable wave in it (silently).
int32_t Sound_Load(const char* path);
// False for an index outside the list or naming a free slot, and when there is no device;
// otherwise plays (loop non-zero: looped) and returns true, also when the device refused the
// wave's format.
bool Sound_Play(int32_t index, uint8_t loop);
// -100 (left) .. 100 (right), clamped; affects later plays.
void Sound_SetPan(int32_t pan);
// 0 .. 100, clamped; affects later plays.
void Sound_SetVolume(int32_t volume);
// Frees the wave of that index and frees its slot; other indexes are ignored.
void Sound_Release(int32_t index);
// Releases every wave and frees the list's storage.
void Sound_ReleaseAll();
