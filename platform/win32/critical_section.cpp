#include "win32_sys.h"

#include <mutex>

static std::recursive_mutex* Lock(LPCRITICAL_SECTION cs) {
  return static_cast<std::recursive_mutex*>(cs->impl);
}

void InitializeCriticalSection(LPCRITICAL_SECTION cs) {
  if (cs && !cs->impl) cs->impl = new std::recursive_mutex;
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

BOOL TryEnterCriticalSection(LPCRITICAL_SECTION cs) {
  return (cs && cs->impl && Lock(cs)->try_lock()) ? TRUE : FALSE;
}
