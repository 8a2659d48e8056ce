/*
 * Checks that a clock installed with Win32_ClockOverride, counting nanoseconds, drives
 * QueryPerformanceCounter at a frequency of 10^9 and the millisecond timers. It also checks that
 * passing nullptr restores a clock that does not run backwards, and that the timer period calls
 * succeed.
 */
#include <gtest/gtest.h>
#include <win32_test.h>
#include <windows.h>

namespace {
// Every timer query reads this value through FakeNow, so it is set before each query.
uint64_t g_now = 0;
uint64_t FakeNow() { return g_now; }
}  // namespace

TEST(Clock, InjectedClockDrivesEveryTimer) {
  Win32_ClockOverride(FakeNow);
  LARGE_INTEGER frequency{}, count{};
  ASSERT_EQ(QueryPerformanceFrequency(&frequency), TRUE);
  EXPECT_EQ(frequency.QuadPart, 1000000000);
  g_now = 5'250'000'000ull;  // 5.25 s
  ASSERT_EQ(QueryPerformanceCounter(&count), TRUE);
  EXPECT_EQ(count.QuadPart, 5'250'000'000ll);
  EXPECT_EQ(timeGetTime(), 5250u);
  EXPECT_EQ(GetTickCount(), 5250u);
  // The millisecond clocks wrap at 2^32 ms, as on Win32.
  g_now = (uint64_t{1} << 32) * 1'000'000ull + 3'000'000ull;
  EXPECT_EQ(timeGetTime(), 3u);
  // Clears the override before the real-clock checks, so g_now no longer feeds the timers.
  Win32_ClockOverride(nullptr);
  QueryPerformanceCounter(&count);
  LARGE_INTEGER later{};
  QueryPerformanceCounter(&later);
  EXPECT_GE(later.QuadPart, count.QuadPart);
  EXPECT_EQ(QueryPerformanceCounter(nullptr), FALSE);
  EXPECT_EQ(timeBeginPeriod(1), TIMERR_NOERROR);
  EXPECT_EQ(timeEndPeriod(1), TIMERR_NOERROR);
}
