// The texture font: its glyphs on the GL device, its alphabet texture, the batches and states of
// its draws on the recording device, its extent and its device-object life cycle.
#include "render/texture_font.h"

#include <cmath>

#include "support/png_dump.h"
#include "support/render_fixture.h"

namespace {

class FontPixels : public PixelTest {};

// The box of pixels brighter than black, or an empty box.
struct BOX {
  // Every lit pixel sets x1 to 0 or more, so x1 < 0 alone means no pixel was lit.
  int x0 = 1 << 30, y0 = 1 << 30, x1 = -1, y1 = -1;
  bool Empty() const { return x1 < 0; }
};
// Every pixel is scanned with alpha masked off.
BOX Lit(const PixelImage& image, D3DCOLOR* brightest) {
  BOX b;
  *brightest = 0;
  for (UINT y = 0; y < image.height; ++y)
    for (UINT x = 0; x < image.width; ++x) {
      const D3DCOLOR c = image.At(x, y) & 0xFFFFFF;
      if (!c) continue;
      b.x0 = std::min<int>(b.x0, x), b.y0 = std::min<int>(b.y0, y);
      b.x1 = std::max<int>(b.x1, x), b.y1 = std::max<int>(b.y1, y);
      // Only the blue byte is compared, so `brightest` is the pixel with the most blue. For white
      // text that is the white core of the glyph.
      if ((c & 0xFF) > (*brightest & 0xFF)) *brightest = c;
    }
  return b;
}

// The expected cell comes from the glyph's texture coordinates for 'A', at index 'A' - 32 because
// the table starts at the space. They are scaled by the texture size, and the quad starts Spacing
// pixels left of x 100. One pixel of slack is allowed on each side.
TEST_F(FontPixels, TheLetterADrawsWhiteInsideItsCellAndNothingOutside) {
  CTextureFont font("Arial", 24, TEXTURE_FONT_BOLD);
  ASSERT_EQ(font.CreateDeviceObjects(D3DDevice), D3D_OK);
  ASSERT_EQ(font.OnDeviceReset(), D3D_OK);
  Begin();
  ASSERT_EQ(font.TextDraw(100, 50, 0xFFFFFFFF, "A"), D3D_OK);
  const PixelImage image = End();
  PixelDump(image, "font_letter_a");
  D3DCOLOR brightest;
  const BOX b = Lit(image, &brightest);
  ASSERT_FALSE(b.Empty());
  EXPECT_TRUE(ColorNear(brightest, 0xFFFFFF, 2)) << ColorText(brightest);
  const float* t = font.TexCoords['A' - 32];
  const float left = 100.0f - font.Spacing, w = (t[2] - t[0]) * font.TexWidth, h = (t[3] - t[1]) * font.TexHeight;
  EXPECT_GE(b.x0, static_cast<int>(left) - 1);
  EXPECT_LE(b.x1, static_cast<int>(left + w) + 1);
  EXPECT_GE(b.y0, 49);
  EXPECT_LE(b.y1, static_cast<int>(50 + h) + 1);
  EXPECT_GT(b.x1 - b.x0, 6);  // a glyph, not a dot
  EXPECT_GT(b.y1 - b.y0, 10);
}

// Only the doubly centred word is checked, through its non-zero red channel within 20 x 8 pixels
// of the frame centre. The other draws are only dumped as an image.
TEST_F(FontPixels, ALineOfTextAndItsScaledAndCentredForms) {
  CTextureFont font("Arial", 12, TEXTURE_FONT_BOLD);
  ASSERT_EQ(font.CreateDeviceObjects(D3DDevice), D3D_OK);
  ASSERT_EQ(font.OnDeviceReset(), D3D_OK);
  Begin();
  EXPECT_EQ(font.TextDraw(20, 20, 0xFFFFFF00, "Velmora 0123 {}~ The quick brown fox\nsecond line"), D3D_OK);
  EXPECT_EQ(font.TextDrawScaled(0, 0, 0.5f, 0.1f, 0.1f, 0xFF40C0FF, "Scaled", TEXTURE_FONT_CENTERED_X), D3D_OK);
  EXPECT_EQ(font.TextDraw(0, 0, 0xFFFF8080, "centred", TEXTURE_FONT_CENTERED_X | TEXTURE_FONT_CENTERED_Y), D3D_OK);
  const PixelImage image = End();
  PixelDump(image, "font_lines");
  // The centred word straddles the middle of the frame.
  bool middle = false;
  for (UINT x = image.width / 2 - 20; x < image.width / 2 + 20; ++x)
    for (UINT y = image.height / 2 - 8; y < image.height / 2 + 8; ++y) middle |= (image.At(x, y) & 0xFF0000) != 0;
  EXPECT_TRUE(middle);
}

// ---- Calls ----

class FontCalls : public RecordingTest {
 protected:
  // Creation and reset calls are cleared, so each test sees only its own draws.
  void SetUp() override {
    RecordingTest::SetUp();
    font_ = new CTextureFont("Arial", 12, TEXTURE_FONT_BOLD);
    ASSERT_EQ(font_->CreateDeviceObjects(D3DDevice), D3D_OK);
    ASSERT_EQ(font_->OnDeviceReset(), D3D_OK);
    D3D9_ClearRecordedCalls();
  }
  void TearDown() override {
    delete font_;
    RecordingTest::TearDown();
  }
  // Gathers each DrawPrimitive's primitive count in order, and expects every draw to be a triangle
  // list.
  static std::vector<double> Batches() {
    std::vector<double> out;
    for (const D3D9Call& c : Calls("DrawPrimitive")) {
      EXPECT_EQ(c.args[0], D3DPT_TRIANGLELIST);
      out.push_back(c.args[2]);
    }
    return out;
  }
  CTextureFont* font_ = nullptr;
};

// Each character is two triangles, so 60 characters are 120 triangles. The draw splits them into
// one batch of 100 and one of 20, and the 3D path batches the same way.
TEST_F(FontCalls, ASixtyCharacterLineDrawsInBatchesOfOneHundredAndTwenty) {
  ASSERT_EQ(font_->TextDraw(0, 0, 0xFFFFFFFF, std::string(60, 'W').c_str()), D3D_OK);
  EXPECT_EQ(Batches(), (std::vector<double>{100, 20}));
  D3D9_ClearRecordedCalls();
  ASSERT_EQ(font_->Text3DRender(std::string(60, 'W').c_str()), D3D_OK);
  EXPECT_EQ(Batches(), (std::vector<double>{100, 20}));
}

// Space, newline, control bytes and bytes above 126 add no quad. "A\xC8\x7FB" is two glyphs, hence
// four triangles, and an empty string still returns D3D_OK.
TEST_F(FontCalls, SpacesNewlinesAndBytesOutsideThePrintableRangeDrawNothing) {
  const struct {
    const char* text;
    std::vector<double> batches;
  } cases[] = {
      {" \n", {}},
      {"", {}},
      {"\x01\x7F\x80\xC8\xFF", {}},
      {"A\xC8\x7F"
       "B",
       {4}},
      {"A\nB", {4}},
  };
  for (const auto& c : cases) {
    D3D9_ClearRecordedCalls();
    EXPECT_EQ(font_->TextDraw(0, 0, 0xFFFFFFFF, c.text), D3D_OK);
    EXPECT_EQ(Batches(), c.batches) << c.text;
  }
  SIZE a{}, ab{};
  font_->TextExtentGet("AB", &a);
  font_->TextExtentGet(
      "A\xC8\x80"
      "B",
      &ab);
  EXPECT_EQ(a.cx, ab.cx);  // the bytes past 126 take no room either
}

// Odd render, texture, sampler and stage states are set first. The test then checks that both draw
// paths, with and without the filtered and two-sided flags, hand every one of them back unchanged
// through state blocks.
TEST_F(FontCalls, TheDeviceStateIsRestoredAfterDrawing) {
  IDirect3DTexture9* other = nullptr;
  ASSERT_EQ(D3DDevice->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &other, nullptr), D3D_OK);
  const struct {
    D3DRENDERSTATETYPE state;
    DWORD value;
  } states[] = {{D3DRS_ZENABLE, TRUE},          {D3DRS_ALPHABLENDENABLE, FALSE},     {D3DRS_ALPHATESTENABLE, FALSE},
                {D3DRS_CULLMODE, D3DCULL_NONE}, {D3DRS_FILLMODE, D3DFILL_WIREFRAME}, {D3DRS_FOGENABLE, TRUE},
                {D3DRS_SRCBLEND, D3DBLEND_ONE}, {D3DRS_STENCILENABLE, TRUE}};
  for (const auto& s : states) D3DDevice->SetRenderState(s.state, s.value);
  D3DDevice->SetTexture(0, other);
  D3DDevice->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
  D3DDevice->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_ADD);
  for (DWORD flags : {0u, TEXTURE_FONT_FILTERED | TEXTURE_FONT_TWOSIDED}) {
    D3D9_ClearRecordedCalls();
    ASSERT_EQ(font_->TextDraw(5, 5, 0xFFFFFFFF, "State", flags), D3D_OK);
    ASSERT_EQ(font_->Text3DRender("State", flags), D3D_OK);
    EXPECT_EQ(Calls("IDirect3DStateBlock9::Capture").size(), 2u);
    EXPECT_EQ(Calls("IDirect3DStateBlock9::Apply").size(), 4u);
    for (const auto& s : states) {
      DWORD v = 0;
      D3DDevice->GetRenderState(s.state, &v);
      EXPECT_EQ(v, s.value) << s.state;
    }
    IDirect3DBaseTexture9* bound = nullptr;
    D3DDevice->GetTexture(0, &bound);
    EXPECT_EQ(bound, other);
    // GetTexture adds a reference, which is released here.
    if (bound) bound->Release();
    DWORD filter = 0, op = 0;
    D3DDevice->GetSamplerState(0, D3DSAMP_MINFILTER, &filter);
    D3DDevice->GetTextureStageState(1, D3DTSS_COLOROP, &op);
    EXPECT_EQ(filter, static_cast<DWORD>(D3DTEXF_LINEAR));
    EXPECT_EQ(op, static_cast<DWORD>(D3DTOP_ADD));
  }
  D3DDevice->SetTexture(0, nullptr);
  other->Release();
}

