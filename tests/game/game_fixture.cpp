// The game test fixture and the program's engine start.
#include "game_fixture.h"

#include "models/model3_loop.h"
#include "render/text_queue.h"

namespace {

// Starts the engine once for the whole test program as a global environment, before any test runs;
// if LibInit fails, the set-up fails.
class EngineEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    ASSERT_TRUE(KZ.LibInit(nullptr));
    KZ.ScreenScaling = 1;
    KZ.LightFlag = 0;
    KZ.Time_FrameRateSet(60);
  }
};

const auto* const environment = ::testing::AddGlobalTestEnvironment(new EngineEnvironment);

}  // namespace

// Reset comes before the seed, so every test starts from an empty game with Rand seeded at 1.
void GameTest::SetUp() {
  GameReset();
  GameTest_RandSeed(1);
}

void GameTest::GameReset() {
  // The loader thread is waited for first, so its queued work is done before the stage is cleaned
  // up and the scene objects are deleted.
  GameTest_LoaderWait();
  Game.StageCleanup();
  delete Game.Stage;
  delete Game.Ending;
  delete Game.GameOver;
  delete Game.Opening;
  delete Game.Cutscene;
  delete Game.Title;
  Game.Stage = nullptr;
  Game.Ending = nullptr;
  Game.GameOver = nullptr;
  Game.Opening = nullptr;
  Game.Cutscene = nullptr;
  Game.Title = nullptr;
  Game.SceneState = 0;
  Game.StageCounter = 0;
  Game.RoomNumber = 3;
  Game.PrevRoomNumber = -1;
  Game.SavedFacing = 0.0f;
  Game.StartPointName[0] = '\0';
  Game.SavedVelX = Game.SavedVelZ = 0.0f;
  Game.GameOverFlag = 0;
  Game.KillCount = 0;
  Game.Message.Clear();
  GameTest_ShooterModeForce(-1);
  GameTest_SceneAllocFail(0);
  Movie.State = 0;
  Movie.Loaded = 0;
  KZ.FadeLevel = KZ.FadeStep = 0.0f;
  std::memset(KZ.KeyState, 0, sizeof KZ.KeyState);
  std::memset(KZ.KeyEdge, 0, sizeof KZ.KeyEdge);
  KZ.MouseState = {};
  TextQueue.Items.clear();
}

// Stops as soon as FadeLevel is exactly 1.0; a limit of 0 ticks nothing and only reports the
// current level.
bool GameTest::TickToFullFade(int limit) {
  for (int i = 0; i < limit && KZ.FadeLevel != 1.0f; ++i) GameTest_Tick();
  return KZ.FadeLevel == 1.0f;
}

bool GameTest::TickToFadedOut(int limit) {
  for (int i = 0; i < limit && KZ.FadeLevel != 0.0f; ++i) GameTest_Tick();
  return KZ.FadeLevel == 0.0f;
}

void GameTest::ModelsReady() {
  // The loader must be idle before the models are marked ready.
  GameTest_LoaderWait();
  Model3_ReadyMark();
}

void GameTest::BootAndStage() {
  Game.SceneState = 0;
  GameTest_Tick();  // boot
  GameTest_Tick();  // stage set-up
  ModelsReady();
}

std::vector<Chara::Base*> GameTest::ActiveOfType(int type) {
  std::vector<Chara::Base*> out;
  // Null and inactive slots are skipped; the result keeps the order of Game.Charas.
  for (Chara::Base* c : Game.Charas)
    if (c && c->Active && c->CharaType == type) out.push_back(c);
  return out;
}
