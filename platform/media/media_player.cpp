// The media window's FFmpeg backend. A decoder thread reads the file, decodes its audio into
// float stereo at the mixer's rate and writes it into a ring that a streaming voice of the mixer
// reads, and converts its video pictures to RGBA for the window to take. Pictures are handed over
// when the voice has played up to their time; without a voice (a file without audio, or no
// audio device) the thread keeps the file's pace by the clock. At the end of the file the thread
// waits until the voice has played out what it wrote, then calls the end callback once.
//
// The position a later play goes on from is the one heard, not the one read: the ring and the
// decoders run ahead of what was played, so a stop keeps the heard position and a play seeks
// back to it.
//
// With repeat on, the thread goes on from the start of the file when it reads its end, into the
// same ring and through the same resampler, so the start follows the end without a gap. Times on
// the thread are then counted on one line from where the playback started (the timeline): each
// pass after the first is offset by the length of the passes before it, so the voice's clock,
// the pictures' times and the heard position keep running; a stop maps the heard time back into
// the file.
//
// Locking: the ring and the voice's flags are guarded by the mixer's lock (the voice reads them
// while mixing); the decoder waits on the voice's condition with that lock. stopMutex_ orders the end
// decision to call the end callback against Stop; Stop joins the thread, so no callback runs
// once Stop returned. pictureMutex_ guards the picture waiting to be taken.
//
// FFmpeg opens only local files, and only through the demuxers of the formats the window plays:
// the name is probed first and refused unless its demuxer is one of them, and every open (the
// file's, and whatever the demuxer would open in turn) is limited to the file protocol and to
// those demuxers. FFmpeg's log is not shown: its first error about the open file is kept for the
// window's error query (and written once to standard error when the playback decoded it).
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/avstring.h>
#include <libavutil/channel_layout.h>
#include <libavutil/log.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <vfw.h>
#include <win32_file.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "media/media_backend.h"
#include "media/media_playlist.h"
#include "media/mixer.h"

namespace kzmedia {
namespace {

constexpr size_t kRingFrames = kMixRate / 2;  // half a second of stereo float
// What the ring holds before a playback is first heard: a decoder the machine's load holds back
// for a moment then leaves no gap right after the start.
constexpr size_t kPrimeFrames = kMixRate / 10;
constexpr int kMaxPictureSide = 8192;

int64_t MixFramesToUs(int64_t frames) { return frames * 1000000 / kMixRate; }

// The demuxers of the formats the media window plays. Playlists, network streams and the image
// and sequence demuxers (hls, concat, rtsp, image2, ...) are not among them: they open further
// names, or are not sound or video.
constexpr char kDemuxers[] = "mp3,wav,avi,mpeg,mpegvideo,asf,aiff,au";

bool DemuxerPlayed(const char* name) { return name && av_match_list(name, kDemuxers, ',') > 0; }

// What FFmpeg's log tells of the file a backend opened or plays: its first error. Set for the
// thread that opens or decodes (FFmpeg calls its log on the thread that does the work).
class FaultNote {
 public:
  void Reset(const std::string& file) {
    std::lock_guard<std::mutex> hold(mutex_);
    file_ = file;
    error_ = {};
    playing_ = told_ = false;
  }
  // The file plays: its fault (the one its open met, or the first its playback decodes) is
  // written to standard error, once for the open.
  void PlayingSet() {
    std::lock_guard<std::mutex> hold(mutex_);
    playing_ = true;
    TellLocked();
  }
  // Keeps the first fault.
  void Record(int code, const std::string& text) {
    std::lock_guard<std::mutex> hold(mutex_);
    if (error_.code != 0) return;
    error_ = MediaError{code, text};
    TellLocked();
  }
  MediaError Error() {
    std::lock_guard<std::mutex> hold(mutex_);
    return error_;
  }

