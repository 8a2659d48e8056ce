// File names read from data files stay inside the data folder: for every reader that takes a
// texture, model or effect name from its file, names that climb out, absolute names and drive
// names are refused with the log line and open nothing, though a loadable file waits at the place
// each would reach; a name with a leading '\' is a name inside the data folder.
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <text_convert.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <map>

#include "core/d3dapp.h"
#include "models/kzb.h"
#include "models/kzo.h"
#include "models/model_mesh.h"
#include "models/obj2.h"
#include "movie_fixture.h"
#include "scene/kzc.h"
#include "scene/kze.h"
#include "scene/kzl_layout.h"
#include "scene/map2.h"
#include "support/image_files.h"
#include "support/kza_builder.h"
#include "support/kzb_builder.h"
#include "support/kzc_builder.h"
#include "support/kze_builder.h"
#include "support/kzo_builder.h"
#include "support/kzp_builder.h"
#include "support/temp_folder.h"

namespace {

// The files opened in the watched folders (each as folder/name) since the last call.
class OpenWatch {
 public:
  explicit OpenWatch(const std::vector<std::string>& folders) : fd_(inotify_init1(IN_NONBLOCK)) {
    for (const std::string& folder : folders) folders_[inotify_add_watch(fd_, folder.c_str(), IN_OPEN)] = folder;
  }
  ~OpenWatch() { close(fd_); }
  OpenWatch(const OpenWatch&) = delete;
  OpenWatch& operator=(const OpenWatch&) = delete;

  bool Ok() const { return fd_ >= 0 && !folders_.empty() && !folders_.count(-1); }
  std::vector<std::string> Opened() {
    std::vector<std::string> files;
    alignas(inotify_event) char buffer[8192];
    for (ssize_t n; (n = read(fd_, buffer, sizeof buffer)) > 0;)
      for (ssize_t at = 0; at < n;) {
        const auto* e = reinterpret_cast<const inotify_event*>(buffer + at);
        if (e->len > 0 && !(e->mask & IN_ISDIR)) files.push_back(folders_[e->wd] + "/" + e->name);
        at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
      }
    return files;
  }

 private:
  int fd_;
  std::map<int, std::string> folders_;
};

std::string Backslashed(std::string path) {
  for (char& c : path)
    if (c == '/') c = '\\';
  return path;
}

template <class B>
std::string Text(const B& bytes) {
  return std::string(bytes.begin(), bytes.end());
}

// The folder of the test (T) holds a/data, the data folder and the current folder of the loads.
// Every name's target holds a loadable file of each kind: T/x, T/a/x and T/abs outside, and inside
// data/C: (where "C:\x" would land, read as a relative name) and data/T (where "\T\abs" lands).
class DataNames : public MovieTest {
 protected:
  void SetUp() override {
    MovieTest::SetUp();
    D3DApp.Active = 1;  // model waits take messages without blocking
    LibDataLoader_Create(&SysState.LibDataLoader);
    data_.MakeFolder("a/data");
    std::snprintf(KZ.DataFolder, sizeof KZ.DataFolder, "%s", (data_ / "a/data").c_str());
    inside_ = "a/data" + data_.path();
    for (const std::string ext : {"png", "kzp", "kze"})
      for (const std::string& at : std::vector<std::string>{"x", "a/x", "abs", "a/data/C:/x", inside_ + "/abs"})
        Put(at + "." + ext, ext);
    if (chdir(KZ.DataFolder) != 0) ADD_FAILURE() << "cannot enter " << KZ.DataFolder;
  }
  void TearDown() override {
    KZC_SceneFree();
    KZL_ClearAll();
    MAP2_Free();
    for (IMAGE_SLOT& slot : Map2Textures) {
      if (slot.Texture) slot.Texture->Release();
      slot = IMAGE_SLOT{};
    }
    kzo_test::SlotsClear();
    KZB_FreeAll();
    for (int n = 0; n < KZB_TEXTURE_MAX; ++n) KZB_TexLoad(0, n, nullptr);
    for (OBJ2_DATA* d : SysState.Obj2DataList) Obj2_DataFree(d);
    for (OBJ2_DRAW* d : SysState.Obj2DrawList) Obj2_DrawFree(d);
    SysState.Obj2DataList.clear();
    SysState.Obj2DrawList.clear();
    MovieTest::TearDown();
  }

