// Shadows. For now only this: the stencil-shadow screen quad follows the window size.
#pragma once

void Shadow_QuadSet();
