// Media files encoded by the tests with FFmpeg's encoders.
#pragma once

#include "support/tone.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/samplefmt.h>
}

#include <cmath>
#include <cstdint>
#include <string>

// The colour of every video picture WriteMedia encodes.
constexpr uint8_t kPictureRed = 0xC0, kPictureGreen = 0x80, kPictureBlue = 0x40;

// Encodes seconds of a 440 Hz tone with the audio encoder (none when null) into a file of the
// muxer the name's extension picks; with video, 64 x 36 pictures of one colour (kPicture*) at 10
// frames a second go into a stream of their own. False when the encoders are missing.
inline bool WriteMedia(const std::string& path, const char* audioCodec, double seconds, bool video) {
  // avformat_alloc_output_context2 is given no format or format name, so it picks the muxer from
  // the path's extension; a failure here returns before anything else is allocated.
  AVFormatContext* format = nullptr;
  if (avformat_alloc_output_context2(&format, nullptr, nullptr, path.c_str()) < 0) return false;
  const AVCodec* ac = audioCodec ? avcodec_find_encoder_by_name(audioCodec) : nullptr;
  const AVCodec* vc = video ? avcodec_find_encoder_by_name("ffv1") : nullptr;
  const AVSampleFormat* formats = ac ? ac->sample_fmts : nullptr;
  const bool writable = !formats || av_get_packed_sample_fmt(formats[0]) == AV_SAMPLE_FMT_FLT ||
                        av_get_packed_sample_fmt(formats[0]) == AV_SAMPLE_FMT_S16 ||
                        av_get_packed_sample_fmt(formats[0]) == AV_SAMPLE_FMT_S32;
  // Only the format context exists at this point, so it is the only thing freed.
  if ((audioCodec && !ac) || (video && !vc) || !writable) {
    avformat_free_context(format);
    return false;
  }
  AVCodecContext* a = nullptr;
  AVStream* as = nullptr;
  bool ok = true;
  if (ac) {
    a = avcodec_alloc_context3(ac);
    a->sample_rate = 44100;
    a->ch_layout = AV_CHANNEL_LAYOUT_STEREO;
    a->sample_fmt = ac->sample_fmts ? ac->sample_fmts[0] : AV_SAMPLE_FMT_S16;
    a->bit_rate = 128000;
    a->time_base = AVRational{1, 44100};
    as = avformat_new_stream(format, nullptr);
    // On failure the stream stays in the format context and the codec context stays allocated;
    // both are released by the cleanup at the end.
    ok = avcodec_open2(a, ac, nullptr) >= 0 && avcodec_parameters_from_context(as->codecpar, a) >= 0;
    as->time_base = a->time_base;
  }
  AVCodecContext* v = nullptr;
  AVStream* vs = nullptr;
  // Video is set up only when the audio (if any) opened.
  if (ok && vc) {
    v = avcodec_alloc_context3(vc);
    v->width = 64;
    v->height = 36;
    // With BGR0 each pixel is one 32-bit word with an unused top byte. The fill below stores red
    // << 16 | green << 8 | blue in it, which on a little-endian machine lays the bytes out as
    // blue, green, red, 0.
    v->pix_fmt = AV_PIX_FMT_BGR0;
    v->time_base = AVRational{1, 10};
    vs = avformat_new_stream(format, nullptr);
    ok = avcodec_open2(v, vc, nullptr) >= 0 && avcodec_parameters_from_context(vs->codecpar, v) >= 0;
    vs->time_base = v->time_base;
  }
  // The file is created and the header written only if every encoder opened. avformat_write_header
  // may change each stream's time_base, which is why drain rescales from the encoder's time base
  // to the stream's.
  ok = ok && avio_open(&format->pb, path.c_str(), AVIO_FLAG_WRITE) >= 0 && avformat_write_header(format, nullptr) >= 0;
  AVPacket* packet = av_packet_alloc();
  // Takes every packet the encoder has ready, until avcodec_receive_packet returns nonzero (wants
  // input, end of stream, or an error). Each packet is tagged with its stream and written through
  // the interleaving writer, so audio written before video still comes out ordered.
  auto drain = [&](AVCodecContext* c, AVStream* s) {
    while (avcodec_receive_packet(c, packet) == 0) {
      packet->stream_index = s->index;
      av_packet_rescale_ts(packet, c->time_base, s->time_base);
      av_interleaved_write_frame(format, packet);
    }
  };
  if (ok) {
    AVFrame* frame = av_frame_alloc();
    // An encoder with a fixed frame size reports it and every frame must hold exactly that many
    // samples. One that takes any size reports 0, and 1024 samples are used.
    const int size = a && a->frame_size > 0 ? a->frame_size : 1024;
    // The count is rounded up to whole frames. For example, 0.4 s is 17640 samples: with
    // 1152-sample frames that is 16 frames (the last one starts at 17280), and with 1024 it is 18
    // frames.
    const int total = a ? static_cast<int>(seconds * 44100) : 0;
    for (int start = 0; start < total; start += size) {
      frame->nb_samples = size;
      frame->format = a->sample_fmt;
      frame->ch_layout = a->ch_layout;
      frame->sample_rate = 44100;
      av_frame_get_buffer(frame, 0);
      for (int i = 0; i < size; ++i) {
        // The phase comes from the absolute sample index start + i, so the wave carries on
        // unbroken across frames. Half of full scale leaves headroom.
        const double s = 0.5 * std::sin(2 * tone::kPi * 440.0 * (start + i) / 44100.0);
        for (int ch = 0; ch < 2; ++ch) {
          // Planar formats keep a channel a plane, packed ones interleave them.
          const bool planar = av_sample_fmt_is_planar(a->sample_fmt) != 0;
          // For packed data, channels alternate, so sample 3 of the right channel is at index 7.
          const int at = planar ? i : i * 2 + ch;
          uint8_t* plane = frame->data[planar ? ch : 0];
          switch (av_get_packed_sample_fmt(a->sample_fmt)) {
            case AV_SAMPLE_FMT_FLT: reinterpret_cast<float*>(plane)[at] = static_cast<float>(s); break;
            case AV_SAMPLE_FMT_S16: reinterpret_cast<int16_t*>(plane)[at] = static_cast<int16_t>(s * 32767); break;
            case AV_SAMPLE_FMT_S32:
              reinterpret_cast<int32_t*>(plane)[at] = static_cast<int32_t>(s * 2147483647.0);
              break;
            default: break;
          }
        }
      }
      // Timestamps count samples, matching the 1/44100 time base.
      frame->pts = start;
      avcodec_send_frame(a, frame);
      av_frame_unref(frame);
      drain(a, as);
    }
    // The loop runs seconds × 10 pictures at 1/10 s each; 0.4 s gives k = 0..3, so 4 pictures.
    for (int k = 0; v && k < seconds * 10; ++k) {
      frame->format = v->pix_fmt;
      frame->width = 64;
      frame->height = 36;
      av_frame_get_buffer(frame, 0);
      for (int y = 0; y < 36; ++y)
        for (int x = 0; x < 64; ++x)
          reinterpret_cast<uint32_t*>(frame->data[0] + y * frame->linesize[0])[x] = uint32_t{kPictureRed} << 16 |
                                                                                    uint32_t{kPictureGreen} << 8 |
                                                                                    kPictureBlue;
      frame->pts = k;
      avcodec_send_frame(v, frame);
      av_frame_unref(frame);
      drain(v, vs);
    }
    // A null frame puts the encoder into flush mode, and the drain then collects the packets it
    // still held back.
    if (a) {
      avcodec_send_frame(a, nullptr);
      drain(a, as);
    }
    if (v) {
      avcodec_send_frame(v, nullptr);
      drain(v, vs);
    }
    // The trailer is written only on the path where the header was written.
    av_write_trailer(format);
    av_frame_free(&frame);
  }
  av_packet_free(&packet);
  avcodec_free_context(&a);
  avcodec_free_context(&v);
  // pb is set only if avio_open succeeded, so only a file that was opened is closed.
  if (format->pb) avio_closep(&format->pb);
  avformat_free_context(format);
  return ok;
}
