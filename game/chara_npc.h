// Non-player characters (types 7, 8 and 9): idle, now and then a walk or attack pose, damage and
// down. As the player, the direction keys start the walk pose.
#pragma once

#include "game/chara.h"

namespace Chara {

class Npc : public Base {
 public:
  void OnDamage() override;
  void OnDown() override;
  void Update() override;

  void StateDamage();  // player-type damage, idle motion 0
  void StateDown();    // player-type down

 private:
  void StateIdle();
};

}  // namespace Chara
