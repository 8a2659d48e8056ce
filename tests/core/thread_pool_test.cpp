#include "core/thread_pool.h"

#include <gtest/gtest.h>
#include <win32_test.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <thread>

#include "app/main_loop.h"
#include "core/kz.h"
#include "models/lib_data_loader.h"
#include "support/log_sink.h"

using KZ_Lib::ThreadPool;
using KZ_Lib::WorkerThread;
using Lines = std::vector<std::string>;

namespace {

// Waits (bounded) until a worker's counter satisfies done.
template <class Done>
bool Until(Done done) {
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!done()) {
    if (std::chrono::steady_clock::now() > limit) return false;
    std::this_thread::yield();
  }
  return true;
}

int Read(int& value) { return std::atomic_ref<int>(value).load(); }

// Each test starts with a fresh pool of never-started workers and leaves one behind. The loader
// thread, which takes the model lock that the pool's creation and destruction make and delete,
// is stopped while the pool is renewed and started again once the lock is back.
class ThreadPoolTest : public ::testing::Test {
 protected:
  void SetUp() override { Renew(); }
  void TearDown() override { Renew(); }

  static void Renew() {
    LibDataLoader_Destroy(&SysState.LibDataLoader);
    SysState.Pool->ThreadPool_Destroy();
    SysState.Pool->ThreadPool_Create();
    LibDataLoader_Create(&SysState.LibDataLoader);
  }
};

}  // namespace

TEST_F(ThreadPoolTest, CreatedWithSysStateWithTheLock) {
  ASSERT_NE(SysState.Pool, nullptr);
  EXPECT_EQ(SysState.Pool->ThreadPool_Count(), 8);
  EXPECT_NE(KZ.Model3Lock.impl, nullptr);  // initialised before KZ was constructed, and not reset by it
  // The loader thread takes the lock whenever it looks at its queue: it is stopped while the lock
  // is tried, so that the try finds the lock free.
  LibDataLoader_Destroy(&SysState.LibDataLoader);
  const BOOL entered = TryEnterCriticalSection(&KZ.Model3Lock);
  EXPECT_EQ(entered, TRUE);
  if (entered) LeaveCriticalSection(&KZ.Model3Lock);
  LibDataLoader_Create(&SysState.LibDataLoader);
  for (int i = 0; i < 8; ++i) {
    const WorkerThread* worker = SysState.Pool->ThreadPool_Worker(i);
    ASSERT_NE(worker, nullptr);
    EXPECT_EQ(worker->mode, 1);
    EXPECT_EQ(worker->state, 0);
    EXPECT_EQ(worker->thread, nullptr);
    EXPECT_EQ(worker->index, i);
  }
  EXPECT_EQ(SysState.Pool->ThreadPool_Worker(8), nullptr);
  EXPECT_EQ(SysState.Pool->ThreadPool_Worker(-1), nullptr);
  SysState.Pool->ThreadPool_ModeSet(3, 2);
  EXPECT_EQ(SysState.Pool->ThreadPool_Worker(3)->mode, 2);
  SysState.Pool->ThreadPool_ModeSet(99, 2);  // ignored
}

TEST_F(ThreadPoolTest, DestroyingANeverStartedPoolLogsEachWorker) {
  // The pool's destruction deletes the model lock, which the loader thread takes: the loader
  // stops first and starts again once the lock is back, as the shutdown and start-up order them.
  LibDataLoader_Destroy(&SysState.LibDataLoader);
  LogCapture log;
  SysState.Pool->ThreadPool_ResumeAll();  // no threads: nothing happens
  SysState.Pool->ThreadPool_SuspendAll();
  SysState.Pool->ThreadPool_Destroy();
  Lines expected;
  for (int i = 0; i < 8; ++i) {
    expected.push_back("スレッド " + std::to_string(i) + " 終了待ち");
    expected.push_back("スレッド " + std::to_string(i) + " 終了");
  }
  EXPECT_EQ(log.Lines(), expected);
  EXPECT_EQ(SysState.Pool->ThreadPool_Count(), 0);
  EXPECT_EQ(KZ.Model3Lock.impl, nullptr);
  SysState.Pool->ThreadPool_Create();  // as it was, for the shutdown at exit
  LibDataLoader_Create(&SysState.LibDataLoader);
}

TEST_F(ThreadPoolTest, WorkerMeasuresPassesPerMeterSecond) {
  LogCapture log;
  WorkerThread* worker = SysState.Pool->ThreadPool_Worker(2);
  FrameMeterCount = 5;
  worker->WorkerThread_Start(2);
  ASSERT_NE(worker->thread, nullptr);
  ASSERT_TRUE(Until([&] { return Read(worker->lastFrameCount) == 5 && Read(worker->passCount) > 3; }));
  // The meter starts a new second: the passes of the last one become the result.
  FrameMeterCount = 0;
  ASSERT_TRUE(Until([&] { return Read(worker->lastResult) > 3; }));
  worker->WorkerThread_Start(2);  // a second start finds the handle
  worker->WorkerThread_WaitEnd();
  EXPECT_EQ(worker->state, 3);
  EXPECT_EQ(worker->thread, nullptr);
  worker->WorkerThread_WaitEnd();  // already ended: nothing more
  EXPECT_EQ(log.Lines(), (Lines{"スレッド 2 開始", "スレッド 2 開始", "*** ERROR *** 既にHANDLE作成済み",
                                "スレッド 2 終了待ち", "スレッド 2 終了"}));
}

TEST_F(ThreadPoolTest, WorkerInAnotherModeOnlyWaitsForTheStop) {
  WorkerThread* worker = SysState.Pool->ThreadPool_Worker(0);
  SysState.Pool->ThreadPool_ModeSet(0, 0);
  worker->WorkerThread_Start(0);
  worker->WorkerThread_WaitEnd();
  EXPECT_EQ(worker->passCount, 0);
  EXPECT_EQ(worker->state, 3);
}

TEST(CpuInfo, ProcessorsFromTheHighestBitOfTheAffinityMask) {
  struct Case {
    DWORD_PTR mask;
    uint16_t processors;
  };
  const Case cases[] = {{0b101, 3}, {0b1, 1}, {0b10000000, 8}, {DWORD_PTR{1} << 63, 64}};
  for (const Case& c : cases) {
    Win32_AffinityMaskOverride(c.mask);
    KZ.CpuInfo.CPU_Detect();
    EXPECT_EQ(KZ.CpuInfo.processors, c.processors) << c.mask;
    EXPECT_GE(KZ.CpuInfo.logicalProcessors, 1);
  }
  Win32_AffinityMaskOverride(0);
  KZ.CpuInfo.CPU_Detect();
  EXPECT_GE(KZ.CpuInfo.processors, 1);
}

TEST(Memory, AvailableMemoryIsPositiveAndSaturatesAbove2GiB) {
  MEMORYSTATUS status{};
  status.dwLength = sizeof status;
  GlobalMemoryStatus(&status);
  const int avail = Memory_AvailGet();
  EXPECT_GT(avail, 0);
  // An int holds 2 GiB - 1 at most: more memory than that reads as INT_MAX, not a wrapped value.
  if (status.dwAvailPhys > static_cast<SIZE_T>(INT_MAX) + (SIZE_T{1} << 28))
    EXPECT_EQ(avail, INT_MAX);
  else
    EXPECT_LE(static_cast<SIZE_T>(avail), status.dwAvailPhys + (SIZE_T{1} << 28));
}
