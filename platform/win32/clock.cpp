// The performance counter and the millisecond clocks, on CLOCK_MONOTONIC or an injected clock.
#include <win32_sys.h>
#include <win32_test.h>

#include <atomic>
#include <ctime>

namespace {

// Stored with release and read with acquire, so a clock function installed on one thread is seen
// by the readers on every other thread.
std::atomic<uint64_t (*)()> g_clockOverride{nullptr};

// One tick per nanosecond, so QueryPerformanceCounter hands out NowNanoseconds() unchanged.
constexpr LONGLONG kTicksPerSecond = 1000000000;

uint64_t NowNanoseconds() {
  // An injected clock's value is used as it comes, with no offset from the monotonic clock.
  if (uint64_t(*now)() = g_clockOverride.load(std::memory_order_acquire)) return now();
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<uint64_t>(ts.tv_sec) * 1000000000u + static_cast<uint64_t>(ts.tv_nsec);
}

}  // namespace

void Win32_ClockOverride(uint64_t (*nowNanoseconds)()) {
  g_clockOverride.store(nowNanoseconds, std::memory_order_release);
}

BOOL QueryPerformanceCounter(LARGE_INTEGER* count) {
  if (!count) return FALSE;
  count->QuadPart = static_cast<LONGLONG>(NowNanoseconds());
  return TRUE;
}

BOOL QueryPerformanceFrequency(LARGE_INTEGER* frequency) {
  if (!frequency) return FALSE;
  frequency->QuadPart = kTicksPerSecond;
  return TRUE;
}

// Both wrap around after 2^32 milliseconds, as on Win32.
DWORD timeGetTime() { return static_cast<DWORD>(NowNanoseconds() / 1000000u); }
// Same division as timeGetTime: 5,000,000,000 ns reads as 5000 ms.
DWORD GetTickCount() { return static_cast<DWORD>(NowNanoseconds() / 1000000u); }

// Both ignore the period and report success.
MMRESULT timeBeginPeriod(UINT period) { return TIMERR_NOERROR; }
MMRESULT timeEndPeriod(UINT period) { return TIMERR_NOERROR; }
