/*
 * Checks the general helpers of core/util.h: the growing array, bounded and wide string copies,
 * GUID text, the timer, media path lookup, the readme warning and the registry readers and
 * writers. Results are HRESULTs: S_OK on success, E_INVALIDARG for null or unusable arguments, and
 * E_FAIL where a result does not fit or a value has another type. The clock and the message box
 * are replaced through win32_test.h hooks so times and dialogs are fixed, and each test puts the
 * hook back before it ends. Files and registry values go to temporary folders from TempFolder,
 * ScopedFolder and ScopedEnv.
 */
#include "core/util.h"

#include <gtest/gtest.h>
#include <win32_test.h>

#include <cstring>
#include <string>

#include "support/scoped_env.h"
#include "support/temp_folder.h"

TEST(GrowArray, ValuesGrow16_32_64AndKeepTheirOrder) {
  struct Record {
    int id;
    char name[16];
  };
  // Records are copied in by the element size given here; capacity starts at 0.
  CGrowArray array(0, sizeof(Record));
  EXPECT_EQ(array.Capacity, 0);
  // Capacity becomes 16 on the first add and doubles when full: 32 at the 17th record, 64 at the
  // 33rd and 128 at the 65th.
  const struct { int count, capacity; } steps[] = {{1, 16}, {16, 16}, {17, 32}, {32, 32}, {33, 64}, {65, 128}};
  int added = 0;
  for (const auto& step : steps) {
    for (; added < step.count; ++added) {
      Record r{added, {}};
      std::snprintf(r.name, sizeof r.name, "r%d", added);
      ASSERT_EQ(array.Add(&r), S_OK);
    }
    EXPECT_EQ(array.Count, step.count);
    EXPECT_EQ(array.Capacity, step.capacity);
  }
  for (int i = 0; i < array.Count; ++i) {
    const auto* r = static_cast<const Record*>(array.Get(i));
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->id, i);
    EXPECT_EQ(std::string(r->name), "r" + std::to_string(i));
  }
  // The probe is built like the stored records, zeroed name buffer included, so only its id
  // separates a match from a miss.
  Record probe{40, {}};
  std::snprintf(probe.name, sizeof probe.name, "r40");
  EXPECT_TRUE(array.Contains(&probe));
  probe.id = 999;
  EXPECT_FALSE(array.Contains(&probe));
}

TEST(GrowArray, RemoveAndIndexChecks) {
  int values[5] = {10, 20, 30, 40, 50};
  // With a first argument of 1 and a size of 0 the array stores the pointers themselves, with an
  // element size of sizeof(void*).
  CGrowArray pointers(1, 0);
  EXPECT_EQ(pointers.ElementSize, static_cast<int>(sizeof(void*)));
  for (int& v : values) ASSERT_EQ(pointers.Add(&v), S_OK);
  EXPECT_TRUE(pointers.Contains(&values[2]));
  int other = 30;
  EXPECT_FALSE(pointers.Contains(&other));  // pointers compare by address
  // Later elements move down and keep their order: 10, 30, 40, 50.
  EXPECT_EQ(pointers.RemoveAt(1), S_OK);
  ASSERT_EQ(pointers.Count, 4);
  const int expected[] = {10, 30, 40, 50};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(*static_cast<int*>(pointers.Get(i)), expected[i]);
  // Out-of-range indexes on both sides give nullptr or E_INVALIDARG and leave the count as it was.
  for (int bad : {-1, 4, 1000}) {
    EXPECT_EQ(pointers.Get(bad), nullptr) << bad;
    EXPECT_EQ(pointers.RemoveAt(bad), E_INVALIDARG) << bad;
  }
  EXPECT_EQ(pointers.Count, 4);
  EXPECT_EQ(*static_cast<int*>(pointers.Get(3)), 50);
  EXPECT_EQ(pointers.RemoveAt(3), S_OK);  // the last one
  EXPECT_EQ(pointers.Count, 3);

  CGrowArray sizeless(0, 0);
  // With no element size Add fails instead of copying nothing.
  EXPECT_EQ(sizeless.Add(&other), E_FAIL);
  CGrowArray empty(0, 4);
  EXPECT_EQ(empty.Get(0), nullptr);
  EXPECT_EQ(empty.RemoveAt(0), E_INVALIDARG);
}

