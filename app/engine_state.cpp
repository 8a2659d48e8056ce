// The engine state's start-up (the worker pool and the loader thread) and the engine shutdown,
// which reaches every folder's records.
#include <vfw.h>

#include <cstdlib>

#include "audio/bgm.h"
#include "audio/sound.h"
#include "core/d3dapp.h"
#include "core/kz.h"
#include "core/object_trace.h"
#include "core/thread_pool.h"
#include "models/chara_object.h"
#include "models/kzb.h"
#include "models/lib_data_loader.h"
#include "models/model3.h"
#include "models/obj2.h"
#include "render/bump_map.h"
#include "render/image_table.h"
#include "render/npatch.h"
#include "render/shadow.h"
#include "render/texture_font.h"
#include "scene/effect.h"
#include "scene/kzc.h"
#include "scene/kzl_layout.h"
#include "scene/map2.h"

namespace KZ_Lib {

SYSTEM_STATE::SYSTEM_STATE() : Model3Table(MODEL3_SLOT_MAX), Model3StateTable(MODEL3_SLOT_MAX) {
  // The member tables start empty.
  Particles = std::make_unique<PARTICLE_LIST>();
  CameraEye[0] = 0.0f;
  CameraEye[1] = 0.0f;
  CameraEye[2] = -15.0f;
  CameraTarget[0] = CameraTarget[1] = CameraTarget[2] = 0.0f;
  CameraUp[0] = 0.0f;
  CameraUp[1] = 1.0f;
  CameraUp[2] = 0.0f;
  // KZ is built after this object: the two flags are stored here directly instead of through
  // its setters (which only store them, log and ask for a timing reset).
  CpuPossession = false;
  VSync = true;
  ShadowMap = true;
  LightTarget[0] = LightTarget[1] = LightTarget[2] = 0.0f;
  ShadowColor[0] = ShadowColor[1] = ShadowColor[2] = 0.0f;
  ShadowColor[3] = 0.2f;
  NullTexture = nullptr;
  // The pool's creation initialises Model3Lock, a static of KZ that exists before KZ is built.
  // The loader thread takes the lock, so it starts only once the lock exists.
  Pool = new ThreadPool;
  Pool->ThreadPool_Create();
  ObjectTrace("SysState: worker pool created");
  LibDataLoader_Create(&LibDataLoader);
  ObjectTrace("SysState: loader started");
  ModelWork = nullptr;
  for (int32_t*& cache : TexturePixelCache) cache = nullptr;
  ColorKey[0] = ColorKey[1] = ColorKey[2] = 0;
  ColorKey[3] = 255;
  ResetTiming = true;
  ScaleTicks = true;
  Speed = 1.0f;
  TimingFlag = true;
  FrameRate = 60;
}

// The engine shutdown. WM_CLOSE has released the device before; what is left here holds no device.
SYSTEM_STATE::~SYSTEM_STATE() {
  // The media window stays open, but its decoder thread stops before the audio device closes.
  MCIWnd_StopAll();
  BGM_Release();
  Sound_Shutdown();
  ObjectTrace("shutdown: music and sound devices released");

  NPatch_TablesFree();
  ObjectTrace("shutdown: curved-patch tables freed");

  // Queued requests are dropped; the load in progress finishes first.
  LibDataLoader_Destroy(&LibDataLoader);
  ObjectTrace("shutdown: loader stopped");

  // Every other user of Model3Lock has stopped now.
  if (Pool) {
    Pool->ThreadPool_Destroy();
    delete Pool;
    Pool = nullptr;
  }
  Model3LockRetired = true;
  ObjectTrace("shutdown: worker pool destroyed");

  if (NullTexture) {
    NullTexture->Release();
    NullTexture = nullptr;
  }
  ObjectTrace("shutdown: null texture released");

  KZL_ClearAll();
  ObjectTrace("shutdown: layouts cleared");

  Effect.DataReleaseAll();
  Effect.InstanceDeleteAll();
  ObjectTrace("shutdown: effects released");

  for (OBJ2_DATA* data : Obj2DataList) Obj2_DataFree(data);
  Obj2DataList.clear();
  for (OBJ2_DRAW* draw : Obj2DrawList) Obj2_DrawFree(draw);
  Obj2DrawList.clear();
  ObjectTrace("shutdown: part animations freed");

  KZB_FreeAll();
  Model3_FreeAll();
  ObjectTrace("shutdown: 2D bone models and models freed");

  CharaObject_FreeAll();
  ObjectTrace("shutdown: objects freed");

  MAP2_Free();
  KZC_SceneFree();
  Image_ReleaseAll();
  ObjectTrace("shutdown: tile map, scene and images freed");

  std::free(ModelWork);
  ModelWork = nullptr;
  std::free(D3DApp.StagingBuffer);
  D3DApp.StagingBuffer = nullptr;
  std::free(D3DApp.FaceWork);
  D3DApp.FaceWork = nullptr;
  std::free(D3DApp.VertexWork);
  D3DApp.VertexWork = nullptr;
  Shadow_Release();
  BumpMap_Release();
  ObjectTrace("shutdown: work buffers freed");

  App_FontDelete();
  ObjectTrace("shutdown: texture font deleted");

  for (int32_t*& cache : TexturePixelCache) {
    std::free(cache);
    cache = nullptr;
  }
  ObjectTrace("shutdown: texture pixel caches freed");

  Obj2DataList.shrink_to_fit();
  Obj2DrawList.shrink_to_fit();
  ObjectTrace("shutdown: member tables freed");
}

}  // namespace KZ_Lib
