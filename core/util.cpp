// Utilities of the Direct3D application frame.
#include "core/util.h"

#include <text_convert.h>
#include <win32_file.h>

#include <cctype>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

// ---- CGrowArray ----

CGrowArray::CGrowArray(int pointerMode, int elementSize)
    : PointerMode(pointerMode), ElementSize(pointerMode ? static_cast<int>(sizeof(void*)) : elementSize) {}

// Items comes from realloc, so free is the matching release; in pointer mode the objects pointed
// to are not freed.
CGrowArray::~CGrowArray() { std::free(Items); }

HRESULT CGrowArray::Add(void* item) {
  // A zero or negative element size in copy mode makes every Add fail.
  if (ElementSize <= 0) return E_FAIL;
  // Copy mode reads ElementSize bytes from item, so null is refused there, while pointer mode
  // stores a null pointer as an ordinary value.
  if (!PointerMode && !item) return E_FAIL;
  if (Count == Capacity) {
    // Capacity grows 16, then 32, then 64, doubling each time the array is full.
    const int grown = Capacity == 0 ? 16 : Capacity * 2;
    // Checks that the doubled count stays within int and that its byte size stays within size_t
    // before asking realloc.
    if (Capacity > INT_MAX / 2 || static_cast<size_t>(grown) > SIZE_MAX / static_cast<size_t>(ElementSize))
      return E_OUTOFMEMORY;
    void* bigger = std::realloc(Items, static_cast<size_t>(grown) * static_cast<size_t>(ElementSize));
    // On failure realloc leaves Items in place and still owned, so the existing elements survive.
    if (!bigger) return E_OUTOFMEMORY;
    Items = bigger;
    Capacity = grown;
  }
  char* slot = static_cast<char*>(Items) + static_cast<size_t>(Count) * static_cast<size_t>(ElementSize);
  // Pointer mode stores the pointer value itself; copy mode stores the ElementSize bytes that item
  // points to.
  if (PointerMode)
    std::memcpy(slot, &item, sizeof item);
  else
    std::memcpy(slot, item, static_cast<size_t>(ElementSize));
  ++Count;
  return S_OK;
}

void* CGrowArray::Get(int index) {
  if (index < 0 || index >= Count) return nullptr;
  char* slot = static_cast<char*>(Items) + static_cast<size_t>(index) * static_cast<size_t>(ElementSize);
  // In copy mode the result points into Items and is valid only until an Add moves the buffer or a
  // RemoveAt shifts the elements.
  if (!PointerMode) return slot;
  void* stored;
  std::memcpy(&stored, slot, sizeof stored);
  return stored;
}

bool CGrowArray::Contains(const void* item) const {
  for (int i = 0; i < Count; ++i) {
    const char* slot = static_cast<const char*>(Items) + static_cast<size_t>(i) * static_cast<size_t>(ElementSize);
    if (PointerMode) {
      const void* stored;
      std::memcpy(&stored, slot, sizeof stored);
      if (stored == item) return true;
    } else if (item && std::memcmp(slot, item, static_cast<size_t>(ElementSize)) == 0) {
      return true;
    }
  }
  return false;
}

HRESULT CGrowArray::RemoveAt(int index) {
  if (index < 0 || index >= Count) return E_INVALIDARG;
  char* slot = static_cast<char*>(Items) + static_cast<size_t>(index) * static_cast<size_t>(ElementSize);
  // Later elements shift down one place and keep their order: removing index 1 of 4 moves 2
  // elements; Capacity never shrinks.
  std::memmove(slot, slot + ElementSize, static_cast<size_t>(Count - index - 1) * static_cast<size_t>(ElementSize));
  --Count;
  return S_OK;
}

// ---- Strings ----

HRESULT Str_CopyN(char* dest, const char* source, int count) {
  // count is the full size of dest, terminator included.
  if (!dest || !source || count < 1) return E_INVALIDARG;
  Utf8_CopyBounded(dest, static_cast<size_t>(count), source);
  return S_OK;
}

HRESULT Str_CopyNA(char* dest, const char* source, int count) { return Str_CopyN(dest, source, count); }

HRESULT Str_ToWideN(WCHAR* dest, const char* source, int destChars) {
  if (!dest || !source || destChars < 1) return E_INVALIDARG;
  // With -1 the terminator is converted too; text that does not fit with its terminator makes the
  // call return 0, which becomes E_FAIL.
  const int result = MultiByteToWideChar(CP_ACP, 0, source, -1, dest, destChars);
  // Terminated even after a failed conversion, which may leave dest full and unterminated.
  dest[destChars - 1] = 0;
  return result == 0 ? E_FAIL : S_OK;
}

