// ID3DXFont: glyphs rasterised by FreeType into atlas textures, drawn as pre-transformed quads.
#include <d3dx9core.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <string_view>
#include <vector>

#include "d3dx9/d3dx9_font_raster.h"
#include "d3dx9/d3dx9_object.h"

namespace {

// Screen-space position with rhw, so the device draws it without transforming it, then a diffuse
// colour that tints the glyph, then atlas texture coordinates.
struct FontVertex {
  float x, y, z, rhw;
  D3DCOLOR color;
  float u, v;
};
// Seven 4-byte members make 28 bytes. DrawPrimitiveUP is given sizeof(FontVertex) as its stride,
// so any padding would shift every vertex after the first.
static_assert(sizeof(FontVertex) == 28, "XYZRHW | DIFFUSE | TEX1");
constexpr DWORD kFontFvf = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1;
// Each atlas page and its texture are squares of this many pixels. Texture coordinates are pixel
// positions divided by it, e.g. a glyph at x 128 gets u 0.25.
constexpr int kPageSize = 512;

// The device states the font sets while drawing, restored afterwards.
const D3DRENDERSTATETYPE kRenderStates[] = {
    D3DRS_ALPHABLENDENABLE, D3DRS_SRCBLEND,      D3DRS_DESTBLEND,       D3DRS_BLENDOP,  D3DRS_ALPHATESTENABLE,
    D3DRS_ZENABLE,          D3DRS_ZWRITEENABLE,  D3DRS_CULLMODE,        D3DRS_LIGHTING, D3DRS_FOGENABLE,
    D3DRS_FILLMODE,         D3DRS_STENCILENABLE, D3DRS_COLORWRITEENABLE};
// Paired by index with kRenderStates: alpha blending on, and alpha test, depth, culling, lighting,
// fog and stencil all off, with every colour channel written. Both arrays must keep the same
// length and order.
const DWORD kRenderValues[] = {TRUE,
                               D3DBLEND_SRCALPHA,
                               D3DBLEND_INVSRCALPHA,
                               D3DBLENDOP_ADD,
                               FALSE,
                               D3DZB_FALSE,
                               FALSE,
                               D3DCULL_NONE,
                               FALSE,
                               FALSE,
                               D3DFILL_SOLID,
                               FALSE,
                               0xF};
// Stage 0 multiplies the texture by the vertex colour for both colour and alpha, so the white
// glyph texels take the text colour and their coverage becomes alpha.
const D3DTEXTURESTAGESTATETYPE kStageStates[] = {
    D3DTSS_COLOROP,   D3DTSS_COLORARG1, D3DTSS_COLORARG2,     D3DTSS_ALPHAOP,
    D3DTSS_ALPHAARG1, D3DTSS_ALPHAARG2, D3DTSS_TEXCOORDINDEX, D3DTSS_TEXTURETRANSFORMFLAGS};
const DWORD kStageValues[] = {
    D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_DIFFUSE, 0, D3DTTFF_DISABLE};
// Point filtering and clamping keep glyph texels exact and stop neighbouring glyphs on the page
// from bleeding in.
const D3DSAMPLERSTATETYPE kSamplerStates[] = {D3DSAMP_MINFILTER, D3DSAMP_MAGFILTER, D3DSAMP_MIPFILTER, D3DSAMP_ADDRESSU,
                                              D3DSAMP_ADDRESSV};
const DWORD kSamplerValues[] = {D3DTEXF_POINT, D3DTEXF_POINT, D3DTEXF_NONE, D3DTADDRESS_CLAMP, D3DTADDRESS_CLAMP};

// These counts size the saved arrays, so each state table must grow together with its value table.
constexpr size_t kRS = sizeof(kRenderStates) / sizeof(kRenderStates[0]);
constexpr size_t kTS = sizeof(kStageStates) / sizeof(kStageStates[0]);
constexpr size_t kSS = sizeof(kSamplerStates) / sizeof(kSamplerStates[0]);

// Font keeps a device reference, a shared face, a glyph atlas and one managed texture per atlas
// page. Draw lays out the text, batches quads by page, uploads changed pages, and draws with the
// device's states saved before and restored after.
class Font final : public kzd3dx9::RefCounted<ID3DXFont> {
 public:
  // The device reference added here is released in the destructor.
  Font(LPDIRECT3DDEVICE9 device, const LOGFONTA& lf, std::shared_ptr<kzd3dx9::FontFace> face)
      : device_(device), lf_(lf), face_(std::move(face)), atlas_(kPageSize) {
    device_->AddRef();
  }

