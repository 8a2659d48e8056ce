// KZB 2D bone models.
#pragma once

// The 2D bone model of a slot.
struct KZB_OBJECT;

constexpr int KZB_SLOT_MAX = 32;

// The slots; null while a slot holds no object.
extern KZB_OBJECT* KZB_Table[KZB_SLOT_MAX];

// Per frame, from the main loop.
void KZB_Update();
// Per tick, from the animation step: one frame of the slot's motion.
void KZB_FrameAdvance(int slot);
// Frees all 32 slots (shutdown).
void KZB_FreeAll();
