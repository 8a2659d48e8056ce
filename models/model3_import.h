// The importers and exporters of the model formats made by other tools (X, MQO, LWOB, mx, rok,
// DXF) and the KZM motion-list format.
//
// Every reader works the same way: the whole file is read into memory, parsed into working
// tables with every count, length and index checked against what the file holds and what the
// model record can carry, and only a file that passed is written into the model. A refused file
// leaves the model as it was (apart from its file-name field where the format says so) and logs
// "*** Error *** <format> 読み込み失敗 <path> : <reason>". The *_ReadMemory forms take the bytes
// directly; path then only names the file in the log line and is stored in the record.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "models/model3.h"

constexpr int32_t KZM_VERSION = 2002040;

// ---- KZM motion lists (kzm.cpp) ----
// 1 when the file was read into the model, 0 otherwise (a message box or log line tells why).
int KZM_Load(int id, const char* path);
// Reads the body of a version-2002040 file into the model; reads nothing when the file cannot be
// opened or breaks the layout (a log line then). True when the body was read.
bool KZM_ReadBody(int id, const char* path);
bool KZM_ReadMemory(MODEL3_DATA* model, const uint8_t* data, size_t size, const char* path);
// Writes the model's motion list; 0 when the file cannot be created, else 1.
int KZM_Save(int id, const char* path);
std::vector<uint8_t> KZM_WriteMemory(const MODEL3_DATA* model);
// Loads the donor file (current folder) through the loader thread and copies its skin weights
// (by nearest position), motions and bones into the target. Nothing happens to the target when
// the donor does not load.
void Model3_RigImport(int targetId, const char* donorFile);

// ---- DirectX X (x_import.cpp) ----
// Model3_XLoad: 1, E_FAIL when the file cannot be loaded, -1 when a later mesh step fails.
int Model3_XSave(int id, const char* path);  // 1, or -1 when the mesh cannot be made

// ---- LightWave LWOB (lwo.cpp) ----
bool Lwo_ReadMemory(MODEL3_DATA* model, const uint8_t* data, size_t size, const char* path);
int Model3_LwoSave(int id, const char* path);  // 1, or 0 when the file cannot be created
std::vector<uint8_t> Lwo_WriteMemory(const MODEL3_DATA* model);

// ---- mx (mx.cpp) ----
bool Mx_ReadMemory(MODEL3_DATA* model, const uint8_t* data, size_t size, const char* path);
int Model3_MxSave(int id, const char* path);  // 1, or 0 when the file cannot be created
// A texture name cut to the 16-byte name field is logged, with path naming the file.
std::vector<uint8_t> Mx_WriteMemory(const MODEL3_DATA* model, const char* path = nullptr);

// ---- Metasequoia MQO (mqo.cpp, mqo_parse.cpp) ----
bool Mqo_ReadMemory(MODEL3_DATA* model, const uint8_t* data, size_t size, const char* path);
// Next token of text (at most tokenSize - 1 bytes kept); the rest of the line, or null when the
// token ended the line.
const char* Mqo_Token(const char* text, char* token, size_t tokenSize);

// ---- rok (rok.cpp) and DXF (dxf.cpp) ----
bool Rok_ReadMemory(MODEL3_DATA* model, const uint8_t* data, size_t size, const char* path);
// False with a log line, the record unchanged, for a file without a 3DFACE or with more faces
// than a model holds.
bool Dxf_ReadMemory(MODEL3_DATA* model, const uint8_t* data, size_t size, const char* path);
int Rok_Stub();
int Dxf_Stub();
