// The media window's FFmpeg backend. A decoder thread reads the file, decodes its audio into
// float stereo at the mixer's rate and writes it into a ring that a streaming voice of the mixer
// reads; a file without audio is paced by its video frames' times. At the end of the file the
// thread waits until the voice has played out what it wrote, then calls the end callback once.
//
// Locking: the ring and the voice's flags are guarded by the mixer's lock (the voice reads them
// while mixing); the decoder waits on the voice's condition with that lock. stopMutex_ orders the end
// decision to call the end callback against Stop; Stop joins the thread, so no callback runs
// once Stop returned.
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
}

#include <win32_file.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "media_backend.h"
#include "mixer.h"

namespace kzmedia {
namespace {

constexpr size_t kRingFrames = kMixRate / 2;  // half a second of stereo float
constexpr size_t kMaxPlaylistBytes = 1 << 20;

// A streaming voice over a ring of stereo float frames.
class StreamVoice : public Voice {
 public:
  StreamVoice() : Voice(AUDIO_F32SYS, 2, kMixRate), ring_(kRingFrames * 2) {}
  ~StreamVoice() override { Detach(); }

  // Lock held. Frames the ring has room for.
  size_t RoomLocked() const { return kRingFrames - count_; }
  void WriteLocked(const float* stereo, size_t frames) {
    for (size_t i = 0; i < frames; ++i) {
      const size_t at = (head_ + count_) % kRingFrames;
      ring_[at * 2] = stereo[i * 2];
      ring_[at * 2 + 1] = stereo[i * 2 + 1];
      ++count_;
    }
  }
  void ResetLocked() {
    head_ = count_ = 0;
    finished_ = ended_ = false;
  }
  void FinishLocked() { finished_ = true; }
  bool EndedFlagLocked() const { return ended_; }
  std::condition_variable changed;

 protected:
  size_t Produce(uint8_t* out, size_t maxBytes) override {
    const size_t want = maxBytes / sizeof(float) / 2;
    if (count_ == 0 && finished_) return 0;
    float* samples = reinterpret_cast<float*>(out);
    const size_t frames = std::min(want, count_);
    for (size_t i = 0; i < frames; ++i) {
      samples[i * 2] = ring_[head_ * 2];
      samples[i * 2 + 1] = ring_[head_ * 2 + 1];
      head_ = (head_ + 1) % kRingFrames;
    }
    count_ -= frames;
    changed.notify_all();
    if (frames == 0) {
      // The decoder is behind: silence rather than the end.
      std::memset(out, 0, want * 2 * sizeof(float));
      return want * 2 * sizeof(float);
    }
    return frames * 2 * sizeof(float);
  }
  void EndedLocked() override {
    ended_ = true;
    changed.notify_all();
  }

 private:
  std::vector<float> ring_;
  size_t head_ = 0, count_ = 0;
  bool finished_ = false, ended_ = false;
};

// The first <ref href="..."> of an ASX playlist, resolved against the playlist's folder; empty
// when there is none.
std::string PlaylistEntry(const std::string& playlist) {
  FILE* f = Win32_OpenFile(playlist.c_str(), "rb");
  if (!f) return {};
  std::string text;
  char chunk[4096];
  size_t n;
  while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0 && text.size() < kMaxPlaylistBytes) text.append(chunk, n);
  std::fclose(f);
  std::string lower = text;
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (size_t at = lower.find("<ref"); at != std::string::npos; at = lower.find("<ref", at + 4)) {
    const size_t end = lower.find('>', at);
    if (end == std::string::npos) break;
    const size_t href = lower.find("href", at);
    if (href == std::string::npos || href > end) continue;
    size_t q = lower.find_first_of("\"'", href);
    if (q == std::string::npos || q > end) continue;
    const size_t close = lower.find(lower[q], q + 1);
    if (close == std::string::npos || close > end || close == q + 1) continue;
    std::string entry = text.substr(q + 1, close - q - 1);
    if (entry.find("://") != std::string::npos || entry[0] == '/' || entry[0] == '\\') return entry;
    const size_t slash = playlist.find_last_of("/\\");
    return slash == std::string::npos ? entry : playlist.substr(0, slash + 1) + entry;
  }
  return {};
}

bool IsPlaylist(const std::string& path) {
  if (path.size() < 4) return false;
  std::string ext = path.substr(path.size() - 4);
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return ext == ".asx";
}

class FfmpegBackend : public MediaBackend {
 public:
  explicit FfmpegBackend(MediaEnded ended) : ended_(std::move(ended)) {}
  ~FfmpegBackend() override {
    Stop();
    Close();
  }

