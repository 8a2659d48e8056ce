// The stage of the sample game, laid out as plain records like the scene file.
#include "stage.h"

#include <cmath>
#include <iterator>
#include <utility>

#include "assets.h"
#include "textures.h"

namespace datagen {

const char* const kStageFolder = "Map/000_開発用";
const char* const kStageFile = "メッセージ.KZC";

namespace {

// Model-list indices.
enum { SOLDIER, WALL, PILLAR, CRATE, SIGN_INFO, SIGN_EXIT, EXIT_PAD, FENCE };

const char* const kProps = "Velmora/Map/000_開発用";

StagePlacement Put(int model, float x, float z, float heading = 0.0f, float scaleX = 1.0f, float y = 0.0f) {
  StagePlacement p;
  p.model = model;
  p.position = {x, y, z};
  p.rotation = {heading, 0, 0};
  p.scale = {scaleX, 1.0f, 1.0f};
  return p;
}

StagePlacement Message(float x, float z, float heading, const char* text) {
  StagePlacement p = Put(SIGN_INFO, x, z, heading);
  p.tags = {"MSG", text};
  return p;
}

StagePoint Exit(const char* name, StageVec centre, StageVec half, const char* room, const char* start) {
  return {true, centre, half, name, {"MOVE", room, start}};
}

StagePoint Start(const char* name, float x, float z) { return {true, {x, 0, z}, {5, 10, 5}, name, {"START"}}; }

StageLayout Build() {
  StageLayout s;
  s.boundsMin = {-160, 0, -160};
  s.boundsMax = {160, 100, 160};
  s.ground = "ground.KZP";
  s.scene = "scene.KZP";
  // Collision sizes are the visual half extents less the character radius the engine's margin
  // of 5 leaves room for, so characters stop at the surfaces.
  s.models = {
      {"Velmora/Character/兵士", "Soldier.KZP", 0, {}, {5, 5, 5}, {"ENEMY"}},
      {kProps, "wall.KZP", 1, {}, {19, 9, 0}, {""}},
      {kProps, "pillar.KZP", 2, {}, {1.5f, 7, 1.5f}, {""}},
      {kProps, "crate.KZP", 1, {}, {1.5f, 1.5f, 1.5f}, {""}},
      {kProps, "sign_info.KZP", 2, {}, {0, 0, 0}, {""}},
      {kProps, "sign_exit.KZP", 2, {}, {0, 0, 0}, {""}},
      {kProps, "exit_pad.KZP", 0, {}, {5, 5, 5}, {""}},
      {kProps, "fence.KZP", 0, {}, {5, 5, 5}, {""}},
  };
  auto& p = s.placements;
  // North wall with its gate in x -40..40.
  for (float x : {-140.0f, -100.0f, -60.0f, 60.0f, 100.0f, 140.0f}) p.push_back(Put(WALL, x, 50));
  // East wall with its door in z -20..20.
  for (float z : {-140.0f, -100.0f, -60.0f}) p.push_back(Put(WALL, 70, z, 90));
  p.push_back(Put(WALL, 70, -30, 90, 0.5f));
  p.push_back(Put(WALL, 70, 35, 90, 0.75f));
  // West wall with its door in z -40..0.
  for (float z : {-140.0f, -100.0f, -60.0f}) p.push_back(Put(WALL, -70, z, 90));
  p.push_back(Put(WALL, -70, 25, 90, 1.25f));
  // Pillars of the start hall.
  for (float x : {-45.0f, 45.0f})
    for (float z : {30.0f, -45.0f}) p.push_back(Put(PILLAR, x, z));
  // Crates: a stack in the warehouse, two in the south strip, one in the garden.
  p.push_back(Put(CRATE, 100, 25));
  p.push_back(Put(CRATE, 106, 25, 8));
  p.push_back(Put(CRATE, 103, 25, 20, 1.0f, 5.0f));
  p.push_back(Put(CRATE, -20, -110, 15));
  p.push_back(Put(CRATE, -13, -112));
  p.push_back(Put(CRATE, -120, 20, 30));
  // Message spots.
  p.push_back(Message(0, 24, 0, "ようこそ。左クリックで看板を読み、銃を拾えます。"));
  p.push_back(Message(110, -95, 90, "倉庫には兵士がいる。弾数に気をつけて。"));
  p.push_back(Message(-20, 110, 0, "北の出口は通路につながっている。"));
  // Exits: a glowing pad and a sign beside each.
  p.push_back(Put(EXIT_PAD, 0, 150, 0, 1.0f, 0.05f));
  p.push_back(Put(EXIT_PAD, 150, -20, 90, 1.0f, 0.05f));
  p.push_back(Put(EXIT_PAD, -150, -110, 90, 1.0f, 0.05f));
  p.push_back(Put(SIGN_EXIT, 28, 146));
  p.push_back(Put(SIGN_EXIT, 146, 6, 90));
  p.push_back(Put(SIGN_EXIT, -146, -84, 90));
  p.push_back(Put(FENCE, 160, 160));
  p.push_back(Put(FENCE, -160, -160, 180));
  // Soldiers: one within reach of the start, the others farther in.
  for (StageVec at : {StageVec{30, 0, -90}, StageVec{120, 0, -60}, StageVec{130, 0, -130}, StageVec{-60, 0, 120}})
    p.push_back(Put(SOLDIER, at.x, at.z, 180));

  s.points = {
      Exit("北の出口", {0, 0, 150}, {20, 10, 8}, "通路", "南の入口"),
      Exit("東の出口", {150, 0, -20}, {8, 10, 20}, "監視室", "西の入口"),
      Exit("西の出口", {-150, 0, -110}, {8, 10, 20}, "廃工場", "東の入口"),
      Start("南の入口", 0, -130),
      Start("西の入口", -120, -20),
      Start("東の入口", 120, 0),
  };
  return s;
}

// A textured quad on both sides of a board: u across, v down.
void Board(MeshBuilder* m, Vec3 centre, float halfW, float halfH, float thick, int textured, int plain) {
  const Vec3 x{halfW, 0, 0}, y{0, halfH, 0};
  const std::vector<Uv> uv = {{0, 1}, {0, 0}, {1, 0}, {1, 1}};
  const Rgb white{255, 255, 255};
  const std::vector<Skin> s(4, Bone(0));
  m->UseMaterial(textured);
  const Vec3 f = centre + Vec3{0, 0, -thick}, b = centre + Vec3{0, 0, thick};
  m->Face({f - x - y, f - x + y, f + x + y, f + x - y}, white, s, uv);
  m->Face({b + x - y, b + x + y, b - x + y, b - x - y}, white, s, uv);
  m->UseMaterial(plain);
  m->Box(centre + Vec3{0, halfH + 0.15f, 0}, {halfW + 0.2f, 0.15f, thick + 0.05f}, {110, 80, 50}, Bone(0));
}

MeshBuilder Sign(const char* texture) {
  MeshBuilder m;
  const int wood = m.AddMaterial({"wood"});
  m.Box({0, 3.5f, 0}, {0.3f, 3.5f, 0.3f}, {120, 85, 50}, Bone(0));
  m.SetUnlit(true);
  const int face = m.AddMaterial({"board", texture});
  Board(&m, {0, 8.5f, 0}, 3.4f, 1.7f, 0.2f, face, wood);
  return m;
}

// The floor: 16 x 16 tiles of 20 units facing up, in material plain, the two tiles before the
// start hall's sign (x -20..20, z 20..40) in material polished when it is given.
void FloorTiles(MeshBuilder* m, int plain, int polished) {
  const std::vector<Skin> s(4, Bone(0));
  const std::vector<Uv> uv = {{0, 1}, {0, 0}, {1, 0}, {1, 1}};
  for (int i = 0; i < 16; ++i)
    for (int j = 0; j < 16; ++j) {
      const float x0 = -160.0f + 20.0f * i, z0 = -160.0f + 20.0f * j;
      const float k = 0.88f + 0.12f * Noise(i, j, 77);
      const bool shiny = polished >= 0 && (x0 == -20.0f || x0 == 0.0f) && z0 == 20.0f;
      m->UseMaterial(shiny ? polished : plain);
      // Up-facing: clockwise seen from above.
      m->Face({{x0, 0, z0}, {x0, 0, z0 + 20}, {x0 + 20, 0, z0 + 20}, {x0 + 20, 0, z0}}, Shade({255, 255, 255}, k), s,
              uv);
    }
}

// The collision ground: the floor's tiles.
MeshBuilder Ground() {
  MeshBuilder m;
  m.SetUnlit(true);
  const int floor = m.AddMaterial({"ground", "ground.png"});
  FloorTiles(&m, floor, -1);
  return m;
}

// A face of the sky, turned to face the stage's centre line.
void SkyFace(MeshBuilder* m, std::vector<Vec3> c, Rgb colour) {
  const Vec3 n = Cross(c[1] - c[0], c[2] - c[1]);
  const Vec3 mid = (c[0] + c[2]) * 0.5f;
  if (Dot(n, Vec3{mid.x, 0, mid.z}) > 0.0f) std::swap(c[1], c[3]);
  m->Face(c, colour, std::vector<Skin>(c.size(), Bone(0)));
}

// What the stage shows around its ground: the floor (two polished tiles that mirror the scene),
// a wide dark plain just below it out to the sky, and the sky itself, a 24-sided wall 1500 units
// out, pale at the horizon and deep blue above, closed by a cap. Nothing of it casts a shadow.
MeshBuilder SceneModel() {
  MeshBuilder m;
  m.SetUnlit(true);
  const int floor = m.AddMaterial({"ground", "ground.png", 255.0f, 0, 0, 1, 0, 0});
  const int polished = m.AddMaterial({"polished", "ground.png", 255.0f, 0, 0, 1, 0, 0, 0.55f});
  FloorTiles(&m, floor, polished);
  m.AddMaterial({"sky", "", 255.0f, 0, 0, 1, 0, 0});
  const float r = 1500.0f, e = 1500.0f;
  m.Face({{-e, -0.3f, -e}, {-e, -0.3f, e}, {e, -0.3f, e}, {e, -0.3f, -e}}, {62, 70, 58}, std::vector<Skin>(4, Bone(0)));
  const float heights[] = {-200.0f, 0.0f, 60.0f, 140.0f, 240.0f, 380.0f, 560.0f, 800.0f};
  const Rgb colours[] = {{150, 140, 140}, {196, 182, 170}, {170, 172, 190}, {140, 155, 196},
                         {110, 136, 196}, {84, 114, 186},  {64, 94, 170}};
  const int sides = 24;
  for (int k = 0; k < sides; ++k) {
    const float a0 = 6.2831853f * k / sides, a1 = 6.2831853f * (k + 1) / sides;
    const Vec3 p0{r * std::cos(a0), 0, r * std::sin(a0)}, p1{r * std::cos(a1), 0, r * std::sin(a1)};
    for (size_t band = 0; band + 1 < std::size(heights); ++band) {
      const float y0 = heights[band], y1 = heights[band + 1];
      SkyFace(&m, {{p0.x, y0, p0.z}, {p0.x, y1, p0.z}, {p1.x, y1, p1.z}, {p1.x, y0, p1.z}}, colours[band]);
    }
    // The cap: a fan to the zenith, seen from below.
    const float top = heights[std::size(heights) - 1];
    std::vector<Vec3> cap = {{p0.x, top, p0.z}, {p1.x, top, p1.z}, {0, top + 300.0f, 0}};
    if (Cross(cap[1] - cap[0], cap[2] - cap[1]).y > 0.0f) std::swap(cap[0], cap[1]);
    m.Face(cap, {52, 80, 158}, std::vector<Skin>(3, Bone(0)));
  }
  return m;
}

MeshBuilder Wall() {
  MeshBuilder m;
  m.SetUnlit(true);
  m.AddMaterial({"brick", "brick.png"});
  const std::vector<Skin> s(4, Bone(0));
  // Textured sides (a brick tile is 8 x 4 units, 4.5 rows of tiles high), a plain top cap.
  const float hx = 20, hy = 9, hz = 1;
  auto side = [&](Vec3 a, Vec3 b, Vec3 c, Vec3 d, float len, float shade) {
    m.Face({a, b, c, d}, Shade({255, 255, 255}, shade), s, {{0, 4.5f}, {0, 0}, {len / 8, 0}, {len / 8, 4.5f}});
  };
  side({-hx, 0, -hz}, {-hx, 2 * hy, -hz}, {hx, 2 * hy, -hz}, {hx, 0, -hz}, 2 * hx, 0.95f);
  side({hx, 0, hz}, {hx, 2 * hy, hz}, {-hx, 2 * hy, hz}, {-hx, 0, hz}, 2 * hx, 0.8f);
  side({hx, 0, -hz}, {hx, 2 * hy, -hz}, {hx, 2 * hy, hz}, {hx, 0, hz}, 2 * hz, 0.85f);
  side({-hx, 0, hz}, {-hx, 2 * hy, hz}, {-hx, 2 * hy, -hz}, {-hx, 0, -hz}, 2 * hz, 0.75f);
  m.SetUnlit(false);
  m.AddMaterial({"cap"});
  m.Box({0, 2 * hy + 0.25f, 0}, {hx + 0.2f, 0.25f, hz + 0.3f}, {175, 170, 160}, Bone(0));
  return m;
}

MeshBuilder Crate() {
  MeshBuilder m;
  m.SetUnlit(true);
  m.AddMaterial({"crate", "crate.png"});
  const float h = 2.5f;
  const std::vector<Skin> s(4, Bone(0));
  const std::vector<Uv> uv = {{0, 1}, {0, 0}, {1, 0}, {1, 1}};
  const Vec3 c{0, h, 0};
  // Six faces, each clockwise from outside, each with the whole texture.
  const Vec3 axes[6][3] = {{{0, 0, -1}, {1, 0, 0}, {0, 1, 0}}, {{0, 0, 1}, {-1, 0, 0}, {0, 1, 0}},
                           {{1, 0, 0}, {0, 0, 1}, {0, 1, 0}},  {{-1, 0, 0}, {0, 0, -1}, {0, 1, 0}},
                           {{0, 1, 0}, {1, 0, 0}, {0, 0, 1}},  {{0, -1, 0}, {1, 0, 0}, {0, 0, -1}}};
  const float shades[6] = {0.95f, 0.75f, 0.85f, 0.8f, 1.0f, 0.6f};
  for (int f = 0; f < 6; ++f) {
    const Vec3 n = axes[f][0] * h, r = axes[f][1] * h, u = axes[f][2] * h;
    const Vec3 o = c + n;
    m.Face({o - r - u, o - r + u, o + r + u, o + r - u}, Shade({255, 255, 255}, shades[f]), s, uv);
  }
  return m;
}

// A stone pillar with a lamp on top that glows.
MeshBuilder Pillar() {
  MeshBuilder m;
  m.AddMaterial({"stone"});
  m.Prism({0, 0, 0}, {0, 1.0f, 0}, 3.4f, 3.2f, 8, {150, 145, 135}, Bone(0), Bone(0), 22.5f);
  m.Prism({0, 1.0f, 0}, {0, 13.0f, 0}, 2.5f, 2.3f, 8, {190, 185, 172}, Bone(0), Bone(0), 22.5f);
  m.Prism({0, 13.0f, 0}, {0, 14.2f, 0}, 3.2f, 3.4f, 8, {150, 145, 135}, Bone(0), Bone(0), 22.5f);
  m.SetUnlit(true);
  m.AddMaterial({"lamp", "", 255.0f, 0, 0, 1, 1, 0});
  m.Prism({0, 14.2f, 0}, {0, 16.4f, 0}, 1.3f, 0.9f, 8, {255, 226, 150}, Bone(0), Bone(0), 22.5f);
  return m;
}

MeshBuilder Pad() {
  MeshBuilder m;
  m.SetUnlit(true);
  m.AddMaterial({"pad", "exit_pad.png", 255.0f, 1, 0, 1, 1, 0});
  const std::vector<Skin> s(4, Bone(0));
  m.Face({{-8, 0, -8}, {-8, 0, 8}, {8, 0, 8}, {8, 0, -8}}, {255, 255, 255}, s, {{0, 1}, {0, 0}, {1, 0}, {1, 1}});
  return m;
}

// Half of the low fence round the stage, an L about its corner (the origin): the side along -x
// (322 long, from the far corner to this one) and the side along -z (from this corner to 320
// short of it), 2 thick outside the stage, with posts every 40. Two of them, at opposite corners
// and turned half round, close the ring; placed at the corners, they stand far from the signs
// (a left click reads the sign whose placement is nearest).
MeshBuilder Fence() {
  MeshBuilder m;
  m.AddMaterial({"fence"});
  const Rgb stone{120, 115, 108};
  m.Box({-161.0f, 2.0f, 1.0f}, {161.0f, 2.0f, 1.0f}, stone, Bone(0));
  m.Box({1.0f, 2.0f, -159.0f}, {1.0f, 2.0f, 161.0f}, stone, Bone(0));
  // Posts from the far corner to 40 short of this one along x, and from this corner on along z.
  for (int i = 0; i < 8; ++i) {
    const float t = 40.0f * static_cast<float>(i);
    m.Box({t - 320.0f, 4.8f, 1.0f}, {1.6f, 0.8f, 1.6f}, Shade(stone, 1.15f), Bone(0));
    m.Box({1.0f, 4.8f, -t}, {1.6f, 0.8f, 1.6f}, Shade(stone, 1.15f), Bone(0));
  }
  return m;
}

bool Png(const std::string& path, const Image& img, bool alpha) {
  std::vector<uint8_t> bytes;
  return EncodePng(img, alpha, &bytes) && WriteBytes(path, bytes);
}

}  // namespace

const StageLayout& Stage() {
  static const StageLayout layout = Build();
  return layout;
}

const std::vector<std::string>& StageRooms() {
  static const std::vector<std::string> rooms = {"育成室",     "監視室", "通路", "通路２",    "通路３",
                                                 "出口ゲート", "廃工場", "草原", "飼い主の家"};
  return rooms;
}

bool WriteStageModels(const std::string& game) {
  const std::string dir = game + "/" + kStageFolder + "/";
  bool ok = true;
  ok = SaveModel(Ground(), {}, {}, dir + "ground.KZP") && ok;
  ok = SaveModel(SceneModel(), {}, {}, dir + "scene.KZP") && ok;
  ok = SaveModel(Wall(), {}, {}, dir + "wall.KZP") && ok;
  ok = SaveModel(Pillar(), {}, {}, dir + "pillar.KZP") && ok;
  ok = SaveModel(Crate(), {}, {}, dir + "crate.KZP") && ok;
  ok = SaveModel(Sign("sign_info.png"), {}, {}, dir + "sign_info.KZP") && ok;
  ok = SaveModel(Sign("sign_exit.png"), {}, {}, dir + "sign_exit.KZP") && ok;
  ok = SaveModel(Pad(), {}, {}, dir + "exit_pad.KZP") && ok;
  ok = SaveModel(Fence(), {}, {}, dir + "fence.KZP") && ok;
  ok = Png(dir + "ground.png", GroundTexture(), false) && ok;
  ok = Png(dir + "brick.png", BrickTexture(), false) && ok;
  ok = Png(dir + "crate.png", CrateTexture(), false) && ok;
  ok = Png(dir + "sign_info.png", SignTexture("INFO ?", {235, 225, 190, 255}, {40, 60, 120, 255}), false) && ok;
  ok = Png(dir + "sign_exit.png", SignTexture("EXIT >", {40, 120, 60, 255}, {245, 245, 235, 255}), false) && ok;
  ok = Png(dir + "exit_pad.png", PadTexture(), false) && ok;
  return ok;
}

}  // namespace datagen
