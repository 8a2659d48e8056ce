// Common set-up of the model tests: the lock, a log sink and captured message boxes, and a clean
// model table, object list and loader after every test.
#pragma once

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "core/kz.h"
#include "core/log.h"
#include "models/chara_object.h"
#include "models/lib_data_loader.h"
#include "models/model3.h"
#include "models/model3_state.h"
#include "win32_test.h"

class ModelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!KZ.Model3Lock.impl) InitializeCriticalSection(&KZ.Model3Lock);
    Log_SinkAttach(&ModelTest::Sink, this);
    Boxes().clear();
    Win32_MessageBoxCapture(&ModelTest::Box);
  }

  void TearDown() override {
    LibDataLoader_Destroy(&SysState.LibDataLoader);
    SysState.LibDataLoader.State.store(KZ_Lib::LOADER_IDLE);
    Model3_FreeAll();
    CharaObject_FreeAll();
    Win32_MessageBoxCapture(nullptr);
    Log_SinkDetach(&ModelTest::Sink, this);
  }

  // True when a logged line contains the text.
  bool Logged(const std::string& text) {
    std::lock_guard<std::mutex> hold(mutex_);
    for (const std::string& line : lines_)
      if (line.find(text) != std::string::npos) return true;
    return false;
  }
  std::vector<std::string> Lines() {
    std::lock_guard<std::mutex> hold(mutex_);
    return lines_;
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
    ModelTest* self = static_cast<ModelTest*>(user);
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
