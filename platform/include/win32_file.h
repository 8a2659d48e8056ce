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

// Writes the resolved form of path into out. False for a null path or when the result does not
// fit into outSize bytes (terminator included); a path that names nothing existing still
// resolves (its existing folders resolved, the rest as written).
bool Win32_ResolvePath(const char* path, char* out, size_t outSize);

// fopen of the resolved path. The mode is fopen's; a 't' (text mode) is accepted and ignored.
FILE* Win32_OpenFile(const char* path, const char* mode);
