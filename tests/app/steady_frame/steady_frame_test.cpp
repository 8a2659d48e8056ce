// A steady frame of the frame render allocates nothing: culling, the draw lists with their sort,
// the draws of every built mode and the 2D pass, on the headless GL device, on the fixed path and
// on the shader path (shadow map, scene, pseudo reflection, depth of field, bloom, blend and post
// effect). Counts the C++ heap allocations made while RenderFrame runs, after two frames have made
// what the frame needs.
#include <d3d9.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <new>

#include "app/frame_render.h"
#include "render/model_renderer.h"
#include "render/shader_targets.h"
#include "support/counting_new.h"
#include "support/device_harness.h"
#include "support/frame_pixel_fixture.h"
#include "support/model_scene.h"

namespace {

class SteadyFrame : public FramePixelTest {
 protected:
  SteadyFrame() : FramePixelTest(320, 180) {}
};

TEST_F(SteadyFrame, RenderFrameAllocatesNothingOnceWarmOnBothPaths) {
  Fade_LevelSet(0.5f);  // the fade quad is drawn

  // Every built mode, transparent objects to sort, objects culled by the screen test, and a
  // point and a line.
  for (int mode : {0, 1, 2, 3, 4, 9}) {
    int id;
    MODEL3_DATA* m = Scene::ModelNew(&id);
    Scene::QuadAdd(m, {}, Scene::Uniform(200, 100, 50, 255));
    MODEL3_FACE line;
    line.CornerCount = 2;
    line.Corner[1][KZ_Lib::CORNER_POSITION] = 1;
    m->Faces.push_back(line);
    m->FaceCount += 1;
    m->Materials.resize(2);
    m->Materials[1].Color[3] = 100;
    m->Materials[0].DoubleSided = 1;
    m->Materials[0].Glow = static_cast<uint8_t>(mode == 2);         // the bloom source draws it
    m->Materials[1].ReflectFlag = static_cast<uint8_t>(mode == 3);  // the pseudo reflection draws it
    m->LightFlag = 1;                                               // it casts into the shadow map
    Scene::QuadAdd(m, {-0.5f, -0.5f, 0.5f, 0.5f, -0.1f}, Scene::Uniform(0, 0, 255, 255), 1);
    Scene::Ready(m, id, mode);
    for (int k = 0; k < 4; ++k) {
      const int o = Scene::Place(id, -2.0f + 0.8f * mode, 0, 1.0f * k);
      CharaObject_Get(o)->ScreenCull = static_cast<uint8_t>(k == 3);
      if (k == 3) CharaObject_PositionSetXYZ(CharaObject_Get(o), 0, 0, 900);
    }
  }
  std::snprintf(KZ.DataFolder, sizeof KZ.DataFolder, "%s", KZ_SOURCE_DATA_DIR);
  KZ.LightFlag = 1;
  Shader_Release();  // as a device reset does: the effects load on their first use
  for (bool shader : {false, true}) {
    SCOPED_TRACE(shader ? "shader path" : "fixed path");
    LibOption.ShaderMode = shader;
    LibOption.Bloom = shader;
    RenderFrame();
    RenderFrame();
    ASSERT_EQ(LibOption.ShaderMode, shader);
    ASSERT_GT(Render_TriangleCountGet(), 0);
    gAllocations = 0;
    gCounting = true;
    RenderFrame();
    gCounting = false;
    EXPECT_EQ(gAllocations.load(), 0);
  }
  Shader_Release();
  LibOption.Bloom = false;
  KZ.DataFolder[0] = '\0';
}

}  // namespace
