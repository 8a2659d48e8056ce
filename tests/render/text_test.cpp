// The text queue and the screen font: scaling, queueing, cutting, the flush with its font changes,
// the movie subtitles, and a drawn line's pixels.
#include <algorithm>
#include <climits>
#include <iterator>

#include "scene/kzv_movie.h"
#include "support/render_fixture.h"

namespace {

// Fixture for the queue tests. Its helpers read the current screen font's settings and sum up the
// screen draws recorded since the last clear, so a test can check where a flush put its glyphs.
class TextQueueTest : public RecordingTest {
 protected:
  // The Subtitles tests point Movie.Items at their own fixture member. Clearing the movie here
  // means no later test meets a loaded movie whose item pointer outlives its fixture.
  void TearDown() override {
    Movie.Loaded = 0;
    Movie.Items.clear();
    Movie.TextCount = 0;
    RecordingTest::TearDown();
  }
  // With no text font, this records a failure but does not stop the test. It returns an all-zero
  // LOGFONTA, so each field the caller compares then fails as well.
  static LOGFONTA LogFont() {
    LOGFONTA lf{};
    EXPECT_NE(D3DApp.TextFont, nullptr);
    if (D3DApp.TextFont) D3DApp.TextFont->GetLogFont(&lf);
    return lf;
  }
  // Fonts made while drawing: every new font makes its glyph page on its first draw.
  static int FontPagesMade() { return static_cast<int>(Calls("CreateTexture").size()); }

