// The wave format record of the multimedia API, as sound buffers and wave readers use it.
#pragma once

#include "win32_types.h"

#define WAVE_FORMAT_PCM 1

struct WAVEFORMATEX {
  WORD wFormatTag;
  WORD nChannels;
  DWORD nSamplesPerSec;
  DWORD nAvgBytesPerSec;
  WORD nBlockAlign;
  WORD wBitsPerSample;
  WORD cbSize;  // bytes of format data after the record; 0 for PCM
};
typedef WAVEFORMATEX* LPWAVEFORMATEX;
typedef const WAVEFORMATEX* LPCWAVEFORMATEX;
