// The main loop's entry points that other modules call; the pause counter and the frame meter's
// count it drives are declared in core/timing.h.
#pragma once

#include "core/timing.h"

// Per tick, right after the game's tick: the movie, the part animations, the 2D bone models, the
// effect instances and particles, the hierarchical objects and the models' frames, in this order.
// Nothing while a stage is being set up or a video plays in the media window.
void Motion_FrameAdvance();

// Test seams: one fixed tick as the loop runs it (the game's tick, the animation step, the fade
// step, the key-edge step, the model collection), and one whole pass without a message (the owed
// ticks, the per-frame updates, the draw and present).
void MainLoop_TickRun();
void MainLoop_PassRun();
