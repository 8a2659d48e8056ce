// The text queue and the screen font: lines printed during a tick are queued with their
// position, colour and size and drawn once per frame by Text_Flush with one D3DX font (D3DApp's
// text font), which is recreated whenever a line asks for another size. Creating the font fixes
// the 2D screen scale.
#pragma once

#include <cstdint>
#include <vector>

struct TEXT_ITEM {
  char Text[256];
  int32_t X, Y;  // back-buffer pixels, already scaled
  int32_t R, G, B, A;
  float Size;
};

struct TEXT_QUEUE {
  ~TEXT_QUEUE();
  std::vector<TEXT_ITEM> Items;  // in the order of queueing
};
extern TEXT_QUEUE TextQueue;

// The size the screen font was made for.
extern float ScreenFontSize;

// Queues one line at authored 1280 x 720 coordinates (nothing while Loop_FlagCheck is false).
// A text longer than 255 bytes is cut at a character boundary.
void Text_Print(int x, int y, const char* format, ...) __attribute__((format(printf, 3, 4)));
void Text_ColorSet(int r, int g, int b, int a);
void Text_SizeSet(float size);
// Draws and empties the queue, then the subtitles of a loaded movie.
void Text_Flush();
// (Re)creates the screen font for a size and recomputes KZ.TextScaleX and KZ.TextScaleY from the
// back-buffer description.
void Font_Create(float size);
// One text at once at back-buffer pixels, when the font exists.
void Font_DrawText(int x, int y, const char* text, int r, int g, int b, int a);
void Font_DrawTextWhite(int x, int y, const char* text);
