// Helpers the effect sources share.
#pragma once

// A float truncated to int the way a cast does, held inside ±1e9 (NaN gives 0), so values driven
// far off by velocities or data never overflow the conversion.
int Effect_Trunc(float v);

// Hides an object an instance's binding made and gives its slot back, keeping its model (the
// effect data owns the model). Nothing for an object the effect system does not own.
void Effect_ObjectReturn(int objectId);
