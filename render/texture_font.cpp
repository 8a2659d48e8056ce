// The texture font of the application frame (see render/texture_font.h).
#include "render/texture_font.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/d3dapp.h"
#include "render/draw2d.h"

namespace {

// The printable range; TexCoords is indexed by c - FIRST, so character 32 is row 0 and 126 is row
// 94.
constexpr int FIRST = 32, LAST = 126;
// A cell 20 texels wide becomes 2 units, and the spacing is scaled the same way.
constexpr float UNITS_PER_TEXEL = 0.1f;  // Text3DRender: one unit per 10 texels

// Every draw and extent loop checks this before calling CellWidth or CellHeight, which keeps the
// TexCoords index within 0..94.
bool Printable(unsigned char c) { return c >= FIRST && c <= LAST; }

// Vertices written into the locked vertex buffer, drawn as a triangle list every 100 triangles
// and at the end.
template <class Vertex>
class BATCH {
 public:
  // The buffer is locked once here; Result reports a failed lock, and Quad then writes nothing, so
  // callers check Result after each quad and stop.
  BATCH(IDirect3DDevice9* device, IDirect3DVertexBuffer9* buffer) : device_(device), buffer_(buffer) {
    result_ = Lock();
  }
  // Drawing happens here for the last partial batch, so callers close the batch's scope before
  // SavedState->Apply restores the caller's states.
  ~BATCH() { Flush(false); }
  HRESULT Result() const { return result_; }
  // The triangles (bottom-left, top-left, bottom-right) and (top-right, bottom-right, top-left),
  // both clockwise on screen.
  void Quad(const Vertex& bl, const Vertex& tl, const Vertex& br, const Vertex& tr) {
    if (!data_) return;
    const Vertex v[6] = {bl, tl, br, tr, br, tl};
    // Each triangle takes three vertices, so the next quad starts at 3 * triangles_. Quads add 2
    // triangles at a time, so the count reaches exactly 100, which is 300 vertices and fills the
    // buffer.
    std::memcpy(data_ + 3 * triangles_, v, sizeof v);
    triangles_ += 2;
    if (triangles_ >= TEXTURE_FONT_BATCH_TRIANGLES) Flush(true);
  }

 private:
  HRESULT Lock() {
    void* p = nullptr;
    // Locking offset 0 and size 0 takes the whole buffer; D3DLOCK_DISCARD drops its earlier
    // contents, so every batch starts writing at vertex 0.
    const HRESULT hr = buffer_->Lock(0, 0, &p, D3DLOCK_DISCARD);
    data_ = SUCCEEDED(hr) ? static_cast<Vertex*>(p) : nullptr;
    return hr;
  }
  void Flush(bool again) {
    if (!data_) return;
    // The buffer is unlocked before DrawPrimitive reads it through stream 0, which DrawBegin bound
    // with the caller's stride.
    buffer_->Unlock();
    data_ = nullptr;
    if (triangles_ > 0) device_->DrawPrimitive(D3DPT_TRIANGLELIST, 0, triangles_);
    triangles_ = 0;
    // A failed relock is stored in result_, so the caller's next Result check ends its loop.
    if (again) result_ = Lock();
  }

  IDirect3DDevice9* device_;
  IDirect3DVertexBuffer9* buffer_;
  Vertex* data_ = nullptr;
  UINT triangles_ = 0;
  HRESULT result_ = D3D_OK;
};

SCREEN_VERTEX Screen(float x, float y, float z, D3DCOLOR color, float u, float v) {
  return SCREEN_VERTEX{x, y, z, 1.0f, color, u, v};
}

// The normal (0, 0, -1) faces -z; z is always 0, so 3D text lies in the z = 0 plane.
FONT3D_VERTEX Flat(float x, float y, float u, float v) { return FONT3D_VERTEX{x, y, 0, 0, 0, -1, u, v}; }

}  // namespace

CTextureFont::CTextureFont(const char* face, DWORD height, DWORD flags) : Height(height), Flags(flags) {
  // A null face becomes an empty name; longer names are cut to 79 characters.
  std::snprintf(Face, sizeof Face, "%s", face ? face : "");
}

CTextureFont::~CTextureFont() {
  // Default-pool objects go first, then the managed texture.
  OnDeviceLost();
  ReleaseDeviceObjects();
}