  void Put(const std::string& relative, const std::string& ext) {
    if (ext == "png") {
      data_.MakeFolder(std::filesystem::path(relative).parent_path().string());
      ASSERT_TRUE(testimg::WriteFile(data_ / relative, testimg::Png(4, 4, std::vector<uint32_t>(16, ~0u), true)));
    } else if (ext == "kzp") {
      data_.Write(relative, Text(kzp_test::Build(kzp_test::Sample(), 2020000).data));
    } else {
      data_.Write(relative, Text(kze_test::Build(kze_test::Sample(2009110))));
    }
  }

 public:
  // Writes a file into the data folder; its path.
  std::string Data(const std::string& name, const std::string& bytes) {
    data_.Write("a/data/" + name, bytes);
    return data_ / ("a/data/" + name);
  }

 protected:
  std::string inside_;  // data/T below the test's folder
};

struct Reader {
  const char* what;  // the reader, as its refusal names it
  const char* ext;   // the kind of file the name is loaded as
  std::function<void(DataNames&, const std::string& name)> load;
};

TEST_F(DataNames, NamesLeadingOutOfTheDataFolderAreRefusedAndOpenNothing) {
  const std::vector<Reader> readers = {
      {"KZE_Load", "png",
       [](DataNames& t, const std::string& name) {
         kze_test::Effect e = kze_test::Sample(2009110);
         e.textures = {{"", name}};
         e.models = {};
         t.Data("t.kze", Text(kze_test::Build(e)));
         KZE_Load(KZ.DataFolder, "t.kze");
       }},
      {"KZE_Load", "kzp",
       [](DataNames& t, const std::string& name) {
         kze_test::Effect e = kze_test::Sample(2009110);
         e.textures = {};
         e.models = {{"", name}};
         t.Data("t.kze", Text(kze_test::Build(e)));
         KZE_Load(KZ.DataFolder, "t.kze");
       }},
      {"KZB_Load", "png",
       [](DataNames& t, const std::string& name) {
         kzb_test::Object o = kzb_test::Quad();
         o.textures = {name};
         KZB_Load(0, t.Data("t.kzb", Text(kzb_test::Build(o).data)).c_str());
       }},
      {"Obj2_Load", "png",
       [](DataNames& t, const std::string& name) {
         kza_test::Object o;
         o.textures = {{name}};
         o.parts = {kza_test::Part{}};
         o.parts[0].keys = {{kza_test::Key{}}};
         t.Data("t.kza", Text(kza_test::Build(o).data));
         Obj2_Load(KZ.DataFolder, "t.kza");
       }},
      {"KZO_Load", "kzp",
       [](DataNames& t, const std::string& name) {
         kzo_test::Object o;
         o.parts = {kzo_test::Part{}};
         o.parts[0].name = name;
         o.parts[0].keys = {{kzo_test::Key{}}};
         KZO_Load(0, t.Data("t.kzo", Text(kzo_test::Build(o).data)).c_str());
       }},
      {"KZO_PartCopy", "kzp",  // an edit that reloads a part by the name the file gave
       [](DataNames& t, const std::string& name) {
         kzo_test::Object o;
         o.parts = {kzo_test::Part{}, kzo_test::Part{}};
         o.parts[0].name = name;
         for (kzo_test::Part& p : o.parts) p.keys = {{kzo_test::Key{}}};
         KZO_Load(0, t.Data("t.kzo", Text(kzo_test::Build(o).data)).c_str());
         KZO_PartCopy(KZO_Table[0], 1, 2);
       }},
      {"KZO_PartLoad", "png",
       [](DataNames& t, const std::string& name) {
         kzp_test::Model part = kzp_test::Sample();
         part.textures = {{0, ""}, {1, name}};
         t.Data("part.kzp", Text(kzp_test::Build(part, 2020000).data));
         kzo_test::Object o;
         o.parts = {kzo_test::Part{}};
         o.parts[0].keys = {{kzo_test::Key{}}};
         KZO_Load(0, t.Data("t.kzo", Text(kzo_test::Build(o).data)).c_str());
       }},
      {"KZC_Load", "kzp",  // the model list, loaded on the loader thread
       [](DataNames& t, const std::string& name) {
         kzc_test::Scene s;
         s.models = {{"", name}};
         KZC_Load(t.Data("t.kzc", Text(kzc_test::Build(s, 2021000).data)).c_str());
         if (Scene->ModelCount > 0 && Scene->Models[0].ModelId >= 0) Model3_WaitLoaded(Scene->Models[0].ModelId);
       }},
      {"KZC_Load", "kzp",  // the ground
       [](DataNames& t, const std::string& name) {
         kzc_test::Scene s;
         s.ground = name;
         KZC_Load(t.Data("t.kzc", Text(kzc_test::Build(s, 2021000).data)).c_str());
       }},
      {"KZC_Load", "kze",
       [](DataNames& t, const std::string& name) {
         kzc_test::Scene s;
         kzc_test::Effect e;
         e.file = name;
         s.effects = {e};
         KZC_Load(t.Data("t.kzc", Text(kzc_test::Build(s, 2021000).data)).c_str());
       }},
      {"MovieLoad", "kze",
       [](DataNames& t, const std::string& name) {
         kzv_test::Movie m;
         kzv_test::Item effect;
         effect.type = KZV_KEY_EFFECT;
         effect.file = name;
         m.items = {effect};
         MovieLoad(t.Data("t.kzv", Text(kzv_test::Build(m))).c_str());
       }},
      {"KZL_Load", "png",
       [](DataNames& t, const std::string& name) {
         KZL_LAYOUT layout;
         layout.Images.resize(1);
         Utf8_CopyBounded(layout.Images[0].File, sizeof layout.Images[0].File, name.c_str());
         std::vector<uint8_t> bytes;
         KZL_WriteMemory(layout, &bytes);
         KZL_Load(-1, t.Data("t.kzl", Text(bytes)).c_str());
       }},
      {"MAP2_Load", "png",
       [](DataNames& t, const std::string& name) {
         MAP2_DATA* map = MAP2_New();
         map->KindCount = 1;
         Utf8_CopyBounded(map->KindFiles[0], sizeof map->KindFiles[0], name.c_str());
         std::vector<uint8_t> bytes;
         MAP2_WriteMemory(*map, &bytes);
         MAP2_Load(map, t.Data("t.map", Text(bytes)).c_str());
       }},
  };
  const std::string root = data_.path(), data = KZ.DataFolder;
  OpenWatch watch({root, root + "/a", data + "/C:", data_ / inside_});
  ASSERT_TRUE(watch.Ok());
  const std::string outside = "はデータフォルダの外です";
  for (const Reader& reader : readers) {
    const std::string ext = std::string(".") + reader.ext;
    const std::vector<std::string> refused = {"..\\..\\x" + ext, "..\\x" + ext, root + "/abs" + ext, "C:\\x" + ext};
    for (const std::string& name : refused) {
      SCOPED_TRACE(std::string(reader.what) + " " + name);
      log_.Clear();
      reader.load(*this, name);
      EXPECT_EQ(watch.Opened(), std::vector<std::string>{});
      EXPECT_TRUE(log_.Any([&](const std::string& line) {
        return line.rfind("*** Error *** ", 0) == 0 && line.find(reader.what) != std::string::npos &&
               line.find(name) != std::string::npos && line.find(outside) != std::string::npos;
      })) << ::testing::PrintToString(log_.Lines());
    }
    // "\T\abs" is a name inside the data folder: data/T/abs opens, T/abs does not.
    const std::string rooted = Backslashed(root) + "\\abs" + ext;
    SCOPED_TRACE(std::string(reader.what) + " " + rooted);
    log_.Clear();
    reader.load(*this, rooted);
    const std::vector<std::string> opened = watch.Opened();
    EXPECT_NE(std::find(opened.begin(), opened.end(), data_ / (inside_ + "/abs" + ext)), opened.end())
        << ::testing::PrintToString(opened);
    EXPECT_EQ(std::find(opened.begin(), opened.end(), root + "/abs" + ext), opened.end())
        << ::testing::PrintToString(opened);
    EXPECT_FALSE(Logged(outside));
  }
}

}  // namespace
