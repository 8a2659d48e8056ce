// The combat test fixture and the program's engine start.
#include "combat_fixture.h"

#include <cstring>
#include <set>

#include "models/model3_loop.h"
#include "render/frame_render.h"
#include "render/text_queue.h"
#include "scene/kzc.h"
#include "scene/kzv_movie.h"

namespace {

// Runs once before any test of the program: LibInit must succeed, then scaling, lighting and a 60
// frames-per-second rate are set for every test.
class EngineEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    ASSERT_TRUE(KZ.LibInit(nullptr));
    KZ.ScreenScaling = 1;
    KZ.LightFlag = 0;
    KZ.Time_FrameRateSet(60);
  }
};

// Registered during static initialization, before the tests run. gtest takes ownership of the
// environment, and the pointer is kept only so the call happens.
const auto* const environment = ::testing::AddGlobalTestEnvironment(new EngineEnvironment);

}  // namespace

// Seed 1 and cleared key, edge and mouse state make each test start with the same random sequence
// and no input, whatever ran before.
void CombatTest::SetUp() {
  GameTest_RandSeed(1);
  GameTest_SoundPlaysClear();
  std::memset(KZ.KeyState, 0, sizeof KZ.KeyState);
  std::memset(KZ.KeyEdge, 0, sizeof KZ.KeyEdge);
  KZ.MouseState = {};
  // No warp carried over from an earlier test.
  Game.PrevRoomNumber = -1;
  Game.StartPointName[0] = '\0';
  Game.Message.Clear();
}

void CombatTest::TearDown() {
  GameTest_LoaderWait();
  GameTest_ShooterModeForce(-1);
}

void CombatTest::ModelsReady() {
  GameTest_LoaderWait();
  Model3_ReadyMark();
}

// Scene state 0 restarts the game from boot, and the two ticks run boot and set-up. The models are
// then waited for and marked ready before the look is levelled.
void CombatTest::StageStart(int mode) {
  GameTest_ShooterModeForce(mode);
  Game.SceneState = 0;
  GameTest_Tick();  // boot
  GameTest_Tick();  // stage set-up
  ModelsReady();
  Game.LookYaw = Game.LookPitch = 0.0f;
}

void CombatTest::KeyPress(WPARAM key) {
  Send(WM_KEYDOWN, key);
  GameTest_Tick();
  Send(WM_KEYUP, key);
  GameTest_Tick();
}

bool CombatTest::TickToFullFade(int limit) {
  // Stops as soon as the fade is exactly 1.0f, and returns false when limit ticks pass without
  // reaching it.
  for (int i = 0; i < limit && KZ.FadeLevel != 1.0f; ++i) GameTest_Tick();
  return KZ.FadeLevel == 1.0f;
}

std::vector<Chara::Base*> CombatTest::ActiveOfType(int type) {
  std::vector<Chara::Base*> out;
  for (Chara::Base* c : Game.Charas)
    if (c && c->Active && c->CharaType == type) out.push_back(c);
  return out;
}

Chara::Base* CombatTest::Spawn(int type, int side, float x, float z) {
  Chara::Base* c = Game.GetChara(Game.CreateChara(type, side));
  // Returns null when the created index names no character; otherwise the models are made ready
  // and pending settings applied before placing.
  if (!c) return nullptr;
  ModelsReady();
  Game.PendingModelSettingsApply();
  PlaceAt(c, x, z);
  c->Object->Position[1] = 0.0f;
  return c;
}

void CombatTest::PlaceAt(Chara::Base* c, float x, float z) {
  c->Object->Position[0] = x;
  c->Object->Position[2] = z;
  c->PrevPos[0] = x;
  c->PrevPos[2] = z;
}

void CombatTest::SoldiersAway() {
  float x = 150.0f;
  // Soldiers are type 2. They line up at z -150 from x 150 with x falling in 12-unit steps: 150,
  // 138, 126 and so on.
  for (Chara::Base* s : ActiveOfType(2)) {
    PlaceAt(s, x, -150.0f);
    x -= 12.0f;
  }
}

const char* CombatTest::MotionName(const Chara::Base* c) {
  if (!c || !c->Model || c->Model->Motion < 0 || static_cast<size_t>(c->Model->Motion) >= c->Model->Motions.size())
    return "";
  return c->Model->Motions[static_cast<size_t>(c->Model->Motion)].Name;
}

int CombatTest::Shots(int16_t kind, int32_t owner) {
  int n = 0;
  for (int32_t i = 0; i < Game.Shots.Count(); ++i) {
    const Shot* s = Game.Shots.Get(i);
    // An owner of -2 counts shots of the kind from any owner.
    if (s->Kind == kind && (owner == -2 || s->Owner == owner)) ++n;
  }
  return n;
}

PixelImage CombatTest::Frame() {
  GameTest_Pass();
  RenderFrame();
  IDirect3DSurface9* surface = nullptr;
  PixelImage image;
  if (FAILED(D3DDevice->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &surface))) return image;
  DeviceHarness reader;
  image = reader.ReadSurface(surface);
  surface->Release();
  return image;
}

bool CombatTest::Varied(const PixelImage& image) {
  std::set<D3DCOLOR> colours;
  for (D3DCOLOR c : image.pixels) {
    // Alpha is masked off, and the loop returns as soon as a 17th distinct colour appears.
    colours.insert(c & 0x00FFFFFF);
    if (colours.size() > 16) return true;
  }
  return false;
}
