// D3DX texture loading and saving on the recording device (which keeps texture bytes).
#include <d3dx9.h>

#include "d3dx9_image.h"
#include "d3dx_device.h"
#include "image_files.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

class D3DXTexture : public RecordingDeviceTest {
 protected:
  std::string Write(const char* name, const std::vector<uint8_t>& bytes) {
    std::string path = Path(name);
    EXPECT_TRUE(testimg::WriteFile(path, bytes));
    return path;
  }
  // Loads as the engine's texture loader does: default size, full chain, A8R8G8B8, managed,
  // point filters, the given colour key.
  HRESULT Load(const std::string& path, D3DCOLOR key, IDirect3DTexture9** tex, D3DXIMAGE_INFO* info) {
    return D3DXCreateTextureFromFileExA(device_, path.c_str(), D3DX_DEFAULT, D3DX_DEFAULT, 0, 0, D3DFMT_A8R8G8B8,
                                        D3DPOOL_MANAGED, D3DX_FILTER_POINT, D3DX_FILTER_POINT, key, info, nullptr, tex);
  }
  static std::vector<uint32_t> Level(IDirect3DTexture9* tex, UINT level, UINT* w = nullptr, UINT* h = nullptr) {
    D3DSURFACE_DESC desc;
    EXPECT_EQ(tex->GetLevelDesc(level, &desc), D3D_OK);
    D3DLOCKED_RECT lr;
    EXPECT_EQ(tex->LockRect(level, &lr, nullptr, D3DLOCK_READONLY), D3D_OK);
    std::vector<uint32_t> px(desc.Width * desc.Height);
    for (UINT y = 0; y < desc.Height; ++y)
      std::memcpy(&px[y * desc.Width], static_cast<uint8_t*>(lr.pBits) + y * lr.Pitch, desc.Width * 4);
    tex->UnlockRect(level);
    if (w) *w = desc.Width;
    if (h) *h = desc.Height;
    return px;
  }
};

TEST_F(D3DXTexture, PngWithAlphaKeepsItAndReportsA8R8G8B8) {
  std::vector<uint32_t> px = {0x80FF0000u, 0x00000000u, 0xFF00FF00u, 0x400000FFu};
  std::string path = Write("a.png", testimg::Png(2, 2, px, true));
  IDirect3DTexture9* tex = nullptr;
  D3DXIMAGE_INFO info{};
  ASSERT_EQ(Load(path, 0xFF000000u, &tex, &info), D3D_OK);
  EXPECT_EQ(info.Width, 2u);
  EXPECT_EQ(info.Height, 2u);
  EXPECT_EQ(info.Format, D3DFMT_A8R8G8B8);
  EXPECT_EQ(info.ImageFileFormat, D3DXIFF_PNG);
  EXPECT_EQ(info.ResourceType, D3DRTYPE_TEXTURE);
  EXPECT_EQ(Level(tex, 0), px);
  EXPECT_EQ(tex->GetLevelCount(), 2u);
  tex->Release();

  std::string rgb = Write("b.png", testimg::Png(2, 2, px, false));
  ASSERT_EQ(Load(rgb, 0, &tex, &info), D3D_OK);
  EXPECT_EQ(info.Format, D3DFMT_X8R8G8B8);  // no alpha in the file
  tex->Release();
}

// Paths come as the engine builds them: backslashes, and names whose case differs from the file's.
TEST_F(D3DXTexture, NamesResolveAsTheEngineWritesThem) {
  ASSERT_EQ(mkdir(Path("Chara").c_str(), 0755), 0);
  std::vector<uint32_t> px = {0xFF123456u};
  Write("Chara/Skin.PNG", testimg::Png(1, 1, px, false));
  IDirect3DTexture9* tex = nullptr;
  D3DXIMAGE_INFO info{};
  ASSERT_EQ(Load(dir_ + "\\chara\\skin.png", 0, &tex, &info), D3D_OK);
  EXPECT_EQ(Level(tex, 0)[0], 0xFF123456u);
  ASSERT_EQ(D3DXSaveTextureToFileA((dir_ + "\\CHARA\\out.bmp").c_str(), D3DXIFF_BMP, tex, nullptr), D3D_OK);
  tex->Release();
  std::vector<uint8_t> bytes;
  EXPECT_TRUE(kzd3dx9::ReadWholeFile(Path("Chara/out.bmp").c_str(), &bytes));
}

