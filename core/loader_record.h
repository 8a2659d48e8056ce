// The model loader thread's record, held by SysState: the queued requests, the state and the
// thread. The loader itself is models/lib_data_loader.h.
#pragma once

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <vector>

#include "core/byte_stream.h"

namespace KZ_Lib {

// The folder is the data folder joined with a folder name a file stores, the file a stored name.
struct LOAD_REQUEST {
  int32_t ModelId = -1;
  char Folder[1024] = {};
  char File[SJIS_TEXT_FIELD_MAX] = {};
  char Path[1024 + SJIS_TEXT_FIELD_MAX] = {};
};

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
  // Set while the thread loads the request it took. Guarded by Model3Lock.
  bool Loading = false;
};

}  // namespace KZ_Lib

using KZ_Lib::LIB_DATA_LOADER;
using KZ_Lib::LOAD_REQUEST;
