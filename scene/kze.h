// KZE, the effect format: versions 2009000, 2009100 and 2009110 are read, 2009110 is written.
// Reader and writer hold the same limits (scene/effect.h, with their reasons): a length of 0 to
// EFFECT_LENGTH_MAX frames, at most EFFECT_PART_MAX parts and EFFECT_KEY_MAX keys a part; a count
// beyond them, or beyond what the bytes left can hold, is refused before anything is made for it.
//
// The model list: each entry that loads is a model of its own. An entry naming a file an earlier
// entry named (by the path it resolves to) costs that file's model again, and such repeats
// together keep to MODEL_LIST_REPEAT_BYTES and MODEL_LIST_REPEAT_SECONDS (scene/model_list.h):
// an entry past them gets handle -1 and no model slot, and one line names the effect file. So
// loading a file of at most 64 KB costs at most 128 MB and 2 s above the files it names, each of
// them counted once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "scene/effect.h"

constexpr int32_t KZE_VERSION_CURRENT = 2009110;

// Loads "%s\\%s" of folder and file into a new effect data record, then its images and models
// (from the data folder), and builds the frame tables. The record's id, or -1 when the file does
// not open, is not a KZE file, has a version that is not read, or breaks its version's layout
// (a log line or a message box tells which); a refused file's record is released again.
int KZE_Load(const char* folder, const char* file);

// The readers of the stored versions: open the path and fill record id. False (with a log line)
// when the id names no record, the file does not open or breaks the layout; the record's lists
// are then empty.
bool KZE_Read2009000(int id, const char* path);
bool KZE_Read2009100(int id, const char* path);
bool KZE_Read2009110(int id, const char* path);

// Reads the bytes of a whole file of the given version into the record. path only names the file
// in the log line. The record keeps its names and in-use byte; its lists and length are read
// afresh, and left empty on failure. False for a version without a reader. Loads no image or model.
bool KZE_ReadMemory(EFFECT_DATA* data, int32_t version, const uint8_t* bytes, size_t size, const char* path);

// The record as the bytes of a file of the current version. False, with a log line naming the
// record's path, for a record the reader would refuse: a length outside 0..EFFECT_LENGTH_MAX or
// more than EFFECT_PART_MAX parts (bytes is then left as it was).
bool KZE_WriteMemory(const EFFECT_DATA& data, std::vector<uint8_t>* bytes);

// Sets the record's folder, file and path and writes the current version to the path. False when
// the record cannot be written (KZE_WriteMemory) or the file cannot be created.
bool KZE_Save(EFFECT_DATA* data, const char* folder, const char* file);
