// Common set-up of the effect tests: the engine's device on the recording device, a data folder
// of its own, captured message boxes and log lines, and empty effect, object, image and model
// tables after every test. Small effects are built in memory by EffectBuilder.
#pragma once

#include <win32_test.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "models/chara_object.h"
#include "models/lib_data_loader.h"
#include "models/model3.h"
#include "scene/effect.h"
#include "scene/kzv_movie.h"
#include "support/log_sink.h"
#include "support/render_fixture.h"

// Texts of the message boxes shown while a capture runs.
inline std::vector<std::string>& CapturedBoxes() {
  static std::vector<std::string> boxes;
  return boxes;
}
inline int CaptureBox(HWND, const char* text, const char*, UINT) {
  CapturedBoxes().push_back(text ? text : "");
  return 1;  // IDOK
}

inline void EffectTablesClear() {
  Effect.InstanceDeleteAll();
  Effect.DataReleaseAll();
  ParticleList_Free();
  CharaObject_FreeAll();
}

class EffectTest : public RecordingTest {
 protected:
  void SetUp() override {
    RecordingTest::SetUp();
    if (!KZ.Model3Lock.impl) InitializeCriticalSection(&KZ.Model3Lock);
    CapturedBoxes().clear();
    Win32_MessageBoxCapture(&CaptureBox);
    std::snprintf(savedDataFolder_, sizeof savedDataFolder_, "%s", KZ.DataFolder);
    std::snprintf(KZ.DataFolder, sizeof KZ.DataFolder, "%s", data_.path().c_str());
    EffectTablesClear();
    Movie.Frame = 0;
    std::srand(1234);
  }
  void TearDown() override {
    EffectTablesClear();
    LibDataLoader_Destroy(&SysState.LibDataLoader);
    SysState.LibDataLoader.State.store(KZ_Lib::LOADER_IDLE);
    Model3_FreeAll();
    std::snprintf(KZ.DataFolder, sizeof KZ.DataFolder, "%s", savedDataFolder_);
    Win32_MessageBoxCapture(nullptr);
    RecordingTest::TearDown();
  }

  bool Logged(const std::string& text) { return log_.Contains(text); }

  TempFolder data_;
  LogCapture log_;
  char savedDataFolder_[256] = {};
};

// Builds an effect record in the table: parts with their keys, then the frame tables.
class EffectBuilder {
 public:
  explicit EffectBuilder(int length = 60, bool loop = false) {
    id_ = Effect.DataCreate();
    Data().Length = length;
    Data().Loop = loop ? 1 : 0;
  }
  EFFECT_DATA& Data() { return *Effect.DataGet(id_); }
  int Id() const { return id_; }

  // A part of the type with keys at the given frames, each active and with scale 1.
  EFFECT_PART& Part(int type, std::vector<int> frames = {0}) {
    EFFECT_PART& part = Data().Parts[Data().PartCreate()];
    part.Type = type;
    part.KeyCount = static_cast<int>(frames.size());
    for (size_t k = 0; k < frames.size(); ++k) {
      EFFECT_KEY& key = part.Keys[k];
      key.Frame = frames[k];
      key.Active = 1;
      for (float& s : key.Scale) s = 1.0f;
      for (float& c : key.Color) c = 255.0f;
    }
    return part;
  }
  // A texture entry with the given image handle; its index.
  int Texture(int handle) {
    EFFECT_FILE f;
    f.Handle = handle;
    Data().Textures.push_back(f);
    return static_cast<int>(Data().Textures.size()) - 1;
  }
  int Model(int handle) {
    EFFECT_FILE f;
    f.Handle = handle;
    Data().Models.push_back(f);
    return static_cast<int>(Data().Models.size()) - 1;
  }
  // Builds the frame tables; the record's id.
  int Done() {
    Data().FrameTableBuild();
    return id_;
  }

 private:
  int id_;
};

// An instance of the given mode playing the effect, bound to it.
inline int PlayEffect(int dataId, int mode = 0, bool bind = true) {
  const int id = Effect.InstanceCreate(mode);
  Effect.InstanceGet(id)->DataId = dataId;
  if (bind) Effect.InstanceBind(id);
  return id;
}
