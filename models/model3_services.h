// Services of the bone, texture-cache and start-up code that the model store calls.
#pragma once

#include <d3dx9.h>

#include <vector>

#include "models/model3.h"

// Bind matrices of all bones; false for a null model.
bool Model3_BindPoseBuild(MODEL3_DATA* model, int id);
// Bone centres and the automatic binding of flagged positions after a load.
bool Model3_BoneCentreAssign(MODEL3_DATA* model);
// The rest position of a bone in model space (the origin through its bind matrix).
D3DXVECTOR3 Model3_BonePositionGet(int id, int bone);
// Called by the model loaders after a file was read; does nothing.
void Model3_AfterLoadHook(int id);
// Called for every further motion name a loader reads; keeps nothing and gives false.
bool Motion_NameAdd(MODEL3_DATA* model, int index, const char* name);

// Model3_Load of a file already read (its bytes, emptied), into the slot id, which stays the
// caller's whatever happens; path names the file for the extension and the messages.
int Model3_LoadMemory(int id, const char* path, std::vector<uint8_t>* bytes);

// Importers picked by extension. Each gives 1 after reading, anything else on failure. The
// *LoadMemory forms take the file's bytes, already read (Model3_Load reads them); path then names
// the file in the log and the model. The others read the file at path themselves.
int Model3_DxfLoad(int id, const char* path);
int Model3_LwoLoad(int id, const char* path);
int Model3_MqoLoad(int id, const char* path);
int Model3_MxLoad(int id, const char* path);
int Model3_RokLoad(int id, const char* path);
int Model3_XLoad(int id, const char* path);
int Model3_DxfLoadMemory(int id, const char* path, const uint8_t* data, size_t size);
int Model3_LwoLoadMemory(int id, const char* path, const uint8_t* data, size_t size);
int Model3_MqoLoadMemory(int id, const char* path, const uint8_t* data, size_t size);
int Model3_MxLoadMemory(int id, const char* path, const uint8_t* data, size_t size);
int Model3_RokLoadMemory(int id, const char* path, const uint8_t* data, size_t size);
int Model3_XLoadMemory(int id, const char* path, const uint8_t* data, size_t size);
