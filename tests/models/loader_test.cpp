/*
 * Tests the model store's loads, both the queued ones taken by the loader thread and the direct
 * Model3_Load: queue order, refusals of missing or non-file paths, collection held back by a busy
 * queue, failed loads keeping their slots, shutdown with requests queued, the wait's quit and
 * timeout exits, and the choice of reader by extension. Each test starts with a.kzp and b.kzp
 * written by the fixture. Tests that use the thread call LibDataLoader_Create first. Suspend and
 * Resume hold requests in the queue so that the test can act while they wait.
 */
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "core/d3dapp.h"
#include "core/thread_pool.h"
#include "kzp_compare.h"
#include "models/kzp.h"
#include "models/model3_loop.h"
#include "support/kzp_builder.h"
#include "support/model_fixture.h"
#include "support/not_a_file.h"
#include "support/temp_folder.h"

namespace {

class Loader : public ModelTest {
 protected:
  void SetUp() override {
    ModelTest::SetUp();
    D3DApp.Active = 1;  // the waits take messages without blocking
    // a.kzp is written as version 2020000 and b.kzp as 2009000; the last test shows the two
    // versions are read differently.
    Write("a.kzp", kzp_test::Build(kzp_test::Sample(), 2020000).data);
    kzp_test::Model other = kzp_test::Sample();
    // The six entries come back as a PositionCount of 2, which TwoQueuedRequestsLoadInQueueOrder
    // checks.
    other.positions.resize(6);  // two positions only
    other.faces.clear();
    other.skins.resize(2);
    Write("b.kzp", kzp_test::Build(other, 2009000).data);
  }
  void Write(const std::string& name, const std::vector<uint8_t>& bytes) { folder_.Write(name, bytes); }
  // Every test uses the one loader in SysState, the same one that Model3_LoadAsync queues to.
  static LIB_DATA_LOADER* L() { return &SysState.LibDataLoader; }
  // Waits the way the game does; a slow machine may need more than one wait.
  static void Wait(int id) {
    // A slot that is gone, loaded or failed ends the wait; otherwise up to 50 rounds of
    // Model3_WaitLoaded are tried.
    for (int i = 0; i < 50; ++i) {
      Model3_WaitLoaded(id);
      const MODEL3_DATA* m = Model3_Get(id);
      if (!m || m->Loaded.load() || m->LoadFailed.load()) return;
    }
  }
  TempFolder folder_;
};

TEST_F(Loader, QueuedLoadFillsTheSlotAndBecomesReadyAtTheNextPass) {
  LibDataLoader_Create(L());
  const int id = Model3_LoadAsync(folder_.path().c_str(), "a.kzp");
  ASSERT_GE(id, 0);
  const MODEL3_DATA* m = Model3_Get(id);
  Wait(id);
  ASSERT_TRUE(Model3_IsLoaded(id));
  EXPECT_EQ(m->PositionCount, 5);
  EXPECT_EQ(m->MotionCount, 2);
  // The stored path is the folder and the name joined by a backslash.
  EXPECT_EQ(std::string(m->Path), folder_.path() + "\\a.kzp");
  // Loaded and ready are separate: a slot becomes ready only when Model3_ReadyMark runs after it
  // has loaded.
  EXPECT_FALSE(Model3_IsReady(m)) << "ready only at the start of a pass";
  Model3_ReadyMark();
  EXPECT_TRUE(Model3_IsReady(m));
  EXPECT_FALSE(Logged("TimeOut"));
}

TEST_F(Loader, ASavedModelLoadsBackThroughTheLoaderThread) {
  MODEL3_DATA* src = Model3_Get(Model3_Alloc());
  kzp_test::Rich(src);
  ASSERT_TRUE(KZP_Save(src, (folder_ / "rich.kzp").c_str()));
  LibDataLoader_Create(L());
  const int id = Model3_LoadAsync(folder_.path().c_str(), "rich.kzp");
  Wait(id);
  ASSERT_TRUE(Model3_IsLoaded(id));
  kzp_test::ExpectSameStoredFields(*src, *Model3_Get(id));
}

TEST_F(Loader, TwoQueuedRequestsLoadInQueueOrder) {
  LibDataLoader_Create(L());
  // Suspend answers 0 on a running thread, and the matching Resume answers 1; between the two
  // calls, both requests wait in the queue.
  EXPECT_EQ(LibDataLoader_Suspend(L()), 0u);
  const int a = Model3_LoadAsync(folder_.path().c_str(), "a.kzp");
  const int b = Model3_LoadAsync(folder_.path().c_str(), "b.kzp");
  EXPECT_EQ(LibDataLoader_Count(L()), 2);
  EXPECT_FALSE(Model3_IsLoaded(a)) << "nothing is taken while paused";
  EXPECT_EQ(LibDataLoader_Resume(L()), 1u);
  Wait(b);
  ASSERT_TRUE(Model3_IsLoaded(b));
  EXPECT_TRUE(Model3_IsLoaded(a)) << "the first request was done before the second";
  EXPECT_EQ(Model3_Get(a)->PositionCount, 5);
  EXPECT_EQ(Model3_Get(b)->PositionCount, 2);
  // b can read as loaded before its request has left the queue, so the count is polled for up to
  // about a second.
  for (int i = 0; i < 1000 && LibDataLoader_Count(L()) > 0; ++i) Sleep(1);
  EXPECT_EQ(LibDataLoader_Count(L()), 0);
}

TEST_F(Loader, MissingFileIsRefusedWithoutTakingASlot) {
  LibDataLoader_Create(L());
  const int held = Model3_Alloc();
  // One hundred refusals still leave only the held slot, so a refused request takes no slot.
  for (int i = 0; i < 100; ++i) ASSERT_EQ(Model3_LoadAsync(folder_.path().c_str(), "missing.kzp"), -1);
  EXPECT_EQ(Model3_Count(), 1) << "no slot was taken for a refused request";
  EXPECT_EQ(LibDataLoader_Count(L()), 0);
  EXPECT_TRUE(Logged(folder_.path() + "\\missing.kzp を開くことができませんでした。(ファイルがありません)"));
  // A null name is refused by the async entry, and LibDataLoader_Request refuses a null or missing
  // name even for a slot that is held.
  EXPECT_EQ(Model3_LoadAsync(folder_.path().c_str(), nullptr), -1);
  EXPECT_FALSE(LibDataLoader_Request(L(), held, folder_.path().c_str(), nullptr));
  EXPECT_FALSE(LibDataLoader_Request(L(), held, folder_.path().c_str(), "missing.kzp"));
  EXPECT_EQ(LibDataLoader_Count(L()), 0);
  EXPECT_EQ(Model3_Count(), 1);
}

// A folder or a FIFO named like a model is no model: it is refused with the line of a file that
// does not open, on the main thread and on the loader thread, whether it is there when the load is
// asked for or takes the file's place while the request waits in the queue. Nothing waits on it.
TEST_F(Loader, AFolderOrAFifoInPlaceOfAModelIsRefused) {
  // The watchdog is given both paths that become non-files; the test ends by checking that it
  // never fired.
  FifoWatchdog watchdog({folder_ / "Heroine.KZP", folder_ / "Queued.kzp"});
  LibDataLoader_Create(L());
  for (const NotAFile& kind : kNotFiles) {
    SCOPED_TRACE(kind.what);
    const std::string path = folder_ / "Heroine.KZP";
    ASSERT_TRUE(kind.make(path));
    ClearLog();
    EXPECT_EQ(Model3_Load(-1, path.c_str()), -1);
    EXPECT_TRUE(Logged(path + " を開くことができませんでした。")) << ::testing::PrintToString(Lines());
    // Asked of the loader thread (under another case): refused before anything is queued.
    EXPECT_EQ(Model3_LoadAsync(folder_.path().c_str(), "heroine.kzp"), -1);
    EXPECT_EQ(LibDataLoader_Count(L()), 0);

    Write("Queued.kzp", kzp_test::Build(kzp_test::Sample(), 2020000).data);
    // While the loader is suspended, the request stays queued, so the file can be swapped for a
    // non-file before the thread reads it.
    LibDataLoader_Suspend(L());
    const int id = Model3_LoadAsync(folder_.path().c_str(), "Queued.kzp");
    ASSERT_GE(id, 0);
    std::filesystem::remove(folder_ / "Queued.kzp");
    ASSERT_TRUE(kind.make(folder_ / "Queued.kzp"));
    LibDataLoader_Resume(L());
    Wait(id);
    const MODEL3_DATA* m = Model3_Get(id);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->LoadFailed.load(), 1);
    // A failed queued load does not release its slot; only the caller's Model3_Release below does
    // that.
    EXPECT_EQ(m->ReleaseRequested.load(), 0) << "the slot stays with the caller that holds its id";
    EXPECT_TRUE(Logged(folder_.path() + "\\Queued.kzp を開くことができませんでした。"))
        << ::testing::PrintToString(Lines());
    Model3_Release(id);
    // The queue is drained before both paths are removed, so that the next kind can be made at the
    // same names.
    for (int i = 0; i < 5000 && LibDataLoader_Count(L()) > 0; ++i) Sleep(1);
    std::filesystem::remove(path);
    std::filesystem::remove(folder_ / "Queued.kzp");
  }
  EXPECT_FALSE(watchdog.Fired());
}

