// Test seams of the sound layer: a capture sink in place of the audio device, and what the
// mixer is doing.
//
// With the capture sink installed, the mixer made next (by DirectSoundCreate or the music
// performance, once no mixer exists) opens no audio device and mixes only when
// DSound_CapturePull asks: the test decides how much time passes. A mixer that exists already
// keeps its device; the mixer goes away with the last device, buffer or performance using it.
#pragma once

#include <cstddef>

void DSound_CaptureInstall(bool on);
// Mixes frames of interleaved stereo float (left, right) from the capture mixer into out, in
// periods of DSound_MixPeriodFrames(). False, with silence, when no capture mixer exists.
bool DSound_CapturePull(float* stereo, size_t frames);
int DSound_MixRate();
int DSound_MixPeriodFrames();
// Voices of the current mixer that play now (0 without a mixer).
int DSound_PlayingVoices();
bool DSound_MixerExists();
// While non-null, the music synthesiser looks for its sound font at this path only (a path that
// does not exist: a MIDI load without a sound font); nullptr restores Debian's sound fonts.
void DMusic_SoundFontOverride(const char* path);
