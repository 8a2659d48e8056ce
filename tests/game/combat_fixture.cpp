// The combat test fixture.
#include "combat_fixture.h"

#include <set>

#include "app/frame_render.h"

// Runs the game fixture's set-up first, then clears the recorded sound plays.
void CombatTest::SetUp() {
  GameTest::SetUp();
  GameTest_SoundPlaysClear();
}

void CombatTest::StageStart(int mode) {
  GameTest_ShooterModeForce(mode);
  BootAndStage();
  Game.LookYaw = Game.LookPitch = 0.0f;
}

Chara::Base* CombatTest::Spawn(int type, int side, float x, float z) {
  Chara::Base* c = Game.GetChara(Game.CreateChara(type, side));
  // Gives nullptr when no character is found for the id that CreateChara returned.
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
  // PrevPos is set with the position, so the previous and current places agree; the height is left
  // as it was.
  c->PrevPos[2] = z;
}

void CombatTest::SoldiersAway() {
  float x = 150.0f;
  // Each type-2 character goes to z = -150, with x stepping down by 12 from 150 (150, 138, 126,
  // ...).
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
    // An owner of -2 counts the shots of every owner.
    if (s->Kind == kind && (owner == -2 || s->Owner == owner)) ++n;
  }
  return n;
}

PixelImage CombatTest::Frame() {
  GameTest_Pass();
  return Redraw();
}

PixelImage CombatTest::Redraw() {
  RenderFrame();
  IDirect3DSurface9* surface = nullptr;
  PixelImage image;
  // Gives an empty image when the back buffer cannot be had.
  if (FAILED(D3DDevice->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &surface))) return image;
  DeviceHarness reader;
  image = reader.ReadSurface(surface);
  surface->Release();
  return image;
}

bool CombatTest::Varied(const PixelImage& image) {
  std::set<D3DCOLOR> colours;
  for (D3DCOLOR c : image.pixels) {
    // Alpha is masked off, so only RGB counts; the 17th distinct colour ends the walk with true.
    colours.insert(c & 0x00FFFFFF);
    if (colours.size() > 16) return true;
  }
  return false;
}