TEST_F(D3DXTexture, JpegStretchesToPowersOfTwoByPointSampling) {
  // Four vertical bands of 75 pixels: red, green, blue, white; rows in two halves.
  const uint32_t bands[4] = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFFFFFFFFu};
  std::vector<uint32_t> px(300 * 200);
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 300; ++x) px[y * 300 + x] = y < 100 ? bands[x / 75] : 0xFF000000u | (bands[x / 75] >> 1);
  std::string path = Write("c.jpg", testimg::Jpeg(300, 200, px));
  IDirect3DTexture9* tex = nullptr;
  D3DXIMAGE_INFO info{};
  ASSERT_EQ(Load(path, 0, &tex, &info), D3D_OK);
  EXPECT_EQ(info.Width, 300u);
  EXPECT_EQ(info.Height, 200u);
  EXPECT_EQ(info.Format, D3DFMT_X8R8G8B8);
  EXPECT_EQ(info.ImageFileFormat, D3DXIFF_JPG);
  UINT w, h;
  std::vector<uint32_t> t = Level(tex, 0, &w, &h);
  EXPECT_EQ(w, 512u);
  EXPECT_EQ(h, 256u);
  EXPECT_EQ(tex->GetLevelCount(), 10u);  // 512x256 down to 1x1
  auto near = [](uint32_t a, uint32_t b) {
    for (int s = 0; s < 24; s += 8)
      if (std::abs(static_cast<int>((a >> s) & 0xFF) - static_cast<int>((b >> s) & 0xFF)) > 24) return false;
    return true;
  };
  for (int k = 0; k < 4; ++k) {
    int tx = (75 * k + 37) * 512 / 300;  // the middle of band k
    EXPECT_TRUE(near(t[64 * 512 + tx], bands[k])) << k << " " << std::hex << t[64 * 512 + tx];
    EXPECT_TRUE(near(t[192 * 512 + tx], 0xFF000000u | (bands[k] >> 1))) << k;
  }
  // Point sampling copies source pixels: texels 0 and 1 both show source column 0, no blend.
  EXPECT_EQ(t[10 * 512 + 0], t[10 * 512 + 1]);
  // Each level of the chain halves the one above with the point mip filter: a copy of one texel
  // of every 2x2 block, down to 1x1.
  std::vector<uint32_t> above = t;
  UINT aw = w, ah = h;
  for (UINT level = 1; level < tex->GetLevelCount(); ++level) {
    UINT lw = 0, lh = 0;
    std::vector<uint32_t> m = Level(tex, level, &lw, &lh);
    EXPECT_EQ(lw, std::max(1u, 512u >> level)) << level;
    EXPECT_EQ(lh, std::max(1u, 256u >> level)) << level;
    int wrong = 0;
    for (UINT y = 0; y < lh; ++y)
      for (UINT x = 0; x < lw; ++x) {
        UINT sx = std::min(2 * x + 1, aw - 1), sy = std::min(2 * y + 1, ah - 1);
        wrong += m[y * lw + x] != above[sy * aw + sx];
      }
    EXPECT_EQ(wrong, 0) << "level " << level;
    above = m;
    aw = lw;
    ah = lh;
  }
  tex->Release();
}

TEST_F(D3DXTexture, ColourKeyMakesOpaqueBlackTransparent) {
  std::vector<uint32_t> px = {0xFF000000u, 0xFF102030u, 0xFF000000u, 0xFF010000u};
  std::vector<uint8_t> bmp = kzd3dx9::EncodeBmp(px.data(), 2, 2, 2, false);
  std::string path = Write("k.bmp", bmp);
  IDirect3DTexture9* tex = nullptr;
  D3DXIMAGE_INFO info{};
  ASSERT_EQ(Load(path, 0xFF000000u, &tex, &info), D3D_OK);
  EXPECT_EQ(info.Format, D3DFMT_R8G8B8);
  EXPECT_EQ(info.ImageFileFormat, D3DXIFF_BMP);
  EXPECT_EQ(Level(tex, 0), (std::vector<uint32_t>{0x00000000u, 0xFF102030u, 0x00000000u, 0xFF010000u}));
  tex->Release();
  ASSERT_EQ(Load(path, 0, &tex, &info), D3D_OK);  // no key: black stays
  EXPECT_EQ(Level(tex, 0)[0], 0xFF000000u);
  tex->Release();
}

TEST_F(D3DXTexture, TgaAndDdsDecodeToTheirTexels) {
  std::vector<uint32_t> px = {0x11223344u, 0xFF808080u, 0x00FFFFFFu, 0xC0102030u};
  IDirect3DTexture9* tex = nullptr;
  D3DXIMAGE_INFO info{};
  ASSERT_EQ(Load(Write("t.tga", testimg::Tga(2, 2, px, 32)), 0, &tex, &info), D3D_OK);
  EXPECT_EQ(info.ImageFileFormat, D3DXIFF_TGA);
  EXPECT_EQ(Level(tex, 0), px);
  tex->Release();

  std::vector<uint8_t> dxt1 = testimg::DdsHeader(4, 4, "DXT1");
  const uint8_t b1[8] = {0x00, 0xF8, 0x1F, 0x00, 0x44, 0x44, 0x44, 0x44};  // rows: red, blue, red, blue
  dxt1.insert(dxt1.end(), b1, b1 + 8);
  ASSERT_EQ(Load(Write("a.dds", dxt1), 0, &tex, &info), D3D_OK);
  EXPECT_EQ(info.Format, D3DFMT_DXT1);
  EXPECT_EQ(info.ImageFileFormat, D3DXIFF_DDS);
  std::vector<uint32_t> t = Level(tex, 0);
  EXPECT_EQ(t[0], 0xFFFF0000u);
  EXPECT_EQ(t[1], 0xFF0000FFu);
  tex->Release();

  std::vector<uint8_t> dxt5 = testimg::DdsHeader(4, 4, "DXT5");
  const uint8_t b5[16] = {255, 0, 0x08, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0};
  dxt5.insert(dxt5.end(), b5, b5 + 16);
  ASSERT_EQ(Load(Write("b.dds", dxt5), 0, &tex, &info), D3D_OK);
  EXPECT_EQ(info.Format, D3DFMT_DXT5);
  t = Level(tex, 0);
  EXPECT_EQ(t[0], 0xFFFFFFFFu);
  EXPECT_EQ(t[1], 0x00FFFFFFu);
  tex->Release();
}

