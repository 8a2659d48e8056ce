// The text queue, the screen font and the movie subtitles.
#include "render/text.h"

#include "core/d3dapp.h"
#include "core/kz.h"
#include "render/draw2d.h"
#include "scene/movie.h"

#include <text_convert.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

// Queues text lines with the current colour and size, then draws the queue and the movie's
// subtitles through one shared screen font, remade whenever a line needs another size. Text_Print
// scales coordinates by the text scale that Font_Create last computed. Text_Flush draws and then
// empties the queue, so it belongs after the frame's prints. With screen scaling 1, the scale and
// the font height follow the back-buffer size measured against 1280 × 720.
std::vector<TEXT_ITEM> TextQueue;
SCREEN_FONT ScreenFont;

namespace {

// The colour given to lines queued afterward; opaque white until Text_ColorSet.
int TextColor[4] = {255, 255, 255, 255};

// The back buffer's size; the screen size when there is no device.
void BackBufferSize(int* width, int* height) {
  *width = ScreenWidth;
  *height = ScreenHeight;
  if (!D3DDevice) return;
  IDirect3DSurface9* surface = nullptr;
  if (FAILED(D3DDevice->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &surface)) || !surface) return;
  D3DSURFACE_DESC desc;
  if (SUCCEEDED(surface->GetDesc(&desc))) {
    *width = static_cast<int>(desc.Width);
    *height = static_cast<int>(desc.Height);
  }
  surface->Release();
}

void DrawLine(const char* text, int x, int y, D3DCOLOR color) {
  // A zero-size rectangle with DT_NOCLIP draws from (x, y) without clipping.
  RECT rect{x, y, x, y};
  ScreenFont.Font->Begin();
  ScreenFont.Font->DrawTextA(nullptr, text, -1, &rect, DT_NOCLIP | DT_NOPREFIX, color);
  ScreenFont.Font->End();
}

void DrawSubtitles() {
  const int texts = std::min<int>(Movie.TextCount, KZV_TEXT_MAX);
  for (const KZV_ITEM* item : Movie.Items) {
    // Only items of type 9 draw a line: the text at their current key's value, when that value is
    // below both the movie's text count and KZV_TEXT_MAX.
    if (!item || item->Type != 9) continue;
    // Subtitles use size 2, which remakes the font; the next queued line of another size remakes
    // it again.
    if (ScreenFont.Size != 2.0f) Font_Create(2.0f);
    if (!(ScreenFont.Size > 0.0f) || !ScreenFont.Font) continue;
    if (item->CurrentKey < 0 || item->CurrentKey >= KZV_KEY_MAX) continue;
    const int entry = item->Keys[item->CurrentKey].Value;
    if (entry < 0 || entry >= texts) continue;
    const char* text = Movie.Texts[entry];
    const std::string_view view(text, strnlen(text, sizeof Movie.Texts[entry]));
    // The line is centred on an 80-column, 8-pixel grid of a 1280 × 720 layout by its Shift-JIS
    // byte length: 20 bytes give x = 480. With screen scaling 1 on a 1920 × 1080 back buffer, that
    // becomes x = 720 and y = 960.
    int x = (80 - static_cast<int>(Utf8_SjisLength(view))) * 8;
    int y = 640;
    if (KZ.ScreenScaling == 1) {
      int width, height;
      BackBufferSize(&width, &height);
      x = static_cast<int>(static_cast<float>(width) * x / 1280.0f);
      y = static_cast<int>(static_cast<float>(height) * y / 720.0f);
    }
    const std::string line(view);
    DrawLine(line.c_str(), x, y, 0xFFFFFFFF);
  }
}

}  // namespace

void Text_Print(int x, int y, const char* format, ...) {
  // Nothing is queued when the loop flag check fails or when there is no format.
  if (!KZ.Loop_FlagCheck() || !format) return;
  // Formatted with room to spare, so that the cut at 255 bytes sees whole characters.
  char buffer[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  TEXT_ITEM item;
  Utf8_CopyBounded(item.Text, sizeof item.Text, buffer);
  // Coordinates are scaled by the text scale of the last Font_Create, and the line takes the
  // current colour and text size.
  item.x = static_cast<int>(x * KZ.TextScaleX);
  item.y = static_cast<int>(y * KZ.TextScaleY);
  item.r = TextColor[0];
  item.g = TextColor[1];
  item.b = TextColor[2];
  item.a = TextColor[3];
  item.Size = KZ.TextSize;
  TextQueue.push_back(item);
}

void Text_ColorSet(int r, int g, int b, int a) {
  TextColor[0] = r;
  TextColor[1] = g;
  TextColor[2] = b;
  TextColor[3] = a;
}

void Text_SizeSet(float size) { KZ.TextSize = size; }

// The scale is computed first because the font height depends on it: 21 × scale × size, so 21 ×
// 1.5 × 2 = 63 pixels at 1920 wide. The old D3DX font is released only after the GDI font is made,
// and a new one is made only with a device. On failure Font stays null and lines are skipped.
void Font_Create(float size) {
  ScreenFont.Size = size;
  if (ScreenFont.GdiFont) DeleteObject(ScreenFont.GdiFont);
  ScreenFont.GdiFont = nullptr;
  if (KZ.ScreenScaling == 1) {
    int width, height;
    BackBufferSize(&width, &height);
    KZ.TextScaleX = static_cast<float>(width) / 1280.0f;
    KZ.TextScaleY = static_cast<float>(height) / 720.0f;
  } else {
    KZ.TextScaleX = KZ.TextScaleY = 1.0f;
  }
  ScreenFont.GdiFont = CreateFontA(static_cast<int>(KZ.TextScaleX * 21.0f * size), 0, 0, 0, FW_NORMAL, FALSE,
                                   FALSE, FALSE, SHIFTJIS_CHARSET, OUT_TT_PRECIS, CLIP_DEFAULT_PRECIS,
                                   PROOF_QUALITY, FF_MODERN | FIXED_PITCH, "ＭＳ 明朝");
  Font_Release();
  if (D3DDevice && ScreenFont.GdiFont && FAILED(D3DXCreateFont(D3DDevice, ScreenFont.GdiFont, &ScreenFont.Font)))
    ScreenFont.Font = nullptr;
}

void Font_Release() {
  if (ScreenFont.Font) ScreenFont.Font->Release();
  ScreenFont.Font = nullptr;
}

void Text_Flush() {
  if (!ScreenFont.Font) Font_Create(KZ.TextSize);
  for (const TEXT_ITEM& item : TextQueue) {
    // Every change of size between consecutive lines remakes both fonts, while a run of lines of
    // one size shares one font; lines of size 0 or less are not drawn.
    if (item.Size != ScreenFont.Size) Font_Create(item.Size);
    if (ScreenFont.Size > 0.0f && ScreenFont.Font)
      DrawLine(item.Text, item.x, item.y, Color_Pack(item.r, item.g, item.b, item.a));
  }
  if (Movie.Loaded == 1) DrawSubtitles();
  TextQueue.clear();
}

void Font_DrawText(int x, int y, const char* text, int r, int g, int b, int a) {
  if (!ScreenFont.Font || !text) return;
  RECT rect{x, y, x, y};
  ScreenFont.Font->DrawTextA(nullptr, text, -1, &rect, DT_NOCLIP | DT_NOPREFIX, Color_Pack(r, g, b, a));
}

void Font_DrawTextWhite(int x, int y, const char* text) { Font_DrawText(x, y, text, 255, 255, 255, 255); }
