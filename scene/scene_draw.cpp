// The scene folder's side of the shader path's calls (render/scene_draw.h).
#include "render/scene_draw.h"

#include "core/kz.h"
#include "scene/effect.h"
#include "scene/kzc.h"

void Render_EffectsDraw3D() { Effect.Draw3D(); }

bool Render_SceneLoaded() { return Scene && Scene->Loaded; }
