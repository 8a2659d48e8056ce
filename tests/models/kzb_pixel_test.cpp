#include <string>

#include "models/kzb.h"
#include "support/image_files.h"
#include "support/kzb_builder.h"
#include "support/render_fixture.h"
#include "support/temp_folder.h"

namespace {

class KzbPixels : public PixelTest {
 protected:
  void TearDown() override {
    KZB_FreeAll();
    PixelTest::TearDown();
  }
  TempFolder folder_;
};

// True when every pixel inside the rectangle (inset by two) has the colour, and the pixels just
// outside each edge are the background.
void ExpectRect(const PixelImage& img, int x0, int y0, int x1, int y1, D3DCOLOR inside, D3DCOLOR outside) {
  for (int y = y0 + 2; y < y1 - 2; y += 3)
    for (int x = x0 + 2; x < x1 - 2; x += 3)
      ASSERT_TRUE(ColorNear(img.At(x, y), inside, 2)) << x << "," << y << " " << ColorText(img.At(x, y));
  const int mx = (x0 + x1) / 2, my = (y0 + y1) / 2;
  EXPECT_TRUE(ColorNear(img.At(x0 - 2, my), outside, 2)) << "left";
  EXPECT_TRUE(ColorNear(img.At(x1 + 2, my), outside, 2)) << "right";
  EXPECT_TRUE(ColorNear(img.At(mx, y0 - 2), outside, 2)) << "top";
  EXPECT_TRUE(ColorNear(img.At(mx, y1 + 2), outside, 2)) << "bottom";
}

// A loaded KZB quad is skinned by its bone and drawn in screen space at the object position;
// the authored 1280 x 720 frame is scaled by 1.5 to the 1920 x 1080 back buffer.
TEST_F(KzbPixels, SkinnedQuadLandsAtItsBonesPosition) {
  const std::vector<uint32_t> texels(16 * 16, 0xFF20C040u);
  testimg::WriteFile(folder_ / "tex.png", testimg::Png(16, 16, texels, true));
  kzp_test::Bytes bytes = kzb_test::Build(kzb_test::Quad());
  testimg::WriteFile(folder_ / "q.kzb", bytes.data);
  ScopedFolder here(folder_.path());
  ASSERT_EQ(KZB_Load(0, "q.kzb"), 1);
  ASSERT_NE(KZB_Textures[0][0], nullptr);
  EXPECT_EQ(KZB_Table[0]->Textures[0].Width, 16);
  KZB_PositionSet(KZB_Table[0], 100, 200);
  struct Case {
    int frame;
    int dx;  // bone 1's offset at that frame
  } frames[] = {{0, 0}, {30, 30}};
  for (const Case& f : frames) {
    SCOPED_TRACE(f.frame);
    KZB_Table[0]->Frame = f.frame;
    KZB_Update();
    Begin();
    KZB_DrawAll();
    const PixelImage img = End();
    // (10, 20)-(110, 70) + (100, 200) + (dx, 0), times 1.5.
    ExpectRect(img, static_cast<int>((110 + f.dx) * 1.5), 330, static_cast<int>((210 + f.dx) * 1.5), 405, 0xFF20C040u,
               0xFF000000u);
  }
}

}  // namespace
