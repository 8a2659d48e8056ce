// The character types of the sample game: files, proportions, colours, features and motions.
#include "characters.h"

#include "assets.h"

namespace datagen {

namespace {

// Lengths scale with height in sixteenths (k) and widths with width/7.6. Example, Body(15, 7.6,
// 1.75): k = 0.9375, hipHeight ≈ 6.94, shoulderHeight = 15 - 3.5 - 0.2 - 0.5625 ≈ 10.74, and w = 1
// gives shoulderHalf 2.7.
Proportions Body(float height, float width, float headHalf) {
  Proportions p;
  const float k = height / 16.0f;
  p.height = height;
  p.hipHeight = 7.4f * k;
  // Shoulders sit below the whole head (two head halves), a 0.2 gap and the neck.
  p.shoulderHeight = height - 2.0f * headHalf - 0.2f - 0.6f * k;
  p.upperArm = 2.6f * k;
  p.foreArm = 2.4f * k;
  p.neck = 0.6f * k;
  p.head = headHalf;
  const float w = width / 7.6f;
  p.shoulderHalf = 2.7f * w;
  p.chestHalf = 2.2f * w;
  p.waistHalf = 1.5f * w;
  p.hipHalf = 1.1f * w;
  p.limb = 0.55f * w;
  p.leg = 0.75f * w;
  p.depth = 1.2f * w;
  return p;
}

// Takes the proportions by value and returns a copy with only the hunch changed.
Proportions Hunched(Proportions p, float degrees) {
  p.hunch = degrees;
  return p;
}

constexpr Rgb C(float r, float g, float b) { return {r, g, b}; }

}  // namespace

const std::vector<CharacterSpec>& CharacterTypes() {
  // Built on the first call and returned by reference afterward. Each entry gives its number,
  // folder, file, proportions, seven palette colours, feature bits joined with |, motion set and
  // style.
  static const std::vector<CharacterSpec> types = {
      {0,
       "ぷぷ",
       "pupu.KZP",
       Body(15.0f, 7.6f, 1.75f),
       {C(250, 205, 160), C(235, 140, 40), C(55, 105, 215), C(120, 85, 50), C(70, 50, 35), C(220, 40, 40),
        C(30, 30, 40)},
       SCARF | SHORT_HAIR | SWORD,
       MotionSet::Hero,
       Style::Plain},
      {1,
       "ヒロイン",
       "Heroine.KZP",
       Body(16.5f, 7.4f, 1.35f),
       {C(245, 200, 170), C(70, 40, 30), C(200, 35, 50), C(35, 35, 45), C(60, 40, 30), C(240, 220, 90), C(40, 30, 30)},
       PONYTAIL,
       MotionSet::Heroine,
       Style::Plain},
      {2,
       "兵士",
       "Soldier.KZP",
       Body(16.5f, 7.8f, 1.35f),
       {C(225, 180, 150), C(50, 40, 30), C(85, 105, 60), C(70, 85, 50), C(40, 35, 30), C(60, 60, 65), C(20, 20, 20)},
       HELMET | RIFLE | PACK,
       MotionSet::Enemy,
       Style::Gunner},
      {3,
       "マンティス",
       "Mantis.KZP",
       Hunched(Body(18.0f, 7.2f, 1.2f), 18.0f),
       {C(110, 200, 80), C(70, 150, 50), C(95, 185, 70), C(80, 160, 60), C(60, 120, 45), C(230, 240, 170),
        C(200, 40, 40)},
       ANTENNAE | BLADES | ABDOMEN,
       MotionSet::Enemy,
       Style::Blades},
      {4,
       "リザードマン",
       "Lizard.KZP",
       Hunched(Body(16.5f, 8.0f, 1.3f), 10.0f),
       {C(80, 135, 70), C(60, 100, 55), C(95, 150, 80), C(75, 120, 60), C(65, 95, 50), C(150, 90, 50), C(240, 200, 40)},
       SNOUT | TAIL_PART,
       MotionSet::Enemy,
       Style::Thrower},
      {5,
       "ミノタウロス",
       "Minotaur.KZP",
       Hunched(Body(18.0f, 9.4f, 1.5f), 6.0f),
       {C(130, 80, 50), C(60, 40, 30), C(125, 75, 45), C(95, 60, 35), C(50, 35, 25), C(235, 225, 200), C(220, 30, 20)},
       HORNS,
       MotionSet::Enemy,
       Style::Brute},
      {6,
       "ロックマン",
       "Boss.KZP",
       Body(18.0f, 10.0f, 1.45f),
       {C(135, 132, 140), C(95, 92, 100), C(120, 118, 128), C(105, 102, 112), C(85, 82, 92), C(165, 160, 170),
        C(255, 150, 30)},
       ROCK,
       MotionSet::Enemy,
       Style::Golem},
      {7,
       "飼い主_現在",
       "kainusi.KZP",
       Body(16.0f, 7.6f, 1.35f),
       {C(240, 200, 170), C(170, 170, 175), C(215, 190, 140), C(45, 55, 95), C(80, 55, 40), C(120, 60, 40),
        C(40, 30, 30)},
       SHORT_HAIR,
       MotionSet::Npc,
       Style::Plain},
      {8,
       "飼い主_過去",
       "kainusi_kako.KZP",
       Body(15.0f, 7.0f, 1.4f),
       {C(245, 205, 175), C(120, 70, 35), C(245, 210, 60), C(60, 110, 190), C(200, 200, 205), C(240, 120, 150),
        C(40, 30, 30)},
       SHORT_HAIR,
       MotionSet::Npc,
       Style::Plain},
      {9,
       "追跡者",
       "tuiseki.KZP",
       Body(17.0f, 7.6f, 1.3f),
       {C(210, 205, 200), C(30, 30, 35), C(40, 40, 55), C(30, 30, 40), C(25, 25, 30), C(150, 20, 30), C(220, 30, 40)},
       HAT,
       MotionSet::Npc,
       Style::Plain},
  };
  return types;
}

// Every part is placed at the joints RigJoints derives from the character's proportions.
// WriteCharacters builds the skeleton from the same proportions, so parts and bones line up. Each
// part names one or two bones to follow.
MeshBuilder BuildFigure(const CharacterSpec& character) {
  const Proportions& p = character.body;
  const Palette& c = character.colours;
  const unsigned f = character.features;
  const Joints j = RigJoints(p);
  MeshBuilder m;
  m.AddMaterial({"body"});
  m.SetHeightShade(p.height);

  // Pelvis, torso, belt and coat are all placed relative to the hip height.
  const float hipY = p.hipHeight;
  // Pelvis and torso.
  m.Block({0, hipY - 1.2f, 0}, {0, hipY + 0.4f, 0}, p.hipHalf + p.leg * 0.9f, p.depth * 0.9f, p.waistHalf,
          p.depth * 0.95f, c.bottom, Bone(HIPS), Bone(HIPS));
  m.Block({0, hipY + 0.4f, 0}, {0, p.shoulderHeight + 0.3f, 0}, p.waistHalf, p.depth * 0.95f, p.chestHalf,
          p.depth * 1.05f, c.top, Joint(CHEST, HIPS, 0.5f), Bone(CHEST));
  m.Box({0, hipY + 0.45f, 0}, {p.waistHalf + 0.08f, 0.22f, p.depth + 0.02f}, Shade(c.bottom, 0.6f), Bone(HIPS));
  for (int s = 0; s < 2; ++s) {
    const int up = s == 0 ? L_UPPER : R_UPPER;
    // Shoulder caps sit just above each upper-arm joint but follow the chest.
    m.Box(j.at[up] + Vec3{0, 0.15f, 0}, {p.limb * 1.35f, p.limb * 1.1f, p.limb * 1.35f}, c.top, Bone(CHEST));
  }
  // Neck and head, with a face on the front (-z).
  const Vec3 hb = j.at[HEAD];
  const float h = p.head;
  m.Block(j.at[NECK] - Vec3{0, 0.3f, 0}, hb + Vec3{0, 0.3f, 0}, p.neck * 0.9f, p.neck * 0.9f, p.neck * 0.8f,
          p.neck * 0.8f, c.skin, Bone(NECK), Bone(HEAD));
  m.Block(hb, hb + Vec3{0, 2.0f * h, 0}, h * 0.85f, h * 0.9f, h, h, c.skin, Bone(HEAD), Bone(HEAD));
  const float eyeY = hb.y + h * 1.05f;
  // Characters with ANTENNAE get eyes about 2.5 times larger (0.32 instead of 0.13 of the head
  // half-size).
  const float eyeSize = (f & ANTENNAE) ? h * 0.32f : h * 0.13f;
  // Unlit is switched on for the eyes only and off again before any other part is added.
  m.SetUnlit(true);
  for (int s = -1; s <= 1; s += 2)
    m.Box({s * h * 0.42f, eyeY, -h * 0.98f - eyeSize * 0.3f}, {eyeSize, eyeSize * 1.2f, eyeSize * 0.3f}, c.eyes,
          Bone(HEAD));
  m.SetUnlit(false);
  // Only faces without antennae, snout, rock or horns get a mouth.
  if (!(f & (ANTENNAE | SNOUT | ROCK | HORNS)))
    m.Box({0, hb.y + h * 0.45f, -h * 0.98f}, {h * 0.28f, h * 0.06f, 0.06f}, Shade(c.skin, 0.6f), Bone(HEAD));

  // Legs and feet.
  for (int s = 0; s < 2; ++s) {
    const int thigh = s == 0 ? L_THIGH : R_THIGH;
    // Relies on knee and ankle following each thigh index (thigh + 1, thigh + 2), as elbow and
    // wrist follow each upper arm. Reordering the joint indices would misplace limbs.
    const Vec3 hip = j.at[thigh], knee = j.at[thigh + 1], ankle = j.at[thigh + 2];
    m.Block(knee, hip + Vec3{0, 0.5f, 0}, p.leg * 0.85f, p.leg * 0.85f, p.leg, p.leg, c.bottom, Bone(thigh),
            Joint(thigh, HIPS, 0.8f));
    // The shin is split 45% of the way from ankle to knee so the lower part can take the boot
    // colour.
    const Vec3 mid = ankle + (knee - ankle) * 0.45f;
    m.Block(mid, knee, p.leg * 0.8f, p.leg * 0.8f, p.leg * 0.85f, p.leg * 0.85f, c.bottom, Bone(thigh + 1),
            Joint(thigh + 1, thigh, 0.75f));
    m.Block(ankle, mid, p.leg * 0.8f, p.leg * 0.8f, p.leg * 0.82f, p.leg * 0.82f, c.boots, Bone(thigh + 1),
            Bone(thigh + 1));
    // Feet sit at a fixed height and are pushed 0.45 toward -z, the front.
    m.Box({ankle.x, 0.3f, -0.45f}, {p.leg * 0.85f, 0.32f, p.leg + 0.55f}, c.boots, Bone(thigh + 2));
  }
  // Arms and hands.
  for (int s = 0; s < 2; ++s) {
    const int up = s == 0 ? L_UPPER : R_UPPER;
    const Vec3 sh = j.at[up], el = j.at[up + 1], wr = j.at[up + 2];
    m.Block(el, sh + Vec3{0, 0.2f, 0}, p.limb * 0.9f, p.limb * 0.9f, p.limb, p.limb, c.top, Bone(up),
            Joint(up, CHEST, 0.8f));
    // Non-human types keep the top colour down the forearm; the others show bare skin.
    const Rgb sleeve = (f & (ROCK | ANTENNAE | SNOUT | HORNS)) ? c.top : c.skin;
    m.Block(wr, el, p.limb * 0.8f, p.limb * 0.8f, p.limb * 0.9f, p.limb * 0.9f, sleeve, Bone(up + 1),
            Joint(up + 1, up, 0.75f));
    // ROCK enlarges the hands (1.6 instead of 1.05 times limb) and colours them with the accent.
    const float hand = (f & ROCK) ? p.limb * 1.6f : p.limb * 1.05f;
    m.Box(wr - Vec3{0, hand * 0.8f, 0}, {hand, hand * 0.9f, hand}, (f & ROCK) ? c.accent : c.skin, Bone(up + 2));
  }

  // Features.
  if (f & SHORT_HAIR) {
    // Feature bits are tested one by one, so a type with several gets each part added in this
    // order.
    m.Block(hb + Vec3{0, h * 1.25f, 0.05f}, hb + Vec3{0, 2.0f * h + 0.3f, 0.05f}, h + 0.12f, h + 0.12f, h + 0.02f,
            h + 0.02f, c.hair, Bone(HEAD), Bone(HEAD));
    m.Box(hb + Vec3{0, h * 1.1f, h * 0.75f}, {h + 0.1f, h * 0.6f, h * 0.3f}, c.hair, Bone(HEAD));
  }
  if (f & PONYTAIL) {
    m.Block(hb + Vec3{0, h * 1.2f, 0.05f}, hb + Vec3{0, 2.0f * h + 0.3f, 0.05f}, h + 0.12f, h + 0.12f, h + 0.02f,
            h + 0.02f, c.hair, Bone(HEAD), Bone(HEAD));
    // The ponytail runs toward +z, behind the head, since the face is at -z.
    m.Block(hb + Vec3{0, h * 0.2f, h + 1.1f}, hb + Vec3{0, 1.7f * h, h + 0.2f}, 0.35f, 0.3f, 0.6f, 0.45f, c.hair,
            Bone(HEAD), Bone(HEAD));
    m.Box(hb + Vec3{0, 1.7f * h, h + 0.25f}, {0.5f, 0.25f, 0.25f}, c.accent, Bone(HEAD));
  }
  if (f & SCARF) {
    m.Block(j.at[NECK] - Vec3{0, 0.35f, 0}, j.at[NECK] + Vec3{0, 0.45f, 0}, p.neck + 0.6f, p.neck + 0.6f,
            p.neck + 0.45f, p.neck + 0.45f, c.accent, Bone(CHEST), Bone(NECK));
    m.Block(j.at[CHEST] + Vec3{0.6f, 0, p.depth + 0.25f}, j.at[NECK] + Vec3{0.4f, -0.2f, p.depth * 0.8f}, 0.55f, 0.1f,
            0.6f, 0.12f, c.accent, Bone(CHEST), Bone(CHEST));
  }
  if (f & HELMET) {
    // The helmet body, then a brim level with the crown, then a visor over the face at -z.
    m.Block(hb + Vec3{0, h * 1.15f, 0}, hb + Vec3{0, 2.0f * h + 0.6f, 0}, h + 0.3f, h + 0.3f, h * 0.8f, h * 0.8f,
            c.accent, Bone(HEAD), Bone(HEAD));
    m.Box(hb + Vec3{0, 2.0f * h, 0}, {h + 0.18f, 0.32f, h + 0.18f}, c.accent, Bone(HEAD));
    m.Box(hb + Vec3{0, h * 1.18f, -h - 0.2f}, {h + 0.3f, 0.12f, 0.35f}, Shade(c.accent, 0.8f), Bone(HEAD));
  }
  if (f & PACK)
    m.Box(j.at[CHEST] + Vec3{0, 1.4f, p.depth + 0.7f}, {p.chestHalf * 0.7f, 1.7f, 0.7f}, Shade(c.top, 0.8f),
          Bone(CHEST));
  if (f & HAT) {
    m.Box(hb + Vec3{0, 2.0f * h + 0.05f, 0}, {h + 1.1f, 0.12f, h + 1.1f}, c.hair, Bone(HEAD));
    m.Block(hb + Vec3{0, 2.0f * h, 0}, hb + Vec3{0, 2.0f * h + 1.6f, 0}, h + 0.05f, h + 0.05f, h * 0.85f, h * 0.85f,
            c.hair, Bone(HEAD), Bone(HEAD));
    m.Box(hb + Vec3{0, 2.0f * h + 0.35f, 0}, {h + 0.1f, 0.2f, h + 0.1f}, c.accent, Bone(HEAD));
    // A long coat over the hips.
    m.Block({0, hipY - 3.4f, 0.1f}, {0, hipY + 0.6f, 0}, p.waistHalf + 0.9f, p.depth + 0.45f, p.waistHalf + 0.2f,
            p.depth + 0.15f, c.top, Bone(HIPS), Bone(HIPS));
  }
  if (f & HORNS) {
    for (int s = -1; s <= 1; s += 2) {
      // Horns root on either side of the head (s = -1, +1). Each is built in two segments, the
      // second starting where the first ends.
      const Vec3 root = hb + Vec3{s * h * 0.9f, h * 1.6f, 0};
      m.Block(root, root + Vec3{s * 1.6f, 0.6f, 0}, 0.35f, 0.35f, 0.3f, 0.3f, c.accent, Bone(HEAD), Bone(HEAD),
              {0, 1, 0});
      const Vec3 tip = root + Vec3{s * 1.6f, 0.6f, 0};
      m.Block(tip, tip + Vec3{s * 0.4f, 1.5f, -0.3f}, 0.3f, 0.3f, 0.05f, 0.05f, c.accent, Bone(HEAD), Bone(HEAD));
    }
    m.Block(hb + Vec3{0, h * 0.2f, -h}, hb + Vec3{0, h * 0.9f, -h - 1.0f}, h * 0.6f, 0.4f, h * 0.5f, 0.4f,
            Shade(c.skin, 0.85f), Bone(HEAD), Bone(HEAD), {1, 0, 0});
    m.Box({0, hipY - 1.6f, -p.depth - 0.1f}, {p.waistHalf * 0.8f, 1.1f, 0.15f}, c.hair, Bone(HIPS));
  }
  if (f & SNOUT) {
    m.Block(hb + Vec3{0, h * 0.8f, -h * 0.5f}, hb + Vec3{0, h * 0.55f, -h - 2.4f}, h * 0.7f, h * 0.55f, h * 0.45f,
            h * 0.3f, c.top, Bone(HEAD), Bone(HEAD), {1, 0, 0});
    m.Box(hb + Vec3{0, h * 2.0f, 0.3f}, {0.15f, 0.5f, h * 0.9f}, c.accent, Bone(HEAD));
    m.Box({0, j.at[CHEST].y, -p.depth - 0.05f}, {p.waistHalf * 0.9f, 2.0f, 0.1f}, C(225, 200, 120), Bone(CHEST));
  }
  if (f & TAIL_PART) {
    // TAIL_PART and ABDOMEN both hang from the TAIL joint, toward +z, and bend between the tail
    // and hip bones.
    const Vec3 base = j.at[TAIL];
    m.Block(base + Vec3{0, -2.6f, 5.6f}, base + Vec3{0, 0.2f, -0.4f}, 0.15f, 0.2f, p.waistHalf * 0.6f, 0.8f, c.top,
            Bone(TAIL), Joint(TAIL, HIPS, 0.6f), {1, 0, 0});
  }
  if (f & ABDOMEN) {
    const Vec3 base = j.at[TAIL];
    m.Block(base + Vec3{0, -1.5f, 5.0f}, base + Vec3{0, 0.3f, -0.2f}, 0.6f, 0.7f, p.waistHalf * 0.9f, 1.1f, c.bottom,
            Bone(TAIL), Joint(TAIL, HIPS, 0.6f), {1, 0, 0});
  }
  if (f & ANTENNAE) {
    for (int s = -1; s <= 1; s += 2) {
      const Vec3 root = hb + Vec3{s * h * 0.4f, 2.0f * h, -h * 0.4f};
      m.Block(root, root + Vec3{s * 1.2f, 2.2f, -1.6f}, 0.12f, 0.12f, 0.05f, 0.05f, c.hair, Bone(HEAD), Bone(HEAD));
    }
  }
  if (f & BLADES) {
    for (int s = 0; s < 2; ++s) {
      const int up = s == 0 ? L_UPPER : R_UPPER;
      const Vec3 el = j.at[up + 1], wr = j.at[up + 2];
      // Blades run from 3.2 below the wrist up to the elbow and follow only the forearm bone.
      m.Block(wr - Vec3{0, 3.2f, 0.5f}, el + Vec3{0, 0, -0.4f}, 0.08f, 0.05f, 0.12f, 0.5f, c.accent, Bone(up + 1),
              Bone(up + 1));
    }
  }
  if (f & ROCK) {
    for (int s = -1; s <= 1; s += 2) {
      // For s = -1 the right shoulder is used and for s = +1 the left, with the x offset following
      // s.
      const Vec3 sh = j.at[s < 0 ? R_UPPER : L_UPPER];
      m.Block(sh + Vec3{0, -0.6f, 0}, sh + Vec3{s * 0.3f, 1.4f, 0}, p.limb * 2.0f, p.limb * 1.9f, p.limb * 1.4f,
              p.limb * 1.4f, c.accent, Bone(CHEST), Bone(CHEST));
    }
    m.Box(j.at[CHEST] + Vec3{0, 1.4f, -p.depth - 0.1f}, {p.chestHalf * 0.75f, 1.5f, 0.25f}, c.accent, Bone(CHEST));
    m.SetUnlit(true);  // a glowing core in the chest plate
    m.Box(j.at[CHEST] + Vec3{0, 1.4f, -p.depth - 0.4f}, {0.6f, 0.6f, 0.1f}, c.eyes, Bone(CHEST));
    m.SetUnlit(false);
    m.Box(hb + Vec3{0, 2.0f * h + 0.2f, 0}, {h * 0.7f, 0.3f, h * 0.7f}, c.hair, Bone(HEAD));
  }
  if (f & SWORD) {  // held in the right fist, along the forearm
    // Grip, guard and blade are stacked downward from the fist: the guard sits 0.8 below the grip
    // and the blade runs 0.9 to 4.9 below it.
    const Vec3 wr = j.at[R_HAND] - Vec3{0, p.limb * 0.8f, 0};
    m.Box(wr, {0.22f, 0.7f, 0.22f}, C(90, 60, 40), Bone(R_HAND));
    m.Box(wr - Vec3{0, 0.8f, 0}, {0.25f, 0.12f, 0.9f}, C(200, 170, 60), Bone(R_HAND));
    m.Block(wr - Vec3{0, 4.9f, 0}, wr - Vec3{0, 0.9f, 0}, 0.06f, 0.08f, 0.1f, 0.32f, C(215, 220, 230), Bone(R_HAND),
            Bone(R_HAND));
  }
  if (f & RIFLE) {
    const Vec3 wr = j.at[R_HAND];
    const Rgb metal = C(55, 55, 60);
    // The rifle follows the right forearm bone rather than the hand, so a wrist turn does not
    // swing it.
    m.Block(wr - Vec3{0, 5.6f, 0.1f}, wr + Vec3{0, 1.2f, 0.1f}, 0.22f, 0.28f, 0.26f, 0.4f, metal, Bone(R_FORE),
            Bone(R_FORE));
    m.Box(wr - Vec3{0, 0.6f, -0.75f}, {0.2f, 0.7f, 0.35f}, metal, Bone(R_FORE));
    m.Box(wr + Vec3{0, 1.6f, 0.15f}, {0.25f, 0.8f, 0.45f}, C(95, 70, 45), Bone(R_FORE));
  }
  return m;
}

bool WriteCharacters(const std::string& game) {
  bool ok = true;
  for (const CharacterSpec& character : CharacterTypes()) {
    // The skeleton is built once and given to both BuildMotions and SaveModel, so motions and
    // model share one bone list.
    const std::vector<BoneSpec> bones = RigBones(character.body);
    MotionOptions o;
    o.set = character.motions;
    o.style = character.style;
    o.hunch = character.body.hunch;
    o.hipHeight = character.body.hipHeight;
    o.depth = character.body.depth;
    const std::string path = game + "/Character/" + character.folder + "/" + character.file;
    // SaveModel runs before && ok, so every character is still written after an earlier one fails.
    ok = SaveModel(BuildFigure(character), bones, BuildMotions(o, bones), path) && ok;
  }
  return ok;
}

}  // namespace datagen
