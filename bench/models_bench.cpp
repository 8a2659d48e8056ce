// KZP load of a 65000-polygon model against reading the same file's bytes from the page cache;
// prints the load's rate over the read's (1 would be a load as fast as the plain read).
#include <benchmark/benchmark.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "core/byte_stream.h"
#include "core/kz.h"
#include "models/kzp.h"
#include "models/model3.h"
#include "models/model3_loop.h"
#include "support/bench_grid.h"

namespace {

// A grid of 250 x 130 quads cut into 65000 triangles, one material, two bones sharing the weights.
const std::string& ModelPath() {
  static const std::string path = [] {
    InitializeCriticalSection(&KZ.Model3Lock);
    MODEL3_DATA* m = Model3_Create();
    const int w = 250, h = 130;
    const int nv = (w + 1) * (h + 1);
    m->PositionCount = m->NormalCount = m->UvCount = nv;
    m->Positions.resize(nv);
    m->Normals.resize(nv);
    m->Uvs.resize(nv);
    m->SkinWeights.resize(nv);
    for (int y = 0; y <= h; ++y)
      for (int x = 0; x <= w; ++x) {
        const int i = y * (w + 1) + x;
        m->Positions[i] = {static_cast<float>(x), 0.01f * static_cast<float>((x * y) % 17), static_cast<float>(y)};
        m->Normals[i] = {0.0f, 1.0f, 0.0f};
        m->Uvs[i] = {static_cast<float>(x) / w, static_cast<float>(y) / h};
        m->SkinWeights[i] = {1, 0, static_cast<float>(x) / w, 0};
      }
    BenchGridFaces(m, w, h, {0, 1, 3});
    char name[] = "/tmp/kz_bench_XXXXXX.kzp";
    const int fd = mkstemps(name, 4);
    if (fd >= 0) close(fd);
    KZP_Save(m, name);
    Model3_Free(m);
    return std::string(name);
  }();
  return path;
}

void BM_KzpLoad(benchmark::State& state) {
  const std::string& path = ModelPath();
  for (auto _ : state) {
    const int id = Model3_Load(-1, path.c_str());
    benchmark::DoNotOptimize(id);
    Model3_Release(id);
    Model3_Collect();
  }
  std::vector<uint8_t> bytes;
  ByteStream_LoadFile(path.c_str(), &bytes);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes.size()));
}
BENCHMARK(BM_KzpLoad)->Unit(benchmark::kMillisecond);

void BM_FileBytes(benchmark::State& state) {
  const std::string& path = ModelPath();
  std::vector<uint8_t> bytes;
  for (auto _ : state) {
    ByteStream_LoadFile(path.c_str(), &bytes);
    benchmark::DoNotOptimize(bytes.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes.size()));
}
BENCHMARK(BM_FileBytes)->Unit(benchmark::kMillisecond);

// Processor time (user and system) of the calling thread: the load runs on it from start to end,
// and other programs on the shared machine disturb it much less than wall time. The process's
// time would also count the engine's other threads (the loader thread wakes every millisecond
// to look at its queue), which do none of the work measured.
double CpuSeconds(clockid_t clock) {
  timespec t{};
  clock_gettime(clock, &t);
  return static_cast<double>(t.tv_sec) + t.tv_nsec * 1e-9;
}

// The load's rate over the cached read's from alternating rounds (both sides see the same machine
// load), the median processor time of each: of the calling thread, and for comparison of the
// whole process.
void PrintRatio() {
  const std::string& path = ModelPath();
  std::vector<uint8_t> bytes;
  std::vector<double> load, read, loadProcess, readProcess;
  for (int round = 0; round < 31; ++round) {
    double t = CpuSeconds(CLOCK_THREAD_CPUTIME_ID), tp = CpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
    const int id = Model3_Load(-1, path.c_str());
    Model3_Release(id);
    Model3_Collect();
    load.push_back(CpuSeconds(CLOCK_THREAD_CPUTIME_ID) - t);
    loadProcess.push_back(CpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - tp);
    t = CpuSeconds(CLOCK_THREAD_CPUTIME_ID);
    tp = CpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
    ByteStream_LoadFile(path.c_str(), &bytes);
    benchmark::DoNotOptimize(bytes.data());
    read.push_back(CpuSeconds(CLOCK_THREAD_CPUTIME_ID) - t);
    readProcess.push_back(CpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - tp);
  }
  const auto median = [](std::vector<double>& v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
  };
  const double l = median(load), r = median(read), lp = median(loadProcess), rp = median(readProcess);
  std::printf(
      "\nKZP load rate / cached read rate: %.3f (median processor time of the thread %.3f ms / %.3f ms, %.1f MB, "
      "%.2f / %.2f GB/s)\n",
      r / l, l * 1e3, r * 1e3, bytes.size() / 1e6, bytes.size() / l / 1e9, bytes.size() / r / 1e9);
  std::printf("  with the whole process's processor time: %.3f (%.3f ms / %.3f ms)\n", rp / lp, lp * 1e3, rp * 1e3);
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  PrintRatio();
  std::remove(ModelPath().c_str());
  Model3_FreeAll();
  return 0;
}
