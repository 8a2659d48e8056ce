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
