// The engine's global objects for the generator's programs.
#include "core/engine_objects.inc"
