// Common set-up of the model tests: the lock, a log sink and captured message boxes, and a clean
// model table, object list and loader after every test.
#pragma once

#include <gtest/gtest.h>
#include <win32_test.h>

#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/kz.h"
#include "models/chara_object.h"
#include "models/lib_data_loader.h"
#include "models/model3.h"
#include "models/model3_state.h"
#include "support/log_sink.h"

class ModelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!KZ.Model3Lock.impl) InitializeCriticalSection(&KZ.Model3Lock);
    log_.emplace();
    Boxes().clear();
    Win32_MessageBoxCapture(&ModelTest::Box);
  }

  void TearDown() override {
    LibDataLoader_Destroy(&SysState.LibDataLoader);
    SysState.LibDataLoader.State.store(KZ_Lib::LOADER_IDLE);
    Model3_FreeAll();
    CharaObject_FreeAll();
    Win32_MessageBoxCapture(nullptr);
    log_.reset();
  }

  // True when a logged line contains the text.
  bool Logged(const std::string& text) { return log_->Contains(text); }
  std::vector<std::string> Lines() { return log_->Lines(); }
  void ClearLog() { log_->Clear(); }

  // Texts of the message boxes shown since the test began.
  static std::vector<std::string>& Boxes() {
    static std::vector<std::string> boxes;
    return boxes;
  }

 private:
  static int Box(HWND, const char* text, const char*, UINT) {
    static std::mutex m;
    std::lock_guard<std::mutex> hold(m);
    Boxes().push_back(text ? text : "");
    return 1;  // IDOK
  }

  std::optional<LogCapture> log_;
};
