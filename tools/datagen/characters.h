// The ten character types: their folders and files, proportions, colours, features and motion
// lists, and the figure each one is built into.
#pragma once

#include <string>
#include <vector>

#include "mesh_builder.h"
#include "motions.h"
#include "rig.h"

namespace datagen {

struct Palette {
  Rgb skin, hair, top, bottom, boots, accent, eyes;
};

// Parts a figure may carry besides the body.
enum Feature : unsigned {
  PONYTAIL = 1u << 0,
  HELMET = 1u << 1,
  HAT = 1u << 2,
  HORNS = 1u << 3,
  SNOUT = 1u << 4,
  TAIL_PART = 1u << 5,
  ANTENNAE = 1u << 6,
  BLADES = 1u << 7,
  ROCK = 1u << 8,
  SCARF = 1u << 9,
  RIFLE = 1u << 10,
  ABDOMEN = 1u << 11,
  SHORT_HAIR = 1u << 12,
  PACK = 1u << 13,
  SWORD = 1u << 14,
};

struct CharacterSpec {
  int type;
  const char* folder;  // under Character/
  const char* file;
  Proportions body;
  Palette colours;
  unsigned features;
  MotionSet motions;
  Style style;
};

// The ten types in type order (0-9).
const std::vector<CharacterSpec>& CharacterTypes();

// The figure of a type (geometry only; bones from RigBones, motions from BuildMotions).
MeshBuilder BuildFigure(const CharacterSpec& character);

}  // namespace datagen
