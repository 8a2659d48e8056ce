// KZC scenes. Stand-in until the scene issue: the release of the loaded scene at shutdown.
#pragma once

void KZC_SceneFree();
