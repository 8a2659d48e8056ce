// Registry readers and writers of the Direct3D application frame. Results are HRESULT codes.
#pragma once

#include <windows.h>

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
