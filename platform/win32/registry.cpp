// The registry as a per-user file store: a key is a folder under
// $XDG_CONFIG_HOME/kz/registry (else ~/.config/kz/registry), named by its root and its path of
// subkeys; its values live in the folder's file "values", one line each:
//   <type number> TAB <name> TAB <data>
// with names escaped (\\, \t, \n) and data as lowercase hex bytes, so every type round-trips
// exactly as it was written. A value written is read back by the next run; a missing store or
// key answers ERROR_FILE_NOT_FOUND, as a missing key does on Windows.
#include <sys/stat.h>
#include <unistd.h>
#include <win32_file.h>
#include <win32_sys.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <sstream>
#include <string>
#include <unordered_set>
#include <vector>

struct HKEY__ {
  std::string folder;  // the key's folder in the store
  REGSAM access;
};

namespace {

std::mutex gKeysMutex;
std::unordered_set<HKEY> gKeys;  // the open handles, so a stale one is refused

const char* RootName(HKEY key) {
  switch (reinterpret_cast<ULONG_PTR>(key)) {
    case 0x80000000u: return "HKEY_CLASSES_ROOT";
    case 0x80000001u: return "HKEY_CURRENT_USER";
    case 0x80000002u: return "HKEY_LOCAL_MACHINE";
    case 0x80000003u: return "HKEY_USERS";
    case 0x80000004u: return "HKEY_PERFORMANCE_DATA";
    case 0x80000005u: return "HKEY_CURRENT_CONFIG";
    case 0x80000006u: return "HKEY_DYN_DATA";
    default: return nullptr;
  }
}

std::string StoreFolder() {
  const char* config = std::getenv("XDG_CONFIG_HOME");
  if (config && config[0] == '/') return std::string(config) + "/kz/registry";
  const char* home = std::getenv("HOME");
  if (home && home[0] == '/') return std::string(home) + "/.config/kz/registry";
  return "";
}

// The folder of key\subKey, or false when the handle is not a key or a subkey name is one the
// store cannot hold (empty, "." or "..", or holding '/'), which keeps every key inside the store.
bool KeyFolder(HKEY key, const char* subKey, std::string* folder, REGSAM* parentAccess) {
  if (const char* root = RootName(key)) {
    const std::string store = StoreFolder();
    if (store.empty()) return false;
    *folder = store + "/" + root;
    *parentAccess = KEY_ALL_ACCESS;
  } else {
    std::lock_guard<std::mutex> hold(gKeysMutex);
    if (!key || !gKeys.count(key)) return false;
    *folder = key->folder;
    *parentAccess = key->access;
  }
  if (!subKey) return true;
  std::string part;
  for (const char* p = subKey;; ++p) {
    if (*p == '\\' || *p == '\0') {
      if (!part.empty()) {
        if (part == "." || part == ".." || part.find('/') != std::string::npos) return false;
        *folder += "/" + part;
      }
      part.clear();
      if (*p == '\0') break;
    } else {
      part += *p;
    }
  }
  return true;
}

bool IsFolder(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Makes the key's folder and those above it. A failure says so on stderr, naming the folder and
// errno's text, as a failed save of the values does (Win32_ReplaceFile).
bool MakeFolders(const std::string& path) {
  int cause = 0;
  for (size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
    const std::string prefix = path.substr(0, slash);
    if (mkdir(prefix.c_str(), 0700) != 0 && errno != EEXIST) {
      cause = errno;
      break;
    }
    if (slash == std::string::npos) break;
  }
  if (!cause && !IsFolder(path)) cause = ENOTDIR;
  if (!cause) return true;
  char text[128];
  std::fprintf(stderr, "kz registry: %s not saved: %s\n", path.c_str(), strerror_r(cause, text, sizeof text));
  return false;
}

HKEY NewKey(const std::string& folder, REGSAM access) {
  HKEY key = new HKEY__{folder, access};
  std::lock_guard<std::mutex> hold(gKeysMutex);
  gKeys.insert(key);
  return key;
}

struct VALUE {
  std::string name;
  DWORD type;
  std::vector<BYTE> data;
};

std::string Escape(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\\')
      out += "\\\\";
    else if (c == '\t')
      out += "\\t";
    else if (c == '\n')
      out += "\\n";
    else
      out += c;
  }
  return out;
}

std::string Unescape(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\' || i + 1 == text.size()) {
      out += text[i];
      continue;
    }
    const char c = text[++i];
    out += c == 't' ? '\t' : c == 'n' ? '\n' : c;
  }
  return out;
}

// The key's values; lines that do not parse are skipped.
std::vector<VALUE> ReadValues(const std::string& folder) {
  std::vector<VALUE> values;
  std::vector<uint8_t> bytes;
  if (!Win32_ReadWholeFile((folder + "/values").c_str(), &bytes)) return values;
  std::istringstream in(std::string(bytes.begin(), bytes.end()));
  std::string line;
  while (std::getline(in, line)) {
    const size_t a = line.find('\t'), b = a == std::string::npos ? a : line.find('\t', a + 1);
    if (b == std::string::npos) continue;
    char* end = nullptr;
    const unsigned long type = std::strtoul(line.c_str(), &end, 10);
    if (end != line.c_str() + a) continue;
    VALUE v{Unescape(line.substr(a + 1, b - a - 1)), static_cast<DWORD>(type), {}};
    const std::string hex = line.substr(b + 1);
    if (hex.size() % 2) continue;
    bool ok = true;
    for (size_t i = 0; i < hex.size() && ok; i += 2) {
      unsigned byte = 0;
      ok = std::sscanf(hex.c_str() + i, "%2x", &byte) == 1;
      v.data.push_back(static_cast<BYTE>(byte));
    }
    if (ok) values.push_back(std::move(v));
  }
  return values;
}

