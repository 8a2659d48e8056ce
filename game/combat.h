// Small pieces the fighting characters and the shots share: sparks where something was hit, the
// turn of a victim, the heading vector of a shot, the steering toward a walk goal and the idle
// wander. Main thread only; every random draw is made in the order the comments give.
#pragma once

#include <d3dx9math.h>

#include <cstdint>

#include "game/chara.h"

struct Shot;

namespace Combat {

// A spark shot (kind 0, life 1.0) at a character's position + (RandF(4) - 2, RandF(4) + 9,
// RandF(4) - 2), drawn x, y, z in that order.
void SparkAround(const float position[3]);
// A spark shot (kind 0, life 1.0) exactly at a point.
void SparkAt(float x, float y, float z);

// angle + add, less 360 when that reaches 360: the facing of a character turned toward a blow.
float TurnedToward(float angle, float add);

// The rotation about y by angle (degrees) applied to (0, 0, -20): a shot's travel along a heading.
D3DXVECTOR3 HeadingVector(float angle);

// A bullet shot (life 2.0) of a gunner: owned by it, hitting, at its position raised 13.5 (the
// muzzle height), turned by its rotation after the yaw is jittered by RandF(10) - 5 (the object's
// own yaw keeps the jitter). Null when the gunner has no object or the shot list is full.
Shot* BulletStart(Chara::Base& gunner);

// Sends a shot along a heading: the heading vector with RandF(2j) - j added to x, then to z,
// times speed, as its velocity; its hit segment runs from `from` one step of that velocity.
void ShotAim(Shot* s, float heading, float jitter, float speed, const float from[3]);

// Clears the eight input bytes and holds (2) the directions in which the walk goal lies more than
// 1.8 beyond the object's position.
void SteerToGoal(Chara::Base& c);

// The idle wander: state 1 (state work cleared) and the walk goal := target position
// + (Rand(2s) - s, 0, Rand(2s) - s) with goal y 0, x drawn first. The caller starts the motion.
void Wander(Chara::Base& c, int32_t spread);

// A character that can be struck: it exists, is active, has an object, HP above 0 and belongs to
// another side than the attacker.
bool IsOpponent(const Chara::Base& attacker, const Chara::Base* victim);

// The guard of both player kinds, each with its own guard state number: the start and a hit wait
// for their motion to end, then hold the guard (motion 3); the hold lasts while Guard is held, then
// walks (state 1) or stands (state 0); the end waits for its motion, then stands.
void GuardStart(Chara::Base& c, int32_t guardState);
void GuardHold(Chara::Base& c);
void GuardEnd(Chara::Base& c);
void GuardHit(Chara::Base& c, int32_t guardState);

}  // namespace Combat
