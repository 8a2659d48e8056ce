// Bounded string copies, wide conversions and GUID text.
#include "core/str_convert.h"

#include <text_convert.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <vector>

HRESULT Str_CopyN(char* dest, const char* source, int count) {
  // count is the full size of dest, terminator included.
  if (!dest || !source || count < 1) return E_INVALIDARG;
  Utf8_CopyBounded(dest, static_cast<size_t>(count), source);
  return S_OK;
}

HRESULT Str_CopyNA(char* dest, const char* source, int count) { return Str_CopyN(dest, source, count); }

HRESULT Str_ToWideN(WCHAR* dest, const char* source, int destChars) {
  if (!dest || !source || destChars < 1) return E_INVALIDARG;
  // A length of -1 converts through the terminator; when the text and its terminator do not fit,
  // the call returns 0 and the result is E_FAIL.
  const int result = MultiByteToWideChar(CP_ACP, 0, source, -1, dest, destChars);
  // Written in every case, because a failed conversion may leave dest full without a terminator.
  dest[destChars - 1] = 0;
  return result == 0 ? E_FAIL : S_OK;
}

HRESULT Str_ToWide(WCHAR* dest, const char* source, int destBytes) {
  if (!dest || !source || destBytes < static_cast<int>(sizeof(WCHAR))) return E_INVALIDARG;
  // An odd byte count rounds down: 9 bytes give room for 4 characters.
  return Str_ToWideN(dest, source, destBytes / static_cast<int>(sizeof(WCHAR)));
}

HRESULT Str_FromWide(char* dest, const WCHAR* source, int destBytes) {
  if (!dest || !source || destBytes < 1) return E_INVALIDARG;
  // The first pass only measures, and needed counts the terminator, so L"abc" gives 4.
  const int needed = WideCharToMultiByte(CP_ACP, 0, source, -1, nullptr, 0, nullptr, nullptr);
  if (needed <= 0) {
    dest[0] = '\0';
    return E_FAIL;
  }
  // The text is converted in full into a buffer of exactly that size, then copied bounded into
  // dest.
  std::vector<char> text(static_cast<size_t>(needed));
  WideCharToMultiByte(CP_ACP, 0, source, -1, text.data(), needed, nullptr, nullptr);
  // What does not fit is cut at a character boundary, and the call fails.
  Utf8_CopyBounded(dest, static_cast<size_t>(destBytes), text.data());
  // With destBytes 3 the same L"abc" yields "ab" and E_FAIL.
  return needed <= destBytes ? S_OK : E_FAIL;
}

// ---- GUIDs ----

HRESULT Guid_ToText(REFGUID guid, char* text, int size) {
  // A null or empty buffer gives E_FAIL here, not E_INVALIDARG.
  if (!text || size < 1) return E_FAIL;
  const int n = std::snprintf(text, static_cast<size_t>(size), "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                              guid.Data1, guid.Data2, guid.Data3, guid.Data4[0], guid.Data4[1], guid.Data4[2],
                              guid.Data4[3], guid.Data4[4], guid.Data4[5], guid.Data4[6], guid.Data4[7]);
  // The text is 38 characters long, so size must be at least 39; a smaller buffer gets a truncated
  // text and E_FAIL.
  return (n < 0 || n >= size) ? E_FAIL : S_OK;
}

HRESULT Guid_FromText(const char* text, GUID* guid) {
  if (!guid) return E_FAIL;
  // Zeroed first so that every failure below leaves the zero GUID.
  std::memset(guid, 0, sizeof *guid);
  if (!text) return E_FAIL;
  unsigned int field[11] = {};
  int end = -1;
  // %n stores the offset just past the closing brace and stays -1 when the brace does not match;
  // text after the brace is ignored.
  const int read = std::sscanf(text, "{%8X-%4X-%4X-%2X%2X-%2X%2X%2X%2X%2X%2X}%n", &field[0], &field[1], &field[2],
                               &field[3], &field[4], &field[5], &field[6], &field[7], &field[8], &field[9], &field[10],
                               &end);
  // All fields and the closing brace. Inside the braces only digits and separators: sscanf would
  // also take blanks, "0x" and signs ("-1" read as 0xFFFFFFFF).
  if (read != 11 || end < 0) return E_FAIL;
  // Offsets 1 to end - 2 lie between the braces; a '-' right after '{' or after another '-' can
  // only be a sign, since it stands where a field's digits begin.
  for (int i = 1; i < end - 1; ++i) {
    const char c = text[i];
    if (!std::isxdigit(static_cast<unsigned char>(c)) && c != '-') return E_FAIL;
    if (c == '-' && (text[i - 1] == '{' || text[i - 1] == '-')) return E_FAIL;
  }
  // Range checks run before the fields are narrowed into the GUID.
  if (field[1] > 0xFFFF || field[2] > 0xFFFF) return E_FAIL;
  for (int i = 3; i < 11; ++i)
    if (field[i] > 0xFF) return E_FAIL;
  guid->Data1 = field[0];
  guid->Data2 = static_cast<uint16_t>(field[1]);
  guid->Data3 = static_cast<uint16_t>(field[2]);
  for (int i = 0; i < 8; ++i) guid->Data4[i] = static_cast<uint8_t>(field[3 + i]);
  return S_OK;
}
