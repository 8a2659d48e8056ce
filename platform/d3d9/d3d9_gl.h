// The Direct3D 9 device on OpenGL 3.3 core: render targets as framebuffers, resources uploaded
// at first use, fixed-function state turned into cached GLSL programs.
#pragma once

#include <SDL.h>
#include <epoxy/gl.h>

#include <algorithm>
#include <unordered_map>
#include <vector>

#include "d3d9/d3d9_device.h"
#include "d3d9/d3d9_ffp.h"

namespace kzd3d9 {

constexpr int kScratchUnit = kMaxSamplers;  // texture unit for uploads, never sampled

// One of the device's own small programs (the cursor, the frame copy) compiled and linked; 0, with
// a line on stderr naming what it is for and why, when the driver refuses it.
GLuint GlHelperProgramMake(const char* vertexSource, const char* fragmentSource, const char* what);

// One linked GL program with the locations of the device's uniforms and the generations of the
// values it holds.
struct GlProgram {
  GLuint program = 0;
  GLint worldView = -1, normalMatrix = -1, proj = -1, texMatrix = -1, viewport = -1, clipAdjust = -1;
  GLint lightPos = -1, lightDir = -1, lightDiffuse = -1, lightSpecular = -1, lightAmbient = -1, lightAtt = -1,
        lightSpot = -1;
  GLint matDiffuse = -1, matAmbient = -1, matSpecular = -1, matEmissive = -1, matPower = -1, globalAmbient = -1;
  GLint tfactor = -1, alphaFunc = -1, alphaRef = -1, flatShade = -1;
  GLint fog = -1, fogColor = -1, fogMode = -1, clipPlane = -1;
  int worldMatrices = 1;
  int numLights = 0;
  bool ownVertex = false;  // an effect's own vertex program: clip planes stay in clip space
  uint32_t gWorld = 0, gView = 0, gProj = 0, gTex = 0, gViewport = 0, gLights = 0, gMaterial = 0, gRs = 0, gClip = 0;
  // Uniforms of an effect program: location and applied generation per uniform.
  std::vector<GLint> userLocations;
  std::vector<uint32_t> userApplied;
};

// The compiled forms of an effect program.
struct ProgramGl {
  GLuint vertexShader = 0;
  GLuint fragmentShader = 0;
  GLuint plainFragmentShader = 0;   // without alpha test and fog, made at its first draw
  GlProgram* whole = nullptr;       // with its own vertex program
  GlProgram* plainWhole = nullptr;  // the same with the plain fragment shader
  struct Variant {
    FfKey key;
    bool plain;
    GlProgram* program;
  };
  std::vector<Variant> variants;  // over fixed-function vertex stages
  DeviceCore* core = nullptr;
};

// Direct3D states as GL sees them.
struct RasterState {
  GLenum cullFace = 0;  // 0: no culling
  GLenum polygonMode = GL_FILL;
  bool depthTest = false, depthWrite = true;
  GLenum depthFunc = GL_LEQUAL;
  bool blend = false;
  GLenum srcRGB = GL_ONE, dstRGB = GL_ZERO, srcA = GL_ONE, dstA = GL_ZERO;
  GLenum eqRGB = GL_FUNC_ADD, eqA = GL_FUNC_ADD;
  DWORD blendColor = 0xFFFFFFFF;
  bool stencil = false;
  GLenum stencilFunc = GL_ALWAYS;
  GLint stencilRef = 0;
  GLuint stencilMask = 0xFF, stencilWriteMask = 0xFF;
  GLenum stencilFail = GL_KEEP, stencilZFail = GL_KEEP, stencilPass = GL_KEEP;
  // Faces counter-clockwise on screen (GL's back faces): the CCW states in two-sided mode, else
  // the same as the others.
  GLenum backFunc = GL_ALWAYS;
  GLenum backFail = GL_KEEP, backZFail = GL_KEEP, backPass = GL_KEEP;
  // glPolygonOffset's factor and units: the slope scale, and the bias in steps of the depth format.
  float slopeBias = 0.0f, depthBias = 0.0f;
  int depthBits = 24;
  DWORD colorMask = 0xF;
  bool multisample = true;
};

struct AttribBinding {
  GLuint buffer = 0;
  uintptr_t offset = 0;
  GLsizei stride = 0;
  uint8_t type = 0xFF;
};

// A rectangle of a render target's pixels, top row first (as the device keeps surfaces), the
// right and bottom edges left out.
struct PixelRect {
  GLint x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  bool Empty() const { return x1 <= x0 || y1 <= y0; }
  bool operator==(const PixelRect&) const = default;
};

inline PixelRect Intersect(const PixelRect& a, const PixelRect& b) {
  return {std::max(a.x0, b.x0), std::max(a.y0, b.y0), std::min(a.x1, b.x1), std::min(a.y1, b.y1)};
}

// How a draw into a multisampled back buffer goes (d3d9_gl_samples.cpp).
struct SampleRoute {
  bool whole = false;   // the draw covers whole pixels only and reads no depth or stencil
  bool opaque = false;  // ... and replaces every pixel it covers
  PixelRect rect;       // the pixels it may touch
};

// A format a test has told the GL device to refuse (d3d9_gl_denied.cpp).
bool GlFormatDenied(D3DFORMAT format);

class GlDevice final : public DeviceBase {
 public:
  static HRESULT Create(IDirect3D9* d3d, UINT adapter, HWND focus, DWORD behavior, const D3DCAPS9& caps,
                        const D3DDISPLAYMODE& mode, D3DPRESENT_PARAMETERS* params, IDirect3DDevice9** device);
  ~GlDevice() override;

