// Texture loading: kzi, PSD, the D3DX fallback with the colour key, malformed files, the PSD
// resolution, the null texture, the toon ramp and the normal-map tool.
#include "render/texture.h"

#include <algorithm>
#include <cstdio>
#include <memory>

#include "support/image_builders.h"
#include "support/image_files.h"
#include "support/log_sink.h"
#include "support/render_fixture.h"

namespace {

using namespace imgfile;

Bytes Resources(uint32_t resolutionSize);

class TextureLoad : public RecordingTest {
 protected:
  void SetUp() override {
    RecordingTest::SetUp();
    SysState.ColorKey[0] = SysState.ColorKey[1] = SysState.ColorKey[2] = 0;
    SysState.ColorKey[3] = 255;
  }
  void TearDown() override {
    Release();
    SysState.ColorKey[0] = SysState.ColorKey[1] = SysState.ColorKey[2] = 0;
    SysState.ColorKey[3] = 255;
    RecordingTest::TearDown();
  }
  void Release() {
    if (texture_) texture_->Release();
    texture_ = nullptr;
  }
  // Loads the bytes as the named file; the image info of the load goes to info_.
  void Load(const char* name, const Bytes& bytes) {
    Write(dir_ / name, bytes);
    Texture_LoadHere(&texture_, (dir_ / name).c_str(), &info_);
  }
  bool LoggedError(LogCapture& log) {
    return log.Any([](const std::string& line) {
      return line.find("*** ERROR ***") == 0 && line.find("Loadできませんでした。") != std::string::npos;
    });
  }

