// File dialogs, file and folder services and path helpers.
#include "core/files.h"

#include <text_convert.h>
#include <win32_file.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "core/kz.h"
#include "core/log.h"

// lpstrInitialDir points at this array itself; a successful FileDialog_Open or
// FileDialog_OpenFilter then stores the folder the dialog ended in, while FileDialog_OpenMulti and
// FileDialog_Save leave it unchanged.
char FileDialogFolder[256] = {};

namespace {

constexpr size_t kName = 256;  // the engine's name buffers
const char kEmpty[] = "";

// Copies length bytes of text into a 256-byte result buffer, cut at a character boundary.
const char* CopyResult(char* buffer, const char* text, size_t length) {
  // The fitted length is at most 255, so the terminator at index n stays inside the 256-byte
  // buffer.
  const size_t n = Utf8_FitLength(std::string_view(text, length), kName - 1);
  std::memcpy(buffer, text, n);
  buffer[n] = '\0';
  return buffer;
}

// "<ext> Files (*.<ext>)", its terminator, "*.<ext>" and a second terminator. False when that
// does not fit.
bool ExtensionFilter(char* buffer, size_t size, const char* ext) {
  if (!ext) ext = "";
  const int first = std::snprintf(buffer, size, "%s Files (*.%s)", ext, ext);
  // snprintf returns the untruncated length, so a cut description fails here; the +1 keeps room
  // past its terminator. For ext "bmp", first is 17 and the pattern starts at byte 18.
  if (first < 0 || static_cast<size_t>(first) + 1 >= size) return false;
  char* second = buffer + first + 1;
  const size_t room = size - static_cast<size_t>(first) - 1;
  const int pattern = std::snprintf(second, room, "*.%s", ext);
  // The +2 reserves the pattern's terminator and the second one that ends the filter list, giving
  // "bmp Files (*.bmp)\0*.bmp\0\0".
  if (pattern < 0 || static_cast<size_t>(pattern) + 2 > room) return false;
  second[pattern + 1] = '\0';
  return true;
}

void DialogFolderDefault() {
  if (!FileDialogFolder[0]) Utf8_CopyBounded(FileDialogFolder, sizeof FileDialogFolder, KZ.DataFolder);
}

// The current folder as the dialog left it, 255 bytes at most.
void DialogFolderFromCurrent() {
  char current[4096];
  // Zero is failure, and a value of the buffer size or more is the size needed with nothing
  // copied; both leave the folder unchanged.
  const DWORD length = GetCurrentDirectoryA(sizeof current, current);
  if (length > 0 && length < sizeof current) Utf8_CopyBounded(FileDialogFolder, sizeof FileDialogFolder, current);
}

OPENFILENAMEA DialogRecord(HWND owner, const char* filter, const char* title, char* file, DWORD fileSize) {
  OPENFILENAMEA dialog{};
  dialog.lStructSize = sizeof dialog;
  dialog.hwndOwner = owner;
  dialog.hInstance = KZ.Instance;
  dialog.lpstrFilter = filter;
  dialog.nFilterIndex = 1;
  dialog.lpstrFile = file;
  dialog.nMaxFile = fileSize;
  dialog.lpstrInitialDir = FileDialogFolder;
  dialog.lpstrTitle = title;
  return dialog;
}

// The record of a dialog for one file of kName bytes, starting at initialName, whose chosen name
// goes to fileTitle; the dialog folder is set first.
OPENFILENAMEA OneFileDialog(HWND owner, const char* filter, const char* ext, const char* title, const char* initialName,
                            char* file, char* fileTitle) {
  DialogFolderDefault();
  Utf8_CopyBounded(file, kName, initialName);
  fileTitle[0] = '\0';
  OPENFILENAMEA dialog = DialogRecord(owner, filter, title, file, kName);
  // The dialog writes only the chosen name, without its folder, into lpstrFileTitle; that is what
  // callers get, while the full path stays in file.
  dialog.lpstrFileTitle = fileTitle;
  dialog.nMaxFileTitle = kName;
  dialog.lpstrDefExt = ext;
  return dialog;
}

// The open dialog shared by FileDialog_Open and FileDialog_OpenFilter.
const char* OpenDialog(HWND owner, const char* filter, const char* ext, const char* title, const char* initialName,
                       char* file, char* fileTitle) {
  OPENFILENAMEA dialog = OneFileDialog(owner, filter, ext, title, initialName, file, fileTitle);
  dialog.Flags = OFN_HIDEREADONLY;
  if (!GetOpenFileNameA(&dialog)) return kEmpty;
  DialogFolderFromCurrent();
  return fileTitle;
}

thread_local char t_extension[kName];
thread_local char t_withoutExtension[kName];
thread_local char t_folder[kName];

}  // namespace

