// The game's frame on the shader path, the stage held still, drawn twice in one run: with the work
// the picture does not need left out (the default: the pseudo reflection copies only the part of
// the scene it reads, the scene pass draws what hides the rest nearest first, the depth-of-field
// and bloom passes take light vertex programs; see ShaderPass_WorkSavingSet) and with every
// step's work done in full. The two pictures are the same.
#include <algorithm>

#include "combat_fixture.h"
#include "render/shader_pass_test.h"

namespace {

TEST_F(CombatTest, TheStartHallOnTheShaderPathLooksTheSameWithoutTheWorkThePictureDoesNotNeed) {
  StageStart();
  ASSERT_TRUE(LibOption.ShaderMode) << "the game's own path";
  // The heroine before the sign, a soldier ahead of her, the polished tiles in view.
  SoldiersAway();
  PlaceAt(Player(), 10.0f, -40.0f);
  PlaceAt(ActiveOfType(2)[0], 10.0f, -5.0f);
  Game.LookPitch = 5.0f;
  ASSERT_TRUE(TickToFullFade());
  Frame();
  const PixelImage saving = Redraw();
  ShaderPass_WorkSavingSet(false);
  const PixelImage full = Redraw();
  ShaderPass_WorkSavingSet(true);
  ASSERT_TRUE(Varied(full));
  ASSERT_EQ(saving.width, full.width);
  ASSERT_EQ(saving.height, full.height);
  int most = 0;
  size_t differing = 0;
  for (size_t i = 0; i < full.pixels.size(); ++i) {
    const int d = RgbDifference(saving.pixels[i], full.pixels[i]);
    most = std::max(most, d);
    differing += d > 0;
  }
  EXPECT_LE(most, 1) << differing << " pixels differ";
}

}  // namespace
