// The generated models read back through the engine's loader: the motion lists the game's logic
// relies on, the rig, the sizes the shot and hit bands assume, and motions that move the limbs.
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "core/d3dapp.h"
#include "generated_tree.h"
#include "models/model3_bone.h"
#include "models/model3_services.h"
#include "support/model_fixture.h"

namespace {

using datagen_test::SharedTree;

// Loads the generated KZP files through the engine's own loader and poses them, so the tests see
// what the game would see.
class GeneratedModels : public ModelTest {
 protected:
  void SetUp() override {
    ModelTest::SetUp();
    D3DApp.Active = 1;  // the waits take messages without blocking
    // The loader must exist before any Model3_LoadWait call.
    LibDataLoader_Create(&SysState.LibDataLoader);
  }
  // Returns null when the id resolves to no model or the model did not finish loading, so each
  // caller can ASSERT on the pointer.
  MODEL3_DATA* Load(const std::string& folder, const std::string& file) {
    const int id = Model3_LoadWait((SharedTree() / ("Velmora/" + folder)).c_str(), file.c_str());
    MODEL3_DATA* m = Model3_Get(id);
    if (!m || !m->Loaded.load()) return nullptr;
    return m;
  }
  // A linear scan that keeps the last matching index, giving -1 when the name is absent.
  static int MotionIndex(const MODEL3_DATA* m, const std::string& name) {
    int found = -1;
    for (int i = 0; i < m->MotionCount; ++i)
      if (name == m->Motions[i].Name) found = i;
    return found;
  }
  // The model-space rotation quaternion of a bone at a frame of a motion.
  static D3DXQUATERNION BoneTurn(MODEL3_DATA* m, int motion, int frame, int bone) {
    // Overwrites the model's motion, frame and animated flag, so each call replaces the pose left
    // by the previous one.
    m->Motion = motion;
    m->Frame = frame;
    m->Animated = 1;
    // The bind pose is rebuilt before the animated pose that is derived from it.
    Model3_BindPoseBuild(m, m->ModelId);
    Model3_PoseBuild(m, m->ModelId);
    return Model3_BoneQuaternionGet(m->ModelId, bone);
  }
  static D3DXVECTOR3 BoneAt(MODEL3_DATA* m, int motion, int frame, int bone) {
    // Builds the pose through BoneTurn and discards the rotation, keeping only the posed position.
    BoneTurn(m, motion, frame, bone);
    return Model3_BonePosePositionGet(m->ModelId, bone);
  }
};

struct CharacterCase {
  const char* folder;
  const char* file;
  // The exact motion count the model must carry.
  int motions;
  std::vector<int> loops;     // indices that must loop
  std::vector<int> oneShots;  // indices that must not
  // Motion names that must be found at any index.
  std::vector<const char*> names;
};

// Each row gives folder, file, motion count, indices that loop, indices that must not loop, and
// required names; index 5 is a one-shot in every row.
const CharacterCase kCharacters[] = {
    {"ぷぷ", "pupu.KZP", 8, {0, 1, 3, 4}, {5}, {"ガード"}},
    {"ヒロイン",
     "Heroine.KZP",
     6,
     {0, 1, 2, 3, 4},
     {5},
     {"待機", "走る", "発砲", "構える", "ダメージ", "待機からダウン"}},
    {"兵士", "Soldier.KZP", 9, {0, 4, 7, 8}, {5}, {"走る"}},
    {"マンティス", "Mantis.KZP", 9, {2, 4}, {5}, {}},
    {"リザードマン", "Lizard.KZP", 9, {2, 4}, {5}, {}},
    {"ミノタウロス", "Minotaur.KZP", 9, {4, 7}, {5}, {}},
    {"ロックマン", "Boss.KZP", 9, {2, 4}, {5}, {}},
    {"飼い主_現在", "kainusi.KZP", 6, {0, 4}, {5}, {}},
    {"飼い主_過去", "kainusi_kako.KZP", 6, {0, 4}, {5}, {}},
    {"追跡者", "tuiseki.KZP", 6, {0, 4}, {5}, {}},
};

TEST_F(GeneratedModels, CharactersCarryTheMotionListsTheGameReads) {
  for (const CharacterCase& c : kCharacters) {
    SCOPED_TRACE(c.file);
    MODEL3_DATA* m = Load(std::string("Character/") + c.folder, c.file);
    ASSERT_NE(m, nullptr);
    ASSERT_EQ(m->MotionCount, c.motions);
    for (int i : c.loops) EXPECT_EQ(m->Motions[i].Loop, 1) << m->Motions[i].Name;
    for (int i : c.oneShots) EXPECT_EQ(m->Motions[i].Loop, 0) << m->Motions[i].Name;
    for (const char* name : c.names) EXPECT_GE(MotionIndex(m, name), 0) << name;
    for (int i = 0; i < m->MotionCount; ++i) {
      // Every motion must have Next equal to -1 and at least 12 frames.
      EXPECT_EQ(m->Motions[i].Next, -1);
      EXPECT_GE(m->Motions[i].FrameCount, 12);
    }
  }
}

TEST_F(GeneratedModels, MotionIndicesMatchWhatTheStatesExpect) {
  MODEL3_DATA* hero = Load("Character/ぷぷ", "pupu.KZP");
  ASSERT_NE(hero, nullptr);
  EXPECT_EQ(MotionIndex(hero, "ガード"), 3);
  // The blows run their hit tests past frames 26, 45 and 40 and end at their last frame.
  EXPECT_GT(hero->Motions[2].FrameCount, 27);
  EXPECT_GT(hero->Motions[6].FrameCount, 46);
  EXPECT_GT(hero->Motions[7].FrameCount, 50);
  for (int blow : {2, 6, 7}) EXPECT_EQ(hero->Motions[blow].Loop, 0);

  MODEL3_DATA* heroine = Load("Character/ヒロイン", "Heroine.KZP");
  ASSERT_NE(heroine, nullptr);
  const char* order[] = {"待機", "走る", "発砲", "構える", "ダメージ", "待機からダウン"};
  // The heroine's six motions must sit at exactly these indices, 0 through 5.
  for (int i = 0; i < 6; ++i) EXPECT_EQ(MotionIndex(heroine, order[i]), i) << order[i];

  MODEL3_DATA* soldier = Load("Character/兵士", "Soldier.KZP");
  ASSERT_NE(soldier, nullptr);
  EXPECT_EQ(MotionIndex(soldier, "走る"), 7);
  EXPECT_EQ(soldier->Motions[8].Loop, 1) << "motion 8 follows every hit";
}

TEST_F(GeneratedModels, CharactersShareTheRigAndStandAtTheirSizes) {
  for (const CharacterCase& c : kCharacters) {
    SCOPED_TRACE(c.file);
    MODEL3_DATA* m = Load(std::string("Character/") + c.folder, c.file);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->BoneCount, 18);
    EXPECT_STREQ(m->Bones[0].Name, "親ボーン");
    // This ordering lets a single pass from bone 1 upward find each parent already visited.
    for (int b = 1; b < m->BoneCount; ++b) EXPECT_LT(m->Bones[b].Parent, b) << "parents come first";
    EXPECT_EQ(m->LightFlag, 1);
    EXPECT_GT(m->FaceCount, 100);
    for (int i = 0; i < m->PositionCount; ++i) {
      // Skin weights name bones by index, so both must fall below BoneCount.
      ASSERT_LT(m->SkinWeights[i].BoneA, m->BoneCount);
      ASSERT_LT(m->SkinWeights[i].BoneB, m->BoneCount);
    }
    // On the ground, 15 to 18 units tall (horns and antennae a little more), about 8 wide.
    EXPECT_NEAR(m->BoundsMin[1], 0.0f, 0.1f);
    EXPECT_GE(m->BoundsMax[1], 14.5f);
    EXPECT_LE(m->BoundsMax[1], 20.5f);
    EXPECT_GE(m->BoundsMax[0] - m->BoundsMin[0], 6.0f);
    EXPECT_LE(m->BoundsMax[0] - m->BoundsMin[0], 13.0f);
  }
}

