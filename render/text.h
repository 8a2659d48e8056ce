// The text queue and the screen font: lines printed during a tick are queued with their
// position, colour and size and drawn once per frame by Text_Flush with one D3DX font, which is
// recreated whenever a line asks for another size. Creating the font fixes the 2D screen scale.
#pragma once

#include <d3dx9core.h>

#include <vector>

struct TEXT_ITEM {
  char Text[256];
  int x, y;  // back-buffer pixels, already scaled
  int r, g, b, a;
  float Size;
};

extern std::vector<TEXT_ITEM> TextQueue;

// The screen font: the D3DX font, the GDI font it was made from and the size it was made for.
struct SCREEN_FONT {
  ID3DXFont* Font = nullptr;
  HFONT GdiFont = nullptr;
  float Size = 0.0f;
};
extern SCREEN_FONT ScreenFont;

// Queues one line at authored 1280 x 720 coordinates (nothing while Loop_FlagCheck is false).
// A text longer than 255 bytes is cut at a character boundary.
void Text_Print(int x, int y, const char* format, ...) __attribute__((format(printf, 3, 4)));
void Text_ColorSet(int r, int g, int b, int a);
void Text_SizeSet(float size);
// Draws and empties the queue, then the subtitles of a loaded movie.
void Text_Flush();
// (Re)creates the screen font for a size and recomputes KZ.TextScaleX and KZ.TextScaleY.
void Font_Create(float size);
// Releases the D3DX font (a device object): before a device reset and when the device goes.
void Font_Release();
// One text at once at back-buffer pixels, when the font exists.
void Font_DrawText(int x, int y, const char* text, int r, int g, int b, int a);
void Font_DrawTextWhite(int x, int y, const char* text);