HRESULT Str_ToWide(WCHAR* dest, const char* source, int destBytes) {
  if (!dest || !source || destBytes < static_cast<int>(sizeof(WCHAR))) return E_INVALIDARG;
  // The byte size is halved and rounded down: 9 bytes hold 4 characters.
  return Str_ToWideN(dest, source, destBytes / static_cast<int>(sizeof(WCHAR)));
}

HRESULT Str_FromWide(char* dest, const WCHAR* source, int destBytes) {
  if (!dest || !source || destBytes < 1) return E_INVALIDARG;
  // Measuring pass, with the terminator counted: L"abc" needs 4 bytes.
  const int needed = WideCharToMultiByte(CP_ACP, 0, source, -1, nullptr, 0, nullptr, nullptr);
  if (needed <= 0) {
    dest[0] = '\0';
    return E_FAIL;
  }
  // The full text goes into a buffer of exactly that size before the bounded copy into dest.
  std::vector<char> text(static_cast<size_t>(needed));
  WideCharToMultiByte(CP_ACP, 0, source, -1, text.data(), needed, nullptr, nullptr);
  // What does not fit is cut at a character boundary, and the call fails.
  Utf8_CopyBounded(dest, static_cast<size_t>(destBytes), text.data());
  // destBytes 3 with L"abc" leaves "ab" in dest and returns E_FAIL.
  return needed <= destBytes ? S_OK : E_FAIL;
}

// ---- GUIDs ----

HRESULT Guid_ToText(REFGUID guid, char* text, int size) {
  // A null or empty buffer gives E_FAIL here rather than E_INVALIDARG.
  if (!text || size < 1) return E_FAIL;
  const int n = std::snprintf(text, static_cast<size_t>(size), "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                              guid.Data1, guid.Data2, guid.Data3, guid.Data4[0], guid.Data4[1], guid.Data4[2],
                              guid.Data4[3], guid.Data4[4], guid.Data4[5], guid.Data4[6], guid.Data4[7]);
  // The text takes 38 characters plus the terminator, so any size below 39 truncates it and fails.
  return (n < 0 || n >= size) ? E_FAIL : S_OK;
}

HRESULT Guid_FromText(const char* text, GUID* guid) {
  if (!guid) return E_FAIL;
  // Cleared up front so that every failure path returns the zero GUID.
  std::memset(guid, 0, sizeof *guid);
  if (!text) return E_FAIL;
  unsigned int field[11] = {};
  int end = -1;
  // %n records the offset past the closing brace and is left at -1 when the brace is missing;
  // anything after the brace is not examined.
  const int read = std::sscanf(text, "{%8X-%4X-%4X-%2X%2X-%2X%2X%2X%2X%2X%2X}%n", &field[0], &field[1], &field[2],
                               &field[3], &field[4], &field[5], &field[6], &field[7], &field[8], &field[9], &field[10],
                               &end);
  // All fields and the closing brace. Inside the braces only digits and separators: sscanf would
  // also take blanks, "0x" and signs ("-1" read as 0xFFFFFFFF).
  if (read != 11 || end < 0) return E_FAIL;
  // Checks each character between the braces; a '-' following '{' or another '-' stands where a
  // field's digits begin, so it can only be a sign.
  for (int i = 1; i < end - 1; ++i) {
    const char c = text[i];
    if (!std::isxdigit(static_cast<unsigned char>(c)) && c != '-') return E_FAIL;
    if (c == '-' && (text[i - 1] == '{' || text[i - 1] == '-')) return E_FAIL;
  }
  // The field ranges are checked before the values are narrowed into the GUID.
  if (field[1] > 0xFFFF || field[2] > 0xFFFF) return E_FAIL;
  for (int i = 3; i < 11; ++i)
    if (field[i] > 0xFF) return E_FAIL;
  guid->Data1 = field[0];
  guid->Data2 = static_cast<uint16_t>(field[1]);
  guid->Data3 = static_cast<uint16_t>(field[2]);
  for (int i = 0; i < 8; ++i) guid->Data4[i] = static_cast<uint8_t>(field[3 + i]);
  return S_OK;
}

// ---- Application timer ----