  // The caller receives a reference of its own, which it must release.
  HRESULT GetDevice(LPDIRECT3DDEVICE9* device) override {
    if (!device) return D3DERR_INVALIDCALL;
    *device = device_;
    device_->AddRef();
    return D3D_OK;
  }
  HRESULT GetLogFont(LOGFONTA* lf) override {
    if (!lf) return D3DERR_INVALIDCALL;
    *lf = lf_;
    return D3D_OK;
  }
  // A second Begin without an End keeps the states saved by the first Begin, so a single End
  // restores the caller's states.
  HRESULT Begin() override {
    if (inBegin_) return D3D_OK;
    SaveAndSet();
    inBegin_ = true;
    return D3D_OK;
  }
  HRESULT End() override {
    // End without an open Begin is refused, so Restore never runs without saved states.
    if (!inBegin_) return D3DERR_INVALIDCALL;
    Restore();
    inBegin_ = false;
    return D3D_OK;
  }
  // The sprite is ignored; both overloads draw through Draw.
  INT DrawTextA(LPCSTR text, INT count, LPRECT rect, DWORD format, D3DCOLOR color) override {
    return Draw(text, count, rect, format, color);
  }
  INT DrawTextA(LPD3DXSPRITE, LPCSTR text, INT count, LPRECT rect, DWORD format, D3DCOLOR color) override {
    return Draw(text, count, rect, format, color);
  }
  HRESULT OnLostDevice() override { return D3D_OK; }  // the atlas textures are managed
  HRESULT OnResetDevice() override { return D3D_OK; }

 private:
  // Releases every page texture and the device reference taken in the constructor.
  ~Font() override {
    for (LPDIRECT3DTEXTURE9 t : pages_)
      if (t) t->Release();
    device_->Release();
  }

  // Each state is read before it is set, so Restore can bring back exactly what the caller had.
  void SaveAndSet() {
    for (size_t i = 0; i < kRS; ++i) {
      device_->GetRenderState(kRenderStates[i], &savedRender_[i]);
      device_->SetRenderState(kRenderStates[i], kRenderValues[i]);
    }
    for (size_t i = 0; i < kTS; ++i) {
      device_->GetTextureStageState(0, kStageStates[i], &savedStage_[i]);
      device_->SetTextureStageState(0, kStageStates[i], kStageValues[i]);
    }
    // Disabling stage 1 leaves stage 0 as the only texture stage that affects the output.
    device_->GetTextureStageState(1, D3DTSS_COLOROP, &savedStage1_);
    device_->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
    for (size_t i = 0; i < kSS; ++i) {
      device_->GetSamplerState(0, kSamplerStates[i], &savedSampler_[i]);
      device_->SetSamplerState(0, kSamplerStates[i], kSamplerValues[i]);
    }
    device_->GetFVF(&savedFvf_);
    // The pointers are cleared before each Get so that a failed Get leaves null rather than a
    // stale pointer. Each texture or shader the Get calls return carries a reference that Restore
    // releases.
    savedTexture_ = nullptr;
    device_->GetTexture(0, &savedTexture_);
    savedVs_ = nullptr;
    savedPs_ = nullptr;
    device_->GetVertexShader(&savedVs_);
    device_->GetPixelShader(&savedPs_);
    // With no shaders bound, the fixed-function pipeline draws the pre-transformed kFontFvf
    // vertices.
    device_->SetVertexShader(nullptr);
    device_->SetPixelShader(nullptr);
    device_->SetFVF(kFontFvf);
  }

