// The common open and save dialogs and the folder browser, over the chooser of common_dialog.h.
//
// The request is read from the caller's records (filter pairs, flags, the file buffer and the
// starting folder); the answer is written back bounded by the sizes the caller gave, with the
// default extension appended to a name that has none, in the Win32 layouts: a full path, or for a
// multiple selection the folder followed by each name, each terminated, and a final terminator.
// Paths handed back use '\\' as separator, like every path this layer gives the engine.
#include <win32_file.h>
#include <win32_sys.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "win32/common_dialog.h"
#include "win32/dialog_manager.h"
#include "win32/gtk_session.h"

using namespace kzwin32;

namespace {

FileDialogDriver& Driver() {
  static FileDialogDriver driver;
  return driver;
}

// Shows the request: to the driver without a display, else to GTK. False when nobody can answer.
bool Ask(const Win32_FileDialogRequest& request, Win32_FileDialogAnswer* answer) {
  const FileDialogDriver driver = Driver();
  if (GtkReady()) return GtkFileChooserRun(request, driver, answer);
  if (!driver) return false;
  *answer = driver(request);
  return true;
}

std::string Backslashed(std::string path) {
  std::replace(path.begin(), path.end(), '/', '\\');
  return path;
}

std::string Resolved(const std::string& path) {
  char out[4096];
  return Win32_ResolvePath(path.c_str(), out, sizeof out) ? std::string(out) : std::string();
}

std::string CurrentFolder() {
  char folder[4096];
  const DWORD n = GetCurrentDirectoryA(sizeof folder, folder);
  return n > 0 && n < sizeof folder ? Resolved(folder) : std::string();
}

size_t LastSeparator(const std::string& path) { return path.find_last_of("/\\"); }

// "name\0patterns\0" pairs up to an empty name; a pair without its patterns ends the list.
std::vector<std::pair<std::string, std::string>> Filters(const char* filter) {
  std::vector<std::pair<std::string, std::string>> out;
  if (!filter) return out;
  while (*filter) {
    std::string name = filter;
    filter += name.size() + 1;
    if (!*filter) break;
    std::string patterns = filter;
    filter += patterns.size() + 1;
    out.emplace_back(std::move(name), std::move(patterns));
  }
  return out;
}

Win32_FileDialogRequest RequestOf(const OPENFILENAMEA& d, Win32_FileDialogRequest::Kind kind) {
  Win32_FileDialogRequest r;
  r.kind = kind;
  r.title = d.lpstrTitle ? d.lpstrTitle : (kind == Win32_FileDialogRequest::kSave ? "Save As" : "Open");
  r.filters = Filters(d.lpstrFilter);
  const int index = d.nFilterIndex > 0 ? static_cast<int>(d.nFilterIndex) - 1 : 0;
  r.filterIndex = r.filters.empty() ? 0 : std::min(index, static_cast<int>(r.filters.size()) - 1);
  std::string file;
  if (d.lpstrFile && d.nMaxFile > 0) file.assign(d.lpstrFile, strnlen(d.lpstrFile, d.nMaxFile));
  const size_t cut = LastSeparator(file);
  std::string folder;
  if (cut != std::string::npos) {
    folder = file.substr(0, cut);
    file = file.substr(cut + 1);
  } else if (d.lpstrInitialDir && *d.lpstrInitialDir) {
    folder = d.lpstrInitialDir;
  }
  r.folder = folder.empty() ? CurrentFolder() : Resolved(folder);
  r.name = file;
  r.multiple = (d.Flags & OFN_ALLOWMULTISELECT) != 0;
  r.overwritePrompt = kind == Win32_FileDialogRequest::kSave && (d.Flags & OFN_OVERWRITEPROMPT) != 0;
  return r;
}

// The default extension goes on a chosen name that has none of its own.
std::string WithDefaultExtension(std::string path, const char* ext) {
  if (!ext || !*ext) return path;
  const size_t cut = path.rfind('/');
  const std::string name = cut == std::string::npos ? path : path.substr(cut + 1);
  if (name.find('.') == std::string::npos || name.back() == '.') {
    if (name.back() != '.') path += '.';
    path += ext;
  }
  return path;
}

// Copies bytes into a caller's buffer of size bytes; false (buffer untouched) when they do not fit.
bool Store(char* buffer, DWORD size, const std::string& bytes) {
  if (!buffer || bytes.size() + 1 > size) return false;
  std::memcpy(buffer, bytes.data(), bytes.size());
  buffer[bytes.size()] = '\0';
  return true;
}

BOOL Answer(OPENFILENAMEA* d, Win32_FileDialogRequest::Kind kind) {
  if (!d || !d->lpstrFile || d->nMaxFile == 0) return FALSE;
  const Win32_FileDialogRequest request = RequestOf(*d, kind);
  Win32_FileDialogAnswer answer;
  if (!Ask(request, &answer) || !answer.accepted || answer.paths.empty()) return FALSE;

  std::vector<std::string> paths;
  for (const std::string& p : answer.paths) {
    if (p.empty()) return FALSE;
    paths.push_back(WithDefaultExtension(p, d->lpstrDefExt));
  }
  const size_t cut = paths[0].rfind('/');
  const std::string folder = cut == 0 ? "/" : paths[0].substr(0, cut);
  std::string result;
  if (paths.size() > 1 && request.multiple) {
    // Folder, each name, then the closing terminator (Store adds the last one).
    result = Backslashed(folder);
    result += '\0';
    for (const std::string& p : paths) {
      if (p.rfind('/') != cut || p.compare(0, cut, paths[0], 0, cut) != 0) return FALSE;
      result += p.substr(cut + 1);
      result += '\0';
    }
  } else {
    result = Backslashed(paths[0]);
    if (request.multiple) result += '\0';
  }
  const std::string name = paths[0].substr(cut + 1);
  if (d->lpstrFileTitle && d->nMaxFileTitle > 0 && name.size() + 1 > d->nMaxFileTitle) return FALSE;
  if (!Store(d->lpstrFile, d->nMaxFile, result)) return FALSE;
  if (d->lpstrFileTitle && d->nMaxFileTitle > 0) Store(d->lpstrFileTitle, d->nMaxFileTitle, name);
  d->nFileOffset = static_cast<WORD>(std::min<size_t>(0xFFFF, Backslashed(folder).size() + 1));
  const size_t dot = name.rfind('.');
  d->nFileExtension = static_cast<WORD>(
      std::min<size_t>(0xFFFF, d->nFileOffset + (dot == std::string::npos ? name.size() : dot + 1)));
  if (paths.size() > 1) d->nFileExtension = 0;
  if (answer.filterIndex >= 0 && answer.filterIndex < static_cast<int>(request.filters.size()))
    d->nFilterIndex = static_cast<DWORD>(answer.filterIndex + 1);
  // The dialog leaves the folder it closed in as the current folder.
  if (!(d->Flags & OFN_NOCHANGEDIR)) SetCurrentDirectoryA(folder.c_str());
  return TRUE;
}

class ShellMalloc final : public IMalloc {
 public:
  ULONG AddRef() override { return 1; }
  ULONG Release() override { return 1; }
  void* Alloc(SIZE_T size) override { return std::malloc(size); }
  void Free(void* block) override { std::free(block); }
};

}  // namespace

