// The media window's FFmpeg backend on files encoded by the test: sound reaches the mixer, the
// end of the file posts one stop notification, a play after the end starts again, and a stop
// posts none.
#include "audio/media.h"
#include "core/engine_fixture.h"
#include "support/temp_folder.h"
#include "support/tone.h"

#include <dsound_test.h>
#include <vfw.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
}

#include <chrono>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

namespace {

// Encodes seconds of a 440 Hz tone with the audio encoder into a file of the muxer the name's
// extension picks; with video, frames of a flat colour go into a second stream. False when the
// encoders are missing.
bool WriteMedia(const std::string& path, const char* audioCodec, double seconds, bool video) {
  AVFormatContext* format = nullptr;
  if (avformat_alloc_output_context2(&format, nullptr, nullptr, path.c_str()) < 0) return false;
  const AVCodec* ac = avcodec_find_encoder_by_name(audioCodec);
  const AVCodec* vc = video ? avcodec_find_encoder_by_name("ffv1") : nullptr;
  if (!ac || (video && !vc)) {
    avformat_free_context(format);
    return false;
  }
  AVCodecContext* a = avcodec_alloc_context3(ac);
  a->sample_rate = 44100;
  a->ch_layout = AV_CHANNEL_LAYOUT_STEREO;
  a->sample_fmt = ac->sample_fmts ? ac->sample_fmts[0] : AV_SAMPLE_FMT_S16;
  a->bit_rate = 128000;
  a->time_base = AVRational{1, 44100};
  AVStream* as = avformat_new_stream(format, nullptr);
  bool ok = avcodec_open2(a, ac, nullptr) >= 0 && avcodec_parameters_from_context(as->codecpar, a) >= 0;
  as->time_base = a->time_base;
  AVCodecContext* v = nullptr;
  AVStream* vs = nullptr;
  if (ok && vc) {
    v = avcodec_alloc_context3(vc);
    v->width = 64;
    v->height = 36;
    v->pix_fmt = AV_PIX_FMT_BGR0;
    v->time_base = AVRational{1, 10};
    vs = avformat_new_stream(format, nullptr);
    ok = avcodec_open2(v, vc, nullptr) >= 0 && avcodec_parameters_from_context(vs->codecpar, v) >= 0;
    vs->time_base = v->time_base;
  }
  ok = ok && avio_open(&format->pb, path.c_str(), AVIO_FLAG_WRITE) >= 0 && avformat_write_header(format, nullptr) >= 0;
  AVPacket* packet = av_packet_alloc();
  auto drain = [&](AVCodecContext* c, AVStream* s) {
    while (avcodec_receive_packet(c, packet) == 0) {
      packet->stream_index = s->index;
      av_packet_rescale_ts(packet, c->time_base, s->time_base);
      av_interleaved_write_frame(format, packet);
    }
  };
  if (ok) {
    AVFrame* frame = av_frame_alloc();
    const int size = a->frame_size > 0 ? a->frame_size : 1024;
    const int total = static_cast<int>(seconds * 44100);
    for (int start = 0; start < total; start += size) {
      frame->nb_samples = size;
      frame->format = a->sample_fmt;
      frame->ch_layout = a->ch_layout;
      frame->sample_rate = 44100;
      av_frame_get_buffer(frame, 0);
      for (int i = 0; i < size; ++i) {
        const double s = 0.5 * std::sin(2 * tone::kPi * 440.0 * (start + i) / 44100.0);
        for (int ch = 0; ch < 2; ++ch) {
          if (a->sample_fmt == AV_SAMPLE_FMT_FLTP)
            reinterpret_cast<float*>(frame->data[ch])[i] = static_cast<float>(s);
          else if (a->sample_fmt == AV_SAMPLE_FMT_S16P)
            reinterpret_cast<int16_t*>(frame->data[ch])[i] = static_cast<int16_t>(s * 32767);
          else if (a->sample_fmt == AV_SAMPLE_FMT_S16)
            reinterpret_cast<int16_t*>(frame->data[0])[i * 2 + ch] = static_cast<int16_t>(s * 32767);
        }
      }
      frame->pts = start;
      avcodec_send_frame(a, frame);
      av_frame_unref(frame);
      drain(a, as);
    }
    for (int k = 0; v && k < seconds * 10; ++k) {
      frame->format = v->pix_fmt;
      frame->width = 64;
      frame->height = 36;
      av_frame_get_buffer(frame, 0);
      for (int y = 0; y < 36; ++y)
        for (int x = 0; x < 64; ++x)
          reinterpret_cast<uint32_t*>(frame->data[0] + y * frame->linesize[0])[x] = 0x00C08040u;
      frame->pts = k;
      avcodec_send_frame(v, frame);
      av_frame_unref(frame);
      drain(v, vs);
    }
    avcodec_send_frame(a, nullptr);
    drain(a, as);
    if (v) {
      avcodec_send_frame(v, nullptr);
      drain(v, vs);
    }
    av_write_trailer(format);
    av_frame_free(&frame);
  }
  av_packet_free(&packet);
  avcodec_free_context(&a);
  avcodec_free_context(&v);
  if (format->pb) avio_closep(&format->pb);
  avformat_free_context(format);
  return ok;
}

int g_notifications = 0;
LRESULT CALLBACK CountingProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == MCIWNDM_NOTIFYMODE && lParam == MCI_MODE_STOP) ++g_notifications;
  return DefWindowProcA(hwnd, message, wParam, lParam);
}

class MediaPlaybackTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    DSound_CaptureInstall(true);
    WNDCLASSA wc{};
    wc.lpfnWndProc = CountingProc;
    wc.lpszClassName = "NotifyCounter";
    ASSERT_NE(RegisterClassA(&wc), 0);
    parent_ = CreateWindowA("NotifyCounter", "", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr, nullptr, nullptr,
                            nullptr);
    g_notifications = 0;
  }
  void TearDown() override {
    if (window_) SendMessageA(window_, WM_CLOSE, 0, 0);
    Media.Stop();
    DSound_CaptureInstall(false);
    EngineTest::TearDown();
  }

  // Mixes and dispatches until a stop notification arrived or seconds of mixing passed; the peak
  // of what was mixed.
  float PlayOut(double seconds, int notificationsBefore) {
    float peak = 0.0f;
    std::vector<float> out(2 * DSound_MixPeriodFrames());
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (double mixed = 0;
         mixed < seconds && g_notifications == notificationsBefore && std::chrono::steady_clock::now() < deadline;) {
      DSound_CapturePull(out.data(), DSound_MixPeriodFrames());
      mixed += static_cast<double>(DSound_MixPeriodFrames()) / DSound_MixRate();
      for (float s : out) peak = std::max(peak, std::fabs(s));
      std::this_thread::sleep_for(std::chrono::microseconds(300));
      DispatchAll();
    }
    return peak;
  }

  HWND Open(const std::string& path) {
    window_ = MCIWndCreateA(parent_, nullptr, WS_CHILD | MCIWNDF_NOTIFYMODE | MCIWNDF_NOERRORDLG, nullptr);
    EXPECT_NE(window_, nullptr);
    SendMessageA(window_, MCIWNDM_OPENA, 0, reinterpret_cast<LPARAM>(path.c_str()));
    return window_;
  }

  TempFolder folder_;
  HWND parent_ = nullptr;
  HWND window_ = nullptr;
};

TEST_F(MediaPlaybackTest, GeneratedFilesPlayIntoTheMixerAndEndWithOneNotification) {
  const struct {
    const char* name;
    const char* codec;
    bool video;
  } cases[] = {{"tone.mp3", "libmp3lame", false}, {"clip.avi", "pcm_s16le", true}};
  for (const auto& c : cases) {
    const std::string path = folder_ / c.name;
    ASSERT_TRUE(WriteMedia(path, c.codec, 0.4, c.video)) << c.name;
    g_notifications = 0;
    HWND w = Open(path);
    ASSERT_EQ(SendMessageA(w, MCIWNDM_CAN_PLAY, 0, 0), 1) << c.name;
    SendMessageA(w, MCI_PLAY, 0, 0);
    EXPECT_GT(PlayOut(5.0, 0), 0.2f) << c.name;
    EXPECT_EQ(g_notifications, 1) << c.name;
    PlayOut(0.3, 1);
    EXPECT_EQ(g_notifications, 1) << c.name;
    // After the end a play starts from the beginning.
    SendMessageA(w, MCI_PLAY, 0, 0);
    EXPECT_GT(PlayOut(5.0, 1), 0.2f) << c.name;
    EXPECT_EQ(g_notifications, 2) << c.name;
    // An explicit stop, and a close, post nothing.
    SendMessageA(w, MCI_PLAY, 0, 0);
    PlayOut(0.05, 2);
    SendMessageA(w, MCI_STOP, 0, 0);
    PlayOut(0.6, 2);
    // The shutdown's stop of every window, likewise.
    SendMessageA(w, MCI_PLAY, 0, 0);
    PlayOut(0.05, 2);
    MCIWnd_StopAll();
    EXPECT_EQ(DSound_PlayingVoices(), 0) << c.name;
    SendMessageA(w, WM_CLOSE, 0, 0);
    window_ = nullptr;
    DispatchAll();
    EXPECT_EQ(g_notifications, 2) << c.name;
    EXPECT_EQ(DSound_PlayingVoices(), 0) << c.name;
  }
}

TEST_F(MediaPlaybackTest, FilesThatCannotPlay) {
  folder_.Write("noise.mp3", std::string(3000, '\x55'));
  folder_.Write("empty.asx", "<asx version=\"3.0\"><entry><title>x</title></entry></asx>");
  ASSERT_TRUE(WriteMedia(folder_ / "tone.mp3", "libmp3lame", 0.2, false));
  folder_.Write("list.asx", "<ASX version=\"3.0\"><Entry><Ref HREF=\"tone.mp3\"/></Entry></ASX>");
  const struct {
    const char* name;
    int canPlay;
  } cases[] = {{"missing.mp3", 0}, {"noise.mp3", 0}, {"empty.asx", 0}, {"list.asx", 1}};
  for (const auto& c : cases) {
    HWND w = Open(folder_ / c.name);
    EXPECT_EQ(SendMessageA(w, MCIWNDM_CAN_PLAY, 0, 0), c.canPlay) << c.name;
    SendMessageA(w, WM_CLOSE, 0, 0);
    window_ = nullptr;
  }
}

}  // namespace
