// What the platform sets up once when a program starts, before main: the heap allocator's limits.
//
// The GL driver allocates and frees blocks of megabytes every frame. With glibc's defaults the heap
// is trimmed back to the system after such a free and grown again on the next frame, which costs a
// brk call and fresh page faults each time. A high trim threshold and a top pad keep the heap's top
// in place; setting them turns off glibc's own rule for raising the mmap threshold, so that
// threshold is set here as well, to the ceiling that rule would reach, so large blocks keep coming
// from the heap instead of a map of their own per allocation.
#include <malloc.h>

namespace {

constexpr int kTrimThreshold = 256 << 20;  // free memory kept at the heap's top before trimming
constexpr int kTopPad = 64 << 20;          // extra asked for whenever the heap grows
constexpr int kMmapThreshold = 32 << 20;   // blocks at least this large get a map of their own

__attribute__((constructor)) void HeapLimitsSet() {
  mallopt(M_MMAP_THRESHOLD, kMmapThreshold);
  mallopt(M_TRIM_THRESHOLD, kTrimThreshold);
  mallopt(M_TOP_PAD, kTopPad);
}

}  // namespace

// Named by the platform library's link options, so every program linking the platform links
// this file (a static library's object is otherwise linked only when something calls into it).
extern "C" void Win32_ProcessStart() {}
