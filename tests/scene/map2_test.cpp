// MAP2 tile maps: the two stored versions, refused files, the load's version rules, the default
// map's draw on the recording device and on the headless GL device.
#include "scene/map2.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/byte_stream.h"
#include "effect_fixture.h"
#include "support/image_builders.h"
#include "support/le_bytes.h"
#include "support/temp_folder.h"

namespace {

using test_bytes::Bytes;
using test_bytes::I32;

// The fields of one MAP2 file that Build turns into bytes, so that each test changes only the
// field it checks. The default is a 3 by 2 grid over two kinds, with the cells listed row by row.
struct MapFile {
  int version = 2008000;
  std::vector<std::pair<int, std::string>> kinds = {{1, "a.png"}, {0, "b.png"}};
  int kindCount = -1000;  // stored kind count; -1000: the number of kinds
  int columns = 3, rows = 2;
  std::vector<int> cells = {0, 1, 0, 1, 1, 0};
};

// Lays out the file in the order the reader takes it: the four-byte tag, the version, the kind
// count, then for each kind a flag byte, a 32-bit name length and the name bytes with no
// terminator, then columns, rows and every cell as a 32-bit value. The default comes to
// 4+4+4+2*(1+4+5)+4+4+6*4 = 64 bytes.
Bytes Build(const MapFile& m) {
  Bytes b = {'M', 'A', 'P', '2'};
  I32(b, m.version);
  // Any count other than the -1000 marker is written as given, so a file can claim a kind count
  // that the records after it do not match.
  I32(b, m.kindCount != -1000 ? m.kindCount : static_cast<int>(m.kinds.size()));
  for (const auto& k : m.kinds) {
    b.push_back(static_cast<uint8_t>(k.first));
    I32(b, static_cast<int32_t>(k.second.size()));
    b.insert(b.end(), k.second.begin(), k.second.end());
  }
  I32(b, m.columns);
  I32(b, m.rows);
  // The number of cells written is not tied to columns times rows, so a case can drop a cell and
  // leave the grid short.
  for (int c : m.cells) I32(b, c);
  return b;
}

// Restores the current folder and frees the map and its textures after every test.
class Map2Test : public RecordingTest {
 protected:
  // Saves the current folder because tests chdir into their temporary folder. It also empties the
  // captured message boxes and routes new boxes to CaptureBox, so a test can read the text of a
  // box.
  void SetUp() override {
    RecordingTest::SetUp();
    // With a null buffer, getcwd allocates the string itself, which is why it is released with
    // free.
    char* cwd = getcwd(nullptr, 0);
    cwd_ = cwd ? cwd : "";
    std::free(cwd);
    CapturedBoxes().clear();
    Win32_MessageBoxCapture(&CaptureBox);
  }
  void TearDown() override {
    // Frees the map, then releases every texture held in Map2Textures and resets each slot, so no
    // test sees the images of an earlier one.
    MAP2_Free();
    for (IMAGE_SLOT& slot : Map2Textures) {
      if (slot.Texture) slot.Texture->Release();
      slot = IMAGE_SLOT{};
    }
    Win32_MessageBoxCapture(nullptr);
    // Going back to the saved folder means later tests resolve relative names from the folder they
    // started in.
    if (chdir(cwd_.c_str()) != 0) ADD_FAILURE() << "cannot go back to " << cwd_;
    RecordingTest::TearDown();
  }
  bool Logged(const std::string& text) { return log_.Contains(text); }

