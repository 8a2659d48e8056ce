// The AVI writer over libavformat's AVI muxer and an intra-only libavcodec encoder, and the
// recording that KZ starts and ends with it.
#include "audio/avi_record.h"

#include <win32_file.h>

#include "audio/avi_frame.h"
#include "core/byte_stream.h"
#include "core/d3dapp.h"
#include "core/files.h"
#include "core/kz.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

class AVI_WRITER {
 public:
  ~AVI_WRITER() { Close(); }

  bool Open(int width, int height, const char* name, int scale, int rate);
  bool Write();
  void Close();

  std::vector<uint8_t> Bits;  // the bottom-up frame; empty until opened
  int Width = 0;
  int Height = 0;
  int ImageSize = 0;
  int FrameIndex = 0;
  int SavedRunMode = 0;
  int FrameRate = 0;

 private:
  bool WritePacket(AVPacket* packet);

  AVFormatContext* format_ = nullptr;
  AVCodecContext* encoder_ = nullptr;  // null for uncompressed frames, stored as the bitmap holds them
  AVStream* stream_ = nullptr;
  AVFrame* frame_ = nullptr;  // the encoder's picture
  AVPacket* packet_ = nullptr;
  SwsContext* scaler_ = nullptr;  // when the encoder does not take BGR24
  bool headerWritten_ = false;
};

namespace {

AVI_CompressorChooser g_chooser = AVI_CompressorDialog;

// The name of the recorded stream, and the handler an uncompressed stream names.
constexpr char kStreamName[] = "Pelagon AVI";
constexpr char kDibHandler[4] = {'D', 'I', 'B', ' '};

// A chunk's size field (little-endian, as RIFF stores it), whose four bytes the caller has checked.
uint32_t ChunkSize(const uint8_t* p) {
  uint32_t size = 0;
  BYTE_READER(p, 4).U32(&size);
  return size;
}

// The offset of the payload of the first chunk with the identifier (and, for a list, the list
// type) among the chunks in [from, to) of the bytes; 0 when there is none.
size_t FindChunk(const std::vector<uint8_t>& bytes, size_t from, size_t to, const char* id, const char* list) {
  while (from + 8 <= to) {
    const size_t size = ChunkSize(&bytes[from + 4]);
    const bool idMatches = std::memcmp(&bytes[from], id, 4) == 0;
    if (idMatches && (!list || (from + 12 <= to && std::memcmp(&bytes[from + 8], list, 4) == 0)))
      return from + (list ? 12 : 8);
    if (size > to - from - 8) return 0;
    from += 8 + size + (size & 1);
  }
  return 0;
}

// The muxer names no handler for an uncompressed stream: the stream header of the first stream
// gets "DIB ", in the file written so far (the headers, which the muxer does not write again).
bool DibHandlerSet(const char* path) {
  FILE* f = std::fopen(path, "r+b");
  if (!f) return false;
  std::vector<uint8_t> head(65536);
  head.resize(std::fread(head.data(), 1, head.size(), f));
  bool done = false;
  if (head.size() >= 12 && std::memcmp(head.data(), "RIFF", 4) == 0 && std::memcmp(&head[8], "AVI ", 4) == 0) {
    const size_t hdrl = FindChunk(head, 12, head.size(), "LIST", "hdrl");
    const size_t hdrlEnd = hdrl ? std::min(head.size(), hdrl - 4 + ChunkSize(&head[hdrl - 8])) : 0;
    const size_t strl = hdrl ? FindChunk(head, hdrl, hdrlEnd, "LIST", "strl") : 0;
    const size_t strlEnd = strl ? std::min(hdrlEnd, strl - 4 + ChunkSize(&head[strl - 8])) : 0;
    const size_t strh = strl ? FindChunk(head, strl, strlEnd, "strh", nullptr) : 0;
    done = strh && strh + 8 <= strlEnd && std::memcmp(&head[strh], "vids", 4) == 0 &&
           std::fseek(f, static_cast<long>(strh + 4), SEEK_SET) == 0 && std::fwrite(kDibHandler, 1, 4, f) == 4;
  }
  return std::fclose(f) == 0 && done;
}

// The encoder's pixel format that loses least of BGR24 (BGR24 itself when it takes it).
AVPixelFormat EncoderFormat(const AVCodec* codec) {
  if (!codec->pix_fmts) return AV_PIX_FMT_BGR24;
  return avcodec_find_best_pix_fmt_of_list(codec->pix_fmts, AV_PIX_FMT_BGR24, 0, nullptr);
}

}  // namespace

