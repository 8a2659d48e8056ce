// The GL device's multisampled back buffer, its samples kept only where a draw needs them (see
// SamplesRoute in d3d9_gl.h).
//
// A draw that covers whole pixels gives every sample of a pixel the same value: its two triangles
// make an axis-aligned rectangle whose corners lie on pixel edges (pre-transformed positions at
// k - 0.5, where Direct3D's pixel edges are), no sample position of a pixel lies on the far side
// of an edge, and the program runs once per pixel at its centre either way. Into pixels whose
// samples are all equal such a draw leaves them equal, so it can draw into the single-sampled copy
// instead, which writes and blends a quarter of the bytes. The samples are needed only where a
// draw may cover part of a pixel, or reads depth or stencil (the depth buffer is multisampled
// with the back buffer): there the copy's pixels are first spread over the samples.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "d3d9/d3d9_gl.h"

namespace kzd3d9 {

namespace {

constexpr size_t kMaxSampleRects = 16;
constexpr size_t kMaxPieces = 64;

// The rectangle round both.
PixelRect Bound(const PixelRect& a, const PixelRect& b) {
  return {std::min(a.x0, b.x0), std::min(a.y0, b.y0), std::max(a.x1, b.x1), std::max(a.y1, b.y1)};
}

bool Contains(const PixelRect& outer, const PixelRect& inner) {
  return inner.x0 >= outer.x0 && inner.y0 >= outer.y0 && inner.x1 <= outer.x1 && inner.y1 <= outer.y1;
}

// a less b, as at most four rectangles appended to out.
void Subtract(const PixelRect& a, const PixelRect& b, std::vector<PixelRect>* out) {
  const PixelRect i = Intersect(a, b);
  if (i.Empty()) {
    out->push_back(a);
    return;
  }
  if (a.y0 < i.y0) out->push_back({a.x0, a.y0, a.x1, i.y0});
  if (i.y1 < a.y1) out->push_back({a.x0, i.y1, a.x1, a.y1});
  if (a.x0 < i.x0) out->push_back({a.x0, i.y0, i.x0, i.y1});
  if (i.x1 < a.x1) out->push_back({i.x1, i.y0, a.x1, i.y1});
}

bool OnPixelEdge(float v) {
  const float e = v + 0.5f;
  return std::isfinite(e) && std::floor(e) == e && std::fabs(e) < 1e7f;
}

struct Corner {
  float x, y;
};

// The pixels a draw of two triangles covers when the triangles make an axis-aligned rectangle with
// its corners on pixel edges, false otherwise. tri holds the three vertex indices of each.
bool WholeRectangle(const uint8_t* vertices, UINT stride, const int tri[2][3], PixelRect* out) {
  Corner c[6];
  float xs[2] = {0, 0}, ys[2] = {0, 0};
  int nx = 0, ny = 0;
  for (int t = 0; t < 2; ++t)
    for (int k = 0; k < 3; ++k) {
      float p[4];
      std::memcpy(p, vertices + static_cast<size_t>(tri[t][k]) * stride, sizeof p);
      // Between the near and far planes and in front of the eye, or clipping might cut it.
      if (!OnPixelEdge(p[0]) || !OnPixelEdge(p[1]) || !(p[2] >= 0.0f && p[2] <= 1.0f) || !(p[3] > 0.0f) ||
          !std::isfinite(p[3]))
        return false;
      c[t * 3 + k] = {p[0], p[1]};
      if (std::find(xs, xs + nx, p[0]) == xs + nx) {
        if (nx == 2) return false;
        xs[nx++] = p[0];
      }
      if (std::find(ys, ys + ny, p[1]) == ys + ny) {
        if (ny == 2) return false;
        ys[ny++] = p[1];
      }
    }
  if (nx != 2 || ny != 2) return false;
  // Each triangle has three different corners of the four; the corners they leave out are
  // opposite, so that they share a diagonal and make the rectangle together.
  Corner missing[2];
  for (int t = 0; t < 2; ++t) {
    const Corner* v = c + t * 3;
    if ((v[0].x == v[1].x && v[0].y == v[1].y) || (v[0].x == v[2].x && v[0].y == v[2].y) ||
        (v[1].x == v[2].x && v[1].y == v[2].y))
      return false;
    int found = 0;
    for (float x : xs)
      for (float y : ys) {
        bool used = false;
        for (int k = 0; k < 3; ++k) used = used || (v[k].x == x && v[k].y == y);
        if (!used) missing[t] = {x, y}, ++found;
      }
    if (found != 1) return false;
  }
  if (missing[0].x == missing[1].x || missing[0].y == missing[1].y) return false;
  *out = {static_cast<GLint>(std::min(xs[0], xs[1]) + 0.5f), static_cast<GLint>(std::min(ys[0], ys[1]) + 0.5f),
          static_cast<GLint>(std::max(xs[0], xs[1]) + 0.5f), static_cast<GLint>(std::max(ys[0], ys[1]) + 0.5f)};
  return true;
}

const char* const kFrameCopyVertexShader = R"(#version 330 core
uniform float kz_Rows;  // 1: the first row at y = -1; -1: at y = 1 (clip control)
out vec2 uv;
void main() {
  vec2 p = vec2(float((gl_VertexID & 1) * 4 - 1), float((gl_VertexID >> 1) * 4 - 1));
  uv = vec2(p.x, p.y * kz_Rows) * 0.5 + 0.5;
  gl_Position = vec4(p, 0.0, 1.0);
}
)";

const char* const kFrameCopyFragmentShader = R"(#version 330 core
uniform sampler2D kz_Frame;
in vec2 uv;
out vec4 color;
void main() { color = texture(kz_Frame, uv); }
)";

}  // namespace