  TempFolder dir_;
  IDirect3DTexture9* texture_ = nullptr;
  D3DXIMAGE_INFO info_{};
};

uint32_t Pattern(int x, int y) {
  return 0x40000000u | (static_cast<uint32_t>(x & 0xFF) << 16) | ((y & 0xFF) << 8) | (x >> 8);
}

std::vector<uint32_t> PatternPixels(int w, int h) {
  std::vector<uint32_t> p(static_cast<size_t>(w) * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) p[static_cast<size_t>(y) * w + x] = Pattern(x, y);
  return p;
}

TEST_F(TextureLoad, KziRoundsSmallSizesToPowersOfTwoAndSamplesNearest) {
  Load("a.kzi", Kzi(300, 200, PatternPixels(300, 200)));
  ASSERT_NE(texture_, nullptr);
  EXPECT_EQ(info_.Width, 300u);
  EXPECT_EQ(info_.Height, 200u);
  EXPECT_EQ(info_.MipLevels, 0u);
  EXPECT_EQ(info_.Format, D3DFMT_UNKNOWN);
  EXPECT_EQ(texture_->GetLevelCount(), 1u);
  TexelImage t = ReadTexture(texture_);
  ASSERT_EQ(t.width, 512u);
  ASSERT_EQ(t.height, 256u);
  int wrong = 0;
  for (UINT y = 0; y < t.height; ++y)
    for (UINT x = 0; x < t.width; ++x) {
      const int sx = static_cast<int>(300.0f / 512.0f * x), sy = static_cast<int>(200.0f / 256.0f * y);
      if (t.At(x, y) != Pattern(sx, sy) && wrong++ < 5) ADD_FAILURE() << x << ", " << y;
    }
  EXPECT_EQ(wrong, 0);
}

TEST_F(TextureLoad, KziSizesAbove512AreKept) {
  Load("big.kzi", Kzi(1000, 600, PatternPixels(1000, 600)));
  TexelImage t = ReadTexture(texture_);
  EXPECT_EQ(t.width, 1000u);
  EXPECT_EQ(t.height, 600u);
  EXPECT_EQ(t.At(999, 599), Pattern(999, 599));
}

TEST_F(TextureLoad, MalformedKziFilesLoadNothing) {
  struct Case {
    const char* what;
    Bytes bytes;
  };
  Bytes shortHeader = Kzi(4, 4, {});
  shortHeader.resize(10);
  const Case cases[] = {{"header cut short", shortHeader},
                        {"zero width", Kzi(0, 4, {})},
                        {"negative height", Kzi(4, -3, {})},
                        {"width past the limit", Kzi(100000, 1, {})},
                        {"product past the limit", Kzi(8192, 8192, {})},
                        {"product overflowing 32 bits", Kzi(65536, 65536, {})},
                        // 64 MiB of pixels promised by a 16-byte file
                        {"pixels far past the file's end", Kzi(4096, 4096, {})},
                        {"a sixteenth of the pixels missing one byte", Kzi(64, 64, std::vector<uint32_t>(63, 1))}};
  for (const Case& c : cases) {
    LogCapture log;
    Load("bad.kzi", c.bytes);
    EXPECT_EQ(texture_, nullptr) << c.what;
    EXPECT_TRUE(LoggedError(log)) << c.what;
    Release();
  }
}

TEST_F(TextureLoad, AKziThatEndsInsideItsPixelsGetsZerosAndAMissingOneSaysSo) {
  // Five whole pixels and the blue and green bytes of a sixth.
  Bytes cut = Kzi(4, 4, std::vector<uint32_t>(5, 0xFF112233));
  cut.push_back(0x44), cut.push_back(0x55);
  Load("cut.kzi", cut);
  TexelImage t = ReadTexture(texture_);
  ASSERT_EQ(t.width, 4u);
  for (UINT i = 0; i < 16; ++i) EXPECT_EQ(t.texels[i], i < 5 ? 0xFF112233u : i == 5 ? 0x5544u : 0u) << i;
  Release();

  LogCapture log;
  Texture_LoadHere(&texture_, (dir_ / "missing.kzi").c_str(), &info_);
  EXPECT_EQ(texture_, nullptr);
  EXPECT_EQ(log.Lines(), std::vector<std::string>{"*** ERROR *** " + (dir_ / "missing.kzi") +
                                                  " Loadできませんでした。 : file not found"});
}

// Planes of a PSD: one byte per sample.
Bytes RawPlanes(const std::vector<std::vector<uint8_t>>& planes) {
  Bytes b;
  for (const auto& p : planes) b.insert(b.end(), p.begin(), p.end());
  return b;
}

TEST_F(TextureLoad, AThreeChannelPsdMakesBlackTransparentAndZeroesTheTexelsBeyond) {
  PsdHeader h;
  h.width = 3;
  h.height = 2;
  Bytes file = Psd(h);
  // Red, green and blue planes of a 3 × 2 image; pixel (1, 0) is black.
  Bytes data = RawPlanes({{10, 0, 30, 40, 50, 60}, {11, 0, 31, 41, 51, 61}, {12, 0, 32, 42, 52, 62}});
  file.insert(file.end(), data.begin(), data.end());
  Load("rgb.psd", file);
  ASSERT_NE(texture_, nullptr);
  EXPECT_EQ(info_.Width, 3u);
  EXPECT_EQ(info_.Height, 2u);
  TexelImage t = ReadTexture(texture_);
  ASSERT_EQ(t.width, 4u);
  ASSERT_EQ(t.height, 2u);
  EXPECT_EQ(t.At(0, 0), 0xFF0A0B0Cu);
  EXPECT_EQ(t.At(1, 0), 0x00000000u);
  EXPECT_EQ(t.At(2, 1), 0xFF3C3D3Eu);
  EXPECT_EQ(t.At(3, 0), 0u);
  EXPECT_EQ(t.At(3, 1), 0u);
}

TEST_F(TextureLoad, PackBitsRunsAreCutAtTheEndOfTheirPlane) {
  PsdHeader h;
  h.channels = 4;
  h.width = 2;
  h.height = 2;
  h.compression = 1;
  Bytes file = Psd(h);
  file.insert(file.end(), 2 * 4 * 2, 0);  // row byte counts
  const Bytes planes = {
      0xFB, 7,                        // red: a run of 6 into a plane of 4: cut after 4
      1,    20,  21, 0x80, 0xFF, 22,  // green: two literals, a no-op header, a run of 2
      3,    30,  31, 32,   33,        // blue: four literals
      0xFD, 255,                      // alpha: a run of 4
  };
  file.insert(file.end(), planes.begin(), planes.end());
  Write(dir_ / "rle.psd", file);
  PSD_IMAGE* image = PSD_Load((dir_ / "rle.psd").c_str());
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->Channels, 4);
  const std::vector<uint8_t> want = {7, 7, 7, 7, 20, 21, 22, 22, 30, 31, 32, 33, 255, 255, 255, 255};
  EXPECT_EQ(image->Samples, want);
  delete image;

