// Entry points and tables of this folder that the main loop, the animation step and the engine
// shutdown use before their modules exist.
#include "models/kzb.h"
#include "models/kzo.h"
#include "models/obj2.h"

KZB_OBJECT* KZB_Table[KZB_SLOT_MAX] = {};
void KZB_Update() {}
void KZB_FrameAdvance(int) {}
void KZB_FreeAll() {}

// The KZB textures; they stay empty until the KZB loader exists.
IDirect3DTexture9* KZB_Textures[KZB_SLOT_MAX][KZB_TEXTURE_MAX] = {};
