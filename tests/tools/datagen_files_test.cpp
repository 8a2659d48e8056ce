// The generated tree as files: complete, the same on every run, and each file of the kind the
// game reads it as (WAV layout, MP3 stream, Shift-JIS page texts, images at their sizes).
#include <gtest/gtest.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <d3dx9mesh.h>
#include <text_convert.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "audio_synth.h"
#include "generated_tree.h"
#include "render/image_table.h"
#include "support/render_fixture.h"

namespace {

using datagen_test::ReadBytes;
using datagen_test::SharedTree;

// Joins a path relative to the game's Velmora folder onto the shared generated tree, which is how
// the game's own file names are resolved in these tests.
std::string Game(const std::string& relative) { return SharedTree() / ("Velmora/" + relative); }

// Reads a little-endian 32-bit value at byte offset at; the top byte is cast to uint32_t before
// the 24-bit shift so a byte of 0x80 or more cannot land in the sign bit of an int. For example,
// bytes 0x22 0x56 0x00 0x00 give 22050. There is no bounds check, so callers check the buffer size
// first.
uint32_t U32(const std::vector<uint8_t>& b, size_t at) {
  return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}
// Little-endian 16-bit read with no bounds check, used both for header fields and for raw samples
// that callers reinterpret as int16_t.
uint16_t U16(const std::vector<uint8_t>& b, size_t at) { return static_cast<uint16_t>(b[at] | (b[at + 1] << 8)); }

// Generates a second tree into a fresh temporary folder and compares its per-file digests with the
// shared tree's; the emptiness check keeps two empty digest sets from passing as equal.
TEST(GeneratedTree, TwoRunsWriteByteIdenticalTrees) {
  TempFolder again;
  ASSERT_TRUE(datagen_test::Generate(again.path()));
  const auto first = datagen_test::TreeDigests(SharedTree().path());
  const auto second = datagen_test::TreeDigests(again.path());
  ASSERT_FALSE(first.empty());
  EXPECT_EQ(first, second);
}

TEST(GeneratedTree, HoldsEveryFileTheGameOpens) {
  // Paths relative to Velmora; the loop below adds the prefix, while the four files after it sit
  // at the tree's root.
  const char* const files[] = {"SE/Damage.wav",
                               "SE/Gunshot.wav",
                               "SE/Gunshot2.wav",
                               "SE/Gunshot3.wav",
                               "SE/OutOfAmmo.wav",
                               "SE/ItemPickUp.wav",
                               "BGM/Opening.mp3",
                               "BGM/Battle.mp3",
                               "title.jpg",
                               "pupu.BMP",
                               "爆発.png",
                               "照準.png",
                               "opening.txt",
                               "ending.txt",
                               "Character/ぷぷ/pupu.KZP",
                               "Character/ヒロイン/Heroine.KZP",
                               "Character/兵士/Soldier.KZP",
                               "Character/マンティス/Mantis.KZP",
                               "Character/リザードマン/Lizard.KZP",
                               "Character/ミノタウロス/Minotaur.KZP",
                               "Character/ロックマン/Boss.KZP",
                               "Character/飼い主_現在/kainusi.KZP",
                               "Character/飼い主_過去/kainusi_kako.KZP",
                               "Character/追跡者/tuiseki.KZP",
                               "Weapon/マシンガン/Machinegun.KZP",
                               "Weapon/マシンガン_2/Machinegun.KZP",
                               "Weapon/マシンガン_3/Machinegun.KZP",
                               "Effect/炎_3D/Fire.KZP",
                               "Effect/真空刃/VacuumBlade.KZP",
                               "Map/000_開発用/ground.KZP"};
  for (const char* f : files) EXPECT_TRUE(SharedTree().Exists(std::string("Velmora/") + f)) << f;
  for (const char* f : {"System/shadow2d.png", "BumpGround/BumpGround.jpg", "BumpGround/BumpGroundNormal.tga",
                        "BumpGround/BumpGround.x"})
    EXPECT_TRUE(SharedTree().Exists(f)) << f;
}

// Checks the fixed 44-byte layout: RIFF size equal to file size minus 8, the fmt chunk right after
// WAVE, format tag at 20, channels at 22, rate at 24, bits at 34, then data at 36. Its size must
// run to the end of the file, so no chunk may follow.
TEST(GeneratedTree, SoundEffectsArePcmWavesOfATenthToHalfASecond) {
  for (const char* name : {"Damage", "Gunshot", "Gunshot2", "Gunshot3", "OutOfAmmo", "ItemPickUp"}) {
    SCOPED_TRACE(name);
    const std::vector<uint8_t> b = ReadBytes(Game(std::string("SE/") + name + ".wav"));
    ASSERT_GE(b.size(), 44u);
    EXPECT_EQ(std::memcmp(b.data(), "RIFF", 4), 0);
    EXPECT_EQ(U32(b, 4), b.size() - 8);
    EXPECT_EQ(std::memcmp(b.data() + 8, "WAVEfmt ", 8), 0) << "\"fmt \" comes first";
    EXPECT_EQ(U16(b, 20), 1) << "PCM";
    EXPECT_EQ(U16(b, 22), 1) << "mono";
    EXPECT_EQ(U32(b, 24), 22050u);
    EXPECT_EQ(U16(b, 34), 16);
    ASSERT_EQ(std::memcmp(b.data() + 36, "data", 4), 0);
    // Two bytes per 16-bit mono sample: a data size of 8820 bytes is 4410 samples, or 0.2 s at
    // 22050 Hz.
    const double seconds = U32(b, 40) / 2.0 / 22050.0;
    EXPECT_EQ(U32(b, 40), b.size() - 44);
    EXPECT_GE(seconds, 0.1);
    EXPECT_LE(seconds, 0.5);
  }
}

// Sign changes per second over the first 0.1 s of a 16-bit mono WAV: a rough pitch.
double Crossings(const std::vector<uint8_t>& wav) {
  int count = 0;
  int16_t last = 0;
  // Reads at most 2205 samples, which is 0.1 s at 22050 Hz, and fewer if the file is shorter. It
  // assumes the 44-byte header and 16-bit mono layout checked above.
  const size_t n = std::min<size_t>((wav.size() - 44) / 2, 2205);
  for (size_t i = 0; i < n; ++i) {
    const int16_t s = static_cast<int16_t>(U16(wav, 44 + 2 * i));
    // Zero counts as non-negative, and last starts at 0, so a negative first sample counts as one
    // crossing.
    if ((s < 0) != (last < 0)) ++count;
    last = s;
  }
  // Scales by the span actually read: 440 crossings over 2205 samples gives 4400 per second.
  return count / (n / 22050.0);
}

// Each gun must exceed the next lower one by more than 30%: if Gunshot2 gives 1000 crossings per
// second, Gunshot needs more than 1300, and Gunshot3 more than 1.3 times Gunshot.
TEST(GeneratedTree, TheThreeGunsSoundAtDifferentPitches) {
  const double deep = Crossings(ReadBytes(Game("SE/Gunshot2.wav")));
  const double plain = Crossings(ReadBytes(Game("SE/Gunshot.wav")));
  const double bright = Crossings(ReadBytes(Game("SE/Gunshot3.wav")));
  EXPECT_LT(deep * 1.3, plain);
  EXPECT_LT(plain * 1.3, bright);
}

TEST(GeneratedTree, MusicIsAGaplessMp3StreamOfTensOfSeconds) {
  for (const char* name : {"Opening", "Battle"}) {
    SCOPED_TRACE(name);
    const std::string path = Game(std::string("BGM/") + name + ".mp3");
    AVFormatContext* format = nullptr;
    ASSERT_EQ(avformat_open_input(&format, path.c_str(), nullptr, nullptr), 0);
    ASSERT_GE(avformat_find_stream_info(format, nullptr), 0);
    EXPECT_STREQ(format->iformat->name, "mp3");
    ASSERT_EQ(format->nb_streams, 1u);
    EXPECT_EQ(format->streams[0]->codecpar->codec_id, AV_CODEC_ID_MP3);
    // The container's duration is in AV_TIME_BASE units, which are microseconds.
    const double seconds = static_cast<double>(format->duration) / AV_TIME_BASE;
    EXPECT_GE(seconds, 10.0);
    EXPECT_LE(seconds, 60.0);
    // Gapless: the file decodes to exactly the samples synthesised, no encoder delay before them
    // and no padding after, so a loop of it has no seam.
    const AVCodec* codec = avcodec_find_decoder(format->streams[0]->codecpar->codec_id);
    AVCodecContext* decoder = codec ? avcodec_alloc_context3(codec) : nullptr;
    ASSERT_NE(decoder, nullptr);
    ASSERT_GE(avcodec_parameters_to_context(decoder, format->streams[0]->codecpar), 0);
    ASSERT_GE(avcodec_open2(decoder, codec, nullptr), 0);
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    size_t decoded = 0;
    // Drains every frame the decoder has ready and adds up nb_samples, the samples per channel, so
    // the total is comparable with the synthesised sample count.
    auto receive = [&] {
      while (avcodec_receive_frame(decoder, frame) == 0) {
        decoded += static_cast<size_t>(frame->nb_samples);
        av_frame_unref(frame);
      }
    };
    while (av_read_frame(format, packet) >= 0) {
      if (avcodec_send_packet(decoder, packet) >= 0) receive();
      av_packet_unref(packet);
    }
    // A null packet switches the decoder to draining, so frames it still holds come out in the
    // final receive; without this the count would fall short.
    avcodec_send_packet(decoder, nullptr);
    receive();
    // The decoder's own sample rate is passed in, so the comparison holds whatever rate the stream
    // was written at.
    EXPECT_EQ(decoded, datagen::SynthMusic(name, decoder->sample_rate).size());
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&decoder);
    avformat_close_input(&format);
  }
}

