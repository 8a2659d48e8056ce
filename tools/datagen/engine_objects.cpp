// The engine's global objects for the generator's programs.
#include "app/engine_objects.inc"
