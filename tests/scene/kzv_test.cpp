// The KZV reader and writer, and MovieLoad: the four stored versions, the round trip of the
// written version, refused files, and the end state of every failed load.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "core/byte_stream.h"
#include "core/d3dapp.h"
#include "models/chara_object.h"
#include "models/lib_data_loader.h"
#include "models/model3.h"
#include "movie_fixture.h"
#include "support/image_files.h"
#include "support/kze_builder.h"
#include "support/kzp_builder.h"

namespace {

// Turns every slash into a backslash, so a/b becomes a\b.
std::string Win32Path(std::string path) {
  for (char& c : path)
    if (c == '/') c = '\\';
  return path;
}

using kzv_test::Build;
using kzv_test::Bytes;
using kzv_test::Item;
using kzv_test::Key;

// A movie of every kind of item whose fields differ from their defaults.
kzv_test::Movie Sample(int version) {
  // The camera's second key is at frame 60 with trigger 0. lateName is what versions before
  // 2010000 load as the item's name, as the load test shows.
  kzv_test::Movie m;
  m.version = version;
  m.frames = 240;
  Item camera;
  camera.name = "カメラ";
  camera.type = 5;
  camera.keys = {Key{}, Key{}};
  camera.keys[0].pos[0] = 1;
  camera.keys[0].target[2] = 7;
  camera.keys[1].frame = 60;
  camera.keys[1].trigger = 0;
  camera.keys[1].pos[1] = 2;
  camera.lateName = "カメラ2";
  Item image;
  image.type = 0;
  image.spare[1] = 9;
  image.keys[0].pos[0] = 640;
  image.keys[0].extra[3] = 4;
  image.keys[0].color[2] = 128;
  image.folder = "Movie";
  image.extra = "ex";
  image.shadowKind = 3;
  image.lateShadow = 3;
  Item value;
  value.type = 6;
  value.keys[0].color[1] = 5;
  Item subtitle;
  subtitle.type = 9;
  subtitle.keys[0].value = 1;
  Item effect;
  effect.type = 10;
  effect.keys[0].pos[2] = 3;
  m.items = {camera, image, value, subtitle, effect};
  // One sound and one text become counts of 2 on load, with the stored entry at index 1.
  m.sounds = {{"se", "a.wav"}};
  m.texts = {"こんにちは"};
  m.nextFlag = 1;
  m.nextFile = "next.KZV";
  return m;
}

// For each version, the same Sample is built in that layout and loaded; a field that version does
// not store must come back at its default.
TEST_F(MovieTest, EveryStoredVersionLoads) {
  for (int version : {2004050, 2006000, 2006060, 2010000}) {
    SCOPED_TRACE(version);
    kzv_test::Movie m = Sample(version);
    m.items[0].keys[1].trigger = 0;
    MovieLoad(Write("m.kzv", m).c_str());
    ASSERT_EQ(Movie.State, KZV_PLAYING);
    ASSERT_EQ(MovieItemCount(), 5);
    EXPECT_EQ(Movie.Version, version);
    // 2004050 keeps 180 frames whatever the file holds; the other versions take the stored 240.
    EXPECT_EQ(Movie.FrameCount, version == 2004050 ? 180 : 240);
    EXPECT_EQ(KZ.MovieLoopEnd, Movie.FrameCount);
    const KZV_ITEM* camera = MovieItemGet(0);
    EXPECT_STREQ(camera->Name, version == 2010000 ? "カメラ" : "カメラ2");
    EXPECT_EQ(camera->Type, 5);
    EXPECT_EQ(camera->Keys[1].Frame, 60);
    EXPECT_FLOAT_EQ(camera->Keys[1].Position[1], 2.0f);
    EXPECT_FLOAT_EQ(camera->Keys[0].Target[2], 7.0f);
    // Before 2006060 keys carry no trigger byte and read as set.
    EXPECT_EQ(camera->Keys[1].Trigger, version >= 2006060 ? 0 : 1);
    const KZV_ITEM* image = MovieItemGet(1);
    EXPECT_EQ(image->Spare[1], 9);
    EXPECT_FLOAT_EQ(image->Keys[0].Position[0], 640.0f);
    // Key extras are not stored in 2004050 and read as 0.
    EXPECT_FLOAT_EQ(image->Keys[0].Extra[3], version == 2004050 ? 0.0f : 4.0f);
    // The sample never sets Scale, which reads as 1.
    EXPECT_FLOAT_EQ(image->Keys[0].Scale[0], 1.0f);
    EXPECT_FLOAT_EQ(image->Keys[0].Color[2], 128.0f);
    EXPECT_STREQ(image->Folder, "Movie");
    EXPECT_STREQ(image->Extra, "ex");
    EXPECT_EQ(image->ShadowKind, 3);
    EXPECT_FLOAT_EQ(MovieItemGet(2)->Keys[0].Color[1], 5.0f);
    EXPECT_EQ(MovieItemGet(3)->Keys[0].Value, 1);
    // Key effects carry their payload only in 2010000.
    EXPECT_FLOAT_EQ(MovieItemGet(4)->Keys[0].Position[2], version == 2010000 ? 3.0f : 0.0f);
    EXPECT_EQ(Movie.SoundCount, 2);
    EXPECT_STREQ(Movie.SoundFiles[1], "a.wav");
    EXPECT_EQ(Movie.TextCount, 2);
    EXPECT_STREQ(Movie.Texts[1], "こんにちは");
    EXPECT_STREQ(Movie.NextFile, "next.KZV");
    // Every item has an object of its own that only the movie shows.
    for (int i = 0; i < MovieItemCount(); ++i) {
      const KZ_Lib::CHARA_OBJECT* o = CharaObject_Get(MovieItemGet(i)->ObjectId);
      ASSERT_NE(o, nullptr);
      EXPECT_EQ(o->MovieOnly, 1);
      EXPECT_EQ(o->ModelId, -1);
    }
  }
}

// In 2004050 a stored 500 gives 180. A stored 0 or -5 becomes 1 in any version, and 18000 is kept
// as stored.
TEST_F(MovieTest, FrameCountsAreClampedByVersion) {
  struct Case {
    int version, stored, frames;
  } cases[] = {{2004050, 500, 180}, {2004050, 0, 1}, {2006000, 0, 1}, {2010000, -5, 1}, {2010000, 18000, 18000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.version << " " << c.stored);
    kzv_test::Movie m;
    m.version = c.version;
    m.frames = c.stored;
    MovieLoad(Write("f.kzv", m).c_str());
    EXPECT_EQ(Movie.FrameCount, c.frames);
  }
}

// Adds a placed effect, media settings and shader mode 1. The load turns on LibOption.ShaderMode,
// so the old value is put back at the end.
TEST_F(MovieTest, Version2010000RoundTripsThroughMovieSave) {
  kzv_test::Movie m = Sample(2010000);
  Item placed;
  placed.type = 11;
  placed.keys[0].rot[1] = 45;
  m.items.push_back(placed);
  m.mediaFlag = 1;
  m.mediaFolder = "Media";
  m.mediaFile = "m.mp3";
  m.shaderMode = 1;
  const bool savedShader = LibOption.ShaderMode;
  const std::string path = Write("in.kzv", m);
  MovieLoad(path.c_str());
  ASSERT_EQ(Movie.State, KZV_PLAYING);
  EXPECT_TRUE(LibOption.ShaderMode);
  const std::string out = data_ / "out.kzv";
  ASSERT_TRUE(MovieSave(out.c_str()));
  std::vector<uint8_t> written;
  ASSERT_TRUE(ByteStream_LoadFile(out.c_str(), &written));
  // The saved bytes equal the builder's, so the writer keeps every field of 2010000.
  EXPECT_EQ(written, Build(m));
  LibOption.ShaderMode = savedShader;
}

// Saving an older movie sets its Version to 2010000. Reading that file back keeps the name, the
// trigger of 1 and the shadow kind the old file gave.
TEST_F(MovieTest, AnOlderVersionSavesAs2010000WithItsValues) {
  MovieLoad(Write("old.kzv", Sample(2006000)).c_str());
  ASSERT_EQ(MovieItemCount(), 5);
  const std::string out = data_ / "new.kzv";
  ASSERT_TRUE(MovieSave(out.c_str()));
  EXPECT_EQ(Movie.Version, 2010000);
  MovieLoad(out.c_str());
  ASSERT_EQ(MovieItemCount(), 5);
  EXPECT_EQ(Movie.Version, 2010000);
  EXPECT_STREQ(MovieItemGet(0)->Name, "カメラ2");
  EXPECT_EQ(MovieItemGet(0)->Keys[1].Trigger, 1);
  EXPECT_EQ(MovieItemGet(1)->ShadowKind, 3);
}

// Stored key frames are clamped to the range 0 to KZV_FRAME_MAX, so INT32_MIN reads 0 and
// INT32_MAX reads KZV_FRAME_MAX.
TEST_F(MovieTest, KeyFramesAreKeptInsideTheLongestMovie) {
  const struct {
    int stored, read;
  } cases[] = {{INT32_MIN, 0},
               {-1, 0},
               {0, 0},
               {100, 100},
               {KZV_FRAME_MAX, KZV_FRAME_MAX},
               {KZV_FRAME_MAX + 1, KZV_FRAME_MAX},
               {INT32_MAX, KZV_FRAME_MAX}};
  kzv_test::Movie m;
  Item camera;
  camera.type = 5;
  camera.keys.clear();
  for (const auto& c : cases) {
    Key k;
    k.frame = c.stored;
    camera.keys.push_back(k);
  }
  m.items.push_back(camera);
  // Playback subtracts the frames of neighbouring keys and the movie's frame from them.
  camera.keys = {Key{}, Key{}};
  camera.keys[0].frame = INT32_MIN;
  camera.keys[1].frame = INT32_MAX;
  m.items.push_back(camera);
  MovieLoad(Write("keys.kzv", m).c_str());
  ASSERT_EQ(MovieItemCount(), 2);
  const KZV_ITEM* item = MovieItemGet(0);
  for (size_t k = 0; k < std::size(cases); ++k) EXPECT_EQ(item->Keys[k].Frame, cases[k].read) << cases[k].stored;
  const KZV_ITEM* extremes = MovieItemGet(1);
  // With its keys clamped to 0 and KZV_FRAME_MAX, key 0 spans the whole movie, and the factor is
  // the frame over KZV_FRAME_MAX; for frame 90 that is 90 / KZV_FRAME_MAX.
  for (int frame : {0, 90, 179}) {
    Movie.Frame = frame;
    MovieKeyUpdate();
    EXPECT_EQ(extremes->CurrentKey, 0);
    EXPECT_FLOAT_EQ(extremes->Factor, static_cast<float>(frame) / KZV_FRAME_MAX) << frame;
  }
}

// Refused bodies: the reader answers false with a log line and adds nothing.
TEST_F(MovieTest, TheReaderRefusesWhatBreaksTheFormatOrACapacity) {
  struct Case {
    const char* what;
    void (*change)(kzv_test::Movie&);
    const char* logged;
  } cases[] = {
      {"17 keys", [](kzv_test::Movie& m) { m.items[0].keys.assign(17, Key{}); }, "キー数 17"},
      {"negative keys", [](kzv_test::Movie& m) { m.items[0].keyCount = -1, m.items[0].keys.clear(); }, "キー数 -1"},
      {"17 sounds", [](kzv_test::Movie& m) { m.soundCount = 17; }, "サウンド数 17"},
      {"negative sounds", [](kzv_test::Movie& m) { m.soundCount = -2, m.sounds.clear(); }, "サウンド数 -2"},
      {"17 texts", [](kzv_test::Movie& m) { m.textCount = 17; }, "テキスト数 17"},
      {"18001 frames", [](kzv_test::Movie& m) { m.frames = 18001; }, "フレーム数 18001"},
      {"a 256-byte name", [](kzv_test::Movie& m) { m.items[0].name.assign(256, 'a'); }, "アイテム名の長さ 256"},
      {"a 256-byte text", [](kzv_test::Movie& m) { m.texts[0].assign(256, 'a'); }, "テキストの長さ 256"},
      {"257 items", [](kzv_test::Movie& m) { m.itemCount = 257; }, "アイテム数 257"},
      {"negative items", [](kzv_test::Movie& m) { m.itemCount = -1; }, "アイテム数 -1"},
      {"more items than bytes", [](kzv_test::Movie& m) { m.itemCount = 200; }, "途中で終わって"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    kzv_test::Movie m = Sample(2010000);
    c.change(m);
    const Bytes b = Build(m);
    KZV_DATA movie;
    // 256 is the item limit passed to the reader, as the next test shows with 4 and 5. On refusal
    // the items stay empty and FrameCount keeps its default of 180.
    EXPECT_FALSE(KZV_ReadMemory(&movie, 2010000, b.data(), b.size(), "bad.kzv", 256, nullptr));
    EXPECT_TRUE(movie.Items.empty());
    EXPECT_EQ(movie.FrameCount, 180);
    EXPECT_TRUE(Logged(c.logged)) << c.logged;
  }
}

// The limit passed in is the count of items allowed. A limit of 4 refuses the sample's 5 items
// with a line naming 0 to 4, and a limit of 5 accepts them.
TEST_F(MovieTest, ItemsBeyondTheObjectsLeftAreRefused) {
  const Bytes b = Build(Sample(2010000));
  KZV_DATA movie;
  EXPECT_FALSE(KZV_ReadMemory(&movie, 2010000, b.data(), b.size(), "full.kzv", 4, nullptr));
  EXPECT_TRUE(Logged("アイテム数 5 が範囲外です (0 から 4)"));
  EXPECT_TRUE(KZV_ReadMemory(&movie, 2010000, b.data(), b.size(), "full.kzv", 5, nullptr));
  EXPECT_EQ(movie.Items.size(), 5u);
}

// Every prefix of every version, from zero bytes up, must fail and leave no items; only the whole
// file reads.
TEST_F(MovieTest, EveryTruncationOfEveryVersionIsRefused) {
  for (int version : {2004050, 2006000, 2006060, 2010000}) {
    const Bytes whole = Build(Sample(version));
    for (size_t n = 0; n < whole.size(); ++n) {
      const Bytes part(whole.begin(), whole.begin() + static_cast<long>(n));
      KZV_DATA movie;
      ASSERT_FALSE(KZV_ReadMemory(&movie, version, part.data(), part.size(), "cut.kzv", 256, nullptr))
          << version << " cut at " << n;
      ASSERT_TRUE(movie.Items.empty());
    }
    KZV_DATA movie;
    EXPECT_TRUE(KZV_ReadMemory(&movie, version, whole.data(), whole.size(), "whole.kzv", 256, nullptr));
  }
}

// Every failed load ends in state 2, so a scene waiting for the end goes on.
TEST_F(MovieTest, EveryFailedLoadEndsTheMovie) {
  kzv_test::Movie wrongTag;
  wrongTag.tag = "KZX";
  kzv_test::Movie refused = Sample(2010000);
  refused.items[0].keys.assign(17, Key{});
  const std::string wrongTagPath = Write("tag.kzv", wrongTag);
  const std::string refusedPath = Write("refused.kzv", refused);
  // Two bytes are too short for the tag and count as not KZV.
  data_.Write("short.kzv", "KZ");
  struct Case {
    std::string path;
    const char* box;     // message box expected, or null
    const char* logged;  // log line expected, or null
  } cases[] = {
      {"", "ファイル名が指定されていません。", nullptr},
      {data_ / "missing.kzv", nullptr, "を開くことができませんでした。"},
      {wrongTagPath, "このファイルは、KZV形式ではありません。", nullptr},
      {data_ / "short.kzv", "このファイルは、KZV形式ではありません。", nullptr},
      {refusedPath, nullptr, "KZV 読み込み失敗"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    CapturedBoxes().clear();
    // The state is set to playing first, so the test sees each failed load move it to ended.
    Movie.State = KZV_PLAYING;
    MovieLoad(c.path.c_str());
    EXPECT_EQ(Movie.State, KZV_ENDED);
    EXPECT_EQ(Movie.Loaded, 0);
    EXPECT_EQ(MovieItemCount(), 0);
    if (c.box) {
      ASSERT_EQ(CapturedBoxes().size(), 1u);
      EXPECT_NE(CapturedBoxes()[0].find(c.box), std::string::npos) << CapturedBoxes()[0];
    }
    if (c.logged) {
      EXPECT_TRUE(Logged(c.logged));
    }
  }
}

// Versions above 2010000 or below 2004050 show a box. 2008000 lies between the read versions and
// plays an empty 180-frame movie with no box.
TEST_F(MovieTest, VersionsOutsideTheReadOnesPlayAnEmptyMovie) {
  struct Case {
    int version;
    const char* box;  // expected part of the message, "" for none
  } cases[] = {
      {2010001, "KZV形式のバージョンが新しいので\n読み込むことができません。\n最新版へバージョンアップして下さい。"},
      {2004049, "KZV形式のバージョンが古いので\n読み込むことができません。"},
      {2008000, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version);
    CapturedBoxes().clear();
    kzv_test::Movie m = Sample(2010000);
    m.version = c.version;
    const std::string path = Write("v.kzv", m);
    MovieLoad(path.c_str());
    EXPECT_EQ(Movie.State, KZV_PLAYING);
    EXPECT_EQ(MovieItemCount(), 0);
    EXPECT_EQ(Movie.FrameCount, 180);
    if (c.box[0]) {
      ASSERT_EQ(CapturedBoxes().size(), 1u);
      char version[32];
      // The box ends with the version divided by 1000, printed with %4.3f after two spaces and
      // Ver, so 2010001 shows as 2010.001.
      std::snprintf(version, sizeof version, "  Ver %4.3f", c.version / 1000.0);
      EXPECT_EQ(CapturedBoxes()[0], std::string(c.box) + "\n\n" + path + version);
    } else {
      EXPECT_TRUE(CapturedBoxes().empty());
    }
  }
}

// The image item's folder, Sounds, is the current folder when the sounds load, so both files
// resolve there.
TEST_F(MovieTest, TheMoviesSoundsLoadFromTheLastItemsFolderAndAreReleasedWithIt) {
  data_.MakeFolder("Sounds");
  kzv_test::Movie m;
  Item image;
  image.folder = "Sounds";
  image.file = "none.png";
  m.items = {image};
  m.sounds = {{"a", "a.wav"}, {"b", "b.wav"}};
  MovieLoad(Write("s.kzv", m).c_str());
  auto& log = MovieAudioLog::Get();
  ASSERT_EQ(log.loads.size(), 2u);
  // The current folder is given with the platform's separators.
  const std::string folder = Win32Path(data_ / "Sounds");
  EXPECT_EQ(log.loads[0], folder + "\\a.wav");
  EXPECT_EQ(log.loads[1], folder + "\\b.wav");
  // The next load clears the movie first: its items go and its sounds are released.
  const int object = MovieItemGet(0)->ObjectId;
  kzv_test::Movie one;
  one.soundCount = 1;
  MovieLoad(Write("one.kzv", one).c_str());
  // Loading the next movie releases both sound handles, 10 and 11, and frees the old item's
  // object. The new movie has no items.
  EXPECT_EQ(log.releases, (std::vector<int>{10, 11}));
  EXPECT_EQ(log.loads.size(), 2u);  // sound count 1 holds no sound
  EXPECT_EQ(CharaObject_Get(object)->InUse, 0);
  EXPECT_EQ(MovieItemCount(), 0);
}

// Sound and media names that lead out of the data folder load nothing, each with its line.
TEST_F(MovieTest, SoundAndMediaNamesOutsideTheDataFolderAreRefusedWithALine) {
  ASSERT_EQ(chdir(data_.path().c_str()), 0);
  kzv_test::Movie m;
  m.sounds = {{"out", "..\\x.wav"}, {"in", "in.wav"}, {"absolute", "/tmp/y.wav"}};
  m.mediaFlag = 1;
  m.mediaFile = "..\\..\\m.mp3";
  MovieLoad(Write("out.kzv", m).c_str());
  EXPECT_EQ(Movie.State, KZV_PLAYING);
  auto& audio = MovieAudioLog::Get();
  EXPECT_EQ(audio.loads, std::vector<std::string>{Win32Path(data_.path()) + "\\in.wav"});
  // The media name climbs two levels out, so nothing plays.
  EXPECT_EQ(audio.mediaPlays, std::vector<std::string>{});
  for (const char* name : {"..\\x.wav", "/tmp/y.wav", "..\\..\\m.mp3"})
    EXPECT_TRUE(Logged(std::string("*** Error *** MovieLoad ") + name + " はデータフォルダの外です"))
        << name << ::testing::PrintToString(log_.Lines());
}

// An item folder outside the data folder leaves ResourceId at -1, while the movie still plays.
TEST_F(MovieTest, ItemFoldersOutsideTheDataFolderLoadNothing) {
  kzv_test::Movie m;
  Item image;
  image.folder = "..\\..";
  image.file = "x.png";
  m.items = {image};
  MovieLoad(Write("out.kzv", m).c_str());
  EXPECT_EQ(Movie.State, KZV_PLAYING);
  EXPECT_TRUE(Logged("データフォルダの外"));
  EXPECT_EQ(MovieItemGet(0)->ResourceId, -1);
}

// The resources of the items load from the item's folder under the data folder.
TEST_F(MovieTest, ItemsLoadTheirImagesAndModelsByType) {
  D3DApp.Active = 1;  // the model wait takes messages without blocking
  LibDataLoader_Create(&SysState.LibDataLoader);
  data_.MakeFolder("Movie");
  ASSERT_TRUE(testimg::WriteFile(data_ / "Movie/a.png", testimg::Png(8, 8, std::vector<uint32_t>(64, ~0u), true)));
  const auto kzp = kzp_test::Build(kzp_test::Sample(), 2020000).data;
  data_.Write("models/m.kzp", kzp);
  kzv_test::Movie m;
  kzv_test::Item camera, image, model;
  camera.type = 5;
  image.folder = "Movie";
  image.file = "a.png";
  model.type = 4;
  model.folder = "models";
  model.file = "m.kzp";
  model.shadowKind = 2;
  m.items = {camera, image, model};
  MovieLoad(Write("load.kzv", m).c_str());
  ASSERT_EQ(MovieItemCount(), 3);
  // The image goes into the handle slot of the item's index.
  const KZV_ITEM* i = MovieItemGet(1);
  EXPECT_GE(i->ResourceId, 0);
  EXPECT_EQ(ImageHandles[1], i->ResourceId);
  const KZV_ITEM* item = MovieItemGet(2);
  ASSERT_GE(item->ModelId, 0);
  EXPECT_EQ(CharaObject_Get(item->ObjectId)->ModelId, item->ModelId);
  const MODEL3_DATA* model3 = Model3_Get(item->ModelId);
  ASSERT_NE(model3, nullptr);
  EXPECT_TRUE(Model3_IsLoaded(item->ModelId));
  // The item's shadow kind is copied onto the model.
  EXPECT_EQ(model3->ShadowKind, 2);
  EXPECT_EQ(model3->Animated, 1);
  // ImageHandles is shared by every test, so this slot is reset for the tests that follow.
  ImageHandles[1] = -1;
}

// A key effect and a placed effect naming one file share its data, which goes with the movie: the
// record, the image and model it loaded, and the instances that play it, the key effect's too.
TEST_F(MovieTest, TheEffectDataOfItsItemsIsReadOnceAndGoesWithTheMovie) {
  D3DApp.Active = 1;  // the model wait takes messages without blocking
  LibDataLoader_Create(&SysState.LibDataLoader);
  data_.MakeFolder("fx");
  ASSERT_TRUE(testimg::WriteFile(data_ / "fx/a.png", testimg::Png(8, 8, std::vector<uint32_t>(64, ~0u), true)));
  const auto kzp = kzp_test::Build(kzp_test::Sample(), 2020000).data;
  data_.Write("models/m.kzp", kzp);
  kze_test::Effect effect;
  effect.textures = {{"fx", "a.png"}};
  effect.models = {{"models", "m.kzp"}};
  effect.parts = {kze_test::Part{}};
  const auto kze = kze_test::Build(effect);
  data_.Write("fx/e.kze", kze);
  kzv_test::Movie m;
  kzv_test::Item key, placed;
  key.type = 10;
  key.file = "fx\\e.kze";
  placed.type = 11;
  placed.file = "FX\\.\\E.KZE";
  m.items = {key, placed};
  MovieLoad(Write("fx.kzv", m).c_str());
  ASSERT_EQ(MovieItemCount(), 2);
  const int id = MovieItemGet(0)->ResourceId;
  ASSERT_GE(id, 0);
  EXPECT_EQ(MovieItemGet(1)->ResourceId, id);
  MovieUpdate();  // the key at frame 0 starts the key effect
  // One instance for the placed effect and one the key started.
  ASSERT_EQ(Effect.InstanceCount(), 2);
  const EFFECT_DATA& d = *Effect.DataGet(id);
  const int image = d.Textures[0].Handle, model = d.Models[0].Handle;
  ASSERT_GE(image, 0);
  ASSERT_GE(model, 0);

  // Clearing the movie frees the effect record, ends both instances, frees the texture and asks
  // for the model's release.
  MovieClear();
  EXPECT_EQ(Effect.DataGet(id)->InUse, 0);
  EXPECT_EQ(Effect.InstanceCount(), 0);
  EXPECT_EQ(SysState.ImageTable[image].Used, 0);
  EXPECT_EQ(Model3_Get(model)->ReleaseRequested.load(), 1);
}

}  // namespace
