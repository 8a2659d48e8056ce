// Checks that scripts/tsan.supp hides third-party code only. Each case races two of our own
// writes to g_shared: one on a thread of ours, one in our callback that a third-party library calls
// (GLib and libgomp on threads they start, libavcodec on the decoding thread). ThreadSanitizer must
// report it under the suppressions file; an entry that matched the library wherever it appears in
// a report (the callback's caller, the thread's creation) would hide it.
// Usage: tsan_suppressions_probe glib|gomp|avcodec
#include <dlfcn.h>
#include <glib.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>
extern "C" {
#include <libavcodec/avcodec.h>
}

namespace {

int g_shared;
// Relaxed only: TSan takes no ordering from it, so the two writes stay unordered.
std::atomic<bool> g_written;
std::thread::id g_main;

// Our first writer: a thread joined only after the library's thread has written.
std::thread StartOurWriter() {
  std::thread t([] {
    g_shared = 1;
    g_written.store(true, std::memory_order_relaxed);
  });
  while (!g_written.load(std::memory_order_relaxed)) std::this_thread::yield();
  return t;
}

gpointer GlibThread(gpointer) {
  g_shared = 2;
  return nullptr;
}

// Only the team's worker writes: the master is the main thread, which no library started.
void OmpBody(void*) {
  if (std::this_thread::get_id() != g_main) g_shared = 3;
}

// Called by libavcodec for every decoded picture.
int GetBuffer(AVCodecContext* c, AVFrame* f, int flags) {
  g_shared = 4;
  return avcodec_default_get_buffer2(c, f, flags);
}

int RunGlib() {
  std::thread w = StartOurWriter();
  g_thread_join(g_thread_new("probe", GlibThread, nullptr));
  w.join();
  return 0;
}

int RunGomp() {
  // GCC's OpenMP runtime, which FluidSynth renders through: reached by its ABI entry point.
  void* lib = dlopen("libgomp.so.1", RTLD_NOW);
  using Parallel = void (*)(void (*)(void*), void*, unsigned, unsigned);
  auto parallel = lib ? reinterpret_cast<Parallel>(dlsym(lib, "GOMP_parallel")) : nullptr;
  if (!parallel) {
    std::fprintf(stderr, "libgomp.so.1 not found\n");
    return 1;
  }
  std::thread w = StartOurWriter();
  parallel(OmpBody, nullptr, 2, 0);
  w.join();
  return 0;
}

// Encodes a few MPEG-4 frames, then decodes them with our buffer callback.
int RunAvcodec() {
  const AVCodec* enc = avcodec_find_encoder(AV_CODEC_ID_MPEG4);
  const AVCodec* dec = avcodec_find_decoder(AV_CODEC_ID_MPEG4);
  AVCodecContext* e = enc ? avcodec_alloc_context3(enc) : nullptr;
  if (!e || !dec) {
    std::fprintf(stderr, "no MPEG-4 codec\n");
    return 1;
  }
  e->width = 64;
  e->height = 64;
  e->pix_fmt = AV_PIX_FMT_YUV420P;
  e->time_base = {1, 25};
  e->gop_size = 1;
  e->thread_count = 1;
  AVFrame* frame = av_frame_alloc();
  if (avcodec_open2(e, enc, nullptr) < 0 || !frame) return 1;
  frame->format = e->pix_fmt;
  frame->width = e->width;
  frame->height = e->height;
  if (av_frame_get_buffer(frame, 0) < 0) return 1;
  std::vector<AVPacket*> packets;
  auto take = [&] {
    AVPacket* p = av_packet_alloc();
    while (p && avcodec_receive_packet(e, p) == 0) {
      packets.push_back(p);
      p = av_packet_alloc();
    }
    av_packet_free(&p);
  };
  for (int i = 0; i < 6; ++i) {
    if (av_frame_make_writable(frame) < 0) return 1;
    for (int plane = 0; plane < 3; ++plane)
      std::memset(frame->data[plane], plane ? 128 : i * 30, frame->linesize[plane] * (plane ? 32 : 64));
    frame->pts = i;
    avcodec_send_frame(e, frame);
    take();
  }
  avcodec_send_frame(e, nullptr);
  take();

  std::thread w = StartOurWriter();
  AVCodecContext* d = avcodec_alloc_context3(dec);
  d->thread_count = 1;
  d->thread_type = FF_THREAD_SLICE;  // no frame threads, which would want a thread-safe callback
  d->get_buffer2 = GetBuffer;
  int decoded = 0;
  if (avcodec_open2(d, dec, nullptr) == 0) {
    for (AVPacket* p : packets) {
      avcodec_send_packet(d, p);
      while (avcodec_receive_frame(d, frame) == 0) ++decoded;
    }
    avcodec_send_packet(d, nullptr);
    while (avcodec_receive_frame(d, frame) == 0) ++decoded;
  }
  w.join();
  std::printf("%zu packets, %d frames decoded\n", packets.size(), decoded);
  avcodec_free_context(&d);
  avcodec_free_context(&e);
  av_frame_free(&frame);
  for (AVPacket* p : packets) av_packet_free(&p);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  g_main = std::this_thread::get_id();
  const char* which = argc > 1 ? argv[1] : "";
  int result = 2;
  if (!std::strcmp(which, "glib"))
    result = RunGlib();
  else if (!std::strcmp(which, "gomp"))
    result = RunGomp();
  else if (!std::strcmp(which, "avcodec"))
    result = RunAvcodec();
  else
    std::fprintf(stderr, "usage: %s glib|gomp|avcodec\n", argv[0]);
  // Read after the threads are joined, so the writes are kept.
  std::printf("last writer %d\n", g_shared);
  return result;
}
