// The image tables: slots, handles, loads and releases, the draws' quads and colours, the KZB
// texture load, and the draws' pixels on the headless device.
#include <cmath>

#include "models/model3.h"
#include "models/model3_state.h"
#include "models/model_mesh.h"
#include "support/image_builders.h"
#include "support/image_files.h"
#include "support/log_sink.h"
#include "support/render_fixture.h"

namespace {

// 64 × 32, in 8 × 8 blocks of different colours (no black, which the colour key would take).
D3DCOLOR BlockColor(int bx, int by) { return D3DCOLOR_ARGB(255, 40 + bx * 25, 40 + by * 50, 128); }
// The pixels are stored row by row, 64 to a row.
std::vector<uint32_t> BlockImage() {
  std::vector<uint32_t> p(64 * 32);
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 64; ++x) p[y * 64 + x] = BlockColor(x / 8, y / 8);
  return p;
}

class ImageTables : public RecordingTest {
 protected:
  void SetUp() override {
    RecordingTest::SetUp();
    // Text scale 1 keeps the recorded corners in authored pixels: a 64 × 32 image drawn at (100,
    // 50) ends at (164, 82).
    KZ.TextScaleX = KZ.TextScaleY = 1.0f;
    testimg::WriteFile(dir_ / "a.png", testimg::Png(64, 32, BlockImage(), true));
    path_ = dir_ / "a.png";
  }
  int Load() { return Image_Load(path_.c_str()); }
  // Returns an empty quad when nothing has been drawn on screen yet.
  std::vector<SCREEN_VERTEX> LastQuad() {
    auto draws = ScreenDraws();
    return draws.empty() ? std::vector<SCREEN_VERTEX>{} : draws.back();
  }

  TempFolder dir_;
  std::string path_;
};

// A load takes the lowest free slot: after slot 2 is released the next load gets 2 and the one
// after gets 5.
TEST_F(ImageTables, AReleasedSlotIsTheNextOneLoaded) {
  int handles[5];
  for (int i = 0; i < 5; ++i) {
    handles[i] = Load();
    EXPECT_EQ(handles[i], i);
    EXPECT_EQ(ImageHandles[i], i);
  }
  Image_Release(&handles[2]);
  EXPECT_EQ(handles[2], -1);
  EXPECT_EQ(SysState.ImageTable[2].Used, 0);
  EXPECT_EQ(SysState.ImageTable[2].Texture, nullptr);
  EXPECT_EQ(Load(), 2);
  EXPECT_EQ(Load(), 5);
}

TEST_F(ImageTables, SizesOfUsedFreeAndInvalidSlots) {
  int used = Load();
  int freed = Load();
  Image_Release(&freed);
  // Release wrote -1 into freed, so the index is put back to ask about the freed slot itself.
  freed = 1;
  const int none = -1, past = 7;
  struct Case {
    const int* handle;
    float w, h;
  };
  // Every case but the used slot reports 0 × 0: a freed slot, -1, an index past the table, and a
  // null handle pointer.
  for (Case c : {Case{&used, 64, 32}, Case{&freed, 0, 0}, Case{&none, 0, 0}, Case{&past, 0, 0}, Case{nullptr, 0, 0}}) {
    D3DXVECTOR2 size{-1, -1};
    Image_SizeGet(c.handle, &size);
    EXPECT_EQ(size.x, c.w);
    EXPECT_EQ(size.y, c.h);
  }
}

TEST_F(ImageTables, AFailedLoadKeepsItsSlotUsedAt32By32) {
  LogCapture log;
  const std::string missing = dir_ / "missing.png";
  // A failed load returns -1 but keeps its slot used, with a 32 × 32 size and a handle of -1.
  EXPECT_EQ(Image_Load(missing.c_str()), -1);
  ASSERT_EQ(SysState.ImageTable.size(), 1u);
  EXPECT_EQ(SysState.ImageTable[0].Used, 1);
  EXPECT_EQ(SysState.ImageTable[0].Info.Width, 32u);
  EXPECT_EQ(SysState.ImageTable[0].Info.Height, 32u);
  EXPECT_EQ(ImageHandles[0], -1);
  EXPECT_FALSE(log.Lines().empty());

  int handle = 5;
  EXPECT_EQ(Image_LoadHandle(&handle, missing.c_str()), -1);
  EXPECT_EQ(handle, -1);
  EXPECT_EQ(Image_LoadFolder(dir_.path().c_str(), "missing.png"), -1);
  EXPECT_EQ(SysState.ImageTable.size(), 3u);
  // The three failed loads took slots 0 to 2, so the first good load gets slot 3.
  EXPECT_EQ(Load(), 3);  // failed slots stay taken
}