float CTextureFont::CellWidth(unsigned char c) const {
  const float* t = TexCoords[c - FIRST];
  // The span in texture coordinates times the texture size gives texels at the shrunk font;
  // dividing by TextScale gives the size at full scale. For example, 0.1 to 0.2 of a 256 texture
  // with TextScale 0.5 gives 25.6 / 0.5 = 51.2.
  return (t[2] - t[0]) * TexWidth / TextScale;
}

float CTextureFont::CellHeight(unsigned char c) const {
  const float* t = TexCoords[c - FIRST];
  return (t[3] - t[1]) * TexHeight / TextScale;
}

HFONT CTextureFont::GdiFontCreate(HDC dc) const {
  // Points are converted to pixels at the context's vertical DPI, scaled by TextScale; the
  // negative height asks for character height. For example, height 12 at 96 DPI and scale 1 gives
  // -MulDiv(12, 96, 72) = -16.
  const int height = -MulDiv(static_cast<int>(Height), static_cast<int>(TextScale * GetDeviceCaps(dc, LOGPIXELSY)), 72);
  return CreateFontA(height, 0, 0, 0, (Flags & TEXTURE_FONT_BOLD) ? FW_BOLD : FW_NORMAL,
                     (Flags & TEXTURE_FONT_ITALIC) ? TRUE : FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                     CLIP_DEFAULT_PRECIS, ANTIALIASED_QUALITY, VARIABLE_PITCH, Face);
}

bool CTextureFont::AlphabetPaint(HDC dc, bool paint) {
  SIZE size{};
  GetTextExtentPoint32A(dc, "x", 1, &size);
  // The padding on each side of a glyph is 30% of the height of "x", rounded up. For example, a
  // height of 16 gives ceil(4.8) = 5.
  Spacing = static_cast<DWORD>(std::ceil(size.cy * 0.3f));
  const int s = static_cast<int>(Spacing), w = static_cast<int>(TexWidth), h = static_cast<int>(TexHeight);
  int x = s, y = 0;
  for (int c = FIRST; c <= LAST; ++c) {
    const char ch = static_cast<char>(c);
    GetTextExtentPoint32A(dc, &ch, 1, &size);
    // The glyph plus its right padding would pass the right edge, so it moves to a new row 1 texel
    // below the tallest glyph of the previous one.
    if (x + size.cx + s > w) {
      x = s;
      y += size.cy + 1;
    }
    if (y + size.cy > h) return false;
    if (paint) {
      ExtTextOutA(dc, x, y, ETO_OPAQUE, nullptr, &ch, 1, nullptr);
      float* t = TexCoords[c - FIRST];
      // The recorded cell includes the padding on both sides but not above or below, which is why
      // every advance later subtracts 2 * Spacing.
      t[0] = static_cast<float>(x - s) / w;
      t[1] = static_cast<float>(y) / h;
      t[2] = static_cast<float>(x + size.cx + s) / w;
      t[3] = static_cast<float>(y + size.cy) / h;
    }
    // The next cell's left edge, x + cx + s, meets this cell's right edge, so cells touch without
    // overlapping.
    x += size.cx + 2 * s;
  }
  return true;
}

