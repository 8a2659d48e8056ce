// Reading other tools' model files: each reader on a sizeable file of its format, made here (a
// grid of quads, about 20,000 faces where the format allows); the readers run from memory, after
// the file is read. Then X files loaded by Model3_Load side by side with the Open Asset Import
// Library reading the same files (a generated text grid of 4,800 quads and the public X files of
// the fixtures), and the ratio of the two times printed per file.
#include <assimp/postprocess.h>
#include <assimp/scene.h>
#include <benchmark/benchmark.h>
#include <d3d9.h>
#include <d3d9_test.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <assimp/Importer.hpp>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/byte_stream.h"
#include "core/d3dapp.h"
#include "core/kz.h"
#include "models/model3.h"
#include "models/model3_import.h"
#include "models/model3_loop.h"
#include "models/model3_services.h"
#include "support/recording_device.h"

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

// ---- X files: the engine's import against the Open Asset Import Library on the same files ----

// A text X file of 4,800 quads (80 x 60 cells over 81 x 61 points) in a frame with a transform,
// with normals, texture coordinates and two materials in stripes, as an exporter writes it.
std::vector<uint8_t> TextXGrid() {
  constexpr int w = 80, h = 60;
  std::string s = "xof 0303txt 0032\n\nFrame Grid {\n FrameTransformMatrix {\n";
  s += "  1.000000,0.000000,0.000000,0.000000,0.000000,0.000000,-1.000000,0.000000,"
       "0.000000,1.000000,0.000000,0.000000,2.500000,0.000000,-4.000000,1.000000;;\n }\n";
  s += " Mesh GridShape {\n  " + std::to_string((w + 1) * (h + 1)) + ";\n";
  auto list = [&s](int count, const auto& item) {
    for (int i = 0; i < count; ++i) s += "  " + item(i) + (i + 1 < count ? ";,\n" : ";;\n");
  };
  list((w + 1) * (h + 1), [](int i) {
    const int x = i % (w + 1), y = i / (w + 1);
    return Num(x * 0.25) + ";" + Num(0.01 * ((x * y) % 17)) + ";" + Num(y * 0.25);
  });
  auto quad = [](int i) {
    const int x = i % w, y = i / w, a = y * (w + 1) + x;
    return "4;" + std::to_string(a) + "," + std::to_string(a + w + 1) + "," + std::to_string(a + w + 2) + "," +
           std::to_string(a + 1);
  };
  s += "  " + std::to_string(w * h) + ";\n";
  list(w * h, quad);
  s += "  MeshNormals {\n  " + std::to_string((w + 1) * (h + 1)) + ";\n";
  list((w + 1) * (h + 1), [](int i) { return Num(0.0) + ";" + Num(1.0) + ";" + Num(0.0); });
  s += "  " + std::to_string(w * h) + ";\n";
  list(w * h, quad);
  s += "  }\n  MeshTextureCoords {\n  " + std::to_string((w + 1) * (h + 1)) + ";\n";
  list((w + 1) * (h + 1), [](int i) { return Num((i % (w + 1)) / double(w)) + ";" + Num((i / (w + 1)) / double(h)); });
  s += "  }\n  MeshMaterialList {\n   2;\n   " + std::to_string(w * h) + ";\n";
  for (int i = 0; i < w * h; ++i) s += "   " + std::to_string((i / w) % 2) + (i + 1 < w * h ? ",\n" : ";\n");
  for (const char* colour : {"0.800000;0.300000;0.200000;1.000000;;", "0.200000;0.500000;0.900000;1.000000;;"})
    s += std::string("   Material {\n    ") + colour +
         "\n    10.000000;\n    0.200000;0.200000;0.200000;;\n    0.000000;0.000000;0.000000;;\n   }\n";
  s += "  }\n }\n}\n";
  return Bytes(s);
}

const std::string& GridXPath() {
  static const std::string path = [] {
    const std::vector<uint8_t> bytes = TextXGrid();
    const std::string p = "/tmp/kz_importers_bench_grid_" + std::to_string(getpid()) + ".x";
    FILE* f = std::fopen(p.c_str(), "wb");
    if (f) {
      std::fwrite(bytes.data(), 1, bytes.size(), f);
      std::fclose(f);
    }
    return p;
  }();
  return path;
}

// The files read side by side: the generated grid and the public X files of the fixtures.
struct X_FILE {
  const char* Name;
  std::string Path;
};
const std::vector<X_FILE>& XFiles() {
  static const std::vector<X_FILE> files = [] {
    const std::string root = std::string(KZ_FIXTURE_ROOT) + "/x/";
    return std::vector<X_FILE>{
        {"grid_4800_quads_text", GridXPath()},
        {"kwxport_cube_text", root + "kwxport_test_cubewithvcolors.x"},
        {"test_text", root + "test.x"},
        {"cube_text", root + "test_cube_text.x"},
        {"cube_binary", root + "test_cube_binary.x"},
        {"cube_compressed", root + "test_cube_compressed.x"},
    };
  }();
  return files;
}

