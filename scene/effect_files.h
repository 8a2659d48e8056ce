// Effect files named many times by one load: a scene's effect placements and a movie's effect
// items read each KZE file once, however often they name it and however they spell it, and share
// the effect data read for it.
#pragma once

#include <string>
#include <unordered_map>

// The effect data a load has read so far, by the resolved path of each file; -1 for a file that
// was refused, so that it is refused once too.
using EFFECT_FILE_IDS = std::unordered_map<std::string, int>;

// The effect data id of "folder\file": read with KZE_Load the first time the load names the file,
// the same id (or -1) every later time. Every spelling that leads to one file (letter case, "."
// and ".." components, doubled separators) is known by the path it resolves to.
int Effect_DataOfFile(const char* folder, const char* file, EFFECT_FILE_IDS* loaded);

// Gives back an effect data record and what its load took: deletes the instances that play it,
// releases the images and asks the release of the models it loaded, frees its lists and marks it
// free. Nothing for an id that names no record in use.
void Effect_DataFree(int id);
