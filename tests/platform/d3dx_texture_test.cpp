// D3DX texture loading and saving on the recording device (which keeps texture bytes), and the
// cost of loading hostile image files.
#include <d3dx9.h>
#include <d3dx9_diagnostics.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "d3dx9/d3dx9_image.h"
#include "d3dx_device.h"
#include "load_budget.h"
#include "support/image_files.h"
#include "support/save_targets.h"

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

  // A file of a budget table: refused by the decoder with its reason, or loaded at w x h, as the
  // engine loads textures, within what a small file may cost.
  struct BudgetCase {
    const char* name;
    std::vector<uint8_t> bytes;
    const char* reason;  // null: loads, at w x h
    UINT w = 0, h = 0;
    bool real = false;  // a real file of a photograph's size, larger than 64 KB
  };
  void ExpectWithinLoadBudget(const std::vector<BudgetCase>& cases) {
    for (const BudgetCase& c : cases) {
      SCOPED_TRACE(c.name);
      EXPECT_EQ(c.bytes.size() > (64u << 10), c.real);
      kzd3dx9::CpuImage image;
      std::string error;
      EXPECT_EQ(kzd3dx9::DecodeImage(c.bytes.data(), c.bytes.size(), &image, &error), c.reason == nullptr);
      if (c.reason) {
        EXPECT_EQ(error, c.reason);
      }
      image = kzd3dx9::CpuImage();
      const std::string path = Write("hostile", c.bytes);
      IDirect3DTexture9* tex = nullptr;
      HRESULT hr = E_FAIL;
      UINT w = 0, h = 0;
      const load_budget::Cost cost = load_budget::Measure([&] {
        D3DXIMAGE_INFO info{};
        hr = Load(path, 0xFF000000u, &tex, &info);
        if (tex) {
          D3DSURFACE_DESC desc;
          tex->GetLevelDesc(0, &desc);
          w = desc.Width;
          h = desc.Height;
          tex->Release();
        }
      });
      EXPECT_EQ(SUCCEEDED(hr), c.reason == nullptr);
      EXPECT_EQ(w, c.w);
      EXPECT_EQ(h, c.h);
      // A real file's time is what decoding its bytes takes; its memory is bounded all the same.
      if (c.real)
        load_budget::ExpectWithinMemoryBudget(cost);
      else
        load_budget::ExpectWithinBudget(cost);
    }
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

// The levels of an A8R8G8B8 texture are made in it, those of other formats apart: every format
// gets the same chain, in its own texels.
TEST_F(D3DXTexture, EveryFormatGetsTheSameChain) {
  std::vector<uint32_t> px(37 * 21);
  for (size_t i = 0; i < px.size(); ++i) px[i] = static_cast<uint32_t>(i * 0x9E3779B1u);
  const std::string path = Write("chain.png", testimg::Png(37, 21, px, true));
  auto load = [&](D3DFORMAT format, DWORD filter) {
    IDirect3DTexture9* tex = nullptr;
    EXPECT_EQ(D3DXCreateTextureFromFileExA(device_, path.c_str(), D3DX_DEFAULT, D3DX_DEFAULT, 0, 0, format,
                                           D3DPOOL_MANAGED, filter, filter, 0, nullptr, nullptr, &tex),
              D3D_OK);
    return tex;
  };
  for (DWORD filter : {DWORD{D3DX_FILTER_POINT}, DWORD{D3DX_FILTER_BOX}}) {
    IDirect3DTexture9* argb = load(D3DFMT_A8R8G8B8, filter);
    IDirect3DTexture9* xrgb = load(D3DFMT_X8R8G8B8, filter);
    IDirect3DTexture9* a4 = load(D3DFMT_A4R4G4B4, filter);
    ASSERT_TRUE(argb && xrgb && a4);
    ASSERT_EQ(argb->GetLevelCount(), 7u);  // 64 x 32 down to 1 x 1
    for (UINT level = 0; level < argb->GetLevelCount(); ++level) {
      UINT w = 0, h = 0;
      const std::vector<uint32_t> expected = Level(argb, level, &w, &h);
      const std::vector<uint32_t> x = Level(xrgb, level);
      D3DLOCKED_RECT lr;
      ASSERT_EQ(a4->LockRect(level, &lr, nullptr, D3DLOCK_READONLY), D3D_OK);
      int wrong = 0;
      for (UINT y = 0; y < h; ++y)
        for (UINT i = 0; i < w; ++i) {
          const uint32_t p = expected[y * w + i];
          uint16_t v;
          std::memcpy(&v, static_cast<const uint8_t*>(lr.pBits) + y * lr.Pitch + i * 2, 2);
          const uint16_t quantised = static_cast<uint16_t>(((p >> 28) << 12) | (((p >> 20) & 0xF) << 8) |
                                                           (((p >> 12) & 0xF) << 4) | ((p >> 4) & 0xF));
          wrong += x[y * w + i] != (p | 0xFF000000u) || v != quantised;
        }
      a4->UnlockRect(level);
      EXPECT_EQ(wrong, 0) << "level " << level << " filter " << filter;
    }
    argb->Release();
    xrgb->Release();
    a4->Release();
  }
}

// The first level is made from the rows as each decoder writes them (straight in where the sizes
// match, else resampled as they come, a PNG then decoded at its own channels first): for every
// kind of file, with the colour key, enlarged, shrunk, both (a side each) or kept, by point
// sampling and box averaging, it is the decoded image resampled as a whole.
TEST_F(D3DXTexture, FirstLevelIsTheDecodedImageResampled) {
  const int w = 37, h = 21;
  std::vector<uint32_t> px(w * h);
  for (size_t i = 0; i < px.size(); ++i) px[i] = static_cast<uint32_t>(i * 0x9E3779B1u) | (i % 5 ? 0xFF000000u : 0);
  auto samples = [&](int channels, bool bgr) {
    std::vector<uint8_t> out;
    for (uint32_t p : px)
      for (int c = 0; c < channels; ++c) {
        const int shift = channels < 3 ? (c ? 24 : 8) : c == 3 ? 24 : bgr ? 8 * c : 16 - 8 * c;
        out.push_back(static_cast<uint8_t>(p >> shift));
      }
    return out;
  };
  std::vector<uint8_t> wide;  // 16 bits a sample, linear
  for (uint8_t v : samples(4, false)) wide.insert(wide.end(), {v, static_cast<uint8_t>(v ^ 0x5A)});
  std::vector<uint8_t> palette, indexes;
  for (int i = 0; i < 16; ++i)
    palette.insert(palette.end(), {uint8_t(i * 16), uint8_t(255 - i * 9), 77, uint8_t(i * 17)});
  for (size_t i = 0; i < px.size(); ++i) indexes.push_back(static_cast<uint8_t>(px[i] % 16));
  std::vector<uint8_t> dxt1 = testimg::DdsHeader(w, h, "DXT1"), raw = testimg::DdsHeader(w, h, nullptr);
  for (int i = 0; i < 10 * 6 * 8; ++i) dxt1.push_back(static_cast<uint8_t>(i * 37));
  for (uint32_t p : px) raw.insert(raw.end(), {uint8_t(p), uint8_t(p >> 8), uint8_t(p >> 16), uint8_t(p >> 24)});
  const std::vector<uint8_t> rgb = samples(3, false);
  const struct {
    const char* name;
    std::vector<uint8_t> bytes;
  } files[] = {
      {"grey png", testimg::EncodePng(w, h, PNG_FORMAT_GRAY, samples(1, false))},
      {"grey and alpha png", testimg::EncodePng(w, h, PNG_FORMAT_GA, samples(2, false))},
      {"colour png", testimg::Png(w, h, px, false)},
      {"colour and alpha png", testimg::Png(w, h, px, true)},
      {"16-bit png", testimg::EncodePng(w, h, PNG_FORMAT_LINEAR_RGB_ALPHA, wide)},
      {"palette png", testimg::EncodePng(w, h, PNG_FORMAT_RGBA_COLORMAP, indexes, palette)},
      {"jpeg", testimg::Jpeg(w, h, px)},
      {"progressive jpeg", testimg::EncodeJpeg(
                               w, h, 3, JCS_RGB, [](jpeg_compress_struct& c) { jpeg_simple_progression(&c); },
                               [&](int y, uint8_t* row) { std::copy_n(&rgb[y * w * 3], w * 3, row); })},
      {"24-bit bmp", kzd3dx9::EncodeBmp(px.data(), w, h, w, false)},
      {"32-bit bmp", kzd3dx9::EncodeBmp(px.data(), w, h, w, true)},
      {"run-length bmp", testimg::Rle8Bmp(w, h, testimg::Rle8Rows(w, h))},
      {"tga", testimg::Tga(w, h, px, 32)},
      {"dxt1 dds", dxt1},
      {"a8r8g8b8 dds", raw},
  };
  const struct {
    UINT w, h;
  } sizes[] = {{D3DX_DEFAULT, D3DX_DEFAULT}, {16, 8}, {16, 64}, {D3DX_DEFAULT_NONPOW2, D3DX_DEFAULT_NONPOW2}};
  for (const auto& file : files) {
    kzd3dx9::CpuImage image;
    ASSERT_TRUE(kzd3dx9::DecodeImage(file.bytes.data(), file.bytes.size(), &image)) << file.name;
    ASSERT_EQ(image.width, w);
    const uint32_t key = image.pixels[3];  // as A8R8G8B8, after decoding
    for (uint32_t& p : image.pixels)
      if (p == key) p = 0;
    const std::string path = Write("rows", file.bytes);
    for (const auto& size : sizes)
      for (DWORD filter : {DWORD{D3DX_FILTER_POINT}, DWORD{D3DX_FILTER_BOX}}) {
        SCOPED_TRACE(testing::Message() << file.name << " at " << size.w << " x " << size.h << " filter " << filter);
        IDirect3DTexture9* tex = nullptr;
        ASSERT_EQ(D3DXCreateTextureFromFileExA(device_, path.c_str(), size.w, size.h, 1, 0, D3DFMT_A8R8G8B8,
                                               D3DPOOL_MANAGED, filter, filter, key, nullptr, nullptr, &tex),
                  D3D_OK);
        UINT dw = 0, dh = 0;
        const std::vector<uint32_t> level = Level(tex, 0, &dw, &dh);
        tex->Release();
        int wrong = 0;
        for (int y = 0; y < static_cast<int>(dh); ++y)
          for (int x = 0; x < static_cast<int>(dw); ++x) {
            uint32_t expected = 0;
            if (filter == D3DX_FILTER_POINT) {
              expected = image.At(std::min<int>(w - 1, (2 * x + 1) * w / (2 * dw)),
                                  std::min<int>(h - 1, (2 * y + 1) * h / (2 * dh)));
            } else {
              const int x0 = x * w / dw, x1 = std::min<int>(w, std::max<int>(x0 + 1, (x + 1) * w / dw));
              const int y0 = y * h / dh, y1 = std::min<int>(h, std::max<int>(y0 + 1, (y + 1) * h / dh));
              const int n = (x1 - x0) * (y1 - y0);
              for (int c = 0; c < 32; c += 8) {
                int sum = 0;
                for (int yy = y0; yy < y1; ++yy)
                  for (int xx = x0; xx < x1; ++xx) sum += (image.At(xx, yy) >> c) & 0xFF;
                expected |= static_cast<uint32_t>((sum + n / 2) / n) << c;
              }
            }
            wrong += level[y * dw + x] != expected;
          }
        EXPECT_EQ(wrong, 0) << dw << " x " << dh;
      }
  }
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

TEST_F(D3DXTexture, TheLastErrorSaysWhyALoadMadeNoTexture) {
  std::vector<uint8_t> cut = testimg::ZeroPng(4096, 4096, 0);
  cut.resize(200);
  mkdir(Path("folder.png").c_str(), 0755);
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;  // nothing written when empty
    const char* error;
  } cases[] = {
      {"missing.png", {}, "file not found"},
      {"folder.png", {}, "a folder, not a file"},
      {"large.png", testimg::ZeroPng(4097, 4096, 0), "PNG size out of range"},
      {"cut.png", cut, "PNG data truncated"},
      {"text.bmp", {'B', 'M', 'x'}, "BMP too short"},
      {"good.png", testimg::Png(2, 2, std::vector<uint32_t>(4, 0xFF00FF00u), true), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = c.bytes.empty() ? Path(c.name) : Write(c.name, c.bytes);
    IDirect3DTexture9* tex = nullptr;
    D3DXIMAGE_INFO info{};
    EXPECT_EQ(SUCCEEDED(Load(path, 0, &tex, &info)), c.error[0] == 0);
    EXPECT_STREQ(D3DXCreateTextureFromFile_LastError(), c.error);
    if (tex) tex->Release();
  }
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

// A JPEG whose frame header is made to say w x h (its data stays that of a small picture).
std::vector<uint8_t> JpegClaiming(int w, int h) {
  std::vector<uint8_t> jpg = testimg::Jpeg(16, 16, std::vector<uint32_t>(16 * 16, 0xFF336699u));
  for (size_t i = 2; i + 9 < jpg.size(); ++i)
    if (jpg[i] == 0xFF && jpg[i + 1] == 0xC0) {
      jpg[i + 5] = static_cast<uint8_t>(h >> 8);
      jpg[i + 6] = static_cast<uint8_t>(h);
      jpg[i + 7] = static_cast<uint8_t>(w >> 8);
      jpg[i + 8] = static_cast<uint8_t>(w);
      break;
    }
  return jpg;
}

std::vector<uint8_t> FixtureBytes(const char* name) {
  std::vector<uint8_t> bytes;
  EXPECT_TRUE(kzd3dx9::ReadWholeFile((std::string(KZ_FIXTURE_ROOT) + "/img/" + name).c_str(), &bytes)) << name;
  return bytes;
}

// A photograph's file keeps its whole texture even where its decoder keeps more beside it than a
// small file may cost: a progressive JPEG of 4096 x 4096 with full-size colour holds 96 MB of
// coefficients while its rows are made.
TEST_F(D3DXTexture, PhotographsKeepTheirWholeTexture) {
  const std::vector<uint8_t> jpg = testimg::EncodeJpeg(
      4096, 4096, 3, JCS_RGB,
      [](jpeg_compress_struct& c) {
        for (int i = 0; i < c.num_components; ++i) c.comp_info[i].h_samp_factor = c.comp_info[i].v_samp_factor = 1;
        jpeg_simple_progression(&c);
      },
      [](int y, uint8_t* row) { testimg::PhotoRow(y, 4096, 3, row); });
  IDirect3DTexture9* tex = nullptr;
  D3DXIMAGE_INFO info{};
  ASSERT_EQ(Load(Write("photo.jpg", jpg), 0, &tex, &info), D3D_OK);
  D3DSURFACE_DESC desc;
  tex->GetLevelDesc(0, &desc);
  EXPECT_EQ(desc.Width, 4096u);
  EXPECT_EQ(desc.Height, 4096u);
  EXPECT_EQ(tex->GetLevelCount(), 13u);
  tex->Release();
}

// A small file whose texture is halved beside its decoder's coefficients (a progressive,
// arithmetic-coded JPEG of 4096 x 4096 in a few kilobytes) is decoded at half its size by the
// inverse DCT: its texture is still its picture, shrunk.
TEST_F(D3DXTexture, HalvedJpegTextureIsItsPictureShrunk) {
  auto cell = [](int x, int y, int c) {  // 256 x 256 cells of one colour each
    const int cx = x / 256, cy = y / 256;
    return static_cast<uint8_t>(c == 0 ? cx * 37 : c == 1 ? cy * 53 : (cx + cy) * 29);
  };
  const std::vector<uint8_t> jpg = testimg::EncodeJpeg(
      4096, 4096, 3, JCS_RGB,
      [scans = testimg::BitPerBlockScans(3)](jpeg_compress_struct& c) mutable {
        for (int i = 0; i < c.num_components; ++i) c.comp_info[i].h_samp_factor = c.comp_info[i].v_samp_factor = 1;
        c.arith_code = TRUE;
        c.scan_info = scans.data();
        c.num_scans = static_cast<int>(scans.size());
      },
      [&](int y, uint8_t* row) {
        for (int x = 0; x < 4096; ++x)
          for (int c = 0; c < 3; ++c) row[x * 3 + c] = cell(x, y, c);
      });
  ASSERT_LE(jpg.size(), 64u << 10);
  kzd3dx9::CpuImage image;
  ASSERT_TRUE(kzd3dx9::DecodeImage(jpg.data(), jpg.size(), &image));
  IDirect3DTexture9* tex = nullptr;
  D3DXIMAGE_INFO info{};
  ASSERT_EQ(Load(Write("cells.jpg", jpg), 0, &tex, &info), D3D_OK);
  EXPECT_EQ(info.Width, 4096u);
  EXPECT_EQ(info.Height, 4096u);
  UINT w = 0, h = 0;
  const std::vector<uint32_t> level = Level(tex, 0, &w, &h);
  tex->Release();
  ASSERT_EQ(w, 2048u);
  ASSERT_EQ(h, 2048u);
  int wrong = 0;
  for (int y = 0; y < 2048; ++y)
    for (int x = 0; x < 2048; ++x) {
      const uint32_t got = level[static_cast<size_t>(y) * 2048 + x], want = image.At(2 * x, 2 * y);
      for (int c = 0; c < 32; c += 8) wrong += std::abs(int((got >> c) & 0xFF) - int((want >> c) & 0xFF)) > 1;
    }
  EXPECT_EQ(wrong, 0);
}

// Image files held to what any file of at most 64 KB may cost: 128 MB and 2 s above loading
// nothing, as the engine loads textures (default size, full chain). Small files whose headers ask
// for far more than the pixel budget or than their bytes can code are refused with their reason;
// those that code the most within it (deflate's best ratio, a run's longest) load within the
// budget; real files of normal size load as they are.
TEST_F(D3DXTexture, SmallFilesAskingForHugeImagesStayWithinTheLoadBudget) {
  std::vector<uint8_t> tga = testimg::Tga(16, 16, std::vector<uint32_t>(16 * 16, 0xFF336699u), 32);
  std::vector<uint8_t> tgaClaim(tga.begin(), tga.begin() + 40);
  tgaClaim[2] = 10;
  tgaClaim[13] = tgaClaim[15] = 0x08;  // 2048 x 2048
  std::vector<uint8_t> tgaHuge = tgaClaim;
  tgaHuge[13] = tgaHuge[15] = 0x40;  // 16384 x 16384
  std::vector<uint8_t> ddsClaim = testimg::DdsHeader(2048, 2048, "DXT1");
  ddsClaim.resize(ddsClaim.size() + 8, 0x55);
  ExpectWithinLoadBudget({
      {"an 81-byte RLE8 bitmap of 16384 x 16384",
       testimg::Rle8Bmp(16384, 16384, {255, 1, 255, 1, 255, 1, 255, 1, 255, 1, 255, 1, 255, 1, 255, 1, 0, 1}),
       "BMP size out of range"},
      {"an RLE8 bitmap of 2048 x 2048 in 80 bytes", testimg::Rle8Bmp(2048, 2048, std::vector<uint8_t>(16, 1)),
       "BMP data truncated"},
      {"an RLE8 bitmap of 64 x 32", testimg::Rle8Bmp(64, 32, testimg::Rle8Rows(64, 32)), nullptr, 64, 32},
      {"an RLE8 bitmap of 4096 x 1800 in 64 KB", testimg::Rle8Bmp(4096, 1800, testimg::Rle8Rows(4096, 1800)), nullptr,
       4096, 2048},
      {"a flat PNG of 4100 x 4100", testimg::GreyPng(4100, 4100), "PNG size out of range"},
      {"a flat PNG of 4096 x 2048", testimg::GreyPng(4096, 2048), nullptr, 4096, 2048},
      {"a flat PNG of 3000 x 2500, rounded up to the budget", testimg::GreyPng(3000, 2500), nullptr, 4096, 4096},
      {"a grey PNG of 4096 x 4096 at deflate's best", testimg::ZeroPng(4096, 4096, 0), nullptr, 4096, 4096},
      {"an RGBA PNG of 4096 x 4096 at deflate's best", testimg::ZeroPng(4096, 4096, 6), nullptr, 4096, 4096},
      {"a grey PNG of 4100 x 4000 at deflate's best, cut to the budget", testimg::ZeroPng(4100, 4000, 0), nullptr, 4096,
       4096},
      {"an RGBA PNG of 4100 x 4000 at deflate's best, halved beside its picture", testimg::ZeroPng(4100, 4000, 6),
       nullptr, 2048, 4096},
      {"a JPEG claiming 16384 x 16384", JpegClaiming(16384, 16384), "JPEG size out of range"},
      {"a JPEG claiming 2048 x 2048", JpegClaiming(2048, 2048), "JPEG data truncated"},
      {"a flat JPEG of 2048 x 1024", testimg::GreyJpeg(2048, 1024, testimg::Scans::Baseline), nullptr, 2048, 1024},
      {"a flat progressive JPEG of 2048 x 1024", testimg::GreyJpeg(2048, 1024, testimg::Scans::Progressive), nullptr,
       2048, 1024},
      {"a flat progressive colour JPEG of 4096 x 2048",
       testimg::EncodeJpeg(
           4096, 2048, 3, JCS_RGB, [](jpeg_compress_struct& c) { jpeg_simple_progression(&c); },
           [](int, uint8_t* row) {
             for (int i = 0; i < 4096 * 3; ++i) row[i] = i % 3 ? 0x40 : 0xC0;
           }),
       nullptr, 4096, 2048},
      {"a progressive JPEG of 128 scans at 4096 x 2048", testimg::GreyJpeg(4096, 2048, testimg::Scans::OfEveryBit),
       "JPEG of more than 100 scans"},
      {"a run-length TGA of 16384 x 16384", tgaHuge, "TGA size out of range"},
      {"a run-length TGA claiming 2048 x 2048", tgaClaim, "TGA data truncated"},
      {"a flat run-length grey TGA of 1024 x 2048", testimg::RleGreyTga(1024, 2048), nullptr, 1024, 2048},
      {"a DDS of 8192 x 8192", testimg::DdsHeader(8192, 8192, "DXT1"), "DDS size out of range"},
      {"a DDS claiming 2048 x 2048", ddsClaim, "DDS data truncated"},
      {"a real 8-bit bitmap", FixtureBytes("chest1.bmp"), nullptr, 32, 32},
      {"a real 24-bit bitmap", FixtureBytes("chest6.bmp"), nullptr, 32, 32},
  });
}

// Small JPEG files that code the most within the budget (a bit a block, scans of empty blocks,
// arithmetic coding) or say less than their header asks for stay within what a small file may
// cost, loaded whole where their texture fits beside what the decoder keeps.
TEST_F(D3DXTexture, SmallJpegScansStayWithinTheLoadBudget) {
  // Progressive files that say little about each block: the colour one without the scans of its
  // colour components; one that refines all its coefficients again and again in scans of empty
  // blocks (successive approximation, the last scan repeated up to 100 scans).
  testimg::JpegParts grey = testimg::SplitJpeg(testimg::FlatJpeg(4096, 4096, 3, testimg::BitPerBlockScans(3)));
  grey.scans = {grey.scans[0], grey.scans[3]};  // the luma's DC and AC scans
  const std::vector<jpeg_scan_info> refined = {{1, {0}, 0, 0, 0, 0}, {1, {0}, 1, 63, 0, 1}, {1, {0}, 1, 63, 1, 0}};
  auto refinedAgain = [&](bool arithmetic) {
    testimg::JpegParts parts = testimg::SplitJpeg(testimg::FlatJpeg(4096, 4096, 1, refined, arithmetic));
    parts.scans.resize(100, parts.scans.back());
    return testimg::JoinJpeg(parts);
  };
  ExpectWithinLoadBudget({
      {"a flat progressive grey JPEG of 4096 x 4096, a bit a block",
       testimg::FlatJpeg(4096, 4096, 1, testimg::BitPerBlockScans(1)), nullptr, 4096, 4096},
      {"a flat progressive grey JPEG of 4100 x 4000, a bit a block",
       testimg::FlatJpeg(4100, 4000, 1, testimg::BitPerBlockScans(1)), nullptr, 4096, 4096},
      {"a flat progressive colour JPEG of 3264 x 3264, a bit a block, halved beside its coefficients",
       testimg::FlatJpeg(3264, 3264, 3, testimg::BitPerBlockScans(3)), nullptr, 2048, 4096},
      {"a progressive colour JPEG of 4096 x 4096 without its colour scans", testimg::JoinJpeg(grey),
       "JPEG data truncated"},
      {"a progressive JPEG refining 4096 x 4096 in 98 scans of empty blocks", refinedAgain(false),
       "JPEG scans of more than 6 passes over its coefficients"},
      {"an arithmetic-coded flat JPEG of 4096 x 4096", testimg::FlatJpeg(4096, 4096, 3, {}, true), nullptr, 4096, 4096},
      {"an arithmetic-coded flat progressive JPEG of 4096 x 4096, halved beside its coefficients",
       testimg::FlatJpeg(4096, 4096, 3, testimg::BitPerBlockScans(3), true), nullptr, 2048, 2048},
      {"an arithmetic-coded progressive JPEG refining 4096 x 4096 in 98 scans", refinedAgain(true),
       "JPEG scans of more than 6 passes over its coefficients"},
  });
}

// Real files of 4096 x 4096, photographs' PNG and baseline and progressive JPEG, load whole
// within the memory a small file may cost (their time is that of decoding all their bytes).
TEST_F(D3DXTexture, RealFilesOfTheWholeBudgetLoadWhole) {
  auto photoJpeg = [](int w, int h, bool progressive) {
    return testimg::EncodeJpeg(
        w, h, 3, JCS_RGB,
        [&](jpeg_compress_struct& c) {
          jpeg_set_quality(&c, 90, TRUE);
          if (progressive) jpeg_simple_progression(&c);
        },
        [&](int y, uint8_t* row) { testimg::PhotoRow(y, w, 3, row); });
  };
  const std::vector<uint8_t> photoPng = testimg::DeflatedPng(
      4096, 4096, 6, [](int y, uint8_t* row) { testimg::PhotoRow(y, 4096, 4, row); }, 1, Z_DEFAULT_STRATEGY);
  ExpectWithinLoadBudget({
      {"a real-sized RGBA PNG of 4096 x 4096", photoPng, nullptr, 4096, 4096, true},
      {"a real-sized JPEG of 4096 x 4096", photoJpeg(4096, 4096, false), nullptr, 4096, 4096, true},
      {"a real-sized progressive JPEG of 4096 x 4096", photoJpeg(4096, 4096, true), nullptr, 4096, 4096, true},
      {"a photograph's progressive JPEG of 4000 x 3000", photoJpeg(4000, 3000, true), nullptr, 4096, 4096, true},
  });
}

// A texture saved where it cannot be written fails and says on stderr which file and why: a full
// disk (the process's file-size limit) keeps the old file, a FIFO at the name stays a FIFO.
TEST_F(D3DXTexture, ASaveThatCannotBeWrittenSaysWhy) {
  IDirect3DTexture9* tex = nullptr;
  ASSERT_EQ(device_->CreateTexture(64, 64, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &tex, nullptr), D3D_OK);
  ASSERT_TRUE(testimg::WriteFile(Path("old.bmp"), {'o', 'l', 'd'}));
  ASSERT_TRUE(MakeFifo(Path("pipe.bmp")));
  struct Case {
    const char* name;
    bool full;
    const char* reason;
  };
  for (const Case& c : {Case{"old.bmp", true, "File too large"}, Case{"pipe.bmp", false, "not a regular file"}}) {
    SCOPED_TRACE(c.name);
    testing::internal::CaptureStderr();
    HRESULT hr;
    {
      FileSizeLimit full(c.full ? 4096 : RLIM_INFINITY);
      hr = D3DXSaveTextureToFileA((dir_ + "\\" + c.name).c_str(), D3DXIFF_BMP, tex, nullptr);
    }
    const std::string line = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(FAILED(hr));
    EXPECT_NE(line.find(Path(c.name)), std::string::npos) << line;
    EXPECT_NE(line.find(c.reason), std::string::npos) << line;
  }
  tex->Release();
  std::vector<uint8_t> bytes;
  EXPECT_TRUE(kzd3dx9::ReadWholeFile(Path("old.bmp").c_str(), &bytes));
  EXPECT_EQ(bytes, (std::vector<uint8_t>{'o', 'l', 'd'}));
  struct stat st;
  ASSERT_EQ(lstat(Path("pipe.bmp").c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

}  // namespace
