// The worker pool, processor detection and the available-memory query.
#include "core/thread_pool.h"

#include <atomic>
#include <climits>
#include <cstring>
#include <thread>

#include "core/kz.h"
#include "core/timing.h"

namespace KZ_Lib {

namespace {

// state is a plain int inside WorkerThread, and atomic_ref gives atomic access without changing
// the struct; the owner's release stores pair with the worker's acquire loads.
int LoadState(WorkerThread& worker) { return std::atomic_ref<int>(worker.state).load(std::memory_order_acquire); }
void StoreState(WorkerThread& worker, int state) {
  std::atomic_ref<int>(worker.state).store(state, std::memory_order_release);
}
// The pass counters only need values that are not torn, with no ordering against other data.
void StoreRelaxed(int& value, int v) { std::atomic_ref<int>(value).store(v, std::memory_order_relaxed); }
int LoadRelaxed(int& value) { return std::atomic_ref<int>(value).load(std::memory_order_relaxed); }

// Counts loop passes per second of the frame-rate meter: when its counter drops, a new second
// has begun.
void MeasuringLoop(WorkerThread& worker) {
  // Any state other than 1, including the 2 set by WorkerThread_WaitEnd, ends the loop and with it
  // the thread.
  while (LoadState(worker) == 1) {
    // In any other mode the worker only yields, while still watching state.
    if (std::atomic_ref<int16_t>(worker.mode).load(std::memory_order_relaxed) != 1) {
      std::this_thread::yield();
      continue;
    }
    const int frames = FrameMeterCount.load(std::memory_order_relaxed);
    // The meter count falls only when it restarts for a new second: if the last value seen was 58
    // and it is now 0, the passes counted so far become lastResult and counting restarts at 1.
    if (frames < worker.lastFrameCount) {
      StoreRelaxed(worker.lastResult, LoadRelaxed(worker.passCount));
      StoreRelaxed(worker.passCount, 1);
      StoreRelaxed(worker.lastFrameCount, 0);
    } else {
      StoreRelaxed(worker.passCount, LoadRelaxed(worker.passCount) + 1);
      StoreRelaxed(worker.lastFrameCount, frames);
    }
  }
}

unsigned __stdcall WorkerThread_Proc(void* argument) {
  // The argument carries only the index, and the record is looked up through the pool, so
  // SysState.Pool and the Workers vector must be in place before the thread starts.
  ThreadPool* pool = SysState.Pool;
  if (!pool) return static_cast<unsigned>(-1);
  WorkerThread* worker = pool->ThreadPool_Worker(static_cast<int>(reinterpret_cast<intptr_t>(argument)));
  if (!worker) return static_cast<unsigned>(-1);
  SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_BELOW_NORMAL);
  MeasuringLoop(*worker);
  return 0;
}

}  // namespace

void WorkerThread::WorkerThread_Start(int16_t workerIndex) {
  index = workerIndex;
  KZ.Log_Print("スレッド %d 開始", index);
  // Set before the thread is created, because a worker that saw 0 on its first test would leave
  // the loop at once.
  StoreState(*this, 1);
  if (thread) {
    KZ.Log_Print("*** ERROR *** 既にHANDLE作成済み");
    return;
  }
  thread = reinterpret_cast<HANDLE>(_beginthreadex(
      nullptr, 0, WorkerThread_Proc, reinterpret_cast<void*>(static_cast<intptr_t>(index)), 0, &threadId));
  if (!thread) KZ.Log_Print("*** ERROR *** スレッド作成");
}

void WorkerThread::WorkerThread_WaitEnd() {
  // A call after the worker has ended returns at once, so waiting twice does nothing.
  if (LoadState(*this) == 3) return;
  KZ.Log_Print("スレッド %d 終了待ち", index);
  // State 2 makes the worker's loop test fail, so the wait below returns once the worker leaves
  // MeasuringLoop.
  StoreState(*this, 2);
  // A worker that never started has no handle: the wait fails at once.
  WaitForSingleObject(thread, INFINITE);
  CloseHandle(thread);
  thread = nullptr;
  KZ.Log_Print("スレッド %d 終了", index);
  StoreState(*this, 3);
}

