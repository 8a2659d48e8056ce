// Model loading by extension, synchronously or through the loader thread, the collection of
// released models, and the main loop's marking of loaded models as ready.
#include <strings.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "core/files.h"
#include "core/kz.h"
#include "core/timing.h"
#include "models/kzp.h"
#include "models/lib_data_loader.h"
#include "models/material_boxes.h"
#include "models/model3.h"
#include "models/model3_services.h"
#include "models/model3_access.h"
#include "models/model3_loop.h"
#include "models/model3_state.h"
#include "models/model_mesh.h"
#include "text_convert.h"
#include "win32_file.h"

using KZ_Lib::Clamped;
using KZ_Lib::MODEL3_LOCK;

namespace {

// A failed load, -1: a slot the load took itself is given back at once; any other stays with its
// owner until released, and its waiters stop waiting.
int LoadFail(int id, bool taken) {
  if (taken) {
    Model3_SlotReturn(id);
  } else if (MODEL3_DATA* m = Model3_Get(id)) {
    m->LoadFailed.store(1, std::memory_order_release);
  }
  return -1;
}

// The request for "folder\\file" (model id not set); false when the file argument is null or the
// path names no file to read (logged).
bool RequestMake(LOAD_REQUEST* r, const char* folder, const char* file) {
  if (!file) return false;
  Utf8_CopyBounded(r->Folder, sizeof r->Folder, folder);
  Utf8_CopyBounded(r->File, sizeof r->File, file);
  std::snprintf(r->Path, sizeof r->Path, "%s\\%s", r->Folder, r->File);
  if (File_Exists(r->Path)) return true;
  KZ.Log_Print("%s を開くことができませんでした。(ファイルがありません)", r->Path);
  return false;
}

void RequestQueue(LIB_DATA_LOADER* loader, const LOAD_REQUEST& r) {
  MODEL3_LOCK lock;
  loader->Queue.push_back(r);
}

// The bytes of a whole file, in a buffer not cleared first (every byte kept is read over).
struct FILE_BYTES {
  std::unique_ptr<uint8_t[]> Data;
  size_t Size = 0;
};

// Reads the rest of an open file, straight into the buffer (sized for the file as it is now; a
// file that grows meanwhile is read on, the buffer doubling). False when a read fails, the file
// is larger than any file read whole, or its bytes cannot be allocated.
bool FileBytesRead(FILE* f, FILE_BYTES* out) {
  std::setvbuf(f, nullptr, _IONBF, 0);
  long size = -1;
  if (std::fseek(f, 0, SEEK_END) == 0) size = std::ftell(f);
  if (std::fseek(f, 0, SEEK_SET) != 0 || (size > 0 && static_cast<uint64_t>(size) > WIN32_READ_WHOLE_MAX)) return false;
  // One byte more than the file holds, so the first read already meets its end.
  size_t capacity = size > 0 ? static_cast<size_t>(size) + 1 : 65536;
  out->Data.reset(new (std::nothrow) uint8_t[capacity]);
  out->Size = 0;
  if (!out->Data) return false;
  for (;;) {
    const size_t n = std::fread(out->Data.get() + out->Size, 1, capacity - out->Size, f);
    out->Size += n;
    if (n == 0 || std::ferror(f) || std::feof(f)) break;
    if (out->Size == capacity) {
      if (out->Size > WIN32_READ_WHOLE_MAX) return false;
      std::unique_ptr<uint8_t[]> grown(new (std::nothrow) uint8_t[capacity * 2]);
      if (!grown) return false;
      std::memcpy(grown.get(), out->Data.get(), out->Size);
      out->Data = std::move(grown);
      capacity *= 2;
    }
  }
  return !std::ferror(f);
}

}  // namespace

