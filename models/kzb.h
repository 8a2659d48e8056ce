// KZB 2D bone models.
#pragma once

// Per frame, from the main loop.
void KZB_Update();