TEST(Strings, BoundedCopy) {
  struct Case {
    const char* source;
    int count;
    HRESULT result;
    std::string copied;
  };
  const Case cases[] = {
      {"hello", 16, S_OK, "hello"}, {"hello", 5, S_OK, "hell"},         {"hello", 1, S_OK, ""},
      {"あいう", 7, S_OK, "あい"},  // six bytes of room: two whole characters
      {"あいう", 6, S_OK, "あ"},    {"hello", 0, E_INVALIDARG, "####"}, {nullptr, 4, E_INVALIDARG, "####"},
  };
  for (const Case& c : cases) {
    char dest[24];
    std::memset(dest, '#', sizeof dest);
    // dest starts as "####" followed by more '#' bytes, so a failed copy reads back unchanged.
    dest[4] = '\0';
    EXPECT_EQ(Str_CopyN(dest, c.source, c.count), c.result) << c.count;
    if (c.result == S_OK) {
      // The byte at count is still '#', so nothing is written past the stated size.
      EXPECT_EQ(dest[c.count], '#') << "wrote past count";
    }
    EXPECT_EQ(std::string(dest), c.copied);
    EXPECT_EQ(Str_CopyNA(dest, c.source, c.count), c.result);
  }
  EXPECT_EQ(Str_CopyN(nullptr, "x", 4), E_INVALIDARG);
}

TEST(Strings, WideConversions) {
  WCHAR wide[8];
  // Str_ToWide takes the size in bytes (16 here), Str_ToWideN in characters.
  EXPECT_EQ(Str_ToWide(wide, "表示", sizeof wide), S_OK);
  EXPECT_EQ(std::wstring(wide), L"表示");
  EXPECT_EQ(Str_ToWideN(wide, "abc", 8), S_OK);
  EXPECT_EQ(std::wstring(wide), L"abc");
  // Too long: fails, but the buffer ends terminated.
  EXPECT_EQ(Str_ToWideN(wide, "0123456789", 4), E_FAIL);
  EXPECT_EQ(wide[3], L'\0');
  // A byte size below one WCHAR leaves no room even for the terminator.
  EXPECT_EQ(Str_ToWide(wide, "a", static_cast<int>(sizeof(WCHAR)) - 1), E_INVALIDARG);
  EXPECT_EQ(Str_ToWide(nullptr, "a", 8), E_INVALIDARG);

  char text[8];
  EXPECT_EQ(Str_FromWide(text, L"表示", sizeof text), S_OK);
  EXPECT_STREQ(text, "表示");
  char small[5];
  // Each of these characters takes three bytes; five bytes hold one and its terminator but not
  // two.
  EXPECT_EQ(Str_FromWide(small, L"表示", sizeof small), E_FAIL);
  EXPECT_STREQ(small, "表");  // whole characters only
  EXPECT_EQ(Str_FromWide(text, nullptr, 8), E_INVALIDARG);
}

TEST(Guid, TextBothWays) {
  const GUID guid = {0x1234ABCD, 0x0102, 0xFEDC, {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF}};
  char text[39];
  // 38 characters of braces, hex digits and dashes plus the terminator need 39 bytes, in
  // upper-case hex.
  ASSERT_EQ(Guid_ToText(guid, text, sizeof text), S_OK);
  EXPECT_STREQ(text, "{1234ABCD-0102-FEDC-0123-456789ABCDEF}");
  EXPECT_EQ(Guid_ToText(guid, text, 38), E_FAIL);  // no room for the terminator
  GUID back{};
  ASSERT_EQ(Guid_FromText("{1234ABCD-0102-FEDC-0123-456789ABCDEF}", &back), S_OK);
  EXPECT_TRUE(back == guid);
  // Lower-case hex reads back to the same GUID.
  ASSERT_EQ(Guid_FromText("{1234abcd-0102-fedc-0123-456789abcdef}", &back), S_OK);
  EXPECT_TRUE(back == guid);
  GUID zero{};
  ASSERT_EQ(Guid_FromText("{00000000-0000-0000-0000-000000000000}", &back), S_OK);
  EXPECT_TRUE(back == zero);
}

TEST(Guid, MalformedTextIsRefusedAndZeroes) {
  const char* const bad[] = {
      "00000000-0000-0000-0000-000000000000",    // no braces
      "{00000000-0000-0000-0000-000000000000",   // no closing brace
      "{1234ABCD-0102-FEDC-0123-456789ABCD}",    // a field missing
      "{-0000001-0102-FEDC-0123-456789ABCDEF}",  // a sign
      "{1234ABCD--102-FEDC-0123-456789ABCDEF}",
      "{1234ABCD-0102-FEDC-0123-45678-ABCDEF}",  // a sign inside the last group
      "{1234ABCD-+102-FEDC-0123-456789ABCDEF}",
      "{ 234ABCD-0102-FEDC-0123-456789ABCDEF}",
      "{0x34ABCD-0102-FEDC-0123-456789ABCDEF}",
      "{1234ABCD-0102-FEDC-0123-456789ABCDEG}",
      "",
      nullptr,
  };
  for (const char* text : bad) {
    // The GUID starts non-zero so that each refusal is seen to zero it.
    GUID guid = {0xFFFFFFFF, 0xFFFF, 0xFFFF, {1, 2, 3, 4, 5, 6, 7, 8}};
    EXPECT_EQ(Guid_FromText(text, &guid), E_FAIL) << (text ? text : "null");
    EXPECT_TRUE(guid == GUID{}) << (text ? text : "null");
  }
  // A null output is refused too.
  EXPECT_EQ(Guid_FromText("{00000000-0000-0000-0000-000000000000}", nullptr), E_FAIL);
}

