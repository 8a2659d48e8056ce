// What the DirectMusic stand-in can tell beyond an HRESULT, for the engine's log.
#pragma once

// The General MIDI sound font files the synthesiser looks for, in order, separated by ", " (a
// MIDI load answers DMUS_E_NO_SOUNDFONT when none of them loads).
const char* DirectMusic_SoundFontFiles();