  // The states are set back first and the references released afterwards. Nulling the pointers
  // keeps a second Restore from releasing them again.
  void Restore() {
    for (size_t i = 0; i < kRS; ++i) device_->SetRenderState(kRenderStates[i], savedRender_[i]);
    for (size_t i = 0; i < kTS; ++i) device_->SetTextureStageState(0, kStageStates[i], savedStage_[i]);
    device_->SetTextureStageState(1, D3DTSS_COLOROP, savedStage1_);
    for (size_t i = 0; i < kSS; ++i) device_->SetSamplerState(0, kSamplerStates[i], savedSampler_[i]);
    device_->SetFVF(savedFvf_);
    device_->SetTexture(0, savedTexture_);
    device_->SetVertexShader(savedVs_);
    device_->SetPixelShader(savedPs_);
    if (savedTexture_) savedTexture_->Release();
    if (savedVs_) savedVs_->Release();
    if (savedPs_) savedPs_->Release();
    savedTexture_ = nullptr;
    savedVs_ = nullptr;
    savedPs_ = nullptr;
  }

  // Brings the atlas textures up to date with the atlas pages.
  bool Upload() {
    auto& pages = atlas_.Pages();
    for (size_t p = 0; p < pages.size(); ++p) {
      // A page the atlas added since the last upload gets a new texture. The page is marked dirty
      // so that its whole coverage is copied in.
      if (p >= pages_.size()) {
        LPDIRECT3DTEXTURE9 t = nullptr;
        if (FAILED(device_->CreateTexture(kPageSize, kPageSize, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &t, nullptr)))
          return false;
        pages_.push_back(t);
        pages[p].dirty = true;
      }
      if (!pages[p].dirty) continue;
      D3DLOCKED_RECT lr;
      if (FAILED(pages_[p]->LockRect(0, &lr, nullptr, 0))) return false;
      for (int y = 0; y < kPageSize; ++y) {
        // Rows are stepped by lr.Pitch because a locked row may be longer than 512 × 4 bytes.
        uint32_t* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(lr.pBits) +
                                                    static_cast<size_t>(y) * lr.Pitch);
        const uint8_t* cov = pages[p].coverage.data() + static_cast<size_t>(y) * kPageSize;
        // Coverage becomes alpha over white, e.g. coverage 128 gives 0x80FFFFFF; the stage 0
        // modulation then turns it into the text colour.
        for (int x = 0; x < kPageSize; ++x) row[x] = (static_cast<uint32_t>(cov[x]) << 24) | 0x00FFFFFFu;
      }
      pages_[p]->UnlockRect(0);
      pages[p].dirty = false;
    }
    return true;
  }

