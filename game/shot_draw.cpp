// Drawing a shot inside the 3D scene: the spark image at the projected hit point, the boss line
// and the bullet tracer as 3D lines. Kinds 3, 4 and 6 show through their effect objects.
#include <d3dx9math.h>

#include "core/kz.h"
#include "game/game_main.h"
#include "game/shot.h"
#include "render/draw2d.h"
#include "render/image_table.h"

void Shot::Draw() {
  int a = static_cast<int>(Life * 255.0f);
  switch (Kind) {
    case SHOT_SPARK: {
      D3DXVECTOR3 at;
      KZ.Camera_WorldToScreen(&at, Position[0], Position[1], Position[2]);
      // The 64 x 64 image centred on the point.
      Image_DrawColor(&Game.SparkImage, static_cast<int>(at.x) - 32, static_cast<int>(at.y) - 32, 255, 255, 255, a);
      break;
    }
    case SHOT_BOSS_LINE:
      Draw_Line3D(SegStart[0], SegStart[1], SegStart[2], 255, 255, 255, a / 2, 0.0f, 0.0f, SegEnd[0], SegEnd[1],
                  SegEnd[2], 255, 255, 255, a, 0.0f, 0.0f);
      break;
    case SHOT_BULLET:
      // A spent bullet fades at half alpha; the second line, 0.1 to the side, thickens the tracer.
      if (!HitEnable) a /= 2;
      Draw_Line3D(SegStart[0], SegStart[1], SegStart[2], 255, 255, 255, a / 2, 0.0f, 0.0f, SegEnd[0], SegEnd[1],
                  SegEnd[2], 255, 255, 255, a, 0.0f, 0.0f);
      Draw_Line3D(SegStart[0], SegStart[1], SegStart[2], 255, 255, 255, a / 2, 0.0f, 0.0f, SegEnd[0] + 0.1f, SegEnd[1],
                  SegEnd[2], 255, 255, 255, a, 0.0f, 0.0f);
      break;
    default: break;
  }
}
