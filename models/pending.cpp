// Entry points and tables of this folder that the main loop, the animation step and the engine
// shutdown use before their modules exist.
#include "models/kzb.h"
#include "models/kzo.h"
#include "models/obj2.h"

// Replaced by the part animations.
void Obj2_UpdateAll() {}
void Obj2_FrameAdvance(int) {}
void Obj2_DataFree(OBJ2_DATA* data) { delete data; }
void Obj2_DrawFree(OBJ2_DRAW* draw) { delete draw; }
// Replaced by the 2D bone models.
KZB_OBJECT* KZB_Table[KZB_SLOT_MAX] = {};
void KZB_Update() {}
void KZB_FrameAdvance(int) {}
void KZB_FreeAll() {}
// Replaced by the hierarchical objects.
KZO_OBJECT* KZO_Table[KZO_SLOT_MAX] = {};
KZO_DRAW* KZO_DrawTable[KZO_SLOT_MAX] = {};
// Until the KZO objects exist no slot has one.
bool KZO_PlacementGet(int, KZO_PLACEMENT*) { return false; }
void Obj2_DrawAll() {}
void KZO_Update() {}
void KZO_FrameAdvance(int) {}

// Replaced by the KZB loader's textures; until then they stay empty.
IDirect3DTexture9* KZB_Textures[KZB_SLOT_MAX][KZB_TEXTURE_MAX] = {};