PixelRect GlDevice::TargetClip() const {
  const D3DVIEWPORT9& vp = state_.viewport;
  PixelRect r{static_cast<GLint>(vp.X), static_cast<GLint>(vp.Y), static_cast<GLint>(vp.X + vp.Width),
              static_cast<GLint>(vp.Y + vp.Height)};
  if (const Surface* target = RenderTarget())
    r = Intersect(r, {0, 0, static_cast<GLint>(target->desc.Width), static_cast<GLint>(target->desc.Height)});
  if (state_.rs[D3DRS_SCISSORTESTENABLE]) {
    const RECT& s = state_.scissor;
    r = Intersect(r, {static_cast<GLint>(s.left), static_cast<GLint>(s.top), static_cast<GLint>(s.right),
                      static_cast<GLint>(s.bottom)});
  }
  return r;
}

bool GlDevice::PositionBounds(const uint8_t* vertices, UINT count, UINT stride, PixelRect* out) const {
  if (!vertices || count == 0) return false;
  float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  for (UINT i = 0; i < count; ++i) {
    float p[4];
    std::memcpy(p, vertices + static_cast<size_t>(i) * stride, sizeof p);
    if (!std::isfinite(p[0]) || !std::isfinite(p[1]) || !(p[3] > 0.0f) || std::fabs(p[0]) > 1e7f ||
        std::fabs(p[1]) > 1e7f)
      return false;
    x0 = i ? std::min(x0, p[0]) : p[0];
    x1 = i ? std::max(x1, p[0]) : p[0];
    y0 = i ? std::min(y0, p[1]) : p[1];
    y1 = i ? std::max(y1, p[1]) : p[1];
  }
  // A pixel of margin round the positions: the half-pixel shift, the sample positions.
  *out = {static_cast<GLint>(std::floor(x0)) - 1, static_cast<GLint>(std::floor(y0)) - 1,
          static_cast<GLint>(std::ceil(x1)) + 2, static_cast<GLint>(std::ceil(y1)) + 2};
  return true;
}

bool GlDevice::SamplesLazy() const {
  const Surface* target = RenderTarget();
  return backSamples_ > 0 && resolveFbo_ && frameCopyProgram_ && target && target->kind == SurfaceKind::BackBuffer;
}

bool GlDevice::PreTransformed(UINT stride) const {
  return !state_.decl && (state_.fvf & D3DFVF_POSITION_MASK) == D3DFVF_XYZRHW && !(program_ && program_->hasVertex) &&
         stride >= 16;
}

void GlDevice::SamplesKeepAll() {
  sampleRects_.reserve(kMaxSampleRects * 2);
  rectScratch_.reserve(kMaxPieces * 4 + 16);  // four pieces from each followed at most, and a few
  rectPieces_.reserve(kMaxPieces * 4 + 16);
  sampleRects_.assign(
      1, PixelRect{0, 0, static_cast<GLint>(present_.BackBufferWidth), static_cast<GLint>(present_.BackBufferHeight)});
}

