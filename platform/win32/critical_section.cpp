// Critical sections: recursive mutexes behind the Win32 calls.
#include <win32_sys.h>

#include <cstdio>
#include <cstdlib>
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

// Taking a lock that was never initialised (or already deleted) guards nothing: debug builds stop
// there, loudly, so the caller that runs too early or too late is found; release builds go on
// without the lock, as before.
static bool Usable(LPCRITICAL_SECTION cs, const char* call) {
  if (cs && cs->impl) return true;
#ifndef NDEBUG
  std::fprintf(stderr, "%s: the lock %p is not initialised\n", call, static_cast<void*>(cs));
  std::abort();
#endif
  return false;
}

void EnterCriticalSection(LPCRITICAL_SECTION cs) {
  if (Usable(cs, "EnterCriticalSection")) Lock(cs)->lock();
}

void LeaveCriticalSection(LPCRITICAL_SECTION cs) {
  if (Usable(cs, "LeaveCriticalSection")) Lock(cs)->unlock();
}

BOOL TryEnterCriticalSection(LPCRITICAL_SECTION cs) {
  return (Usable(cs, "TryEnterCriticalSection") && Lock(cs)->try_lock()) ? TRUE : FALSE;
}