  // The edges start inverted, so the first vertex sets all four. `draws` counts vertices, not draw
  // calls.
  struct Box {
    float left = 1e9f, top = 1e9f, right = -1e9f, bottom = -1e9f;
    D3DCOLOR color = 0;
    int draws = 0;
  };
  // The extent of the glyph quads drawn since the last clear.
  static Box Drawn() {
    Box b;
    for (const auto& draw : ScreenDraws())
      for (const SCREEN_VERTEX& v : draw) {
        b.left = std::min(b.left, v.x);
        b.top = std::min(b.top, v.y);
        b.right = std::max(b.right, v.x);
        b.bottom = std::max(b.bottom, v.y);
        // Only the last vertex's colour is kept, so a colour check assumes every quad of the line
        // shares one colour.
        b.color = v.color;
        ++b.draws;
      }
    return b;
  }
};

// With the fixture's device and scaling on, size 1 gives a scale of 1.5 on both axes and a font
// height of 31. With scaling off the scale is 1, and size 2 gives height 42.
TEST_F(TextQueueTest, TheFontFollowsTheBackBufferAndTheScalingSwitch) {
  Font_Create(1.0f);
  EXPECT_FLOAT_EQ(KZ.TextScaleX, 1.5f);
  EXPECT_FLOAT_EQ(KZ.TextScaleY, 1.5f);
  LOGFONTA lf = LogFont();
  EXPECT_EQ(lf.lfHeight, 31);
  EXPECT_EQ(lf.lfWidth, 0);
  EXPECT_EQ(lf.lfWeight, FW_NORMAL);
  EXPECT_EQ(lf.lfCharSet, SHIFTJIS_CHARSET);
  EXPECT_EQ(lf.lfOutPrecision, OUT_TT_PRECIS);
  EXPECT_EQ(lf.lfQuality, PROOF_QUALITY);
  EXPECT_EQ(lf.lfPitchAndFamily, FF_MODERN | FIXED_PITCH);
  EXPECT_STREQ(lf.lfFaceName, "ＭＳ 明朝");

  KZ.ScreenScaling = 0;
  Font_Create(2.0f);
  EXPECT_FLOAT_EQ(KZ.TextScaleX, 1.0f);
  EXPECT_FLOAT_EQ(KZ.TextScaleY, 1.0f);
  EXPECT_EQ(LogFont().lfHeight, 42);
  EXPECT_FLOAT_EQ(ScreenFontSize, 2.0f);
}

// Positions are multiplied by the text scale when the line is queued, so (100, 100) at 1.5 is
// stored as (150, 150). The colour and size set before the call travel with the item.
TEST_F(TextQueueTest, PrintQueuesScaledPositionsWithTheCurrentColourAndSize) {
  Font_Create(1.0f);
  Text_ColorSet(1, 2, 3, 4);
  Text_SizeSet(1.5f);
  Text_Print(100, 100, "HP %d/%d", 5, 999);
  ASSERT_EQ(TextQueue.Items.size(), 1u);
  const TEXT_ITEM& item = TextQueue.Items[0];
  EXPECT_STREQ(item.Text, "HP 5/999");
  EXPECT_EQ(item.X, 150);
  EXPECT_EQ(item.Y, 150);
  EXPECT_EQ(item.R, 1);
  EXPECT_EQ(item.A, 4);
  EXPECT_FLOAT_EQ(item.Size, 1.5f);

  D3DApp.LoopFlag = 1;  // the loop's frame flag: nothing is queued
  Text_Print(0, 0, "x");
  EXPECT_EQ(TextQueue.Items.size(), 1u);
}

// The queued text keeps at most 255 bytes and is never cut inside a multi-byte character. The
// second and third cases show the cut moving back to the last whole character.
TEST_F(TextQueueTest, ALongTextIsCutAtACharacterBoundary) {
  std::string kana;
  for (int i = 0; i < 100; ++i) kana += "あ";  // 300 bytes
  struct Case {
    std::string text;
    std::string expected;
  };
  const Case cases[] = {
      {kana, kana.substr(0, 255)},                // 85 whole characters
      {"a" + kana, "a" + kana.substr(0, 252)},    // the character at bytes 253..255 straddles 255
      {"ab" + kana, "ab" + kana.substr(0, 252)},  // the one at bytes 254..256 too
      {std::string(400, 'x'), std::string(255, 'x')},
  };
  // All four lines are queued before any check, so each case also shows that the queue keeps every
  // line in order.
  for (const Case& c : cases) Text_Print(0, 0, "%s", c.text.c_str());
  ASSERT_EQ(TextQueue.Items.size(), std::size(cases));
  for (size_t i = 0; i < std::size(cases); ++i)
    EXPECT_EQ(std::string(TextQueue.Items[i].Text), cases[i].expected) << cases[i].text.size();
}

// The flush draws at the already scaled position. The 0.5 slack allows a half-pixel offset, and
// the quads reach no further than 32 below the top.
TEST_F(TextQueueTest, TheFlushDrawsEachLineAtItsPlaceAndEmptiesTheQueue) {
  Font_Create(1.0f);
  Text_ColorSet(10, 20, 30, 255);
  Text_Print(100, 100, "ABC");
  D3D9_ClearRecordedCalls();
  Text_Flush();
  EXPECT_TRUE(TextQueue.Items.empty());
  Box b = Drawn();
  ASSERT_GT(b.draws, 0);
  EXPECT_GE(b.left, 149.5f);
  EXPECT_GE(b.top, 149.5f);
  EXPECT_LT(b.left, 160.0f);
  EXPECT_LE(b.bottom, 150.0f + 32.0f);
  EXPECT_EQ(b.color, D3DCOLOR_ARGB(255, 10, 20, 30));
}

// Releasing and nulling the font mimics a device reset. The flush must make it again with the
// height from the last Font_Create: 31, as at size 1.
TEST_F(TextQueueTest, AFlushAfterTheFontWasReleasedMakesItAgain) {
  Font_Create(1.0f);
  D3DApp.TextFont->Release();  // as a device reset leaves it
  D3DApp.TextFont = nullptr;
  Text_Print(100, 100, "ABC");
  D3D9_ClearRecordedCalls();
  Text_Flush();
  ASSERT_NE(D3DApp.TextFont, nullptr);
  EXPECT_EQ(LogFont().lfHeight, 31);
  Box b = Drawn();
  ASSERT_GT(b.draws, 0);
  EXPECT_GE(b.left, 149.5f);
  EXPECT_TRUE(TextQueue.Items.empty());
}

// A size 0 line is dropped from the queue without a single DrawPrimitiveUP.
TEST_F(TextQueueTest, ALineOfSizeZeroIsRemovedWithoutBeingDrawn) {
  Font_Create(1.0f);
  Text_SizeSet(0.0f);
  Text_Print(0, 0, "invisible");
  D3D9_ClearRecordedCalls();
  Text_Flush();
  EXPECT_TRUE(TextQueue.Items.empty());
  EXPECT_TRUE(Calls("DrawPrimitiveUP").empty());
}

// The flush recreates the font each time an item's size differs from the current one, in queue
// order. Starting at 3, the sizes 1, 2, 1 are three changes and three new glyph pages, leaving
// ScreenFontSize at 1. In the second round every item keeps size 1, so no page is made.
TEST_F(TextQueueTest, EverySizeChangeInQueueOrderRecreatesTheFont) {
  Font_Create(3.0f);
  for (float size : {1.0f, 2.0f, 1.0f}) {
    Text_SizeSet(size);
    Text_Print(0, 0, "A");
  }
  D3D9_ClearRecordedCalls();
  Text_Flush();
  EXPECT_EQ(FontPagesMade(), 3);
  EXPECT_FLOAT_EQ(ScreenFontSize, 1.0f);

  // Equal sizes keep the font.
  for (int i = 0; i < 3; ++i) Text_Print(0, 0, "A");
  D3D9_ClearRecordedCalls();
  Text_Flush();
  EXPECT_EQ(FontPagesMade(), 0);
}

// With no device no font can be made, yet the flush still drops the queued line.
TEST_F(TextQueueTest, WithoutAFontTheQueueIsStillEmptied) {
  IDirect3DDevice9* device = D3DDevice;
  D3DDevice = nullptr;
  Text_Print(0, 0, "A");
  Text_Flush();
  EXPECT_TRUE(TextQueue.Items.empty());
  EXPECT_EQ(D3DApp.TextFont, nullptr);
  Font_DrawTextWhite(0, 0, "A");  // draws nothing
  // The device is put back so the recording checks and TearDown see the real device again.
  D3DDevice = device;
  EXPECT_TRUE(Calls("DrawPrimitiveUP").empty());
}

// Font_DrawText is not queued and not scaled: x 300 stays near 300. Its colour arguments (1, 2, 3,
// 4) come out as ARGB(4, 1, 2, 3).
TEST_F(TextQueueTest, DrawTextDrawsAtOnceInBackBufferPixels) {
  Font_Create(1.0f);
  D3D9_ClearRecordedCalls();
  Font_DrawText(300, 40, "Z", 1, 2, 3, 4);
  Box b = Drawn();
  ASSERT_GT(b.draws, 0);
  EXPECT_GE(b.left, 299.5f);
  EXPECT_LT(b.left, 320.0f);
  EXPECT_EQ(b.color, D3DCOLOR_ARGB(4, 1, 2, 3));
  EXPECT_TRUE(TextQueue.Items.empty());
}

// One movie item of type 9 on a 1280 x 720 device. The current key's Value selects an entry of
// Movie.Texts, and only entry 1 holds text. Font_Create runs after CreateDevice so the font
// matches this back buffer.
class Subtitles : public TextQueueTest {
 protected:
  void SetUp() override {
    TextQueueTest::SetUp();
    CreateDevice(1280, 720);
    std::memset(&item_, 0, sizeof item_);
    item_.Type = 9;
    item_.KeyCount = 5;
    Movie.Items = {&item_};
    std::memset(Movie.Texts, 0, sizeof Movie.Texts);
    std::strcpy(Movie.Texts[1], "あいう45678901234567");  // 20 Shift-JIS bytes
    Movie.TextCount = 2;
    Movie.Loaded = 1;
    Font_Create(1.0f);
    D3D9_ClearRecordedCalls();
  }
  KZV_ITEM item_;
};

// The subtitle draws white at font size 2, with its top near y 640. Its left edge near x 480
// follows from the entry's Shift-JIS length of 20 bytes, as the test name states.
TEST_F(Subtitles, ASubtitleIsCentredByItsShiftJisLength) {
  item_.CurrentKey = 2;
  item_.Keys[2].Value = 1;
  Text_Flush();
  Box b = Drawn();
  ASSERT_GT(b.draws, 0);
  EXPECT_GE(b.left, 479.5f);
  EXPECT_LT(b.left, 490.0f);
  EXPECT_GE(b.top, 639.5f);
  EXPECT_EQ(b.color, 0xFFFFFFFFu);
  EXPECT_FLOAT_EQ(ScreenFontSize, 2.0f);
}

// With scaling on, the authored (480, 640) lands at (720, 960) on 1920 x 1080, a factor of 1.5.
TEST_F(Subtitles, WithScalingOnTheSubtitleFollowsTheBackBuffer) {
  CreateDevice(1920, 1080);
  Font_Create(1.0f);
  item_.CurrentKey = 2;
  item_.Keys[2].Value = 1;
  D3D9_ClearRecordedCalls();
  Text_Flush();
  Box b = Drawn();
  ASSERT_GT(b.draws, 0);
  // Authored (480, 640) on 1920 x 1080.
  EXPECT_GE(b.left, 719.5f);
  EXPECT_LT(b.left, 735.0f);
  EXPECT_GE(b.top, 959.5f);
  EXPECT_LT(b.top, 975.0f);

  // With the switch off the authored position is the pixel position.
  KZ.ScreenScaling = 0;
  // The font is made again after the switch changes, so its size follows the new scale before the
  // flush.
  Font_Create(1.0f);
  D3D9_ClearRecordedCalls();
  Text_Flush();
  b = Drawn();
  ASSERT_GT(b.draws, 0);
  EXPECT_GE(b.left, 479.5f);
  EXPECT_LT(b.left, 490.0f);
  EXPECT_GE(b.top, 639.5f);
  EXPECT_LT(b.top, 655.0f);
}

// Each case puts either the key or the text index outside its table: Values 2 and 16 are past
// TextCount 2, and -1 and INT_MAX are out of any range. Nothing may be drawn for any of them.
TEST_F(Subtitles, TextEntriesAndKeysOutsideTheirTablesDrawNothing) {
  struct Case {
    int key, value;
  };
  for (Case c : {Case{0, 2}, Case{0, 16}, Case{0, -1}, Case{0, INT_MAX}, Case{16, 1}, Case{-1, 1}}) {
    item_.CurrentKey = c.key;
    // Value is written only for a key inside Keys, so the out-of-range keys never write past the
    // array.
    if (c.key >= 0 && c.key < KZV_KEY_MAX) item_.Keys[c.key].Value = c.value;
    D3D9_ClearRecordedCalls();
    Text_Flush();
    EXPECT_TRUE(Calls("DrawPrimitiveUP").empty()) << c.key << " " << c.value;
  }
  item_.CurrentKey = 0;
  item_.Keys[0].Value = 1;
  Movie.TextCount = 100;  // the count cannot reach past the table either
  item_.Keys[0].Value = 20;
  Text_Flush();
  EXPECT_TRUE(Calls("DrawPrimitiveUP").empty());
}

// ---- Pixels ----

using TextPixels = PixelTest;

// Text_Print at (100, 100) is drawn from (150, 150). The DT_CALCRECT call measures the same string
// from that corner without drawing, and its box is what the flushed pixels must stay inside.
TEST_F(TextPixels, AQueuedLineLightsPixelsOnlyInsideItsBox) {
  Font_Create(1.0f);
  Text_Print(100, 100, "Velmora テスト 123");
  RECT box{150, 150, 150, 150};
  D3DApp.TextFont->DrawTextA(nullptr, "Velmora テスト 123", -1, &box, DT_CALCRECT | DT_NOCLIP, 0xFFFFFFFF);
  ASSERT_GT(box.right, 150);
  Begin();
  Text_Flush();
  PixelImage img = End();
  EXPECT_TRUE(TextQueue.Items.empty());
  int inside = 0, outside = 0;
  for (UINT y = 100; y < 260; ++y)
    for (UINT x = 100; x < static_cast<UINT>(box.right) + 100; ++x) {
      if ((img.At(x, y) & 0xFFFFFF) == 0) continue;
      // The box is widened by one pixel on the left and top only, to allow rounding of the glyph
      // edges.
      const bool in = static_cast<LONG>(x) >= box.left - 1 && static_cast<LONG>(x) <= box.right &&
                      static_cast<LONG>(y) >= box.top - 1 && static_cast<LONG>(y) <= box.bottom;
      (in ? inside : outside)++;
    }
  EXPECT_GT(inside, 100);
  EXPECT_EQ(outside, 0);
  // The Japanese part is drawn too: its glyphs lie in the box's middle third.
  int middle = 0;
  // The middle third of the box is checked for lit pixels, so a string drawn only partly still
  // fails.
  const LONG third = (box.right - box.left) / 3;
  for (LONG y = box.top; y < box.bottom; ++y)
    for (LONG x = box.left + third; x < box.right - third; ++x)
      if ((img.At(x, y) & 0xFFFFFF) != 0) ++middle;
  EXPECT_GT(middle, 20);
}

}  // namespace
