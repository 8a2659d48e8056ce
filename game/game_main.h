// The game object: the one GameMain instance Game, its scene state machine and the bodies of the
// engine's four hooks (core/game_hooks.h). The engine owns the window, the device, the main loop
// and every resource; the game runs no loop of its own. Main thread only; Game_Draw3D runs while
// the renderer holds Model3Lock, so nothing reached from it waits for the model loader.
//
// Scene states (SceneState), each run by GameMain::Tick:
//    0 boot -> 10                     10 stage set-up (cleans a warped-from stage first) -> 12
//    1 create the title -> 2          11 nothing
//    2 title -> 3                     12 stage tick -> 10 on a room warp
//    3 delete the title -> 4          13 stage end: game over -> 14, else next stage -> 7
//    4 create the opening -> 5        14 create the game over -> 15
//    5 opening -> 6                   15 game over -> 16
//    6 delete the opening -> 10       16 clean up, delete the game over -> 1
//    7 create the movie -> 8          17 create the ending -> 18
//    8 movie -> 9                     18 ending -> 19
//    9 clean up, delete the movie     19 clean up, delete the ending -> 1
//      -> 17 at stage counter 9, else 10
// A scene that cannot be allocated leaves the state where it was (retried next tick, one log
// line); no state reaches through a missing scene.
#pragma once

#include <windows.h>

#include <cstdint>
#include <vector>

#include "game/chara.h"
#include "game/shot.h"
#include "game/weapon_item.h"

class StageScene;
class EndingScene;
class GameOverScene;
class OpeningScene;
class MovieScene;
class TitleScene;

// The head of every scene record.
struct SceneBase {
  int16_t Done = 0;     // 1 once the scene has asked to end
  int32_t Counter = 0;  // the title's blink counter

  // Done := 0, counter := 0; every scene constructor calls it first.
  void Clear();
};

// The body shared by the scene destructors: nothing to do.
void Scene_Nop();

// The message at the bottom of the stage screen; empty (all zero) when nothing is shown.
struct MessageLine {
  char Text[256] = {};

  MessageLine() { Clear(); }
  void Clear();
  // Copies text as plain text: at most 255 bytes (cut at a character boundary), then the
  // terminator. Null clears.
  void Set(const char* text);
  // Queues the line as plain text centred on the 1280-wide frame at y 640.
  void Draw() const;
};

// Game sound numbers.
enum GameSound {
  SE_DAMAGE = 0,
  SE_GUNSHOT = 1,
  SE_GUNSHOT2 = 2,
  SE_GUNSHOT3 = 3,
  SE_OUT_OF_AMMO = 4,
  SE_ITEM_PICKUP = 5,
};

class GameMain {
 public:
  GameMain();
  // At exit, after the engine has shut down: deletes the scenes and the characters and frees the
  // lists; makes no engine call.
  ~GameMain();
  GameMain(const GameMain&) = delete;
  GameMain& operator=(const GameMain&) = delete;

  // Scene state 0: switches, the game folder as the current folder, the sound effects.
  void Boot();
  // One tick: mouse look, the scene state, the input step, remove requests, the shot list.
  void Tick();
  // Keys and mouse buttons into the player's input bytes; releasing Escape closes the window.
  LRESULT MsgProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  // The FPS line and the current scene's 2D draw.
  void Draw2D();
  // The shot list, unless a movie is playing.
  void DrawShots();
  // Releases everything a scene loaded: characters, effects, images, models (once the loader
  // queue is empty), objects, weapon items and the shots' effect objects.
  void StageCleanup();

  // Kind 1 "BGM/Opening.mp3", kind 2 "BGM/Battle.mp3", through the media window; other kinds
  // play nothing.
  void PlayBGM(int kind, int loop);
  void LoadSE(int number, const char* file);
  // Nothing for a number outside the sound list.
  void PlaySE(int number, int loop);
  // Type 0-2: sounds 1-3 once; other types nothing.
  void PlayGunSE(int type);
  void AddKill();

  // ---- The character list (chara_list.cpp) ----
  // The character of a slot, or null.
  Chara::Base* GetChara(int32_t index);
  // Creates or reuses a character of type 0-9 on a side and places it; its slot, or -1 for a type
  // outside 0-9 or when no object can be created (the object list is full).
  int32_t CreateChara(int32_t type, int32_t side);
  // A soldier for every enemy placement of the loaded scene, sharing the placement entry's model.
  void SpawnEnemies();
  // Releases an active character's object and model (not the player's); it stays for reuse.
  void ReleaseChara(int32_t slot);
  // Releases and deletes every character and empties the list.
  void ReleaseAllCharas();
  // One tick of one character.
  void CharaTick(Chara::Base* chara);
  // A hit; nothing for a slot outside the list or an empty one.
  void Damage(int32_t slot, int32_t amount);
  // The game's per-model settings (draw mode, shadow, light flag, skin normals, collision
  // radius), applied on the main thread once the model has loaded.
  void ModelSettingsApply(KZ_Lib::MODEL3_DATA* model);
  // Applies the settings to the models of the list that became ready since they were asked for.
  void PendingModelSettingsApply();

  // ---- Shots and weapon items (shot_list.cpp, weapon_item.cpp) ----
  // A shot at a position; kinds 3 and 6 carry an effect model in an object of their own.
  int32_t AddEffectShot(int16_t kind, float life, const float position[3]);
  // Creates or reuses a weapon item of type 0-2 lying at a position; its number, or -1 for a type
  // outside 0-2 or when no object can be created.
  int32_t CreateWeaponItem(int32_t type, const float position[3]);
  // The weapon item of a number, or null.
  WeaponItem* GetWeaponItem(int32_t index);

  // Six owned scenes, each null while it does not exist.
  StageScene* Stage = nullptr;
  EndingScene* Ending = nullptr;
  GameOverScene* GameOver = nullptr;
  OpeningScene* Opening = nullptr;
  MovieScene* Cutscene = nullptr;
  TitleScene* Title = nullptr;

  int32_t SceneState = 0;
  int32_t StageCounter = 0;
  int32_t RoomNumber = 3;
  int32_t PrevRoomNumber = -1;  // -1: no warp yet
  float SavedFacing = 0.0f;
  char StartPointName[256] = {};
  float SavedVelX = 0.0f, SavedVelZ = 0.0f;
  std::vector<Chara::Base*> Charas;  // owned; the index is the slot
  int32_t PlayerIndex = -1;
  uint8_t GameOverFlag = 0;
  int16_t KillCount = 0;
  ShotList Shots;
  int32_t SparkImage = -1;
  std::vector<int32_t> SoundIds;
  MessageLine Message;
  int32_t ModelShadowKind = 0;
  int32_t ModelDrawMode = 0;
  uint8_t ShooterMode = 0;
  float LookYaw = 0.0f, LookPitch = 0.0f;
  float LookDeltaX = 0.0f, LookDeltaY = 0.0f;
  float CameraEye[3] = {};
  float CameraTarget[3] = {};
  std::vector<WeaponItem> Weapons;
  // Model ids whose per-model settings wait for the load to finish.
  std::vector<int32_t> PendingModelSettings;

 private:
  void SceneStep();
  void MouseLook();
};

extern GameMain Game;

// One tick of a character's input bytes (when it exists and is active).
void CharaInputStep(Chara::Base* chara);

// The program entry: starts the engine, sets the game's timing and display and runs the main
// loop until the window closes. -1 when the engine cannot start, else 0.
int WINAPI WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR commandLine, int showCommand);