void ThreadPool::ThreadPool_Create() {
  InitializeCriticalSection(&KZ.Model3Lock);
  Workers.assign(kWorkers, WorkerThread{});
  // Each worker knows its place from the start, so that one never started still names itself in
  // the shutdown's lines.
  for (int i = 0; i < kWorkers; ++i) Workers[static_cast<size_t>(i)].index = static_cast<int16_t>(i);
}

void ThreadPool::ThreadPool_Destroy() {
  // Every worker is joined before clear, because running workers hold pointers into Workers; the
  // lock is deleted only after all of them have ended.
  for (WorkerThread& worker : Workers) worker.WorkerThread_WaitEnd();
  Workers.clear();
  DeleteCriticalSection(&KZ.Model3Lock);
  Workers.shrink_to_fit();
}

int ThreadPool::ThreadPool_Count() const { return static_cast<int>(Workers.size()); }

WorkerThread* ThreadPool::ThreadPool_Worker(int workerIndex) {
  if (workerIndex < 0 || workerIndex >= ThreadPool_Count()) return nullptr;
  // The pointer stays valid only until Workers is reassigned or cleared.
  return &Workers[static_cast<size_t>(workerIndex)];
}

void ThreadPool::ThreadPool_ModeSet(int workerIndex, int16_t mode) {
  if (WorkerThread* worker = ThreadPool_Worker(workerIndex))
    std::atomic_ref<int16_t>(worker->mode).store(mode, std::memory_order_relaxed);
}

void ThreadPool::ThreadPool_ResumeAll() {
  for (WorkerThread& worker : Workers) ResumeThread(worker.thread);
}

void ThreadPool::ThreadPool_SuspendAll() {
  for (WorkerThread& worker : Workers) SuspendThread(worker.thread);
}

void CPU_INFO::CPU_Detect() {
  processors = 1;
  logicalProcessors = 1;

  DWORD_PTR processMask = 0, systemMask = 0;
  // processors is the highest permitted bit plus one, not the number of set bits: a mask of binary
  // 1010 gives 4.
  if (GetProcessAffinityMask(GetCurrentProcess(), &processMask, &systemMask) && processMask != 0) {
    int highest = 0;
    for (int bit = 0; bit < static_cast<int>(sizeof(DWORD_PTR) * 8); ++bit)
      if (processMask & (DWORD_PTR{1} << bit)) highest = bit;
    processors = static_cast<uint16_t>(highest + 1);
  }

  int regs[4];
  __cpuid(regs, 0);
  const unsigned highestLeaf = static_cast<unsigned>(regs[0]);
  char vendor[13];
  // Leaf 0 returns the vendor name in EBX, EDX, ECX order, that is regs[1], regs[3], regs[2],
  // hence this copy order.
  std::memcpy(vendor, &regs[1], 4);
  std::memcpy(vendor + 4, &regs[3], 4);
  std::memcpy(vendor + 8, &regs[2], 4);
  vendor[12] = '\0';
  // Leaf 4 is queried only when leaf 0 reports it; logicalProcessors is bits 26 to 31 of its EAX
  // plus one.
  if (std::strcmp(vendor, "GenuineIntel") == 0 && highestLeaf > 3) {
    __cpuid(regs, 4);
    logicalProcessors = static_cast<uint16_t>(((static_cast<unsigned>(regs[0]) >> 26) & 0x3F) + 1);
  } else if (std::strcmp(vendor, "AuthenticAMD") == 0) {
    // The 0x80000000 query gives the highest extended leaf, and 0x80000008 is read only when that
    // is above 0x80000007, taking the low byte of ECX plus one.
    __cpuid(regs, static_cast<int>(0x80000000u));
    if (static_cast<unsigned>(regs[0]) > 0x80000007u) {
      __cpuid(regs, static_cast<int>(0x80000008u));
      logicalProcessors = static_cast<uint16_t>((static_cast<unsigned>(regs[2]) & 0xFF) + 1);
    }
  }
}

}  // namespace KZ_Lib

int Memory_AvailGet() {
  MEMORYSTATUS status{};
  status.dwLength = sizeof status;
  GlobalMemoryStatus(&status);
  // Clamped to the int range: with 6 GiB free the result is INT_MAX.
  return status.dwAvailPhys > static_cast<SIZE_T>(INT_MAX) ? INT_MAX : static_cast<int>(status.dwAvailPhys);
}
