// The frame render: the 3D scene and the 2D pass of one frame, between BeginScene and EndScene,
// with Model3Lock held throughout (presenting is the caller's). Main thread only.
//
// Order: the shader targets on the first shader frame (a missing colour target or depth surface
// turns the shader mode off, with a log line, and the frame takes the fixed path); nothing more
// while a video plays; effect placement, culling and the draw lists; light 1 and the material;
// the clear; then the shader path (RenderHLSL) or the fixed path (models, shadows, effect 3D
// parts, the game's 3D hook), and last Render2D. While the engine loads, the 3D scene is
// replaced by the cleared background. A BeginScene that fails ends the frame without the 2D pass.
#pragma once

void RenderFrame();
// The 2D pass: KZB objects, part animations, movie images, effect 2D parts and particles, the
// game's 2D hook, the text queue and the fade quad. Called by RenderFrame inside the scene.
void Render2D();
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