// Writes the values as every save is written (Win32_ReplaceFile), so a crash or a full disk
// mid-write leaves the previous values and no temporary file.
bool WriteValues(const std::string& folder, const std::vector<VALUE>& values) {
  std::string text;
  for (const VALUE& v : values) {
    text += std::to_string(v.type) + '\t' + Escape(v.name) + '\t';
    char hex[3];
    for (BYTE b : v.data) {
      std::snprintf(hex, sizeof hex, "%02x", b);
      text += hex;
    }
    text += '\n';
  }
  return Win32_ReplaceFile((folder + "/values").c_str(), text.data(), text.size());
}

// Value names compare without regard to ASCII case, as on Windows.
bool SameName(const std::string& a, const char* b) { return strcasecmp(a.c_str(), b ? b : "") == 0; }

}  // namespace

LONG RegOpenKeyExA(HKEY key, LPCSTR subKey, DWORD options, REGSAM access, PHKEY result) {
  if (!result) return ERROR_INVALID_PARAMETER;
  *result = nullptr;
  std::string folder;
  REGSAM parentAccess;
  if (!KeyFolder(key, subKey, &folder, &parentAccess)) return ERROR_FILE_NOT_FOUND;
  if (!IsFolder(folder)) return ERROR_FILE_NOT_FOUND;
  *result = NewKey(folder, access);
  return ERROR_SUCCESS;
}

LONG RegCreateKeyExA(HKEY key, LPCSTR subKey, DWORD reserved, LPSTR className, DWORD options, REGSAM access,
                     LPSECURITY_ATTRIBUTES attributes, PHKEY result, LPDWORD disposition) {
  if (!result) return ERROR_INVALID_PARAMETER;
  *result = nullptr;
  std::string folder;
  REGSAM parentAccess;
  if (!KeyFolder(key, subKey, &folder, &parentAccess)) return ERROR_INVALID_PARAMETER;
  const bool existed = IsFolder(folder);
  if (!existed && !MakeFolders(folder)) return ERROR_ACCESS_DENIED;
  if (disposition) *disposition = existed ? REG_OPENED_EXISTING_KEY : REG_CREATED_NEW_KEY;
  *result = NewKey(folder, access);
  return ERROR_SUCCESS;
}

LONG RegQueryValueExA(HKEY key, LPCSTR valueName, LPDWORD reserved, LPDWORD type, LPBYTE data, LPDWORD dataSize) {
  std::string folder;
  REGSAM access;
  if (!KeyFolder(key, nullptr, &folder, &access)) return RootName(key) ? ERROR_FILE_NOT_FOUND : ERROR_INVALID_HANDLE;
  if (!(access & KEY_QUERY_VALUE)) return ERROR_ACCESS_DENIED;
  if (data && !dataSize) return ERROR_INVALID_PARAMETER;
  for (const VALUE& v : ReadValues(folder)) {
    if (!SameName(v.name, valueName)) continue;
    if (type) *type = v.type;
    const DWORD size = static_cast<DWORD>(v.data.size());
    LONG status = ERROR_SUCCESS;
    if (data) {
      if (*dataSize < size)
        status = ERROR_MORE_DATA;
      else if (size)
        std::memcpy(data, v.data.data(), size);
    }
    if (dataSize) *dataSize = size;
    return status;
  }
  return ERROR_FILE_NOT_FOUND;
}

LONG RegSetValueExA(HKEY key, LPCSTR valueName, DWORD reserved, DWORD type, const BYTE* data, DWORD dataSize) {
  std::string folder;
  REGSAM access;
  if (!KeyFolder(key, nullptr, &folder, &access)) return RootName(key) ? ERROR_ACCESS_DENIED : ERROR_INVALID_HANDLE;
  if (!(access & KEY_SET_VALUE)) return ERROR_ACCESS_DENIED;
  if (!data && dataSize) return ERROR_INVALID_PARAMETER;
  if (!IsFolder(folder) && !MakeFolders(folder)) return ERROR_ACCESS_DENIED;
  std::vector<VALUE> values = ReadValues(folder);
  VALUE* slot = nullptr;
  for (VALUE& v : values)
    if (SameName(v.name, valueName)) slot = &v;
  if (!slot) {
    values.push_back(VALUE{valueName ? valueName : "", type, {}});
    slot = &values.back();
  }
  slot->type = type;
  slot->data.assign(data, data + dataSize);
  return WriteValues(folder, values) ? ERROR_SUCCESS : ERROR_ACCESS_DENIED;
}

LONG RegCloseKey(HKEY key) {
  if (RootName(key)) return ERROR_SUCCESS;
  {
    std::lock_guard<std::mutex> hold(gKeysMutex);
    if (!key || !gKeys.erase(key)) return ERROR_INVALID_HANDLE;
  }
  delete key;
  return ERROR_SUCCESS;
}
