// The character base and the shared state handlers. Every actor of the game (the player, enemies,
// non-player characters) is a Chara::Base in the character list of Game; the index of its entry is
// its slot. A character owns neither its object nor its model: the object list and the model table
// own them. Positions are world units, angles degrees, the ground the x-z plane with y up.
// Main thread only.
#pragma once

#include <cstdint>

namespace KZ_Lib {
class CHARA_OBJECT;
struct MODEL3_DATA;
}  // namespace KZ_Lib

// The eight input bytes of a character. Each is 0 (up), 1 (pressed this tick), 2 (held) or
// 3 (released this tick). The player's come from GameMain::MsgProc; computer-controlled
// characters write 2 into the direction bytes. Chara::Base::Move reacts only to 2.
struct CharaInput {
  enum Button { Up, Right, Down, Left, Attack, Guard, MouseLeft, MouseRight, Count };
  uint8_t Bytes[Count] = {};

  uint8_t& operator[](Button b) { return Bytes[b]; }
  uint8_t operator[](Button b) const { return Bytes[b]; }
  // 1 (pressed) becomes 2 (held), 3 (released) becomes 0; 0 and 2 stay.
  void Step();
  void Clear();
  // True when any of the four direction bytes is not 0.
  bool AnyDirection() const;
};

// The game's degree-to-radian divisor.
constexpr float kDegreesPerRadian = 57.32f;

// x := -sin(angle / 57.32), z := -cos(angle / 57.32): the unit step along a facing.
void AngleToDir(float angle, float* x, float* z);

namespace Chara {

// Character types: the model folder and file of each are in the type table of chara_list.cpp.
constexpr int kTypeCount = 10;

class Base {
 public:
  Base() { Reset(); }
  // The character list deletes its characters through the base.
  virtual ~Base() = default;

  // Called once after the character has been created or reused and reset.
  virtual void Init() {}
  // A hit left HP above 0.
  virtual void OnDamage() {}
  // A hit brought HP to 0 or below.
  virtual void OnDown() {}
  // True while hits do no damage.
  virtual bool IsGuarding() { return false; }
  // The per-tick behaviour, switched on ActionState.
  virtual void Update() {}

  // ActionState := state and the state work := 0.
  void SetState(int32_t state);
  // Back to the values of a released character (see the fields).
  void Reset();
  // Moves by the held direction bytes (2); true when a direction was held. In shooter mode every
  // step is one unit long, camera-relative for the player; otherwise speed along the heading.
  bool Move(float speed);
  // Slot of the nearest active character with HP above 0 of another side (x-z distance between
  // objects, ties keep the lower slot, nothing from 9999.9 on); -1 when there is none.
  int32_t FindNearestEnemy() const;
  // The character of the target index, or null.
  Base* GetTarget() const;
  // Turns the facing (and the object's first rotation angle) to one of eight headings toward the
  // target; nothing without a target.
  void FaceTarget8();

  // The current motion frame and frame count of the model (0 without a model), and setting the
  // frame.
  int32_t MotionFrame() const;
  int32_t MotionFrameCount() const;
  void MotionFrameSet(int32_t frame);
  bool IsPlayer() const;

  // Shared state handlers, used by the classes as their own Parts name them.
  // Down: the body stays, blinks three times and goes. True in the tick the down counter first
  // exceeds 65 (the remove request is set from then on, every tick).
  bool StatePlayerDown();  // slide factor 1.0, friction step 0.02
  bool StateEnemyDown();   // slide factor 0.5, friction step 0.03
  // Player-type damage: back to idle (the motion by index or by name, blend 2.0) once the damage
  // motion has wrapped; a knock-back slide while the frame is below 15.
  void StatePlayerDamage(int32_t idleMotion);
  void StatePlayerDamage(const char* idleMotionName);
  // Enemy damage: back to idle with motion 8 once the motion wrapped; a slowing knock-back slide.
  void StateEnemyDamage();
  // Enemy walk toward the walk goal; gives up (state 0, motion 0) when a step gains less than
  // 0.45, when the goal lies within 28 of the target, or after 180 ticks.
  void StateEnemyWalk();

  uint8_t Active;         // 0 for a released character waiting to be reused
  uint8_t RemoveRequest;  // set by a down state; GameMain::Tick releases the character
  uint8_t Side;           // 1 the player's side, 0 the others
  int32_t Slot;
  int32_t CharaType;
  KZ_Lib::CHARA_OBJECT* Object;
  KZ_Lib::MODEL3_DATA* Model;
  int32_t MaxHP, HP;
  float PrevPos[3];  // the object position at the end of the last stage tick
  float WalkGoal[3];
  int32_t TargetIndex;
  float TargetPos[3];  // the target's object position, or the own one without a target
  float GoalQuat[4], CurQuat[4];
  float Facing;
  float VelX, VelZ;
  int32_t ActionState;
  // Nine words cleared by SetState; the first is the state's float counter (walk, stuck, charge,
  // down).
  float StateWork[9];
  CharaInput Input;
  uint8_t AttackPending;
  int32_t ComboCount;
  // The motion frame of the previous tick, or 0 right after a hit or a state start: a frame below
  // it means the motion started over.
  int32_t FrameMark;
  int32_t WeaponObject;  // object index of the weapon held, -1 for none
  int32_t WeaponIndex;   // the WeaponItem held, -1 for none
  // The model belongs to the scene's model list and is shared with other characters: releasing
  // this character must not release it.
  uint8_t ModelShared;

 private:
  bool StateDown(float slide, float friction);
};

}  // namespace Chara
