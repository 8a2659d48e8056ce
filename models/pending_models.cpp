// Stand-ins for model services that arrive with the bone, animation and importer work. Each is
// replaced by its real body there.
#include "models/model3_hooks.h"
#include "models/model3_state.h"

// Replaced by the bind-pose builder of the bone code.
bool Model3_BindPoseBuild(MODEL3_DATA* model, int) { return model != nullptr; }

// Replaced by the bone-centre assignment of the bone code.
bool Model3_BoneCentreAssign(MODEL3_DATA* model) { return model != nullptr; }

// Replaced by the bone query of the bone code: the translation of the bone's bind matrix.
D3DXVECTOR3 Model3_BonePositionGet(int id, int bone) {
  const MODEL3_STATE* s = Model3_StateGet(id);
  if (!s || bone < 0 || bone >= static_cast<int>(s->BoneMatrices.size()))
    return D3DXVECTOR3(0.0f, 0.0f, 0.0f);
  const D3DXMATRIX& b = s->BoneMatrices[bone].Bind;
  return D3DXVECTOR3(b._41, b._42, b._43);
}

// Replaced by the texture-cache code's hook (which does nothing either).
void Model3_AfterLoadHook(int) {}

// Replaced by the engine-wide hook of the global objects' code (which keeps nothing either).
bool Motion_NameAdd(MODEL3_DATA*, int, const char*) { return false; }

// Replaced by the DXF, LightWave, Metasequoia, mx, rok and DirectX importers. Until then each
// reports that it read nothing.
int Model3_DxfLoad(int, const char*) { return 0; }
int Model3_LwoLoad(int, const char*) { return 0; }
int Model3_MqoLoad(int, const char*) { return 0; }
int Model3_MxLoad(int, const char*) { return 0; }
int Model3_RokLoad(int, const char*) { return 0; }
int Model3_XLoad(int, const char*) { return 0; }
