// What the benchmarks that race the Direct3D 9 device against raw GL share: the device they both
// draw on, the checker texture, and the raw side's program, texture and off-screen target.
#pragma once

#include <d3d9.h>
#include <epoxy/gl.h>

#include <vector>

// A windowed HAL device of w x h with an X8R8G8B8 back buffer, a D24S8 depth buffer and no
// V-sync; null when the device cannot be created.
IDirect3DDevice9* BenchDeviceCreate(IDirect3D9* d3d, UINT width, UINT height);

// The 64 x 64 checker both sides sample, as A8R8G8B8 texels.
std::vector<D3DCOLOR> BenchCheckerTexels();
// A managed 64 x 64 texture holding the texels; null on failure.
IDirect3DTexture9* BenchTextureCreate(IDirect3DDevice9* device, const std::vector<D3DCOLOR>& texels);

// On the raw side (the device's context current): a linked program, 0 when compiling or linking
// fails; a linear-filtered 64 x 64 RGBA8 texture of the texels; and a w x h RGB8 colour plus
// depth-stencil framebuffer, left bound.
GLuint RawProgramLink(const char* vertexSource, const char* fragmentSource);
GLuint RawTextureCreate(const std::vector<D3DCOLOR>& texels);
void RawFramebufferCreate(GLsizei width, GLsizei height, GLuint* color, GLuint* depth, GLuint* framebuffer);