TEST_F(ImageTables, LoadsRecordTheirNamesAndHandles) {
  const int a = Image_LoadFolder(dir_.path().c_str(), "a.png");
  ASSERT_EQ(a, 0);
  const IMAGE_SLOT& slot = SysState.ImageTable[0];
  EXPECT_STREQ(slot.Name, "a.png");
  EXPECT_STREQ(slot.File, "a.png");
  EXPECT_EQ(std::string(slot.Folder), dir_.path());
  // The folder and file are joined with a backslash.
  EXPECT_EQ(std::string(slot.Path), dir_.path() + "\\a.png");
  EXPECT_EQ(ImageHandles[0], 0);

  int handle = -1;
  EXPECT_EQ(Image_LoadHandle(&handle, path_.c_str()), 1);
  EXPECT_EQ(handle, 1);
  EXPECT_EQ(ImageHandles[1], -1);  // the handle table is not touched
  // A load by handle records the full path as the name and leaves the folder empty.
  EXPECT_EQ(std::string(SysState.ImageTable[1].Name), path_);
  EXPECT_STREQ(SysState.ImageTable[1].Folder, "");

  // A reused slot forgets the names of its previous image.
  int first = 0;
  Image_Release(&first);
  // Slot 0 is reused by a plain Load, which records no file name, and the old "a.png" is gone.
  EXPECT_EQ(Load(), 0);
  EXPECT_STREQ(SysState.ImageTable[0].File, "");
}

TEST_F(ImageTables, HandlesAreRecordedForTheFirst1024SlotsOnly) {
  // Allocating IMAGE_HANDLE_COUNT slots first puts the next load at 1024. That slot is past the
  // handle table, yet it still loads and draws.
  for (int i = 0; i < IMAGE_HANDLE_COUNT; ++i) Image_SlotAlloc();
  const int index = Load();
  EXPECT_EQ(index, 1024);
  EXPECT_TRUE(Image_Draw(&index, 0, 0));
  Image_ReleaseAll();
  EXPECT_TRUE(SysState.ImageTable.empty());
}

TEST_F(ImageTables, DrawsRefuseInvalidHandlesAndFreeSlots) {
  int freed = Load();
  Image_Release(&freed);
  freed = 0;
  const int none = -1, past = 50, negative = -7;
  D3D9_ClearRecordedCalls();
  const int* handles[] = {nullptr, &none, &past, &negative, &freed};
  // Each draw must refuse a null pointer, -1, an index past the table, a negative index and a
  // freed slot.
  for (const int* h : handles) {
    EXPECT_FALSE(Image_Draw(h, 0, 0));
    EXPECT_FALSE(Image_DrawColor(h, 0, 0, 1, 2, 3, 4));
    EXPECT_FALSE(Image_DrawEx(h, 0, 0, 10.0f, 1.0f, 1.0f, 1, 2, 3, 4));
    EXPECT_FALSE(Image_DrawRot(h, 0, 0, 10.0, 1, 2, 3, 4));
    EXPECT_FALSE(Image_DrawQuad(h, 0, 0, 1, 0, 1, 1, 0, 1, 1, 2, 3, 4));
  }
  EXPECT_TRUE(Calls("DrawPrimitiveUP").empty());
  // The texel-position draw does not ask for the used byte, but for the range.
  EXPECT_FALSE(Image_DrawUV(&past, 0, 0, 1, 0, 1, 1, 0, 1, 0, 0, 1, 0, 1, 1, 0, 1, 255, 255, 255, 255));
  EXPECT_TRUE(Image_DrawUV(&freed, 0, 0, 1, 0, 1, 1, 0, 1, 0, 0, 1, 0, 1, 1, 0, 1, 255, 255, 255, 255));
  // The second table is empty, so index 0 and -1 are both refused.
  EXPECT_FALSE(Image2_Draw(0, 0, 0));
  EXPECT_FALSE(Image2_DrawFlip(-1, 0, 0, 1, 1));
}

