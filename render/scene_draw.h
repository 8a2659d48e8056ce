// What the shader path asks of the scene folder: the effects' 3D parts and whether a KZC scene
// is loaded. Declared here for the renderer, defined by the scene (scene/scene_draw.cpp).
#pragma once

// Draws the 3D parts of the effect instances.
void Render_EffectsDraw3D();
// True while a KZC scene is loaded.
bool Render_SceneLoaded();
