#include <gtest/gtest.h>
#include <text_convert.h>
#include <windows.h>

#include <cstring>
#include <string>

using namespace std::string_literals;

TEST(TextConvert, ShiftJisToUtf8) {
  struct Case {
    std::string sjis;
    std::string utf8;
  };
  const Case cases[] = {
      {"model.kzp", "model.kzp"},
      {"a\\b~", "a\\b~"},  // 0x5C and 0x7E stay ASCII
      {"\x95\x5C", "表"},  // second byte 0x5C is no separator
      {"\x83\x81\x83\x62\x83\x5A\x81\x5B\x83\x57.KZC", "メッセージ.KZC"},
      {"\xB1\xDD", "ｱﾝ"},  // half-width katakana, one byte each
      {"\x80"s + "A",
       "\xEF\xBF\xBD"
       "A"},                       // not a character
      {"A\x81", "A\xEF\xBF\xBD"},  // lead byte cut off at the end
      {"\x81\x20"
       "B",
       "\xEF\xBF\xBD B"},  // bad trail byte: only the lead is lost
      {"x\0y"s, "x\0y"s},  // bytes after a zero are kept
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(Sjis_ToUtf8(c.sjis), c.utf8) << c.utf8;
}

TEST(TextConvert, Utf8ToShiftJisAndLength) {
  struct Case {
    std::string utf8;
    std::string sjis;
  };
  const Case cases[] = {
      {"表\\model.kzp", "\x95\x5C\\model.kzp"},
      {"メッセージ", "\x83\x81\x83\x62\x83\x5A\x81\x5B\x83\x57"},
      {"ｱ", "\xB1"},
      {"😀!", "?!"},  // no Shift-JIS form
      {"\xFF"
       "a",
       "?a"},              // not UTF-8
      {"\xE3\x81", "??"},  // a character cut short
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Utf8_ToSjis(c.utf8), c.sjis) << c.utf8;
    EXPECT_EQ(Utf8_SjisLength(c.utf8), c.sjis.size()) << c.utf8;
  }
  // Everything Shift-JIS can hold comes back unchanged.
  const std::string text = "初期化に失敗しました。ＭＡＰ２ ｶﾀｶﾅ abc\\";
  EXPECT_EQ(Sjis_ToUtf8(Utf8_ToSjis(text)), text);
}

TEST(TextConvert, BoundedCopiesCutAtCharacters) {
  struct Case {
    const char* src;
    size_t field;
    std::string utf8;  // what Utf8_CopyBounded leaves
  };
  const Case cases[] = {
      {"aあい", 8, "aあい"}, {"aあい", 7, "aあ"},  // 6 bytes of room: い would be cut
      {"aあい", 4, "a"},     {"aあい", 5, "aあ"},
      {"abc", 1, ""},        {"\xFF\xFE", 2, "\xFF"},  // invalid bytes count as characters of their own
      {nullptr, 4, ""},
  };
  for (const Case& c : cases) {
    char field[16];
    std::memset(field, '#', sizeof field);
    size_t n = Utf8_CopyBounded(field, c.field, c.src);
    EXPECT_EQ(std::string(field), c.utf8) << c.field;
    EXPECT_EQ(n, c.utf8.size());
    EXPECT_EQ(field[c.field], '#') << "wrote past the field";
  }
  char field[4];
  EXPECT_EQ(Sjis_CopyBounded(field, sizeof field, "a\x95\x5C\x95\x5C"), 3u);
  EXPECT_STREQ(field, "a\x95\x5C");
  EXPECT_EQ(Sjis_CopyBounded(field, 3, "a\x95\x5C"), 1u);  // the lead byte does not stay alone
  EXPECT_EQ(Utf8_CopyBounded(nullptr, 4, "x"), 0u);
  EXPECT_EQ(Utf8_FitLength("ああ", 5), 3u);
  EXPECT_EQ(Sjis_FitLength("\x82\xA0\x82\xA0", 3), 2u);
}

