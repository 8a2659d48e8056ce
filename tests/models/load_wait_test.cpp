// The blocking loads of the model store (Model3_LoadWait, Model3_LoadWaitHere) through the real
// loader thread, with the engine's device a recording device so that the textures a model names
// are loaded on the loader thread too.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/main_loop.h"
#include "core/d3dapp.h"
#include "models/lib_data_loader.h"
#include "models/model3.h"
#include "models/model3_state.h"
#include "support/image_builders.h"
#include "support/kzp_builder.h"
#include "support/log_sink.h"
#include "support/render_fixture.h"
#include "support/temp_folder.h"

namespace {

class LoadWait : public RecordingTest {
 protected:
  void SetUp() override {
    RecordingTest::SetUp();
    if (!KZ.Model3Lock.impl) InitializeCriticalSection(&KZ.Model3Lock);
    log_.emplace();
    D3DApp.Active = 1;  // the waits take messages without blocking
    LibDataLoader_Create(&SysState.LibDataLoader);
    kzp_test::Model m = kzp_test::Sample();  // names a texture as its second one
    for (auto& texture : m.textures)
      if (!texture.second.empty()) texture.second = "skin.bmp";
    imgfile::Write(folder_ / "textured.kzp", kzp_test::Build(m, 2020000).data);
    imgfile::Write(folder_ / "skin.bmp", imgfile::Bmp(2, 2, {0xFF0000FF, 0xFF00FF00, 0xFFFF0000, 0xFFFFFFFF}));
  }
  void TearDown() override {
    LibDataLoader_Destroy(&SysState.LibDataLoader);
    SysState.LibDataLoader.State.store(KZ_Lib::LOADER_IDLE);
    Model3_FreeAll();  // with their textures, before the device goes
    log_.reset();
    RecordingTest::TearDown();
  }
  bool Logged(const std::string& text) { return log_->Contains(text); }

  std::optional<LogCapture> log_;
  TempFolder folder_;
};

// The wait gives up after 600 idle passes; a loaded machine may need more than one.
void ExpectTexturedAndLoaded(int id) {
  ASSERT_GE(id, 0);
  for (int i = 0; i < 50 && !Model3_IsLoaded(id) && !Model3_Get(id)->LoadFailed.load(); ++i) Model3_WaitLoaded(id);
  ASSERT_TRUE(Model3_IsLoaded(id));
  const MODEL3_DATA* m = Model3_Get(id);
  EXPECT_EQ(m->PositionCount, 5);
  const MODEL3_STATE* s = Model3_StateGet(id);
  ASSERT_NE(s, nullptr);
  ASSERT_GE(s->Textures.size(), 2u);
  EXPECT_NE(s->Textures[1], nullptr) << "the texture beside the model, loaded on the loader thread";
}

TEST_F(LoadWait, ReturnsTheModelLoadedWithTheTexturesBesideIt) {
  const int id = Model3_LoadWait(folder_.path().c_str(), "textured.kzp");
  ExpectTexturedAndLoaded(id);
  // The texture's stored folder is empty: its path is the model's folder and a doubled separator.
  EXPECT_EQ(std::string(Model3_Get(id)->Textures[1].Path), "\\skin.bmp");
  EXPECT_FALSE(Logged("Loadできませんでした"));
}

TEST_F(LoadWait, HereLoadsFromTheCurrentFolder) {
  char previous[1024] = {};
  GetCurrentDirectoryA(sizeof previous, previous);
  ASSERT_TRUE(SetCurrentDirectoryA(folder_.path().c_str()));
  const int id = Model3_LoadWaitHere("textured.kzp");
  SetCurrentDirectoryA(previous);
  ExpectTexturedAndLoaded(id);
}

TEST_F(LoadWait, AMissingFileAnswersMinusOneWithoutWaiting) {
  EXPECT_EQ(Model3_LoadWait(folder_.path().c_str(), "missing.kzp"), -1);
  EXPECT_FALSE(Logged("TimeOut"));
}

// Paused, the wait blocks for messages and does not look at the model: a message handled while
// paused keeps it waiting although the model has loaded; it goes on once a message makes the
// application active again. A quit stops it and is left for the main loop.
class PausedLoadWait : public LoadWait {
 protected:
  void SetUp() override {
    LoadWait::SetUp();
    WNDCLASSA wc{};
    wc.lpfnWndProc = Proc;
    wc.lpszClassName = "PausedLoadWait";
    RegisterClassA(&wc);
    window_ = CreateWindowA("PausedLoadWait", "", 0, 0, 0, 64, 64, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(window_, nullptr);
    seen_.clear();
    App_Pause(true);
    ASSERT_EQ(App_IsActive(), 0);
  }
  void TearDown() override {
    if (poster_.joinable()) poster_.join();
    while (App_IsActive() == 0) App_Pause(false);
    MSG m;
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
    }
    DestroyWindow(window_);
    UnregisterClassA("PausedLoadWait", nullptr);
    LoadWait::TearDown();
  }
  static LRESULT CALLBACK Proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == kNote) seen_.push_back("note");
    if (message == kResume) {
      seen_.push_back("resume");
      App_Pause(false);
    }
    return DefWindowProcA(hwnd, message, wParam, lParam);
  }
  // Posts from another thread once the model has loaded (or a few seconds have gone by).
  void PostWhenLoaded(int id, std::function<void()> post) {
    poster_ = std::thread([id, post] {
      for (int i = 0; i < 5000 && !Model3_IsLoaded(id); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      post();
    });
  }

  static constexpr UINT kNote = WM_USER + 1;
  static constexpr UINT kResume = WM_USER + 2;
  static inline std::vector<std::string> seen_;
  HWND window_ = nullptr;
  std::thread poster_;
};

TEST_F(PausedLoadWait, WaitsForAMessageThatResumesTheApplication) {
  const int id = Model3_LoadAsync(folder_.path().c_str(), "textured.kzp");
  ASSERT_GE(id, 0);
  HWND window = window_;
  PostWhenLoaded(id, [window] {
    PostMessageA(window, kNote, 0, 0);
    PostMessageA(window, kResume, 0, 0);
  });
  Model3_WaitLoaded(id);
  EXPECT_EQ(seen_, (std::vector<std::string>{"note", "resume"}));
  EXPECT_EQ(App_IsActive(), 1);
  EXPECT_TRUE(Model3_IsLoaded(id));
  EXPECT_FALSE(Logged("TimeOut"));
}

TEST_F(PausedLoadWait, AQuitStopsTheWaitAndStaysQueued) {
  const int id = Model3_LoadAsync(folder_.path().c_str(), "textured.kzp");
  ASSERT_GE(id, 0);
  PostWhenLoaded(id, [] { PostQuitMessage(3); });
  Model3_WaitLoaded(id);
  EXPECT_EQ(App_IsActive(), 0);
  MSG m{};
  ASSERT_TRUE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(m.message, static_cast<UINT>(WM_QUIT));
  EXPECT_EQ(m.wParam, 3u);
}

}  // namespace