TEST_F(Loader, CollectionWaitsForAnEmptyQueue) {
  LibDataLoader_Create(L());
  LibDataLoader_Suspend(L());
  // This slot is released before the load is queued, so it is waiting to be collected.
  const int doomed = Model3_Alloc();
  Model3_Release(doomed);
  const int queued = Model3_LoadAsync(folder_.path().c_str(), "a.kzp");
  Model3_Collect();
  EXPECT_NE(Model3_Get(doomed), nullptr) << "nothing is freed while a load is queued";
  LibDataLoader_Resume(L());
  Wait(queued);
  // Collection frees the released slot only once the queue is empty, and it keeps the slot that
  // was loaded.
  for (int i = 0; i < 1000 && LibDataLoader_Count(L()) > 0; ++i) Sleep(1);
  Model3_Collect();
  EXPECT_EQ(Model3_Get(doomed), nullptr);
  EXPECT_NE(Model3_Get(queued), nullptr);
}

TEST_F(Loader, AFailedLoadEndsTheWaitAndKeepsItsSlotForItsOwner) {
  std::vector<uint8_t> cut = kzp_test::Build(kzp_test::Sample(), 2020000).data;
  // Half of a valid file makes the KZP read fail partway through.
  cut.resize(cut.size() / 2);
  Write("cut.kzp", cut);
  LibDataLoader_Create(L());
  const int id = Model3_LoadAsync(folder_.path().c_str(), "cut.kzp");
  Model3_WaitLoaded(id);
  const MODEL3_DATA* m = Model3_Get(id);
  ASSERT_NE(m, nullptr);
  // The wait may return before the thread has marked the failure, so the flag is polled for up to
  // about five seconds.
  for (int i = 0; i < 5000 && !m->LoadFailed.load(); ++i) Sleep(1);
  EXPECT_EQ(m->LoadFailed.load(), 1);
  EXPECT_FALSE(Model3_IsLoaded(id));
  EXPECT_EQ(m->ReleaseRequested.load(), 0);
  EXPECT_FALSE(Logged("TimeOut"));
  EXPECT_TRUE(Logged("cut.kzp"));
  Model3_ReadyMark();
  // A failed slot never becomes ready, even after a ready pass.
  EXPECT_FALSE(Model3_IsReady(m));
}

