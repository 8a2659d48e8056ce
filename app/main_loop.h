// The main loop's entry points that other modules call, and the pause counter; the frame meter's
// count the loop drives is declared in core/timing.h.
#pragma once

#include "core/timing.h"
#include "models/model_app.h"

// Nested pause: true adds one, false takes one away; the application is active while the count
// is 0 (App_IsActive, declared in models/model_app.h for the model store's waits). The
// application timer stops when a pause begins and starts again when the last one ends (while
// frames are moving). Defined in app/app_pause.cpp.
void App_Pause(bool pause);

// Per tick, right after the game's tick: the movie, the part animations, the 2D bone models, the
// effect instances and particles, the hierarchical objects and the models' frames, in this order.
// Nothing while a stage is being set up or a video plays in the media window.
void Motion_FrameAdvance();

// Called by the main window's WM_CLOSE: true when the close must wait, because the loop is in a
// tick (the close was taken by a message pump inside it, a model wait of the stage set-up). The
// tick goes on with the device it uses, and the close is posted again once the tick has ended.
bool MainLoop_CloseDefer();

// Test seams: one fixed tick as the loop runs it (the game's tick, the animation step, the fade
// step, the key-edge step, the model collection), and one whole pass without a message (the owed
// ticks, the per-frame updates, the draw and present).
void MainLoop_TickRun();
void MainLoop_PassRun();
