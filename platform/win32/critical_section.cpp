#include "win32_sys.h"

#include <mutex>

static std::recursive_mutex* Lock(LPCRITICAL_SECTION cs) { return static_cast<std::recursive_mutex*>(cs->impl); }

// The record's previous content is not looked at: as on Win32, initialising is what makes it
// valid, and a record that was never initialised may hold anything.
void InitializeCriticalSection(LPCRITICAL_SECTION cs) {
  if (cs) cs->impl = new std::recursive_mutex;
}

void DeleteCriticalSection(LPCRITICAL_SECTION cs) {
  if (!cs) return;
  delete Lock(cs);
  cs->impl = nullptr;
}

void EnterCriticalSection(LPCRITICAL_SECTION cs) {
  if (cs && cs->impl) Lock(cs)->lock();
}

void LeaveCriticalSection(LPCRITICAL_SECTION cs) {
  if (cs && cs->impl) Lock(cs)->unlock();
}

BOOL TryEnterCriticalSection(LPCRITICAL_SECTION cs) { return (cs && cs->impl && Lock(cs)->try_lock()) ? TRUE : FALSE; }
