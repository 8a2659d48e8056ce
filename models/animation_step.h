// The per-tick and per-frame animation steps.
#pragma once

#include "models/model3.h"

// One tick of every ready model: its frame, its motion's end rule, the cross-fade weight and the
// uv scrolling. The last step of Motion_FrameAdvance (app/main_loop.h).
void Model3_FrameAdvance();
// Per pass after the ticks: model poses and object matrices.
void Model3_PoseUpdate();

// One tick of uv scrolling: the scroll offsets of every scrolling material move by their speeds
// (thousandths per tick).
void Model3_UVScroll(MODEL3_DATA* model);