TEST_F(ImageTables, QuadCornersTextureCoordinatesAndColours) {
  const int h = Load();
  using C = std::array<float, 4>;  // x, y, u, v
  auto corners = [&] {
    std::vector<C> out;
    for (const SCREEN_VERTEX& v : LastQuad()) out.push_back({v.x, v.y, v.u, v.v});
    return out;
  };
  ASSERT_TRUE(Image_Draw(&h, 100, 50));
  EXPECT_EQ(corners(), (std::vector<C>{{100, 50, 0, 0}, {164, 50, 1, 0}, {164, 82, 1, 1}, {100, 82, 0, 1}}));
  EXPECT_EQ(LastQuad()[0].color, 0xFFFFFFFFu);
  auto binds = Calls("SetTexture");
  ASSERT_FALSE(binds.empty());
  EXPECT_NE(binds.back().args[1], 0);

  // Scale 2 about (200, 200) makes a 128 × 64 quad from 136 to 264 and from 168 to 232. The
  // texture coordinates are inset to 0.01 and 0.99.
  ASSERT_TRUE(Image_DrawEx(&h, 200, 200, 0.0f, 2.0f, 2.0f, 300, 10, 20, 30));
  EXPECT_EQ(
      corners(),
      (std::vector<C>{
          {136, 168, 0.01f, 0.01f}, {264, 168, 0.99f, 0.01f}, {264, 232, 0.99f, 0.99f}, {136, 232, 0.01f, 0.99f}}));
  // The red of 300 keeps its low byte: 300 − 256 = 44.
  EXPECT_EQ(LastQuad()[0].color, D3DCOLOR_ARGB(30, 44, 10, 20));  // as passed: the low byte

  ASSERT_TRUE(Image_DrawColor(&h, 0, 0, -5, 10, 400, 300));
  // DrawColor clamps each channel: −5 becomes 0 and 400 becomes 255.
  EXPECT_EQ(LastQuad()[2].color, D3DCOLOR_ARGB(255, 0, 10, 255));  // clamped
  EXPECT_FLOAT_EQ(LastQuad()[2].u, 0.99f);

  // A quarter turn clockwise on screen: corner 0 (-32, -16) goes to (16, -32), less what the
  // truncation of the sine's rounding takes.
  ASSERT_TRUE(Image_DrawRot(&h, 500, 300, 90.0, 255, 255, 255, 255));
  auto q = corners();
  EXPECT_NEAR(q[0][0], 516, 1);
  EXPECT_NEAR(q[0][1], 268, 1);
  EXPECT_NEAR(q[2][0], 484, 1);
  EXPECT_NEAR(q[2][1], 332, 1);

  ASSERT_TRUE(Image_DrawQuad(&h, 1, 2, 30, 4, 50, 60, 7, 80, 1, 2, 3, 4));
  EXPECT_EQ(
      corners(),
      (std::vector<C>{{1, 2, 0.01f, 0.01f}, {30, 4, 0.99f, 0.01f}, {50, 60, 0.99f, 0.99f}, {7, 80, 0.01f, 0.99f}}));

  // Screen positions are truncated (10.9 to 10, 20.2 to 20). Texel positions are divided by the
  // image size: 16/64 = 0.25, 8/32 = 0.25, 48/64 = 0.75, 24/32 = 0.75.
  ASSERT_TRUE(Image_DrawUV(&h, 10.9, 20.2, 40, 20, 40, 60, 10, 60, 16, 8, 48, 8, 48, 24, 16, 24, 255, 255, 255, 255));
  EXPECT_EQ(
      corners(),
      (std::vector<C>{{10, 20, 0.25f, 0.25f}, {40, 20, 0.75f, 0.25f}, {40, 60, 0.75f, 0.75f}, {10, 60, 0.25f, 0.75f}}));
}

TEST_F(ImageTables, TextureSetBindsTheSlotsTextureOrNone) {
  const int h = Load();
  D3D9_ClearRecordedCalls();
  // A valid handle binds its texture; -1 and 99 each bind no texture.
  Image_TextureSet(h);
  Image_TextureSet(-1);
  Image_TextureSet(99);
  auto binds = Calls("SetTexture");
  ASSERT_EQ(binds.size(), 3u);
  EXPECT_NE(binds[0].args[1], 0);
  EXPECT_EQ(binds[1].args[1], 0);
  EXPECT_EQ(binds[2].args[1], 0);
}