  TempFolder dir_;
  LogCapture log_;
  std::string cwd_;
};

// Builds the same MapFile once as 2005000 and once as 2008000. Both must read to the same
// MAP2_DATA, byte for byte, apart from the Version field.
TEST_F(Map2Test, BothVersionsGiveTheSameMapRowByRow) {
  MapFile m;
  m.version = 2005000;
  const Bytes old = Build(m);
  m.version = 2008000;
  const Bytes current = Build(m);
  auto a = std::make_unique<MAP2_DATA>(), b = std::make_unique<MAP2_DATA>();
  ASSERT_TRUE(MAP2_ReadMemory(a.get(), 2005000, old.data(), old.size(), "old.map"));
  ASSERT_TRUE(MAP2_ReadMemory(b.get(), 2008000, current.data(), current.size(), "new.map"));
  EXPECT_EQ(a->Version, 2005000);
  // Once the versions match, the memcmp covers every other field of the two reads.
  a->Version = b->Version;
  EXPECT_EQ(std::memcmp(a.get(), b.get(), sizeof(MAP2_DATA)), 0);
  EXPECT_EQ(b->Columns, 3);
  EXPECT_EQ(b->Rows, 2);
  EXPECT_EQ(b->KindCount, 2);
  EXPECT_EQ(b->KindFlags[0], 1);
  EXPECT_STREQ(b->KindFiles[1], "b.png");
  // Tiles is indexed [row][column] and cell n goes to row n / 3, column n % 3, so Tiles[0][1] is
  // stored cell 1, which holds 1.
  EXPECT_EQ(b->Tiles[0][1], 1);
  EXPECT_EQ(b->Tiles[1][0], 1);  // the second row starts with the fourth stored cell
  EXPECT_EQ(b->Tiles[1][2], 0);
  // Saving writes the stored layout as 2008000.
  const std::string path = dir_ / "m.map";
  MAP2_DATA* map = MAP2_New();
  *map = *a;
  ASSERT_TRUE(MAP2_Save(map, path.c_str()));
  Bytes written;
  ASSERT_TRUE(ByteStream_LoadFile(path.c_str(), &written));
  EXPECT_EQ(written, current);
}

// Each case pushes one field past what the reader takes: more than 16 kinds, a negative count,
// more than 64 columns or rows, a name of 256 bytes, or fewer cells than the grid needs. A refused
// read must leave the target exactly as it was.
TEST_F(Map2Test, TheReaderRefusesWhatBreaksTheCapacities) {
  struct Case {
    const char* what;
    void (*change)(MapFile&);
  } cases[] = {
      {"17 kinds", [](MapFile& m) { m.kindCount = 17; }},
      {"negative kinds", [](MapFile& m) { m.kindCount = -1; }},
      {"65 columns", [](MapFile& m) { m.columns = 65; }},
      {"65 rows", [](MapFile& m) { m.rows = 65; }},
      {"negative columns", [](MapFile& m) { m.columns = -1; }},
      {"a 256-byte name", [](MapFile& m) { m.kinds[0].second.assign(256, 'a'); }},
      {"too few cells", [](MapFile& m) { m.cells.pop_back(); }},
  };
  auto map = std::make_unique<MAP2_DATA>();
  // A marker away from the default contents, so the memcmp also catches a read that wrote part of
  // the map before failing.
  map->Tiles[5][5] = 9;
  const MAP2_DATA before = *map;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MapFile m;
    c.change(m);
    const Bytes b = Build(m);
    EXPECT_FALSE(MAP2_ReadMemory(map.get(), 2008000, b.data(), b.size(), "bad.map"));
    EXPECT_EQ(std::memcmp(map.get(), &before, sizeof before), 0);
  }
  EXPECT_TRUE(Logged("MAP2 読み込み失敗 bad.map"));
  const Bytes whole = Build(MapFile{});
  // Every strict prefix of the 64-byte file, the empty one included, must be refused.
  for (size_t n = 0; n < whole.size(); ++n)
    ASSERT_FALSE(MAP2_ReadMemory(map.get(), 2008000, whole.data(), n, "cut.map")) << n;
  // A 255-byte name and the full grid are accepted.
  MapFile big;
  big.kinds[0].second.assign(255, 'a');
  big.columns = big.rows = 64;
  big.cells.assign(64 * 64, 1);
  const Bytes b = Build(big);
  EXPECT_TRUE(MAP2_ReadMemory(map.get(), 2008000, b.data(), b.size(), "big.map"));
  EXPECT_EQ(map->Tiles[63][63], 1);
}