 private:
  std::mutex mutex_;
  void TellLocked() {
    if (!playing_ || told_ || error_.code == 0) return;
    told_ = true;
    std::fprintf(stderr, "kz media: %s: %s\n", file_.c_str(), error_.text.c_str());
  }

  std::string file_;
  MediaError error_;
  bool playing_ = false, told_ = false;
};

thread_local FaultNote* t_note = nullptr;

// Sets the note FFmpeg's errors on this thread go to, for the length of a scope.
class NoteScope {
 public:
  explicit NoteScope(FaultNote* note) : previous_(t_note) { t_note = note; }
  ~NoteScope() { t_note = previous_; }
  NoteScope(const NoteScope&) = delete;
  NoteScope& operator=(const NoteScope&) = delete;

 private:
  FaultNote* previous_;
};

void FfmpegLog(void* object, int level, const char* format, va_list args) {
  if (!t_note) {
    // Not about a media window's file (the AVI writer's, another thread's).
    av_log_default_callback(object, level, format, args);
    return;
  }
  if (level > AV_LOG_ERROR) return;
  char text[512];
  std::vsnprintf(text, sizeof text, format, args);
  std::string line = text;
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
  const AVClass* c = object ? *static_cast<const AVClass* const*>(object) : nullptr;
  const char* who = c && c->item_name ? c->item_name(object) : nullptr;
  t_note->Record(MCIWND_ERROR_FILE, who && *who ? std::string("[") + who + "] " + line : line);
}

std::string ErrorText(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof text);
  return text;
}

// A streaming voice over a ring of stereo float frames. After a reset it gives silence, counted
// neither as played nor as given, until the ring is primed: it holds kPrimeFrames, the file's end
// was written, or the decoder waits for the clock to show a picture.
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
    if (count_ >= kPrimeFrames) primed_ = true;
  }
  void ResetLocked() {
    head_ = count_ = 0;
    played_ = given_ = 0;
    finished_ = ended_ = primed_ = false;
  }
  void FinishLocked() { finished_ = primed_ = true; }
  void PrimeLocked() { primed_ = true; }
  bool EndedFlagLocked() const { return ended_; }
  // Frames of the file taken from the ring since the reset.
  int64_t PlayedLocked() const { return played_; }
  // Frames given to the mixer since the reset, the silence of an empty ring included: the clock
  // the pictures follow.
  int64_t GivenLocked() const { return given_; }
  std::condition_variable changed;

 protected:
  size_t Produce(uint8_t* out, size_t maxBytes) override {
    const size_t want = maxBytes / sizeof(float) / 2;
    if (count_ == 0 && finished_) return 0;
    if (!primed_) {
      std::memset(out, 0, want * 2 * sizeof(float));
      return want * 2 * sizeof(float);
    }
    float* samples = reinterpret_cast<float*>(out);
    const size_t frames = std::min(want, count_);
    for (size_t i = 0; i < frames; ++i) {
      samples[i * 2] = ring_[head_ * 2];
      samples[i * 2 + 1] = ring_[head_ * 2 + 1];
      head_ = (head_ + 1) % kRingFrames;
    }
    count_ -= frames;
    played_ += static_cast<int64_t>(frames);
    changed.notify_all();
    if (frames == 0) {
      // The decoder is behind: silence rather than the end.
      std::memset(out, 0, want * 2 * sizeof(float));
      given_ += static_cast<int64_t>(want);
      return want * 2 * sizeof(float);
    }
    given_ += static_cast<int64_t>(frames);
    return frames * 2 * sizeof(float);
  }
  void EndedLocked() override {
    ended_ = true;
    changed.notify_all();
  }

 private:
  std::vector<float> ring_;
  size_t head_ = 0, count_ = 0;
  int64_t played_ = 0, given_ = 0;
  bool finished_ = false, ended_ = false, primed_ = false;
};

