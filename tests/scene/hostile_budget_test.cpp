// Small hostile scene and effect files held to the budget of every reader: a file of at most
// 64 KB costs at most 128 MB of memory and 2 s above what loading nothing costs, whatever its
// counts say. The memory is the growth of the peak resident set of this process; the time is the
// processor time the process spends, judged against the machine's speed measured beside it
// (memory_budget::WithinTimeBudget), since a shared machine stretches processor time too.
#include <malloc.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "core/d3dapp.h"
#include "effect_fixture.h"
#include "models/model3_state.h"
#include "render/image_table.h"
#include "scene/kzc.h"
#include "scene/kze.h"
#include "scene/kzl_layout.h"
#include "scene/kzv_movie.h"
#include "support/image_builders.h"
#include "support/image_files.h"
#include "support/kzc_builder.h"
#include "support/kze_builder.h"
#include "support/kzp_builder.h"
#include "support/kzv_builder.h"
#include "support/memory_budget.h"

namespace {

constexpr size_t kFileMax = 64 * 1024;
constexpr int64_t kMemoryBudget = int64_t{128} << 20;
constexpr double kTimeBudget = 2.0;
// The sanitizer builds, where resident memory says little, also run the engine many times
// slower: there the loads run and are checked, and only their cost is not held to the budget.
constexpr bool kBudgetIsMeaningful = memory_budget::kResidentMemoryIsMeaningful;

std::string Upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// An effect of parts of no keys (32 bytes each in the file) at the longest length.
kze_test::Effect KeylessParts(int parts) {
  kze_test::Effect e;
  e.length = KZ_Lib::EFFECT_LENGTH_MAX;
  e.parts.assign(static_cast<size_t>(parts), kze_test::Part{"", 0, "", "", {}});
  return e;
}

// An effect of as many one-key parts as 64 KB holds, in the version of the smallest key.
kze_test::Effect KeyedPartsFilling64K() {
  kze_test::Effect e;
  e.version = 2009000;
  e.length = KZ_Lib::EFFECT_LENGTH_MAX;
  const kze_test::Part part{"", 0, "", "", {kze_test::Key{}}};
  const size_t head = kze_test::Build(e).size();
  e.parts = {part};
  const size_t each = kze_test::Build(e).size() - head;
  e.parts.assign((kFileMax - head) / each, part);
  return e;
}

// An effect whose model list names a file that does not exist, as often as 64 KB holds.
kze_test::Effect MissingModels() {
  kze_test::Effect e;
  e.models.assign((kFileMax - 64) / 13, kze_test::Entry{"", "m.kzp"});
  return e;
}

// A scene of nothing but effect placements of one file in fx, in spellings that all lead to it.
kzc_test::Scene Placements(size_t count, const std::string& file) {
  kzc_test::Scene s;
  s.slots.assign(10, {0, ""});
  const char* folders[] = {"fx", "FX", "Fx", "fx\\", "fx\\.", ".\\fx"};
  for (size_t i = 0; i < count; ++i) {
    kzc_test::Effect e;
    e.folder = folders[i % std::size(folders)];
    e.file = i % 2 ? file : Upper(file);
    s.effects.push_back(e);
  }
  return s;
}

// A scene whose model list names a file that does not exist, 4000 times (version 2020000, whose
// entries hold only the two names).
kzc_test::Scene MissingListedModels() {
  kzc_test::Scene s;
  s.slots.assign(10, {0, ""});
  s.models.assign(4000, kzc_test::Model{"", "none.kzp"});
  return s;
}

// A hostile file: an effect (loaded from fx\\hostile.kze) or a scene.
struct HostileFile {
  std::vector<uint8_t> bytes;
  bool scene = false;
};
HostileFile EffectFile(const kze_test::Effect& e) { return {kze_test::Build(e), false}; }
HostileFile SceneFile(const kzc_test::Scene& s, int version) { return {kzc_test::Build(s, version).data, true}; }
// A file of the same kind that asks for nothing: what loading costs before any count does.
const HostileFile& NothingLike(const HostileFile& file) {
  static const HostileFile effect = EffectFile(kze_test::Effect{});
  static const HostileFile scene = [] {
    kzc_test::Scene empty;
    empty.slots.assign(10, {0, ""});
    return SceneFile(empty, 2021000);
  }();
  return file.scene ? scene : effect;
}

class HostileBudget : public EffectTest {
 protected:
  void SetUp() override {
    EffectTest::SetUp();
    D3DApp.Active = 1;  // model waits take messages without blocking
    Write("fx/many.kze", kze_test::Build(KeylessParts(KZ_Lib::EFFECT_PART_MAX)));
    // For the scene of a thousand placements: small, so that placements which stopped sharing
    // their file would break the budget without taking the machine's memory.
    Write("fx/few.kze", kze_test::Build(KeylessParts(16)));
  }
  void TearDown() override {
    Unload();
    EffectTest::TearDown();
  }
  static void Unload() {
    KZC_SceneFree();
    EffectTablesClear();
    Model3_FreeAll();
  }
  std::string Write(const std::string& relative, const std::vector<uint8_t>& bytes) {
    data_.Write(relative, bytes);
    return data_ / relative;
  }
  // What a load costs from an empty engine: memory freed before is handed back first, so that
  // reusing it does not hide what the load takes. seconds is processor time.
  static memory_budget::Cost CostOf(const std::function<void()>& load) {
    Unload();
    malloc_trim(0);
    const std::clock_t start = std::clock();
    memory_budget::Cost cost = memory_budget::Measure(load);
    cost.seconds = static_cast<double>(std::clock() - start) / CLOCKS_PER_SEC;
    return cost;
  }
  // Loads the file; the effect's id, or -1 (always for a scene).
  int Load(const HostileFile& file) {
    if (file.scene) {
      KZC_Load(Write("hostile.kzc", file.bytes).c_str());
      return -1;
    }
    Write("fx/hostile.kze", file.bytes);
    return KZE_Load((data_ / "fx").c_str(), "hostile.kze");
  }
  static int EffectDataInUse() {
    int n = 0;
    for (int d = 0; d < Effect.DataCount(); ++d) n += Effect.DataGet(d)->InUse;
    return n;
  }
};

TEST_F(HostileBudget, EachHostileFileCostsAtMost128MBAnd2sAboveLoadingNothing) {
  const auto refused = [this](int id) {
    EXPECT_EQ(id, -1);
    EXPECT_TRUE(Logged("パーツ数 2047 が範囲外です")) << "refused before anything is made for the parts";
  };
  const auto noTables = [](int id) {
    ASSERT_GE(id, 0);
    EXPECT_EQ(Effect.DataGet(id)->PartCount(), KZ_Lib::EFFECT_PART_MAX);
    for (const EFFECT_PART& p : Effect.DataGet(id)->Parts) ASSERT_TRUE(p.FrameTable.empty());
  };
  const auto fullTables = [](int id) {
    ASSERT_GE(id, 0);
    EXPECT_GT(Effect.DataGet(id)->PartCount(), 250);
    for (const EFFECT_PART& p : Effect.DataGet(id)->Parts)
      ASSERT_EQ(p.FrameTable.size(), static_cast<size_t>(KZ_Lib::EFFECT_LENGTH_MAX));
  };
  const auto noModels = [](int id) {
    ASSERT_GE(id, 0);
    for (const EFFECT_FILE& m : Effect.DataGet(id)->Models) ASSERT_EQ(m.Handle, -1);
    EXPECT_EQ(Model3_Count(), 0) << "no model slot was taken";
  };
  const auto oneRecord = [](int) {
    ASSERT_EQ(Scene->Effects.size(), 1000u);
    const int shared = Scene->Effects[0].EffectDataId;
    ASSERT_GE(shared, 0);
    for (const KZC_EFFECT& e : Scene->Effects) ASSERT_EQ(e.EffectDataId, shared);
    EXPECT_EQ(EffectDataInUse(), 1);
    EXPECT_EQ(Effect.InstanceCount(), 1000);
  };
  const auto noSlots = [](int) {
    ASSERT_EQ(Scene->Models.size(), 4000u);
    for (const KZC_MODEL& m : Scene->Models) ASSERT_EQ(m.ModelId, -1);
    EXPECT_EQ(Model3_Count(), 0) << "no model slot was taken";
  };
  struct Case {
    const char* name;
    HostileFile file;
    std::function<void(int effect)> check;
  };
  const Case cases[] = {
      {"2047 parts without keys at 18000 frames", EffectFile(KeylessParts(2047)), refused},
      {"1024 parts without keys at 18000 frames", EffectFile(KeylessParts(KZ_Lib::EFFECT_PART_MAX)), noTables},
      {"one-key parts filling 64 KB at 18000 frames", EffectFile(KeyedPartsFilling64K()), fullTables},
      {"an effect's model list naming a missing file", EffectFile(MissingModels()), noModels},
      {"1000 placements of one effect file", SceneFile(Placements(1000, "few.kze"), 2021000), oneRecord},
      {"a model list naming a missing file 4000 times", SceneFile(MissingListedModels(), 2020000), noSlots},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_LE(c.file.bytes.size(), kFileMax);
    const memory_budget::Cost none = CostOf([&] { Load(NothingLike(c.file)); });
    int id = -1;
    const memory_budget::Cost cost = CostOf([&] { id = Load(c.file); });
    c.check(id);
    if (!kBudgetIsMeaningful) continue;
    EXPECT_TRUE(memory_budget::WithinTimeBudget(cost.seconds - none.seconds, kTimeBudget))
        << cost.seconds - none.seconds << " s against " << memory_budget::TimeBudgetHere(kTimeBudget) << " s here now";
    ASSERT_GE(cost.peak_bytes, 0) << "the peak resident set cannot be read here";
    EXPECT_LE(cost.peak_bytes - none.peak_bytes, kMemoryBudget) << cost.peak_bytes / (1 << 20) << " MB";
  }
}

TEST_F(HostileBudget, SixteenPlacementsOfOneFileCostWhatOnePlacementDoes) {
  const HostileFile oneFile = SceneFile(Placements(1, "many.kze"), 2021000);
  const HostileFile sixteenTimes = SceneFile(Placements(16, "many.kze"), 2021000);
  const memory_budget::Cost one = CostOf([&] { Load(oneFile); });
  const memory_budget::Cost sixteen = CostOf([&] { Load(sixteenTimes); });
  EXPECT_EQ(EffectDataInUse(), 1);
  ASSERT_EQ(Scene->Effects.size(), 16u);
  for (const KZC_EFFECT& e : Scene->Effects) EXPECT_EQ(e.EffectDataId, Scene->Effects[0].EffectDataId);
  if (!kBudgetIsMeaningful) return;
  // One record of the effect's parts is what a second read of the file would cost; the sixteen
  // placements' instances add a part state per part each, a fraction of it.
  const int64_t record = int64_t{KZ_Lib::EFFECT_PART_MAX} * static_cast<int64_t>(sizeof(EFFECT_PART));
  ASSERT_GE(one.peak_bytes, record) << "the one placement's cost holds its effect's record";
  EXPECT_LE(sixteen.peak_bytes, one.peak_bytes + record / 2)
      << one.peak_bytes / (1 << 20) << " MB for one, " << sixteen.peak_bytes / (1 << 20) << " MB for sixteen";
}

// ---- Lists that name one file many times: a movie's effect items, the model lists of effects
// and scenes ----

// Keeps the current folder of the test, which a movie's load changes.
class CurrentFolderKept {
 public:
  CurrentFolderKept() {
    char* cwd = getcwd(nullptr, 0);
    saved_ = cwd ? cwd : "";
    std::free(cwd);
  }
  ~CurrentFolderKept() {
    if (!saved_.empty() && chdir(saved_.c_str()) != 0) ADD_FAILURE() << "cannot go back to " << saved_;
  }

