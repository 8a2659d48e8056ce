// The media window's FFmpeg backend on files encoded by the test: sound reaches the mixer, the
// end of the file posts one stop notification, a play after the end starts again, a stop
// posts none, and a repeating file has no seam.
#include <arpa/inet.h>
#include <dsound_test.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vfw.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "audio/media.h"
#include "media_builder.h"
#include "support/engine_fixture.h"
#include "support/log_sink.h"
#include "support/not_a_file.h"
#include "support/temp_folder.h"

namespace {

int g_notifications = 0;
LRESULT CALLBACK CountingProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == MCIWNDM_NOTIFYMODE && lParam == MCI_MODE_STOP) ++g_notifications;
  return DefWindowProcA(hwnd, message, wParam, lParam);
}

class MediaPlaybackTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    DSound_CaptureInstall(true);
    WNDCLASSA wc{};
    wc.lpfnWndProc = CountingProc;
    wc.lpszClassName = "NotifyCounter";
    ASSERT_NE(RegisterClassA(&wc), 0);
    parent_ = CreateWindowA("NotifyCounter", "", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr, nullptr, nullptr,
                            nullptr);
    g_notifications = 0;
  }
  void TearDown() override {
    if (window_) SendMessageA(window_, WM_CLOSE, 0, 0);
    Media.Stop();
    DSound_CaptureInstall(false);
    EngineTest::TearDown();
  }

  // Mixes and dispatches for seconds of mixed sound, or until a stop notification arrived; the
  // peak of what was mixed. The mixing runs faster than the sound would play, so a decoder
  // thread that the machine's load holds back falls behind (its voice gives silence then).
  float PlayOut(double seconds, int notificationsBefore) {
    float peak = 0.0f;
    std::vector<float> out(2 * DSound_MixPeriodFrames());
    for (double mixed = 0; mixed < seconds && g_notifications == notificationsBefore;) {
      DSound_CapturePull(out.data(), DSound_MixPeriodFrames());
      mixed += static_cast<double>(DSound_MixPeriodFrames()) / DSound_MixRate();
      for (float s : out) peak = std::max(peak, std::fabs(s));
      std::this_thread::sleep_for(std::chrono::microseconds(300));
      DispatchAll();
    }
    return peak;
  }
  // Mixes and dispatches until the stop notification arrives (at most 20 seconds); the peak.
  float PlayToTheEnd(int notificationsBefore) {
    float peak = 0.0f;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (g_notifications == notificationsBefore && std::chrono::steady_clock::now() < deadline)
      peak = std::max(peak, PlayOut(0.01, notificationsBefore));
    return peak;
  }

  HWND Open(const std::string& path) {
    window_ = MCIWndCreateA(parent_, nullptr, WS_CHILD | MCIWNDF_NOTIFYMODE | MCIWNDF_NOERRORDLG, nullptr);
    EXPECT_NE(window_, nullptr);
    SendMessageA(window_, MCIWNDM_OPENA, 0, reinterpret_cast<LPARAM>(path.c_str()));
    return window_;
  }

  TempFolder folder_;
  HWND parent_ = nullptr;
  HWND window_ = nullptr;
};

