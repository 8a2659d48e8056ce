// Loading X files: the largest fixture in each of its forms, parsed and merged by our reader.
// The Open Asset Import Library's reading of the same files is measured alongside (BM_Assimp_*):
// the figure to beat.
#include <assimp/postprocess.h>
#include <assimp/scene.h>
#include <benchmark/benchmark.h>
#include <d3d9_test.h>
#include <d3dx9.h>

#include <assimp/Importer.hpp>
#include <string>
#include <vector>

#include "d3dx9/d3dx9_image.h"
#include "d3dx9/d3dx9_xfile.h"
#include "support/recording_device.h"

namespace {

void LoadX(benchmark::State& state, const char* name) {
  std::vector<uint8_t> bytes;
  if (!kzd3dx9::ReadWholeFile((std::string(KZ_FIXTURE_ROOT) + "/x/" + name).c_str(), &bytes)) {
    state.SkipWithError("fixture missing");
    return;
  }
  for (auto _ : state) {
    kzd3dx9::XMeshData mesh;
    bool ok = kzd3dx9::ParseXFile(bytes.data(), bytes.size(), &mesh);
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

// The whole D3DX call as the importer makes it (file, parse, mesh buffers, materials, adjacency),
// on the recording device.
void BM_D3DXLoadMeshFromX_Kwxport(benchmark::State& state) {
  BenchRecordingDevice recording;
  IDirect3DDevice9* device = recording.device;
  if (!device) {
    state.SkipWithError("no recording device");
    return;
  }
  const std::string path = std::string(KZ_FIXTURE_ROOT) + "/x/kwxport_test_cubewithvcolors.x";
  for (auto _ : state) {
    ID3DXMesh* mesh = nullptr;
    ID3DXBuffer* adjacency = nullptr;
    ID3DXBuffer* materials = nullptr;
    DWORD count = 0;
    HRESULT hr = D3DXLoadMeshFromXA(path.c_str(), D3DXMESH_SYSTEMMEM, device, &adjacency, &materials, nullptr, &count,
                                    &mesh);
    benchmark::DoNotOptimize(hr);
    if (mesh) mesh->Release();
    if (adjacency) adjacency->Release();
    if (materials) materials->Release();
    state.PauseTiming();
    D3D9_ClearRecordedCalls();
    state.ResumeTiming();
  }
}

// The same bytes read from memory, triangulated and with the frame transforms applied to one
// merged mesh list, the nearest it comes to what our loader gives.
void AssimpX(benchmark::State& state, const char* name) {
  std::vector<uint8_t> bytes;
  if (!kzd3dx9::ReadWholeFile((std::string(KZ_FIXTURE_ROOT) + "/x/" + name).c_str(), &bytes)) {
    state.SkipWithError("fixture missing");
    return;
  }
  for (auto _ : state) {
    Assimp::Importer importer;
    const aiScene* scene = importer.ReadFileFromMemory(bytes.data(), bytes.size(),
                                                       aiProcess_Triangulate | aiProcess_PreTransformVertices, "x");
    if (!scene) {
      state.SkipWithError("assimp refused the file");
      return;
    }
    benchmark::DoNotOptimize(scene->mNumMeshes);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes.size()));
}
void BM_Assimp_Kwxport(benchmark::State& state) { AssimpX(state, "kwxport_test_cubewithvcolors.x"); }
void BM_Assimp_CubeText(benchmark::State& state) { AssimpX(state, "test_cube_text.x"); }
void BM_Assimp_CubeBinary(benchmark::State& state) { AssimpX(state, "test_cube_binary.x"); }
BENCHMARK(BM_Assimp_Kwxport);
BENCHMARK(BM_Assimp_CubeText);
BENCHMARK(BM_Assimp_CubeBinary);

BENCHMARK(BM_XLoad_Kwxport);
BENCHMARK(BM_D3DXLoadMeshFromX_Kwxport);
BENCHMARK(BM_XLoad_CubeText);
BENCHMARK(BM_XLoad_CubeBinary);
BENCHMARK(BM_XLoad_CubeCompressed);

}  // namespace

BENCHMARK_MAIN();