// Only 2005000 and 2008000 load. 2006000 lies between them and fails without a box. A version
// below the range or above it shows one box, whose text starts with the expected prefix.
TEST_F(Map2Test, LoadReadsOnlyTheTwoVersions) {
  struct Case {
    int version;
    bool loads;
    const char* box;
  } cases[] = {
      {2005000, true, nullptr},
      {2008000, true, nullptr},
      {2006000, false, nullptr},
      {2004999, false, "ＭＡＰ２形式のバージョンが古いので"},
      {2008001, false, "ＭＡＰ２形式のバージョンが新しいので"},
  };
  // Moving into the temporary folder lets the bare name "v.map" find the file written there.
  ASSERT_EQ(chdir(dir_.path().c_str()), 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version);
    CapturedBoxes().clear();
    MapFile m;
    m.version = c.version;
    imgfile::Write(dir_ / "v.map", Build(m));
    MAP2_DATA* map = MAP2_New();
    EXPECT_EQ(MAP2_Load(map, "v.map"), c.loads);
    EXPECT_EQ(map->Columns, c.loads ? 3 : 0);
    if (c.box) {
      ASSERT_EQ(CapturedBoxes().size(), 1u);
      // rfind with start position 0 only matches at the beginning, so this is a starts-with test.
      EXPECT_EQ(CapturedBoxes()[0].rfind(c.box, 0), 0u) << CapturedBoxes()[0];
    } else {
      EXPECT_TRUE(CapturedBoxes().empty());
    }
  }
  // An empty name, a missing file and a null map are all refused. The first shows a box, and the
  // missing file leaves a log line.
  EXPECT_FALSE(MAP2_Load(Map2, ""));
  EXPECT_EQ(CapturedBoxes().back(), "ファイル名が指定されていません。");
  EXPECT_FALSE(MAP2_Load(Map2, "missing.map"));
  EXPECT_TRUE(Logged("missing.map を開くことができませんでした。"));
  EXPECT_FALSE(MAP2_Load(nullptr, "v.map"));
}

// Solid 4 x 4 PSD images for the two default kinds, in the current folder.
void DefaultKindImages(const TempFolder& dir) {
  // Writes a solid 4 by 4 image for each default kind. Each of the three planes is 16 bytes of a
  // single channel: shifts 16, 8 and 0 take red, green and blue, so 0x20A040 gives 0x20, 0xA0,
  // 0x40.
  for (const auto& [name, rgb] : {std::pair<const char*, uint32_t>{"草.psd", 0x20A040}, {"川.psd", 0x2040C0}}) {
    imgfile::PsdHeader h;
    h.width = h.height = 4;
    imgfile::Bytes b = imgfile::Psd(h);
    for (int plane = 0; plane < 3; ++plane) b.insert(b.end(), 16, static_cast<uint8_t>(rgb >> (16 - 8 * plane)));
    imgfile::Write(dir / name, b);
  }
  // The chdir comes last, so later loads by bare name look in the folder that holds the two
  // images.
  ASSERT_EQ(chdir(dir.path().c_str()), 0);
}

// The default map is 64 by 64, which gives 4096 quads. The cells of row 0 and column 0 must use
// one kind's texture and every other cell the other's.
TEST_F(Map2Test, TheDefaultMapDrawsEveryCellWithItsKindsTexture) {
  DefaultKindImages(dir_);
  MAP2_Default(MAP2_New());
  ASSERT_NE(Map2Textures[0].Texture, nullptr);
  ASSERT_NE(Map2Textures[1].Texture, nullptr);
  EXPECT_EQ(Map2->KindFlags[0], 1);
  D3D9_ClearRecordedCalls();
  MAP2_Draw(0, 0);
  // The texture bound before each quad.
  std::vector<double> bound;
  double last = -1;
  // Keeps the texture last set on stage 0 and records it for each DrawPrimitiveUP. It stays -1 if
  // no texture was set before a draw.
  for (const D3D9Call& c : D3D9_RecordedCalls()) {
    if (c.method == "SetTexture" && c.args.size() >= 2 && c.args[0] == 0) last = c.args[1];
    if (c.method == "DrawPrimitiveUP") bound.push_back(last);
  }
  ASSERT_EQ(bound.size(), 4096u);
  // Quads are drawn row by row, so index 0 is cell (0, 0) and index 65 is cell (1, 1).
  const double river = bound[0], grass = bound[64 + 1];
  EXPECT_NE(river, grass);
  int wrong = 0;
  for (int r = 0; r < 64; ++r)
    for (int c = 0; c < 64; ++c) wrong += bound[static_cast<size_t>(r * 64 + c)] != (r == 0 || c == 0 ? river : grass);
  EXPECT_EQ(wrong, 0);
  // The quad of row 1, column 2 covers its 32-pixel square (the back buffer is 1.5 times the frame).
  const std::vector<SCREEN_VERTEX> quad = Vertices<SCREEN_VERTEX>(Calls("DrawPrimitiveUP")[64 + 2]);
  ASSERT_EQ(quad.size(), 4u);
  EXPECT_NEAR(quad[0].x, 64 * 1.5f, 1.0f);
  EXPECT_NEAR(quad[0].y, 32 * 1.5f, 1.0f);
  EXPECT_NEAR(quad[2].x, 96 * 1.5f, 1.0f);
  EXPECT_FLOAT_EQ(quad[2].u, 1.0f);
  EXPECT_EQ(quad[0].color, 0xFFFFFFFFu);
}