void AVI_CompressorChooserSet(AVI_CompressorChooser chooser) { g_chooser = chooser ? chooser : AVI_CompressorDialog; }

bool AVI_WRITER::Open(int width, int height, const char* name, int scale, int rate) {
  Close();
  if (!name || width <= 0 || height <= 0 || scale <= 0 || rate <= 0) return false;
  // The name as the engine builds it ('\\' separators) is the file the libraries are handed.
  char path[4096];
  if (!Win32_ResolvePath(name, path, sizeof path) || !path[0]) {
    KZ.Log_Print("Error:AVI file %s cannot be written", name);
    return false;
  }
  // The file is written in place, so a file the user may not write is kept here, as the other
  // writers keep it; an older file that may be replaced is deleted.
  if (Win32_FileReadOnly(path)) {
    KZ.Log_Print("*** Error *** %s は読み取り専用のため保存できません", name);
    return false;
  }
  unlink(path);
  AVI_COMPRESSOR choice;
  if (!g_chooser(&choice)) return false;
  choice.Codec[sizeof choice.Codec - 1] = '\0';
  const AVCodec* codec = avcodec_find_encoder_by_name(choice.Codec);
  if (!codec || codec->type != AVMEDIA_TYPE_VIDEO) {
    KZ.Log_Print("Error:AVI codec %s is not available", choice.Codec);
    return false;
  }
  // Uncompressed frames go to the file as the bitmap holds them, without an encoder.
  const bool raw = codec->id == AV_CODEC_ID_RAWVIDEO;
  if (avformat_alloc_output_context2(&format_, nullptr, "avi", path) < 0 || !format_) {
    format_ = nullptr;
    return false;
  }
  stream_ = avformat_new_stream(format_, nullptr);
  packet_ = av_packet_alloc();
  if (!raw) {
    encoder_ = avcodec_alloc_context3(codec);
    frame_ = av_frame_alloc();
  }
  if (!stream_ || !packet_ || (!raw && (!encoder_ || !frame_))) {
    Close();
    return false;
  }
  av_dict_set(&stream_->metadata, "title", kStreamName, 0);
  if (raw) {
    AVCodecParameters* par = stream_->codecpar;
    par->codec_type = AVMEDIA_TYPE_VIDEO;
    par->codec_id = AV_CODEC_ID_RAWVIDEO;
    par->format = AV_PIX_FMT_BGR24;
    par->width = width;
    par->height = height;
    par->bits_per_coded_sample = 24;
    par->codec_tag = 0;
    stream_->time_base = AVRational{scale, rate};
  } else {
    encoder_->width = width;
    encoder_->height = height;
    encoder_->pix_fmt = EncoderFormat(codec);
    encoder_->time_base = AVRational{scale, rate};
    encoder_->framerate = AVRational{rate, scale};
    encoder_->gop_size = 1;  // every frame a key frame
    encoder_->max_b_frames = 0;
    encoder_->thread_count = 0;  // as many as the encoder likes
    if (format_->oformat->flags & AVFMT_GLOBALHEADER) encoder_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (avcodec_open2(encoder_, codec, nullptr) < 0 ||
        avcodec_parameters_from_context(stream_->codecpar, encoder_) < 0) {
      KZ.Log_Print("Error:AVI codec %s does not open", choice.Codec);
      Close();
      return false;
    }
    stream_->time_base = encoder_->time_base;
    if (encoder_->pix_fmt != AV_PIX_FMT_BGR24) {
      frame_->format = encoder_->pix_fmt;
      frame_->width = width;
      frame_->height = height;
      scaler_ = sws_getContext(width, height, AV_PIX_FMT_BGR24, width, height, encoder_->pix_fmt, SWS_POINT, nullptr,
                               nullptr, nullptr);
      if (!scaler_ || av_frame_get_buffer(frame_, 0) < 0) {
        Close();
        return false;
      }
    }
  }
  if (avio_open(&format_->pb, path, AVIO_FLAG_WRITE) < 0) {
    KZ.Log_Print("Error:AVI file %s cannot be written", name);
    Close();
    return false;
  }
  // The bitmap header gives a positive height: rows bottom-up, as the frames are stored.
  AVDictionary* options = nullptr;
  av_dict_set(&options, "flipped_raw_rgb", "1", 0);
  const int written = avformat_write_header(format_, &options);
  av_dict_free(&options);
  if (written < 0) {
    Close();
    return false;
  }
  headerWritten_ = true;
  avio_flush(format_->pb);
  if (raw && !DibHandlerSet(path)) {
    KZ.Log_Print("Error:AVI file %s cannot be written", name);
    Close();
    return false;
  }
  Width = width;
  Height = height;
  ImageSize = ((width * 3 + 3) & ~3) * height;
  // swscale's SIMD readers may read a few bytes past the picture's last row: FFmpeg's input
  // padding keeps those reads inside the buffer.
  Bits.assign(static_cast<size_t>(ImageSize) + AV_INPUT_BUFFER_PADDING_SIZE, 0);
  FrameIndex = 0;
  return true;
}

