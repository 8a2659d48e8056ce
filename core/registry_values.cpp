// Registry readers and writers.
#include "core/registry_values.h"

#include <text_convert.h>

#include <cstring>

namespace {

// Reads a value of the expected type; returns 1 read, 0 unreadable, -1 of another type.
int ReadValue(HKEY key, const char* name, DWORD expectedType, void* data, DWORD size) {
  DWORD type = 0;
  DWORD bytes = size;
  // Any failure counts as unreadable, including ERROR_MORE_DATA when the stored value is larger
  // than size bytes, so a value that is too long falls back to the caller's default instead of
  // failing.
  if (RegQueryValueExA(key, name, nullptr, &type, static_cast<BYTE*>(data), &bytes) != ERROR_SUCCESS) return 0;
  // The query has already written the bytes into data even when the type differs, so each caller
  // decides what to keep or terminate.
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
  // The default travels as 0 or 1, and any stored nonzero value, such as 2, reads as true; on
  // E_FAIL *value keeps what it held before.
  const HRESULT result = Reg_IntRead(key, name, &stored, defaultValue ? 1 : 0);
  if (SUCCEEDED(result)) *value = stored != 0;
  return result;
}

HRESULT Reg_GuidRead(HKEY key, const char* name, GUID* value, REFGUID defaultValue) {
  if (!value) return E_INVALIDARG;
  GUID stored{};
  // A binary value shorter than a GUID succeeds and leaves the remaining bytes of stored zero; a
  // longer one is unreadable and yields the default.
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
  // Terminated on the read path and on the wrong-type path alike, because the query may have left
  // unterminated bytes in value.
  value[size - 1] = '\0';
  return read < 0 ? E_FAIL : S_OK;
}

HRESULT Reg_IntWrite(HKEY key, const char* name, int value) {
  // A negative value keeps its two's-complement bits: -1 is stored as 0xFFFFFFFF, and Reg_IntRead
  // casts it back to -1.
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
  // The size includes the terminator, so "abc" is written as 4 bytes.
  return RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value),
                        static_cast<DWORD>(std::strlen(value) + 1)) == ERROR_SUCCESS
             ? S_OK
             : E_FAIL;
}
