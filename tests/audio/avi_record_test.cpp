// AVI recording: the file it leaves (its headers read back, and decoded with FFmpeg), the run mode,
// the refused and repeated starts, the compressor chooser and the tick rate of the recording run mode.
#include "audio/avi_record.h"

#include "app/lib_init.h"
#include "audio/avi_frame.h"
#include "support/engine_fixture.h"
#include "support/log_sink.h"
#include "support/temp_folder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// A pattern of 0xAARRGGBB pixels that differs per frame, row and column.
uint32_t PatternAt(int frame, int x, int y) {
  return 0xFF000000u | static_cast<uint32_t>((x * 255 / 1279) & 0xFF) << 16 |
         static_cast<uint32_t>((y * 255 / 719) & 0xFF) << 8 | static_cast<uint32_t>(frame * 40 & 0xFF);
}

struct DecodedAvi {
  int width = 0, height = 0, frames = 0, keyFrames = 0;
  std::string title;                      // of the video stream
  std::vector<std::vector<uint8_t>> bgr;  // top row first, 3 bytes a pixel
};

DecodedAvi Decode(const std::string& path) {
  DecodedAvi out;
  AVFormatContext* format = nullptr;
  if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0) return out;
  avformat_find_stream_info(format, nullptr);
  const AVCodec* codec = nullptr;
  const int stream = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
  AVCodecContext* decoder = stream >= 0 ? avcodec_alloc_context3(codec) : nullptr;
  if (decoder && avcodec_parameters_to_context(decoder, format->streams[stream]->codecpar) >= 0 &&
      avcodec_open2(decoder, codec, nullptr) >= 0) {
    out.width = decoder->width;
    out.height = decoder->height;
    if (const AVDictionaryEntry* t = av_dict_get(format->streams[stream]->metadata, "title", nullptr, 0))
      out.title = t->value;
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    while (av_read_frame(format, packet) >= 0) {
      if (packet->stream_index == stream) {
        ++out.frames;
        if (packet->flags & AV_PKT_FLAG_KEY) ++out.keyFrames;
        if (avcodec_send_packet(decoder, packet) >= 0 && avcodec_receive_frame(decoder, frame) == 0) {
          std::vector<uint8_t> bgr(static_cast<size_t>(frame->width) * frame->height * 3);
          SwsContext* sws = sws_getContext(frame->width, frame->height, static_cast<AVPixelFormat>(frame->format),
                                           frame->width, frame->height, AV_PIX_FMT_BGR24, SWS_POINT, nullptr, nullptr,
                                           nullptr);
          uint8_t* dst[1] = {bgr.data()};
          const int dstStride[1] = {frame->width * 3};
          sws_scale(sws, frame->data, frame->linesize, 0, frame->height, dst, dstStride);
          sws_freeContext(sws);
          out.bgr.push_back(std::move(bgr));
          av_frame_unref(frame);
        }
      }
      av_packet_unref(packet);
    }
    av_frame_free(&frame);
    av_packet_free(&packet);
  }
  avcodec_free_context(&decoder);
  avformat_close_input(&format);
  return out;
}

bool ChooserCancels(AVI_COMPRESSOR*) { return false; }
bool ChooserFfv1(AVI_COMPRESSOR* choice) {
  std::snprintf(choice->Codec, sizeof choice->Codec, "ffv1");
  return true;
}

class AviRecordTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    std::snprintf(KZ.ProgramFolder, sizeof KZ.ProgramFolder, "%s", program_.path().c_str());
    cwd_ = std::filesystem::current_path();
  }
  void TearDown() override {
    KZ.AVI_RecordEnd();
    AVI_CompressorChooserSet(nullptr);
    KZ.ProgramFolder[0] = '\0';
    EngineTest::TearDown();
  }
  // Frame k: the pattern over the top-left width x height pixels, the rest black.
  static void DrawFrame(int k, int width, int height) {
    std::vector<uint32_t> image(static_cast<size_t>(width) * height);
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) image[static_cast<size_t>(y) * width + x] = PatternAt(k, x, y);
    uint8_t* bits = AVI_WriterBits(D3DApp.AviRecorder);
    ASSERT_NE(bits, nullptr);
    std::fill(bits, bits + kAviFrameWidth * kAviFrameHeight * 3, 0);
    AVI_FrameCopy(bits, image.data(), width, height);
  }
  static void ExpectPattern(const DecodedAvi& avi, int k, int width, int height) {
    ASSERT_LT(static_cast<size_t>(k), avi.bgr.size());
    const std::vector<uint8_t>& f = avi.bgr[k];
    for (int y = 0; y < kAviFrameHeight; y += 37)
      for (int x = 0; x < kAviFrameWidth; x += 53) {
        const uint32_t want = x < width && y < height ? PatternAt(k, x, y) : 0xFF000000u;
        const uint8_t* p = &f[(static_cast<size_t>(y) * kAviFrameWidth + x) * 3];
        for (int c = 0; c < 3; ++c)
          ASSERT_LE(std::abs(p[c] - static_cast<int>(want >> (8 * c) & 0xFF)), 2)
              << "frame " << k << " at " << x << "," << y << " channel " << c;
      }
  }

  TempFolder program_;
  std::filesystem::path cwd_;
};

