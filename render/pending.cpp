// Entry points of this folder that the engine calls before their modules exist.
#include "render/shader_targets.h"

// Replaced by the shader path: until then a shader frame draws no 3D image.
void RenderHLSL() {}
