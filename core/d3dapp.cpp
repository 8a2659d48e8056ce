#include "core/d3dapp.h"

D3DAPP_STATE D3DApp;
