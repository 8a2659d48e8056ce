// While a video plays the engine neither draws nor presents, but the game's tick goes on.
#include "audio/media.h"
#include "core/app_present.h"
#include "core/frame_fixture.h"
#include "core/main_loop.h"
#include "support/temp_folder.h"

#include <mci_test.h>

#include <unistd.h>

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

}  // namespace