TEST_F(AviRecordTest, FiveFramesBecomeFiveKeyFramesThatDecodeToThePattern) {
  struct Case {
    AVI_CompressorChooser chooser;
    int width, height;  // of the drawn picture; a smaller one is padded with black
  } cases[] = {{nullptr, 1280, 720}, {nullptr, 640, 360}, {ChooserFfv1, 1280, 720}};
  for (const Case& c : cases) {
    AVI_CompressorChooserSet(c.chooser);
    std::filesystem::remove(program_ / "x.avi");
    program_.Write("x.avi", "an older file");
    LogCapture log;
    ASSERT_TRUE(KZ.AVI_RecordStart("x.mp4", 60));
    EXPECT_EQ(KZ.RunMode, 10);
    EXPECT_EQ(AVI_WriterFrameRate(D3DApp.AviRecorder), 60);
    for (int k = 0; k < 5; ++k) {
      DrawFrame(k, c.width, c.height);
      EXPECT_TRUE(AVI_WriteFrame(D3DApp.AviRecorder));
    }
    program_.Write("avi.bmp");
    KZ.AVI_RecordEnd();
    EXPECT_EQ(KZ.RunMode, 5);
    EXPECT_EQ(D3DApp.AviRecorder, nullptr);
    EXPECT_FALSE(program_.Exists("avi.bmp"));
    EXPECT_EQ(std::filesystem::current_path(), cwd_);
    EXPECT_EQ(log.Lines().front(), "KZ.AVI_RecordStart() x.mp4");
    EXPECT_EQ(log.Lines().back(), "KZ.AVI_RecordEnd()");

    const DecodedAvi avi = Decode(program_ / "x.avi");
    EXPECT_EQ(avi.width, 1280);
    EXPECT_EQ(avi.height, 720);
    EXPECT_EQ(avi.frames, 5);
    EXPECT_EQ(avi.keyFrames, 5);
    for (int k = 0; k < 5; ++k) ExpectPattern(avi, k, c.width, c.height);
  }
}

// The file's own headers and first sample, read back from its bytes.
struct AviLayout {
  std::string type, handler, name;  // of the stream header, and the stream's name
  int32_t width = 0, height = 0;
  uint16_t bits = 0;
  uint32_t compression = 0xFFFFFFFF, imageSize = 0;
  std::vector<uint8_t> firstSample;
};

uint32_t Le32At(const std::vector<uint8_t>& b, size_t at) {
  return static_cast<uint32_t>(b[at]) | static_cast<uint32_t>(b[at + 1]) << 8 | static_cast<uint32_t>(b[at + 2]) << 16 |
         static_cast<uint32_t>(b[at + 3]) << 24;
}

// Walks the chunks in [from, to), descending into lists, and notes what it finds.
void WalkAvi(const std::vector<uint8_t>& b, size_t from, size_t to, AviLayout* out) {
  while (from + 8 <= to) {
    const std::string id(b.begin() + static_cast<long>(from), b.begin() + static_cast<long>(from) + 4);
    const size_t size = Le32At(b, from + 4), payload = from + 8;
    if (size > to - payload) return;
    if (id == "LIST" || id == "RIFF") {
      WalkAvi(b, payload + 4, payload + size, out);
    } else if (id == "strh" && size >= 8) {
      out->type.assign(b.begin() + static_cast<long>(payload), b.begin() + static_cast<long>(payload) + 4);
      out->handler.assign(b.begin() + static_cast<long>(payload) + 4, b.begin() + static_cast<long>(payload) + 8);
    } else if (id == "strf" && size >= 40) {
      out->width = static_cast<int32_t>(Le32At(b, payload + 4));
      out->height = static_cast<int32_t>(Le32At(b, payload + 8));
      out->bits = static_cast<uint16_t>(b[payload + 14] | b[payload + 15] << 8);
      out->compression = Le32At(b, payload + 16);
      out->imageSize = Le32At(b, payload + 20);
    } else if (id == "strn") {
      out->name.assign(b.begin() + static_cast<long>(payload), b.begin() + static_cast<long>(payload + size));
      out->name.resize(std::strlen(out->name.c_str()));
    } else if (id.compare(0, 2, "00") == 0 && id[2] == 'd' && out->firstSample.empty() && size > 0) {
      out->firstSample.assign(b.begin() + static_cast<long>(payload), b.begin() + static_cast<long>(payload + size));
    }
    from = payload + size + (size & 1);
  }
}

