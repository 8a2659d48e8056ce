/*
 * Loads a generated KZA object from a temporary folder, updates and draws it through the Obj2
 * calls, and checks the rendered image for a quad of the texture's single colour with black around
 * it. SetUp writes the 40 x 20 PNG that every sample names. TearDown frees and clears the shared
 * SysState lists so each test's first load gets id 0. Each test runs in the same order: load,
 * update, Begin, draw, End, then inspect the image.
 */
#include <string>

#include "models/model_mesh.h"
#include "models/obj2.h"
#include "render/draw2d.h"
#include "support/image_files.h"
#include "support/kza_builder.h"
#include "support/render_fixture.h"
#include "support/temp_folder.h"

namespace {

class Obj2Pixels : public PixelTest {
 protected:
  void SetUp() override {
    PixelTest::SetUp();
    // Every texel has the colour ExpectQuad looks for, so any point inside the quad matches
    // whatever texture coordinate it samples.
    const std::vector<uint32_t> texels(40 * 20, 0xFFC08020u);
    testimg::WriteFile(folder_ / "t.png", testimg::Png(40, 20, texels, true));
  }
  void TearDown() override {
    // Records are freed before the lists are cleared; a leftover record would also keep the next
    // test's first load from getting id 0.
    for (OBJ2_DATA* d : SysState.Obj2DataList) Obj2_DataFree(d);
    for (OBJ2_DRAW* d : SysState.Obj2DrawList) Obj2_DrawFree(d);
    SysState.Obj2DataList.clear();
    SysState.Obj2DrawList.clear();
    PixelTest::TearDown();
  }
  // One 40 x 20 texture with stored centre (3, 4); part 1 under the root at (200, 100), part 2
  // hidden at its key.
  static kza_test::Object Sample(int version) {
    kza_test::Object o;
    o.version = version;
    o.textures = {{"t.png", 3, 4}};
    kza_test::Part shown, hidden;
    kza_test::Key k;
    k.x = 200, k.y = 100;
    shown.keys = {{k}};
    // The hidden part reuses k, so it keeps y 100 and differs only in visibility and x.
    k.visible = 0;
    k.x = 600;
    hidden.keys = {{k}};
    o.parts = {shown, hidden};
    return o;
  }
  TempFolder folder_;
};

// Checks every second pixel of the rectangle shrunk by 2 on each side for the texture colour, and
// one pixel 2 outside the middle of each edge for black. The pixels on the edges themselves are
// never tested.
void ExpectQuad(const PixelImage& img, int x0, int y0, int x1, int y1) {
  for (int y = y0 + 2; y < y1 - 2; y += 2)
    for (int x = x0 + 2; x < x1 - 2; x += 2)
      ASSERT_TRUE(ColorNear(img.At(x, y), 0xFFC08020u, 2)) << x << "," << y << " " << ColorText(img.At(x, y));
  const int mx = (x0 + x1) / 2, my = (y0 + y1) / 2;
  EXPECT_TRUE(ColorNear(img.At(x0 - 2, my), 0xFF000000u, 2)) << "left";
  EXPECT_TRUE(ColorNear(img.At(x1 + 2, my), 0xFF000000u, 2)) << "right";
  EXPECT_TRUE(ColorNear(img.At(mx, y0 - 2), 0xFF000000u, 2)) << "top";
  EXPECT_TRUE(ColorNear(img.At(mx, y1 + 2), 0xFF000000u, 2)) << "bottom";
}

// A 2004000 file centres every texture on half its size whatever it stores; the part's quad
// lands around its position plus the object's screen position, scaled by 1.5.
TEST_F(Obj2Pixels, Version2004000QuadIsCentredOnItsPart) {
  testimg::WriteFile(folder_ / "a.kza", kza_test::Build(Sample(2004000)).data);
  const int id = Obj2_Load(folder_.path().c_str(), "a.kza");
  ASSERT_EQ(id, 0);
  OBJ2_DATA* d = Obj2_Get(id);
  EXPECT_EQ(d->CentreX[0], 20);
  EXPECT_EQ(d->CentreY[0], 10);
  EXPECT_EQ(Obj2_TexWidth(id, 0), 40);
  EXPECT_EQ(Obj2_TexSizeMax(id).y, 20.0f);
  Obj2_PositionSet(d, 100, 50);
  Obj2_UpdateAll();
  Begin();
  Obj2_DrawAll();
  const PixelImage img = End();
  // (200 - 20, 100 - 10) + (100, 50) = (280, 140) to (320, 160).
  ExpectQuad(img, 420, 210, 480, 240);
  // Draw state holds unscaled numbers: corner 0 of part 1 has x 200 - 20 + 100 = 280, corner 2 has
  // y 100 - 10 + 50 + 20 = 160, and the origin is the part's own 200 without the object's offset.
  const OBJ2_DRAW* draw = SysState.Obj2DrawList[id];
  EXPECT_EQ(draw->Corners[1][0][0], 280);
  EXPECT_EQ(draw->Corners[1][2][1], 160);
  EXPECT_EQ(draw->Origins[1][0], 200);
  // The hidden part drew nothing at (600, 100).
  EXPECT_TRUE(ColorNear(img.At(static_cast<UINT>(700 * 1.5), static_cast<UINT>(150 * 1.5)), 0xFF000000u, 2));
}

TEST_F(Obj2Pixels, Version2004050KeepsTheStoredCentre) {
  testimg::WriteFile(folder_ / "b.kza", kza_test::Build(Sample(2004050)).data);
  const int id = Obj2_Load(folder_.path().c_str(), "b.kza");
  ASSERT_EQ(id, 0);
  EXPECT_EQ(Obj2_Get(id)->CentreX[0], 3);
  // No position is set, so the quad spans the part's position less the stored centre, (197, 96) to
  // (237, 116). At scale 1.5 that is (295.5, 144) to (355.5, 174).
  Obj2_Update(Obj2_Get(id));
  Begin();
  Obj2_Draw(Obj2_Get(id));
  const PixelImage img = End();
  // (200 - 3, 100 - 4) to (237, 116).
  ExpectQuad(img, 296, 144, 355, 174);
}

TEST_F(Obj2Pixels, MissingTextureGivesA32By32InfoAndDrawsNothing) {
  kza_test::Object o = Sample(2004000);
  o.textures[0].name = "none.png";
  testimg::WriteFile(folder_ / "c.kza", kza_test::Build(o).data);
  const int id = Obj2_Load(folder_.path().c_str(), "c.kza");
  ASSERT_EQ(id, 0);
  // The missing file leaves a 32 x 32 texture info, and the 2004000 rule centres it at half of
  // that, 16.
  EXPECT_EQ(Obj2_TexWidth(id, 0), 32);
  EXPECT_EQ(Obj2_Get(id)->CentreX[0], 16);
  Obj2_UpdateAll();
  Begin();
  Obj2_DrawAll();
  const PixelImage img = End();
  EXPECT_TRUE(ColorNear(img.At(450, 225), 0xFF000000u, 2));
}

}  // namespace