namespace {
// The fake clock counts nanoseconds; kSecond is one second of it.
uint64_t g_now = 0;
uint64_t FakeNow() { return g_now; }
constexpr uint64_t kSecond = 1'000'000'000ull;
}  // namespace

TEST(UtilTimer, StopAdvanceStart) {
  Win32_ClockOverride(FakeNow);
  g_now = 100 * kSecond;
  // RESET returns 0 and starts application time at the current clock, 100 s.
  EXPECT_FLOAT_EQ(Util_Timer(TIMER_RESET), 0.0f);
  g_now = 102 * kSecond;
  EXPECT_NEAR(Util_Timer(TIMER_GETAPPTIME), 2.0f, 1e-5);
  EXPECT_NEAR(Util_Timer(TIMER_GETABSOLUTETIME), 102.0f, 1e-3);
  Util_Timer(TIMER_STOP);
  g_now = 110 * kSecond;  // time stands while stopped
  EXPECT_NEAR(Util_Timer(TIMER_GETAPPTIME), 2.0f, 1e-5);
  EXPECT_NEAR(Util_Timer(TIMER_GETELAPSEDTIME), 0.0f, 1e-5);
  EXPECT_NEAR(Util_Timer(TIMER_GETABSOLUTETIME), 110.0f, 1e-3);  // absolute time does not
  for (int step = 1; step <= 3; ++step) {
    // Each ADVANCE while stopped moves application time by 0.1 s.
    Util_Timer(TIMER_ADVANCE);
    EXPECT_NEAR(Util_Timer(TIMER_GETAPPTIME), 2.0f + 0.1f * step, 1e-5) << step;
  }
  Util_Timer(TIMER_START);
  // 2.0 + 3 * 0.1 = 2.3; one more clock second gives 3.3.
  EXPECT_NEAR(Util_Timer(TIMER_GETAPPTIME), 2.3f, 1e-5);  // continues from the stopped value
  g_now = 111 * kSecond;
  EXPECT_NEAR(Util_Timer(TIMER_GETAPPTIME), 3.3f, 1e-5);
  Util_Timer(TIMER_START);  // starting a running timer changes nothing
  EXPECT_NEAR(Util_Timer(TIMER_GETAPPTIME), 3.3f, 1e-5);
  Win32_ClockOverride(nullptr);
}

TEST(UtilTimer, ElapsedTimeAndUnknownCommands) {
  Win32_ClockOverride(FakeNow);
  g_now = 50 * kSecond;
  Util_Timer(TIMER_RESET);
  g_now += kSecond / 4;
  // Elapsed time counts from the reset, then from the previous elapsed query: 0.25 s, then 0.001
  // s.
  EXPECT_NEAR(Util_Timer(TIMER_GETELAPSEDTIME), 0.25f, 1e-6);
  g_now += kSecond / 1000;
  EXPECT_NEAR(Util_Timer(TIMER_GETELAPSEDTIME), 0.001f, 1e-6);  // since the last call
  // Unknown commands answer -1.
  EXPECT_FLOAT_EQ(Util_Timer(7), -1.0f);
  EXPECT_FLOAT_EQ(Util_Timer(-1), -1.0f);
  Win32_ClockOverride(nullptr);
  Util_Timer(TIMER_RESET);
  Util_Timer(TIMER_GETELAPSEDTIME);
  // With the real clock back, elapsed time must not go negative.
  EXPECT_GE(Util_Timer(TIMER_GETELAPSEDTIME), 0.0f);
}

