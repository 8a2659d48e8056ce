// The text queue, the screen font and the movie subtitles.
#include "render/text_queue.h"

#include <text_convert.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "core/d3dapp.h"
#include "core/kz.h"
#include "render/draw2d.h"
#include "render/movie_subtitles.h"

// The size the current font was made for, 0 until Font_Create first runs; Text_Flush compares each
// item's size with it to decide whether to make the font again.
float ScreenFontSize = 0.0f;

TEXT_QUEUE::~TEXT_QUEUE() = default;

namespace {

// The colour Text_Print gives each queued line; it starts opaque white and stays as Text_ColorSet
// last left it.
int TextColor[4] = {255, 255, 255, 255};

// The back buffer's size from its description.
void BackBufferSize(int* width, int* height) {
  *width = static_cast<int>(D3DApp.BackBufferDesc.Width);
  *height = static_cast<int>(D3DApp.BackBufferDesc.Height);
}

// A zero-size rectangle with DT_NOCLIP draws from (x, y) unclipped, and DT_NOPREFIX keeps an
// ampersand as written.
void DrawLine(const char* text, int x, int y, D3DCOLOR color) {
  RECT rect{x, y, x, y};
  D3DApp.TextFont->Begin();
  D3DApp.TextFont->DrawTextA(nullptr, text, -1, &rect, DT_NOCLIP | DT_NOPREFIX, color);
  D3DApp.TextFont->End();
}

// One subtitle line, centred by its Shift-JIS length on the authored 1280 x 720 screen; the
// font is made at size 2 first, also for an item whose text is out of range.
void DrawSubtitle(const char* text, size_t length) {
  if (ScreenFontSize != 2.0f) Font_Create(2.0f);
  if (!(ScreenFontSize > 0.0f) || !D3DApp.TextFont || !text) return;
  const std::string_view view(text, length);
  // Each Shift-JIS byte is taken as 16 authored pixels wide, so (1280 - 16 × length) / 2 is used;
  // a 20-byte line gives x = 480 and spans 480 to 800.
  int x = (80 - static_cast<int>(Utf8_SjisLength(view))) * 8;
  int y = 640;
  // Authored coordinates are mapped onto the back buffer: on 1920 × 1080 the point (480, 640)
  // becomes (720, 960).
  if (KZ.ScreenScaling == 1) {
    int width, height;
    BackBufferSize(&width, &height);
    x = static_cast<int>(static_cast<float>(width) * x / 1280.0f);
    y = static_cast<int>(static_cast<float>(height) * y / 720.0f);
  }
  // The view need not end in a NUL, and DrawTextA with a count of -1 reads up to one, so the line
  // is copied first.
  const std::string line(view);
  DrawLine(line.c_str(), x, y, 0xFFFFFFFF);
}

}  // namespace

void Text_Print(int x, int y, const char* format, ...) {
  if (!KZ.Loop_FlagCheck() || !format) return;
  // Formatted with room to spare, so that the cut at 255 bytes sees whole characters.
  char buffer[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  TEXT_ITEM item;
  Utf8_CopyBounded(item.Text, sizeof item.Text, buffer);
  // The position is scaled with the scale in force when the line is printed; a later Font_Create
  // does not move lines already queued.
  item.X = static_cast<int32_t>(x * KZ.TextScaleX);
  item.Y = static_cast<int32_t>(y * KZ.TextScaleY);
  item.R = TextColor[0];
  item.G = TextColor[1];
  item.B = TextColor[2];
  item.A = TextColor[3];
  item.Size = KZ.TextSize;
  TextQueue.Items.push_back(item);
}

void Text_ColorSet(int r, int g, int b, int a) {
  TextColor[0] = r;
  TextColor[1] = g;
  TextColor[2] = b;
  TextColor[3] = a;
}

void Text_SizeSet(float size) { KZ.TextSize = size; }

void Font_Create(float size) {
  ScreenFontSize = size;
  if (D3DApp.TextFontHandle) DeleteObject(D3DApp.TextFontHandle);
  D3DApp.TextFontHandle = nullptr;
  if (KZ.ScreenScaling == 1) {
    int width, height;
    BackBufferSize(&width, &height);
    KZ.TextScaleX = static_cast<float>(width) / 1280.0f;
    KZ.TextScaleY = static_cast<float>(height) / 720.0f;
  } else {
    KZ.TextScaleX = KZ.TextScaleY = 1.0f;
  }
  // The scale is set first because the height depends on it: 1920 wide gives a scale of 1.5, and
  // size 2 then gives a height of 63.
  D3DApp.TextFontHandle = CreateFontA(static_cast<int>(KZ.TextScaleX * 21.0f * size), 0, 0, 0, FW_NORMAL, FALSE, FALSE,
                                      FALSE, SHIFTJIS_CHARSET, OUT_TT_PRECIS, CLIP_DEFAULT_PRECIS, PROOF_QUALITY,
                                      FF_MODERN | FIXED_PITCH, "ＭＳ 明朝");
  if (D3DApp.TextFont) D3DApp.TextFont->Release();
  D3DApp.TextFont = nullptr;
  // With no device or no GDI font, or when creation fails, TextFont stays null and every draw
  // skips.
  if (D3DDevice && D3DApp.TextFontHandle && FAILED(D3DXCreateFont(D3DDevice, D3DApp.TextFontHandle, &D3DApp.TextFont)))
    D3DApp.TextFont = nullptr;
}

void Text_Flush() {
  if (!D3DApp.TextFont) Font_Create(KZ.TextSize);
  for (const TEXT_ITEM& item : TextQueue.Items) {
    // Lines of alternating sizes make the font again for each change.
    if (item.Size != ScreenFontSize) Font_Create(item.Size);
    if (ScreenFontSize > 0.0f && D3DApp.TextFont)
      DrawLine(item.Text, item.X, item.Y, Color_Pack(item.R, item.G, item.B, item.A));
  }
  // Subtitles come after the queue and so draw over it; they can leave the font at size 2 for the
  // next flush.
  Movie_SubtitlesVisit(DrawSubtitle);
  // The queue is emptied after each frame, so a line that is printed once shows for one frame.
  TextQueue.Items.clear();
}

void Font_DrawText(int x, int y, const char* text, int r, int g, int b, int a) {
  // This path draws at once, with no Begin or End and no scaling.
  if (!D3DApp.TextFont || !text) return;
  RECT rect{x, y, x, y};
  D3DApp.TextFont->DrawTextA(nullptr, text, -1, &rect, DT_NOCLIP | DT_NOPREFIX, Color_Pack(r, g, b, a));
}

void Font_DrawTextWhite(int x, int y, const char* text) { Font_DrawText(x, y, text, 255, 255, 255, 255); }
