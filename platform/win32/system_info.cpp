// Memory status, processor affinity, CPUID and the operating-system version.
#include <sched.h>
#include <sys/utsname.h>
#include <unistd.h>
#include <win32_sys.h>
#include <win32_test.h>

#include <atomic>
#include <cstdio>
#include <cstring>

namespace {

// Zero means no override; a nonzero mask stored by Win32_AffinityMaskOverride replaces the
// scheduler's answer in GetProcessAffinityMask.
std::atomic<DWORD_PTR> g_affinityOverride{0};

// Reads "Name:   value kB" lines of a /proc file; the values in bytes.
bool ReadKilobytes(const char* file, const char* name, uint64_t* bytes) {
  FILE* f = std::fopen(file, "r");
  if (!f) return false;
  char line[256];
  const size_t nameLength = std::strlen(name);
  bool found = false;
  while (std::fgets(line, sizeof line, f)) {
    unsigned long long kb = 0;
    // The name must start the line and be followed directly by a colon, so "Cached" does not match
    // the "SwapCached:" line; sscanf skips the spaces before the number.
    if (std::strncmp(line, name, nameLength) == 0 && line[nameLength] == ':' &&
        std::sscanf(line + nameLength + 1, "%llu", &kb) == 1) {
      *bytes = static_cast<uint64_t>(kb) * 1024u;
      found = true;
      break;
    }
  }
  std::fclose(f);
  return found;
}

}  // namespace

void GlobalMemoryStatus(LPMEMORYSTATUS status) {
  if (!status) return;
  uint64_t total = 0, avail = 0, swapTotal = 0, swapFree = 0, vmSize = 0;
  ReadKilobytes("/proc/meminfo", "MemTotal", &total);
  // Without MemAvailable the estimate is free plus buffers plus cache; any read that fails leaves
  // its term at zero.
  if (!ReadKilobytes("/proc/meminfo", "MemAvailable", &avail)) {
    uint64_t free = 0, buffers = 0, cached = 0;
    ReadKilobytes("/proc/meminfo", "MemFree", &free);
    ReadKilobytes("/proc/meminfo", "Buffers", &buffers);
    ReadKilobytes("/proc/meminfo", "Cached", &cached);
    avail = free + buffers + cached;
  }
  // Clamping keeps the load below from going negative.
  if (avail > total) avail = total;
  ReadKilobytes("/proc/meminfo", "SwapTotal", &swapTotal);
  ReadKilobytes("/proc/meminfo", "SwapFree", &swapFree);
  ReadKilobytes("/proc/self/status", "VmSize", &vmSize);
  const uint64_t addressSpace = uint64_t{1} << 47;  // user address space of x86-64
  status->dwLength = sizeof(MEMORYSTATUS);
  // Load is the used share in percent after integer division: 3 GiB available of 8 GiB gives 100 -
  // 37 = 63; a zero total gives 0.
  status->dwMemoryLoad = total ? static_cast<DWORD>(100 - avail * 100 / total) : 0;
  status->dwTotalPhys = static_cast<SIZE_T>(total);
  status->dwAvailPhys = static_cast<SIZE_T>(avail);
  status->dwTotalPageFile = static_cast<SIZE_T>(swapTotal);
  status->dwAvailPageFile = static_cast<SIZE_T>(swapFree);
  status->dwTotalVirtual = static_cast<SIZE_T>(addressSpace);
  // Available virtual space is the 2^47 bytes less this process's VmSize, floored at zero.
  status->dwAvailVirtual = static_cast<SIZE_T>(vmSize < addressSpace ? addressSpace - vmSize : 0);
}

void Win32_AffinityMaskOverride(DWORD_PTR mask) { g_affinityOverride.store(mask); }

BOOL GetProcessAffinityMask(HANDLE process, PDWORD_PTR processMask, PDWORD_PTR systemMask) {
  if (process != GetCurrentProcess() || !processMask || !systemMask) return FALSE;
  constexpr int kBits = static_cast<int>(sizeof(DWORD_PTR) * 8);
  DWORD_PTR system = 0;
  long configured = sysconf(_SC_NPROCESSORS_CONF);
  // One bit per configured processor, capped at the width of DWORD_PTR: 6 processors give 0x3F,
  // and a failing sysconf (-1) gives 0.
  for (long i = 0; i < configured && i < kBits; ++i) system |= DWORD_PTR{1} << i;
  // The override's bits are added to the system mask so the process mask stays a subset of it.
  if (DWORD_PTR forced = g_affinityOverride.load()) {
    *processMask = forced;
    *systemMask = system | forced;
    return TRUE;
  }
  cpu_set_t set;
  CPU_ZERO(&set);
  // Pid 0 asks for the calling thread's affinity.
  if (sched_getaffinity(0, sizeof set, &set) != 0) return FALSE;
  DWORD_PTR mask = 0;
  for (int i = 0; i < kBits && i < CPU_SETSIZE; ++i)
    if (CPU_ISSET(i, &set)) mask |= DWORD_PTR{1} << i;
  *processMask = mask;
  *systemMask = system | mask;
  return TRUE;
}

void __cpuid(int cpuInfo[4], int leaf) {
#if defined(__x86_64__)
  unsigned a = 0, b = 0, c = 0, d = 0;
  // ECX is set to 0, so leaves that take a subleaf report subleaf 0.
  __asm__ volatile("cpuid" : "=a"(a), "=b"(b), "=c"(c), "=d"(d) : "a"(static_cast<unsigned>(leaf)), "c"(0u));
  cpuInfo[0] = static_cast<int>(a);
  cpuInfo[1] = static_cast<int>(b);
  cpuInfo[2] = static_cast<int>(c);
  cpuInfo[3] = static_cast<int>(d);
#else
  // Other architectures report all four registers as zero.
  cpuInfo[0] = cpuInfo[1] = cpuInfo[2] = cpuInfo[3] = 0;
#endif
}

BOOL GetVersionExA(LPOSVERSIONINFOA info) {
  // The caller must set dwOSVersionInfoSize to exactly sizeof(OSVERSIONINFOA); any other size
  // fails.
  if (!info || info->dwOSVersionInfoSize != sizeof(OSVERSIONINFOA)) return FALSE;
  unsigned major = 0, minor = 0, build = 0;
  utsname name;
  // A release such as "5.15.0-generic" gives 5, 15 and 0; fields sscanf cannot parse stay 0, as do
  // all three when uname fails.
  if (uname(&name) == 0) std::sscanf(name.release, "%u.%u.%u", &major, &minor, &build);
  info->dwMajorVersion = major;
  info->dwMinorVersion = minor;
  info->dwBuildNumber = build;
  info->dwPlatformId = VER_PLATFORM_LINUX;
  info->szCSDVersion[0] = '\0';
  return TRUE;
}
