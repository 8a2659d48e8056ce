// The model loader thread: its requests, the loads queued on it and the waits for them, its
// start, pauses and stop, and the collection of released models between its loads.
#include "models/lib_data_loader.h"

#include <sys/stat.h>
#include <text_convert.h>
#include <win32_file.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "core/files.h"
#include "core/kz.h"
#include "models/model3.h"
#include "models/model3_access.h"
#include "models/model_app.h"

using KZ_Lib::MODEL3_LOCK;

namespace {

// Why a path did not open for reading, from the open's errno: the file layer refuses a folder
// (EISDIR) and anything else that is not a regular file (ENXIO: told apart by what the name is).
const char* OpenFailureReason(const char* path, int error) {
  switch (error) {
    case ENOENT:
    case ENOTDIR: return "ファイルがありません";
    case EISDIR: return "a folder, not a file";
    case ELOOP: return "a loop of symbolic links";
    case ENXIO: {
      char resolved[1024];
      struct stat st {};
      if (Win32_ResolvePath(path, resolved, sizeof resolved) && stat(resolved, &st) == 0) {
        if (S_ISFIFO(st.st_mode)) return "a FIFO, not a file";
        if (S_ISSOCK(st.st_mode)) return "a socket, not a file";
        if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) return "a device, not a file";
      }
      return "not a regular file";
    }
    default: return std::strerror(error);
  }
}

// The request for "folder\\file" (model id not set); false when the file argument is null or the
// path names no file to read (logged with the reason).
bool RequestMake(LOAD_REQUEST* r, const char* folder, const char* file) {
  if (!file) return false;
  Utf8_CopyBounded(r->Folder, sizeof r->Folder, folder);
  Utf8_CopyBounded(r->File, sizeof r->File, file);
  std::snprintf(r->Path, sizeof r->Path, "%s\\%s", r->Folder, r->File);
  errno = 0;
  if (File_Exists(r->Path)) return true;
  const int error = errno ? errno : ENOENT;
  KZ.Log_Print("%s を開くことができませんでした。(%s)", r->Path, OpenFailureReason(r->Path, error));
  return false;
}

void RequestQueue(LIB_DATA_LOADER* loader, const LOAD_REQUEST& r) {
  MODEL3_LOCK lock;
  loader->Queue.push_back(r);
}

}  // namespace

int Model3_LoadAsync(const char* folder, const char* file) {
  // A request that would be refused is refused before a slot is taken for it: a list naming
  // thousands of missing files costs no model memory.
  LOAD_REQUEST r;
  if (!RequestMake(&r, folder, file)) return -1;
  r.ModelId = Model3_Alloc();
  if (r.ModelId < 0) return -1;
  RequestQueue(&SysState.LibDataLoader, r);
  return r.ModelId;
}

int Model3_LoadWait(const char* folder, const char* file) {
  const int id = Model3_LoadAsync(folder, file);
  Model3_WaitLoaded(id);
  return id;
}

int Model3_LoadWaitHere(const char* file) {
  char folder[256] = {};
  GetCurrentDirectoryA(sizeof folder, folder);
  return Model3_LoadWait(folder, file);
}

void Model3_WaitLoaded(int id) {
  if (id == -1) return;
  int idle = 0;
  for (;;) {
    MSG msg;
    bool got;
    if (App_IsActive()) {
      got = PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE) != FALSE;
    } else {
      const BOOL r = GetMessageA(&msg, nullptr, 0, 0);
      got = r != -1;  // 0 means WM_QUIT was taken
    }
    if (got) {
      if (msg.message == WM_QUIT) {
        // Closing during a wait: stop waiting and leave the quit for the main loop.
        PostQuitMessage(static_cast<int>(msg.wParam));
        return;
      }
      TranslateMessage(&msg);
      DispatchMessageA(&msg);
      Sleep(1);
      continue;
    }
    if (Model3_LoadEnded(id)) return;
    if (++idle <= 600) {
      Sleep(1);
      continue;
    }
    KZ.Log_Print("*** Error *** Model3 Load TimeOut:%d", id);
    return;
  }
}

namespace {

unsigned __stdcall LoaderThread(void* arg) {
  SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_BELOW_NORMAL);
  LibDataLoader_Run(static_cast<LIB_DATA_LOADER*>(arg));
  return 0;
}

// Waits for the thread to end and forgets it.
void Join(LIB_DATA_LOADER* loader) {
  KZ.Log_Print("LibDataLoader 終了待ち");
  {
    // Under the lock: once the thread sees the stop, it takes no further request.
    MODEL3_LOCK lock;
    loader->State.store(KZ_Lib::LOADER_STOP_REQUESTED, std::memory_order_release);
  }
  if (loader->Thread) {
    WaitForSingleObject(loader->Thread, INFINITE);
    CloseHandle(loader->Thread);
    loader->Thread = nullptr;
  }
  KZ.Log_Print("LibDataLoader 終了");
  loader->State.store(KZ_Lib::LOADER_STOPPED, std::memory_order_release);
}

}  // namespace

void LibDataLoader_Create(LIB_DATA_LOADER* loader) {
  if (!loader) return;
  if (loader->Thread) {
    // Never forget a running thread: this only reports it.
    LibDataLoader_Start(loader);
    return;
  }
  loader->Queue.clear();
  loader->State.store(KZ_Lib::LOADER_IDLE);
  loader->Thread = nullptr;
  loader->ThreadId = 0;
  loader->PauseCount = 0;
  loader->Loading = false;
  LibDataLoader_Start(loader);
}

