// Win32 system services: threads, locks, timers, files, folders, text conversion, message boxes,
// registry and common dialogs.
//
// Paths given to these calls go through the file layer of win32_file.h: '\\' is a separator and a
// name that is not found as written is looked up case-insensitively. Paths handed back to the
// caller (GetModuleFileNameA, GetCurrentDirectoryA, GetFullPathNameA) use '\\' as separator, the
// way the engine cuts and joins them; the file layer maps them back.
#pragma once

#include "win32_types.h"

// ---- Locks ----

// A recursive lock, like the Win32 critical section. The storage is created by
// InitializeCriticalSection and freed by DeleteCriticalSection. A record starts empty (null, also
// in a constant-initialised static), and using an empty record is a loud failure in debug builds.
struct CRITICAL_SECTION {
  void* impl = nullptr;
};
typedef CRITICAL_SECTION* LPCRITICAL_SECTION;

void InitializeCriticalSection(LPCRITICAL_SECTION cs);
void DeleteCriticalSection(LPCRITICAL_SECTION cs);
void EnterCriticalSection(LPCRITICAL_SECTION cs);
void LeaveCriticalSection(LPCRITICAL_SECTION cs);
BOOL TryEnterCriticalSection(LPCRITICAL_SECTION cs);

// ---- Handles, threads and events ----

struct SECURITY_ATTRIBUTES {
  DWORD nLength;
  LPVOID lpSecurityDescriptor;
  BOOL bInheritHandle;
};
typedef SECURITY_ATTRIBUTES* LPSECURITY_ATTRIBUTES;

#ifndef __stdcall
#define __stdcall
#endif

#define INFINITE 0xFFFFFFFFu
#define WAIT_OBJECT_0 0x00000000u
#define WAIT_ABANDONED 0x00000080u
#define WAIT_TIMEOUT 0x00000102u
#define WAIT_FAILED 0xFFFFFFFFu
#define STILL_ACTIVE 259u

#define CREATE_SUSPENDED 0x00000004u

#define THREAD_PRIORITY_IDLE (-15)
#define THREAD_PRIORITY_LOWEST (-2)
#define THREAD_PRIORITY_BELOW_NORMAL (-1)
#define THREAD_PRIORITY_NORMAL 0
#define THREAD_PRIORITY_ABOVE_NORMAL 1
#define THREAD_PRIORITY_HIGHEST 2
#define THREAD_PRIORITY_TIME_CRITICAL 15

// Starts a thread running start(arg) at once; returns its handle (close it with CloseHandle) or 0.
// The stack size is the system default whatever is asked. Threads cannot be suspended here, so a
// start with CREATE_SUSPENDED fails.
uintptr_t _beginthreadex(void* security, unsigned stackSize, unsigned(__stdcall* start)(void*), void* arg,
                         unsigned initFlags, unsigned* threadId);

// Waits for a thread to end or an event to be set. An auto-reset event is reset by the wait that
// sees it set. A null or unknown handle fails at once (WAIT_FAILED).
DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds);
BOOL CloseHandle(HANDLE handle);

// The pseudo handle of the calling thread (valid only on that thread, never closed).
HANDLE GetCurrentThread();
// The pseudo handle of the process.
HANDLE GetCurrentProcess();

// Best effort: maps the priority to the thread's nice value; the system may refuse to raise it,
// which is not reported. FALSE only for an unknown handle or priority value.
BOOL SetThreadPriority(HANDLE thread, int priority);

// Threads cannot be suspended here: both fail with (DWORD)-1 and the thread runs on.
DWORD SuspendThread(HANDLE thread);
DWORD ResumeThread(HANDLE thread);

void Sleep(DWORD milliseconds);

// Events; the name is ignored (events are local to the process).
HANDLE CreateEventA(LPSECURITY_ATTRIBUTES attributes, BOOL manualReset, BOOL initialState, LPCSTR name);
BOOL SetEvent(HANDLE event);
BOOL ResetEvent(HANDLE event);

// ---- Clocks ----
// The counter runs at 1e9 ticks per second (nanoseconds of the monotonic clock, or of the clock a
// test installs through Win32_ClockOverride); timeGetTime and GetTickCount count milliseconds of
// the same clock.

