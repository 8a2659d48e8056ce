// One 2D frame on the headless GL device: 10000 queued text characters (125 lines of 80) drawn by
// Text_Flush, and 10000 image quads drawn with Image_Draw. Each iteration is one frame: clear,
// scene, the draws, end of scene and the wait for the device to finish.
#include <benchmark/benchmark.h>
#include <d3d9.h>
#include <d3dx9.h>
#include <epoxy/gl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/d3dapp.h"
#include "core/kz.h"
#include "render/image_table.h"
#include "render/text_queue.h"
#include "support/bench_image.h"
#include "support/bench_screen.h"

namespace {

struct Frame {
  IDirect3D9* d3d = nullptr;
  IDirect3DDevice9* device = nullptr;
  int image = -1;
  bool ok = false;
};

// A 64 × 32 image loaded into the first image table.
int LoadImage(IDirect3DDevice9* device) {
  return Bench_ImageLoad(device, 64, 32,
                         [](int x, int y) -> uint32_t { return 0xFF000000u | (x * 4 << 16) | (y * 8 << 8) | 128; });
}

Frame& TheFrame() {
  static Frame f = [] {
    Frame s;
    s.d3d = Direct3DCreate9(D3D_SDK_VERSION);
    if (!s.d3d) return s;
    s.device = Bench_ScreenDeviceCreate(s.d3d);
    if (!s.device) return s;
    KZ.ScreenScaling = 1;
    KZ.TextSize = 1.0f;
    Font_Create(1.0f);
    s.image = LoadImage(s.device);
    s.device->SetRenderState(D3DRS_ZENABLE, FALSE);
    s.device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    s.ok = D3DApp.TextFont && s.image >= 0;
    return s;
  }();
  return f;
}

void BeginFrame(IDirect3DDevice9* d) {
  d->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
  d->BeginScene();
}

void EndFrame(IDirect3DDevice9* d) {
  d->EndScene();
  glFinish();
}

void BM_TextQueue10000Characters(benchmark::State& state) {
  Frame& f = TheFrame();
  if (!f.ok) {
    state.SkipWithError("no headless device");
    return;
  }
  const std::string line(80, 'W');
  for (auto _ : state) {
    BeginFrame(f.device);
    for (int i = 0; i < 125; ++i) Text_Print(0, i * 5, "%s", line.c_str());
    Text_Flush();
    EndFrame(f.device);
  }
  state.counters["chars/frame"] = 10000;
}
BENCHMARK(BM_TextQueue10000Characters)->Unit(benchmark::kMillisecond);

void BM_ImageQuads10000(benchmark::State& state) {
  Frame& f = TheFrame();
  if (!f.ok) {
    state.SkipWithError("no headless device");
    return;
  }
  for (auto _ : state) {
    BeginFrame(f.device);
    for (int i = 0; i < 10000; ++i) Image_Draw(&f.image, (i * 37) % 1216, (i * 11) % 688);
    EndFrame(f.device);
  }
  state.counters["quads/frame"] = 10000;
}
BENCHMARK(BM_ImageQuads10000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
