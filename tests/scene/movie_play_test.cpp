// Movie playback: the end of a movie, sound and key-effect triggers, the items driven per tick,
// the frame tables, and the chain and the loop at the end.
#include <gtest/gtest.h>

#include "models/chara_object.h"
#include "models/model3.h"
#include "models/obj2.h"
#include "movie_fixture.h"
#include "support/image_files.h"

namespace {

TEST_F(MovieTest, AMovieEndsOnTheTickItsFrameReachesItsLength) {
  PlayingMovie(180);
  KZV_ITEM* camera = AddItem(KZV_CAMERA, {0});
  const int object = camera->ObjectId;
  Start();
  Ticks(179);
  EXPECT_EQ(Movie.State, KZV_PLAYING);
  EXPECT_EQ(Movie.Frame, 179);
  EXPECT_EQ(MovieAudioLog::Get().mediaStops, 0);
  MovieUpdate();
  EXPECT_EQ(MovieAudioLog::Get().mediaStops, 1);
  EXPECT_EQ(Movie.State, KZV_ENDED);
  EXPECT_EQ(Movie.Loaded, 0);
  EXPECT_EQ(MovieItemCount(), 0);
  EXPECT_EQ(CharaObject_Get(object)->InUse, 0);
  // An ended movie does nothing more.
  MovieUpdate();
  EXPECT_EQ(MovieAudioLog::Get().mediaStops, 1);
}

TEST_F(MovieTest, ASoundKeyPlaysOnceWhenItsFrameIsReachedAndOnlyWithItsTrigger) {
  struct Case {
    int trigger, entry, plays;
  } cases[] = {{1, 1, 1}, {0, 1, 0}, {1, 2, 0}, {1, 0, 0}, {1, -1, 0}, {1, 99, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "trigger " << c.trigger << " entry " << c.entry);
    MovieAudioLog::Get().plays.clear();
    PlayingMovie(180);
    Movie.SoundCount = 2;  // one loaded entry
    Movie.SoundHandles = {-1, 7};
    KZV_ITEM* sound = AddItem(KZV_SOUND, {0, 30});
    sound->Keys[0].Trigger = 0;
    sound->Keys[1].Trigger = static_cast<uint8_t>(c.trigger);
    sound->Keys[1].Value = c.entry;
    Start();
    Ticks(30);
    EXPECT_TRUE(MovieAudioLog::Get().plays.empty());
    Ticks(60);
    EXPECT_EQ(MovieAudioLog::Get().plays.size(), static_cast<size_t>(c.plays));
    if (c.plays) {
      EXPECT_EQ(MovieAudioLog::Get().plays[0], 7);
    }
    MovieClear();
  }
}

TEST_F(MovieTest, ACameraItemDrivesTheCameraEyeAndTarget) {
  PlayingMovie(180);
  KZV_ITEM* camera = AddItem(KZV_CAMERA, {0, 60});
  camera->Keys[0].Position[0] = 0.0f;
  camera->Keys[1].Position[0] = 100.0f;
  camera->Keys[0].Target[1] = 10.0f;
  camera->Keys[1].Target[1] = 30.0f;
  Start();
  Ticks(31);  // driven at frame 30, half way between the keys
  D3DXVECTOR3 eye, target;
  KZ.Camera_EyeGet(&eye);
  KZ.Camera_TargetGet(&target);
  EXPECT_NEAR(eye.x, 50.0f, 1e-3f);
  EXPECT_NEAR(target.y, 20.0f, 1e-3f);
}

TEST_F(MovieTest, AModelItemSwitchesMotionWhenItsKeyChanges) {
  PlayingMovie(180);
  const int id = Model3_Alloc();
  MODEL3_DATA* model = Model3_Get(id);
  Model3_MotionResize(model, 4);
  model->Loaded.store(1);
  KZV_ITEM* item = AddItem(KZV_MODEL, {0, 10});
  item->ModelId = id;
  item->Keys[0].Value = 2;
  item->Keys[1].Value = 3;
  item->Keys[1].Position[0] = 5.0f;
  Start();
  MovieUpdate();
  EXPECT_EQ(model->Motion, 2);
  EXPECT_EQ(model->Visible, 1);
  Ticks(9);
  EXPECT_EQ(model->Motion, 2);
  MovieUpdate();  // frame 10: the second key
  EXPECT_EQ(model->Motion, 3);
  EXPECT_FLOAT_EQ(CharaObject_Get(item->ObjectId)->Position[0], 5.0f);
  // A key naming a motion the model lacks leaves the motion alone.
  item->Keys[1].Value = 4;
  MovieUpdate();
  EXPECT_EQ(model->Motion, 3);
  MovieClear();
}

TEST_F(MovieTest, ThePlacedEffectFrameTableHoldsOrWrapsAtTheEffectsLength) {
  struct Case {
    bool loop;
    int at59, at60, at179;
  } cases[] = {{false, 59, 59, 59}, {true, 59, 0, 59}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.loop);
    const int effect = EffectBuilder(60, c.loop).Done();
    PlayingMovie(180);
    KZV_ITEM* placed = AddItem(KZV_PLACED_EFFECT, {0});
    placed->ResourceId = effect;
    KZV_ITEM* key = AddItem(KZV_KEY_EFFECT, {0});
    Start();
    EXPECT_EQ(placed->FrameTable[58], 58);
    EXPECT_EQ(placed->FrameTable[59], c.at59);
    EXPECT_EQ(placed->FrameTable[60], c.at60);
    EXPECT_EQ(placed->FrameTable[179], c.at179);
    EXPECT_EQ(placed->FrameTable[180], 0);  // past the movie's frames
    EXPECT_EQ(key->FrameTable[100], 0);     // a key effect without its effect stays at 0
    MovieClear();
  }
}

