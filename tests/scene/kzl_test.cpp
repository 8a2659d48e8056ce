// KZL layouts: the layout table, the load's extension and version rules, the round trip through
// KZL_Save, refused files and the draw of the placements.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "core/byte_stream.h"
#include "effect_fixture.h"
#include "scene/kzl_layout.h"
#include "support/image_builders.h"
#include "support/image_files.h"
#include "support/le_bytes.h"
#include "support/temp_folder.h"

namespace {

using test_bytes::Bytes;
using test_bytes::I32;

// Describes a file for Build. A count of -1000 writes the real list size; any other value is
// stored as given, so a test can make a count disagree with its list.
struct LayoutFile {
  int version = 2012000;
  std::vector<KZL_PLACEMENT> placements = {{0, 10, 20, 7}, {-1, 0, 0, 0}, {1, 300, 400, 0}};
  int placementCount = -1000;  // stored count; -1000: the number of placements
  std::vector<std::string> images = {"a.png", "b.png"};
  int imageCount = -1000;
};

// Writes the tag, the version and the placement count, then 16 bytes per placement, then the image
// count and each name as an int32 length followed by its bytes with no terminator. The default
// file is 4 + 4 + 4 + 48 + 4 + 2 × 9 = 82 bytes.
Bytes Build(const LayoutFile& f) {
  Bytes b = {'K', 'Z', 'L', ' '};
  I32(b, f.version);
  I32(b, f.placementCount != -1000 ? f.placementCount : static_cast<int>(f.placements.size()));
  for (const KZL_PLACEMENT& p : f.placements) {
    I32(b, p.Image);
    I32(b, p.X);
    I32(b, p.Y);
    I32(b, p.Spare);
  }
  I32(b, f.imageCount != -1000 ? f.imageCount : static_cast<int>(f.images.size()));
  for (const std::string& name : f.images) {
    I32(b, static_cast<int32_t>(name.size()));
    b.insert(b.end(), name.begin(), name.end());
  }
  return b;
}

// Works in a folder of its own (the images load from the current folder); an empty layout table
// before and after every test.
class KzlTest : public RecordingTest {
 protected:
  // Changes into the temp folder first, since the layout's images load relative to the current
  // folder; a.png and b.png are the two images the default file names.
  void SetUp() override {
    RecordingTest::SetUp();
    cwd_ = std::filesystem::current_path().string();
    ASSERT_EQ(chdir(dir_.path().c_str()), 0);
    KZL_ClearAll();
    CapturedBoxes().clear();
    Win32_MessageBoxCapture(&CaptureBox);
    const std::vector<uint32_t> pixels(8 * 8, 0xFF804020);
    testimg::WriteFile(dir_ / "a.png", testimg::Png(8, 8, pixels, true));
    testimg::WriteFile(dir_ / "b.png", testimg::Png(8, 8, pixels, true));
  }
  // Clears the layouts before leaving the folder, then goes back to the folder the test began in.
  void TearDown() override {
    KZL_ClearAll();
    Win32_MessageBoxCapture(nullptr);
    if (chdir(cwd_.c_str()) != 0) ADD_FAILURE();
    RecordingTest::TearDown();
  }
  void WriteLayout(const std::string& name, const LayoutFile& f) { imgfile::Write(dir_ / name, Build(f)); }
  bool Logged(const std::string& text) { return log_.Contains(text); }