HRESULT CTextureFont::Paint(HDC dc, HBITMAP* made) {
  // The alphabet in white on black into a top-down 32-bit bitmap of the texture's size.
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = static_cast<LONG>(TexWidth);
  // A negative height gives a top-down bitmap, so bitmap row y is texture row y.
  info.bmiHeader.biHeight = -static_cast<LONG>(TexHeight);
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biCompression = BI_RGB;
  info.bmiHeader.biBitCount = 32;
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  *made = bitmap;
  if (!bitmap || !bits) return E_FAIL;
  SelectObject(dc, bitmap);
  SetTextColor(dc, RGB(255, 255, 255));
  // With ETO_OPAQUE each glyph box is filled black, leaving the unpainted texels at 0.
  SetBkColor(dc, 0x00000000);
  SetTextAlign(dc, TA_TOP);
  HRESULT hr = AlphabetPaint(dc, true) ? D3D_OK : E_FAIL;
  D3DLOCKED_RECT locked{};
  if (SUCCEEDED(hr)) hr = Texture->LockRect(0, &locked, nullptr, 0);
  if (SUCCEEDED(hr)) {
    const uint8_t* src = static_cast<const uint8_t*>(bits);
    for (DWORD y = 0; y < TexHeight; ++y) {
      uint16_t* row = reinterpret_cast<uint16_t*>(static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch);
      for (DWORD x = 0; x < TexWidth; ++x) {
        // White text leaves the same coverage in every channel. The first byte of each 32-bit
        // pixel is blue, and rows are exactly TexWidth * 4 bytes. The top 4 bits become alpha: for
        // example, 0xB7 gives 0xB.
        const uint16_t alpha = src[(y * TexWidth + x) * 4] >> 4;  // the blue byte
        // The colour bits stay white so that the diffuse colour alone tints the text; a zero alpha
        // gives a fully zero texel. For example, alpha 0xB is stored as 0xBFFF.
        row[x] = alpha ? static_cast<uint16_t>((alpha << 12) | 0x0FFF) : 0;
      }
    }
    Texture->UnlockRect(0);
  }
  return hr;
}

HRESULT CTextureFont::CreateDeviceObjects(IDirect3DDevice9* device) {
  if (!device) return E_FAIL;
  // A second call replaces the texture instead of leaking it.
  if (Texture) ReleaseDeviceObjects();
  Device = device;
  // TextScale is reset so that GdiFontCreate and the sizing below start from the full font size.
  TextScale = 1.0f;
  HDC dc = CreateCompatibleDC(nullptr);
  if (!dc) return E_FAIL;
  SetMapMode(dc, MM_TEXT);
  HFONT font = GdiFontCreate(dc);
  if (!font) {
    DeleteDC(dc);
    return E_FAIL;
  }
  HGDIOBJ oldFont = SelectObject(dc, font);

  // The side doubles, 128, 256, 512 and so on, until the alphabet fits. If it still does not fit
  // at 16384, Paint's layout fails later and the call returns E_FAIL.
  TexWidth = TexHeight = 128;
  while (!AlphabetPaint(dc, false) && TexWidth < 16384) TexWidth *= 2, TexHeight *= 2;
  D3DCAPS9 caps{};
  device->GetDeviceCaps(&caps);
  // A MaxTextureWidth of 0 is taken as no limit. Otherwise the scale starts at the ratio of the
  // sides, for example 4096 / 8192 = 0.5, and then drops by 10% per try until the alphabet fits or
  // the scale reaches 0.01.
  if (caps.MaxTextureWidth > 0 && TexWidth > caps.MaxTextureWidth) {
    // Shrink the font until the alphabet fits the largest texture.
    TextScale = static_cast<float>(caps.MaxTextureWidth) / TexWidth;
    TexWidth = TexHeight = caps.MaxTextureWidth;
    bool fits;
    do {
      // The current font is deselected before it is deleted, then recreated at the new TextScale.
      SelectObject(dc, oldFont);
      DeleteObject(font);
      font = GdiFontCreate(dc);
      if (!font) break;
      SelectObject(dc, font);
      fits = AlphabetPaint(dc, false);
      if (!fits) TextScale *= 0.9f;
    } while (!fits && TextScale > 0.01f);
  }

  // The managed pool keeps the texture across device resets, so only OnDeviceReset's objects are
  // rebuilt then.
  HRESULT hr = font ? device->CreateTexture(TexWidth, TexHeight, 1, 0, D3DFMT_A4R4G4B4, D3DPOOL_MANAGED, &Texture,
                                            nullptr)
                    : E_FAIL;
  HBITMAP bitmap = nullptr;
  if (SUCCEEDED(hr)) hr = Paint(dc, &bitmap);
  // Clearing Texture on failure makes OnDeviceReset refuse to run.
  if (FAILED(hr) && Texture) {
    Texture->Release();
    Texture = nullptr;
  }
  // The bitmap stays selected until the context goes; then it can be deleted.
  SelectObject(dc, oldFont);
  if (font) DeleteObject(font);
  DeleteDC(dc);
  if (bitmap) DeleteObject(bitmap);
  return hr;
}

