// Bones: bind and pose matrices, CPU skinning, bone centres and single-bone queries and edits.
//
// The matrices live in the BONE_MATRIX entries of the model's MODEL3_STATE; all are row-vector
// 4 x 4 matrices. Bind pose, bone centres and the rest position of a bone are declared with the
// other services the model store calls (models/model3_services.h).
#pragma once

#include <d3dx9.h>

#include <cstdint>

#include "models/model3.h"
#include "models/model3_services.h"
#include "models/model3_state.h"

// Pose, rotation and quaternion entries of every bone from the current frame's keys. False for a
// null or not animated model, or one without a state.
bool Model3_PoseBuild(MODEL3_DATA* model, int id);

// Skins the model's positions (and normals) with the pose matrices and refreshes the render data
// of its draw mode and its shadow model. False for a null model, a missing state or a model that
// is not animated.
bool Model3_SkinUpdate(MODEL3_DATA* model, int id);

// One point v skinned by its skin record against boneCount bone matrices. Bone indices not
// below boneCount are repaired to 0; a weight outside (0, 1) is clamped and written back (only
// bone a moves the point then). boneCount must be at least 1.
void Model3_SkinPoint(const BONE_MATRIX* bones, int boneCount, SKIN_WEIGHT* weight, const float v[3], float out[3]);

// Queries and edits by model id. A model id without a state, or a bone outside the state's bone
// matrices, gives the origin, the identity matrix or the identity quaternion, and the setter does
// nothing.
D3DXVECTOR3 Model3_BonePosePositionGet(int id, int bone);
D3DXMATRIX Model3_BonePoseMatrixGet(int id, int bone);
void Model3_BonePoseMatrixSet(int id, int bone, const D3DXMATRIX& matrix);
D3DXMATRIX Model3_BoneRotationMatrixGet(int id, int bone);
D3DXQUATERNION Model3_BoneQuaternionGet(int id, int bone);

// Copies one bone's fields and its key lists of every motion onto another bone (both below 128;
// the bone count is not changed). False for a null model or a bone outside the record.
bool Model3_BoneCopy(MODEL3_DATA* model, int source, int destination);
// Removes a bone: the later bones move down by one, parents and skin records follow them.
// False for a null model or a bone not below the bone count.
bool Model3_BoneDelete(MODEL3_DATA* model, int bone);

// The skin normals flag (1: skinning also updates the normals) and the normal mode (0: normals
// from the skinned faces, 1: the normal list turned by each position's bone a).
bool Model3_NormalCalcSet(MODEL3_DATA* model, uint8_t flag);
bool Model3_NormalModeSet(MODEL3_DATA* model, int32_t mode);
