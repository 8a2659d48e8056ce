// Playback of the loaded cut-scene movie (Movie, scene/kzv_movie.h): once per tick, before the
// other animations advance, MovieUpdate drives every item from its keys, fires sounds and key
// effects, advances the frame and at the end chains, loops or ends the movie. Main thread only;
// nothing here allocates per tick.
//
// Values read from keys are checked where they are used: a sound key plays only an entry that was
// loaded (1 to sound count - 1), a model or bone-model motion only one the model has, a bone model
// only a slot below 32; a key outside an item's keys drives nothing.
#pragma once

// One tick of playback. Nothing while no movie is loaded. At the end frame the media stops; the
// movie then chains to its next file (chain mode 1), loops (loop flag 1 in run mode 8) or ends:
// state 2, cleared.
void MovieUpdate();
// The key span (current key, next key) and factor of every item for the current frame.
void MovieKeyUpdate();
// The interpolated values of item index at key k and factor t (Catmull-Rom over the keys around
// k, clamped at the ends); nothing for an index or key out of range.
void MovieItemInterpolate(int index, int key, float t);
// The frame tables of the bone-model, model and placed-effect items: for each movie frame the
// animation frame, wrapping at the length of the motion (or looping effect) the key names; a
// non-looping effect holds its last frame.
void MovieFrameTableBuild();
// In the 2D pass while the movie plays: its image items whose current key triggers, each
// interpolated and drawn as a quad of its image.
void Movie_ImagesDraw();