// Each texel is either zero or has all twelve colour bits set, so a glyph's coverage lives only in
// the four alpha bits. More than 500 covered texels show that the glyphs were rasterised.
TEST_F(FontCalls, TheAlphabetIsWhiteWithCoverageInAlpha) {
  D3DSURFACE_DESC desc{};
  ASSERT_EQ(font_->Texture->GetLevelDesc(0, &desc), D3D_OK);
  EXPECT_EQ(desc.Format, D3DFMT_A4R4G4B4);
  EXPECT_EQ(desc.Pool, D3DPOOL_MANAGED);
  D3DLOCKED_RECT locked{};
  ASSERT_EQ(font_->Texture->LockRect(0, &locked, nullptr, D3DLOCK_READONLY), D3D_OK);
  int covered = 0;
  for (UINT y = 0; y < desc.Height; ++y)
    for (UINT x = 0; x < desc.Width; ++x) {
      const uint16_t t = reinterpret_cast<const uint16_t*>(static_cast<const uint8_t*>(locked.pBits) +
                                                           y * locked.Pitch)[x];
      ASSERT_TRUE(t == 0 || (t & 0x0FFF) == 0x0FFF) << x << "," << y;
      covered += t != 0;
    }
  font_->Texture->UnlockRect(0);
  EXPECT_GT(covered, 500);
  // Every character has its cell inside the texture, in order along the rows.
  for (int c = 32; c <= 126; ++c) {
    const float* t = font_->TexCoords[c - 32];
    EXPECT_GE(t[0], 0.0f);
    EXPECT_LE(t[2], 1.0f);
    EXPECT_LT(t[1], t[3]);
  }
}