SampleRoute GlDevice::SamplesRoute(D3DPRIMITIVETYPE type, UINT primitives, const void* vertices, UINT vertexCount,
                                   UINT stride) {
  SampleRoute route;
  if (!SamplesLazy()) return route;
  const Surface* target = RenderTarget();
  const PixelRect clip = TargetClip();
  route.rect = clip;
  const DWORD* rs = state_.rs;
  const bool fixedT = PreTransformed(stride);
  const uint8_t* v = static_cast<const uint8_t*>(vertices);
  PixelRect bounds;
  if (fixedT && PositionBounds(v, vertexCount, stride, &bounds)) route.rect = Intersect(route.rect, bounds);
  const bool plainStates = rs[D3DRS_ZENABLE] == D3DZB_FALSE && !rs[D3DRS_STENCILENABLE] &&
                           rs[D3DRS_FILLMODE] == D3DFILL_SOLID &&
                           (rs[D3DRS_CLIPPLANEENABLE] & ((1u << kMaxClipPlanes) - 1)) == 0;
  if (fixedT && primitives == 2 && plainStates) {
    static const int kFan[2][3] = {{0, 1, 2}, {0, 2, 3}}, kStrip[2][3] = {{0, 1, 2}, {1, 2, 3}},
                     kList[2][3] = {{0, 1, 2}, {3, 4, 5}};
    const int(*tri)[3] = type == D3DPT_TRIANGLEFAN && vertexCount == 4     ? kFan
                         : type == D3DPT_TRIANGLESTRIP && vertexCount == 4 ? kStrip
                         : type == D3DPT_TRIANGLELIST && vertexCount == 6  ? kList
                                                                           : nullptr;
    PixelRect covered;
    if (tri && WholeRectangle(v, stride, tri, &covered)) {
      route.whole = true;
      route.rect = Intersect(clip, covered);
      const DWORD channels = target->desc.Format == D3DFMT_X8R8G8B8 ? 0x7 : 0xF;
      route.opaque = !rs[D3DRS_ALPHABLENDENABLE] && (rs[D3DRS_COLORWRITEENABLE] & channels) == channels &&
                     (!rs[D3DRS_ALPHATESTENABLE] || rs[D3DRS_ALPHAFUNC] == D3DCMP_ALWAYS) &&
                     !(program_ && program_->mayDiscard);
    }
  }
  if (!route.whole) SamplesEnsure(route.rect);
  return route;
}

void GlDevice::BufferSamplesEnsure(D3DPRIMITIVETYPE type, INT firstVertex, UINT vertexCount) {
  if (!SamplesLazy()) return;
  const StreamBinding& s = state_.streams[0];
  BufferStore* store = s.buffer ? &static_cast<VertexBuffer*>(s.buffer)->store : nullptr;
  // Only pre-transformed positions narrow the samples made: the others are not read.
  if (!store || firstVertex < 0 || vertexCount == 0 || !PreTransformed(s.stride)) {
    SamplesRoute(type, 0, nullptr, 0, s.stride);
    return;
  }
  std::lock_guard<std::mutex> lock(store->mutex);
  const size_t begin = s.offset + static_cast<size_t>(firstVertex) * s.stride;
  const size_t end = begin + static_cast<size_t>(vertexCount - 1) * s.stride + 16;
  const bool held = !store->locked && end <= store->bytes.size();
  SamplesRoute(type, 0, held ? store->bytes.data() + begin : nullptr, held ? vertexCount : 0, s.stride);
}

bool GlDevice::SamplesCover(const PixelRect& r) {
  if (r.Empty()) return true;
  rectPieces_.clear();
  rectPieces_.push_back(r);
  for (const PixelRect& k : sampleRects_) {
    rectScratch_.clear();
    for (const PixelRect& p : rectPieces_) Subtract(p, k, &rectScratch_);
    rectPieces_.swap(rectScratch_);
    if (rectPieces_.empty()) return true;
    if (rectPieces_.size() > kMaxPieces) return false;  // rectPieces_ is not the whole rest then
  }
  return false;
}

void GlDevice::SamplesEnsure(const PixelRect& r) {
  if (r.Empty() || SamplesCover(r)) return;
  if (rectPieces_.size() > kMaxPieces || sampleRects_.size() + rectPieces_.size() > kMaxSampleRects) {
    // Too many pieces to follow: one rectangle round them all, the samples made over what it adds.
    PixelRect all = r;
    for (const PixelRect& k : sampleRects_) all = Bound(all, k);
    if (!SamplesCover(all) && rectPieces_.size() > kMaxPieces) {
      // Past following even so: the kept samples resolved into the copy, which then holds the
      // whole picture and is spread over the samples of the rectangle.
      SamplesResolve();
      sampleRects_.clear();
      rectPieces_.assign(1, all);
    }
    for (const PixelRect& p : rectPieces_) SamplesCopy(p);
    sampleRects_.assign(1, all);
    return;
  }
  for (const PixelRect& p : rectPieces_) {
    SamplesCopy(p);
    sampleRects_.push_back(p);
  }
}

