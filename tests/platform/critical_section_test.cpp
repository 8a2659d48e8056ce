#include <gtest/gtest.h>
#include <windows.h>

#include <thread>

TEST(CriticalSection, IsRecursiveAndExcludesOtherThreads) {
  CRITICAL_SECTION cs;
  InitializeCriticalSection(&cs);
  EnterCriticalSection(&cs);
  EnterCriticalSection(&cs);  // the owner may enter again
  bool otherGotIt = true;
  std::thread other([&] { otherGotIt = TryEnterCriticalSection(&cs) != FALSE; });
  other.join();
  EXPECT_FALSE(otherGotIt);
  LeaveCriticalSection(&cs);
  LeaveCriticalSection(&cs);
  std::thread again([&] {
    otherGotIt = TryEnterCriticalSection(&cs) != FALSE;
    if (otherGotIt) LeaveCriticalSection(&cs);
  });
  again.join();
  EXPECT_TRUE(otherGotIt);
  DeleteCriticalSection(&cs);
  EXPECT_EQ(cs.impl, nullptr);
}

// A lock that was never initialised, or was deleted, guards nothing: debug builds stop loudly at
// the call so the caller that runs too early or too late shows; release builds go on without it.
TEST(CriticalSectionDeathTest, AnUninitialisedLockIsALoudFailureInDebugBuilds) {
  CRITICAL_SECTION never{};
#ifndef NDEBUG
  EXPECT_DEATH(EnterCriticalSection(&never), "EnterCriticalSection: the lock .* is not initialised");
  EXPECT_DEATH(LeaveCriticalSection(nullptr), "LeaveCriticalSection");
#else
  EnterCriticalSection(&never);
  LeaveCriticalSection(&never);
  EXPECT_FALSE(TryEnterCriticalSection(nullptr));
#endif
}
