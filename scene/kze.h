// KZE, the effect format.
#pragma once

#include "scene/effect.h"

// Loads "%s\\%s" of folder and file into a new effect data record; the record's id, or -1.
int KZE_Load(const char* folder, const char* file);