  Load("rle.psd", file);
  TexelImage t = ReadTexture(texture_);
  ASSERT_EQ(t.width, 2u);
  EXPECT_EQ(t.At(1, 1), 0xFF071621u);  // alpha from its own plane
}

TEST_F(TextureLoad, APsdThatEndsInsideItsPixelsIsZeroFilled) {
  for (uint32_t compression : {0u, 1u}) {
    PsdHeader h;
    h.channels = 4;
    h.width = 64;
    h.height = 64;
    h.compression = compression;
    Bytes file = Psd(h);
    if (compression == 1) file.insert(file.end(), 64 * 4 * 2, 0);
    const Bytes some = compression == 1 ? Bytes{2, 9, 9, 9} : Bytes{9, 9, 9};
    file.insert(file.end(), some.begin(), some.end());
    // Raw data cut after a sixteenth of the planes, PackBits after as many bytes as the densest
    // encoding of the planes takes (a run of 64 × 64 in 64 bytes a plane): zero samples (single
    // literals of 0 in PackBits), so only the three 9s count.
    file.insert(file.end(), compression == 0 ? 64 * 64 * 4 / 16 - 3 : 4 * 64 - 4, 0);
    Write(dir_ / "cut.psd", file);
    PSD_IMAGE* image = PSD_Load((dir_ / "cut.psd").c_str());
    ASSERT_NE(image, nullptr);
    ASSERT_EQ(image->Samples.size(), 64u * 64u * 4u);
    EXPECT_EQ(image->Samples[2], 9);
    EXPECT_EQ(std::count(image->Samples.begin(), image->Samples.end(), 0), 64 * 64 * 4 - 3);
    delete image;
  }
}

// A PackBits PSD whose header promises width × height × channels from data bytes of runs of 128.
Bytes PackBitsPsd(uint32_t width, uint32_t height, uint32_t channels, size_t dataBytes) {
  PsdHeader h;
  h.channels = channels;
  h.width = width;
  h.height = height;
  h.compression = 1;
  Bytes file = Psd(h);
  file.insert(file.end(), static_cast<size_t>(height) * channels * 2, 0);  // row byte counts
  for (size_t i = 0; i < dataBytes; ++i) file.push_back(i % 2 == 0 ? 0x81 : 0x40);
  return file;
}

TEST_F(TextureLoad, APackBitsPsdIsRefusedWhenItsBytesCannotHoldItsPixels) {
  // Runs of 128 in two bytes are the densest PackBits: a 200 × 3 plane takes five runs.
  struct Case {
    const char* what;
    Bytes file;
    bool loads;
  };
  const Case cases[] = {
      {"50 KB promising 4096 x 4096 x 3", PackBitsPsd(4096, 4096, 3, 26 * 1024), false},
      {"one byte short of the densest encoding", PackBitsPsd(200, 3, 3, 29), false},
      {"the densest encoding", PackBitsPsd(200, 3, 3, 30), true},
      {"five channels: the fifth plane is not read", PackBitsPsd(200, 3, 5, 40), true},
  };
  for (const Case& c : cases) {
    Write(dir_ / "dense.psd", c.file);
    std::unique_ptr<PSD_IMAGE> image(PSD_Load((dir_ / "dense.psd").c_str()));
    ASSERT_EQ(image != nullptr, c.loads) << c.what;
    if (!image) continue;
    EXPECT_EQ(image->Planes, std::min(image->Channels, 4)) << c.what;
    ASSERT_EQ(image->Samples.size(), 600u * image->Planes) << c.what;
    EXPECT_EQ(std::count(image->Samples.begin(), image->Samples.end(), 0x40), 600 * image->Planes) << c.what;
  }
}