TEST(GeneratedTree, PageTextsHaveThreeShiftJisPagesAndAPercentLine) {
  for (const char* name : {"opening.txt", "ending.txt"}) {
    SCOPED_TRACE(name);
    const std::vector<uint8_t> b = ReadBytes(Game(name));
    // The raw bytes are kept as a string so the round trip below can be compared byte for byte.
    const std::string sjis(b.begin(), b.end());
    const std::string text = Sjis_ToUtf8(sjis);
    EXPECT_EQ(text.find("\xEF\xBF\xBD"), std::string::npos) << "valid Shift-JIS throughout";
    EXPECT_EQ(Utf8_ToSjis(text), sjis);
    std::vector<std::string> lines;
    size_t start = 0;
    // Splits on '\n'. A trailing newline adds no empty last line, because start then equals the
    // size, and text without one still yields its last line.
    while (start < text.size()) {
      const size_t end = text.find('\n', start);
      lines.push_back(text.substr(start, end - start));
      start = end == std::string::npos ? text.size() : end + 1;
    }
    int pages = 0, percents = 0, textLines = 0;
    for (const std::string& line : lines) {
      // The length is measured on the UTF-8 text, not on the Shift-JIS bytes.
      EXPECT_LE(line.size(), 255u) << "one fgets of the page reader";
      // A line starting with '*' closes a page; textLines counts the lines since the previous
      // marker.
      if (!line.empty() && line[0] == '*') {
        EXPECT_GT(textLines, 0) << "no empty page";
        ++pages, textLines = 0;
      } else {
        ++textLines;
      }
      // Counts lines that contain '%', not occurrences, so two in one line count once.
      if (line.find('%') != std::string::npos) ++percents;
    }
    EXPECT_EQ(pages, 3);
    EXPECT_EQ(textLines, 0) << "the last page is ended by a \"*\" line";
    EXPECT_EQ(percents, 1);
  }
}

