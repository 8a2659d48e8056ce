#include <windows.h>

#include <gtest/gtest.h>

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
