// Bounded string copies, wide conversions and GUID text of the Direct3D application frame.
// Results are HRESULT codes.
#pragma once

#include <windows.h>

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