TEST_F(TextureLoad, EveryTruncationAndCorruptionOfAPsdOrKziFailsOrLoadsCleanly) {
  PsdHeader h;
  h.channels = 4;
  h.width = 5;
  h.height = 3;
  h.compression = 1;
  h.resources = Resources(16);
  Bytes psd = Psd(h);
  psd.insert(psd.end(), 3 * 4 * 2, 0);
  for (int plane = 0; plane < 4; ++plane) psd.insert(psd.end(), {0xF3, 0x40, 0x02, 1, 2, 3});
  const Bytes kzi = Kzi(3, 2, PatternPixels(3, 2));
  uint32_t seed = 12345;
  const Bytes* files[] = {&psd, &kzi};
  for (const Bytes* file : files) {
    const char* name = file == &psd ? "f.psd" : "f.kzi";
    for (size_t n = 0; n <= file->size(); ++n) {
      Load(name, Bytes(file->begin(), file->begin() + static_cast<long>(n)));
      Release();
    }
    for (int round = 0; round < 200; ++round) {
      Bytes bad = *file;
      for (int k = 0; k < 4; ++k) {
        seed = seed * 1103515245u + 12345u;
        bad[(seed >> 8) % bad.size()] = static_cast<uint8_t>(seed >> 24);
      }
      Load(name, bad);
      Release();
    }
  }
}

TEST_F(TextureLoad, RefusedPsdHeadersFallThroughToTheGenericLoader) {
  struct Case {
    const char* what;
    void (*change)(PsdHeader&);
  };
  const Case cases[] = {
      {"compression 2", [](PsdHeader& h) { h.compression = 2; }},
      {"depth 16", [](PsdHeader& h) { h.depth = 16; }},
      {"colour mode 4", [](PsdHeader& h) { h.mode = 4; }},
      {"version 2", [](PsdHeader& h) { h.version = 2; }},
      {"17 channels", [](PsdHeader& h) { h.channels = 17; }},
      {"signature", [](PsdHeader& h) { std::memcpy(h.signature, "8BPX", 4); }},
      {"zero width", [](PsdHeader& h) { h.width = 0; }},
      {"huge size", [](PsdHeader& h) { h.width = h.height = 0x7FFFFFFF; }},
      {"no channels", [](PsdHeader& h) { h.channels = 0; }},
      {"two channels in RGB", [](PsdHeader& h) { h.channels = 2; }},
      // 4096 x 4096 x 4 samples promised by three bytes, raw and at PackBits' best ratio
      {"pixels far past the end", [](PsdHeader& h) { h.channels = 4, h.width = h.height = 4096; }},
      {"packed pixels far past the end",
       [](PsdHeader& h) { h.channels = 4, h.width = h.height = 4096, h.compression = 1; }},
  };
  for (const Case& c : cases) {
    PsdHeader h;
    c.change(h);
    Bytes file = Psd(h);
    file.insert(file.end(), 3, 1);
    Write(dir_ / "refused.psd", file);
    EXPECT_EQ(PSD_Load((dir_ / "refused.psd").c_str()), nullptr) << c.what;
    LogCapture log;
    Texture_LoadHere(&texture_, (dir_ / "refused.psd").c_str(), &info_);
    EXPECT_EQ(texture_, nullptr) << c.what;
    EXPECT_TRUE(LoggedError(log)) << c.what;  // the generic loader's line
  }
  // A PNG under a PSD name loads through the generic loader.
  Load("picture.psd", testimg::Png(2, 2, {0xFF102030, 0xFF405060, 0xFF708090, 0xFFA0B0C0}, true));
  ASSERT_NE(texture_, nullptr);
  EXPECT_EQ(info_.ImageFileFormat, D3DXIFF_PNG);
  EXPECT_EQ(ReadTexture(texture_).At(1, 1), 0xFFA0B0C0u);
}

