// Common set-up of the scene tests: the lock, a log sink and captured message boxes, and after
// every test no scene, no loader thread, an empty model table and object list.
#pragma once

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "core/d3dapp.h"
#include "core/kz.h"
#include "core/log.h"
#include "models/chara_object.h"
#include "models/lib_data_loader.h"
#include "models/model3.h"
#include "scene/kzc.h"
#include "win32_test.h"

class SceneTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!KZ.Model3Lock.impl) InitializeCriticalSection(&KZ.Model3Lock);
    Log_SinkAttach(&SceneTest::Sink, this);
    Boxes().clear();
    Win32_MessageBoxCapture(&SceneTest::Box);
    D3DApp.Active = 1;  // model waits take messages without blocking
  }

  void TearDown() override {
    KZC_SceneFree();
    LibDataLoader_Destroy(&SysState.LibDataLoader);
    SysState.LibDataLoader.State.store(KZ_Lib::LOADER_IDLE);
    Model3_FreeAll();
    CharaObject_FreeAll();
    Win32_MessageBoxCapture(nullptr);
    Log_SinkDetach(&SceneTest::Sink, this);
  }

  // A model record marked loaded, as the loader leaves it, with the given collision radius.
  static int LoadedModel(float radius = 3.5f) {
    const int id = Model3_Alloc();
    MODEL3_DATA* m = Model3_Get(id);
    m->CollisionRadius = radius;
    m->Loaded.store(1);
    return id;
  }

  // True when a logged line contains the text.
  bool Logged(const std::string& text) {
    std::lock_guard<std::mutex> hold(mutex_);
    for (const std::string& line : lines_)
      if (line.find(text) != std::string::npos) return true;
    return false;
  }
  void ClearLog() {
    std::lock_guard<std::mutex> hold(mutex_);
    lines_.clear();
  }
  // Texts of the message boxes shown since the test began.
  static std::vector<std::string>& Boxes() {
    static std::vector<std::string> boxes;
    return boxes;
  }

 private:
  static void Sink(const char* line, void* user) {
    SceneTest* self = static_cast<SceneTest*>(user);
    std::lock_guard<std::mutex> hold(self->mutex_);
    self->lines_.push_back(line);
  }
  static int Box(HWND, const char* text, const char*, UINT) {
    static std::mutex m;
    std::lock_guard<std::mutex> hold(m);
    Boxes().push_back(text ? text : "");
    return 1;  // IDOK
  }

  std::mutex mutex_;
  std::vector<std::string> lines_;
};
