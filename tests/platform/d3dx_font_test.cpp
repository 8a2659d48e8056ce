// ID3DXFont on the recording device: the quads DrawText hands the device.
#include <d3dx9.h>

#include <algorithm>
#include <cstring>

#include "d3dx_device.h"

namespace {

// Mirrors the vertex layout the font hands to DrawPrimitiveUP: pre-transformed position with rhw,
// one colour and one texture coordinate pair; Draw copies recorded bytes into it in steps of its
// size.
struct FontVertex {
  float x, y, z, rhw;
  D3DCOLOR color;
  float u, v;
};

// Bounding box and tally of every glyph vertex from one Draw. The starting extremes make the first
// vertex set all four sides; if nothing is drawn they stay inverted and quads stays 0.
struct Box {
  float left = 1e9f, top = 1e9f, right = -1e9f, bottom = -1e9f;
  size_t quads = 0;
  bool allColor = true;
};

class D3DXFontTest : public RecordingDeviceTest {
 protected:
  // The font of the text queue: the Mincho face, Shift-JIS charset, fixed pitch.
  ID3DXFont* MakeFont(int height) {
    HFONT gdi = CreateFontA(height, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, SHIFTJIS_CHARSET, OUT_TT_PRECIS,
                            CLIP_DEFAULT_PRECIS, PROOF_QUALITY, FF_MODERN | FIXED_PITCH, "ＭＳ 明朝");
    ID3DXFont* font = nullptr;
    EXPECT_EQ(D3DXCreateFont(device_, gdi, &font), D3D_OK);
    DeleteObject(gdi);  // the D3DX font keeps its own description
    return font;
  }
  // Draws as the text queue does and measures the quads handed to the device.
  Box Draw(ID3DXFont* font, const char* text, int x, int y, D3DCOLOR color) {
    // Clears first so that only this call's recorded calls are measured.
    D3D9_ClearRecordedCalls();
    // The rectangle has zero size, and DT_NOCLIP keeps the text from being clipped to it, so x and
    // y act only as the text's origin.
    RECT r{x, y, x, y};
    font->Begin();
    font->DrawTextA(nullptr, text, -1, &r, DT_NOCLIP | DT_NOPREFIX, color);
    font->End();
    Box b;
    for (const D3D9Call& c : D3D9_RecordedCalls()) {
      if (c.method != "DrawPrimitiveUP") continue;
      size_t n = c.data.size() / sizeof(FontVertex);
      for (size_t i = 0; i < n; ++i) {
        FontVertex v;
        // Copied out of the raw recorded bytes rather than cast, so a buffer with no particular
        // alignment can still be read.
        std::memcpy(&v, c.data.data() + i * sizeof(FontVertex), sizeof(v));
        b.left = std::min(b.left, v.x);
        b.top = std::min(b.top, v.y);
        b.right = std::max(b.right, v.x);
        b.bottom = std::max(b.bottom, v.y);
        if (v.color != color) b.allColor = false;
      }
      // Six vertices make one glyph quad, as two triangles of three vertices each.
      b.quads += n / 6;
    }
    return b;
  }
};

TEST_F(D3DXFontTest, JapaneseAndAsciiLineStaysInItsBoxWhichGrowsWithHeight) {
  const char* text = "日本語とASCII 123";
  ID3DXFont* small = MakeFont(21);
  ID3DXFont* large = MakeFont(42);
  RECT r{0, 0, 0, 0};
  // DT_CALCRECT only measures: it returns the line height and widens r to the text's extent
  // without drawing anything.
  int h = small->DrawTextA(nullptr, text, -1, &r, DT_CALCRECT | DT_NOCLIP, 0xFFFFFFFFu);
  EXPECT_EQ(h, 21);
  EXPECT_EQ(r.bottom, 21);
  EXPECT_GT(r.right, 14 * 8);
  Box a = Draw(small, text, 100, 50, 0xFFFFFFFFu);
  // The 13 characters are 4 Japanese characters, 5 letters, the space and 3 digits; the space
  // gives no quad, which leaves 12.
  EXPECT_EQ(a.quads, 12u);  // every character but the space
  EXPECT_TRUE(a.allColor);
  // The half-pixel slack allows glyph edges to sit half a pixel outside the integer origin.
  EXPECT_GE(a.left, 100 - 0.5f);
  EXPECT_GE(a.top, 50 - 0.5f);
  EXPECT_LE(a.right, 100 + r.right);
  EXPECT_LE(a.bottom, 50 + 21);
  Box b = Draw(large, text, 100, 50, 0xFFFFFFFFu);
  // Doubling the height from 21 to 42 has to widen and heighten the drawn box by more than 1.8
  // times, not just move it.
  EXPECT_GT(b.right - b.left, 1.8f * (a.right - a.left));
  EXPECT_GT(b.bottom - b.top, 1.8f * (a.bottom - a.top));
  small->Release();
  large->Release();
}

TEST_F(D3DXFontTest, DrawTextAnswersTheHeightOnlyWhenTheTextWasDrawn) {
  ID3DXFont* font = MakeFont(21);
  RECT r{0, 0, 0, 0};
  // DrawText returns the drawn height, and it is 0 here because its draws fail outside
  // BeginScene/EndScene.
  EXPECT_EQ(font->DrawTextA(nullptr, "abc", -1, &r, DT_NOCLIP, 0xFFFFFFFFu), 0) << "no scene: the device refused";
  ASSERT_EQ(device_->BeginScene(), D3D_OK);
  EXPECT_EQ(font->DrawTextA(nullptr, "abc", -1, &r, DT_NOCLIP, 0xFFFFFFFFu), 21);
  EXPECT_EQ(font->DrawTextA(nullptr, "a\nb", -1, &r, DT_NOCLIP, 0xFFFFFFFFu), 42) << "two lines";
  device_->EndScene();
  EXPECT_EQ(font->DrawTextA(nullptr, "abc", -1, &r, DT_CALCRECT, 0xFFFFFFFFu), 21) << "measuring draws nothing";
  font->Release();
}

TEST_F(D3DXFontTest, InvalidBytesDrawWhatTheyCan) {
  ID3DXFont* font = MakeFont(16);
  // A stream of bytes mixing stray and cut-off multi-byte sequences with two plain letters; the
  // letters must still be drawn.
  const char bad[] = {'\x93', '\xfa', 'A', '\xe3', '\x81', 'B', '\xff', '\0'};
  Box b = Draw(font, bad, 0, 0, 0x80FF0000u);
  EXPECT_GE(b.quads, 2u);  // at least A and B
  // The 0x80 alpha has to reach every vertex unchanged, not be dropped along with the bad bytes.
  EXPECT_TRUE(b.allColor);
  EXPECT_EQ(Draw(font, "", 0, 0, 0xFFFFFFFFu).quads, 0u);
  font->Release();
}

TEST_F(D3DXFontTest, DeviceStatesComeBackAfterDrawing) {
  ID3DXFont* font = MakeFont(16);
  device_->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
  device_->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
  // Sets a non-default FVF so the check below can tell whether the font left the FVF as it found
  // it.
  device_->SetFVF(0x152);
  RECT r{0, 0, 0, 0};
  // Outside Begin/End, the font sets its own states for the draw and restores the caller's states
  // afterwards.
  font->DrawTextA(nullptr, "abc", -1, &r, DT_NOCLIP, 0xFFFFFFFFu);  // outside Begin/End
  DWORD v = 9, fvf = 0;
  device_->GetRenderState(D3DRS_ALPHABLENDENABLE, &v);
  EXPECT_EQ(v, 0u);
  device_->GetRenderState(D3DRS_ZENABLE, &v);
  EXPECT_EQ(v, static_cast<DWORD>(D3DZB_TRUE));
  device_->GetFVF(&fvf);
  EXPECT_EQ(fvf, 0x152u);
  // Inside Begin, the font's states hold until End.
  font->Begin();
  device_->GetRenderState(D3DRS_ALPHABLENDENABLE, &v);
  EXPECT_EQ(v, 1u);
  font->End();
  device_->GetRenderState(D3DRS_ALPHABLENDENABLE, &v);
  EXPECT_EQ(v, 0u);
  // End without a matching Begin is refused.
  EXPECT_EQ(font->End(), D3DERR_INVALIDCALL);
  EXPECT_EQ(font->OnLostDevice(), D3D_OK);
  EXPECT_EQ(font->OnResetDevice(), D3D_OK);
  font->Release();
  // Filled with a non-null value, so the check below shows that a failed create writes null to the
  // output.
  ID3DXFont* none = reinterpret_cast<ID3DXFont*>(1);
  EXPECT_EQ(D3DXCreateFont(device_, nullptr, &none), D3DERR_INVALIDCALL);
  EXPECT_EQ(none, nullptr);
}

}  // namespace
