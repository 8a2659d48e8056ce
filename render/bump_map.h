// Bump-mapping effects. For now only the two static state records.
#pragma once

struct BUMP_MAP_STATE {
  void* Declaration;
};

struct BUMP_GROUND_STATE {
  unsigned char Initialised;
};

extern BUMP_MAP_STATE BumpMapState;
extern BUMP_GROUND_STATE BumpGroundState;
