// The effect system: effect data, playing instances and the particle list.
#pragma once

namespace KZ_Lib {

class EFFECT_SYSTEM {
 public:
  // Advances every playing instance by step frames.
  void InstanceAdvance(float step);
  // One frame of the particle list (the step is not used).
  void ParticleUpdate(float step);
  // Frees every effect data record and empties the table (shutdown).
  void DataReleaseAll();
  // Releases and removes every instance (shutdown).
  void InstanceDeleteAll();
};

}  // namespace KZ_Lib

extern KZ_Lib::EFFECT_SYSTEM Effect;