const char* FileDialog_Open(HWND owner, const char* ext, const char* title, const char* initialName) {
  static char file[kName], fileTitle[kName], filter[3 * kName];
  // The 768-byte filter holds extensions of up to 250 bytes: 2L+11 bytes of description, L+2 of
  // pattern and three terminators. A longer ext returns "" without showing a dialog.
  if (!ExtensionFilter(filter, sizeof filter, ext)) return kEmpty;
  return OpenDialog(owner, filter, ext, title, initialName, file, fileTitle);
}

const char* FileDialog_OpenFilter(HWND owner, const char* filter, const char* title, const char* initialName) {
  static char file[kName], fileTitle[kName];
  return OpenDialog(owner, filter, nullptr, title, initialName, file, fileTitle);
}

const char* FileDialog_OpenMulti(HWND owner, const char* ext, const char* title, const char* initialName) {
  // With OFN_ALLOWMULTISELECT and OFN_EXPLORER, file receives the folder and then each chosen
  // name, each terminated, plus a final terminator. A single choice gives its full path alone, and
  // a selection over 3200 bytes makes the call fail and return "".
  constexpr DWORD kMulti = 3200;
  static char file[kMulti], fileTitle[kMulti], filter[3 * kName];
  if (!ExtensionFilter(filter, sizeof filter, ext)) return kEmpty;
  DialogFolderDefault();
  Utf8_CopyBounded(file, kMulti, initialName);
  OPENFILENAMEA dialog = DialogRecord(owner, filter, title, file, kMulti);
  dialog.lpstrFileTitle = fileTitle;
  dialog.nMaxFileTitle = kMulti;
  dialog.lpstrDefExt = ext;
  dialog.Flags = OFN_EXPLORER | OFN_ALLOWMULTISELECT | OFN_HIDEREADONLY;
  if (!GetOpenFileNameA(&dialog)) return kEmpty;
  return file;
}

const char* FileDialog_Save(HWND owner, const char* ext, const char* title, const char* initialName) {
  static char file[kName], fileTitle[kName], filter[3 * kName];
  if (!ExtensionFilter(filter, sizeof filter, ext)) return kEmpty;
  OPENFILENAMEA dialog = OneFileDialog(owner, filter, ext, title, initialName, file, fileTitle);
  dialog.Flags = OFN_OVERWRITEPROMPT;
  // OFN_OVERWRITEPROMPT makes the dialog ask before an existing file is chosen, and lpstrDefExt
  // appends ext to a name typed without one.
  if (!GetSaveFileNameA(&dialog)) return kEmpty;
  return fileTitle;
}

void FileDialog_FolderSet(const char* folder) { Utf8_CopyBounded(FileDialogFolder, sizeof FileDialogFolder, folder); }

namespace {

void FreeItemList(LPITEMIDLIST list) {
  // Item-id lists come from the shell's allocator, so they go back through SHGetMalloc's IMalloc
  // and not through free.
  LPMALLOC allocator = nullptr;
  if (SUCCEEDED(SHGetMalloc(&allocator)) && allocator) {
    allocator->Free(list);
    allocator->Release();
  }
}

// Selects the current folder as the browser opens.
int CALLBACK FolderBrowserStart(HWND browser, UINT message, LPARAM, LPARAM) {
  // Only the first notice is handled. TRUE as wParam tells the browser that lParam is a path
  // string rather than an item-id list, and the return is always 0.
  if (message != BFFM_INITIALIZED) return 0;
  char current[4096];
  const DWORD length = GetCurrentDirectoryA(sizeof current, current);
  if (length > 0 && length < sizeof current)
    SendMessageA(browser, BFFM_SETSELECTIONA, TRUE, reinterpret_cast<LPARAM>(current));
  return 0;
}

}  // namespace

