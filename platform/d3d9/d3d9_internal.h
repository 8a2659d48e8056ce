// What the D3DX layer (effects, fonts, meshes, texture files) needs from the device beyond the
// Direct3D 9 interface: drawing with its own GLSL programs, the GL names of textures, and the GL
// context. Not for engine code.
//
// Threads: every function here is for the thread that created the device (the main thread),
// except the D3D9_ProgramSet* functions, which only store values and may be called anywhere as
// long as no draw runs at the same time.
//
// Recording devices accept everything: programs are not compiled (creation succeeds, uniforms are
// found by reading the declarations of the sources), calls are recorded ("ProgramCreate",
// "ProgramUse", "ProgramSet"), D3D9_TextureGLName gives 0 and D3D9_MakeCurrent false.
//
// ---- GLSL programs ----
//
// Sources carry no #version line: the device compiles them as GLSL 3.30 core behind a prelude of
// its own, and appends the main function that runs the program's main. Names starting with kz_
// belong to the device.
//
// Vertex program (optional). The prelude declares the vertex attributes, bound by semantic so any
// vertex format (FVF or declaration) feeds it:
//   vec4 kz_Position, kz_BlendWeight, kz_BlendIndices (UBYTE4 as 0..255), kz_Color0 (diffuse),
//   kz_Color1 (specular), kz_TexCoord0 .. kz_TexCoord7, kz_Tangent, kz_Binormal; vec3 kz_Normal.
// D3DCOLOR data arrive as 0..1 in R, G, B, A order. An attribute the vertex format lacks reads
// (1,1,1,1) for kz_Color0, (0,0,0,0) for kz_Color1 and (0,0,0,1) otherwise. The program writes
// gl_Position in Direct3D clip space (x, y in -w..w with y up, z in 0..w); the device adds the
// Direct3D pixel-centre offset and maps it to GL. Varyings to the fragment program are the
// program's own.
//
// Fragment program (required). The prelude declares `vec4 kz_FragColor`, which the program
// writes. After the program's main the device applies the alpha test of the render states
// (ALPHATESTENABLE, ALPHAFUNC, ALPHAREF), so alpha test holds under every program.
// A fragment program given without a vertex program is drawn over the fixed-function vertex
// stage (transforms, lighting, texture coordinate generation and texture transforms of the
// device states, pre-transformed vertices included). It then reads the globals
//   vec4 kz_Color0, kz_Color1   the diffuse and specular colours of the vertex stage (flat or
//                               Gouraud by D3DRS_SHADEMODE),
//   vec4 kz_TexCoord[8]         the texture coordinates of stages 0..7 (TEXCOORDINDEX and
//                               TEXTURETRANSFORMFLAGS applied),
// which are set before its main runs.
//
// Uniforms: every `uniform` the sources declare (not kz_). Values are kept by the program and
// applied at each draw that uses it, so they may be set between draws. Matrices are given in
// Direct3D layout; in GLSL `v * M` multiplies the row vector v as mul(v, M) does. A sampler
// (`uniform sampler2D` or `samplerCube`) reads the texture of a device stage (0..15, stage 0
// unless set): the texture set with SetTexture and the sampler states set with SetSamplerState
// on that stage. Stages without a texture read white.
#pragma once

#include <d3d9.h>

#include <string>

struct D3D9Program;  // a compiled program of one device

// Compiles a program. vertexSource may be null (fixed-function vertex stage). On failure gives
// D3DERR_INVALIDCALL and, when errors is given, the compiler's text.
HRESULT D3D9_ProgramCreate(IDirect3DDevice9* device, const char* vertexSource, const char* fragmentSource,
                           D3D9Program** program, std::string* errors);
void D3D9_ProgramRelease(D3D9Program* program);
// Draws after this use the program; null goes back to the fixed-function emulation.
HRESULT D3D9_ProgramUse(IDirect3DDevice9* device, D3D9Program* program);
// True when the sources declare a uniform of that name (for arrays, the name without [...]).
bool D3D9_ProgramHasUniform(D3D9Program* program, const char* name);
// count values: floats for float, vecN and their arrays (in order), ints for int, bool and ivecN,
// 4x4 matrices for mat4 and mat4 arrays. An unknown name gives D3DERR_INVALIDCALL.
HRESULT D3D9_ProgramSetFloats(D3D9Program* program, const char* name, const float* values, UINT count);
HRESULT D3D9_ProgramSetInts(D3D9Program* program, const char* name, const int* values, UINT count);
HRESULT D3D9_ProgramSetMatrices(D3D9Program* program, const char* name, const D3DMATRIX* values, UINT count);
HRESULT D3D9_ProgramSetSamplerStage(D3D9Program* program, const char* name, DWORD stage);

// The GL texture of one of the device's textures (2D or cube), made and uploaded on demand.
// 0 for the recording device, off the main thread, or for a null texture.
unsigned D3D9_TextureGLName(IDirect3DBaseTexture9* texture);

// Makes the device's GL context current on the calling (main) thread; false for the recording
// device or another thread. After GL calls of its own the caller gives the device
// D3D9_GlStateChanged, because the device keeps a copy of the GL state to skip redundant calls.
bool D3D9_MakeCurrent(IDirect3DDevice9* device);
void D3D9_GlStateChanged(IDirect3DDevice9* device);