TEST(MediaPath, FullPathThenBareNameThenNotFound) {
  TempFolder root;
  root.Write("Media/tex.bmp");
  root.Write("other.bmp");
  ScopedFolder here(root.path());
  char out[512];
  std::string expected = root.path() + "/media/tex.bmp";  // as asked: the opens resolve it
  // The result uses backslashes, so the expected path is converted.
  for (char& c : expected)
    if (c == '/') c = '\\';
  EXPECT_EQ(Util_MediaPathFind(out, sizeof out, "media\\tex.bmp"), S_OK);
  EXPECT_EQ(std::string(out), expected);
  // The given path is not found, so the bare file name is tried in the current folder.
  EXPECT_EQ(Util_MediaPathFind(out, sizeof out, "Samples\\other.bmp"), S_OK);
  EXPECT_STREQ(out, "other.bmp");
  // Not found: the name is still copied out as given.
  EXPECT_EQ(Util_MediaPathFind(out, sizeof out, "missing.bmp"), HRESULT_FROM_WIN32_FILE_NOT_FOUND);
  EXPECT_STREQ(out, "missing.bmp");
  char small[8];
  EXPECT_EQ(Util_MediaPathFind(small, sizeof small, "media\\tex.bmp"), E_FAIL);  // found, does not fit
  EXPECT_EQ(Util_MediaPathFind(out, sizeof out, nullptr), E_INVALIDARG);
  EXPECT_EQ(Util_MediaPathFind(nullptr, 8, "x"), E_INVALIDARG);
  EXPECT_EQ(Util_SdkMediaFolder(out, sizeof out), E_FAIL);  // no registry here
}

namespace {
std::string g_boxText, g_boxCaption;
UINT g_boxType = 0;
int CaptureBox(HWND, const char* text, const char* caption, UINT type) {
  g_boxText = text;
  g_boxCaption = caption;
  // Records the arguments and answers IDOK, so no dialog is shown.
  g_boxType = type;
  return IDOK;
}
}  // namespace

TEST(Readme, NotFoundWarns) {
  Win32_MessageBoxCapture(CaptureBox);
  Util_ReadmeOpen(nullptr, "Sample");
  Win32_MessageBoxCapture(nullptr);
  EXPECT_EQ(g_boxText, "Could not find readme.txt");
  // The name passed in follows "DirectX SDK " in the caption.
  EXPECT_EQ(g_boxCaption, "DirectX SDK Sample");
  EXPECT_EQ(g_boxType, MB_ICONWARNING | MB_OK);
}

TEST(Registry, ReadersKeepDefaultsUntilWrittenThenReadTheValuesOfTheirType) {
  // A store of its own, so that a repeated run starts without the values written here.
  TempFolder config;
  ScopedEnv configEnv("XDG_CONFIG_HOME", config.path());
  HKEY key = nullptr;
  ASSERT_EQ(
      RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\KZ\\Util", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
      ERROR_SUCCESS);
  int number = 0;
  // Each missing value gives its default and S_OK.
  EXPECT_EQ(Reg_IntRead(key, "Width", &number, 1280), S_OK);
  EXPECT_EQ(number, 1280);
  bool flag = false;
  EXPECT_EQ(Reg_BoolRead(key, "Windowed", &flag, true), S_OK);
  EXPECT_TRUE(flag);
  const GUID fallback = {1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}};
  GUID guid{};
  EXPECT_EQ(Reg_GuidRead(key, "Adapter", &guid, fallback), S_OK);
  EXPECT_TRUE(guid == fallback);
  char text[8];
  // The default is cut to the buffer: seven characters and the terminator.
  EXPECT_EQ(Reg_TextRead(key, "Name", text, sizeof text, "a default too long"), S_OK);
  EXPECT_STREQ(text, "a defau");
  EXPECT_EQ(Reg_TextWrite(key, "Name", nullptr), E_INVALIDARG);

  const GUID written = {9, 8, 7, {6, 5, 4, 3, 2, 1, 0, 255}};
  EXPECT_EQ(Reg_IntWrite(key, "Width", 640), S_OK);
  EXPECT_EQ(Reg_BoolWrite(key, "Windowed", false), S_OK);
  EXPECT_EQ(Reg_GuidWrite(key, "Adapter", written), S_OK);
  EXPECT_EQ(Reg_TextWrite(key, "Name", "KZ"), S_OK);
  // After the writes each reader gets the written value back, not its default.
  EXPECT_EQ(Reg_IntRead(key, "Width", &number, 1280), S_OK);
  EXPECT_EQ(number, 640);
  EXPECT_EQ(Reg_BoolRead(key, "Windowed", &flag, true), S_OK);
  EXPECT_FALSE(flag);
  EXPECT_EQ(Reg_GuidRead(key, "Adapter", &guid, fallback), S_OK);
  EXPECT_TRUE(guid == written);
  EXPECT_EQ(Reg_TextRead(key, "Name", text, sizeof text, "x"), S_OK);
  EXPECT_STREQ(text, "KZ");
  // A value of another type than the reader's answers E_FAIL.
  EXPECT_EQ(Reg_IntRead(key, "Name", &number, 0), E_FAIL);
  EXPECT_EQ(Reg_GuidRead(key, "Width", &guid, fallback), E_FAIL);
  EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
  Util_Empty();
}
