// The model loader thread: queued model loads, read one after the other on a background thread,
// and the collection of released models.
#pragma once

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <vector>

namespace KZ_Lib {

struct LOAD_REQUEST {
  int32_t ModelId = -1;
  char Folder[256] = {};
  char File[256] = {};
  char Path[512] = {};
};

// States of the loader.
enum { LOADER_IDLE = 0, LOADER_RUNNING = 1, LOADER_STOP_REQUESTED = 2, LOADER_STOPPED = 3 };

// One instance lives in SysState. Its thread is started by LibDataLoader_Create (or _Start) and
// must be started only after Model3Lock exists; LibDataLoader_Destroy joins it, and must run
// before Model3Lock is deleted.
struct LIB_DATA_LOADER {
  std::vector<LOAD_REQUEST> Queue;  // first in, first out; guarded by Model3Lock
  std::atomic<int32_t> State{LOADER_IDLE};
  HANDLE Thread = nullptr;
  unsigned ThreadId = 0;
  // Cooperative pause: while above 0 the thread takes no new request. Guarded by Model3Lock.
  int32_t PauseCount = 0;
};

}  // namespace KZ_Lib

using KZ_Lib::LIB_DATA_LOADER;
using KZ_Lib::LOAD_REQUEST;

void LibDataLoader_Create(LIB_DATA_LOADER* loader);
void LibDataLoader_Start(LIB_DATA_LOADER* loader);
bool LibDataLoader_Request(LIB_DATA_LOADER* loader, int id, const char* folder, const char* file);
int LibDataLoader_Count(LIB_DATA_LOADER* loader);
void LibDataLoader_Run(LIB_DATA_LOADER* loader);
void LibDataLoader_FreeMarked(LIB_DATA_LOADER* loader);
void LibDataLoader_Stop(LIB_DATA_LOADER* loader);
void LibDataLoader_Destroy(LIB_DATA_LOADER* loader);
// A pause between requests (the load in progress finishes first). Return the pause count before
// the call, like the thread calls they stand for; (DWORD)-1 without a thread.
DWORD LibDataLoader_Suspend(LIB_DATA_LOADER* loader);
DWORD LibDataLoader_Resume(LIB_DATA_LOADER* loader);