TEST_F(TextureLoad, TheColourKeyAppliesToGenericFilesOnly) {
  const std::vector<uint32_t> pixels = {0xFF000000, 0xFFFF0000, 0xFF00FF00, 0xFF0000FF};
  struct Case {
    const char* name;
    Bytes bytes;
    uint32_t black;  // texel (0, 0) after the load
    UINT opaqueY;    // a row whose first texel is not black
  };
  PsdHeader h;
  h.channels = 4;
  h.width = 2;
  h.height = 2;
  Bytes psd = Psd(h);
  const Bytes planes = RawPlanes({{0, 255, 0, 0}, {0, 0, 255, 0}, {0, 0, 0, 255}, {255, 255, 255, 255}});
  psd.insert(psd.end(), planes.begin(), planes.end());
  std::vector<uint32_t> block(16 * 16, 0xFF000000);
  for (int i = 0; i < 16 * 8; ++i) block[16 * 8 + i] = 0xFFFFFFFF;
  const Case cases[] = {{"key.bmp", Bmp(2, 2, pixels), 0x00000000, 1},
                        {"key.jpg", testimg::Jpeg(16, 16, block, 100), 0x00000000, 15},
                        {"key.kzi", Kzi(2, 2, pixels), 0xFF000000, 1},
                        {"key.psd", psd, 0xFF000000, 1}};
  for (const Case& c : cases) {
    Load(c.name, c.bytes);
    TexelImage t = ReadTexture(texture_);
    ASSERT_GE(t.texels.size(), 4u) << c.name;
    EXPECT_EQ(t.At(0, 0), c.black) << c.name;
    EXPECT_EQ(t.At(0, c.opaqueY) >> 24, 0xFFu) << c.name;
    Release();
  }
  // Another key: red goes, black stays.
  Texture_ColorKeySet(255, 0, 0, 255);
  Load("red.bmp", Bmp(2, 2, pixels));
  TexelImage t = ReadTexture(texture_);
  EXPECT_EQ(t.At(0, 0), 0xFF000000u);
  EXPECT_EQ(t.At(1, 0), 0x00000000u);
}

TEST_F(TextureLoad, BackslashPathsAreResolvedForEveryReader) {
  Write(dir_ / "a.bmp", Bmp(1, 1, {0xFF808080}));
  Write(dir_ / "a.kzi", Kzi(1, 1, {0x12345678}));
  for (const char* name : {"A.BMP", "a.kzi"}) {
    const std::string path = dir_.path() + "\\" + name;
    Texture_LoadHere(&texture_, path.c_str(), &info_);
    EXPECT_NE(texture_, nullptr) << name;
    Release();
  }
}

// Image resources: a block of another id (odd name), then the resolution block.
Bytes Resources(uint32_t resolutionSize) {
  Bytes r = {'8', 'B', 'I', 'M'};
  Be16(r, 1000);
  r.push_back(3), r.push_back('a'), r.push_back('b'), r.push_back('c');  // name of 3: 3 | 1 = 3 bytes
  Be32(r, 5);
  r.insert(r.end(), 6, 0xEE);  // 5 rounded up to 6
  r.insert(r.end(), {'8', 'B', 'I', 'M'});
  Be16(r, 1005);
  r.push_back(0), r.push_back(0);  // empty name and its pad byte
  Be32(r, resolutionSize);
  Be32(r, 72u << 16);
  Be16(r, 1), Be16(r, 2);
  Be32(r, 300u << 16);
  Be16(r, 1), Be16(r, 2);
  return r;
}

TEST_F(TextureLoad, ThePsdResolutionIsReadFromTheImageResources) {
  const Bytes resources = Resources(16);
  BYTE_READER in(resources.data(), resources.size());
  float h = -1, v = -1;
  PSD_ResolutionRead(&h, &v, &in, static_cast<int>(resources.size()));
  EXPECT_FLOAT_EQ(h, (72u << 16) * 0.0006011963f);
  EXPECT_FLOAT_EQ(v, (300u << 16) * 0.0006011963f);
}

TEST_F(TextureLoad, TheResolutionWalkStopsAtImpossibleSizesAndTheFileEnd) {
  struct Case {
    const char* what;
    Bytes bytes;
    int count;
  };
  Bytes truncated = Resources(16);
  truncated.resize(truncated.size() - 6);
  const Case cases[] = {{"block larger than the count", Resources(0x7FFFFFF0), 1 << 30},
                        {"resolution block too short", Resources(8), 1000},
                        {"file ends inside the block", truncated, 1000},
                        {"count ends before the block", Resources(16), 20},
                        {"negative count", Resources(16), -50}};
  for (const Case& c : cases) {
    BYTE_READER in(c.bytes.data(), c.bytes.size());
    float h = -1, v = -1;
    PSD_ResolutionRead(&h, &v, &in, c.count);
    EXPECT_EQ(h, -1) << c.what;
    EXPECT_EQ(v, -1) << c.what;
  }
}

