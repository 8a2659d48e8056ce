/*
 * Checks the Win32 system-information calls against Linux: memory figures agree, the affinity mask
 * matches sched_getaffinity and can be forced, __cpuid leaf 0 yields a 12-character vendor on
 * x86-64, and GetVersionExA names a Linux platform. The affinity test passes 0 to the override
 * before it ends, so the forced mask does not leak into later tests.
 */
#include <gtest/gtest.h>
#include <sched.h>
#include <win32_test.h>
#include <windows.h>

#include <cstring>
#include <string>

TEST(SystemInfo, MemoryStatusIsConsistent) {
  MEMORYSTATUS status{};
  GlobalMemoryStatus(&status);
  // dwLength starts zeroed, so equality shows GlobalMemoryStatus fills it in itself.
  EXPECT_EQ(status.dwLength, sizeof(MEMORYSTATUS));
  EXPECT_GT(status.dwTotalPhys, 0u);
  EXPECT_GT(status.dwAvailPhys, 0u);
  EXPECT_LE(status.dwAvailPhys, status.dwTotalPhys);
  EXPECT_LE(status.dwMemoryLoad, 100u);
  EXPECT_LE(status.dwAvailVirtual, status.dwTotalVirtual);
}

TEST(SystemInfo, AffinityMaskRealAndForced) {
  DWORD_PTR process = 0, system = 0;
  ASSERT_EQ(GetProcessAffinityMask(GetCurrentProcess(), &process, &system), TRUE);
  cpu_set_t set;
  ASSERT_EQ(sched_getaffinity(0, sizeof set, &set), 0);
  // A DWORD_PTR mask holds at most 64 processors, so a machine with 96 CPUs expects 64 set bits.
  const int expected = CPU_COUNT(&set) < 64 ? CPU_COUNT(&set) : 64;
  EXPECT_EQ(__builtin_popcountll(process), expected);
  EXPECT_EQ(process & ~system, 0u);  // the process runs on processors of the system

  // Binary 101 forces processors 0 and 2; passing 0 below brings back the real mask.
  Win32_AffinityMaskOverride(0b101);
  ASSERT_EQ(GetProcessAffinityMask(GetCurrentProcess(), &process, &system), TRUE);
  EXPECT_EQ(process, 0b101u);
  EXPECT_EQ(process & ~system, 0u);
  Win32_AffinityMaskOverride(0);
  GetProcessAffinityMask(GetCurrentProcess(), &process, &system);
  EXPECT_EQ(__builtin_popcountll(process), expected);

  EXPECT_EQ(GetProcessAffinityMask(GetCurrentProcess(), nullptr, &system), FALSE);
}

TEST(SystemInfo, CpuidVendor) {
  int regs[4] = {-1, -1, -1, -1};
  __cpuid(regs, 0);
#if defined(__x86_64__)
  char vendor[13];
  // The vendor text is assembled from EBX, EDX and ECX, in that order.
  std::memcpy(vendor, &regs[1], 4);
  std::memcpy(vendor + 4, &regs[3], 4);
  std::memcpy(vendor + 8, &regs[2], 4);
  vendor[12] = '\0';
  EXPECT_GE(regs[0], 1);  // highest standard leaf
  EXPECT_EQ(std::strlen(vendor), 12u);
#else
  EXPECT_EQ(regs[0], 0);
#endif
}

TEST(SystemInfo, VersionGivesANonWindowsPlatform) {
  OSVERSIONINFOA info{};
  info.dwOSVersionInfoSize = sizeof info;
  ASSERT_EQ(GetVersionExA(&info), TRUE);
  EXPECT_EQ(info.dwPlatformId, VER_PLATFORM_LINUX);
  EXPECT_NE(info.dwPlatformId, VER_PLATFORM_WIN32_NT);
  EXPECT_GE(info.dwMajorVersion, 2u);
  // 12 is smaller than OSVERSIONINFOA, so the call must refuse the structure.
  info.dwOSVersionInfoSize = 12;
  EXPECT_EQ(GetVersionExA(&info), FALSE);
}
