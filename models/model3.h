// The model store. Stand-in until the model-store issue: the release of the whole table at
// shutdown.
#pragma once

// Frees every model and its state and empties both tables (shutdown).
void Model3_FreeAll();
