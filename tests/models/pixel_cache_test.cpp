#include "models/pixel_cache.h"

#include "device_textures.h"
#include "models/kzb.h"
#include "models/model3.h"
#include "models/model3_state.h"
#include "models/model_mesh.h"
#include "models/obj2.h"
#include "render/image_table.h"
#include "support/image_builders.h"
#include "support/render_fixture.h"
#include "support/temp_folder.h"

namespace {

class PixelCache : public RecordingTest {
 protected:
  void TearDown() override {
    for (int n = 0; n < KZB_TEXTURE_MAX; ++n) {
      std::free(SysState.TexturePixelCache[n]);
      SysState.TexturePixelCache[n] = nullptr;
    }
    std::free(Obj2PixelCache);
    Obj2PixelCache = nullptr;
    for (OBJ2_DATA* d : SysState.Obj2DataList) Obj2_DataFree(d);
    for (OBJ2_DRAW* d : SysState.Obj2DrawList) Obj2_DrawFree(d);
    SysState.Obj2DataList.clear();
    SysState.Obj2DrawList.clear();
    KZB_FreeAll();
    RecordingTest::TearDown();
  }
  // A KZB object in slot 0 whose texture n has the given recorded size and texture.
  void KzbTexture(int n, int width, int height, IDirect3DTexture9* texture) {
    KZB_OBJECT* o = KZB_Table[0] ? KZB_Table[0] : KZB_Create(0);
    o->Textures[n].Used = 1;
    o->Textures[n].Width = width;
    o->Textures[n].Height = height;
    KZB_Textures[0][n] = texture;
  }
};

// Texel (x, y) of the test surfaces: a colour that names its position.
uint32_t Named(UINT x, UINT y) { return 0xFF000000u | (x << 8) | y; }

TEST_F(PixelCache, PacksBgraBytesWithAlphaOnTopAndRedLowest) {
  // Bytes in memory B 0x10, G 0x20, R 0x30, A 0xFF: the D3DCOLOR 0xFF302010.
  KzbTexture(3, 2, 1, FilledTexture(2, 1, [](UINT, UINT) { return 0xFF302010u; }));
  KZB_TexturePixelMake(0);
  EXPECT_EQ(static_cast<uint32_t>(TexturePixelGet(3, 0)), 0xFF102030u);
  EXPECT_EQ(static_cast<uint32_t>(TexturePixelGet2(3, 1)), 0xFF102030u);
  // Rows never built, indices outside the row and numbers outside the table read 0.
  EXPECT_EQ(TexturePixelGet(4, 0), 0);
  EXPECT_EQ(TexturePixelGet(3, 2), 0);
  EXPECT_EQ(TexturePixelGet(3, -1), 0);
  EXPECT_EQ(TexturePixelGet(256, 0), 0);
}

TEST_F(PixelCache, ImageSmallerThanItsSurfaceFillsEveryCell) {
  // A 100 x 50 image on a 128 x 64 surface: cell (x, y) takes the last surface texel that maps
  // onto it.
  KzbTexture(0, 100, 50, FilledTexture(128, 64, Named));
  KZB_TexturePixelMake(0);
  for (int y = 0; y < 50; ++y)
    for (int x = 0; x < 100; ++x) ASSERT_NE(TexturePixelGet(0, y * 100 + x), 0) << x << " " << y;
  auto last = [](int cell, int image, int surface) {
    int found = 0;
    for (int g = 0; g < surface; ++g)
      if (static_cast<int>(static_cast<float>(image) / static_cast<float>(surface) * static_cast<float>(g)) == cell)
        found = g;
    return found;
  };
  for (auto [x, y] : {std::pair{0, 0}, {50, 25}, {99, 49}}) {
    const uint32_t texel = Named(last(x, 100, 128), last(y, 50, 64));
    const uint32_t packed = (texel & 0xFF000000u) | ((texel & 0xFFu) << 16) | (texel & 0xFF00u) |
                            ((texel >> 16) & 0xFFu);
    EXPECT_EQ(static_cast<uint32_t>(TexturePixelGet(0, y * 100 + x)), packed) << x << " " << y;
  }
  // A surface smaller than the image leaves cells 0.
  KzbTexture(1, 4, 4, FilledTexture(2, 2, Named));
  KZB_TexturePixelMake(0);
  EXPECT_NE(TexturePixelGet(1, 0), 0);
  EXPECT_EQ(TexturePixelGet(1, 1), 0);
  // Entries not in use lose their rows at the next build.
  KZB_Table[0]->Textures[1].Used = 0;
  KZB_TexturePixelMake(0);
  EXPECT_EQ(TexturePixelGet(1, 0), 0);
}

TEST_F(PixelCache, ModelAndObj2Caches) {
  const int id = Model3_Alloc();
  MODEL3_DATA* m = Model3_Get(id);
  m->Textures.resize(2);
  m->TextureCount = 2;
  m->Textures[1].Width = m->Textures[1].Height = 2;
  MODEL3_STATE* state = Model3_StateGet(id);
  ASSERT_NE(state, nullptr);
  state->Textures.assign(2, nullptr);
  state->Textures[1] = FilledTexture(2, 2, [](UINT, UINT) { return 0x80FF0000u; });
  KzbTexture(5, 1, 1, FilledTexture(1, 1, Named));
  KZB_TexturePixelMake(0);
  Model3_TexturePixelMake(id);
  EXPECT_EQ(static_cast<uint32_t>(TexturePixelGet(1, 3)), 0x800000FFu);
  EXPECT_EQ(TexturePixelGet(5, 0), 0) << "rows past the model's texture count are freed";
  Model3_TexturePixelMake(-1);
  EXPECT_NE(TexturePixelGet(1, 3), 0) << "no model: nothing is done";
  state->Textures[1]->Release();
  state->Textures[1] = nullptr;
  Model3_FreeAll();

  const int obj = Obj2_Create();
  OBJ2_DRAW* draw = SysState.Obj2DrawList[obj];
  draw->TexInfos[2] = new OBJ2_TEXINFO{};
  draw->TexInfos[2]->Width = 3;
  draw->TexInfos[2]->Height = 1;
  draw->Textures[2] = FilledTexture(3, 1, [](UINT x, UINT) { return 0xFF000000u | (0x10u * (x + 1)); });
  Obj2_TexturePixelMake(obj, 2);
  EXPECT_EQ(static_cast<uint32_t>(Obj2_TexturePixelGet(2)), 0xFF300000u);
  EXPECT_EQ(Obj2_TexturePixelGet(3), 0);
  Obj2_TexturePixelMake(obj, 32);  // ignored
  EXPECT_NE(Obj2_TexturePixelGet(0), 0);
  Obj2_TexturePixelMake(obj, 1);  // no texture: the cache is gone
  EXPECT_EQ(Obj2_TexturePixelGet(0), 0);
}

// Pixel (x, y) of the image files below, opaque: red 40x + 10, green 60y + 20, blue 7.
uint32_t ImagePixel(int x, int y) {
  return 0xFF000007u | static_cast<uint32_t>(40 * x + 10) << 16 | (60 * y + 20) << 8;
}

// The pixel's packed colour in a cache: alpha, blue, green, red from the top byte down.
int32_t Packed(uint32_t argb) {
  return static_cast<int32_t>((argb & 0xFF00FF00u) | (argb & 0xFFu) << 16 | ((argb >> 16) & 0xFFu));
}

// A 5 x 3 image as a three-channel raw PSD, and as a kzi.
imgfile::Bytes ImagePsd() {
  imgfile::PsdHeader h;
  h.width = 5;
  h.height = 3;
  imgfile::Bytes file = imgfile::Psd(h);
  for (int shift : {16, 8, 0})
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < 5; ++x) file.push_back(static_cast<uint8_t>(ImagePixel(x, y) >> shift));
  return file;
}
imgfile::Bytes ImageKzi() {
  std::vector<uint32_t> pixels;
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 5; ++x) pixels.push_back(ImagePixel(x, y));
  return imgfile::Kzi(5, 3, pixels);
}