// Item lists here hold one path: the SHITEMID size, the path and its terminator, then a zero size.
LPITEMIDLIST kzwin32::ItemListOf(const std::string& path) {
  const size_t itemSize = sizeof(USHORT) + path.size() + 1;
  if (itemSize > 0xFFFF) return nullptr;
  auto* bytes = static_cast<unsigned char*>(std::calloc(1, itemSize + sizeof(USHORT)));
  if (!bytes) return nullptr;
  const auto cb = static_cast<USHORT>(itemSize);
  std::memcpy(bytes, &cb, sizeof cb);
  std::memcpy(bytes + sizeof(USHORT), path.c_str(), path.size() + 1);
  return reinterpret_cast<LPITEMIDLIST>(bytes);
}

BOOL GetOpenFileNameA(LPOPENFILENAMEA dialog) { return Answer(dialog, Win32_FileDialogRequest::kOpen); }
BOOL GetSaveFileNameA(LPOPENFILENAMEA dialog) { return Answer(dialog, Win32_FileDialogRequest::kSave); }

LPITEMIDLIST SHBrowseForFolderA(LPBROWSEINFOA info) {
  if (!info) return nullptr;
  Win32_FileDialogRequest request;
  request.kind = Win32_FileDialogRequest::kFolder;
  request.title = info->lpszTitle ? info->lpszTitle : "";
  request.folder = CurrentFolder();
  if (info->lpfn) {
    // The browser's callback may preset the selection while the browser starts.
    HWND browser = PseudoRegister([&request](UINT message, WPARAM wParam, LPARAM lParam) -> LRESULT {
      if (message == BFFM_SETSELECTIONA && wParam && lParam) {
        const std::string folder = Resolved(reinterpret_cast<const char*>(lParam));
        if (!folder.empty()) request.folder = folder;
      }
      return 0;
    });
    info->lpfn(browser, BFFM_INITIALIZED, 0, info->lParam);
    PseudoUnregister(browser);
  }
  Win32_FileDialogAnswer answer;
  if (!Ask(request, &answer) || !answer.accepted || answer.paths.empty() || answer.paths[0].empty()) return nullptr;
  const std::string chosen = Backslashed(answer.paths[0]);
  if (chosen.size() >= MAX_PATH) return nullptr;
  if (info->pszDisplayName) {
    const size_t cut = chosen.find_last_of('\\');
    Store(info->pszDisplayName, MAX_PATH, cut == std::string::npos ? chosen : chosen.substr(cut + 1));
  }
  return ItemListOf(chosen);
}

BOOL SHGetPathFromIDListA(LPCITEMIDLIST list, LPSTR path) {
  if (path) path[0] = '\0';
  if (!list || !path) return FALSE;
  const char* stored = reinterpret_cast<const char*>(list) + sizeof(USHORT);
  return Store(path, MAX_PATH, stored) ? TRUE : FALSE;
}

HRESULT SHGetMalloc(LPMALLOC* allocator) {
  static ShellMalloc shell;
  if (!allocator) return E_POINTER;
  *allocator = &shell;
  return S_OK;
}

void Win32_FileDialogDriverSet(std::function<Win32_FileDialogAnswer(const Win32_FileDialogRequest&)> driver) {
  Driver() = std::move(driver);
}