TEST_F(ImageTables, TheSecondTableFlipsAndClamps) {
  const std::string missing = dir_ / "missing.png";
  // A failed load in the second table still adds an entry, but one marked unused with a 32-wide
  // size, so drawing it is refused.
  EXPECT_EQ(Image2_Load(missing.c_str()), -1);
  ASSERT_EQ(Image2_Count(), 1);
  EXPECT_EQ(SysState.ImageTable2[0]->Used, 0);
  EXPECT_EQ(SysState.ImageTable2[0]->Info.Width, 32u);
  EXPECT_FALSE(Image2_Draw(0, 0, 0));
  EXPECT_EQ(Image2_LoadFolder(dir_.path().c_str(), "a.png"), 1);
  EXPECT_EQ(*SysState.Image2Ids[1], 1);
  EXPECT_EQ(SysState.ImageTable2[1]->Used, 1);
  EXPECT_FALSE(Image2_Draw(2, 0, 0));

  struct Case {
    uint8_t h, v;
    float u0, v0;  // corner 0
  };
  // The horizontal flag swaps u and the vertical flag swaps v, so corner 0 takes the inset edge
  // values and corner 2 the opposite ones. The right edge is 10 + 64 = 74.
  for (Case c :
       {Case{0, 0, 0.01f, 0.01f}, Case{1, 0, 0.99f, 0.01f}, Case{0, 1, 0.01f, 0.99f}, Case{1, 1, 0.99f, 0.99f}}) {
    D3D9_ClearRecordedCalls();
    ASSERT_TRUE(Image2_DrawFlip(1, 10, 20, c.h, c.v));
    auto q = LastQuad();
    ASSERT_EQ(q.size(), 4u);
    EXPECT_FLOAT_EQ(q[0].u, c.u0);
    EXPECT_FLOAT_EQ(q[0].v, c.v0);
    EXPECT_NEAR(q[2].u, 1.0f - c.u0, 1e-6);
    EXPECT_NEAR(q[2].v, 1.0f - c.v0, 1e-6);
    EXPECT_FLOAT_EQ(q[2].x, 74.0f);
    EXPECT_EQ(q[0].color, 0xFFFFFFFFu);
    auto texts = D3D9_RecordedCallTexts("SetSamplerState");
    // States 1 and 2 are the U and V address modes, and 3 is clamp.
    EXPECT_EQ(texts, (std::vector<std::string>{"SetSamplerState(0, 1, 3)", "SetSamplerState(0, 2, 3)"}));
  }
}

TEST_F(ImageTables, ReleaseAllEmptiesBothTablesAndTheHandles) {
  Load();
  Load();
  Image2_Load(path_.c_str());
  Image_ReleaseAll();
  EXPECT_TRUE(SysState.ImageTable.empty());
  EXPECT_EQ(Image2_Count(), 0);
  EXPECT_TRUE(SysState.Image2Ids.empty());
  EXPECT_EQ(ImageHandles[0], -1);
  EXPECT_EQ(ImageHandles[1], -1);
  // With both tables emptied and the handles reset, loading starts again from slot 0.
  EXPECT_EQ(Load(), 0);
}

TEST_F(ImageTables, KzbTexturesUseTheFixedKeyAndRecordTheirSize) {
  // A black pixel and a red pixel. The draw's fixed key turns the black one transparent even
  // though the SysState key is set to red.
  testimg::WriteFile(dir_ / "k.bmp", imgfile::Bmp(2, 1, {0xFF000000, 0xFFFF0000}));
  SysState.ColorKey[0] = 255;  // the SysState key (red) is not the one used
  KZB_OBJECT* object = new KZB_OBJECT{};
  KZB_Table[4] = object;
  const std::string path = dir_ / "k.bmp";
  KZB_TexLoad(4, 255, path.c_str());
  KZB_TexLoad(4, 255, path.c_str());  // the second load replaces the first
  ASSERT_NE(KZB_Textures[4][255], nullptr);
  imgfile::TexelImage t = imgfile::ReadTexture(KZB_Textures[4][255]);
  EXPECT_EQ(t.At(0, 0), 0u);
  EXPECT_EQ(t.At(1, 0), 0xFFFF0000u);
  EXPECT_EQ(object->Textures[255].Width, 2);
  EXPECT_EQ(object->Textures[255].Height, 1);

  LogCapture log;
  // A missing file leaves the texture entry null without logging anything.
  KZB_TexLoad(4, 255, (dir_ / "missing.bmp").c_str());
  EXPECT_EQ(KZB_Textures[4][255], nullptr);
  EXPECT_TRUE(log.Lines().empty());
  // Slots are accepted from 0 to 31 and numbers from 0 to 255; each pair here lies just outside
  // one of those ranges.
  for (auto [slot, number] : {std::pair{-1, 0}, std::pair{32, 0}, std::pair{0, -1}, std::pair{0, 256}})
    KZB_TexLoad(slot, number, path.c_str());  // refused, nothing written
  SysState.ColorKey[0] = 0;
  KZB_Table[4] = nullptr;
  delete object;
}