  bool Open(const char* path) override {
    Stop();
    Close();
    if (!path) return false;
    std::string file = path;
    if (IsPlaylist(file)) file = PlaylistEntry(file);
    if (file.empty()) return false;
    char resolved[4096];
    if (file.find("://") == std::string::npos && Win32_ResolvePath(file.c_str(), resolved, sizeof resolved))
      file = resolved;
    if (avformat_open_input(&format_, file.c_str(), nullptr, nullptr) < 0) {
      format_ = nullptr;
      return false;
    }
    if (avformat_find_stream_info(format_, nullptr) < 0) return true;  // opens, cannot play
    audio_ = OpenDecoder(AVMEDIA_TYPE_AUDIO, &audioStream_);
    if (!audio_) video_ = OpenDecoder(AVMEDIA_TYPE_VIDEO, &videoStream_);
    return true;
  }

  bool CanPlay() const override { return audio_ || video_; }

  void Play() override {
    if (!CanPlay()) return;
    if (thread_.joinable()) {
      if (!atEnd_) return;  // playing
      thread_.join();
    }
    if (atEnd_) Rewind();
    atEnd_ = false;
    stop_ = false;
    if (audio_ && !voice_) {
      auto mixer = Mixer::Acquire();
      if (mixer) {
        voice_ = std::make_unique<StreamVoice>();
        if (voice_->Valid())
          voice_->Attach(mixer);
        else
          voice_.reset();
      }
    }
    if (voice_) {
      auto hold = voice_->Owner()->Guard();
      voice_->ResetLocked();
      voice_->StartLocked();
    }
    thread_ = std::thread([this] { Run(); });
  }

  void Stop() override {
    {
      std::lock_guard<std::mutex> hold(stopMutex_);
      stop_ = true;
    }
    if (voice_) {
      auto hold = voice_->Owner()->Guard();
      voice_->changed.notify_all();
    }
    if (thread_.joinable()) thread_.join();
    if (voice_) {
      auto hold = voice_->Owner()->Guard();
      voice_->StopLocked();
    }
  }

 private:
  AVCodecContext* OpenDecoder(AVMediaType type, int* index) {
    const AVCodec* codec = nullptr;
    const int stream = av_find_best_stream(format_, type, -1, -1, &codec, 0);
    if (stream < 0 || !codec) return nullptr;
    AVCodecContext* context = avcodec_alloc_context3(codec);
    if (!context || avcodec_parameters_to_context(context, format_->streams[stream]->codecpar) < 0 ||
        avcodec_open2(context, codec, nullptr) < 0) {
      avcodec_free_context(&context);
      return nullptr;
    }
    *index = stream;
    return context;
  }

  void Close() {
    voice_.reset();
    avcodec_free_context(&audio_);
    avcodec_free_context(&video_);
    swr_free(&resampler_);
    if (format_) avformat_close_input(&format_);
    audioStream_ = videoStream_ = -1;
    atEnd_ = false;
  }

  void Rewind() {
    av_seek_frame(format_, -1, 0, AVSEEK_FLAG_BACKWARD);
    if (audio_) avcodec_flush_buffers(audio_);
    if (video_) avcodec_flush_buffers(video_);
  }

  bool Stopping() { return stop_; }

