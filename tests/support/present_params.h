// Presentation parameters of the small windowed devices the tests create.
#pragma once

#include <d3d9.h>

// A windowed back buffer of this size with one buffer, discard swapping, no present wait and
// (unless depth is false) a D24S8 depth-stencil surface.
inline D3DPRESENT_PARAMETERS WindowedParams(UINT width, UINT height, D3DFORMAT format = D3DFMT_X8R8G8B8,
                                            bool depth = true) {
  D3DPRESENT_PARAMETERS pp{};
  pp.BackBufferWidth = width;
  pp.BackBufferHeight = height;
  pp.BackBufferFormat = format;
  pp.BackBufferCount = 1;
  pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
  pp.Windowed = TRUE;
  pp.EnableAutoDepthStencil = depth ? TRUE : FALSE;
  pp.AutoDepthStencilFormat = depth ? D3DFMT_D24S8 : D3DFMT_UNKNOWN;
  pp.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
  return pp;
}
