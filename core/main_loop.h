// The main loop's values that other modules read, and the pause counter.
#pragma once

#include <atomic>

// Frames drawn since the frame-rate meter last started a second (reset to 0 once per second).
// Workers of the thread pool read it on their own threads, hence atomic.
extern std::atomic<int> FrameMeterCount;

// Nested pause: true adds one, false takes one away; the application is active while the count
// is 0. The application timer stops when a pause begins and starts again when the last one ends
// (while frames are moving).
void App_Pause(bool pause);
int App_IsActive();  // 1 while not paused
int App_IsReady();   // 1 once LibInit has finished

// Per tick, right after the game's tick: the movie, the part animations, the 2D bone models, the
// effect instances and particles, the hierarchical objects and the models' frames, in this order.
// Nothing while a stage is being set up or a video plays in the media window.
void Motion_FrameAdvance();

// Test seams: one fixed tick as the loop runs it (the game's tick, the animation step, the fade
// step, the key-edge step, the model collection), and one whole pass without a message (the owed
// ticks, the per-frame updates, the draw and present).
void MainLoop_TickRun();
void MainLoop_PassRun();
