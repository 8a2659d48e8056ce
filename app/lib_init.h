// Engine initialisation helpers: the library version, the operating-system code, the program
// and data folders, and the video-memory query.
#pragma once

// 2021.013.
double LibVersion();
// LibVersion printed with "%4.4lf" ("2021.0130") in a new char[16]; the caller frees it (delete[]).
char* LibVersionString();
// The operating-system code 0..8 from GetVersionExA; 0 on this platform.
int OS_VersionGet();
// The operating-system code of a version record.
int OS_VersionCode(unsigned platformId, unsigned major, unsigned minor);
// All three 0; the query needs DirectDraw, which does not exist here.
void VideoMemoryGet(int* total, int* free, int* used);
// The program folder (the module path cut at its last '\\') and the data folder
// ("%s\\Data" of it), each into 256 bytes. False, and both left empty, when the module path was
// cut short or a folder does not fit.
bool LibInit_FoldersBuild(const char* modulePath, unsigned modulePathLength, char* programFolder, char* dataFolder);