TEST(CodePages, RoundTripAndSizes) {
  struct Case {
    UINT page;
    std::string bytes;
  };
  const Case cases[] = {
      {CP_SJIS, "\x95\x5C\\\x83\x81\x83\x62 ok"},
      {CP_UTF8, "表\\メッ ok"},
      {CP_ACP, "表\\メッ ok"},  // the ANSI code page is UTF-8 here
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.page);
    const int needed = MultiByteToWideChar(c.page, 0, c.bytes.c_str(), -1, nullptr, 0);
    ASSERT_EQ(needed, 8);  // 表 \ メ ッ space o k and the terminator
    WCHAR wide[16];
    ASSERT_EQ(MultiByteToWideChar(c.page, 0, c.bytes.c_str(), -1, wide, 16), needed);
    EXPECT_EQ(wide[0], L'表');
    EXPECT_EQ(wide[1], L'\\');
    EXPECT_EQ(wide[7], L'\0');
    const int back = WideCharToMultiByte(c.page, 0, wide, -1, nullptr, 0, nullptr, nullptr);
    EXPECT_EQ(back, static_cast<int>(c.bytes.size()) + 1);
    char bytes[32];
    BOOL usedDefault = TRUE;
    ASSERT_EQ(WideCharToMultiByte(c.page, 0, wide, -1, bytes, sizeof bytes, nullptr,
                                  c.page == CP_SJIS ? &usedDefault : nullptr),
              back);
    EXPECT_EQ(std::string(bytes), c.bytes);
    if (c.page == CP_SJIS) {
      EXPECT_EQ(usedDefault, FALSE);
    }
    // Too small: what fits, and 0.
    WCHAR two[2] = {L'#', L'#'};
    EXPECT_EQ(MultiByteToWideChar(c.page, 0, c.bytes.c_str(), -1, two, 2), 0);
    EXPECT_EQ(two[0], L'表');
  }
}

TEST(CodePages, InvalidInputAndArguments) {
  WCHAR wide[8];
  // Replaced by default, refused on request.
  EXPECT_EQ(MultiByteToWideChar(CP_SJIS, 0,
                                "\x80"
                                "A",
                                2, wide, 8),
            2);
  EXPECT_EQ(wide[0], 0xFFFD);
  EXPECT_EQ(MultiByteToWideChar(CP_SJIS, MB_ERR_INVALID_CHARS,
                                "\x80"
                                "A",
                                2, wide, 8),
            0);
  EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "\xC0\xAF", 2, wide, 8), 2);  // overlong '/'
  EXPECT_EQ(wide[0], 0xFFFD);
  EXPECT_EQ(MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, "\xC0\xAF", 2, wide, 8), 0);
  EXPECT_EQ(MultiByteToWideChar(1252, 0, "a", 1, wide, 8), 0);  // unsupported code page
  EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "a", 0, wide, 8), 0);
  EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, nullptr, -1, wide, 8), 0);
  EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "a", 1, nullptr, 8), 0);

  const WCHAR emoji[] = {0x1F600, L'x', 0};
  char bytes[8];
  BOOL used = FALSE;
  EXPECT_EQ(WideCharToMultiByte(CP_SJIS, 0, emoji, -1, bytes, sizeof bytes, "*", &used), 3);
  EXPECT_STREQ(bytes, "*x");
  EXPECT_EQ(used, TRUE);
  EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, emoji, -1, bytes, sizeof bytes, nullptr, nullptr), 6);
  EXPECT_STREQ(bytes, "😀x");
  // Too small for the whole text: only whole characters are written.
  char three[3] = {'#', '#', '#'};
  EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, emoji, -1, three, 3, nullptr, nullptr), 0);
  EXPECT_EQ(three[0], '#');
  const WCHAR surrogate[] = {0xD800, 0};
  EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, surrogate, -1, bytes, sizeof bytes, nullptr, nullptr), 4);
  EXPECT_STREQ(bytes, "\xEF\xBF\xBD");
}
