// Test seams: injected clocks and sleeps, captured message boxes, a forced affinity mask.
#pragma once

#include <cstdint>

#include "win32_types.h"

// Replaces the clock behind QueryPerformanceCounter (still 1e9 ticks per second), timeGetTime and
// GetTickCount with nowNanoseconds(); nullptr restores the monotonic clock.
void Win32_ClockOverride(uint64_t (*nowNanoseconds)());

// While set, Sleep calls sleep(milliseconds) instead of waiting, on every thread (a seam that
// serves only some threads makes the others wait itself); nullptr restores the real wait.
void Win32_SleepOverride(void (*sleep)(DWORD milliseconds));

// While set, MessageBoxA calls capture and returns its result instead of showing anything;
// nullptr restores the normal box.
void Win32_MessageBoxCapture(int (*capture)(HWND owner, const char* text, const char* caption, UINT type));

// While non-zero, GetProcessAffinityMask reports this mask for the process; 0 restores the real one.
void Win32_AffinityMaskOverride(DWORD_PTR mask);

// While non-negative, a write by Win32_ReplaceFile fails once its temporary file holds this many
// bytes, as on a full disk; -1 restores normal writing.
void Win32_ReplaceFileFailAfter(long long bytes);
