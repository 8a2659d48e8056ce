// Main loop and frame timing.
#include "core/main_loop.h"

#include "core/kz.h"

std::atomic<int> FrameMeterCount{0};

namespace KZ_Lib {

void LIBRARY::Time_Reset() { SysState.ResetTiming = true; }

}  // namespace KZ_Lib