// Every cell of a 5 x 3 cache holds the image's own pixel.
void ExpectImagePixels(const std::function<int32_t(int)>& cell) {
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 5; ++x) EXPECT_EQ(cell(y * 5 + x), Packed(ImagePixel(x, y))) << "cell " << x << ", " << y;
}

TEST_F(PixelCache, AnImageNotAPowerOfTwoWideOrHighReadsItsOwnPixels) {
  // Both load into 8 x 4 textures: the PSD at the top left with empty texels beside and below
  // it, the kzi stretched over the whole texture.
  TempFolder folder;
  imgfile::Write(folder / "image.psd", ImagePsd());
  imgfile::Write(folder / "image.kzi", ImageKzi());
  for (const char* name : {"image.psd", "image.kzi"}) {
    SCOPED_TRACE(name);
    const int id = Model3_Alloc();
    MODEL3_DATA* m = Model3_Get(id);
    m->Textures.resize(2);
    m->TextureCount = 2;
    std::snprintf(m->Textures[1].File, sizeof m->Textures[1].File, "%s", name);
    Model3_TexLoad(id, 1, (folder / name).c_str());
    MODEL3_STATE* state = Model3_StateGet(id);
    ASSERT_NE(state->Textures[1], nullptr);
    ASSERT_EQ(m->Textures[1].Width, 5);
    ASSERT_EQ(m->Textures[1].Height, 3);
    Model3_TexturePixelMake(id);
    ExpectImagePixels([](int i) { return TexturePixelGet(1, i); });
    state->Textures[1]->Release();
    state->Textures[1] = nullptr;
    Model3_FreeAll();
  }

  const int obj = Obj2_Create();
  Obj2_PartTexLoad(obj, 2, (folder / "image.psd").c_str());
  Obj2_TexturePixelMake(obj, 2);
  ExpectImagePixels(Obj2_TexturePixelGet);
}