TEST_F(MovieTest, APlacedEffectFollowsItsTableAndGoesWithTheMovie) {
  const int effect = EffectBuilder(60, false).Done();
  PlayingMovie(120);
  KZV_ITEM* placed = AddItem(KZV_PLACED_EFFECT, {0});
  placed->ResourceId = effect;
  const int instance = Effect.InstanceCreate(1);
  placed->EffectHandle = Effect.InstanceGet(instance)->Handle;
  placed->Keys[0].Position[1] = 8.0f;
  Start();
  Ticks(71);
  EFFECT_INSTANCE* e = Effect.InstanceGet(Effect.InstanceFind(placed->EffectHandle));
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->Frame, 59);
  EXPECT_FLOAT_EQ(e->Position[1], 8.0f);
  Ticks(49);
  EXPECT_EQ(Movie.State, KZV_ENDED);
  EXPECT_EQ(Effect.InstanceCount(), 0);
}

TEST_F(MovieTest, AKeyEffectStartsAScreenInstanceOnItsTrigger) {
  EffectBuilder builder(30, false);
  builder.Part(0);
  builder.Part(0);
  const int effect = builder.Done();
  PlayingMovie(180);
  KZV_ITEM* item = AddItem(KZV_KEY_EFFECT, {0, 20});
  item->Keys[0].Trigger = 0;
  item->ResourceId = effect;
  Start();
  Ticks(20);
  EXPECT_EQ(Effect.InstanceCount(), 0);
  MovieUpdate();
  ASSERT_EQ(Effect.InstanceCount(), 1);
  const EFFECT_INSTANCE* e = Effect.InstanceGet(0);
  EXPECT_EQ(e->Mode, 0);
  EXPECT_EQ(e->DataId, effect);
  EXPECT_EQ(e->PartStates.size(), 2u);
  MovieClear();
}

// One tick as the animation step runs it: the movie first, then the effect instances.
void Step(int n = 1) {
  for (int i = 0; i < n; ++i) {
    MovieUpdate();
    Effect.InstanceAdvance(1.0f);
  }
}

// The instance a key starts counts its frames from the key on: it moves through the effect's
// keys and ends at the effect's length, or wraps there when the effect loops.
TEST_F(MovieTest, AKeyEffectPlaysThroughItsFramesAndEnds) {
  for (bool loop : {false, true}) {
    SCOPED_TRACE(loop);
    EffectBuilder builder(30, loop);
    builder.Part(0, {0, 15});
    const int effect = builder.Done();
    PlayingMovie(180);
    KZV_ITEM* item = AddItem(KZV_KEY_EFFECT, {0, 20});
    item->Keys[0].Trigger = 0;
    item->ResourceId = effect;
    Start();
    EXPECT_EQ(item->FrameTable[20], 0);
    EXPECT_EQ(item->FrameTable[34], 14);
    EXPECT_EQ(item->FrameTable[49], 29);
    EXPECT_EQ(item->FrameTable[50], loop ? 0 : 30);
    Step(21);  // the trigger's tick: the instance plays its frame 0
    ASSERT_EQ(Effect.InstanceCount(), 1);
    EFFECT_INSTANCE* e = Effect.InstanceGet(0);
    EXPECT_EQ(e->Frame, 1);
    Step(15);
    EXPECT_EQ(e->Frame, 16);
    e->KeyUpdate();
    EXPECT_EQ(e->PartStates[0].Key, 1) << "the second key is reached";
    Step(13);
    EXPECT_EQ(e->Frame, 29) << "its last frame";
    Step();
    ASSERT_EQ(Effect.InstanceCount(), loop ? 1 : 0);
    if (loop) {
      EXPECT_EQ(e->Frame, 0);
      Step(20);
      EXPECT_EQ(e->Frame, 20);
    }
    MovieClear();
    EffectTablesClear();
  }
}

