// The frame render on the recording device: the lock, the scene and its failures, the loading
// frame, the default states, culling, the shader targets and the fade quad.
#include "app/frame_render.h"

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include "render/render_states.h"
#include "scene/kzv_movie.h"
#include "support/model_recording.h"
#include "support/settable_game_hooks.h"

namespace {

// Counts calls to the game's 2D and 3D draw hooks on top of the model-recording fixture. TearDown
// clears the hooks and the movie state, so the next test starts without them.
class FrameRender : public ModelCalls {
 protected:
  void SetUp() override {
    ModelCalls::SetUp();
    TestHooks::Draw2D = [this] { ++draw2d_; };
    TestHooks::Draw3D = [this] { ++draw3d_; };
  }
  void TearDown() override {
    TestHooks::Clear();
    Movie.State = 0;
    ModelCalls::TearDown();
  }

  // True when another thread can take Model3Lock within a second.
  static bool LockFree() {
    // The probe thread enters and leaves Model3Lock. If a frame had left the lock held, the probe
    // would still be waiting after a second and this returns false.
    auto taken = std::async(std::launch::async, [] {
      EnterCriticalSection(&KZ.Model3Lock);
      LeaveCriticalSection(&KZ.Model3Lock);
      return true;
    });
    return taken.wait_for(std::chrono::seconds(1)) == std::future_status::ready;
  }

  // Method names of every recorded device call, in call order.
  static std::vector<std::string> Methods() {
    std::vector<std::string> out;
    for (const D3D9Call& c : D3D9_RecordedCalls()) out.push_back(c.method);
    return out;
  }
  static int Count(const std::vector<std::string>& methods, const char* name) {
    return static_cast<int>(std::count(methods.begin(), methods.end(), name));
  }
  // Any recorded method whose name starts with "Draw" counts as a draw call.
  static bool IsDraw(const std::string& m) { return m.rfind("Draw", 0) == 0; }

