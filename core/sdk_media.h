// Media search and the readme opener of the Direct3D application frame. Results are HRESULT
// codes.
#pragma once

#include <windows.h>

// Looks for a media file: its full path, its bare name in the current folder, then the SDK media
// folder. The found path goes to out; 0x80070002 (out := name) when none opens.
HRESULT Util_MediaPathFind(char* out, int size, const char* name);
// The SDK media folder from the registry, with "\\Media\\" appended.
HRESULT Util_SdkMediaFolder(char* out, int size);
// Opens the sample's readme.txt with the shell, or warns that it was not found.
void Util_ReadmeOpen(HWND owner, const char* sampleName);
