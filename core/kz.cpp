#include "core/kz.h"

#include "core/thread_pool.h"

#include <cstring>

namespace KZ_Lib {

LIBRARY::LIBRARY() {
  std::memset(KeyState, 0, sizeof KeyState);
  std::memset(KeyEdge, 0, sizeof KeyEdge);
  PostEffectParams.technique = 0;
  PostEffectParams.bloom_power = 1.0f;
  ScreenScaling = 1;
}

SYSTEM_STATE::SYSTEM_STATE() {
  CameraEye[0] = 0.0f;
  CameraEye[1] = 0.0f;
  CameraEye[2] = -15.0f;
  CameraTarget[0] = CameraTarget[1] = CameraTarget[2] = 0.0f;
  CameraUp[0] = 0.0f;
  CameraUp[1] = 1.0f;
  CameraUp[2] = 0.0f;
  CpuPossession = false;
  VSync = true;
  ShadowMap = true;
  ShadowColor[0] = ShadowColor[1] = ShadowColor[2] = 0.0f;
  ShadowColor[3] = 0.2f;
  // The pool's creation initialises Model3Lock (KZ is constructed after this and leaves it be).
  Pool = new ThreadPool;
  Pool->ThreadPool_Create();
  ColorKey[0] = ColorKey[1] = ColorKey[2] = 0;
  ColorKey[3] = 255;
}

SYSTEM_STATE::~SYSTEM_STATE() {
  // Every other user of Model3Lock (the loader thread) is stopped before this.
  if (Pool) {
    Pool->ThreadPool_Destroy();
    delete Pool;
    Pool = nullptr;
  }
}

}  // namespace KZ_Lib