TEST_F(GeneratedModels, MotionsMoveTheLimbsAndTheFallEndsOnTheGround) {
  for (const char* who : {"ヒロイン/Heroine.KZP", "兵士/Soldier.KZP", "ミノタウロス/Minotaur.KZP"}) {
    SCOPED_TRACE(who);
    const std::string path(who);
    const size_t slash = path.find('/');
    MODEL3_DATA* m = Load("Character/" + path.substr(0, slash), path.substr(slash + 1));
    ASSERT_NE(m, nullptr);
    const int run = MotionIndex(m, "走る");
    ASSERT_GE(run, 0);
    // A quarter and three quarters of the run are half a cycle apart, so the thigh should be near
    // opposite ends of its swing.
    const int quarter = m->Motions[run].FrameCount / 4;
    for (int thigh : {5, 8}) {
      const D3DXQUATERNION a = BoneTurn(m, run, quarter, thigh);
      const D3DXQUATERNION b = BoneTurn(m, run, 3 * quarter, thigh);
      // For unit quaternions, |dot| is the cosine of half the angle between the rotations; the
      // absolute value treats q and -q as the same turn.
      const float dot = std::fabs(a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w);
      // 15 × π / 360 radians is 7.5°, so a dot below cos 7.5° (about 0.9914) means more than 15°
      // between the two thigh turns.
      EXPECT_LT(dot, std::cos(15.0f * 3.14159f / 360.0f)) << "the legs swing by more than 15 degrees";
    }
    // Motion 5 is a one-shot for every character in kCharacters; here it is posed at its last
    // frame.
    const int down = 5;
    // Bone 4 at frame 0 of motion 0 is the reference that must stand above 10.
    const D3DXVECTOR3 standing = BoneAt(m, 0, 0, 4);
    const D3DXVECTOR3 lying = BoneAt(m, down, m->Motions[down].FrameCount - 1, 4);
    EXPECT_GT(standing.y, 10.0f);
    EXPECT_LT(lying.y, 4.0f) << "the head ends near the ground";
  }
}

