// The frame render: the 3D scene and the 2D pass of one frame.
#pragma once

void RenderFrame();
