// Shadows. Stand-in until the shadow issue: the stencil-shadow screen quad follows the window size.
#pragma once

void Shadow_QuadSet();
