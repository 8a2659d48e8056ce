// The texture font of the application frame.
#pragma once

// Deletes the texture font of D3DApp (at WM_CLOSE and at shutdown).
void App_FontDelete();