TEST_F(MediaPlaybackTest, GeneratedFilesPlayIntoTheMixerAndEndWithOneNotification) {
  const struct {
    const char* name;
    const char* codec;
    bool video;
  } cases[] = {{"tone.mp3", "libmp3lame", false}, {"clip.avi", "pcm_s16le", true}};
  for (const auto& c : cases) {
    const std::string path = folder_ / c.name;
    ASSERT_TRUE(WriteMedia(path, c.codec, 0.4, c.video)) << c.name;
    g_notifications = 0;
    HWND w = Open(path);
    ASSERT_EQ(SendMessageA(w, MCIWNDM_CAN_PLAY, 0, 0), 1) << c.name;
    SendMessageA(w, MCI_PLAY, 0, 0);
    EXPECT_GT(PlayToTheEnd(0), 0.2f) << c.name;
    EXPECT_EQ(g_notifications, 1) << c.name;
    PlayOut(0.3, 1);
    EXPECT_EQ(g_notifications, 1) << c.name;
    // After the end a play starts from the beginning.
    SendMessageA(w, MCI_PLAY, 0, 0);
    EXPECT_GT(PlayToTheEnd(1), 0.2f) << c.name;
    EXPECT_EQ(g_notifications, 2) << c.name;
    // An explicit stop, and a close, post nothing.
    SendMessageA(w, MCI_PLAY, 0, 0);
    PlayOut(0.05, 2);
    SendMessageA(w, MCI_STOP, 0, 0);
    PlayOut(0.6, 2);
    // The shutdown's stop of every window, likewise. The play before it goes on from where the
    // stop was heard, not from where the decoder had read ahead to, so it has not ended yet.
    SendMessageA(w, MCI_PLAY, 0, 0);
    PlayOut(0.05, 2);
    EXPECT_EQ(g_notifications, 2) << c.name;
    MCIWnd_StopAll();
    EXPECT_EQ(DSound_PlayingVoices(), 0) << c.name;
    SendMessageA(w, WM_CLOSE, 0, 0);
    window_ = nullptr;
    DispatchAll();
    EXPECT_EQ(g_notifications, 2) << c.name;
    EXPECT_EQ(DSound_PlayingVoices(), 0) << c.name;
  }
}

#if defined(__SANITIZE_THREAD__)
#define KZ_SLOW_DECODER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define KZ_SLOW_DECODER 1
#endif
#endif

