// The model renderer. Stand-in until the renderer's issue: the static object and the entry
// points the application frame calls.
#pragma once

struct MODEL_RENDERER {
  MODEL_RENDERER();
  ~MODEL_RENDERER();  // releases the effect slots and the draw lists
};

extern MODEL_RENDERER ModelRenderer;

// At every device reset: releases the effect slots and the shader targets and flags the slots for
// loading.
void Shader_Release();
