// The effect system: effect data, playing instances and the particle list.
#pragma once

#include <cstdint>

namespace KZ_Lib {

// An effect record of the effect table (the fields other modules use).
struct EFFECT_DATA {
  uint8_t Loop = 0;  // 1: an instance that reaches the end starts again
};

// A playing instance of an effect record (the fields other modules use).
struct EFFECT_INSTANCE {
  int32_t DataId = -1;  // the effect record it plays
  float Position[3] = {};
  float Rotation[3] = {};  // degrees
};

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
  // Appends an instance in the given mode (0 screen, 1 world) and gives its id.
  int InstanceCreate(int mode);
  // The instance or null outside 0..count-1.
  EFFECT_INSTANCE* InstanceGet(int id);
  // Sizes the instance's part states to its effect record and makes the objects of its parts.
  void InstanceBind(int id);
  // The effect record or null outside 0..count-1.
  EFFECT_DATA* DataGet(int id);
};

}  // namespace KZ_Lib

using KZ_Lib::EFFECT_DATA;
using KZ_Lib::EFFECT_INSTANCE;

extern KZ_Lib::EFFECT_SYSTEM Effect;
