// The file layer under every open of the engine.
//
// The engine builds paths the Windows way ("%s\\%s") and its data was made on a case-insensitive
// file system. Names are UTF-8 here (the readers convert Shift-JIS names before they reach this
// layer), so every '\\' byte is a real separator. Resolution maps '\\' to '/' and, when the path
// does not exist as written, looks each component up in its folder without regard to ASCII case;
// components that do not exist at all (a file about to be created) are kept as written.
#pragma once

#include <cstddef>
#include <cstdio>

// Paths are normalised by name first, as Windows does: "a\\missing\\..\\b" names "a/b" whether
// or not "missing" exists. "." components and repeated separators are dropped; ".." removes the
// component before it; a relative path keeps the ".." that climb above its start, and ".." at the
// root of an absolute path stays at the root.

// Writes the normalised form of path ('/' separators) into out, without touching the file
// system. False for a null path or when the result does not fit into outSize bytes.
bool Win32_NormalisePath(const char* path, char* out, size_t outSize);
// True for "/x", "\\x" and "C:..." forms: a path that does not depend on the folder it is read in.
bool Win32_IsAbsolutePath(const char* path);
// True when path, normalised, is root or lies under it (ASCII case ignored, as resolution does).
// Both must be absolute or both relative; a relative path that climbs out of "." is outside it.
bool Win32_PathInside(const char* root, const char* path);

// Writes the resolved form of path into out. False for a null path or when the result does not
// fit into outSize bytes (terminator included); a path that names nothing existing still
// resolves (its existing folders resolved, the rest as written).
bool Win32_ResolvePath(const char* path, char* out, size_t outSize);

// fopen of the resolved path. The mode is fopen's; a 't' (text mode) is accepted and ignored.
FILE* Win32_OpenFile(const char* path, const char* mode);

// Creates or replaces the file at path with size bytes without ever leaving a damaged file: the
// bytes go to a temporary file beside it, are flushed to the disk, and the temporary file is
// renamed over the old one (which keeps its permissions). On any failure the temporary file is
// removed, an existing file stays as it was, and the answer is false.
bool Win32_ReplaceFile(const char* path, const void* data, size_t size);
