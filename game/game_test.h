// Test seam of the game: what a test needs to reach states and timings that normal play does not
// (scene states 1-9 and 13-19, the melee hero). Not a game feature: the game never calls it.
//
// Contract:
// - GameTest_Force writes the scene state, the game-over flag and the stage counter of Game;
//   a negative value leaves that field as it is.
// - GameTest_ShooterModeForce (0 or 1) makes every stage set-up use that mode instead of 1;
//   -1 ends the forcing.
// - GameTest_RandSeed seeds the engine's Rand and RandF.
// - GameTest_Tick runs one fixed tick as the main loop runs it (the game's tick, the animation
//   step, the fade step, the key-edge step, the model collection); GameTest_Pass runs one whole
//   pass of the loop (owed ticks, per-frame updates, the draw and present).
// - GameTest_LoaderWait returns once the loader thread's queue is empty and nothing is loading
//   (at once when the loader does not run).
// - GameTest_SceneAllocFail makes the next count scene allocations fail.
// - GameTest_SoundPlays (number) counts the plays GameMain::PlaySE made of a game sound number
//   since the last GameTest_SoundPlaysClear; GameTest_SoundPlayed is PlaySE's report of one.
// - GameTest_TickObserverSet: the function is called at the end of every game tick with the
//   tick's number (counting from 1); null removes it.
// - GameTest_SetupObserverSet: the function is called as each stage set-up begins, before it
//   loads anything; null removes it.
#pragma once

#include <cstdint>

void GameTest_Force(int32_t sceneState, int32_t gameOverFlag, int32_t stageCounter);
void GameTest_ShooterModeForce(int32_t mode);
int32_t GameTest_ShooterModeForced();  // the forced mode, or -1
void GameTest_RandSeed(unsigned seed);
void GameTest_Tick();
void GameTest_Pass();
void GameTest_LoaderWait();
void GameTest_SceneAllocFail(int32_t count);
void GameTest_SoundPlayed(int32_t number);
int32_t GameTest_SoundPlays(int32_t number);
void GameTest_SoundPlaysClear();
void GameTest_TickObserverSet(void (*observer)(int32_t tick));
void GameTest_SetupObserverSet(void (*observer)());
// Called by the tick hook, and by the stage set-up.
void GameTest_TickNotify();
void GameTest_SetupNotify();
