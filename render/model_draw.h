// The model draws: one material of one object's model (the draw lists and the shader passes), and
// every material of one model (KZO parts and the whole-model routines of the shader path). Both
// draw through the same per-mode code (render/mode_draw.h); the caller sets the world transform.
#pragma once

#include "models/model3.h"
#include "render/model_renderer.h"

// Draws the entry's material in the way its model's draw mode asks for: prologue (fill mode,
// blend mode, Z writing, lighting), the pass filter, alpha test, texture, toon stage and
// specular, the mode's draw, the points and lines of the material, then FILLMODE SOLID, blend
// mode 0 and stage 0 unbound. Nothing, and no state touched, for a missing or hidden model or one
// without faces.
void Model3_MaterialDraw(DRAW_ITEM item);

// Draws every material of the model. With a KZO slot of 0 or more, the model is the part model
// of that slot and part and its textures come from the slot's part texture table; with slot -1
// the second argument is the model id. The blend mode and Z writing are left as they are.
void Model3_Draw(int kzoSlot, int partOrModelId, MODEL3_DATA* model);
