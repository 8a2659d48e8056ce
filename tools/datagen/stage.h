// The stage of the sample game ("Map/000_開発用"), as plain records laid out like the scene file:
// bounds, the ground model, the model list with collision shapes and tags, the placements and
// the trigger points (exits and start points). The models it names are written by
// WriteStageModels, the scene file by WriteStageScene through the engine's scene writer.
//
// Layout (x to the right, z forward, y up; the player starts in x -40..40, z -25..15):
// - the start hall in the middle, x -70..70, z below 50, with four pillars and a sign at the
//   spawn area ("MSG");
// - a north wall at z 50 with a gate in x -40..40 to the north yard (a sign, a soldier, the
//   north exit);
// - an east wall at x 70 with a door in z -20..20 to the warehouse (crates, two soldiers, a
//   sign, the east exit);
// - a west wall at x -70 with a door in z -40..0 to the garden (crates, the west exit);
// - the open south strip (a soldier within reach of the start, crates).
#pragma once

#include <string>
#include <vector>

namespace datagen {

struct StageVec {
  float x = 0.0f, y = 0.0f, z = 0.0f;
};

struct StageModelEntry {
  std::string folder;  // relative to the data folder
  std::string file;
  int collision = 0;  // 0 none, 1 box, 2 cylinder
  StageVec params;    // the first is added to a placement's heading for the box test
  StageVec size;      // collision half extents, without the engine's margin of 5
  std::vector<std::string> tags;
};

struct StagePlacement {
  int model = 0;
  bool shown = true;
  StageVec position;
  StageVec rotation;  // degrees: heading first
  StageVec scale{1.0f, 1.0f, 1.0f};
  std::vector<std::string> tags;
};

struct StagePoint {
  bool enabled = true;
  StageVec centre;
  StageVec half{10.0f, 10.0f, 10.0f};
  std::string name;
  std::vector<std::string> tags;
};

struct StageLayout {
  StageVec boundsMin, boundsMax;
  std::string ground;  // beside the scene file: the collision ground
  std::string scene;   // beside the scene file: sub-model 0, what shows the floor and the sky
  std::vector<StageModelEntry> models;
  std::vector<StagePlacement> placements;
  std::vector<StagePoint> points;
};

// The stage folder under the game folder, and its scene file's name.
extern const char* const kStageFolder;  // "Map/000_開発用"
extern const char* const kStageFile;    // "メッセージ.KZC"

// Where the stage set-up puts the player: x in [-40, 40), z in [-25, 15).
constexpr float kSpawnMinX = -40.0f, kSpawnMaxX = 40.0f, kSpawnMinZ = -25.0f, kSpawnMaxZ = 15.0f;

const StageLayout& Stage();

// The destination rooms the game knows (the second tag of an exit).
const std::vector<std::string>& StageRooms();

}  // namespace datagen