// An effect item whose effect is missing gets an instance without data: it plays nothing, and
// not the first effect of the table.
TEST_F(MovieTest, AnEffectItemWithoutItsEffectPlaysNothing) {
  EffectBuilder first(10, false);
  first.Part(0);
  ASSERT_EQ(first.Done(), 0);
  kzv_test::Movie m;
  kzv_test::Item placed, key;
  placed.type = 11;
  placed.file = "missing.kze";
  key.type = 10;
  key.file = "missing.kze";
  m.items = {placed, key};
  MovieLoad(Write("noeffect.kzv", m).c_str());
  ASSERT_EQ(MovieItemCount(), 2);
  EXPECT_LT(MovieItemGet(0)->ResourceId, 0);
  ASSERT_EQ(Effect.InstanceCount(), 1);
  EXPECT_EQ(Effect.InstanceGet(0)->DataId, -1);
  Step();  // the key effect's trigger at frame 0
  ASSERT_EQ(Effect.InstanceCount(), 2);
  EXPECT_EQ(Effect.InstanceGet(1)->DataId, -1);
  EXPECT_TRUE(Effect.InstanceGet(1)->PartStates.empty());
  Step(20);
  for (int i = 0; i < 2; ++i) EXPECT_EQ(Effect.InstanceGet(i)->DataId, -1) << i;
  D3D9_ClearRecordedCalls();
  Effect.Draw2D();
  EXPECT_TRUE(ScreenDraws().empty());
  MovieClear();
}

// A part-animation item drives the first part animation: its frame through the item's table
// (looping at the object's motion) and its screen position from the keys.
void Obj2ListsFree() {
  for (OBJ2_DATA* d : SysState.Obj2DataList) Obj2_DataFree(d);
  for (OBJ2_DRAW* d : SysState.Obj2DrawList) Obj2_DrawFree(d);
  SysState.Obj2DataList.clear();
  SysState.Obj2DrawList.clear();
}

TEST_F(MovieTest, APartAnimationItemDrivesThePartAnimation) {
  Obj2ListsFree();
  const int id = Obj2_Create();
  ASSERT_EQ(id, 0);
  OBJ2_DATA* o = Obj2_Get(id);
  o->Motions[0].FrameCount = 25;
  kzv_test::Movie m;
  kzv_test::Item anim;
  anim.type = 1;
  anim.keys = {kzv_test::Key{}, kzv_test::Key{}};
  anim.keys[0].frame = 0;
  anim.keys[1].frame = 60;
  anim.keys[0].pos[0] = 100.0f;
  anim.keys[1].pos[0] = 200.0f;
  anim.keys[0].pos[1] = anim.keys[1].pos[1] = 50.0f;
  m.items = {anim};
  MovieLoad(Write("anim.kzv", m).c_str());
  ASSERT_EQ(MovieItemCount(), 1);
  EXPECT_EQ(MovieItemGet(0)->ResourceId, 0);
  Ticks(31);  // driven at frame 30
  EXPECT_NEAR(o->ScreenX, 150.0f, 1e-3f);
  EXPECT_FLOAT_EQ(o->ScreenY, 50.0f);
  EXPECT_EQ(o->Frame, 30 - 25);
  MovieClear();
  Obj2ListsFree();
}

TEST_F(MovieTest, AtTheEndAMovieChainsOrLoopsOrEnds) {
  kzv_test::Movie next;
  next.frames = 50;
  Write("Data/Movies/next.kzv", next);
  Write("outside.kzv", next);  // beside the data folder
  std::snprintf(KZ.DataFolder, sizeof KZ.DataFolder, "%s", (data_ / "Data").c_str());
  ASSERT_EQ(chdir(KZ.DataFolder), 0);
  // Chain mode 1 loads the next file, named from the current folder.
  PlayingMovie(10);
  Movie.ChainMode = 1;
  std::snprintf(Movie.NextFile, sizeof Movie.NextFile, "%s", "Movies\\next.kzv");
  Start();
  Ticks(10);
  EXPECT_EQ(Movie.State, KZV_PLAYING);
  EXPECT_EQ(Movie.FrameCount, 50);
  EXPECT_EQ(Movie.Frame, 0);
  EXPECT_STREQ(Movie.ChainedFile, "Movies\\next.kzv");
  // A chained file that does not load ends the movie.
  std::snprintf(Movie.NextFile, sizeof Movie.NextFile, "%s", "gone.kzv");
  Ticks(50);
  EXPECT_EQ(Movie.State, KZV_ENDED);
  // So does one whose name leads out of the data folder, with the line, though a movie waits there.
  PlayingMovie(10);
  std::snprintf(Movie.NextFile, sizeof Movie.NextFile, "%s", "..\\outside.kzv");
  Start();
  log_.Clear();
  Ticks(10);
  EXPECT_EQ(Movie.State, KZV_ENDED);
  EXPECT_TRUE(Logged("*** Error *** MovieLoad ..\\outside.kzv はデータフォルダの外です"))
      << ::testing::PrintToString(log_.Lines());
  EXPECT_FALSE(Logged("outside.kzv を開く"));
  EXPECT_EQ(Movie.Loaded, 0);
  Movie.ChainMode = 0;
  // The loop flag loops only in run mode 8.
  for (int mode : {8, 0}) {
    SCOPED_TRACE(mode);
    PlayingMovie(10);
    KZ.RunMode = mode;
    KZ.MovieLoop = 1;
    KZ.MovieLoopStart = 4;
    Start();
    Ticks(10);
    EXPECT_EQ(Movie.State, mode == 8 ? KZV_PLAYING : KZV_ENDED);
    if (mode == 8) {
      EXPECT_EQ(Movie.Frame, 4);
    }
  }
}

