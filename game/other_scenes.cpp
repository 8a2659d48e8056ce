// The title, the opening and ending pages, the cut-scene movie and the game-over screen. Each
// fades in when it starts and, on Z at full fade, fades out and hands over to the next state.
#include <text_convert.h>
#include <win32_file.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "core/files.h"
#include "core/kz.h"
#include "game/game_main.h"
#include "game/scenes.h"
#include "render/image_table.h"
#include "render/text_queue.h"
#include "scene/kzv_movie.h"

namespace {

bool ZPressed() { return KZ.KeyEdge['Z'] == 1; }

// The fade every scene starts with, over 50 ticks.
void FadeInStart() {
  KZ.Fade_Set(0.0f);
  KZ.Fade_In(0.02f);
}

// Z at full fade asks the scene to end; true once it has asked and the picture has faded out.
bool EndOnZ(SceneBase* scene) {
  if (!scene->Done && ZPressed() && KZ.FadeLevel == 1.0f) {
    scene->Done = 1;
    KZ.Fade_Out(0.02f);
  }
  return scene->Done && KZ.FadeLevel == 0.0f;
}

}  // namespace

// ---- Title ----

TitleScene::TitleScene() {
  Clear();
  Game.PlayBGM(0, 0);
  TitleImage = Image_Load("title.jpg");
  FadeInStart();
  Game.SceneState = 2;
  Done = 0;
}

void TitleScene::Tick() {
  if (EndOnZ(this)) Game.SceneState = 3;
}

void TitleScene::Draw() {
  Image_Draw(&TitleImage, 320, 80);
  // Counted per drawn frame, so the prompt blinks at the frame rate.
  if (++Counter > 100) Counter = 1;
  if (Counter < 70) Text_Print(575, 620, "PUSH Z KEY");
}

// ---- Page scenes ----

void PageScene::Read(const char* file) {
  LineCount = 0;
  PageStarts[0] = 0;
  PageStartCount = 1;
  CurrentPage = 0;
  FILE* f = Win32_OpenFile(file, "rt");
  if (!f) return;
  char raw[256];
  // Lines past the record are not read; page ends past the table are not kept.
  while (LineCount < kLineMax && std::fgets(raw, sizeof raw, f)) {
    const int n = LineCount + 1;
    if (raw[0] == '*' && PageStartCount < kPageStartMax) PageStarts[PageStartCount++] = n;
    Utf8_CopyBounded(Lines[LineCount], sizeof Lines[LineCount], Sjis_ToUtf8(raw).c_str());
    ++LineCount;
  }
  std::fclose(f);
}

bool PageScene::PageTick() {
  if (!Done && ZPressed() && KZ.FadeLevel == 1.0f) {
    ++CurrentPage;
    if (CurrentPage >= PageStartCount - 1) {
      CurrentPage = std::max(0, PageStartCount - 2);
      Done = 1;
      KZ.Fade_Out(0.02f);
    }
  }
  return Done && KZ.FadeLevel == 0.0f;
}

void PageScene::PageDraw(int x, int y0, int step) const {
  if (CurrentPage < 0 || CurrentPage + 1 >= PageStartCount) return;  // no such page
  const int s = PageStarts[CurrentPage];
  const int m = PageStarts[CurrentPage + 1];
  for (int c = 0; s + c < LineCount && Lines[s + c][0] != '*'; ++c)
    Text_PrintPlain(x, y0 + step * c - 12 * (m - s), Lines[s + c]);
}

OpeningScene::OpeningScene() {
  Clear();
  Game.PlayBGM(1, 1);
  Read("opening.txt");
  FadeInStart();
  Game.SceneState = 5;
  Done = 0;
}

void OpeningScene::Tick() {
  if (PageTick()) Game.SceneState = 6;
}

void OpeningScene::Draw() { PageDraw(320, 280, 28); }

EndingScene::EndingScene() {
  Clear();
  Read("ending.txt");
  FadeInStart();
  Game.SceneState = 18;
  Done = 0;
}

void EndingScene::Tick() {
  if (PageTick()) Game.SceneState = 19;
}

void EndingScene::Draw() { PageDraw(32, 220, 25); }

GameOverScene::GameOverScene() {
  Clear();
  Game.PlayBGM(2, 1);
  CurrentPage = 0;
  FadeInStart();
  Game.SceneState = 15;
  Done = 0;
}

void GameOverScene::Tick() {
  if (EndOnZ(this)) Game.SceneState = 16;
}

void GameOverScene::Draw() { Text_Print(520, 320, "ＧＡＭＥ ＯＶＥＲ"); }

// ---- Movie ----

MovieScene::MovieScene() {
  Clear();
  if (Dir_Change(KZ.DataFolder) && Dir_Change("Velmora/Movie"))
    MovieLoad("兵士.KZV");
  else
    KZ.Log_Print("*** Error *** %s\\Velmora\\Movie に移動できませんでした。", KZ.DataFolder);
  Loaded = Movie.Loaded != 0;
  Dir_Change(KZ.DataFolder);
  Dir_Change("Velmora");
  FadeInStart();
  KZ.Time_Reset();
  Game.SceneState = 8;
  Done = 0;
}

void MovieScene::Tick() {
  if (ZPressed()) MovieClear();
  if (Movie.State == 2) {
    Movie.State = 0;
    Game.SceneState = 9;
    return;
  }
  // A movie that could not be loaded never plays: the scene ends.
  if (!Loaded) Game.SceneState = 9;
}

void MovieScene::Draw() { Text_Print(5, 450, "Movie.Status %d", Movie.State); }