  HRESULT TestCooperativeLevel() override;
  HRESULT SetCursorProperties(UINT hotSpotX, UINT hotSpotY, IDirect3DSurface9* bitmap) override;
  void SetCursorPosition(int x, int y, DWORD flags) override;
  BOOL ShowCursor(BOOL show) override;
  HRESULT Present(const RECT* sourceRect, const RECT* destRect, HWND destWindowOverride,
                  const RGNDATA* dirtyRegion) override;
  HRESULT Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float z, DWORD stencil) override;
  HRESULT DrawPrimitive(D3DPRIMITIVETYPE type, UINT startVertex, UINT primitiveCount) override;
  HRESULT DrawIndexedPrimitive(D3DPRIMITIVETYPE type, INT baseVertexIndex, UINT minVertexIndex, UINT numVertices,
                               UINT startIndex, UINT primitiveCount) override;
  HRESULT DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT primitiveCount, const void* vertexData,
                          UINT vertexStride) override;
  HRESULT DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE type, UINT minVertexIndex, UINT numVertices, UINT primitiveCount,
                                 const void* indexData, D3DFORMAT indexFormat, const void* vertexData,
                                 UINT vertexStride) override;

  bool ReadTexturePlane(TextureStore* store, UINT face, UINT level) override;
  bool ReadSurfacePlane(Surface* surface) override;
  void WriteSurfacePlane(Surface* surface) override;
  HRESULT CompileProgram(D3D9Program* program, std::string* errors) override;
  bool FormatAllowed(D3DFORMAT format) const override { return !GlFormatDenied(format); }
  unsigned TextureGLName(TextureStore* store) override;
  bool MakeContextCurrent() override;
  void GlStateChanged() override;

 protected:
  HRESULT PresentChanged(const D3DPRESENT_PARAMETERS& params) override;
  HRESULT NormalizePresent(D3DPRESENT_PARAMETERS* params) override;

 private:
  GlDevice(IDirect3D9* d3d, UINT adapter, HWND focus, DWORD behavior, const D3DCAPS9& caps, const D3DDISPLAYMODE& mode);
  HRESULT InitGl(D3DPRESENT_PARAMETERS* params);
  bool Ready();  // main thread, context current, pending deletes done
  void MakeCurrent();
  void FlushDeletes();
  void ForgetFramebuffers(uint32_t serial);
  void ApplyWindowMode(const D3DPRESENT_PARAMETERS& params);

  // Resources.
  GLenum TextureTarget(const TextureStore* store) const;
  void BindScratchTexture(GLenum target, GLuint name);
  GLuint PrepareTexture(TextureStore* store);
  GLuint PrepareBuffer(BufferStore* store, GLenum target);
  GLuint SurfaceRenderbuffer(Surface* surface);
  bool BindTargets();
  // The back buffer's colour alone, as a framebuffer (made at its first use).
  GLuint BackFramebuffer();
  GLuint ReadFramebufferFor(Surface* surface, GLuint* temporary);

  // A multisampled back buffer keeps its samples only where a draw needs them: elsewhere every
  // pixel's samples would be equal, and the single-sampled copy (the resolve target) holds the
  // picture. sampleRects_ lists where the samples hold it. A draw that covers whole pixels and
  // reads no depth (the screen quads of the post effect and the fade) draws into the copy, and into
  // the samples only where they are kept; any other draw first has the samples made from the copy
  // over what it may touch. Reading the back buffer and Present resolve only the kept rectangles.
  // The picture is the same as with every draw multisampled.
  // primitives is 0 for a draw that is never routed whole (one from buffers or indexed).
  SampleRoute SamplesRoute(D3DPRIMITIVETYPE type, UINT primitives, const void* vertices, UINT vertexCount, UINT stride);
  // The samples made for a draw from the vertex buffer of stream 0, which always draws once (its
  // pre-transformed positions read under the buffer's lock).
  void BufferSamplesEnsure(D3DPRIMITIVETYPE type, INT firstVertex, UINT vertexCount);
  bool SamplesLazy() const;                // the render target is a back buffer whose samples are kept lazily
  bool PreTransformed(UINT stride) const;  // the draw's positions are pre-transformed, by the fixed path
  void SamplesKeepAll();                   // the samples hold the whole picture
  PixelRect TargetClip() const;            // the viewport, cut by the scissor rectangle while it is on
  // The rectangle of the pre-transformed positions of count vertices; false when some vertex has
  // no finite position in front of the eye.
  bool PositionBounds(const uint8_t* vertices, UINT count, UINT stride, PixelRect* out) const;
  bool SamplesCover(const PixelRect& r);   // the kept rectangles cover r
  void SamplesEnsure(const PixelRect& r);  // the samples made over r where they are not kept
  void SamplesCopy(const PixelRect& r);    // the copy's pixels into the samples over r
  void SamplesResolve();                   // the kept samples into the copy
  void SamplesForget();                    // the copy holds the whole picture
  // The framebuffer and scissor of each time a routed draw is issued, pass 0, 1, ... until it
  // answers false: once as prepared for any draw but a whole-pixel one, which goes into the kept
  // samples it meets and into the copy where they do not cover it.
  bool RoutePass(const SampleRoute& route, int pass);
  bool FrameCopyProgramMake();  // its program and vertex array go with the context

  // Draw state.
  void ResetCache();
  bool PrepareTargets();
  bool PrepareDraw(bool userVertices, UINT userStride);
  // Direct3D 9 lights the last pixel of a line while LASTPIXEL is TRUE (its default); GL never
  // does, so the lines just drawn get their end points drawn as one-pixel points. first and n are
  // the vertices (or, for an indexed draw, the index offset in bytes and the index count).
  void LastPixelsDraw(D3DPRIMITIVETYPE type, GLint first, GLsizei n);
  void LastPixelsDrawIndexed(D3DPRIMITIVETYPE type, uintptr_t offset, GLsizei n, GLenum indexType, GLint base);
  void BindUnit(int unit, bool cube, GLuint name);
  void ApplyRaster();
  void ApplyViewport();
  // The scissor test and the user clip distances; clipPlanes says the program writes them.
  void ApplyClipping(bool clipPlanes);
  void UpdateClipPlanes();
  void ScissorOff();  // before a blit, which the scissor test would cut
  bool ApplyVertexInput(bool userVertices, UINT userStride);
  GlProgram* SelectProgram();
  void ApplyDeviceUniforms(GlProgram* p);
  void ApplyProgramUniforms(GlProgram* p);
  bool BindTextures();
  GLuint SamplerFor(DWORD stage);
  GlProgram* LinkProgram(GLuint vs, GLuint fs, std::string* errors);
  GlProgram* FfProgram(const FfKey& key);
  GlProgram* EffectVariant(D3D9Program* program, const FfKey& key, std::string* errors, bool plain = false);
  // The effect program with its own vertex program, plain or not; the plain one is made at its
  // first use (the full one stands in if that fails).
  GlProgram* EffectWhole(D3D9Program* program, bool plain);
  // The fragment shader of an effect program, the plain one made when first asked for (0 when it
  // does not compile).
  GLuint EffectFragmentShader(D3D9Program* program, bool plain, std::string* errors);
  void UpdateWorldView(int count);
  void UpdateLights();
  UINT StreamWrite(GLenum target, GLuint buffer, size_t* cursor, size_t* capacity, const void* data, size_t size,
                   size_t align);
  void UseProgramObject(GLuint program);
  void BindArrayBuffer(GLuint buffer);
  void BindElementBuffer(GLuint buffer);
  void BindDrawFramebuffer(GLuint fbo);

  // Context and window.
  SDL_Window* window_ = nullptr;
  bool ownWindow_ = false;
  SDL_GLContext context_ = nullptr;
  bool clipControl_ = false;
  bool mirrorClamp_ = false;

  // Back buffer.
  GLuint backColor_ = 0;     // renderbuffer of the back buffer (multisampled when asked)
  GLuint resolveColor_ = 0;  // single-sampled copy of a multisampled back buffer (a texture)
  GLuint resolveFbo_ = 0;
  std::vector<PixelRect> sampleRects_;  // see SamplesRoute; at most kMaxSampleRects
  std::vector<PixelRect> rectScratch_, rectPieces_;
  GLuint frameCopyProgram_ = 0, frameCopyVao_ = 0;
  GLint frameCopyFlip_ = -1;
  bool frameCopyFailed_ = false;
  PixelRect routeSamples_;  // RoutePass: where the kept samples take the draw
  bool routeCopy_ = false;  // and whether the copy does
  int routeNext_ = 0;
  int backSamples_ = 0;
  // Whether the driver resolves a multisampled back buffer into the window turning its rows over
  // in one blit: -1 not yet tried, 0 refused, 1 taken.
  int flippedResolve_ = -1;

  // Framebuffers by (colour surface, depth surface).
  struct FboEntry {
    uint32_t color, depth, colorTexture;
    GLuint fbo;
    bool complete = true;  // GL's framebuffer completeness; an incomplete pair is never drawn to
  };
  std::vector<FboEntry> fbos_;
  GLuint currentFbo_ = 0;

  // Cached GL state.
  bool cacheValid_ = false;
  GLuint vao_ = 0;
  GLuint boundProgram_ = 0, boundArray_ = 0, boundElement_ = 0, boundDrawFbo_ = 0;
  GLuint boundTex_[kMaxSamplers + 1][2] = {};  // 2D, cube
  GLuint boundSampler_[kMaxSamplers] = {};
  int activeUnit_ = -1;
  RasterState raster_;
  bool rasterKnown_ = false;
  GLint viewport_[4] = {-1, -1, -1, -1};
  int scissorOn_ = -1;  // -1: unknown
  GLint scissorBox_[4] = {-1, -1, -1, -1};
  uint32_t clipDistances_ = ~0u;  // enabled GL_CLIP_DISTANCEi bits, ~0: unknown
  float depthRange_[2] = {-1.0f, -1.0f};
  uint32_t enabledAttribs_ = 0;
  AttribBinding attribs_[kAttribCount];

  // Vertex input.
  std::unordered_map<DWORD, VertexLayout> fvfLayouts_;
  const VertexLayout* layout_ = nullptr;
  // The vertex buffers the attributes of the last buffer draw read (each once); while they hold
  // their uploaded contents and neither the streams nor the vertex format changed, the next buffer
  // draw's attributes are already set.
  BufferStore* inputStores_[kMaxStreams] = {};
  int inputStoreCount_ = 0;
  bool inputSteady_ = false;
  // Likewise the textures the last fixed-function draw's stages bound (BindTextures).
  TextureStore* boundStores_[kMaxStages] = {};
  int boundStoreCount_ = 0;
  bool texturesSteady_ = false;
  const TextureStore* texturesTarget_ = nullptr;  // the texture drawn into while they were bound
  GLuint streamVbo_ = 0, streamIbo_ = 0;
  size_t streamVboCursor_ = 0, streamVboSize_ = 0, streamIboCursor_ = 0, streamIboSize_ = 0;

  // Programs.
  std::unordered_map<uint64_t, std::vector<std::pair<FfKey, GlProgram*>>> ffPrograms_;
  std::vector<GlProgram*> allPrograms_;
  GlProgram* current_ = nullptr;
  FfKey currentKey_{};
  bool haveKey_ = false;
  std::vector<D3DLIGHTTYPE> enabledLightTypes_;
  std::vector<const LightSlot*> enabledLights_;
  std::vector<float> scratchFloats_;
  std::vector<int> scratchInts_;
  // The end points of the last pixels, kept between draws.
  std::vector<GLint> lastFirsts_;
  std::vector<GLsizei> lastCounts_;
  std::vector<const void*> lastOffsets_;
  std::vector<GLint> lastBases_;

  // Derived values (by generation).
  uint32_t derivedWorld_ = 0, derivedView_ = 0, derivedLights_ = 0, derivedLightsView_ = 0;
  int derivedWorldCount_ = 0;
  float worldView_[kMaxWorld][16];
  float normalMatrix_[kMaxWorld][9];
  float lightPos_[kMaxLights][3], lightDir_[kMaxLights][3];
  uint32_t derivedClip_ = 0, derivedClipView_ = 0;
  float eyeClipPlanes_[kMaxClipPlanes][4];  // the world-space planes moved to eye space

  // Samplers and placeholder textures.
  std::unordered_map<uint64_t, GLuint> samplers_;
  GLuint stageSampler_[kMaxSamplers] = {};  // valid while samplersValid_ has the stage's bit
  uint32_t samplersValid_ = 0;
  GLuint white2D_ = 0, whiteCube_ = 0;
  bool smallDepthLogged_ = false;
  uint32_t feedbackLogged_ = 0;  // the last texture logged as sampled while it is the target

  // Present pacing.
  double nextPresent_ = 0.0;
  double swapAverage_ = 0.0;

  // Cursor (d3d9_gl_cursor.cpp): drawn over the frame at present in full screen.
  void CursorDraw(int drawableWidth, int drawableHeight);
  bool CursorProgramMake();
  void CursorRelease();
  // The copy of the shown frame that tests may ask Present to keep.
  void PresentedFrameKeep(int drawableWidth, int drawableHeight);
  SDL_Cursor* cursor_ = nullptr;
  BOOL cursorShown_ = FALSE;
  GLuint cursorTexture_ = 0, cursorProgram_ = 0, cursorVao_ = 0;
  GLint cursorRectLocation_ = -1;
  bool cursorProgramFailed_ = false;
  UINT cursorWidth_ = 0, cursorHeight_ = 0, cursorHotX_ = 0, cursorHotY_ = 0;
  int cursorX_ = 0, cursorY_ = 0;
  bool cursorPlaced_ = false;  // a position was set (or taken from the pointer)
};

}  // namespace kzd3d9
