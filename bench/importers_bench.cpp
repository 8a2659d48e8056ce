// Reading other tools' model files: each reader on a sizeable file of its format, made here (a
// grid of quads, about 20,000 faces where the format allows), and the X importer on the largest
// X fixture and on a generated text X grid. The readers run from memory, after the file is read.
#include <benchmark/benchmark.h>
#include <d3d9.h>
#include <d3d9_test.h>

#include "support/recording_device.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/byte_stream.h"
#include "core/d3dapp.h"
#include "core/kz.h"
#include "models/model3.h"
#include "models/model3_import.h"
#include "models/model3_services.h"

namespace {

constexpr int kGrid = 100;  // 100 x 100 quads over 101 x 101 points

std::string Num(double v) {
  char b[32];
  std::snprintf(b, sizeof b, "%.6f", v);
  return b;
}

std::vector<uint8_t> Bytes(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

std::vector<uint8_t> DxfGrid() {
  std::string s = "0\r\nSECTION\r\n2\r\nENTITIES\r\n";
  for (int y = 0; y < kGrid; ++y)
    for (int x = 0; x < kGrid; ++x) {
      s += "0\r\n3DFACE\r\n8\r\n0\r\n";
      const int px[4] = {x, x + 1, x + 1, x}, py[4] = {y, y, y + 1, y + 1};
      for (int c = 0; c < 4; ++c)
        s += " 1" + std::to_string(c) + "\r\n" + Num(px[c]) + "\r\n 2" + std::to_string(c) + "\r\n" + Num(py[c]) +
             "\r\n 3" + std::to_string(c) + "\r\n0.000000\r\n";
    }
  return Bytes(s + "0\r\nENDSEC\r\n0\r\nEOF\r\n");
}

std::vector<uint8_t> MqoGrid() {
  std::string s =
      "Metasequoia Document\r\nFormat Text Ver 1.1\r\nMaterial 1 {\r\n\t\"m\" col(1.000 1.000 1.000 1.000)\r\n}\r\n";
  s += "Object \"grid\" {\r\n\tvertex " + std::to_string((kGrid + 1) * (kGrid + 1)) + " {\r\n";
  for (int y = 0; y <= kGrid; ++y)
    for (int x = 0; x <= kGrid; ++x) s += "\t\t" + Num(x) + " " + Num(y) + " 0.000000\r\n";
  s += "\t}\r\n\tface " + std::to_string(kGrid * kGrid) + " {\r\n";
  for (int y = 0; y < kGrid; ++y)
    for (int x = 0; x < kGrid; ++x) {
      const int a = y * (kGrid + 1) + x;
      s += "\t\t4 V(" + std::to_string(a) + " " + std::to_string(a + 1) + " " + std::to_string(a + kGrid + 2) + " " +
           std::to_string(a + kGrid + 1) + ") M(0) UV(0 0 1 0 1 1 0 1)\r\n";
    }
  return Bytes(s + "\t}\r\n}\r\nEof\r\n");
}

std::string RokGrid() {
  std::string s = "POINT\r\n";
  for (int y = 0; y <= kGrid; ++y)
    for (int x = 0; x <= kGrid; ++x)
      s += std::to_string(y * (kGrid + 1) + x + 1) + "\r\n0\r\n0\r\n0\r\n0\r\n" + Num(x) + "\r\n" + Num(y) +
           "\r\n0\r\n";
  // Edges: every quad's four sides of its own, in chain order.
  s += "LINE0\r\n";
  int edge = 0;
  std::string faces = "FACE0\r\n";
  for (int y = 0; y < kGrid; ++y)
    for (int x = 0; x < kGrid; ++x) {
      const int a = y * (kGrid + 1) + x + 1;
      const int p[5] = {a, a + 1, a + kGrid + 2, a + kGrid + 1, a};
      faces += "4\r\n1\r\n" + std::to_string(y * kGrid + x + 1) + "\r\n";
      for (int k = 0; k < 4; ++k) {
        s += std::to_string(p[k]) + "\r\n" + std::to_string(p[k + 1]) + "\r\n0\r\n0\r\n";
        faces += std::to_string(++edge) + "\r\n";
      }
    }
  s += faces + "END00\r\nPALC0\r\n13\r\n0\r\n";
  for (int i = 0; i < 13; ++i) s += "200\r\n100\r\n50\r\n200\r\n100\r\n50\r\n0\r\n";
  return s + "ENDP0\r\n";
}

// A model of the grid, for the writers of the binary formats.
MODEL3_DATA* GridModel(int grid) {
  MODEL3_DATA* m = Model3_Create();
  Model3_New(m);
  for (int y = 0; y <= grid; ++y)
    for (int x = 0; x <= grid; ++x) m->Positions.push_back({static_cast<float>(x), static_cast<float>(y), 0.0f});
  m->PositionCount = static_cast<int32_t>(m->Positions.size());
  m->Colors = {{200, 100, 50, 255}};
  m->Normals = {{0, 0, 1}};
  m->Uvs = {{0, 0}};
  m->ColorCount = m->NormalCount = m->UvCount = 1;
  for (int y = 0; y < grid; ++y)
    for (int x = 0; x < grid; ++x) {
      MODEL3_FACE f;
      f.CornerCount = 4;
      const int a = y * (grid + 1) + x;
      const int p[4] = {a, a + 1, a + grid + 2, a + grid + 1};
      for (int c = 0; c < 4; ++c) f.Corner[c][KZ_Lib::CORNER_POSITION] = p[c];
      m->Faces.push_back(f);
    }
  m->FaceCount = static_cast<int32_t>(m->Faces.size());
  return m;
}

template <bool (*Read)(MODEL3_DATA*, const uint8_t*, size_t, const char*)>
void RunReader(benchmark::State& state, const std::vector<uint8_t>& bytes) {
  for (auto _ : state) {
    MODEL3_DATA* m = Model3_Create();
    Model3_New(m);
    const bool ok = Read(m, bytes.data(), bytes.size(), "bench");
    if (!ok) state.SkipWithError("the file did not read");
    benchmark::DoNotOptimize(m->Positions.data());
    Model3_Free(m);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes.size()));
}

void BM_DxfRead(benchmark::State& state) {
  static const std::vector<uint8_t> bytes = DxfGrid();
  RunReader<Dxf_ReadMemory>(state, bytes);
}
void BM_MqoRead(benchmark::State& state) {
  static const std::vector<uint8_t> bytes = MqoGrid();
  RunReader<Mqo_ReadMemory>(state, bytes);
}
void BM_RokRead(benchmark::State& state) {
  static const std::vector<uint8_t> bytes = Bytes(RokGrid());
  RunReader<Rok_ReadMemory>(state, bytes);
}
void BM_LwoRead(benchmark::State& state) {
  MODEL3_DATA* grid = GridModel(kGrid);
  const std::vector<uint8_t> bytes = Lwo_WriteMemory(grid);
  Model3_Free(grid);
  RunReader<Lwo_ReadMemory>(state, bytes);
}
// mx files hold at most 2,000 faces.
void BM_MxRead(benchmark::State& state) {
  MODEL3_DATA* grid = GridModel(40);
  const std::vector<uint8_t> bytes = Mx_WriteMemory(grid);
  Model3_Free(grid);
  RunReader<Mx_ReadMemory>(state, bytes);
}
BENCHMARK(BM_DxfRead)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MqoRead)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RokRead)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LwoRead)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MxRead)->Unit(benchmark::kMillisecond);

