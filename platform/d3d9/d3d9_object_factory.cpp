// The factory of the shared classes, which the GL device makes.
#include "d3d9/d3d9_object_factory.h"

namespace kzd3d9 {

const ObjectFactory& SharedObjectFactory() {
  static const ObjectFactoryOf<Texture, CubeTexture, VertexBuffer, IndexBuffer, Surface, StateBlock, D3D9Program>
      factory;
  return factory;
}

}  // namespace kzd3d9
