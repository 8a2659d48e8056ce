/*
 * Tests MessageBoxA in three ways. With a capture hook set through Win32_MessageBoxCapture, each
 * box reaches Capture, which records the owner, text, caption and type and chooses the answer.
 * With the hook cleared and no display, the box text goes to stderr as "[caption] text" and the
 * default button's answer is returned. A box shown on another thread also returns while the main
 * thread holds a critical section. g_shown is shared with Capture, so a test resets it before
 * installing the hook.
 */
#include <gtest/gtest.h>
#include <win32_test.h>
#include <windows.h>

#include <string>
#include <thread>

namespace {

struct Shown {
  HWND owner;
  std::string text, caption;
  UINT type;
  int count = 0;
};
// This is a global because Capture is a plain function with no context pointer to carry the
// record.
Shown g_shown;

int Capture(HWND owner, const char* text, const char* caption, UINT type) {
  g_shown.owner = owner;
  g_shown.text = text;
  g_shown.caption = caption;
  g_shown.type = type;
  ++g_shown.count;
  // An MB_OK box shown without a display would answer IDOK, so getting IDCANCEL back proves the
  // hook's value was returned.
  return IDCANCEL;
}

}  // namespace

TEST(MessageBox, CaptureSeesTheBoxAndAnswersForIt) {
  g_shown = {};
  Win32_MessageBoxCapture(Capture);
  HWND owner = reinterpret_cast<HWND>(0x1234);
  EXPECT_EQ(MessageBoxA(owner, "初期化に失敗しました。", "Velmora 2021.0130", MB_OK | MB_ICONERROR), IDCANCEL);
  EXPECT_EQ(g_shown.owner, owner);
  EXPECT_EQ(g_shown.text, "初期化に失敗しました。");
  EXPECT_EQ(g_shown.caption, "Velmora 2021.0130");
  EXPECT_EQ(g_shown.type, MB_OK | MB_ICONERROR);
  // Once the hook is cleared, the box goes to stderr, which is captured to keep it out of the test
  // log. A count still at 1 shows that Capture was not called again.
  Win32_MessageBoxCapture(nullptr);
  testing::internal::CaptureStderr();
  MessageBoxA(nullptr, "shown", "caption", MB_OK);
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(g_shown.count, 1);
}

TEST(MessageBox, HeadlessBoxWritesToStandardErrorAndAnswersItsDefault) {
  // The tests run with the offscreen video driver: no display to show a box on.
  struct Case {
    UINT type;
    int answer;
  };
  // MB_DEFBUTTON2 makes the second button the default, so MB_YESNO answers IDNO. Without it, each
  // box answers with its first button.
  const Case cases[] = {
      {MB_OK, IDOK},
      {MB_OKCANCEL | MB_ICONWARNING, IDOK},
      {MB_YESNO, IDYES},
      {MB_YESNO | MB_DEFBUTTON2, IDNO},
      {MB_RETRYCANCEL, IDRETRY},
  };
  for (const Case& c : cases) {
    testing::internal::CaptureStderr();
    EXPECT_EQ(MessageBoxA(nullptr, "Could not find readme.txt", "DirectX SDK Sample", c.type), c.answer);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "[DirectX SDK Sample] Could not find readme.txt\n");
  }
}

TEST(MessageBox, AnotherThreadDoesNotWaitForTheMainThread) {
  // The main thread holds a lock the way the frame render does; the box on the other thread must
  // still return.
  CRITICAL_SECTION lock;
  InitializeCriticalSection(&lock);
  EnterCriticalSection(&lock);
  int answer = 0;
  testing::internal::CaptureStderr();
  std::thread loader([&] { answer = MessageBoxA(nullptr, "from the loader", "caption", MB_OK); });
  // The join comes before LeaveCriticalSection, so a box that waited on the main thread's lock
  // would hang the test here.
  loader.join();
  testing::internal::GetCapturedStderr();
  LeaveCriticalSection(&lock);
  DeleteCriticalSection(&lock);
  EXPECT_EQ(answer, IDOK);
}