class FfmpegBackend : public MediaBackend {
 public:
  FfmpegBackend(MediaEvent ended, MediaEvent picture) : ended_(std::move(ended)), picture_(std::move(picture)) {}
  ~FfmpegBackend() override {
    Stop();
    Close();
  }

  bool Open(const char* path) override {
    Stop();
    Close();
    if (!path) return false;
    note_.Reset(path);
    NoteScope scope(&note_);
    std::string file = path;
    if (IsPlaylist(file)) {
      const PlaylistRef ref = PlaylistEntry(file);
      if (ref.href.empty()) return Refuse(MCIWND_ERROR_FILE, "the playlist names no entry");
      if (ref.file.empty()) return Refuse(MCIWND_ERROR_OUTSIDE, ref.href);
      file = ref.file;
    }
    // Only local files: a name (a path, or a file: address) is handed to FFmpeg only once it is
    // known to be a regular file, since FFmpeg opens whatever the name is and a FIFO would hold it
    // for ever. It goes as a file: address, so that a name such as "pipe:0" is the file it names.
    const bool fileAddress = file.rfind("file:", 0) == 0;
    if (!fileAddress && file.find("://") != std::string::npos)
      return Refuse(MCIWND_ERROR_FILE, "only local files are played");
    const std::string local = fileAddress ? file.substr(5) : file;
    char resolved[4096];
    if (!Win32_FileReadable(local.c_str()) || !Win32_ResolvePath(local.c_str(), resolved, sizeof resolved))
      return Refuse(MCIWND_ERROR_FILE, "the file does not open");
    file = std::string("file:") + resolved;
    const AVInputFormat* demuxer = nullptr;
    if (!Probe(file, &demuxer)) return false;
    AVDictionary* options = nullptr;
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    av_dict_set(&options, "format_whitelist", kDemuxers, 0);
    const int opened = avformat_open_input(&format_, file.c_str(), demuxer, &options);
    av_dict_free(&options);
    if (opened < 0) {
      format_ = nullptr;
      return Refuse(MCIWND_ERROR_FILE, ErrorText(opened));
    }
    if (avformat_find_stream_info(format_, nullptr) < 0) return true;  // opens, cannot play
    audio_ = OpenDecoder(AVMEDIA_TYPE_AUDIO, &audioStream_);
    video_ = OpenDecoder(AVMEDIA_TYPE_VIDEO, &videoStream_);
    if (video_) {
      const AVRational rate = av_guess_frame_rate(format_, format_->streams[videoStream_], nullptr);
      pictureUs_ = rate.num > 0 && rate.den > 0 ? av_rescale(1000000, rate.den, rate.num) : 40000;
    }
    readFromStart_ = true;
    return true;
  }

  MediaError LastError() override { return note_.Error(); }

  bool CanPlay() const override { return audio_ || video_; }

  void Play() override {
    if (!CanPlay()) return;
    if (thread_.joinable()) {
      if (!atEnd_) return;  // playing
      thread_.join();
    }
    if (atEnd_) resumeUs_ = 0;
    if (!(readFromStart_ && resumeUs_ == 0)) SeekTo(resumeUs_);
    readFromStart_ = false;
    atEnd_ = false;
    stop_ = false;
    heardUs_ = resumeUs_;
    passOffsetUs_ = passEndUs_ = 0;
    passStarts_.clear();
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
    note_.PlayingSet();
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
    if (!thread_.joinable()) return;
    thread_.join();
    const int64_t heard = HeardUs();
    if (voice_) {
      auto hold = voice_->Owner()->Guard();
      voice_->StopLocked();
    }
    if (!atEnd_) resumeUs_ = FileUs(heard);
  }

  void SetRepeat(bool repeat) override { repeat_ = repeat; }

  bool TakePicture(MediaPicture& picture) override {
    std::lock_guard<std::mutex> hold(pictureMutex_);
    if (!fresh_) return false;
    fresh_ = false;
    std::swap(picture, pending_);
    return true;
  }

