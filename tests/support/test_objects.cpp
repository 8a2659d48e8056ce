// The engine's global objects for the test programs, defined in the program's order.
#include "app/engine_objects.inc"