// The X importer as the loader calls it (file, D3DX parse, clone, sort, copy, weld), on the
// recording device.
void RunXLoad(benchmark::State& state, std::string path) {
  BenchRecordingDevice recording;
  IDirect3DDevice9* device = recording.device;
  if (!device) {
    state.SkipWithError("no recording device");
    return;
  }
  D3DDevice = device;
  const int id = Model3_Alloc();
  if (path.empty()) {  // the grid, written by the exporter
    MODEL3_DATA* grid = GridModel(kGrid);
    Model3_Copy(grid, Model3_Get(id), 1);
    Model3_Free(grid);
    path = "/tmp/kz_importers_bench_grid.x";
    if (Model3_XSave(id, path.c_str()) != 1) state.SkipWithError("the grid did not save");
  }
  for (auto _ : state) {
    Model3_New(Model3_Get(id));
    if (Model3_XLoad(id, path.c_str()) != 1) {
      state.SkipWithError("the file did not load");
      break;
    }
    state.PauseTiming();
    D3D9_ClearRecordedCalls();
    state.ResumeTiming();
  }
  Model3_Release(id);
  D3DDevice = nullptr;
}

void BM_XLoad_Kwxport(benchmark::State& state) {
  RunXLoad(state, std::string(KZ_FIXTURE_ROOT) + "/x/kwxport_test_cubewithvcolors.x");
}
void BM_XLoad_Grid(benchmark::State& state) { RunXLoad(state, std::string()); }
BENCHMARK(BM_XLoad_Kwxport)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_XLoad_Grid)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  if (!KZ.Model3Lock.impl) InitializeCriticalSection(&KZ.Model3Lock);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  std::remove("/tmp/kz_importers_bench_grid.x");
  Model3_FreeAll();
  return 0;
}