AviLayout ReadLayout(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  AviLayout out;
  if (bytes.size() >= 12) WalkAvi(bytes, 0, bytes.size(), &out);
  return out;
}

TEST_F(AviRecordTest, AnUncompressedRecordingIsABottomUpDibStreamWithTheRecordersName) {
  ASSERT_TRUE(KZ.AVI_RecordStart("x.avi", 30));
  // The picture's top row red, its bottom row blue, grey between.
  std::vector<uint32_t> image(static_cast<size_t>(kAviFrameWidth) * kAviFrameHeight, 0xFF808080u);
  std::fill(image.begin(), image.begin() + kAviFrameWidth, 0xFFFF0000u);
  std::fill(image.end() - kAviFrameWidth, image.end(), 0xFF0000FFu);
  AVI_FrameCopy(AVI_WriterBits(D3DApp.AviRecorder), image.data(), kAviFrameWidth, kAviFrameHeight);
  ASSERT_TRUE(AVI_WriteFrame(D3DApp.AviRecorder));
  KZ.AVI_RecordEnd();

  const AviLayout avi = ReadLayout(program_ / "x.avi");
  EXPECT_EQ(avi.type, "vids");
  EXPECT_EQ(avi.handler, "DIB ");
  EXPECT_EQ(avi.name, "Pelagon AVI");
  EXPECT_EQ(avi.width, 1280);
  EXPECT_EQ(avi.height, 720);  // positive: rows bottom-up
  EXPECT_EQ(avi.bits, 24);
  EXPECT_EQ(avi.compression, 0u);
  EXPECT_EQ(avi.imageSize, 2764800u);
  // The sample as the bitmap holds it: its first row is the picture's bottom (blue, green, red
  // bytes), its last the top.
  ASSERT_EQ(avi.firstSample.size(), 2764800u);
  const size_t row = 1280 * 3;
  EXPECT_EQ(std::vector<uint8_t>(avi.firstSample.begin(), avi.firstSample.begin() + 3),
            (std::vector<uint8_t>{0xFF, 0x00, 0x00}));
  EXPECT_EQ(std::vector<uint8_t>(avi.firstSample.end() - row, avi.firstSample.end() - row + 3),
            (std::vector<uint8_t>{0x00, 0x00, 0xFF}));
  // And a player shows it the right way up.
  const DecodedAvi decoded = Decode(program_ / "x.avi");
  ASSERT_EQ(decoded.bgr.size(), 1u);
  EXPECT_EQ(decoded.bgr[0][2], 0xFF);  // top-left red
  EXPECT_EQ(decoded.bgr[0][0], 0x00);
  EXPECT_EQ(decoded.bgr[0][(719 * 1280) * 3], 0xFF);  // bottom-left blue

  // A compressed recording keeps its encoder's handler, and the name and the bottom-up header.
  AVI_CompressorChooserSet(ChooserFfv1);
  ASSERT_TRUE(KZ.AVI_RecordStart("y.avi", 30));
  ASSERT_TRUE(AVI_WriteFrame(D3DApp.AviRecorder));
  KZ.AVI_RecordEnd();
  const AviLayout ffv1 = ReadLayout(program_ / "y.avi");
  EXPECT_EQ(ffv1.handler, "FFV1");
  EXPECT_EQ(ffv1.name, "Pelagon AVI");
  EXPECT_EQ(ffv1.height, 720);
}

// The program folder as start-up builds it from the module path, '\\' separators throughout.
std::string ProgramFolderOfModuleIn(const std::string& folder) {
  std::string module = folder + "/velmora";
  std::replace(module.begin(), module.end(), '/', '\\');
  char program[256], data[256];
  if (!LibInit_FoldersBuild(module.c_str(), static_cast<unsigned>(module.size()), program, data)) return "";
  return program;
}

