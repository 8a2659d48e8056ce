// KZO hierarchical objects.
#pragma once

// Per frame, from the main loop: rebuilds the part matrices of every active slot.
void KZO_Update();