  // Returns the text's height in pixels, or 0 for a null text or rect or a refused draw. A
  // negative count means the text is null-terminated.
  INT Draw(LPCSTR text, INT count, LPRECT rect, DWORD format, D3DCOLOR color) {
    if (!text || !rect) return 0;
    std::string_view s(text, count < 0 ? std::strlen(text) : static_cast<size_t>(count));
    const kzd3dx9::FontMetrics& m = face_->Metrics();
    // Lines (a newline starts one unless DT_SINGLELINE) and their widths. The lists are the
    // font's own, kept from call to call, so drawing text every frame allocates nothing.
    std::vector<std::string_view>& lines = lines_;
    lines.clear();
    if (format & DT_SINGLELINE) {
      lines.push_back(s);
    } else {
      size_t start = 0;
      // The loop runs to i == size so that the last line is kept even when it is empty: "a\nb\n"
      // gives "a", "b" and "". A trailing '\r' is dropped so CRLF text measures the same.
      for (size_t i = 0; i <= s.size(); ++i)
        if (i == s.size() || s[i] == '\n') {
          std::string_view line = s.substr(start, i - start);
          if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
          lines.push_back(line);
          start = i + 1;
        }
    }
    int width = 0;
    std::vector<int>& widths = widths_;
    widths.clear();
    for (std::string_view line : lines) {
      widths.push_back(face_->TextWidth(line));
      width = std::max(width, widths.back());
    }
    // The height is the line count times the face's line height, e.g. 3 lines of 16 give 48.
    const int height = m.height * static_cast<int>(lines.size());
    // DT_CALCRECT only measures: the rect grows from its top-left corner and nothing is drawn.
    if (format & DT_CALCRECT) {
      rect->right = rect->left + width;
      rect->bottom = rect->top + height;
      return height;
    }
    int top = rect->top;
    // E.g. for a rect from 0 to 100 with height 48, DT_VCENTER puts the top at 26 and DT_BOTTOM at
    // 52.
    if (format & DT_BOTTOM)
      top = rect->bottom - height;
    else if (format & DT_VCENTER)
      top = rect->top + (rect->bottom - rect->top - height) / 2;

    // Quads per atlas page.
    std::vector<std::vector<FontVertex>>& batches = batches_;
    // The batches are emptied but kept, so their capacity is reused.
    for (std::vector<FontVertex>& b : batches) b.clear();
    const bool clip = !(format & DT_NOCLIP);
    const float inv = 1.0f / kPageSize;
    for (size_t li = 0; li < lines.size(); ++li) {
      int pen = rect->left;
      if (format & DT_RIGHT)
        pen = rect->right - widths[li];
      else if (format & DT_CENTER)
        pen = rect->left + (rect->right - rect->left - widths[li]) / 2;
      // The baseline is the line's top plus the ascent. A glyph's top offset is measured up from
      // the baseline, hence y0 = baseline − e.top.
      const int baseline = top + static_cast<int>(li) * m.height + m.ascent;
      size_t pos = 0;
      while (pos < lines[li].size()) {
        char32_t c = kzd3dx9::NextUtf8(lines[li], &pos);
        const kzd3dx9::GlyphAtlas::Entry& e = atlas_.Get(*face_, c);
        // A glyph with no page is not drawn, but it still advances the pen.
        if (e.page >= 0) {
          float x0 = static_cast<float>(pen + e.left), y0 = static_cast<float>(baseline - e.top);
          float x1 = x0 + e.width, y1 = y0 + e.height;
          float u0 = e.x * inv, v0 = e.y * inv, u1 = (e.x + e.width) * inv, v1 = (e.y + e.height) * inv;
          if (clip) {
            // Cut the quad to the rectangle, moving its texture coordinates with it.
            float cx0 = std::max(x0, static_cast<float>(rect->left)), cy0 = std::max(y0, static_cast<float>(rect->top));
            float cx1 = std::min(x1, static_cast<float>(rect->right)),
                  cy1 = std::min(y1, static_cast<float>(rect->bottom));
            // A glyph wholly outside the rect is skipped. The pen advances here because continue
            // bypasses the advance at the end of the loop.
            if (cx0 >= cx1 || cy0 >= cy1) {
              pen += e.advance;
              continue;
            }
            // Glyphs are drawn at one texel per pixel, so cutting 3 pixels off the left moves u0
            // by 3/512.
            u0 += (cx0 - x0) * inv;
            u1 -= (x1 - cx1) * inv;
            v0 += (cy0 - y0) * inv;
            v1 -= (y1 - cy1) * inv;
            x0 = cx0, y0 = cy0, x1 = cx1, y1 = cy1;
          }
          // Batches are indexed by page number and grow to cover the highest page used.
          if (batches.size() <= static_cast<size_t>(e.page)) batches.resize(e.page + 1);
          // Pixel centres: a texel-exact quad starts half a pixel up and left.
          FontVertex a{x0 - 0.5f, y0 - 0.5f, 0.0f, 1.0f, color, u0, v0};
          FontVertex b{x1 - 0.5f, y0 - 0.5f, 0.0f, 1.0f, color, u1, v0};
          FontVertex c2{x1 - 0.5f, y1 - 0.5f, 0.0f, 1.0f, color, u1, v1};
          FontVertex d{x0 - 0.5f, y1 - 0.5f, 0.0f, 1.0f, color, u0, v1};
          auto& out = batches[e.page];
          // Two triangles per quad, (a, b, c2) and (a, c2, d), give six vertices.
          out.insert(out.end(), {a, b, c2, a, c2, d});
        }
        pen += e.advance;
      }
    }
    // Pages are uploaded only after layout, because atlas_.Get may have rasterised new glyphs
    // during this call.
    if (!Upload()) return 0;
    // Inside Begin and End the states are already set; otherwise Draw saves and restores them
    // itself.
    bool own = !inBegin_;
    if (own) SaveAndSet();
    // A draw the device refused (no scene open, a lost device's refusal) makes the answer 0, as
    // for text that was not drawn.
    bool drawn = true;
    for (size_t p = 0; p < batches.size(); ++p) {
      if (batches[p].empty()) continue;
      const bool page = SUCCEEDED(device_->SetTexture(0, pages_[p])) &&
                        SUCCEEDED(device_->DrawPrimitiveUP(D3DPT_TRIANGLELIST, static_cast<UINT>(batches[p].size() / 3),
                                                           batches[p].data(), sizeof(FontVertex)));
      drawn = drawn && page;
    }
    if (own) Restore();
    return drawn ? height : 0;
  }

