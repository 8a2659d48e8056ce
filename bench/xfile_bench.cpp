// Loading X files: the largest fixture in each of its forms, parsed and merged by our reader.
#include "d3dx9_image.h"
#include "d3dx9_xfile.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

void LoadX(benchmark::State& state, const char* name) {
  std::vector<uint8_t> bytes;
  if (!kzx::ReadWholeFile((std::string(KZ_FIXTURE_ROOT) + "/x/" + name).c_str(), &bytes)) {
    state.SkipWithError("fixture missing");
    return;
  }
  for (auto _ : state) {
    kzx::XMeshData mesh;
    bool ok = kzx::ParseXFile(bytes.data(), bytes.size(), &mesh);
    benchmark::DoNotOptimize(ok);
    benchmark::DoNotOptimize(mesh.positions.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes.size()));
}

// The largest fixture (text, vertex colours, three textured materials).
void BM_XLoad_Kwxport(benchmark::State& state) { LoadX(state, "kwxport_test_cubewithvcolors.x"); }
void BM_XLoad_CubeText(benchmark::State& state) { LoadX(state, "test_cube_text.x"); }
void BM_XLoad_CubeBinary(benchmark::State& state) { LoadX(state, "test_cube_binary.x"); }
void BM_XLoad_CubeCompressed(benchmark::State& state) { LoadX(state, "test_cube_compressed.x"); }

BENCHMARK(BM_XLoad_Kwxport);
BENCHMARK(BM_XLoad_CubeText);
BENCHMARK(BM_XLoad_CubeBinary);
BENCHMARK(BM_XLoad_CubeCompressed);

}  // namespace

BENCHMARK_MAIN();
