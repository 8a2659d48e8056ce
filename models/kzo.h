// KZO hierarchical objects.
#pragma once

// The hierarchical object of a slot.
struct KZO_OBJECT;

constexpr int KZO_SLOT_MAX = 16;

// The slots; null until a slot is first initialised. KZ.KZO_PartLoaded[slot][0] marks a slot
// active.
extern KZO_OBJECT* KZO_Table[KZO_SLOT_MAX];

// Per frame, from the main loop: rebuilds the part matrices of every active slot.
void KZO_Update();
// Per tick, from the animation step: one frame of the slot's motion.
void KZO_FrameAdvance(int slot);
