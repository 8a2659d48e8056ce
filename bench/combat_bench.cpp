// One full game tick and one frame of the stage with every character active, on the generated
// data: the stage as the set-up makes it (four soldiers, thirty guns, the heroine), one character
// of each other type beside her, every enemy awake and near enough to fight; their HP is raised so
// that nobody goes down and the population stays the same through the run. The tick is the main
// loop's (the game's tick with its two shot-list steps, the animation step, the fade and key
// steps); the frame is the per-frame updates and RenderFrame on the fixed-function path with a
// present without V-sync. Exits are held shut (see below). Run beside the game's Data folder (build/bin); under Xvfb at
// 1280 x 720 (xvfb-run -s "-screen 0 1280x720x24" env SDL_VIDEODRIVER=x11 build/bin/combat_bench) the back buffer is
// the game's full size.
//
// The same frame on the shader path (the game's own settings: shadows, bloom, the floor's
// reflection, sky and depth of field), fenced by glFinish after the present; then that frame step
// by step and its screen passes each beside raw GL drawing the same pass
// (bench/support/screen_passes.h).
#include <benchmark/benchmark.h>
#include <d3d9/d3d9_internal.h>
#include <epoxy/gl.h>

#include <cstdio>

#include "app/frame_render.h"
#include "core/d3dapp.h"
#include "core/kz.h"
#include "game/game_main.h"
#include "game/game_test.h"
#include "models/animation_step.h"
#include "models/chara_object.h"
#include "models/kzb.h"
#include "models/kzo.h"
#include "models/model3.h"
#include "models/model3_loop.h"
#include "models/obj2.h"
#include "render/render_settings.h"
#include "screen_passes.h"

namespace {

bool StageReady() {
  static bool ready = [] {
    if (!KZ.LibInit(nullptr)) return false;
    KZ.ScreenScaling = 1;
    KZ.Time_FrameRateSet(60);
    KZ.V_SyncSet(false);
    GameTest_RandSeed(3);
    Game.SceneState = 0;
    GameTest_Tick();  // boot
    GameTest_Tick();  // stage set-up
    LibOption.ShaderMode = false;
    Chara::Base* player = Game.GetChara(Game.PlayerIndex);
    if (!player) return false;
    player->Object->Position[0] = 0.0f;
    player->Object->Position[2] = -60.0f;
    // One of every other type around her, the soldiers woken within reach.
    const int others[] = {0, 3, 4, 5, 6, 7, 8, 9};
    float x = -40.0f;
    for (int type : others) {
      Chara::Base* c = Game.GetChara(Game.CreateChara(type, 0));
      if (!c) return false;
      c->Object->Position[0] = x;
      c->Object->Position[2] = -95.0f;
      x += 11.0f;
    }
    x = -30.0f;
    for (Chara::Base* c : Game.Charas)
      if (c && c->CharaType == 2) {
        c->Object->Position[0] = x;
        c->Object->Position[2] = -30.0f;
        x += 20.0f;
      }
    GameTest_LoaderWait();
    Model3_ReadyMark();
    Game.PendingModelSettingsApply();
    for (Chara::Base* c : Game.Charas)
      if (c) c->MaxHP = c->HP = 1000000;
    for (int i = 0; i < 120; ++i) GameTest_Tick();  // faded in, everyone at work
    // Exits fire only at the full fade: held just below it, a knock-back into an exit does not
    // set the stage up anew in the middle of the run.
    KZ.FadeLevel = 0.999f;
    KZ.FadeStep = 0.0f;
    return true;
  }();
  return ready;
}

int ActiveCharacters() {
  int n = 0;
  for (Chara::Base* c : Game.Charas) n += c && c->Active;
  return n;
}

void BM_GameTick(benchmark::State& state) {
  if (!StageReady()) {
    state.SkipWithError("the stage could not be set up");
    return;
  }
  for (auto _ : state) GameTest_Tick();
  state.counters["characters"] = ActiveCharacters();
  state.counters["shots"] = Game.Shots.Count();
  state.counters["stage"] = Game.SceneState;
}
BENCHMARK(BM_GameTick)->Unit(benchmark::kMicrosecond);

void BM_StageFrame(benchmark::State& state) {
  if (!StageReady()) {
    state.SkipWithError("the stage could not be set up");
    return;
  }
  for (auto _ : state) {
    Obj2_UpdateAll();
    KZB_Update();
    KZO_Update();
    Model3_PoseUpdate();
    RenderFrame();
    D3DDevice->Present(nullptr, nullptr, nullptr, nullptr);
  }
  state.counters["width"] = D3DApp.BackBufferDesc.Width;
  state.counters["height"] = D3DApp.BackBufferDesc.Height;
  state.counters["characters"] = ActiveCharacters();
}
BENCHMARK(BM_StageFrame)->Unit(benchmark::kMillisecond);

// The frame's updates and RenderFrame on the shader path, its GL work finished.
void ShaderStageRender() {
  Obj2_UpdateAll();
  KZB_Update();
  KZO_Update();
  Model3_PoseUpdate();
  LibOption.ShaderMode = true;
  RenderFrame();
  LibOption.ShaderMode = false;
  D3D9_MakeCurrent(D3DDevice);
  glFinish();
}

void ShaderStagePresent() {
  D3DDevice->Present(nullptr, nullptr, nullptr, nullptr);
  D3D9_MakeCurrent(D3DDevice);
  glFinish();
}

void ShaderStageFrame() {
  ShaderStageRender();
  ShaderStagePresent();
}

void BM_ShaderStageFrame(benchmark::State& state) {
  if (!StageReady()) {
    state.SkipWithError("the stage could not be set up");
    return;
  }
  ShaderStageFrame();  // the effects and the shader targets made
  for (auto _ : state) ShaderStageFrame();
  D3DSURFACE_DESC back{};
  IDirect3DSurface9* surface = nullptr;
  if (SUCCEEDED(D3DDevice->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &surface))) {
    surface->GetDesc(&back);
    surface->Release();
  }
  state.counters["width"] = back.Width;
  state.counters["height"] = back.Height;
  state.counters["samples"] = back.MultiSampleType;
}
BENCHMARK(BM_ShaderStageFrame)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

void NoPreparation() {}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  if (StageReady()) {
    ShaderStageFrame();
    ShaderSteps_Print(15, NoPreparation, ShaderStageRender, ShaderStagePresent);
    if (!ScreenPasses_Print(D3DDevice, KZ_SOURCE_DATA_DIR "/System/HLSL", 15))
      std::printf("screen passes: the raw side could not be set up\n");
  }
  benchmark::Shutdown();
  return 0;
}