// Needs CreateDeviceObjects to have succeeded. It first drops any earlier buffer and blocks, so
// repeated resets do not leak.
HRESULT CTextureFont::OnDeviceReset() {
  if (!Device || !Texture) return E_FAIL;
  OnDeviceLost();
  // 9600 bytes are 300 of the 32-byte FONT3D_VERTEX. The FVF is 0 because DrawBegin sets the FVF
  // and stride for each draw. Default-pool objects must be released by OnDeviceLost before the
  // device resets.
  HRESULT hr = Device->CreateVertexBuffer(TEXTURE_FONT_BUFFER_BYTES, D3DUSAGE_WRITEONLY | D3DUSAGE_DYNAMIC, 0,
                                          D3DPOOL_DEFAULT, &VertexBuffer, nullptr);
  if (FAILED(hr)) return hr;
  // The same states recorded twice: one block saves what the font changes, one sets it.
  for (int which = 0; which < 2 && SUCCEEDED(hr); ++which) {
    IDirect3DDevice9* d = Device;
    d->BeginStateBlock();
    d->SetTexture(0, Texture);
    d->SetRenderState(D3DRS_ZENABLE, (Flags & TEXTURE_FONT_ZENABLE) ? TRUE : FALSE);
    d->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    d->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    d->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    d->SetRenderState(D3DRS_ALPHATESTENABLE, TRUE);
    // Texels whose final alpha, texture times diffuse, is below 8 of 255 are discarded instead of
    // blended, so fully clear texels write no depth.
    d->SetRenderState(D3DRS_ALPHAREF, 0x08);
    d->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATEREQUAL);
    d->SetRenderState(D3DRS_FILLMODE, D3DFILL_SOLID);
    // Counterclockwise triangles are culled; BATCH::Quad emits clockwise ones, so screen text
    // stays visible.
    d->SetRenderState(D3DRS_CULLMODE, D3DCULL_CCW);
    d->SetRenderState(D3DRS_STENCILENABLE, FALSE);
    d->SetRenderState(D3DRS_CLIPPING, TRUE);
    d->SetRenderState(D3DRS_CLIPPLANEENABLE, 0);
    d->SetRenderState(D3DRS_VERTEXBLEND, D3DVBF_DISABLE);
    d->SetRenderState(D3DRS_INDEXEDVERTEXBLENDENABLE, FALSE);
    d->SetRenderState(D3DRS_FOGENABLE, FALSE);
    d->SetRenderState(D3DRS_COLORWRITEENABLE, 0x0F);
    d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    d->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    d->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    d->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    d->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    d->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
    d->SetTextureStageState(0, D3DTSS_TEXCOORDINDEX, 0);
    d->SetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE);
    d->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
    d->SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
    // Point sampling is the default; TEXTURE_FONT_FILTERED switches to linear after the block is
    // applied.
    d->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_POINT);
    d->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_POINT);
    d->SetSamplerState(0, D3DSAMP_MIPFILTER, D3DTEXF_NONE);
    hr = d->EndStateBlock(which == 0 ? &SavedState : &DrawState);
  }
  // On any failure everything is released, so DrawBegin fails instead of drawing half set up.
  if (FAILED(hr)) OnDeviceLost();
  return hr;
}

HRESULT CTextureFont::OnDeviceLost() {
  if (VertexBuffer) VertexBuffer->Release();
  if (SavedState) SavedState->Release();
  if (DrawState) DrawState->Release();
  VertexBuffer = nullptr;
  SavedState = DrawState = nullptr;
  return S_OK;
}

// Device is only cleared here, not released.
HRESULT CTextureFont::ReleaseDeviceObjects() {
  if (Texture) Texture->Release();
  Texture = nullptr;
  Device = nullptr;
  return S_OK;
}

HRESULT CTextureFont::TextExtentGet(const char* text, SIZE* size) {
  if (!text || !size) return E_FAIL;
  // Before CreateDeviceObjects the line height counts as 0.
  const float line = TexWidth ? LineHeight() : 0.0f;
  // Height starts at one line, and each '\n' adds one; an empty string gives width 0 and one line.
  float row = 0, width = 0, height = line;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p) {
    if (*p == '\n') {
      row = 0;
      height += line;
      continue;
    }
    if (!Printable(*p)) continue;
    // Each glyph adds its cell minus the padding on both sides, in full-scale pixels, matching
    // TextDraw's advance.
    row += CellWidth(*p) - 2.0f * Spacing / TextScale;
    width = std::max(width, row);
  }
  size->cx = static_cast<LONG>(width);
  size->cy = static_cast<LONG>(height);
  return S_OK;
}