TEST_F(D3DXTexture, FilesThatDoNotDecodeFailCleanly) {
  std::vector<uint32_t> px(8 * 8, 0xFF00FF00u);
  std::vector<uint8_t> png = testimg::Png(8, 8, px, true);
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"zero.png", {}},
      {"cut.png", std::vector<uint8_t>(png.begin(), png.begin() + png.size() - 20)},
      {"text.bmp", {'B', 'M', 'x'}},
  };
  for (const Case& c : cases) {
    IDirect3DTexture9* tex = reinterpret_cast<IDirect3DTexture9*>(1);
    D3DXIMAGE_INFO info{};
    EXPECT_TRUE(FAILED(Load(Write(c.name, c.bytes), 0, &tex, &info))) << c.name;
    EXPECT_EQ(tex, nullptr) << c.name;
  }
  IDirect3DTexture9* tex = nullptr;
  EXPECT_TRUE(FAILED(D3DXCreateTextureFromFileA(device_, Path("missing.png").c_str(), &tex)));
  EXPECT_EQ(tex, nullptr);
}

TEST_F(D3DXTexture, SavedBmpReadsBackEqual) {
  // A texture with alpha, made and filled as the normal-map tool does.
  IDirect3DTexture9* tex = nullptr;
  ASSERT_EQ(D3DXCreateTexture(device_, 4, 2, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &tex), D3D_OK);
  D3DSURFACE_DESC desc;
  tex->GetLevelDesc(0, &desc);
  EXPECT_EQ(desc.Width, 4u);
  EXPECT_EQ(desc.Height, 2u);
  std::vector<uint32_t> px = {0xFF000000u, 0x80112233u, 0x00FFFFFFu, 0xFF445566u,
                              0x01020304u, 0xFFFFFFFFu, 0x7F7F7F7Fu, 0xFFABCDEFu};
  D3DLOCKED_RECT lr;
  ASSERT_EQ(tex->LockRect(0, &lr, nullptr, 0), D3D_OK);
  for (int y = 0; y < 2; ++y) std::memcpy(static_cast<uint8_t*>(lr.pBits) + y * lr.Pitch, &px[y * 4], 16);
  tex->UnlockRect(0);
  std::string file = Path("saved.bmp");
  ASSERT_EQ(D3DXSaveTextureToFileA(file.c_str(), D3DXIFF_BMP, tex, nullptr), D3D_OK);

  IDirect3DTexture9* back = nullptr;
  D3DXIMAGE_INFO info{};
  ASSERT_EQ(D3DXCreateTextureFromFileExA(device_, file.c_str(), D3DX_DEFAULT_NONPOW2, D3DX_DEFAULT_NONPOW2, 1, 0,
                                         D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, D3DX_FILTER_NONE, D3DX_FILTER_NONE, 0, &info,
                                         nullptr, &back),
            D3D_OK);
  EXPECT_EQ(Level(back, 0), px);
  back->Release();

  // A surface and a rectangle of it.
  IDirect3DSurface9* surface = nullptr;
  ASSERT_EQ(tex->GetSurfaceLevel(0, &surface), D3D_OK);
  RECT r{1, 0, 3, 2};
  ASSERT_EQ(D3DXSaveSurfaceToFileA(file.c_str(), D3DXIFF_BMP, surface, nullptr, &r), D3D_OK);
  ASSERT_EQ(D3DXCreateTextureFromFileExA(device_, file.c_str(), D3DX_DEFAULT_NONPOW2, D3DX_DEFAULT_NONPOW2, 1, 0,
                                         D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, D3DX_FILTER_NONE, D3DX_FILTER_NONE, 0, &info,
                                         nullptr, &back),
            D3D_OK);
  EXPECT_EQ(info.Width, 2u);
  EXPECT_EQ(Level(back, 0), (std::vector<uint32_t>{px[1], px[2], px[5], px[6]}));
  back->Release();
  RECT outside{3, 0, 9, 2};
  EXPECT_EQ(D3DXSaveSurfaceToFileA(file.c_str(), D3DXIFF_BMP, surface, nullptr, &outside), D3DERR_INVALIDCALL);
  EXPECT_EQ(D3DXSaveSurfaceToFileA(file.c_str(), D3DXIFF_PNG, surface, nullptr, nullptr), D3DERR_INVALIDCALL);
  surface->Release();
  tex->Release();
}

}  // namespace