int Model3_Load(int id, const char* pathArg) {
  // A slot taken here is known to no one else: a failed load gives it back at once. A slot the
  // caller passed stays with whoever holds its id, failed, until they release it: were it
  // collected meanwhile, the next model would take it and the holder's id would name that one.
  const bool taken = id == -1;
  if (taken) id = Model3_Alloc();
  if (id < 0) return -1;
  if (!pathArg || !pathArg[0]) {
    KZ.MsgBox("ファイル名が指定されていません。");
    return LoadFail(id, taken);
  }
  // The path may live in the record itself; the readers write the record.
  char path[sizeof MODEL3_DATA::Path];
  Utf8_CopyBounded(path, sizeof path, pathArg);

  FILE* f = Win32_OpenFile(path, "rb");
  if (!f) {
    KZ.Log_Print("%s を開くことができませんでした。", path);
    return LoadFail(id, taken);
  }
  char ext[256];
  Utf8_CopyBounded(ext, sizeof ext, Path_ExtGet(path));
  const bool isX = strcasecmp(ext, "x") == 0, isKzp = strcasecmp(ext, "kzp") == 0;
  // The X and KZP readers take the file's bytes read here at once (should the read fail, they
  // read the file themselves); the others read it themselves, and only the head is read here.
  uint8_t head[7] = {};
  size_t headBytes = 0;
  FILE_BYTES bytes;
  bool whole = false;
  // The KZP reader finds the materials' boxes while it reads the faces; else they are found below.
  KZP_FACE_BOUNDS faceBounds;
  if (isX || isKzp) {
    whole = FileBytesRead(f, &bytes);
    headBytes = std::min(bytes.Size, sizeof head);
    if (headBytes > 0) std::memcpy(head, bytes.Data.get(), headBytes);
  }
  if (!whole) {
    std::rewind(f);
    headBytes = std::fread(head, 1, sizeof head, f);
  }
  std::fclose(f);
  const int32_t version = static_cast<int32_t>(static_cast<uint32_t>(head[3]) | (static_cast<uint32_t>(head[4]) << 8) |
                                               (static_cast<uint32_t>(head[5]) << 16) |
                                               (static_cast<uint32_t>(head[6]) << 24));

  bool ok = true;
  if (strcasecmp(ext, "dxf") == 0) ok = Model3_DxfLoad(id, path) == 1 && ok;
  if (strcasecmp(ext, "lwo") == 0) ok = Model3_LwoLoad(id, path) == 1 && ok;
  if (strcasecmp(ext, "mqo") == 0) ok = Model3_MqoLoad(id, path) == 1 && ok;
  if (strcasecmp(ext, "mx") == 0) ok = Model3_MxLoad(id, path) == 1 && ok;
  if (strcasecmp(ext, "rok") == 0) ok = Model3_RokLoad(id, path) == 1 && ok;
  if (isX)
    ok = (whole ? Model3_XLoadMemory(id, path, bytes.Data.get(), bytes.Size) : Model3_XLoad(id, path)) == 1 && ok;
  if (isKzp) {
    if (headBytes < sizeof head) {
      KZ.Log_Print("*** Error *** KZP 読み込み失敗 %s : ファイルが途中で終わっています", path);
      ok = false;
    } else {
      ok = (whole ? KZP_LoadMemory(id, version, bytes.Data.get(), bytes.Size, path, &faceBounds)
                  : KZP_Load(id, version, path)) &&
           ok;
    }
  }
  bytes.Data.reset();

  MODEL3_DATA* m = Model3_Get(id);
  if (!m) return -1;
  if (!ok) return LoadFail(id, taken);
  Model3_StateResize(Model3_StateGet(id));

  const int np = Clamped(m->PositionCount, m->Positions.size());
  // Grown in locals (the record's fields could alias the positions, and would be stored back at
  // every step), then kept.
  float x0 = 99999.0f, y0 = 99999.0f, z0 = 99999.0f, x1 = -99999.0f, y1 = -99999.0f, z1 = -99999.0f;
  const FLOAT3* const positions = m->Positions.data();
  for (int i = 0; i < np; ++i) {
    const FLOAT3& p = positions[i];
    x0 = std::min(x0, p[0]);
    y0 = std::min(y0, p[1]);
    z0 = std::min(z0, p[2]);
    x1 = std::max(x1, p[0]);
    y1 = std::max(y1, p[1]);
    z1 = std::max(z1, p[2]);
  }
  m->BoundsMin[0] = x0;
  m->BoundsMin[1] = y0;
  m->BoundsMin[2] = z0;
  m->BoundsMax[0] = x1;
  m->BoundsMax[1] = y1;
  m->BoundsMax[2] = z1;
  const int materials = Clamped(m->MaterialCount, m->Materials.size());
  // Each material's box: the KZP reader's when it found them, else grown here over the faces.
  std::vector<FLOAT3> boxMin, boxMax;
  const FLOAT3* lo = faceBounds.Min;
  const FLOAT3* hi = faceBounds.Max;
  if (!faceBounds.Whole) {
    boxMin.assign(materials, FLOAT3{MATERIAL_BOX_EMPTY_MIN, MATERIAL_BOX_EMPTY_MIN, MATERIAL_BOX_EMPTY_MIN});
    boxMax.assign(materials, FLOAT3{MATERIAL_BOX_EMPTY_MAX, MATERIAL_BOX_EMPTY_MAX, MATERIAL_BOX_EMPTY_MAX});
    Model3_MaterialBoxesGrow(m->Faces.data(), Clamped(m->FaceCount, m->Faces.size()), positions, np, materials,
                             boxMin.data(), boxMax.data());
    lo = boxMin.data();
    hi = boxMax.data();
  }
  for (int i = 0; i < materials; ++i)
    for (int k = 0; k < 3; ++k) {
      m->Materials[i].BoundsMin[k] = lo[i][k];
      m->Materials[i].BoundsMax[k] = hi[i][k];
    }
  bool bump = false, displace = false;
  for (int i = 0; i < materials; ++i) {
    MODEL3_MATERIAL& mat = m->Materials[i];
    for (int k = 0; k < 3; ++k) mat.Centre[k] = (mat.BoundsMin[k] + mat.BoundsMax[k]) * 0.5f;
    if (mat.UvScroll) m->Animated = 1;
    if (mat.BumpFlag && mat.BumpTexture > 0) bump = true;
    if (mat.DisplaceFlag && mat.DisplaceTexture > 0) displace = true;
  }
  if (bump) Model3_DrawModeSet(m, 6);
  if (displace) Model3_DrawModeSet(m, 8);
  if (m->Version <= 2009000)
    for (int i = 0; i < materials; ++i) {
      m->Materials[i].ShadowCaster = 1;
      m->Materials[i].ShadowCasterExtra = 0;
    }
  Model3_BindPoseBuild(m, id);
  Model3_BoneCentreAssign(m);
  m->Loaded.store(1, std::memory_order_release);
  return id;
}

