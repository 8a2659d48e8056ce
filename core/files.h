// File dialogs, file and folder services and path helpers.
//
// Names are UTF-8 inside the program, so every '\\' byte is a separator (a Shift-JIS name is
// converted before it gets here). The path helpers return texts of at most 255 bytes, cut at a
// character boundary, in buffers of the calling thread that stay valid until that thread calls
// the same helper again.
#pragma once

#include <windows.h>

#include <string>

// ---- Dialogs (main thread) ----
// Each returns the chosen file's name (FileDialog_OpenMulti: the folder followed by the chosen
// names, each terminated) or "" when the dialog is cancelled.
const char* FileDialog_Open(HWND owner, const char* ext, const char* title, const char* initialName);
const char* FileDialog_OpenMulti(HWND owner, const char* ext, const char* title, const char* initialName);
const char* FileDialog_OpenFilter(HWND owner, const char* filter, const char* title, const char* initialName);
const char* FileDialog_Save(HWND owner, const char* ext, const char* title, const char* initialName);
// The folder the file dialogs open in: empty until set; a dialog that finds it empty starts in
// the data folder of KZ.
extern char FileDialogFolder[256];
// FileDialogFolder := folder (cut to 255 bytes).
void FileDialog_FolderSet(const char* folder);
// path: 256 bytes; cleared, then the chosen folder. True when a folder was chosen.
bool FolderDialog_Open(char* path);
// out: 256 bytes; the desktop folder. False when the shell cannot tell it (out is then "").
bool Desktop_PathGet(char* out);

// ---- Files and folders ----
bool File_Exists(const char* path);
bool File_Delete(const char* path);
// The size in bytes, INT_MAX for files of 2 GiB or more, -1 when the file does not open.
int File_SizeGet(const char* path);
// The number of 255-byte line reads (a longer line counts more than once); -1 when the file does
// not open.
int File_LineCount(const char* path);
// Changes the current folder; false when the folder cannot be entered.
bool Dir_Change(const char* folder);
// Enters the folder and deletes every file there whose name is longer than three characters and
// has a one- to three-character extension. Deletes nothing when the folder cannot be entered.
void Dir_DeleteFiles(const char* folder);
void Shell_Open(const char* file);

// ---- Paths and strings ----
// The part after the last '.'; "" without a dot or when the only dot is the first character.
const char* Path_ExtGet(const char* path);
// The path cut at its last '.'; the whole path without a dot.
const char* Path_ExtRemove(const char* path);
// The path cut at its last '\\'; "" without one.
const char* Path_FolderGet(const char* path);
// Joins a path named by a data file (a model's texture, a scene's models) to the folder it is
// read from: "%s\%s" of base and name into out. Such a name is outside input: it is refused
// (false, out "") when it is absolute ("/x", "C:..."; a leading '\' is only a separator) or
// when the joined path, normalised by name, leaves the data folder of KZ (or, for a base outside
// the data folder, the base folder itself). False too for a null argument or a result that does
// not fit into size bytes. Paths the user gives are not passed through here.
bool Path_DataJoin(char* out, size_t size, const char* base, const char* name);
// Path_DataJoin for a name the file of what (a reader's function) gives; a refused name is
// logged: "*** Error *** <what> <name> はデータフォルダの外です".
bool Path_DataJoinLogged(char* out, size_t size, const char* base, const char* name, const char* what);
// Path_DataJoinLogged for a name a data file gives to be opened from the current folder: the
// current folder joined with the name into out. Open out, not the name: a name with a leading '\'
// is inside the folder, where the name opened as written would be an absolute path.
bool Path_DataJoinHere(char* out, size_t size, const char* name, const char* what);
// True when a name a data file gives, joined to the current folder, stays inside the data folder
// (or inside the current folder, when that is outside the data folder); a refused name is logged
// as above. For a name that is then joined to the current folder again (a model load).
bool Path_DataNameHere(const char* name, const char* what);
// One key for the file "folder\file" names, however it is spelt: the path the file layer
// resolves it to, or the joined path as written when it does not resolve.
std::string Path_FileKey(const char* folder, const char* file);
// A copy made with malloc (free it with free); null for null or when memory runs out.
char* Str_Dup(const char* text);
// Replaces the string owned by *slot with a copy of text, freeing the old one. False (slot
// unchanged) for a null text or when memory runs out.
bool Str_Replace(char** slot, const char* text);