// The height counts lines and the width is that of the widest line. A null string or a null size
// both give E_FAIL.
TEST_F(FontCalls, TheExtentCountsLinesAndRefusesNullArguments) {
  SIZE one{}, two{};
  ASSERT_EQ(font_->TextExtentGet("Hello", &one), S_OK);
  ASSERT_EQ(font_->TextExtentGet("Hello\nHi", &two), S_OK);
  EXPECT_EQ(two.cy, 2 * one.cy);
  EXPECT_EQ(two.cx, one.cx);  // the widest line
  EXPECT_GT(one.cx, 0);
  EXPECT_EQ(font_->TextExtentGet(nullptr, &one), E_FAIL);
  EXPECT_EQ(font_->TextExtentGet("x", nullptr), E_FAIL);
}

// After OnDeviceLost every draw fails without a DrawPrimitive. After a device Reset and
// OnDeviceReset, drawing works again with the kept managed texture. After ReleaseDeviceObjects, or
// with no device ever given, calls fail.
TEST_F(FontCalls, DrawsFailWithoutTheResetObjectsAndTheLifeCycleReleasesEverything) {
  EXPECT_EQ(font_->OnDeviceLost(), S_OK);
  EXPECT_EQ(font_->TextDraw(0, 0, 0xFFFFFFFF, "A"), E_FAIL);
  EXPECT_EQ(font_->Text3DRender("A"), E_FAIL);
  EXPECT_EQ(font_->TextDrawScaled(0, 0, 0, 1, 1, 0xFFFFFFFF, "A"), E_FAIL);
  EXPECT_TRUE(Calls("DrawPrimitive").empty());
  // A reset (default-pool objects gone) keeps the managed texture.
  D3DPRESENT_PARAMETERS pp = params_;
  EXPECT_EQ(D3DDevice->Reset(&pp), D3D_OK);
  ASSERT_EQ(font_->OnDeviceReset(), D3D_OK);
  EXPECT_EQ(font_->TextDraw(0, 0, 0xFFFFFFFF, "A"), D3D_OK);
  EXPECT_EQ(font_->ReleaseDeviceObjects(), S_OK);
  EXPECT_EQ(font_->OnDeviceReset(), E_FAIL);  // no device any more
  CTextureFont unused("Arial", 12, 0);
  EXPECT_EQ(unused.TextDraw(0, 0, 0, "A"), E_FAIL);
  EXPECT_EQ(unused.CreateDeviceObjects(nullptr), E_FAIL);
}

