// The scene machine's forced states: title, opening, movie, game over, ending; failed scene
// allocations and missing scenes; page files past the record's bounds.

#include "game_fixture.h"
#include "render/text_queue.h"
#include "support/temp_folder.h"

namespace {

bool Queued(const std::string& text) {
  for (const TEXT_ITEM& t : TextQueue.Items)
    if (text == t.Text) return true;
  return false;
}

void Boot() {
  Game.SceneState = 0;
  GameTest_Tick();
}

}  // namespace

TEST_F(GameTest, TitleBlinksPerDrawnFrameAndTakesZOnlyAtFullFade) {
  Boot();
  GameTest_Force(1, -1, 5);
  GameTest_Tick();
  ASSERT_NE(Game.Title, nullptr);
  EXPECT_EQ(Game.SceneState, 2);
  EXPECT_EQ(Game.StageCounter, 0);
  EXPECT_GE(Game.Title->TitleImage, 0);

  int shown = 0;
  for (int frame = 0; frame < 100; ++frame) {
    TextQueue.Items.clear();
    Game.Draw2D();
    shown += Queued("PUSH Z KEY");
  }
  EXPECT_EQ(shown, 69);

  Ticks(5);
  KeyPressTick('Z');  // during the fade-in: nothing
  EXPECT_EQ(Game.Title->Done, 0);
  ASSERT_TRUE(TickToFullFade());
  KeyPressTick('Z');
  EXPECT_EQ(Game.Title->Done, 1);
  ASSERT_TRUE(TickToFadedOut());
  GameTest_Tick();  // done and faded out
  EXPECT_EQ(Game.SceneState, 3);
  GameTest_Tick();
  EXPECT_EQ(Game.Title, nullptr);
  EXPECT_EQ(Game.SceneState, 4);
  GameTest_Tick();
  EXPECT_EQ(Game.SceneState, 5);
  EXPECT_NE(Game.Opening, nullptr);
}

TEST_F(GameTest, OpeningPagesTurnOnZAndPrintTheirLinesAsStored) {
  Boot();
  GameTest_Force(4, -1, -1);
  GameTest_Tick();
  ASSERT_NE(Game.Opening, nullptr);
  OpeningScene* o = Game.Opening;
  ASSERT_EQ(o->PageCount(), 3);
  ASSERT_TRUE(TickToFullFade());
  TextQueue.Items.clear();
  Game.Draw2D();
  EXPECT_TRUE(Queued("かつてこの地には、静かな町があった。"));  // converted, line break stripped
  // The first line of a three-line page (plus its "*" line) sits 12 x 4 above 280.
  for (const TEXT_ITEM& t : TextQueue.Items)
    if (std::string(t.Text) == "かつてこの地には、静かな町があった。") {
      EXPECT_NEAR(t.Y * 720.0 / D3DApp.PresentParams.BackBufferHeight, 280 - 48, 1.0);
    }

  KeyPressTick('Z');
  EXPECT_EQ(o->CurrentPage, 1);
  KeyPressTick('Z');
  EXPECT_EQ(o->CurrentPage, 2);
  TextQueue.Items.clear();
  Game.Draw2D();
  EXPECT_TRUE(Queued("作戦が成功する見込みは 10% にも満たない。"));
  EXPECT_EQ(o->Done, 0);
  KeyPressTick('Z');
  EXPECT_EQ(o->Done, 1);
  EXPECT_EQ(o->CurrentPage, 2);  // the last page stays shown
  ASSERT_TRUE(TickToFadedOut());
  GameTest_Tick();
  EXPECT_EQ(Game.SceneState, 6);
  GameTest_Tick();
  EXPECT_EQ(Game.Opening, nullptr);
  EXPECT_EQ(Game.SceneState, 10);
}

TEST_F(GameTest, PageFilesPastTheRecordAreBounded) {
  TempFolder tmp;
  struct Case {
    std::string name;
    std::string content;
    int lines;
    int pages;
  } cases[] = {
      {"many lines",
       std::string(400, 'a') + "\n" +
           [] {
             std::string s;
             for (int i = 0; i < 300; ++i) s += i % 2 ? "*\n" : "line\n";
             return s;
           }(),
       150, 31},
      {"many pages", std::string(200, '*'), 0, 0},
      {"no star", "one\ntwo\n", 2, 0},
      {"missing", "", 0, 0},
  };
  cases[1].content.clear();
  for (int i = 0; i < 100; ++i) cases[1].content += "*\n";
  cases[1].lines = 100;
  cases[1].pages = 31;
  for (const Case& c : cases) {
    const std::string path = tmp / (c.name + ".txt");
    if (c.name != "missing") tmp.Write(c.name + ".txt", c.content);
    EndingScene* scene = new EndingScene();
    scene->Read(path.c_str());
    EXPECT_EQ(scene->LineCount, c.lines) << c.name;
    EXPECT_EQ(scene->PageCount(), c.pages) << c.name;
    for (int p = 0; p <= scene->PageCount() + 1; ++p) {
      scene->CurrentPage = p;
      scene->Draw();  // never past the stored lines
    }
    // Z on a file without pages ends the scene at once.
    if (c.pages == 0) {
      scene->CurrentPage = 0;
      KZ.FadeLevel = 1.0f;
      KZ.KeyEdge['Z'] = 1;
      scene->Tick();
      EXPECT_EQ(scene->Done, 1) << c.name;
      EXPECT_EQ(scene->CurrentPage, 0) << c.name;
      KZ.KeyEdge['Z'] = 0;
    }
    delete scene;
  }
}