typedef UINT MMRESULT;
#define TIMERR_NOERROR 0u

BOOL QueryPerformanceCounter(LARGE_INTEGER* count);
BOOL QueryPerformanceFrequency(LARGE_INTEGER* frequency);
DWORD timeGetTime();
DWORD GetTickCount();
// The millisecond clock is always fine-grained here; both calls only answer TIMERR_NOERROR.
MMRESULT timeBeginPeriod(UINT period);
MMRESULT timeEndPeriod(UINT period);

// ---- Module, folders and files ----

#define ERROR_SUCCESS 0L
#define ERROR_ACCESS_DENIED 5L
#define ERROR_INVALID_HANDLE 6L
#define ERROR_INVALID_PARAMETER 87L
#define ERROR_MORE_DATA 234L

// The program's path from /proc/self/exe with every '/' written as '\\' (the engine cuts it at
// its last backslash). Returns the length without the terminator; when the buffer is too small
// the path is cut to size - 1 characters, terminated, and size is returned.
DWORD GetModuleFileNameA(HMODULE module, LPSTR fileName, DWORD size);

// Resources: the program carries none here, so FindResourceA finds nothing (null) and the others
// answer null or 0 for a null resource.
typedef void* HRSRC;
typedef void* HGLOBAL;
HRSRC FindResourceA(HMODULE module, LPCSTR name, LPCSTR type);
HGLOBAL LoadResource(HMODULE module, HRSRC resource);
DWORD SizeofResource(HMODULE module, HRSRC resource);
LPVOID LockResource(HGLOBAL data);

// The current folder with '\\' separators. Returns its length, or the size it needs (terminator
// included) when the buffer is too small; 0 on failure.
DWORD GetCurrentDirectoryA(DWORD size, LPSTR buffer);
BOOL SetCurrentDirectoryA(LPCSTR path);

// The absolute form of a path ('.' and '..' removed, '\\' separators); filePart (when given)
// points at the last component inside buffer, or is null when the path ends with a separator.
// Returns the length, or the size needed (terminator included) when the buffer is too small.
DWORD GetFullPathNameA(LPCSTR fileName, DWORD size, LPSTR buffer, LPSTR* filePart);

BOOL DeleteFileA(LPCSTR fileName);

#define GENERIC_READ 0x80000000u
#define GENERIC_WRITE 0x40000000u
#define FILE_SHARE_READ 0x00000001u
#define FILE_SHARE_WRITE 0x00000002u
#define CREATE_NEW 1u
#define CREATE_ALWAYS 2u
#define OPEN_EXISTING 3u
#define OPEN_ALWAYS 4u
#define TRUNCATE_EXISTING 5u
#define FILE_ATTRIBUTE_READONLY 0x00000001u
#define FILE_ATTRIBUTE_HIDDEN 0x00000002u
#define FILE_ATTRIBUTE_DIRECTORY 0x00000010u
#define FILE_ATTRIBUTE_ARCHIVE 0x00000020u
#define FILE_ATTRIBUTE_NORMAL 0x00000080u
#define INVALID_FILE_SIZE 0xFFFFFFFFu

struct OVERLAPPED;
typedef OVERLAPPED* LPOVERLAPPED;

// A file handle over a POSIX descriptor. Share modes, attributes and the template are ignored;
// folders cannot be opened. INVALID_HANDLE_VALUE on failure.
HANDLE CreateFileA(LPCSTR fileName, DWORD access, DWORD shareMode, LPSECURITY_ATTRIBUTES attributes, DWORD creation,
                   DWORD flags, HANDLE templateFile);
// Reads or writes up to count bytes (overlapped operation is not supported: pass null).
BOOL ReadFile(HANDLE file, LPVOID buffer, DWORD count, LPDWORD done, LPOVERLAPPED overlapped);
BOOL WriteFile(HANDLE file, LPCVOID buffer, DWORD count, LPDWORD done, LPOVERLAPPED overlapped);
// The low 32 bits of the size; the high ones go to *sizeHigh when given. INVALID_FILE_SIZE on
// failure.
DWORD GetFileSize(HANDLE file, LPDWORD sizeHigh);

struct FILETIME {
  DWORD dwLowDateTime;
  DWORD dwHighDateTime;
};