namespace {

// Times are counter ticks when the performance counter is in use and seconds otherwise;
// TicksPerSecond turns either into seconds.
struct TimerState {
  // The counter choice is made once, on the first call, and kept for the life of the program.
  bool decided = false;
  bool usesCounter = false;
  LONGLONG frequency = 1;
  bool stopped = false;
  // Counter ticks, or seconds without a counter.
  double stopTime = 0.0;
  double lastElapsed = 0.0;
  double base = 0.0;
};
// One timer shared by every caller of Util_Timer, with no locking.
TimerState g_timer;

double TimerNow() {
  if (g_timer.usesCounter) {
    LARGE_INTEGER count{};
    QueryPerformanceCounter(&count);
    return static_cast<double>(count.QuadPart);
  }
  // Without a counter, timeGetTime milliseconds are scaled to seconds, so perSecond is 1.
  return timeGetTime() * 0.001;
}

double TicksPerSecond() { return g_timer.usesCounter ? static_cast<double>(g_timer.frequency) : 1.0; }

}  // namespace

float Util_Timer(int command) {
  if (!g_timer.decided) {
    LARGE_INTEGER frequency{};
    // A zero frequency also counts as no counter.
    g_timer.usesCounter = QueryPerformanceFrequency(&frequency) && frequency.QuadPart > 0;
    g_timer.frequency = g_timer.usesCounter ? frequency.QuadPart : 1;
    g_timer.decided = true;
  }
  // While stopped, time stands at the stop time for every command but start and absolute time.
  const double now = (g_timer.stopped && command != TIMER_START && command != TIMER_GETABSOLUTETIME) ? g_timer.stopTime
                                                                                                     : TimerNow();
  const double perSecond = TicksPerSecond();
  switch (command) {
    case TIMER_RESET:
      // RESET restarts both app time and elapsed time from now and clears any stop.
      g_timer.base = now;
      g_timer.lastElapsed = now;
      g_timer.stopTime = 0.0;
      g_timer.stopped = false;
      return 0.0f;
    case TIMER_START:
      // The stopped span is added to base so that app time leaves out the pause: stopped at 10 s
      // and started at 13 s, base moves 3 s later.
      if (g_timer.stopped) g_timer.base += now - g_timer.stopTime;
      g_timer.stopTime = 0.0;
      g_timer.lastElapsed = now;
      g_timer.stopped = false;
      return 0.0f;
    case TIMER_STOP:
      // A second STOP keeps the first stop time.
      if (!g_timer.stopped) {
        g_timer.stopTime = now;
        g_timer.lastElapsed = now;
        g_timer.stopped = true;
      }
      return 0.0f;
    // Moves the frozen time on by a tenth of a second in ticks, 1,000,000 with a 10 MHz counter;
    // it only shows while stopped, since START clears stopTime and STOP sets it anew.
    case TIMER_ADVANCE: g_timer.stopTime += perSecond / 10.0; return 0.0f;
    // Absolute time ignores both the stop and base.
    case TIMER_GETABSOLUTETIME: return static_cast<float>(now / perSecond);
    case TIMER_GETAPPTIME: return static_cast<float>((now - g_timer.base) / perSecond);
    case TIMER_GETELAPSEDTIME: {
      // Measured from the previous elapsed query, start, stop or reset; while stopped it is 0
      // unless TIMER_ADVANCE moved stopTime, whose step is then reported once.
      const double elapsed = (now - g_timer.lastElapsed) / perSecond;
      g_timer.lastElapsed = now;
      return static_cast<float>(elapsed);
    }
    // An unknown command gives -1.
    default: return -1.0f;
  }
}

void Util_Empty() {}

// ---- Media and readme ----

namespace {

// Existence is tested by opening for reading, so a file that exists but cannot be read is treated
// as absent.
bool Opens(const char* path) {
  FILE* f = Win32_OpenFile(path, "rb");
  if (!f) return false;
  std::fclose(f);
  return true;
}

// Copies text into out when it fits whole.
bool CopyWhole(char* out, int size, const std::string& text) {
  // The terminator has to fit: "abc" needs size 4.
  if (text.size() + 1 > static_cast<size_t>(size)) return false;
  std::memcpy(out, text.c_str(), text.size() + 1);
  return true;
}

// The text before the last backslash, or false without one.
bool CutAtLastBackslash(const std::string& path, std::string* head) {
  const size_t cut = path.rfind('\\');
  if (cut == std::string::npos) return false;
  *head = path.substr(0, cut);
  return true;
}

const char kSdkKey[] = "Software\\Microsoft\\DirectX SDK";
const char kSdkValue[] = "DX9SDK Samples Path";

// The SDK samples folder from the registry; false when it is not registered.
bool SdkSamplesPath(char* out, DWORD size) {
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kSdkKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  DWORD type = 0, bytes = size;
  // A value longer than the buffer fails the query, so it counts as not registered.
  const LONG result = RegQueryValueExA(key, kSdkValue, nullptr, &type, reinterpret_cast<BYTE*>(out), &bytes);
  RegCloseKey(key);
  if (result != ERROR_SUCCESS || type != REG_SZ || bytes == 0) return false;
  // Forced terminator, since a stored string may lack one within the bytes read.
  out[size - 1] = '\0';
  return true;
}

}  // namespace