// The images through the engine's image table, on the recording device.
class GeneratedImages : public RecordingTest {};

TEST_F(GeneratedImages, LoadAtTheirSizes) {
  struct Case {
    std::string path;
    float width, height;
  };
  const Case cases[] = {{Game("title.jpg"), 640, 480},
                        {Game("pupu.BMP"), 128, 128},
                        {Game("爆発.png"), 64, 64},
                        {Game("照準.png"), 128, 80},
                        {SharedTree() / "System/shadow2d.png", 64, 64},
                        {Game("Map/000_開発用/ground.png"), 128, 128},
                        {SharedTree() / "BumpGround/BumpGroundNormal.tga", 256, 256}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    // Image_Load returns an index into SysState.ImageTable, and a negative value means it failed.
    int handle = Image_Load(c.path.c_str());
    ASSERT_GE(handle, 0);
    ASSERT_NE(SysState.ImageTable[handle].Texture, nullptr);
    D3DXVECTOR2 size;
    Image_SizeGet(&handle, &size);
    EXPECT_EQ(size.x, c.width);
    EXPECT_EQ(size.y, c.height);
  }
}

TEST_F(GeneratedImages, TheBumpGroundMeshLoadsThroughTheXReader) {
  const std::string path = SharedTree() / "BumpGround/BumpGround.x";
  ID3DXBuffer* materials = nullptr;
  DWORD count = 0;
  ID3DXMesh* mesh = nullptr;
  // Loads into system memory on the recording device, asking only for materials and their count,
  // not adjacency or effect instances.
  ASSERT_EQ(
      D3DXLoadMeshFromXA(path.c_str(), D3DXMESH_SYSTEMMEM, D3DDevice, nullptr, &materials, nullptr, &count, &mesh),
      D3D_OK);
  EXPECT_EQ(count, 1u);
  // 49 vertices fit a 7 by 7 grid, which is 6 by 6 quads, each split into two triangles.
  EXPECT_EQ(mesh->GetNumFaces(), 72u) << "36 quads as triangles";
  EXPECT_EQ(mesh->GetNumVertices(), 49u);
  mesh->Release();
  if (materials) materials->Release();
}

TEST(GeneratedPictures, TheIconIsBlackAroundTheFace) {
  // pupu.BMP: 24-bit, bottom row first; black (the colour key) around the face.
  const std::vector<uint8_t> bmp = ReadBytes(Game("pupu.BMP"));
  // 54 header bytes (14 file, 40 info), then 128 rows of 384 bytes; 384 is a multiple of 4, so the
  // rows carry no padding.
  ASSERT_GE(bmp.size(), 54u + 128 * 128 * 3);
  // Offset 28 holds the info header's bits per pixel.
  EXPECT_EQ(U16(bmp, 28), 24);
  // The first and last pixels of the first stored row, which is the image's bottom row.
  for (size_t at : {size_t{54}, size_t{54 + 127 * 3}}) EXPECT_EQ(bmp[at] | bmp[at + 1] | bmp[at + 2], 0);
  // The pixel at row 64, column 64, three bytes each: 54 + (64 × 128 + 64) × 3.
  const size_t middle = 54 + (64 * 128 + 64) * 3;
  EXPECT_NE(bmp[middle] | bmp[middle + 1] | bmp[middle + 2], 0);
}

}  // namespace
