// The effect system: effect data, playing instances and the particle list.
#pragma once

namespace KZ_Lib {

class EFFECT_SYSTEM {
 public:
  // Advances every playing instance by step frames.
  void InstanceAdvance(float step);
  // One frame of the particle list (the step is not used).
  void ParticleUpdate(float step);
  // Frame render, before culling: every playing instance places the objects its model parts
  // drive (position, rotation, scale, model id; a key's model index is used only when
  // 0 <= index < the effect's model count).
  void InstancesPlace();
  // The instances' 3D parts (fixed-function, world transform identity) and their 2D parts and
  // particles, inside the frame's scene.
  void Draw3D();
  void Draw2D();
  void ParticleDraw();
  // Frees every effect data record and empties the table (shutdown).
  void DataReleaseAll();
  // Releases and removes every instance (shutdown).
  void InstanceDeleteAll();
};

}  // namespace KZ_Lib

extern KZ_Lib::EFFECT_SYSTEM Effect;
