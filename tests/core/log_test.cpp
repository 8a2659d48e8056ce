/*
 * Tests that KZ.Log_Print sends each formatted line to every attached sink and nowhere else, and
 * that LogCapture attaches a sink for its own lifetime. Lines are cut to 255 bytes at a character
 * boundary, and a line logged from inside a sink is dropped. Lines from several threads arrive
 * whole, each thread's in its own order. The Log_Terminal sink writes them to standard error, one
 * per newline. The last test checks the message box and the timing reset that follows it.
 */
#include "core/log.h"

#include <gtest/gtest.h>
#include <win32_test.h>

#include <string>
#include <thread>

#include "core/kz.h"
#include "support/log_sink.h"

using Lines = std::vector<std::string>;

TEST(Log, LinesReachEverySinkUntilDetached) {
  // No sink is attached yet, so this line is lost; the late capture below shows that earlier lines
  // are not replayed.
  KZ.Log_Print("before any sink %d", 1);
  {
    LogCapture first;
    KZ.Log_Print("KZ.LibInit() 初期化 終了");
    {
      LogCapture second;
      KZ.Log_Print("WindowSize %d×%d", 1280, 720);
      // The inner capture sees only the line logged while it was attached.
      EXPECT_EQ(second.Lines(), (Lines{"WindowSize 1280×720"}));
    }
    KZ.Log_Print("Media.Play() %s", "BGM/Opening.mp3");
    EXPECT_EQ(first.Lines(),
              (Lines{"KZ.LibInit() 初期化 終了", "WindowSize 1280×720", "Media.Play() BGM/Opening.mp3"}));
  }
  LogCapture late;
  EXPECT_TRUE(late.Lines().empty());
}

TEST(Log, TraceEntryPointsWriteNothing) {
  LogCapture log;
  KZ.Log_Debug("KZE_Load id:%d %s", 3, "fire.kze");
  KZ.Log_Trace("trace %d", 1);
  KZ.Log_Verbose("verbose %d", 2);
  // The debug, trace and verbose entry points reach no sink at all.
  EXPECT_TRUE(log.Lines().empty());
}

TEST(Log, LongLinesAreCutTo255BytesAtACharacterBoundary) {
  struct Case {
    std::string text;
    std::string expected;
  };
  std::string kana;
  for (int i = 0; i < 100; ++i) kana += "あ";  // 300 bytes
  const Case cases[] = {
      {std::string(300, 'x'), std::string(255, 'x')}, {kana, kana.substr(0, 255)},  // 85 whole characters
      {"a" + kana, "a" + kana.substr(0, 252)},    // 253 bytes: the next character would end at 256
      {"ab" + kana, "ab" + kana.substr(0, 252)},  // 254 bytes: the next one would end at 257
      {std::string(255, 'y'), std::string(255, 'y')},
  };
  for (const Case& c : cases) {
    LogCapture log;
    KZ.Log_Print("%s", c.text.c_str());
    ASSERT_EQ(log.Lines().size(), 1u);
    EXPECT_EQ(log.Lines()[0], c.expected) << c.text.size();
    EXPECT_LE(log.Lines()[0].size(), 255u);
  }
}

namespace {
// A sink that logs again from inside the delivery of a line.
void LogsAgain(const char* line, void*) { KZ.Log_Print("again: %s", line); }
}  // namespace

TEST(Log, ALineLoggedFromASinkIsDropped) {
  LogCapture log;
  // Attached beside the capture, it makes the nested "again: once" line reach neither sink, and
  // logging does not recurse.
  Log_SinkAttach(LogsAgain, nullptr);
  KZ.Log_Print("once");
  Log_SinkDetach(LogsAgain, nullptr);
  EXPECT_EQ(log.Lines(), (Lines{"once"}));
}