bool AVI_WRITER::WritePacket(AVPacket* packet) {
  packet->flags |= AV_PKT_FLAG_KEY;
  packet->stream_index = stream_->index;
  if (encoder_) av_packet_rescale_ts(packet, encoder_->time_base, stream_->time_base);
  return av_interleaved_write_frame(format_, packet) >= 0;
}

bool AVI_WRITER::Write() {
  if (!headerWritten_ || Bits.empty()) return false;
  if (!encoder_) {
    // One sample of the bitmap's bytes, bottom row first.
    if (av_new_packet(packet_, ImageSize) < 0) return false;
    std::memcpy(packet_->data, Bits.data(), static_cast<size_t>(ImageSize));
    packet_->pts = packet_->dts = FrameIndex++;
    packet_->duration = 1;
    return WritePacket(packet_);
  }
  const int stride = (Width * 3 + 3) & ~3;
  // The bitmap is bottom-up: its last row is the picture's top row.
  uint8_t* top = Bits.data() + static_cast<size_t>(stride) * static_cast<size_t>(Height - 1);
  if (scaler_) {
    if (av_frame_make_writable(frame_) < 0) return false;
    const uint8_t* source[1] = {top};
    const int sourceStride[1] = {-stride};
    sws_scale(scaler_, source, sourceStride, 0, Height, frame_->data, frame_->linesize);
  } else {
    av_frame_unref(frame_);
    frame_->format = AV_PIX_FMT_BGR24;
    frame_->width = Width;
    frame_->height = Height;
    frame_->data[0] = top;
    frame_->linesize[0] = -stride;
  }
  frame_->pts = FrameIndex;
  frame_->pict_type = AV_PICTURE_TYPE_I;
  if (avcodec_send_frame(encoder_, frame_) < 0) return false;
  if (!scaler_) {
    frame_->data[0] = nullptr;
    frame_->linesize[0] = 0;
  }
  ++FrameIndex;
  bool ok = true;
  while (avcodec_receive_packet(encoder_, packet_) == 0) {
    if (!WritePacket(packet_)) ok = false;
    av_packet_unref(packet_);
  }
  return ok;
}