class ModelTextures : public ImageTables {
 protected:
  void SetUp() override {
    ImageTables::SetUp();
    // The model lock is initialised once if it has not been already, before a model is allocated.
    if (!KZ.Model3Lock.impl) InitializeCriticalSection(&KZ.Model3Lock);
    id_ = Model3_Alloc();
    ASSERT_GE(id_, 0);
    // The model's own texture list has three entries, which the state's lists must at least match
    // after a load.
    Model3_Get(id_)->Textures.resize(3);
  }
  void TearDown() override {
    Model3_FreeAll();
    ImageTables::TearDown();
  }
  int id_ = -1;
};

TEST_F(ModelTextures, ALoadGrowsTheStatesListsAndRecordsTheSize) {
  MODEL3_STATE* state = Model3_StateGet(id_);
  ASSERT_NE(state, nullptr);
  Model3_TexLoad(id_, 2, path_.c_str());
  ASSERT_GE(state->Textures.size(), 3u);
  ASSERT_GE(state->ImageInfos.size(), 3u);
  EXPECT_NE(state->Textures[2], nullptr);
  EXPECT_EQ(state->ImageInfos[2].Width, 64u);
  EXPECT_EQ(Model3_Get(id_)->Textures[2].Width, 64);
  EXPECT_EQ(Model3_Get(id_)->Textures[2].Height, 32);

  // A number past the model's own texture list still loads into the state.
  Model3_TexLoad(id_, 200, path_.c_str());
  // The state's lists grow to number + 1 entries, while the model's own list stays at 3.
  ASSERT_EQ(state->Textures.size(), 201u);
  EXPECT_NE(state->Textures[200], nullptr);
  EXPECT_EQ(Model3_Get(id_)->Textures.size(), 3u);

  // Loading again replaces the texture.
  Model3_TexLoad(id_, 2, path_.c_str());
  EXPECT_NE(state->Textures[2], nullptr);
}

TEST_F(ModelTextures, NumbersOutsideTheRangeAndMissingModelsLoadNothing) {
  MODEL3_STATE* state = Model3_StateGet(id_);
  const size_t before = state->Textures.size();
  // Numbers from 256 up and below 0 are refused and the lists keep their length.
  for (int number : {256, 1000, -1, -300}) Model3_TexLoad(id_, number, path_.c_str());
  EXPECT_EQ(state->Textures.size(), before);
  Model3_TexLoad(9999, 1, path_.c_str());
  Model3_TexLoad(-1, 1, path_.c_str());
  // Missing model ids load nothing, and a missing file leaves entry 1 null.
  Model3_TexLoad(id_, 1, (dir_ / "missing.png").c_str());
  ASSERT_GE(state->Textures.size(), 2u);
  EXPECT_EQ(state->Textures[1], nullptr);
}

// ---- Pixels ----

class ImagePixels : public PixelTest {
 protected:
  void SetUp() override {
    PixelTest::SetUp();
    testimg::WriteFile(dir_ / "a.png", testimg::Png(64, 32, BlockImage(), true));
    handle_ = Image_Load((dir_ / "a.png").c_str());
    // The headless device starts with an empty table, so the first load is slot 0.
    ASSERT_EQ(handle_, 0);
  }
  TempFolder dir_;
  int handle_ = -1;
};

// The block a pixel shows when the image is stretched from origin by 1.5; either neighbour of a
// sampling boundary is accepted.
bool ShowsBlock(D3DCOLOR pixel, int px, int py, int originX, int originY) {
  // Two sample positions are tried because a pixel near a texel edge may sample either neighbour.
  // An offset of 1 pixel gives texel 0 without the shift and texel 1 with it; the pixel passes if
  // it shows the block of either.
  for (double shift : {0.0, 0.5}) {
    const int tx = static_cast<int>((px - originX + shift) / 1.5), ty = static_cast<int>((py - originY + shift) / 1.5);
    if (tx >= 0 && tx < 64 && ty >= 0 && ty < 32 && pixel == BlockColor(tx / 8, ty / 8)) return true;
  }
  return false;
}