HRESULT CTextureFont::DrawBegin(DWORD flags, DWORD fvf, UINT stride) {
  if (!Device || !VertexBuffer || !SavedState || !DrawState) return E_FAIL;
  // Capture records the caller's current values of every state the font changes. Each draw must
  // call SavedState->Apply on every path after this succeeds.
  SavedState->Capture();
  DrawState->Apply();
  Device->SetFVF(fvf);
  Device->SetPixelShader(nullptr);
  Device->SetStreamSource(0, VertexBuffer, 0, stride);
  if (flags & TEXTURE_FONT_FILTERED) {
    Device->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
    Device->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
  }
  return D3D_OK;
}

// Draws in pixels from the top-left of the text.
HRESULT CTextureFont::TextDraw(float x, float y, D3DCOLOR color, const char* text, DWORD flags) {
  if (!text) return E_FAIL;
  HRESULT hr = DrawBegin(flags, SCREEN_VERTEX_FVF, sizeof(SCREEN_VERTEX));
  if (FAILED(hr)) return hr;
  if (flags & (TEXTURE_FONT_CENTERED_X | TEXTURE_FONT_CENTERED_Y)) {
    D3DVIEWPORT9 vp{};
    Device->GetViewport(&vp);
    SIZE size{};
    TextExtentGet(text, &size);
    // For example, an 800-pixel viewport and 200-pixel text give x = 300.
    if (flags & TEXTURE_FONT_CENTERED_X) x = (vp.Width - size.cx) / 2.0f;
    if (flags & TEXTURE_FONT_CENTERED_Y) y = (vp.Height - size.cy) / 2.0f;
  }
  const float spacing = Spacing / TextScale;
  // Moving back by one padding puts the first glyph's ink, not its cell, at x.
  const float startX = x - spacing;
  float sx = startX, sy = y;
  {
    // The scope ends before the restore, so the last batch is drawn with the font's states.
    BATCH<SCREEN_VERTEX> batch(Device, VertexBuffer);
    hr = batch.Result();
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p && SUCCEEDED(hr); ++p) {
      if (*p == '\n') {
        sx = startX;
        sy += LineHeight();
        continue;
      }
      if (!Printable(*p)) continue;
      const float* t = TexCoords[*p - FIRST];
      const float w = CellWidth(*p), h = CellHeight(*p);
      if (*p != ' ') {
        // The half-pixel shift lines texel centres up with pixel centres, keeping point-sampled
        // glyphs sharp.
        const float l = sx - 0.5f, r = sx + w - 0.5f, top = sy - 0.5f, bottom = sy + h - 0.5f;
        batch.Quad(Screen(l, bottom, 0.9f, color, t[0], t[3]), Screen(l, top, 0.9f, color, t[0], t[1]),
                   Screen(r, bottom, 0.9f, color, t[2], t[3]), Screen(r, top, 0.9f, color, t[2], t[1]));
        hr = batch.Result();
      }
      sx += w - 2.0f * spacing;
    }
  }
  SavedState->Apply();
  return hr;
}

