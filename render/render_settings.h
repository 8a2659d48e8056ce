// Render settings: light, ambient and the screen fade level.
#pragma once

// Hands the fade level to the frame's fade quad; stores it only when it changed.
void Fade_LevelSet(float level);
