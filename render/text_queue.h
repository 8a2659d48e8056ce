// The text queue and the screen font. Stand-in until the text issue: the static queue and the
// font creation of the start-up.
#pragma once

#include <cstdint>
#include <vector>

struct TEXT_ITEM {
  char Text[256];
  int32_t X, Y;
  int32_t R, G, B, A;
  float Size;
};

struct TEXT_QUEUE {
  ~TEXT_QUEUE();
  std::vector<TEXT_ITEM> Items;
};

extern TEXT_QUEUE TextQueue;

// (Re)creates the screen font (D3DApp's text font) for a size and the 2D screen scale.
void Font_Create(float size);
