// The sample game's data: writes every file the game reads into the data folder given.
//
//   velmora_datagen <data folder>
//
// The game's files go under <data folder>/Velmora, the engine's shared ones (the blob shadow,
// the bump ground) under <data folder> itself. Runs are deterministic: the same build writes
// byte-identical trees.
#include <cstdio>
#include <string>

#include "assets.h"
#include "core/kz.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <data folder>\n", argv[0]);
    return 2;
  }
  if (!KZ.Model3Lock.impl) InitializeCriticalSection(&KZ.Model3Lock);  // made by the worker pool
  const std::string data = argv[1];
  const std::string game = data + "/Velmora";
  bool ok = true;
  ok = datagen::WriteCharacters(game) && ok;
  ok = datagen::WriteWeapons(game) && ok;
  ok = datagen::WriteEffects(game) && ok;
  ok = datagen::WriteStageModels(game) && ok;
  ok = datagen::WriteStageScene(game) && ok;
  ok = datagen::WriteImages(game) && ok;
  ok = datagen::WriteSounds(game) && ok;
  ok = datagen::WriteMusic(game) && ok;
  ok = datagen::WriteTexts(game) && ok;
  ok = datagen::WriteMovie(game) && ok;
  ok = datagen::WriteSystemImages(data) && ok;
  return ok ? 0 : 1;
}
