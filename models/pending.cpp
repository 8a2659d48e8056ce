// Entry points of this folder that the main loop and the engine shutdown call before their
// modules exist.
#include "models/animation_step.h"
#include "models/chara_object.h"
#include "models/kzb.h"
#include "models/kzo.h"
#include "models/lib_data_loader.h"
#include "models/model3.h"
#include "models/model3_loop.h"
#include "models/obj2.h"

void Model3_ReadyMark() {}
void Model3_Collect() {}
void Motion_FrameAdvance() {}
void Model3_PoseUpdate() {}
void Obj2_UpdateAll() {}
void Obj2_DataFree(OBJ2_DATA* data) { delete data; }
void Obj2_DrawFree(OBJ2_DRAW* draw) { delete draw; }
void KZB_Update() {}
void KZB_FreeAll() {}
void KZO_Update() {}

void LibDataLoader_Create(LIB_DATA_LOADER* loader) {}
void LibDataLoader_Destroy(LIB_DATA_LOADER* loader) {}
void Model3_FreeAll() {}
void CharaObject_FreeAll() {}
