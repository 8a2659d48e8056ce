// The frame-rate meter's count (core/timing.cpp), which the main loop drives and the workers
// read.
#pragma once

#include <atomic>

// Frames drawn since the frame-rate meter last started a second (reset to 0 once per second).
// Workers of the thread pool read it on their own threads, hence atomic.
extern std::atomic<int> FrameMeterCount;
