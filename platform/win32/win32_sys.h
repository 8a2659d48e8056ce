// Win32 system services: threads, locks, timers, files, folders, text conversion, message boxes,
// registry and common dialogs.
#pragma once

#include "win32_types.h"

// A recursive lock, like the Win32 critical section. The storage is created by
// InitializeCriticalSection and freed by DeleteCriticalSection.
struct CRITICAL_SECTION {
  void* impl = nullptr;
};
typedef CRITICAL_SECTION* LPCRITICAL_SECTION;

void InitializeCriticalSection(LPCRITICAL_SECTION cs);
void DeleteCriticalSection(LPCRITICAL_SECTION cs);
void EnterCriticalSection(LPCRITICAL_SECTION cs);
void LeaveCriticalSection(LPCRITICAL_SECTION cs);
BOOL TryEnterCriticalSection(LPCRITICAL_SECTION cs);
