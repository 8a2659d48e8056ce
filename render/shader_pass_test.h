// Test seams of the shader path: a function called as each step of a shader frame ends, so a
// benchmark can fence the GL work and time the steps one by one (null, the default, calls
// nothing); and the switch of the work the picture does not need, so that a test can draw a frame
// with it and without it and compare.
#pragma once

enum SHADER_PASS : int {
  SHADER_PASS_SETUP,           // the default states and the effect's common parameters
  SHADER_PASS_SHADOW_MAP,      // depth from the light
  SHADER_PASS_SCENE,           // the lit scene
  SHADER_PASS_REFLECTION,      // the scene copy and the pseudo reflection's materials
  SHADER_PASS_FIXED_3D,        // the engine's effects and the game's 3D hook
  SHADER_PASS_DEPTH_OF_FIELD,  // the blur amount from the view depth
  SHADER_PASS_BLOOM,           // the glowing materials and their shrunk copies
  SHADER_PASS_BLEND,           // the scene blurred by depth, plus the bloom
  SHADER_PASS_POST_EFFECT,     // the post effect onto the back buffer
  SHADER_PASS_COUNT
};

void ShaderPass_MarkSet(void (*mark)(SHADER_PASS pass));

// On (the default): the pseudo reflection copies only the part of the scene target it reads; the
// scene pass draws the items that hide what lies behind them nearest first; the depth-of-field and
// bloom passes take vertex programs that work out only what their fragments read. Off: the whole
// target is copied and every item is drawn in list order, through the scene's vertex program. The
// picture is the same.
void ShaderPass_WorkSavingSet(bool on);
