// The device states every frame starts from, the 3D-pass switch and the culling rule of one
// object, shared by the frame render and the shader path.
#pragma once

// The default device states of the fixed path and the shader path (filters, stage 0 modulate,
// depth, blending, alpha test off, wrap addressing).
void Render_DefaultStates();
// The 3D-pass switch: while 0 the fixed path draws no models and no shadows.
void Render_3DPassSet(int on);
int Render_3DPassGet();

// The culling rule of one object position: depth below -5 or above 500, x more than 128 outside
// the width, y above -64, or the point 5 units higher more than 64 below the height. Projected
// coordinates are in the frame the screen projection returns.
bool Render_CullTest(float x, float y, float depth, float aboveY, float width, float height);
