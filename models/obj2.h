// Obj2 part animations: the records of the two parallel lists of SysState.
#pragma once

#include <cstdint>

// The animation record. Only the fields the main loop reads are here so far.
struct OBJ2_DATA {
  int32_t Id = 0;  // own id: the position in SysState.Obj2DataList
  uint8_t InUse = 0;
};

// The render record, at the same position in SysState.Obj2DrawList.
struct OBJ2_DRAW {
  uint8_t Flag = 0;
  uint8_t DeleteRequested = 0;  // set by Obj2_Delete; the main loop removes the object
};

// Per frame: interpolates every object in use.
void Obj2_UpdateAll();
// Per tick, from the animation step: one frame of the object's motion.
void Obj2_FrameAdvance(int id);
// In the 2D pass: draws every part animation that is shown.
void Obj2_DrawAll();
// Frees a data record with its motion list, key lists and keys.
void Obj2_DataFree(OBJ2_DATA* data);
// Frees a draw record with its texture infos and textures.
void Obj2_DrawFree(OBJ2_DRAW* draw);
