// The heap limits the platform sets at start-up: a large block comes from the heap and its memory
// stays there when it is freed, so the next one of its size costs no new pages.
#include <gtest/gtest.h>
#include <malloc.h>

#include <cstdlib>
#include <cstring>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define KZ_OWN_ALLOCATOR 1  // the sanitizer's runtime replaces glibc's allocator
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define KZ_OWN_ALLOCATOR 1
#endif
#endif

TEST(HeapLimits, LargeFreedBlockStaysInTheHeap) {
#ifdef KZ_OWN_ALLOCATOR
  GTEST_SKIP() << "the sanitizer's allocator does not take glibc's limits";
#else
  constexpr size_t kBlock = 16u << 20;  // a render target's worth, far above glibc's 128 KiB default
  const struct mallinfo2 start = mallinfo2();
  void* block = std::malloc(kBlock);
  ASSERT_NE(block, nullptr);
  std::memset(block, 1, kBlock);
  const struct mallinfo2 held = mallinfo2();
  EXPECT_EQ(held.hblkhd, start.hblkhd) << "the block was given a map of its own";
  std::free(block);
  const struct mallinfo2 freed = mallinfo2();
  EXPECT_EQ(freed.arena, held.arena) << "the heap was trimmed after the free";
  EXPECT_GE(freed.fordblks, kBlock);
#endif
}
