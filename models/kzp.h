// KZP, the engine's own model format: read every stored version, write the current one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "models/model3.h"

constexpr int32_t KZP_VERSION_CURRENT = 2020000;

// Loads a KZP file into model id: runs the reader of the given version (the one stored in the
// file's bytes 3 to 6) and the after-read steps. False when the id gives no model, the version is
// refused, or the file cannot be read (truncated, counts past the record's capacities, indices
// outside their lists); a message box or a log line tells which.
bool KZP_Load(int id, int32_t version, const char* path);
// Each material's box over the positions its faces name, as Model3_Load finds it after a load
// (Model3_MaterialBoxesGrow over the faces in order, from the empty box), grown while the reader
// has the faces at hand, for the material numbers 0 to MODEL3_MATERIAL_MAX - 1. Whole: every face
// was read so, and the boxes hold for a load that succeeded.
struct KZP_FACE_BOUNDS {
  bool Whole = false;
  FLOAT3 Min[KZ_Lib::MODEL3_MATERIAL_MAX];
  FLOAT3 Max[KZ_Lib::MODEL3_MATERIAL_MAX];
};

// KZP_Load of the file's bytes, already read (path names the file in messages and the model);
// bounds, when given, gets the materials' boxes.
bool KZP_LoadMemory(int id, int32_t version, const uint8_t* data, size_t size, const char* path,
                    KZP_FACE_BOUNDS* bounds = nullptr);

// The readers of the stored versions. Each opens the path itself and fills the record; false
// (with a log line) when the file does not open or does not follow its version's layout.
bool KZP_Read2004002(MODEL3_DATA* model, const char* path);
bool KZP_Read2005000(MODEL3_DATA* model, const char* path);
bool KZP_Read2006000(MODEL3_DATA* model, const char* path);
bool KZP_Read2008000(MODEL3_DATA* model, const char* path);
bool KZP_Read2009000(MODEL3_DATA* model, const char* path);
bool KZP_Read2020000(MODEL3_DATA* model, const char* path);

// Reads file bytes of the given version into the record (the readers above after opening the
// file). path only names the file in the log line. False for a version without a reader.
// bounds, when given, gets the materials' boxes as KZP_LoadMemory gives them.
bool KZP_ReadMemory(MODEL3_DATA* model, int32_t version, const uint8_t* data, size_t size, const char* path,
                    KZP_FACE_BOUNDS* bounds = nullptr);

// The bytes of the model as a file of the current version (the writer below without the file).
// Rebuilds the per-material arrays first; sets the model's version to the current one once the
// bytes read back. False, the version as it was, when the model holds more materials or motions
// than a file can carry or the bytes do not read back.
bool KZP_WriteMemory(MODEL3_DATA* model, std::vector<uint8_t>* bytes);

// Writes the model as a file of the current version. False when the file cannot be created or
// the model holds more materials than a file can carry.
bool KZP_Save(MODEL3_DATA* model, const char* path);