struct WIN32_FIND_DATAA {
  DWORD dwFileAttributes;
  FILETIME ftCreationTime;
  FILETIME ftLastAccessTime;
  FILETIME ftLastWriteTime;
  DWORD nFileSizeHigh;
  DWORD nFileSizeLow;
  DWORD dwReserved0;
  DWORD dwReserved1;
  CHAR cFileName[MAX_PATH];
  CHAR cAlternateFileName[14];
};
typedef WIN32_FIND_DATAA* LPWIN32_FIND_DATAA;

// Folder listing. The pattern is a folder (optional) and a last component with '*' and '?',
// matched without regard to case; "*.*" matches every name. "." and ".." are listed like other
// entries. INVALID_HANDLE_VALUE when the folder does not open or nothing matches.
HANDLE FindFirstFileA(LPCSTR pattern, LPWIN32_FIND_DATAA data);
BOOL FindNextFileA(HANDLE find, LPWIN32_FIND_DATAA data);
BOOL FindClose(HANDLE find);

// ---- Memory, processors and the system ----

struct MEMORYSTATUS {
  DWORD dwLength;
  DWORD dwMemoryLoad;
  SIZE_T dwTotalPhys;
  SIZE_T dwAvailPhys;
  SIZE_T dwTotalPageFile;
  SIZE_T dwAvailPageFile;
  SIZE_T dwTotalVirtual;
  SIZE_T dwAvailVirtual;
};
typedef MEMORYSTATUS* LPMEMORYSTATUS;

// Physical memory from /proc/meminfo (available memory, not just free pages); swap as the page
// file; the address space as virtual memory.
void GlobalMemoryStatus(LPMEMORYSTATUS status);

typedef DWORD_PTR* PDWORD_PTR;
// The processors the process may run on (sched_getaffinity), one bit per processor up to the
// width of DWORD_PTR, and the processors of the system.
BOOL GetProcessAffinityMask(HANDLE process, PDWORD_PTR processMask, PDWORD_PTR systemMask);

// CPUID with the leaf in eax and 0 in ecx: cpuInfo gets eax, ebx, ecx, edx. All zero on
// processors without CPUID. (GCC's <cpuid.h> defines a macro of the same name: do not include it
// beside this header.)
void __cpuid(int cpuInfo[4], int leaf);

struct OSVERSIONINFOA {
  DWORD dwOSVersionInfoSize;
  DWORD dwMajorVersion;
  DWORD dwMinorVersion;
  DWORD dwBuildNumber;
  DWORD dwPlatformId;
  CHAR szCSDVersion[128];
};
typedef OSVERSIONINFOA* LPOSVERSIONINFOA;

#define VER_PLATFORM_WIN32s 0u
#define VER_PLATFORM_WIN32_WINDOWS 1u
#define VER_PLATFORM_WIN32_NT 2u
// None of the Windows platforms: the engine's operating-system code is 0 here.
#define VER_PLATFORM_LINUX 0x100u

// Fills the kernel's version (uname) with the platform id VER_PLATFORM_LINUX. Fails unless
// dwOSVersionInfoSize is sizeof(OSVERSIONINFOA).
BOOL GetVersionExA(LPOSVERSIONINFOA info);

// ---- Text conversion ----
// Code pages 932 (Shift-JIS, through iconv) and UTF-8. The ANSI code page is UTF-8 here, since
// the program's texts are UTF-8. WCHAR is wchar_t, so wide texts are UTF-32 on this system.
// Invalid input becomes U+FFFD (wide) or the default character '?' (multibyte) unless
// MB_ERR_INVALID_CHARS asks for a failure. A length of -1 takes the text up to and including its
// terminator. A destination size of 0 asks for the size needed; a destination that is too small
// gets what fits (whole characters) and the call returns 0.

#define CP_ACP 0u
#define CP_OEMCP 1u
#define CP_THREAD_ACP 3u
#define CP_SJIS 932u
#define CP_UTF8 65001u
#define MB_PRECOMPOSED 0x00000001u
#define MB_ERR_INVALID_CHARS 0x00000008u

typedef BOOL* LPBOOL;

int MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR source, int sourceLength, LPWSTR dest, int destLength);
int WideCharToMultiByte(UINT codePage, DWORD flags, LPCWSTR source, int sourceLength, LPSTR dest, int destLength,
                        LPCSTR defaultChar, LPBOOL usedDefaultChar);

// ---- Message boxes ----
// Shown through SDL when a video display exists (SDL draws the box on its own display
// connection, so it may be called on any thread; it blocks only the calling thread). Without a
// display the caption and text go to standard error and the box answers with its first button
// (IDOK for MB_OK). Tests capture boxes with Win32_MessageBoxCapture (win32_test.h).

#define MB_OK 0x00000000u
#define MB_OKCANCEL 0x00000001u
#define MB_ABORTRETRYIGNORE 0x00000002u
#define MB_YESNOCANCEL 0x00000003u
#define MB_YESNO 0x00000004u
#define MB_RETRYCANCEL 0x00000005u
#define MB_ICONHAND 0x00000010u
#define MB_ICONERROR 0x00000010u
#define MB_ICONSTOP 0x00000010u
#define MB_ICONQUESTION 0x00000020u
#define MB_ICONEXCLAMATION 0x00000030u
#define MB_ICONWARNING 0x00000030u
#define MB_ICONASTERISK 0x00000040u
#define MB_ICONINFORMATION 0x00000040u
#define MB_DEFBUTTON1 0x00000000u
#define MB_DEFBUTTON2 0x00000100u
#define MB_DEFBUTTON3 0x00000200u
#define MB_APPLMODAL 0x00000000u
#define MB_SYSTEMMODAL 0x00001000u
#define MB_TASKMODAL 0x00002000u
#define MB_SETFOREGROUND 0x00010000u
#define MB_TOPMOST 0x00040000u

#define IDOK 1
#define IDCANCEL 2
#define IDABORT 3
#define IDRETRY 4
#define IDIGNORE 5
#define IDYES 6
#define IDNO 7

int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type);

// ---- Registry ----
// A per-user file store under the XDG config folder (platform/win32/registry.cpp): values
// written are read back by the next run. A missing key or value answers ERROR_FILE_NOT_FOUND, a
// read into too small a buffer ERROR_MORE_DATA (with the size needed), a write through a handle
// opened without KEY_SET_VALUE ERROR_ACCESS_DENIED, a closed or unknown handle
// ERROR_INVALID_HANDLE. Subkey names "." and ".." and names holding '/' are refused.

typedef HKEY* PHKEY;
typedef DWORD REGSAM;

#define HKEY_CLASSES_ROOT ((HKEY)(ULONG_PTR)0x80000000u)
#define HKEY_CURRENT_USER ((HKEY)(ULONG_PTR)0x80000001u)
#define HKEY_LOCAL_MACHINE ((HKEY)(ULONG_PTR)0x80000002u)
#define HKEY_USERS ((HKEY)(ULONG_PTR)0x80000003u)

#define KEY_QUERY_VALUE 0x0001u
#define KEY_SET_VALUE 0x0002u
#define KEY_READ 0x20019u
#define KEY_WRITE 0x20006u
#define KEY_ALL_ACCESS 0xF003Fu
#define REG_OPTION_NON_VOLATILE 0x00000000u
#define REG_CREATED_NEW_KEY 0x00000001u
#define REG_OPENED_EXISTING_KEY 0x00000002u
#define REG_NONE 0u
#define REG_SZ 1u
#define REG_EXPAND_SZ 2u
#define REG_BINARY 3u
#define REG_DWORD 4u

LONG RegOpenKeyExA(HKEY key, LPCSTR subKey, DWORD options, REGSAM access, PHKEY result);
LONG RegCreateKeyExA(HKEY key, LPCSTR subKey, DWORD reserved, LPSTR className, DWORD options, REGSAM access,
                     LPSECURITY_ATTRIBUTES attributes, PHKEY result, LPDWORD disposition);
LONG RegQueryValueExA(HKEY key, LPCSTR valueName, LPDWORD reserved, LPDWORD type, LPBYTE data, LPDWORD dataSize);
LONG RegSetValueExA(HKEY key, LPCSTR valueName, DWORD reserved, DWORD type, const BYTE* data, DWORD dataSize);
LONG RegCloseKey(HKEY key);