bool FolderDialog_Open(char* path) {
  if (!path) return false;
  std::memset(path, 0, kName);
  BROWSEINFOA browse{};
  browse.hwndOwner = MainWindowCopy;
  browse.lpszTitle = "フォルダを選択して下さい";
  browse.ulFlags = BIF_RETURNONLYFSDIRS;
  browse.lpfn = FolderBrowserStart;
  LPITEMIDLIST list = SHBrowseForFolderA(&browse);
  if (!list) return false;
  char chosen[4096] = {};
  // The shell path is read into a large buffer and then cut to 255 bytes; Desktop_PathGet, by
  // contrast, refuses a path that does not fit.
  const bool ok = SHGetPathFromIDListA(list, chosen) != FALSE;
  FreeItemList(list);
  if (ok) Utf8_CopyBounded(path, kName, chosen);
  return ok;
}

bool Desktop_PathGet(char* out) {
  if (!out) return false;
  out[0] = '\0';
  LPMALLOC allocator = nullptr;
  if (FAILED(SHGetMalloc(&allocator)) || !allocator) return false;
  bool ok = false;
  LPITEMIDLIST list = nullptr;
  if (SUCCEEDED(SHGetSpecialFolderLocation(nullptr, CSIDL_DESKTOP, &list)) && list) {
    char desktop[4096] = {};
    // A path cut to the buffer would name another folder: one that does not fit is a failure.
    ok = SHGetPathFromIDListA(list, desktop) != FALSE && std::strlen(desktop) < kName;
    if (ok) std::memcpy(out, desktop, std::strlen(desktop) + 1);
    allocator->Free(list);
  }
  allocator->Release();
  return ok;
}

bool File_Exists(const char* path) {
  // A file that exists but cannot be opened for reading counts as absent.
  FILE* f = Win32_OpenFile(path, "rb");
  if (!f) return false;
  std::fclose(f);
  return true;
}

bool File_Delete(const char* path) { return DeleteFileA(path) != FALSE; }

int File_SizeGet(const char* path) {
  // Only reading is shared, so the open fails, and the size is -1, while another handle writes to
  // the file.
  HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                            nullptr);
  if (file == INVALID_HANDLE_VALUE) return -1;
  DWORD high = 0;
  const DWORD low = GetFileSize(file, &high);
  CloseHandle(file);
  if (low == INVALID_FILE_SIZE && high == 0) return -1;
  // A 3 GiB file has high 0 and low 0xC0000000, which is above INT_MAX; a 5 GiB file has high 1.
  // Both give INT_MAX.
  if (high != 0 || low > static_cast<DWORD>(INT_MAX)) return INT_MAX;
  return static_cast<int>(low);
}

int File_LineCount(const char* path) {
  FILE* f = Win32_OpenFile(path, "r");
  if (!f) return -1;
  // fgets reads at most 255 bytes per call, so a 600-character line counts three reads (255, 255,
  // then 90 plus its newline). A last line without a newline still counts.
  char line[kName];
  int count = 0;
  while (std::fgets(line, sizeof line, f)) ++count;
  std::fclose(f);
  return count;
}

bool Dir_Change(const char* folder) { return SetCurrentDirectoryA(folder) != FALSE; }

void Dir_DeleteFiles(const char* folder) {
  // Deleting in whatever the current folder is would be the wrong folder's files.
  if (!Dir_Change(folder)) return;
  WIN32_FIND_DATAA data;
  // The current folder stays at folder after this returns, whether or not anything was deleted.
  HANDLE find = FindFirstFileA("*.*", &data);
  if (find == INVALID_HANDLE_VALUE) return;
  do {
    if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
    const size_t n = std::strlen(data.cFileName);
    // Names of three bytes or less are kept, which also keeps name[n - 4] inside the name.
    if (n <= 3) continue;
    const char* name = data.cFileName;
    // A dot in one of the places n-2, n-3 or n-4 means deletion: "ab.c" and "a.txt" go, while
    // "a.bcde" and "readme" stay.
    if (name[n - 2] == '.' || name[n - 3] == '.' || name[n - 4] == '.') DeleteFileA(name);
  } while (FindNextFileA(find, &data));
  FindClose(find);
}

void Shell_Open(const char* file) { ShellExecuteA(nullptr, nullptr, file, nullptr, nullptr, SW_SHOWMINIMIZED); }

