// Entry points of this folder that the engine calls before their modules exist.
#include "render/npatch.h"
#include "render/shadow.h"

// Replaced by the N-patch tessellation tables.
bool NPatch_TablesInit() { return true; }
void NPatch_TablesFree() {}

// Replaced by the shadow renderer: its screen quad, the shadow draws of the fixed path and the
// toon stage's texture projection.
void Shadow_QuadSet() {}
void Shadow_BlobDraw() {}
void Shadow_PlanarDraw() {}
void Shadow_StencilDraw() {}
void Toon_TexMatrixSet() {}