TEST_F(Loader, ShutdownWithRequestsQueuedStopsTheThreadFirstAndLoadsNone) {
  // The pool creates the lock and deletes it, as at start-up and shutdown. A loader thread left
  // from the program's start polls the lock, so it stops before the lock is renewed.
  LibDataLoader_Destroy(L());
  // Destroy leaves the state STOPPED; it is set back to IDLE so that Create starts a thread again.
  L()->State.store(KZ_Lib::LOADER_IDLE);
  DeleteCriticalSection(&KZ.Model3Lock);
  KZ_Lib::ThreadPool pool;
  pool.ThreadPool_Create();
  LibDataLoader_Create(L());
  LibDataLoader_Suspend(L());
  const int a = Model3_LoadAsync(folder_.path().c_str(), "a.kzp");
  const int b = Model3_LoadAsync(folder_.path().c_str(), "b.kzp");
  // With requests still queued, Stop leaves the thread running.
  LibDataLoader_Stop(L());
  EXPECT_EQ(L()->State.load(), KZ_Lib::LOADER_RUNNING) << "a stop with queued requests does nothing";

  ClearLog();
  // Destroy joins the thread and empties the queue, and it logs the wait line before the end line.
  LibDataLoader_Destroy(L());
  EXPECT_EQ(L()->State.load(), KZ_Lib::LOADER_STOPPED);
  EXPECT_EQ(L()->Thread, nullptr) << "joined";
  EXPECT_TRUE(L()->Queue.empty());
  const std::vector<std::string> lines = Lines();
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[0], "LibDataLoader 終了待ち");
  EXPECT_EQ(lines[1], "LibDataLoader 終了");
  pool.ThreadPool_Destroy();  // deletes Model3Lock; no thread can take it any more
  // The queued requests are dropped at shutdown and never loaded.
  EXPECT_FALSE(Model3_IsLoaded(a));
  EXPECT_FALSE(Model3_IsLoaded(b));
  // The lock is set up again after the pool deleted it.
  InitializeCriticalSection(&KZ.Model3Lock);
}

