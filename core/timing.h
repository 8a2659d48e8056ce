// The pause counter and the frame-rate meter's count (core/timing.cpp), which the main loop,
// the application frame and the workers read.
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
