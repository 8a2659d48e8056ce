// One texture per file: every list that names a file, however spelt, holds the same texture,
// counted by reference; a holder that paints its texture paints a copy of its own; a texture
// that does not load says why.
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "models/kzb.h"
#include "models/model3.h"
#include "models/model3_edit.h"
#include "models/model3_state.h"
#include "models/model_mesh.h"
#include "render/texture.h"
#include "support/image_builders.h"
#include "support/image_files.h"
#include "support/log_sink.h"
#include "support/not_a_file.h"
#include "support/render_fixture.h"

namespace {

// The references held to a texture.
ULONG Refs(IDirect3DTexture9* texture) {
  texture->AddRef();
  return texture->Release();
}

class TextureShare : public RecordingTest {
 protected:
  void SetUp() override {
    RecordingTest::SetUp();
    if (!KZ.Model3Lock.impl) InitializeCriticalSection(&KZ.Model3Lock);
    std::filesystem::create_directory(dir_ / "Tex");
    testimg::WriteFile(dir_ / "Tex/Crate.png", testimg::Png(4, 4, std::vector<uint32_t>(16, 0xFF336699), true));
    path_ = dir_ / "Tex/Crate.png";
  }
  void TearDown() override {
    Model3_FreeAll();
    Image_ReleaseAll();
    RecordingTest::TearDown();
  }

  static int TexturesMade() { return static_cast<int>(Calls("CreateTexture").size()); }

