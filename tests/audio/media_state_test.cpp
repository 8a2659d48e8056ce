// Media.Play and Media.Stop on the fake media backend: the same-file rule, switching files,
// failures, the video flag by extension, looping, and which stop notices are acted on.
#include <mci_test.h>
#include <unistd.h>
#include <vfw.h>

#include <string>
#include <vector>

#include "audio/media.h"
#include "support/engine_fixture.h"
#include "support/log_sink.h"
#include "support/temp_folder.h"

namespace {

// Each test runs with its temporary folder as the current directory, so the relative names it
// plays resolve there. The screen is 800 × 450 and the fake window backend is installed for the
// whole test.
class MediaStateTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    // The previous working directory is saved here and restored in TearDown.
    ASSERT_NE(getcwd(saved_, sizeof saved_), nullptr);
    ASSERT_EQ(chdir(folder_.path().c_str()), 0);
    // The files are written with no content. BGM/Missing.mp3 is not among them, and the failure
    // test relies on that. Each movie extension exists in both cases so the video-flag test can
    // play both.
    for (const char* name : {"BGM/Opening.mp3", "BGM/Battle.mp3", "Movie/Intro.WMV", "Movie/Intro.wmv",
                             "Movie/Intro.AVI", "Movie/Intro.avi", "Movie/Intro.MPG", "List.ASX", "Movie/x"})
      folder_.Write(name);
    ScreenWidth = 800;
    ScreenHeight = 450;
    MciWnd_FakeInstall(true);
  }
  void TearDown() override {
    // Media.Stop runs while the fake is still installed, so any open window is closed through it.
    Media.Stop();
    MciWnd_FakeInstall(false);
    ASSERT_EQ(chdir(saved_), 0);
    EngineTest::TearDown();
  }

  TempFolder folder_;
  char saved_[4096] = {};
};

TEST_F(MediaStateTest, SameFileAgainChangesNothingAndSwitchingStopsTheFirst) {
  LogCapture log;
  ASSERT_TRUE(Media.Play("BGM/Opening.mp3", true));
  EXPECT_TRUE(Media.IsPlaying());
  HWND first = D3DApp.MediaWindow;
  ASSERT_NE(first, nullptr);
  const auto calls = MciWnd_FakeCalls();
  // A play from idle records two stops, then the open; "repeat on" comes from the loop flag,
  // followed by the play.
  EXPECT_EQ(calls, (std::vector<std::string>{"stop", "stop", "open BGM/Opening.mp3", "repeat on", "play"}));

  // Asking for the playing file again returns true and logs its name, but issues no call and keeps
  // the earlier loop setting even though false was passed.
  EXPECT_TRUE(Media.Play("BGM/Opening.mp3", false));
  EXPECT_TRUE(D3DApp.MediaLoop);
  EXPECT_EQ(MciWnd_FakeCalls(), calls);
  EXPECT_EQ(log.Lines(), (std::vector<std::string>{"Media.Play() BGM/Opening.mp3"}));

  // Switching logs the new name first and then Media.Stop(), which destroys the first window
  // before the second is made.
  ASSERT_TRUE(Media.Play("BGM/Battle.mp3", false));
  EXPECT_EQ(log.Lines(),
            (std::vector<std::string>{"Media.Play() BGM/Opening.mp3", "Media.Play() BGM/Battle.mp3", "Media.Stop()"}));
  EXPECT_FALSE(IsWindow(first));
  EXPECT_TRUE(IsWindow(D3DApp.MediaWindow));
  EXPECT_STREQ(D3DApp.MediaFile, "BGM/Battle.mp3");
  EXPECT_FALSE(D3DApp.MediaLoop);
}

TEST_F(MediaStateTest, ALoopedFileRepeatsInTheWindowAndAnEndedOneGoesIdle) {
  // Looped: the window repeats the file by itself and reports no stop at its end.
  ASSERT_TRUE(Media.Play("BGM/Battle.mp3", true));
  HWND window = D3DApp.MediaWindow;
  const auto calls = MciWnd_FakeCalls();
  // In a looped window the fake's end posts nothing that changes state; the window and the
  // recorded calls stay the same.
  MciWnd_FakeEnd();
  DispatchAll();
  EXPECT_EQ(MciWnd_FakeCalls(), calls);
  EXPECT_EQ(D3DApp.MediaWindow, window);
  EXPECT_TRUE(Media.IsPlaying());

  ASSERT_TRUE(Media.Play("BGM/Opening.mp3", false));
  MciWnd_FakeEnd();
  DispatchAll();
  EXPECT_FALSE(Media.IsPlaying());
  EXPECT_EQ(D3DApp.MediaWindow, nullptr);
  EXPECT_STREQ(D3DApp.MediaFile, "");
  // Ended and idle, the same file starts again.
  EXPECT_TRUE(Media.Play("BGM/Opening.mp3", false));
  EXPECT_TRUE(Media.IsPlaying());
}

