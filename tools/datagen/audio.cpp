// The sound effects (WAV) and the music (MP3 through FFmpeg's MP3 encoder).
#include <cstdio>
#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
}

#include "assets.h"
#include "audio_synth.h"

namespace datagen {

namespace {

constexpr int kMusicRate = 44100;

// The samples as MP3 frames, back to back (a plain MP3 stream without tags). False when FFmpeg
// has no MP3 encoder or it fails.
bool EncodeMp3(const std::vector<float>& samples, int rate, std::vector<uint8_t>* out) {
  const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_MP3);
  if (!codec) return false;
  AVCodecContext* ctx = avcodec_alloc_context3(codec);
  AVFrame* frame = av_frame_alloc();
  AVPacket* packet = av_packet_alloc();
  bool ok = ctx && frame && packet;
  if (ok) {
    ctx->sample_rate = rate;
    ctx->sample_fmt = AV_SAMPLE_FMT_FLTP;
    ctx->bit_rate = 96000;
    av_channel_layout_default(&ctx->ch_layout, 1);
    ok = avcodec_open2(ctx, codec, nullptr) >= 0;
  }
  auto drain = [&]() {
    while (avcodec_receive_packet(ctx, packet) == 0) {
      out->insert(out->end(), packet->data, packet->data + packet->size);
      av_packet_unref(packet);
    }
  };
  if (ok) {
    const int n = ctx->frame_size > 0 ? ctx->frame_size : 1152;
    frame->nb_samples = n;
    frame->format = ctx->sample_fmt;
    frame->sample_rate = rate;
    ok = av_channel_layout_copy(&frame->ch_layout, &ctx->ch_layout) >= 0 && av_frame_get_buffer(frame, 0) >= 0;
    int64_t pts = 0;
    for (size_t at = 0; ok && at < samples.size(); at += static_cast<size_t>(n)) {
      ok = av_frame_make_writable(frame) >= 0;
      float* dst = reinterpret_cast<float*>(frame->data[0]);
      for (int i = 0; i < n; ++i) dst[i] = at + i < samples.size() ? samples[at + i] : 0.0f;
      frame->pts = pts;
      pts += n;
      ok = ok && avcodec_send_frame(ctx, frame) >= 0;
      drain();
    }
    if (ok) {
      avcodec_send_frame(ctx, nullptr);
      drain();
    }
  }
  av_packet_free(&packet);
  av_frame_free(&frame);
  avcodec_free_context(&ctx);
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