TEST_F(MediaPlaybackTest, ARepeatingFileGoesOnFromItsStartWithoutAGap) {
#ifdef KZ_SLOW_DECODER
  // Paced by the real clock: under ThreadSanitizer the decoder thread cannot keep up with it on a
  // loaded machine, and the gap it measures would be the decoder's, not the seam's.
  GTEST_SKIP() << "paced by the real clock";
#endif
  // A quarter second of tone: MP3 as the game's music is written (its encoder delay and padding
  // recorded in the file), and plain PCM.
  const struct {
    const char* name;
    const char* codec;
  } cases[] = {{"loop.mp3", "libmp3lame"}, {"loop.wav", "pcm_s16le"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = folder_ / c.name;
    ASSERT_TRUE(WriteMedia(path, c.codec, 0.25, false));
    g_notifications = 0;
    HWND w = Open(path);
    MCIWndSetRepeat(w, TRUE);
    SendMessageA(w, MCI_PLAY, 0, 0);
    // Mixed no faster than a device would play it, so that only a seam could leave a gap: a
    // second, four passes and three seams.
    const int period = DSound_MixPeriodFrames();
    std::vector<float> heard, out(2 * static_cast<size_t>(period));
    const auto begin = std::chrono::steady_clock::now();
    for (int mixed = 0; mixed < DSound_MixRate(); mixed += period) {
      std::this_thread::sleep_until(begin + std::chrono::microseconds(int64_t{1000000} * mixed / DSound_MixRate()));
      DSound_CapturePull(out.data(), static_cast<size_t>(period));
      heard.insert(heard.end(), out.begin(), out.end());
      DispatchAll();
    }
    EXPECT_LE(tone::LongestGap(heard), static_cast<size_t>(DSound_MixRate() / 1000));
    // Nor a dip: every 5 ms from the first sound on holds the tone's full level.
    size_t first = 0;
    while (first < heard.size() && std::fabs(heard[first]) < 1e-3f) first += 2;
    const std::vector<float> left = tone::Channel(heard, 0);
    for (size_t from = first / 2; from + 240 <= left.size(); from += 240)
      ASSERT_GT(tone::Peak(left, from, from + 240), 0.4f) << "at frame " << from;
    EXPECT_EQ(g_notifications, 0);

    // Repeat off: the pass that plays is the last, and its end is reported.
    MCIWndSetRepeat(w, FALSE);
    PlayToTheEnd(0);
    EXPECT_EQ(g_notifications, 1);
    SendMessageA(w, WM_CLOSE, 0, 0);
    window_ = nullptr;
  }
}

TEST_F(MediaPlaybackTest, FfmpegsNotesAboutAFileStayOffTheTerminal) {
  // An MP3 with the encoder's delay at its start: FFmpeg notes that it cannot update the
  // timestamps of the samples it skips there ("[mp3float @ ...] Could not update timestamps").
  const std::string path = folder_ / "tone.mp3";
  ASSERT_TRUE(WriteMedia(path, "libmp3lame", 0.4, false));
  testing::internal::CaptureStderr();
  HWND w = Open(path);
  SendMessageA(w, MCI_PLAY, 0, 0);
  PlayToTheEnd(0);
  const std::string out = testing::internal::GetCapturedStderr();
  EXPECT_EQ(g_notifications, 1);
  EXPECT_EQ(out.find(" @ 0x"), std::string::npos) << out;
}

// A playlist of one entry, the file or address href.
std::string Playlist(const std::string& href) {
  return "<ASX version=\"3.0\"><Entry><Ref HREF=\"" + href + "\"/></Entry></ASX>";
}

TEST_F(MediaPlaybackTest, FilesThatCannotPlay) {
  folder_.Write("noise.mp3", std::string(3000, '\x55'));
  folder_.Write("empty.asx", "<asx version=\"3.0\"><entry><title>x</title></entry></asx>");
  ASSERT_TRUE(WriteMedia(folder_ / "tone.mp3", "libmp3lame", 0.2, false));
  const std::string list = Playlist("tone.mp3");
  folder_.Write("list.asx", list);
  // A playlist is read up to 1 MB: a larger one is refused, though its entry comes first.
  folder_.Write("long.asx", list + std::string((1 << 20) + 1 - list.size(), ' '));
  const struct {
    const char* name;
    int canPlay;
  } cases[] = {{"missing.mp3", 0}, {"noise.mp3", 0}, {"empty.asx", 0}, {"list.asx", 1}, {"long.asx", 0}};
  for (const auto& c : cases) {
    HWND w = Open(folder_ / c.name);
    EXPECT_EQ(SendMessageA(w, MCIWNDM_CAN_PLAY, 0, 0), c.canPlay) << c.name;
    SendMessageA(w, WM_CLOSE, 0, 0);
    window_ = nullptr;
  }
}

// A folder or a FIFO in place of a media file (or of the file a playlist names) does not play,
// says so, and nothing waits on the FIFO.
TEST_F(MediaPlaybackTest, AFolderOrAFifoInPlaceOfAMediaFileDoesNotPlay) {
  folder_.MakeFolder("folder.mp3");
  ASSERT_TRUE(MakeFifo(folder_ / "fifo.mp3"));
  folder_.Write("fifo.asx", Playlist("fifo.mp3"));
  FifoWatchdog watchdog({folder_ / "fifo.mp3"});
  LogCapture log;
  for (const std::string& path : {folder_ / "folder.mp3", folder_ / "fifo.mp3", folder_ / "FIFO.MP3",
                                  folder_ / "fifo.asx", "file://" + folder_ / "fifo.mp3"}) {
    SCOPED_TRACE(path);
    log.Clear();
    EXPECT_FALSE(Media.Play(path.c_str(), false));
    EXPECT_TRUE(log.Contains("Media.Play() *** Error *** " + path + " : ")) << ::testing::PrintToString(log.Lines());
  }
  EXPECT_FALSE(watchdog.Fired());
}

// A file's name is the file even where FFmpeg would read it as another protocol ("pipe:0" is
// the standard input there).
TEST_F(MediaPlaybackTest, ANameLikeAProtocolIsTheFileItNames) {
  ASSERT_TRUE(WriteMedia(folder_ / "tone.wav", "pcm_s16le", 0.2, false));
  ASSERT_EQ(std::rename((folder_ / "tone.wav").c_str(), (folder_ / "pipe:0").c_str()), 0);
  ScopedFolder here(folder_.path());
  HWND w = Open("pipe:0");
  EXPECT_EQ(SendMessageA(w, MCIWNDM_CAN_PLAY, 0, 0), 1);
}

// Whether anything opened a file while the watch was on.
class OpenWatch {
 public:
  explicit OpenWatch(const std::string& file) : fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    ok_ = fd_ >= 0 && inotify_add_watch(fd_, file.c_str(), IN_OPEN) >= 0;
  }
  ~OpenWatch() {
    if (fd_ >= 0) close(fd_);
  }
  bool Ok() const { return ok_; }
  bool Opened() {
    char events[4096];
    return read(fd_, events, sizeof events) > 0;
  }

 private:
  int fd_;
  bool ok_ = false;
};

