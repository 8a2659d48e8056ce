// The scene state machine, the tick and the stage clean-up.
#include <new>

#include "core/d3dapp.h"
#include "core/kz.h"
#include "game/game_main.h"
#include "game/game_test.h"
#include "game/scenes.h"
#include "models/chara_object.h"
#include "models/model3.h"
#include "render/image_table.h"
#include "scene/effect.h"

namespace {

int g_allocFailures = 0;  // test seam: scene allocations still to fail

// Allocates and constructs a scene; null (logged) when that fails. The constructor writes the
// next scene state, so a failed allocation leaves the state where it was and is retried.
template <class T>
T* SceneCreate(const char* name) {
  T* scene = nullptr;
  if (g_allocFailures > 0)
    --g_allocFailures;
  else
    scene = new (std::nothrow) T();
  if (!scene) KZ.Log_Print("*** Error *** %s を作成できませんでした。", name);
  return scene;
}

template <class T>
void SceneDelete(T*& scene) {
  delete scene;
  scene = nullptr;
}

}  // namespace

void GameTest_SceneAllocFail(int32_t count) { g_allocFailures = count; }

void GameMain::MouseLook() {
  HWND active = GetActiveWindow();
  if (active && active == D3DApp.MainWindow) {
    // The motion since the last tick is the cursor's distance from the point it was put back to.
    POINT p{};
    GetCursorPos(&p);
    LookDeltaX = static_cast<float>(p.x - 640) * 0.5f;
    LookDeltaY = static_cast<float>(p.y - 360) * 0.5f;
    SetCursorPos(640, 360);
    ShowCursor(FALSE);
  } else {
    LookDeltaX = LookDeltaY = 0.0f;
    ShowCursor(TRUE);
  }
}

void GameMain::SceneStep() {
  switch (SceneState) {
    case 0: Boot(); break;
    case 1:
      if ((Title = SceneCreate<TitleScene>("TitleScene"))) StageCounter = 0;
      break;
    case 2:
      if (Title)
        Title->Tick();
      else
        SceneState = 1;
      break;
    case 3:
      SceneDelete(Title);
      SceneState = 4;
      break;
    case 4: Opening = SceneCreate<OpeningScene>("OpeningScene"); break;
    case 5:
      if (Opening)
        Opening->Tick();
      else
        SceneState = 4;
      break;
    case 6:
      SceneDelete(Opening);
      SceneState = 10;
      break;
    case 7: Cutscene = SceneCreate<MovieScene>("MovieScene"); break;
    case 8:
      if (Cutscene)
        Cutscene->Tick();
      else
        SceneState = 7;
      break;
    case 9:
      StageCleanup();
      SceneDelete(Cutscene);
      SceneState = StageCounter == 9 ? 17 : 10;
      break;
    case 10:
      if (Stage) {
        StageCleanup();
        SceneDelete(Stage);
      }
      if ((Stage = SceneCreate<StageScene>("StageScene"))) Stage->Setup();
      break;
    case 11: break;
    case 12:
      if (Stage)
        Stage->Tick();
      else
        SceneState = 10;
      break;
    case 13:
      StageCleanup();
      if (GameOverFlag) {
        SceneState = 14;
      } else {
        SceneDelete(Stage);
        ++StageCounter;
        SceneState = 7;
      }
      break;
    case 14: GameOver = SceneCreate<GameOverScene>("GameOverScene"); break;
    case 15:
      if (GameOver)
        GameOver->Tick();
      else
        SceneState = 14;
      break;
    case 16:
      StageCleanup();
      SceneDelete(GameOver);
      SceneState = 1;
      break;
    case 17: Ending = SceneCreate<EndingScene>("EndingScene"); break;
    case 18:
      if (Ending)
        Ending->Tick();
      else
        SceneState = 17;
      break;
    case 19:
      StageCleanup();
      SceneDelete(Ending);
      SceneState = 1;
      break;
  }
}

void GameMain::Tick() {
  MouseLook();
  PendingModelSettingsApply();
  SceneStep();
  for (Chara::Base* c : Charas) CharaInputStep(c);
  for (size_t i = 0; i < Charas.size(); ++i) {
    Chara::Base* c = Charas[i];
    if (c && c->RemoveRequest) {
      c->RemoveRequest = 0;
      ReleaseChara(static_cast<int32_t>(i));
    }
  }
  Shots.Update();
  LookDeltaX = LookDeltaY = 0.0f;
}

void GameMain::StageCleanup() {
  ReleaseAllCharas();
  Effect.DataReleaseAll();
  Effect.InstanceDeleteAll();
  Image_ReleaseAll();
  // The shots' effect objects go with the objects below: drop the shots first.
  Shots.Clear();
  // The loader thread writes into the models it loads: free them only once it is idle.
  LibDataLoader_Drain(&SysState.LibDataLoader);
  Model3_FreeAll();
  for (int i = 0; i < CharaObject_Count(); ++i) CharaObject_Release(i);
  CharaObject_FreeAll();
  Weapons.clear();
  PendingModelSettings.clear();
  PlayerIndex = -1;
}
