// The engine's global objects for the benchmark programs, defined in the program's order.
#include "app/engine_objects.inc"
