// KZC scenes. For now only the release of the loaded scene at shutdown.
#pragma once

void KZC_SceneFree();