TEST_F(MediaStateTest, AStopNoticeStillQueuedForAnEarlierPlaybackChangesNothing) {
  // The first file ends; its notice waits in the queue while the next file starts.
  ASSERT_TRUE(Media.Play("BGM/Opening.mp3", false));
  MciWnd_FakeEnd();
  // The first window's end notice is still queued when the second play replaces it. Dispatching it
  // afterwards must not stop the second file.
  ASSERT_TRUE(Media.Play("BGM/Battle.mp3", false));
  HWND second = D3DApp.MediaWindow;
  DispatchAll();
  EXPECT_TRUE(Media.IsPlaying());
  EXPECT_EQ(D3DApp.MediaWindow, second);
  EXPECT_STREQ(D3DApp.MediaFile, "BGM/Battle.mp3");

  // The same within one window: the playback that ended was stopped and started again.
  MciWnd_FakeEnd();
  // The stop and play inside the same window make the earlier end notice stale, so it is ignored
  // as well.
  SendMessageA(second, MCI_STOP, 0, 0);
  SendMessageA(second, MCI_PLAY, 0, 0);
  DispatchAll();
  EXPECT_TRUE(Media.IsPlaying());
  EXPECT_EQ(D3DApp.MediaWindow, second);

  // The notice of the playback that plays is acted on.
  MciWnd_FakeEnd();
  DispatchAll();
  EXPECT_FALSE(Media.IsPlaying());
  EXPECT_EQ(D3DApp.MediaWindow, nullptr);
}

TEST_F(MediaStateTest, AFileThatCannotPlayOrNameTooLongEndsIdle) {
  LogCapture log;
  EXPECT_FALSE(Media.Play("BGM/Missing.mp3", true));
  EXPECT_EQ(log.Lines(), (std::vector<std::string>{
                             "Media.Play() BGM/Missing.mp3",
                             "Media.Play() *** Error *** BGM/Missing.mp3 : the file does not open", "Media.Stop()"}));
  EXPECT_EQ(D3DApp.MediaWindow, nullptr);
  EXPECT_STREQ(D3DApp.MediaFile, "");
  EXPECT_FALSE(Media.IsPlaying());
  // A failed open leaves nothing behind: the window was closed, MediaFile is empty, and the player
  // is idle.
  EXPECT_EQ(MciWnd_FakeCalls().back(), "close");

  const std::string longName(256, 'a');
  const size_t lines = log.Lines().size();
  EXPECT_FALSE(Media.Play(longName.c_str(), false));
  // A 256-character name adds exactly one error line, with no "Media.Play() name" line and no
  // Media.Stop() line. A name of 251 + 4 = 255 characters is accepted and fails only because the
  // file is missing.
  ASSERT_EQ(log.Lines().size(), lines + 1);
  EXPECT_EQ(log.Lines().back().rfind("Media.Play() *** Error ***", 0), 0u);
  EXPECT_EQ(D3DApp.MediaWindow, nullptr);
  EXPECT_FALSE(Media.Play(std::string(251, 'b').append(".mp3").c_str(), false));  // fits, missing
}

TEST_F(MediaStateTest, VideoFlagByCaseSensitiveExtensionSizesTheWindow) {
  const struct {
    const char* file;
    bool video;
  } cases[] = {
      {"Movie/Intro.WMV", true}, {"Movie/Intro.wmv", false}, {"Movie/Intro.AVI", true},  {"Movie/Intro.avi", false},
      {"Movie/Intro.MPG", true}, {"List.ASX", true},         {"BGM/Opening.mp3", false}, {"Movie/x", false},
  };
  // Only the upper-case extensions WMV, AVI, MPG and ASX set VideoPlaying; lower-case ones and
  // names without an extension do not. A video window gets the full 800 × 450 size.
  for (const auto& c : cases) {
    ASSERT_TRUE(Media.Play(c.file, false)) << c.file;
    EXPECT_EQ(D3DApp.VideoPlaying, c.video) << c.file;
    RECT r{};
    GetWindowRect(D3DApp.MediaWindow, &r);
    if (c.video) {
      EXPECT_EQ(r.right - r.left, 800) << c.file;
      EXPECT_EQ(r.bottom - r.top, 450) << c.file;
    }
  }
  Media.Stop();
  EXPECT_FALSE(D3DApp.VideoPlaying);
}

TEST_F(MediaStateTest, StopWithNothingOpenLogsAndStaysIdle) {
  LogCapture log;
  // Stop logs even when nothing is open.
  Media.Stop();
  EXPECT_EQ(log.Lines(), (std::vector<std::string>{"Media.Stop()"}));
  EXPECT_FALSE(Media.IsPlaying());
  EXPECT_EQ(D3DApp.MediaWindow, nullptr);
}

}  // namespace
