// The sound effects (WAV) and the music (MP3 through FFmpeg's MP3 encoder).
#include <cstdio>
#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
}

#include "assets.h"
#include "audio_synth.h"

namespace datagen {

namespace {

constexpr int kMusicRate = 44100;

// A seekable output into a byte vector: the MP3 muxer goes back to the stream's first frame at
// the end to write the length and the encoder's delay and padding there.
struct ByteSink {
  std::vector<uint8_t>* bytes;
  int64_t at;
};

#if LIBAVFORMAT_VERSION_MAJOR >= 61
using SinkBytes = const uint8_t*;
#else
using SinkBytes = uint8_t*;
#endif

int SinkWrite(void* opaque, SinkBytes data, int size) {
  auto* sink = static_cast<ByteSink*>(opaque);
  const size_t end = static_cast<size_t>(sink->at) + static_cast<size_t>(size);
  if (sink->bytes->size() < end) sink->bytes->resize(end);
  std::memcpy(sink->bytes->data() + sink->at, data, static_cast<size_t>(size));
  sink->at = static_cast<int64_t>(end);
  return size;
}

int64_t SinkSeek(void* opaque, int64_t offset, int whence) {
  auto* sink = static_cast<ByteSink*>(opaque);
  const auto size = static_cast<int64_t>(sink->bytes->size());
  if (whence == AVSEEK_SIZE) return size;
  const int64_t base = whence == SEEK_CUR ? sink->at : whence == SEEK_END ? size : 0;
  if (base + offset < 0) return -1;
  sink->at = base + offset;
  return sink->at;
}

// The samples as an MP3 file: MP3 frames after an information frame that gives the encoder's
// delay and padding, so that a decoder plays exactly the samples (gapless, and a loop of the file
// has no seam). No ID3 tag. False when FFmpeg has no MP3 encoder or it fails.
bool EncodeMp3(const std::vector<float>& samples, int rate, std::vector<uint8_t>* out) {
  const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_MP3);
  if (!codec) return false;
  AVCodecContext* ctx = avcodec_alloc_context3(codec);
  AVFrame* frame = av_frame_alloc();
  AVPacket* packet = av_packet_alloc();
  AVFormatContext* format = nullptr;
  ByteSink sink{out, 0};
  bool ok = ctx && frame && packet && avformat_alloc_output_context2(&format, nullptr, "mp3", nullptr) >= 0 && format;
  AVStream* stream = ok ? avformat_new_stream(format, nullptr) : nullptr;
  ok = ok && stream;
  if (ok) {
    ctx->sample_rate = rate;
    ctx->sample_fmt = AV_SAMPLE_FMT_FLTP;
    ctx->bit_rate = 96000;
    ctx->time_base = AVRational{1, rate};
    av_channel_layout_default(&ctx->ch_layout, 1);
    ok = avcodec_open2(ctx, codec, nullptr) >= 0 && avcodec_parameters_from_context(stream->codecpar, ctx) >= 0;
    stream->time_base = ctx->time_base;
  }
  if (ok) {
    constexpr int kBufferBytes = 4096;
    auto* buffer = static_cast<uint8_t*>(av_malloc(kBufferBytes));
    format->pb = buffer ? avio_alloc_context(buffer, kBufferBytes, 1, &sink, nullptr, SinkWrite, SinkSeek) : nullptr;
    if (!format->pb) av_free(buffer);
    AVDictionary* options = nullptr;
    av_dict_set(&options, "id3v2_version", "0", 0);
    ok = format->pb && avformat_write_header(format, &options) >= 0;
    av_dict_free(&options);
  }
  auto drain = [&]() {
    while (avcodec_receive_packet(ctx, packet) == 0) {
      packet->stream_index = stream->index;
      av_packet_rescale_ts(packet, ctx->time_base, stream->time_base);
      if (av_write_frame(format, packet) < 0) ok = false;
      av_packet_unref(packet);
    }
  };
  if (ok) {
    const int n = ctx->frame_size > 0 ? ctx->frame_size : 1152;
    // The last frame holds only the samples left when the encoder takes a short one; else it is
    // filled with silence.
    const bool shortLast = (codec->capabilities & AV_CODEC_CAP_SMALL_LAST_FRAME) != 0;
    frame->nb_samples = n;
    frame->format = ctx->sample_fmt;
    frame->sample_rate = rate;
    ok = av_channel_layout_copy(&frame->ch_layout, &ctx->ch_layout) >= 0 && av_frame_get_buffer(frame, 0) >= 0;
    for (size_t at = 0; ok && at < samples.size(); at += static_cast<size_t>(n)) {
      ok = av_frame_make_writable(frame) >= 0;
      const size_t left = samples.size() - at;
      frame->nb_samples = shortLast && left < static_cast<size_t>(n) ? static_cast<int>(left) : n;
      float* dst = reinterpret_cast<float*>(frame->data[0]);
      for (int i = 0; i < frame->nb_samples; ++i) dst[i] = at + i < samples.size() ? samples[at + i] : 0.0f;
      frame->pts = static_cast<int64_t>(at);
      ok = ok && avcodec_send_frame(ctx, frame) >= 0;
      drain();
    }
    if (ok) {
      avcodec_send_frame(ctx, nullptr);
      drain();
    }
    ok = ok && av_write_trailer(format) >= 0;
  }
  if (format) {
    if (format->pb) {
      av_freep(&format->pb->buffer);
      avio_context_free(&format->pb);
    }
    avformat_free_context(format);
  }
  av_packet_free(&packet);
  av_frame_free(&frame);
  avcodec_free_context(&ctx);
  if (!ok) out->clear();
  return ok && !out->empty();
}

}  // namespace

bool WriteSounds(const std::string& game) {
  bool ok = true;
  for (const char* name : {"Damage", "Gunshot", "Gunshot2", "Gunshot3", "OutOfAmmo", "ItemPickUp"})
    ok = WriteBytes(game + "/SE/" + name + ".wav", EncodeWav(SynthEffect(name), kEffectRate)) && ok;
  return ok;
}

bool WriteMusic(const std::string& game) {
  bool ok = true;
  for (const char* name : {"Opening", "Battle"}) {
    const std::vector<float> samples = SynthMusic(name, kMusicRate);
    std::vector<uint8_t> bytes;
    if (!EncodeMp3(samples, kMusicRate, &bytes)) {
      // Without an MP3 encoder the music is stored as WAV under the same name: the media
      // player recognises files by their contents.
      std::fprintf(stderr, "datagen: FFmpeg has no MP3 encoder; BGM/%s.mp3 holds WAV data\n", name);
      bytes = EncodeWav(samples, kMusicRate);
    }
    ok = WriteBytes(game + "/BGM/" + name + ".mp3", bytes) && ok;
  }
  return ok;
}

}  // namespace datagen