 private:
  std::string saved_;
};

// A movie of placed-effect items naming fx\b.kze in spellings that all lead to it.
kzv_test::Movie EffectItems(size_t count) {
  kzv_test::Movie m;
  const char* files[] = {"fx\\b.kze", "FX\\B.KZE", "fx\\.\\b.kze", "fx\\\\B.kze", ".\\fx\\b.KZE"};
  for (size_t i = 0; i < count; ++i) {
    kzv_test::Item item;
    item.name = "";
    item.type = 11;
    item.file = files[i % std::size(files)];
    m.items.push_back(item);
  }
  return m;
}

class MovieEffects : public HostileBudget {
 protected:
  void SetUp() override {
    HostileBudget::SetUp();
    Write("fx/b.kze", kze_test::Build(KeyedPartsFilling64K()));
  }
  void TearDown() override {
    MovieClear();
    HostileBudget::TearDown();
  }
  void Play(const kzv_test::Movie& m) {
    const kzv_test::Bytes bytes = kzv_test::Build(m);
    ASSERT_LE(bytes.size(), 16u * 1024);
    MovieLoad(Write("movie.kzv", bytes).c_str());
  }
  CurrentFolderKept folder_;
};

TEST_F(MovieEffects, ItemsNamingOneFileShareItsDataAndReplayingAddsNothing) {
  const memory_budget::Cost none = CostOf([&] { Play(EffectItems(0)); });
  const memory_budget::Cost once = CostOf([&] { Play(EffectItems(128)); });
  ASSERT_EQ(MovieItemCount(), 128);
  const int shared = MovieItemGet(0)->ResourceId;
  ASSERT_GE(shared, 0);
  for (int i = 0; i < MovieItemCount(); ++i) ASSERT_EQ(MovieItemGet(i)->ResourceId, shared) << i;
  EXPECT_EQ(EffectDataInUse(), 1);
  EXPECT_EQ(Effect.InstanceCount(), 128) << "each item plays an instance of its own";

  // Every replay gives back what the last one took before it takes it again.
  const int records = Effect.DataCount();
  const memory_budget::Cost replays = memory_budget::Measure([&] {
    for (int i = 0; i < 4; ++i) Play(EffectItems(128));
  });
  EXPECT_EQ(Effect.DataCount(), records);
  EXPECT_EQ(EffectDataInUse(), 1);
  MovieClear();
  EXPECT_EQ(EffectDataInUse(), 0) << "the movie's effect data goes with it";
  EXPECT_EQ(Effect.InstanceCount(), 0);
  if (!kBudgetIsMeaningful) return;
  EXPECT_TRUE(memory_budget::WithinTimeBudget(once.seconds - none.seconds, kTimeBudget)) << once.seconds << " s";
  EXPECT_LE(once.peak_bytes - none.peak_bytes, kMemoryBudget) << once.peak_bytes / (1 << 20) << " MB";
  EXPECT_LE(replays.peak_bytes, 16 << 20) << replays.peak_bytes / (1 << 20) << " MB for four replays";
}

// A model list naming one small model file 4000 times, in two spellings: an effect's (13 bytes an
// entry) or a scene's (version 2020000, whose entries hold only the two names).
kze_test::Effect EffectModelList() {
  kze_test::Effect e;
  for (int i = 0; i < 4000; ++i) e.models.push_back({"", i % 2 ? "m.kzp" : "M.KZP"});
  return e;
}
kzc_test::Scene SceneModelList() {
  kzc_test::Scene s;
  s.slots.assign(10, {0, ""});
  for (int i = 0; i < 4000; ++i) s.models.push_back({"", i % 2 ? "m.kzp" : "M.KZP"});
  return s;
}

class ModelList : public HostileBudget {
 protected:
  void SetUp() override {
    HostileBudget::SetUp();
    LibDataLoader_Create(&SysState.LibDataLoader);
    Write("m.kzp", kzp_test::Build(kzp_test::Sample(), 2020000).data);
  }
  // The load and the loads it queued.
  int LoadAndWait(const HostileFile& file) {
    const int id = Load(file);
    if (file.scene)
      for (const KZC_MODEL& m : Scene->Models) Model3_WaitLoaded(m.ModelId);
    return id;
  }
  // The model ids the list holds: the first entries models of their own, the rest refused.
  static void CheckList(const std::vector<int>& ids) {
    ASSERT_GE(ids[0], 0);
    std::vector<int> held;
    for (int id : ids)
      if (id >= 0) held.push_back(id);
    EXPECT_GE(held.size(), 16u) << "a list within its budget keeps every entry";
    EXPECT_LT(held.size(), ids.size());
    EXPECT_EQ(std::set<int>(held.begin(), held.end()).size(), held.size()) << "each entry a model of its own";
    for (size_t i = 0; i < ids.size(); ++i)
      if (i < held.size())
        EXPECT_GE(ids[i], 0) << i;
      else
        ASSERT_EQ(ids[i], -1) << i;
    EXPECT_EQ(Model3_Count(), static_cast<int>(held.size())) << "a refused entry takes no model slot";
  }
};

TEST_F(ModelList, ListsNamingOneFileManyTimesKeepToTheBudgetAndNameTheList) {
  struct Case {
    const char* name;
    HostileFile file;
    const char* list;  // the file the refusal's line names
  };
  const Case cases[] = {
      {"an effect's model list", EffectFile(EffectModelList()), "hostile.kze"},
      {"a scene's model list", SceneFile(SceneModelList(), 2020000), "hostile.kzc"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_LE(c.file.bytes.size(), kFileMax);
    const memory_budget::Cost none = CostOf([&] { LoadAndWait(NothingLike(c.file)); });
    int effect = -1;
    const memory_budget::Cost cost = CostOf([&] { effect = LoadAndWait(c.file); });
    std::vector<int> ids;
    if (c.file.scene)
      for (const KZC_MODEL& m : Scene->Models) ids.push_back(m.ModelId);
    else
      for (const EFFECT_FILE& m : Effect.DataGet(effect)->Models) ids.push_back(m.Handle);
    CheckList(ids);
    EXPECT_TRUE(log_.Any([&](const std::string& line) {
      return line.find(c.list) != std::string::npos && line.find("モデル一覧") != std::string::npos;
    })) << "a line names the list";
    if (!kBudgetIsMeaningful) continue;
    EXPECT_TRUE(memory_budget::WithinTimeBudget(cost.seconds - none.seconds, kTimeBudget))
        << cost.seconds - none.seconds << " s against " << memory_budget::TimeBudgetHere(kTimeBudget) << " s here now";
    ASSERT_GE(cost.peak_bytes, 0) << "the peak resident set cannot be read here";
    EXPECT_LE(cost.peak_bytes - none.peak_bytes, kMemoryBudget) << cost.peak_bytes / (1 << 20) << " MB";
  }
}

// ---- Image lists: an effect's textures, a model's texture slots and a layout's images that name
// one image file many times cost what loading it once does, whatever the spelling of its name ----

// A 4096 x 4096 grey PNG of 16 KB: decoded, 85 MB of texture with its mip chain.
constexpr int kImageSide = 4096;
// The spellings of the image's name in the lists: the file layer finds every one of them.
const char* const kImageNames[] = {"big.png", "BIG.PNG", "Big.png", ".\\big.png", "img\\..\\big.png"};

kze_test::Effect EffectNamingTheImage(int times) {
  kze_test::Effect e;
  for (int i = 0; i < times; ++i)
    e.textures.push_back({i % 2 ? "IMG" : "img", kImageNames[i % std::size(kImageNames)]});
  return e;
}

// A model whose every texture slot names the image.
kzp_test::Model ModelNamingTheImage() {
  kzp_test::Model m = kzp_test::Sample();
  m.textures.clear();
  for (int i = 0; i < KZ_Lib::MODEL3_TEXTURE_MAX; ++i)
    m.textures.push_back({1, kImageNames[i % std::size(kImageNames)]});
  return m;
}

// A layout of no placements whose image list names the image as often as 64 KB holds.
std::vector<uint8_t> LayoutNamingTheImage() {
  std::vector<uint8_t> b = {'K', 'Z', 'L', ' '};
  test_bytes::I32(b, 2012000);
  test_bytes::I32(b, 0);
  const std::string name = "img\\big.png";
  const int count = static_cast<int>((kFileMax - 16) / (4 + name.size()));
  test_bytes::I32(b, count);
  for (int i = 0; i < count; ++i) {
    test_bytes::I32(b, static_cast<int32_t>(name.size()));
    b.insert(b.end(), name.begin(), name.end());
  }
  return b;
}

// A copy of the PNG png whose data ends in a wrong check sum: it is refused once all its rows are
// decoded.
std::vector<uint8_t> LateFailingImage(std::vector<uint8_t> png) {
  png[png.size() - 12 - 1] ^= 0xFF;  // the last byte of the data chunk's check sum, before IEND
  return png;
}

// A model whose every texture slot names the image refused late.
kzp_test::Model ModelNamingTheRefusedImage() {
  kzp_test::Model m = kzp_test::Sample();
  m.textures.assign(KZ_Lib::MODEL3_TEXTURE_MAX, {1, "bad.png"});
  return m;
}

class ImageListBudget : public HostileBudget {
 protected:
  void SetUp() override {
    HostileBudget::SetUp();
    LibDataLoader_Create(&SysState.LibDataLoader);  // models load on the loader thread
    const std::vector<uint8_t> big = testimg::ZeroPng(kImageSide, kImageSide, 0);
    Write("img/big.png", big);
    Write("models/bad.png", LateFailingImage(big));
    cwd_ = std::filesystem::current_path().string();
    ASSERT_EQ(chdir(data_.path().c_str()), 0);  // the layout's images load from the current folder
  }
  void TearDown() override {
    KZL_ClearAll();
    Image_ReleaseAll();
    if (chdir(cwd_.c_str()) != 0) ADD_FAILURE();
    HostileBudget::TearDown();
  }
  // CostOf from an engine without images: the last holder of a texture gone, so a load decodes.
  static memory_budget::Cost ImagesCostOf(const std::function<void()>& load) {
    Unload();
    KZL_ClearAll();
    Image_ReleaseAll();
    return CostOf(load);
  }
  // A model loaded on the loader thread, as the game loads it; the wait's time limit may end the
  // wait first, so the loader is then waited for too.
  static int ModelLoaded(const std::string& folder, const char* file) {
    const int id = Model3_LoadWait(folder.c_str(), file);
    LibDataLoader_Drain(&SysState.LibDataLoader);
    return id;
  }
  std::string cwd_;
};

TEST_F(ImageListBudget, AListNamingOneImageCostsItOnce) {
  const auto effect = [this](int times) {
    const auto bytes = kze_test::Build(EffectNamingTheImage(times));
    return [this, bytes] {
      Write("fx/images.kze", bytes);
      const int id = KZE_Load((data_ / "fx").c_str(), "images.kze");
      ASSERT_GE(id, 0);
      for (const EFFECT_FILE& t : Effect.DataGet(id)->Textures) ASSERT_GE(t.Handle, 0);
    };
  };
  const auto model = [this] {
    const auto bytes = kzp_test::Build(ModelNamingTheImage(), 2020000).data;
    return [this, bytes] {
      Write("models/crates.kzp", bytes);
      const int id = ModelLoaded(data_ / "models", "crates.kzp");
      ASSERT_GE(id, 0);
      const MODEL3_STATE* state = Model3_StateGet(id);
      ASSERT_NE(state, nullptr);
      ASSERT_EQ(state->Textures.size(), static_cast<size_t>(KZ_Lib::MODEL3_TEXTURE_MAX));
      for (IDirect3DTexture9* t : state->Textures) ASSERT_EQ(t, state->Textures[0]);
    };
  };
  const auto refused = [this] {
    const auto bytes = kzp_test::Build(ModelNamingTheRefusedImage(), 2020000).data;
    return [this, bytes] {
      Write("models/refused.kzp", bytes);
      const int id = ModelLoaded(data_ / "models", "refused.kzp");
      ASSERT_GE(id, 0);
      const MODEL3_STATE* state = Model3_StateGet(id);
      ASSERT_NE(state, nullptr);
      ASSERT_EQ(state->Textures.size(), static_cast<size_t>(KZ_Lib::MODEL3_TEXTURE_MAX));
      for (IDirect3DTexture9* t : state->Textures) ASSERT_EQ(t, nullptr);
    };
  };
  const auto layout = [this] {
    const auto bytes = LayoutNamingTheImage();
    return [this, bytes] {
      Write("images.kzl", bytes);
      const int id = KZL_LoadHere("images.kzl");
      ASSERT_GE(id, 0);
      ASSERT_GT(KZL_Get(id)->Images.size(), 4000u);
      for (const KZL_IMAGE& image : KZL_Get(id)->Images)
        ASSERT_EQ(SysState.ImageTable[image.Handle].Texture, SysState.ImageTable[0].Texture);
    };
  };
  struct Case {
    const char* name;
    size_t bytes;
    std::function<void()> load;
  };
  const Case cases[] = {
      {"an effect naming the image 8 times", kze_test::Build(EffectNamingTheImage(8)).size(), effect(8)},
      {"a model whose 256 texture slots name the image", kzp_test::Build(ModelNamingTheImage(), 2020000).data.size(),
       model()},
      {"a model whose 256 texture slots name an image refused after its rows",
       kzp_test::Build(ModelNamingTheRefusedImage(), 2020000).data.size(), refused()},
      {"a layout naming the image as often as 64 KB holds", LayoutNamingTheImage().size(), layout()},
  };
  const memory_budget::Cost once = ImagesCostOf([] { ASSERT_GE(Image_Load("img\\big.png"), 0); });
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_LE(c.bytes, kFileMax);
    const memory_budget::Cost cost = ImagesCostOf(c.load);
    if (!kBudgetIsMeaningful) continue;
    EXPECT_TRUE(memory_budget::WithinTimeBudget(cost.seconds - once.seconds, kTimeBudget))
        << cost.seconds - once.seconds << " s against " << memory_budget::TimeBudgetHere(kTimeBudget) << " s here now";
    ASSERT_GE(cost.peak_bytes, 0) << "the peak resident set cannot be read here";
    EXPECT_LE(cost.peak_bytes - once.peak_bytes, kMemoryBudget) << cost.peak_bytes / (1 << 20) << " MB";
  }
}

TEST_F(ImageListBudget, ACrateModelNamingItsOwnTextureInEverySlotLeavesTheOtherModelsTheirs) {
  testimg::WriteFile(data_ / "models/crate.png", testimg::Png(4, 4, std::vector<uint32_t>(16, 0xFF806040), true));
  testimg::WriteFile(data_ / "models/skin.png", testimg::Png(2, 2, std::vector<uint32_t>(4, 0xFF204080), true));
  kzp_test::Model crate = kzp_test::Sample();
  crate.textures.assign(255, {1, "crate.png"});
  crate.textures.insert(crate.textures.begin(), {0, ""});
  Write("models/crate.kzp", kzp_test::Build(crate, 2020000).data);
  Write("models/soldier.kzp", kzp_test::Build(kzp_test::Sample(), 2020000).data);
  const std::string folder = data_ / "models";
  const int soldier = ModelLoaded(folder, "soldier.kzp");
  const int crateId = ModelLoaded(folder, "crate.kzp");
  const int second = ModelLoaded(folder, "crate.kzp");
  ASSERT_GE(soldier, 0);
  ASSERT_GE(crateId, 0);
  ASSERT_GE(second, 0);
  IDirect3DTexture9* texture = Model3_StateGet(crateId)->Textures[1];
  ASSERT_NE(texture, nullptr);
  for (int id : {crateId, second})
    for (size_t n = 1; n < 256; ++n) ASSERT_EQ(Model3_StateGet(id)->Textures[n], texture);
  ASSERT_NE(Model3_StateGet(soldier)->Textures[1], nullptr);
  EXPECT_NE(Model3_StateGet(soldier)->Textures[1], texture);
  EXPECT_EQ(Model3_Get(soldier)->Textures[1].Width, 2);

  // Freeing one crate leaves the other its texture, and the soldier its own.
  Model3_SlotReturn(crateId);
  for (size_t n = 1; n < 256; ++n) ASSERT_EQ(Model3_StateGet(second)->Textures[n], texture);
  EXPECT_EQ(imgfile::ReadTexture(texture).At(0, 0), 0xFF806040u);
  EXPECT_EQ(imgfile::ReadTexture(Model3_StateGet(soldier)->Textures[1]).At(0, 0), 0xFF204080u);
}

}  // namespace
