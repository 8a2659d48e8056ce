// Model loading by extension on the calling thread, the collection of released models, and the
// main loop's marking of loaded models as ready. The loads through the loader thread are
// models/lib_data_loader.cpp.
#include <strings.h>
#include <text_convert.h>
#include <time.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "core/files.h"
#include "core/format_load.h"
#include "core/kz.h"
#include "models/kzp.h"
#include "models/lib_data_loader.h"
#include "models/material_boxes.h"
#include "models/model3.h"
#include "models/model3_access.h"
#include "models/model3_loop.h"
#include "models/model3_services.h"
#include "models/model3_state.h"
#include "models/model_mesh.h"

using KZ_Lib::Clamped;

namespace {

double ThreadSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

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

// The importers of other tools' formats, by extension, each given the file's bytes.
struct IMPORTER {
  const char* Ext;
  int (*Load)(int id, const char* path, const uint8_t* data, size_t size);
};
constexpr IMPORTER kImporters[] = {
    {"dxf", Model3_DxfLoadMemory}, {"lwo", Model3_LwoLoadMemory}, {"mqo", Model3_MqoLoadMemory},
    {"mx", Model3_MxLoadMemory},   {"rok", Model3_RokLoadMemory}, {"x", Model3_XLoadMemory},
};

// The bytes of a file read into the model id, by the file's extension; see Model3_Load.
// started: the thread's processor time when the load began.
int LoadBytes(int id, bool taken, const char* pathArg, std::vector<uint8_t>& bytes, double started) {
  // The path may live in the record itself; the readers write the record.
  char path[sizeof MODEL3_DATA::Path];
  Utf8_CopyBounded(path, sizeof path, pathArg);
  char ext[256];
  Utf8_CopyBounded(ext, sizeof ext, Path_ExtGet(path));
  // The KZP reader finds the materials' boxes while it reads the faces; else they are found below.
  KZP_FACE_BOUNDS faceBounds;
  bool ok = true;
  if (strcasecmp(ext, "kzp") == 0) {
    int32_t version = 0;
    if (!FormatLoad_Version(bytes, 3, &version)) {
      KZ.Log_Print("*** Error *** KZP 読み込み失敗 %s : ファイルが途中で終わっています", path);
      ok = false;
    } else {
      ok = KZP_LoadMemory(id, version, bytes.data(), bytes.size(), path, &faceBounds);
    }
  } else {
    for (const IMPORTER& importer : kImporters)
      if (strcasecmp(ext, importer.Ext) == 0) ok = importer.Load(id, path, bytes.data(), bytes.size()) == 1;
  }
  std::vector<uint8_t>().swap(bytes);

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
  if (MODEL3_STATE* state = Model3_StateGet(id)) state->LoadSeconds = ThreadSeconds() - started;
  m->Loaded.store(1, std::memory_order_release);
  return id;
}

}  // namespace

int Model3_Load(int id, const char* path) {
  // A slot taken here is known to no one else: a failed load gives it back at once. A slot the
  // caller passed stays with whoever holds its id, failed, until they release it: were it
  // collected meanwhile, the next model would take it and the holder's id would name that one.
  const bool taken = id == -1;
  const double started = ThreadSeconds();
  if (taken) id = Model3_Alloc();
  if (id < 0) return -1;
  if (!FormatLoad_NameGiven(path)) return LoadFail(id, taken);
  // The file is read once, here; every reader takes its bytes.
  std::vector<uint8_t> bytes;
  if (!FormatLoad_Bytes(path, &bytes)) return LoadFail(id, taken);
  return LoadBytes(id, taken, path, bytes, started);
}

int Model3_LoadMemory(int id, const char* path, std::vector<uint8_t>* bytes) {
  if (!Model3_Get(id) || !bytes) return -1;
  return LoadBytes(id, false, path ? path : "", *bytes, ThreadSeconds());
}

int Model3_LoadFile(int id, const char* folder, const char* file) {
  MODEL3_DATA* m = Model3_Get(id);
  if (!m) return -1;
  Utf8_CopyBounded(m->Folder, sizeof m->Folder, folder);
  Utf8_CopyBounded(m->File, sizeof m->File, file);
  std::snprintf(m->Path, sizeof m->Path, "%s\\%s", m->Folder, m->File);
  return Model3_Load(id, m->Path);
}

double Model3_LoadSeconds(int id) {
  const MODEL3_DATA* m = Model3_Get(id);
  if (!m || !m->Loaded.load(std::memory_order_acquire)) return 0.0;
  const MODEL3_STATE* state = Model3_StateGet(id);
  return state ? state->LoadSeconds : 0.0;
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
