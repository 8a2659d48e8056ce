// The stage HUD of both modes, the message line and the plain-text helpers of data texts.
#include <cstdio>
#include <cstring>

#include "core/kz.h"
#include "game/game_main.h"
#include "game/scenes.h"
#include "render/draw2d.h"
#include "render/image_table.h"
#include "render/text_queue.h"

// Copies the text into a 256-byte line, so a longer text is cut to 255 bytes and null prints as
// empty; all trailing CRs and LFs go, and "%s" keeps a percent sign in data from acting as a
// format.
void Text_PrintPlain(int x, int y, const char* text) {
  char line[256];
  std::snprintf(line, sizeof line, "%s", text ? text : "");
  size_t n = std::strlen(line);
  while (n > 0 && (line[n - 1] == '\n' || line[n - 1] == '\r')) line[--n] = '\0';
  Text_Print(x, y, "%s", line);
}

// ASCII bytes count one, each lead byte of a multi-byte sequence counts two and continuation bytes
// count nothing: "aé" gives 1 + 2 = 3.
int Text_StoredLength(const char* text) {
  if (!text) return 0;
  int length = 0;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p) {
    if (*p < 0x80)
      length += 1;
    else if ((*p & 0xC0) != 0x80)
      length += 2;  // the lead byte of a non-ASCII character; its other bytes count nothing
  }
  return length;
}

void MessageLine::Draw() const {
  const int length = Text_StoredLength(Text);
  // (160 - length) * 4 is 640 - 4 * length, so a text of length 20 starts at x 560.
  Text_PrintPlain((160 - length) * 4, 640, Text);
}

void StageScene::Draw() {
  Chara::Base* player = Game.GetChara(Game.PlayerIndex);
  if (Game.ShooterMode) {
    if (KZ.MouseState.right) Image2_Draw(CrosshairImage, 576, 360);
    const WeaponItem* item = player ? Game.GetWeaponItem(player->WeaponIndex) : nullptr;
    if (item) {
      if (item->Ammo <= 0) Text_ColorSet(255, 0, 0, 255);
      Text_Print(20, 50, "弾数 %d", item->Ammo);
      Text_ColorSet(255, 255, 255, 255);
    }
    if (!Game.Message.Text[0]) Text_Print(20, 680, "移動(矢印キー,WASD)　視点(マウス)　会話(マウス左)　終了(ESC)");
    Game.Message.Draw();
    return;
  }
  Image2_Draw(IconImage, 24, -16);
  // No bar without HP or with a zero MaxHP; the width scales 1080 by HP / MaxHP in double, so 500
  // of 999 gives 540.
  if (player && player->HP > 0 && player->MaxHP > 0) {
    const int w = static_cast<int>(1080.0 * player->HP / player->MaxHP);
    Image_TextureSet(-1);
    Draw_Quad2D(144, 24, 255, 0, 0, 64, 0.0f, 0.0f,       //
                144 + w, 24, 255, 0, 0, 192, 0.0f, 0.0f,  //
                144 + w, 48, 255, 0, 0, 255, 0.0f, 0.0f,  //
                144, 48, 128, 0, 128, 128, 0.0f, 0.0f);
  }
  Text_Print(20, 680, "移動(矢印キー,WASD)　攻撃(X)　防御(Z)");
  Game.Message.Draw();
}