  TempFolder dir_;
  LogCapture log_;
  std::string cwd_;
};

// A released layout loses its placements and InUse, and the next Create reuses it. KZL_Count
// counts every slot made, so it is three after the reuse.
TEST_F(KzlTest, CreateTakesTheFirstLayoutNotInUse) {
  EXPECT_EQ(KZL_Create(), 0);
  EXPECT_EQ(KZL_Create(), 1);
  KZL_PlacementAdd(KZL_Get(0), 0, 1, 2, 3);
  KZL_Release(0);
  EXPECT_EQ(KZL_Get(0)->InUse, 0);
  EXPECT_TRUE(KZL_Get(0)->Placements.empty());
  EXPECT_EQ(KZL_Create(), 0);
  EXPECT_EQ(KZL_Create(), 2);
  EXPECT_EQ(KZL_Count(), 3);
  EXPECT_EQ(KZL_Get(3), nullptr);
  EXPECT_EQ(KZL_Get(-1), nullptr);
  KZL_ClearAll();
  EXPECT_EQ(KZL_Count(), 0);
}

// The extension is compared without regard to case. Any other name still returns a layout id, but
// that layout's lists stay empty.
TEST_F(KzlTest, TheExtensionDecidesWhetherTheBodyIsRead) {
  struct Case {
    const char* name;
    bool read;
  } cases[] = {{"l.kzl", true}, {"l.KZL", true}, {"l.Kzl", true}, {"l.txt", false}, {"l", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteLayout(c.name, LayoutFile{});
    const int id = KZL_LoadHere(c.name);
    ASSERT_GE(id, 0);
    const KZL_LAYOUT* l = KZL_Get(id);
    EXPECT_EQ(l->Placements.size(), c.read ? 3u : 0u);
    EXPECT_EQ(l->Images.size(), c.read ? 2u : 0u);
    if (c.read) {
      EXPECT_STREQ(l->Path, c.name);
      EXPECT_GE(l->Images[0].Handle, 0);
      EXPECT_GE(l->Images[1].Handle, 0);
      EXPECT_EQ(l->Placements[2].Y, 400);
      EXPECT_EQ(l->Placements[0].Spare, 7);
    }
  }
}

TEST_F(KzlTest, SaveThenLoadGivesTheSameLayout) {
  WriteLayout("in.kzl", LayoutFile{});
  const int id = KZL_LoadHere("in.kzl");
  KZL_LAYOUT* l = KZL_Get(id);
  l->Version = 0;
  ASSERT_TRUE(KZL_Save(l, (dir_ / "out.kzl").c_str()));
  // Save writes version 2012000 whatever Version held, and stores that value back in the record.
  EXPECT_EQ(l->Version, 2012000);
  Bytes written;
  ASSERT_TRUE(ByteStream_LoadFile((dir_ / "out.kzl").c_str(), &written));
  EXPECT_EQ(written, Build(LayoutFile{}));
  // Into the same layout again: its lists are replaced, not appended to.
  EXPECT_EQ(KZL_Load(id, "out.kzl"), id);
  EXPECT_EQ(KZL_Get(id)->Placements.size(), 3u);
  EXPECT_STREQ(KZL_Get(id)->Images[1].File, "b.png");
  EXPECT_FALSE(KZL_Save(l, (dir_ / "no/such/folder/x.kzl").c_str()));
}

// Each case must return -1 and leave layout id with its three placements and two images. Id 7
// names no layout and fails without a box or a line.
TEST_F(KzlTest, FailedLoadsReturnMinusOneAndKeepTheLayout) {
  WriteLayout("keep.kzl", LayoutFile{});
  const int id = KZL_LoadHere("keep.kzl");
  LayoutFile old, future, huge, negative, longName;
  old.version = 2011999;
  future.version = 2012001;
  huge.placementCount = 1000000;
  negative.imageCount = -1;
  longName.images[0].assign(256, 'a');
  WriteLayout("old.kzl", old);
  WriteLayout("future.kzl", future);
  WriteLayout("huge.kzl", huge);
  WriteLayout("negative.kzl", negative);
  WriteLayout("long.kzl", longName);
  struct Case {
    int id;
    const char* path;
    const char* box;
    const char* logged;
  } cases[] = {
      {7, "keep.kzl", nullptr, nullptr},
      {id, "", "ファイル名が指定されていません。", nullptr},
      {id, "missing.kzl", nullptr, "missing.kzl を開くことができませんでした。"},
      {id, "old.kzl", "KZL 2012 以上に対応しています。\n\nold.kzl", nullptr},
      {id, "future.kzl", "KZL形式のバージョンが新しいので", nullptr},
      {id, "huge.kzl", nullptr, "KZL 読み込み失敗 huge.kzl"},
      {id, "negative.kzl", nullptr, "画像数 -1"},
      {id, "long.kzl", nullptr, "ファイル名の長さ 256"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    CapturedBoxes().clear();
    EXPECT_EQ(KZL_Load(c.id, c.path), -1);
    EXPECT_EQ(KZL_Get(id)->Placements.size(), 3u);
    EXPECT_EQ(KZL_Get(id)->Images.size(), 2u);
    if (c.box) {
      ASSERT_EQ(CapturedBoxes().size(), 1u);
      // rfind at position 0 checks that the box text starts with the expected message.
      EXPECT_EQ(CapturedBoxes()[0].rfind(c.box, 0), 0u) << CapturedBoxes()[0];
    }
    if (c.logged) {
      EXPECT_TRUE(Logged(c.logged)) << c.logged;
    }
  }
  // No failed load adds a layout.
  EXPECT_EQ(KZL_Count(), 1);
  const Bytes whole = Build(LayoutFile{});
  KZL_LAYOUT l;
  // Every prefix of the good file, down to zero bytes, is refused.
  for (size_t n = 0; n < whole.size(); ++n) ASSERT_FALSE(KZL_ReadMemory(&l, whole.data(), n, "cut.kzl")) << n;
}

TEST_F(KzlTest, TheDrawSkipsPlacementsWithoutAnImage) {
  WriteLayout("d.kzl", LayoutFile{});
  KZL_LAYOUT* l = KZL_Get(KZL_LoadHere("d.kzl"));
  // Adds placements whose image index has no image; the default placement with image -1 has none
  // either.
  KZL_PlacementAdd(l, 2, 0, 0, 0);  // one past the two images
  KZL_PlacementAdd(l, 1000, 0, 0, 0);
  KZL_OffsetSet(l, 100, 50);
  D3D9_ClearRecordedCalls();
  KZL_Draw(l);
  const auto draws = ScreenDraws();
  // Only placements 0 and 2 draw, each as one four-vertex quad.
  ASSERT_EQ(draws.size(), 2u);
  ASSERT_EQ(draws[0].size(), 4u);
  // At offset + (x, y), on a back buffer 1.5 times the frame.
  EXPECT_NEAR(draws[0][0].x, 110 * 1.5f, 1.0f);
  EXPECT_NEAR(draws[0][0].y, 70 * 1.5f, 1.0f);
  EXPECT_NEAR(draws[1][0].x, 400 * 1.5f, 1.0f);
  EXPECT_NEAR(draws[1][0].y, 450 * 1.5f, 1.0f);
  KZL_Draw(nullptr);
}

}  // namespace
