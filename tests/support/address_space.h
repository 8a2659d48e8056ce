// For tests that run a piece of work in a process of its own with little address space left, so
// that an allocation the size of a hostile file fails there. The sanitizers reserve address space
// of their own: no limit on it can be set under them, and ADDRESS_SPACE_LIMITS is 0.
#pragma once

#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define ADDRESS_SPACE_LIMITS 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define ADDRESS_SPACE_LIMITS 0
#endif
#endif
#ifndef ADDRESS_SPACE_LIMITS
#define ADDRESS_SPACE_LIMITS 1
#endif

// Limits this process's address space to what it maps now and room bytes more; false when what
// it maps cannot be read or the limit cannot be set.
inline bool AddressSpaceLeave(rlim_t room) {
  long pages = 0;
  if (std::FILE* statm = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(statm, "%ld", &pages) != 1) pages = 0;
    std::fclose(statm);
  }
  rlimit limit{};
  limit.rlim_cur = limit.rlim_max = static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE)) + room;
  return pages > 0 && setrlimit(RLIMIT_AS, &limit) == 0;
}
