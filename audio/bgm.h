// The background-music component: one music file at a time through the music player.
//
// Main thread only. The current name is the file last asked for; playing it again does nothing
// until BGM_Stop empties it. Names of 256 bytes or more are refused with a log line.
#pragma once

#include <windows.h>

#include <cstdint>

class CMusicSystem;
class CMusicSegment;

extern HANDLE BGM_NotifyEvent;
extern CMusicSystem* BGM_Manager;   // null before BGM_Init, after BGM_Release and when start-up failed
extern CMusicSegment* BGM_Segment;  // null when none is loaded
extern char BGM_Name[256];          // empty when nothing plays

// Starts the music player on the main window copy (LibInit): 128 channels, default path type 8.
void BGM_Init();
// Releases the current segment and the music player (engine shutdown).
void BGM_Release();
// Stops and frees the current segment and loads file (MIDI when the name contains ".mid" or
// ".rmi"). True when the load failed ("*** Error *** BGM_Load() ..."). window is not used.
bool BGM_Load(HWND window, const char* file);
// Plays file (loop 1: endlessly) unless it is the current name.
void BGM_Play(const char* file, int loop);
// 0 when nothing plays; otherwise empties the current name and stops the segment.
HRESULT BGM_Stop();
void BGM_Nop();