int Model3_LoadFile(int id, const char* folder, const char* file) {
  MODEL3_DATA* m = Model3_Get(id);
  if (!m) return -1;
  Utf8_CopyBounded(m->Folder, sizeof m->Folder, folder);
  Utf8_CopyBounded(m->File, sizeof m->File, file);
  std::snprintf(m->Path, sizeof m->Path, "%s\\%s", m->Folder, m->File);
  return Model3_Load(id, m->Path);
}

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
    const MODEL3_DATA* m = Model3_Get(id);
    if (!m || Model3_IsLoaded(id) || m->LoadFailed.load(std::memory_order_acquire)) return;
    if (++idle <= 600) {
      Sleep(1);
      continue;
    }
    KZ.Log_Print("*** Error *** Model3 Load TimeOut:%d", id);
    return;
  }
}

// ---- The loader thread ----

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

// ---- Main-loop steps ----

void Model3_Collect() { LibDataLoader_FreeMarked(&SysState.LibDataLoader); }

void Model3_ReadyMark() {
  auto& states = SysState.Model3StateTable;
  for (int i = 0; i < states.Count(); ++i) {
    MODEL3_STATE* s = states.Get(i);
    if (!s || s->Ready.load(std::memory_order_relaxed)) continue;
    const MODEL3_DATA* m = Model3_Get(i);
    // The loaded byte is read first (acquire), so the state the load sized is seen complete.
    if (!m || !m->InUse || !m->Loaded.load(std::memory_order_acquire)) continue;
    if (!s->Sized.load(std::memory_order_acquire)) continue;
    s->Ready.store(1, std::memory_order_release);
  }
}
