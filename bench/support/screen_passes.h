// What the benchmarks of the shader frame share: the frame step by step (each step's GL work
// fenced as it ends), and the shader path's screen passes each drawn twice in turn, by the device
// as the engine draws it and by raw GL on the same context with the same pixel program over the
// same textures into a target of the same size (a two-triangle quad from a static buffer, the
// program's uniforms set once), so that the ratio is what the device adds to the pass.
#pragma once

#include <d3d9.h>

// The shader frame by step: rounds frames of frame() (which ends with glFinish), each step's
// wall-clock and processor time (all threads, the driver's rasterisers included, and the drawing
// thread's alone) by its median, then present() timed alone. prepare() runs before each frame,
// outside the figures.
void ShaderSteps_Print(int rounds, void (*prepare)(), void (*frame)(), void (*present)());

// The screen passes beside raw GL: the scene copy, the four bloom copies, the blend's soft and
// glow steps, the blend and the post effect onto the back buffer. Call after a shader frame has
// drawn (the shader targets and both effects loaded). hlslFolder holds HLSL_3D.fx and
// HLSL_2D.fx, whose pixel programs the raw side compiles. Prints each pass's medians of rounds
// alternating runs and their ratio, then the floor of a pass: raw GL's one-tap copy over the square
// target drawn alone and five to a flush; false when the raw side cannot be set up.
bool ScreenPasses_Print(IDirect3DDevice9* device, const char* hlslFolder, int rounds);