// Here x from -1 to 1 maps across the viewport, and y from -1 to 1 maps from top to bottom.
HRESULT CTextureFont::TextDrawScaled(float x, float y, float z, float scaleX, float scaleY, D3DCOLOR color,
                                     const char* text, DWORD flags) {
  if (!text) return E_FAIL;
  HRESULT hr = DrawBegin(flags, SCREEN_VERTEX_FVF, sizeof(SCREEN_VERTEX));
  if (FAILED(hr)) return hr;
  D3DVIEWPORT9 vp{};
  Device->GetViewport(&vp);
  const float line = LineHeight();
  if (line <= 0 || vp.Width == 0 || vp.Height == 0) {
    // The early exit still restores the states DrawBegin changed.
    SavedState->Apply();
    return E_FAIL;
  }
  if (flags & TEXTURE_FONT_CENTERED_X) {
    SIZE size{};
    TextExtentGet(text, &size);
    x = -(static_cast<float>(size.cx) / vp.Width) / 2.0f;
  }
  if (flags & TEXTURE_FONT_CENTERED_Y) y = -(line / vp.Height) / 2.0f;
  // A scale of 1 makes one line the full viewport height. For example, a 20-texel line, a
  // 600-pixel viewport and scaleY 0.1 give ky = 3, so each line is 60 pixels.
  const float kx = scaleX * vp.Height / line, ky = scaleY * vp.Height / line;
  const float spacing = Spacing / TextScale * kx;
  const float startX = (x + 1.0f) * vp.Width / 2.0f - spacing;
  float sx = startX, sy = (y + 1.0f) * vp.Height / 2.0f;
  {
    BATCH<SCREEN_VERTEX> batch(Device, VertexBuffer);
    hr = batch.Result();
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p && SUCCEEDED(hr); ++p) {
      if (*p == '\n') {
        sx = startX;
        sy += line * ky;
        continue;
      }
      if (!Printable(*p)) continue;
      const float* t = TexCoords[*p - FIRST];
      const float w = CellWidth(*p) * kx, h = CellHeight(*p) * ky;
      if (*p != ' ') {
        const float l = sx - 0.5f, r = sx + w - 0.5f, top = sy - 0.5f, bottom = sy + h - 0.5f;
        batch.Quad(Screen(l, bottom, z, color, t[0], t[3]), Screen(l, top, z, color, t[0], t[1]),
                   Screen(r, bottom, z, color, t[2], t[3]), Screen(r, top, z, color, t[2], t[1]));
        hr = batch.Result();
      }
      sx += w - 2.0f * spacing;
    }
  }
  SavedState->Apply();
  return hr;
}

// The vertices are untransformed, so the text is placed by whatever world, view and projection
// transforms the device already holds.
HRESULT CTextureFont::Text3DRender(const char* text, DWORD flags) {
  if (!text) return E_FAIL;
  HRESULT hr = DrawBegin(flags, FONT3D_VERTEX_FVF, sizeof(FONT3D_VERTEX));
  if (FAILED(hr)) return hr;
  // Culling is turned off after DrawState is applied; SavedState's restore returns the caller's
  // cull mode.
  if (flags & TEXTURE_FONT_TWOSIDED) Device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
  float startX = 0, y = 0;
  if (flags & (TEXTURE_FONT_CENTERED_X | TEXTURE_FONT_CENTERED_Y)) {
    SIZE size{};
    TextExtentGet(text, &size);
    if (flags & TEXTURE_FONT_CENTERED_X) startX = -size.cx * UNITS_PER_TEXEL / 2.0f;
    // The block is centred on the origin: it starts at minus half its width, with its top at plus
    // half its height.
    if (flags & TEXTURE_FONT_CENTERED_Y) y = size.cy * UNITS_PER_TEXEL / 2.0f;
  }
  const float spacing = Spacing / TextScale * UNITS_PER_TEXEL;
  float x = startX;
  {
    BATCH<FONT3D_VERTEX> batch(Device, VertexBuffer);
    hr = batch.Result();
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p && SUCCEEDED(hr); ++p) {
      if (*p == '\n') {
        x = startX;
        y -= LineHeight() * UNITS_PER_TEXEL;
        continue;
      }
      if (!Printable(*p)) continue;
      const float* t = TexCoords[*p - FIRST];
      const float w = CellWidth(*p) * UNITS_PER_TEXEL, h = CellHeight(*p) * UNITS_PER_TEXEL;
      if (*p != ' ') {
        // Lines go down: the cell's top edge is at y, its bottom at y - h.
        batch.Quad(Flat(x, y - h, t[0], t[3]), Flat(x, y, t[0], t[1]), Flat(x + w, y - h, t[2], t[3]),
                   Flat(x + w, y, t[2], t[1]));
        hr = batch.Result();
      }
      x += w - 2.0f * spacing;
    }
  }
  SavedState->Apply();
  return hr;
}

void App_FontDelete() {
  // The destructor releases every device object the font still holds.
  delete D3DApp.TextureFont;
  D3DApp.TextureFont = nullptr;
}
