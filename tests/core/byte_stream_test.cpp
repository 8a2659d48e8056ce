#include "core/byte_stream.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <win32_test.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include "support/log_sink.h"
#include "support/save_targets.h"
#include "support/temp_folder.h"

namespace {

TEST(ByteStream, LittleEndianRoundTrip) {
  BYTE_WRITER w;
  w.U8(0xAB);
  w.I16(-2);
  w.I32(0x01020304);
  w.F32(1.5f);
  w.F64(-0.25);
  const float block[3] = {1, 2, 3};
  w.F32Array(block, 3);
  const std::vector<uint8_t>& d = w.Data();
  ASSERT_EQ(d.size(), 1u + 2 + 4 + 4 + 8 + 12);
  EXPECT_EQ(d[3], 0x04);
  EXPECT_EQ(d[6], 0x01);

  BYTE_READER r(d.data(), d.size());
  uint8_t u8;
  int16_t i16;
  int32_t i32;
  float f;
  double g;
  float out[3];
  ASSERT_TRUE(r.U8(&u8) && r.I16(&i16) && r.I32(&i32) && r.F32(&f) && r.F64(&g) && r.F32Array(out, 3));
  EXPECT_EQ(u8, 0xAB);
  EXPECT_EQ(i16, -2);
  EXPECT_EQ(i32, 0x01020304);
  EXPECT_EQ(f, 1.5f);
  EXPECT_EQ(g, -0.25);
  EXPECT_EQ(out[2], 3.0f);
  EXPECT_EQ(r.Remaining(), 0u);
  EXPECT_TRUE(r.Ok());
}

// The formats of other tools store numbers big-endian: after BigEndian() every read, arrays and
// text lengths included, takes the first byte as the highest, and the switch goes both ways.
TEST(ByteStream, BigEndianReadsTakeTheHighByteFirst) {
  const uint8_t d[] = {0x12, 0x34, 0xFF, 0xFE, 0x01, 0x02, 0x03, 0x04, 0x3F, 0xC0, 0x00, 0x00, 0xBF, 0xD0,
                       0,    0,    0,    0,    0,    0,    0,    0,    0,    2,    0x40, 0x00, 0x00, 0x00,
                       0,    0,    0,    5,    0,    0,    0,    2,    'a',  'b',  0x34, 0x12};
  BYTE_READER r(d, sizeof d);
  r.BigEndian();
  uint16_t u16 = 0;
  int16_t i16 = 0;
  uint32_t u32 = 0;
  float f = 0, block[1] = {};
  double f64 = 0;
  int32_t ints[2] = {};
  char text[8];
  ASSERT_TRUE(r.U16(&u16) && r.I16(&i16) && r.U32(&u32) && r.F32(&f) && r.F64(&f64));
  EXPECT_EQ(u16, 0x1234);
  EXPECT_EQ(i16, -2);
  EXPECT_EQ(u32, 0x01020304u);
  EXPECT_EQ(f, 1.5f);
  EXPECT_EQ(f64, -0.25);
  ASSERT_TRUE(r.I32Array(ints, 1) && r.F32Array(block, 1));
  EXPECT_EQ(ints[0], 2);
  EXPECT_EQ(block[0], 2.0f);
  int32_t length = 0;
  ASSERT_TRUE(r.I32(&ints[1]) && r.SjisText(text, sizeof text, 255, "名前", false, &length));
  EXPECT_EQ(ints[1], 5);
  EXPECT_EQ(length, 2);
  EXPECT_STREQ(text, "ab");
  r.BigEndian(false);
  ASSERT_TRUE(r.U16(&u16));
  EXPECT_EQ(u16, 0x1234);
  EXPECT_EQ(r.Remaining(), 0u);
}

TEST(ByteStream, AShortReadFailsAndEveryLaterReadToo) {
  const uint8_t bytes[5] = {1, 2, 3, 4, 5};
  BYTE_READER r(bytes, sizeof bytes);
  int32_t v = 77;
  EXPECT_TRUE(r.I32(&v));
  v = 77;
  EXPECT_FALSE(r.I32(&v));
  EXPECT_EQ(v, 77) << "a failed read leaves its output";
  uint8_t b = 0;
  EXPECT_FALSE(r.U8(&b)) << "the reader stays failed";
  EXPECT_FALSE(r.Ok());

  BYTE_READER empty(nullptr, 100);
  EXPECT_FALSE(empty.U8(&b));
}

TEST(ByteStream, FitsGuardsAgainstHugeAndOverflowingCounts) {
  std::vector<uint8_t> bytes(120);
  BYTE_READER r(bytes.data(), bytes.size());
  EXPECT_TRUE(r.Fits(10, 12));
  EXPECT_FALSE(r.Fits(11, 12));
  EXPECT_FALSE(r.Fits(std::numeric_limits<uint64_t>::max(), 16));
  EXPECT_FALSE(r.Fits(1ull << 62, 4));
  float f[40];
  EXPECT_FALSE(r.F32Array(f, 31));
  EXPECT_EQ(r.Offset(), 0u);
}

// Length-prefixed Shift-JIS texts: converted to UTF-8, cut to the field, bad lengths refused with
// the field's name, and a length of 0 or less empty where the format allows it.
TEST(ByteStream, SjisTextsAreConvertedBoundedAndRefusedWithAReason) {
  struct Case {
    int32_t length;
    std::string bytes;
    bool emptyBelowOne;
    bool ok;
    std::string text, reason;
  } cases[] = {
      {4, "\x83\x65\x83\x58", false, true, "テス", ""},
      {0, "", false, true, "", ""},
      {-1, "", true, true, "", ""},
      {-1, "", false, false, "", "名前の長さ -1 が範囲外です (上限 8)"},
      {9, "123456789", false, false, "", "名前の長さ 9 が範囲外です (上限 8)"},
      {6, "abc", false, false, "", BYTE_READER::kTruncated},
  };
  for (const Case& c : cases) {
    BYTE_WRITER w;
    w.I32(c.length);
    w.Bytes(c.bytes.data(), c.bytes.size());
    BYTE_READER r(w.Data().data(), w.Data().size());
    char out[8] = "old";
    EXPECT_EQ(r.SjisText(out, sizeof out, 8, "名前", c.emptyBelowOne), c.ok) << c.length;
    EXPECT_EQ(out, c.text) << c.length;
    EXPECT_EQ(r.Reason(), c.reason) << c.length;
  }
  // A text longer than its field is cut on a character boundary.
  BYTE_WRITER w;
  w.I32(6);
  w.Bytes("\x83\x65\x83\x58\x83\x67", 6);
  BYTE_READER r(w.Data().data(), w.Data().size());
  char out[7];
  EXPECT_TRUE(r.SjisText(out, sizeof out, 8, "名前"));
  EXPECT_STREQ(out, "テス");
  EXPECT_EQ(r.Remaining(), 0u);
}

// The writer stores what the reader reads back: the Shift-JIS form, cut at a character boundary
// to the stored maximum, and a text that fills the whole stored maximum comes back whole.
TEST(ByteStream, SjisTextsWrittenAreCutOnACharacterBoundaryAndReadBack) {
  std::string kanji127, kana;
  for (int i = 0; i < 127; ++i) kanji127 += "漢";
  for (int i = 0; i < 255; ++i) kana += "ｱ";
  const std::string full = kanji127 + "x", kanji128 = kanji127 + "漢", over = kanji127 + "xy";
  struct Case {
    const char* utf8;
    size_t max;
    size_t stored;  // bytes written after the length
    std::string back;
  } cases[] = {
      {nullptr, 255, 0, ""},
      {"", 255, 0, ""},
      {"テスト", 255, 6, "テスト"},
      // The third character would be cut in half.
      {"テスト", 5, 4, "テス"},
      {"ab漢", 3, 2, "ab"},
      {kana.c_str(), 255, 255, kana},
      {full.c_str(), 255, 255, full},
      {kanji128.c_str(), 255, 254, kanji127},
      {over.c_str(), 255, 255, full},
  };
  for (const Case& c : cases) {
    BYTE_WRITER w;
    EXPECT_EQ(w.SjisText(c.utf8, c.max), c.stored) << c.back;
    ASSERT_EQ(w.Size(), 4 + c.stored) << c.back;
    BYTE_READER r(w.Data().data(), w.Data().size());
    char out[SJIS_TEXT_FIELD_MAX];
    ASSERT_TRUE(r.SjisText(out, sizeof out, SJIS_TEXT_STORED_MAX, "名前")) << c.back;
    EXPECT_EQ(out, c.back);
    EXPECT_EQ(r.Remaining(), 0u);
  }
  // The field holds the longest stored text converted; one byte more is refused.
  EXPECT_EQ(kana.size(), static_cast<size_t>(SJIS_TEXT_FIELD_MAX - 1));
  BYTE_WRITER w;
  w.I32(256);
  w.Bytes(std::string(256, 'x').data(), 256);
  BYTE_READER r(w.Data().data(), w.Data().size());
  char out[SJIS_TEXT_FIELD_MAX];
  EXPECT_FALSE(r.SjisText(out, sizeof out, SJIS_TEXT_STORED_MAX, "名前"));
  EXPECT_STREQ(r.Reason(), "名前の長さ 256 が範囲外です (上限 255)");
}

// A save goes through a temporary file renamed over the old one: a write that fails at any point
// leaves the old bytes and no other file in the folder; one that succeeds leaves only the new
// file, with the old file's permissions.
std::string FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<std::string> FolderEntries(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
  return names;
}

struct FailAfter {
  explicit FailAfter(long long bytes) { Win32_ReplaceFileFailAfter(bytes); }
  ~FailAfter() { Win32_ReplaceFileFailAfter(-1); }
};

TEST(ByteStream, AFailedSaveKeepsTheOldFileAndLeavesNoTemporary) {
  TempFolder folder;
  const std::string old(20000, 'o');
  folder.Write("a.kzm", old);
  chmod((folder / "a.kzm").c_str(), 0640);
  const std::vector<uint8_t> bigger(200000, 'n');
  for (long long failAt : {0LL, 1LL, 19999LL, 65536LL, 199999LL}) {
    FailAfter fail(failAt);
    EXPECT_FALSE(ByteStream_SaveFile((folder / "a.kzm").c_str(), bigger.data(), bigger.size())) << failAt;
    EXPECT_EQ(FileBytes(folder / "a.kzm"), old) << failAt;
    EXPECT_EQ(FolderEntries(folder.path()), std::vector<std::string>{"a.kzm"}) << failAt;
  }
  // A save into a folder that does not exist fails and creates nothing.
  EXPECT_FALSE(ByteStream_SaveFile((folder / "none/a.kzm").c_str(), bigger.data(), bigger.size()));
  EXPECT_EQ(FolderEntries(folder.path()), std::vector<std::string>{"a.kzm"});

  // The engine's own path form, case-insensitive as every open: the old file is replaced.
  const std::string engineName = folder.path() + "\\A.KZM";
  ASSERT_TRUE(ByteStream_SaveFile(engineName.c_str(), bigger.data(), bigger.size()));
  EXPECT_EQ(FileBytes(folder / "a.kzm"), std::string(bigger.begin(), bigger.end()));
  EXPECT_EQ(FolderEntries(folder.path()), std::vector<std::string>{"a.kzm"});
  struct stat st;
  ASSERT_EQ(stat((folder / "a.kzm").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  // An empty save replaces the file too.
  ASSERT_TRUE(ByteStream_SaveFile((folder / "a.kzm").c_str(), nullptr, 0));
  EXPECT_EQ(FileBytes(folder / "a.kzm"), "");
}

// A read-only file is kept, and the log says why nothing was saved.
TEST(ByteStream, ASaveOverAReadOnlyFileKeepsItAndSaysSo) {
  TempFolder folder;
  folder.Write("a.kzp", "old");
  chmod((folder / "a.kzp").c_str(), 0444);
  LogCapture log;
  const std::string engineName = folder.path() + "\\A.KZP";
  EXPECT_FALSE(ByteStream_SaveFile(engineName.c_str(), "new", 3));
  EXPECT_EQ(FileBytes(folder / "a.kzp"), "old");
  EXPECT_EQ(FolderEntries(folder.path()), std::vector<std::string>{"a.kzp"});
  EXPECT_EQ(log.Lines(),
            std::vector<std::string>{"*** Error *** " + engineName + " は読み取り専用のため保存できません"});
}

// Every other failed save says in the log which file and why, with errno's text: a full disk (the
// process's file-size limit fails the write as a full disk does), a folder or a FIFO at the name.
TEST(ByteStream, AFailedSaveLogsTheFileAndTheReason) {
  TempFolder folder;
  folder.Write("full.kzp", "old");
  folder.MakeFolder("Folder.kzp");
  ASSERT_TRUE(MakeFifo(folder / "fifo.kzp"));
  const std::vector<uint8_t> bytes(100000, 'n');
  struct Case {
    const char* name;
    bool full;
    const char* reason;
  };
  for (const Case& c : {Case{"FULL.KZP", true, "File too large"}, Case{"folder.kzp", false, "Is a directory"},
                        Case{"FIFO.kzp", false, "No such device or address"}}) {
    SCOPED_TRACE(c.name);
    const std::string engineName = folder.path() + "\\" + c.name;
    LogCapture log;
    bool saved;
    {
      FileSizeLimit full(c.full ? 4096 : RLIM_INFINITY);
      saved = ByteStream_SaveFile(engineName.c_str(), bytes.data(), bytes.size());
    }
    EXPECT_FALSE(saved);
    EXPECT_EQ(log.Lines(),
              std::vector<std::string>{"*** Error *** " + engineName + " を保存できませんでした : " + c.reason});
  }
  EXPECT_EQ(FileBytes(folder / "full.kzp"), "old");
  struct stat st;
  ASSERT_EQ(lstat((folder / "fifo.kzp").c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
  std::vector<std::string> entries = FolderEntries(folder.path());
  std::sort(entries.begin(), entries.end());
  EXPECT_EQ(entries, (std::vector<std::string>{"Folder.kzp", "fifo.kzp", "full.kzp"}));
}

}  // namespace
