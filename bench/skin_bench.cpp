// CPU skinning of a 65000-polygon model whose every vertex blends two bones, against the
// machine's memory bandwidth measured here (a large copy); and the per-frame pose update of 64
// animated 17-bone models.
//
// Figures: vertices per second and the bytes per second the skinning touches (each frame reads
// the positions, skin records and faces and writes the skinned positions, face normals and
// averaged normals), beside the bytes per second of the copy.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "core/d3dapp.h"
#include "core/kz.h"
#include "models/animation_step.h"
#include "models/model3.h"
#include "models/model3_bone.h"
#include "models/model3_loop.h"
#include "models/model3_state.h"
#include "support/bench_grid.h"

namespace {

void LockOnce() {
  static const bool done = [] {
    InitializeCriticalSection(&KZ.Model3Lock);
    return true;
  }();
  (void)done;
}

// A ready model of the given bones in a chain, each 1 above its parent; motion 0 turns every
// bone about y by frame 30.
MODEL3_DATA* Animated(int bones) {
  LockOnce();
  const int id = Model3_Alloc();
  MODEL3_DATA* m = Model3_Get(id);
  m->BoneCount = bones;
  for (int b = 1; b < bones; ++b) {
    m->Bones[b].Parent = b - 1;
    m->Bones[b].Pivot[1] = 1.0f;
  }
  for (int b = 0; b < bones; ++b) {
    Model3_KeyListResize(&m->Bones[b].KeyLists[0], 3);
    for (int k = 0; k < 3; ++k) m->Bones[b].KeyLists[0].Keys[k].Frame = 20 * k;
    if (b > 0) {
      m->Bones[b].KeyLists[0].Keys[1].Rotation[1] = std::sqrt(0.5f);
      m->Bones[b].KeyLists[0].Keys[1].Rotation[3] = std::sqrt(0.5f);
    }
  }
  Model3_StateResize(Model3_StateGet(id));
  Model3_BindPoseBuild(m, id);
  Model3_DrawModeSet(m, 0);
  m->BuffersDirty = 0;
  m->Loaded.store(1);
  Model3_ReadyMark();
  Model3_MotionSet(m, 0);
  m->Frame = 10;
  return m;
}

// A grid of 250 x 130 quads cut into 65000 triangles; every vertex blends bones 1 and 2.
void Grid(MODEL3_DATA* m) {
  const int w = 250, h = 130;
  const int nv = (w + 1) * (h + 1);
  m->PositionCount = nv;
  m->Positions.resize(nv);
  m->SkinWeights.resize(nv);
  for (int y = 0; y <= h; ++y)
    for (int x = 0; x <= w; ++x) {
      const int i = y * (w + 1) + x;
      m->Positions[i] = {static_cast<float>(x), 0.01f * static_cast<float>((x * y) % 17), static_cast<float>(y)};
      m->SkinWeights[i] = {1, 2, 0.1f + 0.8f * static_cast<float>(x) / w, 0};
    }
  BenchGridFaces(m, w, h, {0});
}

// Bytes one skinning frame touches: per position its point, skin record, skinned point, averaged
// normal (zeroed, normalised) and per face its record, three skinned corners read and three
// averaged normals read and written.
int64_t SkinBytes(const MODEL3_DATA* m, bool normals) {
  const int64_t p = m->PositionCount, f = m->FaceCount;
  int64_t bytes = p * (sizeof(FLOAT3) + sizeof(SKIN_WEIGHT) + sizeof(FLOAT3));
  if (normals) bytes += p * 3 * sizeof(FLOAT3) + f * (sizeof(MODEL3_FACE) + 3 * sizeof(FLOAT3) + 6 * sizeof(FLOAT3));
  return bytes;
}

void BM_Skinning(benchmark::State& state) {
  const bool normals = state.range(0) != 0;
  MODEL3_DATA* m = Animated(3);
  Grid(m);
  m->SkinNormals = normals ? 1 : 0;
  const int id = m->ModelId;
  Model3_PoseBuild(m, id);
  Model3_SkinUpdate(m, id);  // sizes the skinned lists once
  for (auto _ : state) {
    Model3_SkinUpdate(m, id);
    benchmark::DoNotOptimize(m->SkinnedPositions.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * m->PositionCount);
  state.SetBytesProcessed(state.iterations() * SkinBytes(m, normals));
  state.counters["faces"] = m->FaceCount;
  Model3_FreeAll();
}
BENCHMARK(BM_Skinning)->Arg(0)->Arg(1)->ArgName("normals")->Unit(benchmark::kMicrosecond);

// Memory bandwidth: a copy of 64 MiB (read and write), far past the caches.
void BM_MemoryBandwidth(benchmark::State& state) {
  const size_t n = size_t{64} << 20;
  std::vector<uint8_t> from(n, 1), to(n, 0);
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), n);
    benchmark::DoNotOptimize(to.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(2 * n));
}
BENCHMARK(BM_MemoryBandwidth)->Unit(benchmark::kMillisecond);

// The per-frame step over 64 ready 17-bone models (bind pose, pose, skinning of a small mesh).
void BM_PoseUpdate64(benchmark::State& state) {
  for (int i = 0; i < 64; ++i) {
    MODEL3_DATA* m = Animated(17);
    m->PositionCount = 200;
    m->Positions.resize(200);
    m->SkinWeights.resize(200);
    for (int k = 0; k < 200; ++k) {
      m->Positions[k] = {0.0f, static_cast<float>(k % 17), 0.0f};
      m->SkinWeights[k] = {static_cast<uint8_t>(k % 17), static_cast<uint8_t>((k + 1) % 17), 0.5f, 0};
    }
    m->Frame = i % 60;
  }
  for (auto _ : state) {
    Model3_PoseUpdate();
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * 64);
  Model3_FreeAll();
}
BENCHMARK(BM_PoseUpdate64)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
