// The game object: construction, the boot, the sound and music helpers, the input and the 2D
// hooks' bodies. The scene machine is game_scene_machine.cpp.
#include "game/game_main.h"

#include <text_convert.h>

#include <cstring>

#include "audio/media.h"
#include "audio/sound.h"
#include "core/files.h"
#include "core/kz.h"
#include "game/scenes.h"
#include "render/text_queue.h"
#include "scene/kzv_movie.h"

void SceneBase::Clear() {
  Done = 0;
  Counter = 0;
}

void Scene_Nop() {}

// Zeroing all 256 bytes leaves the line empty and terminated before any copy.
void MessageLine::Clear() { std::memset(Text, 0, sizeof Text); }

void MessageLine::Set(const char* text) {
  Clear();
  // Null text leaves the line empty.
  if (text) Utf8_CopyBounded(Text, sizeof Text, text);
}

GameMain::GameMain() = default;

// Deleting a null scene does nothing, so scenes that do not exist need no check. Each pointer is
// nulled after its delete.
GameMain::~GameMain() {
  delete Stage;
  delete Ending;
  delete GameOver;
  delete Opening;
  delete Cutscene;
  delete Title;
  Stage = nullptr;
  Ending = nullptr;
  GameOver = nullptr;
  Opening = nullptr;
  Cutscene = nullptr;
  Title = nullptr;
  for (Chara::Base* c : Charas) delete c;
  Charas.clear();
}

void GameMain::Boot() {
  // State 10 goes straight to the stage set-up, so the boot passes over the title and opening. The
  // stage counter starts at 2.
  SceneState = 10;
  StageCounter = 2;
  PlayerIndex = -1;
  ShooterMode = 0;
  LookYaw = LookPitch = LookDeltaX = LookDeltaY = 0.0f;
  for (int i = 0; i < 3; ++i) CameraEye[i] = CameraTarget[i] = 0.0f;
  LibOption.ShaderMode = true;
  LibOption.Bloom = true;
  ModelDrawMode = 4;
  ModelShadowKind = 0;
  // When changing to the data folder fails, the second change is not attempted; either failure
  // writes the log line.
  if (!Dir_Change(KZ.DataFolder) || !Dir_Change("Velmora"))
    KZ.Log_Print("*** Error *** %s\\Velmora に移動できませんでした。", KZ.DataFolder);
  static const char* const kSounds[] = {"SE/Damage.wav",   "SE/Gunshot.wav",   "SE/Gunshot2.wav",
                                        "SE/Gunshot3.wav", "SE/OutOfAmmo.wav", "SE/ItemPickUp.wav"};
  // The sounds are loaded under numbers 0-5 in GameSound order.
  for (int i = 0; i < 6; ++i) LoadSE(i, kSounds[i]);
  KZ.Time_Reset();
}

void GameMain::PlayBGM(int kind, int loop) {
  // Any nonzero loop is passed to the media player as 1.
  const uint8_t l = loop ? 1 : 0;
  if (kind == 1) Media.Play("BGM/Opening.mp3", l);
  if (kind == 2) Media.Play("BGM/Battle.mp3", l);
}

void GameMain::LoadSE(int number, const char* file) {
  if (number < 0) return;
  // The list grows as needed, and numbers skipped in between hold id 0.
  if (SoundIds.size() < static_cast<size_t>(number) + 1) SoundIds.resize(static_cast<size_t>(number) + 1, 0);
  SoundIds[static_cast<size_t>(number)] = Sound_Load(file);
}

void GameMain::PlaySE(int number, int loop) {
  // Negative numbers and numbers past the list return before indexing.
  if (number < 0 || static_cast<size_t>(number) >= SoundIds.size()) return;
  Sound_Play(SoundIds[static_cast<size_t>(number)], loop ? 1 : 0);
}

void GameMain::PlayGunSE(int type) {
  // Types 0, 1 and 2 map to SE_GUNSHOT, SE_GUNSHOT2 and SE_GUNSHOT3.
  if (type >= 0 && type <= 2) PlaySE(SE_GUNSHOT + type, 0);
}

void GameMain::AddKill() { ++KillCount; }

namespace {

// The input byte a key stands for, or -1.
int KeyButton(WPARAM key) {
  // The arrow keys and WASD write the same input bytes.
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
  // The byte is set only when it is 0, so repeated key-down messages from a held key do not
  // restart its state.
  if (player && player->Input.Bytes[button] == 0) player->Input.Bytes[button] = 1;
}

void Release(Chara::Base* player, int button) {
  // A release writes 3 whatever state the byte is in.
  if (player) player->Input.Bytes[button] = 3;
}

}  // namespace

LRESULT GameMain::MsgProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // With no player (PlayerIndex -1) this is null, and Press and Release then change nothing.
  Chara::Base* player = GetChara(PlayerIndex);
  switch (message) {
    case WM_KEYDOWN: {
      const int b = KeyButton(wParam);
      if (b >= 0) Press(player, b);
      break;
    }
    case WM_KEYUP: {
      // Escape is handled only on key up and never reaches KeyButton.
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
  // Every message returns 0, including those that are not handled.
  return 0;
}

void GameMain::Draw2D() {
  // The FPS line is drawn in every state, movie or not.
  Text_Print(16, 16, "%dFPS", KZ.FPS_Get());
  // While State is 1 only the movie line is drawn. Any other nonzero state draws no scene.
  if (Movie.State == 1) {
    Text_Print(16, 40, "ムービー再生中");
    return;
  }
  if (Movie.State != 0) return;
  // Only the states that run a scene draw. The create and delete states draw nothing.
  switch (SceneState) {
    case 2:
      if (Title) Title->Draw();
      break;
    case 5:
      if (Opening) Opening->Draw();
      break;
    case 8:
      if (Cutscene) Cutscene->Draw();
      break;
    case 12:
      if (Stage) Stage->Draw();
      break;
    case 15:
      if (GameOver) GameOver->Draw();
      break;
    case 18:
      if (Ending) Ending->Draw();
      break;
  }
}

void GameMain::DrawShots() {
  if (Movie.State == 0) Shots.Draw();
}
