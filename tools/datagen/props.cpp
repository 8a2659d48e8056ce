// The three machine guns and the two effect models.
//
// A gun lies along +y from its grip at the origin, its sights on +z and its thin side across x:
// held, the engine turns +y to the holder's front, and on the ground the game lays it on its
// side (third angle -90).
#include <cmath>

#include "assets.h"

namespace datagen {

namespace {

struct GunSpec {
  const char* folder;
  Rgb body, metal, wood;
  float barrel;  // barrel end along +y
  bool drum;     // a round magazine instead of a straight one
};

MeshBuilder Gun(const GunSpec& g) {
  MeshBuilder m;
  m.AddMaterial({"gun"});
  m.Box({0, 1.4f, 1.0f}, {0.32f, 2.1f, 0.5f}, g.body, Bone(0));                              // receiver
  m.Prism({0, 3.4f, 1.1f}, {0, g.barrel, 1.1f}, 0.2f, 0.17f, 6, g.metal, Bone(0), Bone(0));  // barrel
  m.Box({0, 3.2f, 1.05f}, {0.36f, 0.9f, 0.38f}, g.metal, Bone(0));                           // hand guard
  m.Block({0, -0.25f, -1.3f}, {0, 0.25f, 0.55f}, 0.26f, 0.4f, 0.28f, 0.42f, g.wood, Bone(0), Bone(0),
          {1, 0, 0});  // grip
  if (g.drum)
    m.Prism({-0.4f, 1.8f, -0.4f}, {0.4f, 1.8f, -0.4f}, 1.0f, 1.0f, 8, g.metal, Bone(0), Bone(0));
  else
    m.Block({0, 2.0f, -1.6f}, {0, 1.8f, 0.5f}, 0.24f, 0.4f, 0.24f, 0.45f, g.metal, Bone(0), Bone(0), {1, 0, 0});
  m.Block({0, -1.4f, 0.6f}, {0, -0.6f, 1.0f}, 0.26f, 0.7f, 0.28f, 0.45f, g.wood, Bone(0), Bone(0), {1, 0, 0});  // stock
  m.Box({0, 1.9f, 1.6f}, {0.1f, 0.25f, 0.12f}, g.metal, Bone(0));                                               // sight
  return m;
}

}  // namespace

bool WriteWeapons(const std::string& game) {
  const GunSpec guns[3] = {
      {"マシンガン", {60, 62, 68}, {35, 35, 40}, {90, 60, 40}, 5.6f, false},
      {"マシンガン_2", {85, 100, 60}, {40, 45, 35}, {70, 80, 50}, 6.2f, false},
      {"マシンガン_3", {175, 150, 105}, {50, 48, 45}, {120, 85, 55}, 5.2f, true},
  };
  bool ok = true;
  for (const GunSpec& g : guns) ok = SaveModel(Gun(g), {}, {}, game + "/Weapon/" + g.folder + "/Machinegun.KZP") && ok;
  return ok;
}

bool WriteEffects(const std::string& game) {
  // A small flame: nested cones, glowing (additive, drawn as coloured, into the bloom source).
  MeshBuilder fire;
  fire.SetUnlit(true);
  fire.AddMaterial({"flame", "", 220.0f, 1, 1, 0, 1, 0});
  fire.Prism({0, 0, 0}, {0, 3.4f, 0}, 1.3f, 0.0f, 7, {230, 70, 20}, Bone(0), Bone(0));
  fire.Prism({0, 0.2f, 0}, {0, 2.6f, 0}, 0.9f, 0.0f, 6, {255, 160, 40}, Bone(0), Bone(0), 25.0f);
  fire.Prism({0, 0.3f, 0}, {0, 1.7f, 0}, 0.5f, 0.0f, 5, {255, 240, 150}, Bone(0), Bone(0), 50.0f);
  bool ok = SaveModel(fire, {}, {}, game + "/Effect/炎_3D/Fire.KZP");

  // A crescent lying flat, its bulge forward (-z), seen from above and below.
  MeshBuilder blade;
  blade.SetUnlit(true);
  blade.AddMaterial({"blade", "", 200.0f, 1, 1, 0, 1, 0});
  const int n = 12;
  for (int i = 0; i < n; ++i) {
    auto at = [](int k, float r, float y) {
      const float a = (-70.0f + 140.0f * static_cast<float>(k) / n) * 3.14159265f / 180.0f;
      return Vec3{r * std::sin(a), y, -r * std::cos(a) + 4.0f};
    };
    // Thick in the middle, pointed at the tips.
    const float w0 = 1.4f * std::sin(3.14159265f * static_cast<float>(i) / n);
    const float w1 = 1.4f * std::sin(3.14159265f * static_cast<float>(i + 1) / n);
    const Rgb c = Mix({150, 230, 255}, {240, 255, 255}, 0.5f * (w0 + w1) / 1.4f);
    blade.TwoSidedFace({at(i, 6.0f, 0), at(i, 6.0f - w0, 0), at(i + 1, 6.0f - w1, 0), at(i + 1, 6.0f, 0)}, c,
                       {Bone(0), Bone(0), Bone(0), Bone(0)});
  }
  ok = SaveModel(blade, {}, {}, game + "/Effect/真空刃/VacuumBlade.KZP") && ok;
  return ok;
}

}  // namespace datagen