  // Resamples a decoded audio frame and writes it to the ring, waiting for room.
  bool Deliver(const AVFrame* frame) {
    if (!resampler_) {
      AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
      if (swr_alloc_set_opts2(&resampler_, &stereo, AV_SAMPLE_FMT_FLT, kMixRate,
                              const_cast<AVChannelLayout*>(&frame->ch_layout),
                              static_cast<AVSampleFormat>(frame->format), frame->sample_rate, 0, nullptr) < 0 ||
          swr_init(resampler_) < 0) {
        swr_free(&resampler_);
        return false;
      }
    }
    const int room = swr_get_out_samples(resampler_, frame->nb_samples);
    if (room <= 0) return true;
    converted_.resize(static_cast<size_t>(room) * 2);
    uint8_t* out[1] = {reinterpret_cast<uint8_t*>(converted_.data())};
    const int frames = swr_convert(resampler_, out, room, const_cast<const uint8_t**>(frame->extended_data),
                                   frame->nb_samples);
    if (frames <= 0) return true;
    if (!voice_) {
      // No audio device: keep the file's pace.
      std::this_thread::sleep_for(std::chrono::microseconds(1000000LL * frames / kMixRate));
      return !Stopping();
    }
    size_t done = 0;
    while (done < static_cast<size_t>(frames)) {
      auto hold = voice_->Owner()->Guard();
      voice_->changed.wait(hold, [&] { return stop_ || voice_->RoomLocked() > 0; });
      if (stop_) return false;
      const size_t n = std::min(voice_->RoomLocked(), static_cast<size_t>(frames) - done);
      voice_->WriteLocked(converted_.data() + done * 2, n);
      done += n;
    }
    return true;
  }

  // Sleeps until a video frame's time comes (files without audio).
  bool Pace(const AVFrame* frame, std::chrono::steady_clock::time_point start) {
    const AVRational base = format_->streams[videoStream_]->time_base;
    const int64_t pts = frame->best_effort_timestamp;
    if (pts == AV_NOPTS_VALUE) return !Stopping();
    const auto due = start + std::chrono::microseconds(av_rescale_q(pts, base, AVRational{1, 1000000}));
    while (std::chrono::steady_clock::now() < due) {
      if (Stopping()) return false;
      std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(due - std::chrono::steady_clock::now(),
                                                                                std::chrono::milliseconds(5)));
    }
    return !Stopping();
  }

  // Sends a packet (null to drain) and handles every frame it gives; false to stop.
  bool Decode(AVCodecContext* decoder, const AVPacket* packet, AVFrame* frame,
              std::chrono::steady_clock::time_point start) {
    if (avcodec_send_packet(decoder, packet) < 0 && packet) return true;  // a bad packet is skipped
    while (avcodec_receive_frame(decoder, frame) == 0) {
      const bool go = decoder == audio_ ? Deliver(frame) : Pace(frame, start);
      av_frame_unref(frame);
      if (!go) return false;
    }
    return true;
  }

  void Run() {
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    AVCodecContext* decoder = audio_ ? audio_ : video_;
    const int stream = audio_ ? audioStream_ : videoStream_;
    const auto start = std::chrono::steady_clock::now();
    bool go = packet && frame;
    while (go && !Stopping()) {
      const int read = av_read_frame(format_, packet);
      if (read < 0) break;
      if (packet->stream_index == stream) go = Decode(decoder, packet, frame, start);
      av_packet_unref(packet);
    }
    if (go && !Stopping()) go = Decode(decoder, nullptr, frame, start);
    av_packet_free(&packet);
    av_frame_free(&frame);
    if (!go || Stopping()) return;
    if (voice_) {
      auto hold = voice_->Owner()->Guard();
      voice_->FinishLocked();
      voice_->changed.wait(hold, [&] { return stop_ || voice_->EndedFlagLocked(); });
    }
    {
      std::lock_guard<std::mutex> hold(stopMutex_);
      if (stop_) return;
      atEnd_ = true;
    }
    // Outside the lock: the callback posts to the window layer, whose procedures call Stop.
    ended_();
  }

  MediaEnded ended_;
  AVFormatContext* format_ = nullptr;
  AVCodecContext* audio_ = nullptr;
  AVCodecContext* video_ = nullptr;
  SwrContext* resampler_ = nullptr;
  int audioStream_ = -1, videoStream_ = -1;
  std::vector<float> converted_;
  std::unique_ptr<StreamVoice> voice_;
  std::thread thread_;
  std::mutex stopMutex_;
  // Written under stopMutex_; read also under the mixer lock by the waits on the voice, which
  // Stop wakes after setting it.
  std::atomic<bool> stop_{false};
  std::atomic<bool> atEnd_{false};
};

}  // namespace

std::unique_ptr<MediaBackend> FfmpegBackendCreate(MediaEnded ended) {
  return std::make_unique<FfmpegBackend>(std::move(ended));
}

}  // namespace kzmedia