void LibDataLoader_Start(LIB_DATA_LOADER* loader) {
  if (!loader) return;
  if (loader->Thread) {
    KZ.Log_Print("*** エラー *** 既にHANDLE作成済み");
    return;
  }
  // Running before the thread can look at the state.
  loader->State.store(KZ_Lib::LOADER_RUNNING, std::memory_order_release);
  unsigned id = 0;
  const uintptr_t h = _beginthreadex(nullptr, 0, LoaderThread, loader, 0, &id);
  if (!h) {
    loader->State.store(KZ_Lib::LOADER_IDLE, std::memory_order_release);
    KZ.Log_Print("*** エラー *** スレッド作成");
    return;
  }
  loader->Thread = reinterpret_cast<HANDLE>(h);
  loader->ThreadId = id;
}

bool LibDataLoader_Request(LIB_DATA_LOADER* loader, int id, const char* folder, const char* file) {
  if (!loader) return false;
  LOAD_REQUEST r;
  if (!RequestMake(&r, folder, file)) return false;
  r.ModelId = id;
  RequestQueue(loader, r);
  return true;
}

int LibDataLoader_Count(LIB_DATA_LOADER* loader) {
  if (!loader) return 0;
  MODEL3_LOCK lock;
  return static_cast<int>(loader->Queue.size());
}

void LibDataLoader_Run(LIB_DATA_LOADER* loader) {
  while (loader->State.load(std::memory_order_acquire) == KZ_Lib::LOADER_RUNNING) {
    LOAD_REQUEST r;
    bool have = false;
    {
      MODEL3_LOCK lock;
      // The state is looked at again here: a stop asked for since the loop's test loads nothing.
      if (!loader->Queue.empty() && loader->PauseCount == 0 &&
          loader->State.load(std::memory_order_acquire) == KZ_Lib::LOADER_RUNNING) {
        r = loader->Queue.front();
        have = true;
        loader->Loading = true;
      }
    }
    if (have) {
      // The request stays first in the queue while it loads, so nothing is collected meanwhile.
      Model3_LoadFile(r.ModelId, r.Folder, r.File);
      MODEL3_LOCK lock;
      if (!loader->Queue.empty()) loader->Queue.erase(loader->Queue.begin());
      loader->Loading = false;
    }
    Sleep(1);
  }
}

void LibDataLoader_FreeMarked(LIB_DATA_LOADER* loader) {
  if (!loader) return;
  MODEL3_LOCK lock;
  if (!loader->Queue.empty()) return;
  auto& models = SysState.Model3Table;
  for (int i = 0; i < models.Count(); ++i) {
    const MODEL3_DATA* m = models.Get(i);
    if (m && m->InUse && m->ReleaseRequested.load(std::memory_order_acquire) == 1) Model3_SlotReturn(i);
  }
}

void LibDataLoader_Stop(LIB_DATA_LOADER* loader) {
  if (!loader || loader->State.load(std::memory_order_acquire) == KZ_Lib::LOADER_STOPPED) return;
  if (LibDataLoader_Count(loader) != 0) return;
  Join(loader);
}

void LibDataLoader_Destroy(LIB_DATA_LOADER* loader) {
  if (!loader) return;
  if (loader->State.load(std::memory_order_acquire) != KZ_Lib::LOADER_STOPPED) Join(loader);
  // Requests still queued are dropped unread.
  std::vector<LOAD_REQUEST>().swap(loader->Queue);
}

DWORD LibDataLoader_Suspend(LIB_DATA_LOADER* loader) {
  if (!loader || !loader->Thread) return static_cast<DWORD>(-1);
  MODEL3_LOCK lock;
  return static_cast<DWORD>(loader->PauseCount++);
}

DWORD LibDataLoader_SuspendIdle(LIB_DATA_LOADER* loader) {
  const DWORD before = LibDataLoader_Suspend(loader);
  if (before == static_cast<DWORD>(-1)) return before;
  for (;;) {
    {
      MODEL3_LOCK lock;
      if (!loader->Loading) return before;
    }
    Sleep(1);
  }
}

DWORD LibDataLoader_Resume(LIB_DATA_LOADER* loader) {
  if (!loader || !loader->Thread) return static_cast<DWORD>(-1);
  MODEL3_LOCK lock;
  const int32_t before = loader->PauseCount;
  if (loader->PauseCount > 0) --loader->PauseCount;
  return static_cast<DWORD>(before);
}

void LibDataLoader_Drain(LIB_DATA_LOADER* loader) {
  if (!loader) return;
  for (int waited = 0;; ++waited) {
    {
      MODEL3_LOCK lock;
      bool done = loader->Queue.empty();
      const bool running = loader->State.load(std::memory_order_acquire) == KZ_Lib::LOADER_RUNNING;
      if (!done && (!running || (loader->PauseCount > 0 && waited > 5000))) {
        loader->Queue.clear();
        done = true;
      }
      if (done) return;
      // Only the first request can be loading (it stays first until its load ends).
      loader->Queue.resize(1);
    }
    Sleep(1);
  }
}
