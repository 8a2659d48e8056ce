// KZL layouts. For now only the static layout object and the release of the
// layout table at shutdown.
#pragma once

#include <cstdint>

struct KZL_LAYOUT {
  KZL_LAYOUT();
  ~KZL_LAYOUT();
  int32_t Id = -1;
  uint8_t InUse = 0;
};

extern KZL_LAYOUT Layout;

// Empties the layout table of SysState (shutdown).
void KZL_ClearAll();
