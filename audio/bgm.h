// The DirectMusic music player. For now only start and release.
#pragma once

// Starts the music player on the main window copy (LibInit).
void BGM_Init();
// Releases the music player (engine shutdown).
void BGM_Release();
