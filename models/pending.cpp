// Entry points of this folder that the main loop calls before their modules exist.
#include "models/animation_step.h"
#include "models/kzb.h"
#include "models/kzo.h"
#include "models/obj2.h"

void Motion_FrameAdvance() {}
void Model3_PoseUpdate() {}
void Obj2_UpdateAll() {}
void Obj2_DataFree(OBJ2_DATA* data) { delete data; }
void Obj2_DrawFree(OBJ2_DRAW* draw) { delete draw; }
void KZB_Update() {}
void KZO_Update() {}
