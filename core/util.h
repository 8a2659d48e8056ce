// Utilities of the Direct3D application frame: the growable array, bounded string copies, wide
// conversions, GUID text, the application timer, media search, the readme opener and registry
// readers and writers. Results are HRESULT codes.
#pragma once

#include <windows.h>

// A growable array of pointers (pointer mode 1) or of fixed-size values (0). It owns only its
// storage; what stored pointers point to belongs to the caller.
class CGrowArray {
 public:
  CGrowArray(int pointerMode, int elementSize);
  ~CGrowArray();
  CGrowArray(const CGrowArray&) = delete;
  CGrowArray& operator=(const CGrowArray&) = delete;

  // Pointer mode stores item itself; value mode copies ElementSize bytes from it. E_FAIL for an
  // element size of 0 (or a null value); E_OUTOFMEMORY when the storage cannot grow.
  HRESULT Add(void* item);
  // The stored pointer or the element's address; null for an index out of range.
  void* Get(int index);
  bool Contains(const void* item) const;
  // Removes the element, moving the later ones down. E_INVALIDARG (nothing changed) out of range.
  HRESULT RemoveAt(int index);

  int PointerMode;
  void* Items = nullptr;
  int ElementSize;  // the size of a pointer in pointer mode
  int Count = 0;
  int Capacity = 0;
};

// Copies at most count - 1 bytes (cut at a character boundary) and terminates dest.
// E_INVALIDARG for a null pointer or count < 1. Two equal entry points.
HRESULT Str_CopyN(char* dest, const char* source, int count);
HRESULT Str_CopyNA(char* dest, const char* source, int count);

// ANSI (UTF-8 here) to wide text. Str_ToWide takes the destination size in bytes, Str_ToWideN
// in characters; both always terminate. E_INVALIDARG for null pointers or room for less than one
// character; E_FAIL when the conversion fails (or does not fit).
HRESULT Str_ToWide(WCHAR* dest, const char* source, int destBytes);
HRESULT Str_ToWideN(WCHAR* dest, const char* source, int destChars);
// Wide text to ANSI into destBytes bytes, with the same rules.
HRESULT Str_FromWide(char* dest, const WCHAR* source, int destBytes);

// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}"; E_FAIL when it does not fit into size bytes.
HRESULT Guid_ToText(REFGUID guid, char* text, int size);
// Reads the form above. Anything else (missing braces or digits, signs, values out of range)
// zeroes the GUID and gives E_FAIL.
HRESULT Guid_FromText(const char* text, GUID* guid);

// The application timer; its commands.
enum UTIL_TIMER_COMMAND {
  TIMER_RESET = 0,
  TIMER_START = 1,
  TIMER_STOP = 2,
  TIMER_ADVANCE = 3,
  TIMER_GETABSOLUTETIME = 4,
  TIMER_GETAPPTIME = 5,
  TIMER_GETELAPSEDTIME = 6,
};
// Seconds for the commands that ask (4, 5, 6), 0 for those that act, -1 for an unknown command.
// Runs on the main thread.
float Util_Timer(int command);

// Looks for a media file: its full path, its bare name in the current folder, then the SDK media
// folder. The found path goes to out; 0x80070002 (out := name) when none opens.
HRESULT Util_MediaPathFind(char* out, int size, const char* name);
// The SDK media folder from the registry, with "\\Media\\" appended.
HRESULT Util_SdkMediaFolder(char* out, int size);
// Opens the sample's readme.txt with the shell, or warns that it was not found.
void Util_ReadmeOpen(HWND owner, const char* sampleName);

// Registry readers: when the value cannot be read the default is stored and the result is 0;
// a value of the wrong type gives E_FAIL.
HRESULT Reg_IntRead(HKEY key, const char* name, int* value, int defaultValue);
HRESULT Reg_BoolRead(HKEY key, const char* name, bool* value, bool defaultValue);
HRESULT Reg_GuidRead(HKEY key, const char* name, GUID* value, REFGUID defaultValue);
// Copies at most size - 1 bytes and terminates.
HRESULT Reg_TextRead(HKEY key, const char* name, char* value, DWORD size, const char* defaultValue);
// Registry writers: E_FAIL when the value cannot be written; E_INVALIDARG for a null text.
HRESULT Reg_IntWrite(HKEY key, const char* name, int value);
HRESULT Reg_BoolWrite(HKEY key, const char* name, bool value);
HRESULT Reg_GuidWrite(HKEY key, const char* name, REFGUID value);
HRESULT Reg_TextWrite(HKEY key, const char* name, const char* value);

// Does nothing; given where a callback is expected.
void Util_Empty();
