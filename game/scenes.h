// The scenes of the scene machine: the stage (stage_scene.cpp) and the five simple scenes (the
// title, the opening and ending pages, the cut-scene movie, the game-over screen). Each is created
// by one scene state, ticked in the next and deleted in the one after (game/game_main.h). Texts
// are queued in authored 1280 x 720 coordinates. Z counts when its KeyEdge entry is 1.
#pragma once

#include <cstdint>

#include "game/game_main.h"

class StageScene : public SceneBase {
 public:
  // Starts the battle music.
  StageScene();
  // Scene state 10, right after construction: loads the stage, spawns the characters and weapon
  // items, places the player and fades in; the next state is 12.
  void Setup();
  // Scene state 12: characters, shots, collision, exits and warps, camera, light, post effect.
  void Tick();
  // The HUD of the current mode.
  void Draw();

  int32_t IconImage = -1;       // second table, "pupu.BMP"
  int32_t SparkImage = -1;      // first table, "爆発.png"
  int32_t ExplosionImage = -1;  // second table, "爆発.png"
  int32_t CrosshairImage = -1;  // second table, "照準.png"
  uint8_t WarpArmed = 0;        // 1 once the player stood in no exit at full fade

 private:
  void Exits();
  void CameraStep();
  void LightStep();
};

// The number of a destination room's name (the second tag of an exit), or -1 for a name not in
// the table.
int32_t RoomNumberOf(const char* name);

class TitleScene : public SceneBase {
 public:
  TitleScene();
  void Tick();
  void Draw();

  int32_t TitleImage = -1;
};

// The record of the page scenes: the opening and the ending read a page-text file into it; the
// game-over scene uses only the head.
class PageScene : public SceneBase {
 public:
  static constexpr int kLineMax = 150;
  static constexpr int kPageStartMax = 32;  // 31 pages

  // Reads a page-text file: a line beginning with "*" ends a page. Lines past the record and page
  // ends past the page-start table are not kept; a file that cannot be opened gives no pages.
  void Read(const char* file);
  int32_t PageCount() const { return PageStartCount - 1; }
  // Z at full fade turns the page; past the last page it fades out. True once done and faded out.
  bool PageTick();
  // Draws the current page's lines at x, from y0 + step c - 12 (lines of the page).
  void PageDraw(int x, int y0, int step) const;

  char Lines[kLineMax][256] = {};
  int32_t LineCount = 0;  // lines stored
  int32_t PageStarts[kPageStartMax] = {};
  int32_t PageStartCount = 0;
  int32_t CurrentPage = 0;
};

class OpeningScene : public PageScene {
 public:
  OpeningScene();
  void Tick();
  void Draw();
};

class EndingScene : public PageScene {
 public:
  EndingScene();
  void Tick();
  void Draw();
};

class GameOverScene : public PageScene {
 public:
  GameOverScene();
  void Tick();
  void Draw();
};

class MovieScene : public SceneBase {
 public:
  MovieScene();
  void Tick();
  void Draw();

  bool Loaded = false;  // the movie could be loaded; a movie that cannot ends the scene
};

// Queues a text from data as plain text, without its trailing CR and LF.
void Text_PrintPlain(int x, int y, const char* text);
// The length of a text in its stored encoding: each non-ASCII character counts as two bytes.
int Text_StoredLength(const char* text);