TEST(Log, ThreadsLogWholeLines) {
  LogCapture log;
  constexpr int kLines = 500;
  auto writer = [](const char* who) {
    for (int i = 0; i < kLines; ++i) KZ.Log_Print("%s line %d", who, i);
  };
  std::thread loader(writer, "loader");
  writer("main");
  loader.join();
  const Lines lines = log.Lines();
  // Both threads' lines may interleave in any order, but none is lost or merged.
  ASSERT_EQ(lines.size(), 2u * kLines);
  int loaderSeen = 0, mainSeen = 0;
  for (const std::string& line : lines) {
    if (line.rfind("loader line ", 0) == 0) {
      EXPECT_EQ(line, "loader line " + std::to_string(loaderSeen++));
    } else {
      EXPECT_EQ(line, "main line " + std::to_string(mainSeen++));
    }
  }
  EXPECT_EQ(loaderSeen, kLines);
  EXPECT_EQ(mainSeen, kLines);
}

TEST(Log, TheTerminalTakesEveryLineWholeOnStandardError) {
  constexpr int kLines = 300;
  auto writer = [](const char* who) {
    for (int i = 0; i < kLines; ++i) KZ.Log_Print("%s を開くことができませんでした。 %d", who, i);
  };
  testing::internal::CaptureStderr();
  Log_SinkAttach(Log_Terminal, nullptr);
  std::thread loader(writer, "loader");
  writer("main");
  loader.join();
  // A 300-byte line is cut to 255 on the terminal too; the line logged after detaching must not
  // reach standard error, so the count is 2 * 300 + 1.
  KZ.Log_Print("%s", std::string(300, 'x').c_str());
  Log_SinkDetach(Log_Terminal, nullptr);
  KZ.Log_Print("after the terminal was detached");
  const std::string out = testing::internal::GetCapturedStderr();

  Lines lines;
  for (size_t start = 0, end; (end = out.find('\n', start)) != std::string::npos; start = end + 1)
    lines.push_back(out.substr(start, end - start));
  ASSERT_EQ(lines.size(), 2u * kLines + 1);
  ASSERT_EQ(out.back(), '\n');
  int loaderSeen = 0, mainSeen = 0;
  // The last line is the cut one, checked separately below.
  for (size_t i = 0; i + 1 < lines.size(); ++i) {
    if (lines[i].rfind("loader ", 0) == 0)
      EXPECT_EQ(lines[i], "loader を開くことができませんでした。 " + std::to_string(loaderSeen++));
    else
      EXPECT_EQ(lines[i], "main を開くことができませんでした。 " + std::to_string(mainSeen++));
  }
  EXPECT_EQ(loaderSeen, kLines);
  EXPECT_EQ(lines.back(), std::string(255, 'x'));  // as the log window shows it
}

namespace {
// Records each message box's arguments and whether a timing reset was already pending when it was
// shown.
struct Box {
  HWND owner;
  std::string text, caption;
  UINT type;
  bool resetBefore;
};
Box g_box;
int CaptureBox(HWND owner, const char* text, const char* caption, UINT type) {
  g_box = {owner, text, caption, type, SysState.ResetTiming};
  return IDOK;
}
}  // namespace

TEST(MsgBox, ShowsWithTheCaptionOwnedByTheMainWindowThenResetsTiming) {
  Win32_MessageBoxCapture(CaptureBox);
  // The handle is only compared against, never used as a window.
  MainWindowCopy = reinterpret_cast<HWND>(0x42);
  SysState.ResetTiming = false;
  EXPECT_EQ(KZ.MsgBox("初期化に失敗しました。"), IDOK);
  // The hook is removed before the checks, so a failed check does not leave it in place.
  Win32_MessageBoxCapture(nullptr);
  EXPECT_EQ(g_box.owner, reinterpret_cast<HWND>(0x42));
  EXPECT_EQ(g_box.text, "初期化に失敗しました。");
  EXPECT_EQ(g_box.caption, "Velmora 2021.0130");
  EXPECT_EQ(g_box.type, MB_OK);
  EXPECT_FALSE(g_box.resetBefore);  // the reset comes after the box
  // MsgBox sets the timing reset after the box closes.
  EXPECT_TRUE(SysState.ResetTiming);
  MainWindowCopy = nullptr;
}
