// Basic Win32 types, handles, result codes and records, with the sizes and values the engine's
// code and files rely on. Only what the engine uses is declared here.
#pragma once

#include <cstddef>
#include <cstdint>

typedef int BOOL;
typedef unsigned char BYTE;
typedef unsigned short WORD;
// Fixed 32-bit widths rather than long, because long is 64 bits on 64-bit Linux and the records
// below must keep their Win32 sizes.
typedef uint32_t DWORD;
typedef int32_t LONG;
typedef uint32_t ULONG;
typedef uint32_t UINT;
typedef int INT;
typedef float FLOAT;
typedef char CHAR;
typedef wchar_t WCHAR;
typedef int16_t SHORT;
typedef uint16_t USHORT;
typedef int64_t LONGLONG;
typedef uint64_t ULONGLONG;
typedef uintptr_t UINT_PTR;
typedef intptr_t INT_PTR;
typedef intptr_t LONG_PTR;
typedef uintptr_t ULONG_PTR;
typedef uintptr_t DWORD_PTR;
typedef ULONG_PTR SIZE_T;
typedef UINT_PTR WPARAM;
typedef LONG_PTR LPARAM;
typedef LONG_PTR LRESULT;
typedef int32_t HRESULT;
typedef void VOID;
typedef void* LPVOID;
typedef const void* LPCVOID;
typedef char* LPSTR;
typedef const char* LPCSTR;
typedef wchar_t* LPWSTR;
typedef const wchar_t* LPCWSTR;
typedef DWORD* LPDWORD;
typedef BYTE* LPBYTE;
typedef DWORD COLORREF;
typedef WORD ATOM;

#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif

#define WINAPI
#define CALLBACK
#define APIENTRY

// Opaque handles: distinct pointer types, as on Win32, so they cannot be mixed up silently.
#define KZ_DECLARE_HANDLE(name) \
  struct name##__;              \
  typedef struct name##__* name
KZ_DECLARE_HANDLE(HWND);
KZ_DECLARE_HANDLE(HINSTANCE);
KZ_DECLARE_HANDLE(HICON);
KZ_DECLARE_HANDLE(HMENU);
KZ_DECLARE_HANDLE(HFONT);
KZ_DECLARE_HANDLE(HDC);
KZ_DECLARE_HANDLE(HBITMAP);
KZ_DECLARE_HANDLE(HBRUSH);
KZ_DECLARE_HANDLE(HKEY);
KZ_DECLARE_HANDLE(HMONITOR);
#undef KZ_DECLARE_HANDLE
typedef HINSTANCE HMODULE;
typedef HICON HCURSOR;
// Untyped, so any of the distinct handle types above converts to it implicitly when passed to
// SelectObject or DeleteObject.
typedef void* HGDIOBJ;
typedef void* HANDLE;
typedef HANDLE* PHANDLE;

// All bits set, distinct from the null handle: CreateFileA and FindFirstFileA report failure with
// this value, so a null test misses it.
#define INVALID_HANDLE_VALUE ((HANDLE)(intptr_t)-1)

// HRESULT helpers and the codes the engine tests or returns.
#define SUCCEEDED(hr) (((HRESULT)(hr)) >= 0)
// Only the sign bit decides: S_FALSE (1) succeeds, and every E_ code below fails.
#define FAILED(hr) (((HRESULT)(hr)) < 0)
// Severity goes to bit 31, facility from bit 16, code below: MAKE_HRESULT(1, 7, 2) gives
// 0x80070002, the same value as HRESULT_FROM_WIN32_FILE_NOT_FOUND.
#define MAKE_HRESULT(sev, fac, code) ((HRESULT)(((uint32_t)(sev) << 31) | ((uint32_t)(fac) << 16) | ((uint32_t)(code))))
#define S_OK ((HRESULT)0)
#define S_FALSE ((HRESULT)1)
#define E_FAIL ((HRESULT)0x80004005u)
#define E_INVALIDARG ((HRESULT)0x80070057u)
#define E_OUTOFMEMORY ((HRESULT)0x8007000Eu)
#define E_NOTIMPL ((HRESULT)0x80004001u)
#define E_NOINTERFACE ((HRESULT)0x80004002u)
#define E_POINTER ((HRESULT)0x80004003u)
#define ERROR_FILE_NOT_FOUND 2L
#define HRESULT_FROM_WIN32_FILE_NOT_FOUND ((HRESULT)0x80070002u)

// The value is taken as unsigned before masking, so a negative LPARAM splits into plain words: -5
// gives LOWORD 0xFFFB and HIWORD 0xFFFF. A signed coordinate must be cast back through SHORT.
#define LOWORD(l) ((WORD)(((DWORD_PTR)(l)) & 0xffff))
#define HIWORD(l) ((WORD)((((DWORD_PTR)(l)) >> 16) & 0xffff))
#define LOBYTE(w) ((BYTE)(((DWORD_PTR)(w)) & 0xff))
#define HIBYTE(w) ((BYTE)((((DWORD_PTR)(w)) >> 8) & 0xff))
#define MAKELONG(a, b) \
  ((LONG)(((WORD)(((DWORD_PTR)(a)) & 0xffff)) | ((DWORD)((WORD)(((DWORD_PTR)(b)) & 0xffff))) << 16))
// Each half is cut to 16 bits before the high one is shifted: MAKELPARAM(-5, 10) packs to
// 0x000AFFFB.
#define MAKELPARAM(l, h) ((LPARAM)(DWORD)MAKELONG(l, h))
#define MAKEWPARAM(l, h) ((WPARAM)(DWORD)MAKELONG(l, h))
// Red goes in the low byte: RGB(255, 128, 0) is 0x000080FF, which GetRValue and GetGValue in
// win32_gdi.h take apart again.
#define RGB(r, g, b) ((COLORREF)(((BYTE)(r) | ((WORD)((BYTE)(g)) << 8)) | (((DWORD)(BYTE)(b)) << 16)))

#define MAX_PATH 260

struct RECT {
  LONG left;
  LONG top;
  LONG right;
  LONG bottom;
};
typedef RECT* LPRECT;
typedef const RECT* LPCRECT;

struct POINT {
  LONG x;
  LONG y;
};
typedef POINT* LPPOINT;

struct SIZE {
  LONG cx;
  LONG cy;
};

struct GUID {
  uint32_t Data1;
  uint16_t Data2;
  uint16_t Data3;
  uint8_t Data4[8];
};
typedef GUID IID;
typedef const GUID& REFGUID;
typedef const IID& REFIID;
inline bool operator==(const GUID& a, const GUID& b) {
  if (a.Data1 != b.Data1 || a.Data2 != b.Data2 || a.Data3 != b.Data3) return false;
  for (int i = 0; i < 8; ++i)
    if (a.Data4[i] != b.Data4[i]) return false;
  return true;
}

// QuadPart overlays LowPart and HighPart; on a little-endian processor LowPart is its low 32 bits.
union LARGE_INTEGER {
  struct {
    DWORD LowPart;
    LONG HighPart;
  } u;
  LONGLONG QuadPart;
};

static_assert(sizeof(RECT) == 16 && sizeof(POINT) == 8 && sizeof(GUID) == 16, "Win32 record sizes");
