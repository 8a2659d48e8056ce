// While a video plays the engine neither draws nor presents, but the game's tick goes on; the
// media window shows the video's pictures over the client area.
#include <mci_test.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "app/app_present.h"
#include "app/main_loop.h"
#include "audio/media.h"
#include "core/d3dapp.h"
#include "media_builder.h"
#include "support/frame_fixture.h"
#include "support/temp_folder.h"

namespace {

class MediaVideoTest : public FrameTest {
 protected:
  void SetUp() override {
    FrameTest::SetUp();
    ASSERT_EQ(Create(), S_OK);
    folder_.Write("Intro.WMV");
    file_ = folder_ / "Intro.WMV";
    MciWnd_FakeInstall(true);
    D3D9_ClearRecordedCalls();
  }
  void TearDown() override {
    Media.Stop();
    MciWnd_FakeInstall(false);
    FrameTest::TearDown();
  }
  static int DrawsAndPresents() { return CountCalls("BeginScene") + CountCalls("Present"); }

  TempFolder folder_;
  std::string file_;
};

TEST_F(MediaVideoTest, NothingIsDrawnOrPresentedWhileAVideoPlays) {
  ASSERT_TRUE(Media.Play(file_.c_str(), false));
  ASSERT_TRUE(D3DApp.VideoPlaying);
  for (int i = 0; i < 3; ++i) {
    Advance(1.0 / 60.0);
    App_RenderPresent();
    App_Paint();
  }
  EXPECT_EQ(DrawsAndPresents(), 0);

  // The game's tick runs on through the main loop.
  int ticks = 0;
  TestHooks::Tick = [&] {
    if (++ticks == 3) PostQuitMessage(0);
  };
  KZ.MainLoop();
  EXPECT_EQ(ticks, 3);
  EXPECT_EQ(CountCalls("Present"), 0);

  Media.Stop();
  Advance(1.0 / 60.0);
  App_RenderPresent();
  EXPECT_EQ(CountCalls("Present"), 1);
}

// The real backend on a generated video: its pictures reach the window through the presenter
// while the main loop ticks and the device presents nothing.
class MediaVideoPictureTest : public FrameTest {
 protected:
  void SetUp() override {
    FrameTest::SetUp();
    ASSERT_EQ(Create(), S_OK);
    MciWnd_PresentReadback(true);
    D3D9_ClearRecordedCalls();
  }
  void TearDown() override {
    Media.Stop();
    MciWnd_PresentReadback(false);
    FrameTest::TearDown();
  }
  TempFolder folder_;
};

TEST_F(MediaVideoPictureTest, PicturesAreShownOverTheClientAreaWhileTheGameTicks) {
  const std::string file = folder_ / "Intro.AVI";
  ASSERT_TRUE(WriteMedia(file, nullptr, 0.5, true));
  ASSERT_TRUE(Media.Play(file.c_str(), false));
  ASSERT_TRUE(D3DApp.VideoPlaying);

  int ticks = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  TestHooks::Tick = [&] {
    ++ticks;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (MciWnd_LastPresented().frames >= 2 || std::chrono::steady_clock::now() > deadline) PostQuitMessage(0);
  };
  KZ.MainLoop();
  EXPECT_GT(ticks, 0);
  EXPECT_EQ(CountCalls("BeginScene") + CountCalls("Present"), 0);

  const MciWndPresented shown = MciWnd_LastPresented();
  ASSERT_GE(shown.frames, 2);
  ASSERT_GT(shown.width, 0);
  ASSERT_GT(shown.height, 0);
  // Corners and centre of the client area carry the picture's colour.
  const int points[][2] = {{1, 1}, {shown.width - 2, shown.height - 2}, {shown.width / 2, shown.height / 2}};
  for (const auto& p : points) {
    const uint8_t* px = &shown.rgba[(static_cast<size_t>(p[1]) * shown.width + p[0]) * 4];
    EXPECT_NEAR(px[0], kPictureRed, 4) << p[0] << "," << p[1];
    EXPECT_NEAR(px[1], kPictureGreen, 4) << p[0] << "," << p[1];
    EXPECT_NEAR(px[2], kPictureBlue, 4) << p[0] << "," << p[1];
  }
}

}  // namespace