TEST_F(Loader, StartTwiceAndPauseWithoutThread) {
  // The program's start runs the loader; once stopped it has no thread.
  LibDataLoader_Destroy(L());
  L()->State.store(KZ_Lib::LOADER_IDLE);
  // With no thread, Suspend answers (DWORD)-1.
  EXPECT_EQ(LibDataLoader_Suspend(L()), static_cast<DWORD>(-1));
  LibDataLoader_Create(L());
  const HANDLE thread = L()->Thread;
  // Start on a loader that already has a thread only logs an error.
  LibDataLoader_Start(L());
  EXPECT_TRUE(Logged("*** エラー *** 既にHANDLE作成済み"));
  LibDataLoader_Create(L());
  EXPECT_EQ(L()->Thread, thread) << "the running thread is kept";
  // With an empty queue, Stop takes the loader to STOPPED.
  LibDataLoader_Stop(L());
  EXPECT_EQ(L()->State.load(), KZ_Lib::LOADER_STOPPED);
}

TEST_F(Loader, WaitStopsOnQuitAndPostsItAgain) {
  const int id = Model3_Alloc();  // never loads
  // The quit is queued before the wait starts; the wait must end on it without a timeout and post
  // it again, exit code 3 included.
  PostQuitMessage(3);
  Model3_WaitLoaded(id);
  EXPECT_FALSE(Logged("TimeOut"));
  MSG msg;
  ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.message, static_cast<UINT>(WM_QUIT));
  EXPECT_EQ(msg.wParam, 3u);
}

TEST_F(Loader, WaitTimesOutAfter600IdlePasses) {
  const int id = Model3_Alloc();
  // An allocated slot that is never loaded runs the wait to its limit, and the timeout line names
  // the slot's id.
  Model3_WaitLoaded(id);
  EXPECT_TRUE(Logged("*** Error *** Model3 Load TimeOut:" + std::to_string(id)));
  // An invalid id is passed too; the test only needs the call to return.
  Model3_WaitLoaded(-1);
}

class LoadByExtension : public Loader {};

TEST_F(LoadByExtension, ReadersArePickedByExtension) {
  folder_.Write("plain", "no extension");
  folder_.Write("notes.txt", "no reader");
  folder_.Write("MODEL.X", "not an x file");
  folder_.Write("Upper.KZP", std::string());
  // A file with no known reader still gives a new loaded model, one with two bones.
  const int plain = Model3_Load(-1, (folder_ / "plain").c_str());
  ASSERT_GE(plain, 0);
  EXPECT_TRUE(Model3_IsLoaded(plain)) << "no reader: a loaded new model";
  EXPECT_EQ(Model3_Get(plain)->BoneCount, 2);
  EXPECT_GE(Model3_Load(-1, (folder_ / "notes.txt").c_str()), 0);
  // The extension is matched in any case, so MODEL.X goes to the X reader, which rejects the text.
  EXPECT_EQ(Model3_Load(-1, (folder_ / "MODEL.X").c_str()), -1) << "read by the DirectX reader";
  EXPECT_TRUE(Logged("MODEL.X")) << "the X reader's refusal";
  // An empty file with an upper-case KZP extension goes to the KZP reader, which fails on it.
  EXPECT_EQ(Model3_Load(-1, (folder_ / "Upper.KZP").c_str()), -1) << "the KZP reader, any case";
  EXPECT_TRUE(Logged("Upper.KZP"));
}