// ---- Common dialogs and the shell ----
// There are no native dialogs here: the file dialogs and the folder browser answer as cancelled,
// and the shell's folder queries fail.

typedef UINT_PTR(CALLBACK* LPOFNHOOKPROC)(HWND, UINT, WPARAM, LPARAM);

struct OPENFILENAMEA {
  DWORD lStructSize;
  HWND hwndOwner;
  HINSTANCE hInstance;
  LPCSTR lpstrFilter;
  LPSTR lpstrCustomFilter;
  DWORD nMaxCustFilter;
  DWORD nFilterIndex;
  LPSTR lpstrFile;
  DWORD nMaxFile;
  LPSTR lpstrFileTitle;
  DWORD nMaxFileTitle;
  LPCSTR lpstrInitialDir;
  LPCSTR lpstrTitle;
  DWORD Flags;
  WORD nFileOffset;
  WORD nFileExtension;
  LPCSTR lpstrDefExt;
  LPARAM lCustData;
  LPOFNHOOKPROC lpfnHook;
  LPCSTR lpTemplateName;
};
typedef OPENFILENAMEA* LPOPENFILENAMEA;

#define OFN_READONLY 0x00000001u
#define OFN_OVERWRITEPROMPT 0x00000002u
#define OFN_HIDEREADONLY 0x00000004u
#define OFN_NOCHANGEDIR 0x00000008u
#define OFN_ALLOWMULTISELECT 0x00000200u
#define OFN_PATHMUSTEXIST 0x00000800u
#define OFN_FILEMUSTEXIST 0x00001000u
#define OFN_EXPLORER 0x00080000u

BOOL GetOpenFileNameA(LPOPENFILENAMEA dialog);
BOOL GetSaveFileNameA(LPOPENFILENAMEA dialog);

struct SHITEMID {
  USHORT cb;
  BYTE abID[1];
};
struct ITEMIDLIST {
  SHITEMID mkid;
};
typedef ITEMIDLIST* LPITEMIDLIST;
typedef const ITEMIDLIST* LPCITEMIDLIST;

typedef int(CALLBACK* BFFCALLBACK)(HWND, UINT, LPARAM, LPARAM);

struct BROWSEINFOA {
  HWND hwndOwner;
  LPCITEMIDLIST pidlRoot;
  LPSTR pszDisplayName;
  LPCSTR lpszTitle;
  UINT ulFlags;
  BFFCALLBACK lpfn;
  LPARAM lParam;
  int iImage;
};
typedef BROWSEINFOA* LPBROWSEINFOA;

#define BIF_RETURNONLYFSDIRS 0x00000001u
#define BFFM_INITIALIZED 1u
#define BFFM_SETSELECTIONA 0x0466u

#define CSIDL_DESKTOP 0x0000
#define CSIDL_DESKTOPDIRECTORY 0x0010

// The shell's allocator, through which item lists are freed.
struct IMalloc {
  virtual ULONG AddRef() = 0;
  virtual ULONG Release() = 0;
  virtual void* Alloc(SIZE_T size) = 0;
  virtual void Free(void* block) = 0;

 protected:
  ~IMalloc() = default;
};
typedef IMalloc* LPMALLOC;

LPITEMIDLIST SHBrowseForFolderA(LPBROWSEINFOA info);
BOOL SHGetPathFromIDListA(LPCITEMIDLIST list, LPSTR path);
HRESULT SHGetSpecialFolderLocation(HWND owner, int folder, LPITEMIDLIST* list);
HRESULT SHGetMalloc(LPMALLOC* allocator);

#define SW_HIDE 0
#define SW_SHOWNORMAL 1
#define SW_SHOWMINIMIZED 2
#define SW_SHOWMAXIMIZED 3
#define SW_SHOW 5
#define SW_MINIMIZE 6

#define SE_ERR_FNF 2
#define SE_ERR_NOASSOC 31

// Opens a file or folder with the desktop's handler: xdg-open with the file as its only argument,
// started directly (no shell sees the name). The verb must be null, "open" or "explore";
// parameters are not passed on. Returns a value above 32 when the handler started.
HINSTANCE ShellExecuteA(HWND owner, LPCSTR verb, LPCSTR file, LPCSTR parameters, LPCSTR folder, INT show);
