// The main loop's steps on the model table.
#pragma once

// Marks the state of every model that the loader thread has finished as ready (the only place
// where a model loaded by the loader becomes visible to the renderer); once per pass.
void Model3_ReadyMark();
// Releases the models marked for release while the loader's queue is empty; once per tick.
void Model3_Collect();
