// Threads, events and waits over std::thread and condition variables.
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <win32_sys.h>
#include <win32_test.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "win32/ui_internal.h"
#include "win32/win32_handle.h"

namespace kzwin32 {
namespace {

// The pseudo handles of GetCurrentThread and GetCurrentProcess, as on Win32.
HANDLE const kCurrentThread = reinterpret_cast<HANDLE>(static_cast<intptr_t>(-2));
HANDLE const kCurrentProcess = reinterpret_cast<HANDLE>(static_cast<intptr_t>(-1));

// The kernel id of the calling thread, which setpriority accepts for a single thread.
pid_t CurrentTid() { return static_cast<pid_t>(syscall(SYS_gettid)); }

// Waits on cv until ready() holds or the time is up. INFINITE waits without limit.
template <class Ready>
bool WaitFor(std::condition_variable& cv, std::unique_lock<std::mutex>& lock, DWORD milliseconds, Ready ready) {
  if (milliseconds == INFINITE) {
    cv.wait(lock, ready);
    return true;
  }
  // wait_for rechecks ready() on spurious wakeups and returns its final value, so true means ready
  // even at the deadline.
  return cv.wait_for(lock, std::chrono::milliseconds(milliseconds), ready);
}

// Nice values for the Win32 priorities. Threads have their own nice value on Linux.
bool NiceOf(int priority, int* nice) {
  switch (priority) {
    case THREAD_PRIORITY_IDLE: *nice = 19; return true;
    case THREAD_PRIORITY_LOWEST: *nice = 10; return true;
    case THREAD_PRIORITY_BELOW_NORMAL: *nice = 5; return true;
    case THREAD_PRIORITY_NORMAL: *nice = 0; return true;
    case THREAD_PRIORITY_ABOVE_NORMAL: *nice = -5; return true;
    case THREAD_PRIORITY_HIGHEST: *nice = -10; return true;
    case THREAD_PRIORITY_TIME_CRITICAL: *nice = -20; return true;
    default: return false;
  }
}

void ApplyNice(pid_t tid, int nice) {
  // Best effort: raising the priority needs privileges the program usually lacks.
  setpriority(PRIO_PROCESS, static_cast<id_t>(tid), nice);
}

// A thread's handle object: Ended sets exitCode and done once, and a priority set before Started
// records the tid is held in pendingNice.
class ThreadObject : public KernelObject {
 public:
  ThreadObject() : KernelObject(Kind::Thread) {}

  DWORD Wait(DWORD milliseconds) override {
    std::unique_lock<std::mutex> lock(mutex);
    return WaitFor(cv, lock, milliseconds, [this] { return done; }) ? WAIT_OBJECT_0 : WAIT_TIMEOUT;
  }

  void SetPriority(int nice) {
    std::lock_guard<std::mutex> guard(mutex);
    // After the thread ends its tid may already name another thread, so the priority is dropped.
    if (done) return;
    if (tid != 0) {
      ApplyNice(tid, nice);
    } else {
      pendingNice = nice;
      hasPendingNice = true;
    }
  }

  void Started() {
    std::lock_guard<std::mutex> guard(mutex);
    tid = CurrentTid();
    // A priority requested before the thread ran is applied now, on the thread itself.
    if (hasPendingNice) ApplyNice(tid, pendingNice);
  }

  void Ended(unsigned code) {
    std::lock_guard<std::mutex> guard(mutex);
    exitCode = code;
    done = true;
    // Every waiter on the thread is woken; a thread's end is never reset.
    cv.notify_all();
  }

  std::mutex mutex;
  std::condition_variable cv;
  bool done = false;
  // Stays STILL_ACTIVE until the thread's start function returns.
  unsigned exitCode = STILL_ACTIVE;
  pid_t tid = 0;
  bool hasPendingNice = false;
  int pendingNice = 0;
};

class EventObject : public KernelObject {
 public:
  EventObject(bool manual, bool initial) : KernelObject(Kind::Event), manualReset(manual), signalled(initial) {}

  DWORD Wait(DWORD milliseconds) override {
    std::unique_lock<std::mutex> lock(mutex);
    if (!WaitFor(cv, lock, milliseconds, [this] { return signalled; })) return WAIT_TIMEOUT;
    // Auto-reset: the waiter that sees the signal clears it, so one signal releases a single
    // waiter.
    if (!manualReset) signalled = false;
    return WAIT_OBJECT_0;
  }

  void Set(bool on) {
    std::lock_guard<std::mutex> guard(mutex);
    signalled = on;
    if (on) {
      // Manual-reset events wake all waiters, auto-reset events one, since only one can consume
      // the signal.
      if (manualReset)
        cv.notify_all();
      else
        cv.notify_one();
    }
  }

  std::mutex mutex;
  std::condition_variable cv;
  const bool manualReset;
  bool signalled;
};

// Ids count from 1 under a lock and are unrelated to the kernel tid.
unsigned NextThreadId() {
  static std::mutex lock;
  static unsigned next = 1;
  std::lock_guard<std::mutex> guard(lock);
  return next++;
}

}  // namespace
}  // namespace kzwin32

using kzwin32::EventObject;
using kzwin32::KernelObject;
using kzwin32::ThreadObject;