const char* Path_ExtGet(const char* path) {
  t_extension[0] = '\0';
  if (!path) return t_extension;
  const char* dot = std::strrchr(path, '.');
  if (!dot || dot == path) return t_extension;
  return CopyResult(t_extension, dot + 1, std::strlen(dot + 1));
}

const char* Path_ExtRemove(const char* path) {
  t_withoutExtension[0] = '\0';
  if (!path) return t_withoutExtension;
  const char* dot = std::strrchr(path, '.');
  // Unlike Path_ExtGet, a dot at index 0 counts: ".hidden" gives "" and "scene.kzm" gives "scene".
  const size_t length = dot ? static_cast<size_t>(dot - path) : std::strlen(path);
  return CopyResult(t_withoutExtension, path, length);
}

const char* Path_FolderGet(const char* path) {
  t_folder[0] = '\0';
  if (!path) return t_folder;
  const char* separator = std::strrchr(path, '\\');
  if (!separator) return t_folder;
  return CopyResult(t_folder, path, static_cast<size_t>(separator - path));
}

bool Path_DataJoin(char* out, size_t size, const char* base, const char* name) {
  if (!out || size == 0) return false;
  out[0] = '\0';
  if (!base || !name) return false;
  // A leading '\\' is the engine's own double separator; '/' and "C:" forms are absolute names.
  const char* first = name;
  while (*first == '\\') ++first;
  // Leading '\\' are skipped only for this test, and the join below keeps them. Name "\tex\a.bmp"
  // under base "D:\data" is therefore joined as "D:\data\\tex\a.bmp".
  if (*first == '/' || (Win32_IsAbsolutePath(first) && *first != '\\')) return false;
  const int n = std::snprintf(out, size, "%s\\%s", base, name);
  // A cut path could name another file, so a result that does not fit is refused and cleared
  // rather than shortened.
  if (n < 0 || static_cast<size_t>(n) >= size) {
    out[0] = '\0';
    return false;
  }
  // Take DataFolder "D:\g\data" and base "D:\g\data\m". Name "..\t\a.bmp" is accepted because the
  // joined path stays in D:\g\data, while "..\..\x" leaves it and is refused.
  const char* root = KZ.DataFolder[0] && Win32_PathInside(KZ.DataFolder, base) ? KZ.DataFolder : base;
  if (!Win32_PathInside(root, out)) {
    out[0] = '\0';
    return false;
  }
  return true;
}

bool Path_DataJoinLogged(char* out, size_t size, const char* base, const char* name, const char* what) {
  if (Path_DataJoin(out, size, base, name)) return true;
  if (name) KZ.Log_Print("*** Error *** %s %s はデータフォルダの外です", what ? what : "", name);
  return false;
}

bool Path_DataJoinHere(char* out, size_t size, const char* name, const char* what) {
  char current[4096] = {};
  const DWORD length = GetCurrentDirectoryA(sizeof current, current);
  return Path_DataJoinLogged(out, size, length > 0 && length < sizeof current ? current : ".", name, what);
}

bool Path_DataNameHere(const char* name, const char* what) {
  // Only the verdict is returned; the joined path, sized for a 4095-byte folder plus the name, is
  // discarded.
  char joined[4096 + 1024];
  return Path_DataJoinHere(joined, sizeof joined, name, what);
}

std::string Path_FileKey(const char* folder, const char* file) {
  char path[4096], resolved[4096];
  // A null folder or file is joined as "", and a join longer than 4095 bytes is cut. Either branch
  // copies its stack buffer into the returned string.
  std::snprintf(path, sizeof path, "%s\\%s", folder ? folder : "", file ? file : "");
  return Win32_ResolvePath(path, resolved, sizeof resolved) ? resolved : path;
}

char* Str_Dup(const char* text) {
  if (!text) return nullptr;
  const size_t size = std::strlen(text) + 1;
  char* copy = static_cast<char*>(std::malloc(size));
  if (copy) std::memcpy(copy, text, size);
  return copy;
}

bool Str_Replace(char** slot, const char* text) {
  if (!slot) return false;
  // The copy is made before the old string is freed, so a failure leaves *slot owning its old
  // text; a null *slot is freed harmlessly.
  char* copy = Str_Dup(text);
  if (!copy) return false;
  std::free(*slot);
  *slot = copy;
  return true;
}
