// Particles per frame: an emitter keeps about 2000 particles alive (23 emitted every frame, each
// living 90 frames, 16 × 16 additive quads); each iteration is one steady frame: the instance and particle steps of a
// tick and the particle draw on the headless GL device (clear, scene, draws, end of scene and the wait for the device).
// Also the tick alone, without a device. Counts the heap allocations of the measured frames; a steady frame makes none.
#include <benchmark/benchmark.h>
#include <d3d9.h>
#include <d3dx9.h>
#include <epoxy/gl.h>
#include <unistd.h>

#include <cstdio>

#include "core/d3dapp.h"
#include "core/kz.h"
#include "counting_new.h"
#include "render/image_table.h"
#include "scene/effect.h"
#include "support/bench_image.h"
#include "support/bench_screen.h"

namespace {

constexpr int kPerFrame = 23;

// A 16 × 16 image loaded into the first image table.
int LoadImage(IDirect3DDevice9* device) {
  return Bench_ImageLoad(device, 16, 16, [](int, int) -> uint32_t { return 0xFF804020u; });
}

IDirect3DDevice9* TheDevice() {
  static IDirect3DDevice9* device = [] {
    IDirect3D9* d3d = Direct3DCreate9(D3D_SDK_VERSION);
    if (!d3d) return static_cast<IDirect3DDevice9*>(nullptr);
    IDirect3DDevice9* d = Bench_ScreenDeviceCreate(d3d);
    if (!d) return d;
    KZ.ScreenScaling = 1;
    KZ.TextScaleX = KZ.TextScaleY = 1.0f;
    d->SetRenderState(D3DRS_ZENABLE, FALSE);
    d->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    return d;
  }();
  return device;
}

// A looping screen effect of one emitter part with spreads on every channel, played by one
// instance, run until its particle count is steady.
void EmitterSetUp(int image) {
  Effect.InstanceDeleteAll();
  Effect.DataReleaseAll();
  std::srand(7);
  const int data = Effect.DataCreate();
  EFFECT_DATA& d = *Effect.DataGet(data);
  d.Length = 60;
  d.Loop = 1;
  EFFECT_FILE texture;
  texture.Handle = image;
  d.Textures.push_back(texture);
  EFFECT_PART& part = d.Parts[d.PartCreate()];
  part.Type = KZ_Lib::EFFECT_PART_EMITTER;
  EFFECT_KEY& key = part.Keys[0];
  key.Active = 1;
  key.Blend = 1;
  key.Position[0] = 640;
  key.Position[1] = 360;
  for (float& s : key.Scale) s = 1.0f;
  for (float& c : key.Color) c = 255.0f;
  key.EmitInterval = 1;
  key.EmitCount = kPerFrame;
  // Scattered directions and turns, a little gravity, a fade; the size stays (16 × 16 quads).
  auto& ch = key.Channels;
  ch[KZ_Lib::PARTICLE_POSITION][KZ_Lib::PARTICLE_VELOCITY_SPREAD][0] = 3.0f;
  ch[KZ_Lib::PARTICLE_POSITION][KZ_Lib::PARTICLE_VELOCITY_SPREAD][1] = 3.0f;
  ch[KZ_Lib::PARTICLE_POSITION][KZ_Lib::PARTICLE_ACCELERATION][1] = 0.05f;
  ch[KZ_Lib::PARTICLE_ROTATION][KZ_Lib::PARTICLE_VELOCITY_SPREAD][2] = 5.0f;
  ch[KZ_Lib::PARTICLE_COLOR][KZ_Lib::PARTICLE_OFFSET_SPREAD][0] = 60.0f;
  ch[KZ_Lib::PARTICLE_COLOR][KZ_Lib::PARTICLE_VELOCITY][3] = -2.5f;
  d.FrameTableBuild();
  const int id = Effect.InstanceCreate(0);
  Effect.InstanceGet(id)->DataId = data;
  Effect.InstanceBind(id);
  for (int t = 0; t < 200; ++t) {
    Effect.InstanceAdvance(1.0f);
    Effect.ParticleUpdate(1.0f);
  }
}

void Tick() {
  Effect.InstanceAdvance(1.0f);
  Effect.ParticleUpdate(1.0f);
}

void Report(benchmark::State& state, long allocations) {
  state.counters["live"] = SysState.Particles->LiveCount;
  state.counters["allocs/frame"] = static_cast<double>(allocations) /
                                   static_cast<double>(std::max<int64_t>(state.iterations(), 1));
}

void BM_Particles2000AdvancedAndDrawn(benchmark::State& state) {
  IDirect3DDevice9* device = TheDevice();
  static const int image = device ? LoadImage(device) : -1;
  if (!device || image < 0) {
    state.SkipWithError("no headless device");
    return;
  }
  EmitterSetUp(image);
  gAllocations = 0;
  for (auto _ : state) {
    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    device->BeginScene();
    gCounting = true;
    Tick();
    Effect.Draw2D();
    Effect.ParticleDraw();
    gCounting = false;
    device->EndScene();
    glFinish();
  }
  Report(state, gAllocations.load());
}
BENCHMARK(BM_Particles2000AdvancedAndDrawn)->Unit(benchmark::kMicrosecond);

void BM_Particles2000Advanced(benchmark::State& state) {
  EmitterSetUp(0);
  gAllocations = 0;
  gCounting = true;
  for (auto _ : state) Tick();
  gCounting = false;
  Report(state, gAllocations.load());
}
BENCHMARK(BM_Particles2000Advanced)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
