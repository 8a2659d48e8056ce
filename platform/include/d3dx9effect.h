// D3DX effects over the platform's effect file format (data/System/HLSL/README.md): techniques
// of passes of GLSL programs, with the render states each pass sets.
#pragma once

#include "d3dx9core.h"
#include "d3dx9math.h"

// Handles are the names themselves: a technique or parameter name may be passed wherever a
// handle is asked for.
typedef const char* D3DXHANDLE;
typedef D3DXHANDLE* LPD3DXHANDLE;

#define D3DXSHADER_DEBUG (1 << 0)
#define D3DXFX_DONOTSAVESTATE (1 << 0)
#define D3DXFX_DONOTSAVESHADERSTATE (1 << 1)
#define D3DXFX_DONOTSAVESAMPLERSTATE (1 << 2)

struct D3DXMACRO {
  LPCSTR Name;
  LPCSTR Definition;
};
typedef const D3DXMACRO* LPD3DXMACRO;
struct ID3DXInclude;
typedef ID3DXInclude* LPD3DXINCLUDE;
struct ID3DXEffectPool;
typedef ID3DXEffectPool* LPD3DXEFFECTPOOL;

struct ID3DXEffect : IUnknown {
  virtual HRESULT GetDevice(LPDIRECT3DDEVICE9* device) = 0;
  // The effect's own copy of a known name, null for an unknown one.
  virtual D3DXHANDLE GetTechniqueByName(LPCSTR name) = 0;
  virtual D3DXHANDLE GetParameterByName(D3DXHANDLE parent, LPCSTR name) = 0;
  virtual D3DXHANDLE GetCurrentTechnique() = 0;
  // An unknown technique leaves the current one and gives D3DERR_INVALIDCALL.
  virtual HRESULT SetTechnique(D3DXHANDLE technique) = 0;
  // Parameter setters: an unknown parameter is ignored (D3DERR_INVALIDCALL). A change made while
  // a pass is active reaches the next draw.
  virtual HRESULT SetBool(D3DXHANDLE parameter, BOOL value) = 0;
  virtual HRESULT SetInt(D3DXHANDLE parameter, INT value) = 0;
  virtual HRESULT SetFloat(D3DXHANDLE parameter, FLOAT value) = 0;
  virtual HRESULT SetFloatArray(D3DXHANDLE parameter, const FLOAT* values, UINT count) = 0;
  virtual HRESULT SetVector(D3DXHANDLE parameter, const D3DXVECTOR4* vector) = 0;
  virtual HRESULT SetMatrix(D3DXHANDLE parameter, const D3DXMATRIX* matrix) = 0;
  virtual HRESULT SetMatrixArray(D3DXHANDLE parameter, const D3DXMATRIX* matrices, UINT count) = 0;
  virtual HRESULT SetTexture(D3DXHANDLE parameter, LPDIRECT3DBASETEXTURE9 texture) = 0;
  // Begin gives the pass count of the current technique and, unless D3DXFX_DONOTSAVESTATE,
  // remembers the render states its passes set; End puts them back.
  virtual HRESULT Begin(UINT* passes, DWORD flags) = 0;
  virtual HRESULT BeginPass(UINT pass) = 0;
  // Ends the active pass, if any, and begins the given one.
  virtual HRESULT Pass(UINT pass) = 0;
  virtual HRESULT CommitChanges() = 0;
  virtual HRESULT EndPass() = 0;
  virtual HRESULT End() = 0;
  virtual HRESULT OnLostDevice() = 0;
  virtual HRESULT OnResetDevice() = 0;

 protected:
  ~ID3DXEffect() = default;
};
typedef ID3DXEffect* LPD3DXEFFECT;

// Loads an effect from its text form (.fx) or its precompiled form (.fxo), told apart by the
// file's contents. On failure *errors (when given) receives the compiler's text. What the GL
// driver's compiler is given is bounded before it sees any of it: an effect whose programs, macros
// expanded, come to more than 256 KiB (kzd3dx9::kMaxExpandedText, counted over every program its
// passes compile), or whose macros take more steps than that to expand, is refused with
// "file(line): error: ..." naming the technique and program.
HRESULT D3DXCreateEffectFromFileA(LPDIRECT3DDEVICE9 device, LPCSTR file, const D3DXMACRO* defines,
                                  LPD3DXINCLUDE include, DWORD flags, LPD3DXEFFECTPOOL pool, LPD3DXEFFECT* effect,
                                  LPD3DXBUFFER* errors);

#define D3DXCreateEffectFromFile D3DXCreateEffectFromFileA