bool GlDevice::FrameCopyProgramMake() {
  if (frameCopyProgram_) return true;
  if (frameCopyFailed_) return false;
  const GLuint program = GlHelperProgramMake(kFrameCopyVertexShader, kFrameCopyFragmentShader, "frame copy");
  if (!program) {
    std::fprintf(stderr, "kz d3d9: no frame copy program; the back buffer keeps all its samples\n");
    frameCopyFailed_ = true;
    return false;
  }
  frameCopyProgram_ = program;
  frameCopyFlip_ = glGetUniformLocation(program, "kz_Rows");
  UseProgramObject(program);
  glUniform1i(glGetUniformLocation(program, "kz_Frame"), kScratchUnit);
  glGenVertexArrays(1, &frameCopyVao_);
  return true;
}

void GlDevice::SamplesCopy(const PixelRect& r) {
  const GLint w = static_cast<GLint>(present_.BackBufferWidth), h = static_cast<GLint>(present_.BackBufferHeight);
  BindDrawFramebuffer(BackFramebuffer());
  glViewport(0, 0, w, h);
  glEnable(GL_SCISSOR_TEST);
  glScissor(r.x0, r.y0, r.x1 - r.x0, r.y1 - r.y0);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_STENCIL_TEST);
  glDisable(GL_BLEND);
  glDisable(GL_CULL_FACE);
  glEnable(GL_MULTISAMPLE);
  glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  for (int i = 0; i < kMaxClipPlanes; ++i) glDisable(GL_CLIP_DISTANCE0 + i);
  UseProgramObject(frameCopyProgram_);
  glUniform1f(frameCopyFlip_, clipControl_ ? -1.0f : 1.0f);
  BindScratchTexture(GL_TEXTURE_2D, resolveColor_);
  glBindSampler(kScratchUnit, 0);
  glBindVertexArray(frameCopyVao_);
  glDrawArrays(GL_TRIANGLES, 0, 3);
  glBindVertexArray(vao_);
  // The draw states come back at the next draw.
  cacheValid_ = false;
}

void GlDevice::SamplesResolve() {
  if (sampleRects_.empty()) return;
  ScissorOff();
  glBindFramebuffer(GL_READ_FRAMEBUFFER, BackFramebuffer());
  BindDrawFramebuffer(resolveFbo_);
  for (const PixelRect& r : sampleRects_)
    glBlitFramebuffer(r.x0, r.y0, r.x1, r.y1, r.x0, r.y0, r.x1, r.y1, GL_COLOR_BUFFER_BIT, GL_NEAREST);
  dirty_ |= kDirtyTargets;
}

void GlDevice::SamplesForget() {
  if (frameCopyProgram_) sampleRects_.clear();
}

bool GlDevice::RoutePass(const SampleRoute& route, int pass) {
  if (!route.whole) return pass == 0;
  if (pass == 0) {
    // An opaque draw over all of a kept rectangle leaves its pixels' samples equal again: the
    // copy takes the draw there.
    if (route.opaque)
      sampleRects_.erase(std::remove_if(sampleRects_.begin(), sampleRects_.end(),
                                        [&](const PixelRect& k) { return Contains(route.rect, k); }),
                         sampleRects_.end());
    routeSamples_ = PixelRect{};
    for (const PixelRect& k : sampleRects_) {
      const PixelRect i = Intersect(k, route.rect);
      if (i.Empty()) continue;
      routeSamples_ = routeSamples_.Empty() ? i : Bound(routeSamples_, i);
    }
    routeCopy_ = !SamplesCover(route.rect);
    routeNext_ = 0;
  }
  if (routeNext_ == 0) {
    routeNext_ = 1;
    if (!routeSamples_.Empty()) {  // the samples' framebuffer is bound, as for any draw
      glEnable(GL_SCISSOR_TEST);
      glScissor(routeSamples_.x0, routeSamples_.y0, routeSamples_.x1 - routeSamples_.x0,
                routeSamples_.y1 - routeSamples_.y0);
      scissorOn_ = 1;
      return true;
    }
  }
  if (routeNext_ == 1) {
    routeNext_ = 2;
    if (routeCopy_ && !route.rect.Empty()) {
      BindDrawFramebuffer(resolveFbo_);
      glEnable(GL_SCISSOR_TEST);
      glScissor(route.rect.x0, route.rect.y0, route.rect.x1 - route.rect.x0, route.rect.y1 - route.rect.y0);
      scissorOn_ = 1;
      return true;
    }
  }
  scissorBox_[0] = -1;  // the next draw sets its own
  return false;
}

}  // namespace kzd3d9
