// Sound effects. For now only the static wave list and the device's start and
// shutdown.
#pragma once

#include <vector>

struct WAVE_DATA;

// The loaded waves; the sound index is the position. Its destruction at exit releases every
// entry and frees the list.
struct WAVE_LIST {
  ~WAVE_LIST();
  std::vector<WAVE_DATA*> Entries;
};

extern WAVE_LIST WaveList;

// Opens the sound device on the main window copy (LibInit).
void Sound_Init();
// Releases the device side (engine shutdown); the waves survive until the list's destruction.
void Sound_Shutdown();
// Releases every wave and frees the list's storage.
void Sound_ReleaseAll();