// "AB" fills 12 vertices, six per character. All lie at z 0 with normal -Z.
TEST_F(FontCalls, ThreeDTextLiesInTheXYPlaneFacingMinusZ) {
  ASSERT_EQ(font_->Text3DRender("AB", TEXTURE_FONT_TWOSIDED), D3D_OK);
  EXPECT_EQ(LastRenderState(D3DRS_CULLMODE), D3DCULL_NONE);
  const std::vector<D3D9Call> fvf = Calls("SetFVF");
  ASSERT_FALSE(fvf.empty());
  EXPECT_EQ(fvf.back().args[0], FONT3D_VERTEX_FVF);
  void* data = nullptr;
  ASSERT_EQ(font_->VertexBuffer->Lock(0, 0, &data, D3DLOCK_READONLY), D3D_OK);
  const FONT3D_VERTEX* v = static_cast<const FONT3D_VERTEX*>(data);
  for (int k = 0; k < 12; ++k) {
    EXPECT_EQ(v[k].z, 0.0f);
    EXPECT_EQ(v[k].nz, -1.0f);
  }
  // A glyph's 3D height is its height in texture pixels divided by 10.
  EXPECT_NEAR(v[1].y - v[0].y, (font_->TexCoords['A' - 32][3] - font_->TexCoords['A' - 32][1]) * font_->TexHeight / 10,
              1e-4f);
  font_->VertexBuffer->Unlock();
}

}  // namespace
