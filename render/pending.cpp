// Entry points of this folder that the engine calls before their modules exist.
#include "render/frame_render.h"
#include "render/model_renderer.h"
#include "render/npatch.h"
#include "render/shadow.h"

// Replaced by the model renderer: its construction and counters, and the shader release.
MODEL_RENDERER::MODEL_RENDERER() {}
MODEL_RENDERER::~MODEL_RENDERER() {}
void Shader_Release() {}
int Render_TriangleCountGet() { return ModelRenderer.TrianglesDrawn; }

// Replaced by the N-patch tessellation tables.
bool NPatch_TablesInit() { return true; }
void NPatch_TablesFree() {}

// Replaced by the shadow renderer's screen quad.
void Shadow_QuadSet() {}

// Replaced by the frame render (3D pass, 2D pass, post effects).
void RenderFrame() {}