HRESULT Util_SdkMediaFolder(char* out, int size) {
  if (!out || size < 1) return E_INVALIDARG;
  char path[MAX_PATH] = {};
  if (!SdkSamplesPath(path, sizeof path)) return E_FAIL;
  // A folder too long for out yields E_INVALIDARG rather than E_FAIL.
  return CopyWhole(out, size, std::string(path) + "\\Media\\") ? S_OK : E_INVALIDARG;
}

HRESULT Util_MediaPathFind(char* out, int size, const char* name) {
  if (!out || !name || size < 1) return E_INVALIDARG;
  char full[MAX_PATH];
  LPSTR filePart = nullptr;
  // Relative names resolve against the current folder; a name ending in a separator has no file
  // part and is refused.
  const DWORD length = GetFullPathNameA(name, sizeof full, full, &filePart);
  if (length == 0 || length >= sizeof full || !filePart) return E_FAIL;
  const std::string bare = filePart;

  // For "data\\wood.bmp": the full path, then "wood.bmp" in the current folder, then the media
  // folder (which already ends in a backslash) followed by "wood.bmp".
  std::string candidates[3] = {full, bare, std::string()};
  char media[MAX_PATH];
  const int count = SUCCEEDED(Util_SdkMediaFolder(media, sizeof media)) ? 3 : 2;
  if (count == 3) candidates[2] = std::string(media) + bare;
  for (int i = 0; i < count; ++i) {
    if (!Opens(candidates[i].c_str())) continue;
    // The first candidate that opens settles the call; if it is too long for out the result is
    // E_FAIL and later candidates are not tried.
    return CopyWhole(out, size, candidates[i]) ? S_OK : E_FAIL;
  }
  // out is left holding the name, cut to size, together with the not-found code.
  Str_CopyN(out, name, size);
  return HRESULT_FROM_WIN32_FILE_NOT_FOUND;
}

void Util_ReadmeOpen(HWND owner, const char* sampleName) {
  std::string candidates[4];
  int count = 0;
  char sdk[MAX_PATH] = {};
  if (SdkSamplesPath(sdk, sizeof sdk)) {
    char path[MAX_PATH];
    // A registered SDK gives exactly this one candidate; the folders around the program are then
    // not searched.
    const int n = std::snprintf(path, sizeof path, "%s\\C++\\%s\\readme.txt", sdk, sampleName ? sampleName : "");
    if (n > 0 && static_cast<size_t>(n) < sizeof path) candidates[count++] = path;
  } else {
    char module[MAX_PATH];
    const DWORD length = GetModuleFileNameA(nullptr, module, sizeof module);
    std::string folder, parent, grandparent;
    // For X\\bin\\Game.exe: folder X\\bin, program Game and parent X, giving X\\Game\\readme.txt,
    // X\\bin\\readme.txt, X\\readme.txt and, if X contains a backslash, the readme one level
    // above: at most four, the size of the array.
    if (length > 0 && length < sizeof module && CutAtLastBackslash(module, &folder)) {
      std::string program = std::string(module).substr(folder.size() + 1);
      const size_t dot = program.rfind('.');
      if (dot != std::string::npos) program.resize(dot);
      const bool hasParent = CutAtLastBackslash(folder, &parent);
      if (hasParent) candidates[count++] = parent + "\\" + program + "\\readme.txt";
      candidates[count++] = folder + "\\readme.txt";
      if (hasParent) {
        candidates[count++] = parent + "\\readme.txt";
        if (CutAtLastBackslash(parent, &grandparent)) candidates[count++] = grandparent + "\\readme.txt";
      }
    }
  }
  for (int i = 0; i < count; ++i) {
    // Candidates of MAX_PATH characters or more are skipped.
    if (candidates[i].size() >= MAX_PATH || !Opens(candidates[i].c_str())) continue;
    HINSTANCE result = ShellExecuteA(owner, "open", candidates[i].c_str(), nullptr, nullptr, SW_SHOWNORMAL);
    // A value above 32 means the shell opened it; if the first file that opens cannot be shown,
    // the search stops and the warning follows.
    if (reinterpret_cast<INT_PTR>(result) > 32) return;
    break;
  }
  // Shown too when no candidate was built, for instance a module path without a backslash.
  MessageBoxA(owner, "Could not find readme.txt", "DirectX SDK Sample", MB_ICONWARNING | MB_OK);
}