uintptr_t _beginthreadex(void* security, unsigned stackSize, unsigned(__stdcall* start)(void*), void* arg,
                         unsigned initFlags, unsigned* threadId) {
  // A suspended start is not supported and fails with EINVAL like a missing start function.
  if (!start || (initFlags & CREATE_SUSPENDED)) {
    errno = EINVAL;
    return 0;
  }
  // The thread's copy of the shared pointer keeps the object alive after the handle closes; the
  // handle keeps it after the thread ends.
  auto object = std::make_shared<ThreadObject>();
  try {
    std::thread([object, start, arg] {
      // Started runs on the new thread so it records that thread's own tid.
      object->Started();
      object->Ended(start(arg));
    }).detach();
  } catch (...) {
    // std::thread reports a failed start by throwing; the Win32 interface answers 0.
    errno = EAGAIN;
    return 0;
  }
  // The id is assigned only once the thread has been created.
  if (threadId) *threadId = kzwin32::NextThreadId();
  return reinterpret_cast<uintptr_t>(kzwin32::HandleOpen(object));
}

// The main thread waits in steps and shows the message boxes other threads ask for between them:
// the thread it waits for may be waiting for its box.
DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds) {
  std::shared_ptr<KernelObject> object = kzwin32::HandleGet(handle);
  if (!object) return WAIT_FAILED;
  // Other threads block in one call for the whole time.
  if (!kzwin32::OnMainThread()) return object->Wait(milliseconds);
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
  constexpr DWORD kStep = 10;
  for (;;) {
    kzwin32::OtherThreadBoxesShow();
    DWORD step = kStep;
    if (milliseconds != INFINITE) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count();
      // Steps are at most 10 ms and the last one is what remains: 25 ms gives about 10, 10 and 5;
      // time already past gives 0.
      step = left <= 0 ? 0 : static_cast<DWORD>(std::min<long long>(left, kStep));
    }
    const DWORD result = object->Wait(step);
    // A timeout on a short final step ends a timed wait; with INFINITE only a signal or failure
    // ends it.
    if (result != WAIT_TIMEOUT || (milliseconds != INFINITE && step < kStep)) return result;
  }
}

BOOL CloseHandle(HANDLE handle) { return kzwin32::HandleClose(handle) ? TRUE : FALSE; }

HANDLE GetCurrentThread() { return kzwin32::kCurrentThread; }
HANDLE GetCurrentProcess() { return kzwin32::kCurrentProcess; }

BOOL SetThreadPriority(HANDLE thread, int priority) {
  int nice = 0;
  if (!kzwin32::NiceOf(priority, &nice)) return FALSE;
  // The pseudo handle applies the nice value to the calling thread at once, without a handle
  // lookup.
  if (thread == kzwin32::kCurrentThread) {
    kzwin32::ApplyNice(kzwin32::CurrentTid(), nice);
    return TRUE;
  }
  auto object = kzwin32::HandleGetAs<ThreadObject>(thread, KernelObject::Kind::Thread);
  if (!object) return FALSE;
  object->SetPriority(nice);
  return TRUE;
}

// Both always report failure as (DWORD)-1.
DWORD SuspendThread(HANDLE thread) { return static_cast<DWORD>(-1); }
DWORD ResumeThread(HANDLE thread) { return static_cast<DWORD>(-1); }

namespace {
// Null means Sleep uses the real clock; a set function replaces the whole of Sleep.
std::atomic<void (*)(DWORD)> g_sleepOverride{nullptr};
}  // namespace

void Win32_SleepOverride(void (*sleep)(DWORD milliseconds)) { g_sleepOverride.store(sleep, std::memory_order_release); }

void Sleep(DWORD milliseconds) {
  // An override also skips showing other threads' boxes.
  if (void (*sleep)(DWORD) = g_sleepOverride.load(std::memory_order_acquire)) {
    sleep(milliseconds);
    return;
  }
  // The main thread's waits that sleep (for the loader to go idle) show other threads' boxes.
  kzwin32::OtherThreadBoxesShow();
  // Zero only gives up the rest of the time slice.
  if (milliseconds == 0) {
    std::this_thread::yield();
    return;
  }
  if (milliseconds == INFINITE) {
    // An INFINITE sleep never returns.
    for (;;) std::this_thread::sleep_for(std::chrono::hours(24));
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

HANDLE CreateEventA(LPSECURITY_ATTRIBUTES attributes, BOOL manualReset, BOOL initialState, LPCSTR name) {
  // The security attributes and name are ignored; each call makes a new, unnamed event.
  return kzwin32::HandleOpen(std::make_shared<EventObject>(manualReset != FALSE, initialState != FALSE));
}

BOOL SetEvent(HANDLE event) {
  auto object = kzwin32::HandleGetAs<EventObject>(event, KernelObject::Kind::Event);
  if (!object) return FALSE;
  object->Set(true);
  return TRUE;
}

BOOL ResetEvent(HANDLE event) {
  auto object = kzwin32::HandleGetAs<EventObject>(event, KernelObject::Kind::Event);
  if (!object) return FALSE;
  // Clearing the signal wakes no one.
  object->Set(false);
  return TRUE;
}