TEST_F(LoadByExtension, AFailedLoadIntoANewSlotGivesItBackAtOnce) {
  folder_.Write("bad.kzp", "KZP");
  struct Case {
    const char* what;
    std::string path;
  };
  const Case cases[] = {
      {"a file cut short", folder_ / "bad.kzp"}, {"a missing file", folder_ / "gone.kzp"}, {"no name", ""}};
  const int kept = Model3_Alloc();
  for (const Case& c : cases) {
    EXPECT_EQ(Model3_Load(-1, c.path.c_str()), -1) << c.what;
    // Slot 0 is kept, and each failed load gives slot 1 back: the count stays 2 and Get(1) is
    // null.
    ASSERT_EQ(Model3_Count(), 2) << c.what << ": the slot given back is the one the next load takes";
    EXPECT_EQ(Model3_Get(1), nullptr) << c.what;
    EXPECT_NE(Model3_Get(kept), nullptr) << c.what;
  }
  // The slot goes to the next model with a state of its own size.
  EXPECT_EQ(Model3_Load(-1, (folder_ / "a.kzp").c_str()), 1);
  EXPECT_TRUE(Model3_IsLoaded(1));
  // The model that reuses slot 1 gets bone matrices sized to its own bone count.
  EXPECT_EQ(Model3_StateGet(1)->BoneMatrices.size(), static_cast<size_t>(Model3_Get(1)->BoneCount));
}

TEST_F(LoadByExtension, EmptyAndMissingPaths) {
  const int id = Model3_Alloc();
  // An empty name shows a message box and leaves the allocated slot in place.
  EXPECT_EQ(Model3_Load(id, ""), -1);
  ASSERT_EQ(Boxes().size(), 1u);
  EXPECT_EQ(Boxes()[0], "ファイル名が指定されていません。");
  EXPECT_EQ(Model3_Get(id)->ReleaseRequested.load(), 0) << "the slot stays allocated";

  // A file gone by the time it is read: the slot stays with the holder of its id, failed, so no
  // later model takes it while that id still names it.
  const std::string missing = folder_ / "gone.kzp";
  EXPECT_EQ(Model3_Load(id, missing.c_str()), -1);
  EXPECT_TRUE(Logged(missing + " を開くことができませんでした。"));
  EXPECT_EQ(Model3_Get(id)->ReleaseRequested.load(), 0);
  EXPECT_EQ(Model3_Get(id)->LoadFailed.load(), 1);
  // A failed slot that has not been released survives collection, and Alloc hands out a different
  // id.
  Model3_Collect();
  ASSERT_NE(Model3_Get(id), nullptr);
  EXPECT_NE(Model3_Alloc(), id);
  Model3_Release(id);
  Model3_Collect();
  EXPECT_EQ(Model3_Get(id), nullptr) << "released by its holder, it is collected";
  // An id that was never allocated is refused with -1.
  EXPECT_EQ(Model3_LoadFile(12345, folder_.path().c_str(), "a.kzp"), -1);
}

TEST_F(LoadByExtension, OldVersionsCastShadowsFromEveryMaterial) {
  kzp_test::Model m = kzp_test::Sample();
  // Both materials are saved with shadowCaster set to 0.
  m.materials[0].shadowCaster = 0;
  m.materials[1].shadowCaster = 0;
  Write("old.kzp", kzp_test::Build(m, 2009000).data);
  Write("new.kzp", kzp_test::Build(m, 2020000).data);
  const MODEL3_DATA* old = Model3_Get(Model3_Load(-1, (folder_ / "old.kzp").c_str()));
  const MODEL3_DATA* cur = Model3_Get(Model3_Load(-1, (folder_ / "new.kzp").c_str()));
  ASSERT_NE(old, nullptr);
  ASSERT_NE(cur, nullptr);
  // The 2009000 file reads the flag back as 1, while the 2020000 file keeps 0.
  EXPECT_EQ(old->Materials[1].ShadowCaster, 1);
  EXPECT_EQ(cur->Materials[1].ShadowCaster, 0);
}

}  // namespace
