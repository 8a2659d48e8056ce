// The game's test seam (game/game_test.h).
#include "game/game_test.h"

#include <cstdlib>

#include "app/main_loop.h"
#include "core/kz.h"
#include "game/game_main.h"

namespace {

// -1 means no mode is forced. Otherwise the value is 0 or 1.
int32_t g_shooterModeForced = -1;
// Plays per game sound number (the game has six).
int32_t g_soundPlays[8] = {};
void (*g_tickObserver)(int32_t) = nullptr;
void (*g_setupObserver)() = nullptr;
// Counts the ticks since the observer was last set.
int32_t g_ticks = 0;

}  // namespace

void GameTest_Force(int32_t sceneState, int32_t gameOverFlag, int32_t stageCounter) {
  if (sceneState >= 0) Game.SceneState = sceneState;
  if (gameOverFlag >= 0) Game.GameOverFlag = static_cast<uint8_t>(gameOverFlag);
  if (stageCounter >= 0) Game.StageCounter = stageCounter;
}

// Any positive mode is stored as 1, and any negative one as -1.
void GameTest_ShooterModeForce(int32_t mode) { g_shooterModeForced = mode < 0 ? -1 : (mode ? 1 : 0); }

int32_t GameTest_ShooterModeForced() { return g_shooterModeForced; }

// Rand and RandF draw from the C library's generator.
void GameTest_RandSeed(unsigned seed) { std::srand(seed); }

void GameTest_Tick() { MainLoop_TickRun(); }

void GameTest_Pass() { MainLoop_PassRun(); }

void GameTest_LoaderWait() {
  for (;;) {
    // The queue is read under Model3Lock, the same lock the renderer holds.
    EnterCriticalSection(&KZ.Model3Lock);
    const bool empty = SysState.LibDataLoader.Queue.empty();
    LeaveCriticalSection(&KZ.Model3Lock);
    // A loader that does not run never empties its queue.
    if (empty || SysState.LibDataLoader.State.load() != KZ_Lib::LOADER_RUNNING) return;
    // The queue is polled every millisecond until one of the conditions above is met.
    Sleep(1);
  }
}

void GameTest_SoundPlayed(int32_t number) {
  // Numbers outside 0-7 are not counted.
  if (number >= 0 && number < 8) ++g_soundPlays[number];
}

int32_t GameTest_SoundPlays(int32_t number) { return number >= 0 && number < 8 ? g_soundPlays[number] : 0; }

void GameTest_SoundPlaysClear() {
  for (int32_t& n : g_soundPlays) n = 0;
}

void GameTest_TickObserverSet(void (*observer)(int32_t tick)) {
  g_tickObserver = observer;
  // Setting an observer restarts the count, so its first tick is numbered 1.
  g_ticks = 0;
}

void GameTest_TickNotify() {
  // The increment comes before the call, so the first call gets 1. With no observer, ticks are not
  // counted.
  if (g_tickObserver) g_tickObserver(++g_ticks);
}

void GameTest_SetupObserverSet(void (*observer)()) { g_setupObserver = observer; }

void GameTest_SetupNotify() {
  if (g_setupObserver) g_setupObserver();
}