// With four columns and one row, only four cells are looked at. Kind 16 lies past the kinds, -1 is
// negative and 5 has no texture, so only the cell of kind 0 draws a quad.
TEST_F(Map2Test, CellsOfKindsWithoutATextureAreSkipped) {
  DefaultKindImages(dir_);
  MAP2_DATA* map = MAP2_New();
  MAP2_Default(map);
  map->Columns = 4;
  map->Rows = 1;
  map->Tiles[0][0] = 16;
  map->Tiles[0][1] = -1;
  map->Tiles[0][2] = 5;  // a kind with no texture
  map->Tiles[0][3] = 0;
  D3D9_ClearRecordedCalls();
  MAP2_Draw(0, 0);
  EXPECT_EQ(Calls("DrawPrimitiveUP").size(), 1u);
  // Without a map nothing is drawn.
  MAP2_Free();
  D3D9_ClearRecordedCalls();
  MAP2_Draw(0, 0);
  EXPECT_TRUE(Calls("DrawPrimitiveUP").empty());
}

// Runs the default map on the headless GL device and cleans up as Map2Test does, without message
// box capture.
class Map2Pixels : public PixelTest {
 protected:
  void TearDown() override {
    MAP2_Free();
    for (IMAGE_SLOT& slot : Map2Textures) {
      if (slot.Texture) slot.Texture->Release();
      slot = IMAGE_SLOT{};
    }
    if (chdir(cwd_.c_str()) != 0) ADD_FAILURE();
    PixelTest::TearDown();
  }
  TempFolder dir_;
  // Set when the fixture is constructed, before the test body changes folder.
  std::string cwd_ = std::filesystem::current_path().string();
};

TEST_F(Map2Pixels, TheDefaultMapShowsTheRiverAlongItsFirstRowAndColumn) {
  DefaultKindImages(dir_);
  MAP2_Default(MAP2_New());
  Begin();
  MAP2_Draw(0, 0);
  const PixelImage img = End();
  // The two fills written by DefaultKindImages, fully opaque.
  const D3DCOLOR river = D3DCOLOR_ARGB(255, 0x20, 0x40, 0xC0), grass = D3DCOLOR_ARGB(255, 0x20, 0xA0, 0x40);
  struct Cell {
    int row, column;
    D3DCOLOR want;
  } cells[] = {{0, 0, river}, {0, 20, river}, {15, 0, river}, {1, 1, grass}, {10, 30, grass}, {21, 39, grass}};
  for (const Cell& c : cells) {
    // The centre of the cell, in back-buffer pixels (1.5 per authored pixel).
    const UINT x = static_cast<UINT>((32 * c.column + 16) * 1.5f), y = static_cast<UINT>((32 * c.row + 16) * 1.5f);
    // Each channel may be off by 2 to allow for filtering on the GL device.
    EXPECT_TRUE(ColorNear(img.At(x, y), c.want, 2))
        << "row " << c.row << " column " << c.column << ": " << ColorText(img.At(x, y));
  }
}

}  // namespace