// A TCP socket listening on the loopback address, closing every connection as it comes (so a
// client waiting for an answer is not left waiting): how many came.
class Listener {
 public:
  Listener() : fd_(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ok_ = fd_ >= 0 && bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 && listen(fd_, 4) == 0 &&
          getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) == 0;
    port_ = ntohs(address.sin_port);
    if (ok_) thread_ = std::thread([this] { Serve(); });
  }
  ~Listener() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    if (fd_ >= 0) close(fd_);
  }
  bool Ok() const { return ok_; }
  int Port() const { return port_; }
  int Connections() const { return connections_; }

 private:
  void Serve() {
    while (!stop_) {
      pollfd wait{fd_, POLLIN, 0};
      if (poll(&wait, 1, 20) <= 0) continue;
      const int client = accept(fd_, nullptr, nullptr);
      if (client < 0) continue;
      ++connections_;
      close(client);
    }
  }

  int fd_;
  int port_ = 0;
  bool ok_ = false;
  std::atomic<bool> stop_{false};
  std::atomic<int> connections_{0};
  std::thread thread_;
};

// Names the media window is given come from data files: a playlist's entry stays inside the data
// folder, and FFmpeg opens nothing else, be it a file outside or a network address, whatever
// the file's content asks for (an HLS list under the music's name).
TEST_F(MediaPlaybackTest, NothingOutsideTheDataFolderOpensAndNoSocketIsMade) {
  // The data folder a/b/Data, the current folder as in the program; a playable file beside it.
  folder_.MakeFolder("a/b/Data/BGM");
  ASSERT_TRUE(WriteMedia(folder_ / "a/x.mp3", "libmp3lame", 0.3, false));
  ASSERT_TRUE(WriteMedia(folder_ / "a/b/Data/BGM/tone.mp3", "libmp3lame", 0.3, false));
  ScopedFolder data(folder_ / "a/b/Data");
  Listener listener;
  ASSERT_TRUE(listener.Ok());
  const std::string url = "http://127.0.0.1:" + std::to_string(listener.Port()) + "/evil.mp3";
  const std::string hls =
      "#EXTM3U\n#EXT-X-TARGETDURATION:10\n#EXT-X-MEDIA-SEQUENCE:0\n#EXTINF:10,\n"
      "../../../x.mp3\n#EXT-X-ENDLIST\n";
  const struct {
    std::string file, content;
    std::vector<std::string> lines;  // logged after "Media.Play() <file>"
  } cases[] = {
      {"list.asx",
       Playlist("../../x.mp3"),
       {"*** Error *** Media.Play ../../x.mp3 はデータフォルダの外です",
        "Media.Play() *** Error *** list.asx : the playlist's entry is outside the data folder"}},
      {"BGM/abs.asx",
       Playlist(folder_ / "a/x.mp3"),
       {"*** Error *** Media.Play " + folder_ / "a/x.mp3" + " はデータフォルダの外です",
        "Media.Play() *** Error *** BGM/abs.asx : the playlist's entry is outside the data folder"}},
      {"url.asx",
       Playlist(url),
       {"*** Error *** Media.Play " + url + " はデータフォルダの外です",
        "Media.Play() *** Error *** url.asx : the playlist's entry is outside the data folder"}},
      {"BGM/Battle.mp3",
       hls,
       {"Media.Play() *** Error *** BGM/Battle.mp3 : its format (hls) is not one the media window plays"}},
      {url, "", {"Media.Play() *** Error *** " + url + " : only local files are played"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    if (!c.content.empty()) folder_.Write("a/b/Data/" + c.file, c.content);
    OpenWatch watch(folder_ / "a/x.mp3");
    ASSERT_TRUE(watch.Ok());
    LogCapture log;
    EXPECT_FALSE(Media.Play(c.file.c_str(), true));
    std::vector<std::string> lines{"Media.Play() " + c.file};
    lines.insert(lines.end(), c.lines.begin(), c.lines.end());
    lines.push_back("Media.Stop()");
    EXPECT_EQ(log.Lines(), lines);
    EXPECT_FALSE(watch.Opened());
    EXPECT_EQ(listener.Connections(), 0);
  }
  // An entry in another folder of the data folder plays.
  folder_.Write("a/b/Data/Movie/list.asx", Playlist("../BGM/tone.mp3"));
  EXPECT_TRUE(Media.Play("Movie/list.asx", false));
}

// A music file that is not one (an image under its name) or is cut short: one line names the
// file and what is wrong with it, and FFmpeg's own messages stay off the terminal, however often
// a looping file passes its cut end.
TEST_F(MediaPlaybackTest, AMusicFileThatIsNotOneOrIsCutSaysSoOnce) {
  ScopedFolder data(folder_.path());
  // A 4 x 4 PNG.
  const unsigned char png[] = {0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48,
                               0x44, 0x52, 0x00, 0x00, 0x00, 0x04, 0x00, 0x00, 0x00, 0x04, 0x08, 0x02, 0x00, 0x00,
                               0x00, 0x26, 0x93, 0x09, 0x29, 0x00, 0x00, 0x00, 0x0c, 0x49, 0x44, 0x41, 0x54, 0x78,
                               0x9c, 0x63, 0x60, 0x20, 0x1d, 0x00, 0x00, 0x00, 0x34, 0x00, 0x01, 0x76, 0x5e, 0xae,
                               0xc3, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82};
  folder_.Write("BGM/Battle.mp3", std::string(reinterpret_cast<const char*>(png), sizeof png));
  testing::internal::CaptureStderr();
  {
    LogCapture log;
    EXPECT_FALSE(Media.Play("BGM/Battle.mp3", true));
    EXPECT_EQ(log.Lines(), (std::vector<std::string>{
                               "Media.Play() BGM/Battle.mp3",
                               "Media.Play() *** Error *** BGM/Battle.mp3 : its format (png_pipe) is not one the media "
                               "window plays",
                               "Media.Stop()"}));
  }
  EXPECT_EQ(testing::internal::GetCapturedStderr().find('['), std::string::npos);

  ASSERT_TRUE(WriteMedia(folder_ / "whole.mp3", "libmp3lame", 2.0, false));
  std::ifstream in(folder_ / "whole.mp3", std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  bytes.resize(900);  // inside its third frame: the decoder finds the frame's data cut
  folder_.Write("BGM/Battle.mp3", bytes);
  testing::internal::CaptureStderr();
  ASSERT_TRUE(Media.Play("BGM/Battle.mp3", true));
  PlayOut(1.0, 0);  // a pass is 50 ms long
  Media.Stop();
  std::istringstream err(testing::internal::GetCapturedStderr());
  std::vector<std::string> faults;
  for (std::string line; std::getline(err, line);)
    if (line.find('[') != std::string::npos) faults.push_back(line);
  ASSERT_EQ(faults.size(), 1u) << ::testing::PrintToString(faults);
  EXPECT_EQ(faults[0].rfind("kz media: BGM/Battle.mp3: [mp3", 0), 0u) << faults[0];
}

}  // namespace