// ---- Registry ----

namespace {

// Reads a value of the expected type; returns 1 read, 0 unreadable, -1 of another type.
int ReadValue(HKEY key, const char* name, DWORD expectedType, void* data, DWORD size) {
  DWORD type = 0;
  DWORD bytes = size;
  // Any failed query, including one whose value is larger than size bytes, is treated as
  // unreadable and leads the callers to their default.
  if (RegQueryValueExA(key, name, nullptr, &type, static_cast<BYTE*>(data), &bytes) != ERROR_SUCCESS) return 0;
  // data already holds the queried bytes even when the type is wrong.
  return type == expectedType ? 1 : -1;
}

}  // namespace

HRESULT Reg_IntRead(HKEY key, const char* name, int* value, int defaultValue) {
  if (!value) return E_INVALIDARG;
  DWORD stored = 0;
  const int read = ReadValue(key, name, REG_DWORD, &stored, sizeof stored);
  if (read == 0) {
    *value = defaultValue;
    return S_OK;
  }
  if (read < 0) return E_FAIL;
  *value = static_cast<int>(stored);
  return S_OK;
}

HRESULT Reg_BoolRead(HKEY key, const char* name, bool* value, bool defaultValue) {
  if (!value) return E_INVALIDARG;
  int stored = 0;
  // The default is passed as 0 or 1; any nonzero stored value such as 2 reads as true, and on
  // E_FAIL *value is left unchanged.
  const HRESULT result = Reg_IntRead(key, name, &stored, defaultValue ? 1 : 0);
  if (SUCCEEDED(result)) *value = stored != 0;
  return result;
}

HRESULT Reg_GuidRead(HKEY key, const char* name, GUID* value, REFGUID defaultValue) {
  if (!value) return E_INVALIDARG;
  GUID stored{};
  // A binary value shorter than 16 bytes succeeds with the remaining bytes zero; a longer one is
  // unreadable and gives the default.
  const int read = ReadValue(key, name, REG_BINARY, &stored, sizeof stored);
  if (read == 0) {
    *value = defaultValue;
    return S_OK;
  }
  if (read < 0) return E_FAIL;
  *value = stored;
  return S_OK;
}

HRESULT Reg_TextRead(HKEY key, const char* name, char* value, DWORD size, const char* defaultValue) {
  if (!value || size == 0) return E_INVALIDARG;
  const int read = ReadValue(key, name, REG_SZ, value, size);
  if (read == 0) {
    Utf8_CopyBounded(value, size, defaultValue);
    return S_OK;
  }
  // Terminates whatever the query left in value, on success and on a type mismatch alike.
  value[size - 1] = '\0';
  return read < 0 ? E_FAIL : S_OK;
}

HRESULT Reg_IntWrite(HKEY key, const char* name, int value) {
  // Negative values keep their bits: -1 becomes 0xFFFFFFFF and reads back as -1.
  const DWORD stored = static_cast<DWORD>(value);
  return RegSetValueExA(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&stored), sizeof stored) == ERROR_SUCCESS
             ? S_OK
             : E_FAIL;
}

HRESULT Reg_BoolWrite(HKEY key, const char* name, bool value) { return Reg_IntWrite(key, name, value ? 1 : 0); }

HRESULT Reg_GuidWrite(HKEY key, const char* name, REFGUID value) {
  return RegSetValueExA(key, name, 0, REG_BINARY, reinterpret_cast<const BYTE*>(&value), sizeof value) == ERROR_SUCCESS
             ? S_OK
             : E_FAIL;
}

HRESULT Reg_TextWrite(HKEY key, const char* name, const char* value) {
  if (!value) return E_INVALIDARG;
  // The byte count includes the terminator: "abc" is stored as 4 bytes.
  return RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value),
                        static_cast<DWORD>(std::strlen(value) + 1)) == ERROR_SUCCESS
             ? S_OK
             : E_FAIL;
}