  LPDIRECT3DDEVICE9 device_;
  LOGFONTA lf_;
  std::shared_ptr<kzd3dx9::FontFace> face_;
  kzd3dx9::GlyphAtlas atlas_;
  std::vector<LPDIRECT3DTEXTURE9> pages_;
  std::vector<std::string_view> lines_;
  std::vector<int> widths_;
  std::vector<std::vector<FontVertex>> batches_;
  bool inBegin_ = false;
  DWORD savedRender_[kRS] = {};
  DWORD savedStage_[kTS] = {};
  DWORD savedStage1_ = 0;
  DWORD savedSampler_[kSS] = {};
  DWORD savedFvf_ = 0;
  LPDIRECT3DBASETEXTURE9 savedTexture_ = nullptr;
  LPDIRECT3DVERTEXSHADER9 savedVs_ = nullptr;
  LPDIRECT3DPIXELSHADER9 savedPs_ = nullptr;
};

}  // namespace

// Builds a face request from the LOGFONT behind the HFONT, treating weight 0 as FW_NORMAL.
HRESULT D3DXCreateFont(LPDIRECT3DDEVICE9 device, HFONT hfont, LPD3DXFONT* out) {
  if (!out) return D3DERR_INVALIDCALL;
  *out = nullptr;
  LOGFONTA lf;
  // GetObjectA must fill the whole LOGFONTA; any other result means the handle is refused.
  if (!device || GetObjectA(hfont, sizeof(lf), &lf) != static_cast<int>(sizeof(lf))) return D3DERR_INVALIDCALL;
  kzd3dx9::FontRequest req;
  // strnlen bounds the name by LF_FACESIZE, so a name that fills the array without a terminator is
  // still read safely.
  req.face.assign(lf.lfFaceName, strnlen(lf.lfFaceName, LF_FACESIZE));
  req.height = lf.lfHeight;
  req.weight = lf.lfWeight == 0 ? FW_NORMAL : lf.lfWeight;
  req.italic = lf.lfItalic != 0;
  req.pitchAndFamily = lf.lfPitchAndFamily;
  req.charset = lf.lfCharSet;
  std::shared_ptr<kzd3dx9::FontFace> face = kzd3dx9::FontFace::Create(req);
  if (!face) return E_FAIL;
  *out = new (std::nothrow) Font(device, lf, std::move(face));
  // With nothrow new, a failed allocation leaves *out null, which is reported as E_OUTOFMEMORY.
  return *out ? D3D_OK : E_OUTOFMEMORY;
}