TEST_F(TextureLoad, TheNullTextureIsOptionalAndTheWorkBufferAlwaysMade) {
  std::snprintf(KZ.DataFolder, sizeof KZ.DataFolder, "%s", dir_.path().c_str());
  SysState.VertexWork.clear();
  {
    LogCapture log;
    EXPECT_TRUE(Texture_NullLoad());
    EXPECT_EQ(SysState.NullTexture, nullptr);
    EXPECT_TRUE(log.HasLine("*** LoadError *** Data/System/tex_null.bmp"));
    EXPECT_EQ(SysState.VertexWork.size(), static_cast<size_t>(VertexMax) * 8);
  }
  dir_.MakeFolder("System");
  Write(dir_ / "System/tex_null.bmp", Bmp(2, 2, {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF}));
  LogCapture log;
  EXPECT_TRUE(Texture_NullLoad());
  EXPECT_NE(SysState.NullTexture, nullptr);
  EXPECT_TRUE(log.Lines().empty());
  KZ.DataFolder[0] = '\0';
  SysState.VertexWork.clear();
}

TEST_F(TextureLoad, TheToonRampSetsTheToonFlagOnlyWhenItLoads) {
  std::snprintf(KZ.DataFolder, sizeof KZ.DataFolder, "%s", dir_.path().c_str());
  ToonFlag = 0;
  EXPECT_FALSE(Texture_ToonLoad());
  EXPECT_EQ(ToonFlag, 0);
  EXPECT_EQ(ToonTexture.Info.Width, 32u);
  EXPECT_EQ(ToonTexture.Info.Height, 32u);

  dir_.MakeFolder("System");
  Write(dir_ / "System/Toon.JPG", testimg::Jpeg(8, 4, std::vector<uint32_t>(32, 0xFF808080)));
  EXPECT_TRUE(Texture_ToonLoad());
  EXPECT_EQ(ToonFlag, 1);
  EXPECT_EQ(ToonTexture.Info.Width, 8u);
  EXPECT_EQ(ToonTexture.Info.Height, 4u);

  IDirect3DDevice9* device = D3DDevice;
  D3DDevice = nullptr;
  EXPECT_FALSE(Texture_ToonLoad());
  D3DDevice = device;
  ToonTexture.Texture->Release();
  ToonTexture = IMAGE_SLOT{};
  ToonFlag = 0;
  KZ.DataFolder[0] = '\0';
}

TEST_F(TextureLoad, TheNormalMapToolTurnsSlopesIntoColours) {
  std::snprintf(KZ.ProgramFolder, sizeof KZ.ProgramFolder, "%s", dir_.path().c_str());
  // A height map rising to the right in its blue byte by 1 every second column, flat downwards.
  std::vector<uint32_t> ramp(256 * 256);
  for (int y = 0; y < 256; ++y)
    for (int x = 0; x < 256; ++x) ramp[y * 256 + x] = 0xFF000000u | (x / 2);
  Write(dir_ / "KZ_Heightmap.jpg", Bmp(256, 256, ramp));  // the reader goes by the content
  NormalMap_Create();
  ASSERT_TRUE(dir_.Exists("KZ_Normalmap.BMP"));
  ASSERT_EQ(SysState.ImageTable.size(), 1u);  // the height map stays in the first table

  SysState.ColorKey[3] = 0;  // no key: read the file as written
  Texture_LoadHere(&texture_, (dir_ / "KZ_Normalmap.BMP").c_str(), &info_);
  TexelImage t = ReadTexture(texture_);
  ASSERT_EQ(t.width, 256u);
  // Red: this column minus the next + 128 (the height rises by 1 every second column); green:
  // the next row minus this one + 128 (flat); blue 255. The last column keeps its height.
  EXPECT_EQ(t.At(10, 10), 0xFF8080FFu);
  EXPECT_EQ(t.At(11, 10), 0xFF7F80FFu);
  EXPECT_EQ(t.At(255, 20), 0xFF7F80FFu);
  EXPECT_EQ(t.At(30, 255), 0xFF8000FFu);  // the last row keeps the height's green (0)
  KZ.ProgramFolder[0] = '\0';
}

}  // namespace
