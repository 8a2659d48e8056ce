// Engine-wide stubs that belong to no single record.
#pragma once

namespace KZ_Lib {
struct MODEL3_DATA;
}

// Keeps nothing and returns false; the KZP, KZM and KZO loaders call it for every further motion
// name they read.
bool Motion_NameAdd(KZ_Lib::MODEL3_DATA* model, int index, const char* name);
// Does nothing; the hierarchical-object update calls it.
void KZO_FrameHook();