 private:
  // Notes why the file does not open; false.
  bool Refuse(int code, const std::string& text) {
    note_.Record(code, text);
    return false;
  }

  // The demuxer FFmpeg would read the file with, when it is one of the formats played; false,
  // with the reason noted, for any other.
  bool Probe(const std::string& file, const AVInputFormat** demuxer) {
    AVDictionary* options = nullptr;
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    AVIOContext* io = nullptr;
    const int opened = avio_open2(&io, file.c_str(), AVIO_FLAG_READ, nullptr, &options);
    av_dict_free(&options);
    if (opened < 0) return Refuse(MCIWND_ERROR_FILE, ErrorText(opened));
    const int score = av_probe_input_buffer2(io, demuxer, file.c_str(), nullptr, 0, 0);
    avio_closep(&io);
    if (score < 0 || !*demuxer) return Refuse(MCIWND_ERROR_FILE, "not a sound or video file");
    if (!DemuxerPlayed((*demuxer)->name))
      return Refuse(MCIWND_ERROR_FILE,
                    std::string("its format (") + (*demuxer)->name + ") is not one the media window plays");
    return true;
  }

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
    sws_freeContext(scaler_);
    scaler_ = nullptr;
    if (format_) avformat_close_input(&format_);
    audioStream_ = videoStream_ = -1;
    pictureUs_ = 0;
    atEnd_ = false;
    resumeUs_ = heardUs_ = 0;
    std::lock_guard<std::mutex> hold(pictureMutex_);
    fresh_ = false;
  }

  // Moves the read position to the time (from the start of the file) and drops what the
  // decoders and the resampler held; what decodes before the time is skipped.
  void SeekTo(int64_t us) {
    const int64_t start = format_->start_time == AV_NOPTS_VALUE ? 0 : format_->start_time;
    av_seek_frame(format_, -1, start + av_rescale(us, AV_TIME_BASE, 1000000), AVSEEK_FLAG_BACKWARD);
    if (audio_) avcodec_flush_buffers(audio_);
    if (video_) avcodec_flush_buffers(video_);
    swr_free(&resampler_);
  }

  bool Stopping() { return stop_; }

  // The time of a decoded frame on the timeline; -1 when it has none. Notes the end of what
  // this pass decoded (the frame's time in the file plus its length).
  int64_t FrameUs(const AVFrame* frame, int stream, int64_t lengthUs) {
    const int64_t pts = frame->best_effort_timestamp;
    if (pts == AV_NOPTS_VALUE) return -1;
    const AVStream* s = format_->streams[stream];
    const int64_t start = s->start_time == AV_NOPTS_VALUE ? 0 : s->start_time;
    const int64_t inFile = av_rescale_q(pts - start, s->time_base, AVRational{1, 1000000});
    passEndUs_ = std::max(passEndUs_, inFile + std::max<int64_t>(lengthUs, 0));
    return passOffsetUs_ + inFile;
  }

  // Where the playback was heard to stand, on the timeline. Thread joined or mixer lock free.
  int64_t HeardUs() {
    if (!voice_) return heardUs_;
    auto hold = voice_->Owner()->Guard();
    return resumeUs_ + MixFramesToUs(voice_->PlayedLocked());
  }

  // A time on the timeline as a time in the file: after the start of the last pass before it.
  int64_t FileUs(int64_t timelineUs) const {
    int64_t passStart = 0;
    for (int64_t start : passStarts_)
      if (start <= timelineUs) passStart = start;
    return timelineUs - passStart;
  }

  // The end of the file was read with repeat on: reads on from its start, keeping the resampler
  // (it holds the last samples of the end). False when the pass decoded nothing to repeat.
  bool Rewind() {
    if (passEndUs_ <= 0) return false;
    if (audio_) avcodec_flush_buffers(audio_);
    if (video_) avcodec_flush_buffers(video_);
    const int64_t start = format_->start_time == AV_NOPTS_VALUE ? 0 : format_->start_time;
    if (av_seek_frame(format_, -1, start, AVSEEK_FLAG_BACKWARD) < 0) return false;
    passOffsetUs_ += passEndUs_;
    passEndUs_ = 0;
    // Keep the pass that is heard now and those after it: the stop's mapping needs no others.
    const int64_t heard = HeardUs();
    size_t heardPass = 0;
    while (heardPass < passStarts_.size() && passStarts_[heardPass] <= heard) ++heardPass;
    if (heardPass > 1) passStarts_.erase(passStarts_.begin(), passStarts_.begin() + static_cast<long>(heardPass - 1));
    passStarts_.push_back(passOffsetUs_);
    return true;
  }

  // Resamples a decoded audio frame and writes it to the ring, waiting for room.
  bool Deliver(const AVFrame* frame) {
    const int64_t lengthUs = frame->sample_rate > 0 ? int64_t{1000000} * frame->nb_samples / frame->sample_rate : 0;
    const int64_t at = FrameUs(frame, audioStream_, lengthUs);
    if (at >= 0 && at + lengthUs <= resumeUs_ && resumeUs_ > 0)
      return true;  // before the position a play after a stop goes on from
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
      std::this_thread::sleep_for(std::chrono::microseconds(MixFramesToUs(frames)));
      heardUs_ += MixFramesToUs(frames);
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

  // Waits until a picture's time comes: by the voice's clock when there is one, by the steady
  // clock when the file has no audio; false to stop.
  bool AwaitPicture(int64_t at, std::chrono::steady_clock::time_point start) {
    if (at < 0) return !Stopping();
    if (voice_) {
      auto hold = voice_->Owner()->Guard();
      const auto due = [&] {
        return stop_ || voice_->EndedFlagLocked() || resumeUs_ + MixFramesToUs(voice_->GivenLocked()) >= at;
      };
      // The clock runs only once the voice is heard: what the ring holds by now has to do.
      if (!due()) voice_->PrimeLocked();
      voice_->changed.wait(hold, due);
      return !Stopping();
    }
    if (audio_) return !Stopping();  // the audio's sleeps keep the pace
    const auto due = start + std::chrono::microseconds(at - resumeUs_);
    while (std::chrono::steady_clock::now() < due) {
      if (Stopping()) return false;
      std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(due - std::chrono::steady_clock::now(),
                                                                                std::chrono::milliseconds(5)));
    }
    heardUs_ = at;
    return !Stopping();
  }

  // Converts a decoded picture to RGBA when its time comes and hands it over.
  bool Show(const AVFrame* frame, std::chrono::steady_clock::time_point start) {
    const int64_t at = FrameUs(frame, videoStream_, pictureUs_);
    if (at >= 0 && at < resumeUs_) return true;  // before the position playback goes on from
    if (frame->width <= 0 || frame->height <= 0 || frame->width > kMaxPictureSide || frame->height > kMaxPictureSide)
      return true;
    if (!AwaitPicture(at, start)) return false;
    scaler_ = sws_getCachedContext(scaler_, frame->width, frame->height, static_cast<AVPixelFormat>(frame->format),
                                   frame->width, frame->height, AV_PIX_FMT_RGBA, SWS_BILINEAR, nullptr, nullptr,
                                   nullptr);
    if (!scaler_) return true;
    work_.width = frame->width;
    work_.height = frame->height;
    work_.rgba.resize(static_cast<size_t>(frame->width) * static_cast<size_t>(frame->height) * 4);
    uint8_t* planes[1] = {work_.rgba.data()};
    const int strides[1] = {frame->width * 4};
    if (sws_scale(scaler_, frame->data, frame->linesize, 0, frame->height, planes, strides) != frame->height)
      return true;
    bool announce;
    {
      std::lock_guard<std::mutex> hold(pictureMutex_);
      std::swap(work_, pending_);
      announce = !fresh_;
      fresh_ = true;
    }
    if (announce) picture_();
    return true;
  }

  // Sends a packet (null to drain) and handles every frame it gives; false to stop.
  bool Decode(AVCodecContext* decoder, const AVPacket* packet, AVFrame* frame,
              std::chrono::steady_clock::time_point start) {
    if (!decoder) return true;
    if (avcodec_send_packet(decoder, packet) < 0 && packet) return true;  // a bad packet is skipped
    while (avcodec_receive_frame(decoder, frame) == 0) {
      const bool go = decoder == audio_ ? Deliver(frame) : Show(frame, start);
      av_frame_unref(frame);
      if (!go) return false;
    }
    return true;
  }

  void Run() {
    NoteScope scope(&note_);
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    const auto start = std::chrono::steady_clock::now();
    bool go = packet && frame;
    while (go && !Stopping()) {
      const int read = av_read_frame(format_, packet);
      if (read < 0) {
        // With repeat on, what the decoders hold of the end goes first, then the start.
        if (!repeat_) break;
        go = Decode(audio_, nullptr, frame, start) && Decode(video_, nullptr, frame, start);
        if (go && !Stopping() && Rewind()) continue;
        break;
      }
      if (packet->stream_index == audioStream_)
        go = Decode(audio_, packet, frame, start);
      else if (packet->stream_index == videoStream_)
        go = Decode(video_, packet, frame, start);
      av_packet_unref(packet);
    }
    if (go && !Stopping()) go = Decode(audio_, nullptr, frame, start) && Decode(video_, nullptr, frame, start);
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

  MediaEvent ended_;
  MediaEvent picture_;
  FaultNote note_;
  AVFormatContext* format_ = nullptr;
  AVCodecContext* audio_ = nullptr;
  AVCodecContext* video_ = nullptr;
  SwrContext* resampler_ = nullptr;
  SwsContext* scaler_ = nullptr;
  int audioStream_ = -1, videoStream_ = -1;
  std::vector<float> converted_;
  std::unique_ptr<StreamVoice> voice_;
  std::thread thread_;
  bool readFromStart_ = false;  // nothing was read since the open
  // Where this playback started and where it was heard to stand (microseconds from the start of
  // the file). resumeUs_ changes only while no thread runs; heardUs_ is written by the thread.
  int64_t resumeUs_ = 0;
  std::atomic<int64_t> heardUs_{0};
  MediaPicture work_;  // the decoder's
  std::mutex pictureMutex_;
  MediaPicture pending_;  // guarded by pictureMutex_, as is fresh_
  bool fresh_ = false;
  std::mutex stopMutex_;
  // Written under stopMutex_; read also under the mixer lock by the waits on the voice, which
  // Stop wakes after setting it.
  std::atomic<bool> stop_{false};
  std::atomic<bool> atEnd_{false};
  std::atomic<bool> repeat_{false};
  int64_t pictureUs_ = 0;  // the length of one picture of the open file
  // The thread's (read by Stop once it is joined): the timeline's offset of the pass being read,
  // the end in the file of what the pass decoded so far, and where the passes after the first
  // started on the timeline (the one heard and those after it).
  int64_t passOffsetUs_ = 0;
  int64_t passEndUs_ = 0;
  std::vector<int64_t> passStarts_;
};

}  // namespace

std::unique_ptr<MediaBackend> FfmpegBackendCreate(MediaEvent ended, MediaEvent picture) {
  // FFmpeg's own notes about the files it reads ("Could not update timestamps for skipped
  // samples.") are not the player's business; its errors about a window's file are noted (and
  // not shown), other errors still reach the terminal.
  av_log_set_level(AV_LOG_ERROR);
  av_log_set_callback(FfmpegLog);
  return std::make_unique<FfmpegBackend>(std::move(ended), std::move(picture));
}

}  // namespace kzmedia