// One engine load as the game makes it: Model3_Load of the file (the D3DX parse, the clone, the
// sort by material, the copy into the model record and what the model store does after), then
// the model released and collected. On the recording device, whose recorded calls are cleared.
bool EngineXLoad(const std::string& path) {
  const int id = Model3_Load(-1, path.c_str());
  if (id < 0) return false;
  Model3_Release(id);
  Model3_Collect();
  D3D9_ClearRecordedCalls();
  return true;
}

// The library reading the same file, triangulated and with the frame transforms applied to the
// vertices (the nearest it comes to what the engine's import gives). One importer is kept, as a
// program loading many files would keep it.
bool AssimpXLoad(Assimp::Importer& importer, const std::string& path) {
  const aiScene* scene = importer.ReadFile(path, aiProcess_Triangulate | aiProcess_PreTransformVertices);
  benchmark::DoNotOptimize(scene);
  const bool ok = scene && scene->mNumMeshes > 0;
  importer.FreeScene();
  return ok;
}

void BM_XModelLoad(benchmark::State& state, const X_FILE* file) {
  BenchRecordingDevice recording;
  if (!recording.device) return state.SkipWithError("no recording device");
  D3DDevice = recording.device;
  for (auto _ : state)
    if (!EngineXLoad(file->Path)) {
      state.SkipWithError("the file did not load");
      break;
    }
  D3DDevice = nullptr;
}

void BM_XAssimpLoad(benchmark::State& state, const X_FILE* file) {
  Assimp::Importer importer;
  for (auto _ : state)
    if (!AssimpXLoad(importer, file->Path)) {
      state.SkipWithError("the library did not read the file");
      break;
    }
}

// Processor time (user and system) of the calling process: other programs on the shared machine
// disturb it much less than wall time.
double CpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + t.tv_nsec * 1e-9;
}

// The ratio per file from alternating rounds (so both sides see the same machine load), the
// median processor time of each side; then the ratio of the sums of the medians over the files.
void PrintXRatio() {
  BenchRecordingDevice recording;
  if (!recording.device) return;
  D3DDevice = recording.device;
  Assimp::Importer importer;
  std::printf("\nX files, the library's time / the engine's Model3_Load (above 1: the engine is faster)\n");
  double engineSum = 0.0, assimpSum = 0.0;
  for (const X_FILE& file : XFiles()) {
    // Enough repeats per round that a round of the small files is well above the clock's grain.
    const int repeats = file.Path == GridXPath() ? 1 : 50;
    std::vector<double> engine, assimp;
    bool ok = true;
    for (int round = 0; round < 31 && ok; ++round) {
      double t = CpuSeconds();
      for (int r = 0; r < repeats; ++r) ok = EngineXLoad(file.Path) && ok;
      engine.push_back((CpuSeconds() - t) / repeats);
      t = CpuSeconds();
      for (int r = 0; r < repeats; ++r) ok = AssimpXLoad(importer, file.Path) && ok;
      assimp.push_back((CpuSeconds() - t) / repeats);
    }
    if (!ok) {
      std::printf("  %-22s did not load\n", file.Name);
      continue;
    }
    std::sort(engine.begin(), engine.end());
    std::sort(assimp.begin(), assimp.end());
    const double e = engine[engine.size() / 2], a = assimp[assimp.size() / 2];
    engineSum += e;
    assimpSum += a;
    std::printf("  %-22s %6.2f  (engine %9.1f us, library %9.1f us)\n", file.Name, a / e, e * 1e6, a * 1e6);
  }
  if (engineSum > 0.0)
    std::printf("  %-22s %6.2f  (engine %9.1f us, library %9.1f us)\n", "all files", assimpSum / engineSum,
                engineSum * 1e6, assimpSum * 1e6);
  D3DDevice = nullptr;
}

const bool kXRegistered = [] {
  for (const X_FILE& file : XFiles()) {
    benchmark::RegisterBenchmark((std::string("BM_XModelLoad/") + file.Name).c_str(), BM_XModelLoad, &file)
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark((std::string("BM_XAssimpLoad/") + file.Name).c_str(), BM_XAssimpLoad, &file)
        ->Unit(benchmark::kMicrosecond);
  }
  return true;
}();

}  // namespace

int main(int argc, char** argv) {
  if (!KZ.Model3Lock.impl) InitializeCriticalSection(&KZ.Model3Lock);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  PrintXRatio();
  std::remove(GridXPath().c_str());
  Model3_FreeAll();
  return 0;
}
