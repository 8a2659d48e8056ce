// The game object: construction, the sound and music helpers and the input.
#include "game/game_main.h"

#include <cstring>

#include "game/scenes.h"

void SceneBase::Clear() {
  Done = 0;
  Counter = 0;
}

void Scene_Nop() {}

GameMain::GameMain() = default;

GameMain::~GameMain() {
  delete Stage;
  delete Ending;
  delete GameOver;
  delete Opening;
  delete Movie;
  delete Title;
  for (Chara::Base* c : Charas) delete c;
  Charas.clear();
}

namespace {

// The input byte a key stands for, or -1.
int KeyButton(WPARAM key) {
  switch (key) {
    case VK_UP:
    case 'W': return CharaInput::Up;
    case VK_RIGHT:
    case 'D': return CharaInput::Right;
    case VK_DOWN:
    case 'S': return CharaInput::Down;
    case VK_LEFT:
    case 'A': return CharaInput::Left;
    case 'X': return CharaInput::Attack;
    case 'Z': return CharaInput::Guard;
  }
  return -1;
}

void Press(Chara::Base* player, int button) {
  if (player && player->Input.Bytes[button] == 0) player->Input.Bytes[button] = 1;
}

void Release(Chara::Base* player, int button) {
  if (player) player->Input.Bytes[button] = 3;
}

}  // namespace

LRESULT GameMain::MsgProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  Chara::Base* player = GetChara(PlayerIndex);
  switch (message) {
    case WM_KEYDOWN: {
      const int b = KeyButton(wParam);
      if (b >= 0) Press(player, b);
      break;
    }
    case WM_KEYUP: {
      if (wParam == VK_ESCAPE) {
        if (window) SendMessageA(window, WM_CLOSE, 0, 0);
        break;
      }
      const int b = KeyButton(wParam);
      if (b >= 0) Release(player, b);
      break;
    }
    case WM_LBUTTONDOWN: Press(player, CharaInput::MouseLeft); break;
    case WM_LBUTTONUP: Release(player, CharaInput::MouseLeft); break;
    case WM_RBUTTONDOWN: Press(player, CharaInput::MouseRight); break;
    case WM_RBUTTONUP: Release(player, CharaInput::MouseRight); break;
  }
  return 0;
}

Chara::Base* GameMain::GetChara(int32_t index) {
  if (index < 0 || static_cast<size_t>(index) >= Charas.size()) return nullptr;
  return Charas[static_cast<size_t>(index)];
}

void MessageLine::Clear() { std::memset(Text, 0, sizeof Text); }
