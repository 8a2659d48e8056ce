// Playback of the loaded cut-scene movie.
#pragma once

// One tick of playback: drives every item from its keys and advances the movie's frame.
void MovieUpdate();
