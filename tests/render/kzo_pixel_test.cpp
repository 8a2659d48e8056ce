// A KZO object on the headless GL device: saved through the writer with its part models beside it,
// loaded back (the parts through the loader thread), advanced by the animation step, updated as
// the loop updates it and drawn by the frame render; two frames are read back.
#include <d3d9.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "app/frame_render.h"
#include "app/main_loop.h"
#include "core/d3dapp.h"
#include "core/kz.h"
#include "models/animation_step.h"
#include "models/kzo.h"
#include "models/kzp.h"
#include "models/lib_data_loader.h"
#include "render/text_queue.h"
#include "support/device_harness.h"
#include "support/frame_pixel_fixture.h"
#include "support/kzo_builder.h"
#include "support/model_scene.h"
#include "support/temp_folder.h"

namespace {

constexpr UINT W = 320, H = 180;
constexpr float kHalf = 0.3f;  // half the side of every part's quad

struct PartPlan {
  const char* file;
  FLOAT4 color;
  int parent;
  // The keys of motion 0 at frames 0 and 30: position xy and a uniform xy scale.
  float from[3], to[3];
};

// Part 1 moves right and doubles in size; part 2 hangs one unit above part 1 and follows it, so it
// is carried up to two units above it (the parent's scale applies to the child's offset); part 3
// under the root moves left on its own.
const PartPlan kParts[3] = {
    {"red.kzp", {255, 0, 0, 255}, 0, {-2, -1, 1}, {1, -1, 2}},
    {"green.kzp", {0, 255, 0, 255}, 1, {0, 1, 1}, {0, 1, 1}},
    {"blue.kzp", {0, 0, 255, 255}, 0, {2, 1, 1}, {-2, 1, 1}},
};

class KzoPixels : public FramePixelTest {
 protected:
  KzoPixels() : FramePixelTest(W, H) {}
  void SetUp() override {
    FramePixelTest::SetUp();
    if (HasFatalFailure()) return;
    D3DApp.Active = 1;
    LibDataLoader_Create(&SysState.LibDataLoader);
  }
  void TearDown() override {
    LibDataLoader_Destroy(&SysState.LibDataLoader);
    SysState.LibDataLoader.State.store(KZ_Lib::LOADER_IDLE);
    kzo_test::SlotsClear();
    FramePixelTest::TearDown();
  }

  // Writes an unlit quad model of one colour around the origin as a KZP file.
  void QuadFileWrite(const PartPlan& part) {
    int id;
    MODEL3_DATA* m = Scene::ModelNew(&id);
    Scene::QuadAdd(m, {-kHalf, -kHalf, kHalf, kHalf, 0},
                   Scene::Uniform(part.color[0], part.color[1], part.color[2], part.color[3]));
    m->ColorSource = 1;
    m->MaterialCount = static_cast<int>(m->Materials.size());
    ASSERT_TRUE(KZP_Save(m, (folder_ / part.file).c_str()));
  }

  // The object built in slot 0 and saved: one motion of 60 frames with keys at 0 and 30.
  std::string ObjectFileWrite() {
    // Every part's initialisation gives every motion one key again: the motion comes last.
    for (int j = 0; j <= 3; ++j) KZO_New(0, j);
    KZO_OBJECT* o = KZO_Table[0];
    o->PartCount = 4;
    for (int j = 1; j <= 3; ++j) {
      const PartPlan& plan = kParts[j - 1];
      KZ.KZO_PartLoaded[0][j] = 1;
      std::snprintf(o->Parts[j].Name, sizeof o->Parts[j].Name, "%s", plan.file);
      o->Parts[j].Parent = plan.parent;
      for (int k = 0; k < 2; ++k) {
        const float* key = k == 0 ? plan.from : plan.to;
        KZO_KEY& out = o->Parts[j].Keys[0][static_cast<size_t>(k)];
        out.Position[0] = key[0], out.Position[1] = key[1];
        out.Scale[0] = out.Scale[1] = key[2];
      }
    }
    o->Motions[0].FrameCount = 60;
    o->Motions[0].KeyCount = 2;
    o->Motions[0].KeyFrames[0] = 0;
    o->Motions[0].KeyFrames[1] = 30;
    const std::string path = folder_ / "object.kzo";
    EXPECT_TRUE(KZO_Save(0, path.c_str()));
    return path;
  }

  // The per-frame updates of a loop pass, then the frame drawn and read back.
  PixelImage Frame() {
    Model3_ReadyMark();
    KZO_Update();
    Model3_PoseUpdate();
    return FramePixelTest::Frame();
  }

  // The pixel of a point on the plane z = 0 seen by the camera at (0, 0, -5) with a 45 degree view.
  static D3DCOLOR At(const PixelImage& image, float x, float y) {
    const float unit = (H / 2.0f) / (5.0f * std::tan(3.14159265f / 8));
    return image.At(static_cast<int>(std::lround(W / 2.0f + x * unit)),
                    static_cast<int>(std::lround(H / 2.0f - y * unit))) &
           0xFFFFFF;
  }

  DeviceHarness h_;
  TempFolder folder_;
};

TEST_F(KzoPixels, PartsFollowTheirKeyFramesAndAChildFollowsItsParent) {
  for (const PartPlan& part : kParts) QuadFileWrite(part);
  const std::string path = ObjectFileWrite();
  Model3_FreeAll();

  ScopedFolder here(folder_.path());
  ASSERT_TRUE(KZO_Load(1, path.c_str()));
  for (int j = 1; j <= 3; ++j) ASSERT_GE(KZ.KZO_PartModel[1][j], 0) << "part " << j << " has its model";

  constexpr D3DCOLOR kRed = 0xFF0000, kGreen = 0x00FF00, kBlue = 0x0000FF, kBack = 0;
  struct Probe {
    float x, y;
    D3DCOLOR want;
  };
  const PixelImage first = Frame();
  for (const Probe& p : {Probe{-2, -1, kRed}, Probe{-2, 0, kGreen}, Probe{2, 1, kBlue}, Probe{1, -1, kBack},
                         Probe{1, 1, kBack}, Probe{-2, 1, kBack}}) {
    EXPECT_EQ(At(first, p.x, p.y), p.want) << "frame 0 at (" << p.x << ", " << p.y << ")";
  }

  for (int tick = 0; tick < 30; ++tick) Motion_FrameAdvance();
  ASSERT_EQ(KZO_Table[1]->Frame, 30);
  const PixelImage second = Frame();
  // The red part doubled: a point 0.5 from its centre lies inside it, as it does in the green
  // part, which the parent's scale also doubled and carried two units above the red one.
  for (const Probe& p :
       {Probe{1, -1, kRed}, Probe{1.5f, -0.5f, kRed}, Probe{1, 1, kGreen}, Probe{1.5f, 1.5f, kGreen},
        Probe{-2, 1, kBlue}, Probe{-2, -1, kBack}, Probe{-2, 0, kBack}, Probe{2, 1, kBack}, Probe{1, 0, kBack}}) {
    EXPECT_EQ(At(second, p.x, p.y), p.want) << "frame 30 at (" << p.x << ", " << p.y << ")";
  }
}

}  // namespace
