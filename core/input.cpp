// The key tables' per-tick step.
#include "core/kz.h"

namespace KZ_Lib {

void LIBRARY::Key_EdgeStep() {
  for (int& edge : KeyEdge) {
    if (edge == 1)
      edge = 2;
    else if (edge == 3)
      edge = 0;
  }
}

}  // namespace KZ_Lib
