// Objects of the object list. Stand-in until the object issue: the release at shutdown.
#pragma once

// Destroys and frees every object with its side block and empties the list (shutdown).
void CharaObject_FreeAll();
