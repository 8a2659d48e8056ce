// The matrix and quaternion helpers that run per bone and per object every frame.
#include <benchmark/benchmark.h>

#include "core/kz.h"

namespace {

// Fixed arguments to KZ.Matrix_World, so every call returns the same matrix and the multiply
// benchmarks multiply a matrix by itself.
D3DXMATRIX SampleMatrix() {
  D3DXMATRIX m;
  KZ.Matrix_World(&m, 1.5f, -2.0f, 3.0f, 30.0f, 20.0f, 10.0f, 1.0f, 2.0f, 0.5f);
  return m;
}

void BM_MatrixWorld(benchmark::State& state) {
  D3DXMATRIX m;
  // Advanced by 0.5 each iteration, so every call gets a different fourth argument.
  float angle = 0.0f;
  for (auto _ : state) {
    KZ.Matrix_World(&m, 1.0f, 2.0f, 3.0f, angle, 15.0f, -5.0f, 1.0f, 1.0f, 1.0f);
    benchmark::DoNotOptimize(m);
    angle += 0.5f;
  }
}
BENCHMARK(BM_MatrixWorld);

void BM_MatrixMultiply(benchmark::State& state) {
  D3DXMATRIX a = SampleMatrix(), b = SampleMatrix(), out;
  for (auto _ : state) {
    KZ.Matrix_Multiply(&out, a, b);
    benchmark::DoNotOptimize(out);
    // Makes the stores to out count as observed, so the multiply is not dropped as dead.
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_MatrixMultiply);

void BM_MatrixInverse(benchmark::State& state) {
  D3DXMATRIX m = SampleMatrix(), out;
  for (auto _ : state) {
    KZ.Matrix_Inverse(&out, m);
    benchmark::DoNotOptimize(out);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_MatrixInverse);

void BM_QuatSlerp(benchmark::State& state) {
  D3DXQUATERNION a, b, out;
  KZ.Quat_FromAxisAngle(&a, 0.0f, 1.0f, 0.0f, 10.0f);
  KZ.Quat_FromAxisAngle(&b, 0.6f, 0.0f, 0.8f, 120.0f);
  float t = 0.0f;
  for (auto _ : state) {
    KZ.Quat_Slerp(&out, a, b, t);
    benchmark::DoNotOptimize(out);
    // Steps by 0.01 and wraps to 0 only after passing 1, so the last value used before the wrap is
    // a little above 1.
    t = t > 1.0f ? 0.0f : t + 0.01f;
  }
}
BENCHMARK(BM_QuatSlerp);

void BM_QuatToMatrix(benchmark::State& state) {
  D3DXQUATERNION q;
  KZ.Quat_FromAxisAngle(&q, 0.6f, 0.0f, 0.8f, 120.0f);
  D3DXMATRIX out;
  for (auto _ : state) {
    KZ.Quat_ToMatrix(&out, q.x, q.y, q.z, q.w);
    benchmark::DoNotOptimize(out);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_QuatToMatrix);

// Same inputs as BM_MatrixMultiply, passed by pointer, to compare the two multiplies on equal
// work.
void BM_D3DXMatrixMultiply(benchmark::State& state) {
  D3DXMATRIX a = SampleMatrix(), b = SampleMatrix(), out;
  for (auto _ : state) {
    D3DXMatrixMultiply(&out, &a, &b);
    benchmark::DoNotOptimize(out);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_D3DXMatrixMultiply);

}  // namespace

// Supplies main, which runs every benchmark registered above.
BENCHMARK_MAIN();
