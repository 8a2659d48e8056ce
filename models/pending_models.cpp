// Stand-ins for model services that arrive with the bone, animation and importer work. Each is
// replaced by its real body there.
#include "models/model3_services.h"

// Replaced by the DXF, LightWave, Metasequoia, mx, rok and DirectX importers. Until then each
// reports that it read nothing.
int Model3_DxfLoad(int, const char*) { return 0; }
int Model3_LwoLoad(int, const char*) { return 0; }
int Model3_MqoLoad(int, const char*) { return 0; }
int Model3_MxLoad(int, const char*) { return 0; }
int Model3_RokLoad(int, const char*) { return 0; }
int Model3_XLoad(int, const char*) { return 0; }
