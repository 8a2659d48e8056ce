// The per-tick and per-frame animation steps.
#pragma once

#include "models/model3.h"

// Per tick, right after the game's tick: movie, part animations, 2D bone models, effects and
// particles, hierarchical objects and the models' frames.
void Motion_FrameAdvance();
// Per pass after the ticks: model poses and object matrices.
void Model3_PoseUpdate();

// One tick of uv scrolling: the scroll offsets of every scrolling material move by their speeds
// (thousandths per tick).
void Model3_UVScroll(MODEL3_DATA* model);
