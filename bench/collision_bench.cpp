// One collision step for 40 characters on a 512-face ground (a 16 x 16 grid of squares cut into
// triangles) with 20 boxes and 20 cylinders. The goal is below 1% of a 60 Hz tick (167 us).
#include <benchmark/benchmark.h>

#include <vector>

#include "core/kz.h"
#include "models/chara_object.h"
#include "models/model3.h"
#include "scene/collision.h"
#include "scene/kzc.h"
#include "support/bench_grid.h"

namespace {

struct START {
  float Position[3];
  float Velocity[3];
};

class STAGE {
 public:
  STAGE() {
    InitializeCriticalSection(&KZ.Model3Lock);
    KZC_SceneNew();
    Scene->GroundModelId = Model3_Alloc();
    MODEL3_DATA* ground = Model3_Get(Scene->GroundModelId);
    const int cells = 16;
    for (int z = 0; z <= cells; ++z)
      for (int x = 0; x <= cells; ++x)
        ground->Positions.push_back({x * 10.0f - 80.0f, 0.05f * ((x * z) % 5), z * 10.0f - 80.0f});
    ground->PositionCount = static_cast<int32_t>(ground->Positions.size());
    ground->Normals.push_back({0.0f, 1.0f, 0.0f});
    ground->NormalCount = 1;
    BenchGridFaces(ground, cells, cells, {0});
    ground->Loaded.store(1);
    for (int i = 0; i < 20; ++i) {
      Scene->Boxes[i] = {1, -70.0f + 7.0f * i, 0.0f, -50.0f + 5.0f * (i % 4), 15.0f * i, 3.0f};
      Scene->Cylinders[i] = {1, -70.0f + 7.0f * i, 0.0f, 50.0f - 5.0f * (i % 4), 2.5f};
    }
    Scene->BoxCount = Scene->CylinderCount = 20;
    Scene->Loaded = 1;

    const int model = Model3_Alloc();
    Model3_Get(model)->Loaded.store(1);
    for (int i = 0; i < 40; ++i) {
      KZ_Lib::CHARA_OBJECT* o = CharaObject_Get(CharaObject_Create());
      o->ModelId = model;
      o->Collision = 1;
      // Eight columns of five, close enough that neighbours overlap; some stand in obstacles.
      START s{{-70.0f + 18.0f * (i % 8), 0.1f + (i % 3), -50.0f + 25.0f * (i / 8)}, {0.2f * (i % 2), 0.0f, -0.1f}};
      starts_.push_back(s);
      objects_.push_back(o);
    }
  }
  ~STAGE() {
    KZC_SceneFree();
    Model3_FreeAll();
    CharaObject_FreeAll();
  }
  // Puts every character back where it started, so each step does the same work.
  void Reset() {
    for (size_t i = 0; i < objects_.size(); ++i)
      for (int k = 0; k < 3; ++k) {
        objects_[i]->Position[k] = starts_[i].Position[k];
        objects_[i]->Velocity[k] = starts_[i].Velocity[k];
      }
  }

 private:
  std::vector<START> starts_;
  std::vector<KZ_Lib::CHARA_OBJECT*> objects_;
};

void BM_CollisionStep40(benchmark::State& state) {
  STAGE stage;
  for (auto _ : state) {
    stage.Reset();
    Collision_Update();
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_CollisionStep40)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
