// The cost of one recorded frame at 1280 x 720: the screenshot's pixels copied into the
// recorder's frame and the frame appended to the AVI file with the default (uncompressed) choice.
// Recording at 60 frames a second keeps up while an iteration stays under 16.7 ms.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "audio/avi_frame.h"
#include "audio/avi_record.h"

namespace {

void BM_AviFrame(benchmark::State& state) {
  char path[] = "/tmp/kz_avi_bench_XXXXXX.avi";
  const int fd = mkstemps(path, 4);
  if (fd >= 0) close(fd);
  AVI_WRITER* writer = AVI_WriterCreate();
  if (!AVI_WriterOpen(writer, kAviFrameWidth, kAviFrameHeight, path, 1, 60)) {
    state.SkipWithError("the writer does not open");
    AVI_WriterDestroy(writer);
    return;
  }
  std::vector<uint32_t> image(static_cast<size_t>(kAviFrameWidth) * kAviFrameHeight);
  for (size_t i = 0; i < image.size(); ++i) image[i] = 0xFF000000u | static_cast<uint32_t>(i * 2654435761u) >> 8;
  size_t frame = 0;
  for (auto _ : state) {
    image[frame * 7919 % image.size()] ^= 0x00FFFFFFu;  // each frame differs
    AVI_FrameCopy(AVI_WriterBits(writer), image.data(), kAviFrameWidth, kAviFrameHeight);
    if (!AVI_WriteFrame(writer)) state.SkipWithError("a frame was not written");
    ++frame;
  }
  AVI_WriterDestroy(writer);
  std::remove(path);
}
BENCHMARK(BM_AviFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