TEST_F(PixelCache, APhotoshopFileOf101By55ReadsTheTexelsAtItsCellsOwnColumnsAndRows) {
  // A file another tool wrote, on a 128 x 64 texture.
  const int id = Model3_Alloc();
  MODEL3_DATA* m = Model3_Get(id);
  m->Textures.resize(2);
  m->TextureCount = 2;
  std::snprintf(m->Textures[1].File, sizeof m->Textures[1].File, "1layer.psd");
  Model3_TexLoad(id, 1, KZ_TEST_FIXTURES "/psd/1layer.psd");
  MODEL3_STATE* state = Model3_StateGet(id);
  ASSERT_NE(state->Textures[1], nullptr);
  ASSERT_EQ(m->Textures[1].Width, 101);
  ASSERT_EQ(m->Textures[1].Height, 55);
  const imgfile::TexelImage texels = imgfile::ReadTexture(state->Textures[1]);
  ASSERT_EQ(texels.width, 128u);
  ASSERT_EQ(texels.height, 64u);
  Model3_TexturePixelMake(id);
  int opaque = 0;
  for (int y = 0; y < 55; ++y)
    for (int x = 0; x < 101; ++x) {
      const uint32_t texel = texels.At(static_cast<UINT>(x), static_cast<UINT>(y));
      ASSERT_EQ(TexturePixelGet(1, y * 101 + x), Packed(texel)) << "cell " << x << ", " << y;
      opaque += texel >> 24 == 0xFF;
    }
  EXPECT_GT(opaque, 101 * 55 / 2) << "the picture is there";
  state->Textures[1]->Release();
  state->Textures[1] = nullptr;
  Model3_FreeAll();
}

}  // namespace