TEST_F(GameTest, MovieSceneEndsWhenTheMovieEndsOnZAndWhenItCannotLoad) {
  Boot();
  // The generated movie plays its 180 frames, then the stage follows.
  GameTest_Force(7, -1, 3);
  GameTest_Tick();
  ASSERT_NE(Game.Cutscene, nullptr);
  EXPECT_EQ(Game.SceneState, 8);
  EXPECT_EQ(Movie.State, 1);
  int ticks = 0;
  while (Game.SceneState == 8 && ticks < 400) GameTest_Tick(), ++ticks;
  EXPECT_EQ(ticks, 180);  // the scene sees the end in the tick the movie ends
  EXPECT_EQ(Game.SceneState, 9);
  GameTest_Tick();
  EXPECT_EQ(Game.Cutscene, nullptr);
  EXPECT_EQ(Game.SceneState, 10);

  // A playing movie: runs until it ends by itself.
  GameTest_Force(7, -1, 9);
  GameTest_Tick();
  Game.Cutscene->Loaded = true;
  Movie.Loaded = 1;
  Movie.State = 1;
  Ticks(3);
  EXPECT_EQ(Game.SceneState, 8);
  TextQueue.Items.clear();
  Game.Draw2D();
  EXPECT_TRUE(Queued("ムービー再生中"));
  Movie.State = 2;
  GameTest_Tick();
  EXPECT_EQ(Game.SceneState, 9);
  EXPECT_EQ(Movie.State, 0);
  GameTest_Tick();
  EXPECT_EQ(Game.SceneState, 17);  // the stage counter is 9: the ending

  // Z ends a playing movie at any time.
  GameTest_Force(7, -1, 3);
  GameTest_Tick();
  Game.Cutscene->Loaded = true;
  Movie.Loaded = 1;
  Movie.State = 1;
  Send(WM_KEYDOWN, 'Z');
  GameTest_Tick();
  EXPECT_EQ(Game.SceneState, 9);
  Send(WM_KEYUP, 'Z');
}

TEST_F(GameTest, GameOverAndEndingReturnToTheTitle) {
  Boot();
  GameTest_Force(13, 1, 4);
  GameTest_Tick();
  EXPECT_EQ(Game.SceneState, 14);
  GameTest_Tick();
  ASSERT_NE(Game.GameOver, nullptr);
  EXPECT_EQ(Game.SceneState, 15);
  TextQueue.Items.clear();
  Game.Draw2D();
  EXPECT_TRUE(Queued("ＧＡＭＥ ＯＶＥＲ"));
  ASSERT_TRUE(TickToFullFade());
  KeyPressTick('Z');
  ASSERT_TRUE(TickToFadedOut(60));
  GameTest_Tick();
  EXPECT_EQ(Game.SceneState, 16);
  GameTest_Tick();
  EXPECT_EQ(Game.GameOver, nullptr);
  EXPECT_EQ(Game.SceneState, 1);

  // A stage end without game over goes to the movie of the next stage.
  GameTest_Force(13, 0, 4);
  GameTest_Tick();
  EXPECT_EQ(Game.SceneState, 7);
  EXPECT_EQ(Game.StageCounter, 5);

  GameTest_Force(17, -1, -1);
  GameTest_Tick();
  ASSERT_NE(Game.Ending, nullptr);
  EXPECT_EQ(Game.SceneState, 18);
  EXPECT_EQ(Game.Ending->PageCount(), 3);
  ASSERT_TRUE(TickToFullFade());
  for (int i = 0; i < 3; ++i) {
    KeyPressTick('Z');
  }
  EXPECT_EQ(Game.Ending->Done, 1);
  ASSERT_TRUE(TickToFadedOut());
  GameTest_Tick();
  EXPECT_EQ(Game.SceneState, 19);
  GameTest_Tick();
  EXPECT_EQ(Game.Ending, nullptr);
  EXPECT_EQ(Game.SceneState, 1);
}

TEST_F(GameTest, FailedSceneAllocationsAndMissingScenesKeepTheMachineSound) {
  Boot();
  struct Case {
    int create;
    int next;
  } cases[] = {{1, 2}, {4, 5}, {7, 8}, {10, 12}, {14, 15}, {17, 18}};
  for (const Case& c : cases) {
    GameTest_Force(c.create, -1, 3);
    GameTest_SceneAllocFail(1);
    GameTest_Tick();
    EXPECT_EQ(Game.SceneState, c.create) << c.create;
    GameTest_Tick();  // retried
    EXPECT_EQ(Game.SceneState, c.next) << c.create;
    GameReset();
    Boot();
  }
  // A ticking state without its scene steps back to the state that creates it.
  const int tickStates[][2] = {{2, 1}, {5, 4}, {8, 7}, {12, 10}, {15, 14}, {18, 17}};
  for (const auto& s : tickStates) {
    GameTest_Force(s[0], -1, -1);
    GameTest_Tick();
    EXPECT_EQ(Game.SceneState, s[1]) << s[0];
    TextQueue.Items.clear();
    Game.SceneState = s[0];
    Game.Draw2D();
  }
  // State 11 runs nothing, and the steps after the machine still run.
  GameTest_Force(11, -1, -1);
  Game.Shots.Add(SHOT_SPARK, 0.0166f);
  GameTest_Tick();
  EXPECT_EQ(Game.SceneState, 11);
  EXPECT_EQ(Game.Shots.Count(), 0);
}
