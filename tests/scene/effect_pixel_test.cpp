// Effects drawn by the 2D pass on the headless GL device: sprite parts and particles put their
// images where their keys say, tinted and blended as the part asks.
#include "effect_fixture.h"
#include "support/image_files.h"
#include "support/temp_folder.h"

namespace {

using KZ_Lib::EFFECT_PART_EMITTER;
using KZ_Lib::EFFECT_PART_SPRITE;
using KZ_Lib::PARTICLE_VELOCITY;

constexpr D3DCOLOR kImage = D3DCOLOR_ARGB(255, 0x80, 0x20, 0x10);
constexpr D3DCOLOR kGrey = D3DCOLOR_ARGB(255, 0x40, 0x40, 0x40);

class EffectPixels : public PixelTest {
 protected:
  void SetUp() override {
    PixelTest::SetUp();
    EffectTablesClear();
    std::vector<uint32_t> pixels(16 * 16, kImage);
    testimg::WriteFile(dir_ / "e.png", testimg::Png(16, 16, pixels, true));
    image_ = Image_Load((dir_ / "e.png").c_str());
    ASSERT_EQ(image_, 0);
  }
  void TearDown() override {
    EffectTablesClear();
    PixelTest::TearDown();
  }

  // Every back-buffer pixel of the authored rectangle (inclusive of its inner pixels only, one
  // pixel in from each edge) shows want, and the pixels just outside show the background.
  void ExpectImageAt(const PixelImage& img, float cx, float cy, float halfW, float halfH, D3DCOLOR want,
                     D3DCOLOR background) {
    const int x0 = static_cast<int>((cx - halfW) * 1.5f), x1 = static_cast<int>((cx + halfW) * 1.5f);
    const int y0 = static_cast<int>((cy - halfH) * 1.5f), y1 = static_cast<int>((cy + halfH) * 1.5f);
    int wrong = 0;
    for (int y = y0 - 3; y <= y1 + 3; ++y)
      for (int x = x0 - 3; x <= x1 + 3; ++x) {
        const bool inside = x > x0 && x < x1 - 1 && y > y0 && y < y1 - 1;
        const bool outside = x < x0 - 1 || x > x1 + 1 || y < y0 - 1 || y > y1 + 1;
        if (!inside && !outside) continue;  // the edge pixels may go either way
        const D3DCOLOR p = img.At(x, y);
        const bool ok = ColorNear(p, inside ? want : background, 2);
        if (!ok && wrong++ < 6) ADD_FAILURE() << "(" << x << ", " << y << ") " << ColorText(p);
      }
  }

  TempFolder dir_;
  int image_ = -1;
};

TEST_F(EffectPixels, ASpriteMovesAlongItsKeys) {
  EffectBuilder b(60);
  b.Texture(image_);
  EFFECT_PART& part = b.Part(EFFECT_PART_SPRITE, {0, 30});
  part.Keys[0].Position[0] = 200;
  part.Keys[0].Position[1] = 100;
  part.Keys[1].Position[0] = 600;
  part.Keys[1].Position[1] = 300;
  for (EFFECT_KEY& k : part.Keys) k.Scale[0] = k.Scale[1] = 2;
  const int id = PlayEffect(b.Done());
  struct Case {
    int frame;
    float x, y;
  };
  for (Case c : {Case{0, 200, 100}, Case{30, 600, 300}}) {
    SCOPED_TRACE(c.frame);
    Effect.InstanceGet(id)->Frame = c.frame;
    Begin();
    Effect.Draw2D();
    ExpectImageAt(End(), c.x, c.y, 16, 16, kImage, 0xFF000000);
  }
}

TEST_F(EffectPixels, AnAdditiveSpriteAddsToTheBackground) {
  for (int blend : {0, 1}) {
    SCOPED_TRACE(blend);
    EffectTablesClear();
    EffectBuilder b(60);
    b.Texture(image_);
    EFFECT_PART& part = b.Part(EFFECT_PART_SPRITE);
    part.Keys[0].Position[0] = 640;
    part.Keys[0].Position[1] = 360;
    part.Keys[0].Blend = blend;
    PlayEffect(b.Done());
    Begin(kGrey);
    Effect.Draw2D();
    const D3DCOLOR want = blend == 1 ? D3DCOLOR_ARGB(255, 0xC0, 0x60, 0x50) : kImage;
    ExpectImageAt(End(), 640, 360, 8, 8, want, kGrey);
  }
}

TEST_F(EffectPixels, ParticlesDrawWhereTheyMovedTinted) {
  EffectBuilder b(60);
  b.Texture(image_);
  EFFECT_PART& part = b.Part(EFFECT_PART_EMITTER);
  EFFECT_KEY& key = part.Keys[0];
  key.Position[0] = 400;
  key.Position[1] = 300;
  key.EmitInterval = 1;
  key.EmitCount = 1;
  key.Blend = 1;
  key.Color[1] = 0;  // no green
  key.Channels[0][PARTICLE_VELOCITY][0] = 10;
  const int data = b.Done();
  const int id = PlayEffect(data);
  Effect.InstanceGet(id)->Position[1] = 20;
  Effect.ParticleUpdate(1.0f);  // emits one particle at (400, 320)
  Effect.DataGet(data)->Parts[0].Keys[0].Active = 0;
  Effect.ParticleUpdate(1.0f);  // moves it by its velocity
  ASSERT_EQ(SysState.Particles->LiveCount, 1);
  Begin(kGrey);
  Effect.Draw2D();  // emitters draw nothing of their own
  Effect.ParticleDraw();
  ExpectImageAt(End(), 410, 320, 8, 8, D3DCOLOR_ARGB(255, 0xC0, 0x40, 0x50), kGrey);
}

}  // namespace
