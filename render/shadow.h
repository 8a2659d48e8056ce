// Shadows. For now only these: the stencil-shadow screen quad that follows the window size, the
// three shadow draws of the fixed path and the toon stage's texture projection.
#pragma once

void Shadow_QuadSet();
void Shadow_BlobDraw();
void Shadow_PlanarDraw();
void Shadow_StencilDraw();
// Stage 1's texture transform from the light, set before the fixed-path scene when the toon ramp
// is loaded.
void Toon_TexMatrixSet();