// A picture whose top row is red, bottom row blue and the rest grey, as the frame holds it.
void DrawUprightMarks(uint8_t* bits) {
  std::vector<uint32_t> image(static_cast<size_t>(kAviFrameWidth) * kAviFrameHeight, 0xFF808080u);
  std::fill(image.begin(), image.begin() + kAviFrameWidth, 0xFFFF0000u);
  std::fill(image.end() - kAviFrameWidth, image.end(), 0xFF0000FFu);
  AVI_FrameCopy(bits, image.data(), kAviFrameWidth, kAviFrameHeight);
}

TEST_F(AviRecordTest, RecordsIntoTheProgramFolderAsStartUpNamesIt) {
  const std::string folder = ProgramFolderOfModuleIn(program_.path());
  ASSERT_NE(folder.find('\\'), std::string::npos);
  ASSERT_EQ(folder.find('/'), std::string::npos);
  std::snprintf(KZ.ProgramFolder, sizeof KZ.ProgramFolder, "%s", folder.c_str());
  const struct { AVI_CompressorChooser chooser; } cases[] = {{nullptr}, {ChooserFfv1}};
  for (const auto& c : cases) {
    AVI_CompressorChooserSet(c.chooser);
    program_.Write("x.avi", "an older file");
    ASSERT_TRUE(KZ.AVI_RecordStart("x.mp4", 30));
    for (int k = 0; k < 3; ++k) {
      DrawUprightMarks(AVI_WriterBits(D3DApp.AviRecorder));
      ASSERT_TRUE(AVI_WriteFrame(D3DApp.AviRecorder));
    }
    program_.Write("avi.bmp");
    KZ.AVI_RecordEnd();
    EXPECT_FALSE(program_.Exists("avi.bmp"));

    const DecodedAvi avi = Decode(program_ / "x.avi");
    EXPECT_EQ(avi.frames, 3);
    EXPECT_EQ(avi.width, 1280);
    EXPECT_EQ(avi.height, 720);
    EXPECT_EQ(avi.title, "Pelagon AVI");
    ASSERT_EQ(avi.bgr.size(), 3u);
    for (const std::vector<uint8_t>& f : avi.bgr) {
      EXPECT_EQ((std::vector<uint8_t>(f.begin(), f.begin() + 3)), (std::vector<uint8_t>{0x00, 0x00, 0xFF}));  // red
      const size_t bottom = static_cast<size_t>(719) * 1280 * 3;
      EXPECT_EQ((std::vector<uint8_t>(f.begin() + bottom, f.begin() + bottom + 3)),
                (std::vector<uint8_t>{0xFF, 0x00, 0x00}));  // blue
    }
  }
}

// The recorder writes its file in place: one the user may not write (itself, or the file a link
// names) is kept, even for root, and the start fails with the line the other writers log.
TEST_F(AviRecordTest, AReadOnlyFileIsKept) {
  const std::string folder = ProgramFolderOfModuleIn(program_.path());
  std::snprintf(KZ.ProgramFolder, sizeof KZ.ProgramFolder, "%s", folder.c_str());
  program_.Write("kept/target.avi", "kept");
  ASSERT_EQ(chmod((program_ / "kept/target.avi").c_str(), 0444), 0);
  ASSERT_EQ(symlink((program_ / "kept/target.avi").c_str(), (program_ / "link.avi").c_str()), 0);
  program_.Write("x.avi", "kept");
  ASSERT_EQ(chmod((program_ / "x.avi").c_str(), 0444), 0);
  for (const char* name : {"x.avi", "link.mp4"}) {
    SCOPED_TRACE(name);
    LogCapture log;
    EXPECT_FALSE(KZ.AVI_RecordStart(name, 30));
    EXPECT_EQ(KZ.RunMode, 5);
    EXPECT_FALSE(AVI_WriteFrame(D3DApp.AviRecorder));
    KZ.AVI_RecordEnd();
    const std::string file = std::string(name).substr(0, std::string(name).rfind('.')) + ".avi";
    EXPECT_TRUE(log.Contains("*** Error *** " + folder + "\\" + file + " は読み取り専用のため保存できません"))
        << ::testing::PrintToString(log.Lines());
  }
  for (const char* file : {"x.avi", "kept/target.avi"}) {
    std::ifstream in(program_ / file, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()), "kept") << file;
  }
  struct stat link {};
  ASSERT_EQ(lstat((program_ / "link.avi").c_str(), &link), 0);
  EXPECT_TRUE(S_ISLNK(link.st_mode));
}

