// KZB 2D bone models.
#pragma once

// Per frame, from the main loop.
void KZB_Update();
// Frees all 32 slots (shutdown).
void KZB_FreeAll();