TEST_F(GeneratedModels, GunsLieAlongYFromTheirGrip) {
  for (const char* folder : {"マシンガン", "マシンガン_2", "マシンガン_3"}) {
    SCOPED_TRACE(folder);
    MODEL3_DATA* m = Load(std::string("Weapon/") + folder, "Machinegun.KZP");
    ASSERT_NE(m, nullptr);
    // The length along Y must be 6 to 8, with the minimum below 0 and the maximum above 0, so the
    // grip sits at the origin.
    const float length = m->BoundsMax[1] - m->BoundsMin[1];
    EXPECT_GE(length, 6.0f);
    EXPECT_LE(length, 8.0f);
    EXPECT_LT(m->BoundsMin[1], 0.0f);
    EXPECT_GT(m->BoundsMax[1], 0.0f);
    // For a length of 7, the X extent must stay under about 2.33.
    EXPECT_LT(m->BoundsMax[0] - m->BoundsMin[0], length / 3.0f) << "thin across x";
    EXPECT_LE(std::fabs(m->BoundsMin[2]), 3.0f);
    EXPECT_EQ(m->LightFlag, 1);
  }
}

TEST_F(GeneratedModels, EffectsAreSmallGlowingModels) {
  // '|' separates folder from file so the folder may itself contain '/'.
  for (const char* path : {"Effect/炎_3D|Fire.KZP", "Effect/真空刃|VacuumBlade.KZP"}) {
    SCOPED_TRACE(path);
    const std::string p(path);
    MODEL3_DATA* m = Load(p.substr(0, p.find('|')), p.substr(p.find('|') + 1));
    ASSERT_NE(m, nullptr);
    EXPECT_GT(m->FaceCount, 0);
    // Each of the three extents is at most 14 units.
    for (int k = 0; k < 3; ++k) EXPECT_LE(m->BoundsMax[k] - m->BoundsMin[k], 14.0f);
    EXPECT_EQ(m->Materials[0].BlendMode, 1);
    EXPECT_EQ(m->Materials[0].Glow, 1);
    EXPECT_EQ(m->Materials[0].ShadowCaster, 0);
  }
}

// What the shader path shows of the stage: lamps on the pillars and the exit pads glow, the scene
// model holds the floor with two polished tiles that mirror the scene and a sky, neither casting.
TEST_F(GeneratedModels, TheStageHasGlowingLampsAPolishedFloorAndASky) {
  // Returns the first material with that exact name, or null.
  auto material = [](const MODEL3_DATA* m, const char* name) -> const MODEL3_MATERIAL* {
    for (int c = 0; c < m->MaterialCount; ++c)
      if (std::string(m->Materials[c].Name) == name) return &m->Materials[c];
    return nullptr;
  };
  MODEL3_DATA* pillar = Load("Map/000_開発用", "pillar.KZP");
  ASSERT_NE(pillar, nullptr);
  ASSERT_NE(material(pillar, "lamp"), nullptr);
  EXPECT_EQ(material(pillar, "lamp")->Glow, 1);
  EXPECT_EQ(material(pillar, "stone")->ShadowCaster, 1);
  MODEL3_DATA* pad = Load("Map/000_開発用", "exit_pad.KZP");
  ASSERT_NE(pad, nullptr);
  EXPECT_EQ(pad->Materials[0].Glow, 1);

  MODEL3_DATA* scene = Load("Map/000_開発用", "scene.KZP");
  ASSERT_NE(scene, nullptr);
  const MODEL3_MATERIAL* polished = material(scene, "polished");
  ASSERT_NE(polished, nullptr);
  EXPECT_EQ(polished->ReflectFlag, 1);
  EXPECT_GT(polished->Reflectivity, 0.3f);
  const MODEL3_MATERIAL* sky = material(scene, "sky");
  ASSERT_NE(sky, nullptr);
  for (int c = 0; c < scene->MaterialCount; ++c) EXPECT_EQ(scene->Materials[c].ShadowCaster, 0);
  // The sky reaches far above the stage and all around it.
  EXPECT_GE(scene->BoundsMax[1], 800.0f);
  EXPECT_LE(scene->BoundsMin[0], -1400.0f);
  EXPECT_GE(scene->BoundsMax[2], 1400.0f);
}

