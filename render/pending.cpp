// Entry points of this folder that the engine calls before their modules exist.
#include "render/render_settings.h"
#include "render/texture_font.h"

void Fade_LevelSet(float level) {}
void App_FontDelete() {}
