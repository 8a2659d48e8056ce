// Test hook of the window layer.
#pragma once

// Destroys every window, forgets the registered classes, empties the message queue (SDL's
// pending events included) and puts the cursor back to its start state.
void Win32_UiReset();
