// The worker pool, processor detection and the available-memory query.
#pragma once

#include <windows.h>

#include <cstdint>
#include <vector>

namespace KZ_Lib {

// One worker. state and mode cross threads: the owner and the worker read and write them through
// std::atomic_ref, as do readers of the pass counts while the worker runs.
struct WorkerThread {
  int16_t mode = 1;  // the work of the loop; only mode 1 measures
  int state = 0;     // 0 idle, 1 started, 2 stopping, 3 ended
  HANDLE thread = nullptr;
  unsigned threadId = 0;
  int16_t index = 0;       // the worker's index in the pool: its place, set again when it starts
  int passCount = 0;       // loop passes since the last restart
  int lastResult = 0;      // pass count of the last completed measuring period
  int lastFrameCount = 0;  // the frame counter seen at the previous pass

  void WorkerThread_Start(int16_t index);
  void WorkerThread_WaitEnd();
};

class ThreadPool {
 public:
  static constexpr int kWorkers = 8;

  // Initialises KZ.Model3Lock and creates the eight workers, each with its place as its index.
  void ThreadPool_Create();
  // Waits for every worker, empties the pool and deletes KZ.Model3Lock. Every other user of the
  // lock (the loader thread) must have stopped before.
  void ThreadPool_Destroy();
  int ThreadPool_Count() const;
  // The worker record, or null for an index out of range.
  WorkerThread* ThreadPool_Worker(int index);
  void ThreadPool_ModeSet(int index, int16_t mode);
  // Threads cannot be suspended here: both only ask, and the workers run on.
  void ThreadPool_ResumeAll();
  void ThreadPool_SuspendAll();

  std::vector<WorkerThread> Workers;
};

}  // namespace KZ_Lib

// The available physical memory in bytes, INT_MAX when there is more.
int Memory_AvailGet();
