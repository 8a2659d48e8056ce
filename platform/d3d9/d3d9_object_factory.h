// Makes the objects a device hands out: textures, surfaces, buffers, state blocks and programs.
// The device's core holds its factory, so every object a device or one of its objects makes (a
// texture's level surfaces too, even once the device is gone) is of the device's kind. The GL
// device makes the shared classes; the recording device makes subclasses that record each call
// and then run the shared rule (d3d9_recording_resources.cpp).
//
// The factories are immutable and live for the whole program (they are never destroyed), so any
// thread may use them.
#pragma once

#include "d3d9/d3d9_program.h"
#include "d3d9/d3d9_resources.h"
#include "d3d9/d3d9_state_block.h"

namespace kzd3d9 {

class ObjectFactory {
 public:
  virtual Texture* NewTexture(DeviceCore* core, UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format,
                              D3DPOOL pool) const = 0;
  virtual CubeTexture* NewCubeTexture(DeviceCore* core, UINT edge, UINT levels, DWORD usage, D3DFORMAT format,
                                      D3DPOOL pool) const = 0;
  virtual VertexBuffer* NewVertexBuffer(DeviceCore* core, UINT length, DWORD usage, DWORD fvf, D3DPOOL pool) const = 0;
  virtual IndexBuffer* NewIndexBuffer(DeviceCore* core, UINT length, DWORD usage, D3DFORMAT format,
                                      D3DPOOL pool) const = 0;
  // A standalone surface (back buffer, depth-stencil or offscreen).
  virtual Surface* NewSurface(DeviceCore* core, SurfaceKind kind, UINT width, UINT height, D3DFORMAT format,
                              D3DPOOL pool, D3DMULTISAMPLE_TYPE multiSample, DWORD quality,
                              bool countsAsDefault) const = 0;
  // The surface of one level (and face) of a texture; owner is the texture's interface.
  virtual Surface* NewLevelSurface(DeviceCore* core, TextureStore* container, IDirect3DBaseTexture9* owner, UINT face,
                                   UINT level) const = 0;
  virtual StateBlock* NewStateBlock(DeviceCore* core) const = 0;
  virtual D3D9Program* NewProgram(DeviceCore* core, const char* vertexSource, const char* fragmentSource) const = 0;

 protected:
  ~ObjectFactory() = default;  // never destroyed through the interface
};

// The factory that makes the given classes, each the shared class or one derived from it with the
// shared constructors.
template <class TextureT, class CubeTextureT, class VertexBufferT, class IndexBufferT, class SurfaceT,
          class StateBlockT, class ProgramT>
class ObjectFactoryOf final : public ObjectFactory {
 public:
  Texture* NewTexture(DeviceCore* core, UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format,
                      D3DPOOL pool) const override {
    return new TextureT(core, width, height, levels, usage, format, pool);
  }
  CubeTexture* NewCubeTexture(DeviceCore* core, UINT edge, UINT levels, DWORD usage, D3DFORMAT format,
                              D3DPOOL pool) const override {
    return new CubeTextureT(core, edge, levels, usage, format, pool);
  }
  VertexBuffer* NewVertexBuffer(DeviceCore* core, UINT length, DWORD usage, DWORD fvf, D3DPOOL pool) const override {
    return new VertexBufferT(core, length, usage, fvf, pool);
  }
  IndexBuffer* NewIndexBuffer(DeviceCore* core, UINT length, DWORD usage, D3DFORMAT format,
                              D3DPOOL pool) const override {
    return new IndexBufferT(core, length, usage, format, pool);
  }
  Surface* NewSurface(DeviceCore* core, SurfaceKind kind, UINT width, UINT height, D3DFORMAT format, D3DPOOL pool,
                      D3DMULTISAMPLE_TYPE multiSample, DWORD quality, bool countsAsDefault) const override {
    return new SurfaceT(core, kind, width, height, format, pool, multiSample, quality, countsAsDefault);
  }
  Surface* NewLevelSurface(DeviceCore* core, TextureStore* container, IDirect3DBaseTexture9* owner, UINT face,
                           UINT level) const override {
    return new SurfaceT(core, container, owner, face, level);
  }
  StateBlock* NewStateBlock(DeviceCore* core) const override { return new StateBlockT(core); }
  D3D9Program* NewProgram(DeviceCore* core, const char* vertexSource, const char* fragmentSource) const override {
    return new ProgramT(core, vertexSource, fragmentSource);
  }
};

// The factory of the shared classes (the GL device's).
const ObjectFactory& SharedObjectFactory();

}  // namespace kzd3d9