TEST_F(ImagePixels, AnImageCoversExactlyItsScaledPixelsWithItsColours) {
  Begin();
  ASSERT_TRUE(Image_Draw(&handle_, 100, 50));
  PixelImage img = End();
  int wrong = 0;
  for (int y = 60; y < 140; ++y)
    for (int x = 140; x < 260; ++x) {
      // Drawn at (100, 50) and scaled by 1.5, the 64 × 32 image covers pixels 150 to 245 and 75 to
      // 122. Everything around it must stay black.
      const bool inside = x >= 150 && x <= 245 && y >= 75 && y <= 122;
      const D3DCOLOR p = img.At(x, y);
      const bool ok = inside ? ShowsBlock(p, x, y, 150, 75) : p == 0xFF000000;
      // Only the first eight wrong pixels are reported, so one failure does not flood the output.
      if (!ok && wrong++ < 8) ADD_FAILURE() << "(" << x << ", " << y << ") " << ColorText(p);
    }
  EXPECT_EQ(wrong, 0);
}

TEST_F(ImagePixels, AScaledImageCoversItsScaledExtent) {
  Begin();
  ASSERT_TRUE(Image_DrawEx(&handle_, 200, 200, 0.0f, 2.0f, 2.0f, 255, 255, 255, 255));
  PixelImage img = End();
  // Authored 136..264 × 168..232: pixels 204..395 × 252..347.
  EXPECT_NE(img.At(204, 252), 0xFF000000u);
  EXPECT_NE(img.At(395, 347), 0xFF000000u);
  EXPECT_EQ(img.At(203, 300), 0xFF000000u);
  EXPECT_EQ(img.At(396, 300), 0xFF000000u);
  EXPECT_EQ(img.At(300, 251), 0xFF000000u);
  EXPECT_EQ(img.At(300, 348), 0xFF000000u);
}

TEST_F(ImagePixels, AnAlphaAbove255DrawsOpaque) {
  Begin();
  ASSERT_TRUE(Image_DrawColor(&handle_, 100, 50, 255, 255, 255, 300));
  PixelImage img = End();
  const D3DCOLOR p = img.At(160, 85) | 0xFF000000;
  // DrawColor clamps an alpha of 300 to 255, so block (0, 0) shows at full strength.
  EXPECT_TRUE(ColorNear(p, BlockColor(0, 0), 1)) << ColorText(p);
}

TEST_F(ImagePixels, BothFlipsShowTheImageTurnedHalfWay) {
  // Marked corners: red top left, green top right, blue bottom left, yellow bottom right.
  std::vector<uint32_t> marks(64 * 32, 0xFF808080);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) {
      marks[y * 64 + x] = 0xFFFF0000;
      marks[y * 64 + 56 + x] = 0xFF00FF00;
      marks[(24 + y) * 64 + x] = 0xFF0000FF;
      marks[(24 + y) * 64 + 56 + x] = 0xFFFFFF00;
    }
  testimg::WriteFile(dir_ / "marks.png", testimg::Png(64, 32, marks, true));
  const int index = Image2_Load((dir_ / "marks.png").c_str());
  const int handle = Image_Load((dir_ / "marks.png").c_str());
  ASSERT_EQ(index, 0);
  Begin();
  ASSERT_TRUE(Image2_DrawFlip(index, 100, 100, 1, 1));
  // Turning by 180 degrees about the image centre (532, 116) puts it at 500 to 564 authored, which
  // is 750 to 845 on screen at scale 1.5. The flipped draw at (100, 100) covers 150 to 245.
  ASSERT_TRUE(Image_DrawRot(&handle, 500 + 32, 100 + 16, 180.0, 255, 255, 255, 255));
  PixelImage img = End();
  // Each drawn region's corners, 4 pixels in: the flipped and the turned image agree.
  for (int left : {150, 750}) {
    const int top = 150, right = left + 95, bottom = top + 47;
    EXPECT_EQ(img.At(left + 4, top + 4), 0xFFFFFF00u) << left;
    EXPECT_EQ(img.At(right - 4, top + 4), 0xFF0000FFu) << left;
    EXPECT_EQ(img.At(left + 4, bottom - 4), 0xFF00FF00u) << left;
    EXPECT_EQ(img.At(right - 4, bottom - 4), 0xFFFF0000u) << left;
    // The grey centre shows that only the corners moved and the middle of the image stayed in
    // place.
    EXPECT_EQ(img.At(left + 48, top + 24), 0xFF808080u) << left;
  }
}

}  // namespace
