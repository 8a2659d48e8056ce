// Playback of the loaded cut-scene movie.
#pragma once

// One tick of playback: drives every item from its keys and advances the movie's frame.
void MovieUpdate();
// In the 2D pass while the movie plays: its image items whose current key triggers, each
// interpolated and drawn as a quad of its image.
void Movie_ImagesDraw();
