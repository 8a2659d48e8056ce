// The file layer under every open of the engine.
//
// The engine builds paths the Windows way ("%s\\%s") and its data was made on a case-insensitive
// file system. Names are UTF-8 here (the readers convert Shift-JIS names before they reach this
// layer), so every '\\' byte is a real separator. Resolution maps '\\' to '/' and, when the path
// does not exist as written, looks each component up in its folder without regard to ASCII case;
// components that do not exist at all (a file about to be created) are kept as written.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

// Paths are normalised by name first, as Windows does: "a\\missing\\..\\b" names "a/b" whether
// or not "missing" exists. "." components and repeated separators are dropped; ".." removes the
// component before it; a relative path keeps the ".." that climb above its start, and ".." at the
// root of an absolute path stays at the root.

// Writes the normalised form of path ('/' separators) into out, without touching the file
// system. False for a null path or when the result does not fit into outSize bytes.
bool Win32_NormalisePath(const char* path, char* out, size_t outSize);
// True for "/x", "\\x" and "C:..." forms: a path that does not depend on the folder it is read in.
bool Win32_IsAbsolutePath(const char* path);
// True when path, normalised, is root or lies under it. The root's own components are compared
// exactly, as the disk compares them (beside "Data" a folder "DATA" is another folder); only the
// names under it are looked up without regard to case. Both must be absolute or both relative;
// a relative path that climbs out of "." is outside it.
bool Win32_PathInside(const char* root, const char* path);

// Writes the resolved form of path into out. False for a null path or when the result does not
// fit into outSize bytes (terminator included); a path that names nothing existing still
// resolves (its existing folders resolved, the rest as written).
bool Win32_ResolvePath(const char* path, char* out, size_t outSize);

// Every open of a data file ends here. Only a regular file is opened: the open never waits (a FIFO
// or a device in place of a file would block it), and a folder, FIFO, device or socket is refused
// as a missing file is. A symbolic link is followed to what it names.

// open(2) of the path, resolved as above, with flags (O_CREAT's file mode 0666, less the umask).
// Reading opens the name as written when it exists so, else the resolved name; creating resolves
// first, so a file whose name differs in case is replaced rather than joined by a second one.
// The descriptor (blocking, close-on-exec) or -1, errno set (EISDIR for a folder, ENXIO for
// anything else that is not a regular file).
int Win32_OpenDescriptor(const char* path, int flags);

// fopen of the path, through Win32_OpenDescriptor. The mode is fopen's; a 't' (text mode) is
// accepted and ignored.
FILE* Win32_OpenFile(const char* path, const char* mode);

// True when the path names a regular file that opens for reading (for a caller that hands the
// name to a library which would open a FIFO as readily as a file).
bool Win32_FileReadable(const char* path);

// The largest file read whole into memory: the engine's formats count their bytes in int32, and
// a bigger file (a sparse one costs no disk) would only ask for memory the program cannot have.
constexpr uint64_t WIN32_READ_WHOLE_MAX = 0x7fffffff;

// Reads the whole file (opened as Win32_OpenFile opens it) into out. False, out empty, when it
// does not open, cannot be read, is larger than largest (at most WIN32_READ_WHOLE_MAX: a file
// larger than it is now is refused without reading it), or its bytes cannot be allocated.
bool Win32_ReadWholeFile(const char* path, std::vector<uint8_t>* out, uint64_t largest = WIN32_READ_WHOLE_MAX);
// Why the file layer refused a file, by the errno its open or read left: "file not found", "a
// folder, not a file", "not a regular file" (a FIFO, device or socket) or "file not readable".
const char* Win32_FileRefusal(int error);

// True when path (resolved, a symbolic link followed) names an existing file the user may not
// write: one without a write bit (as a read-only file is on Windows, even for root) or one the
// user lacks the permission for. Win32_ReplaceFile keeps such a file; a writer that opens its
// file in place asks this first.
bool Win32_FileReadOnly(const char* path);

// Creates or replaces the file at path with size bytes without ever leaving a damaged file: the
// bytes go to a temporary file beside it, are flushed to the disk, and the temporary file is
// renamed over the old one (which keeps its permissions). A symbolic link is followed: the file
// it names is replaced, and the link stays. The temporary file's name fits the folder's name
// limit whatever the length of the target's. Only a regular file is replaced: a folder, FIFO,
// device or socket at the name (or where its links end) is left as it is: false, errno EISDIR for
// a folder, ENXIO for the others. An existing file the user may not write (no write bit, as a
// read-only file is on Windows, even for root) is not replaced: false, errno EACCES. On any
// failure the temporary file is removed, an existing file stays as it was, the answer is false
// with errno giving the cause, and one line on stderr names the file and the reason.
bool Win32_ReplaceFile(const char* path, const void* data, size_t size);
