// The model store's steps of the main loop.
#pragma once

// At the start of every pass, before the ticks: marks the state of every model whose load has
// completed as ready. The only place where a model loaded on the loader thread becomes usable.
void Model3_ReadyMark();

// Once per tick: frees the models marked for release, while no load is queued.
void Model3_Collect();