  int draw2d_ = 0;
  int draw3d_ = 0;
};

TEST_F(FrameRender, WithoutADeviceTheLockIsNeverTaken) {
  // Another thread holds the lock for the whole call: a frame that tried to take it would wait.
  std::promise<void> held, done;
  std::thread holder([&] {
    EnterCriticalSection(&KZ.Model3Lock);
    held.set_value();
    done.get_future().wait();
    LeaveCriticalSection(&KZ.Model3Lock);
  });
  held.get_future().wait();
  // The device pointer is cleared only for this call and put back afterwards, so later tests keep
  // the fixture's device.
  IDirect3DDevice9* device = D3DDevice;
  D3DDevice = nullptr;
  auto frame = std::async(std::launch::async, [] { RenderFrame(); });
  // The frame gets two seconds to return. Done is released only after that wait, so the holder
  // always lets go and frame.wait() can complete whether or not the frame returned.
  const bool returned = frame.wait_for(std::chrono::seconds(2)) == std::future_status::ready;
  done.set_value();
  holder.join();
  frame.wait();
  D3DDevice = device;
  EXPECT_TRUE(returned);
}

TEST_F(FrameRender, AFailedBeginSceneEndsTheFrameWithoutEndSceneOrTheTwoDPass) {
  // The scripted failure covers both the fixed and shader paths. Recorded calls are cleared for
  // each path so every count covers one frame.
  D3D9_RecordingScript().beginSceneFails = true;
  for (bool shader : {false, true}) {
    SCOPED_TRACE(shader);
    LibOption.ShaderMode = shader;
    D3D9_ClearRecordedCalls();
    RenderFrame();
    const std::vector<std::string> m = Methods();
    EXPECT_EQ(Count(m, "BeginScene"), 1);
    EXPECT_EQ(Count(m, "EndScene"), 0);
    EXPECT_EQ(draw2d_, 0);
    EXPECT_EQ(draw3d_, 0);
    // The failed frame must also leave Model3Lock free.
    EXPECT_TRUE(LockFree());
  }
  // Reset so that BeginScene succeeds again in later tests.
  D3D9_RecordingScript().beginSceneFails = false;
}

TEST_F(FrameRender, TheLoadingFrameIsTheClearedBackgroundAndTheTwoDPass) {
  int id;
  Quad(0, &id);
  Scene::Place(id, 0, 0, 0);
  // While loading, the placed quad is not drawn even though it is in the scene.
  KZ.Loading = true;
  // Worked: the red value 0x110 shows in the clear as 0x10, giving 0xff102233, so only the low
  // byte of each component is used.
  KZ.BackColor[0] = 0x110, KZ.BackColor[1] = 0x22, KZ.BackColor[2] = 0x33;
  for (bool shader : {false, true}) {
    SCOPED_TRACE(shader);
    LibOption.ShaderMode = shader;
    D3D9_ClearRecordedCalls();
    draw2d_ = draw3d_ = 0;
    RenderFrame();
    const std::vector<std::string> m = Methods();
    EXPECT_EQ(Count(m, "Clear"), 1);
    EXPECT_EQ(std::count_if(m.begin(), m.end(), IsDraw), 0) << "no model, no effect, no fade";
    // The loading frame still closes its scene, with EndScene as the last recorded call.
    EXPECT_EQ(m.back(), "EndScene");
    EXPECT_EQ(draw2d_, 1);
    EXPECT_EQ(draw3d_, 0);
    const D3D9Call clear = Calls("Clear")[0];
    EXPECT_NE(clear.text.find("0xff102233"), std::string::npos) << clear.text;
  }
  EXPECT_TRUE(LockFree());
}

TEST_F(FrameRender, TheFixedPathDrawsModelsThenTheGamesThreeDHookInsideOneScene) {
  int id;
  Quad(0, &id);
  Scene::Place(id, 0, 0, 0);
  LibOption.Stencil = true;
  RenderFrame();
  std::vector<std::string> m = Methods();
  const auto begin = std::find(m.begin(), m.end(), "BeginScene");
  const auto clear = std::find(m.begin(), m.end(), "Clear");
  ASSERT_NE(begin, m.end());
  // Clear is recorded before BeginScene.
  EXPECT_LT(clear, begin);
  EXPECT_NE(Calls("Clear")[0].text.find("0x7"), std::string::npos) << "target, Z and stencil";
  // One draw after BeginScene, for the single quad, counted as one object of two triangles.
  EXPECT_EQ(std::count_if(begin, m.end(), IsDraw), 1);
  EXPECT_EQ(draw3d_, 1);
  EXPECT_EQ(draw2d_, 1);
  EXPECT_EQ(Render_ObjectCountGet(), 1);
  EXPECT_EQ(Render_TriangleCountGet(), 2);

  // With the 3D pass off the models are not drawn; the game's hook still is.
  Render_3DPassSet(0);
  D3D9_ClearRecordedCalls();
  RenderFrame();
  m = Methods();
  EXPECT_EQ(std::count_if(m.begin(), m.end(), IsDraw), 0);
  EXPECT_EQ(draw3d_, 2);
}

TEST_F(FrameRender, WhileAVideoPlaysNoSceneIsBegun) {
  D3DApp.VideoPlaying = true;
  // A value from an earlier frame, which RenderFrame leaves alone while the video plays.
  ModelRenderer.TrianglesDrawn = 7;
  RenderFrame();
  EXPECT_EQ(Count(Methods(), "BeginScene"), 0);
  EXPECT_EQ(ModelRenderer.TrianglesDrawn, 7) << "the counters keep the last frame's values";
  EXPECT_TRUE(LockFree());
}

TEST_F(FrameRender, TheDefaultStatesAreExactlyTheirTable) {
  Render_DefaultStates();
  // The recorded calls must match this table in count, content and order.
  EXPECT_EQ(D3D9_RecordedCallTexts(),
            (std::vector<std::string>{
                "SetSamplerState(0, 6, 2)",      "SetSamplerState(0, 5, 2)",      "SetSamplerState(0, 7, 2)",
                "SetTextureStageState(0, 2, 2)", "SetTextureStageState(0, 3, 0)", "SetTextureStageState(0, 1, 4)",
                "SetRenderState(26, 1)",         "SetRenderState(7, 1)",          "SetRenderState(143, 1)",
                "SetRenderState(27, 1)",         "SetRenderState(15, 0)",         "SetRenderState(25, 7)",
                "SetRenderState(24, 1)",         "SetRenderState(9, 2)",          "SetRenderState(19, 5)",
                "SetRenderState(20, 6)",         "SetTextureStageState(0, 5, 2)", "SetTextureStageState(0, 4, 4)",
                "SetRenderState(8, 3)",          "SetSamplerState(0, 1, 1)",      "SetSamplerState(0, 2, 1)"}));
}

TEST_F(FrameRender, CullingUsesDepthAndScreenMargins) {
  struct Case {
    float x, y, depth, above;
    bool culled;
  };
  // The cases mark the boundaries: depth 400 is drawn and 600 culled, and -5 is drawn and -6
  // culled. Horizontally, x -127 is drawn, -129 culled and w + 129 culled. With y at h + 100, an
  // above of h + 64 is drawn and h + 65 culled.
  const float w = 1280, h = 720;
  for (Case c : {Case{640, 360, 400, 300, false}, Case{640, 360, 600, 300, true}, Case{640, 360, -6, 300, true},
                 Case{640, 360, -5, 300, false}, Case{-129, 360, 10, 300, true}, Case{-127, 360, 10, 300, false},
                 Case{w + 129, 360, 10, 300, true}, Case{640, -65, 10, -100, true},
                 Case{640, h + 100, 10, h + 64, false}, Case{640, h + 100, 10, h + 65, true}}) {
    EXPECT_EQ(Render_CullTest(c.x, c.y, c.depth, c.above, w, h), c.culled)
        << c.x << ", " << c.y << " depth " << c.depth << " above " << c.above;
  }
}

TEST_F(FrameRender, CulledObjectsGetNoEntriesAndAPlayingMovieKeepsOnlyItsOwn) {
  int id;
  Quad(0, &id);
  // Near and movie sit at z 0, and far and unflagged at z 700. ScreenCull is set on all but
  // unflagged, so only far is culled and three objects are drawn.
  const int near = Scene::Place(id, 0, 0, 0);
  const int far = Scene::Place(id, 0, 0, 700);
  const int unflagged = Scene::Place(id, 0, 0, 700);
  const int movie = Scene::Place(id, 0, 0, 0);
  for (int o : {near, far, movie}) CharaObject_Get(o)->ScreenCull = 1;
  CharaObject_Get(movie)->MovieOnly = 1;
  RenderFrame();
  EXPECT_FALSE(CharaObject_Get(near)->Culled);
  EXPECT_TRUE(CharaObject_Get(far)->Culled);
  EXPECT_FALSE(CharaObject_Get(unflagged)->Culled);
  EXPECT_EQ(Render_ObjectCountGet(), 3);

  // With a movie playing, every object but the MovieOnly one is marked culled, flagged or not,
  // which leaves one drawn.
  Movie.State = 1;
  RenderFrame();
  EXPECT_TRUE(CharaObject_Get(near)->Culled);
  EXPECT_TRUE(CharaObject_Get(unflagged)->Culled);
  EXPECT_FALSE(CharaObject_Get(movie)->Culled);
  EXPECT_EQ(Render_ObjectCountGet(), 1);
}

TEST_F(FrameRender, TheFadeQuadTakesItsAlphaFromTheFadeLevel) {
  struct Case {
    float level;
    int quads;
    uint32_t alpha;
  };
  // Level 1 draws no quad. Level 0 gives alpha 255 and 0.999 gives alpha 1, held in the top byte
  // of each vertex colour over black.
  for (Case c : {Case{1.0f, 0, 0}, Case{0.0f, 1, 255}, Case{0.999f, 1, 1}}) {
    SCOPED_TRACE(c.level);
    Fade_LevelSet(c.level);
    D3D9_ClearRecordedCalls();
    RenderFrame();
    const std::vector<std::vector<SCREEN_VERTEX>> quads = ScreenDraws();
    ASSERT_EQ(static_cast<int>(quads.size()), c.quads);
    if (c.quads) {
      ASSERT_EQ(quads[0].size(), 4u);
      for (const SCREEN_VERTEX& v : quads[0]) EXPECT_EQ(v.color, c.alpha << 24);
      // Over every pixel of the back buffer, its corners half a pixel before the pixels' edges.
      EXPECT_FLOAT_EQ(quads[0][0].x, -0.5f);
      EXPECT_FLOAT_EQ(quads[0][0].y, -0.5f);
      // 1919.5 and 1079.5 are a 1920 by 1080 back buffer less half a pixel.
      EXPECT_FLOAT_EQ(quads[0][2].x, 1919.5f);
      EXPECT_FLOAT_EQ(quads[0][2].y, 1079.5f);
    }
  }
}

TEST_F(FrameRender, ShaderTargetsAreMadeOnceAndAMissingOneSwitchesToTheFixedPath) {
  LibOption.ShaderMode = true;
  // Two frames, so the counts below show that targets made in the first frame are reused in the
  // second.
  RenderFrame();
  RenderFrame();
  EXPECT_EQ(Calls("CreateTexture").size(), 7u) << "six colour targets and the shadow map, once";
  EXPECT_EQ(Calls("CreateCubeTexture").size(), 1u);
  EXPECT_TRUE(LibOption.ShaderMode);
  EXPECT_TRUE(Logged("ShadowMap D3DFMT_R32F"));
  EXPECT_FALSE(Logged("ShadowMap D3DFMT_R16F"));

  // A device reset releases them; without a D24X8 depth surface the frame is drawn fixed.
  Shader_Release();
  // Denying R32F makes the shadow map fall back to R16F, as logged. Denying D24X8 turns ShaderMode
  // off for this frame.
  D3D9_RecordingScript().deniedFormats = {D3DFMT_D24X8, D3DFMT_R32F};
  int id;
  Quad(0, &id);
  Scene::Place(id, 0, 0, 0);
  D3D9_ClearRecordedCalls();
  RenderFrame();
  // Cleared right after the frame so later tests get every format.
  D3D9_RecordingScript().deniedFormats.clear();
  EXPECT_TRUE(Logged("ShadowMap D3DFMT_R16F"));
  EXPECT_FALSE(LibOption.ShaderMode);
  EXPECT_EQ(draw3d_, 1) << "the fixed path drew this frame";
  EXPECT_EQ(Render_TriangleCountGet(), 2);
  // No recorded SetRenderTarget call may have the text "SetRenderTarget(0, null)".
  for (const D3D9Call& c : Calls("SetRenderTarget")) EXPECT_NE(c.text, "SetRenderTarget(0, null)");
}

TEST_F(FrameRender, LightOneTakesTheSceneLightAndTheAmbientColour) {
  Light_PositionSet(1, 2, 3);
  Light_ColorSet(0.5f, 0.25f, 0.125f);
  KZ.Ambient[0] = 0.1f, KZ.Ambient[1] = 0.2f, KZ.Ambient[2] = 0.3f;
  RenderFrame();
  const std::vector<D3D9Call> lights = Calls("SetLight");
  ASSERT_EQ(lights.size(), 1u);
  // Arguments are the light index, then the D3DLIGHT9 fields in order: type at 1, diffuse RGBA
  // from 2, specular from 6, ambient RGBA from 10 and position from 14.
  const std::vector<double>& a = lights[0].args;
  EXPECT_EQ(a[0], 1);
  EXPECT_EQ(a[1], D3DLIGHT_POINT);
  EXPECT_FLOAT_EQ(static_cast<float>(a[2]), 0.5f);   // diffuse red
  // Diffuse alpha is 0, since Light_ColorSet takes only three components.
  EXPECT_FLOAT_EQ(static_cast<float>(a[5]), 0.0f);   // diffuse alpha
  EXPECT_FLOAT_EQ(static_cast<float>(a[10]), 0.1f);  // ambient red
  EXPECT_FLOAT_EQ(static_cast<float>(a[14]), 1.0f);  // position x
  // Only light 1 is set and enabled. It takes the light colour as its diffuse and the KZ ambient
  // colour as its ambient.
  EXPECT_EQ(Texts("LightEnable"), (std::vector<std::string>{"LightEnable(1, 1)"}));
}

}  // namespace