TEST_F(MovieTest, KeySpansFollowTheMovieFrame) {
  PlayingMovie(180);
  KZV_ITEM* item = AddItem(KZV_CAMERA, {0, 10, 30});
  KZV_ITEM* none = AddItem(KZV_CAMERA, {});
  struct Case {
    int frame, current, next;
    float factor;
  } cases[] = {{0, 0, 1, 0.0f},  {5, 0, 1, 0.5f},  {10, 1, 2, 0.0f},
               {20, 1, 2, 0.5f}, {30, 2, 2, 0.0f}, {99, 2, 2, 0.0f}};
  for (const Case& c : cases) {
    Movie.Frame = c.frame;
    MovieKeyUpdate();
    EXPECT_EQ(item->CurrentKey, c.current) << c.frame;
    EXPECT_EQ(item->NextKey, c.next) << c.frame;
    EXPECT_FLOAT_EQ(item->Factor, c.factor) << c.frame;
  }
  // An item without keys drives nothing.
  EXPECT_EQ(none->CurrentKey, -1);
  MovieUpdate();
  MovieClear();
}

}  // namespace

namespace {

TEST_F(MovieTest, ImageItemsDrawWhileTheirKeyTriggers) {
  ASSERT_TRUE(testimg::WriteFile(data_ / "i.png", testimg::Png(8, 8, std::vector<uint32_t>(64, ~0u), true)));
  const int image = Image_Load((data_ / "i.png").c_str());
  ASSERT_GE(image, 0);
  PlayingMovie(180);
  KZV_ITEM* item = AddItem(KZV_IMAGE, {0, 10});
  item->ResourceId = image;
  item->Keys[0].Position[0] = item->Keys[1].Position[0] = 200.0f;
  item->Keys[1].Trigger = 0;
  KZV_ITEM* broken = AddItem(KZV_IMAGE, {0});
  broken->ResourceId = 5000;  // no such image
  Start();
  D3D9_ClearRecordedCalls();
  Movie_ImagesDraw();
  const auto draws = ScreenDraws();
  ASSERT_EQ(draws.size(), 1u);
  ASSERT_EQ(draws[0].size(), 4u);
  EXPECT_NEAR((draws[0][0].x + draws[0][2].x) / 2, 200 * 1.5f, 2.0f);
  Ticks(10);  // the second key hides it
  D3D9_ClearRecordedCalls();
  Movie_ImagesDraw();
  EXPECT_TRUE(ScreenDraws().empty());
  MovieClear();

  // Colours outside 0..255 reach the quad at the nearest bound.
  const struct {
    float keyed;
    uint32_t drawn;
  } colours[] = {{300.0f, 255u}, {-40.0f, 0u}, {128.0f, 128u}, {255.0f, 255u}};
  for (const auto& c : colours) {
    SCOPED_TRACE(c.keyed);
    PlayingMovie(180);
    KZV_ITEM* tinted = AddItem(KZV_IMAGE, {0});
    tinted->ResourceId = image;
    for (int k = 0; k < 3; ++k) tinted->Keys[0].Color[k] = c.keyed;
    Start();
    D3D9_ClearRecordedCalls();
    Movie_ImagesDraw();
    const auto quads = ScreenDraws();
    ASSERT_EQ(quads.size(), 1u);
    const uint32_t colour = quads[0][0].color;
    EXPECT_EQ(colour >> 24, 255u) << "alpha";
    for (int shift : {0, 8, 16}) EXPECT_EQ((colour >> shift) & 0xFFu, c.drawn) << shift;
    MovieClear();
  }
}

}  // namespace