// The recording lands in the program folder and replaces the file of its name there: a name that
// names a folder is refused with a log line and deletes nothing.
TEST_F(AviRecordTest, NamesThatNameAFolderAreRefused) {
  std::snprintf(KZ.ProgramFolder, sizeof KZ.ProgramFolder, "%s", (program_ / "a/bin").c_str());
  program_.MakeFolder("a/bin/sub");
  LogCapture log;
  for (const std::string& name : {std::string("..\\..\\x"), std::string("..\\x"), program_ / "abs/x",
                                  std::string("\\x"), std::string("sub\\x"), std::string("sub/x")}) {
    SCOPED_TRACE(name);
    for (const char* old : {"x.avi", "a/x.avi", "abs/x.avi", "a/bin/sub/x.avi"}) program_.Write(old, "old");
    EXPECT_FALSE(KZ.AVI_RecordStart(name.c_str(), 30));
    EXPECT_EQ(log.Lines().back().rfind("Error:AVI name " + name + " ", 0), 0u) << log.Lines().back();
    EXPECT_EQ(D3DApp.AviRecorder, nullptr);
    EXPECT_EQ(KZ.RunMode, 5);
    for (const char* old : {"x.avi", "a/x.avi", "abs/x.avi", "a/bin/sub/x.avi"})
      EXPECT_TRUE(program_.Exists(old)) << old;
  }
}

TEST_F(AviRecordTest, RefusedAndRepeatedStarts) {
  LogCapture log;
  EXPECT_FALSE(KZ.AVI_RecordStart("x.avi", 0));
  EXPECT_EQ(log.Lines().back(), "Error:AVI frame rate 0 is below 1");
  EXPECT_EQ(D3DApp.AviRecorder, nullptr);
  EXPECT_EQ(KZ.RunMode, 5);

  // A second start finishes the first file.
  ASSERT_TRUE(KZ.AVI_RecordStart("first.avi", 30));
  DrawFrame(0, 1280, 720);
  ASSERT_TRUE(AVI_WriteFrame(D3DApp.AviRecorder));
  ASSERT_TRUE(KZ.AVI_RecordStart("second.avi", 60));
  EXPECT_EQ(KZ.RunMode, 10);
  EXPECT_EQ(Decode(program_ / "first.avi").frames, 1);
  KZ.AVI_RecordEnd();
  EXPECT_EQ(KZ.RunMode, 5);
  EXPECT_EQ(Decode(program_ / "second.avi").frames, 0);

  // Without a recording the end does nothing.
  const size_t lines = log.Lines().size();
  KZ.AVI_RecordEnd();
  EXPECT_EQ(log.Lines().size(), lines);

  // A cancelled choice leaves a writer that writes nothing and the run mode as it was.
  AVI_CompressorChooserSet(ChooserCancels);
  EXPECT_FALSE(KZ.AVI_RecordStart("x.avi", 60));
  EXPECT_EQ(KZ.RunMode, 5);
  EXPECT_FALSE(AVI_WriteFrame(D3DApp.AviRecorder));
  KZ.AVI_RecordEnd();
  EXPECT_EQ(D3DApp.AviRecorder, nullptr);
  EXPECT_EQ(log.Lines().back(), "KZ.AVI_RecordEnd()");
}

TEST_F(AviRecordTest, RecordingRunsTicksPerPassByTheRecordedFrameRate) {
  const struct {
    int fps;
    int ticks;
  } cases[] = {{60, 1}, {30, 2}, {20, 3}};
  for (const auto& c : cases) {
    ASSERT_TRUE(KZ.AVI_RecordStart("x.avi", c.fps));
    ResetTiming();
    // Elapsed time does not matter while recording: a stall and a short pass alike.
    EXPECT_EQ(Run({0.5, 0.001, 1.0 / 60.0}), (std::vector<int>{c.ticks, c.ticks, c.ticks})) << c.fps;
    KZ.AVI_RecordEnd();
  }
  ResetTiming();
  // Outside recording a stall counts again (its pass runs the ticks owed, at most five).
  EXPECT_EQ(Run({0.0, 0.5, 0.0}), (std::vector<int>{1, 1, 5}));
}

}  // namespace
