/*
 * Exercises the thread, event and handle layer. Threads started with _beginthreadex run a Job that
 * can block on an event. Priorities become the per-thread nice value, which OwnNice reads back.
 * Events follow manual- or auto-reset rules. Each test creates and closes its own handles. Every
 * test that starts a thread joins it with an infinite wait before its Job goes out of scope.
 * Suspension, suspended starts, and closed, foreign or non-thread handles are all refused.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <windows.h>

#include <atomic>

namespace {

// Linux keeps a nice value per thread, so the id comes from gettid rather than the process. errno
// is cleared because -1 is both a valid nice value and the error return.
int OwnNice() {
  errno = 0;
  return getpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)));
}

struct Job {
  HANDLE go = nullptr;  // the thread waits for it before it finishes
  std::atomic<int> ran{0};
  // -100 lies outside the nice range, so a field the thread never wrote fails the checks below.
  int niceSeen = -100;
  int priorityAfterOwnSet = -100;
};

unsigned __stdcall WaitingJob(void* arg) {
  auto* job = static_cast<Job*>(arg);
  job->ran = 1;
  WaitForSingleObject(job->go, INFINITE);
  job->niceSeen = OwnNice();
  return 7;
}

unsigned __stdcall LowersItself(void* arg) {
  auto* job = static_cast<Job*>(arg);
  SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_LOWEST);
  job->priorityAfterOwnSet = OwnNice();
  return 0;
}

}  // namespace

TEST(Threads, StartWaitsAndJoins) {
  Job job;
  job.go = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  ASSERT_NE(job.go, nullptr);
  unsigned id = 0;
  HANDLE thread = reinterpret_cast<HANDLE>(_beginthreadex(nullptr, 0, WaitingJob, &job, 0, &id));
  ASSERT_NE(thread, nullptr);
  EXPECT_NE(id, 0u);
  // The thread is held by the event: a wait without time gives up at once.
  EXPECT_EQ(WaitForSingleObject(thread, 0), WAIT_TIMEOUT);
  // The thread is still held on the event here, so the nice it reads after release reflects this
  // change.
  EXPECT_EQ(SetThreadPriority(thread, THREAD_PRIORITY_BELOW_NORMAL), TRUE);
  EXPECT_EQ(SetEvent(job.go), TRUE);
  EXPECT_EQ(WaitForSingleObject(thread, INFINITE), WAIT_OBJECT_0);
  EXPECT_EQ(job.ran.load(), 1);
  // Best effort: the priority may only be lowered, never raised, without privileges.
  EXPECT_GE(job.niceSeen, 5);
  // An ended thread stays signalled.
  EXPECT_EQ(WaitForSingleObject(thread, 0), WAIT_OBJECT_0);
  EXPECT_EQ(CloseHandle(thread), TRUE);
  // The first close frees the handle; after that it is unknown, so closing and waiting both fail.
  EXPECT_EQ(CloseHandle(thread), FALSE);
  EXPECT_EQ(WaitForSingleObject(thread, 0), WAIT_FAILED);
  CloseHandle(job.go);
}

TEST(Threads, PriorityOfTheCallingThreadAndBadArguments) {
  Job job;
  HANDLE thread = reinterpret_cast<HANDLE>(_beginthreadex(nullptr, 0, LowersItself, &job, 0, nullptr));
  ASSERT_NE(thread, nullptr);
  ASSERT_EQ(WaitForSingleObject(thread, INFINITE), WAIT_OBJECT_0);
  // THREAD_PRIORITY_LOWEST set from inside the thread must give a nice of 10 or more.
  EXPECT_GE(job.priorityAfterOwnSet, 10);
  EXPECT_EQ(SetThreadPriority(thread, 7), FALSE);  // not a priority value
  CloseHandle(thread);
  EXPECT_EQ(SetThreadPriority(thread, THREAD_PRIORITY_NORMAL), FALSE);  // closed handle
  HANDLE event = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  EXPECT_EQ(SetThreadPriority(event, THREAD_PRIORITY_NORMAL), FALSE);  // not a thread
  CloseHandle(event);
}

TEST(Threads, CannotBeSuspendedOrStartedSuspended) {
  Job job;
  // The event is created set and manual-reset, so the job never blocks and the thread ends on its
  // own.
  job.go = CreateEventA(nullptr, TRUE, TRUE, nullptr);
  HANDLE thread = reinterpret_cast<HANDLE>(_beginthreadex(nullptr, 0, WaitingJob, &job, 0, nullptr));
  ASSERT_NE(thread, nullptr);
  EXPECT_EQ(SuspendThread(thread), static_cast<DWORD>(-1));
  EXPECT_EQ(ResumeThread(thread), static_cast<DWORD>(-1));
  EXPECT_EQ(WaitForSingleObject(thread, INFINITE), WAIT_OBJECT_0);
  CloseHandle(thread);
  CloseHandle(job.go);
  // CREATE_SUSPENDED is refused with 0, as is a null start routine on the next line.
  EXPECT_EQ(_beginthreadex(nullptr, 0, WaitingJob, &job, CREATE_SUSPENDED, nullptr), 0u);
  EXPECT_EQ(_beginthreadex(nullptr, 0, nullptr, nullptr, 0, nullptr), 0u);
}

TEST(Events, ManualAndAutoReset) {
  struct Case {
    BOOL manual;
    BOOL initial;
    DWORD first, second;  // two waits in a row
  };
  const Case cases[] = {
      {FALSE, TRUE, WAIT_OBJECT_0, WAIT_TIMEOUT},  // auto-reset: the first wait consumes it
      {TRUE, TRUE, WAIT_OBJECT_0, WAIT_OBJECT_0},  // manual: stays set
      {FALSE, FALSE, WAIT_TIMEOUT, WAIT_TIMEOUT},
      {TRUE, FALSE, WAIT_TIMEOUT, WAIT_TIMEOUT},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "manual " << c.manual << " initial " << c.initial);
    HANDLE event = CreateEventA(nullptr, c.manual, c.initial, nullptr);
    ASSERT_NE(event, nullptr);
    EXPECT_EQ(WaitForSingleObject(event, 0), c.first);
    EXPECT_EQ(WaitForSingleObject(event, 0), c.second);
    // SetEvent followed by ResetEvent leaves either kind of event unsignalled.
    SetEvent(event);
    ResetEvent(event);
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_TIMEOUT);
    EXPECT_EQ(CloseHandle(event), TRUE);
  }
}

TEST(Events, WakeAWaitingThread) {
  Job job;
  job.go = CreateEventA(nullptr, FALSE, FALSE, "ignored name");
  HANDLE thread = reinterpret_cast<HANDLE>(_beginthreadex(nullptr, 0, WaitingJob, &job, 0, nullptr));
  ASSERT_NE(thread, nullptr);
  SetEvent(job.go);
  EXPECT_EQ(WaitForSingleObject(thread, INFINITE), WAIT_OBJECT_0);
  // The waiting thread took the auto-reset event.
  EXPECT_EQ(WaitForSingleObject(job.go, 0), WAIT_TIMEOUT);
  CloseHandle(thread);
  CloseHandle(job.go);
}

TEST(Handles, UnknownHandlesAreRefused) {
  EXPECT_EQ(WaitForSingleObject(nullptr, INFINITE), WAIT_FAILED);
  int notAHandle = 0;
  EXPECT_EQ(WaitForSingleObject(&notAHandle, 0), WAIT_FAILED);
  EXPECT_EQ(CloseHandle(nullptr), FALSE);
  EXPECT_EQ(CloseHandle(&notAHandle), FALSE);
  EXPECT_EQ(SetEvent(&notAHandle), FALSE);
  // The current-thread pseudo-handle is not a waitable object in this layer.
  EXPECT_EQ(WaitForSingleObject(GetCurrentThread(), 0), WAIT_FAILED);
}
