// The model renderer's call tests: the recording device with the camera of the model scene, the
// model lock, a log capture, and every model and object freed after each test.
#pragma once

#include <optional>
#include <string>

#include "support/log_sink.h"
#include "support/model_scene.h"
#include "support/render_fixture.h"

class ModelCalls : public RecordingTest {
 protected:
  void SetUp() override {
    if (!KZ.Model3Lock.impl) InitializeCriticalSection(&KZ.Model3Lock);
    RecordingTest::SetUp();
    log_.emplace();
    Scene::FrameStateReset();
    Scene::CameraSet(1920, 1080);
    D3D9_ClearRecordedCalls();
  }
  void TearDown() override {
    log_.reset();
    Model3_FreeAll();
    CharaObject_FreeAll();
    Scene::FrameStateReset();
    RecordingTest::TearDown();
  }

  bool Logged(const std::string& text) { return log_->Contains(text); }

  // A quad model of one material in a draw mode.
  MODEL3_DATA* Quad(int mode, int* id, Scene::QUAD q = {}) {
    MODEL3_DATA* m = Scene::ModelNew(id);
    Scene::QuadAdd(m, q, Scene::Uniform(255, 255, 255, 255));
    Scene::Ready(m, *id, mode);
    return m;
  }

  // The 40-byte vertices of every triangle-list draw from user memory.
  static std::vector<WORLD_VERTEX> Triangles() {
    std::vector<WORLD_VERTEX> out;
    for (const D3D9Call& c : Calls("DrawPrimitiveUP"))
      if (c.args[0] == static_cast<double>(D3DPT_TRIANGLELIST) && c.args[2] == sizeof(WORLD_VERTEX))
        for (const WORLD_VERTEX& v : Vertices<WORLD_VERTEX>(c)) out.push_back(v);
    return out;
  }

  // The texts of the recorded calls of one method.
  static std::vector<std::string> Texts(const char* method) {
    std::vector<std::string> out;
    for (const D3D9Call& c : Calls(method)) out.push_back(c.text);
    return out;
  }

 private:
  std::optional<LogCapture> log_;
};