void AVI_WRITER::Close() {
  if (headerWritten_) {
    if (encoder_) {
      avcodec_send_frame(encoder_, nullptr);
      while (avcodec_receive_packet(encoder_, packet_) == 0) {
        WritePacket(packet_);
        av_packet_unref(packet_);
      }
    }
    av_write_trailer(format_);
    headerWritten_ = false;
  }
  sws_freeContext(scaler_);
  scaler_ = nullptr;
  av_packet_free(&packet_);
  av_frame_free(&frame_);
  avcodec_free_context(&encoder_);
  if (format_) {
    if (format_->pb) avio_closep(&format_->pb);
    avformat_free_context(format_);
    format_ = nullptr;
  }
  stream_ = nullptr;
  Bits.clear();
  FrameIndex = 0;
}

AVI_WRITER* AVI_WriterCreate() { return new AVI_WRITER; }

bool AVI_WriterOpen(AVI_WRITER* writer, int width, int height, const char* path, int scale, int rate) {
  return writer && writer->Open(width, height, path, scale, rate);
}

void AVI_WriterDestroy(AVI_WRITER* writer) { delete writer; }

int AVI_WriterFrameRate(const AVI_WRITER* writer) { return writer ? writer->FrameRate : 0; }

uint8_t* AVI_WriterBits(AVI_WRITER* writer) { return writer && !writer->Bits.empty() ? writer->Bits.data() : nullptr; }

bool AVI_WriteFrame(AVI_WRITER* writer) {
  if (!writer || writer->Bits.empty()) return false;
  const int index = writer->FrameIndex;
  if (writer->Write()) return true;
  KZ.Log_Print("Error:AVI frame %d was not written", index);
  return false;
}

namespace {

constexpr int kRecordingRunMode = 10;

// "%s\\%s" of the program folder and the name, the name's extension replaced by ".avi" (a name
// without a folder: the caller refuses the others).
std::string RecordingPath(const char* name) {
  std::string file = name;
  const size_t dot = file.rfind('.');
  if (dot != std::string::npos) file.resize(dot);
  return std::string(KZ.ProgramFolder) + "\\" + file + ".avi";
}

}  // namespace

bool KZ_Lib::LIBRARY::AVI_RecordStart(const char* name, int fps) {
  Log_Print("KZ.AVI_RecordStart() %s", name ? name : "");
  if (!name || !*name) return false;
  if (fps < 1) {
    Log_Print("Error:AVI frame rate %d is below 1", fps);
    return false;
  }
  // The file lands in the program folder, and an old one there is deleted first: a name that
  // names a folder (and so could lead anywhere) is refused.
  if (std::strpbrk(name, "\\/")) {
    Log_Print("Error:AVI name %s names a folder; the file is written to the program folder only", name);
    return false;
  }
  if (D3DApp.AviRecorder) AVI_RecordEnd();
  const std::string path = RecordingPath(name);
  AVI_WRITER* writer = AVI_WriterCreate();
  D3DApp.AviRecorder = writer;
  if (!AVI_WriterOpen(writer, kAviFrameWidth, kAviFrameHeight, path.c_str(), 1, fps)) {
    // The writer stays, writing nothing, until AVI_RecordEnd.
    Log_Print("Error:AVI->hMemDC == NULL");
    return false;
  }
  writer->SavedRunMode = RunMode;
  writer->FrameRate = fps;
  RunMode = kRecordingRunMode;
  return true;
}

void KZ_Lib::LIBRARY::AVI_RecordEnd() {
  AVI_WRITER* writer = D3DApp.AviRecorder;
  if (!writer) return;
  if (RunMode == kRecordingRunMode) RunMode = writer->SavedRunMode;
  AVI_WriterDestroy(writer);
  D3DApp.AviRecorder = nullptr;
  File_Delete((std::string(ProgramFolder) + "\\avi.bmp").c_str());
  Log_Print("KZ.AVI_RecordEnd()");
}