  TempFolder dir_;
  std::string path_;
};

TEST_F(TextureShare, EverySpellingOfOneFileGivesTheTextureDecodedOnce) {
  const int first = Image_Load(path_.c_str());
  ASSERT_GE(first, 0);
  IDirect3DTexture9* texture = SysState.ImageTable[first].Texture;
  ASSERT_NE(texture, nullptr);
  const int made = TexturesMade();
  const std::string spellings[] = {
      dir_.path() + "\\Tex\\Crate.png",
      dir_.path() + "/tex/crate.PNG",
      dir_.path() + "\\TEX\\.\\CRATE.png",
      dir_.path() + "//Tex//Crate.png",
      dir_.path() + "\\Other\\..\\Tex\\crate.png",
  };
  for (const std::string& name : spellings) {
    SCOPED_TRACE(name);
    const int index = Image_Load(name.c_str());
    ASSERT_GE(index, 0);
    EXPECT_EQ(SysState.ImageTable[index].Texture, texture);
    EXPECT_EQ(SysState.ImageTable[index].Info.Width, 4u);
    EXPECT_EQ(SysState.ImageTable[index].Info.ImageFileFormat, D3DXIFF_PNG);
  }
  // The other doors: a model's texture slots, the second table, a part animation's loader.
  const int model = Model3_Alloc();
  ASSERT_GE(model, 0);
  for (int n = 0; n < KZ_Lib::MODEL3_TEXTURE_MAX; ++n) Model3_TexLoad(model, n, spellings[n % 5].c_str());
  for (IDirect3DTexture9* t : Model3_StateGet(model)->Textures) ASSERT_EQ(t, texture);
  EXPECT_EQ(SysState.ImageTable2[Image2_Load(path_.c_str())]->Texture, texture);
  EXPECT_EQ(TexturesMade(), made) << "nothing decoded again";
  // Each holder's reference (six images, 256 model slots, one of the second table) and the
  // share's own.
  EXPECT_EQ(Refs(texture), 6u + 256u + 1u + 1u);

  // Released by every holder, only the share (and this test) hold it: it is not given out again,
  // and the next load decodes the file anew.
  texture->AddRef();
  Model3_FreeAll();
  Image_ReleaseAll();
  EXPECT_EQ(Refs(texture), 2u);
  texture->Release();
  ASSERT_GE(Image_Load(path_.c_str()), 0);
  EXPECT_EQ(TexturesMade(), made + 1);
}

TEST_F(TextureShare, WhatChangesTheDecodeOrTheFileIsNotShared) {
  const int first = Image_Load(path_.c_str());
  IDirect3DTexture9* texture = SysState.ImageTable[first].Texture;
  ASSERT_NE(texture, nullptr);
  struct Case {
    const char* what;
    std::function<IDirect3DTexture9*()> load;
  };
  const Case cases[] = {
      {"another colour key",
       [&] {
         Texture_ColorKeySet(51, 102, 153, 255);
         const int i = Image_Load(path_.c_str());
         Texture_ColorKeySet(0, 0, 0, 255);
         return SysState.ImageTable[i].Texture;
       }},
      {"the file rewritten",
       [&] {
         testimg::WriteFile(path_, testimg::Png(8, 8, std::vector<uint32_t>(64, 0xFF112233), true));
         const int i = Image_Load(path_.c_str());
         EXPECT_EQ(SysState.ImageTable[i].Info.Width, 8u);
         return SysState.ImageTable[i].Texture;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    IDirect3DTexture9* other = c.load();
    ASSERT_NE(other, nullptr);
    EXPECT_NE(other, texture);
  }
  EXPECT_EQ(SysState.ImageTable[first].Info.Width, 4u) << "the first holder keeps what it loaded";
}

TEST_F(TextureShare, AModelThatPaintsItsTextureLeavesTheOthersAsTheyWere) {
  const int painter = Model3_Alloc(), other = Model3_Alloc();
  ASSERT_GE(painter, 0);
  ASSERT_GE(other, 0);
  for (int id : {painter, other}) {
    Model3_Get(id)->Textures.resize(2);
    Model3_TexLoad(id, 1, path_.c_str());
  }
  const int image = Image_Load(path_.c_str());
  IDirect3DTexture9* shared = Model3_StateGet(other)->Textures[1];
  ASSERT_EQ(Model3_StateGet(painter)->Textures[1], shared);

  Model3_TexturePaint(Model3_Get(painter), 1, 2, 0.5f, 0.5f, 255, 0, 0);
  IDirect3DTexture9* painted = Model3_StateGet(painter)->Textures[1];
  ASSERT_NE(painted, shared);
  EXPECT_EQ(imgfile::ReadTexture(painted).At(2, 2), 0xFFFF0000u);
  EXPECT_EQ(imgfile::ReadTexture(shared).At(2, 2), 0xFF336699u);
  EXPECT_EQ(SysState.ImageTable[image].Texture, shared);

  // Painted again, the copy is its own already; a later load of the file still shares the
  // texture the others hold, not the painted one.
  Model3_TexturePaint(Model3_Get(painter), 1, 2, 0.0f, 0.0f, 0, 255, 0);
  EXPECT_EQ(Model3_StateGet(painter)->Textures[1], painted);
  EXPECT_EQ(SysState.ImageTable[Image_Load(path_.c_str())].Texture, shared);

  // The last holder of a shared texture paints it in place: the share lets go of it.
  Model3_SlotReturn(other);
  Image_ReleaseAll();
  Model3_TexLoad(painter, 0, path_.c_str());
  IDirect3DTexture9* alone = Model3_StateGet(painter)->Textures[0];
  Model3_TexturePaint(Model3_Get(painter), 0, 1, 0.0f, 0.0f, 0, 0, 255);
  EXPECT_EQ(Model3_StateGet(painter)->Textures[0], alone);
  EXPECT_NE(SysState.ImageTable[Image_Load(path_.c_str())].Texture, alone);
}

TEST_F(TextureShare, KzbTexturesShareWithEachOtherAndKeepTheirOwnColourKey) {
  auto* object = new KZB_OBJECT{};
  KZB_Table[3] = object;
  for (int n = 0; n < KZB_TEXTURE_MAX; ++n) KZB_TexLoad(3, n, path_.c_str());
  for (int n = 1; n < KZB_TEXTURE_MAX; ++n) ASSERT_EQ(KZB_Textures[3][n], KZB_Textures[3][0]);
  EXPECT_EQ(object->Textures[255].Width, 4);
  Texture_ColorKeySet(51, 102, 153, 255);  // the images' key: the KZB key stays 0xFF000000
  const int image = Image_Load(path_.c_str());
  EXPECT_NE(SysState.ImageTable[image].Texture, KZB_Textures[3][0]);
  Texture_ColorKeySet(0, 0, 0, 255);
  for (int n = 0; n < KZB_TEXTURE_MAX; ++n) {
    KZB_Textures[3][n]->Release();
    KZB_Textures[3][n] = nullptr;
  }
  KZB_Table[3] = nullptr;
  delete object;
}

TEST_F(TextureShare, AFileRefusedAfterItsRowsIsDecodedOnceUntilTheImagesAreReleased) {
  // A 256 x 256 PNG whose data chunk ends in a wrong check sum: the texture is made, then refused.
  std::vector<uint8_t> png = testimg::ZeroPng(256, 256, 0);
  png[png.size() - 12 - 1] ^= 0xFF;
  testimg::WriteFile(dir_ / "bad.png", png);
  std::this_thread::sleep_for(std::chrono::milliseconds(80));  // settled: its refusal is kept
  const std::string path = dir_ / "bad.png";
  IDirect3DDevice9* device = D3DDevice;
  D3DDevice = nullptr;
  EXPECT_EQ(Image_Load(path.c_str()), -1);  // without a device: not the file's fault, not kept
  D3DDevice = device;
  LogCapture log;
  for (int i = 0; i < 3; ++i) EXPECT_EQ(Image_Load(path.c_str()), -1);
  EXPECT_EQ(TexturesMade(), 1);
  ASSERT_EQ(log.Lines().size(), 3u);
  EXPECT_EQ(log.Lines()[2], log.Lines()[0]);
  EXPECT_NE(log.Lines()[0].find(" Loadできませんでした。 : "), std::string::npos);
  Image_ReleaseAll();
  EXPECT_EQ(Image_Load(path.c_str()), -1);
  EXPECT_EQ(TexturesMade(), 2) << "forgotten with the images";
}

TEST_F(TextureShare, ARefusedTextureSaysWhy) {
  FifoWatchdog watchdog({dir_ / "fifo.png"});
  ASSERT_TRUE(MakeFifo(dir_ / "fifo.png"));
  std::filesystem::create_directory(dir_ / "folder.png");
  std::filesystem::create_directory(dir_ / "folder.kzi");
  testimg::WriteFile(dir_ / "large.png", testimg::ZeroPng(4097, 4096, 0));
  std::vector<uint8_t> cut = testimg::ZeroPng(4096, 4096, 0);
  cut.resize(200);
  testimg::WriteFile(dir_ / "cut.png", cut);
  imgfile::Write(dir_ / "large.kzi", imgfile::Kzi(8192, 8192, {}));
  imgfile::Write(dir_ / "cut.kzi", imgfile::Kzi(4096, 4096, {}));
  struct Case {
    const char* file;
    const char* reason;
  };
  const Case cases[] = {
      {"missing.png", "file not found"},      {"folder.png", "a folder, not a file"},
      {"fifo.png", "not a regular file"},     {"large.png", "PNG size out of range"},
      {"cut.png", "PNG data truncated"},      {"missing.kzi", "file not found"},
      {"folder.kzi", "a folder, not a file"}, {"large.kzi", "kzi size out of range"},
      {"cut.kzi", "kzi data truncated"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    LogCapture log;
    const std::string path = dir_.path() + "\\" + c.file;
    EXPECT_EQ(Image_Load(path.c_str()), -1);
    EXPECT_EQ(log.Lines(), std::vector<std::string>{"*** ERROR *** " + path + " Loadできませんでした。 : " + c.reason});
  }
  EXPECT_FALSE(watchdog.Fired());
}

}  // namespace
