// The lit scene pass of the shader path draws the items that hide what lies behind them nearest
// first; the picture is the one the list's own order gives: surfaces at the same depth show the
// one listed later, and items that blend or let what is behind show through keep their place.
#include <algorithm>

#include "render/shader_pass_test.h"
#include "shader_fixture.h"

namespace {

class SceneOrder : public ShaderScene::ShaderPixels {
 protected:
  void TearDown() override {
    ShaderPass_WorkSavingSet(true);
    ShaderPixels::TearDown();
  }
};

// A quad model of one colour and alpha placed at (0, 0, at); its corners at z - at, so that
// the quad lies at world z. An object placed nearer the eye sorts before one placed farther.
MODEL3_DATA* Item(Scene::QUAD q, float at, float r, float g, float b, float a = 255, int blend = 0) {
  int id;
  MODEL3_DATA* m = Scene::ModelNew(&id);
  q.z -= at;
  Scene::QuadAdd(m, q, Scene::Uniform(r, g, b, a));
  m->ColorSource = 1;
  m->Materials[0].BlendMode = blend;
  Scene::Ready(m, id, 0);
  Scene::Place(id, 0, 0, at);
  return m;
}

struct ORDER_CASE {
  const char* name;
  void (*build)();
  D3DCOLOR centre;  // what the centre of the frame shows
};

TEST_F(SceneOrder, ThePictureIsTheListOrdersWhicheverItemIsNearest) {
  KZ.LightFlag = 0;
  SysState.ShadowMap = false;
  LibOption.Bloom = false;
  KZ.BackColor[0] = KZ.BackColor[1] = KZ.BackColor[2] = 0;
  const ORDER_CASE cases[] = {
      // A wide red quad listed first, placed far; a small green one listed later, placed near, at
      // the same depth: the green one shows, though it is drawn first.
      {"same depth, the later one near",
       [] {
         Item({-3, -3, 3, 3, 0}, 3, 255, 0, 0);
         Item({-1, -1, 1, 1, 0}, -3, 0, 255, 0);
       },
       0xFF00FF00},
      {"same depth, the later one far",
       [] {
         Item({-1, -1, 1, 1, 0}, -3, 255, 0, 0);
         Item({-3, -3, 3, 3, 0}, 3, 0, 255, 0);
       },
       0xFF00FF00},
      // Between a far blue wall and a near red quad, an added green quad that the near one hides
      // in part: it adds to the wall only, where the near quad does not cover it.
      {"an added item between",
       [] {
         Item({-3, -3, 3, 3, 2}, 3, 0, 0, 200);
         Item({-1, -1, 1, 1, 1}, 0, 0, 200, 0, 255, 1);
         Item({-0.5f, -1.5f, 0.5f, 1.5f, 0}, -3, 200, 0, 0);
       },
       0xFFC80000},
      // A half-transparent quad listed before the near quad that hides part of it: what it covers
      // shows through it, the near quad hides it.
      {"a half-transparent item between",
       [] {
         Item({-3, -3, 3, 3, 2}, 3, 0, 0, 200);
         Item({-1, -1, 1, 1, 1}, 0, 200, 200, 200, 128);
         Item({-0.5f, -0.5f, 0.5f, 0.5f, 0}, -3, 200, 0, 0);
       },
       0xFFC80000},
  };
  for (const ORDER_CASE& c : cases) {
    SCOPED_TRACE(c.name);
    c.build();
    ShaderPass_WorkSavingSet(true);
    const PixelImage sorted = Frame();
    ShaderPass_WorkSavingSet(false);
    const PixelImage listed = Frame();
    EXPECT_LE(RgbDifference(listed.At(ShaderScene::W / 2, ShaderScene::H / 2), c.centre), 2)
        << ColorText(listed.At(ShaderScene::W / 2, ShaderScene::H / 2));
    int most = 0;
    for (size_t i = 0; i < listed.pixels.size(); ++i)
      most = std::max(most, RgbDifference(sorted.pixels[i], listed.pixels[i]));
    EXPECT_LE(most, 1);
    Model3_FreeAll();
    CharaObject_FreeAll();
  }
}

}  // namespace