TEST_F(GeneratedModels, EveryModelFileLoadsLitWithItsTexturesBesideIt) {
  int models = 0;
  // Walks the whole tree, not just Velmora, loading each model from its own folder so its textures
  // resolve beside it.
  for (const auto& entry : std::filesystem::recursive_directory_iterator(SharedTree().path())) {
    if (entry.path().extension() != ".KZP") continue;
    ++models;
    SCOPED_TRACE(entry.path().string());
    const int id = Model3_LoadWait(entry.path().parent_path().c_str(), entry.path().filename().c_str());
    const MODEL3_DATA* m = Model3_Get(id);
    ASSERT_NE(m, nullptr);
    ASSERT_TRUE(m->Loaded.load());
    EXPECT_EQ(m->Version, 2020000);
    EXPECT_GT(m->FaceCount, 0);
    EXPECT_EQ(m->LightFlag, 1);
    EXPECT_EQ(m->ColorSource, 1) << "the shading is in the vertex colours";
    // Texture slots start at 1, so slot 0 is not checked for a file.
    for (int t = 1; t < m->TextureCount; ++t)
      EXPECT_TRUE(std::filesystem::exists(entry.path().parent_path() / m->Textures[t].File)) << m->Textures[t].File;
  }
  // The 10 characters of kCharacters, three guns, two effects, and nine more KZP files elsewhere
  // in the tree.
  EXPECT_EQ(models, 10 + 3 + 2 + 9);
}

TEST_F(GeneratedModels, TheGroundIsTiledFacesFacingUp) {
  MODEL3_DATA* m = Load("Map/000_開発用", "ground.KZP");
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->BoundsMin[0], -160.0f);
  EXPECT_EQ(m->BoundsMax[2], 160.0f);
  ASSERT_GT(m->FaceCount, 0);
  for (int f = 0; f < m->FaceCount; ++f) {
    const MODEL3_FACE& face = m->Faces[f];
    // Tracks each face's extent in x and z (held in lo/hi index 1) from its corner positions.
    float lo[2] = {1e9f, 1e9f}, hi[2] = {-1e9f, -1e9f};
    for (int c = 0; c < face.CornerCount; ++c) {
      const FLOAT3& p = m->Positions[face.Corner[c][KZ_Lib::CORNER_POSITION]];
      const FLOAT3& n = m->Normals[face.Corner[c][KZ_Lib::CORNER_NORMAL]];
      // An exact 1.0 in the normal's Y: every face points straight up.
      ASSERT_EQ(n[1], 1.0f) << "face " << f;
      lo[0] = std::min(lo[0], p[0]), hi[0] = std::max(hi[0], p[0]);
      lo[1] = std::min(lo[1], p[2]), hi[1] = std::max(hi[1], p[2]);
    }
    // Each face spans at most 20 in x and z, so the 320-wide ground needs at least 16 tiles along
    // each side.
    ASSERT_LE(hi[0] - lo[0], 20.0f);
    ASSERT_LE(hi[1] - lo[1], 20.0f);
  }
  const MODEL3_MATERIAL& mat = m->Materials[0];
  // Texture index 0 is taken as no texture, so the ground must use index 1 or higher.
  ASSERT_GE(mat.TextureNo, 1);
  EXPECT_STREQ(m->Textures[mat.TextureNo].File, "ground.png");
  EXPECT_TRUE(SharedTree().Exists("Velmora/Map/000_開発用/ground.png"));
}

}  // namespace
